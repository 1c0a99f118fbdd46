/*
 * Checks the counts, flags, ranks and front search made over the box table ULX_ListeProduits,
 * where boxes of several stations lie side by side. Each test inserts boxes through one helper,
 * calls TableBoites, then reads the columns back or compares the box found. Boxes of loader 2 are
 * mixed in as decoys, since this station must neither count, change nor pick them. The front
 * search depends on a database view that is created on demand, so one test starts from a base
 * where that view is absent.
 */
#include "station/stock/TableBoites.h"
#include "tests/support/StockFixture.h"
#include "tests/support/TestBases.h"

namespace table_boites_test {

namespace {

class TableBoitesTest : public StockTest {
protected:
    TableBoites table{s()};

    // Gives a box of station 1, product 111, on face 1, and returns its "index" key. Entries in
    // autres replace the defaults of the same name, so a test states only what matters to it.
    int Boite(const QString& zone, const QString& lieu, int posX, const QVariantMap& autres = {})
    {
        QVariantMap c{{"Cip", "111"}, {"Zone", zone}, {"CodeChargeur", 1}, {"Lieu", lieu}, {"PosX", posX},
                      {"PosZ", 500}, {"PosY", 100}, {"Face", 1}, {"Largeur", 50}, {"Longueur", 100}, {"Hauteur", 30}};
        c.insert(autres);
        return Insere("ULX_ListeProduits", c).toInt();
    }
    // Reads the first column only, in the order the query gives; callers sort by "index" to match
    // the order in which they created the boxes.
    QList<int> Colonne(const QString& sql)
    {
        QList<int> v;
        EXPECT_TRUE(db().forEachRow(sql, {}, [&](const QSqlRecord& r) {
                            v << r.value(0).toInt();
                            return true;
                        }).ok());
        return v;
    }
};

TEST_F(TableBoitesTest, CountFilters)
{
    Boite("T", "A0101", 0);
    Boite("E", "B01", 100, {{"Cip", "222"}});
    Boite("E", "C01", 100);
    Boite("G", "", 0);
    Boite("A", "D0101", 0);
    Boite("E", "B01", 100, {{"CodeChargeur", 2}});
    struct Cas {
        const char* zone;
        const char* meuble;
        const char* cip;
        int n;
    };
    // With no zone given, the zone A box is left out: T, two E and G make 4, and product 111 has 3
    // of them. The cabinet is a single letter and not a prefix of Lieu, so "B0" matches nothing
    // even though B01 exists.
    const Cas cas[] = {
        {"", "", "", 4},   {"A", "", "", 1}, {"E", "", "", 2},   {"E", "B", "", 1},
        {"", "B0", "", 0}, {"", "", "111", 3}, {"E", "", "222", 1}, {"G", "", "", 1}, {"X", "", "", 0},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(std::string(c.zone) + "/" + c.meuble + "/" + c.cip);
        EXPECT_EQ(table.CompteBoites(c.zone, c.meuble, c.cip), c.n);
        EXPECT_TRUE(table.DerniereErreur.ok());
    }
    // The server refuses to drop a table a view still reads.
    Execute("DROP VIEW IF EXISTS Req_positProdFacade_V1");
    Execute("DROP TABLE ULX_ListeProduits");
    // A failed count also returns 0, so a caller can tell it from an empty table only through
    // DerniereErreur.
    EXPECT_EQ(table.CompteBoites("", "", ""), 0);
    EXPECT_EQ(table.DerniereErreur.number, platform::DbTableNotFound);
}

// The flag is set for 111, which has two chutes, and cleared for 222, without a chute, and for
// 333, whose row names no cabinet. The three boxes that start at 1 show that the update clears as
// well as sets, and that station 2's box keeps its old value.
TEST_F(TableBoitesTest, MachineFlagFollowsThePosautoRowsOfThisStationsBoxes)
{
    Insere("posauto", {{"CIP", "111"}, {"Meuble", "A"}, {"Rail", 1}, {"Colonne", 2}});
    Insere("posauto", {{"CIP", "111"}, {"Meuble", "A"}, {"Rail", 1}, {"Colonne", 3}});
    Insere("posauto", {{"CIP", "333"}});  // no cabinet: not stocked
    const int deux = Boite("E", "B01", 100);
    const int sans = Boite("E", "B01", 100, {{"Cip", "222"}, {"FgAutomate", 1}});
    const int vide = Boite("E", "B01", 100, {{"Cip", "333"}, {"FgAutomate", 1}});
    const int autre = Boite("E", "B01", 100, {{"Cip", "222"}, {"FgAutomate", 1}, {"CodeChargeur", 2}});

    ASSERT_TRUE(table.MajFlagAutomate(QString()));
    EXPECT_EQ(Colonne(QStringLiteral("SELECT FgAutomate FROM ULX_ListeProduits WHERE \"index\" IN (%1, %2, %3, %4) "
                                     "ORDER BY \"index\"")
                          .arg(deux)
                          .arg(sans)
                          .arg(vide)
                          .arg(autre)),
              (QList<int>{1, 0, 0, 1}));
    EXPECT_TRUE(LignesZone().isEmpty());  // no tag, no detailed trace
}

TEST_F(TableBoitesTest, TracedOnlyWithATagOrTheDetailedTrace)
{
    struct Cas {
        const char* tag;
        bool detail;
        bool trace;
    };
    // Either condition is enough for the trace; only an empty tag with the option off keeps both
    // updates silent.
    for (const Cas& c : {Cas{"", false, false}, Cas{"X", false, true}, Cas{"", true, true}}) {
        SCOPED_TRACE(c.tag);
        t.op.zone.clear();
        s().Options().SetValue("Chk_Trace_Detaillee", c.detail);
        ASSERT_TRUE(table.MajFlagAutomate(c.tag));
        ASSERT_TRUE(table.GenereRangFacade(c.tag));
        QStringList attendu;
        if (c.trace)
            attendu = QStringList{"<t> MAJ du flag automate dans fichier produits... (0ms)",
                                  "<t> Generation RangFacade en cours ... (0ms)"};
        const QStringList zone = LignesZone();
        QStringList sansPrefixe;
        // What stands before the time mark is cut off, so that the case with a tag and the one
        // without compare with the same lines.
        for (const QString& l : zone)
            sansPrefixe << l.mid(l.indexOf(QStringLiteral("<t>")));
        EXPECT_EQ(sansPrefixe, attendu);
    }
}

// Rank 1 goes to the smallest PosY: depths 340, 20 and 180 give ranks 3, 1 and 2. A column is one
// Lieu and one PosX, so the box at 300 and the one in B02 each start again at 1.
TEST_F(TableBoitesTest, FrontRankCountsFromTheFrontOfEachColumn)
{
    const int c340 = Boite("E", "B01", 100, {{"PosY", 340}});
    const int c20 = Boite("E", "B01", 100, {{"PosY", 20}});
    const int c180 = Boite("E", "B01", 100, {{"PosY", 180}});
    const int voisine = Boite("E", "B01", 300, {{"PosY", 400}});
    const int autreLieu = Boite("E", "B02", 100, {{"PosY", 500}});
    // At depth 10 this box would come first in the column if stations were mixed; its rank 9 must
    // also survive.
    const int autreStation = Boite("E", "B01", 100, {{"PosY", 10}, {"CodeChargeur", 2}, {"RangFacade", 9}});
    // Equal depths go by entry order; a rank left from before is rewritten.
    const int egal1 = Boite("E", "B03", 100, {{"PosY", 50}, {"RangFacade", 2}});
    // The old ranks 2 and 1 are the reverse of the expected ones, so leaving them in place would
    // fail.
    const int egal2 = Boite("E", "B03", 100, {{"PosY", 50}, {"RangFacade", 1}});

    ASSERT_TRUE(table.GenereRangFacade(QString()));
    EXPECT_EQ(Colonne(QStringLiteral("SELECT RangFacade FROM ULX_ListeProduits WHERE \"index\" IN (%1) ORDER BY "
                                     "\"index\"")
                          .arg(QStringList{QString::number(c340), QString::number(c20), QString::number(c180),
                                           QString::number(voisine), QString::number(autreLieu),
                                           QString::number(autreStation), QString::number(egal1),
                                           QString::number(egal2)}
                                   .join(','))),
              (QList<int>{3, 1, 2, 1, 1, 9, 1, 2}));
}

TEST_F(TableBoitesTest, FrontSearchPicksTheLeastExcessOutsideTheExcludedColumn)
{
    // Excess (width + height over 40 x 20): B01-100 10, B01-300 4, B01-500 too narrow.
    const int dix = Boite("E", "B01", 100, {{"Largeur", 45}, {"Hauteur", 25}, {"PosY", 200}});
    // An exact fit, with excess 0, would win if boxes behind the front one were searched.
    Boite("E", "B01", 100, {{"Largeur", 40}, {"Hauteur", 20}, {"PosY", 300}});  // behind: not a front box
    const int quatre = Boite("E", "B01", 300, {{"Largeur", 42}, {"Hauteur", 22}, {"PosY", 150}});
    Boite("E", "B01", 500, {{"Largeur", 39}, {"Hauteur", 40}, {"PosY", 300}});
    // This box and the next two also fit exactly and are deep enough for every case; only the
    // face, the station and the zone respectively rule them out.
    Boite("E", "B01", 700, {{"Largeur", 40}, {"Hauteur", 20}, {"PosY", 300}, {"Face", 2}});
    Boite("E", "B01", 900, {{"Largeur", 40}, {"Hauteur", 20}, {"PosY", 300}, {"CodeChargeur", 2}});
    Boite("T", "A0101", 0, {{"Largeur", 40}, {"Hauteur", 20}, {"PosY", 300}});
    struct Cas {
        int profondeur;
        const char* exclue;
        int attendu;
    };
    // The front box's PosY is the depth available: 150 in B01-300, 200 in B01-100. Depth 160
    // therefore falls back on the larger excess, excluding that column as well leaves 0, and 250
    // is too deep for both. The excluded column is written as Lieu, a dash and PosX.
    const Cas cas[] = {
        {100, "", quatre}, {100, "B01-300", dix}, {160, "", dix}, {160, "B01-100", 0}, {250, "", 0},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(std::to_string(c.profondeur) + c.exclue);
        EXPECT_EQ(table.RechPositionFacade(40, 20, c.profondeur, "E", 1, c.exclue), c.attendu);
        EXPECT_TRUE(table.DerniereErreur.ok());
    }
}

TEST_F(TableBoitesTest, FrontViewIsMadeOnceAndReplacesAnOlderForm)
{
    // An installation made before the view existed, with an older form of it.
    Execute("DROP VIEW Req_positProdFacade_V1");
    Execute("CREATE VIEW Req_positProdFacade_V0 AS SELECT Lieu FROM ULX_ListeProduits");
    Execute("CREATE VIEW AutreVue AS SELECT Lieu FROM ULX_ListeProduits");
    const int id = Boite("E", "B01", 100, {{"Largeur", 45}, {"Hauteur", 25}, {"PosY", 200}});

    // The search itself must drop the older form and create the current view before it can answer.
    EXPECT_EQ(table.RechPositionFacade(40, 20, 100, "E", 1, ""), id);
    // The name of the view dropped is the base's own: the server keeps names in lower case.
    const QStringList attendues{"  <t> suppression de la requete Req_positProdFacade_V0",
                                "  <t> Création de la requete Req_positProdFacade_V1"};
    const QStringList lignes = LignesZone();
    // The sizes have to match before the loop below indexes both lists.
    ASSERT_EQ(lignes.size(), attendues.size()) << lignes.join('|').toStdString();
    const Qt::CaseSensitivity casse = testbases::OnServer() ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (qsizetype i = 0; i < attendues.size(); ++i)
        EXPECT_EQ(lignes[i].compare(attendues[i], casse), 0) << lignes[i].toStdString();
    QStringList vues;
    ASSERT_TRUE(db().views(vues).ok());
    // Only older forms of this view may be dropped; an unrelated view over the same table has to
    // remain.
    EXPECT_TRUE(vues.contains("AutreVue", Qt::CaseInsensitive)) << vues.join(' ').toStdString();

    // With the view now in place, a second search finds the same box and neither drops nor creates
    // anything.
    t.op.zone.clear();
    EXPECT_EQ(table.RechPositionFacade(40, 20, 100, "E", 1, ""), id);
    EXPECT_TRUE(LignesZone().isEmpty());
}

} // namespace

// The counts keep their statements; a base closed and opened again is served all the same.
TEST_F(TableBoitesTest, KeptCountsServeTheBaseOpenedAgain)
{
    // Two forms of count, by product and by zone, are run before the base is closed, so that both
    // have a statement from the old connection.
    Boite("E", "B01", 100, {{"Cip", "222"}});
    Boite("T", "A0101", 0, {{"Cip", "222"}});
    EXPECT_EQ(table.CompteBoites("", "", "222"), 2);
    EXPECT_EQ(table.CompteBoites("E", "", ""), 1);
    db().close();
    ASSERT_TRUE(db().open(t.databasePath).ok());
    // A box added after reopening makes the product count go from 2 to 3, which shows that the
    // query really runs again; being in zone G, it leaves the count of zone E at 1.
    Boite("G", "", 0, {{"Cip", "222"}});
    EXPECT_EQ(table.CompteBoites("", "", "222"), 3);
    EXPECT_EQ(table.CompteBoites("E", "", ""), 1);
    EXPECT_TRUE(table.DerniereErreur.ok());
}

} // namespace table_boites_test
