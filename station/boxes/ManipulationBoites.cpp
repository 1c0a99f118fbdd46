/*
 * Keeps the database rows of the boxes on a station's gripper (Zone 'G' with its CodeChargeur) and
 * looks up the station's special positions. An emptying uses two methods in turn: NoteVidage
 * records what is aboard and returns a number, then SupprimeBoitesGripper deletes the rows
 * together with the record of that number. A failed statement in the class's methods goes through
 * Echec and comes back as false or 0.
 */
#include "station/boxes/ManipulationBoites.h"

#include "station/boxes/MouvementsEnCours.h"
#include "station/core/Station.h"
#include "station/core/TextHelpers.h"
#include "station/motion/Robot.h"

#include <QSqlRecord>

platform::DbError DecaleBoitesGripper(Station& station, qint32 decalage)
{
    // The shift is relative, so running it twice moves the boxes twice: PosY 120 with decalage -20
    // gives 100, then 80.
    return station.BaseDAO.exec(
        QStringLiteral("UPDATE ULX_ListeProduits SET PosY = PosY + ? WHERE CodeChargeur = ? AND Zone = 'G'"),
        {decalage, station.NumChargeur});
}

ManipulationBoites::ManipulationBoites(Robot& robot) : robot_(robot), station_(robot.station)
{
    // A late reply the link reads is written to its move's record at once, whoever handles boxes.
    MouvementsEnCours::SuitReponsesTardives(station_, robot_.Gripper);
}

bool ManipulationBoites::LitPositionSpeciale(const QString& motif, const QString& ordre, PositionSpeciale& position)
{
    // The inner join drops a position whose cabinet has no row: code "A12" needs a cabinet named
    // "A". ordre is spliced into the text because a bound value cannot name a sort column.
    position = {};
    QList<QSqlRecord> lignes;
    // A position belongs to the station of its cabinet, named by the code's first letter.
    if (Echec(station_.BaseDAO.rows(
            QStringLiteral("SELECT g.CodeGoulotte, g.PosX, g.PosZ, g.Largeur, m.Face, m.typeMeuble "
                           "FROM ULX_DescGoulottes g INNER JOIN ULX_DescMeubles m "
                           "ON substr(g.CodeGoulotte, 1, 1) = m.NomMeuble "
                           "WHERE m.CodeChargeur = ? AND g.CodeGoulotte LIKE ? ESCAPE '\\' ORDER BY ") +
                ordre + QStringLiteral(" LIMIT 1"),
            {station_.NumChargeur, motif}, lignes)))
        return false;
    if (lignes.isEmpty())
        return true;
    const QSqlRecord& r = lignes.front();
    position.CodeGoulotte = NzTexte(r.value(0));
    position.PosX = NzVar(r.value(1)).toInt();
    position.PosZ = NzVar(r.value(2)).toInt();
    position.Largeur = NzVar(r.value(3)).toInt();
    position.Face = NzVar(r.value(4)).toInt();
    position.TypeMeuble = NzTexte(r.value(5));
    return true;
}

bool ManipulationBoites::SupprimeBoitesGripper(int& nb, qint64 mouvement)
{
    nb = 0;
    // The gripper's rows go together with the emptying's record, or nothing does.
    platform::Transaction t(station_.BaseDAO);
    if (Echec(t.beginError()))
        return false;
    int supprimees = 0;
    if (Echec(station_.BaseDAO.exec(QStringLiteral("DELETE FROM ULX_ListeProduits WHERE CodeChargeur = ? AND Zone = 'G'"),
                                    {station_.NumChargeur}, &supprimees)))
        return false;
    MouvementsEnCours mouvements(station_);
    // Efface accepts 0 and returns true, so an emptying without a record still deletes its rows.
    if (!mouvements.Efface(mouvement) && Echec(mouvements.DerniereErreur))
        return false;
    if (Echec(t.commit()))
        return false;
    // Set only after the commit, so a failure leaves nb at 0.
    nb = supprimees;
    return true;
}

qint64 ManipulationBoites::NoteVidage(const QString& lieu, const LigneServie& ligne)
{
    Mouvement m;
    m.Commande = QStringLiteral("EMPTY");
    m.Lieu = lieu;
    m.IndexDetail = ligne.IndexDetail;
    m.Sortie = ligne.Sortie;
    m.Colonne = ligne.Colonne;
    QList<QSqlRecord> aBord;
    // The order matters: ecritSortie takes the last box's length to count from the measure. Three
    // boxes, the last 60 long, with 120 measured are corrected to 2.
    if (Echec(station_.BaseDAO.rows(QStringLiteral("SELECT \"index\", Longueur FROM ULX_ListeProduits "
                                                   "WHERE CodeChargeur = ? AND Zone = 'G' ORDER BY PosY, \"index\""),
                                    {station_.NumChargeur}, aBord)))
        return 0;
    for (const QSqlRecord& r : std::as_const(aBord)) {
        BoiteEnMouvement b;
        b.Index = Entier(r.value(0));
        b.Longueur = Entier(r.value(1));
        m.Boites << b;
    }
    MouvementsEnCours mouvements(station_);
    const qint64 numero = mouvements.Note(m);
    // The error sits in the local object, so Echec takes it over here; the 0 already tells the
    // caller.
    if (numero == 0)
        (void)Echec(mouvements.DerniereErreur);
    return numero;
}
