/*
 * Finds the face the gripper must use by asking the cabinet tables, limited to the cabinets of
 * this station's CodeChargeur and to the first row in name or code order. DerniereErreur is
 * cleared before each lookup. After a 0, a filled DerniereErreur therefore means a failed
 * statement, while an empty one means absent or odd data, already told in the message zone.
 */
#include "station/stock/FacesZones.h"

#include "station/core/Station.h"
#include "station/core/TextHelpers.h"

#include <QSqlRecord>

namespace {

// A Null or blank face becomes 0 through Entier, so it is refused here just like a 3.
bool FaceValide(qint32 face)
{
    return face == 1 || face == 2;
}

} // namespace

const QString& FacesZones::ToutesLesSorties()
{
    static const QString toutes = QStringLiteral("*");
    return toutes;
}

qint32 FacesZones::FaceZoneChargement()
{
    DerniereErreur = {};
    QVariant face;
    if (Echec(station_.BaseDAO.value(QStringLiteral("SELECT Face FROM ULX_DescMeubles WHERE CodeChargeur = ? "
                                                    "AND typeMeuble = 'T' ORDER BY NomMeuble LIMIT 1"),
                                     {station_.NumChargeur}, face)))
        return 0;
    const qint32 f = Entier(face);
    if (FaceValide(f))
        return f;
    station_.Messages().AfficheMessage(Traces::Horodatage(false) +
                                           QStringLiteral(" Erreur lors de la recherche face de la zone de "
                                                          "chargement  (face=") +
                                           QString::number(f) + QLatin1Char(')'),
                                       QStringLiteral("T"));
    return 0;
}

qint32 FacesZones::FaceZoneEjection(const QString& sortie, qint32& x)
{
    DerniereErreur = {};
    // The exit code is matched as written; only the code for every exit is a wildcard.
    const QString motif = QStringLiteral("%EJEC-") +
                          (sortie == ToutesLesSorties() ? QStringLiteral("%") : platform::EscapeLike(sortie));
    // Exit "2" gives the pattern "%EJEC-2": with no wildcard at its end, it leaves out a chute
    // ending in "EJEC-21".
    QList<QSqlRecord> lignes;
    if (Echec(station_.BaseDAO.rows(
            QStringLiteral("SELECT m.Face, g.PosX FROM ULX_DescGoulottes g INNER JOIN ULX_DescMeubles m "
                           "ON substr(g.CodeGoulotte, 1, 1) = m.NomMeuble "
                           "WHERE m.CodeChargeur = ? AND g.CodeGoulotte LIKE ? ESCAPE '\\' "
                           "ORDER BY g.CodeGoulotte LIMIT 1"),
            {station_.NumChargeur, motif}, lignes)))
        return 0;
    qint32 face = 0;
    // x is set before the face is checked, so it can change even when the call gives 0; callers
    // must test the face first.
    if (!lignes.isEmpty()) {
        face = Entier(lignes.front().value(0));
        x = Entier(lignes.front().value(1));
    }
    if (FaceValide(face))
        return face;
    station_.Messages().AfficheMessage(Traces::Horodatage(false) +
                                           QStringLiteral(" Erreur lors de la recherche face de la zone d'éjection "
                                                          "pour la sortie Ulmix ") +
                                           sortie + QStringLiteral(" (face=") + QString::number(face) +
                                           QLatin1Char(')'),
                                       QStringLiteral("H"));
    return 0;
}
