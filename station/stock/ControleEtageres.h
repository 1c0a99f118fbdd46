#pragma once

#include "station/stock/OperationsStock.h"

#include <QString>

#include <functional>

// Maintenance of the shelf boxes (zone 'E'): removing a shelf's or a cabinet's boxes from
// the stock, and the two consistency searches that list their faults in the text list window.
class ControleEtageres : public OperationsStock {
public:
    explicit ControleEtageres(Station& station) : OperationsStock(station) {}

    // Service of the layers above, registered by them: the picking order of a zone ("E").
    std::function<void(const QString& zone)> GenereOrdrePourGET;

    // Deletes this station's boxes of a shelf ("MRR") or of a cabinet (its letter), marks
    // their unread errors read and refreshes the error list. The place is only ever itself:
    // no character of it is a wildcard. False, with nothing done, for any other length; false
    // too when a statement failed (DerniereErreur; the rows reached before it are already
    // deleted).
    [[nodiscard]] bool SupprimeBoitesEtagere(const QString& place);

    // Starts a new list: columns holding boxes of different products, and boxes narrower than
    // the box before them in their column.
    void RechBoiteRefDifferente();
    // Appends to the list the boxes (of every station) whose depth does not follow from the
    // box behind them. Stops at the operator's cancel.
    void RechBoiteYDefaut();
};
