/*
 * Takes one box, or a column of boxes standing one behind the other, from a shelf or the loading
 * zone onto the gripper, and moves their rows in the base accordingly. Both entry points read and
 * check the boxes, then share charge, which checks the room aboard, moves the robot in X and Z,
 * records the movement, sends GET and judges the measures. The rows are written after the GET has
 * run, in one transaction with the closing of its record. Answers are texts: kOk for success,
 * otherwise a refusal starting with a coded reason.
 */
#include "station/boxes/ChargementGripper.h"

#include "station/boxes/ManipulationBoites.h"
#include "station/boxes/MouvementsEnCours.h"
#include "station/core/Station.h"
#include "station/core/TextHelpers.h"
#include "station/motion/Robot.h"

#include <QDateTime>
#include <QSqlRecord>

#include <algorithm>
#include <cstdlib>

namespace {

// The move history after a load: "/" + zone + place, and for a box that was not in the
// loading zone "-" + its X on five digits; only the last 100 characters are kept.
QString Historique(const QString& avant, const QString& zone, const QString& lieu, qint32 posX)
{
    // Zone E, place A and X 1234 add "/EA-01234"; X -42 ends in "--00042", one dash as separator
    // and one as sign. The value is widened to 64 bits first because the smallest 32-bit number
    // has no positive counterpart. Cutting from the left can leave a partial entry at the start.
    QString h = avant + QLatin1Char('/') + zone + lieu;
    if (zone != QStringLiteral("T"))
        h += QLatin1Char('-') + QString(posX < 0 ? QStringLiteral("-") : QString()) +
             QStringLiteral("%1").arg(std::abs(static_cast<qint64>(posX)), 5, 10, QLatin1Char('0'));
    return h.right(100);
}

} // namespace

ChargementGripper::ChargementGripper(Robot& robot)
    : SuiviErreurBase(QStringLiteral("X")), robot_(robot), station_(robot.station)
{
}

qint32 ChargementGripper::NbMaxSurGripper() const
{
    return NbMaxSurGripper(station_);
}

qint32 ChargementGripper::NbMaxSurGripper(Station& station)
{
    return station.Options().LimiteGripper(QStringLiteral("Txt_NbBMaxSurGripper"));
}

// The floor of 1 keeps a column from being cut down to no box at all, which charge could not take
// since it reads the first and last box. A limit of 0 still refuses the load: charge compares with
// the raw option and answers X20.
qint32 ChargementGripper::NbMaxParGet(Station& station)
{
    return std::max<qint32>(1, NbMaxSurGripper(station));
}

// The return value tells only whether the base answered: true with trouvee false means that no row
// has this index. The fields are fetched by position, so a change to the column order in the
// SELECT must be carried into the numbers below.
bool ChargementGripper::LitBoite(qint32 index, Boite& b, bool& trouvee)
{
    trouvee = false;
    QList<QSqlRecord> lignes;
    if (Echec(station_.BaseDAO.rows(
            QStringLiteral("SELECT Zone, CodeChargeur, Lieu, PosX, PosZ, PosY, Face, Cip, Libelle, Longueur, Largeur, "
                           "Hauteur, histodepl FROM ULX_ListeProduits WHERE \"index\" = ?"),
            {index}, lignes)))
        return false;
    if (lignes.isEmpty())
        return true;
    const QSqlRecord& r = lignes.front();
    const auto entier = [&r](int i) { return NzVar(r.value(i)).toInt(); };
    b.Index = index;
    b.Zone = NzTexte(r.value(0));
    b.CodeChargeur = entier(1);
    b.Lieu = NzTexte(r.value(2));
    b.PosX = entier(3);
    b.PosZ = entier(4);
    b.PosY = entier(5);
    b.Face = entier(6);
    b.Cip = NzTexte(r.value(7));
    b.Libelle = NzTexte(r.value(8));
    b.Longueur = entier(9);
    b.Largeur = entier(10);
    b.Hauteur = entier(11);
    b.Histo = NzTexte(r.value(12));
    trouvee = true;
    return true;
}

// The front box is the one with the smallest PosY among the boxes of this loader at the same place
// and X. The index breaks ties, so two boxes with equal PosY do not both pass as the front one.
bool ChargementGripper::EnFacade(const Boite& b, bool& facade)
{
    QVariant premier;
    if (Echec(station_.BaseDAO.value(QStringLiteral("SELECT \"index\" FROM ULX_ListeProduits "
                                                    "WHERE Lieu = ? AND CodeChargeur = ? AND PosX = ? "
                                                    "ORDER BY PosY, \"index\" LIMIT 1"),
                                     {b.Lieu, station_.NumChargeur, b.PosX}, premier)))
        return false;
    facade = premier.isValid() && premier.toInt() == b.Index;
    return true;
}

// PosYFace1 ends as the largest PosY aboard and PosYFace2 as the smallest, which starts from the
// belt length so that the minimum works. Boxes at 80 and 200 on a belt of 400 give 200 and 80; an
// empty gripper keeps 400 for PosYFace2.
bool ChargementGripper::LitGripper(Gripper& g)
{
    g = {};
    g.PosYFace2 = station_.Params().TabGripper[2].LongTapis;
    QList<QSqlRecord> lignes;
    if (Echec(station_.BaseDAO.rows(
            QStringLiteral("SELECT Largeur, PosY FROM ULX_ListeProduits WHERE CodeChargeur = ? AND Zone = 'G'"),
            {station_.NumChargeur}, lignes)))
        return false;
    for (const QSqlRecord& r : lignes) {
        ++g.Nb;
        const qint32 largeur = NzVar(r.value(0)).toInt();
        const qint32 posY = NzVar(r.value(1)).toInt();
        g.LargeurMax = std::max(g.LargeurMax, largeur);
        g.PosYFace1 = std::max(g.PosYFace1, posY);
        g.PosYFace2 = std::min(g.PosYFace2, posY);
    }
    return true;
}

bool ChargementGripper::LargeurGoulotte(const QString& lieu, bool& trouvee, qint32& largeur)
{
    QVariant v;
    if (Echec(station_.BaseDAO.value(QStringLiteral("SELECT Largeur FROM ULX_DescGoulottes WHERE CodeGoulotte = ?"),
                                     {lieu}, v)))
        return false;
    // A chute missing from the table is not a base error: the method still returns true and the
    // caller must look at trouvee before using the width.
    trouvee = v.isValid();
    largeur = trouvee ? NzVar(v).toInt() : 0;
    return true;
}

// An empty text means the box may be taken; b is then filled. Only the first box has its face
// checked here, so a caller handling a column must compare the other faces itself before using
// them. The face later indexes the gripper's parameter table, which is why an unknown one stops
// here.
QString ChargementGripper::BoiteAPrendre(qint32 index, bool colonne, bool premiere, Boite& b)
{
    bool trouvee = false;
    if (!LitBoite(index, b, trouvee))
        return ResultatEchec(DerniereErreur);
    if (!trouvee)
        return QStringLiteral("Err:X01-index boite inconnu");
    if (b.Zone != QStringLiteral("E") && b.Zone != QStringLiteral("T"))
        return colonne ? QStringLiteral("Err:X02-boite pas dans Etagere ou Zone de Chg")
                       : QStringLiteral("Err:X02-boite pas dans Etagere ou Zone de chg");
    if (b.CodeChargeur != station_.NumChargeur)
        return QStringLiteral("Err:X03-boite pas pour ce gripper");
    // The gripper's geometry is kept per face 1 and 2 only; a column's other boxes must have
    // the first one's face.
    if (premiere && !FaceGripper(b.Face))
        return QStringLiteral("Err:X14-face inconnue (") + TexteEntier(b.Face) + QLatin1Char(')');
    return {};
}

QString ChargementGripper::Charge1BoiteDansGripper(qint32 index)
{
    DerniereErreur = {};
    if (index == 0)
        return QStringLiteral("Err:X99-inconnue");
    Boite b;
    const QString refus = BoiteAPrendre(index, false, true, b);
    if (!refus.isEmpty())
        return refus;
    bool largeur = false, nombre = false;
    // The two flags are set by the measure checks of a column only, so they are dropped here. The
    // storing face passed as 0 is what the row receives for a single box anyway.
    return charge({b}, {0}, NbMaxSurGripper(), false, largeur, nombre);
}

// The boxes must be listed from front to back: charge checks that the first one stands at the
// front and computes the finger's reach from the last one. Both flags and the count of boxes in
// the GET are reset before any refusal, so an early return leaves no value from the previous load.
QString ChargementGripper::ChargeNBoitesDansGripper(qint32 nb, const QList<qint32>& index,
                                                    const QList<qint32>& faces, bool& largeurIncorrecte,
                                                    bool& nombreIncorrect)
{
    DerniereErreur = {};
    nbBoitesGET_ = 0;
    largeurIncorrecte = false;
    nombreIncorrect = false;
    if (nb > 10)
        return QStringLiteral("Err:X12-trop de boites à charger simultanément (>10)");
    if (nb < 1)
        return QStringLiteral("Err:X13-index=0");
    // No more than the gripper may hold in one GET: the boxes behind wait for the next one.
    const qint32 nbMax = NbMaxSurGripper();
    const qint32 n = std::min(nb, NbMaxParGet(station_));
    // With 6 boxes asked and a limit of 4, n is 4 and the last two are neither read nor checked in
    // this call. A request above 10 has already been refused, whatever the limit.
    if (n < nb)
        station_.Messages().AfficheMessage(Traces::Horodatage() + QStringLiteral(" colonne de ") + TexteEntier(nb) +
                                               QStringLiteral(" boites: ") + TexteEntier(n) +
                                               QStringLiteral(" prises par ce GET, les autres restent en place"),
                                           kTagBoites);

    QList<Boite> boites;
    for (qint32 j = 0; j < n; ++j) {
        // An index list shorter than n reads as 0 and is refused, instead of being read past its
        // end.
        const qint32 i = j < index.size() ? index[j] : 0;
        if (i < 1)
            return QStringLiteral("Err:X13-index=0");
        Boite b;
        const QString refus = BoiteAPrendre(i, true, j == 0, b);
        if (!refus.isEmpty())
            return refus;
        if (j > 0) {
            const Boite& avant = boites.back();
            const Boite& premiere = boites.front();
            // Comparing with the previous box is enough for the whole column, as equality carries
            // on from the first one. This is also what extends the first box's face check to the
            // others, and lets charge use the first box's zone for all.
            if (b.Face != avant.Face || b.Zone != avant.Zone)
                return QStringLiteral("Err:X10-pas meme face ou pas meme type meuble");
            if (b.Lieu != premiere.Lieu || b.PosX != premiere.PosX || b.PosZ != premiere.PosZ)
                return QStringLiteral("Err:X11-pas meme lieu, X ou Z");
        }
        boites << b;
    }
    return charge(boites, faces, nbMax, true, largeurIncorrecte, nombreIncorrect);
}

// Expects at least one box, already checked by BoiteAPrendre and, for a column, of one face, zone,
// place, X and Z. Refusals up to the XZ move leave the robot where it is; the chute and opening
// checks come after that move but before the GET is recorded.
QString ChargementGripper::charge(const QList<Boite>& boites, const QList<qint32>& faces, qint32 nbMax, bool colonne,
                                  bool& largeurIncorrecte, bool& nombreIncorrect)
{
    Traces& m = station_.Messages();
    const Boite& premiere = boites.front();
    const Boite& derniere = boites.back();
    const auto n = static_cast<qint32>(boites.size());
    const qint32 face = premiere.Face;
    const ParamGripper& tg = station_.Params().TabGripper[static_cast<std::size_t>(face)];

    const QString& attente = station_.ListeGoulAttenteValidation;
    if (!attente.isEmpty() && attente.contains(premiere.Lieu))
        return QStringLiteral("Err:X04-Goul en attente de validation");
    // Set before the remaining checks and not restored by them, so it names the place last tried,
    // even if the load is then refused.
    station_.LieuEnCoursGripper = premiere.Lieu;
    bool facade = false;
    if (!EnFacade(premiere, facade))
        return ResultatEchec(DerniereErreur);
    if (!facade)
        return QStringLiteral("Err:X05-prod pas en facade");

    Gripper g;
    if (!LitGripper(g))
        return ResultatEchec(DerniereErreur);
    // Both forms ask the same question, whether the limit would be exceeded. With a limit of 4 and
    // 2 boxes aboard, a column of 2 passes (4 < 4 is false) and a column of 3 is refused (4 < 5).
    if (colonne ? nbMax < g.Nb + n : nbMax <= g.Nb)
        return QStringLiteral("Avt:X20-plus de place dans gripper (nb Max)");
    qint32 longueurTotale = 0;
    for (const Boite& b : boites)
        longueurTotale += b.Longueur;
    // Room and width are judged against boxes aboard, so a gripper without any skips both tests.
    // Example for face 1: gap 5, largest PosY 200 and two boxes of 60 give 10 + 200 + 120 = 330,
    // which fits a belt of 400 but not one of 330, as equality counts as full. For face 2, a
    // smallest PosY of 250 gives 250 - 10 - 240 = 0, also full.
    if (g.LargeurMax > 0) {
        // From face 2 the box's length counts twice: once for itself, once for the box at
        // the face-1 end, whose length is not read.
        const bool plein = face == 1
                               ? n * tg.DistEntreBoites + g.PosYFace1 + longueurTotale >= tg.LongTapis
                               : g.PosYFace2 - n * tg.DistEntreBoites - 2 * longueurTotale <= 0;
        if (plein)
            return QStringLiteral("Avt:X21-plus de place dans gripper (dim)");
        // One box must be wider than every box aboard; a column's last box as wide will do.
        if (colonne ? derniere.Largeur < g.LargeurMax : derniere.Largeur <= g.LargeurMax)
            return QStringLiteral("Avt:X22-boite pas assez large");
    }

    const QString reponse = robot_.Depl.demDeplXZ(premiere.PosX, premiere.PosZ + tg.OffsetZget, QStringLiteral("Depl.Normal"));
    if (reponse != kOk)
        return QStringLiteral("Err:X06-defaut XZ (") + reponse + QLatin1Char(')');

    // The reach goes to the back of the last box, so that the whole column is covered. With PosY
    // 120, length 60 and a finger distance of 40 it is 120 + 60 + 40 - 15 = 205.
    const qint32 profondeur = derniere.PosY + derniere.Longueur + tg.DistDoigtEtagere - 15;
    // On a shelf the opening follows the box, in the loading zone the chute: a box 50 wide gives
    // 60, a chute 54 wide also gives 60. Whichever is used must stay within DeltaWmax.
    qint32 ouverture = derniere.Largeur + 10;
    if (derniere.Zone != QStringLiteral("E")) {
        bool trouvee = false;
        qint32 largeurGoulotte = 0;
        if (!LargeurGoulotte(premiere.Lieu, trouvee, largeurGoulotte))
            return ResultatEchec(DerniereErreur);
        if (!trouvee)
            return colonne ? QStringLiteral("Err:X07-goulotte inconnu ") + premiere.Lieu
                           : QStringLiteral("Err:X07-goulotte inconnu");
        ouverture = largeurGoulotte + 6;
    }
    if (ouverture > tg.DeltaWmax)
        return QStringLiteral("Err:X09-DeltaW > largeur max gripper");

    // The GET is recorded before it is sent: a station that does not see its end settles it
    // from what the gripper then holds.
    MouvementsEnCours mouvements(station_);
    Mouvement mouvement;
    mouvement.Commande = QStringLiteral("GET");
    for (const Boite& b : boites)
        mouvement.Boites << BoiteEnMouvement{b.Index, b.Longueur, b.Zone, b.Lieu, b.Face, b.PosX, b.PosZ, b.PosY, {}};
    const qint64 numero = mouvements.Note(mouvement);
    // Without a record the GET is not sent, since nothing could then settle an end that was not
    // seen.
    if (numero == 0)
        return ResultatEchec(mouvements.DerniereErreur);

    qint32 status = 0, longueurLue = 0, largeurLue = 0, troisieme = 0;
    // Set only now, once all refusals are behind, so that a refused column keeps the 0 given at
    // the start.
    if (colonne)
        nbBoitesGET_ = n;
    const LienGripper::SuiviEnvoi suivi = mouvements.SuiviEnvoi(numero);
    const bool reussi = robot_.Gripper.CdeGripper(premiere.Cip, premiere.Longueur, premiere.Largeur, premiere.Hauteur,
                                                  QStringLiteral("GET"), profondeur, ouverture, n, face, status,
                                                  longueurLue, largeurLue, troisieme, &suivi);
    const bool incertain = !reussi && robot_.Gripper.MesureIncertaine();
    if (incertain) {
        // The GET's move ran to its end, but whether its boxes came aboard is unknown. The pass
        // goes on as for boxes taken, and the put or the emptying that follows tells: a length
        // seen, they were aboard; none seen surely, they never left their places. Meanwhile the
        // GET's record stays. Emptying the gripper to settle it would bin good boxes.
        QStringList index;
        for (const Boite& b : boites)
            index << TexteEntier(b.Index);
        m.AfficheMessage(Traces::Horodatage() + QStringLiteral(" GET: mesure du gripper incertaine (status=") +
                             TexteEntier(status) + QStringLiteral("), boite(s) ") + index.join(QStringLiteral(", ")) +
                             QStringLiteral(" de ") + premiere.Lieu + QLatin1Char('-') + TexteEntier(premiere.PosX) +
                             QStringLiteral(" à confirmer par la mesure suivante"),
                         kTagBoites);
        // Zeroed measures count as "not measured" in the checks below, so an uncertain GET raises
        // neither the number nor the width flag.
        status = 0;
        longueurLue = largeurLue = troisieme = 0;
    } else if (!reussi) {
        // The record is dropped only when the end of the GET was seen. Otherwise it must remain,
        // because the boxes may be aboard even though the command reports a failure.
        if (!robot_.Gripper.FinNonVue())
            mouvements.Abandonne(numero);
        // Not sent: the base refused what the command reads or notes first.
        if (robot_.Gripper.ErreurLectureBoites().failed())
            return ResultatEchec(robot_.Gripper.ErreurLectureBoites());
        // A status meaning that no box was found is a warning with its own texts; any other status
        // is noted as a gripper error and answered with X08.
        if (Absence(status) >= 0)
            return BoiteAbsente(boites, status, colonne);
        station_.AjoutErreur(premiere.Index, premiere.Cip, premiere.Lieu, premiere.PosX, QStringLiteral("GET"), status,
                             QStringLiteral("Err: Gripper (get)"));
        return QStringLiteral("Err:X08-défaut gripper (status=") + TexteEntier(status) + QLatin1Char(')');
    }

    if (colonne || longueurLue > 0 || largeurLue > 0)
        m.AfficheMessage(Traces::Horodatage() + QStringLiteral(" largLuGET=") + TexteEntier(largeurLue) + QStringLiteral("   LongLuGET=") +
                             TexteEntier(longueurLue) + QStringLiteral(" mm"),
                         kTagBoites);
    if (colonne) {
        // Only reported: the boxes are aboard whatever was measured.
        const double a = longueurLue, l1 = premiere.Longueur;
        // The first box's length stands for each box of the column. For 3 boxes of 60, readings
        // from 153 to 207 pass; 120 is flagged and shown as 2 boxes, from 120 / 60 + 0.5 cut to a
        // whole number. The flag is raised even when the option is off, as the option controls
        // only the message.
        if (a > 0 && l1 > 0 && (a < (n - 0.45) * l1 || a > (n + 0.45) * l1)) {
            nombreIncorrect = true;
            if (station_.Options().Value(QStringLiteral("Chk_ControlNbBoitesSurGET")))
                m.AfficheMessage(QStringLiteral(" -------> Nombre de boite ou longueur lue incorrecte <-------- ") +
                                     QString::number(static_cast<qint64>(a / l1 + 0.5)) +
                                     QStringLiteral(" boite(s) au lieu de ") + TexteEntier(n),
                                 kTagBoites);
        }
        const qint32 w1 = premiere.Largeur;
        // The tolerance is 3 mm each way: for a width of 50, readings from 47 to 53 pass and 54 is
        // flagged. A reading of 0 gives no verdict.
        if (largeurLue > 0 && (largeurLue < w1 - 3 || largeurLue > w1 + 3)) {
            largeurIncorrecte = true;
            m.AfficheMessage(QStringLiteral(" -------> Largeur de boite incorrecte <----------- ") + TexteEntier(largeurLue) +
                                 QStringLiteral(" au lieu de ") + TexteEntier(w1) + QStringLiteral(" mm"),
                             kTagBoites);
        }
    }

    if (!EcritBoitesChargees(boites, faces, colonne, numero, incertain)) {
        // The boxes are aboard while their rows still say where they were taken from; the
        // GET's record stays, and the rows follow the boxes once the base answers again.
        QStringList index;
        for (const Boite& b : boites)
            index << TexteEntier(b.Index);
        m.AfficheMessage(Traces::Horodatage() + QStringLiteral(" Err: base non mise à jour après le GET, à vérifier: ") +
                             premiere.Lieu + QLatin1Char('-') + TexteEntier(premiere.PosX) + QStringLiteral(" boite(s) ") +
                             index.join(QStringLiteral(", ")) + QStringLiteral(" (sur le gripper)"),
                         kTagBoites);
        return ResultatEchec(DerniereErreur);
    }
    if (premiere.Zone == QStringLiteral("T"))
        station_.AfficheContenuTampon();
    robot_.Gripper.AfficheContenuGripper();
    return kOk;
}

// Returns false with DerniereErreur set as soon as one statement fails, leaving before the commit.
// The boxes are handled in the order they come aboard, since each one displaces those loaded
// before it.
bool ChargementGripper::EcritBoitesChargees(const QList<Boite>& boites, const QList<qint32>& faces, bool colonne,
                                            qint64 mouvement, bool incertain)
{
    platform::Database& db = station_.BaseDAO;
    const qint32 face = boites.front().Face;
    const Parametres& params = station_.Params();
    const qint32 entre = params.TabGripper[static_cast<std::size_t>(face)].DistEntreBoites;
    const QString maintenant = platform::SqlDateTime(QDateTime::currentDateTime());
    // The boxes aboard and the boxes taken move together or not at all.
    platform::Transaction t(db);
    if (Echec(t.beginError()))
        return false;
    for (qsizetype j = 0; j < boites.size(); ++j) {
        const Boite& b = boites[j];
        // A box coming in through face 1 pushes the others towards face 2, and back.
        const qint32 poussee = face == 1 ? b.Longueur + entre : -(b.Longueur + entre);
        // The shift must come before this box's row is turned to zone G, or the box would be
        // displaced by its own length. With face 1, a gap of 5 and a length of 60, the boxes
        // aboard move by +65; with face 2 by -65.
        if (Echec(DecaleBoitesGripper(station_, poussee)))
            return false;
        // Once aboard, the Face column no longer holds the face the box was taken by but the one
        // passed by the caller. A single box, or a column box without an entry in faces, gets 0.
        const qint32 faceRangement = colonne ? (j < faces.size() ? faces[j] : 0) : 0;
        // PosY aboard marks the box's edge towards face 2: a box entering through face 1 ends at
        // its own length, one entering through face 2 at the end of the belt.
        const qint32 posY = face == 1 ? b.Longueur : params.TabGripper[2].LongTapis;
        if (Echec(db.exec(QStringLiteral("UPDATE ULX_ListeProduits SET histodepl = ?, Zone = 'G', Lieu = '', PosX = 0, "
                                         "PosZ = 0, Face = ?, DateModif = ?, usermodif = 'gripperG', PosY = ? "
                                         "WHERE \"index\" = ?"),
                          {Historique(b.Histo, b.Zone, b.Lieu, b.PosX), faceRangement, maintenant, posY, b.Index})))
            return false;
    }
    MouvementsEnCours mouvements(station_);
    // Done before the commit, so a failure here also leaves the box rows uncommitted. A certain
    // GET erases its record; an uncertain one keeps it, marked as such, for the next measure to
    // settle. The error is copied because the record object holds its own.
    if (!(incertain ? mouvements.NoteMesureIncertaine(mouvement) : mouvements.Efface(mouvement))) {
        DerniereErreur = mouvements.DerniereErreur;
        return false;
    }
    return !Echec(t.commit());
}

// Turns the three "no box" statuses into an index from 0 to 2, and any other status into -1.
// BoiteAbsente uses the index for its text tables and for messages 35 to 37, so a further case
// needs an entry in each of them.
int ChargementGripper::Absence(qint32 status)
{
    switch (status) {
    case -6:
        return 0;
    case -7:
        return 1;
    case -12:
        return 2;
    default:
        return -1;
    }
}

// Must be called only with a status that Absence recognises, because -1 would read before the
// start of the tables. Status -7, for example, gives index 1, message 36 and the texts marked "non
// vue". The rows of the boxes are not changed: they stay at the place where they were looked for.
QString ChargementGripper::BoiteAbsente(const QList<Boite>& boites, qint32 status, bool colonne)
{
    const int k = Absence(status);
    const QString message = QStringLiteral("Avt: ") + station_.Traduction().Message(35 + k);
    const Boite& premiere = boites.front();
    const QString fonction = QStringLiteral("GET");
    const QString quoi = QStringLiteral("ErrChgBoite");
    const auto detail = [](const QString& debut, const Boite& b) {
        return debut + TexteEntier(b.Index) + QStringLiteral(" lieu=") + b.Lieu + QLatin1Char('-') + TexteEntier(b.PosX) + QLatin1Char(' ') +
               b.Libelle + QLatin1Char(')');
    };
    if (!colonne) {
        static const char* const debuts[] = {"Err boite absente (i=", "Err boite absente (non vue)(i=",
                                              "Err boite absente (non sentie) (i="};
        static const char* const resultats[] = {"Avt:X23-Pas de boite à l'emplacement spécifié",
                                                 "Avt:X23-Pas de boite à l'emplacement spécifié (non vue)",
                                                 "Avt:X23-Pas de boite à l'emplacement spécifié (non sentie)"};
        station_.AjoutErreur(premiere.Index, premiere.Cip, premiere.Lieu, premiere.PosX, fonction, status, message);
        station_.NoteModifProduitsParams(quoi, premiere.Cip, detail(QString::fromUtf8(debuts[k]), premiere), QString());
        return QString::fromUtf8(resultats[k]);
    }
    static const char* const debuts[] = {"Err boite absente (i=", "Err boite absente (non vue) (i=",
                                          "Err boite absente (non sentie) (i="};
    static const char* const resultats[] = {"Avt:X23-Pas de boite(s) à l'emplacement spécifié",
                                             "Avt:X23-Pas de boite(s) à l'emplacement spécifié (non vue)",
                                             "Avt:X23-Pas de boite(s) à l'emplacement spécifié (non sentie)"};
    // One status covers the whole column, so every box in it gets both notes. The code, place and
    // X come from the first box, while the index and the detail text are the box's own.
    for (const Boite& b : boites) {
        station_.NoteModifProduitsParams(quoi, premiere.Cip, detail(QString::fromUtf8(debuts[k]), b), QString());
        station_.AjoutErreur(b.Index, premiere.Cip, premiere.Lieu, premiere.PosX, fonction, status, message);
    }
    return QString::fromUtf8(resultats[k]);
}
