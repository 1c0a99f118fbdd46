#include "station/boxes/ManipulationBoites.h"

#include "station/core/Station.h"
#include "station/core/TextHelpers.h"
#include "station/motion/Robot.h"

#include <QSqlRecord>

platform::DbError DecaleBoitesGripper(Station& station, qint32 decalage)
{
    return station.BaseDAO.exec(
        QStringLiteral("UPDATE ULX_ListeProduits SET PosY = PosY + ? WHERE CodeChargeur = ? AND Zone = 'G'"),
        {decalage, station.NumChargeur});
}

ManipulationBoites::ManipulationBoites(Robot& robot) : robot_(robot), station_(robot.station) {}

bool ManipulationBoites::LitPositionSpeciale(const QString& motif, const QString& ordre, PositionSpeciale& position)
{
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

bool ManipulationBoites::SupprimeBoitesGripper(int& nb)
{
    nb = 0;
    // One statement: the gripper's rows go together or not at all.
    return !Echec(station_.BaseDAO.exec(
        QStringLiteral("DELETE FROM ULX_ListeProduits WHERE CodeChargeur = ? AND Zone = 'G'"), {station_.NumChargeur},
        &nb));
}
