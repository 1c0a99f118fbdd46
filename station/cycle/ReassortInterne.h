#pragma once

#include "station/boxes/ChargementGripper.h"
#include "station/boxes/ManipulationBoites.h"
#include "station/boxes/RangementGripper.h"
#include "station/core/Traces.h"
#include "station/stock/OperationsStock.h"
#include "station/stock/PlacesAutomate.h"
#include "station/stock/TableBoites.h"

#include <QDate>
#include <QList>
#include <QString>

#include <functional>
#include <vector>

class Robot;

// The internal restock of the dispensing machine: the products whose valid machine chutes
// have free places and whose boxes stand at the front of a shelf column of this station are
// listed once, narrowest box first, and then, product by product, a stack of identical boxes
// is taken from one column in one GET and stored by the automatic storing, which puts them
// into the product's machine chute. The list lives in the object between calls: a call that
// gives way to the cycle's other work (cancel, cycle ended, a pending ejection, boxes on the
// loading zone, the option unticked) or fails goes on, at the next call, with the first
// product not yet done. Results are "Ok" (the list is done and emptied), an "Avt:H1x"
// warning or an "Err:H0x" error carrying the failing step's answer; a failing statement of
// its own gives "Err:H98-" with the engine's text (kept in DerniereErreur), never a count
// read as 0; a step's failed statement inside an H0x result is kept there too. Message
// lines carry the tag "H".
class Reassort : public OperationsStock {
public:
    explicit Reassort(Robot& robot);
    Reassort(const Reassort&) = delete;
    Reassort& operator=(const Reassort&) = delete;

    // One product to restock.
    struct ProduitAReassortir {
        QString Cip; // emptied once the product is done
        qint32 PlacesDispo = 0;
        QString Libelle;
    };

    // One restock call. The three flags are passed False by the cycle, and do nothing.
    // nbReassortis: the products whose boxes this call loaded and stored.
    QString ReassortInterne(bool, bool, bool, qint32& nbReassortis);

    // The list as it stands: entry j (from 1) is TabReassort()[j - 1]; NbReassort() 0 means
    // the next call searches anew.
    [[nodiscard]] const std::vector<ProduitAReassortir>& TabReassort() const { return tab_; }
    [[nodiscard]] qint32 NbReassort() const { return static_cast<qint32>(tab_.size()); }

    // Today, from which expiries and insertions are counted.
    std::function<QDate()> Aujourdhui = [] { return QDate::currentDate(); };

    // Most products one search keeps: the first ones in its order.
    static constexpr qint32 NbMaxReassort = 100;
    // A column whose first expiry is nearer than this, or whose first box came in longer ago,
    // is taken before one that would fit whole.
    static constexpr qint64 JoursChoixColonne = 180;
    // Most boxes one stack may list; the gripper's own limits keep it lower.
    static constexpr qint32 NbMaxPile = 10;

private:
    struct Colonne;

    QString reassort(qint32& nbReassortis);
    // Stores the gripper's boxes until it is empty or a storing gives way; an "Err:" answer
    // gives the call's result, erreur + the answer; empty otherwise.
    QString RangeGripper(const QString& erreur);
    // Lists the products to restock; false on a failed statement (the list is left empty).
    [[nodiscard]] bool Recherche();
    // The reason the call stops before the next product, empty when it goes on; false on a
    // failed statement.
    [[nodiscard]] bool Arret(QString& avertissement);
    // One product: empty when it is done, else the call's result.
    QString Traite(qint32 j, ProduitAReassortir& produit, qint32& nbReassortis);
    // The product's machine chutes joined by "/" and the face of the last one.
    [[nodiscard]] bool Goulottes(const QString& cip, QString& liste, qint32& face);
    // The column to take from (none when the product has no front box left on the shelves).
    [[nodiscard]] bool ChoisitColonne(const ProduitAReassortir& produit, Colonne& c, bool& trouvee);
    // The stack of identical boxes from the column's front.
    [[nodiscard]] bool Pile(const ProduitAReassortir& produit, qint32 face, Colonne& c);

    // Lines tagged "H" unless a call names another tag.
    const AfficheurMessages Message;
    ManipulationBoites boites_;
    ChargementGripper chargement_;
    RangementGripper rangement_;
    PlacesAutomate places_;
    TableBoites table_;

    std::vector<ProduitAReassortir> tab_;
};
