/*
 * Checks the stock inventory: which products it lists, in what order, with what figures, and how
 * it behaves when refused, cancelled or unable to write. Each test fills the product, chute and
 * box tables, runs InventaireInformatique, then reads the file back from CheminFichier. The
 * figures per product and the shelf lengths are also asked for directly. A run lets events through
 * while it works, and the cancel and second-start tests act in the middle of it that way. After
 * each outcome the button must be enabled again, and only a written file is opened for the
 * operator.
 */
#include "station/stock/Inventaire.h"
#include "tests/support/DisquePlein.h"
#include "tests/support/StockFixture.h"
#include "tests/support/TestBases.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace inventaire_test {

namespace {

class InventaireTest : public StockTest {
protected:
    Inventaire inventaire{s()};

    void Produit(const QString& cip, const QString& libelle, bool present = true)
    {
        Insere("PRODUITS", {{"CIP", cip}, {"LIBELLE", libelle}, {"PRESENT", present ? 1 : 0}});
    }
    // The stock and its minimum are variants so that a test can store NULL. The default minimum of
    // -1 gives no reserve mark.
    void Goulotte(const QString& cip, const QVariant& stock, const QVariant& stockMini = -1)
    {
        Insere("posauto", {{"CIP", cip}, {"Meuble", "A"}, {"Stock", stock}, {"StockMini", stockMini}});
    }
    // The defaults put a box of station 1 at one fixed place; the shelf length tests vary place, X
    // and width.
    void Boite(const QString& cip, const QString& zone, int station = 1, const QString& lieu = "A01", int posX = 100,
               const QVariant& largeur = 50)
    {
        Insere("ULX_ListeProduits",
               {{"Cip", cip}, {"Zone", zone}, {"CodeChargeur", station}, {"Lieu", lieu}, {"PosX", posX}, {"Largeur", largeur}});
    }
    // The last line also ends in "\r\n", so the split yields one empty string at the end. A file
    // that cannot be opened gives an empty list.
    QStringList Fichier() const
    {
        QFile f(inventaire.CheminFichier());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split("\r\n");
    }
    // The product lines of the file (between the dashes and the end line).
    QStringList LignesProduits() const
    {
        const QStringList lignes = Fichier();
        const qsizetype debut = lignes.indexOf(QString(59, '-')) + 1;
        QStringList out;
        // Stops at the cancel line as well, so a cancelled inventory gives only the products
        // written before it.
        for (qsizetype i = debut; i < lignes.size() && !lignes[i].startsWith("fin inventaire") &&
                                  lignes[i] != QString("Annulation demandée");
             ++i)
            out << lignes[i];
        return out;
    }
    bool BoutonActif() { return s().Options().Enabled(Inventaire::NomBouton()); }
};

// Builds an expected product line: the code padded or cut to 13 characters, a space, the label to
// 30, then the figures. These are three columns of five, a space and the reserve mark or a blank.
QString Ligne(const QString& cip, const QString& libelle, const QString& chiffres)
{
    return (cip + QString(13, ' ')).left(13) + ' ' + (libelle + QString(30, ' ')).left(30) + chiffres;
}

// The machine holds 2 and the robot 3, in zones E, G and T, one of them at another station, for a
// total of 5. The product marked as not present is left out although it has a box.
TEST_F(InventaireTest, ListsEachPresentProductWithItsMachineAndRobotStock)
{
    Produit("3400000000011", "DOLIPRANE 500");
    Goulotte("3400000000011", 2);
    Boite("3400000000011", "E");
    Boite("3400000000011", "G", 2);
    Boite("3400000000011", "T");
    Boite("3400000000011", "A"); // set just before a box is deleted: not in stock
    Produit("3400000000022", "ABSENT", false);
    Boite("3400000000022", "E");

    // The arguments are the sort text, whether products without stock are included, and whether
    // only the robot's products are listed.
    inventaire.InventaireInformatique("cip", false, false);

    const QStringList lignes = Fichier();
    // Title, sort, blank line, headings, dashes, one product, the end line and the empty string
    // after the last "\r\n".
    ASSERT_EQ(lignes.size(), 8) << lignes.join('|').toStdString();
    EXPECT_TRUE(lignes[0].startsWith("Inventaire Automate et Ulmix au "));
    EXPECT_EQ(lignes.mid(1),
              (QStringList{"trier par: cip", "", "   cip           libellé           StockA StockU StockTotal",
                           QString(59, '-'), Ligne("3400000000011", "DOLIPRANE 500", "    2    3    5  "),
                           "fin inventaire: 1 références", ""}));
    EXPECT_EQ(t.op.documentsOuverts, QStringList{inventaire.CheminFichier()});
    EXPECT_TRUE(LignesZone().last().endsWith(" fin inventaire informatique automate+Ulmix: 1 réfs"));
    EXPECT_TRUE(BoutonActif());
    EXPECT_FALSE(inventaire.PreparationEnCours());

    // Robot only: a product the machine also holds is left out.
    inventaire.InventaireInformatique("cip", false, true);
    EXPECT_TRUE(Fichier().first().startsWith("Inventaire Ulmix Seul (Q brelith = 0) au "));
    EXPECT_TRUE(LignesProduits().isEmpty());
}

// Robot only keeps products that have a box but no machine stock. Asking for zero stocks as well
// does not bring in product 3 then, since it has no box.
TEST_F(InventaireTest, OptionsChooseTheProductsListed)
{
    Produit("1", "MACHINE SEULE");
    Goulotte("1", 4);
    Produit("2", "ROBOT SEUL");
    Boite("2", "E");
    Produit("3", "SANS STOCK");
    Goulotte("3", 0);

    struct Cas {
        bool zero, robotSeul;
        QStringList produits;
    };
    const Cas cas[] = {
        {false, false, {"1", "2"}},
        {true, false, {"1", "2", "3"}},
        {false, true, {"2"}},
        {true, true, {"2"}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(QString("zero %1 robot %2").arg(c.zero).arg(c.robotSeul).toStdString());
        inventaire.InventaireInformatique("cip", c.zero, c.robotSeul);
        QStringList produits;
        for (const QString& l : LignesProduits())
            produits << l.left(13).trimmed();
        EXPECT_EQ(produits, c.produits);
        EXPECT_EQ(Fichier().contains("Inclus dans le fichier les stocks à zéro"), c.zero);
    }
    // Reads the file of the last case, where product 2 has 0 in the machine and 1 in the robot.
    EXPECT_TRUE(LignesProduits().contains(Ligne("2", "ROBOT SEUL", "    0    1    1  ")));
}

// Codes and labels are crossed, code 1 being BETA and code 2 ALPHA, so the first line alone tells
// which sort was used. The file repeats the sort text as it was given.
TEST_F(InventaireTest, SortTextCipInAnyCaseSortsByCodeAnythingElseByLabel)
{
    Produit("2", "ALPHA");
    Produit("1", "BETA");
    Boite("1", "E");
    Boite("2", "E");
    for (const auto& [tri, ordre] : {std::pair{"CiP", "1"}, {"libelle", "2"}, {"autre", "2"}}) {
        inventaire.InventaireInformatique(tri, false, false);
        EXPECT_EQ(Fichier().value(1), QString("trier par: ") + tri);
        EXPECT_EQ(LignesProduits().value(0).left(1), ordre) << tri;
    }
}

// The sum starts at -1 and adds each minimum above -1: {-1, 3} gives 2, {-1, 0} gives -1 and {0,
// 1} gives 0. A NULL minimum adds nothing. The mark R appears as soon as the result is 0 or more.
TEST_F(InventaireTest, ReserveMarkNeedsStockMiniAboveMinusOneAddingUpToOne)
{
    struct Cas {
        QVariantList stockMinis;
        qint32 reserve;
    };
    const Cas cas[] = {
        {{}, -1}, {{-1}, -1}, {{-1, 3}, 2}, {{-1, 0}, -1}, {{0, 1}, 0}, {{QVariant()}, -1},
    };
    int n = 0;
    for (const Cas& c : cas) {
        const QString cip = QString::number(++n);
        Produit(cip, "P");
        for (const QVariant& mini : c.stockMinis)
            Goulotte(cip, 1, mini);
        // A value no case expects, so the check shows that the call sets it even for a product
        // without chutes.
        qint32 reserve = 99;
        // Each chute is inserted with a stock of 1, so the total equals the number of chutes.
        EXPECT_EQ(inventaire.StockAutomateCip(cip, reserve), c.stockMinis.size()) << n;
        EXPECT_EQ(reserve, c.reserve) << n;
    }
    inventaire.InventaireInformatique("cip", false, false);
    QStringList marques;
    for (const QString& l : LignesProduits())
        marques << l.left(1) + l.right(1);
    // Product 1 has neither chute nor box and is therefore not listed. Each entry joins the code
    // to the last character of its line.
    EXPECT_EQ(marques, (QStringList{"2 ", "3R", "4 ", "5R", "6 "}));
}

// The station does not matter: zones E, G and T are counted at stations 1, 2 and 3. The box in
// zone A is not counted, and an unknown code gives 0.
TEST_F(InventaireTest, RobotStockCountsStoredBoxesOfEveryStation)
{
    Boite("1", "E");
    Boite("1", "G", 2);
    Boite("1", "T", 3);
    Boite("1", "A");
    Boite("2", "E");
    EXPECT_EQ(inventaire.StockRobotCip("1"), 3);
    EXPECT_EQ(inventaire.StockRobotCip("9"), 0);
}

// Only the single letters E, G and T count, in either case. "EE", a letter with a space and an
// accented É do not, so the comparison must neither trim nor ignore accents.
TEST_F(InventaireTest, RobotStockReadsTheZoneWithoutRegardToCaseAndNothingElse)
{
    struct Cas {
        QVariant zone;
        qint32 compte;
    };
    const Cas cas[] = {
        {"E", 1}, {"e", 1}, {"g", 1}, {"t", 1}, {"A", 0}, {"a", 0}, {"", 0}, {QVariant(), 0},
        {"EE", 0}, {"E ", 0}, {" e", 0}, {"É", 0}, {"é", 0},
    };
    int n = 0;
    for (const Cas& c : cas) {
        const QString cip = QString::number(++n);
        Produit(cip, "P");
        Goulotte(cip, 2);
        // Inserted without Boite because the zone is a variant here, which may be NULL.
        Insere("ULX_ListeProduits", {{"Cip", cip}, {"Zone", c.zone}, {"CodeChargeur", 2}});
        qint32 reserve = 0;
        qint32 robot = -1;
        // The machine stock stays 2 whatever the zone, which shows that the box does not affect
        // the chute total.
        EXPECT_EQ(inventaire.StocksCip(cip, reserve, robot), 2) << n;
        EXPECT_EQ(robot, c.compte) << "zone '" << c.zone.toString().toStdString() << "'";
    }
}

// The request arrives while the run is letting events through, so between 1 and 39 products are
// written. The cancel line comes next, then the end line with the number of products really
// written.
TEST_F(InventaireTest, CancelWritesTheLinesSoFarAndSaysSo)
{
    for (int i = 1; i <= 40; ++i) {
        Produit(QString::number(1000 + i), "P");
        Boite(QString::number(1000 + i), "E");
    }
    // Prepared before the run, because InventaireInformatique returns only once it has finished.
    ApresEvenements(12, [this] { s().ArretDemande = true; });
    inventaire.InventaireInformatique("cip", false, false);

    const QStringList lignes = Fichier();
    const qsizetype annulation = lignes.indexOf("Annulation demandée");
    ASSERT_GT(annulation, 0) << lignes.join('|').toStdString();
    const int ecrites = LignesProduits().size();
    EXPECT_GT(ecrites, 0);
    EXPECT_LT(ecrites, 40);
    EXPECT_EQ(lignes.value(annulation + 1), QString("fin inventaire: %1 références").arg(ecrites));
    EXPECT_TRUE(BoutonActif());
}

// The refusal comes before anything is touched: no file, no document opened, and the button stays
// enabled.
TEST_F(InventaireTest, RefusedWhileAGripperFunctionRuns)
{
    s().FonctionGripperEnCours = true;
    inventaire.InventaireInformatique("cip", false, false);
    EXPECT_EQ(LignesZone(), QStringList{"  <t> fonction impossible à démarrer car une fonction Gripper est en cours"});
    EXPECT_FALSE(QFile::exists(inventaire.CheminFichier()));
    EXPECT_TRUE(t.op.documentsOuverts.isEmpty());
    EXPECT_TRUE(BoutonActif());
}

// The second call is made from inside the first. It must be refused with a message and must not
// disturb the first, which still lists its five products and opens one document.
TEST_F(InventaireTest, SecondStartDuringTheRunIsRefusedAndTheButtonIsDisabledMeanwhile)
{
    for (int i = 1; i <= 5; ++i) {
        Produit(QString::number(i), "P");
        Boite(QString::number(i), "E");
    }
    // Starts as true so that the test also fails if the callback never runs.
    bool boutonPendant = true;
    ApresEvenements(2, [&] {
        boutonPendant = BoutonActif();
        inventaire.InventaireInformatique("cip", false, false);
    });
    inventaire.InventaireInformatique("cip", false, false);

    EXPECT_FALSE(boutonPendant);
    EXPECT_EQ(LignesZone().filter(" La préparation de l'inventaire est déjà en cours").size(), 1);
    EXPECT_EQ(LignesProduits().size(), 5);
    EXPECT_EQ(t.op.documentsOuverts.size(), 1);
    EXPECT_TRUE(BoutonActif());
}

// The first run leaves a good file. The second fails on its query, and the file must then read
// exactly as before.
TEST_F(InventaireTest, FailedWriteIsReportedKeepsThePreviousFileAndFreesTheButton)
{
    Produit("1", "P");
    Boite("1", "E");
    inventaire.InventaireInformatique("cip", false, false);
    const QStringList avant = Fichier();
    // Forgets the document opened by the first run, so the check below concerns only the second.
    t.op.documentsOuverts.clear();

    // Makes the reading of the machine stock fail; 3078 is the number the report then gives.
    Execute("DROP TABLE posauto");
    inventaire.InventaireInformatique("cip", false, false);
    EXPECT_TRUE(LignesZone().last().contains(" inventaire informatique non écrit, erreur n° 3078"))
        << LignesZone().last().toStdString();
    EXPECT_EQ(Fichier(), avant);
    EXPECT_TRUE(t.op.documentsOuverts.isEmpty());
    EXPECT_TRUE(BoutonActif());
    EXPECT_FALSE(inventaire.PreparationEnCours());
}

TEST_F(InventaireTest, UnwritableFileIsReported)
{
    // A path that is already a folder cannot be opened for writing as a file.
    ASSERT_TRUE(QDir().mkpath(inventaire.CheminFichier())); // a folder where the file goes
    inventaire.InventaireInformatique("cip", false, false);
    EXPECT_TRUE(LignesZone().last().contains(" inventaire informatique non écrit, fichier "));
    EXPECT_TRUE(t.op.documentsOuverts.isEmpty());
    EXPECT_TRUE(BoutonActif());

    // Nothing is left in preparation: the next run goes ahead once the way is clear.
    ASSERT_TRUE(QDir().rmdir(inventaire.CheminFichier()));
    inventaire.InventaireInformatique("cip", false, false);
    EXPECT_EQ(t.op.documentsOuverts.size(), 1);
}

// On a full disk the inventory is not written: the earlier file stays whole, the operator is
// told, and the file is not opened.
TEST_F(InventaireTest, AFullDiskLeavesTheEarlierFileAndSaysSo)
{
    // Set up over the inventory's folder before the first run, so that the earlier file lies on
    // the small file system too.
    DisquePlein disque(QFileInfo(inventaire.CheminFichier()).absolutePath(), 1024 * 1024);
    if (!disque.Monte())
        GTEST_SKIP() << "no right to mount a small file system here";
    Produit("1", "P");
    Boite("1", "E");
    inventaire.InventaireInformatique("cip", false, false);
    const QStringList avant = Fichier();
    ASSERT_EQ(LignesProduits().size(), 1);
    t.op.documentsOuverts.clear();

    // The second product makes the new inventory differ from the first, so any replacement of the
    // file would show.
    Produit("2", "Q");
    Boite("2", "E");
    // Filled only now: the first run needed room to write its file.
    ASSERT_TRUE(disque.Remplit());
    inventaire.InventaireInformatique("cip", false, false);
    EXPECT_TRUE(LignesZone().last().contains(" inventaire informatique non écrit, fichier " + inventaire.CheminFichier()))
        << LignesZone().last().toStdString();
    EXPECT_EQ(Fichier(), avant);
    EXPECT_TRUE(t.op.documentsOuverts.isEmpty());
    EXPECT_TRUE(BoutonActif());
}

// A store whose figures take every form the file shows, its products read in one go: the
// file stays as it was when each product's figures were asked for one by one, byte for byte,
// whatever the order and the options.
TEST_F(InventaireTest, TheFileOfAStoreWithVariedStockStaysAsItWas)
{
    // Two chutes add up to 2 + 3 = 5. The minimum of 2 on the second earns the mark R.
    Produit("3400000000011", "DOLIPRANE 500");
    Goulotte("3400000000011", 2);
    Goulotte("3400000000011", 3, 2);
    // E, e, G and t count and the other two do not, so the robot stock is 4 and the total 9.
    for (const char* zone : {"E", "e", "G", "t", "A", ""})
        Boite("3400000000011", zone, 2);
    Produit("3400000000028", "ABSENT", false);
    Goulotte("3400000000028", 5);
    Boite("3400000000028", "E");
    Produit("1", "MACHINE SEULE");
    Goulotte("1", 4);
    Produit("2", "ROBOT SEUL");
    Boite("2", "E");
    Boite("2", "G", 3);
    Produit("3", "SANS STOCK");
    // A stock of 0 and a NULL add up to 0, so the product appears only when zero stocks are asked
    // for.
    Goulotte("3", 0);
    Goulotte("3", QVariant());
    Produit("4", QString()); // no label
    Boite("4", "T");
    // Both texts are longer than their columns and are cut to 13 and 30 characters. The minimums 0
    // and 1 give a reserve of 0, hence the R.
    Produit("12345678901234567", "UN LIBELLE BIEN PLUS LONG QUE SES TRENTE CARACTERES");
    Goulotte("12345678901234567", 12345, 0);
    Goulotte("12345678901234567", 1, 1);
    // The accents take two bytes in UTF-8, so the label column must be padded by characters and
    // not by bytes.
    Produit("5", "ÉPHÉDRINE é");
    Boite("5", "E");
    // In the label order it stands among the capitals, right after ASPIRINE B, so the sort ignores
    // case.
    Produit("6", "aspirine minuscule");
    Goulotte("6", 1, QVariant());
    Produit("7", "ASPIRINE B");
    // -1 in the machine and 1 in the robot make a total of 0: listed only with the zero stocks.
    // With robot only as well, it still appears, since its machine stock is not above 0.
    Goulotte("7", -1);
    Boite("7", "E");
    Produit("8", "ASPIRINE B"); // the same label: then by code
    // The total is -1, and such a product is treated like one with a total of 0.
    Goulotte("8", -2);
    Boite("8", "G");
    // The code is written in three different cases in the three tables, and its chutes and boxes
    // must still be found.
    Produit("ABC123", "CASSE MELEE");
    Goulotte("abc123", 2, 5);
    Boite("Abc123", "E");
    // Neither this chute nor the box below has a product row, so they must not add a line or
    // change the count.
    Goulotte("99", 7); // a chute of a product the base does not know
    Boite("98", "E");

    struct Cas {
        const char* tri;
        bool zero, robotSeul;
        const char* fichier; // after its first line, each line ending in '|' for its "\r\n"
    };
    // The same store in five runs. The end line counts the product lines above it, for example 8
    // without the zero stocks and 11 with them.
    const Cas cas[] = {
        {"cip", false, false, R"(trier par: cip|
|
   cip           libellé           StockA StockU StockTotal|
-----------------------------------------------------------|
1             MACHINE SEULE                     4    0    4  |
1234567890123 UN LIBELLE BIEN PLUS LONG QUE  2346    0 2346 R|
2             ROBOT SEUL                        0    2    2  |
3400000000011 DOLIPRANE 500                     5    4    9 R|
4                                               0    1    1  |
5             ÉPHÉDRINE é                       0    1    1  |
6             aspirine minuscule                1    0    1  |
ABC123        CASSE MELEE                       2    1    3 R|
fin inventaire: 8 références|)"},
        {"cip", true, false, R"(trier par: cip|
Inclus dans le fichier les stocks à zéro|
|
   cip           libellé           StockA StockU StockTotal|
-----------------------------------------------------------|
1             MACHINE SEULE                     4    0    4  |
1234567890123 UN LIBELLE BIEN PLUS LONG QUE  2346    0 2346 R|
2             ROBOT SEUL                        0    2    2  |
3             SANS STOCK                        0    0    0  |
3400000000011 DOLIPRANE 500                     5    4    9 R|
4                                               0    1    1  |
5             ÉPHÉDRINE é                       0    1    1  |
6             aspirine minuscule                1    0    1  |
7             ASPIRINE B                       -1    1    0  |
8             ASPIRINE B                       -2    1   -1  |
ABC123        CASSE MELEE                       2    1    3 R|
fin inventaire: 11 références|)"},
        {"libellé", true, false, R"(trier par: libellé|
Inclus dans le fichier les stocks à zéro|
|
   cip           libellé           StockA StockU StockTotal|
-----------------------------------------------------------|
4                                               0    1    1  |
7             ASPIRINE B                       -1    1    0  |
8             ASPIRINE B                       -2    1   -1  |
6             aspirine minuscule                1    0    1  |
ABC123        CASSE MELEE                       2    1    3 R|
3400000000011 DOLIPRANE 500                     5    4    9 R|
1             MACHINE SEULE                     4    0    4  |
2             ROBOT SEUL                        0    2    2  |
3             SANS STOCK                        0    0    0  |
1234567890123 UN LIBELLE BIEN PLUS LONG QUE  2346    0 2346 R|
5             ÉPHÉDRINE é                       0    1    1  |
fin inventaire: 11 références|)"},
        {"CIP", false, true, R"(trier par: CIP|
|
   cip           libellé           StockA StockU StockTotal|
-----------------------------------------------------------|
2             ROBOT SEUL                        0    2    2  |
4                                               0    1    1  |
5             ÉPHÉDRINE é                       0    1    1  |
fin inventaire: 3 références|)"},
        {"libelle", true, true, R"(trier par: libelle|
Inclus dans le fichier les stocks à zéro|
|
   cip           libellé           StockA StockU StockTotal|
-----------------------------------------------------------|
4                                               0    1    1  |
7             ASPIRINE B                       -1    1    0  |
8             ASPIRINE B                       -2    1   -1  |
2             ROBOT SEUL                        0    2    2  |
5             ÉPHÉDRINE é                       0    1    1  |
fin inventaire: 5 références|)"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(QString("%1 zero %2 robot %3").arg(c.tri).arg(c.zero).arg(c.robotSeul).toStdString());
        inventaire.InventaireInformatique(QString::fromUtf8(c.tri), c.zero, c.robotSeul);
        QFile f(inventaire.CheminFichier());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray octets = f.readAll();
        // The first line holds the date and time of the run, so it is checked by pattern and only
        // what follows is compared byte for byte.
        const qsizetype premiere = octets.indexOf("\r\n");
        ASSERT_GT(premiere, 0);
        const QString titre =
            c.robotSeul ? "Inventaire Ulmix Seul (Q brelith = 0) au " : "Inventaire Automate et Ulmix au ";
        EXPECT_TRUE(QRegularExpression("^" + QRegularExpression::escape(titre) + "\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d$")
                        .match(QString::fromUtf8(octets.left(premiere)))
                        .hasMatch())
            << octets.left(premiere).toStdString();
        // The order of the two replacements matters: the line breaks of the raw string go first,
        // then each '|' becomes "\r\n". The other way round, the new line feeds would be removed
        // too.
        EXPECT_EQ(octets.mid(premiere + 2).toStdString(),
                  QByteArray(c.fichier).replace('\n', "").replace('|', "\r\n").toStdString());
    }
}

// On a server each statement is an exchange, and the station may stand a network away from it:
// the inventory asks for the figures of every product at once, not product by product. Each
// statement the server runs alone is a transaction of its own, which it counts.
TEST_F(InventaireTest, AsksTheServerForEveryProductsFiguresAtOnce)
{
    // The count comes from PostgreSQL's statistics, which a local base does not have.
    if (!testbases::OnServer())
        GTEST_SKIP() << "a server's count of transactions";
    for (int i = 1; i <= 60; ++i) {
        const QString cip = QString::number(1000 + i);
        Produit(cip, "P");
        // The machine stock varies over 0, 1 and 2, while the box ensures that each product is
        // listed.
        Goulotte(cip, i % 3);
        Boite(cip, "E");
    }
    // Flushes this connection's statistics before reading them, otherwise the count could lag
    // behind the statements already run.
    const auto transactions = [this] {
        (void)Valeur("SELECT pg_stat_force_next_flush()"); // this connection's counts, now
        return Valeur("SELECT xact_commit FROM pg_stat_database WHERE datname = current_database()").toLongLong();
    };
    const qint64 avant = transactions();
    inventaire.InventaireInformatique("cip", false, false);
    const qint64 apres = transactions();
    // Guards the measure: a low count would prove nothing if the inventory were empty.
    ASSERT_EQ(LignesProduits().size(), 60);
    // The statement that reads the count, the inventory's own and a margin for the server's
    // own work on the base meanwhile (its statistics).
    EXPECT_LT(apres - avant, 12);
}

// Each tray counts for the distance between its two ends less 70: A01 gives 1135 - 100 - 70 = 965.
// B01 has its left X above its right one, and still gives 1000 - 70 = 930. "*" adds both, 1895 for
// 2 trays. Cabinet C is another station's and T is not of type E, so neither counts.
TEST_F(InventaireTest, UsableShelfLengthOfTheStationsTrays)
{
    Insere("ULX_DescMeubles", {{"NomMeuble", "A"}, {"typeMeuble", "E"}, {"CodeChargeur", 1}});
    Insere("ULX_DescMeubles", {{"NomMeuble", "B"}, {"typeMeuble", "E"}, {"CodeChargeur", 1}});
    Insere("ULX_DescMeubles", {{"NomMeuble", "C"}, {"typeMeuble", "E"}, {"CodeChargeur", 2}});
    Insere("ULX_DescMeubles", {{"NomMeuble", "T"}, {"typeMeuble", "T"}, {"CodeChargeur", 1}});
    Insere("ULX_DescPlateaux", {{"CodePlateau", "A01"}, {"posXgauche", 100}, {"posXdroit", 1135}});
    // A tray with an end at 0 is left out entirely, which is why cabinet A has a single tray.
    Insere("ULX_DescPlateaux", {{"CodePlateau", "A02"}, {"posXgauche", 1135}, {"posXdroit", 0}});
    Insere("ULX_DescPlateaux", {{"CodePlateau", "B01"}, {"posXgauche", 2200}, {"posXdroit", 1200}});
    Insere("ULX_DescPlateaux", {{"CodePlateau", "C01"}, {"posXgauche", 100}, {"posXdroit", 1135}});
    Insere("ULX_DescPlateaux", {{"CodePlateau", "T01"}, {"posXgauche", 100}, {"posXdroit", 1135}});

    struct Cas {
        const char* meuble;
        qint32 longueur, plateaux;
    };
    for (const Cas& c : {Cas{"A", 965, 1}, Cas{"B", 930, 1}, Cas{"*", 1895, 2}, Cas{"", 1895, 2}, Cas{"C", 0, 0}}) {
        // Starts at -1 so that the 0 expected for cabinet C has to be written by the call.
        qint32 plateaux = -1;
        EXPECT_EQ(inventaire.LineaireUtileEtageres(c.meuble, plateaux), c.longueur) << c.meuble;
        EXPECT_EQ(plateaux, c.plateaux) << c.meuble;
    }
}

// Boxes at the same shelf and X form a column, which counts for its widest box, and 20 is added
// between neighbouring columns of a shelf. On A01 that makes 50 + 60 + 20 = 130.
TEST_F(InventaireTest, OccupiedShelfLengthAddsTheWidestBoxOfEachColumnAndTheGaps)
{
    qint32 etageres = -1;
    EXPECT_EQ(inventaire.LineaireOccupeEtageres(etageres), 0);
    EXPECT_EQ(etageres, 0);

    Boite("1", "E", 1, "A01", 100, 50);
    Boite("1", "E", 1, "A01", 100, 45);
    Boite("1", "E", 1, "A01", 300, 60);
    Boite("1", "E", 2, "A01", 500, 90); // another station
    // Zone T is not shelf stock, so this box adds neither width nor a shelf.
    Boite("1", "T", 1, "A0101", 100, 90);
    EXPECT_EQ(inventaire.LineaireOccupeEtageres(etageres), 130);
    EXPECT_EQ(etageres, 1);

    // A first column on a new shelf has no neighbour: only its 40 is added, giving 170.
    Boite("1", "E", 1, "A02", 100, 40);
    EXPECT_EQ(inventaire.LineaireOccupeEtageres(etageres), 170);
    EXPECT_EQ(etageres, 2);

    Boite("1", "E", 1, "A02", 700, QVariant()); // width unknown: only its gap counts
    // The second column of A02 brings the gap of 20 and no width: 170 + 20 = 190.
    EXPECT_EQ(inventaire.LineaireOccupeEtageres(etageres), 190);
}

} // namespace

} // namespace inventaire_test
