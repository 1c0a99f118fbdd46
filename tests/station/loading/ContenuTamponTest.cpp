/*
 * Inserts boxes as rows of ULX_ListeProduits, has the loading-zone list redraw, clear or cancel,
 * and reads the outcome back from the list's lines, the rows left and the message zone. The list
 * is not refreshed by an insert: a sort click, a redraw or the station hook must follow it.
 * Operator answers are queued before the click that asks for them. Place in LieuEnCoursGripper and
 * the pending batch live in the station, so tests set and clear them there.
 */
#include "station/loading/ContenuTampon.h"

#include "station/loading/LedsTampon.h"
#include "station/loading/PanneauxTampon.h"
#include "tests/support/StockFixture.h"

#include <QSignalSpy>

namespace contenu_tampon_test {

namespace {

using Prompt = ScriptedOperator::Prompt;

// Station 1's loading zone with its list; the LEDs simulated, so that each switch-off is a
// line of the message zone.
class ContenuTamponTest : public StockTest {
protected:
    ContenuTamponTest() { s().Options().SetValue("ChkSimulLedsChg", true); }

    // A box of the zone; later boxes are newer.
    void Boite(const QString& lieu, const QString& libelle = "SIROP", const QString& bl = "12",
               const QString& type = "RP", bool automate = false, qint32 station = 1)
    {
        // All boxes carry the same DateInsertion, so what makes a later box newer is its insertion
        // order. A true flag is stored as -1.
        magasin.Boite({{"Lieu", lieu}, {"Zone", "T"}, {"Cip", "3400002"}, {"Libelle", libelle}, {"NumBL", bl},
                       {"TypeLivraison", type}, {"FgAutomate", automate ? -1 : 0}, {"Face", 1},
                       {"DateInsertion", "2026-03-02 14:05:09"}, {"CodeChargeur", station}});
    }
    QStringList Lieux()
    {
        // The result of the read is dropped: a query that fails shows up as missing places, not as
        // an error. The quotes are needed because index is an SQL keyword.
        QStringList l;
        (void)db().forEachRow("SELECT Lieu FROM ULX_ListeProduits ORDER BY \"index\"", {}, [&](const QSqlRecord& r) {
            l << r.value(0).toString();
            return true;
        });
        return l;
    }
    QString Message(int n) { return s().Traduction().Message(n); }

    // Declaration order matters: contenu is built over panneaux and leds, and the spy needs
    // panneaux to exist.
    PanneauxTampon panneaux{s()};
    LedsTampon leds{s()};
    ContenuTampon contenu{s(), panneaux, leds};
    QSignalSpy focus{&panneaux, &PanneauxTampon::RetourSaisieCode};
};

TEST_F(ContenuTamponTest, EmptyZoneShowsVideAndHidesTheFrameInBothOrders)
{
    Boite("T0101", "SIROP", "12", "RP", false, 2); // another station's
    for (int tri : {0, 1}) {
        contenu.Option_Tri_Contenu_Tampon_Click(tri);
        EXPECT_EQ(contenu.Lignes(), QStringList{"---- VIDE ----"});
        EXPECT_EQ(contenu.NbBoites(), "0");
        EXPECT_FALSE(contenu.FrameVisible());
    }
    // The loop ends on 1, so the colour left is that of the place order.
    EXPECT_EQ(contenu.Couleur(), ContenuTampon::kCouleurTriLieu);
    // One signal per click gives the focus back to the code entry, even when the zone is empty.
    EXPECT_EQ(focus.count(), 2);
}

TEST_F(ContenuTamponTest, PlaceOrderGivesOneLinePerChuteWithItsFlagsAndBoxes)
{
    // Inserted before the T0101 boxes, so the expected order can only come from sorting on the
    // place.
    Boite("T0203", "GELULES");
    Boite("T0101", "UN LIBELLE DE VINGT-CINQ.", "12", "RI");
    Boite("T0101", "X", "12", "RI");
    Boite("T0101", "SIROP DE FRAISE", "13", "RP", true); // the newest gives the flags
    QSignalSpy etapes(&contenu, &ContenuTampon::NbBoitesChanged);
    contenu.Option_Tri_Contenu_Tampon_Click(ContenuTampon::kTriLieu);
    // One "X " stands for one box, hence three for T0101. L comes from type RP and A from the
    // machine flag of the newest box.
    EXPECT_EQ(contenu.Lignes(), (QStringList{"T0101 SIROP DE FRAISE      3400002       LA   X X X ",
                                             "T0203 GELULES              3400002       L    X "}));
    EXPECT_EQ(contenu.NbBoites(), "4");
    EXPECT_TRUE(contenu.FrameVisible());
    EXPECT_EQ(contenu.Couleur(), 0x80FFFFu);
    EXPECT_GE(etapes.count(), 6); // "--", "**", "//", "/1", "*1", "/2", then the count

    // A 25-character label is cut to 20.
    Execute("DELETE FROM ULX_ListeProduits WHERE Libelle <> 'UN LIBELLE DE VINGT-CINQ.'");
    // The rows were deleted behind the model's back; this redraws in the order chosen earlier. The
    // RI box that remains has neither L nor A.
    contenu.AfficheContenuTampon();
    EXPECT_EQ(contenu.Lignes(), QStringList{"T0101 UN LIBELLE DE VINGT- 3400002            X "});
}

TEST_F(ContenuTamponTest, DateOrderStartsAGroupAtEachChangeOfNoteOrMode)
{
    Boite("T0101", "SIROP", "12", "RP");
    Boite("T0102", "UN LIBELLE DE VINGT-CINQ.", "12", "RI", true);
    Boite("T0103", "SIROP", "12", "RP");
    Boite("T0104", "SIROP", "", "");
    contenu.Option_Tri_Contenu_Tampon_Click(ContenuTampon::kTriDate);
    // A box is compared with the line just above, not with the whole list: note 12 in RP gets two
    // headers because the RI box lies between. Labels are cut to 18 characters here, against 20 in
    // place order.
    EXPECT_EQ(contenu.Lignes(), (QStringList{
                                    "---- Bon n°   ----",
                                    "T0104 SIROP              3400002       02/03 14:05 F1",
                                    "---- Bon n° 12 mode reception de commande  ----",
                                    "T0103 SIROP              3400002       02/03 14:05 F1",
                                    "---- Bon n° 12 mode retour invendu/reserve ----",
                                    "T0102 UN LIBELLE DE VING 3400002       02/03 14:05 F1 A",
                                    "---- Bon n° 12 mode reception de commande  ----",
                                    "T0101 SIROP              3400002       02/03 14:05 F1",
                                }));
    // Headers are not counted: eight lines, four boxes.
    EXPECT_EQ(contenu.NbBoites(), "4");
    EXPECT_EQ(contenu.Couleur(), 0xC0FFFFu);
}

TEST_F(ContenuTamponTest, AFailedReadIsOneLineAndTheStationHookRefreshesTheList)
{
    Boite("T0101");
    BrancheContenuTampon(s(), contenu);
    contenu.Option_Tri_Contenu_Tampon_Click(ContenuTampon::kTriLieu);
    Boite("T0102");
    s().AfficheContenuTampon(); // as box handling does after putting a box into the zone
    EXPECT_EQ(contenu.NbBoites(), "2");

    // With the table gone the next read fails, and the old lines must not stay on display.
    Execute("ALTER TABLE ULX_ListeProduits RENAME TO ULX_Ailleurs");
    s().AfficheContenuTampon();
    EXPECT_TRUE(contenu.Lignes().isEmpty());
    const QStringList zone = LignesZone();
    ASSERT_FALSE(zone.isEmpty());
    EXPECT_TRUE(zone.last().startsWith("  <t> Erreur dans MAJ_List_Contenu_Tampon n° ")) << zone.last().toStdString();
    // The bracket holds the progress mark reached when the read failed, here the second one, "**".
    EXPECT_TRUE(zone.last().endsWith(" [entete=**]")) << zone.last().toStdString();
}

TEST_F(ContenuTamponTest, ClearingComparesTheFilterAndKeepsTheGrippersPlace)
{
    for (const char* lieu : {"T0101", "T0102", "T0201", "U0101", "U0102"})
        Boite(lieu);
    Boite("T0101", "SIROP", "12", "RP", false, 2); // another station's
    s().LieuEnCoursGripper = "U0102";
    // Cases run on the rows left by the one before. The filter is a prefix compared without regard
    // to case, and % and _ are plain characters: "t01" removes T0101 and T0102, "u" removes U0101
    // but spares U0102, where the gripper is.
    const struct {
        const char* reponse;
        QStringList restent;
    } cas[] = {
        {"", {"T0101", "T0102", "T0201", "U0101", "U0102", "T0101"}}, // cancelled
        {"%", {"T0101", "T0102", "T0201", "U0101", "U0102", "T0101"}},
        {"T0_", {"T0101", "T0102", "T0201", "U0101", "U0102", "T0101"}},
        {"t01", {"T0201", "U0101", "U0102", "T0101"}},
        {"u", {"T0201", "U0102", "T0101"}},
        {"*", {"U0102", "T0101"}},
    };
    for (const auto& c : cas) {
        t.op.inputAnswers << c.reponse;
        contenu.Bt_EffaceContenuTampon_Click();
        EXPECT_EQ(Lieux(), c.restent) << c.reponse;
    }
    s().LieuEnCoursGripper.clear();
    // With the gripper gone, U0102 is removed too; the box of station 2 stays whatever the filter.
    t.op.inputAnswers << "*";
    contenu.Bt_EffaceContenuTampon_Click();
    EXPECT_EQ(Lieux(), QStringList{"T0101"});
    ASSERT_EQ(t.op.prompts.size(), 7);
    EXPECT_EQ(t.op.prompts[0].text, Message(58));
    EXPECT_EQ(t.op.prompts[0].defaultText, "*");
    const QStringList zone = LignesZone();
    EXPECT_TRUE(zone.contains("T SUPPRIME PRODUITS DE LA ZONE DE CHARGEMENT (filtre=t01)"));
    EXPECT_TRUE(zone.contains("T SUPPRIME PRODUITS DE LA ZONE DE CHARGEMENT (filtre=)"));
    EXPECT_FALSE(zone.join('\n').contains("Simulation")); // no LED touched
    // Seven clicks but six signals: the cancelled prompt does not move the focus.
    EXPECT_EQ(focus.count(), 6);
}

TEST_F(ContenuTamponTest, DoubleClickDeletesTheNewestBoxOfTheChuteButNotTheGrippersNorAHeader)
{
    Boite("T0101", "ANCIENNE");
    Boite("T0101", "RECENTE");
    Boite("T0202");
    contenu.Option_Tri_Contenu_Tampon_Click(ContenuTampon::kTriDate);
    // A header holds no place, so nothing is deleted and no prompt appears, as the single prompt
    // counted below confirms.
    contenu.Lst_ContenuTampon_DblClick(contenu.Lignes().first()); // a header
    EXPECT_EQ(Lieux().size(), 3);

    s().LieuEnCoursGripper = "T0101";
    contenu.Lst_ContenuTampon_DblClick("T0101 RECENTE");
    EXPECT_EQ(Lieux().size(), 3);
    ASSERT_EQ(t.op.prompts.size(), 1);
    EXPECT_EQ(t.op.prompts[0].text, Message(73));
    EXPECT_EQ(t.op.prompts[0].icon, MsgIcon::Critical);

    s().LieuEnCoursGripper.clear();
    // The place is read from the start of the line; the rest is only copied into the trace.
    // RECENTE goes because it was inserted last.
    contenu.Lst_ContenuTampon_DblClick("T0101 quelle que soit la suite");
    EXPECT_EQ(Valeur("SELECT count(*) FROM ULX_ListeProduits WHERE Lieu = 'T0101'").toInt(), 1);
    EXPECT_EQ(Valeur("SELECT Libelle FROM ULX_ListeProduits WHERE Lieu = 'T0101'").toString(), "ANCIENNE");
    EXPECT_TRUE(LignesZone().contains(
        "  <t> Suppression de la zone de chargement du produit : T0101 quelle que soit la suite"));
    EXPECT_EQ(contenu.NbBoites(), "2");
}

TEST_F(ContenuTamponTest, CancelEmptiesThePendingBatchAndSwitchesTheLedsOff)
{
    // Nothing pending: no deletion line, the LEDs off all the same.
    panneaux.AfficheBtForceRgtProduit(true);
    panneaux.AfficheClavierTampon(true);
    contenu.SupprimeAttenteValidation();
    QStringList zone = LignesZone();
    EXPECT_FALSE(zone.join('\n').contains("SUPPRIME"));
    EXPECT_TRUE(zone.contains("L <t> Simulation Eteint toutes les leds de chargement"));
    EXPECT_EQ(panneaux.MsgTampon(), Message(17));
    EXPECT_EQ(panneaux.CouleurMsgTampon(), PanneauxTampon::kVert);
    EXPECT_TRUE(panneaux.SaisieBLVisible());
    EXPECT_FALSE(panneaux.BtForceRgtProduitVisible());

    // Slot 0 describes the product and slots 1 and 2 are the two boxes, in step with
    // NbBoitesAttente.
    s().TabAttenteTampon[0].Cip = s().TabAttenteTampon[1].Cip = s().TabAttenteTampon[2].Cip = "3400002";
    s().NbBoitesAttente = 2;
    s().QteAccepteeHost = 2;
    s().QteSaisie = 2;
    s().ListeGoulAttenteValidation = "T0101(2)-";
    int lumiere = 0;
    // Replaces the lighting action with a recorder, so that the call and its index can be seen.
    contenu.Bt_All_Leds_Tampon_Click = [&](int index) { lumiere = index; };
    contenu.Bt_AllumeGoulottesAvecBoites_Click();
    zone = LignesZone();
    EXPECT_TRUE(zone.contains("T <t> SUPPRIME attente VALIDATION 3400002 x2 dans T0101(2)-"));
    EXPECT_EQ(s().NbBoitesAttente, 0);
    EXPECT_EQ(s().QteAccepteeHost, 0);
    // The cancel clears the boxes, their chutes and the host's quantity, but leaves the quantity
    // typed.
    EXPECT_EQ(s().QteSaisie, 2);
    EXPECT_TRUE(s().TabAttenteTampon[0].Cip.isEmpty());
    EXPECT_TRUE(s().ListeGoulAttenteValidation.isEmpty());
    EXPECT_EQ(lumiere, 3);
}

} // namespace

} // namespace contenu_tampon_test
