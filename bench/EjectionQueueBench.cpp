// The pending-ejection tick's query of this station's queue, once a second on the window's
// thread: 100,000 order lines in 20,000 orders of 4 stations, 50 of them waiting for this
// station, the rest taken, served, closed or another station's. Target: under 1 ms.
#include "station/core/Station.h"
#include "station/stock/Commandes.h"
#include "tests/support/TestEnvironment.h"

#include "MesureCpu.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

constexpr int kCommandes = 20000;
constexpr int kLignesParCommande = 5;
constexpr int kEnAttente = 50;

bool Remplit(platform::Database& db)
{
    if (db.begin().failed())
        return false;
    platform::Query entete = db.query(), ligne = db.query();
    bool ok = entete.prepare(QStringLiteral("INSERT INTO CdeZentete (DateReception, Priorite, NomSortieUtilise, "
                                            "StatusCde) VALUES ('2026-12-01 10:00:00', ?, 'S1', ?)"))
                  .ok() &&
              ligne.prepare(QStringLiteral("INSERT INTO CdeZdetails (RefCdeInterne, Cip, QaSortirUlmix, LigAtraiterPar, "
                                           "StatusLigneDetail) VALUES (?, ?, ?, ?, ?)"))
                  .ok();
    int attente = 0;
    for (int c = 1; c <= kCommandes && ok; ++c) {
        // One order in ten is closed for the stations.
        ok = entete.exec({QString::number(1 + c % 3), c % 10 == 0 ? QStringLiteral("05") : QStringLiteral("01")}).ok();
        for (int l = 0; l < kLignesParCommande && ok; ++l) {
            const int station = 1 + (c + l) % 4;
            const bool servie = station == 1 && c % 10 != 0 && attente < kEnAttente && c % 97 == 0;
            if (servie)
                ++attente;
            ok = ligne.exec({c, QStringLiteral("3597%1").arg(c % 1000, 3, 10, QLatin1Char('0')), servie ? 2 : (l % 2),
                             station, servie ? QStringLiteral("01") : QStringLiteral("00")})
                     .ok();
        }
    }
    if (!ok || attente != kEnAttente) {
        (void)db.rollback();
        return false;
    }
    return db.commit().ok();
}

void BM_FileEjection(benchmark::State& state)
{
    TestStation ts;
    Station& st = *ts.station;
    if (!Remplit(st.BaseDAO)) {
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

} // namespace

BENCHMARK(BM_FileEjection)->Unit(benchmark::kMicrosecond);
