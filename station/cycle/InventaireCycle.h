#pragma once

#include "station/stock/OperationsStock.h"

#include <QList>
#include <QString>

class CarteLasers;
class Station;

// The cycle's inventory duty: the dispensing-machine chutes of this station whose stock was
// last counted more than Txt_NbJoursInventaireAutomate days ago (or never) are counted with
// the gripper's laser one after the other, in chute-code order, at most kMaxGoulottes per
// call. The duty gives way, before each chute, to a pending ejection, to boxes waiting on the
// loading zone and to a change of its own settings.
class InventaireCycle : public OperationsStock {
public:
    InventaireCycle(Station& station, CarteLasers& lasers);

    // One chute to count: its product and its chute code (cabinet letter, rail, column).
    struct Goulotte {
        QString Cip;
        QString Posit;
    };

    // Counts the due chutes; nb gets how many were counted without a stopping error (left
    // as it was when the days text is not a number). "Ok" (also when it gave way),
    // "Avt:F21-Nb jours non numérique", "Err:F07-Inv. (" + the count's answer + ")" when a
    // count failed in a way that stops the cycle (its database error among them), or a
    // database error of the F family; a database error either way is kept in DerniereErreur.
    QString InventaireAutomate(qint32& nb);

    // The chutes due for a count, last counted more than jours days ago or never: this
    // station's chutes of dispensing-machine cabinets that the laser count knows (product
    // present, cabinet in the machine's cabinet table, chute learned), in chute-code order,
    // the first kMaxGoulottes of them; lues gets how many were due in all. False on a
    // failed statement (DerniereErreur).
    [[nodiscard]] bool GoulottesAInventorier(double jours, QList<Goulotte>& liste, qint32& lues);

    // The most chutes one call counts; the next call takes the following ones.
    static constexpr qint32 kMaxGoulottes = 200;

private:
    // Why the duty gives way before the next chute: true to stop. False with DerniereErreur
    // set when the loading-zone count failed.
    [[nodiscard]] bool CedeLaPlace(const QString& texteJours, bool& echec);

    CarteLasers& lasers_;
};
