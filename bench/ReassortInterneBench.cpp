// The internal restock of the dispensing machine on a full store: 20,000 boxes of 4 stations,
// 5,000 of them on this station's shelves (500 products in two columns of five), 5,000
// posauto rows of 1,000 products, every product with free places in this station's chutes.
// - search: the products to restock listed anew (the machine's flag and the ranks from the
//   front of every box of the station, then the 500 candidates' free places and labels).
//   Target: under 300 ms.
// - decision: one product's turn up to the load (its free places, chutes, the ranks again,
//   the column and the stack), the load then refused at once by its place waiting for
//   validation, so that no gripper is needed. Target: under 30 ms.
#include "station/core/Station.h"
#include "station/cycle/ReassortInterne.h"
#include "station/motion/Robot.h"
#include "tests/support/TestEnvironment.h"

#include "MesureCpu.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kProduits = 1000;
constexpr int kGoulottesParProduit = 5;
constexpr int kCandidats = 500;
constexpr int kStations = 4;
constexpr int kBoitesParStation = 5000;
constexpr int kParColonne = 5;

QString Cip(int produit)
{
    return QStringLiteral("34009%1").arg(produit, 8, 10, QLatin1Char('0'));
}

// Shelf E<nn> of station s: cabinet letter by station, 100 columns a tray.
QString Lieu(int station, int colonne)
{
    return QString(QChar(u'D' + station)) + QStringLiteral("%1").arg(1 + colonne / 100, 2, 10, QLatin1Char('0'));
}

bool Remplit(platform::Database& db)
{
    if (db.begin().failed())
        return false;
    bool ok = db.exec(QStringLiteral("INSERT INTO [base MEUBLES] (MEUBLE, LongGoulotteMeuble) VALUES ('A', 600), "
                                     "('B', 600)"))
                  .ok() &&
              db.exec(QStringLiteral("INSERT INTO ULX_DescMeubles (NomMeuble, typeMeuble, CodeChargeur, Face, profondeur) "
                                     "VALUES ('A', 'A', 1, 1, 600), ('B', 'A', 2, 1, 600)"))
                  .ok();
    for (int s = 1; s <= kStations && ok; ++s)
        ok = db.exec(QStringLiteral("INSERT INTO ULX_DescMeubles (NomMeuble, typeMeuble, CodeChargeur, Face, profondeur) "
                                    "VALUES (?, 'E', ?, 1, 500)"),
                     {QString(QChar(u'D' + s)), s})
                 .ok();
    platform::Query produit = db.query(), goulotte = db.query(), description = db.query(), boite = db.query();
    ok = ok &&
         produit.prepare(QStringLiteral("INSERT INTO PRODUITS (CIP, LIBELLE, LargBoite, HautBoite, LongBoite, PRESENT, "
                                        "aCharger) VALUES (?, 'PRODUIT', ?, 30, 60, 1, 1)"))
             .ok() &&
         goulotte.prepare(QStringLiteral("INSERT INTO posauto (CIP, Meuble, Rail, Colonne, ORDRE, Stock, StockMini, "
                                         "StockMaxi) VALUES (?, ?, ?, ?, ?, 1, -1, 0)"))
             .ok() &&
         description.prepare(QStringLiteral("INSERT INTO ULX_DescGoulottes (CodeGoulotte, PosX, PosZ, Largeur, Hauteur) "
                                            "VALUES (?, 1500, 800, 100, 40)"))
             .ok() &&
         boite.prepare(QStringLiteral("INSERT INTO ULX_ListeProduits (Cip, Libelle, Largeur, Longueur, Hauteur, "
                                      "CodeChargeur, Zone, Lieu, PosX, PosZ, Face, PosY, DatePeremption, DateInsertion) "
                                      "VALUES (?, 'PRODUIT', ?, 60, 30, ?, 'E', ?, ?, 1000, 1, ?, '2099-12-31', "
                                      "'2026-12-01 10:00:00')"))
             .ok();
    // Chutes in cabinet A (this station) and B (another), 5 a product.
    for (int p = 0; p < kProduits && ok; ++p) {
        const int largeur = 30 + p % 50;
        ok = produit.exec({Cip(p), largeur}).ok();
        for (int k = 0; k < kGoulottesParProduit && ok; ++k) {
            const int n = p * kGoulottesParProduit + k;
            const QString meuble = k < 3 ? QStringLiteral("A") : QStringLiteral("B");
            const int rang = k < 3 ? p * 3 + k : p * 2 + k - 3;
            const int rail = 1 + rang / 99, colonne = 1 + rang % 99;
            const QString code = meuble + QStringLiteral("%1%2").arg(rail, 2, 10, QLatin1Char('0')).arg(colonne, 2, 10, QLatin1Char('0'));
            ok = goulotte.exec({Cip(p), meuble, rail, colonne, n}).ok() && description.exec({code}).ok();
        }
    }
    // Each station: 1,000 columns of five boxes of one product, two columns a product; this
    // station holds the first 500 products.
    for (int s = 1; s <= kStations && ok; ++s)
        for (int c = 0; c < kBoitesParStation / kParColonne && ok; ++c) {
            const int p = (c / 2 + (s - 1) * kCandidats) % kProduits;
            for (int j = 0; j < kParColonne && ok; ++j)
                ok = boite.exec({Cip(p), 30 + p % 50, s, Lieu(s, c), 100 + 100 * (c % 100), 10 + 65 * j}).ok();
        }
    if (!ok) {
        (void)db.rollback();
        return false;
    }
    return db.commit().ok();
}

struct Magasin {
    TestStation ts;
    Robot robot{*ts.station};
    bool rempli = false;

    Magasin()
    {
        Station& st = *ts.station;
        rempli = Remplit(st.BaseDAO);
        st.Options().SetValue(QStringLiteral("ChkAutoReassortInterneAutomate"), true);
    }
};

void BM_RechercheReassort(benchmark::State& state)
{
    Magasin m;
    if (!m.rempli) {
        state.SkipWithError("cannot fill the store");
        return;
    }
    // With the cycle stopped the call searches, then gives way before the first product.
    m.ts.station->Options().SetValue(QStringLiteral("ChkCycleAuto"), false);
    bench::Mesure(
        state,
        [&] {
            Reassort reassort(m.robot);
            qint32 nb = 0;
            const QString r = reassort.ReassortInterne(false, false, false, nb);
            m.ts.op.zone.clear();
            return r == QStringLiteral("Avt:H15-Reassort(plus de Cycle auto)") && reassort.NbReassort() == 100;
        },
        "the search did not list 100 products");
}

void BM_DecisionUnProduit(benchmark::State& state)
{
    Magasin m;
    if (!m.rempli) {
        state.SkipWithError("cannot fill the store");
        return;
    }
    Station& st = *m.ts.station;
    Reassort reassort(m.robot);
    st.Options().SetValue(QStringLiteral("ChkCycleAuto"), false);
    qint32 nb = 0;
    if (reassort.ReassortInterne(false, false, false, nb) != QStringLiteral("Avt:H15-Reassort(plus de Cycle auto)")) {
        state.SkipWithError("no search");
        return;
    }
    st.Options().SetValue(QStringLiteral("ChkCycleAuto"), true);
    // Every shelf of the station waits for validation: the load refuses at once.
    QStringList lieux;
    for (int c = 0; c < kBoitesParStation / kParColonne; c += 100)
        lieux << Lieu(1, c);
    st.ListeGoulAttenteValidation = lieux.join(QLatin1Char('/'));
    bench::Mesure(
        state,
        [&] {
            const QString r = reassort.ReassortInterne(false, false, false, nb);
            m.ts.op.zone.clear();
            return r == QStringLiteral("Err:H02-Reassort(Charg.) Err:X04-Goul en attente de validation");
        },
        "the product's turn did not end at the load");
}

} // namespace

BENCHMARK(BM_RechercheReassort)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_DecisionUnProduit)->Unit(benchmark::kMillisecond)->Iterations(20);
