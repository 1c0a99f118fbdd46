// One turn of the automatic cycle's pass with nothing to do, on a full store: 100,000 order
// lines of which none waits for this station, 20,000 boxes of 4 stations, 5,000 posauto rows
// whose chutes were all counted today. Every duty of the delivered options is ticked: the
// ejection search, the event queue (empty), the loading zone (empty), the restock (run a
// moment ago, so not due), the inventory (nothing due), the rest position (reached in the
// warm-up turns); the pause ends the turn. The laser board, the PLC cabinet and the gripper
// answer at once; the station's clock is virtual, so the waits cost no wall time.
// Target: the station thread's own work per turn (cpu_p50_us, cpu_p99_us) under 5 ms. The
// turn's waits still let window events run every 10 ms of the clock (2.5 s a turn: five step
// highlights of 100 ms and the 2 s pause); `cpu_attentes_p50_us` and `cpu_attentes_p99_us`
// are what those rounds cost alone.
#include "peers/devices/LaserBoardSimulator.h"
#include "peers/devices/XzControllerSimulator.h"
#include "peers/gripper/ScriptedGripper.h"
#include "station/core/Station.h"
#include "station/cycle/CycleAutomatique.h"
#include "station/cycle/ListeEjections.h"
#include "station/learning/CarteLasers.h"
#include "station/motion/Robot.h"
#include "tests/support/CarteLasersSimulee.h"
#include "tests/support/ControleurXZ.h"
#include "tests/support/PrefixeMailbox.h"
#include "tests/support/TestEnvironment.h"

#include "MagasinBench.h"
#include "MesureCpu.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <vector>

namespace {

// The pass, its head of turn marked: the laser board's version request begins each turn.
class CycleMarque : public CycleAuto {
public:
    using CycleAuto::CycleAuto;
    std::function<void()> TeteDeTour;

protected:
    QString VersionLasers() override
    {
        if (TeteDeTour)
            TeteDeTour();
        return CycleAuto::VersionLasers();
    }
};

struct Banc {
    PrefixeMailbox prefixe{"tc"};
    TestStation ts;
    Station& st = *ts.station;
    peers::XzControllerSimulator plc{peers::XzControllerSimulator::Genre::Automate};
    peers::LaserBoardSimulator carte;
    peers::ScriptedGripper gripper{&ts.clock};
    Robot robot{st};
    CarteLasers lasers{st};
    ListeEjections ejections{st};
    CycleMarque cycle{st, robot, lasers, ejections};
    bool pret = false;

    Banc()
    {
        st.Traduction().InitMessages();
        if (!st.Params().LectureParametres().ok() || RelieControleurXZ(st, ts.clock, plc,
                                                                        peers::XzControllerSimulator::Genre::Automate) !=
                                                          QLatin1String("Ok") ||
            RelieCarteLasers(st, carte) != QLatin1String("Ok"))
            return;
        platform::Database& db = st.BaseDAO;
        pret = magasin_bench::RemplitMagasin(db) && magasin_bench::RemplitCommandes(db, 0) &&
               db.exec(QStringLiteral("UPDATE posauto SET DateInventaire = datetime('now', 'localtime')")).ok() &&
               db.exec(QStringLiteral("INSERT INTO ULX_DescMeubles (NomMeuble, typeMeuble, CodeChargeur, Face, "
                                      "profondeur) VALUES ('Z', 'S', 1, 1, 0)"))
                   .ok() &&
               db.exec(QStringLiteral("INSERT INTO ULX_DescGoulottes (CodeGoulotte, PosX, PosZ, Largeur, Hauteur) "
                                      "VALUES ('Z-REPO-01', 100, 100, 100, 100)"))
                   .ok();
        OptionsModel& o = st.Options();
        for (const char* nom : {"ChkAutoExeCdeExt", "ChkAutoEventsExceptionnel", "ChkAutoRangeBoiteDuTampon",
                                "ChkAutoReassortInterneAutomate", "ChkAutoInventaireAutomate", "ChkAutoPositionRepos"})
            o.SetValue(QString::fromLatin1(nom), true);
        for (const char* nom : {"Chk_AutoReorganisation", "ChkAutoDemoEtagVersTampon", "ChkDemoDeplAleatoire"})
            o.SetValue(QString::fromLatin1(nom), false);
        o.SetText(QStringLiteral("Txt_NbJoursInventaireAutomate"), QStringLiteral("10"));
    }
};

// Turns of warm-up (the rest move comes 30 s after the last work, about the 14th turn), then
// the turns measured.
constexpr int kEchauffement = 20;
constexpr int kTours = 200;

void BM_TourSansTravail(benchmark::State& state)
{
    Banc b;
    if (!b.pret) {
        state.SkipWithError("cannot set up the store and its devices");
        return;
    }
    std::vector<double> micros, cpu;
    int tour = 0;
    double c0 = 0;
    auto t0 = std::chrono::steady_clock::now();
    b.cycle.TeteDeTour = [&] {
        const double c = bench::ThreadCpuMicros();
        const auto t = std::chrono::steady_clock::now();
        if (tour > kEchauffement) {
            cpu.push_back(c - c0);
            micros.push_back(std::chrono::duration<double, std::micro>(t - t0).count());
        }
        // The restock ran a moment ago: never due here.
        b.st.TempsDernierReassort = b.ts.clock.nowMs();
        if (++tour > kEchauffement + kTours)
            b.st.Options().SetValue(QStringLiteral("ChkCycleAuto"), false);
        b.ts.op.zone.clear();
        c0 = bench::ThreadCpuMicros();
        t0 = std::chrono::steady_clock::now();
    };
    // An hour after the station's start.
    b.ts.clock.advance(3600000);
    for (auto _ : state) {
        bool refaire = false, vider = false;
        const QString r = b.cycle.CycleAutomatique(refaire, vider).Texte;
        if (r != QLatin1String("Ok") || static_cast<int>(cpu.size()) != kTours) {
            state.SkipWithError(("the pass ended: " + r).toStdString().c_str());
            return;
        }
    }
    bench::Percentiles(state, "", micros);
    bench::Percentiles(state, "cpu_", cpu);

    // The waits alone: 2.5 s of the clock in 10 ms rounds of event processing.
    std::vector<double> attentes;
    for (int k = 0; k < 50; ++k) {
        const double c = bench::ThreadCpuMicros();
        b.st.Messages().Attente(2500);
        attentes.push_back(bench::ThreadCpuMicros() - c);
    }
    bench::Percentiles(state, "cpu_attentes_", attentes);
}

} // namespace

BENCHMARK(BM_TourSansTravail)->Unit(benchmark::kMillisecond)->Iterations(1);
