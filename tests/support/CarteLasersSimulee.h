#pragma once

// A station's port 0 ("control Lasers", type "2" frames) on the simulated laser board over
// loopback TCP, for the programs that link peers_devices. Header only.

#include "peers/devices/LaserBoardSimulator.h"
#include "station/core/Station.h"

#include <QString>

// Port 0 (polled) pointed at the board's loopback port and opened; the board answers as board
// 1, the address the parameter loader fixes. "Ok", or the port's error.
inline QString RelieCarteLasers(Station& s, peers::LaserBoardSimulator& carte)
{
    DescPort& e = s.Ports().TabPorts[0];
    e.Libelle = QStringLiteral("control Lasers");
    e.ModeReception = QStringLiteral("M");
    e.AdresseIP = QStringLiteral("127.0.0.1");
    e.PortIP = QString::number(carte.ecouteTcp());
    e.Parametres = e.AdresseIP + QLatin1Char(':') + e.PortIP;
    s.Params().AdresseCarteLasers = 1;
    return s.Ports().OuvrePort(0);
}
