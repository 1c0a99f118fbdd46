#pragma once

#include "station/stock/OperationsStock.h"

#include <QString>

// The face (1 or 2) from which the gripper reaches the loading zone and the eject chute of an
// exit, read from this station's cabinets. A failing statement gives 0 and is left in
// DerniereErreur.
class FacesZones : public OperationsStock {
public:
    explicit FacesZones(Station& station) : OperationsStock(station) {}

    // The exit code that stands for every exit of the station.
    static const QString& ToutesLesSorties();

    // The face of this station's first loading-zone cabinet (type 'T', by name); 0, with a
    // line in the message zone, when there is none or its face is neither 1 nor 2.
    qint32 FaceZoneChargement();
    // The face of the cabinet of this station's first eject chute of the exit (a code ending
    // with "EJEC-" and the exit code, matched as written; ToutesLesSorties() matches every
    // exit), x getting the chute's X; without such a chute x keeps its value. 0, with a line
    // in the message zone, when there is none or its face is neither 1 nor 2.
    qint32 FaceZoneEjection(const QString& sortie, qint32& x);
};
