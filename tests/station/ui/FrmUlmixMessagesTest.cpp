/*
 * Tests the service login box, the message area with its error list, and the rule that hands the
 * focus back to the code entry. The fixture attaches the access service and the message zone to
 * one window, with the date fixed and the base folder inside the test environment. Tests act on
 * the widgets as an operator would, then read the station, the database rows or the recorded
 * prompts and documents. Questions are answered from a queue, so an answer has to be queued before
 * the click that asks.
 */
#include "station/core/AccesService.h"
#include "station/core/ZoneMessages.h"
#include "station/ui/FrmUlmix.h"
#include "tests/support/MagasinTest.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFocusEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

namespace frm_ulmix_messages_test {

namespace {

// The literals are UTF-8; going through fromUtf8 keeps accented names and captions right, such as
// the "é" in a button's name.
QString U(const char* text) { return QString::fromUtf8(text); }

struct Fenetre {
    Fenetre()
    {
        t.station->Traduction().InitMessages();
        t.station->RepertoireBase = t.env.baseFolder();
        // Fixes the date that the access service asks for, so that the login results do not depend
        // on the day the tests run.
        acces.Aujourdhui = [] { return QDate(2026, 12, 15); };
        w.AttacheZoneMessages(acces, zone);
    }
    template <class T>
    T* ctl(const char* nom) const
    {
        return w.findChild<T*>(U(nom));
    }
    // Sends the focus event straight to the widget. The window need not be shown or active, and
    // the widget does not become the real focus owner.
    void focus(QWidget* widget)
    {
        QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
        QApplication::sendEvent(widget, &in);
    }
    // One full entry: the focus first, which empties the box, then the text, then Enter. Without
    // the focus step the text would be added to the user name still shown.
    void entre(const QString& texte)
    {
        auto* box = ctl<QLineEdit>("Txt_PassWORD");
        focus(box);
        QTest::keyClicks(box, texte);
        QTest::keyClick(box, Qt::Key_Return);
    }
    // Members are built in this order and destroyed in reverse: the station comes first because
    // the three others hold a reference to it.
    TestStation t;
    FrmUlmix w{*t.station};
    AccesService acces{*t.station};
    ZoneMessages zone{*t.station};
};

} // namespace

TEST(FrmUlmixService, PasswordBoxLogsInAndOut)
{
    Fenetre f;
    auto* box = f.ctl<QLineEdit>("Txt_PassWORD");
    auto* onglets = f.ctl<QTabWidget>("SSTab1");
    EXPECT_EQ(box->toolTip(), U("Taper ici le mot de passe pour acceder au menus TECHNIQUES"));

    // Start-up showed a user in clear: entering the box masks and empties it.
    box->setEchoMode(QLineEdit::Normal);
    box->setText(QStringLiteral("SIMULATEUR"));
    f.focus(box);
    EXPECT_TRUE(box->text().isEmpty());
    EXPECT_EQ(box->echoMode(), QLineEdit::Password);

    QTest::keyClicks(box, QStringLiteral("118908")); // typed keys do nothing but type
    EXPECT_TRUE(f.t.station->UtilisateurSav.isEmpty());
    // Enter is what checks the text. On success the box turns from masked to clear, shows the
    // user, and the service tabs 2 to 5 appear with tab 2 selected.
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(box->text(), "c.S.A.V.");
    EXPECT_EQ(box->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(onglets->currentIndex(), 2);
    for (int onglet = 2; onglet <= 5; ++onglet)
        EXPECT_TRUE(onglets->isTabVisible(onglet));

    // A click into the box empties it and keeps the login; Enter then logs out silently.
    f.focus(box);
    EXPECT_TRUE(box->text().isEmpty());
    EXPECT_EQ(f.t.station->UtilisateurSav, "c.S.A.V.");
    EXPECT_TRUE(onglets->isTabVisible(2));
    f.t.op.zone.clear();
    // Enter on the emptied box counts as a logout: the user is cleared, the tabs hide again and
    // tab 0 is selected, with nothing written to the zone.
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_TRUE(f.t.station->UtilisateurSav.isEmpty());
    EXPECT_TRUE(f.t.op.zone.isEmpty());
    EXPECT_FALSE(onglets->isTabVisible(2));
    EXPECT_EQ(onglets->currentIndex(), 0);

    f.entre(QStringLiteral("Martin/v24nf3"));
    EXPECT_EQ(box->text(), "MARTIN");
    f.entre(QStringLiteral("Martin/v24nf4"));
    EXPECT_TRUE(box->text().isEmpty());
    EXPECT_EQ(box->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(f.t.op.zone.endsWith(QStringLiteral(" Code Utilisateur SAV incorrecte\r\n")));
    // The refused text must not be echoed in the message zone, where anyone at the screen could
    // read it.
    EXPECT_FALSE(f.t.op.zone.contains(QStringLiteral("v24nf")));
}

TEST(FrmUlmixService, MessageAreaButtonsAndErrorList)
{
    Fenetre f;
    Station& st = *f.t.station;
    InsereLigne(st.BaseDAO, QStringLiteral("ULX_ListeErreurs"),
                {{QStringLiteral("CodeChargeur"), 1}, {QStringLiteral("DateErreur"), QStringLiteral("2026-12-15 08:00:00")},
                 {QStringLiteral("Lieu"), QStringLiteral("A0101")}, {QStringLiteral("lue"), 0}});
    st.AfficheListeErreurs(false);
    auto* liste = f.ctl<QListWidget>("Lst_Msgs_Erreurs");
    // Two header lines plus the one error, so the error sits at index 2.
    ASSERT_EQ(liste->count(), 3);

    // The header's "Cip/Libellé" title, in pixels of 15 twips.
    struct Cas {
        QPoint pixel;
        bool bascule;
    };
    // The limits fall between neighbouring pixels: x = 60 is 900 twips and outside, x = 61 is 915
    // and inside; 159 is inside and 160, or 2400 twips, is outside. In height, 10 is inside and 11
    // is not.
    for (const Cas& k : {Cas{{61, 0}, true}, Cas{{159, 10}, true}, Cas{{60, 0}, false}, Cas{{160, 5}, false},
                         Cas{{100, 11}, false}}) {
        // Set back to "L" for each case, so that "C" can only come from this click.
        st.Erreurs().ModeListeErreurs = QStringLiteral("L");
        QTest::mousePress(liste, Qt::LeftButton, {}, k.pixel);
        EXPECT_EQ(st.Erreurs().ModeListeErreurs, k.bascule ? "C" : "L") << k.pixel.x() << "," << k.pixel.y();
    }

    // A header line marks nothing; a row line marks its row.
    liste->setCurrentRow(0);
    emit liste->itemDoubleClicked(liste->item(0));
    EXPECT_EQ(LignesBase(st.BaseDAO, QStringLiteral("SELECT lue FROM ULX_ListeErreurs")), QStringList{QStringLiteral("0")});
    // The first error after the two header lines. The current row is set before the signal is
    // emitted, as a real double click would do.
    liste->setCurrentRow(2);
    emit liste->itemDoubleClicked(liste->item(2));
    EXPECT_EQ(LignesBase(st.BaseDAO, QStringLiteral("SELECT lue FROM ULX_ListeErreurs")), QStringList{QStringLiteral("1")});

    // The clear button on the error tab asks first.
    InsereLigne(st.BaseDAO, QStringLiteral("ULX_ListeErreurs"),
                {{QStringLiteral("CodeChargeur"), 1}, {QStringLiteral("Lieu"), QStringLiteral("A0102")}, {QStringLiteral("lue"), 0}});
    st.AfficheListeErreurs(false);
    f.ctl<QTabWidget>("SSTab_Msgs")->setCurrentIndex(1);
    f.t.op.boxAnswers.enqueue(MsgAnswer::No);
    f.ctl<QPushButton>("Bt_Efface_ZoneMessage")->click();
    ASSERT_EQ(f.t.op.prompts.size(), 1);
    // Even with the answer No, no unread row remains.
    EXPECT_EQ(LignesBase(st.BaseDAO, QStringLiteral("SELECT count(*) FROM ULX_ListeErreurs WHERE lue = 0")),
              QStringList{QStringLiteral("0")});

    f.ctl<QPushButton>("Bt_ListErrMemo")->click();
    f.ctl<QPushButton>("Bt_Aff_Liste_BoitesSupprimées")->click();
    EXPECT_EQ(f.t.op.listeAffichee, 2);

    QDir().mkpath(st.RepertoireBase + QStringLiteral("Traces"));
    st.Options().SetValue(QStringLiteral("Chk_MemoTraceFichier"), true);
    f.ctl<QPushButton>("Bt_VisuTrace")->click();
    // The button opens the file ending in .sav, from the Traces folder made above.
    EXPECT_EQ(f.t.op.documentsOuverts, QStringList{st.RepertoireBase + QStringLiteral("Traces/TracUlmix.sav")});

    f.t.op.boxAnswers.enqueue(MsgAnswer::No);
    f.ctl<QPushButton>("Bt_EffaceTraceDetectLasers")->click();
    // The list adds up over the test: one question from the clear button, one from this button.
    EXPECT_EQ(f.t.op.prompts.size(), 2);
}

TEST(FrmUlmixService, ClicksOnTheZoneAndTheTraceButtonGiveTheFocusBackToTheCodeEntry)
{
    Fenetre f;
    f.w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.w));
    QWidget* saisie = f.ctl<QWidget>("Frame_saisieCodeProduitLivraison");
    QWidget* cip = f.ctl<QLineEdit>("Txt_CodeCipAintroduire");
    QWidget* autre = f.ctl<QLineEdit>("Txt_PassWORD");
    struct Cas {
        bool saisieVisible;
        QWidget* focus;
    };
    // The same clicks with the code entry shown, where it must get the focus, and hidden, where it
    // must not.
    for (const Cas& k : {Cas{true, cip}, Cas{false, nullptr}}) {
        saisie->setVisible(k.saisieVisible);
        autre->setFocus();
        // In a scrolling text widget the viewport receives the mouse, so the click goes there and
        // not to the widget itself.
        QTest::mouseClick(f.w.Fstatus()->viewport(), Qt::LeftButton);
        // With the entry hidden, the text zone may keep the focus that the click gave it; the one
        // thing ruled out is the code box.
        if (k.focus)
            EXPECT_EQ(f.w.focusWidget(), k.focus);
        else
            EXPECT_NE(f.w.focusWidget(), cip);
        autre->setFocus();
        f.ctl<QPushButton>("Bt_VisuTrace")->click(); // no trace file: only the focus rule
        // click() does not move the focus by itself, so with the entry hidden it must still be
        // where it was put.
        EXPECT_EQ(f.w.focusWidget(), k.focus ? k.focus : autre);
        EXPECT_TRUE(f.t.op.documentsOuverts.isEmpty());
    }
}

} // namespace frm_ulmix_messages_test
