/*
 * Checks that the main window and the motion tools stay in step. BancFenetre attaches the bench's
 * tools, its panel and a PLC panel to the window; the tests then act on widgets and read the
 * panel's fields, the options, the commands received by the simulator or the text zone, and
 * sometimes go the other way. The last test does without the bench: it writes a trace file first,
 * because the graph window reads it while being built, then checks the picture and the buttons
 * that change it.
 */
#include "station/tools/PanneauAutomate.h"
#include "station/ui/FrmGraphDeplacements.h"
#include "station/ui/FrmUlmix.h"
#include "tests/station/tools/BancOutils.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>

namespace frm_ulmix_deplacements_test {

namespace {

// The main window over the tools' bench, its motion tools attached.
struct BancFenetre : BancOutils {
    // Both members use s and robot from the BancOutils base, which is built before them. The
    // window is declared last, so it is destroyed before the PLC panel attached to it.
    PanneauAutomate automate{s, robot};
    FrmUlmix w{s};
    BancFenetre() : BancOutils(Genre::Carte) { w.AttacheOutilsDeplacement(outils, panneau, automate); }
    template <class T = QWidget>
    T* ctl(const char* nom, int index = -1)
    {
        if (index < 0)
            return w.findChild<T*>(QString::fromUtf8(nom));
        // For an index that does not exist, value() returns a null pointer, so callers can test
        // the result.
        return w.indexed<T>(QString::fromUtf8(nom)).value(index);
    }
};

} // namespace

// Every control of the tools sits in its frame under its name; the PLC frame's boxes follow
// the options both ways.
TEST(FrmUlmixDeplacements, ControlsInTheirFrames)
{
    BancFenetre b;
    struct Cas {
        const char *cadre, *nom;
        int elements;
    };
    for (const Cas& c : {Cas{"FrmDeplacementManuel", "Opt_depl_manuel", 9}, Cas{"FrmDeplacementManuel", "Lbl_Pos_Deplacements", 3},
                         Cas{"FrmDeplacementManuel", "Cmb_ChoixFace", 1}, Cas{"FrmDeplacementManuel", "Bt_Depl_XZ_Manuel", 1},
                         Cas{"FrameDeplManuelle", "KeySTOP", 1}, Cas{"FrameDeplManuelle", "HSvitesse", 1},
                         Cas{"FrameDeplAleatoire", "Bt_DeplAleatoire", 3}, Cas{"FrameDeplAleatoire", "Txt_NbCycles", 1},
                         Cas{"FrameHOMINGmanuel", "Bt_Zero_Mecanique", 3}, Cas{"FrameHOMINGmanuel", "Bt_SupprFlagHoming", 1},
                         Cas{"FrameOMRON", "Bt_Fonction_OMRON", 7},
                         Cas{"FrameOMRON", "Chk_AutoriseMultiPositionnementVB", 1}}) {
        SCOPED_TRACE(c.nom);
        auto* cadre = b.ctl(c.cadre);
        ASSERT_NE(cadre, nullptr);
        // The search covers nested children and any kind of widget, so the count is the number of
        // controls sharing that name anywhere inside the frame.
        EXPECT_EQ(cadre->findChildren<QWidget*>(QString::fromUtf8(c.nom)).size(), c.elements);
    }
    EXPECT_EQ(b.ctl<QLabel>("LabelVitesse")->text(), "vitesse");
    EXPECT_EQ(b.ctl<QComboBox>("Cmb_ChoixFace")->count(), 2);
    auto* maintien = b.ctl<QCheckBox>("Chk_AutoriseMaintientPositions");
    ASSERT_NE(maintien, nullptr);
    // The box is compared with the option's current value, not a fixed one, so the test does not
    // depend on the default. The click then checks box to option, and SetValue below checks option
    // to box.
    EXPECT_EQ(maintien->isChecked(), b.s.Options().Value("Chk_AutoriseMaintientPositions"));
    maintien->click();
    EXPECT_EQ(b.s.Options().Value("Chk_AutoriseMaintientPositions"), maintien->isChecked());
    b.s.Options().SetValue("Chk_AutoriseMultiPositionnement", false);
    EXPECT_FALSE(b.ctl<QCheckBox>("Chk_AutoriseMultiPositionnement")->isChecked());
}

// The panel's changes show in the window and the window's in the panel.
TEST(FrmUlmixDeplacements, PanelMirrored)
{
    BancFenetre b;
    b.ctl<QRadioButton>("Opt_depl_manuel", 6)->click();
    EXPECT_EQ(b.panneau.Opt_depl_manuel, 6);
    EXPECT_TRUE(b.panneau.Cmb_ChoixFaceVisible);
    // The window is never shown, so isVisible() would be false for all its children; isHidden()
    // tells whether this control itself was hidden.
    EXPECT_FALSE(b.ctl("Cmb_ChoixFace")->isHidden());
    b.ctl<QComboBox>("Cmb_ChoixFace")->setCurrentText("Face 2");
    EXPECT_EQ(b.panneau.Cmb_ChoixFace, "Face 2");
    // The label shows a share of the scale while the panel keeps the raw value: 64 reads 25%, so
    // the full scale is close to 256.
    b.ctl<QScrollBar>("HSvitesse")->setValue(64);
    EXPECT_EQ(b.ctl<QLabel>("LabelVitesse")->text(), "25%");
    EXPECT_EQ(b.panneau.HSvitesse, 64);
    b.ctl<QRadioButton>("Opt_MemoPos_Ou_Codeurs", 2)->setChecked(true);
    EXPECT_EQ(b.outils.ModeMemorisation(), "MemoPosCodeurs");

    b.ctl<QLineEdit>("Txt_PosX_manuel")->clear();
    // The panel keeps the word as typed. Only the move button resolves it: "min" becomes 50 in the
    // box, and the axis ends at 50.
    QTest::keyClicks(b.ctl<QLineEdit>("Txt_PosX_manuel"), "min");
    EXPECT_EQ(b.panneau.Txt_PosX_manuel, "min");
    b.ctl<QPushButton>("Bt_Depl_XZ_Manuel")->click();
    EXPECT_EQ(b.ctl<QLineEdit>("Txt_PosX_manuel")->text(), "50");
    EXPECT_EQ(b.X(), 50);
}

// An arrow key jogs while held; its release stops both axes, also when it comes outside the key.
TEST(FrmUlmixDeplacements, ArrowKeyPressAndReleaseOutside)
{
    BancFenetre b;
    b.s.Params().FacePC = "1";
    auto* droite = b.ctl<QPushButton>("KeyDroit");
    QTest::mousePress(droite, Qt::LeftButton);
    // The jog must be the last command received while the key is still down.
    EXPECT_EQ(b.sim.commandesRecues().last(), cde("M@XR015"));
    // A button released outside its own area emits no clicked signal, so the stop cannot depend on
    // one.
    QTest::mouseRelease(droite, Qt::LeftButton, {}, QPoint(-50, -50));
    // The pattern wants M, one character, a literal asterisk and S, so the jog command M@XR015
    // cannot match it.
    EXPECT_FALSE(b.sim.commandesRecues().filter(QRegularExpression("^M.\\*S$")).isEmpty());
}

// The buttons reach the tools: the PLC panel's version and the rest position's refusal.
TEST(FrmUlmixDeplacements, ButtonsConnected)
{
    BancFenetre b;
    b.sim.fixeVersion("XZ-V2.1");
    b.ctl<QPushButton>("Bt_Fonction_OMRON", 3)->click();
    EXPECT_TRUE(Contient(b.zone(), "version firmware: XZ-V2.1"));
    // The flag alone makes the rest position refuse. It is cleared again before the next button is
    // tried.
    b.s.Params().ParamXZ.DeplacementEnCours = true;
    b.ctl<QPushButton>("Bt_Pos_Repos")->click();
    EXPECT_TRUE(Contient(b.zone(), " refuse cette demande de position de repos car deplacement deja en cours"));
    b.s.Params().ParamXZ.DeplacementEnCours = false;
    // The answer is queued before the click, because the question is asked while the click is
    // being handled.
    b.t.op.boxAnswers.enqueue(MsgAnswer::No);
    b.ctl<QPushButton>("Bt_EnvoiConfigCarteDeplacements")->click();
    EXPECT_EQ(b.t.op.prompts.last().text, "Voulez-vous supprimer les flags de HOMING ?");
}

// The move graph opens on the last move, kept as a picture the window paints again; loaded
// only to be translated it reads nothing.
TEST(FrmUlmixDeplacements, MoveGraphWindow)
{
    TestStation t;
    Station& s = *t.station;
    // The counter chooses the move shown first. The trace holds one line for move 6 and two for
    // move 7, so there is an earlier move to step back to.
    s.Params().CptDeplacements = 7;
    QDir().mkpath(s.RepertoireBase + "Traces");
    QFile f(s.RepertoireBase + "Traces/Ulmix_TracCodeurUlmix.txt");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    for (const char* l : {"        6;      0;      0;      0;      0;      0;a;1312260941;          ;\r\n",
                          "        7;      0;    100;      0;      0;      0;a;1312260941;multi     ;\r\n",
                          "        7;   2000;    100;     90;      0;      0;c;1312260941;multi     ;\r\n"})
        f.write(l);
    // Closing flushes the lines to disk before a window reads them.
    f.close();

    {
        // The callback returning true marks the load as one for translation. The trace already
        // exists, so the number left at 0 and the null drawing show that it was not read.
        FrmGraphDeplacements traduction(s, [](QWidget*) { return true; });
        EXPECT_EQ(traduction.findChild<QLineEdit*>("Txt_NumDepl")->text(), "0");
        EXPECT_TRUE(traduction.Dessin().isNull());
    }
    auto* g = new FrmGraphDeplacements(s);
    EXPECT_EQ(g->windowTitle(), "Graphique Déplacements");
    EXPECT_EQ(g->findChild<QLineEdit*>("Txt_NumDepl")->text(), "7");
    // The date is the trace's 1312260941 read in pairs: 13, 12, 26, 09, 41. The move's comment
    // keeps its padding spaces.
    EXPECT_EQ(g->findChild<QLabel*>("lbl_Comment")->text(), "13/12/26 09:41 multi     ");
    const QImage image = g->grab().toImage();
    bool bleu = false;
    // Both loops stop at the first pure blue pixel; one is enough to show that the graph was
    // painted.
    for (int y = 0; y < image.height() && !bleu; ++y)
        for (int x = 0; x < image.width() && !bleu; ++x)
            bleu = image.pixelColor(x, y) == QColor(0, 0, 255);
    EXPECT_TRUE(bleu);
    const QList<QPushButton*> change = g->findChildren<QPushButton*>("Bt_ChangeGraph");
    ASSERT_EQ(change.size(), 2);
    // The two buttons share a name, so the one with index 0 is picked by its property and not by
    // its place in the list. It steps from move 7 back to 6.
    for (QPushButton* b : change)
        if (b->property("index").toInt() == 0)
            b->click();
    EXPECT_EQ(g->findChild<QLineEdit*>("Txt_NumDepl")->text(), "6");
    g->findChild<QLineEdit*>("Txt_Zcoef")->setText("0");
    g->findChild<QPushButton*>("Bt_MAJ_Graph")->click();
    // A coefficient of 0 is not kept: the update puts 40 in its place.
    EXPECT_EQ(g->findChild<QLineEdit*>("Txt_Zcoef")->text(), "40");
    g->close();
}

} // namespace frm_ulmix_deplacements_test
