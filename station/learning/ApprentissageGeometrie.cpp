#include "station/learning/ApprentissageGeometrie.h"

#include "platform/settings/SettingsStore.h"
#include "station/core/Sounds.h"
#include "station/core/Station.h"
#include "station/core/TextHelpers.h"
#include "station/learning/CarteLasers.h"
#include "station/learning/GeometrieMeubles.h"
#include "station/learning/ReconnaissanceGoulottes.h"
#include "station/learning/Troncons.h"
#include "station/stock/OperationsStock.h"

#include <QSqlRecord>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace {

const QString kTousMeubles = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ123456789");

// A number typed by the technician, rounded to a whole one (halves to the even neighbour);
// nothing when the text is no number.
std::optional<qint32> Nombre(const QString& texte)
{
    bool ok = false;
    const double v = texte.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return static_cast<qint32>(std::clamp<double>(std::nearbyint(v), std::numeric_limits<qint32>::min(),
                                                  std::numeric_limits<qint32>::max()));
}

struct Meuble {
    QString nom;
    QString type;
};

} // namespace

QString LigneRefusGripper()
{
    return QStringLiteral(" fonction impossible à démarrer car une fonction Gripper est en "
                          "cours *-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*");
}

bool RefuseSiFonctionGripperEnCours(Station& station)
{
    if (!station.FonctionGripperEnCours)
        return false;
    station.Messages().AfficheMessage(Traces::Horodatage() + LigneRefusGripper());
    (void)JoueSon(station, Son::bonjour_wav);
    return true;
}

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
    if (!fonction)
        return;
    if (!station_.ConfirmeRedemarrageApresArretUrgence(QStringLiteral("apprentissage")))
        return;
    Execute();
}

void ApprentissageGeometrie::Execute()
{
    Traces& m = station_.Messages();
    OperatorInterface& op = station_.Operator();
    OptionsModel& options = station_.Options();
    platform::Database& db = station_.BaseDAO;
    const auto ligne = [&m](const QString& texte) { m.AfficheMessage(Traces::Horodatage() + texte); };

    const bool coins = options.Value(QStringLiteral("Chk_Reco_X_meubles"));
    const bool plateaux = options.Value(QStringLiteral("Chk_Reco_XZ_plateaux"));
    const bool reprise = options.Value(QStringLiteral("Chk_ReprisePlateauEnZ"));
    const bool canaux = options.Value(QStringLiteral("Chk_Reco_Creat_goul_Tampon"));
    const bool goulottes = options.Value(QStringLiteral("Chk_Reco_X_Goul_Automate"));

    const QString questionMeubles =
        QStringLiteral("Nom du ou des meubles à reconnaitre (* pour tous les meubles OU plusieurs lettres à suivre)");
    QString selection;
    QString plateauMin;
    QString plateauMax;
    bool supprimerAvant = false;
    if (goulottes) {
        if (!coins && !plateaux && !canaux) {
            const QString r = op.InputBox(QStringLiteral("Nom du plateau mini (MRR) à apprendre OU nom du/des meubles "
                                                         "(* pour tous)"))
                                  .toUpper();
            if (r.isEmpty())
                return;
            bool numero = false;
            (void)r.mid(1, 2).toDouble(&numero);
            if (r.size() == 3 && numero) {
                plateauMin = r;
                plateauMax = op.InputBox(QStringLiteral("nom du plateau Maxi à apprendre (MRR)"), QString(), plateauMin)
                                 .toUpper();
                if (plateauMax.size() != 3)
                    return;
            } else {
                selection = r;
            }
        } else {
            selection = op.InputBox(questionMeubles).toUpper();
            if (selection.isEmpty())
                return;
        }
        const MsgAnswer a =
            op.MsgBox(QStringLiteral("Voulez-vous supprimer toutes les goulottes avant l'apprentissage des goulottes "
                                     "automate"),
                      MsgButtons::YesNoCancel);
        if (a == MsgAnswer::Cancel)
            return;
        supprimerAvant = a == MsgAnswer::Yes;
    } else {
        selection = op.InputBox(questionMeubles).toUpper();
        if (selection.isEmpty())
            return;
    }
    if (selection == QLatin1String("*"))
        selection = kTousMeubles;

    // This station's cabinets, in name order; a cabinet is chosen by its letter.
    QList<Meuble> meubles;
    QList<QSqlRecord> lignes;
    platform::DbError e = db.rows(QStringLiteral("SELECT NomMeuble, typeMeuble FROM ULX_DescMeubles "
                                                 "WHERE CodeChargeur = ? ORDER BY NomMeuble"),
                                  {station_.NumChargeur}, lignes);
    for (const QSqlRecord& r : lignes)
        meubles.push_back({NzTexte(r.value(0)), NzTexte(r.value(1)).toUpper()});
    const auto choisi = [&selection](const QString& nom) {
        return !nom.isEmpty() && selection.contains(nom, Qt::CaseInsensitive);
    };
    const auto lasersEteints = [this] { (void)lasers_.CommandeLaser(0, QStringLiteral("OFF")); };

    bool continuer = e.ok();
    if (e.failed())
        m.AfficheMessage(TexteErreurBase(e, kFamilleGeometrie));

    // Steps 1 and 2 go through the chosen cabinets alike: an error ends the run, the
    // operator's cancel too, between two cabinets; a step may also end its own loop only.
    enum class Suite { Continue, Erreur, FinEtape };
    const auto parMeuble = [&](const std::function<Suite(const Meuble&)>& etape) {
        for (const Meuble& meuble : meubles) {
            if (choisi(meuble.nom)) {
                const Suite s = etape(meuble);
                if (s == Suite::Erreur)
                    continuer = false;
                if (s != Suite::Continue)
                    break;
            }
            if (station_.ArretDemande) {
                continuer = false;
                break;
            }
        }
    };
    const auto resultat = [&m](const QString& r) {
        if (r == kOk)
            return Suite::Continue;
        m.AfficheMessage(r);
        return Suite::Erreur;
    };

    if (continuer && coins) {
        parMeuble([&](const Meuble& meuble) {
            ligne(QStringLiteral(" ---  recherche positions poteaux sur meuble: ") + meuble.nom);
            return resultat(etapes_.RechCoinsMeuble(meuble.nom, true));
        });
        lasersEteints();
        m.AfficheMessage(QStringLiteral("FIN DE RECHERCHE POSITION INITIALE DES MEUBLES"));
    }

    if (continuer && plateaux) {
        parMeuble([&](const Meuble& meuble) {
            ligne(QStringLiteral(" ---  recherche positions plateaux sur meuble: ") + meuble.nom);
            qint32 repriseApres = 0;
            if (reprise) {
                const QString r = op.InputBox(QStringLiteral("Reprendre la reconnaissance vertical du meuble ") +
                                                  meuble.nom + QStringLiteral(" après quel n° de plateau (ou étagère)"),
                                              QString(), QStringLiteral("0"));
                // No answer ends this step; the later steps still run.
                if (r.isEmpty())
                    return Suite::FinEtape;
                repriseApres = Nombre(r).value_or(0);
            }
            return resultat(etapes_.ReconnaissancePlateauxMeuble(meuble.nom, repriseApres, true));
        });
        lasersEteints();
        m.AfficheMessage(QStringLiteral("FIN DE RECHERCHE POSITION INITIALE DES PLATEAUX"));
    }

    if (continuer && canaux) {
        const QString& app = kApplicationReglages;
        const QString section = QStringLiteral("PARAMETRES");
        const QString cle = QStringLiteral("OffsetXEtgZoneChg");
        const QString r = op.InputBox(
            QStringLiteral("Offset X de décalage pour toutes les Etagères de la zone de chargement (valeur en mm "
                           "positive s'il faut décaler les goulottes vers l'opposé du zéro mécanique)"),
            QString(), platform::SettingsStore::GetSetting(app, section, cle, QStringLiteral("0")));
        const std::optional<qint32> offset = Nombre(r);
        // Without an offset neither the chutes of the loading zone nor those of the machine
        // are learnt.
        continuer = offset.has_value();
        if (offset) {
            if (!platform::SettingsStore::SaveSetting(app, section, cle, QString::number(*offset)))
                ligne(QStringLiteral(" offset non mémorisé dans les réglages (") + cle + QLatin1Char(')'));
            ligne(QStringLiteral(" Offset X de décalage des plateaux Tampon = ") + QString::number(*offset) +
                  QStringLiteral(" mm"));
            for (const Meuble& meuble : meubles) {
                if (!choisi(meuble.nom) || meuble.type != QLatin1String("T"))
                    continue;
                ligne(QStringLiteral(" ---  création des canaux pour Zone de chargement: ") + meuble.nom);
                (void)etapes_.CreationCanauxMeuble(meuble.nom, *offset);
            }
            m.AfficheMessage(QStringLiteral("FIN CREATION des canaux de la zone de chargement"));
        }
    }

    if (continuer && goulottes) {
        lignes.clear();
        e = db.rows(QStringLiteral("SELECT p.CodePlateau FROM ULX_DescMeubles m JOIN ULX_DescPlateaux p "
                                   "ON m.NomMeuble = substr(p.CodePlateau, 1, 1) "
                                   "WHERE upper(m.typeMeuble) = 'A' AND m.CodeChargeur = ? ORDER BY p.CodePlateau"),
                    {station_.NumChargeur}, lignes);
        if (e.failed())
            m.AfficheMessage(TexteErreurBase(e, kFamilleGeometrie));
        for (const QSqlRecord& r : lignes) {
            const QString code = NzTexte(r.value(0));
            const QString haut = code.toUpper();
            const bool traite = plateauMin.isEmpty() ? choisi(code.left(1))
                                                     : haut >= plateauMin && haut <= plateauMax;
            if (traite) {
                ligne(QStringLiteral(" ---  recherche positions goulottes sur plateau: ") + code);
                const QString resultat = etapes_.ReconnaissanceGoulottesPlateau(code, supprimerAvant, false);
                if (resultat != kOk) {
                    m.AfficheMessage(QStringLiteral("ABANDON sur erreur: ") + resultat);
                    break;
                }
            }
            if (station_.ArretDemande)
                break;
        }
        lasersEteints();
        m.AfficheMessage(QStringLiteral("FIN RECONNAISSANCE goulottes automate"));
    }

    lasersEteints();
    m.AfficheMessage(QStringLiteral("Fin apprentissage"));
}
