// The loading zone's two steps the operator waits on between two scans, lest a scan made
// meanwhile be lost:
// - ValideAttenteTampon of 100 boxes over 25 chutes, among 20,000 box rows of 4 stations
//   (target: the validation's own work under 1 ms a box beside its commits). Each box is one
//   transaction; `commit_par_boite_us` is the wall time of the same statements alone, committed
//   the same way (the disk's share), and `propre_cpu_par_boite_us` the validation's own work:
//   the station thread's CPU time per box less that of those statements alone.
// - AfficheContenuTampon in place order over 400 zone 'T' boxes (target: under 10 ms).
#include "bench/MagasinBench.h"
#include "station/core/Station.h"
#include "tests/support/ModelesTampon.h"
#include "tests/support/TestEnvironment.h"

#include "MesureCpu.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

namespace {

constexpr int kLignes = 20000;
constexpr int kGoulottes = 25;
constexpr int kBoites = 100;

QString Goulotte(int g)
{
    return QStringLiteral("T%1%2").arg(1 + g / 5, 2, 10, QLatin1Char('0')).arg(1 + g % 5, 2, 10, QLatin1Char('0'));
}

// Rows of 4 stations in every zone; station 1's zone 'T' rows spread over the 25 chutes
// (zoneT of them), the rest on shelves and in the dispensing machine.
bool Remplit(platform::Database& db, int lignes, int zoneT)
{
    if (db.begin().failed())
        return false;
    bool ok = db.exec(QStringLiteral("INSERT INTO ULX_DescMeubles (NomMeuble, typeMeuble, CodeChargeur, Face, profondeur) "
                                     "VALUES ('T', 'T', 1, 1, 400)"))
                  .ok();
    platform::Query q = db.query();
    ok = ok && q.prepare(QStringLiteral("INSERT INTO ULX_ListeProduits (Cip, Libelle, Lieu, Zone, CodeChargeur, PosY, "
                                        "NumBL, TypeLivraison, FgAutomate, DateInsertion, Face) "
                                        "VALUES (?, 'LIBELLE DE PRODUIT', ?, ?, ?, 100, '12', 'RP', 0, "
                                        "'2026-03-02 14:05:09', 1)"))
                   .ok();
    for (int i = 0; i < lignes && ok; ++i) {
        const bool tampon = i < zoneT;
        const QString zone = tampon ? QStringLiteral("T") : QStringLiteral("EA").at(i % 2);
        const QString lieu = tampon ? Goulotte(i % kGoulottes) : QStringLiteral("E%1").arg(i % 90, 2, 10, QLatin1Char('0'));
        ok = q.exec({magasin_bench::Cip(i % 2000), lieu, zone, tampon ? 1 : 1 + i % 4})
                 .ok();
    }
    return magasin_bench::Termine(db, ok);
}

void EnAttente(Station& st)
{
    st.InitListeAttente();
    for (int i = 1; i <= kBoites; ++i) {
        BoiteEnAttenteTampon& b = st.TabAttenteTampon[static_cast<size_t>(i)];
        b.Cip = QStringLiteral("3400930000001");
        b.Libelle = QStringLiteral("SIROP");
        b.Longueur = 60;
        b.ComplInfo = b.Cip;
        b.Lieu = Goulotte((i - 1) / (kBoites / kGoulottes));
        b.NumBL = QStringLiteral("12");
        b.TypeLivraison = QStringLiteral("RI");
    }
    st.NbBoitesAttente = kBoites;
    st.QteAccepteeHost = kBoites;
}

// The station comes first: the models are built over it.
struct StationBanc {
    TestStation ts;
    Station& st = *ts.station;
};

struct Zone : StationBanc, ModelesTampon {
    Zone() : ModelesTampon(st) { st.Options().SetValue(QStringLiteral("ChkSimulLedsChg"), true); }
};

// The validation's statements alone, one transaction a box: wall and thread CPU time, µs.
std::pair<double, double> CommitsSeuls(platform::Database& db)
{
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = bench::ThreadCpuMicros();
    for (int i = 1; i <= kBoites; ++i) {
        platform::Transaction tr(db);
        (void)db.exec(QStringLiteral("UPDATE ULX_ListeProduits SET PosY = max(coalesce(PosY, 0) - 60, 0) "
                                     "WHERE CodeChargeur = 1 AND Zone = 'T' AND Lieu = ?"),
                      {Goulotte((i - 1) / (kBoites / kGoulottes))});
        (void)db.exec(QStringLiteral("INSERT INTO ULX_ListeProduits (Cip, Lieu, Zone, CodeChargeur, usermodif) "
                                     "VALUES ('X', ?, 'T', 1, 'banc')"),
                      {Goulotte((i - 1) / (kBoites / kGoulottes))});
        (void)tr.commit();
    }
    const double cpu = bench::ThreadCpuMicros() - c0;
    const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    (void)db.exec(QStringLiteral("DELETE FROM ULX_ListeProduits WHERE usermodif = 'banc'"));
    return {us, cpu};
}

void BM_ValideAttenteTampon(benchmark::State& state)
{
    Zone z;
    if (!Remplit(z.st.BaseDAO, kLignes, 400)) {
        state.SkipWithError("cannot fill the box table");
        return;
    }
    std::vector<double> micros, cpu;
    int commits = 0;
    for (auto _ : state) {
        state.PauseTiming();
        EnAttente(z.st);
        z.ts.op.zone.clear();
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = bench::ThreadCpuMicros();
        if (!z.validation.ValideAttenteTampon().isEmpty()) {
            state.SkipWithError("validation failed");
            break;
        }
        cpu.push_back(bench::ThreadCpuMicros() - c0);
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
        commits = z.validation.NbCommits();
        state.PauseTiming();
        (void)z.st.BaseDAO.exec(QStringLiteral("DELETE FROM ULX_ListeProduits WHERE usermodif = 'Tampon'"));
        (void)z.st.BaseDAO.exec(QStringLiteral("DELETE FROM JnlReceptionProduits"));
        state.ResumeTiming();
    }
    std::vector<double> seuls, seulsCpu;
    for (int i = 0; i < 5; ++i) {
        const auto [us, c] = CommitsSeuls(z.st.BaseDAO);
        seuls.push_back(us);
        seulsCpu.push_back(c);
    }
    const auto mediane = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["par_boite_us"] = mediane(micros) / kBoites;
    state.counters["commit_par_boite_us"] = mediane(seuls) / kBoites;
    state.counters["propre_cpu_par_boite_us"] = (mediane(cpu) - mediane(seulsCpu)) / kBoites;
    state.counters["commits"] = commits;
    bench::Percentiles(state, "", micros);
    bench::Percentiles(state, "cpu_", cpu);
}
BENCHMARK(BM_ValideAttenteTampon)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

void BM_AfficheContenuTamponParLieu(benchmark::State& state)
{
    Zone z;
    if (!Remplit(z.st.BaseDAO, kLignes, 400)) {
        state.SkipWithError("cannot fill the box table");
        return;
    }
    z.contenu.Option_Tri_Contenu_Tampon_Click(ContenuTampon::kTriLieu);
    bench::Mesure(
        state,
        [&z] {
            z.contenu.AfficheContenuTampon();
            return z.contenu.NbBoites() == QLatin1String("400");
        },
        "the list does not show the 400 boxes");
}
BENCHMARK(BM_AfficheContenuTamponParLieu)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
