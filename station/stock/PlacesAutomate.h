#pragma once

#include "station/stock/OperationsStock.h"

#include <QString>

#include <optional>

// The dispensing machine's free places for a product, over the chutes this station can fill
// ("goulottes automate valides": in a cabinet of type 'A' of this station, learned, and wide
// and high enough for the product's box), and the operator's list of the shelf products that
// could restock the machine.
class PlacesAutomate : public OperationsStock {
public:
    explicit PlacesAutomate(Station& station) : OperationsStock(station) {}

    // The free places of the product's valid chutes (capacity less stock, summed: 0 or
    // negative too). Over all its chutes of the machine, of any station: stockAutomate,
    // capaciteAutomate, nbGoulottes. Over the valid ones: capaciteValide, nbGoulottesValides,
    // faceGoulotte (the face of the last one in ORDRE order, 0 when none), sousStockMini
    // (one with a reserve minimum holds no more than it) and sommeStockMini (-1 plus their
    // minimums; -1 when none has one). A product not present or not to be loaded has no
    // chute. Every out starts at its start value (0, False, -1 for sommeStockMini); a failing
    // statement leaves them there and gives 0, the statement in DerniereErreur, so that
    // nothing half counted is taken as a figure.
    qint32 CalculPlacesDispoAutomate(const QString& cip, qint32& stockAutomate, qint32& capaciteAutomate,
                                     qint32& nbGoulottes, qint32& faceGoulotte, qint32& capaciteValide,
                                     qint32& nbGoulottesValides, bool& sousStockMini, qint32& sommeStockMini);

    // Lists in the text list window this station's shelf products with their free places in
    // the machine: those with a free place, or with seulementAvecPlace False every one that
    // has a chute there. A failing statement is reported in the message zone (DerniereErreur
    // keeps it) and no list is shown, rather than a part of one as if it were whole.
    void ListeReassortPossible(bool seulementAvecPlace);

    // "Liste réserves Automate dans étag": asks whether to list only the products with a free
    // place (No the default), then lists.
    void Bt_ListeReassortPossibleVersAutomate_Click();

private:
    // The free places' two statements, prepared at the first call.
    std::optional<platform::Query> goulottes_, descGoulotte_;
};

// Sets the Station's hook through which box handling asks for a product's free places and
// the face of its valid chutes. A failing statement is reported in the message zone and
// answers no place on face 0.
void BranchePlacesAutomate(Station& station);
