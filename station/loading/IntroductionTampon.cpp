/*
 * Turns what the operator scans, types or taps into boxes pending validation in the loading zone,
 * or into a refusal. An entry is first sorted into expiry date, quantity, control code or product
 * code; a new product code makes the previous batch be validated before anything else. The product
 * is then looked up and written to entry 0 of TabAttenteTampon, and placing copies that entry to
 * entries 1 to NbBoitesAttente, one per box with its chute. Steps report through strings, where
 * empty means go on or nothing to report. The boxes stay in memory here: the one table row this
 * code inserts itself is a new product's.
 */
#include "station/loading/IntroductionTampon.h"

#include "station/boxes/RecherchePlace.h"
#include "station/core/CodesBarres.h"
#include "station/core/LectureNombres.h"
#include "station/core/Sounds.h"
#include "station/core/ActionsEnSortie.h"
#include "station/core/Station.h"
#include "station/core/TextHelpers.h"
#include "station/loading/BonsLivraison.h"
#include "station/loading/ContenuTampon.h"
#include "station/loading/LedsTampon.h"
#include "station/loading/PanneauxTampon.h"
#include "station/loading/ValidationTampon.h"
#include "platform/settings/SettingsStore.h"
#include "station/stock/Journaux.h"
#include "station/stock/OperationsStock.h"
#include "station/stock/PlacesAutomate.h"
#include "station/stock/TableBoites.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSqlRecord>

#include <cmath>

namespace {

constexpr int kMsgQuantite = 20;
constexpr int kMsgPasACharger = 21;
constexpr int kMsgInconnu = 22;
constexpr int kMsgAucuneGoulotteValide = 23;
constexpr int kMsgQmaxEtagere = 24;
constexpr int kMsgPasDePlace = 25;
constexpr int kMsgHostMuet = 26;
constexpr int kMsgHostRefus = 27;
constexpr int kMsgBoitesEn = 28;
constexpr int kMsgEnAttente = 29;
constexpr int kMsgCreerFiche = 33;
constexpr int kMsgPasReference = 34;
constexpr int kDelaiHost = 5000;
// Room left at the mouth of a chute, mm.
constexpr qint32 kMargeGoulotte = 30;

const QString kTagT = QStringLiteral("T");
const QString kRefusInconnu = QStringLiteral("Err: PRODUIT INCONNU de l'ULMIX et de l'BRELITH");
// A kept expiry that is none.
const QDate kSansDateGardee(2000, 1, 1);

QString Date(const QDate& d)
{
    return d.toString(QStringLiteral("dd/MM/yyyy"));
}

// Characters the "@"-separated requests to the HOST and the dispensing machine cannot carry.
// What the decoding of the code read gives a box.
void DuCodeLu(BoiteEnAttenteTampon& t, const CodeBarreLu& lu)
{
    // ComplInfo keeps the code as read and not just the CIP, because a quantity typed afterwards
    // enters the product again from this text.
    t.ComplInfo = lu.CodeLu;
    t.SNcode = lu.NumSerie;
    t.LotCode = lu.NumLot;
    t.prixV = lu.Prix;
    t.DatePeremption = lu.DatePeremption;
}

// The request to the HOST joins CIP, quantity, code read and note number with "@", so one such
// character inside a code would shift the fields after it.
bool CaractereInterdit(const QString& texte)
{
    for (const QChar c : texte)
        if (c == QLatin1Char('@') || c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0))
            return true;
    return false;
}

} // namespace

IntroductionTampon::IntroductionTampon(Station& station, PanneauxTampon& panneaux, LedsTampon& leds,
                                       ContenuTampon& contenu, BonsLivraison& bons, ValidationTampon& validation)
    : station_(station), panneaux_(panneaux), leds_(leds), contenu_(contenu), bons_(bons), validation_(validation)
{
}

// Leaves the batch and the stored error as they are, so the operator can still validate again or
// cancel; the same error comes back for each new product until then.
QString IntroductionTampon::RefuseApresEchecValidation(const QString& lu)
{
    const QString erreur = station_.ErreurValidationTampon;
    trace(Traces::Horodatage() + QLatin1Char(' ') + lu +
          QStringLiteral(" refusé: la validation des boites en attente a échoué: ") + erreur);
    panneaux_.AfficheMsgTampon(erreur, PanneauxTampon::kRouge);
    return erreur;
}

void IntroductionTampon::trace(const QString& texte)
{
    station_.Messages().AfficheMessage(texte, kTagT);
}

// Gives nothing for a text that is not a number, which keeps such a code apart from a typed 0. A
// long numeric product code is a number too; ajout tells it from a quantity by its size.
std::optional<double> IntroductionTampon::ValeurNumerique(const QString& entree)
{
    // What the operator types or scans: a signed decimal number (point or comma), blanks
    // around it, nothing else.
    static const RegleNombre saisie{.signe = true, .blancs = RegleNombre::Blancs::Autour,
                                    .decimales = RegleNombre::Decimales::PointOuVirgule};
    const std::optional<double> v = LitNombre(entree, saisie);
    if (!v)
        return std::nullopt;
    // Halves go to the even neighbour (the default rounding mode).
    return std::nearbyint(*v);
}

QString IntroductionTampon::Ajout1ProdEnAttenteTampon(const QString& entree)
{
    // Placing calls TraiteEvenements between chutes, so another entry could arrive while this one
    // is half done and change the shared pending entries under it. Such an entry is refused, not
    // queued.
    if (station_.SaisieTamponEnCours) {
        trace(Traces::Horodatage() + QStringLiteral(" refuse 'Ajout1ProdEnAttenteTampon' car déjà en cours"));
        return QStringLiteral("Err: déjà en cours");
    }
    const DrapeauLeve saisie(station_.SaisieTamponEnCours);
    return ajout(entree);
}

// The order of the tests gives an entry its meaning: a date first, then a number small enough to
// be a quantity, then a code. The previous batch is settled before entry 0 is filled for the new
// product, since both use the same table.
QString IntroductionTampon::ajout(const QString& entreeInitiale)
{
    QString entree = entreeInitiale;
    auto& tab = station_.TabAttenteTampon;
    Traductions& tr = station_.Traduction();

    // Expiry date of the pending boxes.
    if (entree.size() > 2 && entree[2] == QLatin1Char('/') && (entree.size() == 7 || entree.size() == 5) &&
        station_.NbBoitesAttente > 0) {
        // Reached for a slash in third position and a length of 5 or 7, so "MM/AA" or "MM/AAAA",
        // and only with boxes pending; otherwise the same text goes on as a code. Text that is not
        // digits converts to 0 and fails the range test below.
        const int mois = entree.left(2).toInt();
        int annee = entree.mid(3).toInt();
        if (annee >= 1 && annee <= 99)
            annee += 2000;
        if (mois >= 1 && mois <= 12 && annee >= 2000 && annee <= 2099) {
            // The date is the first day of the month: "04/27" becomes 1 April 2027. It counts as
            // expired from that day on, and as very close from 1 January 2027, 90 days earlier.
            // Both cases only warn; the date is stored all the same.
            const QDate date(annee, mois, 1);
            const QDate aujourdhui = Aujourdhui();
            if (aujourdhui >= date) {
                trace(Traces::Horodatage() + QStringLiteral(" Date de péremption périmée"));
                JoueSon(station_, Son::TproduitPerime);
            } else if (aujourdhui.addDays(90) >= date) {
                trace(Traces::Horodatage() + QStringLiteral(" Date de péremption très proche"));
                JoueSon(station_, Son::TdatePeremptionTresProche);
            }
            trace(Traces::Horodatage() + QStringLiteral(" Change date Peremption pour ") +
                  QString::number(station_.NbBoitesAttente) + QLatin1Char('x') + tab[0].Cip + QLatin1Char(' ') +
                  tab[0].Libelle + QStringLiteral(" DateP=") + Date(date));
            // Starts at entry 0 and not 1, because a quantity typed later takes the date to keep
            // from entry 0.
            for (qint32 i = 0; i <= station_.NbBoitesAttente; ++i)
                tab[static_cast<size_t>(i)].DatePeremption = date;
            return QString();
        }
        // A badly formed date leaves the batch as it was and is not tried as a product code.
        trace(QStringLiteral("Le format de la date de peremption saisie n'est pas valide (MM/AAAA ou MM/AA) = ") + entree);
        JoueSon(station_, Son::TdatePeremptionFormatIncorrect);
        return QString();
    }

    // A quantity, or a product code.
    qint32 quantite = 1;
    QDate dateGardee = kSansDateGardee;
    const std::optional<double> valeur = ValeurNumerique(entree);
    // Numbers above kQuantiteCode are product codes and skip this block. One at or below it but
    // outside 1 to kQuantiteMax drops the pending batch as well.
    if (valeur && *valeur <= kQuantiteCode) {
        if (*valeur < 1 || *valeur > kQuantiteMax) {
            const QString borne = QString::number(kQuantiteMax);
            panneaux_.AfficheMsgTampon(tr.Message(kMsgQuantite) + QLatin1Char(' ') + borne, PanneauxTampon::kRouge);
            trace(Traces::Horodatage() + QStringLiteral(" La Quantité à charger doit être compris entre 1 et ") + borne);
            contenu_.SupprimeAttenteValidation();
            JoueSon(station_, Son::TquantiteNonAutorisee);
            return QStringLiteral("Err: Q à charger <=0 ou > max");
        }
        quantite = static_cast<qint32>(*valeur);
        // After a failed validation some boxes of the batch may have their rows already:
        // entering the product again with a quantity would place them a second time.
        if (station_.NbBoitesAttente > 0 && !station_.ErreurValidationTampon.isEmpty())
            return RefuseApresEchecValidation(entree);
        if (station_.NbBoitesAttente > 0 && !tab[0].Cip.isEmpty()) {
            // The pending batch is dropped and its product entered again with this quantity.
            const QString codeLu = tab[0].ComplInfo;
            // Code and date are taken before InitListeAttente resets the entries. Scanning a
            // product and then typing 5 thus runs the same code again with quantite at 5, and with
            // no batch left to validate on the way.
            dateGardee = tab[0].DatePeremption;
            station_.InitListeAttente();
            entree = codeLu;
        }
    }

    // Decoding.
    CodeBarreLu lu;
    lu.CodeLu = entree;
    QString code = CodesBarres::DecodeCodeBarre(lu);
    panneaux_.AfficheBtForceRgtProduit(false);
    station_.CodeProduitEnCours = code;
    // The date kept from the dropped batch replaces the one just decoded, so an expiry typed by
    // hand is not lost when the quantity follows it.
    if (dateGardee != kSansDateGardee)
        lu.DatePeremption = dateGardee;

    // Control codes and the previous batch.
    if (code == kCodeValide)
        code.clear();
    // Cancelling returns before the previous batch can be validated. The validation code has just
    // been emptied instead, so it passes through the validation below and then stops for want of a
    // product.
    if (code == kCodeAnnule) {
        contenu_.SupprimeAttenteValidation();
        return QString();
    }
    if (station_.NbBoitesAttente <= 0) {
        (void)leds_.AllumeLedGoulotte(QString(), true, false, 0);
    } else {
        // Boxes whose validation failed stay pending: a new product waits until the operator
        // validates them again or cancels them.
        if (!code.isEmpty() && !station_.ErreurValidationTampon.isEmpty())
            return RefuseApresEchecValidation(code);
        // Scanning the next product validates the previous batch: no separate confirmation is
        // needed. If that fails, the new code is not taken. A bare validation code skips the test
        // above, which is how a failed batch gets its second try.
        const QString validation = validation_.ValideAttenteTampon();
        if (EstErreur(validation))
            return validation;
    }
    // Nothing is left to place after a validation code or an empty entry; this call brings the
    // panels, LEDs and list back to waiting.
    if (code.isEmpty()) {
        contenu_.SupprimeAttenteValidation();
        return QString();
    }
    // The three texts are checked apart because decoding can make them differ, and both the
    // product code and the code read go into requests.
    if (CaractereInterdit(entree) || CaractereInterdit(code) || CaractereInterdit(lu.CodeLu)) {
        // Control characters and "@" are shown as "?" so that the refusal stays on one line in the
        // label and the trace.
        QString montre = code;
        montre.replace(QRegularExpression(QStringLiteral("[\\x00-\\x1f@]")), QStringLiteral("?"));
        trace(Traces::Horodatage() + QLatin1Char(' ') + montre +
              QStringLiteral(" refusé: caractère non admis (@, retour ou nul) dans le code"));
        panneaux_.AfficheMsgTampon(montre + QLatin1Char(' ') + tr.Message(kMsgInconnu), PanneauxTampon::kRouge);
        JoueSon(station_, Son::TrefInconnue);
        return kRefusInconnu;
    }

    // Delivery data.
    tab[0].NumBL = bons_.NumBL();
    // The note number and type are set on entry 0 before placing, since each box is a copy of that
    // entry.
    tab[0].TypeLivraison =
        bons_.TypeLivraison() == BonsLivraison::kReception ? QStringLiteral("RP") : QStringLiteral("RI");

    // -1 means that the product sets no limit of its own; decideAllocation then works one out.
    qint32 allocation = -1;
    QString resultat;
    // code may come back changed, from a call code to the product's CIP, and the placing must use
    // the new one.
    if (identifie(lu, code, allocation, resultat) == Suite::Fin)
        return resultat;
    return place(code, quantite, allocation);
}

// Has three outcomes: false with resultat filled when the entry ends here, true with trouve false
// when the product is absent, and true with trouve true once entry 0 holds it. An absent product
// is not an error, as the caller has other places to look.
bool IntroductionTampon::chercheProduits(const QString& code, CodeBarreLu& lu, qint32& allocation, QString& resultat,
                                         bool& trouve)
{
    trouve = false;
    QList<QSqlRecord> lignes;
    // The LEFT JOIN keeps products that have no posauto row. LIMIT 1 with the sort on ORDRE
    // reduces a product with several positions to one row.
    const platform::DbError e = station_.BaseDAO.rows(
        QStringLiteral("SELECT PRODUITS.*, ") +
            PositSql(QStringLiteral("posauto"), MeublePosit::Initiale, QLatin1Char('-')) +
            QStringLiteral(" AS Posit, posauto.ORDRE AS OrdrePosauto "
                           "FROM PRODUITS LEFT JOIN posauto ON PRODUITS.CIP = posauto.CIP WHERE PRODUITS.CIP = ? "
                           "ORDER BY posauto.ORDRE LIMIT 1"),
        {code}, lignes);
    if (e.failed()) {
        station_.Messages().TraceErreurBase(QStringLiteral("Ajout1ProdEnAttenteTampon"), e);
        panneaux_.AfficheMsgTampon(code + QStringLiteral(" Err:") + e.text, PanneauxTampon::kRouge);
        JoueSon(station_, Son::TrefInconnue);
        resultat = QStringLiteral("Err: ") + e.text;
        return false;
    }
    if (lignes.isEmpty())
        return true;
    trouve = true;
    const QSqlRecord& r = lignes[0];
    const QString posit = r.value(QStringLiteral("Posit")).toString();
    const QString libelle = r.value(QStringLiteral("Libelle")).toString();
    const QVariant aCharger = r.value(QStringLiteral("aCharger"));
    // A Null aCharger counts as not allowed. Entry 0 is not filled in that case, and the button to
    // force the storing is offered.
    if (aCharger.isNull() || !aCharger.toBool()) {
        trace(Traces::Horodatage() + QLatin1Char(' ') + code +
              QStringLiteral(" !!! produit référencé dans l'automate mais pas à charger !!!"));
        panneaux_.AfficheMsgTampon(code + QStringLiteral(" (") + libelle.left(20) + QStringLiteral(" [") + posit +
                                       QStringLiteral("]) ") + station_.Traduction().Message(kMsgPasACharger),
                                   PanneauxTampon::kRouge);
        panneaux_.AfficheBtForceRgtProduit(true);
        JoueSon(station_, Son::TprodReferenceNonAutoriseCharge);
        (void)station_.Freres().AllumeLedsARBrelith(code);
        resultat = QStringLiteral("Err: PRODUIT PAS à CHARGER");
        return false;
    }
    // Filling Cip matters beyond the data itself: identifie takes an empty Cip as the sign that
    // the product is still unknown.
    BoiteEnAttenteTampon& t = station_.TabAttenteTampon[0];
    t.Cip = r.value(QStringLiteral("CIP")).toString();
    t.CodePays = r.value(QStringLiteral("CodePays")).toString();
    t.Cip2 = r.value(QStringLiteral("Cip2")).toString();
    t.CodeAppel2 = r.value(QStringLiteral("CodeAppel2")).toString();
    t.Libelle = libelle;
    t.Largeur = r.value(QStringLiteral("LargBoite")).toInt();
    t.Longueur = r.value(QStringLiteral("LongBoite")).toInt();
    t.Hauteur = r.value(QStringLiteral("HautBoite")).toInt();
    DuCodeLu(t, lu);
    // Records which base the product came from: "BA" here, "BR" in chercheReference.
    t.histodepl = QStringLiteral("BA");
    const QVariant qmax = r.value(QStringLiteral("QmaxEtagereULMIX"));
    // Null and values below -1 all become -1, no own limit. 0 is kept as a real limit, so 0 stays
    // 0 and 12 stays 12.
    allocation = (qmax.isNull() || qmax.toInt() < -1) ? -1 : qmax.toInt();
    if (!posit.startsWith(QLatin1Char(' ')))
        trace(Traces::Horodatage() + QLatin1Char(' ') + code + QStringLiteral(" référencé dans l'automate (") + posit +
              QStringLiteral(") et autorisé au rangement"));
    else
        trace(Traces::Horodatage() + QLatin1Char(' ') + code +
              QStringLiteral(" référencé SEULEMENT dans l'ULMIX et autorisé au rangement"));
    return true;
}

// Looks in three places in turn: the product base by the code, the product base by the call code,
// then the reference base if one is set. Continue is returned only once entry 0 has a CIP and its
// dimensions passed the check.
IntroductionTampon::Suite IntroductionTampon::identifie(CodeBarreLu& lu, QString& code, qint32& allocation,
                                                         QString& resultat)
{
    Traductions& tr = station_.Traduction();
    BoiteEnAttenteTampon& t = station_.TabAttenteTampon[0];
    bool trouve = false;
    if (!chercheProduits(code, lu, allocation, resultat, trouve))
        return Suite::Fin;
    if (!trouve) {
        // The code read may be a product's call code; looked up once, so that a call code
        // naming a CIP the product base misses cannot send the lookup round again.
        const QString cip = station_.Codes().CipDepuisCodeAppel2(lu.CodeLu);
        if (!cip.isEmpty()) {
            // A call code carries no serial number, lot, price or expiry, so what decoding drew
            // from it is cleared before the second lookup copies lu into entry 0.
            lu.NumSerie.clear();
            lu.NumLot.clear();
            lu.Prix = 0;
            lu.TypeCode.clear();
            lu.DatePeremption = CodesBarres::DateSansPeremption();
            code = cip;
            if (!chercheProduits(code, lu, allocation, resultat, trouve))
                return Suite::Fin;
        }
    }
    if (t.Cip.isEmpty() && !station_.Params().CheminBaseReference.isEmpty()) {
        bool trouveReference = false;
        // A reference base that cannot be read counts as one without the product, so the entry
        // ends in the ordinary refusal for an unknown product.
        if (!chercheReference(code, lu, trouveReference))
            trouveReference = false;
        if (trouveReference) {
            allocation = -1;
            JoueSon(station_, Son::TrefInconnue);
            // Without the confirmation option the question is skipped and the product is created
            // at once.
            bool oui = true;
            if (station_.Options().Value(QStringLiteral("Chk_Confirm_Creat_New_Ref")))
                oui = station_.Operator().MsgBox(t.Libelle + QStringLiteral(" (") + code + QStringLiteral(") ") +
                                                     tr.Message(kMsgPasReference) + QStringLiteral("\r\n dimensions: l=") +
                                                     QString::number(t.Largeur) + QStringLiteral(" h=") +
                                                     QString::number(t.Hauteur) + QStringLiteral(" L=") +
                                                     QString::number(t.Longueur) + QStringLiteral("\r\n\r\n") +
                                                     tr.Message(kMsgCreerFiche),
                                                 MsgButtons::YesNo, MsgIcon::Critical, QString(),
                                                 1) == MsgAnswer::Yes;
            if (!oui) {
                trace(Traces::Horodatage() + QStringLiteral(" L'utilisateur REFUSE d'ajouter cette nouvelle référence ") +
                      code);
                // chercheReference has already filled entry 0, so it must be emptied when the
                // product is turned down. The result stays empty because the operator's own choice
                // is not an error.
                station_.InitListeAttente();
                resultat.clear();
                return Suite::Fin;
            }
            trace(Traces::Horodatage() + QStringLiteral(" L'utilisateur ACCEPTE d'ajouter cette nouvelle référence ") +
                  code);
            // The product gets its PRODUITS row before any box is placed; if that fails, it is
            // refused as unknown.
            if (!creeProduit(code)) {
                station_.InitListeAttente();
                panneaux_.AfficheMsgTampon(code + QLatin1Char(' ') + tr.Message(kMsgInconnu), PanneauxTampon::kRouge);
                resultat = kRefusInconnu;
                return Suite::Fin;
            }
        }
    }
    if (t.Cip.isEmpty()) {
        panneaux_.AfficheMsgTampon(code + QLatin1Char(' ') + tr.Message(kMsgInconnu), PanneauxTampon::kRouge);
        JoueSon(station_, Son::TrefInconnue);
        resultat = kRefusInconnu;
        return Suite::Fin;
    }

    QString message;
    // Checked before placing, which divides the free depth by the length of the box.
    if (!CodesBarres::ControleDimensions(t.Largeur, t.Hauteur, t.Longueur, message)) {
        const QString texte = code + QStringLiteral(" (") + t.Libelle.left(10).toLower() + QStringLiteral(") ") + message;
        panneaux_.AfficheMsgTampon(texte, PanneauxTampon::kRouge);
        trace(Traces::Horodatage() + QLatin1Char(' ') + texte);
        station_.InitListeAttente();
        // The sound depends on a word in the message of ControleDimensions, so rewording that
        // message would change the sound played.
        JoueSon(station_, message.contains(QLatin1String("INCOHERENTE")) ? Son::TDimensionIncoherente
                                                                           : Son::TmanqueDimension);
        resultat = QStringLiteral("Err: ") + message;
        return Suite::Fin;
    }
    return Suite::Continue;
}

QString IntroductionTampon::MotDePasseBaseReference()
{
    return platform::SettingsStore::GetSetting(kApplicationReglages, QStringLiteral("BASE"),
                                               QStringLiteral("MotDePasseBaseReference"));
}

// False means that the base could not be read, already traced; a product that is simply absent
// gives true with trouve false.
bool IntroductionTampon::chercheReference(const QString& code, const CodeBarreLu& lu, bool& trouve)
{
    trouve = false;
    const QString chemin = CheminLocal(station_.RepertoireBase, station_.Params().CheminBaseReference);
    platform::Database base;
    platform::DbError e = base.open(chemin, MotDePasseBaseReference());
    QList<QSqlRecord> lignes;
    if (e.ok())
        e = base.rows(QStringLiteral("SELECT * FROM produittramelix WHERE [cip ocp] = ? LIMIT 1"), {code}, lignes);
    // Closed before the error is tested, so both ways out leave no connection open; the rows are
    // already held in lignes.
    base.close();
    if (e.failed()) {
        // The path is shown, never the password.
        trace(Traces::Horodatage() + QStringLiteral(" base références ") + platform::ShownBaseText(chemin) +
              QStringLiteral(" inaccessible: ") +
              QString::number(e.number) + QLatin1Char(' ') + e.text);
        return false;
    }
    if (lignes.isEmpty())
        return true;
    trouve = true;
    const QSqlRecord& r = lignes[0];
    // Sizes are read as decimals and rounded, so 45.6 gives 46. An empty field gives 0 and is left
    // to the dimension check in identifie.
    const auto entier = [&](const char* champ) { return qRound(r.value(QLatin1String(champ)).toDouble()); };
    BoiteEnAttenteTampon& t = station_.TabAttenteTampon[0];
    t.CodePays = r.value(QStringLiteral("CodePays")).toString().trimmed();
    t.Cip2 = r.value(QStringLiteral("Cip2")).toString().trimmed();
    t.CodeAppel2 = r.value(QStringLiteral("CodeAppel2")).toString().trimmed();
    t.Cip = r.value(QStringLiteral("cip ocp")).toString();
    t.Libelle = r.value(QStringLiteral("libelle ocp")).toString();
    t.Largeur = entier("Largeur ocp");
    t.Longueur = entier("Longueur ocp");
    t.Hauteur = entier("Hauteur ocp");
    t.PoidsBoite = entier("poids ocp");
    DuCodeLu(t, lu);
    t.histodepl = QStringLiteral("BR");
    trace(Traces::Horodatage() + QLatin1Char(' ') + code +
          QStringLiteral(" *** pris dans la base références car pas référencé dans l'automate ***"));
    return true;
}

// Writes the product taken from the reference base into PRODUITS, using entry 0 as
// chercheReference left it. Returns false, with the error traced, if any step fails.
bool IntroductionTampon::creeProduit(const QString& code)
{
    BoiteEnAttenteTampon& t = station_.TabAttenteTampon[0];
    if (t.CodePays.isEmpty())
        t.CodePays = station_.Params().PaysClient;
    // Read once, so that the date and the time stored belong to the same moment even around
    // midnight.
    const QDateTime maintenant = QDateTime::currentDateTime();
    const QString jour = maintenant.date().toString(Qt::ISODate);
    // The product row and its journal entry go in together: if the journal fails, the commit is
    // skipped.
    platform::Transaction tr(station_.BaseDAO);
    platform::DbError e = tr.beginError();
    // aCharger is set to 1 and QmaxEtagereULMIX to -1, so the next scan finds the product in
    // chercheProduits, allowed for loading and with no limit of its own.
    if (e.ok())
        e = station_.BaseDAO.exec(
            QStringLiteral("INSERT INTO PRODUITS (CIP, LIBELLE, CodePays, Cip2, CodeAppel2, HautBoite, LargBoite, "
                           "LongBoite, PoidsBoite, ModeModif, DateCreation, DateModif, heureModif, autopt, "
                           "OrdreAutoMultigoulotte, FiltreReassort, aCharger, PRESENT, Commentaire, utiliseIR, "
                           "sensibiliteIR, NbEssaiMax, Mode, indexRot, FiltreInventaire, nligVreappro, "
                           "QmaxEtagereULMIX) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 'CréatULMIX', ?, ?, ?, 1, 1, '', 1, 1, "
                           "'', 1, 4, 2, 'PRE', 0, '', 0, -1)"),
            {code, t.Libelle.left(30), t.CodePays, t.Cip2, t.CodeAppel2, t.Hauteur, t.Largeur, t.Longueur,
             t.PoidsBoite, jour, jour, maintenant.time().toString(QStringLiteral("HH:mm:ss"))});
    Journaux journaux(station_);
    if (e.ok() && !journaux.NoteModifProduitsParams(QStringLiteral("ProdCREAT"), code,
                                                    QStringLiteral("Création Produit '") + t.Libelle + QLatin1Char('\''),
                                                    QString()))
        e = journaux.DerniereErreur;
    if (e.ok())
        e = tr.commit();
    if (e.failed()) {
        station_.Messages().TraceErreurBase(QStringLiteral("Ajout1ProdEnAttenteTampon"), e);
        return false;
    }
    return true;
}

// Common way out for a refusal: label, trace and sound, with the pending entries emptied. Boxes
// already given a chute are dropped too, which the refusals of the HOST rely on. Returning
// resultat lets a caller refuse and leave in one statement.
QString IntroductionTampon::refus(const QString& label, const QString& ligne, Son son, const QString& resultat)
{
    panneaux_.AfficheMsgTampon(label, PanneauxTampon::kRouge);
    trace(ligne);
    station_.InitListeAttente();
    JoueSon(station_, son);
    return resultat;
}

void IntroductionTampon::placeBoites(const QString& lieu, qint32 k, qint32 posX, qint32 posZ, qint32 face,
                                     qint32& reste)
{
    auto& tab = station_.TabAttenteTampon;
    // Pending boxes occupy entries 1 to NbBoitesAttente, hence the increment before the index is
    // used; the second test keeps that index within kMaxBoitesAttente.
    for (qint32 i = 0; i < k && station_.NbBoitesAttente < kMaxBoitesAttente; ++i) {
        ++station_.NbBoitesAttente;
        BoiteEnAttenteTampon& b = tab[static_cast<size_t>(station_.NbBoitesAttente)];
        // The whole of entry 0 is copied, with product, note, lot and expiry, and then only the
        // place is set. Whatever a box must carry therefore has to be in entry 0 before this runs.
        b = tab[0];
        b.Lieu = lieu;
        b.PosX = posX;
        b.PosZ = posZ;
        b.Face = face;
        --reste;
    }
    if (k > 0)
        station_.ListeGoulAttenteValidation += ElementGoulAttente(lieu, k);
}

// What the steps of one product's placing share: the product and how many boxes are asked,
// the machine's figures for it, and the boxes still without a chute.
struct IntroductionTampon::Placement {
    QString code;
    qint32 quantiteDemandee = 0;
    // Boxes the station may hold beyond the free places of the machine. It may start at -1 and is
    // a real figure once decideAllocation has run.
    qint32 allocation = 0;
    // The head of the label and of the trace lines: the code and the short label, and the
    // time the placing began.
    QString court;
    QString debut;
    QString h;
    qint32 libres = 0;
    qint32 capacite = 0;
    qint32 nbGoulottes = 0;
    qint32 face = 0;
    qint32 nbValides = 0;
    // Either empty or a marker added to the label texts; it plays no part in the computation.
    QString reserve;
    // The boxes the station takes, and those of them still without a chute.
    qint32 quantite = 0;
    qint32 reste = 0;
    qint32 maxGoul = 0;
    // The boxes left pending validation, as announced.
    qint32 nb = 0;
};

// Runs the steps in a fixed order, each reading what the earlier ones left in p: figures of the
// machine, limit, quantity, chutes, announcement, HOST. A non-empty text from a step is a refusal
// and ends the placing.
QString IntroductionTampon::place(const QString& code, qint32 quantiteDemandee, qint32 allocation)
{
    BoiteEnAttenteTampon& t = station_.TabAttenteTampon[0];
    Placement p;
    p.code = code;
    p.quantiteDemandee = quantiteDemandee;
    p.allocation = allocation;
    p.court = t.Libelle.left(10).toLower();
    p.debut = code + QStringLiteral(" (") + p.court + QStringLiteral(") ");
    p.h = Traces::Horodatage() + QLatin1Char(' ');

    calculePlacesAutomate(p);
    QString refuse = decideAllocation(p);
    if (!refuse.isEmpty())
        return refuse;
    TableBoites boites(station_);
    refuse = limiteQuantite(p, boites);
    if (!refuse.isEmpty())
        return refuse;
    // Set on entry 0 before the first placeBoites, or the copies would miss it.
    t.FgAutomate = p.nbGoulottes > 0;

    p.maxGoul = station_.Params().NbBoitesMaxGoulTampon;
    p.reste = p.quantite;
    // Chutes that already hold the product are topped up first, and empty ones are used only for
    // what remains.
    placeDansGoulottesDuProduit(p);
    if (p.reste > 0)
        placeDansGoulottesVides(p);

    // The HOST is asked only once at least one box is pending, because its request is built from
    // entry 1. The keypad and the LEDs wait for its answer, so a refused batch lights nothing.
    refuse = annonceAttente(p, boites);
    if (refuse.isEmpty() && station_.Options().Value(QStringLiteral("Chk_BLversHOST")))
        refuse = demandeHost(p);
    if (!refuse.isEmpty())
        return refuse;

    panneaux_.AfficheClavierTampon(true);
    leds_.AllumeGoulottesAttente();
    return QString();
}

void IntroductionTampon::calculePlacesAutomate(Placement& p)
{
    trace(p.h + QStringLiteral("calcul place dispo automate..."));
    PlacesAutomate places(station_);
    // These are passed to be filled in by the call. sommeStockMini starts at -1 so that a sum of 0
    // can be told from none; from 0 up the marker is added.
    qint32 stockAutomate = 0, capaciteValide = 0;
    qint32 sommeStockMini = -1;
    bool sousStockMini = false;
    p.libres = places.CalculPlacesDispoAutomate(p.code, stockAutomate, p.capacite, p.nbGoulottes, p.face, capaciteValide,
                                                p.nbValides, sousStockMini, sommeStockMini);
    p.reserve = sommeStockMini >= 0 ? QStringLiteral("{Réserve}") : QString();
}

// Replaces an allocation of -1 by a figure, and refuses a product whose chutes in the machine are
// all invalid when the option asks for it. A limit set on the product itself is kept, even 0.
QString IntroductionTampon::decideAllocation(Placement& p)
{
    OptionsModel& o = station_.Options();
    const auto refusAucuneValide = [&] {
        return refus(p.debut + station_.Traduction().Message(kMsgAucuneGoulotteValide),
                     p.h + p.debut + QStringLiteral("produit dans Automate mais NON CHARGEABLE par ULMIX"),
                     Son::TgoulotteAutomateNonValide, QStringLiteral("Err: Aucune Goulotte Automate Valide"));
    };
    const bool refusSansValide = o.Value(QStringLiteral("Chk_RefusRefAucuneGoulValide"));
    if (p.allocation == -1) {
        if (p.nbValides == 0 && p.nbGoulottes == 0) {
            // A product without any chute in the machine has only the station to go to, so it gets
            // a fixed 10.
            p.allocation = 10;
        } else {
            if (p.nbValides == 0 && refusSansValide)
                return refusAucuneValide();
            // Half the capacity in the machine, but at least 3: a capacity of 20 gives 10, one of
            // 4 gives 3. Without the option it is 0, so the station takes no more than the machine
            // can still receive.
            p.allocation = o.Value(QStringLiteral("Chk_AutoriseReserveBrelith"))
                               ? std::max<qint32>(3, ArrondiEntier(p.capacite / 2.0))
                               : 0;
        }
    } else if (p.nbGoulottes > 0 && p.nbValides == 0 && refusSansValide) {
        return refusAucuneValide();
    }
    return QString();
}

QString IntroductionTampon::limiteQuantite(Placement& p, TableBoites& boites)
{
    // As many as the station may hold beyond what the machine can still take.
    p.quantite = p.quantiteDemandee;
    // Lowers the quantity one by one until it fits. With 4 free places, an allocation of 3 and 5
    // boxes held, a request for 4 gives 9 > 7, then 8 > 7, then 7 <= 7, so 2 boxes are kept. It
    // refuses when even one box is too many.
    for (;;) {
        trace(p.h + QStringLiteral("calcul place ulmix..."));
        const qint32 tenues = boites.CompteBoites(QString(), QString(), p.code);
        if (tenues + p.quantite <= p.libres + p.allocation)
            return QString();
        if (p.quantite <= 1) {
            const QString a = QStringLiteral("(") + QString::number(p.allocation) + QStringLiteral(")");
            return refus(p.debut + station_.Traduction().Message(kMsgQmaxEtagere) + QLatin1Char(' ') + a +
                             QLatin1Char(' ') + p.reserve,
                         p.h + p.debut + QStringLiteral("QUANTITE MAXI POUR ETAGERE DEJA ATTEINTE ") + a,
                         Son::TquantiteMaxiEtagere, QStringLiteral("Err: Q max sur étagère atteint"));
        }
        --p.quantite;
    }
}

// Adds boxes to chutes of this station that already hold the product. A failed read is traced and
// finds no chute, which leaves the boxes to the search among empty ones.
void IntroductionTampon::placeDansGoulottesDuProduit(Placement& p)
{
    Traces& m = station_.Messages();
    auto& tab = station_.TabAttenteTampon;
    const BoiteEnAttenteTampon& t = tab[0];
    const QString& enCours = station_.LieuEnCoursGripper;
    RecherchePlace recherche(station_);

    trace(p.h + QStringLiteral("rech place dispo tampon ..."));
    QList<QSqlRecord> lignes;
    const platform::DbError e = station_.BaseDAO.rows(
        QStringLiteral("SELECT * FROM ULX_ListeProduits WHERE CodeChargeur = ? AND Zone = 'T' AND cip = ? "
                       "ORDER BY Lieu, PosY"),
        {station_.NumChargeur, p.code}, lignes);
    if (e.failed())
        m.TraceErreurBase(QStringLiteral("Ajout1ProdEnAttenteTampon"), e);
    QString precedent;
    for (const QSqlRecord& r : lignes) {
        if (p.reste <= 0)
            break;
        const QString lieu = r.value(QStringLiteral("Lieu")).toString();
        // The gripper is working in this chute, so nothing is added to it.
        if (lieu == enCours && !enCours.isEmpty())
            continue;
        if (!recherche.ControlePlaceSansErreur(lieu, 0, true)) {
            trace(Traces::Horodatage() + QLatin1Char(' ') + lieu + QStringLiteral(" emplacement non utilisable car en erreur"));
            continue;
        }
        const qint32 posY = r.value(QStringLiteral("PosY")).toInt();
        // Rows are sorted by PosY within a chute, so the first one has the smallest PosY, taken as
        // the free depth. The test on precedent ignores the further rows, whose PosY does not
        // measure free room.
        if (lieu != precedent && posY >= t.Longueur + kMargeGoulotte) {
            qint32 libre = posY - kMargeGoulotte;
            QVariant n;
            const platform::DbError ec = station_.BaseDAO.value(
                QStringLiteral("SELECT count(cip) FROM ULX_ListeProduits WHERE CodeChargeur = ? AND Zone = 'T' AND Lieu = ?"),
                {station_.NumChargeur, lieu}, n);
            if (ec.failed())
                m.TraceErreurBase(QStringLiteral("Ajout1ProdEnAttenteTampon"), ec);
            qint32 dedans = n.toInt();
            // Boxes still pending for this chute are added to the count read from the table, and
            // their lengths are taken off the free depth.
            for (qint32 i = 1; i <= station_.NbBoitesAttente; ++i)
                if (tab[static_cast<size_t>(i)].Lieu == lieu) {
                    ++dedans;
                    libre -= tab[static_cast<size_t>(i)].Longueur;
                }
            if (libre >= t.Longueur && t.Longueur > 0) {
                // For a PosY of 250 and boxes 60 long, libre is 220 and 220 / 60 gives 3. With 2
                // boxes inside and a maximum of 4, the limit below cuts that to 2.
                qint32 k = std::min(p.reste, libre / t.Longueur);
                // A chute already over its maximum takes none, never a negative count.
                if (dedans + k > p.maxGoul)
                    k = std::max<qint32>(0, p.maxGoul - dedans);
                placeBoites(lieu, k, r.value(QStringLiteral("PosX")).toInt(), r.value(QStringLiteral("PosZ")).toInt(),
                            r.value(QStringLiteral("Face")).toInt(), p.reste);
            }
        }
        precedent = lieu;
        OperationsStock::TraiteEvenements();
    }
}

// Looks for empty chutes large enough for the box. They come narrowest first, which keeps the wide
// ones for wider products.
void IntroductionTampon::placeDansGoulottesVides(Placement& p)
{
    const BoiteEnAttenteTampon& t = station_.TabAttenteTampon[0];
    const QString& enCours = station_.LieuEnCoursGripper;
    RecherchePlace recherche(station_);
    // Appended after the last sort key, DESC reverses only CodeGoulotte; width, plateau order and
    // height still sort upwards.
    const QString sens =
        station_.Options().Value(QStringLiteral("Chk_Sens_Intro_ZoneTampon")) ? QStringLiteral(" DESC") : QString();
    QList<QSqlRecord> lignes;
    const platform::DbError e = station_.BaseDAO.rows(
        QStringLiteral("SELECT g.CodeGoulotte, g.PosX, g.PosZ, m.Profondeur, m.Face, l.cip "
                       "FROM ((ULX_DescGoulottes g INNER JOIN ULX_DescMeubles m "
                       "ON substr(g.CodeGoulotte, 1, 1) = m.NomMeuble) "
                       "LEFT JOIN ULX_ListeProduits l ON g.CodeGoulotte = l.Lieu) "
                       "INNER JOIN ULX_DescPlateaux p ON substr(g.CodeGoulotte, 1, 3) = p.CodePlateau "
                       "WHERE g.Largeur >= ? AND g.Hauteur > ? AND m.typeMeuble = 'T' AND m.CodeChargeur = ? "
                       "ORDER BY g.Largeur, p.OrdrePlateau, g.Hauteur, g.CodeGoulotte") +
            sens,
        {t.Largeur + 5, t.Hauteur, station_.NumChargeur}, lignes);
    if (e.failed())
        station_.Messages().TraceErreurBase(QStringLiteral("Ajout1ProdEnAttenteTampon"), e);
    for (const QSqlRecord& r : lignes) {
        if (p.reste <= 0)
            break;
        const QString lieu = r.value(QStringLiteral("CodeGoulotte")).toString();
        const qint32 profondeur = r.value(QStringLiteral("Profondeur")).toInt();
        // A cip on the joined row means that the chute holds a box. The test on the length also
        // protects the division below from zero.
        if (lieu.size() != 5 || lieu == enCours || t.Longueur > profondeur - kMargeGoulotte || t.Longueur <= 0 ||
            !r.value(QStringLiteral("cip")).toString().isEmpty())
            continue;
        if (!recherche.ControlePlaceSansErreur(lieu, 0, true)) {
            trace(Traces::Horodatage() + QLatin1Char(' ') + lieu + QStringLiteral(" emplacement non utilisable car en erreur"));
            continue;
        }
        // A depth of 600 and boxes 60 long give (600 - 30) / 60 = 9, then cut to the maximum per
        // chute.
        qint32 k = std::min((profondeur - kMargeGoulotte) / t.Longueur, p.maxGoul);
        // Only the first chute of a batch may be left partly filled; a further one is opened only
        // if the remaining boxes fill it. With 8 boxes and room for 5 per chute, the first takes
        // 5, the other 3 get none, and 5 are announced out of 8.
        if (station_.NbBoitesAttente == 0)
            k = std::min(k, p.reste);
        else if (p.reste < k)
            k = 0;
        // Ends the whole search and not just this chute.
        if (k <= 0)
            break;
        placeBoites(lieu, k, r.value(QStringLiteral("PosX")).toInt(), r.value(QStringLiteral("PosZ")).toInt(),
                    r.value(QStringLiteral("Face")).toInt(), p.reste);
        OperationsStock::TraiteEvenements();
    }
}

// Refuses when no box found a chute; otherwise shows, sounds and traces the batch that waits for
// validation. It also sets QteSaisie, which the HOST steps use afterwards.
QString IntroductionTampon::annonceAttente(Placement& p, TableBoites& boites)
{
    Traces& m = station_.Messages();
    Traductions& tr = station_.Traduction();
    const BoiteEnAttenteTampon& t = station_.TabAttenteTampon[0];
    p.nb = station_.NbBoitesAttente;
    const qint32 nb = p.nb;
    if (nb <= 0)
        return refus(p.debut + tr.Message(kMsgPasDePlace),
                     p.h + p.debut + QStringLiteral("PAS DE PLACE POUR CE PRODUIT DANS LA ZONE DE CHARGEMENT"),
                     Son::TplusPlaceDansTampon,
                     QStringLiteral("Err: PLUS DE PLACE POUR CE PRODUIT DANS LA ZONE DE CHARGEMENT"));
    // The quantity asked and not the one placed: the difference is what may go to the external
    // reserve.
    station_.QteSaisie = p.quantiteDemandee;
    QString tag;
    if (p.nbGoulottes == 0) {
        tag = QStringLiteral("[Ulmix seule]");
    } else {
        // Free places in the machine less this product's boxes already in the loading zone, never
        // below 0: 4 places and 6 boxes show 0.
        const qint32 dispo = std::max<qint32>(0, p.libres - boites.CompteBoites(QStringLiteral("T"), QString(), p.code));
        tag = QStringLiteral("[dispoA=") + QString::number(dispo) + QStringLiteral(" F") + QString::number(p.face) +
              QLatin1Char(']');
    }
    tag += p.reserve;
    // A batch smaller than asked is shown in magenta with its own sound, so the operator sees that
    // some boxes are left over.
    const bool toutes = nb >= p.quantiteDemandee;
    panneaux_.AfficheMsgTampon(QString::number(nb) + QLatin1Char(' ') + tr.Message(kMsgBoitesEn) + QLatin1Char(' ') +
                                   station_.ListeGoulAttenteValidation + QLatin1Char('\r') + t.Cip + QLatin1Char(' ') +
                                   t.Libelle.left(20).toLower() + QLatin1Char(' ') + tag + QLatin1Char(' ') +
                                   tr.Message(kMsgEnAttente),
                               toutes ? PanneauxTampon::kJaune : PanneauxTampon::kMagenta);
    JoueSon(station_, !toutes     ? Son::TQuantiteModifiee
                      : nb == 1   ? Son::TPoserLaBoiteSurEtagere
                                  : Son::TPoserLesBoitesSurEtagere);
    m.AfficheMessage(p.h + station_.ListeGoulAttenteValidation + QLatin1Char(' ') + QString::number(nb) +
                         QStringLiteral("x ") + t.Cip + QLatin1Char(' ') + t.Libelle.left(20) +
                         QStringLiteral(" EN ATTENTE DE VALIDATION...  "),
                     kTagT);
    m.AfficheMessageSuite(QStringLiteral(" DateP=") + Date(t.DatePeremption), kTagT);
    // The key is hidden for each new batch, with its active state kept; demandeHost shows it again
    // if boxes are left over.
    panneaux_.AfficheToucheReserve(false, panneaux_.ToucheReserveActive());
    return QString();
}

// Asks the HOST to agree to the boxes placed. A missing answer or a refusal goes through refus,
// which empties the batch, so the operator has nothing left to validate.
QString IntroductionTampon::demandeHost(const Placement& p)
{
    Traductions& tr = station_.Traduction();
    const qint32 nb = p.nb;
    station_.QteAccepteeHost = nb;
    if (nb < p.quantiteDemandee && station_.Options().Value(QStringLiteral("Chk_AutoriseReserveExterne"))) {
        JoueSon(station_, Son::TQQteRestanteEnReserveExterne);
        // The tag holds the key's legend without any quantity. Starting from it keeps a second
        // batch from adding its "(Qr= ...)" to the one before. With 8 asked and 5 placed, the key
        // ends in "(Qr= 3)".
        QString tagTouche = panneaux_.ToucheReserveTag();
        if (tagTouche.isEmpty())
            tagTouche = panneaux_.ToucheReserveLegende();
        panneaux_.LegendeToucheReserve(tagTouche + QStringLiteral(" (Qr= ") + QString::number(station_.QteSaisie - nb) +
                                           QLatin1Char(')'),
                                       tagTouche);
        panneaux_.AfficheToucheReserve(true, true);
    }
    const QChar dixieme = demandeRangementHost(station_.QteAccepteeHost, kTagT);
    if (dixieme == QLatin1Char('X'))
        return refus(p.debut + tr.Message(kMsgHostMuet),
                     Traces::Horodatage() + QLatin1Char(' ') + p.code + QLatin1Char(' ') + p.court +
                         QStringLiteral(" pas de réponse du HOST sur demande de rangement"),
                     Son::ThostNoReponse, QStringLiteral("Err: Pas de reponse du HOST sur demande de rangement"));
    // '5', '4' and '1' are the refusals, and '5' has a sound of its own; 'X' above is handled as
    // no answer.
    if (dixieme == QLatin1Char('5') || dixieme == QLatin1Char('4') || dixieme == QLatin1Char('1'))
        return refus(p.debut + tr.Message(kMsgHostRefus),
                     Traces::Horodatage() + QLatin1Char(' ') + p.code + QLatin1Char(' ') + p.court +
                         QStringLiteral(" ne doit etre stocker dans l'automate (de la part du HOST)"),
                     dixieme == QLatin1Char('5') ? Son::ThostArticlePourFrigo : Son::ThostArticlePasAStocker,
                     QStringLiteral("Err: ne doit etre stocker dans l'automate (de la part du HOST)"));
    return QString();
}

void IntroductionTampon::RazDizainesClavierTampon()
{
    panneaux_.SelectionneDizaine(0);
}

void IntroductionTampon::Txt_CodeCipAintroduire_Entree(const QString& texte)
{
    (void)Ajout1ProdEnAttenteTampon(texte);
}

void IntroductionTampon::Bt_KeyTampon_Click(int index)
{
    const int touche = panneaux_.DizaineSelectionnee();
    // Tens keys 10 to 14 stand for 10 to 50: key 12 gives (12 - 9) * 10 = 30, and tapping 3 next
    // enters 33. Without a selected key the digit counts alone.
    const int dizaine = touche ? (touche - 9) * 10 : 0;
    QString valeur;
    if (index >= 0 && index <= 9) {
        valeur = QString::number(dizaine + index);
    } else if (index >= 10 && index <= 14) {
        // The former tens key is released first, so a second choice replaces the first instead of
        // adding to it. No value is entered yet.
        RazDizainesClavierTampon();
        panneaux_.SelectionneDizaine(index);
    } else if (index == 15) {
        valeur = kCodeAnnule;
    } else if (index == 16) {
        valeur = kCodeValide;
    } else if (index == PanneauxTampon::kToucheReserve) {
        // Leaves valeur empty, so this key enters nothing and keeps the selected tens.
        reserveExterne();
    }
    if (!valeur.isEmpty()) {
        RazDizainesClavierTampon();
        station_.Messages().AfficheMessage(Traces::Horodatage() + QStringLiteral(" valeur taper au clavier virtuel: ") +
                                               valeur,
                                           QString());
        (void)Ajout1ProdEnAttenteTampon(valeur);
    }
    panneaux_.RendFocusSaisieCode();
}

// Sends the request and returns the tenth character of the reply, on which both callers decide. It
// reads entry 1, so at least one box must be pending.
QChar IntroductionTampon::demandeRangementHost(qint32 quantite, const QString& tag)
{
    Traces& m = station_.Messages();
    const auto& tab = station_.TabAttenteTampon;
    // For 3 boxes the text is "SD", the CIP, "@+3@", the code read, "@" and the note number.
    const QString demande = QStringLiteral("SD") + tab[1].Cip + QStringLiteral("@+") + QString::number(quantite) +
                            QLatin1Char('@') + tab[1].ComplInfo + QLatin1Char('@') + bons_.NumBL();
    m.AfficheMessage(Traces::Horodatage() + QStringLiteral(" demande autorisation rgt sur HOST: ") + demande, tag);
    const QString reponse = station_.Freres().EnvoiMessageBrecom(demande, kDelaiHost);
    m.AfficheMessage(Traces::Horodatage() + QStringLiteral(" réponse autorisation rgt: ") + reponse, tag);
    // A reply shorter than ten characters gives a null character instead of a read past its end.
    return reponse.size() >= 10 ? reponse[9] : QChar();
}

// Asks the HOST again, this time for the whole quantity typed, so that the boxes without a chute
// can go to the external reserve. Unlike in demandeHost, a refusal only sounds and traces: the
// boxes already placed stay pending.
void IntroductionTampon::reserveExterne()
{
    Traces& m = station_.Messages();
    auto& tab = station_.TabAttenteTampon;
    const qint32 nb = station_.NbBoitesAttente;
    m.AfficheMessage(Traces::Horodatage() + QStringLiteral(" Autorise réserve externe= ") +
                         QString::number(station_.QteAccepteeHost - nb) + QStringLiteral("   Qhost= ") +
                         QString::number(station_.QteAccepteeHost) + QStringLiteral("   QaPoser= ") + QString::number(nb),
                     QString());
    // The placement's request with the whole quantity asked.
    const QChar dixieme = demandeRangementHost(station_.QteSaisie, QString());
    if (dixieme != QLatin1Char('5') && dixieme != QLatin1Char('4') && dixieme != QLatin1Char('1') &&
        dixieme != QLatin1Char('X')) {
        // With 8 asked and 5 placed, the label gains "QréserveExt=3 Qhost=8". The key stays as
        // visible as it was but becomes inactive, since the full quantity is now agreed.
        station_.QteAccepteeHost = station_.QteSaisie;
        panneaux_.AfficheToucheReserve(panneaux_.ToucheReserveVisible(), false);
        panneaux_.AfficheMsgTampon(panneaux_.MsgTampon() + QStringLiteral(" QréserveExt=") +
                                       QString::number(station_.QteAccepteeHost - nb) + QStringLiteral(" Qhost=") +
                                       QString::number(station_.QteAccepteeHost),
                                   panneaux_.CouleurMsgTampon());
        return;
    }
    m.AfficheMessage(Traces::Horodatage() + QLatin1Char(' ') + tab[1].Cip + QLatin1Char(' ') +
                         tab[0].Libelle.left(10).toLower() +
                         QStringLiteral(" pas de réponse du HOST ou ne doit pas etre stocker sur demande modif Quantité"),
                     QString());
    JoueSon(station_, Son::ThostArticlePasAStocker);
}
