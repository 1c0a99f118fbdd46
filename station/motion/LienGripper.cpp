/*
 * Sends command words to the gripper program as fixed-size records, waits for the reply carrying
 * the same operation code, and turns its status into success or failure plus measures. A command
 * goes from CdeGripper to executeMot, which reads the boxes on the belt from the database, checks
 * the request, empties the reply buffer, sends, waits, and repeats once after a REF when the
 * program answers that it is not referenced. Public calls that exchange records or read the state
 * hold an Echange, whose busy flag refuses a second one; the private methods behind them assume it
 * is already held. Replies of other operations go to a callback or are kept for
 * PrendReponseAnterieure. With the simulation option on, commands are answered from other options
 * without using the link.
 */
#include "station/motion/LienGripper.h"

#include "station/core/Evenements.h"
#include "station/core/OptionCases.h"
#include "station/core/Station.h"
#include "station/core/TextHelpers.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

using gripper::T_GSM;
using gripper::T_Gripper_Operation;
using gripper::T_PackList;
using gripperlink::T_OperationBytes;
using gripperlink::T_PackListKind;

namespace {

const QString kG = QStringLiteral("G");
const QString kAucun;


// Only the low 16 bits of a link result tell success: 1 is a success, 0 and 0x10000 are failures.
bool Reussi(std::int32_t result)
{
    return (result & 0xFFFF) != 0;
}

// A reply's measure as a whole number, halves to the even neighbour; what is no number
// (a peer's garbage) reads 0.
qint32 EntierMesure(double v)
{
    // Tested first because a NaN would pass both range comparisons below, each being false for it,
    // and reach the cast.
    if (!std::isfinite(v))
        return 0;
    const double r = std::nearbyint(v);
    // The range is checked on the rounded double, before the cast: converting a double that does
    // not fit into an integer is undefined behaviour. 3000000000.0 therefore reads 0, while 2.5
    // reads 2 and 3.5 reads 4.
    if (r > std::numeric_limits<qint32>::max() || r < std::numeric_limits<qint32>::min())
        return 0;
    return static_cast<qint32>(r);
}

T_Gripper_Operation Decode(const T_OperationBytes& bytes)
{
    return T_Gripper_Operation::Decode(bytes);
}

// A code as the gripper program stores it, one byte a character (cut to 23 by the record).
gripper::T_Barcode Code8Bits(const QString& code)
{
    // Latin-1 gives one byte for each UTF-16 unit, so the length controleEnvoi checks on the
    // QString is also the byte length here. The array must stay a named local: the string_view
    // points into it until the barcode is built.
    const QByteArray bytes = code.toLatin1();
    return gripper::T_Barcode(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

// Keeps what is needed to settle a reply later: code, status, then length before width of the
// first pack. The order of the braces follows the fields of ReponseAnterieure, so swapping the two
// measures would compile unnoticed.
LienGripper::ReponseAnterieure Anterieure(const T_Gripper_Operation& reponse)
{
    const gripper::T_Pack& p = reponse.Packs_OnGripper.Packs[0];
    return {reponse.OpCode, reponse.Status, EntierMesure(p.Length), EntierMesure(p.Width)};
}

// Both limits come from the record types, but the messages of controleEnvoi and enregistrementMot
// quote 5 and 23 as plain text and have to be changed along with them.
constexpr qsizetype kMaxPacks = T_PackList::MaxPacks;
constexpr qsizetype kMaxCode = gripper::T_Barcode::MaxLength;

} // namespace

// A command word: its operation code, its wait, how its answer is judged, and what is logged
// when the record cannot be handed over.
struct LienGripper::Mot {
    const char* nom;
    qint32 opCode;
    // Time allowed for the reply, in ms; DEMO has 0 because executeMot returns before any wait for
    // it.
    int attenteMs;
    bool succesSaufErreur; // any answer not beginning with "Err" is a success
    // Stored as UTF-8 and decoded with fromUtf8 when logged.
    const char* echecEnvoi;
};

namespace {

using Mot = LienGripper::Mot;

// "PUTA" is sent as code 17, or 3 with Chk_UsePUTA3; "DEMO" is never sent.
const Mot kMots[] = {
    {"GET", gripper::GripperOp::TEST_GET, 15000, false, "Err: impossible envoi cde 'GET' vers gripper"},
    {"PUTE", gripper::GripperOp::TEST_PUTS, 15000, true, "Err: impossible envoi cde 'PUT' vers gripper"},
    {"PUTA", gripper::GripperOp::TEST_PUTA, 15000, true, "Err: impossible envoi cde 'PUT' vers gripper"},
    {"NOP", gripper::GripperOp::IDLE, LienGripper::AttenteNOP, false, "Err: impossible envoi cde 'NOP' vers gripper"},
    {"REF", gripper::GripperOp::REF, LienGripper::AttenteREF, false, "Err: impossible envoi cde 'REF' vers gripper"},
    {"EMPTY", gripper::GripperOp::EMPTY, 15000, false, "Err: impossible envoi cde 'EMPTY' vers gripper"},
    {"CHECK", gripper::GripperOp::SLOT_CHECK, 15000, true, "Err: impossible envoi cde 'CHECK' vers gripper"},
    {"PUSH-PUTA", gripper::GripperOp::SLOT_PUSH, 15000, false, "Err: impossible envoi cde 'Push' vers gripper"},
    {"CALIBRATE", gripper::GripperOp::CALIBRATE, 15000, false,
     "Err: impossible envoi cde 'Calibrate' vers gripper"},
    {"ACQUIRE", gripper::GripperOp::ACQUIRE, 5000, false,
     "Err: impossible envoi cde 'fermeture Grevon' vers gripper"},
    {"CLOSE-GREVON", gripper::GripperOp::CLOSE, 5000, false,
     "Err: impossible envoi cde 'fermeture Grevon' vers gripper"},
    {"RELEASE", gripper::GripperOp::RELEASE, 5000, false,
     "Err: impossible envoi cde 'fermeture Grevon' vers gripper"},
    {"RESET", gripper::GripperOp::RESET, 5000, false, "Err: impossible envoi cde 'fermeture Grevon' vers gripper"},
    {"IDENTIFYPACK", gripper::GripperOp::IDENTIFY_P, 25000, false,
     "Err: impossible envoi cde 'IdentiftPack' vers gripper"},
    {"PACKMOVEUNTIL", gripper::GripperOp::MOVE_UNTIL, 15000, false,
     "Err: impossible envoi cde 'CBmoveUntil' vers gripper"},
    {"DEMO", gripper::GripperOp::TEST_PUTA, 0, false, ""},
};

// Exact, case-sensitive search; an unknown word gives nullptr, which callers must test. The
// pointer goes into a static table, so it stays valid for the whole run.
const Mot* TrouveMot(const QString& mot)
{
    for (const Mot& m : kMots)
        if (mot == QLatin1String(m.nom))
            return &m;
    return nullptr;
}

bool Est(const QString& mot, const char* nom)
{
    return mot == QLatin1String(nom);
}

// Words that put boxes onto or off the belt: the gripper program works with every box on
// it, so a list it cannot hold whole must not be sent.
bool BougeDesBoites(const QString& mot)
{
    return Est(mot, "GET") || Est(mot, "PUTE") || Est(mot, "PUTA");
}

} // namespace

// The random source is held as a replaceable function returning a value from 0 up to, but not
// including, 1; only the simulated GET without a box draws from it.
LienGripper::LienGripper(Station& station)
    : station_(station), aleatoire_([] { return QRandomGenerator::global()->generateDouble(); })
{
    lien();
}

// The clock given to the link belongs to the station, so the link must not keep its address once
// this object is gone.
LienGripper::~LienGripper()
{
    gripperlink::SetClock(nullptr);
}

// Gives the link the station's clock again. It is repeated before sends and reads, so an exchange
// does not depend on what was set since the constructor ran. tacheAuRepos does without it because
// attendReponse has just called it.
void LienGripper::lien()
{
    gripperlink::SetClock(&station_.Clock());
}

void LienGripper::FermeLien()
{
    gripperlink::Close_GripperLink();
}

// Takes no Echange, so it can be asked while a command runs. A link error counts as the program
// being absent.
bool LienGripper::ProgrammePresent()
{
    try {
        return gripperlink::GripperProgramAttached();
    } catch (const gripperlink::T_GripperLinkError&) {
        return false;
    }
}

void LienGripper::log(const QString& texte, const QString& tag)
{
    station_.Messages().AfficheMessage(texte, tag);
}

// One exchange with the gripper program: refused while another runs, its entry in the record
// of running functions (the busy flag) held for its whole length.
class LienGripper::Echange {
public:
    // A refused exchange logs the word and leaves garde_ empty, which is what Refuse() reads. The
    // caller must test it and return at once. Private methods must not open one themselves: inside
    // a running command they would find the flag set and be refused.
    Echange(LienGripper& lien, const QString& nom)
    {
        if (lien.station_.FonctionGripperEnCours) {
            lien.log(Traces::Horodatage() + QStringLiteral(" GRIPPER: cde '") + nom +
                         QStringLiteral("' impossible à démarrer car une fonction Gripper est en cours"),
                     kG);
            return;
        }
        // The guard lives as long as the Echange, so every return of the calling function releases
        // the busy flag, early failures included.
        garde_.emplace(lien.station_.Fonctions(), FonctionLongue::Gripper);
    }
    Echange(const Echange&) = delete;
    Echange& operator=(const Echange&) = delete;
    [[nodiscard]] bool Refuse() const { return !garde_; }

private:
    std::optional<FonctionsEnCours::Garde> garde_;
};

// Tells whether a reply's code can belong to a word; an unknown word matches nothing. PUTA accepts
// both of its codes, because the one sent depends on Chk_UsePUTA3 at the time of sending and the
// option may have changed before a late reply is matched.
bool LienGripper::RepondA(const QString& mot, qint32 opCode)
{
    if (Est(mot, "PUTA"))
        return opCode == gripper::GripperOp::PUTA || opCode == gripper::GripperOp::TEST_PUTA;
    const Mot* m = TrouveMot(mot);
    return m && m->opCode == opCode;
}

// Runs one word under the busy flag and returns whether it succeeded. When refused as busy, status
// and the three measures keep the values the caller passed in, so they mean nothing then.
bool LienGripper::CdeGripper(const QString& code, qint32 L, qint32 l, qint32 h, const QString& mot, double deltaL,
                             double deltaW, qint32 count, qint32 face, qint32& status, qint32& first,
                             qint32& second, qint32& third, const SuiviEnvoi* suivi)
{
    erreurLecture_ = {};
    // The flag covers the whole command, its own REF and repeat included.
    const Echange echange(*this, mot);
    if (echange.Refuse())
        return false;
    return executeMot(TrouveMot(mot), mot, code, L, l, h, deltaL, deltaW, count, face, status, first, second,
                      third, suivi);
}

// Refuses what the record cannot hold, before anything is counted, noted or sent. The bound on
// count also protects enregistrementMot, which writes Packs[0] to Packs[count-1] without checking:
// count 5 fills the last slot, 6 is refused here.
bool LienGripper::controleEnvoi(const QString& mot, const QString& code, qint32 count, qsizetype nbBoitesGripper)
{
    const QString debut = Traces::Horodatage() + QStringLiteral(" Err: cde '") + mot + QStringLiteral("' non envoyée au gripper: ");
    if (count < 0 || count > kMaxPacks) {
        log(debut + QStringLiteral("nombre de boites ") + QString::number(count) +
                QStringLiteral(" incorrect (0 à 5)"),
            kG);
        return false;
    }
    // The record would cut a longer code silently and the program would work with a different one.
    // With count 0 no pack is filled, so the code is not looked at.
    if (count > 0 && code.size() > kMaxCode) {
        log(debut + QStringLiteral("code '") + code + QStringLiteral("' de plus de 23 caractères"), kG);
        return false;
    }
    // Six boxes on the belt stop GET, PUTE and PUTA only. Other words still leave, with the first
    // five boxes listed.
    if (nbBoitesGripper > kMaxPacks && BougeDesBoites(mot)) {
        log(debut + QString::number(nbBoitesGripper) + QStringLiteral(" boites sur le gripper (5 au maximum)"), kG);
        return false;
    }
    return true;
}

// The body shared by CdeGripper and demandeREF, run with the busy flag already held. Each turn of
// the loop is a whole attempt; a second one takes place only after a NOT_REFERENCED answer and a
// successful REF. m may be null for an unknown word: the simulation still handles it, the real
// path stops before building a record.
bool LienGripper::executeMot(const Mot* m, const QString& mot, const QString& code, qint32 L, qint32 l, qint32 h,
                             double deltaL, double deltaW, qint32 count, qint32 face, qint32& status,
                             qint32& first, qint32& second, qint32& third, const SuiviEnvoi* suivi)
{
    OptionsModel& options = station_.Options();
    Parametres& params = station_.Params();
    // Face 1 reverses the direction of the finger travel: deltaL 12 is sent as -12 for face 1 and
    // as 12 for any other face. The log line shows this signed value under the name deltaL.
    const double course = face == 1 ? -deltaL : deltaL;
    const bool puta = Est(mot, "PUTA");
    const bool get = Est(mot, "GET");

    // Both flags describe the last command run. The REF asked for inside an attempt passes here
    // too, so after a failed REF they describe that REF.
    finNonVue_ = false;
    mesureIncertaine_ = false;
    // Measures of the last answer: a time-out leaves those of the previous attempt.
    qint32 largeur = 0, longueur = 0, hauteur = 0;
    for (int essai = 1;; ++essai) {
        // The options are read again at each attempt, so a change made during the REF applies to
        // the repeat.
        const bool simul = options.Value(QStringLiteral("ChkSimulGripper"));
        const qint32 opCode = !m    ? -1
                              : puta ? (options.Value(QStringLiteral("Chk_UsePUTA3")) ? gripper::GripperOp::PUTA
                                                                                     : gripper::GripperOp::TEST_PUTA)
                                     : m->opCode;
        if (simul)
            station_.Messages().AfficheMessageSuite(QStringLiteral("simul "), kG);
        log(Traces::Horodatage() + QStringLiteral(" GRIPPER: ") + mot +
                (puta ? QLatin1Char('(') + QString::number(opCode) + QLatin1Char(')') : QString()) +
                QLatin1Char(' ') + QString::number(count) + QStringLiteral("x boite(s): cip=") + code +
                QStringLiteral(" L=") + QString::number(L) + QStringLiteral("mm l=") + QString::number(l) +
                QStringLiteral("mm h=") + QString::number(h) + QStringLiteral("mm  deltaL=") +
                QString::number(course) + QStringLiteral("mm  deltaW=") + QString::number(deltaW) +
                QStringLiteral("mm face=") + QString::number(face),
            kG);

        QList<QSqlRecord> boites;
        // CLOSE-GREVON does not read the boxes, so an unreadable database cannot prevent the
        // closing; its record then lists none on the gripper. For the other words a failed read
        // ends the command, in simulation too, with the error left in erreurLecture_.
        if (!Est(mot, "CLOSE-GREVON")) {
            erreurLecture_ = lireBoitesGripper(QStringLiteral("Cip, Longueur, Largeur, Hauteur"), boites);
            if (erreurLecture_.failed())
                return false;
        }
        if (!controleEnvoi(mot, code, count, boites.size()))
            return false;

        if (get) {
            params.CptBoitesGET += count;
            station_.AfficheCompteurs();
            SauveCompteur(station_, QStringLiteral("NbTotalBoites"), QString::number(params.CptBoitesGET));
        }

        // The simulation runs the command as the gripper program would: it leaves as well.
        const auto avant = [&] {
            // The error of the caller's own note goes into the same member as a failed read of the
            // boxes, so one place tells that the database stopped the command. Without a callback
            // the member is still ok here, and the send goes on.
            if (suivi && suivi->Avant)
                erreurLecture_ = suivi->Avant();
            if (erreurLecture_.failed())
                log(Traces::Horodatage() + QStringLiteral(" Err: cde '") + mot +
                        QStringLiteral("' non envoyée au gripper: son envoi n'a pu être noté dans la base (") +
                        erreurLecture_.text + QLatin1Char(')'),
                    kG);
            return erreurLecture_.ok();
        };
        // Called once the record has been handed over and before the wait, so the caller knows a
        // command has left even if its reply never comes.
        const auto apres = [&] {
            if (suivi && suivi->Apres)
                suivi->Apres();
        };
        // The simulation branches off before the buffer is emptied and before the null test, so it
        // touches no link and needs no table entry, yet it calls Avant and Apres in the same order
        // as a real send.
        if (simul) {
            if (!avant())
                return false;
            apres();
            return simule(mot, L, l, count, status, first, second);
        }

        // The reply is matched by operation code alone, so an older reply to the same word left in
        // the buffer would be taken for this one's answer. This must come before the send, never
        // after.
        if (!videBuffer())
            return false;
        if (!m)
            return false;

        const T_Gripper_Operation record = enregistrementMot(opCode, course, deltaW, code, L, l, h, count, boites);
        // DEMO gets as far as building its record, then waits one second and succeeds; neither
        // callback is called since nothing leaves.
        if (Est(mot, "DEMO")) {
            log(QStringLiteral("tempo 1s"), kG);
            station_.Messages().Attente(1000);
            return true;
        }
        // The note is made last before the send, after everything else that can refuse the
        // command, so a noted command is one whose sending was really tried. A failed send leaves
        // Avant called without Apres.
        if (!avant())
            return false;
        if (!envoi(record)) {
            log(QString::fromUtf8(m->echecEnvoi), kG);
            return false;
        }
        apres();
        // Number of the command being waited for, 0 when there is none or it has no follow-up.
        // reponseAnterieure passes it to the callback along with a reply that is not the expected
        // one, so it must be set before the wait and cleared right after.
        enAttente_ = suivi ? suivi->Numero : 0;
        const QString reponse = attendReponseGripper(m->attenteMs, status, largeur, longueur, hauteur, opCode);
        enAttente_ = 0;
        // True when the command left but its end was not seen: either no reply came, or the status
        // is a delay met inside an operation. The second case is looked at more closely below and
        // may be cleared.
        finNonVue_ = status == StatusSansReponse || DelaiEnCoursOperation(status);
        if (status != StatusSansReponse && DelaiEnCoursOperation(status)) {
            if (suivi && suivi->Repondu)
                suivi->Repondu();
            // A step's code with the program back at rest, its drives sound: a check of the
            // command's data refused it before anything moved. A failed drive leaves it in ERROR.
            if (tacheAuRepos()) {
                finNonVue_ = false;
                log(Traces::Horodatage() + QStringLiteral(" gripper revenu au repos après status=") + QString::number(status) +
                        QStringLiteral(": commande refusée avant tout mouvement"),
                    kG);
            }
        }
        // Only the program's own sign says the move ran to its end with its measure unsure.
        if (status == gripper::GripperResult::MEASURE_UNSURE) {
            // The flag concerns this command, the counter a run of them. GET, PUTE, PUTA and EMPTY
            // put the counter back to 0 when answered with neither an unsure measure nor a delay.
            // Other words leave it alone: an unsure GET, a good REF and another unsure GET count
            // 2.
            mesureIncertaine_ = true;
            ++incertainesDeSuite_;
            log(Traces::Horodatage() + QStringLiteral(" gripper: mouvement fait, mesure incertaine (status=") +
                    QString::number(status) + QLatin1Char(')'),
                kG);
        } else if (status != StatusSansReponse && (BougeDesBoites(mot) || Est(mot, "EMPTY")) &&
                   !DelaiEnCoursOperation(status)) {
            incertainesDeSuite_ = 0;
        }
        // Set before success is judged, so a failed GET also hands back what it measured, and
        // reponseReussie can log it. After a time-out on the first attempt they are 0.
        if (get) {
            first = longueur;
            second = largeur;
            third = 0;
        }

        // REF itself is excluded, otherwise its own NOT_REFERENCED answer would ask for another
        // REF without end.
        if (!Est(mot, "REF") && status == gripper::GripperResult::NOT_REFERENCED) {
            // The REF runs before the number of attempts is tested: a second NOT_REFERENCED still
            // asks for one, then the command fails. status holds the REF's answer at that point,
            // not that of the word.
            if (!demandeREF(status) || essai >= 2)
                return false;
            // The repeat starts from the top, so the boxes are read again, the checks redone, the
            // buffer emptied, and Avant and Apres called a second time.
            continue;
        }
        if (!reponseReussie(*m, reponse, get, status, largeur, longueur, first, second))
            return false;
        // Code 3 has no operation in the gripper program: it falls into ERROR and the drive
        // reset answers with status 0, which must not pass for a box put.
        if (opCode == gripper::GripperOp::PUTA && !etatApresPUTA3())
            return false;
        noteMesuresMot(mot, largeur, longueur, hauteur, first, second, third);
        return true;
    }
}

// Builds the record with two separate lists: Pack_List holds count identical copies of the box
// asked for, Packs_OnGripper holds the boxes already on the belt in the order the database gave
// them. count must have passed controleEnvoi.
T_Gripper_Operation LienGripper::enregistrementMot(qint32 opCode, double course, double deltaW, const QString& code,
                                                   qint32 L, qint32 l, qint32 h, qint32 count,
                                                   const QList<QSqlRecord>& boites)
{
    T_Gripper_Operation record;
    record.OpCode = opCode;
    record.FingerPos = static_cast<float>(course);
    record.FingerWidth = static_cast<float>(deltaW);
    record.Pack_List.Nactive = count;
    for (qint32 k = 0; k < count; ++k) {
        gripper::T_Pack& p = record.Pack_List.Packs[static_cast<std::size_t>(k)];
        p.Barcode = Code8Bits(code);
        p.Length = static_cast<float>(L);
        p.Width = static_cast<float>(l);
        p.Height = static_cast<float>(h);
    }
    if (boites.size() > kMaxPacks)
        log(Traces::Horodatage() + QLatin1Char(' ') + QString::number(boites.size()) +
                QStringLiteral(" boites sur le gripper: seules les 5 premières sont envoyées"),
            kG);
    // With seven boxes, Nactive is 5 and the five with the lowest PosY go out. This concerns words
    // that move no box between belt and shelf list, since controleEnvoi has refused GET, PUTE and
    // PUTA by then.
    record.Packs_OnGripper.Nactive = static_cast<std::int32_t>(std::min(boites.size(), kMaxPacks));
    for (qint32 k = 0; k < record.Packs_OnGripper.Nactive; ++k) {
        const QSqlRecord& b = boites[k];
        gripper::T_Pack& p = record.Packs_OnGripper.Packs[static_cast<std::size_t>(k)];
        // A code read from the database is cut at 23 characters by the record, not refused like
        // the command's own. A measure that is null or not a number becomes 0 through toInt.
        p.Barcode = Code8Bits(NzTexte(b.value(QStringLiteral("Cip"))));
        p.Length = static_cast<float>(b.value(QStringLiteral("Longueur")).toInt());
        p.Width = static_cast<float>(b.value(QStringLiteral("Largeur")).toInt());
        p.Height = static_cast<float>(b.value(QStringLiteral("Hauteur")).toInt());
    }
    return record;
}

// Goes through executeMot rather than CdeGripper, because the busy flag is already held and a new
// Echange would be refused. It has no follow-up callbacks, and it overwrites the caller's status
// with that of the REF.
bool LienGripper::demandeREF(qint32& status)
{
    log(Traces::Horodatage() + QStringLiteral(" demande REF du gripper car non fait"), kG);
    qint32 v1 = 0, v2 = 0, v3 = 0;
    const QString motRef = QStringLiteral("REF");
    const bool ref = executeMot(TrouveMot(motRef), motRef, QString(), 0, 0, 0, 0, 0, 0, 1, status, v1, v2, v3);
    log(Traces::Horodatage() + QStringLiteral(" rep=") + (ref ? QStringLiteral("True") : QStringLiteral("False")) +
            QStringLiteral("  status= ") + QString::number(status),
        kG);
    return ref;
}

// Judges the text made by attendReponseGripper by the word's rule. "DefautSeparation" and
// "NoEmpty" pass for PUTE, PUTA and CHECK because they do not begin with "Err", so the caller must
// read status to notice them; the same texts fail a GET, which needs exactly "OK". "Err TimeOut"
// fails under both rules.
bool LienGripper::reponseReussie(const Mot& m, const QString& reponse, bool get, qint32 status, qint32 largeur,
                                 qint32 longueur, qint32 first, qint32 second)
{
    const bool succes =
        m.succesSaufErreur ? !reponse.startsWith(QLatin1String("Err")) : reponse == QLatin1String("OK");
    if (succes)
        return true;
    log(Traces::Horodatage() + QStringLiteral(" Err: reponse gripper: ") + reponse, kG);
    if (get && (largeur > 0 || longueur > 0))
        log(QStringLiteral("LargeurLu=") + QString::number(second) + QStringLiteral("  LongueurLu=") +
                QString::number(first) + QStringLiteral(" mm"),
            kG);
    if (status == gripper::GripperResult::REFUSED_IN_ERROR)
        log(Traces::Horodatage() + QStringLiteral(" gripper en ERREUR: il refuse toute commande avant un RESET puis un REF"),
            kG);
    return false;
}

// The reply's three measures change meaning with the word. Height is a number of ticks for GET;
// length is the mm of boxes seen for EMPTY and the belt's run for PACKMOVEUNTIL, whose width 0
// means no box detected. Only EMPTY and IDENTIFYPACK change the caller's values here; those of GET
// were set in executeMot, and those of a PUT are only logged.
void LienGripper::noteMesuresMot(const QString& mot, qint32 largeur, qint32 longueur, qint32 hauteur, qint32& first,
                                 qint32& second, qint32& third)
{
    if (Est(mot, "GET") && hauteur >= 1) {
        log(Traces::Horodatage() + QStringLiteral(" une boite à dépasser à l'arrière lors du GET de ") + QString::number(hauteur) +
                QStringLiteral(" ticks"),
            kG);
        station_.AjoutErreur(0, QString(), QString(), 0, QStringLiteral("GET"), 0,
                             QStringLiteral("Avt: ") + station_.Traduction().Message(45) + QStringLiteral(" (") +
                                 QString::number(hauteur) + QStringLiteral(" ticks)"));
    } else if ((Est(mot, "PUTA") || Est(mot, "PUTE")) && (largeur > 0 || longueur > 0)) {
        log(Traces::Horodatage() + QStringLiteral(" LargLuPUT=") + QString::number(largeur) + QStringLiteral("  LongLuPUT=") +
                QString::number(longueur) + QStringLiteral(" mm"),
            kG);
    } else if (Est(mot, "EMPTY")) {
        first = longueur;
        if (longueur > 0)
            log(Traces::Horodatage() + QStringLiteral(" --> ") + QString::number(longueur) +
                    QStringLiteral(" mm de boite(s) vue(s) par la fonction EMPTY"),
                kG);
    } else if (Est(mot, "IDENTIFYPACK")) {
        first = longueur;
        second = largeur;
        third = 0;
    } else if (Est(mot, "PACKMOVEUNTIL")) {
        log(Traces::Horodatage() + QStringLiteral(" --> ") + (largeur == 0 ? QStringLiteral("Aucune") : QString()) +
                QStringLiteral(" boite détectée      le tapis a tourné sur ") + QString::number(longueur) +
                QStringLiteral(" mm"),
            kG);
    }
}

// Answers in place of the gripper program. status is written only for the two simulated errors, so
// otherwise it keeps the value the caller passed in, even though the result is true.
bool LienGripper::simule(const QString& mot, qint32 L, qint32 l, qint32 count, qint32& status, qint32& first,
                         qint32& second)
{
    const OptionsModel& options = station_.Options();
    const bool erreurMesure = options.Value(QStringLiteral("ChkSimulErreurMesure"));
    if (Est(mot, "GET")) {
        if (options.Value(QStringLiteral("ChkSimulGetNoBox"))) {
            static constexpr qint32 kSansBoite[] = {-6, -7, -12};
            // Maps a draw from 0 to 1 onto the three statuses: 0.2 gives 1 and -6, 0.5 gives 2 and
            // -7, 0.9 gives 3 and -12. The clamp keeps the index inside the table should the
            // source return exactly 1, which would give 4.
            const int tirage = std::clamp(static_cast<int>(aleatoire_() * 3) + 1, 1, 3);
            status = kSansBoite[tirage - 1];
            return false;
        }
        second = erreurMesure ? 22 : l;
        // A GET measures the whole row taken: two boxes of 100 mm give 200. IDENTIFYPACK below
        // looks at a single box and gives L. The measurement-error option replaces both with fixed
        // values that do not depend on the box.
        first = erreurMesure ? 33 : count * L;
    } else if (Est(mot, "IDENTIFYPACK")) {
        second = erreurMesure ? 20 : l;
        first = erreurMesure ? 30 : L;
    } else if ((Est(mot, "PUTE") || Est(mot, "PUTA")) &&
               options.Value(QStringLiteral("ChkSimulPUTerreurSeparation"))) {
        // Still returns true, as the real path does: the text for this status does not begin with
        // "Err", so a PUT succeeds and leaves the error in status.
        status = gripper::GripperResult::PUT_SEPARATION_ERROR;
    } else if (Est(mot, "EMPTY")) {
        first = 100;
    }
    return true;
}

// Confirms a PUTA sent as code 3 by reading the gripper's state, since its reply proves nothing.
// An unreadable state sets finNonVue_, as the boxes may or may not have been put; a state in error
// is a definite failure and leaves that flag alone.
bool LienGripper::etatApresPUTA3()
{
    T_GSM etat;
    bool lu = false;
    try {
        lu = lireEtat(AttenteNOP, etat);
    } catch (const gripperlink::T_GripperLinkError&) {
        lu = false;
    }
    if (!lu) {
        log(Traces::Horodatage() + QStringLiteral(" Err: PUTA(3): état du gripper illisible, dépose non confirmée"), kG);
        finNonVue_ = true;
        return false;
    }
    // The gripper puts its reply before it changes state: right after the reply the state
    // may still read as the drive reset (14). The error flag is set before the reply, so it
    // tells the fall into ERROR at once.
    if (etat.State == gripper::GripperOp::ERROR || etat.ErrorSinceRef != 0) {
        log(Traces::Horodatage() + QStringLiteral(" Err: PUTA(3): le gripper est en ERREUR (Gripper_STATE= ") +
                QString::number(etat.State) + QStringLiteral("  erreur gripper= ") +
                QString::number(etat.ErrorSinceRef) + QStringLiteral("), boite(s) non déposée(s)"),
            kG);
        return false;
    }
    return true;
}

// When another function holds the link it returns the Occupe text and leaves status and measures
// untouched. Without an expected code, the first reply to arrive is accepted.
QString LienGripper::AttendReponseGripper(int timeoutMs, qint32& status, qint32& largeur, qint32& longueur,
                                          qint32& hauteur, std::optional<qint32> opCodeAttendu)
{
    const Echange echange(*this, QStringLiteral("AttendReponseGripper"));
    if (echange.Refuse())
        return QString::fromLatin1(Occupe);
    return attendReponseGripper(timeoutMs, status, largeur, longueur, hauteur, opCodeAttendu);
}

QString LienGripper::attendReponseGripper(int timeoutMs, qint32& status, qint32& largeur, qint32& longueur,
                                          qint32& hauteur, std::optional<qint32> opCodeAttendu)
{
    // Set before the wait so that a time-out is recognisable by its status. The measures are left
    // alone in that case and keep the caller's values.
    status = StatusSansReponse;
    const double debut = std::nearbyint(station_.Messages().Chrono());
    T_OperationBytes bytes{};
    QString texte;
    // False also stands for a link error during the read, so "Err TimeOut" can come back well
    // before the time is up.
    if (!attendReponse(timeoutMs, opCodeAttendu, true, bytes)) {
        texte = QStringLiteral("Err TimeOut");
    } else {
        const T_Gripper_Operation reponse = Decode(bytes);
        status = reponse.Status;
        switch (status) {
        case gripper::GripperResult::OK:
            texte = QStringLiteral("OK");
            break;
        // Counted as a success, but status keeps its own code so that the caller can foresee the
        // missing box.
        case gripper::GripperResult::PUT_NOPACK_GRAB:
            log(QStringLiteral("PUTA: le PUTA est OK, mais il manquera la boite suivante pour le prochain PUT"), kG);
            texte = QStringLiteral("OK");
            break;
        case gripper::GripperResult::PUT_SEPARATION_ERROR:
            texte = QStringLiteral("DefautSeparation");
            break;
        case gripper::GripperResult::SLOT_NOT_EMPTY:
            texte = QStringLiteral("NoEmpty");
            break;
        default:
            texte = QStringLiteral("Err NOK (") + QString::number(status) + QLatin1Char(')');
        }
        // The measures are taken whatever the status, so a failed operation can still report what
        // it saw.
        const gripper::T_Pack& p = reponse.Packs_OnGripper.Packs[0];
        largeur = EntierMesure(p.Width);
        longueur = EntierMesure(p.Length);
        hauteur = EntierMesure(p.Height);
    }
    log(QStringLiteral(" temps Reponse gripper = ") +
            QString::number(static_cast<qint64>(station_.Messages().Chrono() - debut)) +
            QStringLiteral(" ms  reponse=") + texte,
        kG);
    return texte;
}

// Reads until a reply with the wanted code arrives. The time limit is tested only after a read, so
// there is at least one read even with timeoutMs 0, and the wait may exceed the limit by one turn.
// Replies with another code do not extend the time.
bool LienGripper::attendReponse(int timeoutMs, std::optional<qint32> opCode, bool points, T_OperationBytes& reply)
{
    lien();
    Traces& msgs = station_.Messages();
    const double debut = std::nearbyint(msgs.Chrono());
    for (;;) {
        std::int32_t r1 = 0, r2 = 0;
        bool recu = false;
        try {
            recu = Reussi(gripperlink::Recv_Message(reply, r1, r2, 0.2f));
        } catch (const gripperlink::T_GripperLinkError& e) {
            // A link error ends the wait at once; only an empty read is tried again.
            log(Traces::Horodatage() + QStringLiteral(" Err: lecture reponse gripper: ") + QString::fromStdString(e.Description()), kG);
            return false;
        }
        if (recu) {
            const T_Gripper_Operation r = Decode(reply);
            if (!opCode || r.OpCode == *opCode)
                return true;
            // Left by another operation (a drive reset's reply, a window test, at the start the
            // command a stopped station left running): not our answer, kept for whoever settles it.
            reponseAnterieure(r);
            log(Traces::Horodatage() + QStringLiteral(" reponse gripper ignorée: OpCode ") + QString::number(r.OpCode) +
                    QStringLiteral(" (status ") + QString::number(r.Status) + QStringLiteral(") au lieu de ") +
                    QString::number(*opCode),
                kG);
        } else if (points) {
            msgs.AfficheMessageSuite(QStringLiteral(". "), kG);
        }
        // Lets the station's events through between two reads. A gripper function started from
        // there finds the busy flag set and is refused, which keeps it from taking the awaited
        // reply.
        Evenements::Traite();
        if (msgs.Chrono() >= debut + timeoutMs)
            return false;
    }
}

void LienGripper::reponseAnterieure(const T_Gripper_Operation& reponse)
{
    // Written to its command's record as it is read: a kill or the cycle's end loses nothing.
    const ReponseAnterieure r = Anterieure(reponse);
    // The callback is offered the reply first; if it returns true the reply is settled and nothing
    // is kept. Otherwise the reply is stored, replacing any earlier one, so at most one waits for
    // PrendReponseAnterieure.
    if (suiviReponses_ && suiviReponses_(r, enAttente_)) {
        reponseAnterieure_.reset();
        return;
    }
    reponseAnterieure_ = r;
}

// Decides whether a delay status came from a refused command or from a real movement failure. It
// reads the state until the program is idle (true), shows an error or a reset (false), or
// AttenteNOP has passed (false). A link error is also false, so doubt counts as a failed move.
bool LienGripper::tacheAuRepos()
{
    Traces& msgs = station_.Messages();
    const double debut = msgs.Chrono();
    for (;;) {
        std::optional<T_GSM> e;
        try {
            e = etatLu();
        } catch (const gripperlink::T_GripperLinkError&) {
            return false;
        }
        if (e) {
            // Tested before the idle state: a program that is idle again but has its error flag
            // set must not pass for one that refused the command without moving.
            if (e->ErrorSinceRef != 0 || e->State == gripper::GripperOp::ERROR || e->State == gripper::GripperOp::RESET)
                return false;
            if (e->State == gripper::GripperOp::IDLE)
                return true;
        }
        // Still in the operation (the reply goes out just before the state changes), or no
        // state read: asked again within the bound, then taken as a failed move.
        Evenements::Traite();
        if (msgs.Chrono() >= debut + AttenteNOP)
            return false;
    }
}

// Hands the kept reply over once: the member is emptied by the same call, so a second call returns
// nothing.
std::optional<LienGripper::ReponseAnterieure> LienGripper::PrendReponseAnterieure()
{
    return std::exchange(reponseAnterieure_, std::nullopt);
}

bool LienGripper::EnvoiMessageGripper(const T_Gripper_Operation& record)
{
    const Echange echange(*this, QStringLiteral("EnvoiMessageGripper"));
    return !echange.Refuse() && envoiMessage(record);
}

// Empties the buffer, then sends, for requests that need no note between the two steps; executeMot
// calls both steps itself so as to put Avant in between.
bool LienGripper::envoiMessage(const T_Gripper_Operation& record)
{
    return videBuffer() && envoi(record);
}

// Only sends: the caller must have emptied the buffer before. A link error is reported as a plain
// failure.
bool LienGripper::envoi(const T_Gripper_Operation& record)
{
    lien();
    try {
        return Reussi(gripperlink::Send_Message(gripperlink::EncodeForGripper(record),
                                                static_cast<std::int32_t>(T_Gripper_Operation::Size)));
    } catch (const gripperlink::T_GripperLinkError&) {
        return false;
    }
}

bool LienGripper::VideBufferReceptionGripper()
{
    const Echange echange(*this, QStringLiteral("VideBufferReceptionGripper"));
    return !echange.Refuse() && videBuffer();
}

// Reads until nothing is left. What it finds goes through reponseAnterieure, so the late reply of
// an earlier command can still be settled. In simulation it succeeds without touching the link.
bool LienGripper::videBuffer()
{
    if (station_.Options().Value(QStringLiteral("ChkSimulGripper")))
        return true;
    lien();
    try {
        T_OperationBytes record{};
        std::int32_t r1 = 0, r2 = 0;
        while (Reussi(gripperlink::Recv_Message(record, r1, r2, 0.001f))) {
            reponseAnterieure(Decode(record));
            Evenements::Traite();
        }
    } catch (const gripperlink::T_GripperLinkError& e) {
        station_.Operator().MsgBox(QStringLiteral("Erreur n°") + QString::number(e.Number()) + QLatin1Char(' ') +
                                       QString::fromStdString(e.Description()) + QStringLiteral("\r\r") +
                                       QStringLiteral("Ce fichier est obligatoire pour le fonctionnement du gripper"),
                                   MsgButtons::OkOnly, MsgIcon::Critical);
        station_.FinProgramme(1);
        // Reached if FinProgramme returns: false keeps the caller from sending on a link that
        // cannot be used.
        return false;
    }
    return true;
}

// A single look at the gripper's state, empty when none could be read. Link errors are not caught
// here, so each caller decides what they mean.
std::optional<T_GSM> LienGripper::etatLu()
{
    gripperlink::T_StationState station{};
    std::int32_t r1 = 0, r2 = 0;
    if (!Reussi(gripperlink::Gripper_State(station, r1, r2, 0.2f)))
        return std::nullopt;
    T_GSM::Bytes bytes{};
    // std::copy does not check the destination, so T_GSM::Bytes must be at least as long as the
    // link's state block.
    std::copy(station.begin(), station.end(), bytes.begin());
    return T_GSM::Decode(bytes);
}

// Repeats etatLu until a state is read or the time has passed, with at least one try. On a
// time-out etat is unchanged; a link error passes through to the caller.
bool LienGripper::lireEtat(int timeoutMs, T_GSM& etat)
{
    lien();
    Traces& msgs = station_.Messages();
    const double debut = msgs.Chrono();
    for (;;) {
        if (const std::optional<T_GSM> e = etatLu()) {
            etat = *e;
            return true;
        }
        msgs.AfficheMessageSuite(QStringLiteral(". "), kAucun);
        Evenements::Traite();
        if (msgs.Chrono() >= debut + timeoutMs)
            return false;
    }
}

QString LienGripper::LireStatusGripper(int timeoutMs)
{
    const Echange echange(*this, QStringLiteral("LireStatusGripper"));
    if (echange.Refuse())
        return QString::fromLatin1(Occupe);
    T_GSM e;
    if (!lireEtat(timeoutMs, e))
        return QStringLiteral("Err TimeOut");
    Traces& msgs = station_.Messages();
    const QString morceaux[] = {
        Traces::Horodatage() + QStringLiteral(" contenu status Grevon:"),
        QStringLiteral("  compteur de cycle= ") + QString::number(e.COMM_CycleCount),
        QStringLiteral("  compteur d'erreur RECV= ") + QString::number(e.Recv_CommError),
        QStringLiteral("  compteur d'erreur SEND= ") + QString::number(e.Send_CommError),
        QStringLiteral("  connexion COM= ") + QString::number(e.CommOK),
        QStringLiteral("  erreur gripper= ") + QString::number(e.ErrorSinceRef),
        QStringLiteral("  REF OK= ") + QString::number(e.Referenced),
        QStringLiteral("  remote control= ") + QString::number(e.Acquired),
        QStringLiteral("  Gripper_STATE= ") + QString::number(e.State),
        QStringLiteral("  Gripper_STEP= ") + QString::number(e.Step),
    };
    // The pieces are appended to one message line, which the empty AfficheMessage below ends.
    for (const QString& m : morceaux)
        msgs.AfficheMessageSuite(m, kAucun);
    msgs.AfficheMessage(QString(), kAucun);
    return QStringLiteral("Ok");
}

// One read, without retry. Busy, no state read and link error all give the same empty result, so
// an empty one does not mean that the program is stopped.
std::optional<std::int32_t> LienGripper::EtatTacheGripper()
{
    const Echange echange(*this, QStringLiteral("EtatTacheGripper"));
    if (echange.Refuse())
        return std::nullopt;
    try {
        lien();
        const std::optional<T_GSM> e = etatLu();
        if (!e)
            return std::nullopt;
        return e->State;
    } catch (const gripperlink::T_GripperLinkError&) {
        return std::nullopt;
    }
}

// Returns the version or an error text. sansReponse, which may be null, tells the cases apart: it
// is true when the request could not be sent or got no reply, and false when the link was busy or
// a reply did come, even an unusable one.
QString LienGripper::LireVersionGripper(int timeoutMs, bool* sansReponse)
{
    bool perdue = false;
    // A local stands in for a missing pointer, so the code below can write through it without
    // testing.
    if (!sansReponse)
        sansReponse = &perdue;
    *sansReponse = false;
    const Echange echange(*this, QStringLiteral("LireVersionGripper"));
    if (echange.Refuse())
        return QString::fromLatin1(Occupe);
    T_Gripper_Operation demande;
    demande.OpCode = gripper::GripperOp::SW_VERSION;
    *sansReponse = true;
    if (!envoiMessage(demande))
        return QStringLiteral("Err: TimeOut version grevon");
    T_OperationBytes reponse{};
    if (!attendReponse(timeoutMs, demande.OpCode, false, reponse))
        return QStringLiteral("Err: version grevon inconnue");
    *sansReponse = false;
    if (Decode(reponse).Status != 0)
        return QStringLiteral("Err: fonction version grevon non reconnue");
    // The version comes back as text in the code field of a pack, not in a field of its own.
    const QString version =
        QString::fromLatin1(gripperlink::RawPackCode(reponse, T_PackListKind::Packs_OnGripper, 1));
    // Same text as for a time-out above, but sansReponse is already false here, so the caller can
    // see that the program did answer.
    if (version.isEmpty())
        return QStringLiteral("Err: version grevon inconnue");
    return version;
}

// Asks for the state of the modules and logs one line for each. The reply reuses the pack fields:
// width is a position in mm, height a current in A, length and weight the C- and C+ values.
QString LienGripper::LireStatusModulesGripper(int timeoutMs)
{
    const Echange echange(*this, QStringLiteral("LireStatusModulesGripper"));
    if (echange.Refuse())
        return QString::fromLatin1(Occupe);
    const double debut = station_.Messages().Chrono();
    T_Gripper_Operation demande;
    demande.OpCode = gripper::GripperOp::IO_STATUS;
    demande.FingerPos = 1.0f; // samples of the light barriers
    if (!envoiMessage(demande))
        return QStringLiteral("Err: TimeOut status modules gripper");
    T_OperationBytes bytes{};
    if (!attendReponse(timeoutMs, demande.OpCode, false, bytes))
        return QStringLiteral("Err: status module gripper inconnue");
    const T_Gripper_Operation reponse = Decode(bytes);
    if (reponse.Status != 0)
        return QStringLiteral("Err: fonction lect status modules gripper non reconnue");
    const auto deuxDecimales = [](float v) {
        // Rounds to hundredths before printing: 1.239 shows as 1.24, and 1.5 stays 1.5 without a
        // trailing zero.
        return QString::number(std::nearbyint(static_cast<double>(v) * 100.0) / 100.0);
    };
    // The order is that of the packs in the reply: name k labels pack k. The list must not grow
    // longer than the record's pack array.
    static const char* const kModules[] = {"FB", "F1", "F2", "B1", "B2"};
    for (std::size_t k = 0; k < std::size(kModules); ++k) {
        const gripper::T_Pack& p = reponse.Packs_OnGripper.Packs[k];
        log(Traces::Horodatage() + QStringLiteral(" module ") + QLatin1String(kModules[k]) + QStringLiteral("  Pos=") +
                deuxDecimales(p.Width) + QStringLiteral(" mm   I =") + deuxDecimales(p.Height) +
                QStringLiteral(" A  C-=") + QString::number(p.Length) + QStringLiteral("  C+=") +
                QString::number(p.Weight),
            kAucun);
    }
    log(Traces::Horodatage() + QStringLiteral(" t lecture status module = ") +
            QString::number(static_cast<qint64>(station_.Messages().Chrono() - debut)) + QStringLiteral("ms"),
        kAucun);
    return QStringLiteral("Ok");
}

// Reads the boxes of this station's charger that are in zone G, in PosY order, with index deciding
// between equals; that order settles which five reach the gripper program. colonnes is pasted into
// the statement as it stands, so it must be a fixed column list, with index in quotes because it
// is an SQL keyword.
platform::DbError LienGripper::lireBoitesGripper(const QString& colonnes, QList<QSqlRecord>& boites)
{
    // Only the columns the caller reads: every command reads the gripper's boxes.
    const platform::DbError e = station_.BaseDAO.rows(
        QStringLiteral("SELECT ") + colonnes +
            QStringLiteral(" FROM ULX_ListeProduits WHERE CodeChargeur = ? AND Zone = 'G' ORDER BY PosY, \"index\""),
        {station_.NumChargeur}, boites);
    if (e.failed())
        log(Traces::Horodatage() + QStringLiteral(" Err: lecture des boites du gripper impossible: ") + e.text, kG);
    return e;
}

// Rebuilds the text list and the drawing of the belt from the database and replaces both together.
// When busy or when the read fails, it returns early and the previous display stays.
void LienGripper::AfficheContenuGripper()
{
    const Echange echange(*this, QStringLiteral("AfficheContenuGripper"));
    if (echange.Refuse())
        return;
    QList<QSqlRecord> boites;
    if (lireBoitesGripper(QStringLiteral("\"index\", Cip, Libelle, Largeur, Longueur, Face, PosY"), boites).failed())
        return;
    // Drawing units of the gripper drawing: 3.5 per mm, the belt's axis at 10800.
    constexpr double kEchelle = 3.5;
    // These values carry blue in the high byte and red in the low one, so yellow is 0x00FFFF and
    // red 0x0000FF.
    constexpr unsigned kJaune = 0xFFFF, kCyan = 0xFFFF00, kRouge = 0xFF;
    QStringList lignes{QStringLiteral(" y  F index    cip         libelle"), QString(49, QLatin1Char('-'))};
    QList<FormeGripper> dessin;
    const QString g = QStringLiteral("G");
    for (const QSqlRecord& b : boites) {
        const QString index = NzTexte(b.value(QStringLiteral("index")));
        const QString faceTexte = NzTexte(b.value(QStringLiteral("Face")));
        lignes << FormateChamp(NzTexte(b.value(QStringLiteral("PosY"))), 3, g) + QLatin1Char(' ') + faceTexte +
                      QLatin1Char(' ') + FormateChamp(index, 6, g) + QLatin1Char(' ') +
                      FormateChamp(NzTexte(b.value(QStringLiteral("Cip"))), 13, g) + QLatin1Char(' ') +
                      FormateChamp(NzTexte(b.value(QStringLiteral("Libelle"))), 30, g);
        const double largeur = b.value(QStringLiteral("Largeur")).toInt();
        const double longueur = b.value(QStringLiteral("Longueur")).toInt();
        const double posY = b.value(QStringLiteral("PosY")).toInt();
        const int face = b.value(QStringLiteral("Face")).toInt();
        // PosY marks the lower edge of the box in the drawing, so the top depends on the length.
        // With PosY 100 and length 120 the top is 3.5 * 380 = 1330 and the height 420; the bottom
        // is then 1750, which is 3.5 * (100 + 400) whatever the length.
        const int haut = EntierMesure(kEchelle * (posY + 400 - longueur));
        FormeGripper boite;
        boite.type = FormeGripper::Rectangle;
        // Centres the box on the belt's axis: a width of 60 mm gives a left edge of 10800 - 105 =
        // 10695 and a drawn width of 210.
        boite.zone = QRect(EntierMesure(10800 - kEchelle * largeur / 2), haut, EntierMesure(kEchelle * largeur),
                           EntierMesure(kEchelle * longueur));
        // Red stands for any face other than 1 or 2, including an empty field, which reads 0.
        boite.couleur = face == 1 ? kJaune : face == 2 ? kCyan : kRouge;
        FormeGripper marque;
        marque.type = FormeGripper::Marque;
        marque.zone = QRect(10580, haut, 1, 1);
        marque.couleur = kJaune;
        FormeGripper texte;
        texte.type = FormeGripper::Texte;
        texte.zone = QRect(10580, haut, 0, 0);
        // Only the last five characters of the index are drawn, so 1234567 shows as 34567; the
        // text list is given the whole index.
        texte.texte = index.right(5);
        dessin << boite << marque << texte;
    }
    station_.Gripper().Remplace(lignes, dessin);
    Evenements::Traite();
}
