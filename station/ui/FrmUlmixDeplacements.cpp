// The main window's motion tools: the manual move, the jog keys and speed, the endurance
// series, the homing frame and the PLC panel, built into their frames and driven by
// station/tools.

#include "station/ui/FrmUlmix.h"

#include "station/core/Station.h"
#include "station/core/TextHelpers.h"
#include "station/tools/OutilsDeplacement.h"
#include "station/tools/PanneauAutomate.h"
#include "station/ui/ControlesFenetre.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

#include <functional>

namespace {

// Returns the frame's grid, creating it on first use. The frame must have a grid or no layout at
// all: Qt refuses a second layout on a widget, so the new grid would not be installed beside
// another kind.
QGridLayout* Grille(QWidget* cadre)
{
    if (auto* g = qobject_cast<QGridLayout*>(cadre->layout()))
        return g;
    auto* g = new QGridLayout(cadre);
    g->setSpacing(3);
    return g;
}

// Calls fn for the events of one control: focus in and out, mouse press and release.
class FiltreEvenements : public QObject {
public:
    FiltreEvenements(QObject* parent, std::function<void(QEvent::Type)> fn) : QObject(parent), fn_(std::move(fn)) {}
    bool eventFilter(QObject*, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
            fn_(e->type());
            break;
        default:
            break;
        }
        // False lets the event go on to the control, so a box still takes the focus and a button
        // still sinks and emits clicked after fn_ has run.
        return false;
    }

private:
    std::function<void(QEvent::Type)> fn_;
};

// The filter is a child of w and is destroyed with it, so callers keep nothing. It sees each event
// before w does, and whatever fn captures by reference must live as long as w.
void SurEvenements(QWidget* w, std::function<void(QEvent::Type)> fn)
{
    w->installEventFilter(new FiltreEvenements(w, std::move(fn)));
}

} // namespace

// Fills frames that must already exist under these names, as the findChild results are used
// unchecked. AttacheOutilsDeplacement later finds the new controls by name and index, so this has
// to run first, and a renamed control must be renamed there too.
void FrmUlmix::BuildOutilsDeplacement()
{
    const char* const tipCoordonnee =
        "Taper ici la valeur du positionement désirée (mettre 0 si vous ne voulez pas de déplacement sur cette axe) "
        "(ou Min, Max  ou +xx ou -xx)";
    const char* const tipCoordonneeZ =
        "Taper ici la valeur du positionement désirée (mettre 0 si vous ne voulez pas de déplacement sur cette axe) "
        "(ou Min, Max   ou +xx ou -xx)";

    // Manual move: the three target boxes, the face, the offset modes and the move button.
    auto* manuel = findChild<QGroupBox*>(QStringLiteral("FrmDeplacementManuel"));
    QGridLayout* g = Grille(manuel);
    const char* const libelles[] = {"X", "Z", "goul index Etag"};
    for (int i = 0; i < 3; ++i)
        g->addWidget(NouveauControle<QLabel>(manuel, "Lbl_Pos_Deplacements", libelles[i], nullptr, i), 0, i);
    auto* posX = NouveauControle<QLineEdit>(manuel, "Txt_PosX_manuel", "0", tipCoordonnee);
    auto* posZ = NouveauControle<QLineEdit>(manuel, "Txt_PosZ_manuel", "0", tipCoordonneeZ);
    auto* code = NouveauControle<QLineEdit>(manuel, "Txt_CodeGoul_manuel", nullptr, "pour etagere: MRR-xxxx (xxx en relatif ou absolue)");
    int colonne = 0;
    // The order of this list puts each box under its label of row 0: X in column 0, Z in column 1,
    // the code in column 2.
    for (QLineEdit* t : {posX, posZ, code}) {
        t->setAlignment(Qt::AlignCenter);
        g->addWidget(t, 1, colonne++);
    }
    auto* face = NouveauControle<QComboBox>(manuel, "Cmb_ChoixFace");
    face->addItems({QStringLiteral("Face 1"), QStringLiteral("Face 2")});
    g->addWidget(face, 2, 0, 1, 2);
    const char* const options[] = {"brut", "Mvt gripper", "laser H", "laser 25°", "invent H", "invent 25°",
                                   "offset GET", "offset PUTA", "offset PUTE"};
    const char* const tipDoigts = "Positionne les fingers face à la goulotte";
    // Radio buttons exclude each other among siblings of one parent, so a container of their own
    // keeps these nine a separate group.
    auto* groupeOptions = new QWidget(manuel);
    auto* go = new QGridLayout(groupeOptions);
    go->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < 9; ++i) {
        // Index 1 and indexes 6 to 8 get the finger tip: "Mvt gripper" and the three GET, PUTA and
        // PUTE offsets. The position in options is also the number passed to
        // Opt_depl_manuel_Click, so reordering the labels changes what each one requests.
        const bool doigts = i == 1 || i >= 6;
        // Fills three rows of three from the index: i = 7, "offset PUTA", goes to row 7 / 3 = 2,
        // column 7 % 3 = 1.
        go->addWidget(NouveauControle<QRadioButton>(groupeOptions, "Opt_depl_manuel", options[i], doigts ? tipDoigts : nullptr, i),
                      i / 3, i % 3);
    }
    indexed<QRadioButton>(QStringLiteral("Opt_depl_manuel")).first()->setChecked(true);
    g->addWidget(groupeOptions, 3, 0, 1, 3);
    g->addWidget(NouveauControle<QPushButton>(manuel, "Bt_Depl_XZ_Manuel", "dem. Dépl.",
                                         "Lance un déplacement jusqu'à la position si dessus à la vitesse normal"),
                 4, 0, 1, 3);

    // Jog keys, stop key and speed.
    auto* jog = findChild<QGroupBox*>(QStringLiteral("FrameDeplManuelle"));
    jog->setTitle(TexteUtf8("Dépl. Manuel"));
    QGridLayout* gj = Grille(jog);
    struct Touche {
        const char *nom, *tip;
        QStyle::StandardPixmap icone;
        int ligne, colonne;
    };
    // The keys form a cross with the stop key in its centre, at row 1, column 1.
    // AttacheOutilsDeplacement rebuilds the arrows' names as "Key" plus the direction, so both
    // spellings must match.
    for (const Touche& t : {Touche{"KeyHaut", "deplace vers le HAUT", QStyle::SP_ArrowUp, 0, 1},
                            Touche{"KeyBas", "déplace vers le BAS", QStyle::SP_ArrowDown, 2, 1},
                            Touche{"KeyGauche", "Déplace vers la GAUCHE", QStyle::SP_ArrowLeft, 1, 0},
                            Touche{"KeyDroit", "Déplace vers la DROITE", QStyle::SP_ArrowRight, 1, 2},
                            Touche{"KeySTOP", "Demande ARRET IMMEDIAT", QStyle::SP_BrowserStop, 1, 1}}) {
        auto* b = NouveauControle<QPushButton>(jog, t.nom, nullptr, t.tip);
        b->setIcon(style()->standardIcon(t.icone));
        gj->addWidget(b, t.ligne, t.colonne);
    }
    auto* vitesse = NouveauControle<QScrollBar>(jog, "HSvitesse");
    vitesse->setOrientation(Qt::Horizontal);
    vitesse->setRange(1, 64);
    vitesse->setSingleStep(3);
    vitesse->setPageStep(10);
    // From 15, an arrow step gives 18 and a page step 25; the range stops both at 1 and 64.
    // AttacheOutilsDeplacement connects valueChanged later, so this first value does not call
    // HSvitesse_Change.
    vitesse->setValue(15);
    gj->addWidget(vitesse, 3, 0, 1, 3);
    gj->addWidget(NouveauControle<QLabel>(jog, "LabelVitesse", "vitesse",
                                     "régle la vitesse de déplacement pour les 4 touches de direction ci-dessus"),
                  4, 0, 1, 3);

    // Endurance series.
    auto* aleatoire = findChild<QGroupBox*>(QStringLiteral("FrameDeplAleatoire"));
    aleatoire->setTitle(TexteUtf8("Depl. Aléatoires / Fixes"));
    // The series gets its own widget and grid because the frame already has a layout, to which the
    // whole block is added at the end.
    auto* serie = new QWidget(aleatoire);
    auto* gs = new QGridLayout(serie);
    gs->setContentsMargins(0, 0, 0, 0);
    gs->addWidget(NouveauControle<QLabel>(serie, "Lbl_Cycles", "Cycles"), 0, 0);
    auto* cycles = NouveauControle<QLineEdit>(serie, "Txt_NbCycles", "10");
    cycles->setAlignment(Qt::AlignCenter);
    gs->addWidget(cycles, 0, 1);
    gs->addWidget(NouveauControle<QCheckBox>(serie, "Chk_DeplAleatoire_Min_Max", "min/M",
                                        "demande un déplacement vers les positions MINIMUM +50mm puis MAXIMUM - 50mm"),
                  0, 2);
    gs->addWidget(NouveauControle<QCheckBox>(serie, "Chk_ApresDeplAleatoire", "Check", "gripper CHECK après deplacement aléatoire"),
                  0, 3);
    // The index goes to Bt_DeplAleatoire_Click: 0 for X, 1 for Z, 2 for both axes. The homing
    // buttons below use the same order.
    const char* const series[] = {"Axe X seul", "Axe Z seul", "Axe X et Z"};
    for (int i = 0; i < 3; ++i)
        gs->addWidget(NouveauControle<QPushButton>(serie, "Bt_DeplAleatoire", series[i], nullptr, i), 1, i);
    aleatoire->layout()->addWidget(serie);

    // Homing.
    auto* homing = findChild<QGroupBox*>(QStringLiteral("FrameHOMINGmanuel"));
    auto* vh = new QVBoxLayout(homing);
    const char* const zeros[] = {"demande sur Axe X seul", "demande sur Axe Z seul", "demande sur Axe X et Z"};
    for (int i = 0; i < 3; ++i)
        vh->addWidget(NouveauControle<QPushButton>(homing, "Bt_Zero_Mecanique", zeros[i], nullptr, i));
    vh->addWidget(NouveauControle<QPushButton>(homing, "Bt_SupprFlagHoming", "Supprime les flags de HOMING",
                                          "Supprime les flags de HOMING pour forcer un nouveau HOMING lors d'un prochain "
                                          "déplacement"));
    // The stretch takes the spare height, so the buttons stay together at the top of the frame.
    vh->addStretch(1);

    // PLC panel and flags.
    auto* omron = findChild<QGroupBox*>(QStringLiteral("FrameOMRON"));
    omron->setTitle(QStringLiteral("OMRON"));
    QGridLayout* gp = Grille(omron);
    const char* const fonctions[] = {"lire un registre Automate", "lire tous les registres avec mémo. dans fichier",
                                     "modifier un registre Automate", "version Firmware Automate",
                                     "Etat des entrées/sorties Automate", "lire un registre Variateur",
                                     "modifier un registre Variateur"};
    // The index is the function number given to PanneauAutomate: "version Firmware Automate", for
    // instance, sends 3. New labels belong at the end unless that handler changes too.
    for (int i = 0; i < 7; ++i)
        gp->addWidget(NouveauControle<QPushButton>(omron, "Bt_Fonction_OMRON", fonctions[i], nullptr, i), i, 0);
    gp->addWidget(NouveauControle<QCheckBox>(omron, "Chk_AutoriseMaintientPositions", "maintient position OMRON"), 0, 1);
    gp->addWidget(NouveauControle<QCheckBox>(omron, "Chk_AutoriseMultiPositionnement", "multi-positionnement OMRON"), 1, 1);
    gp->addWidget(NouveauControle<QCheckBox>(omron, "Chk_AutoriseMultiPositionnementVB", "multi-positionnememt VB"), 2, 1);
}

// Links controls and panel both ways: edits go into panneau's fields or to outils, and the panel's
// Change signal copies the fields back. The lambdas hold outils, panneau and automate by
// reference, so all three must outlive these connections.
void FrmUlmix::AttacheOutilsDeplacement(OutilsDeplacement& outils, PanneauDeplacements& panneau,
                                        PanneauAutomate& automate)
{
    auto* posX = findChild<QLineEdit*>(QStringLiteral("Txt_PosX_manuel"));
    auto* posZ = findChild<QLineEdit*>(QStringLiteral("Txt_PosZ_manuel"));
    auto* code = findChild<QLineEdit*>(QStringLiteral("Txt_CodeGoul_manuel"));
    auto* cycles = findChild<QLineEdit*>(QStringLiteral("Txt_NbCycles"));
    auto* face = findChild<QComboBox*>(QStringLiteral("Cmb_ChoixFace"));
    auto* vitesse = findChild<QScrollBar*>(QStringLiteral("HSvitesse"));
    auto* libelleVitesse = findChild<QLabel*>(QStringLiteral("LabelVitesse"));
    // indexed() sorts by the "index" property, so a position in these lists can serve as the
    // option number in the loops below.
    const QList<QRadioButton*> decalages = indexed<QRadioButton>(QStringLiteral("Opt_depl_manuel"));
    const QList<QRadioButton*> memorisations = indexed<QRadioButton>(QStringLiteral("Opt_MemoPos_Ou_Codeurs"));

    // The window's controls into the panel...
    connect(posX, &QLineEdit::textEdited, this, [&panneau](const QString& t) { panneau.Txt_PosX_manuel = t; });
    connect(posZ, &QLineEdit::textEdited, this, [&panneau](const QString& t) { panneau.Txt_PosZ_manuel = t; });
    connect(code, &QLineEdit::textEdited, this, [&panneau](const QString& t) { panneau.Txt_CodeGoul_manuel = t; });
    connect(cycles, &QLineEdit::textEdited, this, [&panneau](const QString& t) { panneau.Txt_NbCycles = t; });
    connect(face, &QComboBox::currentTextChanged, this, [&panneau](const QString& t) { panneau.Cmb_ChoixFace = t; });
    // The signal only reports later changes, so the face already selected is copied once by hand.
    panneau.Cmb_ChoixFace = face->currentText();
    // clicked is emitted for the operator's action but not for setChecked, so the mirror can
    // select an option without calling the handler again.
    for (int i = 0; i < decalages.size(); ++i)
        connect(decalages[i], &QRadioButton::clicked, this, [&outils, i] { outils.Opt_depl_manuel_Click(i); });
    for (int i = 0; i < memorisations.size(); ++i) {
        if (memorisations[i]->isChecked())
            panneau.Opt_MemoPos_Ou_Codeurs = i;
        // A change of choice toggles two buttons, the old one off and the new one on. Only the
        // second is stored, so the result does not depend on which signal comes first.
        connect(memorisations[i], &QRadioButton::toggled, this, [&panneau, i](bool on) {
            if (on)
                panneau.Opt_MemoPos_Ou_Codeurs = i;
        });
    }
    connect(vitesse, &QScrollBar::valueChanged, this, [&outils](int v) { outils.HSvitesse_Change(v); });

    // ... and the panel back into them.
    const auto miroir = [=, &panneau] {
        const auto texte = [](QLineEdit* e, const QString& t) {
            // setText moves the cursor to the end even for the same text, so the comparison keeps
            // the operator's cursor in place when a Change comes while typing.
            if (e->text() != t)
                e->setText(t);
        };
        texte(posX, panneau.Txt_PosX_manuel);
        texte(posZ, panneau.Txt_PosZ_manuel);
        texte(code, panneau.Txt_CodeGoul_manuel);
        texte(cycles, panneau.Txt_NbCycles);
        if (face->currentText() != panneau.Cmb_ChoixFace) {
            // Unlike textEdited, currentTextChanged also fires for changes made by code, so the
            // combo's signals are held back while the panel's value is shown. The blocker ends
            // with this block.
            const QSignalBlocker bloque(face);
            face->setCurrentText(panneau.Cmb_ChoixFace);
        }
        face->setVisible(panneau.Cmb_ChoixFaceVisible);
        // An index outside the list, such as -1, leaves the selection as it is. Checking one
        // button unchecks its siblings, so no other needs clearing.
        if (panneau.Opt_depl_manuel >= 0 && panneau.Opt_depl_manuel < decalages.size())
            decalages[panneau.Opt_depl_manuel]->setChecked(true);
        libelleVitesse->setText(panneau.LabelVitesse);
    };
    // Attaching does not run the mirror itself: the controls keep their built values until the
    // panel first emits Change.
    connect(&panneau, &PanneauDeplacements::Change, this, miroir);

    // Focus of the target boxes.
    SurEvenements(posX, [&outils](QEvent::Type t) {
        if (t == QEvent::FocusIn)
            outils.Txt_PosX_manuel_GotFocus();
        else if (t == QEvent::FocusOut)
            outils.Txt_PosX_manuel_LostFocus();
    });
    SurEvenements(posZ, [&outils](QEvent::Type t) {
        if (t == QEvent::FocusIn)
            outils.Txt_PosZ_manuel_GotFocus();
        else if (t == QEvent::FocusOut)
            outils.Txt_PosZ_manuel_LostFocus();
    });
    SurEvenements(code, [&outils](QEvent::Type t) {
        if (t == QEvent::FocusIn)
            outils.Txt_CodeGoul_manuel_GotFocus();
    });
    // The arrow keys jog while a mouse button holds them; the release stops wherever it comes.
    for (const char* touche : {"Haut", "Bas", "Gauche", "Droit"}) {
        auto* b = findChild<QPushButton*>(QStringLiteral("Key") + TexteUtf8(touche));
        // Press and release are used instead of clicked, which comes only after the release and
        // could not start a move while the key is held. Qt sends the release to the button that
        // took the press, even with the pointer outside it. nom is a copy, as the lambda outlives
        // the loop.
        SurEvenements(b, [&outils, nom = TexteUtf8(touche)](QEvent::Type t) {
            if (t == QEvent::MouseButtonPress)
                outils.Key_MouseDown(nom);
            else if (t == QEvent::MouseButtonRelease)
                outils.Key_MouseUp();
        });
    }

    // Several of these buttons are not made in BuildOutilsDeplacement, so the window's other tabs
    // must also be built before attaching.
    RelieBoutons(this, outils, {
        {"Bt_Depl_XZ_Manuel", &OutilsDeplacement::Bt_Depl_XZ_Manuel_Click},
        {"KeySTOP", &OutilsDeplacement::KeySTOP_Click},
        {"Bt_SupprFlagHoming", &OutilsDeplacement::Bt_SupprFlagHoming_Click},
        {"Bt_LectureCapteursFinCourse", &OutilsDeplacement::Bt_LectureCapteursFinCourse_Click},
        {"Bt_EnvoiConfigCarteDeplacements", &OutilsDeplacement::Bt_EnvoiConfigCarteDeplacements_Click},
        {"Bt_Test_Decalage_TapisTampon", &OutilsDeplacement::Bt_Test_Decalage_TapisTampon_Click},
        {"Bt_MemoPosition", &OutilsDeplacement::Bt_MemoPosition_Click},
        {"Bt_Pos_Repos", &OutilsDeplacement::Bt_Pos_Repos_Click},
        {"Bt_Pos_EjectionUlmix", &OutilsDeplacement::Bt_Pos_EjectionUlmix_Click},
        {"Bt_Pos_Poubelle", &OutilsDeplacement::Bt_Pos_Poubelle_Click},
    });
    RelieIndexes(QStringLiteral("Bt_Zero_Mecanique"), this, [&outils](int i) { outils.Bt_Zero_Mecanique_Click(i); });
    RelieIndexes(QStringLiteral("Bt_DeplAleatoire"), this, [&outils](int i) { outils.Bt_DeplAleatoire_Click(i); });
    RelieIndexes(QStringLiteral("Bt_Fonction_OMRON"), this, [&automate](int i) { automate.Bt_Fonction_OMRON_Click(i); });
    // The frame is looked up as a plain QWidget, which has no clicked signal, so a mouse release
    // on it counts as the click. Here a missing frame is accepted and simply leaves the action
    // unconnected.
    if (auto* positions = findChild<QWidget*>(QStringLiteral("FrameAffPositions")))
        SurEvenements(positions, [&outils](QEvent::Type t) {
            if (t == QEvent::MouseButtonRelease)
                outils.FrameAffPositions_Click();
        });
}
