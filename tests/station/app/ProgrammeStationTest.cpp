// The station program as its users run it: a simulated installation, the peers program in
// place of the devices and the sibling programs, PrjUlmix started offscreen. It launches the
// gripper program, which answers the acquisition; the start-up ends; the sibling's stop order
// ends the station, which closes the gripper program on its way out.

#include "peers/siblings/BrelithUdp.h"
#include "tests/support/StationSimulee.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <unistd.h>

using namespace station_simulee;

TEST(ProgrammeStation, StartsWithItsGripperProgramAndEndsOnTheSiblingsStopOrder)
{
    TestEnvironment env;
    ASSERT_TRUE(env.valid());
    const QString prefixe = QStringLiteral("ps%1_").arg(getpid());
    const QProcessEnvironment environnement = Environnement(env.path("run"), prefixe);

    // The peers on free ports, the installation pointing at them.
    Peers peersProgramme;
    ASSERT_TRUE(peersProgramme.Demarre(QStringLiteral(BRELITH_PEERS), environnement, "PHARMACIE TEST"))
        << peersProgramme.Sortie.toStdString();
    const quint16 udp = PortUdpLibre();
    ASSERT_GT(udp, 1);
    const peers::InstallResult installe =
        Installe(env.baseFolder(), peersProgramme, QStringLiteral(GREVON_GRIPPER), udp);
    ASSERT_TRUE(installe.ok) << installe.message.toStdString();
    const QString gripper = env.baseFolder() + QStringLiteral("Grevon/Grevon_Gripper");

    QProcess station;
    station.setProcessEnvironment(environnement);
    station.setProcessChannelMode(QProcess::MergedChannels);
    station.start(QStringLiteral(PRJ_ULMIX), {QStringLiteral("CHG=1")});
    ASSERT_TRUE(station.waitForStarted(30000));

    const QString trace = env.baseFolder() + QStringLiteral("Traces/TracUlmix.txt");
    EXPECT_TRUE(AttendQue([&] { return Lit(trace).contains(QStringLiteral(" fin initialisation")); },
                          std::chrono::seconds(90)))
        << Lit(trace).toStdString() << station.readAll().toStdString();
    const QString debut = Lit(trace);
    EXPECT_TRUE(debut.contains(QStringLiteral(" lance programme GREVON ") + gripper + QStringLiteral(" -AZ -COM1")))
        << debut.toStdString();
    EXPECT_TRUE(debut.contains(QStringLiteral(" True status GREVON=0"))) << debut.toStdString();
    EXPECT_TRUE(debut.contains(QStringLiteral(" lecture version grevon... Ver 1.367")));
    EXPECT_TRUE(debut.contains(QStringLiteral(" Connexion effectuée sur VBbrecom: PHARMACIE TEST")));
    EXPECT_TRUE(ProgrammeEnCours(gripper));

    // The sibling's stop order.
    EXPECT_TRUE(peers::BrelithUdp::envoie(peers::BrelithUdp::Arret, udp));
    EXPECT_TRUE(station.waitForFinished(60000)) << Lit(trace).toStdString();
    EXPECT_EQ(station.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(station.exitCode(), 0) << station.readAll().toStdString();
    const QString fin = Lit(trace);
    EXPECT_TRUE(fin.contains(QStringLiteral("Fin de programme demandée par un ordre EXTERNE"))) << fin.toStdString();
    EXPECT_TRUE(fin.contains(QStringLiteral("rep=True  status= 0"))) << fin.toStdString();
    EXPECT_TRUE(Lit(env.configRoot() + QStringLiteral("/brelith/VBulmix.ini")).contains(QStringLiteral("EtatUlmix=Close")));

    // The gripper program ends after its CLOSE; nothing of the run's mailboxes stays behind.
    EXPECT_TRUE(AttendQue([&] { return !ProgrammeEnCours(gripper); }, std::chrono::seconds(30)));
    EXPECT_TRUE(QDir(QStringLiteral("/dev/shm")).entryList({prefixe + QLatin1Char('*')}, QDir::Files).isEmpty())
        << QDir(QStringLiteral("/dev/shm")).entryList({prefixe + QLatin1Char('*')}, QDir::Files).join(' ').toStdString();

    EXPECT_TRUE(peersProgramme.Arrete());
}
