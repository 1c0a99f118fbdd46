/*
 * Runs the place search against a test database: a test fills the cabinet, tray, chute, box and
 * error tables through small insert helpers, asks for a place for a group of boxes and checks the
 * place code, zone, X, Z and depth of the boxes. The remaining tests call the error check on one
 * place and the two stock counts directly. The tables, the station's settings and the trace text
 * in t.op.zone are shared by the cases of a test, so loops empty what would otherwise leak into
 * the next case. The expected depths follow from the cabinet depths set in the constructor, less 5
 * mm in front of the back wall and between boxes.
 */
#include "station/boxes/RecherchePlace.h"

#include "station/stock/Journaux.h"
#include "tests/support/DeclencheurRefus.h"
#include "tests/support/StockFixture.h"

#include <string>
#include <vector>

namespace recherche_place_test {

namespace {

// Default product of both Groupe and Boite, so a stored box is of the searched product unless a
// test overrides its Cip. No test gives it a posauto row, which makes it the robot-only product of
// the tray order tests.
constexpr const char* kCip = "3400930000001";

// Station 1 with a loading-zone cabinet T (face 1, 400 deep) and shelf cabinets E (face 1)
// and F (face 2), 500 deep; travel limits wide enough for every place of the tests.
class RecherchePlaceTest : public StockTest {
protected:
    RecherchePlaceTest()
    {
        s().Traduction().InitMessages();
        BrancheErreursEtJournaux(s());
        ParamDeplXZ& p = s().Params().ParamXZ;
        p.XpositionMin = 0;
        // The reach test depends on this limit: a tray starting at 4100 gives X 4160 for a box 50
        // wide, which lies beyond 4000 and is passed over.
        p.XpositionMAX = 4000;
        p.ZpositionMin = 0;
        p.ZpositionMAX = 3000;
        // The depths fix the expected PosY values: the first box of an empty place stands at depth
        // - 5 - length, so a box of 50 gets 400 - 5 - 50 = 345 in T and a box of 100 gets 500 - 5
        // - 100 = 395 in E or F.
        Meuble("T", "T", 1, 400);
        Meuble("E", "E", 1, 500);
        Meuble("F", "E", 2, 500);
    }

    // The search's answer.
    struct Reponse {
        // The coordinates start at -1, a value the search never leaves behind: a failed search
        // must set them to 0, so a forgotten reset shows up.
        bool trouve = false;
        QString lieu, zone;
        qint32 x = -1, z = -1;
        // Depths in the order of the group, deepest box first. Filled only when a place was found,
        // so it stays empty after a failure.
        QList<qint32> posY;
    };

    // Boxes of kCip: the first w x h, every one `longueurs` long.
    static std::vector<BoiteARanger> Groupe(std::initializer_list<qint32> longueurs, qint32 largeur, qint32 hauteur,
                                            const char* cip = kCip)
    {
        // The last value, -1, is the depth not yet assigned; the search writes PosYRangement into
        // the group itself, so tests build a new group for a new search.
        std::vector<BoiteARanger> g;
        for (qint32 l : longueurs)
            g.push_back({QString::fromLatin1(cip), 0, l, largeur, hauteur, 0, 0, -1});
        return g;
    }
    // Runs one search for station 1 and gathers its outputs. It also expects DerniereErreur to be
    // clean, so a test that provokes a database failure has to call RechPlaceRangement directly.
    Reponse Cherche(const QString& zone, std::vector<BoiteARanger>& g, qint32 face, const QString& exclusions = {},
                    bool trace = true)
    {
        Reponse r;
        // Filled beforehand so that a failed search is seen to empty both texts, not merely to
        // leave them alone.
        r.lieu = QStringLiteral("avant");
        r.zone = QStringLiteral("avant");
        r.trouve = place.RechPlaceRangement(zone, static_cast<qint32>(g.size()), g, face, exclusions, r.lieu, r.zone,
                                            r.x, r.z, trace);
        EXPECT_TRUE(place.DerniereErreur.ok()) << place.DerniereErreur.text.toStdString();
        if (r.trouve)
            for (const BoiteARanger& b : g)
                r.posY << b.PosYRangement;
        return r;
    }

    void Meuble(const char* nom, const char* type, int face, int profondeur, int station = 1)
    {
        Insere("ULX_DescMeubles", {{"NomMeuble", nom}, {"typeMeuble", type}, {"Face", face},
                                   {"profondeur", profondeur}, {"CodeChargeur", station}});
    }
    // xg may be greater than xd, as on face 2, where the tray runs the other way. Different zg and
    // zd make a sloping tray, whose Z then depends on the X found.
    void Plateau(const QString& code, int xg, int xd, int hauteurUtile = 60, const QVariant& priorite = 0,
                 int zg = 1000, int zd = 1000, int ordre = 1)
    {
        Insere("ULX_DescPlateaux", {{"CodePlateau", code}, {"posXgauche", xg}, {"posXdroit", xd}, {"posZgauche", zg},
                                    {"posZdroit", zd}, {"HauteurUtile", hauteurUtile},
                                    {"PrioriteNonBrelith", priorite}, {"OrdrePlateau", ordre}});
    }
    void Goulotte(const QString& code, int x, int largeur, int hauteur, int z = 900)
    {
        Insere("ULX_DescGoulottes",
               {{"CodeGoulotte", code}, {"PosX", x}, {"PosZ", z}, {"Largeur", largeur}, {"Hauteur", hauteur}});
    }
    // Adds a box of kCip, 50 x 100 x 30, at Z 1000 on face 1 of station 1. Returns the value
    // Insere gives for the new row, as an int.
    int Boite(const QString& zone, const QString& lieu, int posX, int posY, const QVariantMap& autres = {})
    {
        QVariantMap c{{"Cip", kCip},   {"Zone", zone},   {"CodeChargeur", 1}, {"Lieu", lieu},
                      {"PosX", posX},  {"PosZ", 1000},   {"PosY", posY},      {"Face", 1},
                      {"Largeur", 50}, {"Longueur", 100}, {"Hauteur", 30}};
        // Merged last, so an entry of autres replaces the default of the same name.
        c.insert(autres);
        return Insere("ULX_ListeProduits", c).toInt();
    }
    // The defaults make a row that blocks a place: unread, of station 1 and with a text beginning
    // with \"Err:\". Changing one of these three makes the row harmless, as the place error test
    // shows.
    void Erreur(const QString& lieu, int posX, const QString& msg = QStringLiteral("Err: boite absente"),
                int lue = 0, int station = 1)
    {
        Insere("ULX_ListeErreurs", {{"CodeChargeur", station}, {"Lieu", lieu}, {"PosX", posX}, {"Msg", msg},
                                    {"lue", lue}, {"DateErreur", "2026-12-14 10:00:00"}});
    }
    void Vide(const char* table) { Execute(QStringLiteral("DELETE FROM ") + QLatin1String(table)); }
    // The trace keeps growing until a test clears it, so a text found here may come from an
    // earlier search of the same test.
    bool ZoneContient(const QString& texte) const { return t.op.zone.contains(texte); }

    RecherchePlace place{s()};
};

TEST_F(RecherchePlaceTest, LoadingZoneTakesTheFrontBoxOfTheProductWithRoomLeftOrElseAnEmptyChute)
{
    // T0103 is the narrowest chute that would take a box 40 wide, so the fallback to T0102 proves
    // that a chute holding another product is not counted as empty.
    Plateau("T01", 1000, 2000);
    Goulotte("T0101", 1100, 80, 50);
    Goulotte("T0102", 1200, 80, 50);
    Goulotte("T0103", 1300, 60, 50); // narrower, but holds another product
    Boite("T", "T0103", 1300, 300, {{"Cip", "999"}});
    struct Cas {
        const char* nom;
        int posYDevant;
        const char* attente;
        const char* exclusions;
        bool enErreur;
        const char* lieu;
        qint32 y1, y2;
        const char* ligne;
    };
    // With the front box at 130 the two boxes go to 130 - 5 - 50 = 75 and 75 - 5 - 50 = 20. In the
    // empty T0102 they go to 400 - 5 - 50 = 345 and 345 - 5 - 50 = 290. The exclusion \"xxT0101\"
    // shows that a chute code is recognised inside a longer text, unlike the shelf keys, which
    // must match whole.
    const Cas cas[] = {
        // 2 x 50 <= 130 - 30: behind the front box, 5 mm apart.
        {"room", 130, "", "", false, "T0101", 75, 20, " Range cette boite sur T0101 y=75"},
        {"full", 129, "", "", false, "T0102", 345, 290, " Goulotte T0101 plus de place"},
        {"waiting", 130, "T0201(1)-T0101(2)-", "", false, "T0102", 345, 290, " Range cette boite sur T0102 y=345"},
        {"excluded", 130, "", "xxT0101", false, "T0102", 345, 290, " Range cette boite sur T0102 y=345"},
        {"error", 130, "", "", true, "T0102", 345, 290, " T0101 emplacement non utilisable car en erreur"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        // At depth 250 there would be ample room, so if this box were taken for the front one the
        // \"full\" case would wrongly succeed. Its Z of 1000 also differs from the front box's
        // 910, which the answer must carry.
        Boite("T", "T0101", 1100, 250); // deeper: only the front box counts
        Boite("T", "T0101", 1100, c.posYDevant, {{"PosZ", 910}});
        Boite("T", "T0104", 1400, 500, {{"CodeChargeur", 2}}); // another station's
        s().ListeGoulAttenteValidation = QString::fromLatin1(c.attente);
        // The X of 0 does not matter here: an error on a chute blocks the whole chute.
        if (c.enErreur)
            Erreur("T0101", 0);
        auto g = Groupe({50, 50}, 40, 30);
        const Reponse r = Cherche("T", g, 1, QString::fromLatin1(c.exclusions));
        EXPECT_TRUE(r.trouve);
        EXPECT_EQ(r.lieu, c.lieu);
        EXPECT_EQ(r.zone, "T");
        EXPECT_EQ(r.x, r.lieu == "T0101" ? 1100 : 1200);
        EXPECT_EQ(r.z, r.lieu == "T0101" ? 910 : 900);
        EXPECT_EQ(r.posY, (QList<qint32>{c.y1, c.y2}));
        EXPECT_TRUE(ZoneContient(QString::fromUtf8(c.ligne))) << t.op.zone.toStdString();
        // The box of the other product stays in T0103, so that chute remains taken for the
        // following cases.
        Execute("DELETE FROM ULX_ListeProduits WHERE Lieu <> 'T0103'");
        Vide("ULX_ListeErreurs");
        // Several cases expect the same line about T0102; without clearing, the line of an earlier
        // case would satisfy a later one.
        t.op.zone.clear();
    }
}

TEST_F(RecherchePlaceTest, AnEmptyChuteMustBeFiveMillimetresWiderHigherAndDeepEnough)
{
    Plateau("T01", 1000, 2000);
    Plateau("E01", 1000, 2000); // a free shelf tray: the loading zone never goes on to it
    struct Cas {
        int largeur, hauteur, longueur;
        bool trouve;
    };
    // A box 50 wide and 30 high; the cabinet is 400 deep.
    const Cas cas[] = {
        {55, 31, 100, true}, {54, 31, 100, false}, {55, 30, 100, false},
        {55, 31, 370, true}, {55, 31, 371, false},
    };
    // Width needs 5 mm to spare (55 for 50), height must be strictly greater (31 for 30), and the
    // length may reach the depth less 30: 370 fits in 400 and 371 does not. The longest box then
    // stands at 400 - 5 - 370 = 25.
    for (const Cas& c : cas) {
        SCOPED_TRACE(std::to_string(c.largeur) + "x" + std::to_string(c.hauteur) + " L" + std::to_string(c.longueur));
        Goulotte("T0101", 1100, c.largeur, c.hauteur);
        auto g = Groupe({c.longueur}, 50, 30);
        const Reponse r = Cherche("T", g, 1);
        EXPECT_EQ(r.trouve, c.trouve);
        if (c.trouve)
            EXPECT_EQ(r.posY, (QList<qint32>{400 - 5 - c.longueur}));
        else
            EXPECT_TRUE(r.lieu.isEmpty() && r.zone.isEmpty() && r.x == 0 && r.z == 0);
        // The chute is created again with other sizes in the next case, under the same code.
        Vide("ULX_DescGoulottes");
    }

    // The narrowest fitting chute first, then the tray's order; another station's never.
    Meuble("U", "T", 1, 400, 2);
    Plateau("T02", 1000, 2000, 60, 0, 1000, 1000, 0);
    Plateau("U01", 1000, 2000, 60, 0, 1000, 1000, 0);
    Goulotte("T0101", 1100, 70, 40);
    Goulotte("T0102", 1200, 60, 40);
    Goulotte("T0201", 1300, 60, 40);
    Goulotte("U0101", 1400, 55, 40);
    auto g = Groupe({100}, 50, 30);
    // U0101 is the narrowest at 55 but belongs to station 2. T0102 and T0201 tie at 60, ahead of
    // T0101 at 70, and the tie goes to T0201 because tray T02 has order 0 and T01 order 1,
    // although T02 was inserted later.
    EXPECT_EQ(Cherche("T", g, 1).lieu, "T0201");
}

TEST_F(RecherchePlaceTest, AFreeTrayGetsTheFirstGapWideEnoughBetweenItsColumns)
{
    struct Colonne {
        int posX, largeur;
    };
    struct Cas {
        const char* nom;
        const char* plateau;
        int xg, xd;
        std::vector<Colonne> colonnes;
        int largeur;
        qint32 x; // 0: no room
    };
    // A column takes half its box width plus 20 mm on both sides, and the tray loses 35 mm at both
    // ends. In the first case 1100 with width 60 blocks 1050..1150 and 1300 with width 80 blocks
    // 1240..1360, so X is 1360 + 50 = 1410. The 60 wide box decides, not the 40 wide one in the
    // same column: with 40 the gap 1140..1240 would be exactly 100 and would be taken.
    const Cas cas[] = {
        // Gaps 1035..1050 and 1150..1240 are too narrow; 1360..1965 takes it.
        {"tray example", "E01", 1000, 2000, {{1100, 60}, {1100, 40}, {1300, 80}}, 100, 1410},
        {"face 2 runs from posXdroit", "F01", 2000, 1000, {{1100, 60}, {1300, 80}}, 100, 1410},
        {"before the first column", "E01", 1000, 2000, {{1500, 50}}, 100, 1085},
        // 1100 - 22.5 - 20 = 1057.5 gives 1058: a gap of 58 from 1000.
        {"left side half to even", "E01", 965, 2000, {{1100, 45}}, 58, 1029},
        // 1100 + 22.5 + 20 = 1142.5 gives 1142: 1142..1201 is 59 wide.
        {"right side half to even", "E01", 965, 1236, {{1100, 45}}, 59, 1172},
        {"full", "E01", 1000, 2000, {{1100, 100}, {1300, 100}, {1500, 100}, {1700, 100}, {1880, 100}}, 100, 0},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        // The 100 mm slope makes Z follow X: at 1410 E01 gives 1041, while F01, running from 2000
        // down to 1000, gives 1059.
        Plateau(c.plateau, c.xg, c.xd, 60, 0, 1000, 1100);
        for (const Colonne& col : c.colonnes)
            Boite("E", c.plateau, col.posX, 100, {{"Cip", "999"}, {"Largeur", col.largeur}});
        auto g = Groupe({100, 80}, c.largeur, 30);
        const Reponse r = Cherche("E", g, QString::fromLatin1(c.plateau).startsWith('F') ? 2 : 1);
        EXPECT_EQ(r.trouve, c.x != 0);
        if (c.x != 0) {
            EXPECT_EQ(r.lieu, c.plateau);
            EXPECT_EQ(r.zone, "E");
            EXPECT_EQ(r.x, c.x);
            // The Z of the tray's line at that X, and the group at the back of the tray.
            const double z = 1000 + 100.0 * (c.x - c.xg) / (c.xd - c.xg);
            EXPECT_EQ(r.z, static_cast<qint32>(std::nearbyint(z)));
            // Depths for lengths 100 and 80 in a cabinet 500 deep: 500 - 5 - 100 = 395, then 395 -
            // 5 - 80 = 310.
            EXPECT_EQ(r.posY, (QList<qint32>{395, 310}));
        }
        Vide("ULX_DescPlateaux");
        Vide("ULX_ListeProduits");
    }
    // The trace was not cleared in the loop, so these lines are those of the first case, the one
    // that ends at X 1410 on E01.
    EXPECT_TRUE(ZoneContient(QStringLiteral(" Range une boite sur E01-1410 z=1041 y=395 (au fond)")));
    EXPECT_TRUE(ZoneContient(QStringLiteral(" Range une boite sur E01-1410 z=1041 y=310 (devant boite ci-dessus par le "
                                            "meme PUT)")));
}

TEST_F(RecherchePlaceTest, FreeTraysByPriorityFlagThenHeightClassThenTheBandAroundTheReferenceX)
{
    // A product of the dispensing machine: its chute A0102 stands at X 3000.
    Insere("PRODUITS", {{"CIP", "222"}});
    // The chute code is built from this row: cabinet A, then rail 1 and column 2 on two digits,
    // giving A0102. Its X is the reference for product 222, where a robot-only product uses the
    // eject chute.
    Insere("posauto", {{"CIP", "222"}, {"Meuble", "A"}, {"Rail", 1}, {"Colonne", 2}, {"ORDRE", 1}});
    Goulotte("A0102", 3000, 60, 60);
    struct Tray {
        const char* code;
        int xg, xd, hauteur;
        int priorite;
    };
    struct Cas {
        const char* nom;
        const char* cip;
        bool ejection; // the station has an eject chute at X 2000 (asked for robot-only products)
        std::vector<Tray> plateaux;
        const char* premier;
    };
    // The flag outranks height and distance: for the robot-only product E02 wins although it is 90
    // high and far from X 2000, and for the machine's product it loses although it is lower and
    // stands at X 3000. A flag of -1 or 1 has the same effect. Below the flag, heights 60 to 62
    // share a class and 63 opens another; the nearest band reaches just under 500 mm from the
    // reference.
    const Cas cas[] = {
        {"robot only: flag -1 first", kCip, true, {{"E01", 1800, 2200, 60, 0}, {"E02", 100, 500, 90, -1}}, "E02"},
        {"robot only: flag 1 first", kCip, true, {{"E01", 1800, 2200, 60, 0}, {"E02", 100, 500, 90, 1}}, "E02"},
        {"machine: flag -1 last", "222", false, {{"E01", 100, 500, 90, 0}, {"E02", 2800, 3200, 60, -1}}, "E01"},
        {"machine: flag 1 last", "222", false, {{"E01", 100, 500, 90, 0}, {"E02", 2800, 3200, 60, 1}}, "E01"},
        // Middle 1500.5, 499.5 mm from 2000: still the nearest band, then the lower height.
        {"band in floating point", kCip, true, {{"E01", 1200, 1801, 61, 0}, {"E02", 1800, 2200, 62, 0}}, "E01"},
        {"height class before band", kCip, true, {{"E01", 1800, 2200, 63, 0}, {"E02", 100, 500, 62, 0}}, "E02"},
        {"band before height", kCip, true, {{"E01", 100, 500, 61, 0}, {"E02", 1800, 2200, 62, 0}}, "E02"},
        {"machine chute's band", "222", false, {{"E01", 1300, 1700, 60, 0}, {"E02", 2800, 3200, 60, 0}}, "E02"},
        // Without an eject chute: no class and no band, the lowest height first.
        {"no eject chute", kCip, false, {{"E01", 100, 500, 61, 0}, {"E02", 1800, 2200, 62, 0}}, "E01"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        // The search stores the eject chute's X in the station. Put back to 0 so that the value
        // checked below comes from this case and not from the one before.
        s().XPointEjection = 0;
        if (c.ejection)
            Goulotte("E-EJEC-01", 2000, 300, 100);
        for (const Tray& p : c.plateaux)
            Plateau(p.code, p.xg, p.xd, p.hauteur, p.priorite);
        auto g = Groupe({100}, 50, 30, c.cip);
        const Reponse r = Cherche("", g, 1);
        EXPECT_EQ(r.lieu, c.premier);
        EXPECT_EQ(s().XPointEjection, c.ejection ? 2000 : 0);
        Vide("ULX_DescPlateaux");
        // Only the eject chute goes; A0102 must stay, as later cases take their reference X from
        // it.
        Execute("DELETE FROM ULX_DescGoulottes WHERE CodeGoulotte = 'E-EJEC-01'");
    }
    EXPECT_TRUE(ZoneContient(QStringLiteral(" (priorité étagères réservées ULMIX seul (Xejct=2000)) ...")));
    EXPECT_TRUE(ZoneContient(QStringLiteral(" (Xgoul=3000) ...")));
}

// Other programs may store a tray's height or ends with a fraction (the file engine keeps
// them): the height class and the band still truncate the real quotient, as they always did.
// The server's columns take whole numbers only.
TEST_F(RecherchePlaceTest, FractionalHeightsAndEndsFallInTheirTruncatedClassAndBand)
{
    struct Tray {
        const char* code;
        QVariant xg, xd, hauteur;
    };
    struct Cas {
        const char* nom;
        bool fichierSeul;
        Tray a, b;
        const char* premier;
    };
    // Rounding before the division would change the answers: 62.5 rounded to 63 would leave the
    // class of 60, yet E02 must still win by its band. For the ends, 1199.5 and 1800 have their
    // middle at 1499.75, 500.25 mm from 2000 and thus in the next band, so E02 wins in spite of
    // its greater height.
    const Cas cas[] = {
        // Class 60 for both: the nearer band first, before the lower height.
        {"whole heights of one class", false, {"E01", 100, 500, 60}, {"E02", 1800, 2200, 62}, "E02"},
        {"fractional height of the same class", true, {"E01", 100, 500, 60}, {"E02", 1800, 2200, 62.5}, "E02"},
        {"fractional height of a higher class", true, {"E01", 100, 500, 60}, {"E02", 1800, 2200, 63.5}, "E01"},
        // Middle 1500.25, 499.75 mm from 2000: the nearest band, then the lower height.
        {"fractional end within the nearest band", true, {"E01", 1200.5, 1800, 61}, {"E02", 1800, 2200, 62}, "E01"},
        {"fractional end beyond the nearest band", true, {"E01", 1199.5, 1800, 61}, {"E02", 1800, 2200, 62}, "E02"},
    };
    Goulotte("E-EJEC-01", 2000, 300, 100);
    for (const Cas& c : cas) {
        // The server's whole-number columns cannot hold these fractions, so only the first case
        // runs there.
        if (c.fichierSeul && testbases::OnServer())
            continue;
        SCOPED_TRACE(c.nom);
        // Inserted directly because Plateau takes its ends and height as int and would drop the
        // fraction before it reached the table.
        for (const Tray& p : {c.a, c.b})
            Insere("ULX_DescPlateaux", {{"CodePlateau", p.code}, {"posXgauche", p.xg}, {"posXdroit", p.xd},
                                        {"posZgauche", 1000}, {"posZdroit", 1000}, {"HauteurUtile", p.hauteur},
                                        {"PrioriteNonBrelith", 0}, {"OrdrePlateau", 1}});
        auto g = Groupe({100}, 50, 30);
        EXPECT_EQ(Cherche("", g, 1).lieu, c.premier);
        Vide("ULX_DescPlateaux");
    }
}

TEST_F(RecherchePlaceTest, TraysWithoutLengthOrOutOfReachAreSkipped)
{
    Plateau("E01", 1500, 1500);            // ends never learnt apart
    Plateau("E02", 4100, 5100);            // beyond the X travel limit
    Plateau("E03", 1000, 2000, 60, 0, 1000, 1000);
    auto g = Groupe({100}, 50, 30);
    const Reponse r = Cherche("E", g, 1, {}, false);
    EXPECT_EQ(r.lieu, "E03");
    // First gap of an empty tray: 1000 + 35 at the end, plus half of the width 50, gives 1060.
    EXPECT_EQ(r.x, 1060);
    // Without the trace only the skipped tray is named.
    EXPECT_TRUE(ZoneContient(QStringLiteral(" E01 plateau ignoré: posXgauche = posXdroit = 1500")));
    EXPECT_FALSE(ZoneContient(QStringLiteral("position impossible")));
    // The second search must produce the reach message itself, this time with the trace switched
    // on.
    t.op.zone.clear();

    g = Groupe({100}, 50, 30);
    EXPECT_EQ(Cherche("E", g, 1).lieu, "E03");
    EXPECT_TRUE(ZoneContient(QStringLiteral(" E02-4160/1000 position impossible à atteindre, recherche autre "
                                            "emplacement libre ...")));
}

TEST_F(RecherchePlaceTest, ShelfColumnOfTheSameProductNeedsDepthWidthAndHeight)
{
    // No tray is described in this test, so no free tray can step in: a case without a place means
    // that the column itself was refused.
    struct Cas {
        const char* nom;
        int posY, largeur, hauteur;
        const char* exclusions;
        bool trouve;
    };
    // Two boxes of 50: 100 + 2 x 5 <= front PosY - 20.
    const Cas cas[] = {
        {"room", 130, 40, 30, "", true},          {"one mm short", 129, 40, 30, "", false},
        {"narrower front box", 130, 39, 30, "", false}, {"lower front box", 130, 40, 29, "", false},
        {"column excluded", 130, 40, 30, "E01-1200", false}, {"only a whole key excludes", 130, 40, 30, "E01", true},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        // With 300 in front of it this box would leave room in the \"one mm short\" case, and its
        // size of 50 x 30 would pass the width and height checks. The refusals therefore prove
        // that the front box alone is measured.
        Boite("E", "E01", 1200, 300); // deeper
        Boite("E", "E01", 1200, c.posY, {{"Largeur", c.largeur}, {"Hauteur", c.hauteur}, {"PosZ", 1020}});
        // Has plenty of room in front, so it would be chosen if the search forgot to filter on the
        // face.
        Boite("E", "E02", 1200, 500, {{"Face", 2}}); // the other face
        auto g = Groupe({50, 50}, 40, 30);
        const Reponse r = Cherche("E", g, 1, QString::fromLatin1(c.exclusions));
        EXPECT_EQ(r.trouve, c.trouve);
        if (c.trouve) {
            EXPECT_EQ(r.lieu, "E01");
            EXPECT_EQ(r.x, 1200);
            EXPECT_EQ(r.z, 1020);
            // From the front box at 130: 130 - 5 - 50 = 75, then 75 - 5 - 50 = 20, which keeps the
            // 20 mm required at the front edge.
            EXPECT_EQ(r.posY, (QList<qint32>{75, 20}));
            EXPECT_TRUE(ZoneContient(QStringLiteral(" Range une boite sur E01-1200 z=1020 y=20 (devant une boite "
                                                    "identique)")));
        }
        Vide("ULX_ListeProduits");
    }

    // A code with a quote is a value like any other.
    Boite("E", "E03", 1500, 200, {{"Cip", "34'09"}});
    auto g = Groupe({100}, 50, 30, "34'09");
    EXPECT_EQ(Cherche("E", g, 1).lieu, "E03");
}

TEST_F(RecherchePlaceTest, AFailingStatementEndsTheSearchWithoutAPlace)
{
    Plateau("E01", 1000, 2000);
    Plateau("E02", 1000, 2000);
    // The search reads this table to refuse places in error, so the first candidate tray already
    // meets the failure. The second tray is there to be found if the search wrongly went on.
    Execute("DROP TABLE ULX_ListeErreurs");
    std::vector<BoiteARanger> g = Groupe({100}, 50, 30);
    QString lieu, zone;
    qint32 x = -1, z = -1;
    // Called without Cherche, whose check of DerniereErreur would fail here.
    EXPECT_FALSE(place.RechPlaceRangement("E", 1, g, 1, {}, lieu, zone, x, z, false));
    EXPECT_EQ(place.DerniereErreur.number, platform::DbTableNotFound);
    EXPECT_TRUE(lieu.isEmpty() && zone.isEmpty() && x == 0 && z == 0);
    // A place whose errors cannot be read is refused.
    EXPECT_FALSE(place.ControlePlaceSansErreur("E01", 0, false));
    EXPECT_EQ(place.DerniereErreur.number, platform::DbTableNotFound);
}

TEST_F(RecherchePlaceTest, InFrontOfAnotherProductOnlyWithTheOption)
{
    // Wider and higher than the searched box, so size is no obstacle and the result depends on the
    // option and the exclusion. The new box goes to 200 - 5 - 100 = 95 and takes this box's Z of
    // 1030.
    Boite("E", "E01", 1200, 200, {{"Cip", "999"}, {"Largeur", 60}, {"Hauteur", 40}, {"PosZ", 1030}});
    struct Cas {
        bool option;
        const char* exclusions;
        bool trouve;
    };
    const Cas cas[] = {{false, "", false}, {true, "", true}, {true, "E01-1200", false}};
    for (const Cas& c : cas) {
        SCOPED_TRACE(std::to_string(c.option) + c.exclusions);
        // Set in both directions for each case, since the station keeps its options for the whole
        // test.
        s().Options().SetValue(QStringLiteral("Chk_AutoriseRefDifferenteMemeEtagere"), c.option);
        auto g = Groupe({100}, 50, 30);
        const Reponse r = Cherche("E", g, 1, QString::fromLatin1(c.exclusions));
        EXPECT_EQ(r.trouve, c.trouve);
        if (c.trouve) {
            EXPECT_EQ(r.lieu, "E01");
            EXPECT_EQ(r.zone, "E");
            EXPECT_EQ(r.x, 1200);
            EXPECT_EQ(r.z, 1030);
            EXPECT_EQ(r.posY, (QList<qint32>{95}));
            EXPECT_TRUE(ZoneContient(QStringLiteral(" Range 1 boite(s) sur E01-1200 (devant une boite différente)")));
        }
    }
    EXPECT_TRUE(ZoneContient(QStringLiteral(" pas de place devant autres pour 1 boite(s)")));
}

TEST_F(RecherchePlaceTest, OtherZonesFindNothingAndWriteNothing)
{
    // A free tray that zone E would accept, so finding nothing is due to the zone asked for and
    // not to a lack of room.
    Plateau("E01", 1000, 2000);
    for (const char* zone : {"J", "P"}) {
        SCOPED_TRACE(zone);
        auto g = Groupe({100}, 50, 30);
        const Reponse r = Cherche(QString::fromLatin1(zone), g, 1);
        EXPECT_FALSE(r.trouve);
        EXPECT_TRUE(r.lieu.isEmpty() && r.zone.isEmpty() && r.x == 0 && r.z == 0);
        // Still the starting value: the search has not touched the group.
        EXPECT_EQ(g.front().PosYRangement, -1);
    }
    EXPECT_TRUE(t.op.zone.isEmpty());
}

TEST_F(RecherchePlaceTest, PlaceErrorsCountOnTheWholePlaceOrWithinTwentyMillimetresOfTheX)
{
    struct Cas {
        const char* nom;
        const char* lieu;
        int xErreur;
        const char* msg;
        int lue, station;
        const char* lieuCherche;
        // 0 asks about the whole place, whatever the X of its errors. Other values, negative ones
        // included, look 20 mm to either side: for -5 an error at -10 blocks, while one at 30 is
        // 35 mm away and does not.
        int posX;
        bool libre;
    };
    const Cas cas[] = {
        {"anywhere on the tray", "A03", 1700, "Err: x", 0, 1, "A03", 0, false},
        {"window low edge", "A03", 1480, "Err: x", 0, 1, "A03", 1500, false},
        {"window high edge", "A03", 1520, "Err: x", 0, 1, "A03", 1500, false},
        {"below the window", "A03", 1479, "Err: x", 0, 1, "A03", 1500, true},
        {"above the window", "A03", 1521, "Err: x", 0, 1, "A03", 1500, true},
        {"negative X", "A03", -10, "Err: x", 0, 1, "A03", -5, false},
        {"negative X far", "A03", 30, "Err: x", 0, 1, "A03", -5, true},
        {"a chute has no window", "A0301", 1700, "Err: x", 0, 1, "A0301", 1500, false},
        {"read", "A03", 1500, "Err: x", 1, 1, "A03", 0, true},
        {"a warning", "A03", 1500, "Avt: x", 0, 1, "A03", 0, true},
        {"another station's", "A03", 1500, "Err: x", 0, 2, "A03", 0, true},
        {"another place", "A04", 1500, "Err: x", 0, 1, "A03", 0, true},
        {"a quote in the place", "A'3", 1500, "Err: x", 0, 1, "A'3", 0, false},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        Erreur(c.lieu, c.xErreur, c.msg, c.lue, c.station);
        EXPECT_EQ(place.ControlePlaceSansErreur(c.lieuCherche, c.posX, false), c.libre);
        EXPECT_TRUE(place.DerniereErreur.ok()) << place.DerniereErreur.text.toStdString();
        Vide("ULX_ListeErreurs");
    }
}

TEST_F(RecherchePlaceTest, TwoRefusalsLeaveOneUnreadWarning)
{
    // The apostrophe is deliberate: the warning is both stored and looked up by its text, so the
    // text must travel as a value and not as part of the statement.
    s().Traduction().TabMessages[47] = QStringLiteral("Emplacement l'inutilisable");
    const QString avt = QStringLiteral("Avt: Emplacement l'inutilisable (déjà en Err)");
    // The text is the message between a fixed \"Avt: \" and a fixed ending. Since it does not
    // begin with \"Err:\", a warning does not itself block the place.
    Erreur("A03", 1700);
    // This is the row that refuses X 1500, being 10 mm away; the one at 1700 lies outside the
    // window.
    Erreur("A03", 1510);
    for (int i = 0; i < 2; ++i)
        EXPECT_FALSE(place.ControlePlaceSansErreur("A03", 1500, true));
    EXPECT_TRUE(place.DerniereErreur.ok()) << place.DerniereErreur.text.toStdString();
    // Both refusals leave their row, but the second marks the first one read, so the next check
    // finds a single unread warning with the place, X and station asked for.
    EXPECT_EQ(Valeur("SELECT count(*) FROM ULX_ListeErreurs WHERE Msg = ?", {avt}).toInt(), 2);
    EXPECT_EQ(Valeur("SELECT count(*) FROM ULX_ListeErreurs WHERE Msg = ? AND lue = 0 AND Lieu = 'A03' "
                     "AND PosX = 1500 AND CodeChargeur = 1",
                     {avt})
                  .toInt(),
              1);
    EXPECT_TRUE(ZoneContient(QStringLiteral(" supp. automatique erreur ")));
    EXPECT_TRUE(ZoneContient(QStringLiteral(" A03-1500 ") + avt));
    // The error rows themselves stay unread.
    EXPECT_EQ(Valeur("SELECT count(*) FROM ULX_ListeErreurs WHERE Msg LIKE 'Err:%' AND lue = 0").toInt(), 2);
}

// The earlier warning is marked read only together with the new one: a new warning the base
// refuses leaves the earlier one unread, and the refusal reaches the caller.
TEST_F(RecherchePlaceTest, AWarningThatCannotBeAddedLeavesTheEarlierOneUnread)
{
    s().Traduction().TabMessages[47] = QStringLiteral("Emplacement inutilisable");
    const QString avt = QStringLiteral("Avt: Emplacement inutilisable (déjà en Err)");
    Erreur("A03", 1510);
    // Leaves the earlier unread warning that the second refusal would replace.
    EXPECT_FALSE(place.ControlePlaceSansErreur("A03", 1500, true));
    ASSERT_TRUE(place.DerniereErreur.ok()) << place.DerniereErreur.text.toStdString();
    // Blocks inserts into the table but not updates, so marking the old warning read could still
    // succeed alone. That is the half-done state this test rules out.
    for (const QString& sql : testbases::RefusalTrigger("refus", "BEFORE INSERT ON ULX_ListeErreurs", "disque plein"))
        Execute(sql);

    EXPECT_FALSE(place.ControlePlaceSansErreur("A03", 1500, true));
    // The answer is false with or without the failure, so DerniereErreur is what tells the caller
    // that the warning was not written.
    EXPECT_TRUE(place.DerniereErreur.text.contains(QStringLiteral("disque plein")))
        << place.DerniereErreur.text.toStdString();
    EXPECT_EQ(Valeur("SELECT count(*) FROM ULX_ListeErreurs WHERE Msg = ? AND lue = 0", {avt}).toInt(), 1);
    // The trace must not announce a removal that did not take effect.
    EXPECT_FALSE(ZoneContient(QStringLiteral(" supp. automatique erreur ")));
}

TEST_F(RecherchePlaceTest, OccupiedPlacesAreDistinctColumnsOfTheZone)
{
    Boite("E", "E01", 1200, 100);
    Boite("E", "E01", 1200, 200);
    Boite("E", "E01", 1300, 100);
    Boite("E", "E02", 1200, 100);
    Boite("E", "E03", 1200, 100, {{"CodeChargeur", 2}});
    Boite("T", "T0101", 1100, 100);
    Boite("T", "T0101", 1100, 200);
    // Boxes standing one behind the other share place and X and count once: E has E01-1200,
    // E01-1300 and E02-1200, and the box on E03 is left out as another station's.
    EXPECT_EQ(place.NbEmplacementsOccupes("E"), 3);
    EXPECT_EQ(place.NbEmplacementsOccupes("T"), 1);
    EXPECT_EQ(place.NbEmplacementsOccupes("G"), 0);
}

TEST_F(RecherchePlaceTest, StockCountLeavesOutBoxesWithoutExpiry)
{
    const QVariant sans = QStringLiteral("2099-12-31");
    Boite("E", "E01", 1200, 100, {{"DatePeremption", "2027-06-30"}});
    Boite("T", "T0101", 1100, 100, {{"DatePeremption", "2028-01-31 00:00:00"}});
    Boite("E", "E01", 1200, 200, {{"DatePeremption", sans}});
    Boite("E", "E01", 1200, 300, {{"DatePeremption", "2099-12-31 00:00:00"}});
    Boite("G", "", 0, 0, {{"DatePeremption", "2027-06-30"}});
    Boite("E", "E02", 1200, 100, {{"DatePeremption", "2027-06-30"}, {"CodeChargeur", 2}});
    // The first two rows count. The next two carry the no-expiry date, with and without a time,
    // the fifth is in zone G, and the last belongs to station 2.
    EXPECT_EQ(place.NbBoitesStock(), 2);
}

// A box counts in the stock when its expiry is a moment other than the no-expiry one: empty
// text or text that is no moment is no expiry, and the no-expiry moment matches however its
// date and time are spelled. Each engine reads the stored text as the file engine does, so the
// count is the same on both.
TEST_F(RecherchePlaceTest, StockCountReadsTheStoredExpiryAsAMoment)
{
    struct Cas {
        QVariant peremption;
        int compte;
    };
    // \"01:00+01:00\" is midnight once the offset is applied, hence no expiry. With an offset of
    // 15 hours the moment would be 19:00 the day before and would count, so the 0 shows that such
    // text is not accepted as a moment. \"2099-12-30 24:00\" is not folded into the following
    // midnight and counts. A bare time or a bare number is also a moment, whether the number is
    // stored as text or not.
    const Cas cas[] = {
        {"2027-06-30", 1},
        {"2027-06-30 00:00:00", 1},
        {"2027-06-30T10:15", 1},
        {"2099-12-31 00:00:01", 1},
        {"2099-12-31 00:00:00 ", 0},
        {"2099-12-31", 0},
        {"2099-12-31 00:00:00", 0},
        {"2099-12-31T00:00:00", 0},
        {"2099-12-31 00:00", 0},
        {"2099-12-31 00:00:00.000", 0},
        {"2099-12-31 01:00+01:00", 0},
        {"2099-12-31 10:00+15:00", 0},
        {"2099-12-30 24:00", 1},
        {"12:30", 1},
        {"2460000.5", 1},
        {2460000.5, 1},
        {"", 0},
        {"pas une date", 0},
        {"31/12/2099", 0},
        {"2027-13-01", 0},
        {QVariant(), 0},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.peremption.toString().toStdString());
        // Emptied at the start of the case, so the count is 0 or 1 for the single box added next.
        Vide("ULX_ListeProduits");
        Boite("E", "E01", 1200, 100, {{"DatePeremption", c.peremption}});
        EXPECT_EQ(place.NbBoitesStock(), c.compte);
    }
}

} // namespace

} // namespace recherche_place_test
