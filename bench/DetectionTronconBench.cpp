// The laser detection along a segment and its memo.
//
// BM_EcritMemoDetect200: the detection memo of a full scan (200 detections) replacing its
// family, with its commit (the database's full synchronisation on). Target: under 20 ms
// (p50_us, p99_us).
//
// BM_Scan167Pas: a scan whose shorter travel is 1000 mm, so 167 measuring moves, against the
// simulated PLC cabinet and laser board answering at once, the axes on the station's virtual
// clock: the waits between polls cost no wall time, so the thread's CPU time is the station's
// own work (the moves' exchanges, their usage counters, the edge read-outs, the lines).
// Target: under 1 ms per measuring move (cpu_par_pas_p50_us, cpu_par_pas_p99_us).
#include "bench/MesureCpu.h"
#include "peers/devices/LaserBoardSimulator.h"
#include "peers/devices/XzControllerSimulator.h"
#include "station/learning/CarteLasers.h"
#include "station/learning/DetectionTroncon.h"
#include "station/motion/Robot.h"
#include "tests/support/CarteLasersSimulee.h"
#include "tests/support/ControleurXZ.h"
#include "tests/support/TestEnvironment.h"

#include <benchmark/benchmark.h>


namespace {

using peers::XzControllerSimulator;

constexpr int kPas = 167;

struct Banc {
    TestStation ts;
    Station& s = *ts.station;
    XzControllerSimulator xz{XzControllerSimulator::Genre::Automate};
    peers::LaserBoardSimulator carte;
    Robot robot{s};
    CarteLasers lasers{s};
    DetectionTroncon detection{s, robot, lasers};
    bool pret = false;

    Banc()
    {
        if (!s.Params().LectureParametres().ok())
            return;
        if (RelieControleurXZ(s, ts.clock, xz, XzControllerSimulator::Genre::Automate) != QLatin1String("Ok"))
            return;
        pret = RelieCarteLasers(s, carte) == QLatin1String("Ok") &&
               robot.XZ.LecturePositionsXZ() == QLatin1String("Ok");
    }
};

void BM_EcritMemoDetect200(benchmark::State& state)
{
    Banc b;
    if (!b.pret) {
        state.SkipWithError("station not ready");
        return;
    }
    DeplacementsXZ& d = b.robot.Depl;
    d.NbPositionsDetectees = DeplacementsXZ::NbMaxPositionsDetectees;
    for (qint32 i = 1; i <= d.NbPositionsDetectees; ++i)
        d.TabPositionsDetectees[static_cast<std::size_t>(i)] = {1000 + 5 * i, 800, i};
    bench::Mesure(state, [&] { return b.detection.EcritMemoDetect(QStringLiteral("XgoulA05"), 1); },
                  "the memo was not written");
}

void BM_Scan167Pas(benchmark::State& state)
{
    Banc b;
    if (!b.pret) {
        state.SkipWithError("station not ready");
        return;
    }
    bool aller = true;
    bench::Mesure(state, [&] {
        const QString r = aller ? b.detection.DetectionObjetsTroncon(1, 100, 1100, 100, 1100)
                                : b.detection.DetectionObjetsTroncon(1, 1100, 100, 1100, 100);
        aller = !aller;
        b.ts.op.zone.clear();
        return r == QLatin1String("Ok");
    }, "the scan failed");
    bench::CpuParUnite(state, "cpu_par_pas_", kPas);
}

} // namespace

BENCHMARK(BM_EcritMemoDetect200)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Scan167Pas)->Unit(benchmark::kMillisecond)->MinTime(2.0);
