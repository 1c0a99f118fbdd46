#pragma once

// An entry of a station's port table (polled) pointed at a simulated device's loopback TCP
// port and opened. Header only.

#include "station/core/Station.h"

#include <QString>

// "Ok", or the port's error.
inline QString RelieEntreeSimulee(Station& s, int entree, const QString& libelle, quint16 portTcp)
{
    DescPort& e = s.Ports().TabPorts[static_cast<std::size_t>(entree)];
    e.Libelle = libelle;
    e.ModeReception = QStringLiteral("M");
    e.AdresseIP = QStringLiteral("127.0.0.1");
    e.PortIP = QString::number(portTcp);
    e.Parametres = e.AdresseIP + QLatin1Char(':') + e.PortIP;
    return s.Ports().OuvrePort(entree);
}
