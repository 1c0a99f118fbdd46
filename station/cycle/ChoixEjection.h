#pragma once

#include "station/stock/OperationsStock.h"

#include <QDate>
#include <QString>

#include <functional>

class ListeEjections;
class Station;

// The next ejection this station must do: the first line of its queue, and the boxes to take
// for it. The box that expires first is taken when its expiry is near; otherwise a box that
// comes out without moving others, as long as no box much older in expiry or insertion would
// be passed over; with several boxes ordered, a run of identical boxes standing one behind
// the other around it, taken in one load.
class ChoixEjection : public OperationsStock {
public:
    ChoixEjection(Station& station, ListeEjections& liste);

    // Index of the first box to take for the first line of this station's queue, 0 when
    // nothing is to be ejected now. The outputs: the line's IndexDetail, its exit code, the
    // box's label and column key, the line's quantity left and the boxes to take in one load.
    // On 0 they are 0 or empty, except the exit and the quantity read from a line. A line
    // whose product this station no longer holds is released (the next call looks at the
    // next line).
    qint32 rechSiEject(qint32& indexDetail, QString& sortie, QString& libelle, QString& colonne, qint32& quantite,
                       qint32& nbBoites);

    // Index of the first box to take for quantite boxes of cip, 0 when this station holds
    // none in its loading zone or on its shelves. nbBoites gets the boxes of the run (never
    // more than one GET takes), libelle and colonne the chosen box's label and column key.
    qint32 ChoixBoiteAEjecter(const QString& cip, qint32 quantite, qint32& nbBoites, QString& libelle,
                              QString& colonne);

    // The two-character exit code of an order's exit name: "S1" gives "01", "5" gives "05".
    static QString CodeSortie(const QString& nomSortie);

    // Today, from which the expiry dates are counted.
    std::function<QDate()> Aujourdhui = [] { return QDate::currentDate(); };

    // An expiry this many days ahead or more is not near.
    static constexpr qint64 kJoursPeremptionProche = 100;
    // Boxes inserted more than this many days after the first candidate are not preferred.
    static constexpr qint64 kJoursInsertion = 180;

private:
    struct Candidat;

    // The run around the chosen box in its column; false on a failed statement.
    [[nodiscard]] bool Rangee(const QString& cip, qint32 quantite, const Candidat& choix, qint32& premier,
                              qint32& nbBoites);
    void TraceErreur(const QString& procedure);

    ListeEjections& liste_;
};
