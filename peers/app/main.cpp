// brelith-peers: what a simulated installation's station talks to, on the loopback ports the
// installer wrote: the XZ controller (PLC, homed, moving on the real clock), the laser board
// and the finger modules of port entry 0, the loading zone's LED cards of entry 1 (a card for
// every cabinet letter, and a Bre2 card on letter A), the communication program VBbrecom, and
// the store world that the simulated gripper's drives take their boxes from; for the demo store
// also the scanner of entry 2 (a line "SCAN <code>" on standard input sends the code), the
// vertical distance sensor of entry 4, the online product base Tarvex and the
// dispensing-machine manager's "internet up" datagram.
#include "peers/app/PairsInstallation.h"
#include "peers/install/PeerOptions.h"
#include "platform/signals/StopSignals.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>

#include <unistd.h>

namespace {

// Lines of standard input: "SCAN <code>" sends the code as the scanner reads it.
void LitEntree(QByteArray& tampon, peers::DeviceSimulator& scanner, QSocketNotifier& notifier)
{
    char bloc[512];
    const ssize_t n = ::read(STDIN_FILENO, bloc, sizeof bloc);
    if (n <= 0) {
        notifier.setEnabled(false); // end of input: nothing more will come
        return;
    }
    tampon.append(bloc, n);
    for (qsizetype fin = tampon.indexOf('\n'); fin >= 0; fin = tampon.indexOf('\n')) {
        const QByteArray ligne = tampon.left(fin).trimmed();
        tampon.remove(0, fin + 1);
        if (ligne.startsWith("SCAN ") && ligne.size() > 5) {
            scanner.envoie(ligne.mid(5).trimmed() + '\r');
            QTextStream(stdout) << "scanned " << ligne.mid(5).trimmed() << Qt::endl;
        } else if (!ligne.isEmpty()) {
            QTextStream(stderr) << "unknown line (SCAN <code> expected): " << ligne << Qt::endl;
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("brelith-peers"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Serves the loopback peers of an installation made by brelith-install --simulated, "
                       "until SIGTERM or SIGINT."));
    parser.addHelpOption();
    const peers::PeerOptions peerOptions;
    peerOptions.addTo(parser);
    QCommandLineOption nameOpt(QStringLiteral("name"),
                               QStringLiteral("Installation name VBbrecom answers to \"PMPH\" (default %1).")
                                   .arg(QStringLiteral("PHARMACIE DEMO")),
                               QStringLiteral("text"), QStringLiteral("PHARMACIE DEMO"));
    parser.addOption(nameOpt);
    const peers::WorldOptions worldOptions;
    worldOptions.addTo(parser);
    parser.process(app);

    QTextStream err(stderr);
    peers::SimulatedPeers ports;
    QString error;
    peers::WorldSettings world;
    if (!peerOptions.read(parser, ports, error, true) || !worldOptions.read(parser, world, error)) {
        err << error << Qt::endl;
        return 1;
    }

    if (!platform::OnStopSignals([] { QCoreApplication::quit(); })) {
        err << "cannot watch for the stop signals" << Qt::endl;
        return 1;
    }

    peers::PairsInstallation pairs(parser.value(nameOpt));
    if (!pairs.ecoute(ports, world, error)) {
        err << error << Qt::endl;
        return 1;
    }
    if (!pairs.monde->problem().isEmpty())
        err << "store world: " << pairs.monde->problem() << Qt::endl;
    QByteArray entree;
    QSocketNotifier entreeNotifier(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&entreeNotifier, &QSocketNotifier::activated, &app,
                     [&] { LitEntree(entree, pairs.scanner, entreeNotifier); });

    QTextStream(stdout) << QStringLiteral("brelith-peers %1 ready: ").arg(QCoreApplication::applicationPid())
                        << pairs.ports() << Qt::endl;

    const int rc = app.exec();
    QTextStream(stdout) << "brelith-peers stopped" << Qt::endl;
    return rc;
}
