#include "station/boxes/RangementGripper.h"

#include "gripper/records/OperationRecords.h"
#include "station/boxes/ManipulationBoites.h"
#include "station/boxes/MouvementsEnCours.h"
#include "station/core/Station.h"
#include "station/core/TextHelpers.h"
#include "station/motion/Robot.h"
#include "station/stock/FacesZones.h"
#include "station/stock/OperationsStock.h"

#include <QDateTime>
#include <QSqlRecord>

#include <algorithm>
#include <cstdlib>

namespace {

const QString kR05 = QStringLiteral("Err:R05-defaut Vidage Complet de la poubelle");
const QString kR07 = QStringLiteral("Err:R07-defaut après le PUTE (boite coincée)");
const QString kR20 = QStringLiteral("Avt:R20-defaut inventaire");
const QString kR21 = QStringLiteral("Avt:R21-goulotte pleine");
const QString kR22 = QStringLiteral("Avt:R22-gripper vide");
const QString kR23 = QStringLiteral("Avt:R23-goulotte/boite dimension incorrecte");
const QString kR99 = QStringLiteral("Err:R99-RgGpp inconnu");

bool Commence(const QString& destination, char lettre) { return destination.startsWith(QLatin1Char(lettre)); }

} // namespace

// The working state of one call.
struct RangementGripper::Appel {
    qint32 face = 0;
    bool deuxFaces = false; // the group could also leave by the other face
    qint32 nmax = 0;
    qint32 n = 0;
    bool arrete = false; // the grouping ended on a box that stays aboard
    qint32 longueurTotale = 0;
    std::vector<BoiteARanger> groupe;
    QString lieu, zone;
    qint32 x = 0, z = 0;
    qint32 largeurGoulotte = 0, numPosAuto = 0;
    bool supprime = false; // the stored rows go: the station keeps no rows there
    bool avecGoulottes = false, placePourMoins = false;
    GoulottesAutomate::Avertissements avt;
    QString resultat;
    // The put's record, deleted with the rows it writes.
    qint64 mouvement = 0;
    // The records of GETs answered unsure that took the group's boxes: the put's sure measure
    // settles them, and they go with the rows it writes.
    QMap<qint64, Mouvement> getsIncertains;
};

RangementGripper::RangementGripper(Robot& robot, ManipulationBoites& boites)
    : SuiviErreurBase(QStringLiteral("R")), robot_(robot), boites_(boites), station_(robot.station),
      Message(station_.Messages(), kTagRangement, AfficheurMessages::Heure::Avant), goulottes_(robot, boites),
      places_(robot.station)
{
}

qint32 RangementGripper::NbMaxParPut() const
{
    // "0" or a text without a number would put nothing: a put takes one box at least.
    return std::max(1, station_.Options().LimiteGripper(QStringLiteral("Txt_NbBMaxParPUTGripper")));
}

QString RangementGripper::Range1BoiteDuGripper(QString& destination, QString& exclus, const QString& lieuEvite)
{
    DerniereErreur = {};
    // An unusable gripper library ends the program; the put below would fail as well.
    (void)robot_.Gripper.VideBufferReceptionGripper();
    station_.Ports().VideBuffer(CommandesXZ::PortXZ);
    station_.Ports().VideBuffer(CommandesXZ::PortLasers);
    Appel a;
    const QString resultat = range(destination, exclus, lieuEvite, a);
    robot_.Gripper.AfficheContenuGripper();
    if (a.zone == QStringLiteral("T"))
        station_.AfficheContenuTampon();
    return resultat;
}

QString RangementGripper::RangeToutLeGripper(const QString& destination, const QString& exclus,
                                             const TourRangement& tour)
{
    return RangeToutLeGripper(
        [&] {
            QString d = destination, e = exclus;
            return Range1BoiteDuGripper(d, e);
        },
        tour);
}

QString RangementGripper::RangeToutLeGripper(const std::function<QString()>& range1, const TourRangement& tour)
{
    for (;;) {
        if (tour.Continue && !tour.Continue())
            return {};
        const QString reponse = range1();
        if (tour.TraceReponses && station_.Options().TraceDetaillee())
            station_.Messages().AfficheMessage(QStringLiteral("reponse du rangement: ") + reponse, QString());
        if (tour.Reponse)
            tour.Reponse(reponse);
        if (reponse != kOk)
            return reponse;
    }
}

QString RangementGripper::range(QString& destination, const QString& exclus, const QString& lieuEvite, Appel& a)
{
    for (;;) {
        a.nmax = NbMaxParPut();
        if (!ChoisitFace(destination, a))
            return a.resultat;
        for (;;) {
            if (!FormeGroupe(destination, a))
                return a.resultat;
            const BoiteARanger& b1 = a.groupe.front();
            bool trouve = false;

            // A chute of the dispensing machine.
            if (destination.isEmpty() || destination == QStringLiteral("A")) {
                GoulottesAutomate::GoulotteChoisie choisie;
                QString arret;
                trouve = goulottes_.RechGoulotteAutomate(a.n, a.groupe, a.face, choisie, a.avecGoulottes,
                                                         a.placePourMoins, a.avt, arret);
                if (!arret.isEmpty()) {
                    if (goulottes_.DerniereErreur.failed())
                        DerniereErreur = goulottes_.DerniereErreur;
                    return GoulottesAutomate::ResultatArret(arret);
                }
                if (trouve) {
                    a.zone = QStringLiteral("A");
                    a.lieu = choisie.Lieu;
                    a.x = choisie.X;
                    a.z = choisie.Z;
                    a.largeurGoulotte = choisie.Largeur;
                    a.numPosAuto = choisie.NumPosAuto;
                    a.supprime = true;
                }
            }
            if (!trouve && a.avecGoulottes) {
                Message(QLatin1Char(' ') + TexteEntier(a.n) + QLatin1Char('x') + b1.Cip +
                        QStringLiteral(" ce produit n'a pas pu etre ranger dans l'automate"));
                if (a.placePourMoins && a.nmax > 1 && a.n > 1) {
                    --a.nmax;
                    Message(QStringLiteral(" Essaye avec une boite de moins ... max=") + TexteEntier(a.nmax));
                    continue;
                }
            }

            // A shelf place or a chute of the loading zone.
            if (!trouve) {
                trouve = places_.RechPlaceRangement(destination, a.n, a.groupe, a.face, exclus, a.lieu, a.zone, a.x,
                                                    a.z, true, lieuEvite);
                if (places_.DerniereErreur.failed())
                    return ResultatEchec(places_.DerniereErreur);
            }

            if (!trouve && Commence(destination, 'J')) {
                a.x = a.z = 0;
                a.zone.clear();
                Message.Suite(QStringLiteral(" Dépose cette boite dans la zone d'éjection... "));
                bool existe = false;
                if (!PositionSpeciale(QStringLiteral("%-EJEC-%"), true, a, existe))
                    return a.resultat;
                if (existe && a.x != 0 && a.z != 0) {
                    station_.Messages().AfficheMessage(a.lieu, kTagRangement);
                    trouve = true;
                    a.numPosAuto = 0;
                    a.supprime = true;
                } else {
                    station_.Operator().MsgBox(
                        QStringLiteral("Vous devez obligatoirement déclarer une goulotte d'éjection pour la face ") +
                        TexteEntier(a.face) + QStringLiteral(" sous la forme: meuble-EJEC-xx"));
                }
            }

            if (!trouve) {
                if (a.nmax > 1 && a.n > 1) {
                    --a.nmax;
                    continue;
                }
                if (destination != QStringLiteral("P") && a.deuxFaces) {
                    a.nmax = NbMaxParPut();
                    a.deuxFaces = false;
                    a.face = a.face == 1 ? 2 : 1;
                    Message(QStringLiteral(" Impossible de ranger ce produit sur cette face, essaye par l'autre face "
                                           "du gripper (") +
                            TexteEntier(a.face) + QLatin1Char(')'));
                    continue;
                }
                if (destination.isEmpty()) {
                    Message(QStringLiteral(" Plus de place dans les étagères/automate pour ce produit ") + b1.Cip);
                    bool longue = false;
                    if (!HistoriqueLong(b1.Index, longue))
                        return ResultatEchec(DerniereErreur);
                    if (!longue) {
                        Message(QStringLiteral(" repose la boite sur la zone de chargement"));
                        destination = QStringLiteral("T");
                        break;
                    }
                    station_.AjoutErreur(b1.Index, b1.Cip, QStringLiteral("POUB"), 0, QStringLiteral("RGT"), 0,
                                         QStringLiteral("Avt: ") + station_.Traduction().Message(39));
                }

                // The bin, whatever its face: the put then uses the bin's face.
                a.x = a.z = 0;
                a.zone.clear();
                a.lieu.clear();
                Message.Suite(QStringLiteral(" Dépose cette boite dans la poubelle: "));
                bool existe = false;
                if (!PositionSpeciale(QStringLiteral("%-POUB-%"), false, a, existe))
                    return a.resultat;
                station_.Messages().AfficheMessage(a.lieu + QStringLiteral(" face = ") + TexteEntier(a.face), kTagRangement);
                // A bin whose cabinet has no gripper face counts as none: the whole gripper is emptied.
                if (a.x == 0 || a.z == 0 || !FaceGripper(a.face)) {
                    Message(QStringLiteral(" il n' a pas de POUBELLE déclarée pour la face : ") + TexteEntier(a.face));
                    QString poubelle;
                    if (boites_.VideGripperDansPoubelle(true, poubelle) != kOk)
                        return kR05;
                    return a.avt.DefautDimension ? kR23
                           : a.avt.Pleine        ? kR21
                           : a.avt.DefautInventaire ? kR20
                                                    : kR99;
                }
                a.numPosAuto = 0;
                a.supprime = true;
            }

            // A PUTE puts one box, or a group that is all there is of the product at that end.
            if ((a.zone == QStringLiteral("E") || a.zone == QStringLiteral("T")) && a.n >= 2 && a.arrete) {
                Message(QStringLiteral(" pour un PUTE on doit faire la séparation boite/boite"));
                a.nmax = 1;
                continue;
            }
            return Pose(a);
        }
    }
}

bool RangementGripper::ChoisitFace(const QString& destination, Appel& a)
{
    const platform::Database& db = station_.BaseDAO;
    a.face = 0;
    a.deuxFaces = false;
    QList<QSqlRecord> lignes;
    if (Echec(db.rows(QStringLiteral("SELECT Cip, Largeur, PosY, Face FROM ULX_ListeProduits "
                                     "WHERE CodeChargeur = ? AND Zone = 'G' ORDER BY Largeur DESC, PosY, \"index\""),
                      {station_.NumChargeur}, lignes))) {
        a.resultat = ResultatEchec(DerniereErreur);
        return false;
    }
    if (!lignes.isEmpty()) {
        // The widest box leaves first: the face is the one it stands nearest to, unless
        // every box is as wide (or there is one box).
        const QSqlRecord& premiere = lignes.front();
        const QSqlRecord& derniere = lignes.back();
        const qint32 wmax = Entier(premiere.value(1));
        const qint32 y1 = Entier(premiere.value(2));
        const qint32 y = Entier(derniere.value(2));
        const qint32 faceLigne = Entier(derniere.value(3));
        if (y != y1 && Entier(derniere.value(1)) < wmax) {
            a.face = y > y1 ? 1 : 2;
        } else {
            a.deuxFaces = true;
            // A face the gripper has no geometry for is no face.
            a.face = FaceGripper(faceLigne) ? faceLigne : 0;
        }
        if (a.deuxFaces) {
            QList<QSqlRecord> goulottes;
            if (Echec(db.rows(QStringLiteral("SELECT m.Face FROM (PRODUITS p INNER JOIN posauto a ON p.CIP = a.CIP) "
                                             "INNER JOIN ULX_DescMeubles m ON a.Meuble = m.NomMeuble "
                                             "WHERE p.CIP = ? AND m.typeMeuble = 'A' AND p.PRESENT <> 0 "
                                             "AND p.aCharger <> 0 AND m.CodeChargeur = ? "
                                             "ORDER BY a.Stock, a.ORDRE, a.nPosAuto LIMIT 1"),
                              {NzTexte(premiere.value(0)), station_.NumChargeur}, goulottes))) {
                a.resultat = ResultatEchec(DerniereErreur);
                return false;
            }
            if (!goulottes.isEmpty() && FaceGripper(Entier(goulottes.front().value(0))))
                a.face = Entier(goulottes.front().value(0));
            if (a.face == 0) {
                FacesZones faces(station_);
                a.face = faces.FaceZoneChargement();
                if (faces.DerniereErreur.failed()) {
                    a.resultat = ResultatEchec(faces.DerniereErreur);
                    return false;
                }
            }
        }
    }
    if (a.face == 0) {
        a.resultat = kR22;
        return false;
    }
    if (Commence(destination, 'T')) {
        FacesZones faces(station_);
        const qint32 face = faces.FaceZoneChargement();
        if (faces.DerniereErreur.failed()) {
            a.resultat = ResultatEchec(faces.DerniereErreur);
            return false;
        }
        // Without a loading zone of a known face the boxes' own face stays: its search finds
        // nothing and the group ends in a bin.
        if (face != 0)
            a.face = face;
    }
    Message.Suite(QStringLiteral(" vide gripper par la face = ") + TexteEntier(a.face));
    station_.Messages().AfficheMessage(a.deuxFaces ? QStringLiteral("  (avec possibilité de vider par l'autre face)")
                                                   : QString(),
                                       kTagRangement);
    return true;
}

bool RangementGripper::FormeGroupe(const QString& destination, Appel& a)
{
    QList<QSqlRecord> lignes;
    if (Echec(station_.BaseDAO.rows(QStringLiteral("SELECT \"index\", Cip, Longueur, Largeur, Hauteur, PosY "
                                                   "FROM ULX_ListeProduits WHERE CodeChargeur = ? AND Zone = 'G' ") +
                                        (a.face == 1 ? QStringLiteral("ORDER BY PosY, \"index\"")
                                                     : QStringLiteral("ORDER BY PosY DESC, \"index\" DESC")),
                                    {station_.NumChargeur}, lignes))) {
        a.resultat = ResultatEchec(DerniereErreur);
        return false;
    }
    a.groupe.clear();
    a.n = 0;
    a.arrete = false;
    const bool separe = Commence(destination, 'E') || Commence(destination, 'T') ||
                        station_.Options().Value(QStringLiteral("Chk_UsePUTA3"));
    for (const QSqlRecord& r : lignes) {
        const QString cip = NzTexte(r.value(1));
        if (a.n < a.nmax && (a.n == 0 || cip == a.groupe.back().Cip)) {
            a.groupe.push_back({cip, Entier(r.value(0)), Entier(r.value(2)), Entier(r.value(3)), Entier(r.value(4)), 0,
                                Entier(r.value(5)), 0});
            ++a.n;
            continue;
        }
        a.arrete = true;
        if (separe) {
            // A box less than 10 mm narrower than the group would leave with it.
            if (a.groupe.front().Largeur - Entier(r.value(3)) < 10)
                a.n = 1;
            else
                a.nmax = a.n;
        }
        break;
    }
    if (a.n == 0) {
        a.resultat = kR22;
        return false;
    }
    a.groupe.resize(static_cast<std::size_t>(a.n));
    a.longueurTotale = a.n * a.groupe.front().Longueur;
    a.nmax = std::min(a.nmax, a.n);
    a.lieu.clear();
    a.zone.clear();
    a.x = a.z = 0;
    a.largeurGoulotte = 0;
    a.numPosAuto = 0;
    a.supprime = false;
    return true;
}

bool RangementGripper::PositionSpeciale(const QString& motif, bool memeFace, Appel& a, bool& trouvee)
{
    trouvee = false;
    QList<QSqlRecord> lignes;
    if (Echec(station_.BaseDAO.rows(
            QStringLiteral("SELECT g.CodeGoulotte, g.PosX, g.PosZ, m.typeMeuble, m.Face "
                           "FROM ULX_DescGoulottes g INNER JOIN ULX_DescMeubles m "
                           "ON substr(g.CodeGoulotte, 1, 1) = m.NomMeuble "
                           "WHERE m.CodeChargeur = ? AND g.CodeGoulotte LIKE ? ORDER BY g.CodeGoulotte"),
            {station_.NumChargeur, motif}, lignes))) {
        a.resultat = ResultatEchec(DerniereErreur);
        return false;
    }
    for (const QSqlRecord& r : lignes) {
        const qint32 face = Entier(r.value(4));
        if (memeFace && face != a.face)
            continue;
        a.lieu = NzTexte(r.value(0));
        a.x = Entier(r.value(1));
        a.z = Entier(r.value(2));
        a.zone = NzTexte(r.value(3));
        a.face = face;
        for (BoiteARanger& b : a.groupe)
            b.PosYRangement = 0;
        trouvee = true;
        break;
    }
    return true;
}

bool RangementGripper::HistoriqueLong(qint32 index, bool& longue)
{
    QVariant histo;
    if (Echec(station_.BaseDAO.value(QStringLiteral("SELECT histodepl FROM ULX_ListeProduits WHERE \"index\" = ?"),
                                     {index}, histo)))
        return false;
    longue = NzTexte(histo).size() > 30;
    return true;
}

QString RangementGripper::Pose(Appel& a)
{
    const BoiteARanger& b1 = a.groupe.front();
    const ParamGripper& g = station_.Params().TabGripper[static_cast<std::size_t>(a.face)];
    const bool pute = a.zone == QStringLiteral("E") || a.zone == QStringLiteral("T");
    const QString mot = pute ? QStringLiteral("PUTE") : QStringLiteral("PUTA");
    const qint32 zEnvoye = a.z + (pute ? g.OffsetZputE : g.OffsetZputA);
    const double deltaL = pute ? b1.PosYRangement + b1.Longueur + g.DistDoigtEtagere - 5
                               : g.DistDoigtEtagere - g.DistDoigtGoulottePUTA;
    // Into a chute the clamp opens to the chute's width, kept within W + 4 .. W + 8.
    const double deltaW = pute ? b1.Largeur + 5 : std::min(std::max(a.largeurGoulotte, b1.Largeur + 4), b1.Largeur + 8);

    station_.LieuEnCoursGripper = a.lieu;
    const QString reponse = robot_.Depl.demDeplXZ(a.x, zEnvoye, QStringLiteral("Depl.Normal"));
    if (reponse != kOk)
        return QStringLiteral("Err:R01-") + reponse;

    // The put is recorded before it is sent: a station that does not see its end settles it
    // from what the gripper then holds.
    MouvementsEnCours mouvements(station_);
    Mouvement mouvement;
    mouvement.Commande = mot;
    mouvement.Supprime = a.supprime;
    mouvement.NumPosAuto = a.zone == QStringLiteral("A") ? a.numPosAuto : 0;
    for (const BoiteARanger& b : a.groupe)
        mouvement.Boites << BoiteEnMouvement{b.Index, b.Longueur, a.zone, a.lieu, a.face, a.x, a.z, b.PosYRangement,
                                             SuffixeHistoriquePose(b.Appelant2)};
    a.mouvement = mouvements.Note(mouvement);
    if (a.mouvement == 0)
        return ResultatEchec(mouvements.DerniereErreur);
    QList<qint32> index;
    QStringList boites;
    for (const BoiteARanger& b : a.groupe) {
        index << b.Index;
        boites << TexteEntier(b.Index);
    }
    if (!mouvements.GetsIncertains(index, a.getsIncertains)) {
        mouvements.Abandonne(a.mouvement);
        return ResultatEchec(mouvements.DerniereErreur);
    }

    qint32 status = 0, premier = 0, second = 0, troisieme = 0;
    const LienGripper::SuiviEnvoi suivi = mouvements.SuiviEnvoi(a.mouvement);
    const bool reussi = robot_.Gripper.CdeGripper(b1.Cip, b1.Longueur, b1.Largeur, b1.Hauteur, mot, deltaL, deltaW, a.n,
                                                  a.face, status, premier, second, troisieme, &suivi);
    if (!reussi && robot_.Gripper.MesureIncertaine()) {
        // The put's move ran to its end: boxes surely aboard are put. Its boxes are off the belt
        // whichever way (put, or never aboard), so their rows go where the put leaves them, as an
        // undecided put's do, and the boxes left aboard stay theirs: nothing is binned for an
        // unsure measure. After a GET that was unsure too, no measure can tell any more whether
        // they were ever taken.
        const QString pourquoi = QStringLiteral(" ") + mot + QStringLiteral(": mesure du gripper incertaine (status=") +
                                 TexteEntier(status) + QStringLiteral("), boite(s) ") + boites.join(QStringLiteral(", "));
        if (a.getsIncertains.isEmpty()) {
            Message(pourquoi + QStringLiteral(" tenue(s) pour posée(s) en ") + a.lieu);
        } else {
            const BoiteEnMouvement& origine = a.getsIncertains.first().Boites.front();
            Message(pourquoi + QStringLiteral(" après un GET incertain, à vérifier: posée(s) en ") + a.lieu +
                    QStringLiteral(" ou jamais prise(s) en ") + origine.Lieu + QLatin1Char('-') + TexteEntier(origine.PosX));
        }
        status = gripper::GripperResult::OK;
    } else if (!reussi) {
        if (!robot_.Gripper.FinNonVue())
            mouvements.Abandonne(a.mouvement);
        // Not sent: the base refused what the command reads or notes first.
        if (robot_.Gripper.ErreurLectureBoites().failed())
            return ResultatEchec(robot_.Gripper.ErreurLectureBoites());
        const bool sansBoite =
            status == gripper::GripperResult::PUT_NOPACK_LS || status == gripper::GripperResult::PUT_NOPACK_MU;
        if (sansBoite && !a.getsIncertains.isEmpty()) {
            // A sure look found nothing to put: the unsure GET took nothing, its boxes never left
            // their places.
            if (!mouvements.RemetEnPlace(a.getsIncertains))
                return ResultatEchec(mouvements.DerniereErreur);
            const BoiteEnMouvement& origine = a.getsIncertains.first().Boites.front();
            Message(QStringLiteral(" ") + mot + QStringLiteral(": aucune boite à poser (status=") + TexteEntier(status) +
                    QStringLiteral("): le GET incertain n'avait rien pris, boite(s) ") + boites.join(QStringLiteral(", ")) +
                    QStringLiteral(" remise(s) en ") + origine.Lieu + QLatin1Char('-') + TexteEntier(origine.PosX));
            robot_.Gripper.AfficheContenuGripper();
        }
        station_.AjoutErreur(b1.Index, b1.Cip, a.lieu, a.x, mot, status,
                             QStringLiteral("Err: Gripper (") + mot + QLatin1Char(')'));
        return GoulottesAutomate::R02(status);
    }
    if (status != gripper::GripperResult::OK && status != gripper::GripperResult::PUT_NOPACK_GRAB)
        mouvements.Abandonne(a.mouvement);
    if (status == gripper::GripperResult::PUT_SEPARATION_ERROR) {
        Message(QStringLiteral(" Err: Une boite à dépasser le capteur arrière lors de la séparation des boites sur le "
                               "gripper"));
        QString poubelle;
        return boites_.VideGripperDansPoubelle(true, poubelle) == kOk ? kR22 : GoulottesAutomate::R02(status);
    }
    if (status != gripper::GripperResult::OK && status != gripper::GripperResult::PUT_NOPACK_GRAB)
        return GoulottesAutomate::R02(status);

    // The boxes have left the gripper whatever the rows say next. A refusal may pass (the base
    // busy for a moment): said, then written once more, and once written it is no error of
    // this storing: a device fault after it must not pass for a database one. A second one
    // leaves the rows out of step with the boxes: the place and the boxes to check are said
    // before the error goes up.
    qint32 ancien = 0;
    if (!EcritRangement(a, ancien)) {
        station_.Messages().TraceErreurBase(QStringLiteral("Range1BoiteDuGripper"), DerniereErreur);
        DerniereErreur = {};
        if (!EcritRangement(a, ancien)) {
            // The record stays: the boxes' place is written once the base answers again.
            QStringList boites;
            for (const BoiteARanger& b : a.groupe)
                boites << TexteEntier(b.Index);
            Message(QStringLiteral(" Err: base non mise à jour après le ") + mot + QStringLiteral(", à vérifier: ") +
                    a.lieu + QStringLiteral(" boite(s) ") + boites.join(QStringLiteral(", ")) +
                    QStringLiteral(" (la base les voit sur le gripper)"));
            return ResultatEchec(DerniereErreur);
        }
    }
    if (a.supprime)
        for (const BoiteARanger& b : a.groupe)
            Message(QStringLiteral(" - supprime le produit ") + b.Cip + QStringLiteral(" (") + TexteEntier(b.Index) +
                    QStringLiteral(") de la base ULMIX"));

    if (a.zone == QStringLiteral("A"))
        return goulottes_.ControleBoucheGoulotte(a.n, a.groupe, a.face, a.lieu, deltaW, ancien, status);
    if (pute && station_.Options().Value(QStringLiteral("Chk_ChechAferPUTE"))) {
        if (!robot_.Gripper.CdeGripper(b1.Cip, b1.Longueur, b1.Largeur, b1.Hauteur, QStringLiteral("CHECK"),
                                       g.DistDoigtEtagere - g.DistDoigtGoulottePUTA, deltaW, a.n, a.face, status, premier,
                                       second, troisieme))
            return GoulottesAutomate::R02(status);
        if (status == gripper::GripperResult::SLOT_NOT_EMPTY)
            return kR07;
    }
    return kOk;
}

bool RangementGripper::EcritRangement(const Appel& a, qint32& ancien)
{
    platform::Database& db = station_.BaseDAO;
    const ParamGripper& g = station_.Params().TabGripper[static_cast<std::size_t>(a.face)];
    const QString maintenant = platform::SqlDateTime(QDateTime::currentDateTime());
    // The stored rows, the boxes left aboard and the chute's stock move together or not at all.
    platform::Transaction t(db);
    if (Echec(t.beginError()))
        return false;
    for (const BoiteARanger& b : a.groupe) {
        QList<QSqlRecord> lignes;
        if (Echec(db.rows(QStringLiteral("SELECT histodepl FROM ULX_ListeProduits WHERE \"index\" = ?"), {b.Index},
                          lignes)))
            return false;
        if (lignes.isEmpty())
            continue;
        if (Echec(db.exec(QStringLiteral("UPDATE ULX_ListeProduits SET histodepl = ?, Zone = ?, Face = ?, Lieu = ?, "
                                         "PosX = ?, PosZ = ?, PosY = ?, DateModif = ?, usermodif = 'gripperP' "
                                         "WHERE \"index\" = ?"),
                          {HistoriqueApresPose(NzTexte(lignes.front().value(0)), b.Appelant2), a.zone, a.face, a.lieu, a.x, a.z,
                           b.PosYRangement, maintenant, b.Index})))
            return false;
        if (a.supprime &&
            Echec(db.exec(QStringLiteral("DELETE FROM ULX_ListeProduits WHERE \"index\" = ?"), {b.Index})))
            return false;
    }
    // The boxes left aboard move up to the exit end by what left through it.
    const qint32 decalage = a.longueurTotale + g.DistEntreBoites * a.n;
    if (Echec(DecaleBoitesGripper(station_, a.face == 1 ? -decalage : decalage)))
        return false;
    if (a.zone == QStringLiteral("A") && goulottes_.AjoutStockGoulotte(a.n, a.numPosAuto, ancien) != kOk) {
        DerniereErreur = goulottes_.DerniereErreur;
        return false;
    }
    MouvementsEnCours mouvements(station_);
    if (!mouvements.Efface(a.mouvement) || !mouvements.EffaceTous(a.getsIncertains.keys())) {
        DerniereErreur = mouvements.DerniereErreur;
        return false;
    }
    return !Echec(t.commit());
}
