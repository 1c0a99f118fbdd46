// A 7-sample laser measurement (MesureLaser) against the simulated laser board on loopback
// TCP answering at once: seven "M$" exchanges, their checks and the average. On the board's
// serial link each exchange takes about 18 ms of wire time at 9600 baud; what the station adds
// to that is its own work, the thread's CPU time.
// Target: the station thread's CPU time under 1 ms per sample (cpu_par_echantillon_p50_us,
// cpu_par_echantillon_p99_us).
#include "bench/MesureCpu.h"
#include "peers/devices/LaserBoardSimulator.h"
#include "station/learning/CarteLasers.h"
#include "tests/support/CarteLasersSimulee.h"
#include "tests/support/TestEnvironment.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int kEchantillons = 7;

void BM_MesureLaser7Echantillons(benchmark::State& state)
{
    TestStation ts;
    Station& s = *ts.station;
    peers::LaserBoardSimulator carte;
    if (!s.Params().LectureParametres().ok()) {
        state.SkipWithError("parameters not loaded");
        return;
    }
    if (RelieCarteLasers(s, carte) != QLatin1String("Ok")) {
        state.SkipWithError("cannot connect to the laser board");
        return;
    }
    carte.fixeAllume(1, true);
    carte.fixeValeur(1, 500);
    CarteLasers lasers(s);
    bench::Mesure(state, [&] {
        qint32 brut = 0;
        const bool ok = lasers.MesureLaser(1, brut, kEchantillons) == QLatin1String("516");
        ts.op.zone.clear();
        return ok;
    }, "the measurement failed");
    for (const char* p : {"p50_us", "p99_us"})
        state.counters[std::string("cpu_par_echantillon_") + p] = state.counters[std::string("cpu_") + p] / kEchantillons;
}

} // namespace

BENCHMARK(BM_MesureLaser7Echantillons)->Unit(benchmark::kMillisecond)->MinTime(2.0);
