/*
 * Checks the main window control by control: captions, start states and tabs, then the links
 * between its widgets and the station's models. A typical test builds a station, changes a model
 * or clicks a widget, and expects the other side to follow at once. Several models are set before
 * the window is built, to prove that it reads their present state and not just later changes.
 * Tools such as the robot, the ejection list or the cycle are built over the same station and
 * attached before their buttons are used. The test operator answers questions from queues and
 * records prompts, messages and lists.
 */
#include "station/core/Onglets.h"
#include "station/cycle/CycleAutomatique.h"
#include "station/cycle/EvenementsExceptionnels.h"
#include "station/cycle/IndicateurEjection.h"
#include "station/cycle/ListeEjections.h"
#include "station/cycle/SuperviseurCycle.h"
#include "station/learning/ApprentissageGeometrie.h"
#include "station/learning/CarteLasers.h"
#include "station/learning/ControlePresence.h"
#include "station/learning/InventaireLaser.h"
#include "station/learning/OutilsGeometrie.h"
#include "station/loading/PanneauxTampon.h"
#include "station/motion/Robot.h"
#include "station/stock/PlacesAutomate.h"
#include "station/ui/DessinGripper.h"
#include "station/ui/FrmUlmix.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFocusEvent>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

namespace frm_ulmix_test {

namespace {

// Decodes UTF-8 literals, needed for control names and captions with accents.
QString U(const char* text) { return QString::fromUtf8(text); }

// Gives a null pointer when no check box has that name. The tests that walk a table of names
// assert on it first, so that a wrong name fails cleanly instead of crashing.
QCheckBox* Box(const FrmUlmix& w, const char* name) { return w.findChild<QCheckBox*>(U(name)); }

// A station whose numbered messages hold their French defaults.
struct StationMessages {
    // The order matters: s refers to the station owned by t, so t has to be built first.
    TestStation t;
    Station& s = *t.station;
    StationMessages() { s.Traduction().InitMessages(); }
};

// The window over that station, with the carriage and the lasers its tools drive.
class FenetreOutillee : public ::testing::Test, protected StationMessages {
protected:
    // Base classes are built before members, so the messages are already loaded when the window is
    // created. The robot and the lasers are destroyed before the window, in reverse order.
    FrmUlmix w{s};
    Robot robot{s};
    CarteLasers lasers{s};
};

} // namespace

TEST(FrmUlmix, FrameIsAFixedWindowWithoutMinimiseOrMaximise)
{
    TestStation t;
    FrmUlmix w(*t.station);
    EXPECT_EQ(w.windowTitle(), "ULMIX");
    // An equal minimum and maximum size is what makes the window fixed.
    EXPECT_EQ(w.minimumSize(), QSize(736, 556));
    EXPECT_EQ(w.maximumSize(), QSize(736, 556));
    // The mask holds both hints, so the test fails if either one is set.
    EXPECT_FALSE(w.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));

    auto* timer = w.findChild<QTimer*>("Timer1");
    ASSERT_NE(timer, nullptr);
    // Building the window must not start the timer; the tests that need a tick call the handler
    // themselves.
    EXPECT_FALSE(timer->isActive());

    auto* zone = w.findChild<QPlainTextEdit*>("Fstatus");
    ASSERT_NE(zone, nullptr);
    // The accessor and the lookup by name must give the same widget, since tests use either way to
    // reach the zone.
    EXPECT_EQ(zone, w.Fstatus());
    EXPECT_TRUE(zone->isReadOnly());
}

TEST(FrmUlmix, TabsHaveTheirCaptionsAndOnlyTheOperatorTabsShowAtStart)
{
    TestStation t;
    FrmUlmix w(*t.station);
    struct Tab {
        const char* control;
        int index;
        const char* caption;
        bool visible;
    };
    // The three tab controls with their captions and start visibility. The service tabs 2 to 5
    // stay hidden until a login, and the tabs for errors and waiting ejections until they have
    // something to show.
    const Tab tabs[] = {
        {"SSTab1", 0, "&Zone de Chg", true},
        {"SSTab1", 1, "Cycle Auto", true},
        {"SSTab1", 2, "Test-Paramètres", false},
        {"SSTab1", 3, "Reconnaissance ", false},
        {"SSTab1", 4, "Gripper", false},
        {"SSTab1", 5, "Eject", false},
        {"SSTab1", 6, "Inv / Edition", true},
        {"SSTab_Msgs", 0, "Msgs", true},
        {"SSTab_Msgs", 1, "Err.", false},
        {"SSTab_Msgs", 2, "Eject. en attente", false},
        {"SSTab_Dans_OngletTests", 0, "Simulations", true},
        {"SSTab_Dans_OngletTests", 1, "Leds Tampon", true},
        {"SSTab_Dans_OngletTests", 2, "Homing (POM)", true},
        {"SSTab_Dans_OngletTests", 3, "Déplacements", true},
        {"SSTab_Dans_OngletTests", 4, "OMRON", true},
        {"SSTab_Dans_OngletTests", 5, "Lasers", true},
        {"SSTab_Dans_OngletTests", 6, "Paramètres", true},
        {"SSTab_Dans_OngletTests", 7, "Sons", true},
        {"SSTab_Dans_OngletTests", 8, "---", true},
    };
    for (const Tab& tab : tabs) {
        // Adds the control and the index to a failure message, because the line number is the same
        // for every row of the table.
        SCOPED_TRACE(std::string(tab.control) + " " + std::to_string(tab.index));
        auto* control = w.findChild<QTabWidget*>(tab.control);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->tabText(tab.index), U(tab.caption));
        // Reads the tab's own flag, which is meaningful even though the window is never shown
        // here.
        EXPECT_EQ(control->isTabVisible(tab.index), tab.visible);
    }
    // The table checks the tabs it names; these counts also catch an extra one. 7, 3 and 9 make
    // the 19 rows above.
    EXPECT_EQ(w.findChild<QTabWidget*>("SSTab1")->count(), 7);
    EXPECT_EQ(w.findChild<QTabWidget*>("SSTab_Msgs")->count(), 3);
    EXPECT_EQ(w.findChild<QTabWidget*>("SSTab_Dans_OngletTests")->count(), 9);
}

TEST(FrmUlmix, TestToolsShowTheirCaptionsAndTips)
{
    TestStation t;
    FrmUlmix w(*t.station);
    auto* leds = w.findChild<QGroupBox*>("FrameLedsTampon");
    ASSERT_NE(leds, nullptr);
    EXPECT_EQ(leds->title(), "Leds Tampon (sur zone de chargement)");
    auto* codeurs = w.findChild<QPushButton*>("Bt_LectureCapteursFinCourse");
    ASSERT_NE(codeurs, nullptr);
    EXPECT_EQ(codeurs->text(), "Lecture perm. Codeurs");
    EXPECT_EQ(codeurs->toolTip(), U("lecture positions (codeurs) permanente jusqu'à l'appui du bouton 'Annulation'"));
}

TEST(FrmUlmix, OptionBoxesShowTheirCaptionsAndDesignStatesOnTheirTab)
{
    TestStation t;
    FrmUlmix w(*t.station);
    struct Option {
        const char* name;
        const char* caption;
        bool ticked;
    };
    // The ticked column holds the design state, which a fresh station must show before any setting
    // is changed.
    const Option options[] = {
        {"Chk_RefusRefAucuneGoulValide", "refus réf. avec aucune goulotte automate valide", true},
        {"Chk_Confirm_Creat_New_Ref", "confirmez création nouvelle réf.", true},
        {"Chk_Control_dim_Boites", "Controle dimensions boites (autorise Identify Pack)", true},
        {"Chk_AutoriseRefDifferenteMemeEtagere",
         "Autorise Réf. différente l'une devant autre sur étagere", false},
        {"Chk_Sens_Intro_ZoneTampon", "Charge les produits depuis la droite", false},
        {"Chk_UsePUTA3", "utilise l'ancien PUTA = 3 (sépare les boites 1 par 1)", false},
        {"Chk_ControlNbBoitesSurGET", "Control le nb de boites prisent lors d'un GET", true},
        {"Chk_AllumeLedsARbrelithSiPasUlmix", "Allume leds AR brelith si goulotte pas Ulmix", true},
        {"Chk_AutoriseMultiCipSurGripper", "Autorise multi-cip sur gripper", true},
        {"Chk_ConfirmeValidationClgRapide", "Confirme validation par double clignotement rapide", false},
        {"Chk_AutoriseReserveBrelith", "Autorise Réserve pour Brelith (en mode automatique)", true},
        {"Chk_AutoriseReserveExterne", "Autorise réserve externe (Q saisie vers HOST)", true},
    };
    // The two pages on which the boxes are expected: the loading zone, and the parameters page
    // inside the tests tab.
    QWidget* loadingZone = w.findChild<QTabWidget*>("SSTab1")->widget(0);
    QWidget* parameters = w.findChild<QTabWidget*>("SSTab_Dans_OngletTests")->widget(6);
    for (const Option& o : options) {
        SCOPED_TRACE(o.name);
        QCheckBox* box = Box(w, o.name);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), U(o.caption));
        EXPECT_EQ(box->isChecked(), o.ticked);
        // One box of the table belongs on the loading zone page; the others must be on the
        // parameters page.
        const bool onLoadingZone = QLatin1String(o.name) == QLatin1String("Chk_Sens_Intro_ZoneTampon");
        // isAncestorOf accepts any depth, so a box may sit inside a frame on the page.
        EXPECT_TRUE((onLoadingZone ? loadingZone : parameters)->isAncestorOf(box));
    }
    EXPECT_EQ(Box(w, "Chk_RefusRefAucuneGoulValide")->toolTip(),
              "refuse l'entrée d'un produit s'il n'y a aucune goulotte valide dans l'automate");
    EXPECT_TRUE(Box(w, "Chk_AutoriseReserveExterne")->toolTip().isEmpty());
}

TEST(FrmUlmix, CheckBoxesFollowTheOptionsModelBothWays)
{
    TestStation t;
    OptionsModel& model = t.station->Options();
    // A value set before the window exists is what the box shows.
    model.SetValue("Chk_UsePUTA3", true);
    // Both values are the opposite of the design states, so a window that ignored the model would
    // show the wrong ticks.
    model.SetValue("Chk_AutoriseMultiCipSurGripper", false);
    FrmUlmix w(*t.station);
    EXPECT_TRUE(Box(w, "Chk_UsePUTA3")->isChecked());
    EXPECT_FALSE(Box(w, "Chk_AutoriseMultiCipSurGripper")->isChecked());

    QSignalSpy changes(&model, &OptionsModel::ValueChanged);
    const char* boxes[] = {"Chk_Control_dim_Boites", "ChkSimulLaser", "Chk_ForceAffErreur",
                           "ChkAutoRestartSurErreur", "Chk_QueEjectNonTraite", "Chk_TraceCOMM"};
    for (const char* name : boxes) {
        SCOPED_TRACE(name);
        QCheckBox* box = Box(w, name);
        ASSERT_NE(box, nullptr);
        const bool before = box->isChecked();
        // The two sides have to agree before the click, otherwise the comparison after it would
        // prove nothing.
        ASSERT_EQ(model.Value(name), before);

        // Drops the signal left by the previous box's return to its old value, so that the count
        // belongs to this click.
        changes.clear();
        box->click();
        EXPECT_EQ(model.Value(name), !before);
        // Exactly one: the box follows the model and the model follows the box, and the echo must
        // not be taken for a second change.
        EXPECT_EQ(changes.count(), 1);

        // The other direction, which also puts the option back as it was before the next box is
        // tried.
        model.SetValue(name, before);
        EXPECT_EQ(box->isChecked(), before);
    }
}

TEST(FrmUlmix, GripperSubSwitchesShowOnlyWhileTheGripperIsSimulated)
{
    TestStation t;
    FrmUlmix w(*t.station);
    const char* subSwitches[] = {"ChkSimulGetNoBox", "ChkSimulPUTerreurSeparation",
                                 "ChkSimulErreurMesure"};
    // isHidden reads the widget's own flag. isVisible would be false throughout, as neither the
    // window nor its tab is on screen.
    auto shown = [&](bool expected) {
        for (const char* name : subSwitches)
            EXPECT_EQ(Box(w, name)->isHidden(), !expected) << name;
    };
    shown(false);

    Box(w, "ChkSimulGripper")->click();
    shown(true);
    // Ticked now so that the steps below can tell whether hiding the box loses its state.
    Box(w, "ChkSimulErreurMesure")->click();

    // Set from the model (as start-up's forced simulation will): the same rule applies, and a
    // hidden sub-switch keeps its state.
    t.station->Options().SetValue("ChkSimulGripper", false);
    shown(false);
    EXPECT_TRUE(Box(w, "ChkSimulErreurMesure")->isChecked());
    t.station->Options().SetValue("ChkSimulGripper", true);
    shown(true);

    // The global switch sets the four main ones on the window too.
    Box(w, "ChkSimulGlobal")->click();
    // Reading the boxes, not the model, shows that the change reached the window.
    for (const char* name : {"ChkSimulGripper", "ChkSimulDeplXZ", "ChkSimulLaser", "ChkSimulLedsChg"})
        EXPECT_TRUE(Box(w, name)->isChecked()) << name;
    Box(w, "ChkSimulGlobal")->click();
    for (const char* name : {"ChkSimulGripper", "ChkSimulDeplXZ", "ChkSimulLaser", "ChkSimulLedsChg"})
        EXPECT_FALSE(Box(w, name)->isChecked()) << name;
    shown(false);
    // The global switch clears the four main simulations but leaves this sub-switch ticked, though
    // hidden.
    EXPECT_TRUE(Box(w, "ChkSimulErreurMesure")->isChecked());
}

TEST(FrmUlmix, TabControlsFollowTheTabsModelBothWays)
{
    TestStation t;
    Station& s = *t.station;
    // The tab control has to take over a selection that was made before it existed.
    s.Onglets().Selectionne("SSTab_Dans_OngletTests", 3); // before the window exists
    FrmUlmix w(s);
    auto* tabs = w.findChild<QTabWidget*>("SSTab1");
    EXPECT_EQ(w.findChild<QTabWidget*>("SSTab_Dans_OngletTests")->currentIndex(), 3);

    // Shows the four service tabs and selects the first of them, number 2.
    AfficheOngletsService(s, true);
    for (int tab = 2; tab <= 5; ++tab)
        EXPECT_TRUE(tabs->isTabVisible(tab)) << tab;
    EXPECT_EQ(tabs->currentIndex(), 2);

    tabs->setCurrentIndex(4); // the operator's click
    EXPECT_EQ(s.Onglets().Courant("SSTab1"), 4);

    // Tab 4 is the current one when it is hidden, so the selection has to fall back to tab 0, in
    // the window and in the model alike.
    AfficheOngletsService(s, false);
    for (int tab = 2; tab <= 5; ++tab)
        EXPECT_FALSE(tabs->isTabVisible(tab)) << tab;
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(s.Onglets().Courant("SSTab1"), 0);
}

TEST(FrmUlmix, SelectingATabGivesTheFocusToItsEntryBox)
{
    TestStation t;
    Station& s = *t.station;
    FrmUlmix w(s);
    w.show();
    // The test goes on once the window is really on screen, so that the focus changes below act on
    // a live window.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    AfficheOngletsService(s, true);
    s.Onglets().SetVisible("SSTab_Msgs", 1, true); // as the error list shows it
    QWidget* codeEntry = w.findChild<QWidget*>("Frame_saisieCodeProduitLivraison");
    QWidget* cip = w.findChild<QLineEdit*>("Txt_CodeCipAintroduire");
    QWidget* eject = w.findChild<QLineEdit*>("Txt_CodeAeject");
    QWidget* other = w.findChild<QLineEdit*>("Txt_PassWORD");

    struct Case {
        const char* control;
        int from, to;
        bool codeEntryShown;
        QWidget* focus; // nullptr: the focus stays where it was
    };
    // Tab 5 leads to the ejection code, tab 0 to the product code if its frame shows, and a change
    // in the message tabs to the product code under the same condition. Tab 1 has no entry box.
    const Case cases[] = {
        {"SSTab1", 0, 5, true, eject},
        {"SSTab1", 5, 0, true, cip},
        {"SSTab1", 5, 0, false, nullptr},
        {"SSTab1", 0, 1, true, nullptr},
        {"SSTab_Msgs", 0, 1, true, cip},
        {"SSTab_Msgs", 1, 0, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.control) + " " + std::to_string(c.to));
        // Starts from a known tab, because selecting the tab that is already current would be no
        // change and would move nothing.
        s.Onglets().Selectionne(c.control, c.from);
        codeEntry->setVisible(c.codeEntryShown);
        // Done after the first selection, which may itself have moved the focus. For example,
        // going to tab 5 can put it on the ejection code.
        other->setFocus();
        ASSERT_EQ(w.focusWidget(), other);
        s.Onglets().Selectionne(c.control, c.to);
        EXPECT_EQ(w.focusWidget(), c.focus ? c.focus : other);
    }
}

TEST(FrmUlmix, SoundsSubTabListsTheSoundFolderAfreshEachTime)
{
    TestStation t;
    Station& s = *t.station;
    s.RepertoireSons = t.env.path("sons");
    ASSERT_TRUE(QDir().mkpath(s.RepertoireSons));
    // Mixed case on purpose: a plain byte order would give Bip, Reveil, alerte, whereas the list
    // must ignore case and begin with alerte.
    for (const char* name : {"Reveil.wav", "alerte.wav", "Bip.wav"}) {
        QFile f(s.RepertoireSons + "/" + name);
        // Opening for writing creates an empty file, which is enough since just the names are
        // listed.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    FrmUlmix w(s);
    auto* list = w.findChild<QListWidget*>("List_Sons");
    auto entries = [&] {
        QStringList l;
        for (int i = 0; i < list->count(); ++i)
            l << list->item(i)->text();
        return l;
    };
    // The second pass must again give three entries; a list that was filled without being emptied
    // would give six.
    for (int pass = 0; pass < 2; ++pass) {
        s.Onglets().Selectionne("SSTab_Dans_OngletTests", 7);
        EXPECT_EQ(entries(), QStringList({"alerte.wav", "Bip.wav", "Reveil.wav"}));
        EXPECT_EQ(list->currentRow(), 0);
        // Leaves the tab, so that the next selection is a change and triggers a new listing.
        s.Onglets().Selectionne("SSTab_Dans_OngletTests", 0);
    }

    // A double click plays the entry (here gone meanwhile, which the message zone tells).
    ASSERT_TRUE(QFile::remove(s.RepertoireSons + "/Bip.wav"));
    // Item 1 is Bip.wav, the file just removed. The list still holds it because the folder is read
    // on selecting the tab, not watched.
    emit list->itemDoubleClicked(list->item(1));
    EXPECT_TRUE(t.op.zone.contains("il manque le fichier son: " + s.RepertoireSons + "/Bip.wav"));

    // An emptied folder leaves the list empty, nothing selected.
    for (const QString& name : QDir(s.RepertoireSons).entryList(QDir::Files))
        ASSERT_TRUE(QFile::remove(s.RepertoireSons + "/" + name));
    // The loop ended on tab 0, so this selection is a change and reads the emptied folder.
    s.Onglets().Selectionne("SSTab_Dans_OngletTests", 7);
    EXPECT_EQ(list->count(), 0);
    EXPECT_EQ(list->currentRow(), -1);
}

TEST(FrmUlmix, PlcSubTabWritesTheFlagsRefreshResult)
{
    TestStation t;
    Station& s = *t.station;
    FrmUlmix w(s);
    // Without a robot attached the selection must pass quietly, with no result in the message
    // zone.
    s.Onglets().Selectionne("SSTab_Dans_OngletTests", 4); // no motion layer yet: reads nothing
    EXPECT_FALSE(t.op.zone.contains("Ok"));
    // Goes back to another tab, so that choosing tab 4 again after the robot is attached counts as
    // a change.
    s.Onglets().Selectionne("SSTab_Dans_OngletTests", 0);

    Robot robot(s);
    w.AttacheRobot(robot);
    s.Onglets().Selectionne("SSTab_Dans_OngletTests", 4);
    EXPECT_TRUE(t.op.zone.contains("  Ok")) << t.op.zone.toStdString();
}

TEST(FrmUlmix, ControlsExistWithTheKindTheirNameGives)
{
    TestStation t;
    FrmUlmix w(*t.station);
    struct Control {
        const char* name;
        const QMetaObject* kind;
        const char* caption; // nullptr: not checked
    };
    // Name, expected widget class and, where given, the caption. The names are those that the rest
    // of the program looks up, so they must be kept exactly, mixed case included.
    const Control controls[] = {
        {"Txt_PassWORD", &QLineEdit::staticMetaObject, nullptr},
        {"Bt_VisuTrace", &QPushButton::staticMetaObject, "T"},
        {"Bt_Touche_ArrUrg", &QPushButton::staticMetaObject, "Arret Urgence"},
        {"BT_Touche_Annul", &QPushButton::staticMetaObject, "Annulation"},
        {"Bt_Reduction_fenetre", &QPushButton::staticMetaObject, "_"},
        {"Bar_TauxOccupationUlmix", &QProgressBar::staticMetaObject, nullptr},
        {"Lbl_EjectionAfaire", &QLabel::staticMetaObject, "Ejection"},
        {"Img_Connect_INTERNET", &QLabel::staticMetaObject, nullptr},
        {"Frame_saisieCodeProduitLivraison", &QGroupBox::staticMetaObject, nullptr},
        {"Txt_CodeCipAintroduire", &QLineEdit::staticMetaObject, nullptr},
        {"Bt_DemarreCycleComplet", &QPushButton::staticMetaObject, "Début Cycle Complet"},
        {"Bt_ArretCycleAuto", &QPushButton::staticMetaObject, "Arret Cycle Auto"},
        {"FrameContenuCycleAuto", &QGroupBox::staticMetaObject, nullptr},
        {"Bt_Aff_Liste_BoitesSupprimées", &QPushButton::staticMetaObject, nullptr},
        {"Bt_LectureCapteursFinCourse", &QPushButton::staticMetaObject, nullptr},
        {"FrameSimulation", &QGroupBox::staticMetaObject, nullptr},
        {"ChkSimulGlobal", &QCheckBox::staticMetaObject, "valide ou devalide tous les simulateurs"},
        {"ChkSimulDeplXZ", &QCheckBox::staticMetaObject, "Simulation déplacement XZ"},
        {"Lbl_Avert_ModeSimulation", &QLabel::staticMetaObject,
         "Attention, en mode simulations les BOITES sont REELEMENT déplacées informatiquement"},
        {"Chk_ForceAffErreur", &QCheckBox::staticMetaObject, "Aff Err"},
        {"FrameOMRON", &QGroupBox::staticMetaObject, nullptr},
        {"Bt_Reglage_Finger", &QPushButton::staticMetaObject, nullptr},
        {"List_Sons", &QListWidget::staticMetaObject, nullptr},
        {"V", &QGroupBox::staticMetaObject, nullptr},
        {"BT_suppObjetSansParent", &QPushButton::staticMetaObject, nullptr},
        {"Bt_Ordre_CanauxPropose", &QPushButton::staticMetaObject, "Ordre Plateau"},
        {"Txt_CodeAeject", &QLineEdit::staticMetaObject, nullptr},
        {"Lbl_UtiliseCdeManuelleBrelith", &QLabel::staticMetaObject, nullptr},
        {"BT_Graphique", &QPushButton::staticMetaObject, nullptr},
        {"Lst_Msgs_Erreurs", &QListWidget::staticMetaObject, nullptr},
        {"Lst_ContenuEjection", &QListWidget::staticMetaObject, nullptr},
        {"Lbk_doubleClickSuppressionEject", &QLabel::staticMetaObject, "faire un double click pour supprimer une ligne"},
        {"Frame_Eject_Boite", &QGroupBox::staticMetaObject, "Eject Boite(s)"},
        {"Txt_QaEject", &QLineEdit::staticMetaObject, "1"},
        {"Cmb_ListeSortiesDispos", &QComboBox::staticMetaObject, nullptr},
        {"CmbProdAeject", &QComboBox::staticMetaObject, nullptr},
        {"Bt_AjoutSelectEject", &QPushButton::staticMetaObject, "Ajout Sélection"},
        {"Lbl_SaisieEjectBoite", &QLabel::staticMetaObject, ""},
    };
    for (const Control& c : controls) {
        SCOPED_TRACE(c.name);
        // Collects every match instead of the first one, so that a name used twice fails as well
        // as a missing one.
        const QList<QWidget*> found = w.findChildren<QWidget*>(U(c.name));
        ASSERT_EQ(found.size(), 1);
        // Compares the exact class name; a widget of a derived class would fail too.
        EXPECT_STREQ(found.first()->metaObject()->className(), c.kind->className());
        if (c.caption) {
            // A group box keeps its caption in "title", whereas the labels, buttons and entry
            // boxes use "text".
            const char* property = qobject_cast<QGroupBox*>(found.first()) ? "title" : "text";
            EXPECT_EQ(found.first()->property(property).toString(), U(c.caption));
        }
    }

    // Indexed controls: one objectName, elements ordered by their "index" property.
    QStringList faces;
    for (QLabel* face : w.indexed<QLabel>("Lbl_GripperFace"))
        faces << face->text();
    // The order of the texts proves that indexed() sorts by index.
    EXPECT_EQ(faces, QStringList({"F-1", "F-2", "Grp"}));
    EXPECT_EQ(w.indexed<QPushButton>("Bt_ModifGestionReserve").size(), 2);
    const auto modes = w.indexed<QRadioButton>("Opt_MemoPos_Ou_Codeurs");
    ASSERT_EQ(modes.size(), 5);
    EXPECT_TRUE(modes[0]->isChecked());
    // The buttons form one exclusive group: choosing 3 must release 0.
    modes[3]->click();
    EXPECT_FALSE(modes[0]->isChecked());
}

TEST(FrmUlmix, ControlsFollowTheirEnabledStateInTheOptionsModel)
{
    TestStation t;
    OptionsModel& options = t.station->Options();
    // Disabled before the window is built, to show that the start state is read from the model as
    // well.
    options.SetEnabled("ChkDemoDeplAleatoire", false); // before the window exists
    FrmUlmix w(*t.station);
    auto* demo = w.findChild<QCheckBox*>("ChkDemoDeplAleatoire");
    auto* inventaire = w.findChild<QPushButton*>("Bt_InventaireInformatique");
    ASSERT_NE(demo, nullptr);
    ASSERT_NE(inventaire, nullptr);
    EXPECT_FALSE(demo->isEnabled());
    // The options model also carries the enabled state of plain buttons, under the control's name,
    // not just that of option boxes.
    options.SetEnabled("Bt_InventaireInformatique", false); // a button disabled while its file is written
    EXPECT_FALSE(inventaire->isEnabled());
    options.SetEnabled("Bt_InventaireInformatique", true);
    options.SetEnabled("ChkDemoDeplAleatoire", true);
    EXPECT_TRUE(inventaire->isEnabled());
    EXPECT_TRUE(demo->isEnabled());
}

TEST(FrmUlmix, CarriagePositionAndGripperContentsFollowTheirModels)
{
    TestStation t;
    PositionChariot& position = t.station->Position();
    position.SetPositionX("1250");
    FrmUlmix w(*t.station);
    auto label = [&](const char* name) { return w.findChild<QLabel*>(U(name))->text(); };
    EXPECT_EQ(label("PositionX"), "1250");
    // Z was never set, and the label shows a dash for it rather than 0 or an empty text.
    EXPECT_EQ(label("PositionZ"), "-");
    position.SetPositionZ("830");
    position.SetEtatDepl("A");
    position.SetrepPosition("Time Out 'P'");
    EXPECT_EQ(label("PositionZ"), "830");
    EXPECT_EQ(label("EtatDepl"), "A");
    EXPECT_EQ(label("repPosition"), "Time Out 'P'");

    const QStringList lignes{" y  F index    cip         libelle", QString(49, '-'), "50  1 12     3400930000050"};
    // A rectangle in the drawing's own units, far outside a widget of 100 by 200 pixels. The
    // colour 0xFFFF has red and green full and blue zero, which is yellow.
    FormeGripper boite{FormeGripper::Rectangle, QRect(10748, 1225, 105, 350), 0xFFFF, {}};
    // A text shape uses just the corner of its area, so width and height are 0.
    FormeGripper texte{FormeGripper::Texte, QRect(10580, 1225, 0, 0), 0, "12"};
    t.station->Gripper().Remplace(lignes, {boite, texte});
    auto* liste = w.findChild<QListWidget*>("Lst_ContenuGripper");
    ASSERT_EQ(liste->count(), 3);
    EXPECT_EQ(liste->item(2)->text(), lignes[2]);
    auto* dessin = w.findChild<DessinGripper*>("DessinGripper");
    ASSERT_NE(dessin, nullptr);
    ASSERT_EQ(dessin->Formes().size(), 2);
    EXPECT_EQ(dessin->Formes()[0].zone, boite.zone);
    // Blue is in the high byte: 0xFFFF00 has blue 255, green 255 and red 0, hence cyan.
    EXPECT_EQ(DessinGripper::Couleur(0xFFFF00), QColor(0, 255, 255));

    // Drawn scaled into the widget: the yellow box shows.
    dessin->resize(100, 200);
    // grab() paints the widget into an image without the window being shown.
    const QImage image = dessin->grab().toImage();
    // The scale decides where the box lands, so the whole image is searched and one pure yellow
    // pixel is enough. Without scaling, x = 10748 would fall outside and none would be found.
    bool jaune = false;
    for (int y = 0; y < image.height() && !jaune; ++y)
        for (int x = 0; x < image.width() && !jaune; ++x)
            jaune = image.pixelColor(x, y) == QColor(255, 255, 0);
    EXPECT_TRUE(jaune);

    // An empty update must clear both the list and the drawing, with no header lines left over.
    t.station->Gripper().Remplace({}, {});
    EXPECT_EQ(liste->count(), 0);
    EXPECT_TRUE(dessin->Formes().isEmpty());
}

TEST(FrmUlmix, ErrorTabShowsTheStationsErrorList)
{
    TestStation t;
    FrmUlmix w(*t.station);
    auto* onglets = w.findChild<QTabWidget*>("SSTab_Msgs");
    auto* liste = w.findChild<QListWidget*>("Lst_Msgs_Erreurs");
    ListeErreurs& erreurs = t.station->Erreurs();

    // One unread error is enough to show the tab, select it and put the number in its caption.
    ASSERT_TRUE(erreurs.AjoutErreur(7, "111", "A01", 350, "GET", -6, "Avt: boite absente").ok());
    EXPECT_TRUE(onglets->isTabVisible(1));
    EXPECT_EQ(onglets->currentIndex(), 1);
    EXPECT_EQ(onglets->tabText(1), "Err. (1)");
    // Two header lines and one error.
    ASSERT_EQ(liste->count(), 3);
    // The user data tells the lines apart: 0 for a header, a number above 0 for an error. Code
    // that acts on a line must not take a header for an error.
    EXPECT_EQ(liste->item(0)->data(Qt::UserRole).toInt(), 0);
    EXPECT_GT(liste->item(2)->data(Qt::UserRole).toInt(), 0);
    EXPECT_TRUE(liste->item(2)->text().contains("|A01-350  |GET |Avt: boite absente"));
    EXPECT_EQ(liste->palette().color(QPalette::Base), QColor(255, 224, 192));

    // Once nothing is unread, the tab hides and the selection returns to the messages; the list
    // keeps its two header lines.
    ASSERT_TRUE(erreurs.MarqueErreursLues(false).ok());
    EXPECT_FALSE(onglets->isTabVisible(1));
    EXPECT_EQ(onglets->currentIndex(), 0);
    EXPECT_EQ(liste->count(), 2);
}

TEST(FrmUlmix, EjectionListEntryAndIndicatorFollowTheirModels)
{
    TestStation t;
    Station& s = *t.station;
    // Set before the exits are loaded, since it decides which one the combo box shows first.
    s.Params().SortieParDefaut = "S1";
    ASSERT_TRUE(s.BaseDAO.exec("INSERT INTO ULX_ListeProduits (Cip, Libelle, Lieu, Zone, CodeChargeur) "
                               "VALUES ('3597552', 'COMPRIMES', 'A0102', 'E', 1)")
                    .ok());
    ASSERT_TRUE(s.BaseDAO.exec("INSERT INTO [base SORTIES] (Sortie, [vol-maxi1boite], sortieSiExclusion) "
                               "VALUES ('S1', 0, ''), ('S2', 300, 'S1')")
                    .ok());
    FrmUlmix w(s);
    ListeEjections liste(s);
    IndicateurEjection indicateur(s, liste);
    // Attached before ChargeListeSorties, so that the combo box fills through the model's notice.
    w.AttacheEjections(liste, indicateur);
    liste.ChargeListeSorties();
    auto* sorties = w.findChild<QComboBox*>("Cmb_ListeSortiesDispos");
    EXPECT_EQ(sorties->count(), 2);
    EXPECT_EQ(sorties->currentText(), "S1");

    w.findChild<QLineEdit*>("Txt_CodeAeject")->setText("3597552");
    w.findChild<QLineEdit*>("Txt_QaEject")->setText("2");
    w.findChild<QPushButton*>("Bt_AjoutSelectEject")->click();
    // A successful order confirms with the code, then empties the code box and puts the quantity
    // back to 1, ready for the next entry.
    EXPECT_EQ(w.findChild<QLabel*>("Lbl_SaisieEjectBoite")->text(),
              U("3597552 cette boite sera éjecter par le cycle automatique"));
    EXPECT_TRUE(w.findChild<QLineEdit*>("Txt_CodeAeject")->text().isEmpty());
    EXPECT_EQ(w.findChild<QLineEdit*>("Txt_QaEject")->text(), "1");

    auto* etiquette = w.findChild<QLabel*>("Lbl_EjectionAfaire");
    etiquette->hide();
    // The timer's handler is called by hand, so the test does not wait for a real tick. It must
    // show the label again because an ejection is waiting.
    indicateur.Timer1_Timer();
    EXPECT_FALSE(etiquette->isHidden());
    // Quantity 2, the product code, and the default exit, since none was chosen.
    EXPECT_EQ(etiquette->toolTip(), "2x 3597552 sortie=S1");
    auto* lignes = w.findChild<QListWidget*>("Lst_ContenuEjection");
    ASSERT_EQ(lignes->count(), 1);
    // The line carries the record's number as user data: 1, the first order in a new database.
    EXPECT_EQ(lignes->item(0)->data(Qt::UserRole).toLongLong(), 1);
    auto* onglets = w.findChild<QTabWidget*>("SSTab_Msgs");
    EXPECT_TRUE(onglets->isTabVisible(2));
    // The caption counts lines, not boxes: one order for two boxes shows (1).
    EXPECT_EQ(onglets->tabText(2), U("Eject. en attente (1)"));

    // The double click deletes the order, which empties the list and hides its tab at once; the
    // label waits for the next tick.
    emit lignes->itemDoubleClicked(lignes->item(0));
    EXPECT_EQ(lignes->count(), 0);
    EXPECT_FALSE(onglets->isTabVisible(2));
    indicateur.Timer1_Timer();
    EXPECT_TRUE(etiquette->isHidden());

    // The product list fills when it gets the focus; Enter orders the product chosen.
    auto* produits = w.findChild<QComboBox*>("CmbProdAeject");
    // A hand-made focus event reaches the handler without the window being shown.
    QFocusEvent focus(QEvent::FocusIn);
    QCoreApplication::sendEvent(produits, &focus);
    ASSERT_EQ(produits->count(), 1);
    // The combo box shows more than the code, so the code has to be extracted from its text before
    // it is compared.
    EXPECT_EQ(ListeEjections::CipDuProduit(produits->currentText()), "3597552");
    // Enter orders the chosen product and empties the list, which will fill again the next time it
    // gets the focus.
    QTest::keyClick(produits, Qt::Key_Return);
    EXPECT_EQ(produits->count(), 0);
    EXPECT_EQ(lignes->count(), 1);
}

TEST(FrmUlmix, LoadingZonePanelsFollowTheirModelAndRunItsOperations)
{
    TestStation t;
    Station& s = *t.station;
    // aCharger starts at 0, so that the 1 read further down can come from the button alone.
    ASSERT_TRUE(s.BaseDAO.exec("INSERT INTO PRODUITS (CIP, aCharger, QmaxEtagereULMIX) VALUES ('3400005', 0, 5)").ok());
    FrmUlmix w(s);
    PanneauxTampon panneaux(s);
    w.AttachePanneauxTampon(panneaux);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));

    auto* message = w.findChild<QLabel*>("Lbl_Msg_tampon");
    EXPECT_EQ(message->palette().color(QPalette::Window), QColor(0xFF, 0xFF, 0x80)); // as drawn
    EXPECT_TRUE(message->font().bold());
    panneaux.AfficheMsgTampon("validation en cours", PanneauxTampon::kBleu);
    EXPECT_EQ(message->text(), "validation en cours");
    // The colour changes together with the text: the drawn light yellow gives way to blue.
    EXPECT_EQ(message->palette().color(QPalette::Window), QColor(0, 0, 0xFF));

    // The frame switch, and the focus back to the code entry while it shows.
    QWidget* clavier = w.findChild<QWidget*>("Frame_Clavier_Tampon");
    QWidget* livraisons = w.findChild<QWidget*>("Frame_saisieBL");
    QWidget* saisie = w.findChild<QWidget*>("Frame_saisieCodeProduitLivraison");
    QWidget* cip = w.findChild<QLineEdit*>("Txt_CodeCipAintroduire");
    QWidget* autre = w.findChild<QLineEdit*>("Txt_PassWORD");
    struct Cas {
        bool clavier, saisieVisible;
    };
    // The keypad and the delivery frame share one place, so one is hidden when the other shows.
    // The third case hides the code entry, and the focus must then stay where it was.
    for (const Cas& c : {Cas{true, true}, Cas{false, true}, Cas{true, false}}) {
        SCOPED_TRACE(std::to_string(c.clavier) + " " + std::to_string(c.saisieVisible));
        saisie->setVisible(c.saisieVisible);
        autre->setFocus();
        panneaux.AfficheClavierTampon(c.clavier);
        EXPECT_EQ(clavier->isHidden(), !c.clavier);
        EXPECT_EQ(livraisons->isHidden(), c.clavier);
        EXPECT_EQ(w.focusWidget(), c.saisieVisible ? cip : autre);
    }

    // The buttons run the model's operations: -R and +R ask for a code (cancelled here).
    t.op.inputAnswers << "" << "";
    for (QPushButton* bouton : w.indexed<QPushButton>("Bt_ModifGestionReserve"))
        bouton->click();
    // One question for each of the two buttons. The empty answers queued above count as a cancel.
    ASSERT_EQ(t.op.prompts.size(), 2);
    EXPECT_EQ(t.op.prompts[1].text, s.Traduction().Message(48));
    QStringList fiches;
    // Stands in for the loading of a product card and notes the code it was given. It captures the
    // local list by reference, so the panel must not call it after the test has ended.
    panneaux.LoadProduits = [&fiches](const QString& code) {
        fiches << code;
        return QStringLiteral("Ok");
    };
    // The card button takes its product from the pending table, here entry 1.
    s.TabAttenteTampon[1].Cip = "3400005";
    w.findChild<QPushButton*>("Bt_Fiche_Produit")->click();
    EXPECT_EQ(fiches, QStringList{"3400005"});
    // The forced storage button works on the current product, which is separate from the pending
    // table, so it is set here too.
    s.CodeProduitEnCours = "3400005";
    w.findChild<QPushButton*>("Bt_ForceRgtProduit")->click();
    QVariant aCharger;
    // Read from the database, to show that the flag was stored and not just kept in memory.
    ASSERT_TRUE(s.BaseDAO.value("SELECT aCharger FROM PRODUITS WHERE CIP = '3400005'", {}, aCharger).ok());
    EXPECT_EQ(aCharger.toInt(), 1);
    // Looked up through the frame, which also checks that the button sits inside it.
    auto* ordre = w.findChild<QGroupBox*>("FrameReconnaissances")->findChild<QPushButton*>("Bt_Ordre_CanauxPropose");
    ASSERT_NE(ordre, nullptr);
    ordre->click();
    EXPECT_TRUE(t.op.zone.contains(U(" Ordre d'utilisation des Etagères de la zone de chargement")));
    // Fails if a question came up for which the test had queued no answer.
    EXPECT_EQ(t.op.unanswered, 0);
}

// The two laser buttons run their functions: the physical inventory asks which chutes to
// count, the shelf presence check which shelves (none here).
TEST_F(FenetreOutillee, LaserFunctionButtonsAskWhatToCheck)
{
    InventaireLaser inventaire(s, robot, lasers);
    ControlePresence controle(s, robot, lasers);
    w.AttacheInventaireLaser(inventaire);
    w.AttacheControlePresence(controle);

    // The empty answer cancels the function, so no laser or carriage move is needed. It must be
    // queued before the click, because the question is asked within it.
    t.op.inputAnswers << "";
    w.findChild<QPushButton*>("Bt_InventairePhysiqueAutomate")->click();
    ASSERT_EQ(t.op.prompts.size(), 1);
    // Compares just the start, as the prompt goes on after message 56.
    EXPECT_TRUE(t.op.prompts[0].text.startsWith(s.Traduction().Message(56)));

    auto* bouton = w.findChild<QPushButton*>("Bt_Control_PresenceBoiteSurEtagere");
    EXPECT_EQ(bouton->toolTip(), "Controle la présence des boites sur les étagères (seulement les boites connues)");
    t.op.inputAnswers << "";
    bouton->click();
    // The count includes the inventory's question, so the presence check's own prompt is at index
    // 1.
    ASSERT_EQ(t.op.prompts.size(), 2);
    EXPECT_EQ(t.op.prompts[1].text, s.Traduction().Message(53));
}

// "Liste réserves Automate dans étag" asks message 70, No the default, and lists.
TEST(FrmUlmix, RestockListButtonAsksThenShowsTheList)
{
    TestStation t;
    Station& s = *t.station;
    s.Traduction().InitMessages();
    FrmUlmix w(s);
    PlacesAutomate places(s);
    w.AttachePlacesAutomate(places);

    // Queued first, since the message box is answered while the click is running.
    t.op.boxAnswers << MsgAnswer::No;
    w.findChild<QPushButton*>("Bt_ListeReassortPossibleVersAutomate")->click();
    ASSERT_EQ(t.op.prompts.size(), 1);
    EXPECT_EQ(t.op.prompts[0].text, s.Traduction().Message(70));
    // ButtonAnswer turns the set of buttons and the number of the default one into the answer that
    // Enter would give, which has to be No.
    EXPECT_EQ(ButtonAnswer(t.op.prompts[0].buttons, t.op.prompts[0].defaultButton), MsgAnswer::No);
    EXPECT_TRUE(t.op.liste.startsWith("cip           Libelle")) << t.op.liste.toStdString();
    // The answer No still leads to a list, shown once.
    EXPECT_EQ(t.op.listeAffichee, 1);
    EXPECT_EQ(t.op.unanswered, 0);
}

// The automatic cycle's frame: its boxes and texts follow the option model with their design
// states, the running box cannot be changed, the demonstration is not offered; the keys reach
// the supervisor, and only the button that applies shows.
TEST_F(FenetreOutillee, CycleFrameAndKeys)
{
    ListeEjections ejections(s);
    CycleAuto cycle(s, robot, lasers, ejections);
    SuperviseurCycle superviseur(s, robot, cycle);
    // The supervisor receives the keys and the cycle supplies the options, so both are handed to
    // the window together.
    w.AttacheCycle(superviseur, cycle);

    struct Etat {
        const char* nom;
        bool coche;
    };
    for (const Etat& e : {Etat{"ChkAutoExeCdeExt", true}, Etat{"ChkAutoEventsExceptionnel", true},
                          Etat{"ChkAutoRangeBoiteDuTampon", true}, Etat{"ChkAutoReassortInterneAutomate", true},
                          Etat{"ChkAutoInventaireAutomate", true}, Etat{"ChkAutoPositionRepos", true},
                          Etat{"Chk_AutoReorganisation", false}, Etat{"ChkDemoDeplAleatoire", false},
                          Etat{"ChkAutoRestartSurErreur", true}, Etat{"ChkVideGripperAvantDepartCycle", true},
                          Etat{"ChkCycleAuto", false}}) {
        // The assertion comes before the pointer is used, and the name is printed because the loop
        // runs over many boxes.
        ASSERT_NE(Box(w, e.nom), nullptr) << e.nom;
        EXPECT_EQ(Box(w, e.nom)->isChecked(), e.coche) << e.nom;
    }
    // Shows whether the cycle runs and is changed by the program, so the operator must not be able
    // to tick it.
    EXPECT_FALSE(Box(w, "ChkCycleAuto")->isEnabled());
    EXPECT_TRUE(Box(w, "ChkAutoDemoEtagVersTampon")->isHidden());
    auto* demo = w.findChild<QLineEdit*>("Txt_NbCycleDemo");
    EXPECT_TRUE(demo->isHidden());
    // Though hidden, the box keeps its design text of 10.
    EXPECT_EQ(demo->text(), "10");
    EXPECT_EQ(w.findChild<QLineEdit*>("Txt_NbJoursInventaireAutomate")->text(), "10");

    // The gain text both ways, and its change makes the reorganisation due.
    auto* gain = w.findChild<QLineEdit*>("Txt_ParamAutoReorganisation");
    // Any value other than 0 would do: it shows that the reset below comes from the typed text.
    s.TempsDerniereReorganisation = 99;
    gain->clear();
    // Real key presses, because the link must react to typing, not just to a text set by code.
    QTest::keyClicks(gain, "35");
    EXPECT_EQ(s.Options().Text("Txt_ParamAutoReorganisation"), "35");
    EXPECT_EQ(s.TempsDerniereReorganisation, 0);
    // From the model to the box; the value differs from the typed 35, so that a box left unchanged
    // is noticed.
    s.Options().SetText("Txt_ParamAutoReorganisation", "200");
    EXPECT_EQ(gain->text(), "200");

    // Looks at the control's own hidden flag, as the window itself is not shown in this test.
    auto visible = [&](const char* nom) { return !w.findChild<QWidget*>(U(nom))->isHidden(); };
    EXPECT_TRUE(visible("Bt_DemarreCycleComplet"));
    EXPECT_TRUE(visible("Lbl_Raccourci_CycleAuto"));
    EXPECT_FALSE(visible("Bt_ArretCycleAuto"));
    EXPECT_FALSE(visible("Lbl_Raccourci_ArretCycleAuto"));

    // The cancel key: the cycle box unticked, the flag set.
    s.Options().SetValue("ChkCycleAuto", true);
    w.findChild<QPushButton*>("BT_Touche_Annul")->click();
    // The key raises a request for the running functions to read; it also unticks the cycle box
    // through the model.
    EXPECT_TRUE(s.ArretDemande);
    EXPECT_FALSE(Box(w, "ChkCycleAuto")->isChecked());
    // The emergency key.
    w.findChild<QPushButton*>("Bt_Touche_ArrUrg")->click();
    EXPECT_TRUE(s.ArretUrgenceDemande);
    // The start button after it asks the operator first; No (the default) starts nothing.
    w.findChild<QPushButton*>("Bt_DemarreCycleComplet")->click();
    EXPECT_EQ(t.op.prompts.size(), 1);
    // The refused start must not clear the emergency stop: the flag stays up and no cycle begins.
    EXPECT_TRUE(s.ArretUrgenceDemande);
    EXPECT_FALSE(superviseur.EnCours());
}

// The frame of exceptional events shows the queue, its selection and the label as the model
// has them, hands the model the operator's clicks, and its buttons run the builders.
TEST(FrmUlmix, ExceptionalEventsFrameFollowsItsModel)
{
    TestStation t;
    Station& s = *t.station;
    s.Traduction().InitMessages();
    s.UtilisateurSav = "technicien";
    FrmUlmix w(s);
    Robot robot(s);
    EvenementsExceptionnels evenements(s, robot);
    // The event is already in the queue when the window is attached, and the list must show it
    // without waiting for a further change.
    evenements.Bt_Ajout_Events_Control2000_Click(); // before the window follows
    w.AttacheEvenementsExceptionnels(evenements);

    auto* frame = w.findChild<QGroupBox*>("FrameEventsExceptionnels");
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->title(), U("Evènements exceptionnels à exécuter"));
    auto* liste = frame->findChild<QListWidget*>("Lst_Events_Exceptionnels");
    auto* libelle = frame->findChild<QLabel*>("Lbl_EventsExceptionnels");
    ASSERT_NE(liste, nullptr);
    ASSERT_NE(libelle, nullptr);
    // A fixed-width font keeps the columns of the event lines aligned.
    EXPECT_EQ(liste->font().family(), "Lucida Console");
    EXPECT_EQ(liste->font().pointSizeF(), 7.5);
    EXPECT_EQ(libelle->text(), "....");
    EXPECT_TRUE(libelle->alignment() & Qt::AlignHCenter);
    const std::pair<const char*, const char*> boutons[] = {
        {"Bt_Ajout_Event_ControleEtagere", "+ ctrl Etagère"},
        {"Bt_Ajout_Events_Inventaire", "+ inventaire"},
        {"Bt_Ajout_Events_RecoGoulX", "+ reconnaissance X Goulottes"},
        {"Bt_Ajout_Events_Control2000", "2000/2000"},
        {"Bt_Ajout_Events_Pos_Repos", "pos. REPOS"},
        {"Bt_Supp_All_Events", ""},
    };
    for (const auto& [nom, texte] : boutons) {
        auto* b = frame->findChild<QPushButton*>(nom);
        ASSERT_NE(b, nullptr) << nom;
        EXPECT_EQ(b->text(), U(texte)) << nom;
    }
    // This button has no text, so its picture is all that tells the operator what it does.
    EXPECT_FALSE(frame->findChild<QPushButton*>("Bt_Supp_All_Events")->icon().isNull());
    // Reads the list afresh at each call, so it can be used again after every change to the queue.
    const auto lignes = [liste] {
        QStringList l;
        for (int i = 0; i < liste->count(); ++i)
            l << liste->item(i)->text();
        return l;
    };
    EXPECT_EQ(lignes(), QStringList{"PositAbs. 02000/02000"});

    // The builders' buttons: each asks its message (answered with nothing here).
    t.op.inputAnswers << "" << "" << "";
    for (const char* nom : {"Bt_Ajout_Event_ControleEtagere", "Bt_Ajout_Events_Inventaire", "Bt_Ajout_Events_RecoGoulX"})
        frame->findChild<QPushButton*>(nom)->click();
    // Three questions for three buttons. The empty answers add no event, which the count of 3
    // further down relies on.
    ASSERT_EQ(t.op.prompts.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(t.op.prompts[i].text, s.Traduction().Message(50 + i));
    // No rest position is known here, so the button gives a message and adds nothing to the queue.
    frame->findChild<QPushButton*>("Bt_Ajout_Events_Pos_Repos")->click();
    EXPECT_TRUE(t.op.zone.contains(" position repos inconnue"));
    frame->findChild<QPushButton*>("Bt_Ajout_Events_Control2000")->click();
    frame->findChild<QPushButton*>("Bt_Ajout_Events_Control2000")->click();
    // The event added before the window was attached plus two from these clicks. The same event
    // may thus be queued more than once.
    EXPECT_EQ(lignes().size(), 3);

    // The selection both ways, the double click, the model's removal.
    liste->setCurrentRow(2);
    // A row chosen in the list must reach the model, because the double click acts on the model's
    // selection.
    EXPECT_EQ(evenements.Selection(), 2);
    evenements.Selectionne(0);
    EXPECT_EQ(liste->currentRow(), 0);
    // Called on the model, with row 0 selected: one of the three events goes, and the selection is
    // cleared to -1 instead of sliding to the next event.
    evenements.Lst_Events_Exceptionnels_DblClick();
    EXPECT_EQ(lignes().size(), 2);
    EXPECT_EQ(liste->currentRow(), -1);
    // This time the double click comes from the list, and the item's row takes the place of a
    // selection set beforehand: two events become one.
    emit liste->itemDoubleClicked(liste->item(1));
    EXPECT_EQ(evenements.Items().size(), 1);
    EXPECT_EQ(lignes().size(), 1);

    evenements.AfficheLibelle("PositAbs. 02000/02000 --> Ok", EvenementsExceptionnels::kBlanc);
    EXPECT_EQ(libelle->text(), "PositAbs. 02000/02000 --> Ok");
    EXPECT_EQ(libelle->palette().color(QPalette::Window), QColor(0xFF, 0xFF, 0xFF));
    evenements.AfficheLibelle("Inven. A01", EvenementsExceptionnels::kJaune);
    // Yellow is red and green at full with blue at zero; the label's background changes along with
    // its text.
    EXPECT_EQ(libelle->palette().color(QPalette::Window), QColor(0xFF, 0xFF, 0));

    // Removes what is left in one step, with no question asked.
    frame->findChild<QPushButton*>("Bt_Supp_All_Events")->click();
    EXPECT_TRUE(evenements.Items().isEmpty());
    EXPECT_EQ(liste->count(), 0);
    EXPECT_EQ(t.op.unanswered, 0);
}

// The frame "Reconnaissances": its five option boxes (unticked, bound to the options), the
// learning button, which runs the learning (refused here beside a gripper function), and the
// geometry tools' buttons, which ask their questions; the chute size check's own button
// stays disabled.
TEST_F(FenetreOutillee, LearningFrameAndGeometryTools)
{
    // Declared before the learning object, whose steps hold a reference to this list and add to
    // it.
    QStringList etapes;
    // The four learning steps are passed in as functions. Here they note their arguments and
    // return "Ok", so the sequence can run to its end without moving the carriage or reading a
    // laser.
    ApprentissageGeometrie apprentissage(
        s, lasers,
        {[&etapes](const QString& m, bool) { etapes << "coins " + m; return QStringLiteral("Ok"); },
         [&etapes](const QString& m, qint32, bool) { etapes << "plateaux " + m; return QStringLiteral("Ok"); },
         [&etapes](const QString& m, qint32) { etapes << "canaux " + m; return QStringLiteral("Ok"); },
         [&etapes](const QString& p, bool, bool) { etapes << "goulottes " + p; return QStringLiteral("Ok"); }});
    // Built over the robot alone and attached together with the learning, as both serve this
    // frame.
    OutilsGeometrie outils(robot);
    w.AttacheApprentissage(apprentissage, outils);

    auto* frame = w.findChild<QGroupBox*>("FrameReconnaissances");
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->title(), "Reconnaissances");
    const std::pair<const char*, const char*> cases[] = {
        {"Chk_Reco_X_meubles", " Reconnaissance EXACTE des positions X des meubles (ZoneChg/Etag/Automate) [après avoir "
                               "saisi des valeurs approximatives X)"},
        {"Chk_Reco_XZ_plateaux", "Reconnaissance pos Z plateaux (Zone Chg/Etag/Automate)"},
        {"Chk_ReprisePlateauEnZ", "avec reprise après un certain n° de plateau"},
        {"Chk_Reco_Creat_goul_Tampon", "Création des goulottes XZ de la zone de chargement (suivant leur type)"},
        {"Chk_Reco_X_Goul_Automate", "Reconnaissance des goulottes X (Automate)"},
    };
    for (const auto& [nom, texte] : cases) {
        auto* c = frame->findChild<QCheckBox*>(nom);
        ASSERT_NE(c, nullptr) << nom;
        EXPECT_EQ(c->text(), U(texte));
        EXPECT_FALSE(c->isChecked());
    }
    QStringList libelles;
    // These labels are found by their text, not by a name, so a changed caption makes the test
    // fail here.
    for (const QLabel* l : frame->findChildren<QLabel*>())
        libelles << l->text();
    EXPECT_TRUE(libelles.contains(U("Saisir les positions X approximatives de tous les meubles (à la hauteur Z)")));
    EXPECT_TRUE(libelles.contains(U("Saisir les types de tampons (dans parametres, plateux/etageres)")));

    frame->findChild<QCheckBox*>("Chk_Reco_X_meubles")->click();
    // The tick must be in the options model before the start button is used, as the learning reads
    // what to do from there.
    EXPECT_TRUE(s.Options().Value("Chk_Reco_X_meubles"));
    auto* executer = frame->findChild<QPushButton*>("Bt_Exec_Reconnaissance");
    ASSERT_NE(executer, nullptr);
    EXPECT_EQ(executer->text(), U("Exécute les actions ci-dessus"));
    // The reply to the learning's question, which becomes the first prompt of this test.
    t.op.inputAnswers << "*";
    executer->click();
    // The closing message shows that the sequence reached its end.
    EXPECT_TRUE(t.op.zone.contains("Fin apprentissage"));

    // Each tool's answer is queued just before its click: a choice for the message box here, empty
    // texts for the three input boxes that follow.
    t.op.boxAnswers << MsgAnswer::Yes;
    w.findChild<QPushButton*>("BT_suppObjetSansParent")->click();
    t.op.inputAnswers << "";
    w.findChild<QPushButton*>("Bt_Supp1BoiteDepuisIndex")->click();
    t.op.inputAnswers << "";
    w.findChild<QPushButton*>("Bt_SupprimeBoiteEtagere")->click();
    t.op.inputAnswers << "";
    w.findChild<QPushButton*>("Bt_ListGoulDefautDim")->click();
    // mid(1) leaves out the learning's own question, and 30 characters are enough to tell the four
    // tool questions apart.
    QStringList questions;
    for (const auto& p : t.op.prompts.mid(1))
        questions << p.text.left(30);
    EXPECT_EQ(questions, (QStringList{U("Voulez-vous juste la liste san"), U("Index de la boite à supprimer "),
                                      U("nom de l'étagère où il faut su"), U("Que voulez-vous faire ? \r  V- ")}));
    w.findChild<QPushButton*>("Bt_RechBoitesEtgDimIncorrectesPourBrelith")->click();
    w.findChild<QPushButton*>("Bt_rechBoiteDiffMemeLieu")->click();
    // These two searches ask nothing and show a list each. The count is a minimum, because a tool
    // clicked earlier may have shown one as well.
    EXPECT_GE(t.op.listeAffichee, 2);
    EXPECT_FALSE(w.findChild<QPushButton*>("Bt_Verif_TailleGoulottesAutomate")->isEnabled());
    // Every question raised by the buttons above had its answer queued.
    EXPECT_EQ(t.op.unanswered, 0);
}

} // namespace frm_ulmix_test
