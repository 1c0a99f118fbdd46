/*
 * Scans a shelf by moving the robot along it with one laser lit, and leaves the corrected samples
 * in the robot's TabMesuresLaser. The shelf's type, face and end coordinates come from the
 * database and are checked before the laser is lit. The two ends are shifted by the laser's
 * offsets, held within the travel, and joined by a series of short moves that record samples.
 * Afterwards the samples are shifted back from carriage to beam position, so the caller must read
 * them before another scan resets the count. The result is kOk or an error text.
 */
#include "station/learning/GeometrieMeubles.h"
#include "station/learning/Troncons.h"

#include "station/core/Station.h"
#include "station/core/TextHelpers.h"
#include "station/learning/CarteLasers.h"
#include "station/motion/GeometrieAxes.h"
#include "station/motion/Robot.h"
#include "station/stock/OperationsStock.h"

#include <QSqlRecord>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// A shelf is scanned straight when its ends differ this little in height (mm).
constexpr qint64 kDifferenceZMax = 10;


} // namespace

// The first letter of the shelf code names the cabinet and the whole code names the shelf. A
// database failure goes through EchecBase, while each refused check returns its own "Err:G" text.
QString GeometrieMeubles::ScanEtagere(const QString& code, bool eteindreLaser)
{
    Traces& m = station_.Messages();
    platform::Database& db = station_.BaseDAO;
    DeplacementsXZ& depl = robot_.Depl;
    const ParamDeplXZ& pxz = station_.Params().ParamXZ;
    DerniereErreur = {};
    const auto echec = [&](const platform::DbError& e) { return EchecBase(QStringLiteral("ScanEtagere"), e); };

    m.AfficheMessageSuite(Traces::Horodatage() + QStringLiteral(" Scan Etagere: ") + code + QStringLiteral("  "));
    depl.NbMesuresLaser = 0;

    QList<QSqlRecord> lignes;
    platform::DbError e = db.rows(
        QStringLiteral("SELECT typeMeuble, Face FROM ULX_DescMeubles WHERE NomMeuble = ? LIMIT 1"), {code.left(1)}, lignes);
    if (e.failed())
        return echec(e);
    // An unknown cabinet gets the same refusal as one of the wrong type.
    if (lignes.isEmpty() || NzTexte(lignes.front().value(0)).toUpper() != QLatin1String("E"))
        return QStringLiteral("Err:G21-Type de meuble incorrect pour ce type de reconnaissance");
    const qint32 face = Entier(lignes.front().value(1));
    // Face 1 is scanned with laser 1 and any other face with laser 3.
    const qint32 laser = face == 1 ? 1 : 3;
    m.AfficheMessageSuite(QStringLiteral(" face:") + QString::number(face) + QStringLiteral("   numLaser:") +
                          QString::number(laser) + QStringLiteral(" ... "));

    lignes.clear();
    e = db.rows(QStringLiteral("SELECT posXdroit, posZdroit, posXgauche, posZgauche FROM ULX_DescPlateaux "
                               "WHERE CodePlateau = ? LIMIT 1"),
                {code}, lignes);
    if (e.failed())
        return echec(e);
    // A missing row gives zeros, so an unknown shelf and one with an unset coordinate are both
    // refused by the test below.
    const qint32 xd = lignes.isEmpty() ? 0 : Entier(lignes.front().value(0));
    const qint32 zd = lignes.isEmpty() ? 0 : Entier(lignes.front().value(1));
    const qint32 xg = lignes.isEmpty() ? 0 : Entier(lignes.front().value(2));
    const qint32 zg = lignes.isEmpty() ? 0 : Entier(lignes.front().value(3));
    if (xd == 0 || zd == 0 || xg == 0 || zg == 0)
        return QStringLiteral("Err:G01-coordonnée Plateau inconnu");
    // A difference of exactly 10 mm passes and 11 is refused. The subtraction is done in 64 bits
    // so that extreme stored values cannot overflow.
    if (std::llabs(qint64{zd} - zg) > kDifferenceZMax)
        return QStringLiteral("Err:G03-diff Z droite/gauche trop importante");
    // The samples' encoder counts are moved by the laser's offset in counts.
    if (pxz.Xcoef == 0.0f)
        return QStringLiteral("Err:G23-coefficient X nul (Xcoef), scan impossible");

    // Lit only once the checks have passed, so the refusals above leave the lasers as they were.
    const QString allume = lasers_.AllumeSeul(laser);
    if (allume != kOk)
        return QStringLiteral("Err:G04-defaut reponse carte control Lasers: ") + allume;

    const ParamLaser& pl = station_.Params().TabLasers[static_cast<std::size_t>(laser)];
    // The carriage is placed so that the beam, not the carriage, falls on the shelf's end: with an
    // end at 1200 and an offset of 50 it goes to 1150, and the samples get the 50 back after the
    // scan.
    qint32 xDebut = Sature(qint64{xd} - pl.OffsetX);
    qint32 zDebut = Sature(qint64{zd} + pl.InvOffsetZ - pl.OffsetZ);
    qint32 xFin = Sature(qint64{xg} - pl.OffsetX);
    qint32 zFin = Sature(qint64{zg} + pl.InvOffsetZ - pl.OffsetZ);
    // The ends are changed in place, so an overrun only shortens the scan and raises a warning.
    if (BorneTroncon(pxz, xDebut, zDebut, xFin, zFin))
        m.AfficheMessage(QStringLiteral("reconnaissance plateau hors zone utilisable !!! --> ajustement automatique"));

    // A failing step is shown on its own line, then named in the result.
    const auto defaut = [&m](const char* etape, const QString& r) {
        m.AfficheMessage(r);
        return QStringLiteral("Err:G22-défaut lors du scan d'une etagere (") + QString::fromUtf8(etape) +
               QStringLiteral(")(") + r + QLatin1Char(')');
    };
    m.AfficheMessage(QStringLiteral(" dépl vers le point de départ de l'étagère..."));
    QString r = depl.demDeplXZ(xDebut, zDebut, QStringLiteral("Depl.Normal"));
    if (r != kOk)
        return defaut("deplacement vers origine", r);
    r = robot_.Config.RegleVitesseDeplacement(QStringLiteral("SCANETG"));
    if (r != kOk)
        return defaut("vitesse ScanEtg", r);

    // Reset again after the approach, so the samples counted from here belong to the scan itself.
    depl.NbMesuresLaser = 0;
    const qint64 dX = qint64{xFin} - xDebut;
    const qint64 dZ = qint64{zFin} - zDebut;
    // Straight pieces of at most 3 mm of height, or 6 mm of X on a shelf standing on end.
    qint64 n = std::llabs(dX) > std::llabs(dZ) ? (std::llabs(dZ) + 2) / 3 : (std::llabs(dX) + 5) / 6;
    // The divisions round up: a height difference of 10 gives (10 + 2) / 3 = 4 pieces of 2.5 mm. A
    // level shelf gives 0, raised to 1 here so that there is one move and no division by zero.
    n = std::max<qint64>(n, 1);
    const float sX = static_cast<float>(dX) / static_cast<float>(n);
    const float sZ = static_cast<float>(dZ) / static_cast<float>(n);
    // The mode text carries the laser number, such as "MemoMesuresLaser3" for laser 3.
    const QString mode = QStringLiteral("MemoMesuresLaser") + QString::number(laser);
    for (qint64 i = 1; i <= n; ++i) {
        // Each target is computed from the start, not from the previous one, so rounding errors do
        // not add up. From 1000 in steps of 2.5 the targets are 1003, 1005, 1008 and 1010, the
        // last one being the end itself.
        const qint32 x = Sature(static_cast<qint64>(std::trunc(static_cast<double>(xDebut) + static_cast<double>(sX) * i + 0.5)));
        const qint32 z = Sature(static_cast<qint64>(std::trunc(static_cast<double>(zDebut) + static_cast<double>(sZ) * i + 0.5)));
        m.AfficheMessageSuite(QStringLiteral(" début de Scan troncon ") + QString::number(i) + QStringLiteral(" ... "));
        r = depl.demDeplXZ(x, z, mode);
        if (r != kOk)
            return defaut("deplacement en scan", r);
        m.AfficheMessage(QStringLiteral(" fin du troncon   ") + QString::number(depl.NbMesuresLaser) +
                         QStringLiteral(" mesure(s) laser"));
    }
    // Ends the scanning speed that was set before the first piece.
    r = robot_.Config.RegleVitesseDeplacement(QStringLiteral("NORMALE"));
    if (r != kOk)
        return defaut("vitesse normale", r);

    // Beam coordinates, and distances from the shelf's front; a failed reading stays 0.
    const qint64 comptes = ArrondiLong(static_cast<double>(pl.OffsetX) / static_cast<double>(pxz.Xcoef));
    // The count is held to the table's size before it is used as an index; samples are numbered
    // from 1.
    const qint32 nb = std::clamp(depl.NbMesuresLaser, 0, DeplacementsXZ::NbMaxMesuresLaser);
    for (qint32 i = 1; i <= nb; ++i) {
        MesureLaserXZ& s = depl.TabMesuresLaser[static_cast<std::size_t>(i)];
        s.X = Sature(qint64{s.X} + pl.OffsetX);
        s.Z = Sature(qint64{s.Z} + pl.OffsetZ);
        // The encoder position needs the same shift as X, but in counts: an offset of 50 with a
        // coefficient of 0.5 is 100 counts.
        s.XCodeur = Sature(qint64{s.XCodeur} + comptes);
        // With a laser-to-shelf distance of 320, a reading of 350 becomes 30 and one of 300
        // becomes -20, so negative values are valid results.
        if (s.Mesure > 0)
            s.Mesure = Sature(qint64{s.Mesure} - pl.DistLaserPlateau);
    }
    // The reply is ignored: the samples are already complete, so a failed switch-off does not turn
    // the scan into an error.
    if (eteindreLaser)
        (void)lasers_.CommandeLaser(laser, QStringLiteral("OFF"));
    return kOk;
}
