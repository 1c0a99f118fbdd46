#pragma once

#include "platform/db/Database.h"
#include "station/stock/OperationsStock.h"

#include <QList>
#include <QString>

class Robot;
class Station;

// The gripper's geometry is kept for faces 1 and 2 only.
[[nodiscard]] inline bool FaceGripper(qint32 face) { return face == 1 || face == 2; }
// The message tag of the loads, fills and size checks of boxes.
inline const QString kTagBoites = QStringLiteral("B");

// Moves every box on this station's gripper along the belt by decalage mm (PosY grows
// towards face 2), in one statement; the caller's transaction carries it.
[[nodiscard]] platform::DbError DecaleBoitesGripper(Station& station, qint32 decalage);

// Box handling: the sequences that move the carriage, run gripper operations and keep the
// box rows of ULX_ListeProduits in step with what the gripper did. Every result is "Ok" or
// an "Err:" text of the sequence's family. A failing statement stops the sequence: it is
// kept in DerniereErreur and the result is that family's code 98, so no caller takes it
// for a success.
class ManipulationBoites : public SuiviErreurBase {
public:
    explicit ManipulationBoites(Robot& robot);
    ManipulationBoites(const ManipulationBoites&) = delete;
    ManipulationBoites& operator=(const ManipulationBoites&) = delete;

    // The order line the next emptying at an exit serves, set by the ejection (and cleared by it
    // after): the emptying's record then names the line, and stays until the ejection writes
    // the line's outcome, which deletes it (MouvementEjection).
    struct LigneServie {
        qint64 IndexDetail = 0;
        QString Sortie, Colonne;
    };
    LigneServie LigneEjection;
    // After that emptying: its record, for the line's outcome to delete (0 when none is left to
    // it), and whether the line's outcome is left to the record, to be settled with the next
    // emptying into a bin (the EMPTY's end was not seen, or its rows not written after it).
    qint64 MouvementEjection = 0;
    bool IssueLaisseeAuMouvement = false;
    // After that emptying: the line stays taken for the operator, its records gone, because no
    // measure can tell whether its boxes reached the exit (a GET and the emptying both unsure).
    bool LigneAVerifier = false;

    // Empties the whole gripper onto the eject zone of an exit (the station's lowest-numbered
    // exit when that one is not declared). sortie is rewritten to its two-character form;
    // "*" stands for any exit of the station. longueur gets the length of boxes the EMPTY
    // saw, when it succeeded; -1 when its move ran to its end unmeasured with every box aboard
    // surely so. "Ok", R01 (move), R02 (gripper), R04 (no exit).
    QString VideGripperSurZoneEject(QString& sortie, qint32& longueur);
    // Drops the whole gripper into a bin (empty number: the station's first bin), spreading
    // successive drops over the bin's width; poubelle gets the number of the bin found. With
    // deplacement false only the gripper rows are deleted. "Ok", P01 (no bin), P02 (move),
    // P03 (gripper).
    QString VideGripperDansPoubelle(bool deplacement, QString& poubelle);

    // Moves the carriage to a rest position of this station (empty number: "01", written
    // back). "Ok", D40 (move), D41 (no such position).
    QString DeplGripperPositionRepos(QString& numero);
    // Deletes one box row by its index, any station and zone, naming the reason on a message
    // line when there is one. An index without a row is ignored.
    void SupprimeBoite(qint32 index, const QString& raison);
    // Deletes the rows of several boxes together, in one transaction of its own: all go or
    // none. Indexes without a row are passed over; each row deleted is then named with the
    // reason, as SupprimeBoite does. False on a failed statement (DerniereErreur): nothing
    // deleted, nothing said.
    [[nodiscard]] bool SupprimeBoites(const QList<qint32>& index, const QString& raison);

    // The gripper's calibration: a reference run, the gripper emptied into the station's
    // first bin, then the CALIBRATE operation, each step logged as "rep=" and its result.
    // True when all three succeeded; a failed step ends it, the later ones are not run.
    bool CalibrationGripper();

    // A special position (exit, bin, rest) with what its cabinet tells of it.
    struct PositionSpeciale {
        QString CodeGoulotte;
        qint32 PosX = 0, PosZ = 0, Largeur = 0;
        qint32 Face = 0;
        QString TypeMeuble;
    };

    // The first position of this station whose code matches a LIKE pattern (escape '\'),
    // in the given order (an SQL text of the code's own, never outside text); an empty code
    // when there is none. False on a failed statement (DerniereErreur).
    [[nodiscard]] bool LitPositionSpeciale(const QString& motif, const QString& ordre, PositionSpeciale& position);

private:
    // Deletes this station's gripper rows in one statement; nb gets how many went. The record
    // of the emptying that put them out (mouvement, 0 for none) goes in the same transaction.
    [[nodiscard]] bool SupprimeBoitesGripper(int& nb, qint64 mouvement);
    // Records an emptying of every box aboard into lieu (an exit or a bin) before it is sent,
    // with the order line it serves; its number, 0 when it could not be written (DerniereErreur).
    [[nodiscard]] qint64 NoteVidage(const QString& lieu, const LigneServie& ligne);
    // The line naming a deleted box and why.
    void MessageSuppression(qint32 index, const QString& cip, const QString& raison);

    QString videSurZoneEject(QString& sortie, bool toutes, qint32 xActuel, qint32& longueur);
    // The result of a gripper command that failed: the base's error of family famille when the
    // command was never sent for want of the gripper's rows, the device text defaut otherwise.
    QString EchecCommande(const QString& defaut, const QString& famille);
    // Deletes and counts the gripper rows on the message zone (with the record of the emptying
    // that put them out), and refreshes the gripper list.
    QString EffaceBoitesGripperPoubelle(qint64 mouvement);
    // X where a wide exit is emptied: the carriage's own X held within the exit and a margin
    // inside the nearest cabinet of the face. False when a statement failed.
    [[nodiscard]] bool XSortieLarge(const PositionSpeciale& sortie, qint32 xActuel, qint32& x);

    Robot& robot_;
    Station& station_;
};
