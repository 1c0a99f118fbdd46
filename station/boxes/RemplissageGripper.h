#pragma once

#include "platform/db/Database.h"
#include "station/boxes/ChargementGripper.h"
#include "station/boxes/ControleMesure.h"
#include "station/boxes/OrdrePrise.h"
#include "station/core/Traces.h"
#include "station/stock/OperationsStock.h"

#include <QList>
#include <QString>

#include <functional>

class ManipulationBoites;
class Robot;
class Station;

// Filling the gripper from this station's loading zone ('T') or shelves ('E').
//
// The multi-box filling loads column by column, in the zone's picking order, one GET per
// column: the front box and the boxes right behind it of the same product and width. Each
// column gets the face it will later be emptied on (the machine's, the product's usual shelf
// face, the loading zone's, or one at random), and a box the gripper could not empty in
// order afterwards is refused. It stops for a waiting ejection, bins a loading-zone GET the
// gripper read back wrong, and takes a box whose size is due for a check alone to be
// measured. The one-box filling loads the narrowest boxes first, each wider than those
// aboard, one per GET.
//
// Results: "Ok" (boxes on the gripper), "Avt:X60-Gripper Vide", "Avt:X61-..." (boxes not
// found at their place, their rows deleted), "Err:X50- (load result)", "Err:X51-..." (bin
// emptying), "Err:X08-..." (measurement), "Err:X98-..." (a failing statement, kept in
// DerniereErreur). Message lines carry the tag "B".
class RemplissageGripper : public SuiviErreurBase {
public:
    RemplissageGripper(Robot& robot, ManipulationBoites& boites);
    RemplissageGripper(const RemplissageGripper&) = delete;
    RemplissageGripper& operator=(const RemplissageGripper&) = delete;

    // Multi-box GETs from source ("T" or "E"). With reassort only products the dispensing
    // machine can take from this station, and no more than its free places. destination is
    // what the caller will store to afterwards: "T" gives every box the loading zone's face.
    QString ChargeGripperCompletMB(const QString& source, bool reassort, const QString& destination);
    // One box per GET from source ("T" or "E"), narrowest first, each strictly wider than
    // every box on the gripper, one try per column.
    QString ChargeGripperComplet(const QString& source);

    // One end of the belt: the presumed storing face (0: none) and the width of its box.
    struct Extremite {
        qint32 Face = 0;
        qint32 Largeur = 0;
    };
    // Whether a box of its place's face, of width largeur, whose column is to be emptied on
    // face presumee can join the boxes aboard, whose belt ends are fin1 (smallest PosY) and
    // fin2: a box must be able to leave before those loaded after it.
    [[nodiscard]] static bool FaceCompatible(const Extremite& fin1, const Extremite& fin2, qint32 face,
                                             qint32 presumee, qint32 largeur);

    // The random source, a number in [0, 1) per draw: the loading cycle's minimum width and
    // a product's face when nothing else tells it.
    std::function<double()> Aleatoire;

private:
    struct Entree {
        qint32 Index = 0, Largeur = 0, PosY = 0, Face = 0, Hauteur = 0, Longueur = 0;
        QString Cip;
    };
    struct Rangee;
    struct Etat;

    // The gripper as the base holds it: count, widest box, last product, belt ends.
    [[nodiscard]] bool LitGripper(Etat& e);
    [[nodiscard]] bool NbBoitesGripper(qint32& nb);
    [[nodiscard]] bool LitZone(const QString& source, QList<Rangee>& rangees);
    // The face most of the product's shelf boxes have (ties: the lowest); trouvee false
    // when it has none.
    [[nodiscard]] bool FaceMajoritaire(const QString& cip, qint32& face, bool& trouvee);
    // Fills e's selection from the zone's rows; false when the call ends with fin.
    bool Selectionne(const QString& source, bool reassort, const QString& destination, Etat& e, QString& fin);
    // A column's front box: checked and, when it may go, selected; fin set when the call
    // ends.
    void Facade(const Rangee& r, const QString& source, bool reassort, const QString& destination, Etat& e,
                QString& fin);
    static void Ajoute(Etat& e, const Rangee& r);
    // The detailed trace of a box the face rule refuses.
    void Refus(const QString& debut, const Rangee& r, qint32 presumee);
    // The presumed storing face of a column's front box; false when the call ends with fin.
    bool FacePresumee(const Rangee& r, qint32 faceAutomate, const QString& destination, qint32& face, QString& fin);
    // After a wrong loading-zone GET: error rows, sizes due, gripper binned; false when the
    // call ends with fin.
    bool RejetteGet(bool largeurIncorrecte, bool nombreIncorrect, Etat& e, QString& fin);
    [[nodiscard]] bool EjectionAttendue(const QString& source) const;
    [[nodiscard]] double Tirage();

    Robot& robot_;
    Station& station_;
    // Lines tagged "B".
    const AfficheurMessages Message;
    ManipulationBoites& boites_;
    ChargementGripper chargement_;
    OrdrePrise ordre_;
    ControleMesure controle_;
};
