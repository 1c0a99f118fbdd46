/*
 * Tests the rules a cabinet definition has to meet: type, first tray, depth, face, corner
 * positions, and agreement with the depth held in a second table. The tests start from a cabinet
 * that breaks no rule, change some columns or the XZ limits, and compare the lines written to the
 * message zone. A broken rule gives a line and leaves the error state clear, so the helper that
 * runs the check also asserts that no database error occurred.
 */
#include "station/stock/ControleMeubles.h"
#include "tests/support/StockFixture.h"

namespace controle_meubles_test {

namespace {

const QString kP = QStringLiteral("<t> Erreur définition meuble: B");

// A face 1 cabinet that breaks no rule, with the XZ limits below.
QVariantMap MeubleSain()
{
    // Type T keeps the cabinet out of the depth comparison, which concerns type A. The left and
    // right corners are 1035 apart and the two left corners aligned, which satisfies the width and
    // alignment rules.
    return {{"NomMeuble", "B"},  {"typeMeuble", "T"}, {"CodeChargeur", 1}, {"numpremierplateautrouve", 1},
            {"profondeur", 400}, {"Face", 1},         {"Xhautg", 1000},    {"Xhautd", 2035},
            {"Xbasg", 1000},     {"Xbasd", 2035},     {"Zhautg", 2000},    {"Zhautd", 2000},
            {"Zbasg", 200},      {"Zbasd", 200}};
}

class ControleMeublesTest : public StockTest {
protected:
    ControleMeubles controle{s()};

    // The limits are wide of the sound cabinet's corners, so a case has to move a corner or a
    // limit on purpose to break them.
    void SetUp() override
    {
        ParamDeplXZ& xz = s().Params().ParamXZ;
        xz.XpositionMin = 100;
        xz.XpositionMAX = 5000;
        xz.ZpositionMin = 100;
        xz.ZpositionMAX = 3000;
    }
    QStringList Controle(const QString& meuble)
    {
        // The zone gathers messages, so it is emptied to keep only the lines of this call.
        t.op.zone.clear();
        controle.ControleDefinitionMeubles(meuble);
        EXPECT_TRUE(controle.DerniereErreur.ok()) << controle.DerniereErreur.text.toStdString();
        // Lines under the empty tag, without its column.
        QStringList lignes = LignesZone();
        // Drops the blanks left by the empty tag, so the expected lines can start at the message
        // itself.
        for (QString& l : lignes)
            l = l.trimmed();
        return lignes;
    }
};

} // namespace

TEST_F(ControleMeublesTest, EachBrokenRuleWritesItsLine)
{
    const QString x1 = kP + " -> défaut valeur X pour une face type '1' (<min, >Max, D>G, =0)";
    const QString x2 = kP + " -> défaut valeur X pour une face type '2' (<min, >Max, D<G, =0)";
    const QString z = kP + " -> défaut valeur Z (D, G, <min, >Max, =0)";
    struct Cas {
        const char* quoi;
        // Columns laid over the sound cabinet. An empty QVariant stores NULL, which is not the
        // same as 0: a depth of 0 is a fault, an empty one is not.
        QVariantMap changes;
        QStringList lignes;
    };
    // The numeric rules are tried on both sides of their bounds: first tray 1 to 49, depth 51 to
    // 1499, top width up to 1040. For the left corners 15 apart passes and 16 fails; the right
    // bottom corner moves along (2051 - 1016 = 1035) so that the width rule stays quiet. The width
    // is compared without its sign, since corners set for face 1 on a face 2 cabinet give the X
    // line alone.
    const Cas cas[] = {
        {"sound cabinet", {}, {}},
        {"unknown type", {{"typeMeuble", "X"}}, {kP + " -> défaut de type"}},
        {"empty type", {{"typeMeuble", ""}}, {}},
        {"no type", {{"typeMeuble", QVariant()}}, {}},
        {"first tray 1", {{"numpremierplateautrouve", 1}}, {}},
        {"first tray 49", {{"numpremierplateautrouve", 49}}, {}},
        {"first tray 0", {{"numpremierplateautrouve", 0}}, {kP + " -> défaut n° premier plateau trouvé"}},
        {"first tray 50", {{"numpremierplateautrouve", 50}}, {kP + " -> défaut n° premier plateau trouvé"}},
        {"depth 51", {{"profondeur", 51}}, {}},
        {"depth 1499", {{"profondeur", 1499}}, {}},
        {"depth 50", {{"profondeur", 50}}, {kP + " -> défaut profondeur"}},
        {"depth 1500", {{"profondeur", 1500}}, {kP + " -> défaut profondeur"}},
        // An unknown face is checked as a face 2, which this cabinet's corners are not.
        {"face 3", {{"Face", 3}}, {kP + " -> défaut face", x2}},
        {"face 2 corners on a face 2",
         {{"Face", 2}, {"Xhautg", 2035}, {"Xhautd", 1000}, {"Xbasg", 2035}, {"Xbasd", 1000}},
         {}},
        {"face 1 corners on a face 2", {{"Face", 2}}, {x2}},
        {"right of the left at the top", {{"Xhautg", 2036}, {"Xhautd", 2035}, {"Xbasg", 2036}, {"Xbasd", 2035}},
         {x1, "<t> Erreur posX (diff Haut D/G) meuble: B", "<t> Erreur posX (diff bas D/G) meuble: B"}},
        {"a corner at 0", {{"Xbasd", 0}}, {x1, "<t> Erreur posX (diff bas D/G) meuble: B"}},
        {"top width 1040", {{"Xhautd", 2040}}, {}},
        {"top width 1041", {{"Xhautd", 2041}}, {"<t> Erreur posX (diff Haut D/G) meuble: B"}},
        {"bottom width 1029", {{"Xbasd", 2029}}, {"<t> Erreur posX (diff bas D/G) meuble: B"}},
        {"left corners 15 apart", {{"Xbasg", 1015}, {"Xbasd", 2050}}, {}},
        {"left corners 16 apart", {{"Xbasg", 1016}, {"Xbasd", 2051}},
         {"<t> Erreur posX (diff haut/bas G) meuble: B  diff=16mm"}},
        {"top below bottom on the left", {{"Zhautg", 150}}, {z}},
        {"a Z at 0", {{"Zbasd", 0}}, {z}},
        {"top above the Z limit", {{"Zhautd", 3001}}, {z}},
        {"bottom below the Z limit", {{"Zbasg", 99}}, {z}},
        // An empty value breaks nothing by itself.
        {"no corners, face or depth",
         {{"Face", QVariant()}, {"profondeur", QVariant()}, {"numpremierplateautrouve", QVariant()},
          {"Xhautd", QVariant()}, {"Xbasg", QVariant()}, {"Zbasg", QVariant()}, {"Zhautd", QVariant()}},
         {}},
        // Several rules broken: one line each, in the rules' order.
        {"everything wrong",
         {{"typeMeuble", "X"}, {"numpremierplateautrouve", 0}, {"profondeur", 0}, {"Face", 0}, {"Zbasg", 0}},
         {kP + " -> défaut de type", kP + " -> défaut n° premier plateau trouvé", kP + " -> défaut profondeur",
          kP + " -> défaut face", x2, z}},
    };
    for (const Cas& c : cas) {
        // One cabinet at a time: a row kept from the previous case would add its own lines to this
        // one.
        Execute("DELETE FROM ULX_DescMeubles");
        QVariantMap meuble = MeubleSain();
        // Replaces the named columns and keeps the others sound, so the lines found come from the
        // change alone.
        meuble.insert(c.changes);
        Insere("ULX_DescMeubles", meuble);
        EXPECT_EQ(Controle("*"), c.lignes) << c.quoi;
    }
}

TEST_F(ControleMeublesTest, XLimitsOfBothFaces)
{
    const QString x1 = kP + " -> défaut valeur X pour une face type '1' (<min, >Max, D>G, =0)";
    const QString x2 = kP + " -> défaut valeur X pour une face type '2' (<min, >Max, D<G, =0)";
    Insere("ULX_DescMeubles", MeubleSain());
    // A reference to the station's own parameters: each change applies from the next check on.
    ParamDeplXZ& xz = s().Params().ParamXZ;
    // The limits sit exactly on the corners, 1000 and 2035, and are accepted. Moving either one
    // inwards by 1 mm is enough for a fault.
    xz.XpositionMin = 1000;
    xz.XpositionMAX = 2035;
    EXPECT_EQ(Controle("B"), QStringList());
    xz.XpositionMin = 1001;
    EXPECT_EQ(Controle("B"), QStringList{x1});
    xz.XpositionMin = 1000;
    xz.XpositionMAX = 2034;
    EXPECT_EQ(Controle("B"), QStringList{x1});

    // Face 2: the right corners hold the smaller X.
    Execute("UPDATE ULX_DescMeubles SET Face = 2, Xhautg = 2035, Xhautd = 1000, Xbasg = 2035, Xbasd = 1000");
    // Put back on the largest corner, so that in the last check the minimum alone is broken.
    xz.XpositionMAX = 2035;
    EXPECT_EQ(Controle("B"), QStringList());
    xz.XpositionMin = 1001;
    EXPECT_EQ(Controle("B"), QStringList{x2});
}

// For type A, the depth (400) must equal the LongGoulotteMeuble of the same cabinet in the other
// table. A missing row counts as 0 and is therefore reported too.
TEST_F(ControleMeublesTest, DispensingCabinetDepthAgainstTheSiblingsChute)
{
    QVariantMap meuble = MeubleSain();
    meuble["typeMeuble"] = "A";
    Insere("ULX_DescMeubles", meuble);
    // Missing from the sibling's table: compared with 0.
    EXPECT_EQ(Controle("*"), QStringList{kP + " -> différence de profondeur entre meuble BRELITH=0 et meuble ULMIX=400"});
    // The table name contains a space and has to stay quoted in the statements.
    Insere("\"base meubles\"", {{"MEUBLE", "B"}, {"LongGoulotteMeuble", 420}});
    EXPECT_EQ(Controle("*"),
              QStringList{kP + " -> différence de profondeur entre meuble BRELITH=420 et meuble ULMIX=400"});
    Execute("UPDATE \"base meubles\" SET LongGoulotteMeuble = 400");
    EXPECT_EQ(Controle("*"), QStringList());
    // Other kinds of cabinet are not compared.
    Execute("UPDATE ULX_DescMeubles SET typeMeuble = 'E'");
    Execute("UPDATE \"base meubles\" SET LongGoulotteMeuble = 420");
    EXPECT_EQ(Controle("*"), QStringList());
}

TEST_F(ControleMeublesTest, WhichCabinetsAreChecked)
{
    for (const char* nom : {"B", "C", "D"}) {
        QVariantMap meuble = MeubleSain();
        meuble["NomMeuble"] = nom;
        // The wrong type gives each cabinet exactly one line if it is checked, so the lines tell
        // which ones were.
        meuble["typeMeuble"] = "X";
        // Wrapped to compare the characters; two plain char pointers would be compared by address.
        if (QLatin1String(nom) == QLatin1String("D"))
            meuble["CodeChargeur"] = 2;
        Insere("ULX_DescMeubles", meuble);
    }
    const QString c = "<t> Erreur définition meuble: C -> défaut de type";
    // An empty name selects no cabinet. Only "*" stands for all those of the station.
    EXPECT_EQ(Controle(""), QStringList());
    EXPECT_EQ(Controle("*"), (QStringList{kP + " -> défaut de type", c}));
    EXPECT_EQ(Controle("C"), QStringList{c});
    EXPECT_EQ(Controle("D"), QStringList()); // another station's
}

} // namespace controle_meubles_test
