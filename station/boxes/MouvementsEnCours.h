#pragma once

#include "station/core/Traces.h"
#include "station/motion/LienGripper.h"
#include "station/stock/OperationsStock.h"

#include <QList>
#include <QString>

#include <optional>

class ManipulationBoites;
class Robot;
class Station;

// One box of a gripper command about to move it: its row and length, and the place a put
// leaves it in (a GET: the place it is taken from).
struct BoiteEnMouvement {
    qint32 Index = 0;
    qint32 Longueur = 0;
    QString Zone, Lieu;
    qint32 Face = 0, PosX = 0, PosZ = 0, PosY = 0;
    // A put: what the row's move history gets (SuffixeHistoriquePose).
    QString SuffixeHisto;
};

// A gripper command that moves boxes: GET, PUTA, PUTE or EMPTY (at an exit or into a bin); or
// an order line an ejection has taken (kLigne, no boxes), whose outcome is written when the
// ejection ends.
inline constexpr const char* kLigne = "LIGNE";
struct Mouvement {
    QString Commande;
    QList<BoiteEnMouvement> Boites;
    // A put where the station keeps no rows (the rows then go), into a machine chute (its
    // stock row, raised by the boxes put).
    bool Supprime = false;
    qint32 NumPosAuto = 0;
    // An EMPTY: the exit or bin; at an exit for an order line, the line, the exit as the line
    // names it and the column the boxes came from.
    QString Lieu;
    qint64 IndexDetail = 0;
    QString Sortie, Colonne;
};

// What a put appends to a box's move history: "/G" and its PosY on the belt on five digits.
QString SuffixeHistoriquePose(qint32 posY);
// The move history after a put: only the last 100 characters are kept.
QString HistoriqueApresPose(const QString& avant, qint32 posY);

// The moves this station has sent the gripper and not yet seen end, kept in the base
// (ULX_MouvementsEnCours): a command that moves boxes is recorded before it is sent, and its
// record deleted in the transaction that writes its outcome. A record left behind (the
// station killed, an answer that never came, the base lost when the outcome was written) is
// settled at the next emptying of the gripper into a bin, from the length of boxes that
// emptying measured: boxes the gripper still holds went into the bin; the others reached
// where the command took them. A length that tells neither names the rows to check.
class MouvementsEnCours : public OperationsStock {
public:
    explicit MouvementsEnCours(Station& station);

    // Records a move before its command (inside the caller's transaction when one is open); its
    // number, or 0 when it could not be written (DerniereErreur): the command must not be sent
    // then.
    [[nodiscard]] qint64 Note(const Mouvement& mouvement);
    // Deletes a move's record (nothing for 0), inside the caller's transaction when one is open.
    [[nodiscard]] bool Efface(qint64 numero);
    // Deletes it after a command whose end was seen without any write to carry the deletion; a
    // failure is traced (the record then stays and is settled with the next emptying).
    void Abandonne(qint64 numero);
    // Whether this station has a move left to settle.
    [[nodiscard]] bool EnAttente(bool& attente);

    // Settles every move of this station left behind, but the one numbered sauf (the emptying
    // that measured), from the length of boxes the gripper had aboard; where that length tells
    // nothing, from the late answer of the cut command when the link met one (reponse). Each
    // move is settled in a transaction of its own with its record's deletion. False on a failed
    // statement.
    [[nodiscard]] bool Regle(Robot& robot, ManipulationBoites& boites, qint32 longueurVue, qint64 sauf,
                             const std::optional<LienGripper::ReponseAnterieure>& reponse = std::nullopt);

    // What the measure says of a move's boxes.
    enum class Constat { ABord, Partis, Indecis };

private:
    struct Enregistrement;
    [[nodiscard]] bool regle(Robot& robot, ManipulationBoites& boites, const Enregistrement& e, qint32 longueurVue,
                             const std::optional<LienGripper::ReponseAnterieure>& reponse);
    [[nodiscard]] bool regleLigne(const Enregistrement& e);
    [[nodiscard]] bool ecritPose(Robot& robot, ManipulationBoites& boites, const Enregistrement& e);
    [[nodiscard]] bool ecritSortie(const Enregistrement& e);
    [[nodiscard]] bool supprimeLignes(const Enregistrement& e);

    const AfficheurMessages Message;
    // Boxes an exit's settling counted, added to the station's count once committed.
    qint32 sortiesEcrites_ = 0;
};
