// The laser frame, the LED test frame, the tips window and the report buttons.
#include "peers/devices/LaserBoardSimulator.h"
#include "peers/devices/XzControllerSimulator.h"
#include "station/learning/CarteLasers.h"
#include "station/learning/DetectionTroncon.h"
#include "station/learning/GeometrieMeubles.h"
#include "station/loading/LedsTampon.h"
#include "station/loading/TestsLedsTampon.h"
#include "station/motion/Robot.h"
#include "station/tools/OutilsLasers.h"
#include "station/ui/FrmUlmix.h"
#include "station/ui/FrmAstuces.h"
#include "station/reports/BoutonsEditions.h"
#include "station/reports/Editions.h"
#include "station/stock/Inventaire.h"
#include "station/startup/AstucesDuJour.h"
#include "platform/settings/SettingsStore.h"
#include "tests/support/CarteLasersSimulee.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace frm_ulmix_lasers_test {

// Checks that a laser button takes its laser number from the selector at the moment of the click:
// the selector changes between the two clicks, and the board simulator records what arrives.
TEST(FrmUlmixLasers, TheSelectorChoosesTheLaserOfEveryButton)
{
    TestStation t;
    Station& s = *t.station;
    // Declared before the window and the tools, so the simulated board is destroyed after them.
    peers::LaserBoardSimulator carte;
    ASSERT_EQ(RelieCarteLasers(s, carte), "Ok");
    FrmUlmix w(s);
    // The tools are built bottom up, each one taking references to those before it. Keep this
    // order: a reference must not be used before its object exists.
    Robot robot(s);
    CarteLasers lasers(s);
    DetectionTroncon detection(s, robot, lasers);
    GeometrieMeubles geometrie(s, robot, lasers, detection);
    OutilsLasers outils(s, robot, lasers, geometrie);
    w.AttacheOutilsLasers(outils);

    const QList<QPushButton*> boutons = w.indexed<QPushButton>(QStringLiteral("Bt_CdeLaser"));
    // An ASSERT, because boutons[6] below would read past the end of a shorter list.
    ASSERT_EQ(boutons.size(), 7);
    EXPECT_EQ(boutons[6]->text(), QStringLiteral("Liste des mesures Laser"));
    EXPECT_NE(w.findChild<QPushButton*>(QStringLiteral("Bt_Calcul_Coef_Laser_ABC")), nullptr);
    EXPECT_FALSE(w.findChild<QPushButton*>(QStringLiteral("Bt_test_rechXTampon"))->isEnabled());

    auto* choix = w.findChild<QComboBox*>(QStringLiteral("Cmb_NumLaser"));
    choix->setCurrentText(QStringLiteral("laser 0 (tous)"));
    boutons[0]->click();
    choix->setCurrentText(QStringLiteral("laser 2"));
    boutons[3]->click();
    // Compares the last two commands, so that whatever the board received before the clicks does
    // not count. The first comes from button 0 with laser 0, the second from button 3 with laser
    // 2.
    EXPECT_EQ(carte.commandesRecues().mid(carte.commandesRecues().size() - 2),
              (QStringList{QStringLiteral("X$1010"), QStringLiteral("X$1200")}));
}

// The LED frame's six buttons reach the tests, and the Bre2 buttons their handlers.
TEST(FrmUlmixLeds, TheFrameHoldsTheSixTests)
{
    TestStation t;
    Station& s = *t.station;
    FrmUlmix w(s);
    LedsTampon leds(s);
    TestsLedsTampon tests(s, leds);
    w.AttacheTestsLeds(tests);
    const QList<QPushButton*> boutons = w.indexed<QPushButton>(QStringLiteral("Bt_All_Leds_Tampon"));
    ASSERT_EQ(boutons.size(), 6);
    EXPECT_EQ(boutons[5]->text(), QStringLiteral("Allume une diagonale (tout le meuble prise 1 à 28)"));
    // Set in the options model before the click, because the handler runs within click() and the
    // message is expected as soon as it returns.
    s.Options().SetValue(QStringLiteral("ChkSimulLedsChg"), true);
    boutons[3]->click();
    EXPECT_TRUE(t.op.zone.contains(QStringLiteral(" fin allumage goulottes avec boites"))) << t.op.zone.toStdString();
    // The guard marks the automatic cycle as running until the end of the test, which makes the
    // Bre2 button answer with a refusal.
    const FonctionsEnCours::Garde cycle(s.Fonctions(), FonctionLongue::CycleAutomatique);
    w.findChild<QPushButton*>(QStringLiteral("Bt_TestBre2"))->click();
    EXPECT_TRUE(t.op.zone.contains(QStringLiteral("Test Bre2 impossible"))) << t.op.zone.toStdString();
}

// "!" opens the tips window (one at a time); its box saves the start-up setting; OK closes it.
TEST(FrmAstuces, OpensShowsATipAndSavesTheBox)
{
    TestStation t;
    Station& s = *t.station;
    const QString nom = s.RepertoireBase + QStringLiteral("TrucsEtAstucesUlmix.txt");
    {
        // The inner block closes the file, so that both lines are on disk before the window reads
        // them.
        QFile f(nom);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("un\ndeux\n");
    }
    FrmUlmix w(s);
    AstucesDuJour astuces;
    // Replaces the random draw by a fixed one. With two tips, 0.6 falls in the upper half, so the
    // second line, "deux", is shown.
    astuces.Aleatoire = [] { return 0.6; };
    w.AttacheAstuces(astuces, [nom] { return nom; });
    w.findChild<QPushButton*>(QStringLiteral("Bt_AfficheAstucesDuJour"))->click();
    // Second request while the window from the click is still open: it must not create another
    // one, hence the count of 1 below.
    w.AfficheAstuces();
    const QList<FrmAstuces*> ouvertes = w.findChildren<FrmAstuces*>();
    ASSERT_EQ(ouvertes.size(), 1);
    FrmAstuces* f = ouvertes.first();
    EXPECT_EQ(f->findChild<QLabel*>(QStringLiteral("lblTipText"))->text(), QStringLiteral("deux"));
    EXPECT_EQ(platform::SettingsStore::GetSetting("VBulmix", "PARAMETRES", "ShowTipsAtStartup"), "1");
    // The box starts ticked, so one click turns the stored "1" into "0" without waiting for OK.
    f->findChild<QCheckBox*>(QStringLiteral("chkLoadTipsAtStartup"))->click();
    EXPECT_EQ(platform::SettingsStore::GetSetting("VBulmix", "PARAMETRES", "ShowTipsAtStartup"), "0");
    // QPointer becomes null when its object is destroyed, so it can be tested after the window is
    // gone, where the plain pointer f would dangle.
    QPointer<FrmAstuces> garde(f);
    f->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
    // A deletion put off with deleteLater needs an event loop, and none runs here. Sending the
    // posted DeferredDelete events carries it out now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(garde.isNull());
}

// The report row reaches its handlers: the voucher without question, the parameters refused
// during a gripper function.
TEST(FrmUlmixBoutons, TheRowReachesTheReports)
{
    TestStation t;
    Station& s = *t.station;
    // Loads the numbered messages before the handlers need their texts.
    s.Traduction().InitMessages();
    FrmUlmix w(s);
    Editions editions(s);
    Inventaire inventaire(s);
    BoutonsEditions boutons(s, editions, inventaire);
    w.AttacheBoutonsEditions(boutons);
    w.findChild<QPushButton*>(QStringLiteral("Bt_Edition_Bon_Reassort"))->click();
    EXPECT_TRUE(t.op.prompts.isEmpty());
    // An ASSERT on exactly one opened document, which also shows that a single click did not print
    // twice.
    ASSERT_EQ(t.op.documentsOuverts.size(), 1);
    // The flag is raised by hand; no gripper has to move for the parameters button to refuse.
    s.FonctionGripperEnCours = true;
    w.findChild<QPushButton*>(QStringLiteral("Bt_Acces_Parametres"))->click();
    EXPECT_TRUE(t.op.zone.contains(QStringLiteral("fonction (ouverture param) impossible"))) << t.op.zone.toStdString();
}

} // namespace frm_ulmix_lasers_test
