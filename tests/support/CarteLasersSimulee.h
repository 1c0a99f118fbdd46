#pragma once

// A station's port 0 ("control Lasers", type "2" frames) on the simulated laser board over
// loopback TCP, for the programs that link peers_devices. Header only.

#include "peers/devices/LaserBoardSimulator.h"
#include "tests/support/PortSimule.h"

#include <QString>

// Port 0 (polled) pointed at the board's loopback port and opened; the board answers as board
// 1, the address the parameter loader fixes. "Ok", or the port's error.
inline QString RelieCarteLasers(Station& s, peers::LaserBoardSimulator& carte)
{
    s.Params().AdresseCarteLasers = 1;
    return RelieEntreeSimulee(s, 0, QStringLiteral("control Lasers"), carte.ecouteTcp());
}
