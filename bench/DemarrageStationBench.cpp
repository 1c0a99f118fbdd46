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
// Needs the built PrjUlmix, Grevon_Gripper and brelith-peers.
#include "peers/siblings/BrelithUdp.h"
#include "tests/support/StationSimulee.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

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

void Demarrage(benchmark::State& state, const QString& optionGripper, bool magasinDemo = false)
{
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("brelith/"));
    qputenv("BRELITH_HOME", base.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toLocal8Bit());
    const QString prefixe = QStringLiteral("bd%1_").arg(getpid());
    const QProcessEnvironment environnement = Environnement(dir.filePath(QStringLiteral("run")), prefixe);
    Peers peersProgramme;
    const quint16 udp = PortUdpLibre();
    if (!peersProgramme.Demarre(QStringLiteral(BRELITH_PEERS), environnement, QStringLiteral("BENCH")) || udp < 2 ||
        !Installe(base, peersProgramme, QStringLiteral(GREVON_GRIPPER), udp, magasinDemo).ok ||
        (!optionGripper.isEmpty() && !AjouteOptionGripper(base, optionGripper))) {
        state.SkipWithError("no simulated installation");
        return;
    }
    const QString trace = base + QStringLiteral("Traces/TracUlmix.txt");
    const QString gripper = base + QStringLiteral("Grevon/Grevon_Gripper");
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

void BM_DemarrageGripperSimule(benchmark::State& state) { Demarrage(state, QStringLiteral("-SIM")); }
void BM_DemarrageEntrainementsSimules(benchmark::State& state) { Demarrage(state, QString()); }
void BM_DemarrageMagasinDemoGripperSimule(benchmark::State& state) { Demarrage(state, QStringLiteral("-SIM"), true); }
void BM_DemarrageMagasinDemoEntrainementsSimules(benchmark::State& state) { Demarrage(state, QString(), true); }

} // namespace

BENCHMARK(BM_DemarrageGripperSimule)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DemarrageEntrainementsSimules)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DemarrageMagasinDemoGripperSimule)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DemarrageMagasinDemoEntrainementsSimules)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
