// The loading zone's intake of a known product, the time between two scans in which a scan
// made meanwhile is lost: 4 boxes of another product pending (validated first), 20,000 box
// rows of 4 stations, 200 loading-zone chutes, 50,000 products, the HOST's stand-in answering
// at once and the LEDs simulated (target: the station thread's own work under 50 ms).
#include "bench/MagasinBench.h"
#include "peers/siblings/BrecomStandIn.h"
#include "station/core/Station.h"
#include "tests/support/ModelesTampon.h"
#include "tests/support/TestEnvironment.h"

#include "MesureCpu.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

constexpr int kProduits = 50000;
constexpr int kLignes = 20000;
constexpr int kPlateaux = 40; // 5 chutes each

// Seven digits with the index zero-padded to six, so Cip(1) gives 3000001. Codes stay distinct and
// of equal length up to index 999999, well above kProduits.
QString Cip(int i)
{
    return QStringLiteral("3%1").arg(i, 6, 10, QLatin1Char('0'));
}

// Fills the base in one transaction. ok runs through every prepare and loop condition, so the
// first failure skips all later inserts and reaches Termine as false. A begin that fails returns
// at once, with nothing yet to end.
bool Remplit(platform::Database& db)
{
    if (db.begin().failed())
        return false;
    bool ok = db.exec(QStringLiteral("INSERT INTO ULX_DescMeubles (NomMeuble, typeMeuble, CodeChargeur, Face, profondeur) "
                                     "VALUES ('T', 'T', 1, 1, 400)"))
                  .ok();
    platform::Query q = db.query();
    ok = ok && q.prepare(QStringLiteral("INSERT INTO PRODUITS (CIP, LIBELLE, LargBoite, HautBoite, LongBoite, PRESENT, "
                                        "aCharger) VALUES (?, 'PRODUIT DU BANC', 25, 20, 30, 1, 1)"))
                   .ok();
    for (int i = 0; i < kProduits && ok; ++i)
        ok = q.exec({Cip(i)}).ok();
    platform::Query p = db.query();
    platform::Query g = db.query();
    ok = ok && p.prepare(QStringLiteral("INSERT INTO ULX_DescPlateaux (CodePlateau, OrdrePlateau, TypeEtagere) "
                                        "VALUES (?, ?, 'T07')"))
                   .ok() &&
         g.prepare(QStringLiteral("INSERT INTO ULX_DescGoulottes (CodeGoulotte, PosX, PosZ, Largeur, Hauteur) "
                                  "VALUES (?, ?, 400, 60, 100)"))
             .ok();
    // Tray t and chute c make the code the box rows use as their Lieu: t = 7, c = 3 gives T0703 at
    // PosX 300.
    for (int t = 1; t <= kPlateaux && ok; ++t) {
        const QString plateau = QStringLiteral("T%1").arg(t, 2, 10, QLatin1Char('0'));
        ok = p.exec({plateau, t}).ok();
        for (int c = 1; c <= 5 && ok; ++c)
            ok = g.exec({plateau + QStringLiteral("%1").arg(c, 2, 10, QLatin1Char('0')), c * 100}).ok();
    }
    platform::Query b = db.query();
    ok = ok && b.prepare(QStringLiteral("INSERT INTO ULX_ListeProduits (Cip, Libelle, Lieu, Zone, CodeChargeur, PosY) "
                                        "VALUES (?, 'PRODUIT DU BANC', ?, ?, ?, 100)"))
                   .ok();
    // Products start at index 100, which keeps Cip(1) and Cip(2) out of the rows. With 20,000 rows
    // the index ends at 20099, so the modulo never wraps.
    for (int i = 0; i < kLignes && ok; ++i) {
        // Station 1's zone 'T' fills the first 150 chutes with one box each (of products
        // other than the two the benchmark enters); the rest on shelves and in the machine.
        const bool tampon = i < 150;
        // Row 0 goes to T0101 and row 149 to T3005, leaving trays T31 to T40, 50 chutes, empty for
        // the intake. Row 150 gets Lieu E60, zone E, station 3.
        const QString lieu = tampon ? QStringLiteral("T%1%2").arg(1 + i / 5, 2, 10, QLatin1Char('0')).arg(1 + i % 5, 2, 10, QLatin1Char('0'))
                                    : QStringLiteral("E%1").arg(i % 90, 2, 10, QLatin1Char('0'));
        ok = b.exec({Cip(100 + i % 40000), lieu, tampon ? QStringLiteral("T") : QStringLiteral("EA").at(i % 2),
                     tampon ? 1 : 1 + i % 4})
                 .ok();
    }
    return magasin_bench::Termine(db, ok);
}

void BM_IntakeProduitConnu(benchmark::State& state)
{
    TestStation ts;
    Station& st = *ts.station;
    st.Options().SetValue(QStringLiteral("ChkSimulLedsChg"), true);
    st.Params().NbBoitesMaxGoulTampon = 4;
    peers::BrecomStandIn brecom;
    brecom.regle(QString(), {QStringLiteral("123456789OK")});
    st.Params().AdresseIPBrecom = QStringLiteral("127.0.0.1");
    st.Params().PortTCPBrecom = QString::number(brecom.ecoute());
    ModelesTampon modeles(st);
    IntroductionTampon& intro = modeles.intro;
    modeles.OuvreBonSurHost(BonsLivraison::kReception, QStringLiteral("12"));
    if (!Remplit(st.BaseDAO)) {
        state.SkipWithError("cannot fill the base");
        return;
    }
    std::vector<double> micros, cpu;
    for (auto _ : state) {
        state.PauseTiming();
        // 4 boxes of the first product pending.
        const QString r1 = intro.Ajout1ProdEnAttenteTampon(Cip(1));
        // An empty string means success. The entry "4" sets the pending count, and is made only if
        // the product was accepted; otherwise r4 keeps the first error for the message below.
        const QString r4 = r1.isEmpty() ? intro.Ajout1ProdEnAttenteTampon(QStringLiteral("4")) : r1;
        if (!r4.isEmpty() || st.NbBoitesAttente != 4) {
            state.SkipWithError(("the pending batch was not placed: " + r4 + " " + QString::number(st.NbBoitesAttente)).toStdString().c_str());
            break;
        }
        ts.op.zone.clear();
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = bench::ThreadCpuMicros();
        const QString r = intro.Ajout1ProdEnAttenteTampon(Cip(2));
        cpu.push_back(bench::ThreadCpuMicros() - c0);
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
        // One pending box shows that the batch of four was closed and the new product opened its
        // own; a count of 5 would mean the scan was added to the old batch.
        if (!r.isEmpty() || st.NbBoitesAttente != 1) {
            state.SkipWithError("the intake failed");
            break;
        }
        // Untimed reset, so that each iteration meets the same base: the pending box is cancelled,
        // then the rows marked Tampon are deleted. Remplit never sets usermodif, so its own rows
        // are not matched by that value.
        state.PauseTiming();
        (void)intro.Ajout1ProdEnAttenteTampon(IntroductionTampon::kCodeAnnule);
        (void)st.BaseDAO.exec(QStringLiteral("DELETE FROM ULX_ListeProduits WHERE usermodif = 'Tampon'"));
        // The timer must be running when the loop ends, since the library pauses it itself after
        // the last iteration.
        state.ResumeTiming();
    }
    bench::Percentiles(state, "", micros);
    bench::Percentiles(state, "cpu_", cpu);
}
// The fixed count spares the library's trial runs, each of which would refill the base, and gives
// the percentiles 20 samples.
BENCHMARK(BM_IntakeProduitConnu)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

} // namespace
