// The storage place search (RechPlaceRangement) on a large store: 20 cabinets of 40 trays
// (800 trays), 20,000 boxes of 4 stations, 25 per tray in five columns that leave no gap. It
// runs beside a carriage move of a second or more. Target: median under 5 ms, worst 20 ms.
//   - same_product_column: the product has a column with room in front (the first step);
//   - free_tray_after_100_full: 100 full trays come first in the search's order, the free
//     one after them;
//   - every_tray_full: no place at all, every tray of the face scanned.
#include "bench/MagasinBench.h"
#include "station/boxes/RecherchePlace.h"
#include "station/core/Station.h"
#include "tests/support/TestEnvironment.h"

#include "MesureCpu.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

constexpr int kStations = 4;
constexpr int kMeublesParStation = 5;
constexpr int kPlateauxParMeuble = 40;
constexpr int kColonnes = 5;
constexpr int kBoitesParColonne = 5;
constexpr int kProduits = 2000;
// Box sizes of the store; the columns stand 200 mm apart on a tray 1000 mm long.
constexpr int kLargeur = 150, kLongueur = 80, kHauteur = 40;

const QString kCipColonne = QStringLiteral("3400999999999");
const QString kCipNouveau = QStringLiteral("3400988888888");

enum class Cas { MemeProduit, PlateauLibre, ToutPlein };

QString Cip(int i)
{
    return magasin_bench::Cip((i * 7919) % kProduits);
}

// Cabinets 0 to 2 of a station face 1, 3 and 4 face 2; station 1 has cabinets A to E.
QString NomMeuble(int station, int m)
{
    return QString(QChar(u'A' + (station - 1) * kMeublesParStation + m));
}

bool Remplit(Station& st, Cas cas)
{
    platform::Database& db = st.BaseDAO;
    if (db.begin().failed())
        return false;
    platform::Query meuble = db.query(), plateau = db.query(), boite = db.query(), erreur = db.query();
    bool ok = meuble.prepare(QStringLiteral("INSERT INTO ULX_DescMeubles (NomMeuble, typeMeuble, Face, profondeur, "
                                            "CodeChargeur) VALUES (?, 'E', ?, 500, ?)"))
                  .ok() &&
              plateau.prepare(QStringLiteral("INSERT INTO ULX_DescPlateaux (CodePlateau, posXgauche, posXdroit, "
                                             "posZgauche, posZdroit, HauteurUtile, PrioriteNonBrelith, OrdrePlateau) "
                                             "VALUES (?, ?, ?, ?, ?, ?, ?, 1)"))
                  .ok() &&
              boite.prepare(QStringLiteral("INSERT INTO ULX_ListeProduits (Cip, CodeChargeur, Zone, Lieu, PosX, PosZ, "
                                           "PosY, Face, Largeur, Longueur, Hauteur) VALUES (?, ?, 'E', ?, ?, ?, ?, ?, "
                                           "?, ?, ?)"))
                  .ok() &&
              erreur.prepare(QStringLiteral("INSERT INTO ULX_ListeErreurs (CodeChargeur, Lieu, PosX, Msg, lue, "
                                            "DateErreur) VALUES (?, ?, ?, 'Err: boite absente', ?, "
                                            "'2026-12-01 10:00:00')"))
                  .ok();
    int n = 0;
    for (int station = 1; station <= kStations && ok; ++station) {
        for (int m = 0; m < kMeublesParStation && ok; ++m) {
            const int face = m < 3 ? 1 : 2;
            const int x0 = 1000 + (m % 3) * 1100;
            ok = meuble.exec({NomMeuble(station, m), face, station}).ok();
            for (int p = 0; p < kPlateauxParMeuble && ok; ++p) {
                const QString code = NomMeuble(station, m) + QStringLiteral("%1").arg(p + 1, 2, 10, QLatin1Char('0'));
                const int z = 200 + 60 * p;
                // Station 1, face 1: the first 100 trays by code are flagged for products only
                // the robot holds, and come first for them; the free tray, higher, after them.
                const int rang = m * kPlateauxParMeuble + p;
                const bool premiers = station == 1 && face == 1 && rang < 100;
                const bool libre = station == 1 && face == 1 && rang == 100;
                const int priorite = premiers || libre ? -1 : 0;
                ok = plateau
                         .exec({code, face == 1 ? x0 : x0 + 1000, face == 1 ? x0 + 1000 : x0, z, z,
                                libre ? 90 : 60, priorite})
                         .ok();
                // Five columns of five boxes; the free tray's last column is spread over the others.
                const bool trou = libre && cas == Cas::PlateauLibre;
                for (int c = 0; c < kColonnes && ok; ++c) {
                    const int nb = !trou ? kBoitesParColonne : c == kColonnes - 1 ? 0 : c == 0 ? 7 : 6;
                    // X grows from posXgauche on face 1 and from posXdroit on face 2: x0 on both.
                    const int x = x0 + 140 + 200 * c;
                    for (int b = 0; b < nb && ok; ++b, ++n) {
                        const bool colonne = cas == Cas::MemeProduit && station == 1 && rang == 20 && c == 2;
                        ok = boite
                                 .exec({colonne ? kCipColonne : Cip(n), station, code, x, z, 200 + 60 * b, face,
                                        kLargeur, kLongueur, kHauteur})
                                 .ok();
                    }
                }
                if (ok && p % 8 == 0)
                    ok = erreur.exec({station, code, x0 + 340, p % 16 == 0 ? 1 : 0}).ok();
            }
        }
    }
    ok = ok && db.exec(QStringLiteral("INSERT INTO ULX_DescGoulottes (CodeGoulotte, PosX, PosZ, Largeur, Hauteur) "
                                      "VALUES ('A-EJEC-01', 2000, 900, 300, 100)"))
                   .ok();
    return magasin_bench::Termine(db, ok) && n > 0;
}

void BM_RechPlaceRangement(benchmark::State& state, Cas cas)
{
    TestStation ts;
    Station& st = *ts.station;
    st.Traduction().InitMessages();
    ParamDeplXZ& p = st.Params().ParamXZ;
    p.XpositionMin = 0;
    p.XpositionMAX = 10000;
    p.ZpositionMin = 0;
    p.ZpositionMAX = 5000;
    if (!Remplit(st, cas)) {
        state.SkipWithError("cannot fill the store");
        return;
    }
    RecherchePlace recherche(st);
    const bool attendu = cas != Cas::ToutPlein;
    const QString lieuAttendu = cas == Cas::MemeProduit ? QStringLiteral("A21") : QStringLiteral("C21");
    std::vector<double> micros;
    for (auto _ : state) {
        std::vector<BoiteARanger> groupe{
            {cas == Cas::MemeProduit ? kCipColonne : kCipNouveau, 0, kLongueur, 60, kHauteur, 0, 0, 0}};
        QString lieu, zone;
        qint32 x = 0, z = 0;
        const auto t0 = std::chrono::steady_clock::now();
        const bool trouve = recherche.RechPlaceRangement(QStringLiteral("E"), 1, groupe, 1, QString(), lieu, zone, x, z,
                                                         false);
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
        if (trouve != attendu || (trouve && lieu != lieuAttendu) || recherche.DerniereErreur.failed()) {
            state.SkipWithError("unexpected place");
            break;
        }
        ts.op.zone.clear();
    }
    if (micros.empty())
        return;
    state.counters["max_us"] = *std::max_element(micros.begin(), micros.end());
    bench::Percentiles(state, "", micros);
}

} // namespace

BENCHMARK_CAPTURE(BM_RechPlaceRangement, same_product_column, Cas::MemeProduit)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RechPlaceRangement, free_tray_after_100_full, Cas::PlateauLibre)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RechPlaceRangement, every_tray_full, Cas::ToutPlein)->Unit(benchmark::kMillisecond);
