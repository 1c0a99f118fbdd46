// The cycle's list of the dispensing-machine chutes due for a laser count, built at every idle
// turn while the inventory duty is ticked: 20,000 chutes in 20 cabinets of 4 stations, the
// 5,000 of this station all due (200 kept, the rest read through, window events let run after
// each row). Its join to the learned chutes goes through their key, CodeGoulotte.
// Target: under 50 ms.
#include "bench/MagasinBench.h"
#include "station/core/Station.h"
#include "station/cycle/InventaireCycle.h"
#include "station/learning/CarteLasers.h"
#include "tests/support/TestEnvironment.h"

#include "MesureCpu.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kMeubles = 20;
constexpr int kRails = 50;
constexpr int kColonnes = 20;
constexpr int kDues = 5000;

bool Remplit(platform::Database& db)
{
    if (db.begin().failed())
        return false;
    platform::Query produit = db.query(), posauto = db.query(), goulotte = db.query();
    bool ok =
        produit.prepare(QStringLiteral("INSERT INTO PRODUITS (CIP, LIBELLE, PRESENT, LongBoite) VALUES (?, 'LIB', 1, 60)"))
            .ok() &&
        posauto.prepare(QStringLiteral("INSERT INTO posauto (CIP, Meuble, Rail, Colonne, Stock, DateInventaire) "
                                       "VALUES (?, ?, ?, ?, 3, ?)"))
            .ok() &&
        goulotte.prepare(QStringLiteral("INSERT INTO ULX_DescGoulottes (CodeGoulotte, PosX, PosZ) VALUES (?, 500, 700)"))
            .ok();
    int dues = 0;
    for (int m = 0; m < kMeubles && ok; ++m) {
        const QString meuble(QChar(u'A' + m));
        const int station = 1 + m % 4;
        ok = db.exec(QStringLiteral("INSERT INTO ULX_DescMeubles (NomMeuble, typeMeuble, CodeChargeur, Face, profondeur) "
                                    "VALUES (?, 'A', ?, 1, 600)"),
                     {meuble, station})
                 .ok() &&
             db.exec(QStringLiteral("INSERT INTO [base MEUBLES] (MEUBLE, LongGoulotteMeuble) VALUES (?, 600)"), {meuble})
                 .ok();
        for (int rail = 1; rail <= kRails && ok; ++rail)
            for (int colonne = 1; colonne <= kColonnes && ok; ++colonne) {
                const QString code =
                    meuble + QStringLiteral("%1%2").arg(rail, 2, 10, QLatin1Char('0')).arg(colonne, 2, 10, QLatin1Char('0'));
                const QString cip = QStringLiteral("34%1").arg(code);
                // The other stations' chutes were counted today.
                const QVariant date = station == 1 ? QVariant() : QVariant(platform::SqlDateTime(QDateTime::currentDateTime()));
                if (station == 1)
                    ++dues;
                ok = produit.exec({cip}).ok() && posauto.exec({cip, meuble, rail, colonne, date}).ok() &&
                     goulotte.exec({code}).ok();
            }
    }
    return magasin_bench::Termine(db, ok && dues == kDues);
}

void BM_GoulottesAInventorier(benchmark::State& state)
{
    TestStation ts;
    Station& st = *ts.station;
    if (!Remplit(st.BaseDAO)) {
        state.SkipWithError("cannot fill the chutes");
        return;
    }
    CarteLasers lasers(st);
    InventaireCycle inventaire(st, lasers);
    bench::Mesure(
        state,
        [&] {
            QList<InventaireCycle::Goulotte> liste;
            qint32 lues = 0;
            return inventaire.GoulottesAInventorier(10, liste, lues) && lues == kDues &&
                   liste.size() == InventaireCycle::kMaxGoulottes;
        },
        "the due list is not the station's 5,000 chutes");
}

} // namespace

BENCHMARK(BM_GoulottesAInventorier)->Unit(benchmark::kMillisecond);
