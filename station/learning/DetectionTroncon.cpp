#include "station/learning/DetectionTroncon.h"

#include "station/core/Station.h"
#include "station/core/TextHelpers.h"
#include "station/learning/CarteLasers.h"
#include "station/learning/Troncons.h"
#include "station/motion/Robot.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <cstdlib>

QString DetectionTroncon::DetectionObjetsTroncon(qint32 laser, qint32 x1, qint32 x2, qint32 z1, qint32 z2)
{
    Traces& m = station_.Messages();
    DeplacementsXZ& depl = robot_.Depl;
    ConfigurationXZ& config = robot_.Config;

    // A step that fails ends the scan: its own result alone on a line, then the G05 text that
    // names the step. Nothing done before is undone.
    const auto echec = [&m](const QString& etape, const QString& r) {
        m.AfficheMessage(r, kTagApprentissage);
        return QStringLiteral("Err:G05-défaut lors de la reconnaissance des goulottes (") + etape +
               QStringLiteral(")(") + r + QLatin1Char(')');
    };

    m.AfficheMessageSuite(Traces::Horodatage() + QStringLiteral(" recherche objets entre ") + TexteEntier(x1) +
                              QLatin1Char('/') + TexteEntier(z1) + QStringLiteral("mm et ") + TexteEntier(x2) + QLatin1Char('/') +
                              TexteEntier(z2) + QStringLiteral("mm ... "),
                          kTagApprentissage);

    QString r = lasers_.CommandeLaser(laser, QStringLiteral("DETECTGOULOTTE"));
    if (r != kOk)
        return echec(QStringLiteral("detect goulotte"), r);

    r = config.RegleVitesseDeplacement(QStringLiteral("REDUITE"));
    if (r != kOk)
        return echec(QStringLiteral("vitesse reduite"), r);

    m.AfficheMessage(Traces::Horodatage() + QStringLiteral(" dépl vers le point de départ..."), kTagApprentissage);
    r = depl.demDeplXZ(x1, z1, QStringLiteral("Depl.Normal"));
    if (r != kOk)
        return echec(QStringLiteral("deplacement vers origine"), r);

    r = config.RegleVitesseDeplacement(QStringLiteral("APPRENTI"));
    if (r != kOk)
        return echec(QStringLiteral("vitesse apprenti"), r);

    // The scan's detections only: what the controller still holds from earlier moves goes too.
    depl.NbPositionsDetectees = 0;
    (void)depl.RazPositionsDetectees();

    // The shorter of the two travels in steps of at most 6 mm; a segment along one axis is
    // one move. The differences are taken in 64 bits: two far ends cannot overflow them.
    const qint64 dx = static_cast<qint64>(x2) - x1;
    const qint64 dz = static_cast<qint64>(z2) - z1;
    const qint64 mini = std::min(std::llabs(dx), std::llabs(dz));
    const qint64 n = std::max<qint64>(1, (mini + 5) / 6);
    // The step sizes are kept in single precision; the targets are computed from them in double.
    const auto sx = static_cast<float>(static_cast<double>(dx) / static_cast<double>(n));
    const auto sz = static_cast<float>(static_cast<double>(dz) / static_cast<double>(n));

    for (qint64 i = 1; i <= n; ++i) {
        const auto cible = [i](float pas, qint32 origine) {
            return static_cast<qint32>(std::trunc(static_cast<double>(pas) * static_cast<double>(i) + origine + 0.5));
        };
        const qint32 x = cible(sx, x1);
        const qint32 z = cible(sz, z1);
        m.AfficheMessageSuite(Traces::Horodatage() + QStringLiteral(" début de la reconnaissance troncon ") + TexteEntier(i) +
                                  QStringLiteral(" ... "),
                              kTagApprentissage);
        r = depl.demDeplXZ(x, z, QStringLiteral("MemoDetectFronts"));
        m.AfficheMessage(QStringLiteral(" fin   ") + TexteEntier(depl.NbPositionsDetectees) + QStringLiteral(" detect(s)"), kTagApprentissage);
        if (r != kOk)
            return echec(QStringLiteral("deplacement en reconnaissance"), r);
    }

    r = config.RegleVitesseDeplacement(QStringLiteral("NORMALE"));
    if (r != kOk)
        return echec(QStringLiteral("vitesse normale"), r);
    return kOk;
}

bool DetectionTroncon::EcritMemoDetect(const QString& famille, qint32 laser)
{
    DerniereErreur = {};
    const auto& tab = station_.Params().TabLasers;
    if (laser < 0 || static_cast<std::size_t>(laser) >= tab.size()) {
        DerniereErreur = {-1, QStringLiteral("laser inconnu: ") + TexteEntier(laser)};
        station_.Messages().TraceErreurBase(QStringLiteral("EcritMemoDetect"), DerniereErreur);
        return false;
    }
    const ParamLaser& l = tab[static_cast<std::size_t>(laser)];
    const DeplacementsXZ& depl = robot_.Depl;
    platform::Database& db = station_.BaseDAO;

    // The family is replaced whole or not at all: a failing row leaves the former rows.
    const auto ecrit = [&]() -> platform::DbError {
        platform::Transaction t(db);
        if (t.beginError().failed())
            return t.beginError();
        platform::DbError e =
            db.exec(QStringLiteral("DELETE FROM ULX_MemoDetect WHERE familleObjet = ?"), {famille});
        if (e.failed())
            return e;
        const qint32 nb = std::min<qint32>(depl.NbPositionsDetectees, DeplacementsXZ::NbMaxPositionsDetectees);
        if (nb > 0) {
            platform::Query q = db.query();
            e = q.prepare(QStringLiteral(
                "INSERT INTO ULX_MemoDetect (familleObjet, PosX, PosZ, dateheure) VALUES (?, ?, ?, ?)"));
            if (e.failed())
                return e;
            const QString maintenant = MaintenantBase();
            for (qint32 i = 1; i <= nb; ++i) {
                const PositionDetectee& p = depl.TabPositionsDetectees[static_cast<std::size_t>(i)];
                e = q.exec({famille, static_cast<qint64>(l.OffsetX) + p.X, static_cast<qint64>(l.OffsetZ) + p.Z,
                            maintenant});
                if (e.failed())
                    return e;
            }
            q.finish();
        }
        e = t.commit();
        // A commit refused by the engine leaves the transaction open: it is undone here.
        if (e.failed())
            (void)db.rollback();
        return e;
    };
    DerniereErreur = ecrit();
    if (DerniereErreur.failed()) {
        station_.Messages().TraceErreurBase(QStringLiteral("EcritMemoDetect"), DerniereErreur);
        return false;
    }
    return true;
}
