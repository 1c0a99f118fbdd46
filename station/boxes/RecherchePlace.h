#pragma once

#include "station/boxes/BoiteARanger.h"
#include "station/stock/OperationsStock.h"

#include <QSqlRecord>
#include <QString>

#include <span>

class Station;

// Where a box, or a group of boxes of one product put by one PUT, is to be stored: a chute
// of the loading zone or a place on a shelf tray. The search only reads the base (beside the
// error list of refused places); the storing sequences act on its answer. Also the check
// that a place has no unread error, and two counts of the information report.
// A failing statement ends the search without a place and is left in DerniereErreur.
class RecherchePlace : public OperationsStock {
public:
    explicit RecherchePlace(Station& station) : OperationsStock(station) {}

    // Searches a place for the first n boxes of boites (boites[0] is the group's first box,
    // whose sizes decide; each box's Longueur sets its depth). zone: a text beginning "T"
    // searches the loading zone, an empty one or one beginning "E" the shelves, any other
    // finds nothing. exclusions: chutes whose code occurs anywhere in it are skipped, and the
    // shelf column whose "Lieu-PosX" equals it. On success lieu, zoneTrouvee ("T" or "E"), x
    // and z (mm) give the place and every box's PosYRangement is set; otherwise the four are
    // empty or 0. With trace the steps are written to the message zone (tag "G"); refused
    // places always are. lieuEvite, when given, is a place (chute or tray) no step chooses:
    // a box moved out of a column's way must not go back onto its tray.
    bool RechPlaceRangement(const QString& zone, qint32 n, std::span<BoiteARanger> boites, qint32 face,
                            const QString& exclusions, QString& lieu, QString& zoneTrouvee, qint32& x, qint32& z,
                            bool trace, const QString& lieuEvite = QString());

    // True when this station has no unread error ("Err:") on the place: anywhere on it, or,
    // for a tray code with a posX other than 0, within 20 mm of that X. A refused place with
    // signale gets one unread warning row "Avt: <message 47> (déjà en Err)": the earlier
    // ones of the same place and X are marked read in the same transaction as it is written,
    // then logged. A failing statement refuses (and leaves the earlier warnings unread).
    bool ControlePlaceSansErreur(const QString& lieu, qint32 posX, bool signale);

    // Number of distinct places (Lieu, PosX) holding this station's boxes of a zone.
    qint32 NbEmplacementsOccupes(const QString& zone);
    // Number of this station's boxes on the shelves and in the loading zone that carry an
    // expiry date (the no-expiry date 31/12/2099 is left out).
    qint32 NbBoitesStock();

private:
    struct Groupe;

    bool ZoneChargementMemeProduit(Groupe& g);
    bool ZoneChargementGoulotteVide(Groupe& g);
    bool EtagereMemeProduit(Groupe& g);
    bool EtagerePlateauLibre(Groupe& g);
    bool EtagereDevantAutre(Groupe& g);

    // X the free trays are ordered around: the product's dispensing-machine chute, or the
    // station's eject point for a product only the robot holds. False on failure.
    bool XReference(Groupe& g, qint32& xRef, bool& automate);
    // Free width of a tray between its ends and the columns on it: [debut, fin] gets the
    // first gap of at least the group's width, or the last one.
    bool EspaceLibre(platform::Query& boites, const QSqlRecord& plateau, Groupe& g, qint32& debut, qint32& fin);
    // Sets every box's depth from the depth of the front face behind the first box, traces it
    // and fills the answer.
    void Accepte(Groupe& g, const QString& lieu, const QString& zone, qint32 x, qint32 z, qint32 profondeur);
    // A loading-zone chute accepted, each box's depth traced.
    void AccepteGoulotte(Groupe& g, const QString& lieu, qint32 x, qint32 z, qint32 profondeur);
    void Trace(const Groupe& g, const QString& texte);
    // A loading-zone chute the search must pass over: waiting for validation, named in the
    // exclusions anywhere, or the place to avoid.
    [[nodiscard]] bool ChuteExclue(const Groupe& g, const QString& code) const;
    void SignaleEnErreur(const QString& lieu);
    // A place as the search may take it: free of unread errors, refused (signalled), or the
    // check failed.
    enum class EtatPlace { Libre, EnErreur, Echec };
    EtatPlace EtatDuLieu(const QString& lieu);
};
