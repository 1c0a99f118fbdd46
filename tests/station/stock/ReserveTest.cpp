/*
 * Checks how a product's reserve is switched on and off and how the machine's capacity is counted,
 * against rows the tests insert themselves. The fixture lays down the cabinets, the tests add
 * products, chutes and sales, and GestionReserve is then judged by its answer, by the columns left
 * in PRODUITS and posauto, and by the lines shown to the operator. The minimum an automatic rule
 * gives follows from the same whole-box count that NbBoitesGoulotte is tested for. An answer of
 * "Err:" covers both a product without a chute and a failed statement, which DerniereErreur tells
 * apart.
 */
#include "station/stock/Reserve.h"
#include "platform/settings/SettingsStore.h"
#include "tests/support/StockFixture.h"

namespace reserve_test {

namespace {

class ReserveTest : public StockTest {
protected:
    Reserve reserve{s()};

    void SetUp() override
    {
        // Chutes of cabinet A are 520 mm long, of cabinet C 120 mm; cabinet Z has no row.
        Insere(QStringLiteral("[base MEUBLES]"), {{"MEUBLE", "A"}, {"LongGoulotteMeuble", 520}});
        Insere(QStringLiteral("[base MEUBLES]"), {{"MEUBLE", "C"}, {"LongGoulotteMeuble", 120}});
        // Type A is what makes a cabinet count as part of the machine. C belongs to loader 2, so
        // that the capacity test can show that another station's cabinets are counted too.
        Insere(QStringLiteral("ULX_DescMeubles"), {{"NomMeuble", "A"}, {"typeMeuble", "A"}, {"CodeChargeur", 1}});
        Insere(QStringLiteral("ULX_DescMeubles"), {{"NomMeuble", "C"}, {"typeMeuble", "A"}, {"CodeChargeur", 2}});
    }

    // A null longBoite stands for a product whose box was never measured.
    void Produit(const QString& cip, const QVariant& longBoite = 100)
    {
        Insere(QStringLiteral("PRODUITS"), {{"CIP", cip}, {"LIBELLE", "Libellé " + cip}, {"LongBoite", longBoite}});
    }
    // A stockMini of -1 is the state of a chute without reserve, the value that switching off
    // writes back. Rail is fixed at 1, so column 2 of cabinet A shows as A0102.
    void Goulotte(const QString& cip, const QString& meuble, int colonne, int ordre, const QVariant& stockMini = -1,
                  const QVariant& stockMaxi = {}, const QVariant& stock = {})
    {
        Insere(QStringLiteral("posauto"), {{"CIP", cip}, {"Meuble", meuble}, {"Rail", 1}, {"Colonne", colonne},
                                           {"ORDRE", ordre}, {"StockMini", stockMini}, {"StockMaxi", stockMaxi},
                                           {"Stock", stock}});
    }
    QVariant Champ(const QString& sql, const QString& cip) { return Valeur(sql, {cip}); }
};

// The margin is 20 mm: 120 - 20 holds one 100 mm box, while 119 - 20 = 99 holds none. A maximum of
// zero or less sets no limit, and a box length of 0 gives 0 instead of a division.
TEST(NbBoitesGoulotte, WholeBoxesInTheChuteLessItsMarginUpToTheMaximum)
{
    struct Cas {
        qint32 goulotte, boite, maximum, attendu;
    };
    const Cas cas[] = {
        {520, 100, 0, 5}, {120, 100, 0, 1}, {119, 100, 0, 0}, {10, 100, 0, 0},  {0, 100, 0, 0},
        {520, 0, 0, 0},   {520, 100, 3, 3}, {520, 100, 5, 5}, {520, 100, 6, 5}, {520, 100, -2, 5},
        // 60 mm boxes: 480 / 60 is exactly 8, so the maximum 9 leaves 8; 60 / 60 in an 80 mm chute.
        {500, 60, 0, 8},  {500, 60, 5, 5},  {500, 60, 9, 8},   {0, 60, 5, 0},   {500, 0, 5, 0},
        {80, 60, 0, 1},   {10, 60, 0, 0},
    };
    for (const Cas& c : cas)
        EXPECT_EQ(NbBoitesGoulotte(c.goulotte, c.boite, c.maximum), c.attendu)
            << c.goulotte << " " << c.boite << " " << c.maximum;
}

// The percentage is read from fixed positions, characters 5 to 7, hence the different results of
// "auto 100%" and "auto100%". Halves round to the even number. A capacity of 0 gives a minimum of
// 1 and a dimension warning, but a plain number such as "4" needs no dimensions and gives no
// warning.
TEST_F(ReserveTest, RuleGivesTheMinimumOfEachChute)
{
    struct Cas {
        const char* regle;
        const char* meuble;
        QVariant longBoite, stockMaxi;
        int stockMini;
        bool defautDimensions;
    };
    const Cas cas[] = {
        {"auto 50%", "A", 100, {}, 2, false},  // capacity 5, 2.5 rounds to 2
        {"auto 50%", "A", 100, 3, 2, false},   // capacity 3, 1.5 rounds to 2
        {"auto 50%", "A", 100, 1, 0, false},   // 0.5 rounds to 0, and 0 stays 0
        {"auto 30%", "C", 100, {}, 0, false},  // capacity 1
        {"auto 30%", "A", {}, {}, 1, true},    // no box length: capacity 0
        {"auto 50%", "Z", 100, {}, 1, true},   // cabinet unknown: capacity 0
        {"auto 100%", "A", 100, {}, 0, false}, // characters 5 to 7 read " 10"
        {"auto100%", "A", 100, {}, 5, false},
        {"auto-50%", "A", 100, {}, 1, false},  // a negative minimum becomes 1
        {"4", "A", {}, {}, 4, false},
        {"Auto 50%", "A", 100, {}, 0, false},  // not an automatic rule: no leading number
    };
    int n = 0;
    for (const Cas& c : cas) {
        // The cases share one base, so each has its own product code and its own column; the
        // lookups by CIP then read the row of that case alone.
        const QString cip = QStringLiteral("34000000000%1").arg(++n, 2, 10, QLatin1Char('0'));
        SCOPED_TRACE(std::string(c.regle) + " " + c.meuble);
        Produit(cip, c.longBoite);
        Goulotte(cip, c.meuble, n, 1, -1, c.stockMaxi);
        t.op.zone.clear();

        EXPECT_EQ(reserve.GestionReserve(cip, true, "FR", c.regle), "Ok");
        EXPECT_EQ(Champ("SELECT StockMini FROM posauto WHERE CIP = ?", cip).toInt(), c.stockMini);
        EXPECT_EQ(t.op.zone.contains(cip + " DEFAUT DE DIMENSIONS de boite"), c.defautDimensions) << t.op.zone.toStdString();
    }
}

// The remembered sale is the product's own highest number, 12; sale 99 belongs to another product.
TEST_F(ReserveTest, SwitchingOnRemembersTheLastSaleOnlyWhenTheReserveWasOff)
{
    Produit("111");
    Goulotte("111", "A", 2, 1);
    Insere("JNLVENTE", {{"VnVente", 7}, {"Vcip", "111"}});
    Insere("JNLVENTE", {{"VnVente", 12}, {"Vcip", "111"}});
    Insere("JNLVENTE", {{"VnVente", 99}, {"Vcip", "222"}});

    EXPECT_EQ(reserve.GestionReserve("111", true, "FAM1", "auto 50%"), "Ok");
    EXPECT_EQ(LignesZone(), QStringList{"  <t>  ACTIVE la gestion de réserve pour 111           Libellé 111                    "
                                        "A0102  min=2"});
    EXPECT_EQ(Champ("SELECT nligVreappro FROM PRODUITS WHERE CIP = ?", "111").toInt(), 12);
    EXPECT_EQ(Champ("SELECT FiltreReassort FROM PRODUITS WHERE CIP = ?", "111").toString(), "FAM1");

    // With the reserve already on, a newer sale must not move the starting point from 12 to 15, or
    // the sales in between would be lost to it. The minimum and the filter are still replaced.
    Insere("JNLVENTE", {{"VnVente", 15}, {"Vcip", "111"}});
    EXPECT_EQ(reserve.GestionReserve("111", true, "FAM2", "3"), "Ok");
    EXPECT_EQ(Champ("SELECT nligVreappro FROM PRODUITS WHERE CIP = ?", "111").toInt(), 12);
    EXPECT_EQ(Champ("SELECT StockMini FROM posauto WHERE CIP = ?", "111").toInt(), 3);
    EXPECT_EQ(Champ("SELECT FiltreReassort FROM PRODUITS WHERE CIP = ?", "111").toString(), "FAM2");
}

// The 40 left in the product row must be overwritten: keeping it would start the reserve at a sale
// that the journal does not hold.
TEST_F(ReserveTest, ProductWithoutSaleStartsItsReserveAtSaleZero)
{
    Produit("111");
    Goulotte("111", "A", 2, 1);
    Execute("UPDATE PRODUITS SET nligVreappro = 40");
    EXPECT_EQ(reserve.GestionReserve("111", true, "", "2"), "Ok");
    EXPECT_EQ(Champ("SELECT nligVreappro FROM PRODUITS WHERE CIP = ?", "111").toInt(), 0);
}

// When switching off, the filter and the rule passed in are not used: the chute goes back to -1
// although the rule says 4.
TEST_F(ReserveTest, SwitchingOffTwiceSaysTheSecondTimeThatItWasAlreadyOff)
{
    Produit("111");
    Goulotte("111", "A", 2, 1, 3);
    Execute("UPDATE PRODUITS SET FiltreReassort = 'FAM1', nligVreappro = 12");

    EXPECT_EQ(reserve.GestionReserve("111", false, "ignoré", "4"), "Ok");
    EXPECT_EQ(LignesZone(), QStringList{"  <t>  Désactive la gestion de réserve pour 111           Libellé 111           "
                                        "         A0102"});
    EXPECT_EQ(Champ("SELECT StockMini FROM posauto WHERE CIP = ?", "111").toInt(), -1);
    EXPECT_EQ(Champ("SELECT FiltreReassort FROM PRODUITS WHERE CIP = ?", "111"), QVariant(QString("")));
    EXPECT_EQ(Champ("SELECT nligVreappro FROM PRODUITS WHERE CIP = ?", "111").toInt(), 0);

    t.op.zone.clear();
    EXPECT_EQ(reserve.GestionReserve("111", false, "", ""), "Ok");
    EXPECT_EQ(LignesZone().value(1), "  <t> 111           était déjà sans gestion de réserve !");
}

// The chutes are inserted as columns 3, 1, 2 with ORDRE 30, 10, 20, so neither insertion order nor
// its reverse gives the expected 1, 2, 3.
TEST_F(ReserveTest, EveryChuteOfTheProductIsHandledInItsOrder)
{
    Produit("111");
    Goulotte("111", "A", 3, 30);
    Goulotte("111", "A", 1, 10);
    Goulotte("111", "", 2, 20); // no cabinet: the chute code starts with a blank
    Goulotte("222", "A", 4, 1);

    EXPECT_EQ(reserve.GestionReserve("111", true, "", "4"), "Ok");
    QStringList chutes;
    // Twelve characters are the five of the chute code, two blanks and "min=4".
    for (const QString& l : LignesZone())
        chutes << l.right(12);
    EXPECT_EQ(chutes, (QStringList{"A0101  min=4", " 0102  min=4", "A0103  min=4"}));
    EXPECT_EQ(Valeur("SELECT count(*) FROM posauto WHERE StockMini = 4").toInt(), 3);
    EXPECT_EQ(Champ("SELECT StockMini FROM posauto WHERE CIP = ?", "222").toInt(), -1);
}

// "Err:" with DerniereErreur still ok means that no chute was found, whether the product exists
// (111) or not (999).
TEST_F(ReserveTest, ProductWithoutChuteIsAnsweredErrAndNothingIsWritten)
{
    Produit("111");
    EXPECT_EQ(reserve.GestionReserve("111", true, "FAM1", "4"), "Err:");
    EXPECT_EQ(reserve.GestionReserve("999", false, "", ""), "Err:");
    EXPECT_TRUE(reserve.DerniereErreur.ok());
    EXPECT_TRUE(Champ("SELECT FiltreReassort FROM PRODUITS WHERE CIP = ?", "111").isNull());
    EXPECT_TRUE(t.op.zone.isEmpty());
}

// Without the sales table the last sale cannot be read. The answer is the same "Err:", now with an
// error number, and the chute keeps its -1.
TEST_F(ReserveTest, FailingStatementIsNeverAnsweredOk)
{
    Produit("111");
    Goulotte("111", "A", 2, 1);
    Execute("DROP TABLE JNLVENTE");
    EXPECT_EQ(reserve.GestionReserve("111", true, "", "4"), "Err:");
    EXPECT_EQ(reserve.DerniereErreur.number, platform::DbTableNotFound);
    EXPECT_EQ(Champ("SELECT StockMini FROM posauto WHERE CIP = ?", "111").toInt(), -1);
}

// The capacity is 5 + 3 + 0 = 8 over three chutes and two products, 111 and 222. The stock is 2 +
// 1, the null one adding nothing, and both chutes of 333 stay out of all four figures.
TEST_F(ReserveTest, CapacityCountsTheChutesOfTheMachineCabinetsOfEveryStation)
{
    Produit("111");
    Produit("222", QVariant()); // no box length: its chute holds nothing but still counts
    Produit("333");
    Goulotte("111", "A", 1, 1, -1, {}, 2); // 5 boxes
    Goulotte("111", "A", 2, 2, -1, 3, 1);  // limited to 3
    Goulotte("222", "C", 1, 1, -1, {}, {}); // cabinet of station 2
    Goulotte("333", "Z", 1, 1, -1, {}, 4); // cabinet the sibling does not describe
    Insere("ULX_DescMeubles", {{"NomMeuble", "E"}, {"typeMeuble", "E"}, {"CodeChargeur", 1}});
    Insere("[base MEUBLES]", {{"MEUBLE", "E"}, {"LongGoulotteMeuble", 520}});
    Goulotte("333", "E", 1, 2, -1, {}, 4); // a shelf cabinet is not the machine

    // Starting at -1 shows up an output that the call leaves unwritten.
    qint32 stock = -1, goulottes = -1, references = -1;
    EXPECT_EQ(reserve.CalculCapaciteAutomate(stock, goulottes, references), 8);
    EXPECT_EQ(stock, 3);
    EXPECT_EQ(goulottes, 3);
    EXPECT_EQ(references, 2);
}

// The default has to be read before the setting is saved, as it applies only while none is stored.
TEST_F(ReserveTest, RuleComesFromTheCommunicationProgramsSettings)
{
    EXPECT_EQ(Reserve::RegleStockMini(), "auto 50%");
    EXPECT_TRUE(platform::SettingsStore::SaveSetting("VBbrecom", "GENERAL", "StockMiniReserve", "3"));
    EXPECT_EQ(Reserve::RegleStockMini(), "3");
}

} // namespace

} // namespace reserve_test
