#pragma once

// What a simulated installation's station talks to, hosted in one process: the XZ controller
// (PLC, homed, moving on the real clock), the laser board and the finger modules of port entry
// 0, the loading zone's LED cards of entry 1 (a card for every cabinet letter, and a Bre2 card
// on letter A), the communication program VBbrecom, the scanner of entry 2, the vertical
// distance sensor of entry 4, the online product base Tarvex with a page for every demo
// product, the dispensing-machine manager's "internet up" datagram and the store world over
// the installation's base. The peers program serves one; the tests of a whole store build
// their own beside the station they run.

#include "peers/devices/DeviceSimulator.h"
#include "peers/devices/LaserBoardSimulator.h"
#include "peers/devices/LedCardSimulator.h"
#include "peers/devices/XzControllerSimulator.h"
#include "peers/install/Installation.h"
#include "peers/productbase/TarvexStandIn.h"
#include "peers/siblings/BrecomStandIn.h"
#include "peers/world/StoreWorld.h"
#include "peers/world/WorldOptions.h"
#include "platform/clock/Clock.h"

#include <QString>
#include <QTimer>

#include <memory>

namespace peers {

class PairsInstallation {
public:
    // How often the dispensing-machine manager says the internet link is up: a station that
    // starts later hears it within this time.
    static constexpr int InternetOkMs = 3000;

    // nomInstallation: what VBbrecom answers to "PMPH".
    explicit PairsInstallation(const QString& nomInstallation);
    ~PairsInstallation();
    PairsInstallation(const PairsInstallation&) = delete;
    PairsInstallation& operator=(const PairsInstallation&) = delete;

    // Listens on 127.0.0.1, each peer on its port of ports (0: any free port, then written back
    // into ports), the world on world.port over world's base; starts the datagram to the UDP
    // port of each station (ports.brelithUdpPort + 1 to 4). False and what failed otherwise.
    bool ecoute(SimulatedPeers& ports, WorldSettings& world, QString& erreur);

    // The "ready" line's ports: "xz 127.0.0.1:<port> ... world 127.0.0.1:<port>".
    QString ports() const;

    XzControllerSimulator xz{XzControllerSimulator::Genre::Automate};
    LaserBoardSimulator lasers;
    LedCardSimulator leds;
    BrecomStandIn brecom;
    DeviceSimulator scanner;
    DeviceSimulator laserZ;
    TarvexStandIn tarvex;
    // Made by ecoute, over the installation's base and this XZ controller's carriage.
    std::unique_ptr<StoreWorld> monde;

private:
    void internetOk() const;

    platform::RealClock horloge_;
    QTimer internet_;
    SimulatedPeers ports_;
    quint16 portMonde_ = 0;
};

} // namespace peers
