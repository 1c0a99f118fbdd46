// The parameter tables editor's box table shown again with a filter, as at each keystroke,
// among 20,000 boxes of 4 stations. Target: under 20 ms per redisplay. The statement alone is
// measured beside it.
#include "bench/MagasinBench.h"
#include "station/core/Station.h"
#include "station/ui/FrmParamsChg.h"
#include "tests/support/TestEnvironment.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QSqlQuery>

namespace {

constexpr int kBoxes = 20000;
constexpr int kStations = 4;

// A tenth of the boxes in the loading zone, the others on 40 shelves; 2,000 products.
bool Remplit(Station& st)
{
    platform::Query ins = st.BaseDAO.query();
    bool ok = st.BaseDAO.begin().ok() &&
              ins.prepare(QStringLiteral("INSERT INTO ULX_ListeProduits (Cip, Libelle, CodeChargeur, Zone, "
                                         "Lieu, PosX, PosZ, PosY, Face) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 1)"))
                  .ok();
    for (int i = 0; i < kBoxes && ok; ++i)
        ok = ins.exec({magasin_bench::Cip(i % 2000),
                       QStringLiteral("PRODUIT %1").arg(i % 2000), 1 + i % kStations,
                       i % 10 == 0 ? QStringLiteral("T") : QStringLiteral("E"),
                       QStringLiteral("E%1").arg(10 + i % 40), (i % 50) * 20, (i % 9) * 60, (i % 5) * 60})
                 .ok();
    return ok && st.BaseDAO.commit().ok();
}

// A shelf, the loading zone (500 boxes of this station), a product, a place that is not.
const QString kFiltres[] = {QStringLiteral("E12"), QStringLiteral("T"), QStringLiteral("3400900000016"),
                            QStringLiteral("E3")};

void BM_BoxTableFiltered(benchmark::State& state)
{
    TestStation t;
    if (!Remplit(*t.station)) {
        state.SkipWithError("cannot fill the database");
        return;
    }
    FrmParamsChg editeur(*t.station);
    editeur.show();
    editeur.Option1_Click(4);
    auto* filtre = editeur.findChild<QLineEdit*>(QStringLiteral("Txt_Filtre"));
    int n = 0;
    for (auto _ : state) {
        filtre->setText(kFiltres[n++ % 4]);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_BoxTableFiltered)->Unit(benchmark::kMillisecond);

void BM_BoxStatementOnly(benchmark::State& state)
{
    TestStation t;
    if (!Remplit(*t.station)) {
        state.SkipWithError("cannot fill the database");
        return;
    }
    int n = 0;
    for (auto _ : state) {
        QVariantList valeurs;
        QSqlQuery q(t.station->BaseDAO.connexion());
        if (!q.prepare(FrmParamsChg::Requete(QStringLiteral("boites"), kFiltres[n++ % 4], 1, valeurs))) {
            state.SkipWithError("statement refused");
            break;
        }
        for (const QVariant& v : valeurs)
            q.addBindValue(v);
        q.exec();
        int lignes = 0;
        while (lignes < 256 && q.next()) // what the grid fetches first
            ++lignes;
        benchmark::DoNotOptimize(lignes);
    }
}
BENCHMARK(BM_BoxStatementOnly)->Unit(benchmark::kMillisecond);

} // namespace
