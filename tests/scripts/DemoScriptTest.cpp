// scripts/demo as a user runs it, without its package and build steps: the demo installation
// made, the station through its start-up into the automatic cycle, and on SIGTERM every program
// it started gone and nothing of its mailbox prefix left in /dev/shm.

#include "peers/install/Installation.h"
#include "tests/support/StationSimulee.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTcpServer>

#include <csignal>
#include <memory>
#include <vector>

namespace {

using station_simulee::AttendQue;
using station_simulee::Lit;

// The processes whose parent is this one.
QList<qint64> Enfants(qint64 parent)
{
    QList<qint64> enfants;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs)) {
        const QString stat = Lit(QStringLiteral("/proc/") + pid + QStringLiteral("/stat"));
        // "pid (name) state ppid ...": the name may hold blanks, the last ')' ends it.
        const QStringList champs = stat.mid(stat.lastIndexOf(QLatin1Char(')')) + 2).split(QLatin1Char(' '));
        if (champs.size() > 1 && champs[1].toLongLong() == parent)
            enfants << pid.toLongLong();
    }
    return enfants;
}

// The local addresses (hex "address:port" as /proc/net/tcp writes them) of the listening TCP
// sockets a process holds.
QStringList Ecoutes(qint64 pid)
{
    QSet<QString> inodes;
    const QString fd = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QString& n : QDir(fd).entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        const QString cible = QFile::symLinkTarget(fd + QLatin1Char('/') + n);
        const QString lien = QString::fromLocal8Bit(QFile::encodeName(cible));
        const qsizetype debut = lien.indexOf(QStringLiteral("socket:["));
        if (debut >= 0)
            inodes << lien.mid(debut + 8).chopped(1);
    }
    QStringList ecoutes;
    for (const char* table : {"tcp", "tcp6"}) {
        const QStringList lignes = Lit(QStringLiteral("/proc/%1/net/%2").arg(pid).arg(QLatin1String(table)))
                                       .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString& l : lignes.mid(1)) {
            const QStringList c = l.simplified().split(QLatin1Char(' '));
            if (c.size() > 9 && c[3] == QLatin1String("0A") && inodes.contains(c[9]))
                ecoutes << c[1];
        }
    }
    return ecoutes;
}

// The device files (serial ports among them) a process holds open.
QStringList Peripheriques(qint64 pid)
{
    QStringList ouverts;
    const QString fd = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QString& n : QDir(fd).entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        const QString cible = QFile::symLinkTarget(fd + QLatin1Char('/') + n);
        if (cible.startsWith(QStringLiteral("/dev/tty")) || cible.startsWith(QStringLiteral("/dev/serial")))
            ouverts << cible;
    }
    return ouverts;
}

bool Vivant(qint64 pid)
{
    return QFile::exists(QStringLiteral("/proc/%1").arg(pid)) &&
           !Lit(QStringLiteral("/proc/%1/stat").arg(pid)).contains(QStringLiteral(") Z "));
}

QStringList ObjetsPrefixe(const QString& prefixe)
{
    return QDir(QStringLiteral("/dev/shm")).entryList({prefixe + QLatin1Char('*')}, QDir::Files);
}

class DemoScriptTest : public ::testing::Test {
protected:
    // Whatever happened, no program of the run outlives the test: the script's children and
    // the gripper program of the installation, by their ids.
    void TearDown() override
    {
        if (script.state() != QProcess::NotRunning) {
            script.terminate();
            script.waitForFinished(60000);
        }
        for (qint64 pid : std::as_const(lances) + station_simulee::Processus(gripper))
            if (Vivant(pid))
                ::kill(static_cast<pid_t>(pid), SIGKILL);
        for (const QString& objet : ObjetsPrefixe(prefixe))
            QFile::remove(QStringLiteral("/dev/shm/") + objet);
    }

    // Free loopback ports for the peers, which a demo or another run on this machine does not
    // hold (the world's among them); the station's UDP port is the base + 1.
    static QStringList PortsLibres()
    {
        QStringList ports;
        std::vector<std::unique_ptr<QTcpServer>> reserves;
        for (const char* option : {"--xz-port", "--lasers-port", "--leds-port", "--brecom-port", "--scanner-port",
                                   "--laserz-port", "--tarvex-port", "--world-port"}) {
            reserves.push_back(std::make_unique<QTcpServer>());
            EXPECT_TRUE(reserves.back()->listen(QHostAddress::LocalHost, 0));
            ports << QLatin1String(option) << QString::number(reserves.back()->serverPort());
        }
        ports << QStringLiteral("--brelith-udp-port") << QString::number(station_simulee::PortUdpLibre() - 1);
        return ports;
    }

    // The script started with these peer options (after "--").
    void Lance(const QStringList& ports)
    {
        QProcessEnvironment e = station_simulee::Environnement(env.path(QStringLiteral("runtime")), QString());
        e.remove(QStringLiteral("BRELITH_IPC_PREFIX")); // the script sets its own
        e.insert(QStringLiteral("BRELITH_HOME"), home);
        e.insert(QStringLiteral("BUILD_DIR"), QStringLiteral(BRELITH_BUILD_DIR));
        script.setProcessEnvironment(e);
        script.setProcessChannelMode(QProcess::MergedChannels);
        script.start(QStringLiteral("bash"), QStringList{QStringLiteral(BRELITH_SOURCE_DIR "/scripts/demo"),
                                                         QStringLiteral("--no-deps"), QStringLiteral("--no-build"),
                                                         QStringLiteral("--")} +
                                                 ports);
        ASSERT_TRUE(script.waitForStarted(10000));
        prefixe = QStringLiteral("brelith-demo-%1-").arg(script.processId());
    }

    // The script started on free ports (or those given), through the station's start-up into
    // its cycle, without a reason not to start it; its output so far in sortie.
    void DemarreJusquAuCycle(QStringList ports = {})
    {
        if (ports.isEmpty())
            ports = PortsLibres();
        Lance(ports);
        if (HasFatalFailure())
            return;

        // Through the start-up into the cycle, without a reason not to start it.
        trace = home + QStringLiteral("/Traces/TracUlmix.txt");
        const bool cycle = AttendQue(
            [&] {
                lances = Enfants(script.processId());
                script.waitForReadyRead(20);
                return Lit(trace).contains(QStringLiteral("DEBUT DE CYCLE AUTOMATIQUE")) ||
                       script.state() == QProcess::NotRunning;
            },
            std::chrono::seconds(120));
        sortie = QString::fromUtf8(script.readAll());
        ASSERT_TRUE(cycle && Lit(trace).contains(QStringLiteral("DEBUT DE CYCLE AUTOMATIQUE")))
            << sortie.toStdString() << Lit(trace).toStdString();
        EXPECT_TRUE(Lit(trace).contains(QStringLiteral(" fin initialisation")));
        EXPECT_FALSE(Lit(trace).contains(QStringLiteral("Ne démarre pas le cycle automatique")));
        const QList<qint64> grippers = station_simulee::Processus(gripper);
        ASSERT_FALSE(grippers.isEmpty());
        // The gripper program's drives take their boxes from the peers' store world.
        const QString world = sortie.section(QStringLiteral(" world "), 1, 1).section(QLatin1Char('\n'), 0, 0).trimmed();
        EXPECT_TRUE(world.startsWith(QStringLiteral("127.0.0.1:"))) << sortie.toStdString();
        EXPECT_TRUE(Lit(QStringLiteral("/proc/%1/environ").arg(grippers[0]))
                        .split(QChar(0))
                        .contains(QStringLiteral("BRELITH_WORLD=") + world));
        EXPECT_GE(lances.size(), 2); // the peers and the station
        EXPECT_FALSE(ObjetsPrefixe(prefixe).isEmpty());
    }
    // The station program among the script's children.
    qint64 Station() const
    {
        for (qint64 pid : lances) {
            const QString programme = Lit(QStringLiteral("/proc/%1/cmdline").arg(pid)).section(QChar(0), 0, 0);
            if (programme.endsWith(QStringLiteral("/PrjUlmix")))
                return pid;
        }
        return 0;
    }

    TestEnvironment env;
    const QString home = env.path(QStringLiteral("demo"));
    const QString gripper = peers::GripperLinkPath(home);
    QProcess script;
    QString prefixe = QStringLiteral("brelith-demo-none-");
    QList<qint64> lances;
    QString trace;
    QString sortie;
};

} // namespace

TEST_F(DemoScriptTest, ReachesTheCycleAndStopsCleanly)
{
    DemarreJusquAuCycle();
    if (HasFatalFailure())
        return;

    // The peers listen on the loopback only; nothing opens a serial port.
    QStringList ecoutes;
    for (qint64 pid : std::as_const(lances) + station_simulee::Processus(gripper)) {
        EXPECT_EQ(Peripheriques(pid), QStringList()) << pid;
        ecoutes << Ecoutes(pid);
    }
    EXPECT_GE(ecoutes.size(), 7);
    for (const QString& e : std::as_const(ecoutes))
        EXPECT_TRUE(e.startsWith(QStringLiteral("0100007F:"))) << e.toStdString();

    // SIGTERM: the station shuts down (closing the gripper program), the peers end.
    script.terminate();
    ASSERT_TRUE(script.waitForFinished(90000));
    sortie += QString::fromUtf8(script.readAll());
    EXPECT_TRUE(sortie.contains(QStringLiteral("Creating the demo installation"))) << sortie.toStdString();
    EXPECT_TRUE(Lit(trace).contains(QStringLiteral("CLOSE-GREVON")));
    for (qint64 pid : std::as_const(lances))
        EXPECT_FALSE(Vivant(pid)) << pid;
    EXPECT_TRUE(station_simulee::Processus(gripper).isEmpty());
    EXPECT_EQ(ObjetsPrefixe(prefixe), QStringList());

    // The database's password stays in the settings store: in no trace nor output.
    const QString motDePasse = Lit(home + QStringLiteral("/config/brelith/VBulmix.ini"))
                                   .section(QStringLiteral("MotDePasseBase="), 1, 1)
                                   .section(QLatin1Char('\n'), 0, 0)
                                   .trimmed();
    ASSERT_FALSE(motDePasse.isEmpty());
    EXPECT_FALSE(sortie.contains(motDePasse));
    EXPECT_FALSE(Lit(trace).contains(motDePasse));
    for (const QString& f : QDir(home + QStringLiteral("/Grevon/Protocol")).entryList(QDir::Files))
        EXPECT_FALSE(Lit(home + QStringLiteral("/Grevon/Protocol/") + f).contains(motDePasse)) << f.toStdString();
}

TEST_F(DemoScriptTest, RunsOnMovedPortsAfterABusyPort)
{
    // The XZ controller's port held by another program: the first run makes the installation,
    // and its peers cannot listen.
    QTcpServer occupant;
    ASSERT_TRUE(occupant.listen(QHostAddress::LocalHost, 0));
    QStringList ports = PortsLibres();
    const QString occupe = QString::number(occupant.serverPort());
    ports[ports.indexOf(QStringLiteral("--xz-port")) + 1] = occupe;
    Lance(ports);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(script.waitForFinished(120000));
    sortie = QString::fromUtf8(script.readAll());
    EXPECT_NE(script.exitCode(), 0);
    EXPECT_TRUE(sortie.contains(QStringLiteral("Creating the demo installation"))) << sortie.toStdString();
    // The peers' own words reach the terminal.
    EXPECT_TRUE(sortie.contains(QStringLiteral("cannot listen on 127.0.0.1:") + occupe)) << sortie.toStdString();
    EXPECT_TRUE(sortie.contains(QStringLiteral("brelith-peers did not start"))) << sortie.toStdString();

    // The next run, on other ports, moves the installation there and reaches the cycle.
    ports = PortsLibres();
    const QString xz = ports[ports.indexOf(QStringLiteral("--xz-port")) + 1];
    const QString world = ports[ports.indexOf(QStringLiteral("--world-port")) + 1];
    DemarreJusquAuCycle(ports);
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(sortie.contains(QStringLiteral("ComChargeur 127.0.0.1:%1 -> 127.0.0.1:%2").arg(occupe, xz)))
        << sortie.toStdString();
    EXPECT_TRUE(sortie.contains(QStringLiteral(" world 127.0.0.1:") + world)) << sortie.toStdString();

    // A line typed at the terminal reaches the scanner, and the peers' answer is shown.
    script.write("SCAN 3400930000120\nhello\n");
    const bool repondu = AttendQue(
        [&] {
            script.waitForReadyRead(20);
            sortie += QString::fromUtf8(script.readAll());
            return sortie.contains(QStringLiteral("scanned 3400930000120")) &&
                   sortie.contains(QStringLiteral("unknown line (SCAN <code> expected): hello"));
        },
        std::chrono::seconds(30));
    EXPECT_TRUE(repondu) << sortie.toStdString();
}

TEST_F(DemoScriptTest, StopsTheGripperProgramAKilledStationLeft)
{
    DemarreJusquAuCycle();
    if (HasFatalFailure())
        return;
    const QList<qint64> grippers = station_simulee::Processus(gripper);
    ASSERT_EQ(grippers.size(), 1);
    const qint64 station = Station();
    ASSERT_NE(station, 0);

    // The station killed: the script ends with it, and stops the gripper program it left.
    ASSERT_EQ(::kill(static_cast<pid_t>(station), SIGKILL), 0);
    ASSERT_TRUE(script.waitForFinished(90000));
    sortie += QString::fromUtf8(script.readAll());
    EXPECT_TRUE(sortie.contains(QStringLiteral("Stopping the gripper program left running (pid %1)").arg(grippers[0])))
        << sortie.toStdString();
    EXPECT_FALSE(Vivant(grippers[0]));
    for (qint64 pid : std::as_const(lances))
        EXPECT_FALSE(Vivant(pid)) << pid;
    EXPECT_EQ(ObjetsPrefixe(prefixe), QStringList());
}
