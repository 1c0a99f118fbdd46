#pragma once

// A station's port 1 ("leds Tampon", type "2" frames) on the simulated LED cards over
// loopback TCP, for the programs that link peers_devices. Header only.

#include "peers/devices/LedCardSimulator.h"
#include "tests/support/PortSimule.h"

// "Ok", or the port's error.
inline QString RelieCartesLeds(Station& s, peers::LedCardSimulator& cartes)
{
    return RelieEntreeSimulee(s, 1, QStringLiteral("leds Tampon"), cartes.ecouteTcp());
}
