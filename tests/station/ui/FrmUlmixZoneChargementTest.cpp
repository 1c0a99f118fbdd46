/*
 * Drives the loading-zone controls of a real window and checks that widgets and models stay in
 * step. Each test builds its own fixture, which attaches three models to the window, then clicks
 * or types and reads back labels, list lines and hidden or enabled flags. The first test also
 * seeds boxes through the database object held by the fixture, so a rebuilt list can show them.
 * Steps within a test build on each other, so their order matters.
 */
#include "tests/station/ui/FenetreTampon.h"
#include "tests/support/MagasinTest.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace frm_ulmix_zone_chargement_test {

namespace {

// The window's loading-zone frames over their models.
struct Fenetre : FenetreTampon {
    Fenetre() { w.AttacheZoneChargement(panneaux, contenu, bons); }
    QStringList Items() const
    {
        QStringList l;
        auto* liste = Ctl<QListWidget>("Lst_ContenuTampon");
        for (int i = 0; i < liste->count(); ++i)
            l << liste->item(i)->text();
        return l;
    }
};

TEST(FrmUlmixZoneChargement, ContentsListFollowsItsModelAndHandsItItsClicks)
{
    Fenetre f;
    Magasin m(f.s.BaseDAO);
    for (const char* lieu : {"T0101", "T0101", "T0102"})
        m.Boite({{"Lieu", lieu}, {"Zone", "T"}, {"Cip", "3400002"}, {"Libelle", "SIROP"}});
    auto* cadre = f.Ctl("Frame_LstContenuTampon");
    // Hidden beforehand so that the later isHidden() check proves the sort click brought the frame
    // back.
    cadre->hide();
    const QList<QRadioButton*> tri = f.w.indexed<QRadioButton>("Option_Tri_Contenu_Tampon");
    // An assertion rather than an expectation, because the indexing below would run out of range
    // on a shorter list.
    ASSERT_EQ(tri.size(), 2);
    EXPECT_EQ(tri[0]->text(), "Tri Date");
    EXPECT_EQ(tri[1]->text(), "Tri Lieu");
    tri[1]->click();
    EXPECT_EQ(f.Items(), f.contenu.Lignes());
    // Three boxes give two lines, since the two in T0101 share one, while the label still counts 3
    // boxes.
    EXPECT_EQ(f.Items().size(), 2);
    EXPECT_EQ(f.Ctl<QLabel>("Lbl_NbBoitesDansTampon")->text(), "3");
    EXPECT_FALSE(cadre->isHidden());
    EXPECT_EQ(f.Ctl<QListWidget>("Lst_ContenuTampon")->font().family(),
              QFontDatabase::systemFont(QFontDatabase::FixedFont).family());

    // A double-click deletes the chute's newest box.
    auto* liste = f.Ctl<QListWidget>("Lst_ContenuTampon");
    // The signal is emitted directly, so no mouse position is needed; the box count drops from 3
    // to 2.
    emit liste->itemDoubleClicked(liste->item(0));
    EXPECT_EQ(f.Ctl<QLabel>("Lbl_NbBoitesDansTampon")->text(), "2");

    // Clearing everything hides the frame; the refresh button and the date order rebuild.
    f.t.op.inputAnswers << "*";
    f.Ctl<QPushButton>("Bt_EffaceContenuTampon")->click();
    EXPECT_TRUE(cadre->isHidden());
    EXPECT_EQ(f.Items(), QStringList{"---- VIDE ----"});
    m.Boite({{"Lieu", "T0103"}, {"Zone", "T"}, {"Cip", "3400002"}, {"NumBL", "9"}, {"TypeLivraison", "RP"}});
    f.Ctl<QPushButton>("Bt_Raffraichir_Liste_Contenu_Tampon")->click();
    EXPECT_EQ(f.Items().size(), 1);
    tri[0]->click();
    EXPECT_EQ(f.Items().first(), "---- Bon n° 9 mode reception de commande  ----");

    // Lighting the chutes with boxes cancels the pending batch first.
    int index = -1;
    // Replacing the callback captures the index the button sends; starting from -1 shows whether
    // it was called at all.
    f.contenu.Bt_All_Leds_Tampon_Click = [&index](int i) { index = i; };
    f.Ctl<QPushButton>("Bt_AllumeGoulottesAvecBoites")->click();
    EXPECT_EQ(index, 3);

    // The forced-storage button follows the panels.
    auto* force = f.Ctl("Bt_ForceRgtProduit");
    f.panneaux.AfficheBtForceRgtProduit(true);
    EXPECT_FALSE(force->isHidden());
    f.panneaux.AfficheBtForceRgtProduit(false);
    EXPECT_TRUE(force->isHidden());
}

TEST(FrmUlmixZoneChargement, DeliveryNoteFrameOpensAndClosesANote)
{
    Fenetre f;
    f.s.Params().AccepteBLAlpha = "N";
    f.s.Params().RetourInvendusVersHost = "N";
    auto* numero = f.Ctl<QLineEdit>("Txt_SaisieNumBL");
    auto* ouvre = f.Ctl<QPushButton>("Bt_Ouvre_BL");
    auto* ferme = f.Ctl<QPushButton>("Bt_Ferme_BL");
    auto* saisie = f.Ctl("Frame_saisieCodeProduitLivraison");
    auto* host = f.Ctl<QCheckBox>("Chk_BLversHOST");
    const QList<QRadioButton*> types = f.w.indexed<QRadioButton>("Opt_TypeLivraison");
    ASSERT_EQ(types.size(), 2);
    EXPECT_TRUE(types[1]->isChecked());
    EXPECT_EQ(ouvre->toolTip(), "[F2]");
    EXPECT_FALSE(host->isEnabled());
    saisie->hide();

    // The leading space is typed on purpose: opening the note must leave "77" in the field.
    QTest::keyClicks(numero, " 77");
    ouvre->click();
    EXPECT_TRUE(ouvre->isHidden());
    EXPECT_FALSE(ferme->isHidden());
    EXPECT_FALSE(numero->isEnabled());
    EXPECT_EQ(numero->text(), "77");
    EXPECT_FALSE(saisie->isHidden());
    EXPECT_TRUE(f.Ctl("Chk_RepriseBL")->isHidden());
    EXPECT_FALSE(types[0]->isEnabled());
    EXPECT_FALSE(host->isChecked());
    EXPECT_EQ(f.Ctl("Txt_CodeCipAintroduire")->palette().color(QPalette::Base), QColor(0xC0, 0xFF, 0xC0));

    ferme->click();
    EXPECT_FALSE(ouvre->isHidden());
    EXPECT_TRUE(ferme->isHidden());
    EXPECT_TRUE(numero->isEnabled());
    EXPECT_TRUE(numero->text().isEmpty());
    EXPECT_TRUE(saisie->isHidden());
    EXPECT_TRUE(types[0]->isEnabled());
    // The field is already empty here, yet the closing message must still carry the number 77.
    EXPECT_EQ(f.panneaux.MsgTampon(), f.s.Traduction().Message(16) + " 77");

    // Choosing the order reception reaches the model.
    types[0]->click();
    EXPECT_EQ(f.bons.TypeLivraison(), BonsLivraison::kReception);
}

} // namespace

} // namespace frm_ulmix_zone_chargement_test
