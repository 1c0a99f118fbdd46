// The whole store's checks on a small store: a base whose rows and the world's boxes agree
// passes, and each way they can part is named, once, in a line that says which row or box.

#include "peers/siblings/RedacteurCommandes.h"
#include "tests/peers/WorldTestSupport.h"
#include "tests/support/InvariantsMagasin.h"

#include <functional>
#include <optional>

namespace invariants_magasin_test {

using peers::WorldBox;

namespace {

class InvariantsTest;

struct CasInvariants {
    const char* nom;
    std::function<void(InvariantsTest&)> change;
    // The violations expected: each found in one line, as many lines as texts ({etagere},
    // {goulotte}, {aBord}: the numbers of the shelf's, the chute's and the gripper's boxes,
    // {autre} one the case adds).
    QStringList attendues;
};

void PrintTo(const CasInvariants& c, std::ostream* os)
{
    *os << c.nom;
}

class InvariantsTest : public ::testing::TestWithParam<CasInvariants>, public WorldSetup {
protected:
    void SetUp() override
    {
        Store();
        etagere = BoxRow(QStringLiteral("E"), QStringLiteral("F01"), 1200, 700, 10, 2);
        goulotte = BoxRow(QStringLiteral("T"), QStringLiteral("B0102"), 600, 450, 30, 2);
        aBord = BoxRow(QStringLiteral("G"), QString(), 0, 0, 100, 0);
        // The world knows no box in the machine's chutes: neither does their stock.
        Sql(QStringLiteral("UPDATE posauto SET Stock = 0"));
        ASSERT_NO_FATAL_FAILURE(Start());
    }

public:
    void Sql(const QString& sql, const QVariantList& params = {})
    {
        ASSERT_TRUE(t.station->BaseDAO.exec(sql, params).ok()) << sql.toStdString();
    }
    // The box taken off its place and pushed off the belt where the carriage stands.
    void Emporte(qint32 id, double x, double z)
    {
        LineClient drives(port);
        ASSERT_EQ(drives.Send(QStringLiteral("TAKE %1\n").arg(id).toLatin1()), QStringList{QStringLiteral("OK")});
        CarriageAt(x, z);
        ASSERT_EQ(drives.Send(QStringLiteral("LEFT %1 1 0\n").arg(id).toLatin1()).size(), 1);
    }
    // A sibling's order line of the product for exit S1, with what the station wrote of it;
    // status "00" and a station: the line is still taken by that station. nommees: the boxes
    // the station named with the line "à vérifier".
    void Ligne(int aSortir, int sorties, const QString& status = QStringLiteral("01"), int station = 1,
               const std::optional<QSet<int>>& nommees = std::nullopt)
    {
        peers::RedacteurCommandes freres;
        ASSERT_TRUE(freres.ouvre(t.databasePath).ok());
        const qint64 ligne = freres.ajouteCommande({}, {Magasin::kCip, 1, station, status, QString()});
        ASSERT_NE(ligne, 0);
        Sql(QStringLiteral("UPDATE CdeZdetails SET QaSortirUlmix = ?, QsortieUlmix = ? WHERE IndexDetail = ?"),
            {aSortir, sorties, ligne});
        if (nommees)
            aVerifier.insert(ligne, *nommees);
    }

    qint32 etagere = 0, goulotte = 0, aBord = 0, autre = 0;
    QMap<qint64, QSet<int>> aVerifier;
    // The boxes the station named to check, where a move's end could not be told.
    QSet<int> boitesAVerifier;
};

TEST_P(InvariantsTest, NameEachWayTheBaseAndTheWorldPart)
{
    const CasInvariants& cas = GetParam();
    if (cas.change) {
        ASSERT_NO_FATAL_FAILURE(cas.change(*this));
    }
    QStringList attendues = cas.attendues;
    for (QString& a : attendues)
        a.replace(QStringLiteral("{etagere}"), QString::number(etagere))
            .replace(QStringLiteral("{goulotte}"), QString::number(goulotte))
            .replace(QStringLiteral("{aBord}"), QString::number(aBord))
            .replace(QStringLiteral("{autre}"), QString::number(autre));
    const QStringList violations =
        invariants_magasin::Violations(t.station->BaseDAO, 1, world->boxes(), aVerifier, boitesAVerifier);
    ASSERT_EQ(violations.size(), attendues.size()) << violations.join(QLatin1Char('\n')).toStdString();
    for (const QString& a : attendues)
        EXPECT_EQ(violations.filter(a).size(), 1) << a.toStdString() << " in\n"
                                                  << violations.join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cas, InvariantsTest,
    ::testing::Values(
        CasInvariants{"Agree", {}, {}},
        CasInvariants{"RowOnAnUnknownPlace",
                      [](InvariantsTest& f) {
                          f.Sql(QStringLiteral("UPDATE ULX_ListeProduits SET Lieu = 'F09' WHERE \"index\" = ?"), {f.etagere});
                      },
                      {QStringLiteral("row {etagere} (3400930000001, zone E F09): neither on a shelf's tray")}},
        CasInvariants{"RowOfAnotherProduct",
                      [](InvariantsTest& f) {
                          f.Sql(QStringLiteral("UPDATE ULX_ListeProduits SET Cip = '3999999' WHERE \"index\" = ?"), {f.etagere});
                      },
                      {QStringLiteral("row {etagere} (3999999, zone E F01): the world's box {etagere} is 3400930000001")}},
        CasInvariants{"RowOfABoxInTheBin", [](InvariantsTest& f) { f.Emporte(f.etagere, 2380, 900); },
                      {QStringLiteral("row {etagere} (3400930000001, zone E F01): its box has left the store, in the bin Z-POUB-01")}},
        // A box the station named to check may be elsewhere than its row says; another is not.
        CasInvariants{"RowOfABoxNamedToCheckInTheBin",
                      [](InvariantsTest& f) {
                          f.Emporte(f.etagere, 2380, 900);
                          f.Emporte(f.goulotte, 2380, 900);
                          f.boitesAVerifier = {f.etagere};
                      },
                      {QStringLiteral("row {goulotte} (3400930000001, zone T B0102): its box has left the store, in the "
                                      "bin Z-POUB-01")}},
        CasInvariants{"RowElsewhereOnItsTray",
                      [](InvariantsTest& f) {
                          f.Sql(QStringLiteral("UPDATE ULX_ListeProduits SET PosX = 1400 WHERE \"index\" = ?"), {f.etagere});
                      },
                      {QStringLiteral("row {etagere} (3400930000001, zone E F01) x=1400: its box is at F01 x=1200")}},
        CasInvariants{"RowAboardOfABoxOnItsShelf",
                      [](InvariantsTest& f) {
                          f.Sql(QStringLiteral("UPDATE ULX_ListeProduits SET Zone = 'G', Lieu = '' WHERE \"index\" = ?"),
                                {f.etagere});
                      },
                      {QStringLiteral("row {etagere} (3400930000001, zone G): its box is at F01")}},
        CasInvariants{"BoxesWithoutTheirRows",
                      [](InvariantsTest& f) {
                          f.Sql(QStringLiteral("DELETE FROM ULX_ListeProduits WHERE \"index\" IN (?, ?)"),
                                {f.goulotte, f.aBord});
                      },
                      {QStringLiteral("box {goulotte} (3400930000001) at B0102 x=600 has no row"),
                       QStringLiteral("box {aBord} (3400930000001) aboard has no row")}},
        CasInvariants{"RowsOverlapping",
                      [](InvariantsTest& f) {
                          f.autre = f.BoxRow(QStringLiteral("E"), QStringLiteral("F01"), 1240, 700, 60, 2);
                          ASSERT_EQ(f.world->place({f.autre, Magasin::kCip, 50, 30, 100, WorldBox::Where::Store, QStringLiteral("F01"), 1240,
                                                    700, 2, 60}),
                                    f.autre);
                      },
                      {QStringLiteral("rows {etagere} and {autre} overlap at F01")}},
        CasInvariants{"LineServedTwice", [](InvariantsTest& f) { f.Ligne(-1, 2); },
                      {QStringLiteral("1 asked, -1 left to serve, 2 served"),
                       QStringLiteral("3400930000001 at exit 01: 2 box(es) served by the order lines, 0 there")}},
        CasInvariants{"BoxAtTheExitWithoutItsLineServed",
                      [](InvariantsTest& f) {
                          f.Emporte(f.etagere, 1020, 430);
                          f.Sql(QStringLiteral("DELETE FROM ULX_ListeProduits WHERE \"index\" = ?"), {f.etagere});
                          f.Ligne(1, 0);
                      },
                      {QStringLiteral("3400930000001 at exit 01: 0 box(es) served by the order lines, 1 there")}},
        CasInvariants{"BoxAtTheExitOfItsLine",
                      [](InvariantsTest& f) {
                          f.Emporte(f.etagere, 1020, 430);
                          f.Sql(QStringLiteral("DELETE FROM ULX_ListeProduits WHERE \"index\" = ?"), {f.etagere});
                          f.Ligne(0, 1);
                      },
                      {}},
        // A line still taken that the station named to check with its box may have put that box
        // out or not: the operator counts it. Not named, it allows nothing.
        CasInvariants{"BoxAtTheExitOfALineStillTaken",
                      [](InvariantsTest& f) {
                          f.Emporte(f.etagere, 1020, 430);
                          f.Sql(QStringLiteral("DELETE FROM ULX_ListeProduits WHERE \"index\" = ?"), {f.etagere});
                          f.Ligne(1, 0, QStringLiteral("00"), 1, QSet<int>{f.etagere});
                      },
                      {}},
        CasInvariants{"BoxAtTheExitOfALineStillTakenNotNamed",
                      [](InvariantsTest& f) {
                          f.Emporte(f.etagere, 1020, 430);
                          f.Sql(QStringLiteral("DELETE FROM ULX_ListeProduits WHERE \"index\" = ?"), {f.etagere});
                          f.Ligne(1, 0, QStringLiteral("00"));
                      },
                      {QStringLiteral("3400930000001 at exit 01: 0 box(es) served by the order lines, 1 there")}},
        CasInvariants{"MoreBoxesAtTheExitThanALineStillTakenLeftToServe",
                      [](InvariantsTest& f) {
                          f.Emporte(f.etagere, 1020, 430);
                          f.Emporte(f.goulotte, 1020, 430);
                          f.Sql(QStringLiteral("DELETE FROM ULX_ListeProduits WHERE \"index\" IN (?, ?)"),
                                {f.etagere, f.goulotte});
                          f.Ligne(1, 0, QStringLiteral("00"), 1, QSet<int>{f.etagere, f.goulotte});
                      },
                      {QStringLiteral("3400930000001 at exit 01: 0 box(es) served by the order lines (up to 1 more by "
                                      "lines still taken, named to check), 2 there")}},
        // A line served twice beside another line of the product still taken, whose named box
        // is not at the exit (here still aboard): that one allows nothing, and the double is seen.
        CasInvariants{"ALineServedTwiceBesideALineStillTaken",
                      [](InvariantsTest& f) {
                          f.Emporte(f.etagere, 1020, 430);
                          f.Emporte(f.goulotte, 1020, 430);
                          f.Sql(QStringLiteral("DELETE FROM ULX_ListeProduits WHERE \"index\" IN (?, ?)"),
                                {f.etagere, f.goulotte});
                          f.Ligne(0, 1);
                          f.Ligne(1, 0, QStringLiteral("00"), 1, QSet<int>{f.aBord});
                      },
                      {QStringLiteral("3400930000001 at exit 01: 1 box(es) served by the order lines, 2 there")}},
        // A box named with two lines still taken may have left for one of them only: a second
        // box at that exit that no line names is seen.
        CasInvariants{"ABoxNamedWithTwoLinesStillTaken",
                      [](InvariantsTest& f) {
                          f.Emporte(f.etagere, 1020, 430);
                          f.Emporte(f.goulotte, 1020, 430);
                          f.Sql(QStringLiteral("DELETE FROM ULX_ListeProduits WHERE \"index\" IN (?, ?)"),
                                {f.etagere, f.goulotte});
                          f.Ligne(1, 0, QStringLiteral("00"), 1, QSet<int>{f.etagere});
                          f.Ligne(1, 0, QStringLiteral("00"), 1, QSet<int>{f.etagere});
                      },
                      {QStringLiteral("3400930000001 at exit 01: 0 box(es) served by the order lines (up to 1 more by "
                                      "lines still taken, named to check), 2 there")}},
        // Each box counted for one line: the first line's other box is its own, whichever line
        // is looked at first.
        CasInvariants{"TwoBoxesForTwoLinesStillTakenThatShareOne",
                      [](InvariantsTest& f) {
                          f.Emporte(f.etagere, 1020, 430);
                          f.Emporte(f.goulotte, 1020, 430);
                          f.Sql(QStringLiteral("DELETE FROM ULX_ListeProduits WHERE \"index\" IN (?, ?)"),
                                {f.etagere, f.goulotte});
                          f.Ligne(1, 0, QStringLiteral("00"), 1, QSet<int>{f.etagere, f.goulotte});
                          f.Ligne(1, 0, QStringLiteral("00"), 1, QSet<int>{f.etagere});
                      },
                      {}},
        CasInvariants{"TwoBoxesForTwoLinesStillTakenThatShareOneTheOtherWayRound",
                      [](InvariantsTest& f) {
                          f.Emporte(f.etagere, 1020, 430);
                          f.Emporte(f.goulotte, 1020, 430);
                          f.Sql(QStringLiteral("DELETE FROM ULX_ListeProduits WHERE \"index\" IN (?, ?)"),
                                {f.etagere, f.goulotte});
                          f.Ligne(1, 0, QStringLiteral("00"), 1, QSet<int>{f.etagere});
                          f.Ligne(1, 0, QStringLiteral("00"), 1, QSet<int>{f.etagere, f.goulotte});
                      },
                      {}},
        CasInvariants{"BoxAtTheExitOfALineTakenByAnotherStation",
                      [](InvariantsTest& f) {
                          f.Emporte(f.etagere, 1020, 430);
                          f.Sql(QStringLiteral("DELETE FROM ULX_ListeProduits WHERE \"index\" = ?"), {f.etagere});
                          f.Ligne(1, 0, QStringLiteral("00"), 2);
                      },
                      {QStringLiteral("3400930000001 at exit 01: 0 box(es) served by the order lines, 1 there")}},
        // The station keeps no row for a box put into the dispensing machine's chute C0312 ...
        CasInvariants{"BoxInAMachineChute",
                      [](InvariantsTest& f) {
                          f.Emporte(f.etagere, 800, 520);
                          f.Sql(QStringLiteral("DELETE FROM ULX_ListeProduits WHERE \"index\" = ?"), {f.etagere});
                          f.Sql(QStringLiteral("UPDATE posauto SET Stock = Stock + 1"));
                      },
                      {}},
        // ... where its stock counts it: a box there that the stock does not count is one the
        // station lost track of, and a stock raised for a box that is not there one it counted
        // without putting it.
        CasInvariants{"BoxInAMachineChuteNotCountedByItsStock",
                      [](InvariantsTest& f) {
                          f.Emporte(f.etagere, 800, 520);
                          f.Sql(QStringLiteral("DELETE FROM ULX_ListeProduits WHERE \"index\" = ?"), {f.etagere});
                      },
                      {QStringLiteral("machine chute C0312 (3400930000001): 1 box(es) there, its stock counts 0")}},
        CasInvariants{"MachineChuteStockRaisedForABoxThatNeverArrived",
                      [](InvariantsTest& f) { f.Sql(QStringLiteral("UPDATE posauto SET Stock = 1")); },
                      {QStringLiteral("machine chute C0312 (3400930000001): 0 box(es) there, its stock counts 1")}},
        CasInvariants{"MachineChuteStockRaisedTwiceForOneBox",
                      [](InvariantsTest& f) {
                          f.Emporte(f.etagere, 800, 520);
                          f.Sql(QStringLiteral("DELETE FROM ULX_ListeProduits WHERE \"index\" = ?"), {f.etagere});
                          f.Sql(QStringLiteral("UPDATE posauto SET Stock = 2"));
                      },
                      {QStringLiteral("machine chute C0312 (3400930000001): 1 box(es) there, its stock counts 2")}},
        // Another station's machine chutes hold boxes this station's world never sees.
        CasInvariants{"StockInAnotherStationsMachineChute",
                      [](InvariantsTest& f) {
                          f.Sql(QStringLiteral("INSERT INTO ULX_DescMeubles (NomMeuble, typeMeuble, Face, CodeChargeur) "
                                               "VALUES ('D', 'A', 2, 2)"));
                          f.Sql(QStringLiteral("INSERT INTO ULX_DescGoulottes (CodeGoulotte, PosX, PosZ) VALUES ('D0101', 0, 0)"));
                          f.Sql(QStringLiteral("INSERT INTO posauto (CIP, Meuble, Rail, Colonne, Stock) VALUES (?, 'D', 1, 1, 3)"),
                                {Magasin::kCip});
                      },
                      {}}),
    [](const ::testing::TestParamInfo<CasInvariants>& i) { return std::string(i.param.nom); });

} // namespace

// The lines a station's messages name to check, with the boxes named with each.
TEST(LignesAVerifier, ReadFromTheStationsMessages)
{
    const QString messages = QStringLiteral(
        "03:10:01 EMPTY interrompu (G-EJEC-01) ligne 7 boite(s) 12, 13: 0 mm vus sur le gripper pour 0 ou 60 mm "
        "attendus, à vérifier: G-EJEC-01 boite(s) 12, 13\n"
        "03:10:01 EMPTY interrompu (G-EJEC-01) ligne 9 boite(s) 14: 60 mm vus sur le gripper, nombre de boites sorties "
        "inconnu, à vérifier: G-EJEC-01 ligne 9\n"
        "03:10:02 EMPTY interrompu (G-EJEC-01) ligne 11 boite(s) 15: 0 mm vus sur le gripper --> boite(s) sortie(s) 01\n"
        "03:10:02 éjection interrompue de la ligne 11: ligne rendue (Err: éjection interrompue)\n");
    const QMap<qint64, QSet<int>> attendues{{7, {12, 13}}, {9, {14}}};
    EXPECT_EQ(invariants_magasin::LignesAVerifier(messages), attendues);
}

// The boxes a station's messages name to check, whatever the message's form; a box of a move
// that was settled is not named.
TEST(BoitesAVerifier, ReadFromTheStationsMessages)
{
    const QString messages = QStringLiteral(
        "03:10:01 GET interrompu (F01-1300) boite(s) 1: 0 mm vus sur le gripper pour 0 ou 60 mm attendus, à "
        "vérifier: F01-1300 boite(s) 1\n"
        "03:10:01 EMPTY interrompu (G-EJEC-01) ligne 9 boite(s) 14, 15: 60 mm vus sur le gripper, nombre de boites "
        "sorties inconnu, à vérifier: G-EJEC-01 ligne 9\n"
        "03:10:02 PUTE interrompu (F02-400) boite(s) 16: 0 mm vus sur le gripper --> boite(s) posée(s), mais "
        "boite(s) 17 déplacée(s) depuis, à vérifier: F02-400\n"
        "03:10:02 boite(s) 18, 19 à vérifier: 0 mm vus sur le gripper ne disent pas où elles sont\n"
        "03:10:03 GET interrompu (F01-1500) boite(s) 20: 60 mm vus sur le gripper --> boite(s) prise(s), parties avec "
        "le vidage\n");
    EXPECT_EQ(invariants_magasin::BoitesAVerifier(messages), (QSet<int>{1, 14, 15, 16, 17, 18, 19}));
}

} // namespace invariants_magasin_test
