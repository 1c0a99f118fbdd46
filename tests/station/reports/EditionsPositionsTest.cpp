/*
 * Runs the positions summary and the restock voucher on seeded products and reads back the files
 * they write, comparing whole rows, filters, sort orders and totals. Expected rows are rebuilt by
 * small formatting helpers, so column widths are checked together with the values. Further tests
 * act while a report is running, through callbacks queued with ApresEvenements, to try a second
 * start or a cancel. Failures are provoked with a folder in place of the file, a dropped table and
 * a full disk; after each one the operator must be told and the button must be active again.
 */
#include "tests/station/reports/FixtureEditions.h"
#include "tests/support/DisquePlein.h"

#include <QDir>
#include <QFileInfo>

namespace editions_positions_test {

namespace {

// The rules are as wide as the rows they frame: 110 characters for the summary, 103 for the
// voucher. A change to a column width has to be carried over here.
const QString kTirets110(110, QLatin1Char('-'));
const QString kTirets103(103, QLatin1Char('-'));

// Left-aligned column: short text is padded on the right and long text cut at n characters,
// keeping its beginning.
QString G(const QString& t, int n) { return t.leftJustified(n, QLatin1Char(' '), true); }
// Right-aligned column: the last n characters are kept, so a number too wide loses its leading
// digits. With n = 3, 1234 becomes 234 and 7 becomes two spaces and 7.
QString D(const QString& t, int n) { return t.right(n).rightJustified(n, QLatin1Char(' ')); }

// A row of the positions summary.
QString Resume(const QString& libelle, const QString& cip, const QString& automate, const QString& st,
               const QString& ulmix, const QString& nb)
{
    // Stock columns are 3 and 2 characters wide and go through D, while the texts go through G.
    // The pieces and separators add up to 110 characters.
    return "| " + G(libelle, 30) + "| " + G(cip, 13) + " | " + G(automate, 30) + "|" + D(st, 3) + "| " + G(ulmix, 20) +
           "|" + D(nb, 2) + "|";
}

// A row of the restock voucher: numbers with their sign position, left-aligned.
QString Bon(const QString& cip, const QString& libelle, const QString& posit, int capA, int capU, int stkA, int stkU,
            int rAut, int reassort)
{
    // A number that is not negative gets a leading space where the minus sign would stand, so
    // digits line up: 4 in width 4 is a space, 4 and two spaces.
    const auto n = [](int v, int w) { return G((v >= 0 ? " " : "") + QString::number(v), w); };
    return "| " + G(cip, 13) + " | " + G(libelle, 30) + " | " + G(posit, 5) + " | " + n(capA, 4) + " | " + n(capU, 4) +
           " | " + n(stkA, 4) + " | " + n(stkU, 4) + " | " + n(rAut, 5) + " | " + n(reassort, 6) + " |";
}

// Adds one machine chute per call, with the capacity chosen through the cabinet width, so the
// voucher's arithmetic can be set up product by product.
class EditionsPositionsTest : public EditionsTest {
protected:
    // A machine cabinet of this station whose chutes hold `capacite` boxes of 100 mm, and the
    // product's chute in it (rail 1, column 1) holding `stock` with the reserve minimum given.
    void ChuteAutomate(const QString& meuble, const QString& cip, int capacite, int stock, int mini)
    {
        // The capacity follows from the width: 20 mm plus 100 mm per box, so 10 boxes need 1020.
        // The product itself must be added separately with Produit.
        magasin.MeubleAutomate(meuble, 2, 20 + 100 * capacite);
        magasin.Goulotte(meuble + "0101", 800, 500, 60, 40);
        // A minimum of -1 means that the chute has no reserve. 0 is a real minimum, reached when
        // the chute is empty.
        magasin.PosAuto(cip, meuble, 1, 1, stock, mini, 0, "2026-11-02 09:00:00");
    }
};

} // namespace

TEST_F(EditionsPositionsTest, SummaryOfMachineAndRobotLinesUpWithItsHeader)
{
    Produit("3400000000001", "ABC");
    // Two chutes of one product are joined in a single cell, each as cabinet, two-digit rail and
    // two-digit column: A0312-A0313. Their stocks are added, 1234 + 0.
    magasin.PosAuto("3400000000001", "A", 3, 12, 1234, -1, 0, "", 1);
    magasin.PosAuto("3400000000001", "A", 3, 13, 0, -1, 0, "", 2);
    // The lower-case label must come between ABC and ACE, which shows that the order ignores case.
    Produit("3400000000002", "abd");
    Produit("3400000000003", "ACE ET UN LIBELLE DE PLUS DE TRENTE CARACTERES");
    // The stock is the sum over the shelves, 99 + 1 = 100, and the shelf entered with the last
    // argument 2 counts too. The 3 boxes in zone T are left out.
    Boites("3400000000003", 99, "E", "F01");
    Boites("3400000000003", 1, "E", "F02", 2);
    Boites("3400000000003", 3, "T", "B0102");
    // A product with PRESENT at 0 gets no row.
    Insere("PRODUITS", {{"CIP", "3400000000009"}, {"LIBELLE", "ABSENT"}, {"PRESENT", 0}});

    editions.EditionResumePositions(false);
    const QString chemin = editions.FichierResumePositions(false);
    EXPECT_TRUE(chemin.endsWith("/Temp/Ulmix_PositionsResumeBrelith-Ulmix.txt"));
    EXPECT_EQ(Lignes(chemin),
              QStringList({QString::fromUtf8("Edition résumé des produits Brelith/Ulmix       date: 13/12/2026 10:20:30"), "",
                           kTirets110,
                           QString::fromUtf8("|           libellé             |   code CIP    |   position(s) Automate    "
                                             "    | St|  position(s) ULMIX  |St|"),
                           kTirets110, Resume("ABC", "3400000000001", "A0312-A0313", "1234", "", ""), kTirets110,
                           Resume("abd", "3400000000002", "", "", "", ""),
                           Resume("ACE ET UN LIBELLE DE PLUS DE TR", "3400000000003", "", "", "F01-F02", "100"),
                           kTirets110, kTirets110, QString::fromUtf8("fin édition")}));
    // Takes the 8 lines from the first rule to the last product row, header included; the title
    // above them has its own length.
    for (const QString& l : Lignes(chemin).mid(2, 8))
        EXPECT_EQ(l.size(), 110) << l.toStdString();
    // The columns are too narrow for these stocks: 1234 appears as 234 here and 100 as 00 below.
    EXPECT_TRUE(Lignes(chemin)[5].contains("|234| "));
    EXPECT_TRUE(Lignes(chemin)[8].endsWith("|00|"));
    EXPECT_EQ(t.op.documentsOuverts, QStringList{chemin});
    EXPECT_EQ(LignesZone(),
              QStringList({QString::fromUtf8("  <t> Préparation édition résumé des positions de produits dans "
                                             "l'Brelith/Ulmix.."),
                           QString::fromUtf8("  <t> fin d'édition")}));
    EXPECT_TRUE(BoutonActif(Editions::BoutonResumePositions()));
}

TEST_F(EditionsPositionsTest, RobotOnlySummaryListsShelfProductsOfThisStationsBoxes)
{
    // Two boxes in zone T and one in zone G, none on a shelf, so this product is not listed.
    Produit("3400000000001", "CHARGEMENT SEUL");
    Boites("3400000000001", 2, "T", "B0102");
    Boites("3400000000001", 1, "G", "");
    Produit("3400000000002", "ETAGERE AILLEURS");
    // This box makes the product one of this station's, and the two shelf boxes entered with 3
    // then give it a place and a stock of 2. The next product has shelf boxes too, but none of
    // this station, and stays out.
    Boites("3400000000002", 1, "T", "B0102");
    Boites("3400000000002", 2, "E", "F07", 3);
    Produit("3400000000003", "AUTRE STATION SEULE");
    Boites("3400000000003", 2, "E", "F01", 2);
    // The machine chute exists, yet the robot-only summary leaves both machine columns blank.
    magasin.PosAuto("3400000000002", "A", 3, 12, 5, -1, 0, "");

    editions.EditionResumePositions(true);
    const QString chemin = editions.FichierResumePositions(true);
    EXPECT_TRUE(chemin.endsWith("/Temp/Ulmix_PositionsResumeUlmix.txt"));
    const QStringList lignes = Lignes(chemin);
    // Five heading lines, one product row, two rules and the closing line make 9, so a second
    // product would be noticed.
    ASSERT_EQ(lignes.size(), 9);
    EXPECT_EQ(lignes[0], QString::fromUtf8("Edition résumé des produits Ulmix               date: 13/12/2026 10:20:30"));
    EXPECT_EQ(lignes[5], Resume("ETAGERE AILLEURS", "3400000000002", "", "", "F07", "2"));
    EXPECT_EQ(lignes.mid(6), QStringList({kTirets110, kTirets110, QString::fromUtf8("fin édition")}));
    EXPECT_TRUE(LignesZone().first().contains(QString::fromUtf8("positions de produits dans ETAGERE")));
}

TEST_F(EditionsPositionsTest, VoucherComputesWhatToBringInFromOutside)
{
    // CapA 10, StkA 4 (at its minimum), StkU 8, CapU 5: R.Aut 0 (from -2), Reassort 3.
    Produit("3400000000001", "PREMIER", 5);
    // The machine lacks 10 - 4 = 6 boxes and the robot holds 8, hence 6 - 8 = -2, shown as 0. What
    // must come from outside is CapA + CapU - StkA - StkU = 10 + 5 - 4 - 8 = 3.
    ChuteAutomate("C", "3400000000001", 10, 4, 4);
    Boites("3400000000001", 8, "E", "F01");
    // Automatic reserves, full chutes: CapU is half the capacity, at least 3 (4 gives 3, 7
    // gives 4 with 3.5 to the even 4, 11 gives 6 with 5.5 to 6).
    Produit("3400000000002", "DEUXIEME");
    ChuteAutomate("D", "3400000000002", 4, 4, 4);
    // A null reserve, a negative one and one left at the helper's default are all treated as
    // automatic. With a full chute and nothing in the robot, the quantity to bring in equals CapU.
    Produit("3400000000003", "TROISIEME", QVariant());
    ChuteAutomate("E", "3400000000003", 7, 7, 7);
    Produit("3400000000004", "QUATRIEME", -3);
    ChuteAutomate("G", "3400000000004", 11, 11, 11);
    // Every chute without a reserve: read, not in reserve.
    Produit("3400000000005", "CINQUIEME");
    // This is the product missing from the reserve count: 7 references are read and 6 are in
    // reserve.
    ChuteAutomate("H", "3400000000005", 6, 0, -1);
    // A manual 0 and nothing missing in the machine: no row.
    Produit("3400000000006", "SIXIEME", 0);
    // Nothing is to be brought in, 6 + 0 - 6 - 0 = 0, so there is no row, but the chute has a
    // minimum and the product still counts in reserve.
    ChuteAutomate("J", "3400000000006", 6, 6, 6);
    // Above its minimum: counted in reserve, not listed.
    Produit("3400000000007", "SEPTIEME");
    // The stock of 5 is above the minimum of 2, so no restock is due yet even though one place is
    // free.
    ChuteAutomate("K", "3400000000007", 6, 5, 2);
    s().Options().SetValue("Chk_AutoriseReserveBrelith", true);

    editions.EditionBonReassort("*", "*", "*", "LIBELLE");
    const QStringList lignes = Lignes(editions.FichierBonReassort());
    EXPECT_EQ(lignes.mid(0, 6),
              QStringList({QString::fromUtf8("Edition des produits à REASSORTIR dans l'automate par l'Ulmix depuis les "
                                             "étagères externes"),
                           QString::fromUtf8("ordre tri: LIBELLE     Filtre Famille: *   du meuble: * à *     date: "
                                             "13/12/2026 10:20:30"),
                           "", kTirets103,
                           QString::fromUtf8("|   code CIP    |           libellé              | Posit | CapA | CapU | "
                                             "StkA | StkU | R.Aut |Reassort|"),
                           kTirets103}));
    // Rows follow the label, not the CIP: DEUXIEME, PREMIER, QUATRIEME, TROISIEME. The count below
    // them covers products without a row.
    EXPECT_EQ(lignes.mid(6), QStringList({Bon("3400000000002", "DEUXIEME", "D0101", 4, 3, 4, 0, 0, 3),
                                          Bon("3400000000001", "PREMIER", "C0101", 10, 5, 4, 8, 0, 3),
                                          Bon("3400000000004", "QUATRIEME", "G0101", 11, 6, 11, 0, 0, 6),
                                          Bon("3400000000003", "TROISIEME", "E0101", 7, 4, 7, 0, 0, 4), kTirets103,
                                          QString::fromUtf8("6 références gérées en réserve (avec ce filtre) sur 7 "
                                                            "références"),
                                          QString::fromUtf8("fin édition du réassort externe")}));
    for (const QString& l : lignes.mid(3, 8))
        EXPECT_EQ(l.size(), 103) << l.toStdString();
    EXPECT_EQ(LignesZone(), QStringList({QString::fromUtf8("  <t> Préparation édition Réassort Externe"),
                                         QString::fromUtf8("  <t> fin édition réassort externe")}));

    // Without the option an automatic product keeps no reserve in the robot.
    s().Options().SetValue("Chk_AutoriseReserveBrelith", false);
    editions.EditionBonReassort("*", "*", "*", "LIBELLE");
    // Only PREMIER remains, because its reserve of 5 was set by hand. The rule right after it
    // proves that the three automatic products are gone.
    EXPECT_EQ(Lignes(editions.FichierBonReassort()).mid(6, 2),
              QStringList({Bon("3400000000001", "PREMIER", "C0101", 10, 5, 4, 8, 0, 3), kTirets103}));
}

TEST_F(EditionsPositionsTest, VoucherFiltersAndSorts)
{
    struct P {
        const char *cip, *libelle, *meuble;
        QVariant famille;
    };
    // Label, CIP and cabinet each give a different order of the three products, so a sort on the
    // wrong key cannot pass unnoticed.
    for (const P& p : {P{"3400000000003", "AAA", "D", "F1"}, P{"3400000000001", "CCC", "C", QVariant()},
                       P{"3400000000002", "BBB", "E", "F2"}}) {
        Produit(p.cip, p.libelle, 5, p.famille);
        ChuteAutomate(p.meuble, p.cip, 10, 0, 0);
    }
    // Reduces the voucher to the last digit of each CIP, in row order. The six heading lines are
    // skipped because the column header also starts with a bar; rules and closing lines do not.
    const auto cips = [this] {
        QStringList c;
        const QStringList lignes = Lignes(editions.FichierBonReassort());
        for (const QString& l : lignes.mid(6))
            if (l.startsWith("| "))
                c << l.mid(2, 13).trimmed().right(1);
        return c;
    };
    struct Cas {
        const char *premier, *dernier, *famille, *tri, *attendu;
    };
    // A star leaves that bound or filter open. The sort key is case-sensitive: "libelle" is not
    // recognised and gives the CIP order 123. An empty family is a real filter that matches none
    // of the three, not even the product whose family is null.
    for (const Cas& c : {Cas{"*", "*", "*", "LIBELLE", "321"}, Cas{"*", "*", "*", "CIP", "123"},
                         Cas{"*", "*", "*", "POSITION", "132"}, Cas{"*", "*", "*", "libelle", "123"},
                         Cas{"D", "E", "*", "CIP", "23"}, Cas{"C", "*", "*", "CIP", "123"},
                         Cas{"*", "*", "F1", "CIP", "3"}, Cas{"*", "*", "", "CIP", ""}}) {
        SCOPED_TRACE(std::string(c.premier) + c.dernier + c.famille + c.tri);
        editions.EditionBonReassort(c.premier, c.dernier, c.famille, c.tri);
        EXPECT_EQ(cips().join(""), QString::fromLatin1(c.attendu));
    }
}

TEST_F(EditionsPositionsTest, SecondStartAndGripperFunctionAreRefused)
{
    // Several products keep the report busy long enough for the queued callback to run before it
    // ends.
    for (int i = 1; i <= 5; ++i) {
        const QString cip = QStringLiteral("340000000000%1").arg(i);
        Produit(cip, "P" + QString::number(i));
        ChuteAutomate(QString(QChar('B' + i)), cip, 10, 0, 0);
    }
    struct Rapport {
        std::function<void()> lance;
        QString bouton, fichier, deja;
    };
    const QList<Rapport> rapports{
        {[this] { editions.EditionResumePositions(false); }, Editions::BoutonResumePositions(),
         editions.FichierResumePositions(false), QString::fromUtf8(" La préparation des positions résumées est déjà en cours")},
        {[this] { editions.EditionBonReassort("*", "*", "*", "CIP"); }, Editions::BoutonBonReassort(),
         editions.FichierBonReassort(), QString::fromUtf8(" La préparation du bon de réassort externe est déjà en cours")}};
    for (const Rapport& r : rapports) {
        SCOPED_TRACE(r.bouton.toStdString());
        t.op.zone.clear();
        t.op.documentsOuverts.clear();
        s().FonctionGripperEnCours = true;
        r.lance();
        EXPECT_EQ(LignesZone(),
                  QStringList{QString::fromUtf8("  <t> fonction impossible à démarrer car une fonction Gripper est en cours")});
        // The refusal comes before any file is created.
        EXPECT_FALSE(QFile::exists(r.fichier));
        s().FonctionGripperEnCours = false;

        // Starts at true so that the check below fails if the callback never runs.
        bool boutonPendant = true;
        ApresEvenements(2, [&] {
            boutonPendant = BoutonActif(r.bouton);
            // Starts the same report from inside the running one; this inner call must return
            // after its message.
            r.lance();
        });
        r.lance();
        EXPECT_FALSE(boutonPendant);
        // Exactly one refusal and one opened document: the inner call neither wrote a second
        // report nor stopped the first.
        EXPECT_EQ(LignesZone().filter(r.deja).size(), 1);
        EXPECT_EQ(t.op.documentsOuverts, QStringList{r.fichier});
        EXPECT_TRUE(BoutonActif(r.bouton));
        // One flag for each of the two reports, and both must be down again or the next start
        // would be refused.
        EXPECT_EQ(editions.EditionEnCours, (std::array<bool, 2>{false, false}));
    }
}

TEST_F(EditionsPositionsTest, CancelAndFailuresStillCloseFreeTheButtonAndSaySo)
{
    // Each chute is empty with a minimum of 0, so every product read gives a row. The check on the
    // cancelled file relies on this to count the products read.
    for (int i = 1; i <= 5; ++i) {
        const QString cip = QStringLiteral("340000000000%1").arg(i);
        Produit(cip, "P" + QString::number(i));
        ChuteAutomate(QString(QChar('B' + i)), cip, 10, 0, 0);
    }
    // Cancel after the second product: the closing lines are written and the file opened.
    ApresEvenements(2, [&] { s().ArretDemande = true; });
    editions.EditionBonReassort("*", "*", "*", "CIP");
    QStringList lignes = Lignes(editions.FichierBonReassort());
    ASSERT_GE(lignes.size(), 9);
    // Six heading lines and three closing lines are fixed, so the rest are product rows. Fewer
    // than five prove that the cancel took effect, and the totals must give that same number
    // twice. The size check above keeps the result from going negative.
    const int lues = lignes.size() - 9;
    EXPECT_LT(lues, 5);
    EXPECT_EQ(lignes.mid(lignes.size() - 3),
              QStringList({kTirets103,
                           QString::fromUtf8("%1 références gérées en réserve (avec ce filtre) sur %1 références").arg(lues),
                           QString::fromUtf8("fin édition du réassort externe")}))
        << lignes.join("\n").toStdString();
    EXPECT_EQ(t.op.documentsOuverts, QStringList{editions.FichierBonReassort()});
    EXPECT_TRUE(BoutonActif(Editions::BoutonBonReassort()));

    // A file that cannot be written (a folder in its place): said, the button free.
    ASSERT_TRUE(QDir().mkpath(editions.FichierResumePositions(true)));
    editions.EditionResumePositions(true);
    EXPECT_TRUE(LignesZone().last().contains(QString::fromUtf8(" édition non écrite, fichier ")))
        << LignesZone().last().toStdString();
    EXPECT_TRUE(BoutonActif(Editions::BoutonResumePositions()));
    EXPECT_FALSE(editions.EditionEnCours[0]);

    // A failing statement: said, the previous file kept and not opened, the button free.
    const QStringList avant = Lignes(editions.FichierBonReassort());
    t.op.documentsOuverts.clear();
    // Both reports read this table, so each fails on its statement before its file is replaced.
    Execute("DROP TABLE posauto");
    for (auto lance : {std::function<void()>([this] { editions.EditionBonReassort("*", "*", "*", "CIP"); }),
                       std::function<void()>([this] { editions.EditionResumePositions(false); })}) {
        lance();
        EXPECT_TRUE(LignesZone().last().contains(QString::fromUtf8(" édition non écrite, Err:E98-")))
            << LignesZone().last().toStdString();
    }
    // The voucher left by the cancelled run is still there unchanged.
    EXPECT_EQ(Lignes(editions.FichierBonReassort()), avant);
    EXPECT_TRUE(t.op.documentsOuverts.isEmpty());
    EXPECT_TRUE(BoutonActif(Editions::BoutonBonReassort()));
    EXPECT_TRUE(BoutonActif(Editions::BoutonResumePositions()));
    EXPECT_EQ(editions.EditionEnCours, (std::array<bool, 2>{false, false}));
}

// On a full disk no report file is written: each earlier file stays whole, the operator is
// told, nothing is opened and the button is free again.
TEST_F(EditionsPositionsTest, AFullDiskLeavesEachEarlierReportFileAndSaysSo)
{
    // Mounts a file system of 1 MiB over the report folder, so the disk can be filled without
    // touching the real one. Mounting needs rights that not every machine gives, hence the skip.
    DisquePlein disque(QFileInfo(editions.FichierBonReassort()).absolutePath(), 1024 * 1024);
    if (!disque.Monte())
        GTEST_SKIP() << "no right to mount a small file system here";
    struct Cas {
        const char* rapport;
        QString fichier;
        QString bouton;
        std::function<void()> lance;
    };
    // The three reports go through the same checks, each with its own file, button and start call.
    const Cas cas[] = {
        {"positions summary", editions.FichierResumePositions(false), Editions::BoutonResumePositions(),
         [this] { editions.EditionResumePositions(false); }},
        {"restock voucher", editions.FichierBonReassort(), Editions::BoutonBonReassort(),
         [this] { editions.EditionBonReassort("*", "*", "*", "CIP"); }},
        {"not automatic", editions.FichierRefPasEnModeAuto(), Editions::BoutonRefPasEnModeAuto(),
         [this] { editions.EditionRefPasEnModeAuto(); }},
    };
    ChuteAutomate("C", "3400000000001", 5, 0, 1);
    Produit("3400000000001", "UN", 5);
    // First round with free space: it writes the earlier files that the second round must leave
    // whole.
    for (const Cas& c : cas)
        c.lance();
    // A further product changes what a new summary would contain, so an unchanged file shows that
    // the earlier one was kept and not written again.
    Produit("3400000000002", "DEUX", 5);
    ASSERT_TRUE(disque.Remplit());
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.rapport);
        const QStringList avant = Lignes(c.fichier);
        // An empty or missing file would also compare equal before and after; more than three
        // lines show that a real report is there.
        ASSERT_GT(avant.size(), 3);
        t.op.documentsOuverts.clear();
        c.lance();
        EXPECT_TRUE(LignesZone().last().contains(QString::fromUtf8(" édition non écrite, fichier ") + c.fichier))
            << LignesZone().last().toStdString();
        EXPECT_EQ(Lignes(c.fichier), avant);
        EXPECT_TRUE(t.op.documentsOuverts.isEmpty());
        EXPECT_TRUE(BoutonActif(c.bouton));
    }
}

TEST_F(EditionsPositionsTest, VoucherShowsADotEveryThirtyProductsRead)
{
    magasin.MeubleAutomate("C", 2, 1020);
    // 61 products pass the thirtieth and the sixtieth, which gives two dots. Twenty columns per
    // rail give each product its own chute, the last one at rail 4, column 1.
    for (int i = 0; i < 61; ++i) {
        const QString cip = QStringLiteral("34000000%1").arg(i, 5, 10, QLatin1Char('0'));
        Produit(cip, "P");
        magasin.PosAuto(cip, "C", 1 + i / 20, 1 + i % 20, 0, -1, 0, "");
    }
    editions.EditionBonReassort("*", "*", "*", "CIP");
    EXPECT_EQ(LignesZone().first(), QString::fromUtf8("  <t> Préparation édition Réassort Externe.."));
    EXPECT_EQ(Lignes(editions.FichierBonReassort()).value(7),
              QString::fromUtf8("0 références gérées en réserve (avec ce filtre) sur 61 références"));
}

} // namespace editions_positions_test
