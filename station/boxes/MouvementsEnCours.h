#pragma once

#include "station/core/Traces.h"
#include "station/motion/LienGripper.h"
#include "station/stock/OperationsStock.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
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

// The boxes really put out when an emptying at an exit measured longueurMesuree mm for n boxes
// of a mm (the run's last): corrected when the length is more than 0.45 box away from n boxes,
// never below 1 for a length seen; none for 0 mm seen; a run of one, no measure (-1) or no box
// length (0) keeps n. corrige tells whether the count changed basis (the lines the ejection
// writes of it).
qint32 NbBoitesVidees(qint32 n, qint32 longueurMesuree, qint32 a, bool& corrige);
// An ejection's result when the emptying at the exit answered reponse.
QString DefautVidageGripper(const QString& reponse);

// The moves this station has sent the gripper and not yet seen end, kept in the base
// (ULX_MouvementsEnCours): a command that moves boxes is recorded before it is sent, and its
// record deleted in the transaction that writes its outcome. A record left behind (the
// station killed, an answer that never came, the base lost when the outcome was written) is
// settled by the emptying into a bin that follows it, from the length of boxes that emptying
// measured, which its own record keeps first: a settling cut short is taken up again with the
// same measure. The moves left before one emptying are weighed together: each combination of
// their outcomes gives a length the emptying should have met; where the combinations that fit
// the measure agree, the rows follow; where they do not, the rows stay as the base has them,
// named once "à vérifier", and an order line whose boxes may have left stays taken. Once the
// emptying into the bin has run no box can still be aboard: the row of a box whose put is
// undecided goes where the put would have left it (a row without its box costs a failed GET;
// a box without its row can be struck by the next put into its place).
class MouvementsEnCours : public OperationsStock {
public:
    explicit MouvementsEnCours(Station& station);

    // Records a move before its command (inside the caller's transaction when one is open); its
    // number, or 0 when it could not be written (DerniereErreur): the command must not be sent
    // then.
    [[nodiscard]] qint64 Note(const Mouvement& mouvement);
    // What the command of move numero notes of its sending (LienGripper::CdeGripper): its record
    // then tells whether it left. A failure to note that it was handed is traced: the record then
    // says it may have left.
    [[nodiscard]] LienGripper::SuiviEnvoi SuiviEnvoi(qint64 numero);
    // Keeps in an emptying's record the length it measured, once it has answered.
    [[nodiscard]] bool NoteLongueurVue(qint64 numero, qint32 longueur);
    // Keeps in an emptying's record at an exit the failure that followed it (the arms' move):
    // the line's outcome written later says it as the ejection would have.
    [[nodiscard]] bool NoteIssueVidage(qint64 numero, const QString& issue);
    // Deletes a move's record (nothing for 0), inside the caller's transaction when one is open.
    [[nodiscard]] bool Efface(qint64 numero);
    // Deletes it after a command whose end was seen without any write to carry the deletion; a
    // failure is traced (the record then stays and is settled with the next emptying).
    void Abandonne(qint64 numero);
    // Marks a GET answered that its move ran to its end with its measure unsure: its record stays
    // (inside the caller's transaction) until a sure measure tells whether its boxes came aboard,
    // and no late answer is taken for it.
    [[nodiscard]] bool NoteMesureIncertaine(qint64 numero);
    // The GETs so marked that name one of the boxes index (any box when index is empty), by
    // number.
    [[nodiscard]] bool GetsIncertains(const QList<qint32>& index, QMap<qint64, Mouvement>& gets);
    // The boxes of those GETs never left their places (a sure measure saw none aboard): their
    // rows go back there and the records go, inside the caller's transaction when one is open.
    [[nodiscard]] bool RemetEnPlace(const QMap<qint64, Mouvement>& gets);
    // Deletes the records numeros, inside the caller's transaction when one is open.
    [[nodiscard]] bool EffaceTous(const QList<qint64>& numeros);
    // A line whose boxes may or may not have reached the exit, with no measure that can ever
    // tell: it stays taken for the operator, and its records (its taking, its emptying) go, so
    // that no later settling decides it.
    [[nodiscard]] bool GardeLigne(qint64 indexDetail, qint64 vidage);
    // Whether this station has a move left to settle.
    [[nodiscard]] bool EnAttente(bool& attente);
    // Writes a reply of another operation, read while the mailbox was emptied or a command
    // waited (enAttente, its record: not that command's), to the record of the command it
    // answers: the last that left and gave no answer of its own (kept in StatusTardif, an
    // emptying's measure in LongueurVue when it says done). A reply no command can be told to
    // have given is no one's. False when the records could not be read or written, or a
    // transaction of the caller's is open (never joined): the reply is then kept in memory for
    // the settling.
    [[nodiscard]] bool NoteReponseTardive(const LienGripper::ReponseAnterieure& reponse, qint64 enAttente);
    // Hands the gripper link the writer of late replies above (once per link is enough).
    static void SuitReponsesTardives(Station& station, LienGripper& lien);

    // Settles the moves of this station left behind, once the emptying into a bin numbered
    // vidage has measured longueurVue mm aboard: that length is kept in its record first, then
    // the moves before each measured emptying are settled from its measure, in a transaction
    // per emptying; the record of a command that never left goes, unweighed. reponse, a late
    // answer, is that of the last command that left before the emptying, when its record says it
    // left and its kind answers it (else it decides nothing); it is that command's answer in full
    // when it says the command was done: an emptying's length is that emptying's own measure
    // (kept in its record as well); another command's decides it where the measure does not, and
    // is named where the measure contradicts it. An answer of failure or of no box decides
    // nothing. The emptying's own record and the rows still aboard are left to the caller, which
    // deletes them all. False on a failed statement.
    // Without a measure (an unsure one, of an emptying whose move ran to its end) only what
    // needs none is settled: the moves before an emptying whose measure is kept, the records of
    // commands that never left, the order lines; the others stay for the next measure.
    // With fermeSansMesure, the emptying vidage ran to its end with its measure unsure: it closes
    // the moves before it all the same (nothing is aboard after it), every outcome they can have
    // weighed alike, so that a box whose end no measure can tell any more is named once.
    [[nodiscard]] bool Regle(Robot& robot, ManipulationBoites& boites, std::optional<qint32> longueurVue, qint64 vidage,
                             const std::optional<LienGripper::ReponseAnterieure>& reponse = std::nullopt,
                             bool fermeSansMesure = false);

private:
    struct Enregistrement;
    struct Pesee;
    class Pesees;
    // horsBord: the boxes an earlier emptying of the same settling put out, which nothing has
    // taken aboard since.
    using Reponses = QHash<qint64, LienGripper::ReponseAnterieure>;
    [[nodiscard]] bool regleSegment(Robot& robot, ManipulationBoites& boites, const QList<Enregistrement>& segment,
                                    qint64 vidage, const Reponses& reponses, const QSet<qint32>& horsBord,
                                    QList<qint64>& lignesGardees, bool sansMesure);
    // The moves of this station in flight, by number; false on a failed read.
    [[nodiscard]] bool litEnregistrements(QMap<qint64, Enregistrement>& mouvements);
    // Writes the answered marks that could not be written when their answers came.
    [[nodiscard]] bool noteRepondus();
    // Writes a late reply to the record of the command it answers, and to e: an emptying that
    // says it was done carries what it measured, as it would have on time, and so settles the
    // moves before it as any measured emptying does.
    [[nodiscard]] bool ecritReponseTardive(Enregistrement& e, const LienGripper::ReponseAnterieure& reponse);
    // The move a late reply answers among mouvements (0: none can be told), those numbered
    // from avant on left out.
    [[nodiscard]] qint64 repondant(const QMap<qint64, Enregistrement>& mouvements, qint32 opCode, qint64 avant,
                                   qint64 exclu = 0) const;
    [[nodiscard]] bool regleLigne(const Enregistrement& e);
    // Deletes the record of an order line's taking: no later settling decides the line.
    [[nodiscard]] bool effaceLigne(qint64 indexDetail);
    // Writes the rows of the boxes index where the put e leaves them; the stock of a machine's
    // chute is raised only when the put is certain (an undecided put's row goes all the same,
    // and into a machine's chute, where the station keeps no rows, it is deleted).
    [[nodiscard]] bool ecritPose(Robot& robot, ManipulationBoites& boites, const Enregistrement& e,
                                 const QList<qint32>& index, bool certaine = true);
    // Writes a box's row back to the place b names (where a GET found it).
    [[nodiscard]] bool replace(const BoiteEnMouvement& b);
    [[nodiscard]] bool ecritSortie(const Enregistrement& e, qint32 n, QString& issue);
    [[nodiscard]] bool supprimeLigne(qint32 index);

    const AfficheurMessages Message;
    // Boxes an exit's settling counted, added to the station's count once committed.
    qint32 sortiesEcrites_ = 0;
};
