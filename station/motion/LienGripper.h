#pragma once

#include "gripperlink/GripperLink.h"
#include "platform/db/Database.h"

#include <QList>
#include <QSqlRecord>
#include <QString>

#include <functional>
#include <optional>

class Station;

// The station's link to the gripper program: one operation per command word, sent through
// the gripper library and answered within the word's wait; the gripper's state record,
// version and drive modules; the list and drawing of the boxes the gripper holds. Every
// exchange is simulated while ChkSimulGripper is ticked. Waits poll on the station's clock
// and process window events, as every wait of the station does.
class LienGripper {
public:
    explicit LienGripper(Station& station);
    ~LienGripper();
    LienGripper(const LienGripper&) = delete;
    LienGripper& operator=(const LienGripper&) = delete;

    // One exchange with the gripper program at a time: every routine below that talks to it
    // (and the list of its boxes) is refused while another runs - an event handled during
    // that one's wait asked for it - with the line " GRIPPER: cde '<word or routine>'
    // impossible à démarrer car une fonction Gripper est en cours"; routines that give a text
    // then give Occupe. FonctionGripperEnCours is set while one runs.
    static constexpr const char* Occupe = "Err: une fonction Gripper est en cours";

    // One gripper command ("GET", "PUTA", "REF", ...) for `count` boxes of one code and size
    // (whole mm), finger travel deltaL and clamp opening deltaW (mm) on a face. status is
    // written only by an answer, a time-out (-99) or the simulation; the three values are
    // the word's results (reply length, width, 0). False when the command failed, was
    // refused (another gripper exchange runs, too many boxes, a code too long) or the word is
    // unknown.
    // What a command that moves boxes notes of its sending, so that its record tells whether it
    // left: Avant just before its request is handed to the gripper program (an error: it is not
    // sent, and ErreurLectureBoites gives that error), Apres once it is handed. Each runs again
    // when the command is sent again after a REF; neither runs for the REF itself.
    struct SuiviEnvoi {
        std::function<platform::DbError()> Avant;
        std::function<void()> Apres;
        // The command's own answer came and says its end is unknown (a step that timed out):
        // no answer that comes later is this command's.
        std::function<void()> Repondu;
        // The record of the command (its move's number): a reply of another operation read
        // while this command waits for its answer is not this command's.
        qint64 Numero = 0;
    };
    bool CdeGripper(const QString& code, qint32 L, qint32 l, qint32 h, const QString& mot, double deltaL,
                    double deltaW, qint32 count, qint32 face, qint32& status, qint32& first, qint32& second,
                    qint32& third, const SuiviEnvoi* suivi = nullptr);

    // Whether the last command word was sent and its end not seen: no answer within its wait,
    // an answer that a drive failed in one of its steps, or a put the gripper's state could not
    // confirm. What it moved is then unknown until the gripper is emptied and measured. A step's
    // code with the program back at rest is a refusal of the command's data before any move:
    // its end is seen, nothing moved.
    [[nodiscard]] bool FinNonVue() const { return finNonVue_; }
    // A drive of the gripper that did not answer within an operation's step: the program gives
    // up on the operation wherever its axes stood (its code is minus 1000 times the operation
    // plus the step), so what the operation moved is unknown, as when no answer came.
    [[nodiscard]] static bool DelaiEnCoursOperation(qint32 status) { return status >= -31999 && status <= -1000; }
    // Whether the last command word was answered that its move ran to its end while its barrier
    // samples were too far apart to tell a length or no box (the program's own answer for it):
    // what the move carried is unknown until a sure measure tells it.
        [[nodiscard]] bool MesureIncertaine() const { return mesureIncertaine_; }
    // The unsure answers in a row of the commands that move boxes, since their last sure one.
    [[nodiscard]] int MesuresIncertainesDeSuite() const { return incertainesDeSuite_; }
    void OublieMesuresIncertaines() { incertainesDeSuite_ = 0; }

    // The failed read of the gripper's rows (or note of its sending) that stopped the last
    // command before anything was sent; ok when that command read them. A caller tells a
    // database error from a device one by it.
    [[nodiscard]] const platform::DbError& ErreurLectureBoites() const { return erreurLecture_; }

    // Waits at most timeoutMs for the answer and gives its text ("OK", "DefautSeparation",
    // "NoEmpty", "Err NOK (status)", "Err TimeOut"), its status and pack 1's measures.
    // With opCodeAttendu, a reply of another operation is logged and dropped.
    QString AttendReponseGripper(int timeoutMs, qint32& status, qint32& largeur, qint32& longueur, qint32& hauteur,
                                 std::optional<qint32> opCodeAttendu = std::nullopt);
    // Drains pending answers, then hands the record to the gripper program.
    bool EnvoiMessageGripper(const gripper::T_Gripper_Operation& record);
    // Discards pending answers. False (after telling the operator and ending the program)
    // when the gripper library is unusable.
    bool VideBufferReceptionGripper();
    // Reads and logs the gripper program's state record: "Ok" or "Err TimeOut". A library
    // that cannot be used raises gripperlink::T_GripperLinkError to the caller.
    QString LireStatusGripper(int timeoutMs);
    // The gripper program's task state (gripper::GripperOp: INIT, IDLE, ERROR or the running
    // operation) from one state request answered within 0.2 s, nothing logged; none when no
    // answer came, the library cannot be used or another exchange runs.
    std::optional<std::int32_t> EtatTacheGripper();
    // The gripper program's version text, or an "Err: ..." text. sansReponse, when given, tells
    // whether the request could not be sent or no answer came within the wait.
    QString LireVersionGripper(int timeoutMs, bool* sansReponse = nullptr);
    // Logs position, current and barrier counts of the five drive modules: "Ok" or "Err: ...".
    QString LireStatusModulesGripper(int timeoutMs);
    // Refreshes the list and the drawing of the boxes on the gripper (Station::Gripper()).
    void AfficheContenuGripper();

    // Closes the gripper library's mailboxes (the program's end): the last of the two
    // programs to go removes them.
    void FermeLien();
    // Whether the gripper program holds its mailboxes: before it has opened them, a request
    // would be dropped at its start. False when the library cannot be used.
    bool ProgrammePresent();

    // A reply to another operation than the one awaited, or drained before a request: at the
    // start, the answer of a command a stopped station left running in the gripper program.
    struct ReponseAnterieure { qint32 OpCode = 0; qint32 Status = 0; qint32 Longueur = 0; qint32 Largeur = 0; };
    // The last such reply (then forgotten); none when there was none since the last call, or
    // when the reply was written where it belongs as it was read (SuiviReponsesAnterieures).
    std::optional<ReponseAnterieure> PrendReponseAnterieure();
    // Who writes a reply of another operation to the record of the command it answers, as soon
    // as it is read (box handling, which keeps the records of the moves in flight): given the
    // reply and the record of the command that waits now for its own answer (0: none), true
    // when written; otherwise the reply is kept for PrendReponseAnterieure.
    using SuiviReponses = std::function<bool(const ReponseAnterieure& reponse, qint64 enAttente)>;
    void SuitReponsesAnterieures(SuiviReponses suivi) { suiviReponses_ = std::move(suivi); }
    // Whether a reply of operation opCode answers the command word mot (PUTA: either of its two
    // codes).
    [[nodiscard]] static bool RepondA(const QString& mot, qint32 opCode);

    // The random source of the simulation, a number in [0, 1) per call (tests seed it).
    void SetAleatoire(std::function<double()> aleatoire) { aleatoire_ = std::move(aleatoire); }

    // The status of a command whose answer did not come within its wait.
    static constexpr qint32 StatusSansReponse = -99;

    // Waits of the command words, in ms.
    static constexpr int AttenteNOP = 2000;
    static constexpr int AttenteREF = 35000;

    // A command word and what goes with it.
    struct Mot;

private:
    class Echange;
    QString attendReponseGripper(int timeoutMs, qint32& status, qint32& largeur, qint32& longueur, qint32& hauteur,
                                 std::optional<qint32> opCodeAttendu);
    bool envoiMessage(const gripper::T_Gripper_Operation& record);
    bool videBuffer();
    bool executeMot(const Mot* m, const QString& mot, const QString& code, qint32 L, qint32 l, qint32 h, double deltaL, double deltaW,
                    qint32 count, qint32 face, qint32& status, qint32& first, qint32& second, qint32& third,
                    const SuiviEnvoi* suivi = nullptr);
    // The record of a command word: count boxes of one code and size, then the boxes on the
    // gripper (the first five, a longer list told).
    gripper::T_Gripper_Operation enregistrementMot(qint32 opCode, double course, double deltaW, const QString& code,
                                                   qint32 L, qint32 l, qint32 h, qint32 count,
                                                   const QList<QSqlRecord>& boites);
    // The REF a command asks first when the gripper is not referenced; its own result.
    bool demandeREF(qint32& status);
    // Whether the word's answer is a success; a failure is told with what it measured.
    bool reponseReussie(const Mot& m, const QString& reponse, bool get, qint32 status, qint32 largeur,
                        qint32 longueur, qint32 first, qint32 second);
    // After a successful answer: the measures the word gives back and what is told of them.
    void noteMesuresMot(const QString& mot, qint32 largeur, qint32 longueur, qint32 hauteur, qint32& first,
                        qint32& second, qint32& third);
    bool simule(const QString& mot, qint32 L, qint32 l, qint32 count, qint32& status, qint32& first, qint32& second);
    bool controleEnvoi(const QString& mot, const QString& code, qint32 count, qsizetype nbBoitesGripper);
    bool etatApresPUTA3();
    // After a step's time-out code: whether the task went back to IDLE with no error since its
    // reference (a refusal of the command's data), read within a short bound (the reply is put
    // just before the state changes).
    bool tacheAuRepos();
    // A reply of another operation read: written where it belongs, else kept.
    void reponseAnterieure(const gripper::T_Gripper_Operation& reponse);
    bool envoi(const gripper::T_Gripper_Operation& record);
    // Polls for the reply to opCode (any reply when not given) until timeoutMs; dots show
    // every miss when asked.
    bool attendReponse(int timeoutMs, std::optional<qint32> opCode, bool points, gripperlink::T_OperationBytes& reply);
    // Polls the state record until timeoutMs; dots on the current line after every miss.
    bool lireEtat(int timeoutMs, gripper::T_GSM& etat);
    // One read of the state record (its short time-out); none when it did not come.
    static std::optional<gripper::T_GSM> etatLu();
    // This station's boxes on the gripper in belt order (PosY), those columns of them; the
    // failed statement (told) otherwise.
    platform::DbError lireBoitesGripper(const QString& colonnes, QList<QSqlRecord>& boites);
    void log(const QString& texte, const QString& tag);
    void lien();

    Station& station_;
    std::function<double()> aleatoire_;
    bool finNonVue_ = false;
    bool mesureIncertaine_ = false;
    int incertainesDeSuite_ = 0;
    // The record of the command that waits for its answer now (0: none).
    qint64 enAttente_ = 0;
    SuiviReponses suiviReponses_;
    platform::DbError erreurLecture_;
    std::optional<ReponseAnterieure> reponseAnterieure_;
};
