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

#include "MagasinBench.h"
#include "MesureCpu.h"

#include <benchmark/benchmark.h>

namespace {

using namespace magasin_bench;

struct Magasin {
    TestStation ts;
    Robot robot{*ts.station};
    bool rempli = false;

    Magasin()
    {
        Station& st = *ts.station;
        rempli = RemplitMagasin(st.BaseDAO);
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
