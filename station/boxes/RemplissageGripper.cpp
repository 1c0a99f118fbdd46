/*
 * Loads boxes onto the gripper, one GET after another, from the database rows of the loading zone
 * or the shelves, and reports whether anything is aboard at the end. The multi-box path keeps one
 * Etat for the whole call: a pass numbers the zone, selects boxes of a single column, has them
 * loaded, then updates belt ends, count and minimum width for the next pass. After a rejected GET
 * or a measurement that state is read again from the base. The one-box path carries only the
 * widest width aboard. Results are texts whose Err: and Avt: prefixes steer the flow.
 */
#include "station/boxes/RemplissageGripper.h"

#include "station/boxes/ManipulationBoites.h"
#include "station/core/Evenements.h"
#include "station/core/Sounds.h"
#include "station/core/Station.h"
#include "station/core/TextHelpers.h"
#include "station/motion/Robot.h"
#include "station/stock/FacesZones.h"
#include "station/stock/TableBoites.h"

#include <QRandomGenerator>
#include <QSqlRecord>

#include <cmath>

namespace {

// Result of both fillings when they end with nothing aboard; the Avt: prefix marks a warning, as
// opposed to Err: for a failure.
const QString kX60 = QStringLiteral("Avt:X60-Gripper Vide");

QString Heure() { return Traces::Horodatage(); }

// The column of a place: Lieu + "-" + PosX.
QString Colonne(const QString& lieu, qint32 posX) { return lieu + QLatin1Char('-') + TexteEntier(posX); }

// Whether the place's boxes wait for validation (the list names it anywhere).
bool EnAttente(const Station& station, const QString& lieu)
{
    const QString& attente = station.ListeGoulAttenteValidation;
    return !attente.isEmpty() && attente.contains(lieu);
}

} // namespace

// A box row of the source zone, as the scans read it.
struct RemplissageGripper::Rangee {
    // LitZone fills these members by position, in the order of its SELECT, so a member added here
    // needs its column at the same place there.
    qint32 Index = 0, Largeur = 0, Hauteur = 0, Longueur = 0, PosX = 0, PosY = 0, Face = 0;
    // An OrdreGET of 0 keeps the row out of the selection. RangFacade 1 marks a box that can open
    // a column; those behind it are recognised by consecutive OrdreGET values.
    qint32 OrdreGET = 0, RangFacade = 0;
    QString Cip, Lieu;
};

// The working state of one multi-box filling.
struct RemplissageGripper::Etat {
    // Boxes allowed aboard. Facade lowers it to 1 for a box to be measured, and the option is read
    // again only if that box was repositioned.
    qint32 capacite = 0;
    // The gripper: boxes aboard, the narrowest box the next GET may take, the product last
    // loaded, the two belt ends (index 1 and 2), the GETs counted.
    qint32 nbGripper = 0;
    // Raised by each GET to the width just loaded, so widths do not go down along a filling unless
    // the gripper is read again.
    qint32 largeurMini = 0;
    QString dernierCip;
    // Indexed directly by belt end, hence three slots with slot 0 unused.
    Extremite fins[3];
    qint32 nbGet = 0;
    // The selection of one pass: its boxes, the face of their place, the picking number of
    // the last one, the column, the product's boxes aboard and selected, the machine's free
    // places for it, the presumed storing face, whether the box is to be measured.
    QList<Entree> selection;
    // Face the selected column is picked from. It decides which belt end the boxes join, while
    // facePresumee is the face they are to leave by.
    qint32 faceSource = 0;
    qint32 dernierOrdre = 0;
    QString cle;
    // Starts from the product's boxes already aboard and grows with each one selected, so that
    // placesLibres is compared with the total the machine would receive.
    qint32 nProduit = 0;
    qint32 placesLibres = 0;
    qint32 facePresumee = 0;
    bool mesure = false;
    // The gripper status of the call's last identification or repositioning.
    qint32 status = 0;
};

// Message is built from station_, so the header has to keep station_ declared before it: members
// are initialised in declaration order.
RemplissageGripper::RemplissageGripper(Robot& robot, ManipulationBoites& boites)
    : SuiviErreurBase(QStringLiteral("X")), robot_(robot), station_(robot.station),
      Message(station_.Messages(), kTagBoites), boites_(boites), chargement_(robot), ordre_(robot.station),
      controle_(robot, boites)
{
}

// A function set in Aleatoire replaces the global generator. It must stay below 1, because
// FacePresumee turns the draw into a face number.
double RemplissageGripper::Tirage()
{
    return Aleatoire ? Aleatoire() : QRandomGenerator::global()->generateDouble();
}

// Only a filling from the loading zone gives way, and only with both automatic options on; one
// from the shelves goes on whatever EjectionAfaire says.
bool RemplissageGripper::EjectionAttendue(const QString& source) const
{
    const OptionsModel& o = station_.Options();
    return source == QStringLiteral("T") && o.Value(QStringLiteral("ChkCycleAuto")) &&
           o.Value(QStringLiteral("ChkAutoExeCdeExt")) && station_.EjectionAfaire;
}

// Decides from the two belt ends alone, without looking at the boxes between them. A box from face
// 1 joins end 1 and a box from face 2 joins end 2. Combinations of ends not listed are accepted.
bool RemplissageGripper::FaceCompatible(const Extremite& fin1, const Extremite& fin2, qint32 face, qint32 presumee,
                                        qint32 largeur)
{
    // Face 0 at the first end means an empty belt, so no other box can be in the way.
    if (fin1.Face == 0)
        return true;
    const bool largeurDesFins = largeur == fin1.Largeur && largeur == fin2.Largeur;
    // Both ends leave by face 1. With ends of 60 mm, a box from face 2 also bound for face 1
    // passes at 60 but not at 65; a box from face 1 bound for face 2 is refused at any width.
    if (fin1.Face == 1 && fin2.Face == 1)
        return !(face == 1 && presumee == 2) && !(face == 2 && presumee == 1 && !largeurDesFins);
    // Mirror of the case above, with the two faces exchanged.
    if (fin1.Face == 2 && fin2.Face == 2)
        return !(face == 2 && presumee == 1) && !(face == 1 && presumee == 2 && !largeurDesFins);
    // Each end is bound for the opposite side of the belt, so no further box is accepted, whatever
    // its width.
    if (fin1.Face == 2 && fin2.Face == 1)
        return false;
    // Each end empties on its own side, so a new box must leave by the side it came in: from face
    // 1 it passes if bound for 1 and is refused if bound for 2.
    if (fin1.Face == 1 && fin2.Face == 2)
        return face == presumee;
    return true;
}

// The belt fields are reset before the query, so a failure leaves them empty rather than at the
// former load. Rows come by rising PosY: the first gives end 1, the last end 2, and a single box
// is both. The selection, the GET count and the capacity are not touched.
bool RemplissageGripper::LitGripper(Etat& e)
{
    e.nbGripper = 0;
    e.largeurMini = 0;
    e.dernierCip.clear();
    e.fins[1] = e.fins[2] = {};
    QList<QSqlRecord> lignes;
    DerniereErreur = station_.BaseDAO.rows(QStringLiteral("SELECT Cip, Largeur, Face FROM ULX_ListeProduits "
                                                          "WHERE CodeChargeur = ? AND Zone = 'G' ORDER BY PosY, \"index\""),
                                           {station_.NumChargeur}, lignes);
    if (DerniereErreur.failed())
        return false;
    for (const QSqlRecord& r : lignes) {
        const Extremite fin{NzVar(r.value(2)).toInt(), NzVar(r.value(1)).toInt()};
        if (e.nbGripper == 0)
            e.fins[1] = fin;
        e.fins[2] = fin;
        ++e.nbGripper;
        // Ends on the product with the highest PosY, which Facade then takes as the last one
        // loaded when products may not be mixed.
        e.dernierCip = NzTexte(r.value(0));
        // The widest box sets the minimum, not the last one: 60, 75 and 70 aboard give 75.
        e.largeurMini = std::max(e.largeurMini, fin.Largeur);
    }
    return true;
}

// Counts again in the base after a GET instead of adding up the selection. nb is overwritten on
// failure too, so it has no meaning when this returns false.
bool RemplissageGripper::NbBoitesGripper(qint32& nb)
{
    QVariant v;
    DerniereErreur = station_.BaseDAO.value(
        QStringLiteral("SELECT count(*) FROM ULX_ListeProduits WHERE CodeChargeur = ? AND Zone = 'G'"),
        {station_.NumChargeur}, v);
    nb = v.toInt();
    return DerniereErreur.ok();
}

// Sorting by ordreGET first puts the rows in picking sequence, which the +1 test of Selectionne
// depends on. The other keys only settle equal numbers, such as rows left at 0.
bool RemplissageGripper::LitZone(const QString& source, QList<Rangee>& rangees)
{
    rangees.clear();
    QList<QSqlRecord> lignes;
    DerniereErreur = station_.BaseDAO.rows(
        QStringLiteral("SELECT \"index\", Largeur, Hauteur, Longueur, PosX, PosY, Face, ordreGET, RangFacade, Cip, Lieu "
                       "FROM ULX_ListeProduits WHERE CodeChargeur = ? AND Zone = ? "
                       "ORDER BY ordreGET, Lieu, PosX, PosY, \"index\""),
        {station_.NumChargeur, source}, lignes);
    if (DerniereErreur.failed())
        return false;
    for (const QSqlRecord& l : lignes) {
        const auto entier = [&l](int i) { return NzVar(l.value(i)).toInt(); };
        rangees << Rangee{entier(0), entier(1), entier(2), entier(3), entier(4), entier(5), entier(6), entier(7),
                          entier(8), NzTexte(l.value(9)), NzTexte(l.value(10))};
    }
    return true;
}

// Counts the boxes on this station's shelves only, not those in the loading zone or on the
// gripper. With three boxes on each face the answer is face 1. face is 0 whenever trouvee is
// false.
bool RemplissageGripper::FaceMajoritaire(const QString& cip, qint32& face, bool& trouvee)
{
    QList<QSqlRecord> lignes;
    // Ties go to the lowest face, so that the choice does not depend on the engine.
    DerniereErreur = station_.BaseDAO.rows(
        QStringLiteral("SELECT Face FROM ULX_ListeProduits WHERE CodeChargeur = ? AND Cip = ? AND Zone = 'E' "
                       "GROUP BY Face ORDER BY count(\"index\") DESC, Face LIMIT 1"),
        {station_.NumChargeur, cip}, lignes);
    trouvee = !lignes.isEmpty();
    face = trouvee ? NzVar(lignes.front().value(0)).toInt() : 0;
    return DerniereErreur.ok();
}

// Tries the machine's face, then the product's main shelf face, then a random draw. A destination
// of T replaces the outcome at the very end, so the earlier steps, draw included, have still run.
bool RemplissageGripper::FacePresumee(const Rangee& r, qint32 faceAutomate, const QString& destination, qint32& face,
                                      QString& fin)
{
    face = faceAutomate;
    if (face == 0) {
        bool trouvee = false;
        if (!FaceMajoritaire(r.Cip, face, trouvee)) {
            fin = ResultatEchec(DerniereErreur);
            return false;
        }
        if (trouvee) {
            if (station_.Options().TraceDetaillee())
                Message(Heure() + QStringLiteral(" utilise la face presumee: ") + TexteEntier(face));
        } else {
            // The cast drops the fraction: a draw of 0.3 gives 0.6, so face 1, and 0.5 gives 1.0,
            // so face 2. With a draw below 1 the result cannot reach 3.
            face = static_cast<qint32>(2 * Tirage()) + 1;
            if (station_.Options().TraceDetaillee())
                Message(Heure() + QStringLiteral(" choisi au hazard une face presumee pour ce produit = ") + TexteEntier(face));
        }
    }
    // A value that FaceGripper does not accept falls back to 1, since it goes on to the face rule
    // and to the load.
    if (!FaceGripper(face))
        face = 1;
    if (destination == QStringLiteral("T")) {
        FacesZones zones(station_);
        face = zones.FaceZoneChargement();
        if (zones.DerniereErreur.failed()) {
            fin = ResultatEchec(zones.DerniereErreur);
            return false;
        }
    }
    return true;
}

// The entry keeps the presumed storing face, not the face of the box's current place, because that
// is what the load is given later. Moving dernierOrdre forward is what lets the box right behind
// be accepted next.
void RemplissageGripper::Ajoute(Etat& e, const Rangee& r)
{
    e.selection << Entree{r.Index, r.Largeur, r.PosY, e.facePresumee, r.Hauteur, r.Longueur, r.Cip};
    e.dernierOrdre = r.OrdreGET;
    ++e.nProduit;
}

// Only writes the trace; skipping the box is left to the caller.
void RemplissageGripper::Refus(const QString& debut, const Rangee& r, qint32 presumee)
{
    if (station_.Options().TraceDetaillee())
        Message(Heure() + QLatin1Char(' ') + debut + r.Cip + QStringLiteral(" de la face ") + TexteEntier(r.Face) +
                QStringLiteral(" car on ne pourra pas la vider sur la face ") + TexteEntier(presumee));
}

// Refuses a column by leaving the selection empty, and sets fin only when a query failed, so after
// a refusal the scan goes on to another column. The presumed face, free places and product count
// found here also serve for the boxes behind.
void RemplissageGripper::Facade(const Rangee& r, const QString& source, bool reassort, const QString& destination,
                                Etat& e, QString& fin)
{
    const OptionsModel& o = station_.Options();
    // When products may not be mixed, an empty gripper accepts any product, and dernierCip then
    // fixes it for the GETs that follow.
    if (!o.Value(QStringLiteral("Chk_AutoriseMultiCipSurGripper")) && !e.dernierCip.isEmpty() && e.dernierCip != r.Cip) {
        if (o.Value(QStringLiteral("Chk_ForceAffErreur")))
            station_.Messages().AfficheMessage(QStringLiteral("on n'autorise pas de prendre un cip ") + r.Cip +
                                                   QStringLiteral(" <> ") + e.dernierCip +
                                                   QStringLiteral(" déjà présent sur gripper --> analyse boite suivante"),
                                               QString());
        return;
    }
    qint32 faceAutomate = 0;
    // faceAutomate is filled by the call. A value of 0 ends a reassort for this product, while in
    // another filling it only sends FacePresumee to its next source.
    e.placesLibres = station_.CalculPlacesDispoAutomate(r.Cip, faceAutomate);
    if (reassort && faceAutomate == 0)
        return;
    TableBoites table(station_);
    e.nProduit = table.CompteBoites(QStringLiteral("G"), QString(), r.Cip);
    if (table.DerniereErreur.failed()) {
        fin = ResultatEchec(table.DerniereErreur);
        return;
    }
    // The box itself is counted: with 2 aboard and 2 places free, 2 < 3 and there is no room.
    // Outside a reassort this only writes a dot and the box is still considered.
    if (e.placesLibres < e.nProduit + 1 && faceAutomate != 0) {
        station_.Messages().AfficheMessageSuite(QStringLiteral("."), kTagBoites);
        if (reassort)
            return;
    }
    if (!FacePresumee(r, faceAutomate, destination, e.facePresumee, fin))
        return;
    if (!FaceCompatible(e.fins[1], e.fins[2], r.Face, e.facePresumee, r.Largeur)) {
        Refus(QStringLiteral(" ne prend pas cette boite de facade "), r, e.facePresumee);
        return;
    }
    if (o.Value(QStringLiteral("Chk_Control_dim_Boites")) && source == QStringLiteral("T")) {
        CodesBarres& codes = station_.Codes();
        // The codes object is shared through the station, so an error kept from an earlier call
        // would otherwise be read as a failure of this one.
        codes.DerniereErreur = {};
        QVariant date;
        const bool due = codes.MesureBoiteAControler(date, r.Cip);
        if (codes.DerniereErreur.failed()) {
            fin = ResultatEchec(codes.DerniereErreur);
            return;
        }
        if (due) {
            // Measured alone, on an empty gripper only.
            if (e.nbGripper > 0)
                return;
            // With a capacity of 1, the capacity test in Selectionne is met right after this box,
            // so nothing behind it joins the GET.
            e.mesure = true;
            e.capacite = 1;
        }
    }
    Ajoute(e, r);
    e.faceSource = r.Face;
}

// Once something is selected, the front of another column ends the scan, so the result is boxes of
// one column or nothing. Returning true with an empty selection is no failure: the caller then
// ends the filling.
bool RemplissageGripper::Selectionne(const QString& source, bool reassort, const QString& destination, Etat& e,
                                     QString& fin)
{
    QList<Rangee> rangees;
    if (!LitZone(source, rangees)) {
        fin = ResultatEchec(DerniereErreur);
        return false;
    }
    const OptionsModel& o = station_.Options();
    for (const Rangee& r : std::as_const(rangees)) {
        // Read at each row, so switching the option off stops the scan under way; boxes already
        // selected stay selected.
        if (reassort && !o.Value(QStringLiteral("ChkAutoReassortInterneAutomate")))
            break;
        const QString cle = Colonne(r.Lieu, r.PosX);
        // A width equal to the minimum is accepted, unlike in ChargeGripperComplet: with 60
        // aboard, 60 passes and 55 does not.
        const bool candidate = r.OrdreGET != 0 && r.Largeur >= e.largeurMini && !EnAttente(station_, r.Lieu);
        if (candidate && r.RangFacade == 1 && cle != e.cle) {
            // The front box of a new column: one GET takes one column.
            if (!e.selection.isEmpty())
                break;
            // Kept even when Facade refuses the box. The rows behind it then show the same key
            // with an empty selection, so neither branch takes them.
            e.cle = cle;
            e.facePresumee = 0;
            Facade(r, source, reassort, destination, e, fin);
            if (!fin.isEmpty())
                return false;
        } else if (candidate && !e.selection.isEmpty() && r.OrdreGET == e.dernierOrdre + 1) {
            // The next box behind in the same column.
            const Entree& derniere = e.selection.back();
            const auto n = static_cast<qint32>(e.selection.size());
            // Ends the scan instead of skipping the row, because a box further back cannot be
            // taken past this one. With a limit of 3 per GET, the fourth box stops here.
            if (r.Cip != derniere.Cip || r.Largeur != derniere.Largeur ||
                o.LimiteGripper(QStringLiteral("Txt_NbBMaxParGetGripper")) <= n)
                break;
            // In a reassort with no free place left, the box is passed over and dernierOrdre stays
            // put, so the boxes behind it fail the +1 test too and the GET keeps what it has.
            if (!reassort || e.placesLibres >= e.nProduit + 1) {
                if (!FaceCompatible(e.fins[1], e.fins[2], r.Face, e.facePresumee, r.Largeur)) {
                    Refus(QStringLiteral("ne prend pas cette boite "), r, e.facePresumee);
                    break;
                }
                Ajoute(e, r);
            }
        }

        Evenements::Traite();
        // Boxes aboard and boxes selected are added: with a capacity of 10 and 8 aboard, the
        // second selected box ends the scan.
        if (e.nbGripper + e.selection.size() >= e.capacite) {
            if (station_.Options().TraceDetaillee())
                station_.Messages().AfficheMessage(
                    Heure() + QLatin1Char(' ') + QStringLiteral(" capacité du gripper atteinte --> effectue le GET"), QString());
            break;
        }
        if (EjectionAttendue(source)) {
            Message(Heure() + QStringLiteral(" Ejection à faire --> interromp le chg. en cours (de ") +
                    TexteEntier(e.selection.size()) + QStringLiteral(" boite(s))"));
            // Nothing of this selection has been picked yet, so clearing it is enough: the caller
            // finds it empty and ends with the boxes already aboard.
            e.selection.clear();
            break;
        }
    }
    return true;
}

// Returns true both when the GET stands and when it was rejected and the gripper emptied; only a
// failure along the way gives false. The selection must not be empty, since the error rows name
// its first box.
bool RemplissageGripper::RejetteGet(bool largeurIncorrecte, bool nombreIncorrect, Etat& e, QString& fin)
{
    const bool controle = station_.Options().Value(QStringLiteral("Chk_ControlNbBoitesSurGET"));
    if (!controle)
        Message(Heure() + QStringLiteral(" pas de controle du nb de boite prise"));
    // A wrong width counts in any case, a wrong number only while the option is on.
    if (!largeurIncorrecte && !(nombreIncorrect && controle))
        return true;
    const Entree& premiere = e.selection.front();
    const auto erreur = [&](int message) {
        station_.AjoutErreur(premiere.Index, premiere.Cip, e.cle, 0, QStringLiteral("GET"), e.status,
                             QStringLiteral("Avt: ") + station_.Traduction().Message(message));
    };
    if (largeurIncorrecte) {
        Message(Heure() + QStringLiteral(" Erreur de largeur de boite sur ce dernier GET"));
        erreur(43);
    }
    if (nombreIncorrect && controle) {
        Message(Heure() + QStringLiteral(" Erreur Nombre de boite prise sur ce dernier GET"));
        erreur(44);
    }
    JoueSon(station_, Son::bonjour);
    // Marking comes before the emptying because the statement finds the products through the
    // gripper's own rows in zone G.
    Message(Heure() + QStringLiteral(" demandera une mesure de toutes les boites qui sont sur le gripper"));
    // One statement: every product aboard becomes due for a size check, or none does.
    DerniereErreur = station_.BaseDAO.exec(
        QStringLiteral("UPDATE PRODUITS SET DateControlMesureBoite = NULL, ErreurControlMesureBoite = '' "
                       "WHERE CIP IN (SELECT Cip FROM ULX_ListeProduits WHERE CodeChargeur = ? AND Zone = 'G')"),
        {station_.NumChargeur});
    if (DerniereErreur.failed()) {
        fin = ResultatEchec(DerniereErreur);
        return false;
    }
    QString poubelle;
    const QString r = boites_.VideGripperDansPoubelle(true, poubelle);
    if (r != kOk) {
        // A refused delete stays a database error inside the wrapping.
        if (boites_.DerniereErreur.failed())
            DerniereErreur = boites_.DerniereErreur;
        fin = QStringLiteral("Err:X51-vidage gripper (") + r + QLatin1Char(')');
        return false;
    }
    // The next pass starts from the emptied gripper.
    if (!LitGripper(e)) {
        fin = ResultatEchec(DerniereErreur);
        return false;
    }
    return true;
}

// Repeats numbering, selection and load until a limit, a waiting ejection, an empty selection or a
// refused GET stops it. Those ends share the final test, so a filling cut short still returns Ok
// if boxes are aboard.
QString RemplissageGripper::ChargeGripperCompletMB(const QString& source, bool reassort, const QString& destination)
{
    DerniereErreur = {};
    const OptionsModel& o = station_.Options();
    const auto capacite = [&o] { return o.LimiteGripper(QStringLiteral("Txt_NbBMaxSurGripper")); };
    Etat e;
    e.capacite = capacite();
    // A reference into the station, so the cycle runs on from one call to the next: 1, 2, 3, then
    // 1 again.
    qint32& compteur = station_.CompteurCyclesChargement;
    if (++compteur > 3)
        compteur = 1;
    robot_.Gripper.VideBufferReceptionGripper();
    station_.Ports().VideBuffer(3);
    station_.Ports().VideBuffer(0);

    if (!LitGripper(e))
        return ResultatEchec(DerniereErreur);
    if (e.nbGripper == 0) {
        // Every third filling of an empty gripper takes only wide boxes.
        if (compteur == 3) {
            // A draw above 0.5 asks for 83, any other for 65. If no box is that wide, the call
            // ends empty and the cycle restarts, so the next call has no such minimum.
            e.largeurMini = Tirage() > 0.5 ? 83 : 65;
            Message(Heure() + QStringLiteral(" cycle de chargement avec largeur mini de ") + TexteEntier(e.largeurMini));
        }
    } else {
        // Boxes already aboard count as one GET whatever their number: with a limit of 3, two more
        // can follow.
        e.nbGet = 1;
        Message(Heure() + QStringLiteral(" Il y a déjà ") + TexteEntier(e.nbGripper) +
                QStringLiteral(" boite(s) sur le gripper largMax=") + TexteEntier(e.largeurMini) + QStringLiteral("mm"));
    }

    for (;;) {
        e.selection.clear();
        e.cle.clear();
        e.mesure = false;
        // Read again on each pass, so a changed limit applies to the filling under way, whereas
        // the capacity was read at the start.
        if (o.LimiteGripper(QStringLiteral("Txt_NbGETmaxGripper")) <= e.nbGet) {
            if (station_.Options().TraceDetaillee())
                Message(Heure() + QStringLiteral(" Nb de GET maxi atteint pour ce gripper"));
            break;
        }
        if (e.nbGripper >= e.capacite) {
            if (station_.Options().TraceDetaillee())
                Message(Heure() + QStringLiteral(" Nb de boites maxi atteint pour ce gripper"));
            break;
        }
        if (EjectionAttendue(source)) {
            Message(Heure() + QStringLiteral(" Ejection à faire --> interromp le chg. en cours"));
            break;
        }
        // Must precede the selection, which reads ordreGET to know the next box; each pass asks
        // for fresh numbers because the GET before it changed the zone.
        ordre_.GenereOrdrePourGET(source);
        QString fin;
        if (!Selectionne(source, reassort, destination, e, fin))
            return fin;
        if (e.selection.isEmpty())
            break;

        QString texte = Heure() + QStringLiteral(" dem. charg. sur gripper: lieu=") + e.cle + QLatin1Char(' ');
        // The two lists run in parallel: the same position in both is the same box, front of the
        // column first.
        QList<qint32> index, faces;
        for (const Entree& s : std::as_const(e.selection)) {
            texte += QStringLiteral("(id=") + TexteEntier(s.Index) + QStringLiteral(" y=") + TexteEntier(s.PosY) + QStringLiteral(" cip=") +
                     s.Cip + QStringLiteral(" l=") + TexteEntier(s.Largeur) + QStringLiteral(")  ");
            index << s.Index;
            faces << s.Face;
        }
        Message(texte);
        bool largeurIncorrecte = false, nombreIncorrect = false;
        const QString r = chargement_.ChargeNBoitesDansGripper(static_cast<qint32>(index.size()), index, faces,
                                                               largeurIncorrecte, nombreIncorrect);
        // A limit lowered since the selection leaves its last boxes in place: what follows
        // knows the GET's boxes only.
        const qint32 pris = chargement_.NbBoitesGET();
        // A count of 0 changes nothing, which keeps the selection non-empty for the front() and
        // back() calls further down.
        if (pris > 0 && pris < e.selection.size()) {
            e.selection.resize(pris);
            index.resize(pris);
        }
        if (r.startsWith(QStringLiteral("Avt:X23"))) {
            // The rows go because they describe boxes that are not there; left in place, they
            // could be selected again by the next filling.
            for (qint32 i : std::as_const(index))
                boites_.SupprimeBoite(i, QStringLiteral(" car absent sur l'étagere"));
            station_.AfficheContenuTampon();
            return QStringLiteral("Avt:X61-Pas de boite(s) à l'emplacement spécifié");
        }
        if (r.startsWith(QStringLiteral("Err:"))) {
            // A database error stays one inside the wrapping: the caller decides on its kind.
            if (chargement_.DerniereErreur.failed())
                DerniereErreur = chargement_.DerniereErreur;
            return QStringLiteral("Err:X50- (") + r + QLatin1Char(')');
        }
        // What remains is a warning. It is logged and ends the loop without counting the GET, and
        // the result then depends on what is aboard.
        if (r != kOk) {
            Message(r);
            break;
        }

        const Entree& derniere = e.selection.back();
        e.largeurMini = derniere.Largeur;
        ++e.nbGet;
        e.dernierCip = derniere.Cip;
        if (!NbBoitesGripper(e.nbGripper))
            return ResultatEchec(DerniereErreur);
        // The end on the picking side takes the last box of the GET. For an empty gripper loaded
        // from face 2, fins[2] is set and fins[1], still at 0, receives the same values (3 - 2 =
        // 1).
        if (FaceGripper(e.faceSource)) {
            Extremite& fin1 = e.fins[e.faceSource];
            fin1 = {derniere.Face, derniere.Largeur};
            Extremite& autre = e.fins[3 - e.faceSource];
            if (autre.Face == 0)
                autre = fin1;
        }

        // Shelf GETs are not subject to this control, nor is a box taken for measurement, which
        // has its own check next.
        if (source == QStringLiteral("T") && !e.mesure && !RejetteGet(largeurIncorrecte, nombreIncorrect, e, fin))
            return fin;
        // The measurement needs the box alone, so it takes place only if the base counts exactly
        // one aboard.
        if (e.mesure && e.nbGripper == 1) {
            const Entree& p = e.selection.front();
            BoiteAMesurer boite{p.Index, p.Cip, p.Largeur, p.Hauteur, p.Longueur};
            const IssueMesure issue = controle_.MesureBoiteGripper(boite, e.cle, e.faceSource);
            e.status = issue.Status;
            if (!issue.Fin.isEmpty()) {
                if (controle_.DerniereErreur.failed())
                    DerniereErreur = controle_.DerniereErreur;
                return issue.Fin;
            }
            // Only a repositioned box lifts the capacity of 1 set by Facade. Otherwise, with the
            // box still aboard, the next pass ends at the capacity test.
            if (issue.Repositionnee)
                e.capacite = capacite();
            // The next pass starts from the gripper as the check left it (sizes, bin).
            if (!LitGripper(e))
                return ResultatEchec(DerniereErreur);
        }
    }

    if (e.nbGripper > 0)
        return kOk;
    // The next call then counts 1, so the turn of the wide boxes comes on the third call from
    // here.
    compteur = 0;
    return kX60;
}

// One pass over the zone from narrow to wide, without picking numbers or the face rule; the three
// limits are only printed. With 50 aboard and rows of 50, 60, 60 and 70 in separate columns, it
// loads 60, then 70.
QString RemplissageGripper::ChargeGripperComplet(const QString& source)
{
    DerniereErreur = {};
    Traces& m = station_.Messages();
    const OptionsModel& o = station_.Options();
    m.AfficheMessageSuite(QStringLiteral("Charge gripper completement (Get=1 boite)(source=") + source +
                              QStringLiteral(") ...   "),
                          kTagBoites);
    m.AfficheMessage(QLatin1Char('(') + o.Text(QStringLiteral("Txt_NbBMaxSurGripper")) + QStringLiteral("xBoites max   ") +
                         o.Text(QStringLiteral("Txt_NbBMaxParGetGripper")) + QStringLiteral("xBoites max par GET   ") +
                         o.Text(QStringLiteral("Txt_NbGETmaxGripper")) + QStringLiteral("xGET maxi)"),
                     kTagBoites);
    const double debut = std::round(m.Chrono());
    robot_.Gripper.VideBufferReceptionGripper();
    station_.Ports().VideBuffer(3);
    station_.Ports().VideBuffer(0);

    QVariant v;
    DerniereErreur = station_.BaseDAO.value(QStringLiteral("SELECT Largeur FROM ULX_ListeProduits WHERE CodeChargeur = ? "
                                                           "AND Zone = 'G' ORDER BY Largeur DESC LIMIT 1"),
                                            {station_.NumChargeur}, v);
    if (DerniereErreur.failed())
        return ResultatEchec(DerniereErreur);
    qint32 plusLarge = NzVar(v).toInt();

    QList<QSqlRecord> lignes;
    DerniereErreur = station_.BaseDAO.rows(
        QStringLiteral("SELECT \"index\", Largeur, PosY, Lieu, PosX FROM ULX_ListeProduits "
                       "WHERE CodeChargeur = ? AND Zone = ? ORDER BY Largeur, Hauteur, Lieu, PosX, PosY, \"index\""),
        {station_.NumChargeur, source}, lignes);
    if (DerniereErreur.failed())
        return ResultatEchec(DerniereErreur);
    QString colonnePrecedente;
    for (const QSqlRecord& l : std::as_const(lignes)) {
        const qint32 index = NzVar(l.value(0)).toInt();
        const qint32 largeur = NzVar(l.value(1)).toInt();
        const QString lieu = NzTexte(l.value(3));
        const qint32 posX = NzVar(l.value(4)).toInt();
        bool arret = false;
        if (largeur > plusLarge && !EnAttente(station_, lieu)) {
            const QString cle = Colonne(lieu, posX);
            // Of a column only the first candidate is tried.
            if (cle != colonnePrecedente) {
                Message(QStringLiteral("dem. chargement (index=") + TexteEntier(index) + QStringLiteral(" lieu=") + cle +
                        QStringLiteral(" l=") + TexteEntier(largeur) + QStringLiteral(" Y=") + TexteEntier(NzVar(l.value(2)).toInt()) +
                        QLatin1Char(')'));
                const QString r = chargement_.Charge1BoiteDansGripper(index);
                if (r.startsWith(QStringLiteral("Err:"))) {
                    Message(TexteEntier(static_cast<qint64>(std::round(m.Chrono()) - debut)) + QStringLiteral("ms"));
                    return QStringLiteral("Err:X50- (") + r + QLatin1Char(')');
                }
                if (r == kOk) {
                    // Raised only after a successful load, so a width that was refused can still
                    // be tried from another column.
                    plusLarge = largeur;
                } else {
                    Message(r);
                    // X20 and X21 end the pass; after another warning the scan goes on with the
                    // next column.
                    arret = r.startsWith(QStringLiteral("Avt:X21")) || r.startsWith(QStringLiteral("Avt:X20"));
                }
            }
            // Set after a refusal as well, so the rows of that column that follow directly are
            // passed over too.
            colonnePrecedente = cle;
        }
        Evenements::Traite();
        if (arret)
            break;
    }
    // The width also tells whether anything is aboard: it stays 0 only if the gripper started
    // empty and no load succeeded.
    return plusLarge != 0 ? kOk : kX60;
}
