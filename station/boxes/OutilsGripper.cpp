/*
 * Turns clicks on the gripper tools into questions to the operator, then into a command on the
 * gripper link or a call to the load, store or emptying objects, and shows the outcome as
 * messages. Apart from the launch of the gripper program, a click handler takes an entry in the
 * station's record of running functions before it asks or sends anything, and holds it in a local
 * so that every return releases it. A single test operation passes one ParametresTest through the
 * box questions (indexes 0 to 4), the settings of the chosen function and the sending, each step
 * free to overwrite the one before. The box-count limits run apart from the clicks: a text change
 * in the options model leads to LimiteChange, which may write the text again.
 */
#include "station/boxes/OutilsGripper.h"

#include "station/core/Station.h"
#include "station/core/TextHelpers.h"
#include "station/motion/Robot.h"

#include <QFileInfo>
#include <QSqlRecord>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// A number typed into an input box, rounded to a whole number (halves to even); nothing
// when the answer is no number.
std::optional<qint32> EntierSaisi(const QString& reponse)
{
    // This test comes first so that an empty or worded answer gives nothing instead of a number.
    if (!EstNombre(reponse))
        return std::nullopt;
    bool ok = false;
    const double v = QString(reponse).trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    // The bound keeps the cast below inside qint32, whose maximum is 2147483647; converting a
    // larger double would be undefined behaviour.
    if (!ok || !std::isfinite(v) || std::abs(v) > 1e9)
        return std::nullopt;
    // In the default rounding mode a half goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    return static_cast<qint32>(std::nearbyint(v));
}

// The command words of the test buttons, by index.
const char* const kMots[OutilsGripper::NbFonctionsTest] = {
    "GET", "PUTA", "PUTE", "CHECK", "PUSH-PUTA", "REF", "NOP", "CALIBRATE", "RESET", "RELEASE", "ACQUIRE",
    "EMPTY", "IDENTIFYPACK", "PACKMOVEUNTIL",
};

// These names serve twice: the constructor compares them with the name the options model signals,
// and LimiteChange reads and writes the text under the same name. A name that differs from the
// model's would leave its limit unchecked.
const QString kSurGripper = QStringLiteral("Txt_NbBMaxSurGripper");
const QString kParGet = QStringLiteral("Txt_NbBMaxParGetGripper");
const QString kGetMax = QStringLiteral("Txt_NbGETmaxGripper");
const QString kParPut = QStringLiteral("Txt_NbBMaxParPUTGripper");

} // namespace

// Members are built in the order the header declares them, not the order written here. station_
// has to come before Message, and boites_ before rangement_ and remplissage_, which are both given
// that same object.
OutilsGripper::OutilsGripper(Robot& robot)
    : robot_(robot), station_(robot.station), Message(station_.Messages(), QString()), boites_(robot),
      chargement_(robot), rangement_(robot, boites_), remplissage_(robot, boites_)
{
    OptionsModel& options = station_.Options();
    // The limits keep their range whoever changes them, as the text boxes' Change event does.
    limites_ = QObject::connect(&options, &OptionsModel::TextChanged, &options, [this](const QString& nom) {
        // A change of any other text matches no branch and does nothing.
        if (nom == kSurGripper)
            Txt_NbBMaxSurGripper_Change();
        else if (nom == kParGet)
            Txt_NbBMaxParGetGripper_Change();
        else if (nom == kGetMax)
            Txt_NbGETmaxGripper_Change();
        else if (nom == kParPut)
            Txt_NbBMaxParPUTGripper_Change();
    });
}

OutilsGripper::~OutilsGripper()
{
    // The connection's context is the options model, not this object, so Qt does not end it when
    // this object goes. Without the disconnect, a later text change would call the lambda with a
    // dangling this.
    QObject::disconnect(limites_);
}

// The caller must keep the returned guard in a named local for its whole run: the entry lasts only
// as long as the guard.
std::optional<FonctionsEnCours::Garde> OutilsGripper::Demarre()
{
    // An operation started inside another's wait would take that one's reply; a sequence
    // started inside a move, the cycle or another tool would move the carriage under them.
    return station_.Fonctions().Demarre(FonctionLongue::OutilGripper, {});
}

bool OutilsGripper::OutilEnCours() const
{
    // Reads the same entry that Demarre makes, so there is no separate flag to keep in step.
    return station_.Fonctions().EnCours(FonctionLongue::OutilGripper);
}

std::optional<FonctionsEnCours::Garde> OutilsGripper::DemarreEnEffacantArrets(const QString& quoi)
{
    // The entry is taken before the question, so no second tool can start while the operator is
    // still answering. When the entry is refused, the && skips the question; when the operator
    // refuses, returning nothing destroys the local guard and releases the entry.
    auto outil = Demarre();
    if (!outil || !station_.ConfirmeRedemarrageApresArretUrgence(quoi))
        return std::nullopt;
    // Cleared only once the start is accepted: a refused click must not wipe out a stop meant for
    // the function that is running.
    station_.ArretDemande = false;
    station_.ArretUrgenceDemande = false;
    return outil;
}

// ------------------------------------------------------------------ single operations

// What one test operation sends: the product and its sizes (mm), the travel and opening
// asked (deltaL, deltaW), the boxes and the face. Without an answer, a known product's
// defaults.
struct OutilsGripper::ParametresTest {
    QString code = QStringLiteral("3656072");
    // The opening of 0 is only a placeholder for the box operations, which compute it from the
    // width before asking. The face must hold a valid value from the start, because
    // ParametresSelonFonction uses it as a table index even for operations that ask no face.
    qint32 L = 105, l = 69, h = 33, deltaL = 255, deltaW = 0, nombre = 1, face = 1;
};

void OutilsGripper::Bt_TestFunctionGripper_Click(int index)
{
    // The index also subscripts kMots when the command is sent, so this check is what keeps that
    // access in bounds.
    if (index < 0 || index >= NbFonctionsTest)
        return;
    const auto outil = DemarreEnEffacantArrets(QStringLiteral("test fonction gripper"));
    if (!outil)
        return;
    ParametresTest p;
    // Only GET, PUTA, PUTE, CHECK and PUSH-PUTA handle a box and ask about it; the later indexes
    // go straight to their own settings.
    if (index <= 4 && !DemandeOperationBoite(index, p))
        return;
    if (!ParametresSelonFonction(index, p))
        return;
    // The calibration overwrites the gripper's parameters: not without their backup.
    if (index == 7 && !robot_.Programme.SauveParametresGripper()) {
        Message(Traces::Horodatage(false) + QStringLiteral(" CALIBRATE sans sauvegarde: rien n'est envoyé au gripper"));
        return;
    }
    EnvoieFonctionTest(index, p);
}

bool OutilsGripper::DemandeOperationBoite(int index, ParametresTest& p)
{
    OperatorInterface& op = station_.Operator();
    const QString reponse =
        op.InputBox(QStringLiteral("code cip du produit à mouvementer ?") + kCrLf +
                        QStringLiteral("  si vide ou non trouvé, utilisera des valeurs par défaut") + kCrLf +
                        QStringLiteral("  si = 0 enverra 0 comme valeurs"),
                    QString(), QString());
    // "0" is kept away from the product search here and treated further down, after the opening is
    // computed, so that its fixed values win.
    if (!reponse.isEmpty() && reponse != QLatin1String("0"))
        LitProduitTest(reponse, p);
    // The opening follows the box width, so it comes after the product is read: with the default
    // width of 69, GET and PUTE propose 74, the other three 73.
    p.deltaW = (index == 0 || index == 2) ? p.l + 5 : p.l + 4;
    if (reponse == QLatin1String("0")) {
        p.code = QStringLiteral("0000000");
        p.L = p.l = p.h = 0;
        p.deltaW = 150;
        p.deltaL = 350;
    }
    // Only GET and PUTE ask for the travel. For PUTA, CHECK and PUSH-PUTA, ParametresSelonFonction
    // replaces it afterwards, including the 350 set for "0".
    if (index == 0 || index == 2) {
        const std::optional<qint32> v =
            EntierSaisi(op.InputBox(QStringLiteral("Delta L demandé ?"), QString(), QString::number(p.deltaL)));
        // An empty or non-numeric answer abandons the operation before anything is sent.
        if (!v)
            return false;
        p.deltaL = *v;
    }
    const std::optional<qint32> v =
        EntierSaisi(op.InputBox(QStringLiteral("Delta W désiré ?"), QString(), QString::number(p.deltaW)));
    if (!v)
        return false;
    p.deltaW = *v;
    const MsgAnswer r = op.MsgBox(QStringLiteral("Voulez-vous faire le test sur le face 1 ?") + kCrLf +
                                      QStringLiteral(" 'Non' indique que le test se fera sur la face 2"),
                                  MsgButtons::YesNo, MsgIcon::Question);
    // Any answer other than Yes counts as face 2; there is no way to cancel at this question.
    p.face = r == MsgAnswer::Yes ? 1 : 2;
    return true;
}

// Replaces the defaults in p with the sizes of the product the answer designates. The answer goes
// through the bar code decoder first, so a scanned code is looked up by the CIP it yields.
void OutilsGripper::LitProduitTest(const QString& reponse, ParametresTest& p)
{
    CodeBarreLu lu;
    lu.CodeLu = reponse;
    const QString cip = CodesBarres::DecodeCodeBarre(lu);
    QList<QSqlRecord> produits;
    const platform::DbError e = station_.BaseDAO.rows(
        QStringLiteral("SELECT CIP, LongBoite, LargBoite, HautBoite FROM PRODUITS WHERE CIP = ?"), {cip}, produits);
    // A read error is reported but does not stop the test: without a row, p keeps its default code
    // and sizes.
    if (e.failed())
        Message(Traces::Horodatage(false) + QStringLiteral(" Err: lecture produit ") + cip + QStringLiteral(": ") + e.text);
    if (produits.isEmpty())
        return;
    const QSqlRecord& produit = produits.front();
    Message(cip + QStringLiteral(" trouvé dans la base produits, --> utilise les valeurs mémorisées pour la "
                                 "fonction"));
    p.code = NzTexte(produit.value(QStringLiteral("CIP")));
    p.L = NzVar(produit.value(QStringLiteral("LongBoite"))).toInt();
    p.l = NzVar(produit.value(QStringLiteral("LargBoite"))).toInt();
    p.h = NzVar(produit.value(QStringLiteral("HautBoite"))).toInt();
}

bool OutilsGripper::ParametresSelonFonction(int index, ParametresTest& p)
{
    // Bound before the switch, so it is the geometry of the face the operator chose. EMPTY works
    // from g1 instead, because it sets the face to 1 itself.
    const ParamGripper& g = station_.Params().TabGripper[static_cast<std::size_t>(p.face)];
    const ParamGripper& g1 = station_.Params().TabGripper[1];
    switch (index) {
    case 1: p.deltaL = 25; break;
    // CHECK and PUSH-PUTA share one travel, the difference between two finger distances of the
    // chosen face: distances of 300 and 120 would give 180.
    case 3:
    case 4: p.deltaL = g.DistDoigtEtagere - g.DistDoigtGoulottePUTA; break;
    case 11:
        p.code.clear();
        p.L = p.l = p.h = 0;
        // The travel is the sensor distance plus the belt length, increased by 30 percent and
        // rounded to a whole number: 100 and 300 would give 520.
        p.deltaL = static_cast<qint32>(std::nearbyint(1.3 * (g1.DistCapteurEtagere + g1.LongTapis)));
        p.deltaW = g1.DeltaWmax;
        p.nombre = 1;
        p.face = 1;
        break;
    case 12: {
        p.code.clear();
        p.L = p.l = p.h = 0;
        p.deltaL = 1;
        p.deltaW = 0;
        p.nombre = 1;
        const QString f = station_.Operator().InputBox(QStringLiteral("Face où est la boite actuellement (1 ou 2) ? "),
                                                       QString(), QStringLiteral("1"));
        if (f.isEmpty())
            return false;
        // Only "1" means face 1; any other non-empty answer, such as "3", is taken as face 2.
        p.face = f == QLatin1String("1") ? 1 : 2;
        break;
    }
    case 13:
        p.code.clear();
        p.L = p.l = p.h = 0;
        p.nombre = 1;
        return DemandeDeplacementTapis(p);
    default:
        // Indexes 5 to 10 send zeros, with a box count of 0 and face 1. GET and PUTE also land in
        // this default branch, and the test on the index is what preserves the values just typed
        // for them.
        if (index >= 5) { // the operations without a box
            p.code.clear();
            p.L = p.l = p.h = 0;
            p.deltaL = p.deltaW = 0;
            p.nombre = 0;
            p.face = 1;
        }
        break;
    }
    return true;
}

bool OutilsGripper::DemandeDeplacementTapis(ParametresTest& p)
{
    OperatorInterface& op = station_.Operator();
    // A travel or an opening that is no number is refused rather than read as 0: an opening
    // of 0 would shut the arms.
    const auto demande = [&](const QString& question, const QString& defaut, std::optional<qint32>& valeur) {
        // An empty answer gives up silently, while a non-numeric one is reported first; both
        // return false, so the caller sends nothing.
        const QString reponse = op.InputBox(question, QString(), defaut);
        if (reponse.isEmpty())
            return false;
        valeur = EntierSaisi(reponse);
        if (!valeur)
            Message(Traces::Horodatage(false) + QStringLiteral(" valeur non numérique '") + reponse +
                    QStringLiteral("': rien n'est envoyé au gripper"));
        return valeur.has_value();
    };
    std::optional<qint32> t, largeur;
    if (!demande(QStringLiteral("Déplacement du tapis au maximum en mm(négatif vers face 1)"), QStringLiteral("300"), t))
        return false;
    // The sign carries the direction and the command takes a positive travel: -300 becomes face 1
    // with 300, and 300 becomes face 2 with 300. Zero goes to face 2.
    p.face = *t < 0 ? 1 : 2;
    p.deltaL = std::abs(*t);
    if (!demande(QStringLiteral("largeur d'ouverture des bras (en mm)"), QStringLiteral("100"), largeur))
        return false;
    p.deltaW = *largeur;
    return true;
}

void OutilsGripper::EnvoieFonctionTest(int index, const ParametresTest& p)
{
    // These start at 0 because the test on the sizes below takes a non-zero value as the sign that
    // something was measured.
    qint32 status = 0, a = 0, b = 0, c = 0;
    const bool r = robot_.Gripper.CdeGripper(p.code, p.L, p.l, p.h, QString::fromLatin1(kMots[index]), p.deltaL,
                                             p.deltaW, p.nombre, p.face, status, a, b, c);
    // Shown on failure as well, so that the status of a refused command can be read.
    Message(QStringLiteral("rep=") + TexteBooleen(r) + QStringLiteral("  status= ") + QString::number(status));
    if (r && (a != 0 || b != 0 || c != 0))
        Message(QStringLiteral("Valeurs lues:  Long=") + QString::number(a) + QStringLiteral("   Larg=") +
                QString::number(b) + QStringLiteral("   Haut=") + QString::number(c) + QStringLiteral(" mm"));
}

void OutilsGripper::Bt_test_Click()
{
    const auto outil = DemarreEnEffacantArrets(QStringLiteral("test GETs / PUTs"));
    if (!outil)
        return;
    Message(QStringLiteral("Debut du test, pour arreter le test appuyer sur le bouton 'Annuler'"));
    // Reads both flags afresh at each call, since they can be set while a load or a store is under
    // way.
    const auto arret = [this] { return station_.ArretDemande || station_.ArretUrgenceDemande; };
    do {
        // Loads from the shelves, without the restock filter.
        const QString r = remplissage_.ChargeGripperCompletMB(QStringLiteral("E"), false, QString());
        Message(Traces::Horodatage(false) + QLatin1Char(' ') + r);
        // The stop is tested here as well as at the end of the loop, so that a cancel during the
        // load does not start a whole store. What was loaded then stays on the gripper.
        if (r != QLatin1String("Ok") || arret())
            break;
        Message(Traces::Horodatage(false) + QStringLiteral(" début rangement gripper ..."));
        // The result of the store is only shown; it does not end the loop by itself.
        Message(rangement_.RangeToutLeGripper(QString(), QString()));
        Message(Traces::Horodatage(false) + QStringLiteral(" fin rangement gripper"));
    } while (!arret());
    Message(QStringLiteral("fin du test"));
}

void OutilsGripper::Bt_LireStatusGrevon_Click()
{
    const auto outil = Demarre();
    if (!outil)
        return;
    LienGripper& lien = robot_.Gripper;
    // Each title is paired with its read so that the loop can treat the three alike, with the same
    // error handling.
    const std::pair<const char*, std::function<QString()>> lectures[] = {
        {" lecture status Grevon... ", [&lien] { return lien.LireStatusGripper(1500); }},
        {" lecture version grevon... ", [&lien] { return lien.LireVersionGripper(1500); }},
        {" lecture status Module gripper... ", [&lien] { return lien.LireStatusModulesGripper(1500); }},
    };
    for (const auto& [titre, lecture] : lectures) {
        // Taken before the read, so the line carries the time the request began and not the time
        // of its answer.
        const QString t = Traces::Horodatage(false);
        QString r;
        try {
            // The catch sits inside the loop: a read that throws a link error becomes an "Err: "
            // line and the next reads still take place.
            r = lecture();
        } catch (const gripperlink::T_GripperLinkError& e) {
            r = QStringLiteral("Err: ") + QString::fromStdString(e.Description());
        }
        Message(t + QString::fromUtf8(titre) + r);
    }
}

void OutilsGripper::Bt_lect_contenuDLL_Click()
{
    const auto outil = Demarre();
    if (!outil)
        return;
    // It moves nothing: an emergency stop stays to be acknowledged.
    station_.ArretDemande = false;
    const QString t = Traces::Horodatage(false);
    qint32 status = 0, a = 0, b = 0, c = 0;
    // Only the returned text is shown; the status and sizes are required by the call and then
    // dropped.
    const QString r = robot_.Gripper.AttendReponseGripper(500, status, a, b, c);
    Message(t + QStringLiteral(" lecture contenu Buffer DLL: ") + r);
}

void OutilsGripper::Bt_VideBufferGripper_Click()
{
    // The entry matters here too: emptying the buffer while another operation waits would discard
    // the reply it is waiting for.
    const auto outil = Demarre();
    if (!outil)
        return;
    // Only the cancel request is cleared; the emergency stop flag is left as it is.
    station_.ArretDemande = false;
    (void)robot_.Gripper.VideBufferReceptionGripper();
}

// ------------------------------------------------------------------ limits

void OutilsGripper::LimiteChange(const QString& nom, bool bornePropre)
{
    // Brings one limit back into its range by rewriting its text. Each rewrite is itself a text
    // change and so runs this method again for the same name; that settles because the written
    // value is already in range.
    OptionsModel& o = station_.Options();
    // Reads the text at each call instead of keeping a copy, since the upper bound may have just
    // rewritten it before the lower bound is tested.
    const auto valeur = [&o, &nom] { return Parametres::ValeurNumerique(o.Text(nom)); };
    if (bornePropre) {
        // For the two limits with a fixed maximum of their own: a typed 7 becomes 5.
        if (valeur() > OptionsModel::NbMaxBoitesOperationGripper)
            o.SetText(nom, QString::number(OptionsModel::NbMaxBoitesOperationGripper));
    } else {
        // The other two limits cannot exceed the number of boxes allowed on the gripper at that
        // moment: with 3 there, a typed 4 becomes 3. This relies on that text being held at 1 or
        // more, as a maximum of 0 would contradict the lower bound.
        const double max = Parametres::ValeurNumerique(o.Text(kSurGripper));
        if (valeur() > max)
            o.SetText(nom, QString::number(max));
    }
    // Applied last, for both kinds of limit: 0 or a negative number becomes 1.
    if (valeur() < 1)
        o.SetText(nom, QStringLiteral("1"));
}

void OutilsGripper::Txt_NbBMaxSurGripper_Change() { LimiteChange(kSurGripper, true); }
void OutilsGripper::Txt_NbBMaxParGetGripper_Change() { LimiteChange(kParGet, false); }
void OutilsGripper::Txt_NbGETmaxGripper_Change() { LimiteChange(kGetMax, false); }
void OutilsGripper::Txt_NbBMaxParPUTGripper_Change() { LimiteChange(kParPut, true); }

// ------------------------------------------------------------------ manual loads and stores

void OutilsGripper::BT_Charge1BoiteDansGripper_Click()
{
    const auto outil = DemarreEnEffacantArrets(QStringLiteral("chargement gripper"));
    if (!outil)
        return;
    // The entry is already held while the operator types, so nothing else can start on the gripper
    // between the question and the load.
    const QString reponse =
        station_.Operator().InputBox(QStringLiteral("index de la boite à charger dans le gripper"), QString(), QString());
    if (reponse.isEmpty())
        return;
    Message(chargement_.Charge1BoiteDansGripper(Parametres::ValeurEntiere(reponse)));
}

void OutilsGripper::Bt_ChargeGripperComplet_Click()
{
    const auto outil = DemarreEnEffacantArrets(QStringLiteral("chargement gripper"));
    if (!outil)
        return;
    const MsgAnswer r = station_.Operator().MsgBox(
        QStringLiteral("Voulez-vous charger les boites depuis la Zone de chargement ?") + kCrLf +
            QStringLiteral(" si NON, elles seront chargées depuis les étageres"),
        MsgButtons::YesNoCancel, MsgIcon::Question);
    // No is a real choice here, loading from the shelves, so only Cancel gives up.
    if (r == MsgAnswer::Cancel)
        return;
    Message(remplissage_.ChargeGripperComplet(r == MsgAnswer::Yes ? QStringLiteral("T") : QStringLiteral("E")));
}

void OutilsGripper::Bt_ChargeGripperCompletMB_Click()
{
    const auto outil = DemarreEnEffacantArrets(QStringLiteral("chargement gripper"));
    if (!outil)
        return;
    const QString reponse = station_.Operator()
                                .InputBox(QStringLiteral("source de chargement des boites: \r 1 - Zone de Chargement\r"
                                                         " 2 - Etageres\r 3 - Zone de Chargement avec filtre réassort "
                                                         "automate\r 4 - Etageres avec filtre réassort automate"),
                                          QString(), QStringLiteral("1"))
                                .toUpper();
    // An empty answer has to stop here, because SourceChargementMB would read it as the shelves.
    if (reponse.isEmpty())
        return;
    QString source;
    bool reassort = false;
    SourceChargementMB(reponse, source, reassort);
    Message(remplissage_.ChargeGripperCompletMB(source, reassort, QString()));
}

void OutilsGripper::SourceChargementMB(const QString& reponse, QString& source, bool& reassort)
{
    // Answers outside the four offered are not refused: "7" gives the shelves without the filter,
    // just like "2". "3" gives the loading zone with the filter.
    const bool zoneChargement = reponse == QLatin1String("1") || reponse == QLatin1String("3");
    source = zoneChargement ? QStringLiteral("T") : QStringLiteral("E");
    reassort = reponse == QLatin1String("3") || reponse == QLatin1String("4");
}

QString OutilsGripper::DemandeDestination()
{
    // The answer is upper-cased so that "p" and "P" mean the same, but it is not checked here:
    // whatever was typed goes on to the store functions.
    return station_.Operator()
        .InputBox(QStringLiteral("destination spéciale de la boite\r    'P'oubelle\r    'E'tagère\r"
                                 "    'T'zone de chargement\r    e'J'ect\r"
                                 "     si vide --> automatique Automate, Etagere, Zone de chargement, Poubelle)"),
                  QString(), QString())
        .toUpper();
}

void OutilsGripper::Bt_Range1BoiteDuGripper_Click()
{
    const auto outil = DemarreEnEffacantArrets(QStringLiteral("rangement gripper"));
    if (!outil)
        return;
    QString destination = DemandeDestination();
    QString exclus;
    const QString r = rangement_.Range1BoiteDuGripper(destination, exclus);
    // A successful store of one box adds no line here, unlike the store of the whole gripper,
    // which shows its result in every case.
    if (r != QLatin1String("Ok"))
        Message(r);
}

void OutilsGripper::Bt_RangeTousLeGripper_Click()
{
    const auto outil = DemarreEnEffacantArrets(QStringLiteral("rangement gripper"));
    if (!outil)
        return;
    // Asked once for the whole gripper: the same destination goes with the single store call, and
    // an empty one leaves the choice automatic.
    const QString reponse = DemandeDestination();
    Message(Traces::Horodatage(false) + QStringLiteral(" début rangement gripper vers '") + reponse +
            QStringLiteral("' ..."));
    Message(rangement_.RangeToutLeGripper(reponse, QString()));
    Message(Traces::Horodatage(false) + QStringLiteral(" fin rangement gripper"));
}

void OutilsGripper::Bt_VideCompletGripperSurZoneEject_Click()
{
    // Cleared like its neighbours': a cancel left from before would stop the emptying at once.
    const auto outil = DemarreEnEffacantArrets(QStringLiteral("vidage gripper"));
    if (!outil)
        return;
    QString sortie = station_.Operator().InputBox(station_.Traduction().Message(55), QString(), QStringLiteral("01"));
    // An empty exit gives up before the gripper is asked to move.
    if (sortie.isEmpty())
        return;
    qint32 longueur = 0;
    Message(QStringLiteral("réponse = ") + boites_.VideGripperSurZoneEject(sortie, longueur));
}

void OutilsGripper::Bt_EffaceGripperSeulTable_Click()
{
    const auto outil = DemarreEnEffacantArrets(QStringLiteral("effacement gripper"));
    if (!outil)
        return;
    OperatorInterface& op = station_.Operator();
    // Anything but Yes leaves here, before the contents are touched.
    if (op.MsgBox(QStringLiteral("Voulez-vous bien effacer tous les produits contenus sur le gripper ?"),
                  MsgButtons::YesNo, MsgIcon::Critical) != MsgAnswer::Yes)
        return;
    // This second answer does not cancel the erasing: it only decides whether the boxes are also
    // physically emptied into the bin.
    const bool deplacement =
        op.MsgBox(QStringLiteral("Voulez-vous aussi vider le gripper physiquement dans la poubelle ?"),
                  MsgButtons::YesNo, MsgIcon::Information) == MsgAnswer::Yes;
    QString poubelle;
    Message(boites_.VideGripperDansPoubelle(deplacement, poubelle));
}

// ------------------------------------------------------------------ the gripper program

void OutilsGripper::Bt_Lance_Prog_Grevon_Click()
{
    // It exchanges nothing with the gripper: it stays available whatever runs.
    (void)robot_.Programme.LanceProgrammeGripper();
}

void OutilsGripper::Bt_MAJ_FirmwareModuleGripper_Click()
{
    const auto outil = Demarre();
    if (!outil)
        return;
    Traces& m = station_.Messages();
    const QString g = QStringLiteral("G");
    const Parametres& p = station_.Params();
    OperatorInterface& op = station_.Operator();
    const QString t = Traces::Horodatage(false);
    // Checked before the gripper program is asked to close, so that incomplete settings leave it
    // running. A path of two characters or fewer counts as absent.
    if (p.CheminProgGripper.size() <= 2 || p.PortGripper.isEmpty()) {
        m.AfficheMessage(t + QStringLiteral(" le chemin, le programme de mise à jour Firmware Gripper ou le n° de COM "
                                            "est absent"),
                         g);
        op.MsgBox(QStringLiteral("Vous n'avez pas defini de n° de COM pour le Gripper"), MsgButtons::OkOnly,
                  MsgIcon::Critical);
        return;
    }
    m.AfficheMessage(t + QStringLiteral(" demande la fermeture du programme GREVON..."), g);
    qint32 status = 0, a = 0, b = 0, c = 0;
    // The closing goes through the ordinary command path, with no product and zero sizes. Its
    // result is shown but not tested, so the update goes on even when the command fails.
    const bool r = robot_.Gripper.CdeGripper(QString(), 0, 0, 0, QStringLiteral("CLOSE-GREVON"), 0, 0, 0, 1, status, a,
                                             b, c);
    m.AfficheMessage(QStringLiteral("rep=") + TexteBooleen(r) + QStringLiteral("  status= ") + QString::number(status), g);
    // Leaves the gripper program time to end before the update program is started. The tool's
    // entry stays held during this wait.
    m.Attente(3000);
    const ProgrammeGripper::MiseAJour maj = robot_.Programme.ProgrammeMiseAJour();
    // isFile is false for a missing path and for a folder, so only an existing file is launched.
    if (!maj.programme.isEmpty() && QFileInfo(maj.programme).isFile()) {
        m.AfficheMessage(Traces::Horodatage(false) +
                             QStringLiteral(" lance programme de MAJ firmware des modules du Gripper ") + maj.programme +
                             QLatin1Char(' ') + robot_.Programme.OptionPort(),
                         g);
        (void)robot_.Programme.LanceMiseAJour();
    } else {
        // Without any folder in the path there is no place to look for it: it is missing.
        op.MsgBox(QStringLiteral("Il manque le programme ") +
                      (maj.programme.isEmpty() ? QStringLiteral("Grevon_Update") : maj.programme),
                  MsgButtons::OkOnly, MsgIcon::Critical);
    }
    // Shown whether or not the update program was found, because the gripper program has been
    // asked to close in both cases.
    op.MsgBox(QStringLiteral("Pensez à relancer le programme GREVON après la Mise à jour du Firmware"),
              MsgButtons::OkOnly, MsgIcon::Information);
}
