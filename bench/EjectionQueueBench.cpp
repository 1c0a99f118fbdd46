// The pending-ejection tick's query of this station's queue, once a second on the window's
// thread: 100,000 order lines in 20,000 orders of 4 stations, 50 of them waiting for this
// station, the rest taken, served, closed or another station's. Target: under 1 ms.
// The cycle's look for the next ejection: 20,000 boxes, 200 of the ordered product, none of
// them in front of its column, so the choice walks them all. Target: under 10 ms.
#include "station/core/Station.h"
#include "station/cycle/ChoixEjection.h"
#include "station/cycle/ListeEjections.h"
#include "station/stock/Commandes.h"
#include "tests/support/TestEnvironment.h"

#include "MagasinBench.h"
#include "MesureCpu.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

constexpr int kEnAttente = 50;

void BM_FileEjection(benchmark::State& state)
{
    TestStation ts;
    Station& st = *ts.station;
    if (!magasin_bench::RemplitCommandes(st.BaseDAO, kEnAttente)) {
        state.SkipWithError("cannot fill the order tables");
        return;
    }
    Commandes commandes(st);
    std::vector<double> micros;
    for (auto _ : state) {
        QList<LigneCommande> file;
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = commandes.FileEjection(file, 1);
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
        if (!ok || file.size() != 1) {
            state.SkipWithError("no line waiting");
            break;
        }
    }
    if (!micros.empty())
        bench::Percentiles(state, "", micros);
}

constexpr int kBoites = 20000;
constexpr int kCandidats = 200;
const QString kCipCommande = QStringLiteral("3400999000001");

// Boxes in columns of four on 100 trays; every 100th column ends with a box of the ordered
// product behind three of others.
bool RemplitBoites(platform::Database& db)
{
    if (db.begin().failed())
        return false;
    platform::Query boite = db.query();
    bool ok = boite.prepare(QStringLiteral("INSERT INTO ULX_ListeProduits (Cip, Libelle, Largeur, Longueur, Hauteur, "
                                           "CodeChargeur, Zone, Lieu, PosX, PosY, DatePeremption, DateInsertion) "
                                           "VALUES (?, 'LIB', 60, 60, 30, ?, ?, ?, ?, ?, ?, '2026-01-01 10:00:00')"))
                  .ok();
    int candidats = 0;
    for (int i = 0; i < kBoites && ok; ++i) {
        const int colonne = i / 4, rang = i % 4;
        const bool commande = rang == 3 && colonne % 25 == 0 && candidats < kCandidats;
        if (commande)
            ++candidats;
        ok = boite.exec({commande ? kCipCommande : QStringLiteral("3597%1").arg(i % 500, 3, 10, QLatin1Char('0')),
                         colonne % 25 == 0 ? 1 : 1 + colonne % 2, colonne % 3 == 0 ? QStringLiteral("T") : QStringLiteral("E"),
                         QStringLiteral("A%1").arg(colonne % 100, 2, 10, QLatin1Char('0')), 100 * (colonne / 100),
                         10 + 100 * rang, QStringLiteral("2099-12-31")})
                 .ok();
    }
    ok = ok && candidats == kCandidats &&
         db.exec(QStringLiteral("INSERT INTO CdeZentete (RefCdeInterne, Priorite, NomSortieUtilise, StatusCde) "
                                "VALUES (1, '1', 'S1', '01')"))
             .ok() &&
         db.exec(QStringLiteral("INSERT INTO CdeZdetails (RefCdeInterne, Cip, QaSortirUlmix, LigAtraiterPar, "
                                "StatusLigneDetail) VALUES (1, ?, 1, 1, '01')"),
                 {kCipCommande})
             .ok();
    return magasin_bench::Termine(db, ok);
}

void BM_RechSiEject(benchmark::State& state)
{
    TestStation ts;
    Station& st = *ts.station;
    if (!RemplitBoites(st.BaseDAO)) {
        state.SkipWithError("cannot fill the boxes");
        return;
    }
    ListeEjections liste(st);
    ChoixEjection choix(st, liste);
    std::vector<double> micros;
    for (auto _ : state) {
        qint32 indexDetail = 0, quantite = 0, nb = 0;
        QString sortie, libelle, colonne;
        const auto t0 = std::chrono::steady_clock::now();
        const qint32 index = choix.rechSiEject(indexDetail, sortie, libelle, colonne, quantite, nb);
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
        if (index == 0) {
            state.SkipWithError("no box chosen");
            break;
        }
    }
    if (!micros.empty())
        bench::Percentiles(state, "", micros);
}

} // namespace

BENCHMARK(BM_FileEjection)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RechSiEject)->Unit(benchmark::kMicrosecond);
