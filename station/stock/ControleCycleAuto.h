#pragma once

#include "station/stock/OperationsStock.h"

#include <QString>

// Whether the installation is fit to start the automatic cycle on its own, and the count of
// the dispensing machine's usable chutes.
class ControleCycleAuto : public OperationsStock {
public:
    explicit ControleCycleAuto(Station& station) : OperationsStock(station) {}

    // True with raisons "Ok" when every component answered, the station is not simulated,
    // SHIFT is not held, the gripper has taken at least 100 boxes and the bin, the rest
    // position and a loading-zone chute are defined; else False with raisons "---> " and
    // the text of every failed condition. A configured component (its port, or the gripper's)
    // that left no version counts as failed. A failing statement counts as an undefined
    // position (DerniereErreur).
    bool ControleAvantCycleAuto(QString& raisons);

    // The chutes of this station's dispensing-machine cabinets with both coordinates and
    // both sizes set; 0 when the statement fails (DerniereErreur).
    qint32 NbGoulottesDefinies();

private:
    // Whether the first chute of this station that the condition selects has its
    // coordinates (and, with taille, both sizes) set.
    bool PositionDefinie(const QString& condition, bool taille);
};
