// The product card and the reports on a large store: 20,000 boxes of 4 stations (5,000 on
// this station's shelves), 5,000 products each with one chute in this station's dispensing
// machine (5,000 posauto rows, every chute at its reserve minimum), two years of the sales
// journal for the 4 stations.
// Targets: EditionInfos (run at every start-up) under 100 ms; LoadProduits with its two
// lists under 30 ms; EditionBonReassort over the 5,000 products under 2 s.
#include "bench/MagasinBench.h"
#include "station/core/Station.h"
#include "station/reports/Editions.h"
#include "station/reports/SaisieProduit.h"
#include "tests/support/TestEnvironment.h"

#include "MesureCpu.h"

#include <benchmark/benchmark.h>

#include <QDate>

namespace {

constexpr int kProduits = 5000;
constexpr int kStations = 4;
constexpr int kBoitesParStation = 5000;
constexpr int kJours = 730;

using magasin_bench::Cip;

bool Remplit(platform::Database& db)
{
    if (db.begin().failed())
        return false;
    bool ok = true;
    // Shelf cabinets E1..E4 of the four stations (letters E, F, G, H), 50 trays each;
    // machine cabinets A to D (A is this station's), chutes of 10 boxes of 100 mm.
    platform::Query q = db.query();
    for (int s = 0; s < kStations && ok; ++s) {
        const QString etagere(QChar(u'E' + s)), automate(QChar(u'A' + s));
        ok = db.exec(QStringLiteral("INSERT INTO ULX_DescMeubles (NomMeuble, typeMeuble, CodeChargeur, Face, profondeur) "
                                    "VALUES (?, 'E', ?, 1, 500)"),
                     {etagere, s + 1})
                 .ok() &&
             db.exec(QStringLiteral("INSERT INTO ULX_DescMeubles (NomMeuble, typeMeuble, CodeChargeur, Face, profondeur) "
                                    "VALUES (?, 'A', ?, 2, 1020)"),
                     {automate, s + 1})
                 .ok() &&
             db.exec(QStringLiteral("INSERT INTO [base MEUBLES] (MEUBLE, LongGoulotteMeuble) VALUES (?, 1020)"), {automate})
                 .ok();
        for (int t = 1; t <= 50 && ok; ++t)
            ok = db.exec(QStringLiteral("INSERT INTO ULX_DescPlateaux (CodePlateau, posXgauche, posXdroit, posZgauche, "
                                        "posZdroit, HauteurUtile) VALUES (?, 1000, 2000, ?, ?, 80)"),
                         {etagere + QStringLiteral("%1").arg(t, 2, 10, QLatin1Char('0')), 100 * t, 100 * t})
                     .ok();
    }
    platform::Query produit = db.query(), posauto = db.query(), goulotte = db.query(), boite = db.query(),
                    vente = db.query();
    ok = ok &&
         produit.prepare(QStringLiteral("INSERT INTO PRODUITS (CIP, LIBELLE, LargBoite, HautBoite, LongBoite, PRESENT, "
                                        "aCharger, QmaxEtagereULMIX, DateCreation) VALUES (?, ?, 50, 30, 100, 1, 1, -1, "
                                        "'2025-01-01')"))
             .ok() &&
         posauto.prepare(QStringLiteral("INSERT INTO posauto (CIP, Meuble, Rail, Colonne, ORDRE, Stock, StockMini, "
                                        "StockMaxi, DateInventaire) VALUES (?, 'A', ?, ?, 1, 2, 2, 0, '2026-11-02')"))
             .ok() &&
         goulotte.prepare(QStringLiteral("INSERT INTO ULX_DescGoulottes (CodeGoulotte, PosX, PosZ, Largeur, Hauteur) "
                                         "VALUES (?, 800, 500, 60, 40)"))
             .ok() &&
         boite.prepare(QStringLiteral("INSERT INTO ULX_ListeProduits (Cip, Zone, Lieu, PosX, PosY, Largeur, CodeChargeur, "
                                      "DateInsertion, DatePeremption) VALUES (?, ?, ?, ?, ?, 50, ?, '2026-03-10 08:00:00', "
                                      "'2099-12-31')"))
             .ok() &&
         vente.prepare(QStringLiteral("INSERT INTO JNLVENTE (VnVente, Vcip, Vdate, VQserv, Vposit) VALUES (?, ?, ?, ?, ?)"))
             .ok();
    for (int p = 0; p < kProduits && ok; ++p) {
        const int rail = 1 + p / 99, colonne = 1 + p % 99;
        ok = produit.exec({Cip(p), QStringLiteral("PRODUIT %1").arg(p % 997, 3, 10, QLatin1Char('0'))}).ok() &&
             posauto.exec({Cip(p), rail, colonne}).ok() &&
             goulotte.exec({QStringLiteral("A%1%2").arg(rail, 2, 10, QLatin1Char('0')).arg(colonne, 2, 10, QLatin1Char('0'))})
                 .ok();
    }
    // Each station's boxes: columns of five on its 50 trays, a few in the loading zone and
    // on the gripper.
    for (int s = 0; s < kStations && ok; ++s) {
        const QString etagere(QChar(u'E' + s));
        for (int b = 0; b < kBoitesParStation && ok; ++b) {
            const int colonne = b / 5;
            const QString zone = b % 100 == 99 ? QStringLiteral("T") : b % 250 == 1 ? QStringLiteral("G") : QStringLiteral("E");
            ok = boite.exec({Cip((colonne * 7 + s) % kProduits), zone,
                             etagere + QStringLiteral("%1").arg(1 + colonne % 50, 2, 10, QLatin1Char('0')),
                             1000 + 60 * (colonne / 50 % 16), 100 * (b % 5), s + 1})
                     .ok();
        }
    }
    // Two years of sales: ten lines a day per station.
    for (int j = 0; j < kJours && ok; ++j) {
        const QString jour = QDate(2026, 12, 13).addDays(-j).toString(QStringLiteral("yyyy-MM-dd"));
        for (int s = 1; s <= kStations && ok; ++s)
            for (int v = 0; v < 10 && ok; ++v)
                ok = vente.exec({j * 100 + v, Cip(v * 13 + j), jour, 1 + v % 3,
                                 QStringLiteral("#@@@%1").arg(s, 2, 10, QLatin1Char('0'))})
                         .ok();
    }
    return magasin_bench::Termine(db, ok);
}

// One store for the whole program: filling it takes longer than the runs measured. Null,
// the benchmark skipped, when it could not be filled.
TestStation* Magasin(benchmark::State& state)
{
    static TestStation* ts = [] {
        auto* t = new TestStation;
        if (!Remplit(t->station->BaseDAO))
            t->station->BaseDAO.close();
        return t;
    }();
    if (ts->station->BaseDAO.isOpen())
        return ts;
    state.SkipWithError("cannot fill the store");
    return nullptr;
}

// Measures one step of a tool (built on the store's station) over the shared store.
template <class Outil, class Pas>
void MesureSurMagasin(benchmark::State& state, const char* echec, Pas pas)
{
    TestStation* magasin = Magasin(state);
    if (!magasin)
        return;
    TestStation& ts = *magasin;
    Outil outil(*ts.station);
    bench::Mesure(state, [&] { return pas(ts, outil); }, echec);
}

void BM_EditionInfos(benchmark::State& state)
{
    MesureSurMagasin<Editions>(state, "wrong figures", [](TestStation& ts, Editions& editions) {
        ts.op.zone.clear();
        editions.EditionInfos(false);
        return ts.op.zone.contains(QString::fromUtf8("50000 capacité Automate"));
    });
}

void BM_LoadProduits(benchmark::State& state)
{
    MesureSurMagasin<SaisieProduit>(state, "product not loaded", [p = 0](TestStation&, SaisieProduit& fiche) mutable {
        const bool ok = fiche.LoadProduits(Cip(p)) == QLatin1String("Ok") && !fiche.ListeGoulBrelith.isEmpty();
        p = (p + 37) % kProduits;
        return ok;
    });
}

void BM_EditionBonReassort(benchmark::State& state)
{
    MesureSurMagasin<Editions>(state, "voucher not written", [](TestStation& ts, Editions& editions) {
        ts.op.documentsOuverts.clear();
        editions.EditionBonReassort(QStringLiteral("*"), QStringLiteral("*"), QStringLiteral("*"),
                                    QStringLiteral("LIBELLE"));
        return ts.op.documentsOuverts.size() == 1;
    });
}

} // namespace

BENCHMARK(BM_EditionInfos)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadProduits)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditionBonReassort)->Unit(benchmark::kMillisecond)->Iterations(3);
