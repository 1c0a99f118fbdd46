/*
 * Runs the technician's learning session from one button. The click handler claims the
 * long-function slot and obtains any confirmation, then Execute reads the ticked steps, asks what
 * to learn, loads the station's cabinets and calls up to four steps in a fixed order. They share
 * one Choix, whose continuer flag, lowered by an error or a stop, keeps the later steps from
 * starting. The recognition work sits behind the functions of Etapes, which answer kOk or an error
 * text to display. The lasers are switched off after each measuring step and again at the end of
 * the run.
 */
#include "station/learning/ApprentissageGeometrie.h"

#include "platform/settings/SettingsStore.h"
#include "station/core/FormatsEdition.h"
#include "station/core/Sounds.h"
#include "station/core/Station.h"
#include "station/core/TextHelpers.h"
#include "station/learning/CarteLasers.h"
#include "station/learning/GeometrieMeubles.h"
#include "station/learning/ReconnaissanceGoulottes.h"
#include "station/learning/Troncons.h"
#include "station/stock/OperationsStock.h"

#include <QSqlRecord>

#include <cmath>
#include <optional>

namespace {

// Replaces the answer "*". Choisi looks for a cabinet's name inside the selection, so a
// one-character name is picked when it figures in this string.
const QString kTousMeubles = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ123456789");

// A number typed by the technician, rounded to a whole one (halves to the even neighbour);
// nothing when the text is no number.
std::optional<qint32> Nombre(const QString& texte)
{
    bool ok = false;
    const double v = texte.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return EntierArrondi(v);
}

} // namespace

QString LigneRefusGripper()
{
    // The text begins with a space because it is appended directly to the time stamp.
    return QStringLiteral(" fonction impossible à démarrer car une fonction Gripper est en "
                          "cours *-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*");
}

// Only reads the flag and reserves nothing, so a caller must give up on true, and on false still
// has its own claim to make.
bool RefuseSiFonctionGripperEnCours(Station& station)
{
    if (!station.FonctionGripperEnCours)
        return false;
    station.Messages().AfficheMessage(Traces::Horodatage() + LigneRefusGripper());
    (void)JoueSon(station, Son::bonjour_wav);
    return true;
}

// The functions hold references, so both objects must outlive the returned Etapes and whatever
// copy of it is kept. The entries are matched to the fields of Etapes by position. Since bool and
// qint32 convert into each other, swapping the second and fourth would still compile, and would
// send a resume number where a delete flag is expected.
ApprentissageGeometrie::Etapes ApprentissageGeometrie::EtapesDe(GeometrieMeubles& geometrie,
                                                               ReconnaissanceGoulottes& goulottes)
{
    return {[&geometrie](const QString& meuble, bool eteindre) { return geometrie.RechCoinsMeuble(meuble, eteindre); },
            [&geometrie](const QString& meuble, qint32 reprise, bool eteindre) {
                return geometrie.ReconnaissancePlateauxMeuble(meuble, reprise, eteindre);
            },
            [&geometrie](const QString& meuble, qint32 offset) { return geometrie.CreationCanauxMeuble(meuble, offset); },
            [&goulottes](const QString& plateau, bool supprimer, bool eteindre) {
                return goulottes.ReconnaissanceGoulottesPlateau(plateau, supprimer, eteindre);
            }};
}

void ApprentissageGeometrie::Bt_Exec_Reconnaissance_Click()
{
    Traces& m = station_.Messages();
    m.AfficheMessage(QStringLiteral("clear"));
    station_.ArretDemande = false;
    // A click that lands inside a wait of the cycle, of a move or of another laser function
    // would interleave its exchanges on the laser and XZ ports with theirs.
    const std::optional<FonctionsEnCours::Garde> fonction = station_.Fonctions().Demarre(
        FonctionLongue::Laser, {QStringLiteral("apprentissage"), LigneRefusGripper(), {}, true});
    // Empty means refused. Otherwise the guard stays in this local until the method returns, which
    // keeps the slot claimed during the confirmation and the whole run.
    if (!fonction)
        return;
    // Asked with the slot already claimed, so no function that the claim excludes can start while
    // the question waits. A refusal returns and the guard's destruction ends the claim.
    if (!station_.ConfirmeRedemarrageApresArretUrgence(QStringLiteral("apprentissage")))
        return;
    Execute();
}

struct ApprentissageGeometrie::Meuble {
    QString nom;
    QString type;
};

// What the run goes through: the steps ticked, the cabinets (by their letters) or the range of
// machine trays named, and whether the run still goes on.
struct ApprentissageGeometrie::Choix {
    bool coins = false;
    bool plateaux = false;
    bool reprise = false;
    bool canaux = false;
    bool goulottes = false;
    QString selection;
    QString plateauMin;
    QString plateauMax;
    bool supprimerAvant = false;
    // This station's cabinets, in name order; a cabinet is chosen by its letter.
    QList<Meuble> meubles;
    // Lowered by a failed reading, a step's error, a stop request or a missing offset. Execute
    // tests it before each step; a step that merely ends its own loop leaves it true.
    bool continuer = true;

    // Case-insensitive search of the name in the typed letters: "ABD" picks cabinet "b" but not
    // "C". The empty name is excluded first because contains finds an empty string in every text.
    // With a tray range the selection is empty and no cabinet is chosen.
    bool Choisi(const QString& nom) const { return !nom.isEmpty() && selection.contains(nom, Qt::CaseInsensitive); }
};

void ApprentissageGeometrie::Execute()
{
    Traces& m = station_.Messages();
    OptionsModel& options = station_.Options();
    Choix choix;
    choix.coins = options.Value(QStringLiteral("Chk_Reco_X_meubles"));
    choix.plateaux = options.Value(QStringLiteral("Chk_Reco_XZ_plateaux"));
    choix.reprise = options.Value(QStringLiteral("Chk_ReprisePlateauEnZ"));
    choix.canaux = options.Value(QStringLiteral("Chk_Reco_Creat_goul_Tampon"));
    choix.goulottes = options.Value(QStringLiteral("Chk_Reco_X_Goul_Automate"));

    // An abandoned question returns before any step has run, so there is neither a laser to switch
    // off nor a closing line to show.
    if (!DemandeSelection(choix))
        return;
    choix.continuer = LitMeubles(choix);
    if (choix.continuer && choix.coins)
        RechercheCoins(choix);
    if (choix.continuer && choix.plateaux)
        RecherchePlateaux(choix);
    if (choix.continuer && choix.canaux)
        CreationCanaux(choix);
    if (choix.continuer && choix.goulottes)
        RechercheGoulottes(choix);

    // Reached also when an error or a stop cut the run short, so the lasers do not depend on how
    // the last step ended.
    LasersEteints();
    m.AfficheMessage(QStringLiteral("Fin apprentissage"));
}

void ApprentissageGeometrie::Ligne(const QString& texte)
{
    station_.Messages().AfficheMessage(Traces::Horodatage() + texte);
}

void ApprentissageGeometrie::LasersEteints()
{
    (void)lasers_.CommandeLaser(0, QStringLiteral("OFF"));
}

bool ApprentissageGeometrie::DemandeSelection(Choix& choix)
{
    OperatorInterface& op = station_.Operator();
    const QString questionMeubles =
        QStringLiteral("Nom du ou des meubles à reconnaitre (* pour tous les meubles OU plusieurs lettres à suivre)");
    if (choix.goulottes) {
        // A tray range is offered only when the machine's chutes are the sole step ticked, because
        // the other steps work on whole cabinets.
        if (!choix.coins && !choix.plateaux && !choix.canaux) {
            const QString r = op.InputBox(QStringLiteral("Nom du plateau mini (MRR) à apprendre OU nom du/des meubles "
                                                         "(* pour tous)"))
                                  .toUpper();
            if (r.isEmpty())
                return false;
            bool numero = false;
            (void)r.mid(1, 2).toDouble(&numero);
            // Three characters whose last two read as a number name a tray: "M05" opens a range,
            // while "ABD", "A1" and "*" are taken as cabinets.
            if (r.size() == 3 && numero) {
                choix.plateauMin = r;
                // The lower bound is proposed as the upper one, so accepting it learns that single
                // tray.
                choix.plateauMax =
                    op.InputBox(QStringLiteral("nom du plateau Maxi à apprendre (MRR)"), QString(), choix.plateauMin)
                        .toUpper();
                if (choix.plateauMax.size() != 3)
                    return false;
            } else {
                choix.selection = r;
            }
        } else {
            choix.selection = op.InputBox(questionMeubles).toUpper();
            if (choix.selection.isEmpty())
                return false;
        }
        const MsgAnswer a =
            op.MsgBox(QStringLiteral("Voulez-vous supprimer toutes les goulottes avant l'apprentissage des goulottes "
                                     "automate"),
                      MsgButtons::YesNoCancel);
        // Cancel ends the run before anything is touched, whereas No only keeps the existing
        // chutes. The answer is passed on with each machine tray.
        if (a == MsgAnswer::Cancel)
            return false;
        choix.supprimerAvant = a == MsgAnswer::Yes;
    } else {
        choix.selection = op.InputBox(questionMeubles).toUpper();
        if (choix.selection.isEmpty())
            return false;
    }
    // Done after all the branches, so the star works for both wordings of the question. A tray
    // range leaves the selection empty and is not affected.
    if (choix.selection == QLatin1String("*"))
        choix.selection = kTousMeubles;
    return true;
}

bool ApprentissageGeometrie::LitMeubles(Choix& choix)
{
    QList<QSqlRecord> lignes;
    const platform::DbError e = station_.BaseDAO.rows(QStringLiteral("SELECT NomMeuble, typeMeuble FROM ULX_DescMeubles "
                                                                     "WHERE CodeChargeur = ? ORDER BY NomMeuble"),
                                                      {station_.NumChargeur}, lignes);
    // The type is upper-cased here once, which lets CreationCanaux compare it with "T" directly.
    for (const QSqlRecord& r : lignes)
        choix.meubles.push_back({NzTexte(r.value(0)), NzTexte(r.value(1)).toUpper()});
    if (e.failed())
        station_.Messages().AfficheMessage(TexteErreurBase(e, kFamilleGeometrie));
    return e.ok();
}

// Steps 1 and 2 go through the chosen cabinets alike: an error ends the run, the operator's
// cancel too, between two cabinets; a step may also end its own loop only.
void ApprentissageGeometrie::ParMeuble(Choix& choix, const std::function<Suite(const Meuble&)>& etape)
{
    for (const Meuble& meuble : choix.meubles) {
        if (choix.Choisi(meuble.nom)) {
            const Suite s = etape(meuble);
            // Only an error stops the later steps. FinEtape leaves the loop too, but without
            // touching continuer.
            if (s == Suite::Erreur)
                choix.continuer = false;
            if (s != Suite::Continue)
                break;
        }
        // Tested after each cabinet, chosen or not. The cabinet in hand is therefore finished
        // before a stop takes effect, unless its own step gives up sooner.
        if (station_.ArretDemande) {
            choix.continuer = false;
            break;
        }
    }
}

ApprentissageGeometrie::Suite ApprentissageGeometrie::ResultatEtape(const QString& r)
{
    // The steps report by text: anything other than kOk is an error message, shown as it is.
    if (r == kOk)
        return Suite::Continue;
    station_.Messages().AfficheMessage(r);
    return Suite::Erreur;
}

void ApprentissageGeometrie::RechercheCoins(Choix& choix)
{
    ParMeuble(choix, [&](const Meuble& meuble) {
        Ligne(QStringLiteral(" ---  recherche positions poteaux sur meuble: ") + meuble.nom);
        return ResultatEtape(etapes_.RechCoinsMeuble(meuble.nom, true));
    });
    // Each cabinet's search is already asked to switch its laser off; this repeats it for the
    // whole step, including when an error or a stop left the loop early.
    LasersEteints();
    station_.Messages().AfficheMessage(QStringLiteral("FIN DE RECHERCHE POSITION INITIALE DES MEUBLES"));
}

void ApprentissageGeometrie::RecherchePlateaux(Choix& choix)
{
    OperatorInterface& op = station_.Operator();
    ParMeuble(choix, [&](const Meuble& meuble) {
        Ligne(QStringLiteral(" ---  recherche positions plateaux sur meuble: ") + meuble.nom);
        qint32 repriseApres = 0;
        if (choix.reprise) {
            const QString r = op.InputBox(QStringLiteral("Reprendre la reconnaissance vertical du meuble ") + meuble.nom +
                                              QStringLiteral(" après quel n° de plateau (ou étagère)"),
                                          QString(), QStringLiteral("0"));
            // No answer ends this step; the later steps still run.
            if (r.isEmpty())
                return Suite::FinEtape;
            // An answer that is no number counts as 0, the value proposed: "12" resumes after 12,
            // "abc" after 0.
            repriseApres = Nombre(r).value_or(0);
        }
        return ResultatEtape(etapes_.ReconnaissancePlateauxMeuble(meuble.nom, repriseApres, true));
    });
    LasersEteints();
    station_.Messages().AfficheMessage(QStringLiteral("FIN DE RECHERCHE POSITION INITIALE DES PLATEAUX"));
}

void ApprentissageGeometrie::CreationCanaux(Choix& choix)
{
    const QString& app = kApplicationReglages;
    const QString section = QStringLiteral("PARAMETRES");
    const QString cle = QStringLiteral("OffsetXEtgZoneChg");
    // The offset kept from the last run is proposed, or 0 when none was saved. A cancelled or
    // unreadable answer gives no offset below.
    const QString r = station_.Operator().InputBox(
        QStringLiteral("Offset X de décalage pour toutes les Etagères de la zone de chargement (valeur en mm "
                       "positive s'il faut décaler les goulottes vers l'opposé du zéro mécanique)"),
        QString(), platform::SettingsStore::GetSetting(app, section, cle, QStringLiteral("0")));
    const std::optional<qint32> offset = Nombre(r);
    // Without an offset neither the chutes of the loading zone nor those of the machine
    // are learnt.
    choix.continuer = offset.has_value();
    if (!offset)
        return;
    // A failed save is only reported: the typed offset still serves for this run, but will not be
    // the one proposed next time.
    if (!platform::SettingsStore::SaveSetting(app, section, cle, QString::number(*offset)))
        Ligne(QStringLiteral(" offset non mémorisé dans les réglages (") + cle + QLatin1Char(')'));
    Ligne(QStringLiteral(" Offset X de décalage des plateaux Tampon = ") + QString::number(*offset) +
          QStringLiteral(" mm"));
    // Does not go through ParMeuble: cabinets of another type are passed over, and a result other
    // than kOk does not stop the next cabinet. CreationCanauxMeuble traces its database errors
    // itself.
    for (const Meuble& meuble : choix.meubles) {
        if (!choix.Choisi(meuble.nom) || meuble.type != QLatin1String("T"))
            continue;
        Ligne(QStringLiteral(" ---  création des canaux pour Zone de chargement: ") + meuble.nom);
        (void)etapes_.CreationCanauxMeuble(meuble.nom, *offset);
    }
    station_.Messages().AfficheMessage(QStringLiteral("FIN CREATION des canaux de la zone de chargement"));
}

void ApprentissageGeometrie::RechercheGoulottes(const Choix& choix)
{
    Traces& m = station_.Messages();
    QList<QSqlRecord> lignes;
    // Trays are tied to their cabinet by the first character of their code. Only the type "A"
    // cabinets of this station's loader are taken, and the code order is the order of learning.
    const platform::DbError e =
        station_.BaseDAO.rows(QStringLiteral("SELECT p.CodePlateau FROM ULX_DescMeubles m JOIN ULX_DescPlateaux p "
                                             "ON m.NomMeuble = substr(p.CodePlateau, 1, 1) "
                                             "WHERE upper(m.typeMeuble) = 'A' AND m.CodeChargeur = ? ORDER BY p.CodePlateau"),
                              {station_.NumChargeur}, lignes);
    if (e.failed())
        m.AfficheMessage(TexteErreurBase(e, kFamilleGeometrie));
    for (const QSqlRecord& r : lignes) {
        const QString code = NzTexte(r.value(0));
        const QString haut = code.toUpper();
        // Without a range the tray's first letter decides. With one, codes are compared as text,
        // both bounds included: "M02" to "M10" takes M02, M05 and M10, and a range may run on into
        // the next cabinet.
        const bool traite = choix.plateauMin.isEmpty() ? choix.Choisi(code.left(1))
                                                       : haut >= choix.plateauMin && haut <= choix.plateauMax;
        if (traite) {
            Ligne(QStringLiteral(" ---  recherche positions goulottes sur plateau: ") + code);
            // The last argument leaves the laser on between trays; the call after the loop
            // switches it off, whether the trays ran out, an error occurred or a stop was asked.
            const QString resultat = etapes_.ReconnaissanceGoulottesPlateau(code, choix.supprimerAvant, false);
            if (resultat != kOk) {
                m.AfficheMessage(QStringLiteral("ABANDON sur erreur: ") + resultat);
                break;
            }
        }
        if (station_.ArretDemande)
            break;
    }
    LasersEteints();
    m.AfficheMessage(QStringLiteral("FIN RECONNAISSANCE goulottes automate"));
}
