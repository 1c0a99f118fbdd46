// The dispensing machine's free places for one product (CalculPlacesDispoAutomate), asked by
// the loading zone at each box entered and by the gripper fillings at each column: one
// product's five chutes among 5,000 posauto rows of 1,000 products over 8 cabinets of 4
// stations, every chute learned, three of the five in this station's cabinets.
// Target: under 1 ms.
#include "bench/MagasinBench.h"
#include "station/core/Station.h"
#include "station/stock/PlacesAutomate.h"
#include "tests/support/TestEnvironment.h"

#include "MesureCpu.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kProduits = 1000;
constexpr int kGoulottesParProduit = 5;
constexpr int kMeubles = 8;

using magasin_bench::Cip;

bool Remplit(platform::Database& db)
{
    if (db.begin().failed())
        return false;
    bool ok = true;
    // Cabinets A to H, two per station, faces 1 and 2.
    for (int m = 0; m < kMeubles && ok; ++m) {
        const QString nom(QChar(u'A' + m));
        ok = db.exec(QStringLiteral("INSERT INTO [base MEUBLES] (MEUBLE, LongGoulotteMeuble) VALUES (?, 500)"), {nom}).ok() &&
             db.exec(QStringLiteral("INSERT INTO ULX_DescMeubles (NomMeuble, typeMeuble, CodeChargeur, Face, profondeur) "
                                    "VALUES (?, 'A', ?, ?, 500)"),
                     {nom, 1 + m / 2, 1 + m % 2})
                 .ok();
    }
    platform::Query produit = db.query(), goulotte = db.query(), description = db.query();
    ok = ok &&
         produit.prepare(QStringLiteral("INSERT INTO PRODUITS (CIP, LIBELLE, LargBoite, HautBoite, LongBoite, PRESENT, "
                                        "aCharger) VALUES (?, 'PRODUIT', 56, 30, 60, 1, 1)"))
             .ok() &&
         goulotte.prepare(QStringLiteral("INSERT INTO posauto (CIP, Meuble, Rail, Colonne, ORDRE, Stock, StockMini, "
                                         "StockMaxi) VALUES (?, ?, ?, ?, ?, ?, -1, 0)"))
             .ok() &&
         description.prepare(QStringLiteral("INSERT INTO ULX_DescGoulottes (CodeGoulotte, PosX, PosZ, Largeur, Hauteur) "
                                            "VALUES (?, ?, 800, 60, 40)"))
             .ok();
    int n = 0;
    int parMeuble[kMeubles] = {};
    for (int p = 0; p < kProduits && ok; ++p) {
        ok = produit.exec({Cip(p)}).ok();
        for (int k = 0; k < kGoulottesParProduit && ok; ++k, ++n) {
            // Chutes 0, 1 and 4 of a product lie in station 1's cabinets A and B.
            const int meuble = k == 0 || k == 4 ? 0 : k == 1 ? 1 : 2 + (n % 6);
            const int rang = parMeuble[meuble]++;
            const int rail = 1 + rang / 25, colonne = 1 + rang % 25;
            const QString nom(QChar(u'A' + meuble));
            const QString code = nom + QStringLiteral("%1%2").arg(rail, 2, 10, QLatin1Char('0')).arg(colonne, 2, 10, QLatin1Char('0'));
            ok = goulotte.exec({Cip(p), nom, rail, colonne, k + 1, k}).ok() &&
                 description.exec({code, 100 + 10 * colonne}).ok();
        }
    }
    return magasin_bench::Termine(db, ok);
}

void BM_CalculPlacesDispoAutomate(benchmark::State& state)
{
    TestStation ts;
    Station& st = *ts.station;
    if (!Remplit(st.BaseDAO)) {
        state.SkipWithError("cannot fill the machine's chutes");
        return;
    }
    PlacesAutomate places(st);
    int p = 0;
    bench::Mesure(
        state,
        [&] {
            qint32 stock = 0, capacite = 0, nb = 0, face = 0, capaciteValide = 0, nbValides = 0, sommeMini = -1;
            bool sousMini = false;
            const qint32 libres = places.CalculPlacesDispoAutomate(Cip(p), stock, capacite, nb, face, capaciteValide,
                                                                   nbValides, sousMini, sommeMini);
            p = (p + 37) % kProduits;
            // Capacity 8 in each chute; stocks 0, 1 and 4 in the three valid ones.
            return places.DerniereErreur.ok() && nb == kGoulottesParProduit && nbValides == 3 && libres == 19;
        },
        "wrong figures or a failing statement");
}

} // namespace

BENCHMARK(BM_CalculPlacesDispoAutomate)->Unit(benchmark::kMicrosecond);
