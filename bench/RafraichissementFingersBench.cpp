// One refresh of both finger modules (ReglageFinger's timer tick: flags, receiver and current
// readings, states, execution times and calibration values of each module, 12 exchanges)
// against the simulated modules on loopback TCP answering at once, the texts and colours of
// the twelve positions computed after it. On the modules' serial link at 9600 baud the 12
// exchanges take about 400 ms of wire time, within the window's 500 ms tick; what the station
// adds to that is its own work, the thread's CPU time.
// Target: the station thread's CPU time under 1 ms per exchange (cpu_par_echange_p50_us,
// cpu_par_echange_p99_us).
#include "bench/CarteLasersBench.h"
#include "bench/MesureCpu.h"
#include "station/learning/ReglageFinger.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kEchanges = 12;

void BM_RafraichitDeuxFingers(benchmark::State& state)
{
    bench::BancCarteLasers b;
    if (!b.Prepare(state, "the finger modules"))
        return;
    ReglageFinger reglage(b.s);
    reglage.Chargement();
    bench::Mesure(state, [&] {
        const qsizetype avant = b.carte.commandesRecues().size();
        reglage.Timer1_Timer();
        QString textes;
        for (int i = 0; i < ModulesFinger::NbPositionsBarriere; ++i)
            textes += reglage.AfficheInfoBarriere(i) + QString::number(reglage.CouleurBoutonBarriere(i));
        b.ts.op.zone.clear();
        return b.carte.commandesRecues().size() - avant == kEchanges && !textes.isEmpty();
    }, "the refresh failed");
    bench::CpuParUnite(state, "cpu_par_echange_", kEchanges);
}

} // namespace

BENCHMARK(BM_RafraichitDeuxFingers)->Unit(benchmark::kMillisecond)->MinTime(2.0);
