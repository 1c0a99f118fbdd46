#pragma once

// The station program's world as a user installs it, for tests and benchmarks that start the
// programs themselves: the peers program on free ports, a simulated installation pointing at
// it (and at a gripper program), and small helpers to watch processes and files.

#include "peers/install/Installation.h"
#include "peers/install/PeerOptions.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QThread>
#include <QUdpSocket>

#include <chrono>
#include <functional>

#include <unistd.h>

namespace station_simulee {

// Waits (real time) until the condition holds or the bound has passed; the condition's last value.
inline bool AttendQue(const std::function<bool()>& condition, std::chrono::milliseconds limite)
{
    const auto fin = std::chrono::steady_clock::now() + limite;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > fin)
            return condition();
        QThread::msleep(20);
    }
    return true;
}

inline QString Lit(const QString& chemin)
{
    QFile f(chemin);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The processes whose command line begins with this program path.
inline QList<qint64> Processus(const QString& programme)
{
    QList<qint64> trouves;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs);
    for (const QString& pid : pids) {
        QFile f(QStringLiteral("/proc/") + pid + QStringLiteral("/cmdline"));
        if (f.open(QIODevice::ReadOnly) && f.readAll().startsWith(programme.toLocal8Bit() + '\0'))
            trouves << pid.toLongLong();
    }
    return trouves;
}

// Whether a process runs whose command line begins with this program path.
inline bool ProgrammeEnCours(const QString& programme)
{
    return !Processus(programme).isEmpty();
}

// A process's CPU time so far (user and system, all its threads), in seconds; -1 when it
// cannot be read.
inline double CpuProcessus(qint64 pid)
{
    const QString stat = Lit(QStringLiteral("/proc/%1/stat").arg(pid));
    // The fields after the program's name, which may hold blanks: utime and stime are the
    // 12th and 13th of them.
    const QStringList champs = stat.mid(stat.lastIndexOf(QLatin1Char(')')) + 2).split(QLatin1Char(' '));
    if (champs.size() < 13)
        return -1;
    return (champs[11].toDouble() + champs[12].toDouble()) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A process's resident memory (VmRSS), in kB; -1 when it cannot be read.
inline qint64 MemoireResidenteKo(qint64 pid)
{
    static const QRegularExpression ligne(QStringLiteral("\\nVmRSS:\\s*(\\d+) kB"));
    const QRegularExpressionMatch m = ligne.match(Lit(QStringLiteral("/proc/%1/status").arg(pid)));
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

// The environment of the programs started: a private runtime folder of their own (made
// here), their own mailbox prefix, no display needed.
inline QProcessEnvironment Environnement(const QString& runtime, const QString& prefixe)
{
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    e.insert(QStringLiteral("BRELITH_IPC_PREFIX"), prefixe);
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return e;
}

// A UDP port of the loopback free now; 0 when none could be had.
inline quint16 PortUdpLibre()
{
    QUdpSocket s;
    return s.bind(QHostAddress::LocalHost, 0) ? s.localPort() : 0;
}

// The peers program (XZ controller, laser and finger modules, the communication program and
// the demo store's devices and siblings) on free ports; stopped when it goes.
class Peers {
public:
    // False (with what it printed in Sortie) when it did not get ready.
    bool Demarre(const QString& programme, const QProcessEnvironment& environnement, const QString& nom,
                 const QStringList& options = {})
    {
        process_.setProcessEnvironment(environnement);
        process_.start(programme,
                       peers::PeerOptions().anyFreePortArguments() << QStringLiteral("--name") << nom << options);
        while (!Sortie.contains(QLatin1Char('\n')) && process_.waitForReadyRead(30000))
            Sortie += QString::fromUtf8(process_.readAllStandardOutput());
        return Sortie.contains(QStringLiteral(" ready:"));
    }
    ~Peers() { Arrete(); }
    // SIGTERM and the wait for its end; true when it ended normally.
    bool Arrete()
    {
        if (process_.state() == QProcess::NotRunning)
            return process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
        process_.terminate();
        return process_.waitForFinished(30000) && process_.exitStatus() == QProcess::NormalExit &&
               process_.exitCode() == 0;
    }
    // A line on its standard input ("SCAN <code>": the scanner reads the code); false when it
    // could not be written.
    bool Ecrit(const QString& ligne)
    {
        return process_.write((ligne + QLatin1Char('\n')).toUtf8()) > 0 && process_.waitForBytesWritten(5000);
    }
    quint16 Port(const char* nom) const
    {
        const auto m =
            QRegularExpression(QStringLiteral(" %1 127\\.0\\.0\\.1:(\\d+)").arg(QLatin1String(nom))).match(Sortie);
        return static_cast<quint16>(m.captured(1).toUInt());
    }
    QString Sortie;

private:
    QProcess process_;
};

// A simulated installation of a station (1 unless said) under baseFolder pointing at the peers
// and the gripper program; the station listens for the sibling's datagrams on udpStation. With
// magasinDemo, the demo installation (its store, every device entry on its peer). With a base
// given, the station's base is that one: a server database (empty, or holding the stations
// installed before), or the file of the stations installed before, which it joins.
inline peers::InstallResult Installe(const QString& baseFolder, const Peers& p, const QString& gripper,
                                     quint16 udpStation, bool magasinDemo = false, int station = 1,
                                     const QString& baseRejointe = QString())
{
    peers::InstallOptions o;
    o.baseFolder = baseFolder;
    o.station = station;
    o.databasePath = baseRejointe;
    o.joinDatabase = !baseRejointe.isEmpty();
    peers::SimulatedPeers simules;
    simules.xzPort = p.Port("xz");
    simules.lasersPort = p.Port("lasers");
    simules.ledsPort = p.Port("leds");
    simules.brecomPort = p.Port("brecom");
    simules.scannerPort = p.Port("scanner");
    simules.laserZPort = p.Port("laserz");
    simules.tarvexPort = p.Port("tarvex");
    simules.brelithUdpPort = static_cast<quint16>(udpStation - station);
    simules.gripperProgram = gripper;
    o.simulated = simules;
    o.demoStore = magasinDemo;
    return peers::CreateInstallation(o);
}

// Runs one statement on the installation's base (a file) with these values; false unless it
// changed exactly one row. Needs Qt6::Sql.
inline bool ChangeUneLigne(const QString& baseFolder, const QString& sql, const QVariantList& valeurs)
{
    const QString nom = QStringLiteral("station_simulee_option");
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nom);
        db.setDatabaseName(peers::DefaultDatabasePath(baseFolder));
        if (db.open()) {
            QSqlQuery q(db);
            ok = q.prepare(sql);
            for (const QVariant& v : valeurs)
                q.addBindValue(v);
            ok = ok && q.exec() && q.numRowsAffected() == 1;
        }
    }
    QSqlDatabase::removeDatabase(nom);
    return ok;
}

// Adds an option behind the gripper program's path and options in the installation's
// parameter (NomProgGrevon); false when it could not be written. Needs Qt6::Sql.
inline bool AjouteOptionGripper(const QString& baseFolder, const QString& option)
{
    return ChangeUneLigne(baseFolder,
                          QStringLiteral("UPDATE ULX_ParamChargeurs SET Valeur = Valeur || ? "
                                         "WHERE CodeVariable = 'NomProgGrevon'"),
                          {QString(QLatin1Char(' ') + option)});
}

// Points station 1's device port setting (ComLeds, ComLasers, ComChargeur) at this loopback
// port; false when it could not be written. Needs Qt6::Sql.
inline bool PointePort(const QString& baseFolder, const QString& parametre, quint16 port)
{
    return ChangeUneLigne(baseFolder,
                          QStringLiteral("UPDATE ULX_ParamChargeurs SET Valeur = ? "
                                         "WHERE CodeVariable = ? AND CodeChargeur = 1"),
                          {QStringLiteral("127.0.0.1:%1").arg(port), parametre});
}

// A TCP port of the loopback on which nothing listens now (a connection there is refused);
// 0 when none could be had.
inline quint16 PortTcpRefuse()
{
    QTcpServer s;
    return s.listen(QHostAddress::LocalHost, 0) ? s.serverPort() : 0;
}

} // namespace station_simulee
