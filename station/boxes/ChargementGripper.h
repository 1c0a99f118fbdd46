#pragma once

#include "platform/db/Database.h"
#include "station/core/OptionsModel.h"
#include "station/stock/OperationsStock.h"

#include <QList>
#include <QString>

class Robot;
class Station;

// Loading the gripper: one GET takes the front box of a place (shelf or loading-zone chute),
// or a column of boxes standing one behind the other from the front, and their rows of
// ULX_ListeProduits become gripper rows (Zone 'G', PosY along the belt), pushing the boxes
// already aboard along the belt. Results are "Ok", "Err:X.." or "Avt:X.."; "Avt:X23" means
// the gripper found no box at the place (the row is left for the caller to delete). The
// rows of one GET are written in one transaction: a failing statement leaves every row as
// it was and gives "Err:X98-" with the engine's text (kept in DerniereErreur).
class ChargementGripper : public SuiviErreurBase {
public:
    explicit ChargementGripper(Robot& robot);
    ChargementGripper(const ChargementGripper&) = delete;
    ChargementGripper& operator=(const ChargementGripper&) = delete;

    // What a GET that found no box means, by its status (-6, -7, -12): the message number of
    // the error list and the words the journal and the result add. -1 for any other status.
    [[nodiscard]] static int Absence(qint32 status);

    // Takes one box, named by its index; it must be the front box of its place and wider
    // than every box aboard. Its gripper row gets Face 0.
    QString Charge1BoiteDansGripper(qint32 index);
    // Takes the first nb boxes of index (front box first), all of one place, face and zone;
    // box j's gripper row gets faces[j]. A column longer than one GET takes (NbMaxParGet) is
    // taken in part: the boxes behind stay for the next GET, and NbBoitesGET() tells the
    // caller how many the GET was sent for. Afterwards the measured length and width are
    // compared with the boxes taken: nombreIncorrect and largeurIncorrecte report a
    // mismatch, the load goes on.
    QString ChargeNBoitesDansGripper(qint32 nb, const QList<qint32>& index, const QList<qint32>& faces,
                                     bool& largeurIncorrecte, bool& nombreIncorrect);
    // The boxes of the last ChargeNBoitesDansGripper's GET, the first of its index list: those
    // it loaded on "Ok", those the gripper did not find on "Avt:X23" (the rows the caller
    // deletes); 0 when no GET was sent.
    [[nodiscard]] qint32 NbBoitesGET() const { return nbBoitesGET_; }

    // Most boxes one GET may take and the gripper may hold: an operation record carries five.
    static constexpr qint32 NbMaxBoitesGripper = OptionsModel::NbMaxBoitesOperationGripper;
    // The most boxes one GET takes: Txt_NbBMaxSurGripper as the limits read, at least one
    // (with 0 that one box is then refused as too many).
    static qint32 NbMaxParGet(Station& station);

private:
    struct Boite {
        qint32 Index = 0;
        QString Zone, Lieu, Cip, Libelle, Histo;
        qint32 CodeChargeur = 0, PosX = 0, PosZ = 0, PosY = 0, Face = 0;
        qint32 Longueur = 0, Largeur = 0, Hauteur = 0;
    };
    // The boxes aboard: how many, the widest, and the deepest PosY from each face.
    struct Gripper {
        qint32 Nb = 0, LargeurMax = 0, PosYFace1 = 0, PosYFace2 = 0;
    };

    // False on a failed statement; trouvee false when the index has no row.
    [[nodiscard]] bool LitBoite(qint32 index, Boite& boite, bool& trouvee);
    // Reads a box to take and checks its zone, station and (for the first box) face: the
    // refusal's text, empty when the box may be taken.
    QString BoiteAPrendre(qint32 index, bool colonne, bool premiere, Boite& boite);
    [[nodiscard]] bool EnFacade(const Boite& boite, bool& facade);
    [[nodiscard]] bool LitGripper(Gripper& gripper);
    [[nodiscard]] bool LargeurGoulotte(const QString& lieu, bool& trouvee, qint32& largeur);
    // What both sequences share from the place check to the rows written.
    QString charge(const QList<Boite>& boites, const QList<qint32>& faces, qint32 nbMax, bool colonne,
                   bool& largeurIncorrecte, bool& nombreIncorrect);
    // Pushes the boxes aboard and turns each box into a gripper row, in one transaction.
    // The GET's record (mouvement) is deleted in the same transaction, or kept and marked for a
    // GET whose measure was unsure (incertain).
    [[nodiscard]] bool EcritBoitesChargees(const QList<Boite>& boites, const QList<qint32>& faces, bool colonne,
                                           qint64 mouvement, bool incertain = false);
    // The error rows and journal lines of a GET that found no box (status -6, -7, -12).
    QString BoiteAbsente(const QList<Boite>& boites, qint32 status, bool colonne);
    // The most boxes the gripper may hold: Txt_NbBMaxSurGripper as the limits read.
    qint32 NbMaxSurGripper() const;
    static qint32 NbMaxSurGripper(Station& station);

    Robot& robot_;
    Station& station_;
    qint32 nbBoitesGET_ = 0;
};
