#pragma once

// A station's port 1 ("leds Tampon", type "2" frames) on the simulated LED cards over
// loopback TCP, for the programs that link peers_devices. Header only.

#include "peers/devices/LedCardSimulator.h"
#include "station/core/Station.h"

#include <QString>

// Port 1 (polled) pointed at the cards' loopback port and opened. "Ok", or the port's error.
inline QString RelieCartesLeds(Station& s, peers::LedCardSimulator& cartes)
{
    DescPort& e = s.Ports().TabPorts[1];
    e.Libelle = QStringLiteral("leds Tampon");
    e.ModeReception = QStringLiteral("M");
    e.AdresseIP = QStringLiteral("127.0.0.1");
    e.PortIP = QString::number(cartes.ecouteTcp());
    e.Parametres = e.AdresseIP + QLatin1Char(':') + e.PortIP;
    return s.Ports().OuvrePort(1);
}
