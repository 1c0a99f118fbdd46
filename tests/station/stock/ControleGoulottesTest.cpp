/*
 * Tests the report on chutes too small for their product and on product positions that have no
 * known chute. Both parts cover a range of trays and a cabinet face; depending on the command, the
 * run also sets or clears the products' permission to be loaded. The fixture spreads products over
 * two dispensing cabinets so that each rule has its own case. Tests compare the list line by line
 * and read the flag back from the product table.
 */
#include "station/stock/ControleGoulottes.h"
#include "tests/support/StockFixture.h"

namespace controle_goulottes_test {

namespace {

class ControleGoulottesTest : public StockTest {
protected:
    ControleGoulottes controle{s()};

    void SetUp() override
    {
        // A and B differ by face, for the face filter. E is a cabinet of another type.
        Insere("ULX_DescMeubles", {{"NomMeuble", "A"}, {"typeMeuble", "A"}, {"Face", 1}, {"CodeChargeur", 1}});
        Insere("ULX_DescMeubles", {{"NomMeuble", "B"}, {"typeMeuble", "A"}, {"Face", 2}, {"CodeChargeur", 1}});
        Insere("ULX_DescMeubles", {{"NomMeuble", "E"}, {"typeMeuble", "E"}, {"Face", 1}, {"CodeChargeur", 1}});
        // B02 is left out although chute B0201 exists below: a position on a tray missing here is
        // not reported as unrecognised.
        for (const char* plateau : {"A01", "B01", "B03", "B04", "E01"})
            Insere("ULX_DescPlateaux", {{"CodePlateau", plateau}});
        // Each chute is 60 wide and 80 high. A box needs 4 mm to spare in width, so 56 is the
        // widest that fits; in height it may fill the full 80.
        for (const char* code : {"A0101", "B0101", "B0102", "B0103", "B0201", "B0301", "B0401", "E0101"})
            Insere("ULX_DescGoulottes", {{"CodeGoulotte", code}, {"Largeur", 60}, {"Hauteur", 80}});

        Produit("P57", 57, 70, "B0101");   // 1 mm too wide
        Produit("P56", 56, 70, "B0102");   // fits
        Produit("PSH", 56, {}, "B0103");   // height never measured
        // Far too big, yet it gives no size fault because the product is not present. Its position
        // still counts in the second part of the report.
        Produit("PAB", 90, 90, "B0301", false, false); // not present
        Produit("P90", 90, 70, "A0101");
        // The product has a second position, on the other face. Both lie outside the range B01 to
        // B03 used by most tests.
        Position("P90", "B0401");
        Produit("PX", 56, 70, "B0105");    // no chute learned there
        Position("PX", "B0205");           // tray B02 unknown
        // The flags start down, so one found up was raised by the command; tests of clearing raise
        // them first.
        Execute("UPDATE PRODUITS SET aCharger = 0");
    }

    void Produit(const QString& cip, const QVariant& largeur, const QVariant& hauteur, const QString& position,
                 bool present = true, bool aCharger = false)
    {
        Insere("PRODUITS", {{"CIP", cip}, {"LIBELLE", "LIB " + cip}, {"LargBoite", largeur}, {"HautBoite", hauteur},
                            {"PRESENT", present ? 1 : 0}, {"aCharger", aCharger ? 1 : 0}});
        Position(cip, position);
    }
    void Position(const QString& cip, const QString& posit)
    {
        // Splits a chute code as the position table stores it: B0105 becomes cabinet B, rail 1,
        // column 5, without leading zeros.
        Insere("posauto", {{"CIP", cip}, {"Meuble", posit.left(1)}, {"Rail", posit.mid(1, 2).toInt()},
                           {"Colonne", posit.mid(3, 2).toInt()}});
    }
    static QString Debut(const QString& code, const QString& cip)
    {
        // The fixed columns that start a line: code on 5 characters, product code on 13, label on
        // 30, with a space between them.
        return (code + "     ").left(5) + ' ' + (cip + QString(13, ' ')).left(13) + ' ' +
               ("LIB " + cip + QString(30, ' ')).left(30);
    }
    // What follows the label on a fault line: the flag and the two defaults.
    static QString Defauts(const QString& hauteur, const QString& largeur, bool aCharger = false)
    {
        // Each value is the excess in mm, blank when that side fits, and dashes when the size is
        // not known.
        return QString("    ") + (aCharger ? 'X' : ' ') + "      " + hauteur.rightJustified(9) + "  " +
               largeur.rightJustified(9);
    }
    static QString NonReconnue(bool aCharger = false)
    {
        // Has the same flag column as a size fault, then a text in place of the two values.
        return QString("    ") + (aCharger ? 'X' : ' ') + "      " + " goul. non reconnue ULMIX";
    }
    bool ACharger(const QString& cip)
    {
        return Valeur("SELECT aCharger FROM PRODUITS WHERE CIP = ?", {cip}).toInt() != 0;
    }
};

TEST_F(ControleGoulottesTest, ListsChutesTooSmallForTheirProductAndPositionsWithoutChute)
{
    // The range is given in lower case and printed as typed, yet it finds the upper-case chutes.
    controle.ControleTailleGoulottes("ListeDefautDim", "b01", "b03", "*");

    const QStringList liste = LignesListe();
    EXPECT_TRUE(liste[0].startsWith("liste des goulottes trop petites pour les produits le "));
    // The first total has 3 chutes: B0101 to B0103, as PAB is not present. The second has 5
    // positions: those three, B0105 and PAB's B0301. PX's B0205 is not among them, its tray being
    // unknown.
    EXPECT_EQ(liste.mid(1),
              (QStringList{"filtre: b01-b03  face: *   cde=ListeDefautDim",
                           "goul: cip:          libelle:                       Acharger DefHauteur DefLargeur",
                           Debut("B0101", "P57") + Defauts("", "1"),
                           Debut("B0103", "PSH") + Defauts("-----", ""),
                           "2 goul en défaut sur 3 goul avec produit", QString(50, '-'),
                           Debut("B0105", "PX") + NonReconnue(),
                           "1 goul non reconnue(s) sur 5 goul. avec produit (et plateau ULMIX existe)", ""}));
    EXPECT_EQ(t.op.listeAffichee, 1);
    // One dot per chute read, and per position in range; the tray when it changes.
    EXPECT_EQ(t.op.zone, "  ..B01...B02.B03..B01....B02.B03fin de recherche\r\n");
    // With this command the run only reports: no flag is raised, not even for P56, which fits.
    for (const char* cip : {"P57", "P56", "PSH", "PX"})
        EXPECT_FALSE(ACharger(cip)) << cip;
}

TEST_F(ControleGoulottesTest, ChuteFindsItsProductWhateverTheCaseOfItsCabinetLetter)
{
    // The chute code keeps its capital B, so the match between the two tables has to ignore case.
    Execute("UPDATE posauto SET Meuble = 'b' WHERE CIP = 'P57'");
    controle.ControleTailleGoulottes("ListeDefautDim", "b01", "b01", "*");
    EXPECT_TRUE(LignesListe().contains(Debut("B0101", "P57") + Defauts("", "1"))) << LignesListe().join('|').toStdString();
}

TEST_F(ControleGoulottesTest, BoxFitsWithFourMillimetresInWidthAndTheChutesHeight)
{
    struct Cas {
        QVariant largeur, hauteur;
        const char* defauts; // nullptr: the box fits
        const char* defautLargeur;
    };
    // Width excess is the box width plus 4 less 60, height excess the box height less 80: a box of
    // 70 x 90 gives 14 and 10. A width of 0 is treated like an empty one, as not measured.
    const Cas cas[] = {
        {56, 80, nullptr, nullptr}, {57, 80, "", "1"},     {56, 81, "1", ""},
        {70, 90, "10", "14"},       {0, 70, "", "-----"}, {QVariant(), QVariant(), "-----", "-----"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.largeur.toString().toStdString() + " x " + c.hauteur.toString().toStdString());
        ASSERT_TRUE(db().exec("UPDATE PRODUITS SET LargBoite = ?, HautBoite = ? WHERE CIP = 'P57'",
                              {c.largeur, c.hauteur}).ok());
        // Face 2 is that of cabinet B, so the filter keeps the chute. Each run starts a new list,
        // so at most one line for this product is found.
        controle.ControleTailleGoulottes("", "B01", "B01", "2");
        const QStringList lignes = LignesListe().filter(Debut("B0101", "P57"));
        if (!c.defauts)
            EXPECT_TRUE(lignes.isEmpty());
        else
            EXPECT_EQ(lignes, QStringList{Debut("B0101", "P57") + Defauts(c.defauts, c.defautLargeur)});
    }
}

TEST_F(ControleGoulottesTest, ForceToLoadValidatesOnlyFittingProducts)
{
    // The command is recognised in mixed case here and in capitals further down.
    controle.ControleTailleGoulottes("forceProdACharger", "B01", "B03", "*");
    EXPECT_TRUE(ACharger("P56"));
    EXPECT_FALSE(ACharger("P57"));
    // An unmeasured height counts as a fault, so the product is not validated.
    EXPECT_FALSE(ACharger("PSH"));
    EXPECT_TRUE(LignesListe().contains(Debut("B0102", "P56") + "  valider"));
    // The filter would also catch "dévalider", so a size of 1 shows that nothing was withdrawn
    // either.
    EXPECT_EQ(LignesListe().filter("valider").size(), 1);

    // Already allowed: nothing to validate again.
    controle.ControleTailleGoulottes("FORCEPRODACHARGER", "B01", "B03", "*");
    EXPECT_TRUE(LignesListe().filter("valider").isEmpty());
}

// Fit plays no part here: P56 fits and loses its flag like the others. PX has no chute and is
// reached through its position.
TEST_F(ControleGoulottesTest, ForceNotToLoadClearsEveryProductOfTheRange)
{
    Execute("UPDATE PRODUITS SET aCharger = 1");
    controle.ControleTailleGoulottes("FORCEPRODANEPASCHARGER", "B01", "B03", "*");

    for (const char* cip : {"P57", "P56", "PSH", "PX"})
        EXPECT_FALSE(ACharger(cip)) << cip;
    EXPECT_TRUE(ACharger("P90"));  // its chutes are out of the range
    EXPECT_TRUE(ACharger("PAB"));  // not present, and its chute is known
    const QStringList devalides = LignesListe().filter("  dévalider");
    EXPECT_EQ(devalides, (QStringList{Debut("B0101", "P57") + "  dévalider", Debut("B0102", "P56") + "  dévalider",
                                      Debut("B0103", "PSH") + "  dévalider", Debut("B0105", "PX") + "  dévalider"}));
    // The unrecognised position was listed with its flag as it was.
    EXPECT_TRUE(LignesListe().contains(Debut("B0105", "PX") + NonReconnue(true)));
}

TEST_F(ControleGoulottesTest, FaceFilterKeepsOneFaceOfCabinets)
{
    // The range takes in both positions of P90, but B0401 is on face 2. Only A0101 remains, where
    // 90 + 4 exceeds 60.
    controle.ControleTailleGoulottes("", "A01", "B04", "1");
    const QStringList liste = LignesListe();
    EXPECT_TRUE(liste.value(3).startsWith(Debut("A0101", "P90")));
    EXPECT_EQ(liste.value(4), "1 goul en défaut sur 1 goul avec produit");
    EXPECT_EQ(liste.value(6), "0 goul non reconnue(s) sur 1 goul. avec produit (et plateau ULMIX existe)");
}

// The refusal comes before the list is restarted and before the flags are touched: the old text
// and the raised flag must both survive.
TEST_F(ControleGoulottesTest, RefusedWhileAGripperFunctionRuns)
{
    s().FonctionGripperEnCours = true;
    Execute("UPDATE PRODUITS SET aCharger = 1");
    t.op.liste = "avant";
    controle.ControleTailleGoulottes("FORCEPRODANEPASCHARGER", "A01", "Z49", "*");
    EXPECT_EQ(t.op.liste, "avant");
    EXPECT_EQ(LignesZone(), QStringList{"  <t> fonction impossible à démarrer car une fonction Gripper est en cours"});
    EXPECT_TRUE(ACharger("P57"));
}

} // namespace

} // namespace controle_goulottes_test
