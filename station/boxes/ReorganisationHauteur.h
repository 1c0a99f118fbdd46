#pragma once

#include "station/boxes/BoiteARanger.h"
#include "station/boxes/ChargementGripper.h"
#include "station/boxes/RangementGripper.h"
#include "station/boxes/RecherchePlace.h"
#include "station/core/Traces.h"
#include "station/stock/OperationsStock.h"

#include <QList>
#include <QString>

#include <vector>

class ManipulationBoites;
class Robot;

// Frees height on the shelves: the box columns standing on trays much higher than their
// boxes are moved, one column per GET, to a tray whose usable height is lower by at least a
// gain. The candidate places are listed once and the list is kept in the object between
// calls, so a call stopped by the cycle's other work goes on, at the next call, with the
// entry it stopped at. Results are "Ok" (the list is done), an "Avt:B1x" warning (stopped
// early) or an "Err:B0x" error carrying the failing step's answer; a failing statement of
// its own gives "Err:B98-" with the engine's text. The failed statement behind either (the
// storing's, the loading's or the bin emptying's as well) is kept in DerniereErreur. Message
// lines carry the tag "O".
class ReorganisationHauteur : public OperationsStock {
public:
    ReorganisationHauteur(Robot& robot, ManipulationBoites& boites);
    ReorganisationHauteur(const ReorganisationHauteur&) = delete;
    ReorganisationHauteur& operator=(const ReorganisationHauteur&) = delete;

    // One candidate column: its place, the tray's usable height and its lowest box (mm).
    struct PlaceReorganisation {
        QString Lieu; // emptied once the entry is done
        qint32 PosX = 0;
        qint32 MinDeHauteurUtile = 0;
        qint32 MinDehauteur = 0;
    };

    // Runs the reorganisation for columns that would gain at least gain mm (a negative gain
    // is set to 0 in the caller's variable). The gripper is first emptied onto the shelves.
    // With simulation nothing is loaded or stored: deplacees counts the boxes that would have
    // moved and the entries are done all the same. relance, or a gain other than the list's,
    // drops the list first. deplacees: the boxes moved by this call. Clears ArretDemande at
    // entry (a cancel meant for an earlier sequence), never the emergency.
    QString OptimiseRangementHauteur(qint32& gain, bool simulation, bool relance, qint32& deplacees);

    // The list as it stands: entry i (from 1) is ListeReorganisation()[i - 1]; an empty list
    // is built at the next call.
    [[nodiscard]] const std::vector<PlaceReorganisation>& ListeReorganisation() const { return liste_; }
    [[nodiscard]] qint32 IndexReorganisation() const { return index_; }
    [[nodiscard]] qint32 GainReorganisation() const { return gain_; }

    // Most entries the list holds.
    static constexpr qint32 NbMaxPlaces = 5000;

private:
    struct Colonne;

    QString optimise(qint32 gain, bool simulation, qint32& deplacees, double& debut);
    // The initial storing of whatever the gripper holds; empty when it went through.
    QString RangementInitial(bool simulation);
    [[nodiscard]] bool ConstruitListe(qint32 gain);
    // The reason the run stops before the next entry, empty when it goes on; false on failure.
    [[nodiscard]] bool Arret(QString& avertissement);
    [[nodiscard]] bool LitColonne(const PlaceReorganisation& place, Colonne& c);
    // One entry: empty when it is done, else the call's result.
    QString Essaie(qint32 i, const PlaceReorganisation& place, qint32 gain, bool simulation, qint32& deplacees);
    // Stores the gripper's boxes until it is empty or a storing gives way; an "Err:" answer
    // gives the call's result, erreur + the answer; empty otherwise.
    QString RangeGripper(const QString& exclus, const QString& erreur);
    // The face holding most of the product's shelf boxes (the lower face on a tie), 0 for none.
    [[nodiscard]] bool FaceMajoritaire(const QString& cip, qint32& face);
    [[nodiscard]] bool Plateau(const QString& lieu, qint32& hauteurUtile, qint32& face);
    void Suite(const QString& texte);
    void FinLigne();

    // Lines beginning with the time of day, tagged "O" unless a call names another tag.
    const AfficheurMessages Message;
    ManipulationBoites& boites_;
    ChargementGripper chargement_;
    RangementGripper rangement_;
    RecherchePlace places_;

    std::vector<PlaceReorganisation> liste_;
    qint32 index_ = 0;
    qint32 gain_ = 0;
};
