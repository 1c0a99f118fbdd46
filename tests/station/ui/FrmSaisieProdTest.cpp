/*
 * Exercises the product card through its real widgets, over a fixture that inserts one PRODUITS
 * row and shows the main window. To open the card, a test puts the product's code in waiting slot
 * 1 and clicks the window's button; widgets are then found by object name and index, and results
 * are read from the widgets, the model or the database row. Answers to message boxes are queued
 * before the click that raises them. Closing relies on Qt's deferred deletion, so the posted
 * events must be flushed before checking that the card is gone. The translation tests set
 * FormEnTraduction before the card is built and clear it afterwards.
 */
#include "platform/db/schema/Schema.h"
#include "station/loading/PanneauxTampon.h"
#include "station/ui/FenetreDemarrageUlmix.h"
#include "station/ui/FrmSaisieProd.h"
#include "station/ui/FrmUlmix.h"
#include "tests/support/StockFixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace frm_saisie_prod_test {

namespace {

const QString kCip = QStringLiteral("3400935555551");

// The main window with the loading zone's panels and the product card behind its button.
class FrmSaisieProdTest : public StockTest {
protected:
    FrmSaisieProdTest()
    {
        s().Traduction().InitMessages();
        // The card is built as if online; tests that need the offline state turn the flag off
        // themselves before building or refilling it.
        s().Freres().ConnexionInternetOk = true;
        fenetre.AttachePanneauxTampon(panneaux);
        fenetre.AttacheEditions(panneaux);
        fenetre.show();
        // The product starts with a dated measure and a QmaxEtagereULMIX of -1, so later checks
        // can tell a measure that was kept from one that was cleared, and a quantity that was
        // typed from the initial one.
        Insere("PRODUITS", {{"CIP", kCip}, {"LIBELLE", "DOLIPRANE 500"}, {"LargBoite", 45}, {"HautBoite", 30},
                            {"LongBoite", 100}, {"PRESENT", 0}, {"aCharger", 0}, {"QmaxEtagereULMIX", -1},
                            {"DateControlMesureBoite", platform::SqlDateTime(QDateTime::currentDateTime())},
                            {"ErreurControlMesureBoite", QString(37, QLatin1Char('1'))}});
    }

    // Searches again at each call, so it gives null before the card opens and after it is deleted.
    // The tests use this to see both events.
    FrmSaisieProd* Fiche() { return fenetre.findChild<FrmSaisieProd*>("FrmSaisieProd"); }
    template <class T = QWidget>
    T* Ctl(const char* nom, int index = -1)
    {
        // Several widgets can share one name and differ only by their "index" property. A negative
        // index takes the first match; a widget without the property counts as index 0, because an
        // invalid QVariant converts to 0. The card must be open, since Fiche() is dereferenced.
        for (T* w : Fiche()->findChildren<T*>(QString::fromLatin1(nom)))
            if (index < 0 || w->property("index").toInt() == index)
                return w;
        return nullptr;
    }
    // Opens the card of the pending product with the main window's button.
    void Ouvre()
    {
        s().TabAttenteTampon[1].Cip = kCip;
        fenetre.findChild<QPushButton*>("Bt_Fiche_Produit")->click();
        // ASSERT_NE returns from the function it stands in, which is why this helper returns void;
        // the calling test's body continues after it.
        ASSERT_NE(Fiche(), nullptr);
    }
    // A placeholder cannot stand for a column name, so the column is joined into the text and only
    // the code is bound. The value comes from the table, so it shows what was saved and not what
    // the model holds.
    QVariant Champ(const QString& colonne) { return Valeur("SELECT " + colonne + " FROM PRODUITS WHERE CIP = ?", {kCip}); }

    FrmUlmix fenetre{s()};
    PanneauxTampon panneaux{s()};
};

} // namespace

TEST_F(FrmSaisieProdTest, CardButtonOpensTheFilledCardAndUnknownCodesAreReported)
{
    // This single box explains three later checks: one line in Lst_Pos_Ulmix, a stock of 1, and
    // Lst_Goul_Brelith empty and therefore hidden.
    magasin.Boite({{"Cip", kCip}, {"Zone", "G"}, {"Lieu", ""}});
    Ouvre();
    FrmSaisieProd* fiche = Fiche();
    EXPECT_TRUE(fiche->isVisible());
    EXPECT_EQ(fiche->windowTitle(), "Saisie Produit");
    // The mask joins both bits, so the check fails if either button is present.
    EXPECT_FALSE(fiche->windowFlags() & (Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(Ctl<QLineEdit>("Txt_Cip")->text(), kCip);
    EXPECT_EQ(Ctl<QLineEdit>("Txt_Libelle")->text(), "DOLIPRANE 500");
    EXPECT_EQ(Ctl<QLineEdit>("Txt_Largeur")->text(), "45");
    // The stored -1 selects option 1, which leaves the quantity box hidden.
    EXPECT_TRUE(Ctl<QRadioButton>("Opt_ModeQmaxUlmix", 1)->isChecked());
    EXPECT_TRUE(Ctl<QLineEdit>("Txt_QmaxEtagereUlmix")->isHidden());
    EXPECT_FALSE(Ctl<QCheckBox>("Chk_Present")->isEnabled());
    EXPECT_FALSE(Ctl<QCheckBox>("Chk_A_Charger")->isChecked());
    EXPECT_TRUE(Ctl<QPushButton>("Bt_Fermer", 0)->isHidden());
    // The list with a line shows, the empty one stays hidden.
    EXPECT_EQ(Ctl<QListWidget>("Lst_Pos_Ulmix")->count(), 1);
    EXPECT_FALSE(Ctl<QListWidget>("Lst_Pos_Ulmix")->isHidden());
    EXPECT_TRUE(Ctl<QListWidget>("Lst_Goul_Brelith")->isHidden());
    EXPECT_EQ(Ctl<QLineEdit>("Txt_StockUlmix")->text(), "1");

    // An open card is refilled, without a new Load.
    s().Freres().ConnexionInternetOk = false;
    // The connection is off by now, yet the Tarvex button stays enabled: its state is set when the
    // card loads, and a refill does not repeat that. A card built offline has it disabled, as
    // LoadGoesOnAfterATranslationOnlyLoad checks.
    fenetre.findChild<QPushButton*>("Bt_Fiche_Produit")->click();
    EXPECT_EQ(Fiche(), fiche);
    EXPECT_TRUE(Ctl<QPushButton>("Bt_RecupDepuis_Tarvex")->isEnabled());
    Ctl<QPushButton>("Bt_Fermer", 1)->click();
    // No event loop runs between the click and the check, so the pending deletion has to be
    // delivered by hand.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Fiche(), nullptr);

    // An unknown code: message 62, and no card.
    s().InitListeAttente();
    // With the waiting list reset, the button asks for a code. The typed code is therefore prompt
    // 0 and the message about it prompt 1.
    t.op.inputAnswers << "3400009";
    t.op.boxAnswers << MsgAnswer::Ok;
    fenetre.findChild<QPushButton*>("Bt_Fiche_Produit")->click();
    ASSERT_EQ(t.op.prompts.size(), 2);
    EXPECT_EQ(t.op.prompts[1].text, s().Traduction().Message(62) + " 3400009");
    EXPECT_EQ(Fiche(), nullptr);
    EXPECT_EQ(t.op.unanswered, 0);
}

// One card goes through the whole test, with two failed saves before the one that succeeds. Each
// step starts from the state the previous one left, and the prompts accumulate, so their indexes
// keep growing.
TEST_F(FrmSaisieProdTest, KeysAndButtonsEditTheCardAndSaveClosesIt)
{
    Ouvre();
    QPushButton* enregistre = Ctl<QPushButton>("Bt_Fermer", 0);
    // Keys in the height box keep the measure, keys in the width box clear it.
    QTest::keyClicks(Ctl<QLineEdit>("Txt_Hauteur"), "1");
    EXPECT_FALSE(enregistre->isHidden());
    EXPECT_FALSE(Fiche()->Modele().DateMesureBoite.isNull());
    QLineEdit* largeur = Ctl<QLineEdit>("Txt_Largeur");
    // Selecting the old 45 first makes the typed 46 replace it instead of being added to it.
    largeur->selectAll();
    QTest::keyClicks(largeur, "46");
    EXPECT_EQ(Fiche()->Modele().Largeur, "46");
    EXPECT_TRUE(Fiche()->Modele().DateMesureBoite.isNull());
    EXPECT_TRUE(Fiche()->Modele().ErreurMesureBoite.isEmpty());
    // The digit row and Enter in the call code.
    QLineEdit* appel = Ctl<QLineEdit>("Txt_CodeAppel2");
    for (const QChar c : QString::fromUtf8("&é\"")) {
        // On a French keyboard these three characters are the unshifted 1, 2 and 3 keys.
        // Key_unknown leaves the text as the only clue, so the box has to turn it into 123 itself.
        QKeyEvent touche(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(appel, &touche);
    }
    QTest::keyClick(appel, Qt::Key_Return);
    EXPECT_EQ(appel->text(), "123");

    // Manual mode: the proposal (no machine position: 10), both boxes ticked; the quantity
    // held within its bounds when the box is left.
    Ctl<QRadioButton>("Opt_ModeQmaxUlmix", 2)->click();
    QLineEdit* qmax = Ctl<QLineEdit>("Txt_QmaxEtagereUlmix");
    EXPECT_FALSE(qmax->isHidden());
    EXPECT_EQ(qmax->text(), "10");
    EXPECT_TRUE(Ctl<QCheckBox>("Chk_A_Charger")->isChecked());
    EXPECT_TRUE(Ctl<QCheckBox>("Chk_Present")->isChecked());
    qmax->selectAll();
    QTest::keyClicks(qmax, "1500");
    // The event is sent straight to the box, so the bounds are applied whether or not the test
    // window really has the focus. Here 1500 comes back as 999.
    QFocusEvent sortie(QEvent::FocusOut);
    QApplication::sendEvent(qmax, &sortie);
    EXPECT_EQ(qmax->text(), "999");

    // Refused sizes: a critical box, the card stays open with its edits.
    Ctl<QLineEdit>("Txt_Hauteur")->setText("0");
    // setText sends no key and emits no textEdited, so the model is given the same value directly.
    Fiche()->Modele().Hauteur = "0";
    t.op.boxAnswers << MsgAnswer::Ok;
    enregistre->click();
    ASSERT_EQ(t.op.prompts.size(), 1);
    EXPECT_EQ(t.op.prompts[0].text, "MANQUE DIMENSION(S)");
    EXPECT_EQ(t.op.prompts[0].icon, MsgIcon::Critical);
    ASSERT_NE(Fiche(), nullptr);
    EXPECT_EQ(largeur->text(), "46");

    // A failed save is shown the same way.
    Ctl<QLineEdit>("Txt_Hauteur")->setText("30");
    Fiche()->Modele().Hauteur = "30";
    // SQLite aborts any update of PRODUITS that touches a row and reports the text given to RAISE,
    // which the message box must then contain. The height is valid again, so the save gets past
    // the size check and reaches the database.
    Execute("CREATE TRIGGER verrou BEFORE UPDATE ON PRODUITS BEGIN SELECT RAISE(ABORT, 'verrou'); END");
    t.op.boxAnswers << MsgAnswer::Ok;
    enregistre->click();
    ASSERT_EQ(t.op.prompts.size(), 2);
    EXPECT_TRUE(t.op.prompts[1].text.contains("verrou"));
    ASSERT_NE(Fiche(), nullptr);
    // The trigger has to go before the last save, or that one would be aborted too.
    Execute("DROP TRIGGER verrou");

    // Saved: the product written, the card closed, the focus back on the code entry.
    QPointer<FrmSaisieProd> fiche = Fiche();
    enregistre->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(fiche.isNull());
    EXPECT_EQ(Champ("LargBoite").toInt(), 46);
    EXPECT_EQ(Champ("QmaxEtagereULMIX").toInt(), 999);
    EXPECT_EQ(Champ("CodeAppel2").toString(), "123");
    EXPECT_TRUE(Champ("DateControlMesureBoite").isNull());
    // The window's focusWidget() remembers which child last took the focus, even when the window
    // itself is not active.
    EXPECT_EQ(fenetre.focusWidget(), fenetre.findChild<QLineEdit*>("Txt_CodeCipAintroduire"));
    EXPECT_EQ(t.op.unanswered, 0);
}

TEST_F(FrmSaisieProdTest, LoadGoesOnAfterATranslationOnlyLoad)
{
    s().Freres().ConnexionInternetOk = false;
    s().Traduction().FormEnTraduction = "FrmSaisieProd";
    // The form being translated is the card itself, built offline. The label and the disabled
    // button show that the rest of the loading still ran.
    FrmSaisieProd fiche(s());
    s().Traduction().FormEnTraduction.clear();
    EXPECT_EQ(fiche.findChild<QLabel*>("Lbl_Infos")->text(), "Tarvex: pas de connexion");
    EXPECT_FALSE(fiche.findChild<QPushButton*>("Bt_RecupDepuis_Tarvex")->isEnabled());
}

TEST_F(FrmSaisieProdTest, OccupancyBarFollowsTheModelValue)
{
    auto* barre = fenetre.findChild<QProgressBar*>("Bar_TauxOccupationUlmix");
    EXPECT_EQ(barre->toolTip(), QString::fromUtf8("Taux Occupation Linéaire des étagères Ulmix"));
    // Changing the option is enough to move the bar, with no other call. The bar holds whole
    // numbers, so 42.5 shows as 42.
    s().Options().SetText("Bar_TauxOccupationUlmix", "42.5");
    EXPECT_EQ(barre->value(), 42);
    s().Options().SetText("Bar_TauxOccupationUlmix", "100");
    EXPECT_EQ(barre->value(), 100);
}

// Start-up's translation load: the card is built under its name, translated (its texts
// recorded in the translation base), goes on with its light steps, and is gone again.
TEST_F(FrmSaisieProdTest, StartUpLoadsTheCardOnceToTranslateIt)
{
    const QString chemin = t.env.path("Traductions.mdb");
    platform::Database traductions;
    // The base needs its tables before the card loads, because loading records the captions in it.
    ASSERT_TRUE(traductions.createNew(chemin).ok());
    ASSERT_TRUE(platform::ApplySchema(traductions, platform::SchemaKind::Translation).ok());
    s().Params().FichierTraduction = chemin;
    FenetreDemarrageUlmix demarrage(fenetre);
    s().Traduction().FormEnTraduction = "FrmSaisieProd";
    demarrage.ChargeDechargeFenetre("FrmSaisieProd");
    s().Traduction().FormEnTraduction.clear();
    // No deferred deletion is flushed here: the card must already be gone when
    // ChargeDechargeFenetre returns.
    EXPECT_EQ(Fiche(), nullptr);
    QVariant libelle;
    ASSERT_TRUE(traductions
                    .value("SELECT tdefcaption FROM Traductions WHERE Tformulaire = 'FrmSaisieProd' AND "
                           "Tname = 'Bt_ForceMesureAutomatique'",
                           {}, libelle)
                    .ok());
    EXPECT_EQ(libelle.toString(), "Force mesure");
}

} // namespace frm_saisie_prod_test
