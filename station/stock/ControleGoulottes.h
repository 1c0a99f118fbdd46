#pragma once

#include "station/stock/OperationsStock.h"

#include <QString>

// Check of the dispensing machine's chutes against the boxes of their products.
class ControleGoulottes : public OperationsStock {
public:
    explicit ControleGoulottes(Station& station) : OperationsStock(station) {}

    // Lists in the text list window the learned chutes too small for their product's boxes,
    // and the machine positions the station has no chute for, over the trays premier to
    // dernier ("MRR", either case) and the face ("*" for both). The action
    // "FORCEPRODACHARGER" (any case) lets the fitting products be loaded (aCharger),
    // "FORCEPRODANEPASCHARGER" forbids it to every product listed; any other text only lists.
    // Refused while a gripper function runs. A failing statement stops the check
    // (DerniereErreur; the flags already changed stay).
    void ControleTailleGoulottes(const QString& action, const QString& premier, const QString& dernier,
                                 const QString& face);

private:
    // The tray filter and the progress shown in the message zone, shared by both passes.
    struct Filtre;
};
