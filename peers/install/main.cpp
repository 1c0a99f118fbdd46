// brelith-install: creates an installation as the sibling programs' installer would.
#include "peers/install/Installation.h"
#include "peers/install/PeerOptions.h"
#include "platform/db/ConnectionText.h"

#include "station/core/Station.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

// Only gathers the options into InstallOptions until the single call near the end does the work,
// so an early return 1 leaves with neither CreateInstallation nor MovePeerPorts having run.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("brelith-install"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Creates the base folder, a new station database and its settings."));
    parser.addHelpOption();
    QCommandLineOption baseOpt(QStringList{QStringLiteral("b"), QStringLiteral("base")},
                               QStringLiteral("Base folder (default: $BRELITH_HOME or ~/brelith)."),
                               QStringLiteral("folder"));
    QCommandLineOption dbOpt(QStringList{QStringLiteral("d"), QStringLiteral("database")},
                             QStringLiteral("Database file (default: <base>/Base/basefic.db)."),
                             QStringLiteral("file"));
    QCommandLineOption serverOpt(
        QStringLiteral("server"),
        QStringLiteral("The station database on a server shared by several PCs: an existing, empty database, "
                       "named by postgresql://host[:port]/dbname?user=role or by \"host=... dbname=... user=...\" (no "
                       "password: ~/.pgpass gives it). "
                       "The schema is created there; nothing is ever dropped."),
        QStringLiteral("connection"));
    QCommandLineOption stationOpt(QStringList{QStringLiteral("s"), QStringLiteral("station")},
                                  QStringLiteral("Station number 1 to 4 (default 1)."),
                                  QStringLiteral("n"), QStringLiteral("1"));
    QCommandLineOption simulatedOpt(
        QStringLiteral("simulated"),
        QStringLiteral("Point the devices and siblings at the loopback peers of brelith-peers, and the "
                       "gripper program at --gripper."));
    QCommandLineOption demoOpt(
        QStringLiteral("demo-store"),
        QStringLiteral("With --simulated: the demo store, every device on its peer, the reference base, the "
                       "gripper's parameter file and updater (--update), tips and manual: the station starts its "
                       "automatic cycle on its own."));
    QCommandLineOption movePortsOpt(
        QStringLiteral("move-ports"),
        QStringLiteral("Make nothing: point the devices and siblings of the simulated installation there already at "
                       "the port options given (defaults for the others), as the peers of a run on other ports "
                       "listen, and print what changes."));
    parser.addOptions({baseOpt, dbOpt, serverOpt, stationOpt, simulatedOpt, demoOpt, movePortsOpt});
    // The same object declares its options here and reads them back further down. They have to be
    // added before process(), which knows only the options declared by then.
    const peers::PeerOptions peerOptions(peers::PeerOptions::Programs::With);
    peerOptions.addTo(parser);
    // Does not return on --help or on an unknown option: it prints its text and ends the program
    // itself.
    parser.process(app);

    peers::InstallOptions o;
    // --base has no default value in the parser, hence the isSet test; an absent --database simply
    // leaves databasePath empty.
    o.baseFolder = parser.isSet(baseOpt) ? parser.value(baseOpt) : DefaultBaseFolder();
    o.databasePath = parser.value(dbOpt);
    if (parser.isSet(serverOpt)) {
        // The installation reads the text itself, and refuses it before anything is made.
        if (parser.isSet(dbOpt) || !platform::IsServerText(parser.value(serverOpt))) {
            // When both conditions hold, the clash of the two options is the one reported.
            QTextStream(stderr) << (parser.isSet(dbOpt) ? QStringLiteral("--server and --database exclude each other")
                                                        : QStringLiteral("--server: not a connection text"))
                                << Qt::endl;
            return 1;
        }
        // One field carries either a file path or a server's connection text, so what reads it has
        // to tell them apart by the text.
        o.databasePath = parser.value(serverOpt);
    } else if (platform::IsServerText(o.databasePath)) {
        // Reached without --server, when --database holds a connection text, which would otherwise
        // pass for a file name.
        QTextStream(stderr) << "a server database is given with --server" << Qt::endl;
        return 1;
    }
    bool ok = false;
    // Text that is not a number, such as "two", becomes station 0, outside the 1 to 4 of the
    // option. The range itself is not tested here: 7 goes on as 7.
    o.station = parser.value(stationOpt).toInt(&ok);
    if (!ok)
        o.station = 0;
    // --move-ports needs the ports as well, so it fills o.simulated even without --simulated. With
    // neither option, o.simulated keeps its initial state and the port options are not read.
    if (parser.isSet(simulatedOpt) || parser.isSet(movePortsOpt)) {
        peers::SimulatedPeers simulated;
        QString error;
        // anyFreePort stays false here: the settings must name a real port, so 0 is refused like
        // any other bad number.
        if (!peerOptions.read(parser, simulated, error)) {
            QTextStream(stderr) << error << Qt::endl;
            return 1;
        }
        o.simulated = simulated;
    }
    o.demoStore = parser.isSet(demoOpt);

    // --move-ports wins over creation: given together with --simulated or --demo-store, nothing is
    // created.
    const peers::InstallResult r = parser.isSet(movePortsOpt) ? peers::MovePeerPorts(o) : peers::CreateInstallation(o);
    // The message goes to stdout on success and to stderr on failure, in step with the exit code 0
    // or 1.
    QTextStream(r.ok ? stdout : stderr) << r.message << Qt::endl;
    return r.ok ? 0 : 1;
}
