#pragma once

#include "station/stock/OperationsStock.h"

#include <QString>

// Check of the station's cabinet definitions (ULX_DescMeubles) against fixed rules, the XZ
// travel limits and, for the dispensing machine's cabinets, the sibling's chute length.
class ControleMeubles : public OperationsStock {
public:
    explicit ControleMeubles(Station& station) : OperationsStock(station) {}

    // Writes one message line for each rule a cabinet breaks; changes nothing. "*" checks
    // every cabinet of this station, a name that cabinet when it is this station's, the
    // empty text nothing. A failing statement stops the check (DerniereErreur).
    void ControleDefinitionMeubles(const QString& meuble);
};
