// Looking up this station's boxes of one product in a store of 20,000 boxes over 4 stations.
// Target: median under 20 µs per lookup.
#include "bench/MagasinBench.h"
#include "platform/db/Database.h"
#include "platform/db/schema/Schema.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

namespace {

constexpr int kBoxes = 20000;
constexpr int kStations = 4;
constexpr int kProducts = 2000;

using magasin_bench::Cip;

void BM_BoxesOfOneProduct(benchmark::State& state)
{
    // Declared before the database, so destroyed after it: the database object is gone before its
    // folder is removed.
    QTemporaryDir dir;
    platform::Database db;
    if (!db.createNew(dir.filePath("bench.db")).ok() ||
        !platform::ApplySchema(db, platform::SchemaKind::Station).ok()) {
        state.SkipWithError("cannot create the database");
        return;
    }
    platform::Query ins = db.query();
    // One transaction holds all 20,000 inserts, so filling does not pay for a commit per row; a
    // failed begin skips the prepare.
    bool filled = db.begin().ok() &&
                  ins.prepare(QStringLiteral("INSERT INTO ULX_ListeProduits (Cip, Libelle, CodeChargeur, Zone, "
                                             "Lieu, PosX, PosZ, PosY, Face) VALUES (?, ?, ?, 'E', ?, ?, ?, ?, 1)"))
                      .ok();
    for (int i = 0; i < kBoxes && filled; ++i) {
        // 7919 shares no factor with 2000, so each run of 2000 boxes takes every product once and
        // each product ends with ten boxes; box 1 is product 1919.
        const int product = (i * 7919) % kProducts;
        filled = ins.exec({Cip(product), QStringLiteral("PRODUIT %1").arg(product), 1 + i % kStations,
                           QStringLiteral("A%1").arg(10 + i % 40), 950 + (i % 50) * 20, 900 + (i % 9) * 60,
                           (i % 5) * 60})
                     .ok();
    }
    platform::Query q = db.query();
    if (!filled || db.commit().failed() ||
        q.prepare(QStringLiteral("SELECT \"index\", Lieu, PosX, PosZ, PosY FROM ULX_ListeProduits "
                                 "WHERE CodeChargeur = ? AND Cip = ? ORDER BY \"index\""))
            .failed()) {
        state.SkipWithError("cannot fill the database");
        return;
    }
    int product = 0;
    std::int64_t found = 0;
    for (auto _ : state) {
        if (q.exec({2, Cip(product)}).failed()) {
            state.SkipWithError("lookup failed");
            break;
        }
        // Reading the rows to the end puts their fetching in the measured time, not just the start
        // of the statement.
        while (q.next())
            ++found;
        q.finish();
        // 37 shares no factor with 2000, so all products come up before one repeats; 1998 is
        // followed by 35.
        product = (product + 37) % kProducts;
    }
    state.counters["boxes_per_lookup"] =
        benchmark::Counter(static_cast<double>(found), benchmark::Counter::kAvgIterations);
}

} // namespace

// Only the statistics over the five repetitions are printed; their median is the figure to hold
// against the target.
BENCHMARK(BM_BoxesOfOneProduct)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
