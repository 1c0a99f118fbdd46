// One carriage move of 1 m (demDeplXZ, alternately there and back), and one homing of both
// axes (the PLC's homing cleared, then ControleHoming), against the simulated PLC cabinet
// answering at once, its axes running on the station's virtual clock: the waits between polls
// cost no wall time, so the figures are the station's own work.
// Target: the station thread's CPU time per move (cpu_p50_us, cpu_p99_us) under 5 ms.
#include "bench/MesureCpu.h"
#include "peers/devices/XzControllerSimulator.h"
#include "station/motion/Robot.h"
#include "tests/support/ControleurXZ.h"
#include "tests/support/TestEnvironment.h"

#include <benchmark/benchmark.h>

namespace {

using peers::XzControllerSimulator;

struct Banc {
    TestStation ts;
    Station& s = *ts.station;
    XzControllerSimulator sim{XzControllerSimulator::Genre::Automate};
    Robot robot{s};

    Banc()
    {
        RelieControleurXZ(s, ts.clock, sim, XzControllerSimulator::Genre::Automate);
        robot.XZ.LecturePositionsXZ();
        HomingsCourseStockee(s, sim, 3000);
    }
};

void BM_Deplacement1m(benchmark::State& state)
{
    Banc b;
    bool aller = true;
    bench::Mesure(state, [&] {
        const QString r = b.robot.Depl.demDeplXZ(aller ? 1100 : 100, 0, QStringLiteral("Depl.Normal"));
        aller = !aller;
        b.ts.op.zone.clear();
        return r == QLatin1String("Ok");
    }, "the move failed");
}

void BM_HomingDeuxAxes(benchmark::State& state)
{
    Banc b;
    bench::Mesure(state, [&] {
        const bool efface = b.robot.Homing.SupprimeHoming(QStringLiteral("*")) == QLatin1String("Ok");
        const QString r = b.robot.Homing.ControleHoming(QStringLiteral("*"));
        b.ts.op.zone.clear();
        return efface && r == QLatin1String("Ok");
    }, "the homing failed");
}

} // namespace

BENCHMARK(BM_Deplacement1m)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_HomingDeuxAxes)->Unit(benchmark::kMillisecond)->MinTime(2.0);
