#pragma once

// CPU and wall-time figures of one step of a benchmark, shared by the benchmarks that
// report what the calling thread itself spends (waits excluded).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace bench {

inline double ThreadCpuMicros()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

inline void Percentiles(benchmark::State& state, const char* prefix, std::vector<double>& micros)
{
    if (micros.empty())
        return;
    std::sort(micros.begin(), micros.end());
    state.counters[std::string(prefix) + "p50_us"] = micros[micros.size() / 2];
    state.counters[std::string(prefix) + "p99_us"] = micros[micros.size() * 99 / 100];
}

// Runs `step` once per iteration and reports the median and 99th percentile of its wall
// time and of the thread's CPU time.
inline void Mesure(benchmark::State& state, const std::function<bool()>& step, const char* echec)
{
    std::vector<double> micros, cpu;
    micros.reserve(20000);
    cpu.reserve(20000);
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = ThreadCpuMicros();
        if (!step()) {
            state.SkipWithError(echec);
            break;
        }
        cpu.push_back(ThreadCpuMicros() - c0);
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    Percentiles(state, "", micros);
    Percentiles(state, "cpu_", cpu);
}

// The CPU percentiles of Mesure divided among the `n` units of work of a step, as
// `prefixe` + "p50_us" and "p99_us".
inline void CpuParUnite(benchmark::State& state, const char* prefixe, int n)
{
    for (const char* p : {"p50_us", "p99_us"})
        state.counters[std::string(prefixe) + p] = state.counters[std::string("cpu_") + p] / n;
}

} // namespace bench
