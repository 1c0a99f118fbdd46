// brelith-peers: what a simulated installation's station talks to, on the loopback ports the
// installer wrote: the XZ controller (PLC, homed, moving on the real clock), the laser board
// and the finger modules of port entry 0, the loading zone's LED cards of entry 1 (a card for
// every cabinet letter, and a Bre2 card on letter A), the communication program VBbrecom, and
// the store world that the simulated gripper's drives take their boxes from; for the demo store
// also the scanner of entry 2 (a line "SCAN <code>" on standard input sends the code), the
// vertical distance sensor of entry 4, the online product base Tarvex and the
// dispensing-machine manager's "internet up" datagram.
#include "peers/devices/LaserBoardSimulator.h"
#include "peers/devices/LedCardSimulator.h"
#include "peers/devices/XzControllerSimulator.h"
#include "peers/install/PeerOptions.h"
#include "peers/productbase/TarvexStandIn.h"
#include "peers/siblings/BrecomStandIn.h"
#include "peers/siblings/BrelithUdp.h"
#include "peers/store/MagasinDemo.h"
#include "peers/world/StoreWorld.h"
#include "peers/world/WorldOptions.h"
#include "platform/clock/Clock.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>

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

// How often the dispensing-machine manager says the internet link is up: a station that starts
// later hears it within this time.
constexpr int kInternetOkMs = 3000;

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
    // A Bre2 card of the dispensing machine's rear LEDs on letter A, for its search and test.
    leds.ajouteCarteBre2(QLatin1Char('A'), {1, 2, 3});

    peers::BrecomStandIn brecom;
    brecom.regle(QStringLiteral("PMPH"), {parser.value(nameOpt)});

    // The demo store's devices and siblings: the scanner and the distance sensor (silent until
    // told), the product base with a page for every demo product, and the internet-up datagram
    // to every station's UDP port, repeated.
    peers::DeviceSimulator scanner(QStringLiteral("1"));
    peers::DeviceSimulator laserZ(QStringLiteral("1"));
    peers::TarvexStandIn tarvex;
    for (const peers::ProduitDemo& p : peers::MagasinDemo::Produits())
        tarvex.fiche(p.cip, {peers::TarvexStandIn::page({{QStringLiteral("Status"), QStringLiteral("Ok")},
                                                         {QStringLiteral("CodePays"), QStringLiteral("FR")},
                                                         {QStringLiteral("Cip"), p.cip},
                                                         {QStringLiteral("Libelle"), p.libelle},
                                                         {QStringLiteral("Largeur"), QString::number(p.largeur)},
                                                         {QStringLiteral("Longueur"), QString::number(p.longueur)},
                                                         {QStringLiteral("Hauteur"), QString::number(p.hauteur)},
                                                         {QStringLiteral("Poids"), QString::number(p.poids)}})});
    QByteArray entree;
    QSocketNotifier entreeNotifier(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&entreeNotifier, &QSocketNotifier::activated, &app,
                     [&] { LitEntree(entree, scanner, entreeNotifier); });
    QTimer internet;
    const auto internetOk = [&ports] {
        for (int station = 1; station <= 4; ++station)
            peers::BrelithUdp::envoie(peers::BrelithUdp::InternetOk, static_cast<quint16>(ports.brelithUdpPort + station));
    };
    QObject::connect(&internet, &QTimer::timeout, &app, internetOk);
    internet.start(kInternetOkMs);
    internetOk();

    const struct {
        const char* what;
        quint16 wanted;
        quint16 got;
    } listening[] = {
        {"xz", ports.xzPort, xz.ecouteTcp(ports.xzPort)},
        {"lasers", ports.lasersPort, lasers.ecouteTcp(ports.lasersPort)},
        {"leds", ports.ledsPort, leds.ecouteTcp(ports.ledsPort)},
        {"brecom", ports.brecomPort, brecom.ecoute(ports.brecomPort)},
        {"scanner", ports.scannerPort, scanner.ecouteTcp(ports.scannerPort)},
        {"laserz", ports.laserZPort, laserZ.ecouteTcp(ports.laserZPort)},
        {"tarvex", ports.tarvexPort, tarvex.ecoute(ports.tarvexPort)},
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
