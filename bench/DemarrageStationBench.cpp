// The station's start as its users see it: PrjUlmix started on a simulated installation
// (peers program for the devices and the sibling programs), from its launch to the line
// " fin initialisation" in its trace, the gripper program it launches answering the
// acquisition. Then the sibling's stop order ends both programs before the next round.
// Two gripper programs: with "-SIM" (no drives; target under 2 s) and on its simulated drives;
// on the plain simulated installation and on the demo store, where every device answers and
// the start ends by starting the automatic cycle.
// Beside it, how long the gripper program took to answer ACQUIRE, against the station's 5 s
// wait (acquire_ms: mean, acquire_max_ms: worst; target: the worst under 2.5 s, half the
// wait, also on two loaded cores).
// Then the station at rest: on the demo store, its automatic cycle turning with nothing to do,
// the station process's CPU (user and system, all its threads) over 60 s, as a share of one
// core (cpu_pct), and the same for the gripper program it started, referenced and waiting
// for commands (cpu_gripper_pct); target under 1 % each.
// Needs the built PrjUlmix, Grevon_Gripper and brelith-peers.
#include "peers/siblings/BrelithUdp.h"
#include "tests/support/StationSimulee.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <tuple>

#include <unistd.h>

namespace {

using namespace station_simulee;

// The gripper program's answer time to ACQUIRE as the station traced it; -1 when not found.
double AttenteAcquisitionMs(const QString& trace)
{
    static const QRegularExpression ligne(
        QStringLiteral("GRIPPER: ACQUIRE [^\\n]*\\n[^\\n]*temps Reponse gripper = (\\d+) ms"));
    const QRegularExpressionMatch m = ligne.match(trace);
    return m.hasMatch() ? m.captured(1).toDouble() : -1;
}

// A simulated installation in a folder of its own, the peers program serving it; `pret` tells
// whether all of it could be made.
struct InstallationBench {
    InstallationBench(const QString& optionGripper, bool magasinDemo)
    {
        pret = peersProgramme.Demarre(QStringLiteral(BRELITH_PEERS), environnement, QStringLiteral("BENCH")) &&
               dossiers_ && udp >= 2 && Installe(base, peersProgramme, QStringLiteral(GREVON_GRIPPER), udp, magasinDemo).ok &&
               (optionGripper.isEmpty() || AjouteOptionGripper(base, optionGripper));
    }

    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("brelith/"));
    // The installation's folder and settings are this one's before the programs' environment
    // is taken from the process's.
    const bool dossiers_ = qputenv("BRELITH_HOME", base.toLocal8Bit()) &&
                           qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toLocal8Bit());
    const QProcessEnvironment environnement =
        Environnement(dir.filePath(QStringLiteral("run")), QStringLiteral("bd%1_").arg(getpid()));
    Peers peersProgramme;
    const quint16 udp = PortUdpLibre();
    const QString trace = base + QStringLiteral("Traces/TracUlmix.txt");
    const QString gripper = base + QStringLiteral("Grevon/Grevon_Gripper");
    bool pret = false;
};

void Demarrage(benchmark::State& state, const QString& optionGripper, bool magasinDemo = false)
{
    const InstallationBench installation(optionGripper, magasinDemo);
    if (!installation.pret) {
        state.SkipWithError("no simulated installation");
        return;
    }
    const auto& [environnement, udp, trace, gripper] =
        std::tie(installation.environnement, installation.udp, installation.trace, installation.gripper);
    double sommeAcquisition = 0, pireAcquisition = 0;
    for (auto _ : state) {
        QFile::remove(trace);
        QProcess station;
        station.setProcessEnvironment(environnement);
        QElapsedTimer t;
        t.start();
        station.start(QStringLiteral(PRJ_ULMIX), {QStringLiteral("CHG=1")});
        if (!AttendQue([&] { return Lit(trace).contains(QStringLiteral(" fin initialisation")); },
                       std::chrono::seconds(60))) {
            // What the station wrote tells where it stopped.
            std::fprintf(stderr, "%s\n", qPrintable(Lit(trace)));
            state.SkipWithError("the start did not end");
            break;
        }
        state.SetIterationTime(static_cast<double>(t.nsecsElapsed()) / 1e9);
        const double acquisition = AttenteAcquisitionMs(Lit(trace));
        sommeAcquisition += acquisition;
        pireAcquisition = std::max(pireAcquisition, acquisition);
        peers::BrelithUdp::envoie(peers::BrelithUdp::Arret, udp);
        station.waitForFinished(60000);
        AttendQue([&] { return !ProgrammeEnCours(gripper); }, std::chrono::seconds(30));
    }
    if (state.iterations() > 0) {
        state.counters["acquire_ms"] = sommeAcquisition / static_cast<double>(state.iterations());
        state.counters["acquire_max_ms"] = pireAcquisition;
    }
}

// Over `seconds` of the cycle at rest on the demo store, the station's CPU as a share of a core.
void CycleAuRepos(benchmark::State& state, int seconds)
{
    const InstallationBench installation(QString(), true);
    if (!installation.pret) {
        state.SkipWithError("no simulated installation");
        return;
    }
    const auto& [environnement, udp, trace, gripper] =
        std::tie(installation.environnement, installation.udp, installation.trace, installation.gripper);
    for (auto _ : state) {
        QProcess station;
        station.setProcessEnvironment(environnement);
        station.start(QStringLiteral(PRJ_ULMIX), {QStringLiteral("CHG=1")});
        // The cycle has made its opening pass and turns at rest.
        if (!AttendQue([&] { return Lit(trace).count(QStringLiteral(" ---  cycle auto  ---")) >= 2; },
                       std::chrono::seconds(120))) {
            std::fprintf(stderr, "%s\n", qPrintable(Lit(trace)));
            state.SkipWithError("the cycle did not start");
            break;
        }
        // The gripper program the station started, referenced before the cycle began.
        const QList<qint64> programmes = Processus(gripper);
        const qint64 pidGripper = programmes.isEmpty() ? -1 : programmes.first();
        const double avant = CpuProcessus(station.processId());
        const double avantGripper = CpuProcessus(pidGripper);
        QElapsedTimer t;
        t.start();
        QThread::sleep(static_cast<unsigned long>(seconds));
        const double apres = CpuProcessus(station.processId());
        const double apresGripper = CpuProcessus(pidGripper);
        const double duree = static_cast<double>(t.nsecsElapsed()) / 1e9;
        state.SetIterationTime(duree);
        state.counters["cpu_pct"] = 100.0 * (apres - avant) / duree;
        if (avantGripper >= 0 && apresGripper >= 0)
            state.counters["cpu_gripper_pct"] = 100.0 * (apresGripper - avantGripper) / duree;
        peers::BrelithUdp::envoie(peers::BrelithUdp::Arret, udp);
        station.waitForFinished(60000);
        AttendQue([&] { return !ProgrammeEnCours(gripper); }, std::chrono::seconds(30));
    }
}

void BM_CycleAuReposMagasinDemo(benchmark::State& state) { CycleAuRepos(state, 60); }

void BM_DemarrageGripperSimule(benchmark::State& state) { Demarrage(state, QStringLiteral("-SIM")); }
void BM_DemarrageEntrainementsSimules(benchmark::State& state) { Demarrage(state, QString()); }
void BM_DemarrageMagasinDemoGripperSimule(benchmark::State& state) { Demarrage(state, QStringLiteral("-SIM"), true); }
void BM_DemarrageMagasinDemoEntrainementsSimules(benchmark::State& state) { Demarrage(state, QString(), true); }

} // namespace

BENCHMARK(BM_DemarrageGripperSimule)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DemarrageEntrainementsSimules)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DemarrageMagasinDemoGripperSimule)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DemarrageMagasinDemoEntrainementsSimules)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CycleAuReposMagasinDemo)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
