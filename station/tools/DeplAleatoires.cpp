// The endurance series: random or alternating targets, one report line per cycle.

#include "station/tools/OutilsDeplacement.h"

#include "station/core/Evenements.h"
#include "station/core/Station.h"
#include "station/core/TextHelpers.h"
#include "station/motion/GeometrieAxes.h"
#include "station/motion/Robot.h"

#include <cmath>

namespace {

// A coordinate of the request line: a blank before a number that is not negative.
QString Signe(qint64 v) { return v >= 0 ? QLatin1Char(' ') + TexteEntier(v) : TexteEntier(v); }

// The gap is the encoder count minus the target in steps, so its sign reads differently by
// direction. A gap of -3 after a forward move means the axis stopped before the target (FRW trop
// court); after a reverse move it means the axis went past it (REV trop long).
QString Verdict(bool avance, qint64 ecart)
{
    if (avance)
        return ecart == 0 ? QStringLiteral("FRW") : ecart < 0 ? QStringLiteral("FRW trop court") : QStringLiteral("FRW trop long");
    return ecart == 0 ? QStringLiteral("REV") : ecart < 0 ? QStringLiteral("REV trop long") : QStringLiteral("REV trop court");
}

} // namespace

// Index 0 moves X, 1 moves Z and 2 moves both. An axis left out keeps a target of 0, and the
// report further down uses that 0 to choose its form. The guard lives to the end of the handler,
// so the whole series counts as one running function.
void OutilsDeplacement::Bt_DeplAleatoire_Click(int index)
{
    const auto garde = Demarre(QStringLiteral("test Aléatoire"));
    if (!garde)
        return;
    Traces& m = station_.Messages();
    const ParamDeplXZ& p = station_.Params().ParamXZ;
    bool ok = false;
    const double nombre = panneau_.Txt_NbCycles.trimmed().toDouble(&ok);
    // Text that is no number, or a number of a billion or more in size, gives 0 cycles. The loop
    // is then skipped and only the closing message follows, as for a negative count.
    const qint64 n = ok && std::fabs(nombre) < 1e9 ? ArrondiLong(nombre) : 0;
    message(QStringLiteral("clear"));
    const bool minMax = station_.Options().Value(QStringLiteral("Chk_DeplAleatoire_Min_Max"));

    // A target of one axis: random inside the travel by 100 mm steps, or the ends in turn.
    const auto cible = [&](const QString& axe, qint32 min, qint32 max, bool& alternance) {
        // The draw covers min + 100 to max - 100, and the next line cuts it to a multiple of 100.
        // With a travel of 0 to 5000, a draw of 0.37 gives 0.37 * 4800 + 100 = 1876, then 1800.
        qint32 v = static_cast<qint32>(std::trunc(Aleatoire() * (max - min - 200) + min + 100));
        v = static_cast<qint32>(std::trunc(v / 100.0)) * 100;
        // The turn is kept in the panel, one flag per axis, so a new series goes on from the other
        // end instead of repeating the last one.
        if (minMax) {
            v = alternance ? max - 50 : min + 50;
            alternance = !alternance;
        }
        return BorneXZ(p, axe, v);
    };

    for (qint64 i = 1; i <= n; ++i) {
        // Read again in each cycle: a recording option changed while events run applies from the
        // next move.
        const QString mode = ModeMemorisation();
        qint32 x = 0, z = 0;
        if (index == 0 || index == 2)
            x = cible(QStringLiteral("X"), p.XpositionMin, p.XpositionMAX, panneau_.AlternanceX);
        if (index == 1 || index == 2)
            z = cible(QStringLiteral("Z"), p.ZpositionMin, p.ZpositionMAX, panneau_.AlternanceZ);
        if (mode == QLatin1String("MemoDetectFronts")) {
            robot_.Depl.NbPositionsDetectees = 0;
            (void)robot_.Depl.RazPositionsDetectees();
        }
        robot_.Depl.NbMesuresLaser = 0;
        messageSuite(Traces::Horodatage() + QStringLiteral(" position ") + TexteEntier(i) + QStringLiteral(" demandée : X=") +
                     Signe(x) + QStringLiteral("  Z=") + Signe(z) + QStringLiteral(" ...   "));
        // The start is noted before the move, since the speed needs the distance covered and the
        // verdict needs the direction.
        const qint64 x0 = std::llround(station_.Position().X());
        const qint64 z0 = std::llround(station_.Position().Z());
        const qint64 t0 = static_cast<qint64>(m.Chrono());
        const QString resultat = robot_.Depl.demDeplXZ(x, z, mode);
        const qint64 dt = static_cast<qint64>(m.Chrono()) - t0;
        messageSuite(QStringLiteral("t=") + TexteEntier(dt) + QStringLiteral("ms "));
        if (resultat != kOk) {
            message(QStringLiteral("     ") + resultat);
            break;
        }

        // The differences need the position the move left shown; after a failed read there is none.
        bool lisibleX = false, lisibleZ = false;
        const double xr = ValeurTexte(station_.Position().PositionX(), &lisibleX);
        const double zr = ValeurTexte(station_.Position().PositionZ(), &lisibleZ);
        const qint64 ex = std::llround(xr) - x, ez = std::llround(zr) - z;
        if (!lisibleX || !lisibleZ) {
            message(QStringLiteral("     position non lue"));
        } else if (x != 0 && z != 0) {
            // A duration of 0 has no speed to show. Millimetres per millisecond are metres per
            // second: 1200 mm on X and 900 mm on Z make 1500 mm, which in 1200 ms gives 1.25 m/s.
            if (dt > 0) {
                const double d = std::hypot(xr - static_cast<double>(x0), zr - static_cast<double>(z0));
                messageSuite(QStringLiteral("  ") + QString::number(std::round(d / static_cast<double>(dt) * 100) / 100) +
                             QStringLiteral("m/s"));
            }
            message(QStringLiteral("     Positionnement X et Z terminé (") + TexteEntier(ex) + QLatin1Char('/') + TexteEntier(ez) +
                    QLatin1Char(')'));
        } else if (x != 0) {
            // A move on one axis is also judged in encoder steps, against the target converted to
            // steps. A start equal to the target counts as a reverse move.
            const qint64 ecart = static_cast<qint64>(robot_.XZ.PosCodeurX) - MmVersPas(p, QStringLiteral("X"), x);
            message(QStringLiteral("     Positionnement X terminé (") + TexteEntier(ex) + QStringLiteral("/----)   ") + TexteEntier(ecart) +
                    QStringLiteral(" pas  ") + Verdict(x0 < x, ecart));
        } else {
            const qint64 ecart = static_cast<qint64>(robot_.XZ.PosCodeurZ) - MmVersPas(p, QStringLiteral("Z"), z);
            message(QStringLiteral("     Positionnement Z terminé (-----/") + TexteEntier(ez) + QStringLiteral(")   ") + TexteEntier(ecart) +
                    QStringLiteral(" pas  ") + Verdict(z0 < z, ecart));
        }

        if (station_.Options().Value(QStringLiteral("Chk_ApresDeplAleatoire"))) {
            // The width runs from 20 to 100 and is cut to a multiple of 5: a draw of 0.43 gives
            // 54.4, rounded to 54, then 50.
            qint32 w = ArrondiEntier(Aleatoire() * 80 + 20);
            w = static_cast<qint32>(std::trunc(w / 5.0)) * 5;
            const ParamGripper& g = station_.Params().TabGripper[1];
            qint32 status = 0, a = 0, b = 0, c = 0;
            if (!robot_.Gripper.CdeGripper(QStringLiteral("1111111"), 100, w, 30, QStringLiteral("CHECK"),
                                           g.DistDoigtEtagere - g.DistDoigtGoulottePUTA, w + 4, 1, 1, status, a, b, c)) {
                // A failed gripper command ends the series, whereas a status of -2 is only
                // reported and the cycles go on.
                message(QStringLiteral("Erreur Gripper"));
                break;
            }
            if (status == -2)
                message(Traces::Horodatage() + QStringLiteral(" le CHECK indique la presence d'une boite"));
        }
        if (station_.ArretDemande || station_.ArretUrgenceDemande)
            break;
        Evenements::Traite();
        m.Attente(500);
    }
    message(QStringLiteral("fin du test Aléatoire"));
}
