// The store graph redrawn over a full face, as "mise à jour AUTO" does every 10 s: 10 shelf
// cabinets of 40 trays (400), 4 machine cabinets of 500 chutes (2,000, each with its place in
// posauto among 5,000), 10,000 boxes on this station's face in columns of five (and 10,000 of
// another station), texts on (the bar at 150: chute codes, box labels and indexes, laser
// marks), drawn into a 1920 x 1080 image; the window's events let run after each row. The
// view shows the chutes (0) or two shelf cabinets (1); texts out of view are not laid out.
// Target: under 250 ms with its queries.
#include "station/core/Station.h"
#include "station/reports/GraphiqueMagasin.h"
#include "station/ui/FrmGraph.h"
#include "tests/support/TestEnvironment.h"

#include "MesureCpu.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kEtageres = 10, kPlateauxParEtagere = 40;
constexpr int kAutomates = 4, kRails = 25, kColonnes = 20;
constexpr int kBoites = 10000, kParColonne = 5;

bool Remplit(platform::Database& db)
{
    if (db.begin().failed())
        return false;
    platform::Query meuble = db.query(), plateau = db.query(), goulotte = db.query(), posauto = db.query(),
                    boite = db.query();
    bool ok = meuble
                  .prepare(QStringLiteral("INSERT INTO ULX_DescMeubles (NomMeuble, typeMeuble, CodeChargeur, Face, "
                                          "profondeur, Xhautg, Zhautg, Xhautd, Zhautd, Xbasg, Zbasg, Xbasd, Zbasd) "
                                          "VALUES (?, ?, ?, 1, 500, ?, 2000, ?, 2000, ?, 0, ?, 0)"))
                  .ok() &&
              plateau
                  .prepare(QStringLiteral("INSERT INTO ULX_DescPlateaux (CodePlateau, posXgauche, posZgauche, posXdroit, "
                                          "posZdroit, PrioriteNonBrelith) VALUES (?, ?, ?, ?, ?, ?)"))
                  .ok() &&
              goulotte
                  .prepare(QStringLiteral("INSERT INTO ULX_DescGoulottes (CodeGoulotte, PosX, PosZ, Largeur, Hauteur) "
                                          "VALUES (?, ?, ?, 60, 40)"))
                  .ok() &&
              posauto
                  .prepare(QStringLiteral("INSERT INTO posauto (CIP, Meuble, Rail, Colonne, Stock, StockMini) "
                                          "VALUES (?, ?, ?, ?, ?, ?)"))
                  .ok() &&
              boite
                  .prepare(QStringLiteral("INSERT INTO ULX_ListeProduits (Cip, Libelle, Largeur, Longueur, Hauteur, "
                                          "CodeChargeur, Zone, Lieu, PosX, PosZ, Face, PosY, FgAutomate) "
                                          "VALUES (?, 'PRODUIT DE TEST 500MG BOITE DE 30', ?, 100, 40, ?, 'E', ?, ?, ?, 1, ?, ?)"))
                  .ok();
    // Shelf cabinets E..N, 1000 mm wide side by side, 40 trays each 50 mm apart.
    for (int e = 0; e < kEtageres && ok; ++e) {
        const QString nom(QChar(u'E' + e));
        const int x = 5000 + 1000 * e;
        ok = meuble.exec({nom, QStringLiteral("E"), 1, x, x + 1000, x, x + 1000}).ok();
        for (int p = 1; p <= kPlateauxParEtagere && ok; ++p)
            ok = plateau
                     .exec({nom + QStringLiteral("%1").arg(p, 2, 10, QLatin1Char('0')), x + 10, 50 * p, x + 990, 50 * p,
                            p % 7 == 0 ? 1 : 0})
                     .ok();
    }
    // Machine cabinets A..D, 25 rails of 20 chutes, each with its place (a third of them empty).
    for (int a = 0; a < kAutomates && ok; ++a) {
        const QString nom(QChar(u'A' + a));
        const int x = 1000 * a;
        ok = meuble.exec({nom, QStringLiteral("A"), 1, x, x + 1000, x, x + 1000}).ok();
        for (int r = 1; r <= kRails && ok; ++r)
            for (int c = 1; c <= kColonnes && ok; ++c) {
                const QString code =
                    nom + QStringLiteral("%1%2").arg(r, 2, 10, QLatin1Char('0')).arg(c, 2, 10, QLatin1Char('0'));
                ok = goulotte.exec({code, x + 50 * c - 25, 80 * r}).ok() &&
                     posauto.exec({QStringLiteral("34%1").arg(code), nom, r, c, (r + c) % 3, c % 2 ? -1 : 0}).ok();
            }
    }
    // Other stations' machine places: 3,000 more rows the join reads past.
    for (int i = 0; i < 3000 && ok; ++i)
        ok = posauto.exec({QStringLiteral("35%1").arg(i), QStringLiteral("Z"), 1 + i / 99, 1 + i % 99, 1, -1}).ok();
    // Boxes: 2,000 columns of five, five columns a tray 190 mm apart.
    for (int station : {1, 2})
        for (int n = 0; n < kBoites && ok; ++n) {
            const int colonne = n / kParColonne, rang = n % kParColonne;
            const int e = colonne % kEtageres, p = 1 + (colonne / kEtageres) % kPlateauxParEtagere;
            const int x = 5000 + 1000 * e + 40 + 190 * (colonne / (kEtageres * kPlateauxParEtagere));
            const QString lieu = QString(QChar(u'E' + e)) + QStringLiteral("%1").arg(p, 2, 10, QLatin1Char('0'));
            ok = boite
                     .exec({QStringLiteral("34%1").arg(colonne % 700), 35 + colonne % 100, station, lieu, x, 50 * p,
                            10 + 110 * rang, colonne % 3 == 0 ? 1 : 0})
                     .ok();
        }
    if (!ok) {
        (void)db.rollback();
        return false;
    }
    return db.commit().ok();
}

void BM_DessineGraphique(benchmark::State& state)
{
    TestStation ts;
    Station& st = *ts.station;
    if (!Remplit(st.BaseDAO)) {
        state.SkipWithError("cannot fill the store");
        return;
    }
    Parametres& p = st.Params();
    p.ParamXZ.XpositionMin = 0;
    p.ParamXZ.XpositionMAX = 15000;
    p.ParamXZ.ZpositionMAX = 2100;
    p.TabLasers[1].OffsetX = -200;
    p.TabGripper[1].DeltaWmax = 160;
    st.Position().SetPositionX(QStringLiteral("2000"));
    st.Position().SetPositionZ(QStringLiteral("800"));

    SurfaceImage surface;
    surface.Dimensionne(QSize(1920, 1080));
    QFont police(QStringLiteral("DejaVu Sans"));
    police.setPixelSize(11);
    surface.Police(police);
    GraphiqueMagasin graph(st);
    graph.Surface(&surface);
    graph.InitEchelle();
    graph.HScroll_Echelle = 150;
    graph.HScroll_Echelle_Change();
    // Range 0: the fitted left edge, the machine's chutes in view; 1: panned onto the first two
    // shelf cabinets, a fifth of the boxes with their labels in view.
    if (state.range(0) == 1)
        graph.DecalageX = -15.0f * 5000;
    bench::Mesure(
        state,
        [&] {
            const int avant = graph.NombreDessins();
            graph.Bt_MAJ_Click();
            return graph.NombreDessins() == avant + 1;
        },
        "the drawing did not run");
}

} // namespace

BENCHMARK(BM_DessineGraphique)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(3.0);
