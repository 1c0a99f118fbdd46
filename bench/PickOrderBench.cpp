// The picking order of a zone (GenereOrdrePourGET), run before every GET of a multi-box
// filling: this station's shelf zone of 5,000 boxes (1,000 columns of five) among 20,000
// rows of 4 stations and both zones, every number to be written anew (as after a GET from
// the first column). Target: under 50 ms per numbering.
#include "bench/MagasinBench.h"
#include "station/boxes/OrdrePrise.h"
#include "station/core/Station.h"
#include "tests/support/TestEnvironment.h"

#include "MesureCpu.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

constexpr int kStations = 4;
constexpr int kBoitesParStation = 5000;
constexpr int kBoitesParColonne = 5;

bool Remplit(Station& st)
{
    platform::Database& db = st.BaseDAO;
    if (db.exec(QStringLiteral("DELETE FROM ULX_ListeProduits")).failed() || db.begin().failed())
        return false;
    platform::Query boite = db.query();
    bool ok = boite.prepare(QStringLiteral("INSERT INTO ULX_ListeProduits (Cip, CodeChargeur, Zone, Lieu, PosX, PosZ, "
                                           "PosY, Face, Largeur, Longueur, Hauteur) VALUES (?, ?, ?, ?, ?, 500, ?, 1, "
                                           "?, 80, 30)"))
                  .ok();
    for (int station = 1; station <= kStations && ok; ++station) {
        for (int i = 0; i < kBoitesParStation && ok; ++i) {
            const int colonne = i / kBoitesParColonne;
            // Station 1 holds its 5,000 on the shelves; the others split theirs between both zones.
            const bool etagere = station == 1 || colonne % 2 == 0;
            const QString lieu = QStringLiteral("%1%2").arg(QChar(u'A' + station - 1)).arg(colonne / 4, 3, 10, QLatin1Char('0'));
            ok = boite
                     .exec({magasin_bench::Cip(colonne), station,
                            etagere ? QStringLiteral("E") : QStringLiteral("T"), lieu, 100 + 200 * (colonne % 4),
                            60 * (i % kBoitesParColonne), 30 + (colonne * 37) % 120})
                     .ok();
        }
    }
    return magasin_bench::Termine(db, ok);
}

void BM_GenereOrdrePourGET(benchmark::State& state)
{
    TestStation ts;
    Station& st = *ts.station;
    if (!Remplit(st)) {
        state.SkipWithError("cannot fill the store");
        return;
    }
    OrdrePrise ordre(st);
    std::vector<double> micros;
    for (auto _ : state) {
        // Every number changes, as after a GET from the first column.
        state.PauseTiming();
        if (st.BaseDAO.exec(QStringLiteral("UPDATE ULX_ListeProduits SET ordreGET = 0, RangFacade = NULL")).failed()) {
            state.SkipWithError("cannot clear the numbers");
            break;
        }
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        ordre.GenereOrdrePourGET(QStringLiteral("E"));
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
        if (ordre.DerniereErreur.failed()) {
            state.SkipWithError("numbering failed");
            break;
        }
    }
    QVariant dernier;
    if (st.BaseDAO.value(QStringLiteral("SELECT max(ordreGET) FROM ULX_ListeProduits WHERE CodeChargeur = 1 AND Zone = 'E'"),
                         {}, dernier)
            .failed() ||
        dernier.toInt() != kBoitesParStation)
        state.SkipWithError("zone not numbered");
    if (micros.empty())
        return;
    state.counters["max_us"] = *std::max_element(micros.begin(), micros.end());
    bench::Percentiles(state, "", micros);
}

} // namespace

BENCHMARK(BM_GenereOrdrePourGET)->Unit(benchmark::kMillisecond);
