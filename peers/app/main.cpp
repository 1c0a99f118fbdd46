// brelith-peers: what a simulated installation's station talks to, on the loopback ports the
// installer wrote: the XZ controller (PLC, homed, moving on the real clock), the laser board
// and the finger modules of port entry 0, the loading zone's LED cards of entry 1 (a card for
// every cabinet letter), the communication program VBbrecom, and the store world that the
// simulated gripper's drives take their boxes from.
#include "peers/devices/LaserBoardSimulator.h"
#include "peers/devices/LedCardSimulator.h"
#include "peers/devices/XzControllerSimulator.h"
#include "peers/install/PeerOptions.h"
#include "peers/siblings/BrecomStandIn.h"
#include "peers/world/StoreWorld.h"
#include "peers/world/WorldOptions.h"
#include "platform/clock/Clock.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <unistd.h>

namespace {

// Registers whose bit 7 tells that the X and Z homing are done.
constexpr int kHomingDoneRegisters[] = {5014, 5015};
constexpr quint16 kHomingDoneBit = 0x80;
// The laser board's address on its port (the character of code 48 + 1).
constexpr QChar kLaserAddress = QLatin1Char('1');
// What every laser of the demo sees: a box face at a fixed distance.
constexpr int kLaserRawValue = 500;

int stopPipe[2] = {-1, -1};

// Only the write is safe here: the event loop reads it and quits.
void OnStopSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(stopPipe[1], &byte, 1);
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

    if (::pipe(stopPipe) != 0) {
        err << "cannot create the stop pipe" << Qt::endl;
        return 1;
    }
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGTERM, SIGINT})
        sigaction(signal, &action, nullptr);
    QSocketNotifier stopNotifier(stopPipe[0], QSocketNotifier::Read);
    QObject::connect(&stopNotifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });

    platform::RealClock clock;
    peers::XzControllerSimulator xz(peers::XzControllerSimulator::Genre::Automate);
    for (int r : kHomingDoneRegisters)
        xz.fixeRegistre(r, kHomingDoneBit);
    xz.demarreMouvements(clock);

    peers::LaserBoardSimulator lasers(kLaserAddress);
    for (int laser = 1; laser <= 4; ++laser)
        lasers.fixeValeur(laser, kLaserRawValue);
    // The two finger modules on the same port answer from their own state ("FINGER1 V1.4", ...).

    peers::LedCardSimulator leds;
    for (char lettre = 'A'; lettre <= 'Z'; ++lettre)
        leds.ajouteCarte(QLatin1Char(lettre));

    peers::BrecomStandIn brecom;
    brecom.regle(QStringLiteral("PMPH"), {parser.value(nameOpt)});

    const struct {
        const char* what;
        quint16 wanted;
        quint16 got;
    } listening[] = {
        {"xz", ports.xzPort, xz.ecouteTcp(ports.xzPort)},
        {"lasers", ports.lasersPort, lasers.ecouteTcp(ports.lasersPort)},
        {"leds", ports.ledsPort, leds.ecouteTcp(ports.ledsPort)},
        {"brecom", ports.brecomPort, brecom.ecoute(ports.brecomPort)},
    };

    // The store world: the installation's boxes as they physically are, the carriage where the
    // XZ controller has it. The simulated gripper's drives reach it when BRELITH_WORLD names it.
    peers::StoreWorld storeWorld(world.databasePath, world.station,
                                 [&xz] { return std::pair{xz.positionX(), xz.positionZ()}; });
    const quint16 worldPort = storeWorld.listen(world.port);
    if (worldPort == 0) {
        err << "cannot listen on 127.0.0.1:" << world.port << " (world)" << Qt::endl;
        return 1;
    }
    if (!storeWorld.problem().isEmpty())
        err << "store world: " << storeWorld.problem() << Qt::endl;

    QString line = QStringLiteral("brelith-peers %1 ready:").arg(QCoreApplication::applicationPid());
    for (const auto& l : listening) {
        if (l.got == 0) {
            err << "cannot listen on 127.0.0.1:" << l.wanted << " (" << l.what << ")" << Qt::endl;
            return 1;
        }
        line += QStringLiteral(" %1 127.0.0.1:%2").arg(QString::fromLatin1(l.what)).arg(l.got);
    }
    line += QStringLiteral(" world 127.0.0.1:%1").arg(worldPort);
    QTextStream(stdout) << line << Qt::endl;

    const int rc = app.exec();
    QTextStream(stdout) << "brelith-peers stopped" << Qt::endl;
    return rc;
}
