#pragma once

#include "platform/db/Database.h"
#include "station/boxes/BoiteARanger.h"
#include "station/boxes/GoulottesAutomate.h"
#include "station/boxes/RecherchePlace.h"
#include "station/core/Traces.h"
#include "station/stock/OperationsStock.h"

#include <QString>

#include <functional>
#include <vector>

class ManipulationBoites;
class Robot;
class Station;

// What a caller adds to each turn of RangementGripper::RangeToutLeGripper.
struct TourRangement {
    // Asked before each storing: false ends the loop at once with an empty answer.
    std::function<bool()> Continue;
    // Each answer shown as "reponse du rangement: ..." (untagged) while the detailed trace is
    // ticked.
    bool TraceReponses = false;
    // Told each answer, the one that ends the loop included, after its trace line.
    std::function<void(const QString& reponse)> Reponse;
};

// Storing the gripper's boxes: one call takes one group off the gripper (the box at the exit
// end of the chosen face and the boxes of its product right behind it) and puts it with one
// PUT into a dispensing-machine chute, onto a shelf, back into the loading zone, onto an
// eject position or into a bin, as the destination asks. The stored rows get their new place
// (or go, where the station keeps no rows) and the boxes left aboard their new belt
// positions, in one transaction with the chute's stock and journal row, committed before
// anything is refreshed or waited for; once the boxes are put, a refused write is said and
// tried once more, and a second refusal names the place and boxes to check. Results are "Ok"
// or an "Err:R.."/"Avt:R.." text; a failing statement gives "Err:R98-" with the engine's text
// (kept in DerniereErreur) and leaves every row as it was. Message lines carry the tag "R".
class RangementGripper : public SuiviErreurBase {
public:
    RangementGripper(Robot& robot, ManipulationBoites& boites);
    RangementGripper(const RangementGripper&) = delete;
    RangementGripper& operator=(const RangementGripper&) = delete;

    // Stores one group. destination: empty (a chute of the machine, else a shelf, else back
    // to the loading zone), "A" (a chute of the machine), "E..." (a shelf), "T..." (the
    // loading zone), "J..." (the face's first eject position), "P" or any other text (a bin);
    // whatever is not found ends in a bin. It becomes "T" when the group goes back to the
    // loading zone. exclus is handed to the place search as it is, and so is lieuEvite, a
    // place no search step chooses (a box moved out of a column's way never goes back onto
    // its tray or chute). The gripper's geometry is
    // kept for faces 1 and 2 only: a row or a machine chute of another face gives no face, and
    // a bin whose cabinet has another face counts as no bin (the whole gripper is emptied).
    QString Range1BoiteDuGripper(QString& destination, QString& exclus, const QString& lieuEvite = QString());

    // Stores the gripper's boxes group after group while each storing answers "Ok", every
    // storing from destination and exclus afresh, and gives the first other answer:
    // "Avt:R22-gripper vide" once the gripper is empty, else the storing's failure.
    QString RangeToutLeGripper(const QString& destination, const QString& exclus, const TourRangement& tour = {});
    // The same loop over another storing of one group (the cycle's, which its tests stand in for).
    QString RangeToutLeGripper(const std::function<QString()>& range1, const TourRangement& tour = {});

private:
    struct Appel;

    QString range(QString& destination, const QString& exclus, const QString& lieuEvite, Appel& a);
    // Steps of a call; each answers false when the call ends with a.resultat.
    bool ChoisitFace(const QString& destination, Appel& a);
    bool FormeGroupe(const QString& destination, Appel& a);
    // The first eject or bin position of this station matching motif (of the group's face
    // with memeFace): the place, with every box put at depth 0.
    bool PositionSpeciale(const QString& motif, bool memeFace, Appel& a, bool& trouvee);
    [[nodiscard]] bool HistoriqueLong(qint32 index, bool& longue);
    // From the move to the rows written and the checks after the put.
    QString Pose(Appel& a);
    // The stored rows, the shift of those left aboard and the chute's stock, in one transaction.
    bool EcritRangement(const Appel& a, qint32& ancien);
    // Most boxes per PUT: Txt_NbBMaxParPUTGripper as the limits read, at least one.
    [[nodiscard]] qint32 NbMaxParPut() const;

    Robot& robot_;
    ManipulationBoites& boites_;
    Station& station_;
    // Lines tagged "R", each beginning with the time of day.
    const AfficheurMessages Message;
    GoulottesAutomate goulottes_;
    RecherchePlace places_;
};
