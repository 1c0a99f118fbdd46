// Request and answer between two processes through two mailboxes, as the station and the
// gripper program exchange them. Target: median under 50 µs, 99th percentile under 1 ms.
#include "gripper/mailbox/ProcessMailbox.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::int32_t kSize = 424;

// Runs in the forked child: sends each record back at its received length until a Get fails or a
// one-byte 'q' arrives. Measured records are kSize bytes long, so none can be taken for the stop
// message.
void echoLoop()
{
    gripper::T_ProcessMailbox cmd("bench_cmd", 2, kSize, false, nullptr, "echo");
    gripper::T_ProcessMailbox msg("bench_msg", 2, kSize, false, nullptr, "echo");
    std::uint8_t buf[kSize];
    for (;;) {
        bool ok = false;
        std::int32_t len = 0;
        cmd.Get(buf, kSize, 5000, ok, len);
        if (!ok || (len == 1 && buf[0] == 'q'))
            return;
        msg.Put(buf, len, 5000, ok);
    }
}

void BM_MailboxRoundTripTwoProcesses(benchmark::State& state)
{
    // Set before the fork so that parent and child share one prefix; the pid makes it differ
    // between concurrent runs.
    setenv("BRELITH_IPC_PREFIX", ("bench" + std::to_string(getpid()) + "_").c_str(), 1);
    gripper::T_ProcessMailbox cmd("bench_cmd", 2, kSize, false, nullptr, "bench");
    gripper::T_ProcessMailbox msg("bench_msg", 2, kSize, false, nullptr, "bench");
    const pid_t child = fork();
    if (child == 0) {
        echoLoop();
        // Leaves without running the exit handlers and static destructors inherited from the
        // parent.
        _exit(0);
    }
    std::vector<std::uint8_t> record(kSize, 0x5A), answer(kSize);
    std::vector<double> micros;
    // Up to 100,000 samples are stored without a reallocation inside the loop.
    micros.reserve(100000);
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        bool ok = false;
        std::int32_t len = 0;
        cmd.Put(record.data(), kSize, 1000, ok);
        msg.Get(answer.data(), kSize, 1000, ok, len);
        if (!ok) {
            state.SkipWithError("no answer");
            break;
        }
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    // Also reached after a failed exchange, so the child is told to stop before waitpid blocks on
    // it.
    bool ok = false;
    cmd.Put("q", 1, 1000, ok);
    waitpid(child, nullptr, 0);
    if (!micros.empty()) {
        std::sort(micros.begin(), micros.end());
        state.counters["p50_us"] = micros[micros.size() / 2];
        // With 1,000 samples this reads sorted index 990; with one sample, index 0.
        state.counters["p99_us"] = micros[micros.size() * 99 / 100];
    }
}

} // namespace

BENCHMARK(BM_MailboxRoundTripTwoProcesses)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
