// The geometry tables' two whole-table operations:
// - the loading zone's chutes rebuilt from the tray types (CreationCanauxMeuble) of a cabinet of
//   40 trays of 15 chutes, 600 rows deleted and written again with their commit (target: under
//   50 ms);
// - the search of trays and chutes without parent (SuppObjetsSansParent) over 2,000 trays of
//   20 cabinets and 20,000 chutes, every one with its parent, so that each run reads the same
//   tables (target: under 1 s).
#include "station/core/Station.h"
#include "station/learning/CarteLasers.h"
#include "station/learning/DetectionTroncon.h"
#include "station/learning/GeometrieMeubles.h"
#include "station/learning/OutilsGeometrie.h"
#include "station/motion/Robot.h"
#include "tests/support/TestEnvironment.h"

#include "MesureCpu.h"

#include <benchmark/benchmark.h>

namespace {

bool Execute(platform::Database& db, const QString& sql, const QVariantList& params = {})
{
    return db.exec(sql, params).ok();
}

// The trays are laid out once, outside the measured step. Each run then rebuilds the same chutes
// over those the run before left, so from the second run on there are 600 rows to delete as well
// as 600 to write.
void BM_CreationCanauxMeuble(benchmark::State& state)
{
    TestStation ts;
    Station& st = *ts.station;
    platform::Database& db = st.BaseDAO;
    bool ok = Execute(db, QStringLiteral("INSERT INTO ULX_DescMeubles (NomMeuble, typeMeuble, Face, CodeChargeur) "
                                         "VALUES ('T', 'T', 1, 1)"));
    // Trays T01 to T40, 90 apart in height and level, both ends having the same Z: i = 1 gives
    // 3910, i = 40 gives 400.
    for (int i = 1; i <= 40 && ok; ++i)
        ok = Execute(db,
                     QStringLiteral("INSERT INTO ULX_DescPlateaux (CodePlateau, TypeEtagere, posXgauche, posZgauche, "
                                    "posXdroit, posZdroit) VALUES (?, 'T15', 1965, ?, 3000, ?)"),
                     {QStringLiteral("T%1").arg(i, 2, 10, QLatin1Char('0')), 4000 - 90 * i, 4000 - 90 * i});
    if (!ok) {
        state.SkipWithError("cannot lay out the trays");
        return;
    }
    Robot robot(st);
    CarteLasers lasers(st);
    DetectionTroncon detection(st, robot, lasers);
    GeometrieMeubles geometrie(st, robot, lasers, detection);
    bench::Mesure(
        state,
        [&] {
            ts.op.zone.clear();
            if (geometrie.CreationCanauxMeuble(QStringLiteral("T"), 0) != QLatin1String("Ok"))
                return false;
            // 40 trays of 15 chutes make 600 rows. Any other total, such as rows kept from the
            // previous run, fails the run even when the call answered Ok.
            QVariant n;
            return db.value(QStringLiteral("SELECT COUNT(*) FROM ULX_DescGoulottes"), {}, n).ok() && n.toInt() == 600;
        },
        "the chutes were not rebuilt");
}

void BM_SuppObjetsSansParent(benchmark::State& state)
{
    TestStation ts;
    Station& st = *ts.station;
    platform::Database& db = st.BaseDAO;
    // One transaction for the 22,020 rows (20 cabinets, 2,000 trays, 20,000 chutes), so that the
    // filling does not pay for a commit at each insert.
    bool ok = db.begin().ok();
    platform::Query plateau = db.query(), goulotte = db.query();
    ok = ok && plateau.prepare(QStringLiteral("INSERT INTO ULX_DescPlateaux (CodePlateau) VALUES (?)")).ok() &&
         goulotte.prepare(QStringLiteral("INSERT INTO ULX_DescGoulottes (CodeGoulotte) VALUES (?)")).ok();
    for (int m = 0; m < 20 && ok; ++m) {
        const QString nom(QChar(u'A' + m));
        ok = Execute(db, QStringLiteral("INSERT INTO ULX_DescMeubles (NomMeuble, typeMeuble, CodeChargeur) "
                                        "VALUES (?, 'E', ?)"),
                     {nom, 1 + m % 4});
        for (int p = 0; p < 100 && ok; ++p) {
            // The codes carry the parentage: cabinet C, tray 7 gives C07, and its chutes C0701 to
            // C0710. Numbers stay on two digits, which is why the trays run from 00 to 99.
            const QString code = nom + QStringLiteral("%1").arg(p, 2, 10, QLatin1Char('0'));
            ok = plateau.exec({code}).ok();
            for (int g = 1; g <= 10 && ok; ++g)
                ok = goulotte.exec({code + QStringLiteral("%1").arg(g, 2, 10, QLatin1Char('0'))}).ok();
        }
    }
    // Both prepared inserts are finished before the commit, so that neither is still active when
    // the transaction closes.
    plateau.finish();
    goulotte.finish();
    if (!ok || db.commit().failed()) {
        state.SkipWithError("cannot lay out the store");
        return;
    }
    Robot robot(st);
    OutilsGeometrie outils(robot);
    bench::Mesure(
        state,
        [&] {
            ts.op.zone.clear();
            outils.SuppObjetsSansParent(false);
            // The call's own result is not looked at; the count decides. 20 x 100 x 10 chutes must
            // remain, since a run that deleted some would leave smaller tables to the next.
            QVariant n;
            return db.value(QStringLiteral("SELECT COUNT(*) FROM ULX_DescGoulottes"), {}, n).ok() && n.toInt() == 20000;
        },
        "rows were deleted");
}

} // namespace

BENCHMARK(BM_CreationCanauxMeuble)->Unit(benchmark::kMillisecond);
// With a fixed count the library does not call the function again to estimate the number of
// iterations, which would fill the store anew each time.
BENCHMARK(BM_SuppObjetsSansParent)->Unit(benchmark::kMillisecond)->Iterations(5);
