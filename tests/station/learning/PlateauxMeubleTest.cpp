#include "tests/station/learning/BancGeometrie.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plateaux_meuble_test {

using peers::LaserBoardSimulator;
using peers::Reponse;
using Cde = LaserBoardSimulator::Commande;

namespace {

using Plateaux = std::map<std::string, std::string>;

// Lasers 1 and 3 with OffsetX 168 and OffsetZ 60. Cabinet A (station 1, of the given type and
// face) has its inner faces at beam X 500 and 1535 on face 1 (1535 and 500 on face 2), from
// Z 1700 down to 1100; tray fronts 20 mm thick.
struct BancPlateaux : BancGeometrie {
    BancPlateaux(const char* type = "E", int face = 1)
    {
        offsetsLasers(168, 60);
        meuble("A", type, face);
        const qint32 g = face == 1 ? 500 : 1535, d = face == 1 ? 1535 : 500;
        coins("A", {g, 1700, d, 1700, g, 1100, d, 1100});
        m.face = face;
        m.xGaucheHaut = m.xGaucheBas = g;
        m.xDroitHaut = m.xDroitBas = d;
        m.zHaut = 1700;
        m.zBas = 1100;
    }
    void fronts(const std::vector<scenes::Meuble::Front>& f)
    {
        m.fronts = f;
        scene(m.vue());
    }
    QStringList lignesAvec(const QString& texte) const
    {
        QStringList l = b.lignes();
        l.removeIf([&texte](const QString& ligne) { return !ligne.contains(texte); });
        return l;
    }
    scenes::Meuble m;
};

} // namespace

// A storage cabinet's two trays seen down both edges (their fronts 3 mm higher on the right):
// each front met twice (its top, then its bottom 20 mm lower, refused as too near), the trays
// numbered from the top, their usable heights the smaller of the two edges' room.
TEST(ReconnaissancePlateauxMeuble, TwoEdgesOfAStorageCabinet)
{
    BancPlateaux t;
    t.fronts({{1460, 1463, 20}, {1310, 1313, 20}});
    EXPECT_EQ(t.geo.ReconnaissancePlateauxMeuble("A", 0, true), "Ok");
    EXPECT_EQ(t.plateaux(), (Plateaux{{"A01", "500|1463|1535|1466|150"}, {"A02", "500|1313|1535|1316|135"}}));
    EXPECT_EQ(t.lignesAvec("refuse cette valeur"),
              (QStringList{"A <t> A02  Z=1443 diff= 20mm refuse cette valeur car trop près du plateau/Etg précendent",
                           "A <t> A03  Z=1293 diff= 20mm refuse cette valeur car trop près du plateau/Etg précendent",
                           "A <t> A02  Z=1446 diff= 20mm refuse cette valeur car trop près du plateau/Etg précendent",
                           "A <t> A03  Z=1296 diff= 20mm refuse cette valeur car trop près du plateau/Etg précendent"}));
    EXPECT_EQ(t.lignesAvec("mémo Z"), (QStringList{"A <t> A01 mémo Zgauche= 1463", "A <t> A02 mémo Zgauche= 1313",
                                                   "A <t> A01 mémo Zdroit = 1466", "A <t> A02 mémo Zdroit = 1316"}));
    EXPECT_FALSE(t.b.carte.allume(1));
}

// The largest left/right difference by cabinet type: beyond it the right height is 0 and the
// final pass reports the tray as seen on one side.
TEST(ReconnaissancePlateauxMeuble, LeftRightDifference)
{
    struct Cas {
        const char* type;
        qint32 zDroitFront;
        std::string a01;
        bool unCote;
    };
    const Cas cas[] = {
        {"E", 1472, "500|1463|1535|0|150", true},     // 12 mm apart: beyond 10
        {"A", 1480, "500|1464|1535|1482|0", false},   // 18 mm apart: within 50
        {"T", 1460, "500|1464|1535|1464|0", false},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.type);
        BancPlateaux t(c.type);
        t.fronts({{1460, c.zDroitFront, 20}});
        EXPECT_EQ(t.geo.ReconnaissancePlateauxMeuble("A", 0, true), "Ok");
        EXPECT_EQ(t.plateaux(), (Plateaux{{"A01", c.a01}}));
        EXPECT_EQ(t.lignesAvec("Difference droite/gauche").size(), c.unCote ? 1 : 0);
        EXPECT_EQ(t.lignesAvec("reconnuu que d'un coté").size(), c.unCote ? 1 : 0);
    }
}

// Resumed after tray B03 of a loading-zone cabinet: the trays numbered above 3 (B10 among them,
// numbers compared as numbers) start from nothing, the scan starts below B03 by the minimum
// spacing, and the first tray found is B04; B01 to B03 stay as they were.
TEST(ReconnaissancePlateauxMeuble, ResumesAfterATray)
{
    BancPlateaux t("T");
    t.exec("UPDATE ULX_DescMeubles SET NomMeuble = 'B'");
    t.coins("B", {500, 1700, 1535, 1700, 500, 300, 1535, 300});
    t.m.zBas = 300;
    for (const auto& [code, z] : std::vector<std::pair<const char*, qint32>>{
             {"B01", 1600}, {"B02", 1400}, {"B03", 1200}, {"B04", 1000}, {"B10", 500}})
        t.plateau(code, "T07", 500, z, 1535, z);
    t.fronts({{1596, 1596, 20}, {1396, 1396, 20}, {1196, 1196, 20}, {996, 996, 20}, {796, 796, 20}});
    EXPECT_EQ(t.geo.ReconnaissancePlateauxMeuble("B", 3, true), "Ok");
    EXPECT_EQ(t.plateaux(), (Plateaux{{"B01", "500|1600|1535|1600|0"},
                                      {"B02", "500|1400|1535|1400|0"},
                                      {"B03", "500|1200|1535|1200|0"},
                                      {"B04", "500|1000|1535|1000|0"},
                                      {"B05", "500|800|1535|800|0"}}));
    EXPECT_EQ(t.lignesAvec("anciennes valeurs"),
              (QStringList{"A <t> anciennes valeurs pour plateau/Etg B04  Zd=1000  Zg=1000",
                           "A <t> anciennes valeurs pour plateau/Etg B10  Zd=500  Zg=500"}));
    EXPECT_EQ(t.lignesAvec("avec reprise").front(),
              "A <t> avec reprise après le plateau/Etg B03  Zdebut= 1090  prochain n° plateau=4");
    EXPECT_EQ(t.d.cibles().front(), QPoint(500 - 168 + 70, 1090));
    // Still a tray type of the loading zone.
    EXPECT_EQ(t.b.valeur("SELECT TypeEtagere FROM ULX_DescPlateaux WHERE CodePlateau = 'B04'").toString(), "T07");
}

// Results that end the recognition, the laser switched off after every one but G06 (and the
// equal heights of an edge's corners, refused before anything); nothing reset before G06 and
// G09, the trays above the resume number reset before G07 and G08.
TEST(ReconnaissancePlateauxMeuble, Refusals)
{
    struct Cas {
        const char* nom;
        const char* meuble;
        qint32 reprise;
        std::function<void(BancPlateaux&)> prepare;
        const char* resultat;
        bool lasersTouches;
        const char* a02;
    };
    const Cas cas[] = {
        {"unknown cabinet", "Z", 0, nullptr, "Err:G06-nom du meuble inconnu pour ce chargeur", false, "500|1300|1535|1300|0"},
        {"another station's", "A", 0, [](BancPlateaux& t) { t.exec("UPDATE ULX_DescMeubles SET CodeChargeur = 2"); },
         "Err:G06-nom du meuble inconnu pour ce chargeur", false, "500|1300|1535|1300|0"},
        {"left corners at one height", "A", 0, [](BancPlateaux& t) { t.exec("UPDATE ULX_DescMeubles SET Zbasg = 1700"); },
         "Err:G09-coins haut et bas du meuble à la même hauteur (A)", false, "500|1300|1535|1300|0"},
        {"no resume tray", "A", 7, nullptr, "Err:G07-N° de plateau/Etg inconnu pour la reprise (A07)", true,
         "500|1300|1535|1300|0"},
        {"resume tray without a left height", "A", 1,
         [](BancPlateaux& t) { t.exec("UPDATE ULX_DescPlateaux SET posZgauche = 0 WHERE CodePlateau = 'A01'"); },
         "Err:G08-valeur incorrect de Z pour reprise apres plateau (A01)", true, "500|0|1535|0|0"},
        {"laser board", "A", 0, [](BancPlateaux& t) { t.b.carte.fixeDefaut(Cde::Allumage, {"", Reponse::CheckSumFaux}, -1, 2); },
         "Err:G04-defaut reponse carte control Lasers: Err:L13-Time Out carte Lasers", true, "500|0|1535|0|0"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        BancPlateaux t;
        t.plateau("A01", QVariant(), 500, 1500, 1535, 1500);
        t.plateau("A02", QVariant(), 500, 1300, 1535, 1300);
        if (c.prepare)
            c.prepare(t);
        const qsizetype avant = t.b.commandes().size();
        EXPECT_EQ(t.geo.ReconnaissancePlateauxMeuble(c.meuble, c.reprise, true), QString::fromUtf8(c.resultat));
        EXPECT_TRUE(t.d.cibles().empty());
        EXPECT_EQ(t.plateaux()["A02"], c.a02);
        EXPECT_EQ(t.b.commandes().size() > avant, c.lasersTouches);
        EXPECT_FALSE(t.b.carte.allume(1));
    }
}

// One edge shows nothing: every tray is reported as seen on one side and none is deleted. A
// tray only the right edge shows (a row it adds, or one reset by the recognition) is deleted.
TEST(ReconnaissancePlateauxMeuble, TraysSeenOnOneEdge)
{
    {
        BancPlateaux t;
        t.m.fronts = {{1460, 1460, 20}, {1310, 1310, 20}};
        t.scene([m = t.m](double x, double z) { return x < 1000 ? m.distance(x, z) : scenes::Rien; });
        EXPECT_EQ(t.geo.ReconnaissancePlateauxMeuble("A", 0, true), "Ok");
        EXPECT_EQ(t.plateaux(), (Plateaux{{"A01", "500|1463|0|0|150"}, {"A02", "500|1313|0|0|135"}}));
        EXPECT_EQ(t.lignesAvec("aucun plateau/Etg détecté").size(), 1);
        EXPECT_EQ(t.lignesAvec("reconnuu que d'un coté").size(), 2);
    }
    for (const bool existe : {true, false}) {
        SCOPED_TRACE(existe ? "reset row" : "added row");
        BancPlateaux t;
        if (existe)
            t.plateau("A02", "X", 500, 1300, 1535, 1300);
        scenes::Meuble droite = t.m;
        droite.fronts = {{1310, 1310, 20}};
        t.m.fronts = {{1460, 1460, 20}};
        t.scene(scenes::Ensemble({t.m.vue(), [droite](double x, double z) {
                                      return x > 1000 ? droite.distance(x, z) : scenes::Rien;
                                  }}));
        EXPECT_EQ(t.geo.ReconnaissancePlateauxMeuble("A", 0, true), "Ok");
        EXPECT_EQ(t.plateaux(), (Plateaux{{"A01", "500|1463|1535|1463|150"}}));
        EXPECT_EQ(t.lignesAvec("Suppression du plateau/Etg"),
                  QStringList{"A <t> Suppression du plateau/Etg A02 car non reconnue ni à droite, ni à gauche"});
    }
}

// The scan lines lie inside the cabinet by the type's insets, mirrored on face 2; from the top
// corner to the bottom one, less the laser's offsets.
TEST(ReconnaissancePlateauxMeuble, ScanLinesByTypeAndFace)
{
    struct Cas {
        const char* type;
        int face;
        qint32 gauche, droit; // carriage X of the two scan lines
    };
    const Cas cas[] = {
        {"E", 1, 500 - 168 + 30, 1535 - 168 - 30}, {"A", 1, 500 - 168 + 70, 1535 - 168 - 60},
        {"T", 1, 500 - 168 + 70, 1535 - 168 - 70}, {"A", 2, 1535 - 168 - 70, 500 - 168 + 60},
        {"E", 2, 1535 - 168 - 30, 500 - 168 + 30},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.face));
        BancPlateaux t(c.type, c.face);
        EXPECT_EQ(t.geo.ReconnaissancePlateauxMeuble("A", 0, false), "Ok");
        EXPECT_EQ(t.d.cibles(), (std::vector<QPoint>{{c.gauche, 1640}, {c.gauche, 1040}, {c.droit, 1640}, {c.droit, 1040}}));
        EXPECT_TRUE(t.b.carte.allume(c.face == 1 ? 1 : 3));
    }
}

} // namespace plateaux_meuble_test
