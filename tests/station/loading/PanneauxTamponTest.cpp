/*
 * Presses the loading panel's buttons against a seeded database and checks what each press leaves
 * behind: database rows, operator prompts, trace lines in the zone and the RetourSaisieCode
 * signal. Answers to prompts are queued before the press that consumes them, and the prompt list
 * and the signal count accumulate until a test clears or re-reads them. A button takes its product
 * either from station state (the pending list or the code being entered) or from a typed answer,
 * so the tests set or reset that state between presses. The last test checks the text of a listing
 * against literal lines.
 */
#include "station/loading/PanneauxTampon.h"

#include "platform/settings/SettingsStore.h"
#include "tests/support/ChangementTenu.h"
#include "tests/support/StockFixture.h"

#include <QSignalSpy>
#include <QTimer>

namespace panneaux_tampon_test {

namespace {

using Prompt = ScriptedOperator::Prompt;

// Station 1 with the loading zone's panels, a product of the dispensing machine (one chute)
// and a product only the robot holds.
class PanneauxTamponTest : public StockTest {
protected:
    PanneauxTamponTest()
    {
        Insere("ULX_DescMeubles", {{"NomMeuble", "A"}, {"typeMeuble", "A"}, {"CodeChargeur", 1}});
        Insere("PRODUITS", {{"CIP", kAutomate}, {"LIBELLE", "SIROP"}, {"LongBoite", 100}});
        // StockMini starts at -1 and the setting below is 4, so a press that writes the minimum is
        // distinguishable from one that writes nothing.
        Insere("posauto", {{"CIP", kAutomate}, {"Meuble", "A"}, {"Rail", 1}, {"Colonne", 1}, {"ORDRE", 1},
                           {"StockMini", -1}});
        // The start pair 0 and 5 differs in both columns from the 1 and -1 that forced storage
        // writes, so a half-made change shows.
        Insere("PRODUITS", {{"CIP", kUlmixSeul}, {"LIBELLE", "GELULES"}, {"aCharger", 0}, {"QmaxEtagereULMIX", 5}});
        EXPECT_TRUE(platform::SettingsStore::SaveSetting("VBbrecom", "GENERAL", "StockMiniReserve", "4"));
    }

    QVariant StockMini() { return Valeur("SELECT StockMini FROM posauto WHERE CIP = ?", {kAutomate}); }
    // Returns aCharger then QmaxEtagereULMIX, in that order; a null reads as 0 through toInt.
    QVariantList Chargement(const QString& cip)
    {
        return {Valeur("SELECT aCharger FROM PRODUITS WHERE CIP = ?", {cip}).toInt(),
                Valeur("SELECT QmaxEtagereULMIX FROM PRODUITS WHERE CIP = ?", {cip}).toInt()};
    }
    QString Message(int n) { return s().Traduction().Message(n); }

    static inline const QString kAutomate = QStringLiteral("3400002");
    static inline const QString kUlmixSeul = QStringLiteral("3400005");

    // Must stay declared before focus: members are built in declaration order, and the spy
    // attaches to this object.
    PanneauxTampon panneaux{s()};
    QSignalSpy focus{&panneaux, &PanneauxTampon::RetourSaisieCode};
};

TEST_F(PanneauxTamponTest, ReserveButtonsWorkOnThePendingProductOrTheOneTheOperatorNames)
{
    // Pending: no question, the product's chute gets the settings' minimum.
    s().TabAttenteTampon[1].Cip = kAutomate;
    // Argument 1 writes the minimum from the settings; argument 0, used further down, writes -1.
    panneaux.Bt_ModifGestionReserve_Click(1);
    EXPECT_TRUE(t.op.prompts.isEmpty());
    EXPECT_EQ(StockMini().toInt(), 4);
    EXPECT_EQ(focus.count(), 1);

    // Nothing pending: the operator's code is decoded (à is a 0 typed without shift).
    s().InitListeAttente();
    t.op.inputAnswers << "34000à2";
    // The typed "34000à2" becomes 3400002, the machine's product, so this press undoes the 4
    // written by the first one.
    panneaux.Bt_ModifGestionReserve_Click(0);
    ASSERT_EQ(t.op.prompts.size(), 1);
    EXPECT_EQ(t.op.prompts[0].kind, Prompt::Input);
    EXPECT_EQ(t.op.prompts[0].text, Message(48));
    EXPECT_TRUE(t.op.prompts[0].title.isEmpty());
    EXPECT_TRUE(t.op.prompts[0].defaultText.isEmpty());
    EXPECT_EQ(StockMini().toInt(), -1);
    EXPECT_EQ(focus.count(), 2);

    // Cancel: nothing more.
    t.op.inputAnswers << "";
    panneaux.Bt_ModifGestionReserve_Click(1);
    // The prompt list still holds the earlier question, hence 2: the cancelled press asked once
    // and opened no message box.
    EXPECT_EQ(t.op.prompts.size(), 2);
    EXPECT_EQ(StockMini().toInt(), -1);
    EXPECT_EQ(focus.count(), 2);

    // A product without a chute of the machine is refused with its code.
    t.op.prompts.clear();
    t.op.inputAnswers << kUlmixSeul;
    t.op.boxAnswers << MsgAnswer::Ok;
    panneaux.Bt_ModifGestionReserve_Click(1);
    // Counted from the cleared list: the question for the code, then the refusal box.
    ASSERT_EQ(t.op.prompts.size(), 2);
    EXPECT_EQ(t.op.prompts[1].kind, Prompt::Box);
    EXPECT_EQ(t.op.prompts[1].text, Message(61) + " " + kUlmixSeul);
    EXPECT_EQ(t.op.prompts[1].icon, MsgIcon::Information);
    EXPECT_EQ(t.op.prompts[1].buttons, MsgButtons::OkOnly);
    EXPECT_EQ(StockMini().toInt(), -1);
    EXPECT_EQ(t.op.unanswered, 0);
}

TEST_F(PanneauxTamponTest, ProductCardShowsThePendingProductOrTheOneTheOperatorNames)
{
    // Without a product card the button neither asks nor complains.
    panneaux.Bt_Fiche_Produit_Click();
    // LoadProduits is not set yet, and the button returns before it asks for a code.
    EXPECT_TRUE(t.op.prompts.isEmpty());

    QStringList montres;
    // Stands in for the product card: it records the code and answers "Ok" only when exactly one
    // product has it. It holds montres by reference, so the button must not be pressed once this
    // test's body has ended.
    panneaux.LoadProduits = [this, &montres](const QString& cip) {
        montres << cip;
        return Valeur("SELECT count(*) FROM PRODUITS WHERE CIP = ?", {cip}).toInt() == 1
                   ? QStringLiteral("Ok")
                   : QStringLiteral("Err: produit inconnu");
    };
    s().TabAttenteTampon[1].Cip = kUlmixSeul;
    panneaux.Bt_Fiche_Produit_Click();
    EXPECT_EQ(montres, QStringList{kUlmixSeul});
    EXPECT_TRUE(t.op.prompts.isEmpty());

    s().InitListeAttente();
    // One answer for each of the two presses below: the empty one cancels, the second is a code no
    // product has.
    t.op.inputAnswers << "" << "3400009";
    t.op.boxAnswers << MsgAnswer::Ok;
    panneaux.Bt_Fiche_Produit_Click(); // cancelled
    panneaux.Bt_Fiche_Produit_Click();
    // The cancelled press never reached the card, so only the unknown code was added.
    EXPECT_EQ(montres, QStringList({kUlmixSeul, "3400009"}));
    ASSERT_EQ(t.op.prompts.size(), 3);
    EXPECT_EQ(t.op.prompts[0].text, Message(54));
    EXPECT_EQ(t.op.prompts[1].text, Message(54));
    EXPECT_EQ(t.op.prompts[2].text, Message(62) + " 3400009");
    EXPECT_EQ(t.op.prompts[2].icon, MsgIcon::Information);
    EXPECT_EQ(t.op.unanswered, 0);
    // Unlike the reserve buttons, this one never emits RetourSaisieCode here, whether the card
    // opens, is refused or is cancelled.
    EXPECT_EQ(focus.count(), 0);
}

TEST_F(PanneauxTamponTest, ForcedStorageLetsTheProductBeingEnteredBeLoaded)
{
    const QVariantList avant = Chargement(kUlmixSeul);
    panneaux.Bt_ForceRgtProduit_Click(); // no product being entered
    EXPECT_EQ(Chargement(kUlmixSeul), avant);

    // An unknown code, then one with an apostrophe, which would end a quoted SQL literal early.
    // Neither may add a product or alter an existing one.
    for (const char* absent : {"3400009", "34'00"}) {
        s().CodeProduitEnCours = absent;
        panneaux.Bt_ForceRgtProduit_Click();
    }
    EXPECT_EQ(Valeur("SELECT count(*) FROM PRODUITS").toInt(), 2);
    EXPECT_EQ(Chargement(kUlmixSeul), avant);

    s().CodeProduitEnCours = kUlmixSeul;
    panneaux.Bt_ForceRgtProduit_Click();
    EXPECT_EQ(Chargement(kUlmixSeul), QVariantList({1, -1}));
    // One signal per press, 1 + 2 + 1, including the three that changed nothing.
    EXPECT_EQ(focus.count(), 4);
    EXPECT_TRUE(t.op.zone.isEmpty());
    EXPECT_TRUE(t.op.prompts.isEmpty());
}

// The forced-storage key pressed while the station's base waits 3 s for another station's hold
// of a chute's row (on a file, of the base) in a transaction of its own: the key's change is
// never reported made and then undone with the waiting transaction's slices. It is refused, the
// operator reading why, and the waiting transaction goes through.
TEST_F(PanneauxTamponTest, ForcedStorageDuringAWaitForAnotherStationIsNeverUndone)
{
    const QVariantList avant = Chargement(kUlmixSeul);
    s().CodeProduitEnCours = kUlmixSeul;
    // Setting StockMini to itself holds the row without changing a value that the checks read.
    ChangementTenu autre(t.databasePath, QStringLiteral("UPDATE posauto SET StockMini = StockMini WHERE CIP = ?"),
                         {kAutomate}, 3000);
    ASSERT_TRUE(autre.Tenu());
    // A zero timer fires only when events are processed, so the press is queued here and does not
    // run before the transaction below is started.
    QTimer::singleShot(0, &panneaux, [this] { panneaux.Bt_ForceRgtProduit_Click(); });
    platform::DbError e;
    {
        platform::Transaction reglement(db());
        e = reglement.beginError();
        // Each step runs only if the one before succeeded, so e keeps the first error and a failed
        // update is never committed.
        if (e.ok())
            e = db().exec(QStringLiteral("UPDATE posauto SET Stock = 2 WHERE CIP = ?"), {kAutomate});
        if (e.ok())
            e = reglement.commit();
    }
    EXPECT_EQ(autre.Fin(), QString());
    EXPECT_TRUE(e.ok()) << e.text.toStdString();
    EXPECT_EQ(Valeur("SELECT Stock FROM posauto WHERE CIP = ?", {kAutomate}).toInt(), 2);
    EXPECT_EQ(focus.count(), 1);
    // Two outcomes pass: the pair 1 and -1 is still there after the commit, or the pair is
    // untouched at 0 and 5 and the zone says why. A mix such as 1 and 5 fails.
    if (Chargement(kUlmixSeul) != QVariantList({1, -1})) {
        EXPECT_EQ(Chargement(kUlmixSeul), avant);
        EXPECT_TRUE(t.op.zone.contains(QStringLiteral("Bt_ForceRgtProduit_Click"))) << t.op.zone.toStdString();
        EXPECT_TRUE(t.op.zone.contains(QStringLiteral("modification non faite pendant l'attente de ")))
            << t.op.zone.toStdString();
    }
}

// Rows are grouped by chute width and tray, sorted by width and then by tray order. The width
// shown is the chute's less 5 mm (60 gives 55), and the height is the lowest in the group: T01 has
// 120 and 80, so 80.
TEST_F(PanneauxTamponTest, TrayListingFollowsTheOrderInWhichTheIntakeTakesTheChutes)
{
    Insere("ULX_DescMeubles", {{"NomMeuble", "T"}, {"typeMeuble", "T"}, {"CodeChargeur", 1}});
    Insere("ULX_DescMeubles", {{"NomMeuble", "U"}, {"typeMeuble", "T"}, {"CodeChargeur", 2}});
    Insere("ULX_DescMeubles", {{"NomMeuble", "E"}, {"typeMeuble", "E"}, {"CodeChargeur", 1}});
    struct Plateau {
        const char* code;
        QVariant ordre, type;
    };
    // T03 has neither order nor type: it comes first, with blank fields. T04's 10 must follow
    // T01's 2, which a text sort would reverse. U01 and E01 have order 0, so they would show up
    // early if another loader's or another type's trays were let in.
    for (const Plateau& p : {Plateau{"T01", 2, "T07"}, Plateau{"T02", 1, "T11"}, Plateau{"T03", {}, {}},
                             Plateau{"T04", 10, "T15"}, Plateau{"U01", 0, "T07"}, Plateau{"E01", 0, "T07"}})
        Insere("ULX_DescPlateaux", {{"CodePlateau", p.code}, {"OrdrePlateau", p.ordre}, {"TypeEtagere", p.type}});
    struct Goulotte {
        const char* code;
        int largeur, hauteur;
    };
    // T0403's height of 1 would pull T04's maximum down from 60 to 1 if it were counted.
    for (const Goulotte& g : {
             Goulotte{"T0102", 60, 120}, Goulotte{"T0101", 60, 80}, Goulotte{"T0201", 60, 95},
             Goulotte{"T0202", 60, 70}, Goulotte{"T0301", 60, 1200}, Goulotte{"T0401", 60, 60},
             Goulotte{"T0402", 0, 60},  // no width
             Goulotte{"T0403", 60, 1},  // no height
             Goulotte{"T0501", 60, 60}, // no tray
             Goulotte{"U0101", 60, 60}, Goulotte{"E0101", 60, 60}, Goulotte{"T-EJEC-01", 60, 60}})
        Insere("ULX_DescGoulottes", {{"CodeGoulotte", g.code}, {"Largeur", g.largeur}, {"Hauteur", g.hauteur}});
    // Boxes lying in a chute add rows, not trays.
    for (int i = 0; i < 2; ++i)
        Insere("ULX_ListeProduits", {{"Cip", kAutomate}, {"Lieu", "T0101"}, {"Zone", "T"}, {"CodeChargeur", 1}});

    // Heights are padded to three characters but not cut, so 1200 simply makes its line longer.
    const QStringList uneLargeur = {
        "  <t> Ordre d'utilisation des Etagères de la zone de chargement",
        "   1  Etagère: T03    type:     Largeur boite max:  55 mm    Priorité:          Hauteur max: 1200 mm",
        "   2  Etagère: T02    type: T11    Largeur boite max:  55 mm    Priorité: 1        Hauteur max:  70 mm",
        "   3  Etagère: T01    type: T07    Largeur boite max:  55 mm    Priorité: 2        Hauteur max:  80 mm",
        "   4  Etagère: T04    type: T15    Largeur boite max:  55 mm    Priorité: 10       Hauteur max:  60 mm",
    };
    panneaux.AfficheOrdreEtageresTampon();
    EXPECT_EQ(LignesZone(), uneLargeur);

    // A wider chute lists its tray once more, after the narrower runs.
    Insere("ULX_DescGoulottes", {{"CodeGoulotte", "T0203"}, {"Largeur", 110}, {"Hauteur", 150}});
    t.op.zone.clear();
    panneaux.AfficheOrdreEtageresTampon();
    // T02 now has two lines: the new chute's 150 mm stays in its own width group and leaves the 70
    // mm of the narrow one unchanged.
    EXPECT_EQ(LignesZone(), uneLargeur + QStringList{"   5  Etagère: T02    type: T11    Largeur boite max: 105 mm    "
                                                     "Priorité: 1        Hauteur max: 150 mm"});
    EXPECT_TRUE(t.op.prompts.isEmpty());
}

} // namespace

} // namespace panneaux_tampon_test
