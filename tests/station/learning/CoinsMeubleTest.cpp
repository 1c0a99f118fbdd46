#include "tests/station/learning/BancGeometrie.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace coins_meuble_test {

using peers::LaserBoardSimulator;
using peers::Reponse;
using Cde = LaserBoardSimulator::Commande;

namespace {

// Cabinet A of station 1 on a travel of 0 .. 4000 mm in X, 100 .. 2000 mm in Z; laser 1
// (face 1) and laser 3 (face 2) with OffsetX 100 and OffsetZ 60.
struct BancCoins : BancGeometrie {
    BancCoins() { courseMagasin(); }
    QStringList lignesAvec(const QString& texte) const
    {
        QStringList l = b.lignes();
        l.removeIf([&texte](const QString& ligne) { return !ligne.contains(texte); });
        return l;
    }
    QStringList memo(const QString& famille) { return MemoDetect(b.s, famille); }
};

} // namespace

// Corners left empty are completed in one write before the search; each corner is then
// searched over 400 mm around its X less the laser's OffsetX, toward the cabinet's inside
// first; with no post anywhere, four lines and G99, the completion kept.
TEST(RechCoinsMeuble, CompletionThenWindows)
{
    struct Cas {
        qint32 face;
        QVariantList coins; // Xhautg Zhautg Xhautd Zhautd Xbasg Zbasg Xbasd Zbasd
        std::string apres;
        std::vector<QPoint> cibles;
    };
    const Cas cas[] = {
        {1, {2000, 0, 0, 0, 0, 0, 0, 0}, "2000/2000 3035/2000 2000/100 3035/100 autoCreat",
         {{2100, 2000}, {1700, 2000}, {2735, 2000}, {3135, 2000}, {2100, 100}, {1700, 100}, {2735, 100}, {3135, 100}}},
        {2, {2000, QVariant(), 0, 0, 0, 0, 0, 0}, "2000/2000 965/2000 2000/100 965/100 autoCreat",
         {{1700, 2000}, {2100, 2000}, {1065, 2000}, {665, 2000}, {1700, 100}, {2100, 100}, {1065, 100}, {665, 100}}},
        // Z beyond the travel comes back to it; nothing else was missing.
        {1, {2000, 2500, 3000, 1900, 2000, 50, 3000, 150}, "2000/2000 3000/1900 2000/100 3000/150 autoCreat",
         {{2100, 2000}, {1700, 2000}, {2700, 1900}, {3100, 1900}, {2100, 100}, {1700, 100}, {2700, 150}, {3100, 150}}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.face);
        BancCoins t;
        t.meuble("A", "E", c.face);
        t.coins("A", c.coins);
        EXPECT_EQ(t.geo.RechCoinsMeuble("A", true), "Err:G99-inconnu");
        EXPECT_EQ(t.coinsDe("A"), c.apres);
        EXPECT_EQ(t.d.cibles(), c.cibles);
        EXPECT_EQ(t.lignesAvec("auto-creation"), QStringList{"A <t> - auto-creation des parametres manquants (meuble:A)"});
        EXPECT_EQ(t.lignesAvec("AUCUN POTEAU").size(), 4);
        EXPECT_EQ(t.lignesAvec("recherche Coin"),
                  (QStringList{"A <t> - recherche Coin HAUT Gauche (meuble:A)", "A <t> - recherche Coin HAUT Droit (meuble:A)",
                               "A <t>- recherche Coin BAS Gauche (meuble:A)", "A <t> - recherche Coin BAS Droit (meuble:A)"}));
        // The cabinet's definition is checked first.
        EXPECT_TRUE(t.b.lignes().front().contains(QStringLiteral("Erreur"))) << t.b.lignes().front().toStdString();
        EXPECT_FALSE(t.b.carte.allume(1));
    }
}

// Corners typed 20 mm off on a cabinet whose posts lean (top and bottom X differ): each
// corner takes the first edge met, the post's inner face, exactly; its detections go to the
// memo family XmeubleA-<corner>.
TEST(RechCoinsMeuble, LearnsThePostsOfTheScene)
{
    for (const int face : {1, 2}) {
        SCOPED_TRACE(face);
        BancCoins t;
        const qint32 s = face == 1 ? 1 : -1;
        scenes::Meuble m;
        m.face = face;
        m.xGaucheHaut = 2000;
        m.xGaucheBas = 2000 - 10 * s;
        m.xDroitHaut = 2000 + 1035 * s;
        m.xDroitBas = 2000 + 1025 * s;
        // The corners' X hold at the beam's height: the carriage's Z and the laser's OffsetZ.
        m.zHaut = 1860;
        m.zBas = 260;
        t.scene(m.vue());
        t.meuble("A", "E", face);
        t.coins("A", {2020, 1800, 2000 + 1015 * s, 1800, 2000, 200, 2000 + 1045 * s, 200});
        EXPECT_EQ(t.geo.RechCoinsMeuble("A", false), "Ok");
        EXPECT_EQ(t.coinsDe("A"), std::to_string(2000) + "/1800 " + std::to_string(2000 + 1035 * s) + "/1800 " +
                                      std::to_string(2000 - 10 * s) + "/200 " + std::to_string(2000 + 1025 * s) +
                                      "/200 auto");
        // In beam coordinates: both faces of the post were met.
        EXPECT_EQ(t.memo("XmeubleA-1").size(), 2);
        EXPECT_EQ(t.memo("XmeubleA-1").front(), "2000/1860");
        EXPECT_EQ(t.memo("XmeubleA-2").front(), QString::number(2000 + 1035 * s) + "/1860");
        EXPECT_EQ(t.lignesAvec("mémorise").front(),
                  "A <t> mémorise coordonnée du coin HAUT Gauche (meuble:A)  = 2000/1800");
        // Asked to, the laser stays on.
        EXPECT_TRUE(t.b.carte.allume(face == 1 ? 1 : 3));
    }
}

// A post found at corner 2 only: "Ok", only that corner's X and Z changed.
TEST(RechCoinsMeuble, OneCornerFound)
{
    BancCoins t;
    t.scene([](double x, double z) { return x >= 2055 && x <= 2095 && z > 1500 ? 210 : scenes::Rien; });
    t.meuble("A", "E", 1);
    t.coins("A", {1000, 1800, 2075, 1810, 1030, 200, 2035, 200});
    EXPECT_EQ(t.geo.RechCoinsMeuble("A", true), "Ok");
    EXPECT_EQ(t.coinsDe("A"), "1000/1800 2055/1810 1030/200 2035/200 auto");
    EXPECT_EQ(t.lignesAvec("AUCUN POTEAU").size(), 3);
}

// What stops the search, and what it has written by then.
TEST(RechCoinsMeuble, Stops)
{
    struct Cas {
        const char* nom;
        const char* meuble;
        QVariantList coins;
        std::function<void(BancCoins&)> prepare;
        const char* resultat;
        std::string apres;
        const char* ligne;
    };
    const Cas cas[] = {
        {"unknown cabinet", "Z", {2000, 1800, 3035, 1800, 2000, 200, 3035, 200}, nullptr,
         "Err:G06-nom du meuble inconnu pour ce chargeur", "2000/1800 3035/1800 2000/200 3035/200 ", nullptr},
        {"another station's cabinet", "B", {2000, 1800, 3035, 1800, 2000, 200, 3035, 200}, nullptr,
         "Err:G06-nom du meuble inconnu pour ce chargeur", "", nullptr},
        // Completed first, then the first corner has no X.
        {"no X typed", "A", {0, 1800, 0, 1800, 0, 200, 0, 200}, nullptr, "Err:G99-inconnu",
         "0/1800 1035/1800 0/200 1035/200 autoCreat",
         "A <t> Vous devez definir au préalable les positions initiales X et Z du meuble A"},
        {"laser board fault after the completion", "A", {2000, 0, 3035, 1800, 2000, 200, 3035, 200},
         [](BancCoins& t) { t.b.carte.fixeDefaut(Cde::Allumage, {"", Reponse::CheckSumFaux}, -1, 2); },
         "Err:G04-defaut reponse carte control Lasers: Err:L13-Time Out carte Lasers",
         "2000/2000 3035/1800 2000/200 3035/200 autoCreat", nullptr},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        BancCoins t;
        t.meuble("A", "E", 1);
        t.meuble("B", "E", 1, 2);
        t.coins("A", c.coins);
        if (c.prepare)
            c.prepare(t);
        const qsizetype avant = t.b.commandes().size();
        EXPECT_EQ(t.geo.RechCoinsMeuble(c.meuble, true), QString::fromUtf8(c.resultat));
        EXPECT_EQ(t.coinsDe(QString::fromLatin1(c.meuble) == "Z" ? "A" : c.meuble).substr(0, c.apres.size()), c.apres);
        EXPECT_TRUE(t.d.cibles().empty());
        if (std::string(c.resultat).find("G06") != std::string::npos) {
            EXPECT_EQ(t.b.commandes().size(), avant);
        }
        if (c.ligne) {
            EXPECT_TRUE(t.b.lignes().contains(QString::fromUtf8(c.ligne)));
        }
    }
}

// A window partly outside the travel is searched clamped, after the warning line.
TEST(RechCoinsMeuble, ClampedWindow)
{
    BancCoins t;
    t.meuble("A", "E", 1);
    t.coins("A", {150, 1800, 1185, 1800, 150, 200, 1185, 200});
    EXPECT_EQ(t.geo.RechCoinsMeuble("A", true), "Err:G99-inconnu");
    const std::vector<QPoint> cibles = t.d.cibles();
    ASSERT_GE(cibles.size(), 2u);
    EXPECT_EQ(cibles[0], QPoint(250, 1800));
    EXPECT_EQ(cibles[1], QPoint(0, 1800));
    EXPECT_EQ(t.lignesAvec("hors zone").size(), 2);
}

} // namespace coins_meuble_test
