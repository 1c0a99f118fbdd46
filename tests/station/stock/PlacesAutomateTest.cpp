/*
 * Checks how many more boxes of a product the dispensing machine can take, and the restocking list
 * built from those figures. SetUp lays out the cabinets, a test adds products and chutes with
 * Produit and Chute, and Calcul returns one call's results as a Figures that is compared whole. A
 * chute whose cabinet the machine knows counts in stock, capacity and number of chutes; it adds
 * free places, valid capacity, face and minimum only if it is also described for this station and
 * the box fits. kDepart is the result both when nothing is found and when a statement fails, so
 * DerniereErreur has to tell the two apart. The list tests extend the same fixture with boxes on
 * the shelves.
 */
#include "station/stock/PlacesAutomate.h"
#include "tests/support/StockFixture.h"

#include <string>
#include <vector>

namespace places_automate_test {

namespace {

// Every figure of one call, so that a case states them all.
struct Figures {
    // The cases fill these fields by position, and all in this row are qint32, so swapping two
    // would still compile and quietly check the wrong figure. {5, 3, 8, 1, 2, 8, 1, false, -1}
    // reads: 5 places free, stock 3 of capacity 8 in 1 chute, face 2, valid capacity 8 in 1 valid
    // chute, not under its minimum, sum of minimums -1.
    qint32 places = 0, stock = 0, capacite = 0, nbGoulottes = 0, face = 0, capaciteValide = 0, nbValides = 0;
    bool sousStockMini = false;
    qint32 sommeStockMini = 0;
    // Compares every member, so a field added later is checked without further code; the output
    // operator below has to be extended by hand.
    bool operator==(const Figures&) const = default;
};

// GoogleTest finds this operator through the namespace of Figures and prints both sides of a
// failed comparison with it, instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Figures& f)
{
    return os << "places " << f.places << " stock " << f.stock << " capacite " << f.capacite << " nb " << f.nbGoulottes
              << " face " << f.face << " capaciteValide " << f.capaciteValide << " nbValides " << f.nbValides
              << " sousStockMini " << f.sousStockMini << " sommeStockMini " << f.sommeStockMini;
}

// No product, no chute: what every caller may take as "nothing".
const Figures kDepart{0, 0, 0, 0, 0, 0, 0, false, -1};

// Station 1's machine cabinets A (face 2) and C (face 1), station 2's B, station 1's shelf
// cabinet E, a cabinet L described with a lower-case type, D which the station does not
// describe, and X which the machine does not know. Every machine chute is 500 mm long.
class PlacesAutomateTest : public StockTest {
protected:
    PlacesAutomate places{s()};

    void SetUp() override
    {
        // D is in this table only and X only in the next one. That is the difference between a
        // chute that is counted but invalid (D) and one that is not counted at all (X).
        for (const char* meuble : {"A", "B", "C", "D", "E", "L"})
            Insere(QStringLiteral("[base MEUBLES]"), {{"MEUBLE", meuble}, {"LongGoulotteMeuble", 500}});
        struct Meuble {
            const char* nom;
            const char* type;
            int station, face;
        };
        for (const Meuble& m : {Meuble{"A", "A", 1, 2}, Meuble{"B", "A", 2, 1}, Meuble{"C", "A", 1, 1},
                                Meuble{"E", "E", 1, 1}, Meuble{"L", "a", 1, 1}, Meuble{"X", "A", 1, 1}})
            Insere(QStringLiteral("ULX_DescMeubles"), {{"NomMeuble", m.nom},
                                                       {"typeMeuble", m.type},
                                                       {"CodeChargeur", m.station},
                                                       {"Face", m.face},
                                                       {"profondeur", 500}});
    }

    // A product 60 mm long; a chute of it, with its learned place and size unless decrite is
    // false. The chute code is the cabinet, rail 01 and the column.
    struct Boite {
        // QVariant lets a case store Null, which an int could not express. A case names only the
        // field it changes: {.largeur = 57} keeps height 30 and a product that is present and to
        // be loaded.
        QVariant largeur = 56, hauteur = 30;
        int present = 1, aCharger = 1;
    };
    struct Goulotte {
        const char* meuble = "A";
        // The defaults set no limits: a StockMini of -1 adds nothing to the sum of minimums, and a
        // StockMaxi of 0 leaves the capacity at what the length allows.
        QVariant stock = 3, stockMini = -1, stockMaxi = 0;
        QVariant largeur = 60, hauteur = 40, posX = 1500, posZ = 800;
        bool decrite = true;
        int ordre = 0; // 0: its rank in the case
    };
    void Produit(const QString& cip, const Boite& b, const QString& libelle = QStringLiteral("PRODUIT"))
    {
        Insere(QStringLiteral("PRODUITS"), {{"CIP", cip},
                                            {"LIBELLE", libelle},
                                            {"LargBoite", b.largeur},
                                            {"HautBoite", b.hauteur},
                                            {"LongBoite", 60},
                                            {"PRESENT", b.present},
                                            {"aCharger", b.aCharger}});
    }
    // Writes the machine's row and, if decrite is set, the station's description of the same
    // chute. The cabinet must be one SetUp knows, or the chute joins to nothing, which is what the
    // X case wants.
    void Chute(const QString& cip, int colonne, const Goulotte& g)
    {
        Insere(QStringLiteral("posauto"), {{"CIP", cip},
                                           {"Meuble", g.meuble},
                                           {"Rail", 1},
                                           {"Colonne", colonne},
                                           {"ORDRE", g.ordre != 0 ? g.ordre : colonne},
                                           {"Stock", g.stock},
                                           {"StockMini", g.stockMini},
                                           {"StockMaxi", g.stockMaxi}});
        // The code must match the one built from the posauto row: cabinet, rail and column on two
        // digits each, so cabinet A, column 1 gives A0101. It does not contain the product, so two
        // products given the same cabinet and column share one description.
        if (g.decrite)
            Insere(QStringLiteral("ULX_DescGoulottes"),
                   {{"CodeGoulotte", QStringLiteral("%1%2%3").arg(QLatin1String(g.meuble), QStringLiteral("01")).arg(colonne, 2, 10, QLatin1Char('0'))},
                    {"PosX", g.posX},
                    {"PosZ", g.posZ},
                    {"Largeur", g.largeur},
                    {"Hauteur", g.hauteur}});
    }

    // The outs start away from their start values: the call must set every one.
    Figures Calcul(const QString& cip)
    {
        Figures f{-7, 99, 99, 99, 9, 99, 99, true, 99};
        f.places = places.CalculPlacesDispoAutomate(cip, f.stock, f.capacite, f.nbGoulottes, f.face, f.capaciteValide,
                                                    f.nbValides, f.sousStockMini, f.sommeStockMini);
        return f;
    }
};

// Runs each case as a product of its own through the same places object, so figures left over from
// one call would show up in the next.
TEST_F(PlacesAutomateTest, FreePlacesCountOnlyTheValidChutesOfThisStation)
{
    struct Cas {
        const char* nom;
        Boite boite;
        std::vector<Goulotte> goulottes;
        Figures attendu;
    };
    // A default chute gives 8 - 3 = 5 places. The width needs some play (56 in 60 passes, 57 does
    // not) while the height may be equal (40 in 40). Places are summed chute by chute without
    // stopping at zero: 5 and 8 - 9 = -1 make 4. The sum of minimums starts at -1 and skips
    // minimums of -1, so a single minimum of 2 gives 1. The under-minimum flag is already set when
    // stock equals the minimum, as with 2 and 2, or with two Nulls read as 0.
    const Cas cas[] = {
        // Capacity Fix((500 - 20) / 60) = 8 in every chute but where StockMaxi lowers it.
        {"a 56 mm box fits a 60 mm chute", {}, {Goulotte{}}, {5, 3, 8, 1, 2, 8, 1, false, -1}},
        {"a 57 mm box does not", {.largeur = 57}, {Goulotte{}}, {0, 3, 8, 1, 0, 0, 0, false, -1}},
        {"a box as high as the chute fits", {.hauteur = 40}, {Goulotte{}}, {5, 3, 8, 1, 2, 8, 1, false, -1}},
        {"a box higher than the chute does not", {.hauteur = 41}, {Goulotte{}}, {0, 3, 8, 1, 0, 0, 0, false, -1}},
        {"a box of height 0", {.hauteur = 0}, {Goulotte{}}, {0, 3, 8, 1, 0, 0, 0, false, -1}},
        {"a box of unknown width", {.largeur = QVariant()}, {Goulotte{}}, {0, 3, 8, 1, 0, 0, 0, false, -1}},
        {"a chute not learned: PosX 0", {}, {{.posX = 0}}, {0, 3, 8, 1, 0, 0, 0, false, -1}},
        {"a chute not learned: PosZ 0", {}, {{.posZ = 0}}, {0, 3, 8, 1, 0, 0, 0, false, -1}},
        {"chute sizes left empty fail no test", {}, {{.largeur = QVariant(), .hauteur = QVariant()}},
         {5, 3, 8, 1, 2, 8, 1, false, -1}},
        {"a chute the station has not described", {}, {{.decrite = false}}, {0, 3, 8, 1, 0, 0, 0, false, -1}},
        {"another station's chute counts, only ours is valid", {}, {{.meuble = "B", .stock = 4}, {}},
         {5, 7, 16, 2, 2, 8, 1, false, -1}},
        {"a cabinet the station does not describe counts, invalid", {}, {{.meuble = "D"}},
         {0, 3, 8, 1, 0, 0, 0, false, -1}},
        {"a cabinet the machine does not know is not counted", {}, {{.meuble = "X"}, {}},
         {5, 3, 8, 1, 2, 8, 1, false, -1}},
        {"a shelf cabinet, and a type not exactly \"A\"", {}, {{.meuble = "E"}, {.meuble = "L", .stock = 1}},
         {0, 4, 16, 2, 0, 0, 0, false, -1}},
        {"StockMaxi 6 lowers the capacity", {}, {{.stockMaxi = 6}}, {3, 3, 6, 1, 2, 6, 1, false, -1}},
        {"stock 9 in 8 places lowers the other chute's 5", {}, {{}, {.meuble = "C", .stock = 9}},
         {4, 12, 16, 2, 1, 16, 2, false, -1}},
        {"minimums 2 and -1, stocks 2 and 0", {}, {{.stock = 2, .stockMini = 2}, {.meuble = "C", .stock = 0}},
         {14, 2, 16, 2, 1, 16, 2, true, 1}},
        {"a minimum not reached yet", {}, {{.stock = 3, .stockMini = 2}}, {5, 3, 8, 1, 2, 8, 1, false, 1}},
        {"an invalid chute's minimum does not count", {}, {{}, {.meuble = "C", .stock = 0, .stockMini = 3, .largeur = 50}},
         {5, 3, 16, 2, 2, 8, 1, false, -1}},
        {"a Null stock and minimum read as 0", {}, {{.stock = QVariant(), .stockMini = QVariant()}},
         {8, 0, 8, 1, 2, 8, 1, true, -1}},
        {"the face of the last valid chute in ORDRE order", {}, {{.meuble = "C", .ordre = 2}, {.ordre = 1}},
         {10, 6, 16, 2, 1, 16, 2, false, -1}},
        {"a product not present", {.present = 0}, {Goulotte{}}, kDepart},
        {"a product not to be loaded", {.aCharger = 0}, {Goulotte{}}, kDepart},
        {"a product without chute", {}, {}, kDepart},
    };
    int n = 0;
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        // Gives 3400930000001, 3400930000002 and so on. The posauto rows of earlier cases stay in
        // the table, and a new CIP keeps them out of this case's figures.
        const QString cip = QStringLiteral("34009300000%1").arg(++n, 2, 10, QLatin1Char('0'));
        Produit(cip, c.boite);
        // Columns start again at 1 in each case, so codes such as A0101 come back. Without this,
        // the chute meant to be undescribed would find the description an earlier case left.
        Execute("DELETE FROM ULX_DescGoulottes");
        // The column follows the place in the case's list and also serves as ORDRE unless the case
        // sets one. In the ORDRE case, C is listed first but ranked 2, so it is walked last and
        // its face 1 wins over A's face 2.
        int colonne = 0;
        for (const Goulotte& g : c.goulottes)
            Chute(cip, ++colonne, g);

        EXPECT_EQ(Calcul(cip), c.attendu);
        // A failed call also returns kDepart, so without this check the cases expecting nothing
        // would pass on an error.
        EXPECT_TRUE(places.DerniereErreur.ok());
    }
    // This CIP has no row in PRODUITS, unlike the cases above whose product exists but is absent,
    // not to be loaded or without a chute.
    EXPECT_EQ(Calcul(QStringLiteral("inconnu")), kDepart);
}

// Box handling asks through the Station for the free places and the face alone.
TEST_F(PlacesAutomateTest, StationHookGivesThePlacesAndTheFace)
{
    Produit("P1", {});
    Chute("P1", 1, {.meuble = "C"});
    qint32 face = 0;
    EXPECT_EQ(s().CalculPlacesDispoAutomate("P1", face), 0); // not wired yet: no place
    BranchePlacesAutomate(s());
    EXPECT_EQ(s().CalculPlacesDispoAutomate("P1", face), 5);
    EXPECT_EQ(face, 1);
}

// A window that stays responsive: buttons and timers run between two chutes of the walk.
TEST_F(PlacesAutomateTest, WindowEventsRunAfterEachChute)
{
    Produit("P1", {});
    // The middle chute stands in station 2's cabinet, so the walk includes one that offers no
    // place: 5 + 0 + 5 = 10.
    for (int colonne = 1; colonne <= 3; ++colonne)
        Chute("P1", colonne, {.meuble = colonne == 2 ? "B" : "A"});
    bool clic = false;
    ApresEvenements(3, [&clic] { clic = true; });
    EXPECT_EQ(Calcul("P1").places, 10);
    EXPECT_TRUE(clic);
}

// A failing statement half way through the chutes gives nothing that could pass for a figure,
// and the hook and the list say so in the message zone.
TEST_F(PlacesAutomateTest, FailingStatementGivesNoFigureAndIsReported)
{
    Produit("P1", {}, "ASPIRINE");
    // Station 2's chute comes first and would by itself count as stock 3 and capacity 8. Such
    // partial sums must not reach the caller when the walk fails.
    Chute("P1", 1, {.meuble = "B"});
    Chute("P1", 2, {});
    // Puts one box on this station's shelves, so that the list below has a product whose places it
    // must ask for.
    Insere(QStringLiteral("ULX_ListeProduits"), {{"Cip", "P1"}, {"Libelle", "ASPIRINE"}, {"CodeChargeur", 1}, {"Zone", "E"}});
    // Renaming the table makes the statement that reads it fail with a real database error, while
    // the product and its chutes can still be read.
    Execute("ALTER TABLE ULX_DescGoulottes RENAME TO ULX_DescGoulottes_ailleurs");

    EXPECT_EQ(Calcul("P1"), kDepart);
    EXPECT_EQ(places.DerniereErreur.number, platform::DbTableNotFound);

    BranchePlacesAutomate(s());
    // Starts away from 0 to show that the hook resets the face on failure and does not leave the
    // caller's old value.
    qint32 face = 9;
    EXPECT_EQ(s().CalculPlacesDispoAutomate("P1", face), 0);
    EXPECT_EQ(face, 0);
    EXPECT_TRUE(t.op.zone.contains(" Erreur d'execution dans: CalculPlacesDispoAutomate")) << t.op.zone.toStdString();

    t.op.zone.clear();
    // A failed list must leave the previous text in place and not be shown, so the operator never
    // sees a half-built one; the closing message must be missing too.
    t.op.liste = "liste précédente";
    places.ListeReassortPossible(false);
    EXPECT_EQ(places.DerniereErreur.number, platform::DbTableNotFound);
    EXPECT_EQ(t.op.liste, "liste précédente");
    EXPECT_EQ(t.op.listeAffichee, 0);
    EXPECT_TRUE(t.op.zone.contains(" Erreur d'execution dans: ListeReassortPossible")) << t.op.zone.toStdString();
    EXPECT_FALSE(t.op.zone.contains(" fin préparation liste"));
}

// Adds five products that each meet a different rule of the restocking list. Both tests below read
// the same stock and differ only in whether products without room are listed.
class ListeReassortTest : public PlacesAutomateTest {
protected:
    void SetUp() override
    {
        // GoogleTest calls only the most derived SetUp, so the cabinets exist only if this one is
        // called, and they must be there before the chutes.
        PlacesAutomateTest::SetUp();
        // Inserted out of label order. Free places 5 on face 2 (stock 3), 3 boxes on the shelves.
        Produit("3400935", {}, "ASPIRINE");
        Chute("3400935", 1, {});
        Boites("3400935", "ASPIRINE", 3);
        // Only another station's chute: no valid chute.
        Produit("3400930000013", {}, "CODOLIPRANE");
        Chute("3400930000013", 2, {.meuble = "B"});
        Boites("3400930000013", "CODOLIPRANE", 1);
        // A full chute: -1 free on face 1, stock 9.
        Produit("3400930000012", {}, "BETADINE");
        Chute("3400930000012", 3, {.meuble = "C", .stock = 9});
        Boites("3400930000012", "BETADINE", 2);
        // Not in the machine.
        Produit("3400930000014", {}, "DOLIPRANE");
        Boites("3400930000014", "DOLIPRANE", 4);
        // Free places, but no box on this station's shelves.
        Produit("3400930000015", {}, "EFFERALGAN");
        Chute("3400930000015", 4, {});
        // Each of the two rows misses one condition: the first is at this station but in zone T,
        // the second in zone E but at station 2. A shelf box counts only with CodeChargeur 1 and
        // zone E together.
        Insere(QStringLiteral("ULX_ListeProduits"),
               {{"Cip", "3400930000015"}, {"Libelle", "EFFERALGAN"}, {"CodeChargeur", 1}, {"Zone", "T"}});
        Insere(QStringLiteral("ULX_ListeProduits"),
               {{"Cip", "3400930000015"}, {"Libelle", "EFFERALGAN"}, {"CodeChargeur", 2}, {"Zone", "E"}});
    }
    // One row is one box, so the quantity in the list is the number of rows inserted here.
    void Boites(const QString& cip, const QString& libelle, int n)
    {
        for (int i = 0; i < n; ++i)
            Insere(QStringLiteral("ULX_ListeProduits"),
                   {{"Cip", cip}, {"Libelle", libelle}, {"CodeChargeur", 1}, {"Zone", "E"}});
    }
};

// Lines come in label order, which neither the insertion order nor the CIP order would give:
// ASPIRINE has the highest CIP and comes first. DOLIPRANE has no chute and EFFERALGAN no box here,
// so neither is listed in either mode.
TEST_F(ListeReassortTest, ListsTheShelfProductsWithTheirFreePlaces)
{
    const QString entete = "cip           Libelle                           Qetag  placeDispo Face StBrelith";
    const QString tirets(75, QLatin1Char('-'));
    const QString aspirine = "3400935      ! ASPIRINE                       !      3 !      5 ! 2 !   3 !";
    struct Cas {
        bool seulementAvecPlace;
        QStringList lignes;
    };
    // With the filter on, only ASPIRINE has room. With it off, BETADINE shows its -1 as it is, and
    // CODOLIPRANE, which has a chute but no valid one, ends after the shelf quantity with no
    // places, face or stock.
    const Cas cas[] = {
        {true, {entete, tirets, aspirine, ""}},
        {false,
         {entete, tirets, aspirine, "3400930000012! BETADINE                       !      2 !     -1 ! 1 !   9 !",
          "3400930000013! CODOLIPRANE                    !      1 !", ""}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.seulementAvecPlace);
        // Cleared for each case, because the messages and the display count of the first run would
        // otherwise add to those of the second.
        t.op.zone.clear();
        t.op.liste = "liste précédente";
        t.op.listeAffichee = 0;
        places.ListeReassortPossible(c.seulementAvecPlace);
        EXPECT_EQ(LignesListe(), c.lignes);
        EXPECT_EQ(entete.size(), 80);
        EXPECT_EQ(t.op.listeAffichee, 1);
        EXPECT_EQ(LignesZone(),
                  (QStringList{"  <t> prépare liste des produits pouvant etre rechargés dans l'automate",
                               "  <t> fin préparation liste"}));
    }
}

TEST_F(ListeReassortTest, ButtonAsksWhetherOnlyProductsWithRoomAreListedNoByDefault)
{
    s().Traduction().InitMessages();
    struct Cas {
        MsgAnswer reponse;
        int lignes;
    };
    // The line counts are those of the test above, including the heading, the dashes and the empty
    // last entry: one product makes 4, three make 6.
    for (const Cas& c : {Cas{MsgAnswer::Yes, 4}, Cas{MsgAnswer::No, 6}}) {
        t.op.prompts.clear();
        // The answer has to be queued before the click, since the handler asks its question during
        // the call.
        t.op.boxAnswers << c.reponse;
        places.Bt_ListeReassortPossibleVersAutomate_Click();
        ASSERT_EQ(t.op.prompts.size(), 1);
        const ScriptedOperator::Prompt& p = t.op.prompts.front();
        EXPECT_EQ(p.text, "Voulez-vous afficher que les produits avec de la place disponible dans l'BRELITH ?");
        EXPECT_EQ(p.buttons, MsgButtons::YesNo);
        // Turns the default button's position into the answer it gives, so the check holds for
        // what a plain Enter would choose.
        EXPECT_EQ(ButtonAnswer(p.buttons, p.defaultButton), MsgAnswer::No);
        EXPECT_EQ(LignesListe().size(), c.lignes);
    }
    EXPECT_EQ(t.op.unanswered, 0);
}

} // namespace

// The free places keep their statements; a base closed and opened again is served all the same.
TEST_F(PlacesAutomateTest, KeptStatementsServeTheBaseOpenedAgain)
{
    Produit("P1", {});
    Chute("P1", 1, {.meuble = "C"});
    EXPECT_EQ(Calcul("P1").places, 5);
    // The places object has already run its statements on this connection and lives on across the
    // close, so its next call must work on the reopened base.
    db().close();
    ASSERT_TRUE(db().open(t.databasePath).ok());
    // Added after reopening, so 5 + 5 = 10 shows that the second call reads the base as it is now
    // and still finds the chute stored before the close.
    Chute("P1", 2, {.meuble = "C"});
    EXPECT_EQ(Calcul("P1").places, 10);
    EXPECT_TRUE(places.DerniereErreur.ok());
}

} // namespace places_automate_test
