/*
 * Finds the four corner posts of a cabinet with a horizontal laser and stores their coordinates in
 * the cabinet's row. Missing or out-of-range starting values are first completed and saved, since
 * each search is centred on a recorded X. The laser for the cabinet's face is then lit alone, and
 * each corner is scanned along X at a constant height through detection_, whose results are read
 * back from robot_.Depl. Each corner found is written at once, so those already located survive a
 * later failure.
 */
#include "station/learning/GeometrieMeubles.h"
#include "station/learning/Troncons.h"

#include "station/core/Station.h"
#include "station/core/TextHelpers.h"
#include "station/learning/CarteLasers.h"
#include "station/learning/DetectionTroncon.h"
#include "station/motion/GeometrieAxes.h"
#include "station/motion/Robot.h"
#include "station/stock/ControleMeubles.h"
#include "station/stock/OperationsStock.h"

#include <QDateTime>
#include <QSqlRecord>

#include <algorithm>
#include <array>
#include <limits>

namespace {

// Half the width searched around an expected post, and the usual distance between the left
// and the right posts of a cabinet (mm).
constexpr qint64 kDemiFenetre = 200;
// Used only to place the top right post when its X is missing.
constexpr qint32 kLargeurMeuble = 1035;

// One corner: the name shown to the operator, the two columns that hold it, and sens, which is 1
// for a left post and -1 for a right one and orients the search.
struct Coin {
    const char* nom;
    const char* champX;
    const char* champZ;
    qint64 sens;
};

// The order matters: the indexes 0 to 3 are used directly when completing values, top pair first
// and left before right, and index + 1 goes into the detection memo's name.
constexpr std::array<Coin, 4> kCoins{{
    {"HAUT Gauche", "Xhautg", "Zhautg", 1},
    {"HAUT Droit", "Xhautd", "Zhautd", -1},
    {"BAS Gauche", "Xbasg", "Zbasg", 1},
    {"BAS Droit", "Xbasd", "Zbasd", -1},
}};


} // namespace

// Returns "Ok" when at least one corner was found and no later step failed. A corner without a
// post does not change the result, while a failed detection replaces it and stops the search.
QString GeometrieMeubles::RechCoinsMeuble(const QString& meuble, bool eteindreLaser)
{
    Traces& m = station_.Messages();
    platform::Database& db = station_.BaseDAO;
    const ParamDeplXZ& pxz = station_.Params().ParamXZ;
    DerniereErreur = {};
    const auto echec = [&](const platform::DbError& e) { return EchecBase(QStringLiteral("RechCoinsMeuble"), e); };
    const auto ligne = [&m](const QString& texte) { m.AfficheMessage(Traces::Horodatage() + texte, kTagApprentissage); };

    // Runs before the row is read, so that any change it makes to the cabinet's definition is seen
    // below.
    ControleMeubles(station_).ControleDefinitionMeubles(meuble);

    QSqlRecord r;
    const QString lu = LitMeuble(meuble, QStringLiteral("RechCoinsMeuble"), r);
    if (lu != kOk)
        return lu;
    const qint32 face = Entier(r.value(QStringLiteral("Face")));
    std::array<qint32, 4> x{}, z{};
    for (std::size_t i = 0; i < kCoins.size(); ++i) {
        x[i] = Entier(r.value(QLatin1String(kCoins[i].champX)));
        z[i] = Entier(r.value(QLatin1String(kCoins[i].champZ)));
    }

    // The values left empty, completed in one write.
    bool complete = false;
    // Zero means "not filled in". The top corners fall back to the highest Z of the travel, and a
    // value above it is brought down to it.
    for (std::size_t i : {0u, 1u})
        if (z[i] == 0 || z[i] > pxz.ZpositionMAX) {
            z[i] = pxz.ZpositionMAX;
            complete = true;
        }
    // The bottom corners mirror this at the lowest Z of the travel.
    for (std::size_t i : {2u, 3u})
        if (z[i] == 0 || z[i] < pxz.ZpositionMin) {
            z[i] = pxz.ZpositionMin;
            complete = true;
        }
    // Must come before the bottom right X, which copies this value. From a left X of 2000 the
    // right post is expected at 3035 on face 1 and at 965 on the other face, where X runs the
    // opposite way.
    if (x[1] == 0) {
        x[1] = Sature(qint64{x[0]} + (face == 1 ? kLargeurMeuble : -kLargeurMeuble));
        complete = true;
    }
    // Copied before any search, so the bottom post is looked for under the recorded top X and not
    // under the measured one.
    if (x[2] == 0) {
        x[2] = x[0];
        complete = true;
    }
    if (x[3] == 0) {
        x[3] = x[1];
        complete = true;
    }
    QString sql = QStringLiteral("UPDATE ULX_DescMeubles SET Xhautg = ?, Zhautg = ?, Xhautd = ?, Zhautd = ?, "
                                 "Xbasg = ?, Zbasg = ?, Xbasd = ?, Zbasd = ?");
    // The values follow the column order of the statement. The date goes after them and the name
    // last, because the WHERE clause is appended at the end.
    QVariantList valeurs{x[0], z[0], x[1], z[1], x[2], z[2], x[3], z[3]};
    // The coordinates are written back in either case, but the modification date and author change
    // only when something was completed.
    if (complete) {
        sql += QStringLiteral(", DateModif = ?, usermodif = 'autoCreat'");
        valeurs << MaintenantBase();
    }
    valeurs << meuble;
    platform::DbError e = db.exec(sql + QStringLiteral(" WHERE NomMeuble = ?"), valeurs);
    if (e.failed())
        return echec(e);
    if (complete)
        ligne(QStringLiteral(" - auto-creation des parametres manquants (meuble:") + meuble + QLatin1Char(')'));

    // Both are horizontal lasers: 1 looks into face 1, and 3 serves any other face value.
    const qint32 laser = face == 1 ? 1 : 3;
    const QString allume = lasers_.AllumeSeul(laser);
    if (allume != kOk)
        return QStringLiteral("Err:G04-defaut reponse carte control Lasers: ") + allume;

    const ParamLaser& pl = station_.Params().TabLasers[static_cast<std::size_t>(laser)];
    // Remains the result when all four searches run without finding a post.
    QString resultat = QStringLiteral("Err:G99-inconnu");
    for (std::size_t i = 0; i < kCoins.size(); ++i) {
        const Coin& c = kCoins[i];
        // Makes each search begin on the inner side of the cabinet: on face 1 the left post starts
        // 200 mm to its right and the right post 200 mm to its left. The other face reverses the
        // sign.
        const qint64 demi = (face == 1 ? kDemiFenetre : -kDemiFenetre) * c.sens;
        const QString nom = QString::fromLatin1(c.nom);
        // The third corner's line has always been written without its leading blank.
        ligne((i == 2 ? QStringLiteral("- recherche Coin ") : QStringLiteral(" - recherche Coin ")) + nom +
              QStringLiteral(" (meuble:") + meuble + QLatin1Char(')'));
        // A zero position gives nothing to search around, so the remaining corners are abandoned
        // too.
        if (x[i] == 0 || z[i] == 0) {
            ligne(QStringLiteral(" Vous devez definir au préalable les positions initiales X et Z du meuble ") + meuble);
            break;
        }
        // Converts the post's X to a carriage X by taking off the laser's offset. With X 2000,
        // OffsetX 150 and a left post on face 1, the scan goes from 2050 to 1650.
        qint32 x1 = Sature(qint64{x[i]} - pl.OffsetX + demi);
        qint32 x2 = Sature(qint64{x[i]} - pl.OffsetX - demi);
        qint32 zr = z[i];
        qint32 zr2 = zr;
        if (BorneTroncon(pxz, x1, zr, x2, zr2))
            ligne(QStringLiteral(" recherche poteau hors zone utilisable !!! --> ajustement automatique"));

        // zr is passed for both ends, which keeps the scan horizontal.
        const QString r2 = detection_.DetectionObjetsTroncon(laser, x1, x2, zr, zr);
        if (r2 != kOk) {
            ligne(QStringLiteral("!!!!!! défaut recherche pour le meuble: ") + meuble + QStringLiteral(" --> ") + r2);
            resultat = r2;
            break;
        }
        const DeplacementsXZ& depl = robot_.Depl;
        // Checked before entry 1 of the table is read. The corner keeps its starting values and
        // the next one is still searched.
        if (depl.NbPositionsDetectees < 1) {
            ligne(QStringLiteral(" !!!! AUCUN POTEAU TROUVE pour le meuble ") + meuble + QStringLiteral(" !!!!"));
            continue;
        }
        // Stored under a name such as "XmeubleA-1" for the first corner of cabinet A, before the
        // corner itself is updated.
        if (!detection_.EcritMemoDetect(QStringLiteral("Xmeuble") + meuble + QLatin1Char('-') + QString::number(i + 1),
                                        laser))
            return echec(detection_.DerniereErreur);
        ligne(QStringLiteral(" nombre d'éléments détectés : ") + QString::number(depl.NbPositionsDetectees));
        // Adds back the offset removed for the scan: a detection with the carriage at 1840 and an
        // offset of 150 puts the post at 1990.
        x[i] = Sature(qint64{pl.OffsetX} + depl.TabPositionsDetectees[1].X);
        // The stored Z is the height at which the scan was made; only X is measured.
        z[i] = zr;
        ligne(QStringLiteral(" mémorise coordonnée du coin ") + nom + QStringLiteral(" (meuble:") + meuble +
              QStringLiteral(")  = ") + QString::number(x[i]) + QLatin1Char('/') + QString::number(z[i]));
        // Column names cannot be bound as parameters, so they are inserted from the constant
        // table, while the values stay bound. The author "auto" tells a measured corner from a
        // completed one, marked "autoCreat".
        e = db.exec(QStringLiteral("UPDATE ULX_DescMeubles SET %1 = ?, %2 = ?, DateModif = ?, usermodif = 'auto' "
                                   "WHERE NomMeuble = ?")
                        .arg(QLatin1String(c.champX), QLatin1String(c.champZ)),
                    {x[i], z[i], MaintenantBase(), meuble});
        if (e.failed())
            return echec(e);
        resultat = kOk;
    }

    // A failed detection or a missing start position also leads here. The switching result is
    // ignored so that it does not hide the outcome of the search.
    if (eteindreLaser)
        (void)lasers_.CommandeLaser(laser, QStringLiteral("OFF"));
    return resultat;
}
