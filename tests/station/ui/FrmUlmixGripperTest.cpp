// The "Gripper" tab's frames and the finger settings window.
#include "peers/devices/LaserBoardSimulator.h"
#include "station/boxes/OutilsGripper.h"
#include "station/learning/ReglageFinger.h"
#include "station/motion/Robot.h"
#include "station/ui/FrmReglageFinger.h"
#include "station/ui/DessinGripper.h"
#include "station/ui/FrmUlmix.h"
#include "tests/support/CarteLasersSimulee.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QSlider>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QTest>
#include <QTimer>

namespace frm_ulmix_gripper_test {

namespace {

// The main window with the gripper tools attached.
class FenetreOutilsGripper : public ::testing::Test {
protected:
    // The body runs once all the members are built, so outils is ready to be attached although it
    // is declared last. It comes after robot because it is built on it.
    FenetreOutilsGripper() { w.AttacheOutilsGripper(outils); }
    TestStation t;
    Station& s = *t.station;
    FrmUlmix w{s};
    Robot robot{s};
    OutilsGripper outils{robot};
};

} // namespace

TEST_F(FenetreOutilsGripper, TheFramesHoldTheToolsAndTheLimitBoxesKeepTheirRange)
{

    const QList<QPushButton*> tests = w.indexed<QPushButton>(QStringLiteral("Bt_TestFunctionGripper"));
    // Asserted and not just expected, because the subscripts below need the full list.
    ASSERT_EQ(tests.size(), OutilsGripper::NbFonctionsTest);
    EXPECT_EQ(tests[0]->text(), QStringLiteral("test Get"));
    EXPECT_EQ(tests[13]->text(), QStringLiteral("move Until"));
    auto* v = w.findChild<QGroupBox*>(QStringLiteral("V"));
    for (const char* nom : {"Bt_LireStatusGrevon", "Bt_lect_contenuDLL", "Bt_VideBufferGripper", "Bt_TestREFVideCalibrate",
                            "Bt_Lance_Prog_Grevon", "Bt_MAJ_FirmwareModuleGripper"})
        EXPECT_NE(v->findChild<QPushButton*>(QLatin1String(nom)), nullptr) << nom;
    EXPECT_FALSE(v->findChild<QPushButton*>(QStringLiteral("Bt_TestREFVideCalibrate"))->isEnabled());
    auto* range = w.findChild<QGroupBox*>(QStringLiteral("FrmRangeBoites"));
    // Searching from the frame and not from the window proves where the box sits, not merely that
    // it exists.
    EXPECT_NE(range->findChild<QLineEdit*>(QStringLiteral("Txt_NbBMaxParPUTGripper")), nullptr);

    auto* sur = w.findChild<QLineEdit*>(QStringLiteral("Txt_NbBMaxSurGripper"));
    auto* parGet = w.findChild<QLineEdit*>(QStringLiteral("Txt_NbBMaxParGetGripper"));
    EXPECT_EQ(sur->text(), QStringLiteral("5"));
    sur->selectAll();
    QTest::keyClicks(sur, QStringLiteral("8"));
    // The 8 is out of range, so the box goes back to its 5.
    EXPECT_EQ(sur->text(), QStringLiteral("5"));
    sur->selectAll();
    QTest::keyClicks(sur, QStringLiteral("3"));
    parGet->selectAll();
    QTest::keyClicks(parGet, QStringLiteral("4"));
    // A 4 would fit under the first limit of 5, but the gripper's total has just been lowered to
    // 3. The box and the stored option must both end at 3.
    EXPECT_EQ(parGet->text(), QStringLiteral("3"));
    EXPECT_EQ(s.Options().LimiteGripper(QStringLiteral("Txt_NbBMaxParGetGripper")), 3);

    // A test button reaches its tool: a NOP to the simulated gripper.
    s.Options().SetValue(QStringLiteral("ChkSimulGripper"), true);
    // Simulation is switched on before the click, so the command is answered without a real
    // gripper.
    tests[6]->click();
    EXPECT_TRUE(t.op.zone.contains(QStringLiteral("rep=True  status= 0"))) << t.op.zone.toStdString();
}

TEST_F(FenetreOutilsGripper, TheFingerWindowOpensOnceReadsAtLoadAndStopsItsTimerWhenClosed)
{
    auto* bouton = w.findChild<QPushButton*>(QStringLiteral("Bt_Reglage_Finger"));
    bouton->click();
    auto* f = w.findChild<FrmReglageFinger*>(QStringLiteral("FrmReglageFinger"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Réglages IR fingers"));
    EXPECT_TRUE(f->findChild<QTimer*>(QStringLiteral("Timer1"))->isActive());
    // isVisibleTo(f) tells whether the frame would show if f were shown, so the result concerns
    // the frame alone.
    EXPECT_FALSE(f->findChild<QWidget*>(QStringLiteral("FrameBarriere"))->isVisibleTo(f));
    // The log asks for "Terminal" first, the system's fixed-pitch font where it is missing.
    const QFont log = f->findChild<QPlainTextEdit*>(QStringLiteral("Text1"))->font();
    ASSERT_FALSE(log.families().isEmpty());
    EXPECT_EQ(log.families().front(), QStringLiteral("Terminal"));
    // value(1) gives an empty string when there is no second family, so the comparison fails
    // cleanly where a subscript would be out of range.
    EXPECT_EQ(log.families().value(1), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    // No module answers on a closed port: they read as absent, their buttons magenta.
    const QList<QLabel*> infos = f->findChildren<QLabel*>(QStringLiteral("Lbl_info"));
    bool version = false;
    // The labels share one name; only the one with index 12 is checked for the text, and the flag
    // keeps a match found at any point of the loop.
    for (QLabel* l : infos)
        version |= l->property("index").toInt() == 12 && l->text() == QStringLiteral("ABSENT");
    EXPECT_TRUE(version);
    for (QPushButton* b : f->findChildren<QPushButton*>(QStringLiteral("Bt_Barr")))
        EXPECT_TRUE(b->styleSheet().contains(QStringLiteral("#ff00ff"))) << b->property("index").toInt();

    // A second click brings the same window forward.
    bouton->click();
    EXPECT_EQ(w.findChildren<FrmReglageFinger*>().size(), 1);

    // Editing a position shows the frame and stops the refresh.
    f->findChildren<QPushButton*>(QStringLiteral("Bt_Barr")).first()->click();
    EXPECT_TRUE(f->findChild<QWidget*>(QStringLiteral("FrameBarriere"))->isVisibleTo(f));
    EXPECT_FALSE(f->Reglage().MajAuto);
    // Closing the edit frame turns the automatic refresh back on, so it is off only during the
    // edit.
    f->findChild<QPushButton*>(QStringLiteral("Bt_CacheModifConsigneBarriere"))->click();
    EXPECT_TRUE(f->Reglage().MajAuto);

    QPointer<FrmReglageFinger> fenetre(f);
    f->findChild<QPushButton*>(QStringLiteral("Bt_Fin"))->click();
    // The deletion is delivered here. From this point f dangles, and only the QPointer, which Qt
    // resets to null, may be looked at.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(fenetre.isNull());
}

// The fixed drawing: each position's emitter on its emitter finger, its receiver on its
// receiver finger, a light path between them; the window paints it under its controls.
TEST(FrmUlmixGripper, TheFingerDrawingHoldsEachPositionsEmitterAndReceiver)
{
    // The drawing is measured in twips, 15 to a pixel: 10800 by 8595 gives an image of 720 by 573.
    QImage image(FrmReglageFinger::Pixels(10800), FrmReglageFinger::Pixels(8595), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The painter lives in its own block so that it has finished with the image before any
        // pixel is read.
        QPainter p(&image);
        // With this scale, DessinFingers can paint directly in twips.
        p.scale(1.0 / 15, 1.0 / 15);
        FrmReglageFinger::DessinFingers(p);
    }
    // Converts a point in twips to the image's pixels, so (3000, 1500) is read at (200, 100).
    const auto pixel = [&image](const QPoint& twips) { return image.pixelColor(twips / 15); };
    // Finger 1 is drawn above the gap, finger 2 below it.
    const auto doigt = [](const QPoint& twips) { return twips.y() < 3000 ? 1 : 2; };
    // Gathers each emitter's and receiver's point. A set drops duplicates, so the size check after
    // the loop fails if two of them share a place.
    QSet<QPair<int, int>> places;
    for (int i = 0; i < ModulesFinger::NbPositionsBarriere; ++i) {
        SCOPED_TRACE(i);
        const ModulesFinger::PositionBarriere& b = ModulesFinger::Positions[static_cast<std::size_t>(i)];
        const QPoint e = FrmReglageFinger::Emetteur(i), r = FrmReglageFinger::Recepteur(i);
        EXPECT_EQ(pixel(e), FrmReglageFinger::CouleurEmetteur);
        EXPECT_EQ(pixel(r), FrmReglageFinger::CouleurRecepteur);
        EXPECT_EQ(doigt(e), b.emetteur);
        EXPECT_EQ(doigt(r), b.recepteur);
        places << QPair<int, int>(e.x(), e.y()) << QPair<int, int>(r.x(), r.y());
        // Only barriers between the two fingers are checked for a straight path; when both ends
        // are on the same finger, the midpoint says nothing certain.
        if (b.emetteur != b.recepteur) {
            // A cross barrier's path runs straight through the gap.
            const QPoint milieu = (e + r) / 2;
            bool chemin = false;
            // One pixel on either side of the midpoint is accepted, since rounding can shift a
            // thin line: 15 twips are one pixel.
            for (int dx = -1; dx <= 1; ++dx)
                chemin |= pixel(milieu + QPoint(dx * 15, 0)) == QColor(128, 128, 128);
            EXPECT_TRUE(chemin);
        }
    }
    EXPECT_EQ(places.size(), 2 * ModulesFinger::NbPositionsBarriere);

    TestStation t;
    FrmReglageFinger f(*t.station);
    const QImage fenetre = f.grab().toImage();
    int emetteurs = 0;
    for (int y = 0; y < fenetre.height(); ++y)
        for (int x = 0; x < fenetre.width(); ++x)
            emetteurs += fenetre.pixelColor(x, y) == FrmReglageFinger::CouleurEmetteur;
    // A single emitter pixel is enough, because the controls lie over the drawing and may cover
    // part of it.
    EXPECT_GT(emetteurs, 0);
}

TEST(FrmUlmixGripper, TheFingerWindowLoadedForItsTranslationReadsNothing)
{
    TestStation t;
    Station& s = *t.station;
    // Given in lower case although the window is named FrmReglageFinger: the name is matched
    // without regard to case.
    s.Traduction().FormEnTraduction = QStringLiteral("frmreglagefinger");
    FrmReglageFinger f(s);
    EXPECT_TRUE(f.ChargeePourTraduction());
    // With the timer stopped and the journal empty, building the window has exchanged nothing with
    // the modules.
    EXPECT_FALSE(f.findChild<QTimer*>(QStringLiteral("Timer1"))->isActive());
    EXPECT_FALSE(f.Reglage().TimerActif());
    EXPECT_TRUE(f.Reglage().Modules.Journal.isEmpty());
}

// The window tunes the simulated modules: a position opened, its sliders moved, sent.
TEST(FrmUlmixGripper, TheFingerWindowWritesTheSetpointsOfThePositionEdited)
{
    TestStation t;
    Station& s = *t.station;
    ASSERT_TRUE(s.Params().LectureParametres().ok());
    peers::LaserBoardSimulator carte;
    // The simulated board has to be linked before the window is built, because the window reads
    // the modules' versions as it loads.
    ASSERT_EQ(RelieCarteLasers(s, carte), QStringLiteral("Ok"));
    auto* f = new FrmReglageFinger(s);
    // The window deletes itself once closed, so it is created with new and watched through a
    // QPointer.
    QPointer<FrmReglageFinger> fenetre(f);
    QList<QLabel*> infos = f->findChildren<QLabel*>(QStringLiteral("Lbl_info"));
    bool version = false;
    for (QLabel* l : infos)
        version |= l->property("index").toInt() == 13 && l->text() == QStringLiteral("FINGER2 V1.4");
    EXPECT_TRUE(version);

    QPushButton* lsi = nullptr;
    // The position is found by its index property, so the test does not depend on the order in
    // which the buttons were created.
    for (QPushButton* b : f->findChildren<QPushButton*>(QStringLiteral("Bt_Barr")))
        if (b->property("index").toInt() == 4)
            lsi = b;
    ASSERT_NE(lsi, nullptr);
    lsi->click(); // "LSI -": emitter finger 1, receiver finger 2, barrier 3
    EXPECT_EQ(f->findChild<QLabel*>(QStringLiteral("Lbl_NomBarr"))->text(), QStringLiteral("LSI -"));
    f->findChild<QSlider*>(QStringLiteral("Slider_CourantIR"))->setValue(50);
    f->findChild<QSlider*>(QStringLiteral("Slider_Recep_Max"))->setValue(700);
    // Unticked, the setpoints reach the modules' working values but not their EEPROM, which keeps
    // its 900 for the receiver's maximum.
    f->findChild<QCheckBox*>(QStringLiteral("Chk_MemoE2P"))->setChecked(false);
    f->findChild<QPushButton*>(QStringLiteral("Bt_enregistreModifConsigne"))->click();
    // One send reaches two modules: the current goes to the emitter's finger 1 and the maximum to
    // the receiver's finger 2, both for barrier 3.
    EXPECT_EQ(carte.fingerConsignes(1, 3).courant, 50);
    EXPECT_EQ(carte.fingerConsignes(2, 3).recepMax, 700);
    EXPECT_EQ(carte.fingerConsignesEeprom(2, 3).recepMax, 900); // not kept: "mémo E2P" unticked
    // Sending also ends the edit: the frame is hidden and the automatic refresh is ticked again.
    EXPECT_FALSE(f->findChild<QWidget*>(QStringLiteral("FrameBarriere"))->isVisibleTo(f));
    EXPECT_TRUE(f->findChild<QCheckBox*>(QStringLiteral("Chk_MajAuto"))->isChecked());
    f->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(fenetre.isNull());
}

} // namespace frm_ulmix_gripper_test

namespace frm_ulmix_gripper_test {

// An empty gripper is drawn (its belt and fingers), not left a black box; its boxes are drawn
// over it.
TEST(DessinGripperVide, AnEmptyGripperIsDrawn)
{
    DessinGripper dessin;
    dessin.resize(80, 120);
    // Paints the widget again at each call and returns the distinct colours found, so the second
    // call sees the box set in between.
    const auto couleurs = [&dessin] {
        const QImage image = dessin.grab().toImage();
        QSet<QRgb> vues;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                vues.insert(image.pixel(x, y) & 0xFFFFFF);
        // The mask in the loop above drops the alpha byte, which lets the colours be compared as
        // plain RGB values.
        return vues;
    };
    const QSet<QRgb> vide = couleurs();
    // A gripper left all black would give exactly one colour.
    EXPECT_GT(vide.size(), 1) << "nothing drawn on the black";

    FormeGripper boite;
    boite.type = FormeGripper::Rectangle;
    // The box is 350 wide and centred on 10800, from 10625 to 10975.
    boite.zone = QRect(10800 - 175, 700, 350, 700);
    // The value has red in its low byte and green above it, whereas QRgb has red on top; the same
    // yellow is therefore looked up as 0xFFFF00.
    boite.couleur = 0xFFFF; // yellow
    dessin.SetFormes({boite});
    EXPECT_TRUE(couleurs().contains(0xFFFF00)) << "the box is not drawn";
}

} // namespace frm_ulmix_gripper_test
