#pragma once

#include "station/stock/OperationsStock.h"

#include <QString>

// Boxes of one length that a chute of the dispensing machine holds: the whole part of
// (chute length - 20) / box length, limited to maximum when maximum is above 0; 0 when a
// length is missing (0 or less).
qint32 NbBoitesGoulotte(qint32 longueurGoulotte, qint32 longueurBoite, qint32 maximum);

// The reserve the robot keeps for products of the dispensing machine (StockMini of their
// posauto chutes), and the machine's box capacity.
class Reserve : public OperationsStock {
public:
    explicit Reserve(Station& station) : OperationsStock(station) {}

    // The rule the communication program sets (VBbrecom/GENERAL/StockMiniReserve):
    // a number of boxes, or "auto" and a percentage of the chute's capacity.
    static QString RegleStockMini();

    // Switches the reserve of a product on or off on each of its chutes, in ORDRE order.
    // "Ok" when the product has a chute; "Err:" when it has none, or when a statement failed
    // (DerniereErreur then says which; the chutes handled before it stay written).
    QString GestionReserve(const QString& cip, bool active, const QString& filtre, const QString& regle);

    // Box capacity of every dispensing-machine chute described by any station; the stock,
    // the number of chutes and of products come back too. 0 everywhere when a statement
    // failed (see DerniereErreur).
    qint32 CalculCapaciteAutomate(qint32& stock, qint32& goulottes, qint32& references);
};
