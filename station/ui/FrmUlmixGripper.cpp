// The "Gripper" tab's tools of the main window: the gripper test frame "V", the load and
// store frames with their box-count limits, and the buttons beside them.
#include "station/ui/FrmUlmix.h"

#include "station/boxes/OutilsGripper.h"
#include "station/core/Station.h"
#include "station/ui/ControlesFenetre.h"
#include "station/ui/FrmReglageFinger.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <initializer_list>
#include <utility>

namespace {

// Builds the gripper controls and links their clicks to an OutilsGripper. RemplitCadresGripper
// fills frames, found by object name, from tables of Bouton rows; AttacheOutilsGripper later looks
// the buttons up by the same names, so the fill has to come first. The test buttons all share one
// name and differ only by index. The limit boxes do not go through the tools object: what is typed
// in them goes straight to the station's options, under the box's own name.
struct Bouton {
    const char* nom;
    const char* texte;
    const char* info = nullptr;
    // Stays at -1 for a button whose name is its own. Buttons that share a name carry a number
    // from 0, and that number is what their common click handler receives.
    int index = -1;
};

QPushButton* NouveauBouton(const Bouton& b, QWidget* parent)
{
    return NouveauControle<QPushButton>(parent, b.nom, b.texte, b.info, b.index);
}

// The test buttons, by index.
const Bouton kTests[] = {
    {"Bt_TestFunctionGripper", "test Get", nullptr, 0},
    {"Bt_TestFunctionGripper", "test PUTA", nullptr, 1},
    {"Bt_TestFunctionGripper", "test PUTE", nullptr, 2},
    {"Bt_TestFunctionGripper", "test CHECK pack", nullptr, 3},
    {"Bt_TestFunctionGripper", "test PUSH pack", nullptr, 4},
    {"Bt_TestFunctionGripper", "REF", "Initialise le Gripper (recherche ses butées)", 5},
    {"Bt_TestFunctionGripper", "NOP", nullptr, 6},
    {"Bt_TestFunctionGripper", "Calibrate", "demande une calibration des bras (ajsute la valeur '0')", 7},
    {"Bt_TestFunctionGripper", "Reset",
     "Libère tous les moteurs du Gripper (permet de bouger tous les axes à la main)", 8},
    {"Bt_TestFunctionGripper", "menu Expert", "Affiche tous les onglets sur le programme Grevon", 9},
    {"Bt_TestFunctionGripper", "menu Utilisateur", "Cache tous les onglets maintenances sur le programme Grevon", 10},
    {"Bt_TestFunctionGripper", "test Empty", nullptr, 11},
    {"Bt_TestFunctionGripper", "test Id pack", nullptr, 12},
    {"Bt_TestFunctionGripper", "move Until",
     "ouvre les bras à une certaine valeur et fait tourner le tapis jusqu'à trouver une boite", 13},
};

} // namespace

void FrmUlmix::RemplitCadresGripper()
{
    auto* v = findChild<QGroupBox*>(QStringLiteral("V"));
    // Giving the frame as parent installs the layout on it. Qt accepts one layout per widget, so
    // the frame must arrive here without one.
    auto* gv = new QGridLayout(v);
    gv->setSpacing(2);
    // One counter places both groups of buttons, two per row. The 14 tests take 0 to 13, so rows 0
    // to 6; the next group goes on at 14, which is row 7, column 0, and its sixth button gets 19,
    // row 9, column 1.
    int i = 0;
    for (const Bouton& b : kTests) {
        // The cell comes from the counter but the click number from b.index: moving a row of the
        // table moves the button and leaves its action as it was.
        gv->addWidget(NouveauBouton(b, v), i / 2, i % 2);
        ++i;
    }
    // These rows give no index: each name is used once, and the name alone links the button to its
    // member function in AttacheOutilsGripper.
    const Bouton autres[] = {
        {"Bt_LireStatusGrevon", "lire Status"},
        {"Bt_lect_contenuDLL", "lect contenu DLL"},
        {"Bt_VideBufferGripper", "Vide Buffer (DLL)"},
        {"Bt_TestREFVideCalibrate", "REF / vide / Calibrate"},
        {"Bt_Lance_Prog_Grevon", "lance Grevon", "Demarre le programme Grevon"},
        {"Bt_MAJ_FirmwareModuleGripper", "MAJ Firmware module",
         "Lance le programme de mise à jour du Firmware des modules du gripper"},
    };
    for (const Bouton& b : autres) {
        gv->addWidget(NouveauBouton(b, v), i / 2, i % 2);
        ++i;
    }
    // Shown, but nothing gives it a function.
    v->findChild<QPushButton*>(QStringLiteral("Bt_TestREFVideCalibrate"))->setEnabled(false);

    // The handlers of the limit boxes keep this reference after the function has returned, so the
    // station's options must live as long as the boxes do.
    OptionsModel& options = station_.Options();
    // A limit box: its label and its text, bound to the options model (which keeps it in range).
    const auto limite = [this, &options](QGroupBox* cadre, QGridLayout* g, int ligne, const char* nom,
                                         const char* libelle) {
        g->addWidget(new QLabel(QString::fromUtf8(libelle), cadre), ligne, 0);
        auto* texte = new QLineEdit(cadre);
        // The name serves twice, as the widget's object name and as the key of the option, so
        // renaming a box also changes the option it reads and writes.
        const QString n = QLatin1String(nom);
        texte->setObjectName(n);
        texte->setMaximumWidth(40);
        texte->setText(options.Text(n));
        // textEdited comes from typing only, not from setText, so loading the initial value writes
        // nothing back. It fires at each keystroke, with no wait for Enter. The key is captured by
        // copy because n ends with this call.
        connect(texte, &QLineEdit::textEdited, this, [&options, n](const QString& t) { options.SetText(n, t); });
        g->addWidget(texte, ligne, 1);
    };

    // A frame's buttons one under the other, then its limit boxes.
    struct Limite {
        const char* nom;
        const char* libelle;
    };
    // Capturing the other lambda by reference is sound because this one is called only inside this
    // function and is not stored by a connection.
    const auto cadreBoutons = [this, &limite](const char* nomCadre, std::initializer_list<Bouton> boutons,
                                              std::initializer_list<Limite> limites) {
        auto* cadre = findChild<QGroupBox*>(QLatin1String(nomCadre));
        auto* g = new QGridLayout(cadre);
        g->setSpacing(2);
        // Buttons and limit boxes share this row counter. In FrmChgGripper the three buttons take
        // rows 0 to 2 across both columns, then the three limits take rows 3 to 5, label in column
        // 0 and box in column 1.
        int ligne = 0;
        for (const Bouton& b : boutons)
            g->addWidget(NouveauBouton(b, cadre), ligne++, 0, 1, 2);
        for (const Limite& l : limites)
            limite(cadre, g, ligne++, l.nom, l.libelle);
    };
    cadreBoutons("FrmChgGripper",
                 {
                     {"BT_Charge1BoiteDansGripper", "Charge une boite depuis son index (GET-mono-boite)"},
                     {"Bt_ChargeGripperComplet", "Charge le gripper complètement (GET-mono-boite)"},
                     {"Bt_ChargeGripperCompletMB", "Charge Gripper Completement (GET-multi-boites)"},
                 },
                 {
                     {"Txt_NbBMaxSurGripper", "Nb Boites max sur gripper"},
                     {"Txt_NbBMaxParGetGripper", "Nb Boites max par GET"},
                     {"Txt_NbGETmaxGripper", "Nb GET max sur gripper"},
                 });
    cadreBoutons("FrmRangeBoites",
                 {
                     {"Bt_Range1BoiteDuGripper", "Range boite(s) depuis gripper (1 seul PUT multi-boites)"},
                     {"Bt_RangeTousLeGripper", "Range tous le gripper"},
                     {"Bt_VideCompletGripperSurZoneEject", "Vide complètement gripper",
                      "Vide le gripper completement dans une zone d'éjection ULMIX"},
                 },
                 {{"Txt_NbBMaxParPUTGripper", "Nb Boites max par PUT"}});
}

// The handlers hold outils by reference, so it must outlive the clicks. The finger button is
// looked up and used at once, so it must already be in the window.
void FrmUlmix::AttacheOutilsGripper(OutilsGripper& outils)
{
    // One handler serves the whole family of test buttons and passes on the index from kTests: a
    // click on "REF" calls the tool with 5.
    RelieIndexes(QStringLiteral("Bt_TestFunctionGripper"), this,
                 [&outils](int index) { outils.Bt_TestFunctionGripper_Click(index); });
    // Each row pairs an object name with a member function, so a button renamed in the tables must
    // be renamed here too. Bt_test and Bt_EffaceGripperSeulTable are not among the buttons built
    // above; the window has to bring them.
    RelieBoutons(this, outils, {
        {"Bt_test", &OutilsGripper::Bt_test_Click},
        {"Bt_LireStatusGrevon", &OutilsGripper::Bt_LireStatusGrevon_Click},
        {"Bt_lect_contenuDLL", &OutilsGripper::Bt_lect_contenuDLL_Click},
        {"Bt_VideBufferGripper", &OutilsGripper::Bt_VideBufferGripper_Click},
        {"BT_Charge1BoiteDansGripper", &OutilsGripper::BT_Charge1BoiteDansGripper_Click},
        {"Bt_ChargeGripperComplet", &OutilsGripper::Bt_ChargeGripperComplet_Click},
        {"Bt_ChargeGripperCompletMB", &OutilsGripper::Bt_ChargeGripperCompletMB_Click},
        {"Bt_Range1BoiteDuGripper", &OutilsGripper::Bt_Range1BoiteDuGripper_Click},
        {"Bt_RangeTousLeGripper", &OutilsGripper::Bt_RangeTousLeGripper_Click},
        {"Bt_VideCompletGripperSurZoneEject", &OutilsGripper::Bt_VideCompletGripperSurZoneEject_Click},
        {"Bt_EffaceGripperSeulTable", &OutilsGripper::Bt_EffaceGripperSeulTable_Click},
        {"Bt_Lance_Prog_Grevon", &OutilsGripper::Bt_Lance_Prog_Grevon_Click},
        {"Bt_MAJ_FirmwareModuleGripper", &OutilsGripper::Bt_MAJ_FirmwareModuleGripper_Click},
    });
    // The finger settings window, modeless; a second click brings the open one forward.
    connect(findChild<QPushButton*>(QStringLiteral("Bt_Reglage_Finger")), &QPushButton::clicked, this, [this] {
        // The search can stop at direct children because the settings window is created below with
        // this window as its parent.
        auto* fenetre = AttentesFenetre::Ouverte<FrmReglageFinger>(*this, QStringLiteral("FrmReglageFinger"),
                                                                  Qt::FindDirectChildrenOnly);
        if (!fenetre)
            fenetre = new FrmReglageFinger(station_, this);
        // All three calls serve the window that was already open: show does nothing if it is
        // visible, raise puts it above the others and activateWindow gives it the keyboard.
        fenetre->show();
        fenetre->raise();
        fenetre->activateWindow();
    });
}
