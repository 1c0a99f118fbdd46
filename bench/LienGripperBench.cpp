// One gripper command ("NOP") of the station against a gripper program that answers at once,
// beside its two fixed parts: the drain before the send (one library wait of 1 ms on an
// empty reply mailbox) and the mailbox round trip itself. Target: the link's own cost (the
// command less those two) under 0.3 ms at the median and the 99th percentile. The thread's
// CPU time per command (cpu_p50_us, cpu_p99_us) is that cost seen from the station's side:
// the waits do not count in it.
#include "gripperlink/GripperLink.h"
#include "peers/gripper/ScriptedGripper.h"
#include "station/motion/LienGripper.h"
#include "tests/support/TestEnvironment.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

double ThreadCpuMicros()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

void Percentiles(benchmark::State& state, const char* prefix, std::vector<double>& micros)
{
    if (micros.empty())
        return;
    std::sort(micros.begin(), micros.end());
    state.counters[std::string(prefix) + "p50_us"] = micros[micros.size() / 2];
    state.counters[std::string(prefix) + "p99_us"] = micros[micros.size() * 99 / 100];
}

// Runs `step` once per iteration and reports the median and 99th percentile of its wall
// time and of the thread's CPU time.
void Mesure(benchmark::State& state, const std::function<bool()>& step)
{
    std::vector<double> micros, cpu;
    micros.reserve(20000);
    cpu.reserve(20000);
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = ThreadCpuMicros();
        if (!step()) {
            state.SkipWithError("the gripper did not answer");
            break;
        }
        cpu.push_back(ThreadCpuMicros() - c0);
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    Percentiles(state, "", micros);
    Percentiles(state, "cpu_", cpu);
}

// A station on the real clock with its gripper link, and the scripted gripper program.
struct Banc {
    Banc()
    {
        static int n = 0;
        setenv("BRELITH_IPC_PREFIX", ("benchlg" + std::to_string(getpid()) + "_" + std::to_string(++n) + "_").c_str(), 1);
        peer = std::make_unique<peers::ScriptedGripper>();
    }
    ~Banc()
    {
        peer.reset();
        gripperlink::Close_GripperLink();
    }
    std::unique_ptr<peers::ScriptedGripper> peer;
    TestStation ts{1, TestStation::Temps::Reel};
    LienGripper lien{*ts.station};
};

void BM_CdeGripperNOP(benchmark::State& state)
{
    Banc b;
    Mesure(state, [&] {
        qint32 status = 0, v1 = 0, v2 = 0, v3 = 0;
        const bool ok = b.lien.CdeGripper(QString(), 0, 0, 0, QStringLiteral("NOP"), 0, 0, 0, 1, status, v1, v2, v3);
        b.ts.op.zone.clear();
        return ok;
    });
}

void BM_VideBufferReceptionGripper(benchmark::State& state)
{
    Banc b;
    Mesure(state, [&] { return b.lien.VideBufferReceptionGripper(); });
}

void BM_MailboxAllerRetour(benchmark::State& state)
{
    Banc b;
    const gripperlink::T_OperationBytes record = gripper::T_Gripper_Operation{}.Encode();
    gripperlink::T_OperationBytes reply{};
    Mesure(state, [&] {
        std::int32_t r1 = 0, r2 = 0;
        return gripperlink::Send_Message(record, static_cast<std::int32_t>(record.size())) == 1 &&
               gripperlink::Recv_Message(reply, r1, r2, 0.2f) == 1;
    });
}

} // namespace

BENCHMARK(BM_CdeGripperNOP)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_VideBufferReceptionGripper)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_MailboxAllerRetour)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
