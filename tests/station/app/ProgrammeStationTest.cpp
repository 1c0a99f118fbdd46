// The station program as its users run it: a simulated installation, the peers program in
// place of the devices and the sibling programs, PrjUlmix started offscreen. It launches the
// gripper program, which answers the acquisition; the start-up ends; the sibling's stop order
// ends the station, which closes the gripper program on its way out.

#include "peers/install/Installation.h"
#include "peers/siblings/BrelithUdp.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <QUdpSocket>

#include <chrono>
#include <functional>
#include <unistd.h>

namespace {

bool AttendQue(const std::function<bool()>& condition, std::chrono::seconds limite)
{
    const auto fin = std::chrono::steady_clock::now() + limite;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > fin)
            return condition();
        QThread::msleep(50);
    }
    return true;
}

QString Lit(const QString& chemin)
{
    QFile f(chemin);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Whether a process runs whose command line begins with this program path.
bool ProgrammeEnCours(const QString& programme)
{
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs);
    for (const QString& pid : pids) {
        const QByteArray ligne = [&] {
            QFile f(QStringLiteral("/proc/") + pid + QStringLiteral("/cmdline"));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        if (ligne.startsWith(programme.toLocal8Bit() + '\0'))
            return true;
    }
    return false;
}

// A UDP port free now, and the one below it (the installation's base: station 1 listens on base + 1).
quint16 PortUdpLibre()
{
    QUdpSocket s;
    if (!s.bind(QHostAddress::LocalHost, 0))
        return 0;
    return s.localPort();
}

} // namespace

TEST(ProgrammeStation, StartsWithItsGripperProgramAndEndsOnTheSiblingsStopOrder)
{
    TestEnvironment env;
    ASSERT_TRUE(env.valid());
    const QString runtime = env.path("run");
    ASSERT_TRUE(QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString prefixe = QStringLiteral("ps%1_").arg(getpid());

    QProcessEnvironment environnement = QProcessEnvironment::systemEnvironment();
    environnement.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environnement.insert(QStringLiteral("BRELITH_IPC_PREFIX"), prefixe);
    environnement.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    // The peers on free ports.
    QProcess peersProgramme;
    peersProgramme.setProcessEnvironment(environnement);
    peersProgramme.start(QStringLiteral(BRELITH_PEERS),
                         {"--xz-port", "0", "--lasers-port", "0", "--brecom-port", "0", "--name", "PHARMACIE TEST"});
    QString pret;
    while (!pret.contains('\n') && peersProgramme.waitForReadyRead(30000))
        pret += QString::fromUtf8(peersProgramme.readAllStandardOutput());
    ASSERT_TRUE(pret.contains(" ready:")) << pret.toStdString();
    auto port = [&](const char* nom) {
        const auto m = QRegularExpression(QStringLiteral(" %1 127\\.0\\.0\\.1:(\\d+)").arg(QLatin1String(nom))).match(pret);
        return static_cast<quint16>(m.captured(1).toUInt());
    };

    peers::InstallOptions o;
    o.baseFolder = env.baseFolder();
    o.station = 1;
    peers::SimulatedPeers simules;
    simules.xzPort = port("xz");
    simules.lasersPort = port("lasers");
    simules.brecomPort = port("brecom");
    const quint16 udp = PortUdpLibre();
    ASSERT_GT(udp, 1);
    simules.brelithUdpPort = udp - 1;
    simules.gripperProgram = QStringLiteral(GREVON_GRIPPER);
    o.simulated = simules;
    const peers::InstallResult installe = peers::CreateInstallation(o);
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

    peersProgramme.terminate();
    EXPECT_TRUE(peersProgramme.waitForFinished(30000));
}
