// A 7-sample laser measurement (MesureLaser) against the simulated laser board on loopback
// TCP answering at once: seven "M$" exchanges, their checks and the average. On the board's
// serial link each exchange takes about 18 ms of wire time at 9600 baud; what the station adds
// to that is its own work, the thread's CPU time.
// Target: the station thread's CPU time under 1 ms per sample (cpu_par_echantillon_p50_us,
// cpu_par_echantillon_p99_us).
#include "bench/CarteLasersBench.h"
#include "bench/MesureCpu.h"
#include "station/learning/CarteLasers.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kEchantillons = 7;

void BM_MesureLaser7Echantillons(benchmark::State& state)
{
    bench::BancCarteLasers b;
    if (!b.Prepare(state, "the laser board"))
        return;
    b.carte.fixeAllume(1, true);
    b.carte.fixeValeur(1, 500);
    CarteLasers lasers(b.s);
    bench::Mesure(state, [&] {
        qint32 brut = 0;
        const bool ok = lasers.MesureLaser(1, brut, kEchantillons) == QLatin1String("516");
        b.ts.op.zone.clear();
        return ok;
    }, "the measurement failed");
    bench::CpuParUnite(state, "cpu_par_echantillon_", kEchantillons);
}

} // namespace

BENCHMARK(BM_MesureLaser7Echantillons)->Unit(benchmark::kMillisecond)->MinTime(2.0);
