/*
 * Drives the intake controls of the window through simulated clicks and key presses, then reads
 * the result in the station, the panel model or the recorded operator messages. The fixture links
 * the keypad, the loading zone and the product entry to one window, so a key typed in the code box
 * passes through the same handlers as a button click. The tests cover the keypad and its colours,
 * the code box with Enter and focus, and the function keys F3 to F9. Pending boxes are written
 * straight into the station's table.
 */
#include "station/ui/DessinGripper.h"
#include "tests/station/ui/FenetreTampon.h"

#include <gtest/gtest.h>

#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

namespace frm_ulmix_introduction_test {

namespace {

// The window's intake controls over their models.
struct Fenetre : FenetreTampon {
    Fenetre()
    {
        // The base class, built before this body runs, holds the window and the models. The same
        // panel object goes into the three links, so the keypad, the loading zone and the entry
        // box share one state.
        w.AttachePanneauxTampon(panneaux);
        w.AttacheZoneChargement(panneaux, contenu, bons);
        w.AttacheIntroductionTampon(intro, panneaux, bons);
    }
    // Two boxes of a product pending in T0101.
    void EnAttente()
    {
        s.TabAttenteTampon[0].Cip = "3400002";
        // Entry 0 serves as the template that is copied; the pending boxes themselves sit at 1 and
        // 2, and NbBoitesAttente has to agree with them.
        for (size_t i = 1; i <= 2; ++i) {
            s.TabAttenteTampon[i] = s.TabAttenteTampon[0];
            s.TabAttenteTampon[i].Lieu = "T0101";
        }
        s.NbBoitesAttente = 2;
    }
};

TEST(FrmUlmixIntroduction, KeypadKeysAndTheirColours)
{
    Fenetre f;
    const QList<QPushButton*> k = f.w.indexed<QPushButton>("Bt_KeyTampon");
    ASSERT_EQ(k.size(), 18);
    EXPECT_EQ(k[7]->text(), "7");
    EXPECT_EQ(k[12]->text(), "30");
    EXPECT_EQ(k[15]->text(), "Annul.");
    EXPECT_EQ(k[16]->text(), "Valide");
    EXPECT_EQ(k[17]->text(), "Quantité restante en réserve externe ?");
    EXPECT_TRUE(k[17]->isHidden());
    EXPECT_EQ(k[15]->toolTip(), "Supprime les produits en attente de validation [F6]");
    EXPECT_TRUE(k[10]->toolTip().startsWith("pour taper une quantité >=10"));
    // Couleur reads red from the low byte and blue from the high one: 0x0000FF is red and 0x00FFFF
    // is yellow.
    EXPECT_EQ(k[15]->palette().color(QPalette::Button), DessinGripper::Couleur(0x0000FF));

    k[11]->click();
    EXPECT_EQ(k[11]->palette().color(QPalette::Button), DessinGripper::Couleur(0x00FFFF));
    k[12]->click();
    EXPECT_NE(k[11]->palette().color(QPalette::Button), DessinGripper::Couleur(0x00FFFF));
    // Key 12 holds the tens "30" until a unit key completes it. Key 0 adds nothing, so the value
    // reported is 30, and the yellow mark on key 12 goes away.
    k[0]->click();
    EXPECT_TRUE(f.t.op.zone.contains(" valeur taper au clavier virtuel: 30\r\n")) << f.t.op.zone.toStdString();
    EXPECT_NE(k[12]->palette().color(QPalette::Button), DessinGripper::Couleur(0x00FFFF));

    // Key 17 mirrors its model.
    f.panneaux.LegendeToucheReserve("Q ? (Qr= 3)", "Q ?");
    // The first flag shows the key and the second enables it: here it is visible but cannot be
    // clicked.
    f.panneaux.AfficheToucheReserve(true, false);
    EXPECT_FALSE(k[17]->isHidden());
    EXPECT_FALSE(k[17]->isEnabled());
    EXPECT_EQ(k[17]->text(), "Q ? (Qr= 3)");
    EXPECT_EQ(k[17]->property("Tag").toString(), "Q ?");
}

TEST(FrmUlmixIntroduction, EnterInTheCodeBoxSendsItsText)
{
    Fenetre f;
    auto* code = f.Ctl<QLineEdit>("Txt_CodeCipAintroduire");
    QTest::keyClicks(code, "1001");
    QTest::keyClick(code, Qt::Key_Return);
    EXPECT_TRUE(code->text().isEmpty());
    EXPECT_TRUE(f.Ctl<QLabel>("Lbl_Msg_tampon")->text().startsWith("1001"));
    EXPECT_EQ(f.s.CodeProduitEnCours, "1001");

    // Taking the focus selects the text, so that the next code replaces it.
    code->setText("3400002");
    QFocusEvent focus(QEvent::FocusIn);
    QCoreApplication::sendEvent(code, &focus);
    // Lets work queued by the focus event run before the selection is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(code->selectedText(), "3400002");
}

TEST(FrmUlmixIntroduction, FunctionKeysOnlyWithoutModifiers)
{
    Fenetre f;
    auto* code = f.Ctl<QLineEdit>("Txt_CodeCipAintroduire");
    f.EnAttente();
    // Three F6 presses, one for each modifier, must leave both pending boxes in place.
    for (const auto m : {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier})
        QTest::keyClick(code, Qt::Key_F6, m);
    EXPECT_EQ(f.s.NbBoitesAttente, 2);
    // F6 cancels, keypad hidden too.
    f.panneaux.AfficheClavierTampon(false);
    QTest::keyClick(code, Qt::Key_F6);
    EXPECT_EQ(f.s.NbBoitesAttente, 0);

    // F4 and F5 only click a button that shows.
    auto* demarre = f.Ctl<QPushButton>("Bt_DemarreCycleComplet");
    auto* arret = f.Ctl<QPushButton>("Bt_ArretCycleAuto");
    QSignalSpy clicDemarre(demarre, &QPushButton::clicked);
    QSignalSpy clicArret(arret, &QPushButton::clicked);
    demarre->show();
    arret->hide();
    QTest::keyClick(code, Qt::Key_F5);
    QTest::keyClick(code, Qt::Key_F4);
    EXPECT_EQ(clicDemarre.count(), 1);
    EXPECT_EQ(clicArret.count(), 0);
    demarre->hide();
    arret->show();
    // With the visibility swapped, F4 reaches the stop button, while F5 finds the start button
    // hidden and its count stays at 1.
    QTest::keyClick(code, Qt::Key_F4);
    QTest::keyClick(code, Qt::Key_F5);
    EXPECT_EQ(clicDemarre.count(), 1);
    EXPECT_EQ(clicArret.count(), 1);

    // F3: the first tab, else the code box emptied.
    auto* onglets = f.Ctl<QTabWidget>("SSTab1");
    onglets->setCurrentIndex(2);
    code->setText("123");
    QTest::keyClick(code, Qt::Key_F3);
    EXPECT_EQ(onglets->currentIndex(), 0);
    EXPECT_EQ(code->text(), "123");
    // The first F3 left tab 2 and kept "123"; this one starts on tab 0, so it empties the box
    // instead.
    QTest::keyClick(code, Qt::Key_F3);
    EXPECT_TRUE(code->text().isEmpty());

    // F7 does nothing while no product card is set; F8 and F9 ask for a product.
    const auto invites = f.t.op.prompts.size();
    QTest::keyClick(code, Qt::Key_F7);
    QTest::keyClick(code, Qt::Key_F1);
    EXPECT_EQ(f.t.op.prompts.size(), invites);
    QTest::keyClick(code, Qt::Key_F8);
    QTest::keyClick(code, Qt::Key_F9);
    // One question for F8 and one for F9, counted from the number noted before the keys.
    EXPECT_EQ(f.t.op.prompts.size(), invites + 2);
}

} // namespace

} // namespace frm_ulmix_introduction_test
