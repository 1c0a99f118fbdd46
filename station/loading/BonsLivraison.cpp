/*
 * Opens and closes delivery notes (BL) for receptions and returns, either in dialogue with the
 * HOST or locally. The object holds the window's state as flags and announces changes through
 * EtatChanged, so each group of changes ends with that signal. OuvreBL validates the number, asks
 * the HOST when the delivery type requires it, then shows the code entry; FermeBL undoes this and
 * also serves as the way out of a refused opening. Whether the open note is known to the HOST is
 * kept in the Chk_BLversHOST option, which decides how it is closed. A running exchange blocks new
 * clicks through the BonLivraison guard.
 */
#include "station/loading/BonsLivraison.h"

#include "platform/settings/SettingsStore.h"
#include "station/core/Sounds.h"
#include "station/core/Station.h"
#include "station/core/TextHelpers.h"
#include "station/loading/PanneauxTampon.h"
#include "station/stock/OperationsStock.h"

#include <QDateTime>
#include <QSqlRecord>

namespace {

const QString kBLversHOST = QStringLiteral("Chk_BLversHOST");
constexpr int kDelaiHostBons = 8000;

// These number the translated texts fetched through Traduction().Message; msg() appends the note's
// number or the HOST's reply to them.
constexpr int kMsgTropLong = 2;
constexpr int kMsgNonNumerique = 3;
constexpr int kMsgRepriseRetour = 4;
constexpr int kMsgDemandeDialI = 6;
constexpr int kMsgDialIAccepte = 7;
constexpr int kMsgDialIRefuse = 8;
constexpr int kMsgReprise = 9;
constexpr int kMsgDemandeOuverture = 10;
constexpr int kMsgErreurOuverture = 11;
constexpr int kMsgOuvertureOk = 12;
constexpr int kMsgDemandeFermeture = 13;
constexpr int kMsgErreurFermeture = 14;
constexpr int kMsgFermetureOk = 15;
constexpr int kMsgFermetureSansHost = 16;
constexpr int kMsgOuvertureSansHost = 32;
constexpr int kMsgNonCloturee = 74;
constexpr int kMsgContinuer = 75;

// Empty when no number has been saved. OuvreBL saves one after the HOST has accepted an opening,
// and not for a note opened without the HOST.
QString DernierBLok()
{
    return platform::SettingsStore::GetSetting(kApplicationReglages, QStringLiteral("BL"),
                                               QStringLiteral("numDernierBLok"), QString());
}

} // namespace

BonsLivraison::BonsLivraison(Station& station, PanneauxTampon& panneaux) : station_(station), panneaux_(panneaux)
{
    // Set by the program only.
    station_.Options().SetEnabled(kBLversHOST, false);
}

bool BonsLivraison::VersHost() const
{
    return station_.Options().Value(kBLversHOST);
}

void BonsLivraison::ligne(const QString& texte, const QString& tag)
{
    station_.Messages().AfficheMessage(Traces::Horodatage() + texte, tag);
}

void BonsLivraison::msg(int numero, const QString& suite, quint32 couleur)
{
    panneaux_.AfficheMsgTampon(station_.Traduction().Message(numero) + suite, couleur);
}

// Returns the window to its idle state without any exchange. FermeBL also clears the number and
// the resume flag, so the caller has to return straight after.
void BonsLivraison::refus(Son son, const QString& numero)
{
    JoueSon(station_, son);
    FermeBL(numero, true);
}

bool BonsLivraison::NumeroBLAdmis(const QString& numero, bool lettresAdmises)
{
    for (const QChar c : numero) {
        // isDigit also accepts digits of other scripts; the code limit leaves only 0 to 9 here,
        // and the others are treated like letters.
        if (c.isDigit() && c.unicode() < 128)
            continue;
        // The '@' is refused even when letters are allowed, because it separates the number from
        // the sender in the frames sent to the HOST.
        if (!lettresAdmises || c == QLatin1Char('@') || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

// Rewrites its argument: the number comes back trimmed, or made from the clock when it was empty.
// Every refusal goes through a silent FermeBL, so a failed opening leaves the same state as a
// closed note.
void BonsLivraison::OuvreBL(QString& numero)
{
    // Its exchanges with the HOST let the window's events run: no other long function starts
    // inside them.
    const FonctionsEnCours::Garde echange(station_.Fonctions(), FonctionLongue::BonLivraison);
    // Off until the HOST has accepted, so a note opened locally is also closed locally.
    station_.Options().SetValue(kBLversHOST, false);
    numero = numero.trimmed();
    // Ten digits, from day to minute, so two openings without a number in the same minute get the
    // same one.
    if (numero.isEmpty())
        numero = QDateTime::currentDateTime().toString(QStringLiteral("ddMMyyHHmm"));
    if (numero.size() > kLongueurMaxBL) {
        msg(kMsgTropLong, QString(), PanneauxTampon::kRouge);
        refus(Son::TnumeroBLincorrect, numero);
        return;
    }
    if (!NumeroBLAdmis(numero, station_.Params().AccepteBLAlpha != QLatin1String("N"))) {
        msg(kMsgNonNumerique, QString(), PanneauxTampon::kRouge);
        refus(Son::TnumeroBLincorrect, numero);
        return;
    }
    numBL_ = numero;
    repriseVisible_ = false;
    btOuvreVisible_ = false;
    numBLActif_ = false;
    bool host = true;
    // A reception goes through the HOST and leaves both types selectable. A return does so only
    // when RetourInvendusVersHost is "O"; otherwise it is opened locally and the reception choice
    // is disabled.
    if (type_ == kReception) {
        couleurCode_ = kCouleurReception;
        receptionActive_ = retourActif_ = true;
    } else {
        couleurCode_ = kCouleurRetour;
        if (station_.Params().RetourInvendusVersHost != QLatin1String("O")) {
            receptionActive_ = false;
            // Resuming is refused for a return handled without the HOST. The signal comes before
            // the message box, so the window can show the new state while the box waits.
            if (reprise_) {
                emit EtatChanged();
                msg(kMsgRepriseRetour, QString(), PanneauxTampon::kRouge);
                station_.Operator().MsgBox(station_.Traduction().Message(kMsgRepriseRetour), MsgButtons::OkOnly,
                                           MsgIcon::Critical);
                FermeBL(numero, true);
                return;
            }
            host = false;
        }
    }
    emit EtatChanged();
    const QString nBL = QLatin1Char(' ') + numero;
    if (host) {
        ligne(QStringLiteral(" demande si dial I accepté par le HOST"));
        msg(kMsgDemandeDialI, QString(), PanneauxTampon::kJaune);
        // This dialogue is requested for a resumed note too, since its closing will go through the
        // HOST.
        const QString dial = station_.Freres().EnvoiMessageBrecom(QStringLiteral("PMDGI"), kDelaiHostBons);
        if (dial.left(4) != QLatin1String("O")) {
            msg(kMsgDialIRefuse, QString(), PanneauxTampon::kRouge);
            ligne(QStringLiteral(" le dialogue 'I' est refusé par le HOST"));
            refus(Son::TdailIrefuseParHOST, numero);
            return;
        }
        msg(kMsgDialIAccepte, QString(), PanneauxTampon::kVert);
        // A resumed note sends no opening frame and leaves the saved number alone, but it still
        // turns the HOST option on below so that FermeBL sends the closing.
        if (reprise_) {
            msg(kMsgReprise, nBL, PanneauxTampon::kVert);
            ligne(QStringLiteral(" Reprise du BL (sans réouverture sur le HOST, mais il y aura bien une fermeture) n°") +
                  nBL);
        } else {
            ligne(QStringLiteral(" demande ouverture du BL n° ") + numero + QStringLiteral(" sur le HOST"));
            msg(kMsgDemandeOuverture, nBL, PanneauxTampon::kJaune);
            // Note 4521 on loader 2 is sent as "BLO4521@Ulmix2". Only the exact reply "OK" opens
            // the note.
            const QString reponse = station_.Freres().EnvoiMessageBrecom(
                QStringLiteral("BLO") + numero + QStringLiteral("@Ulmix") + QString::number(station_.NumChargeur),
                kDelaiHostBons);
            if (reponse.startsWith(QLatin1String("Err:")) || reponse != QLatin1String("OK")) {
                ligne(QStringLiteral(" Erreur à l'ouverture du BL n° ") + numero + QStringLiteral("  ") + reponse);
                msg(kMsgErreurOuverture, nBL + QStringLiteral("  ") + reponse, PanneauxTampon::kRouge);
                refus(Son::TouvreBLrefusHOST, numero);
                return;
            }
            msg(kMsgOuvertureOk, nBL, PanneauxTampon::kVert);
            ligne(QStringLiteral(" Ouverture du BL ") + numero + QStringLiteral(" OK sur HOST"));
            // A failed save is only logged: the HOST has already opened the note, so the opening
            // goes on.
            if (!platform::SettingsStore::SaveSetting(kApplicationReglages, QStringLiteral("BL"),
                                                      QStringLiteral("numDernierBLok"), numero))
                ligne(QStringLiteral(" Erreur d'enregistrement du n° du dernier BL ouvert: ") + numero);
        }
        station_.Options().SetValue(kBLversHOST, true);
    } else {
        msg(kMsgOuvertureSansHost, nBL, PanneauxTampon::kVert);
        ligne(QStringLiteral(" Ouverture du BL ") + numero + QStringLiteral(" OK (sans HOST)"));
    }
    // This flag also tells FermeBL that a note is open, so it is raised only once the opening has
    // succeeded.
    btFermeVisible_ = true;
    saisieCodeVisible_ = true;
    emit EtatChanged();
    // Comes after the signal, which lets the window show the entry field before it receives the
    // focus.
    panneaux_.RendFocusSaisieCode();
}

// Talks to the HOST only when a note is open and the call is not silent; the return to the idle
// state at the end happens in all cases.
void BonsLivraison::FermeBL(const QString& numero, bool silencieux)
{
    // Read before the flag is lowered, as it decides whether there is a closing to carry out.
    const bool ouvert = btFermeVisible_;
    btFermeVisible_ = false;
    saisieCodeVisible_ = false;
    emit EtatChanged();
    if (!silencieux && ouvert) {
        // Taken only on this path: the silent calls from OuvreBL already run under the guard held
        // there.
        const FonctionsEnCours::Garde echange(station_.Fonctions(), FonctionLongue::BonLivraison);
        const QString nBL = QLatin1Char(' ') + numero;
        // Must be read before the option is reset at the end of the method.
        if (VersHost()) {
            ligne(QStringLiteral(" demande Fermeture du BL n° ") + numero + QStringLiteral(" sur le HOST"));
            msg(kMsgDemandeFermeture, nBL, PanneauxTampon::kJaune);
            const QString reponse = station_.Freres().EnvoiMessageBrecom(
                QStringLiteral("BLF") + numero + QStringLiteral("@Ulmix") + QString::number(station_.NumChargeur),
                kDelaiHostBons);
            // Looser than the opening: any reply that does not start with "Err:" counts as
            // accepted. An error changes only the messages, and the window goes back to idle
            // either way.
            if (reponse.startsWith(QLatin1String("Err:"))) {
                ligne(QStringLiteral(" Erreur à la fermeture du BL n° ") + numero + QStringLiteral("  ") + reponse);
                msg(kMsgErreurFermeture, QString(), PanneauxTampon::kRouge);
            } else {
                msg(kMsgFermetureOk, nBL, PanneauxTampon::kVert);
                ligne(QStringLiteral(" fermeture BL ") + numero + QStringLiteral(" OK sur HOST"));
            }
        } else {
            msg(kMsgFermetureSansHost, nBL, PanneauxTampon::kVert);
            ligne(QStringLiteral(" fermeture BL ") + numero + QStringLiteral(" OK (sans HOST)"));
        }
    }
    repriseVisible_ = true;
    reprise_ = false;
    btOuvreVisible_ = true;
    receptionActive_ = retourActif_ = true;
    numBLActif_ = true;
    station_.Options().SetValue(kBLversHOST, false);
    // Cleared after the last use of numero, which refers to this same member when
    // Bt_Ferme_BL_Click makes the call.
    numBL_.clear();
    emit EtatChanged();
    emit FocusNumBL();
}

bool BonsLivraison::EchangeEnCours()
{
    return station_.Fonctions().RefuseSi(FonctionLongue::BonLivraison, {});
}

void BonsLivraison::Bt_Ouvre_BL_Click()
{
    // F2 clicks it whether it shows or not: a hidden button does nothing, a note being opened
    // or closed is refused.
    if (!btOuvreVisible_ || EchangeEnCours())
        return;
    // A copy, because OuvreBL rewrites its argument and a refusal clears numBL_ before it returns.
    QString numero = numBL_;
    OuvreBL(numero);
}

void BonsLivraison::Bt_Ferme_BL_Click()
{
    if (!btFermeVisible_ || EchangeEnCours())
        return;
    FermeBL(numBL_, false);
}

void BonsLivraison::Txt_SaisieNumBL_GotFocus()
{
    emit SelectionNumBL();
}

void BonsLivraison::SaisieNumBL(const QString& texte)
{
    numBL_ = texte;
}

void BonsLivraison::Chk_RepriseBL_Click(bool coche)
{
    reprise_ = coche;
    // The last number is proposed only in an empty field, so a typed one is kept; unticking leaves
    // the field as it is.
    if (coche && numBL_.isEmpty()) {
        numBL_ = DernierBLok();
        station_.Messages().AfficheMessage(
            Traces::Horodatage() + QStringLiteral(" Reprise BL. Récupère le n° du dernier BL ouvert valide: ") + numBL_,
            QString());
    }
    emit EtatChanged();
}

void BonsLivraison::Opt_TypeLivraison_Click(int index)
{
    // Any index other than kReception counts as a return.
    type_ = index == kReception ? kReception : kRetour;
    emit EtatChanged();
    // The new type is stored and shown even during an exchange; only the check for an unclosed
    // note is skipped.
    if (type_ != kReception || EchangeEnCours())
        return;
    const QString numero = DernierBLok();
    if (numero.isEmpty())
        return;
    station_.Messages().AfficheMessage(Traces::Horodatage() + QStringLiteral(" Récupère le n° du dernier BL ouvert valide: ") +
                                           numero + QStringLiteral(" et regarde si ce BL est bien cloturé"),
                                       QString());
    const QDate aujourdhui = QDate::currentDate();
    qint32 ouverts = 0;
    qint32 fermes = 0;
    QVariant dateOuverture;
    // Counts today's journal rows for this note: a type starting with '1' is an opening, '9' a
    // closing. The upper date bound is excluded, so rows of the next day stay out.
    const platform::DbError e = station_.BaseDAO.forEachRow(
        QStringLiteral("SELECT Date, TypeReception FROM JnlReceptionProduits WHERE nBL = ? AND Date >= ? AND Date < ? "
                       "AND substr(TypeReception, 1, 1) IN ('1', '9') ORDER BY Ordre DESC"),
        {numero, platform::SqlDate(aujourdhui), platform::SqlDate(aujourdhui.addDays(1))}, [&](const QSqlRecord& r) {
            if (r.value(1).toString().startsWith(QLatin1Char('1'))) {
                // Rows come in descending order, so the first opening met is the latest one, and
                // its date is the one shown in the question.
                if (ouverts++ == 0)
                    dateOuverture = r.value(0);
            } else {
                ++fermes;
            }
            OperationsStock::TraiteEvenements();
            return true;
        });
    if (e.failed()) {
        station_.Messages().TraceErreurBase(QStringLiteral("Opt_TypeLivraison_Click"), e);
        return;
    }
    // Two openings and one closing lead to the question; one of each, or no rows at all, ends here
    // silently.
    if (fermes >= ouverts)
        return;
    Traductions& tr = station_.Traduction();
    const MsgAnswer r = station_.Operator().MsgBox(tr.Message(kMsgNonCloturee) + QStringLiteral(" (n°") + numero +
                                                       QStringLiteral(" du ") + TexteDateBase(dateOuverture) +
                                                       QStringLiteral(")\r\n") + tr.Message(kMsgContinuer),
                                                   MsgButtons::YesNo, MsgIcon::Information, QString());
    if (r != MsgAnswer::Yes)
        return;
    // Must come before the opening click, since the resume flag makes OuvreBL skip the opening
    // frame.
    Chk_RepriseBL_Click(true);
    // Set after the call above, which fills the field only when it is empty and would otherwise
    // leave a typed number in place of the one just checked.
    numBL_ = numero;
    emit EtatChanged();
    Bt_Ouvre_BL_Click();
}
