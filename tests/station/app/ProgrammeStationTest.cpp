// The station program as its users run it: a simulated installation, the peers program in
// place of the devices and the sibling programs, PrjUlmix started offscreen. It launches the
// gripper program, which answers the acquisition; the start-up ends; a stop ends the
// station, which closes the gripper program on its way out, and nothing of the two programs
// stays behind.

#include "peers/siblings/BrelithUdp.h"
#include "tests/support/RestesProgrammes.h"
#include "tests/support/StationSimulee.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QThread>

#include <csignal>
#include <unistd.h>

using namespace station_simulee;

namespace {

class ProgrammeStation : public ::testing::TestWithParam<const char*> {
protected:
    // The peers, an installation pointing at them whose gripper program gets this option
    // too (and whose LED cards are on portLeds when given), and the station started.
    void Demarre(const QString& optionGripper, quint16 portLeds = 0)
    {
        ASSERT_TRUE(env.valid());
        ASSERT_TRUE(peersProgramme.Demarre(QStringLiteral(BRELITH_PEERS), environnement, "PHARMACIE TEST"))
            << peersProgramme.Sortie.toStdString();
        ASSERT_GT(udp, 1);
        const peers::InstallResult installe =
            Installe(env.baseFolder(), peersProgramme, QStringLiteral(GREVON_GRIPPER), udp);
        ASSERT_TRUE(installe.ok) << installe.message.toStdString();
        if (!optionGripper.isEmpty()) {
            ASSERT_TRUE(AjouteOptionGripper(env.baseFolder(), optionGripper));
        }
        if (portLeds != 0) {
            ASSERT_TRUE(PointePort(env.baseFolder(), QStringLiteral("ComLeds"), portLeds));
        }
        station.setProcessEnvironment(environnement);
        station.setProcessChannelMode(canaux);
        station.start(QStringLiteral(PRJ_ULMIX), {QStringLiteral("CHG=1")});
        ASSERT_TRUE(station.waitForStarted(30000));
    }

    // The station has ended by itself, recording its state; the gripper program it launched
    // has ended too and nothing of the run's mailboxes is left.
    void AttendFinDesDeux()
    {
        EXPECT_TRUE(station.waitForFinished(60000)) << Lit(trace).toStdString();
        EXPECT_EQ(station.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(station.exitCode(), 0) << station.readAll().toStdString();
        EXPECT_TRUE(Lit(env.configRoot() + QStringLiteral("/brelith/VBulmix.ini")).contains(QStringLiteral("EtatUlmix=Close")));
        EXPECT_TRUE(AttendQue([&] { return !ProgrammeEnCours(gripper); }, std::chrono::seconds(30)));
        EXPECT_EQ(ObjetsDuPrefixe(prefixe), QStringList());
    }

    // Whatever a failed run left, the station, the gripper program it launched (found by its
    // path in this installation) or their mailboxes, is not left to the next test.
    void TearDown() override
    {
        restes.Surveille(station.processId(), QStringLiteral(PRJ_ULMIX));
        for (const qint64 pid : Processus(gripper))
            restes.Surveille(pid, gripper);
        restes.Nettoie();
    }

    static QString PrefixeUnique()
    {
        static int n = 0;
        return QStringLiteral("ps%1_%2_").arg(getpid()).arg(++n);
    }

    TestEnvironment env;
    const QString prefixe = PrefixeUnique();
    const QProcessEnvironment environnement = Environnement(env.path("run"), prefixe);
    Peers peersProgramme;
    const quint16 udp = PortUdpLibre();
    const QString gripper = env.baseFolder() + QStringLiteral("Grevon/Grevon_Gripper");
    const QString trace = env.baseFolder() + QStringLiteral("Traces/TracUlmix.txt");
    QProcess station;
    QProcess::ProcessChannelMode canaux = QProcess::MergedChannels;
    RestesProgrammes restes{prefixe};
};

} // namespace

// On the gripper's simulated drives and with "-SIM" (the gripper program then ends within
// the station's last second, and the station is the last user of their mailboxes).
TEST_P(ProgrammeStation, StartsWithItsGripperProgramAndEndsOnTheSiblingsStopOrder)
{
    const QString option = QString::fromLatin1(GetParam());
    ASSERT_NO_FATAL_FAILURE(Demarre(option));

    EXPECT_TRUE(AttendQue([&] { return Lit(trace).contains(QStringLiteral(" fin initialisation")); },
                          std::chrono::seconds(90)))
        << Lit(trace).toStdString() << station.readAll().toStdString();
    const QString debut = Lit(trace);
    EXPECT_TRUE(debut.contains(QStringLiteral(" lance programme GREVON ") + gripper + QStringLiteral(" -AZ") +
                               (option.isEmpty() ? QString() : QLatin1Char(' ') + option) + QStringLiteral(" -COM1")))
        << debut.toStdString();
    EXPECT_TRUE(debut.contains(QStringLiteral(" True status GREVON=0"))) << debut.toStdString();
    EXPECT_TRUE(debut.contains(QStringLiteral(" lecture version grevon... Ver 1.367")));
    EXPECT_TRUE(debut.contains(QStringLiteral(" Connexion effectuée sur VBbrecom: PHARMACIE TEST")));
    EXPECT_TRUE(ProgrammeEnCours(gripper));

    // The sibling's stop order.
    EXPECT_TRUE(peers::BrelithUdp::envoie(peers::BrelithUdp::Arret, udp));
    AttendFinDesDeux();
    const QString fin = Lit(trace);
    EXPECT_TRUE(fin.contains(QStringLiteral("Fin de programme demandée par un ordre EXTERNE"))) << fin.toStdString();
    EXPECT_TRUE(fin.contains(QStringLiteral("rep=True  status= 0"))) << fin.toStdString();
    EXPECT_TRUE(peersProgramme.Arrete());
}

INSTANTIATE_TEST_SUITE_P(Gripper, ProgrammeStation, ::testing::Values("", "-SIM"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                             return std::string(*i.param ? "Simulation" : "EntrainementsSimules");
                         });

// SIGTERM (a logout) while the station waits for the gripper program's answer to ACQUIRE:
// the station waits for the answer, then shuts down and the gripper program takes its CLOSE.
// The gripper program is held (SIGSTOP) once its mailboxes exist, so that the signal comes
// inside the wait, and let go once the station has put the stop aside.
TEST_F(ProgrammeStation, ASignalDuringTheAcquisitionWaitClosesBothPrograms)
{
    ASSERT_NO_FATAL_FAILURE(Demarre(QString()));
    // The threads open the host's mailboxes after the program's own ones: the stop must come
    // once all exist, not while one of them is being made under its lock.
    const QStringList boites{QStringLiteral("MB_Grevon_Gripper_Sim"), QStringLiteral("MB_Grevon_Gripper_TaskCmd"),
                             QStringLiteral("MB_Grevon_Gripper_TaskMsg"),
                             QStringLiteral("MB_Grevon_Gripper_TaskRequest"),
                             QStringLiteral("MB_Grevon_Gripper_TaskState")};
    const auto toutesOuvertes = [&] {
        for (const QString& b : boites)
            if (!QFile::exists(QStringLiteral("/dev/shm/") + prefixe + b))
                return false;
        return !Processus(gripper).isEmpty();
    };
    ASSERT_TRUE(AttendQue(toutesOuvertes, std::chrono::seconds(90)))
        << Lit(trace).toStdString() << station.readAll().toStdString();
    QThread::msleep(50);
    const qint64 pid = Processus(gripper).front();
    ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGSTOP), 0);
    const auto acquise = [&] { return Lit(trace).contains(QStringLiteral(" GRIPPER: ACQUIRE ")); };
    // The station sends the ACQUIRE at most 10 s after the program's command mailbox appears.
    const bool acquisition = AttendQue(acquise, std::chrono::seconds(30));
    const auto arreteEtSaute = [&] {
        ::kill(static_cast<pid_t>(pid), SIGCONT);
        station.terminate();
        AttendFinDesDeux();
        EXPECT_TRUE(peersProgramme.Arrete());
    };
    // On a loaded machine the stop may still land while the program holds a mailbox's lock
    // (a frozen peer inside a mailbox operation holds the station's next one): once let go,
    // the program answers at once. A station that never sends the ACQUIRE fails here.
    if (!acquisition) {
        ::kill(static_cast<pid_t>(pid), SIGCONT);
        ASSERT_TRUE(AttendQue(acquise, std::chrono::seconds(30))) << Lit(trace).toStdString();
        arreteEtSaute();
        GTEST_SKIP() << "the gripper program was stopped inside a mailbox operation";
    }
    // The program may also answer the ACQUIRE before the signal stops it (the station puts
    // it within 10 ms of the program opening its mailbox): then there is no wait to
    // interrupt. A stopped program leaves the station waiting 5 s for the answer.
    if (AttendQue([&] { return Lit(trace).contains(QStringLiteral(" status GREVON=")); }, std::chrono::seconds(1))) {
        arreteEtSaute();
        GTEST_SKIP() << "the gripper program answered the ACQUIRE before it could be stopped";
    }
    station.terminate();
    const bool differe = AttendQue(
        [&] { return Lit(trace).contains(QStringLiteral(" fermeture demandée pendant une fonction Gripper: elle suivra sa fin")); },
        std::chrono::seconds(30));
    ::kill(static_cast<pid_t>(pid), SIGCONT);
    EXPECT_TRUE(differe) << Lit(trace).toStdString();
    AttendFinDesDeux();
    const QString fin = Lit(trace);
    EXPECT_TRUE(fin.contains(QStringLiteral(" Fermeture du programme ULMIX demandée..."))) << fin.toStdString();
    EXPECT_TRUE(fin.contains(QStringLiteral("rep=True  status= 0"))) << fin.toStdString();
    EXPECT_FALSE(fin.contains(QStringLiteral("impossible à démarrer"))) << fin.toStdString();
    EXPECT_FALSE(fin.contains(QStringLiteral(" fin initialisation")));
    EXPECT_TRUE(peersProgramme.Arrete());
}

// Offscreen nobody can click the box of a start that cannot open the loading zone's LED
// cards: its text reaches the standard error and the trace, it answers OK, and the station
// ends as that answer says instead of waiting.
TEST_F(ProgrammeStation, OffscreenTheBoxOfARefusedPortReachesTheTerminalAndTheStationEnds)
{
    const quint16 refuse = PortTcpRefuse();
    ASSERT_GT(refuse, 0);
    canaux = QProcess::SeparateChannels;
    ASSERT_NO_FATAL_FAILURE(Demarre(QString(), refuse));

    const QString boite = QStringLiteral("ULMIX: Err: Com reseau Introuvable (sans écran: OK)");
    EXPECT_TRUE(station.waitForFinished(60000)) << Lit(trace).toStdString();
    const QString erreur = QString::fromLocal8Bit(station.readAllStandardError());
    EXPECT_TRUE(erreur.contains(boite)) << erreur.toStdString();
    EXPECT_TRUE(Lit(trace).contains(boite)) << Lit(trace).toStdString();
    EXPECT_FALSE(Lit(trace).contains(QStringLiteral(" fin initialisation")));
    EXPECT_TRUE(AttendQue([&] { return !ProgrammeEnCours(gripper); }, std::chrono::seconds(30)));
    EXPECT_TRUE(peersProgramme.Arrete());
}
