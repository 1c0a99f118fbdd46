#include "peers/app/PairsInstallation.h"

#include "peers/siblings/BrelithUdp.h"
#include "peers/store/MagasinDemo.h"

#include <functional>

namespace peers {

namespace {

// Registers whose bit 7 tells that the X and Z homing are done.
constexpr int kHomingDoneRegisters[] = {5014, 5015};
constexpr quint16 kHomingDoneBit = 0x80;
// What every laser of the demo sees: a box face at a fixed distance.
constexpr int kLaserRawValue = 500;

} // namespace

PairsInstallation::PairsInstallation(const QString& nomInstallation)
{
    for (int r : kHomingDoneRegisters)
        xz.fixeRegistre(r, kHomingDoneBit);
    xz.demarreMouvements(horloge_);
    for (int laser = 1; laser <= 4; ++laser)
        lasers.fixeValeur(laser, kLaserRawValue);
    // The two finger modules on the same port answer from their own state ("FINGER1 V1.4", ...).
    for (char lettre = 'A'; lettre <= 'Z'; ++lettre)
        leds.ajouteCarte(QLatin1Char(lettre));
    // A Bre2 card of the dispensing machine's rear LEDs on letter A, for its search and test.
    leds.ajouteCarteBre2(QLatin1Char('A'), {1, 2, 3});
    brecom.regle(QStringLiteral("PMPH"), {nomInstallation});
    for (const ProduitDemo& p : MagasinDemo::Produits())
        tarvex.fiche(p.cip, {TarvexStandIn::page({{QStringLiteral("Status"), QStringLiteral("Ok")},
                                                  {QStringLiteral("CodePays"), QStringLiteral("FR")},
                                                  {QStringLiteral("Cip"), p.cip},
                                                  {QStringLiteral("Libelle"), p.libelle},
                                                  {QStringLiteral("Largeur"), QString::number(p.largeur)},
                                                  {QStringLiteral("Longueur"), QString::number(p.longueur)},
                                                  {QStringLiteral("Hauteur"), QString::number(p.hauteur)},
                                                  {QStringLiteral("Poids"), QString::number(p.poids)}})});
    QObject::connect(&internet_, &QTimer::timeout, [this] { internetOk(); });
}

PairsInstallation::~PairsInstallation() = default;

bool PairsInstallation::ecoute(SimulatedPeers& ports, WorldSettings& world, QString& erreur)
{
    struct Ecoute {
        const char* nom;
        quint16* port;
        std::function<quint16(quint16)> ouvre;
    };
    const Ecoute ecoutes[] = {
        {"xz", &ports.xzPort, [this](quint16 p) { return xz.ecouteTcp(p); }},
        {"lasers", &ports.lasersPort, [this](quint16 p) { return lasers.ecouteTcp(p); }},
        {"leds", &ports.ledsPort, [this](quint16 p) { return leds.ecouteTcp(p); }},
        {"brecom", &ports.brecomPort, [this](quint16 p) { return brecom.ecoute(p); }},
        {"scanner", &ports.scannerPort, [this](quint16 p) { return scanner.ecouteTcp(p); }},
        {"laserz", &ports.laserZPort, [this](quint16 p) { return laserZ.ecouteTcp(p); }},
        {"tarvex", &ports.tarvexPort, [this](quint16 p) { return tarvex.ecoute(p); }},
    };
    for (const Ecoute& e : ecoutes) {
        const quint16 obtenu = e.ouvre(*e.port);
        if (obtenu == 0) {
            erreur = QStringLiteral("cannot listen on 127.0.0.1:%1 (%2)").arg(*e.port).arg(QString::fromLatin1(e.nom));
            return false;
        }
        *e.port = obtenu;
    }

    // The store world: the installation's boxes as they physically are, the carriage where the
    // XZ controller has it. The simulated gripper's drives reach it when BRELITH_WORLD names it.
    monde = std::make_unique<StoreWorld>(world.databasePath, world.station,
                                         [this] { return std::pair{xz.positionX(), xz.positionZ()}; });
    portMonde_ = monde->listen(world.port);
    if (portMonde_ == 0) {
        erreur = QStringLiteral("cannot listen on 127.0.0.1:%1 (world)").arg(world.port);
        return false;
    }
    world.port = portMonde_;

    ports_ = ports;
    internet_.start(InternetOkMs);
    internetOk();
    return true;
}

void PairsInstallation::internetOk() const
{
    for (int station = 1; station <= 4; ++station)
        BrelithUdp::envoie(BrelithUdp::InternetOk, static_cast<quint16>(ports_.brelithUdpPort + station));
}

QString PairsInstallation::ports() const
{
    return QStringLiteral("xz 127.0.0.1:%1 lasers 127.0.0.1:%2 leds 127.0.0.1:%3 brecom 127.0.0.1:%4 "
                          "scanner 127.0.0.1:%5 laserz 127.0.0.1:%6 tarvex 127.0.0.1:%7 world 127.0.0.1:%8")
        .arg(ports_.xzPort)
        .arg(ports_.lasersPort)
        .arg(ports_.ledsPort)
        .arg(ports_.brecomPort)
        .arg(ports_.scannerPort)
        .arg(ports_.laserZPort)
        .arg(ports_.tarvexPort)
        .arg(portMonde_);
}

} // namespace peers
