/*
 * Builds the station's main window from small tables of control descriptions, in which the prefix
 * of a name picks the widget class and the whole name is the key by which the rest of the code
 * finds the control. The constructor first creates the pages, then fills their frames, and only
 * then binds the check boxes, texts, tabs, robot state and error list to the models held by the
 * station, since each binding looks up widgets that must already exist. The Attache methods later
 * connect the loading panels, the ejection list, the cycle and other working objects to the same
 * widgets. Models announce a change by signal and the window rereads their current state, while
 * operator input goes back through their methods. The final size is computed once, at the first
 * show.
 */
#include "station/ui/FrmUlmix.h"

#include "station/core/Sounds.h"
#include "station/core/Station.h"
#include "station/core/TextHelpers.h"
#include "station/cycle/CycleAutomatique.h"
#include "station/cycle/EvenementsExceptionnels.h"
#include "station/cycle/IndicateurEjection.h"
#include "station/cycle/ListeEjections.h"
#include "station/cycle/SuperviseurCycle.h"
#include "station/learning/ControlePresence.h"
#include "station/learning/InventaireLaser.h"
#include "station/loading/PanneauxTampon.h"
#include "station/motion/Robot.h"
#include "station/stock/PlacesAutomate.h"
#include "station/ui/DessinGripper.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QFontDatabase>
#include <QGridLayout>
#include <QEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <initializer_list>
#include <iterator>
#include <memory>

namespace {

// Design size of the window in twips, at 15 twips per pixel.
constexpr int kTwipsPerPixel = 15;
// At 15 twips per pixel, 11040 gives a width of 736 pixels. The constructor sets that size, and
// FixeTaille uses it as the minimum before the screen limit is applied.
constexpr int kWidthTwips = 11040;
// 8340 / 15 gives a height of 556 pixels.
constexpr int kHeightTwips = 8340;

// One control as drawn: its name (empty for a plain caption label), caption, tooltip, and
// its element number when the control is indexed.
struct Ctl {
    // Besides choosing the widget class in NewControl, this becomes the object name. Renaming an
    // entry therefore also means changing the findChild calls and the models that use the same
    // string.
    const char* name;
    // Null leaves the widget's own text alone. A caption given to a line edit, list, combo box,
    // progress bar or tab widget has no effect, because Make writes captions to buttons, labels
    // and group boxes only.
    const char* caption = nullptr;
    const char* tip = nullptr;
    // -1 means not indexed, and no "index" property is then set. 0 is a real element number, as
    // with the first Lbl_GripperFace.
    int index = -1;
};

// The comparison is case-sensitive, which is why callers list both spellings when a prefix occurs
// in two forms.
bool StartsWithAny(const QString& name, std::initializer_list<const char*> prefixes)
{
    for (const char* p : prefixes)
        if (name.startsWith(QLatin1String(p)))
            return true;
    return false;
}

// The kind of a control follows the prefix of its name, as everywhere in the station.
QWidget* NewControl(const QString& name, QWidget* parent)
{
    // Both spellings are in use: Bt_Quit and BT_Touche_Annul must each become a push button. A
    // prefix absent from this chain falls through to a label, and a MakeAs call expecting another
    // class would then get null.
    if (StartsWithAny(name, {"Bt_", "BT_"}))
        return new QPushButton(parent);
    // There is no underscore in this prefix, so that ChkCycleAuto and Chk_TraceCOMM both match.
    // BindOptions later picks up the check boxes by their class, so this choice also decides which
    // controls are tied to the options model.
    if (StartsWithAny(name, {"Chk"}))
        return new QCheckBox(parent);
    if (StartsWithAny(name, {"Txt_"}))
        return new QLineEdit(parent);
    // List_ is needed beside Lst_ for List_Sons alone among the lists made here.
    if (StartsWithAny(name, {"Lst_", "List_"}))
        return new QListWidget(parent);
    if (StartsWithAny(name, {"Cmb"}))
        return new QComboBox(parent);
    if (StartsWithAny(name, {"Opt_"}))
        return new QRadioButton(parent);
    if (StartsWithAny(name, {"Bar_"}))
        return new QProgressBar(parent);
    // Matches SSTab1, SSTab_Msgs and SSTab_Dans_OngletTests, the tab widgets whose names
    // OngletSelectionne compares.
    if (StartsWithAny(name, {"SSTab"}))
        return new QTabWidget(parent);
    // "V" is the gripper test frame.
    if (StartsWithAny(name, {"Frame", "Frm"}) || name == QLatin1String("V"))
        return new QGroupBox(parent);
    return new QLabel(parent); // Lbl_, Img and unnamed captions
}

// Creates one control, owned by its parent, and puts its key on it: the object name, plus the
// "index" property for controls that share a name. The caller still has to place it in a layout.
QWidget* Make(const Ctl& c, QWidget* parent)
{
    // Names are decoded like captions because one of them, Bt_Aff_Liste_BoitesSupprimées, holds an
    // accented letter. A lookup of that name needs the same decoding, while the plain ASCII names
    // can be searched as Latin-1.
    const QString name = TexteUtf8(c.name);
    QWidget* w = NewControl(name, parent);
    w->setObjectName(name);
    if (c.index >= 0)
        w->setProperty("index", c.index);
    if (c.caption) {
        // QAbstractButton covers push buttons, check boxes and radio buttons in a single test.
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            b->setText(TexteUtf8(c.caption));
        else if (auto* l = qobject_cast<QLabel*>(w))
            l->setText(TexteUtf8(c.caption));
        else if (auto* g = qobject_cast<QGroupBox*>(w))
            g->setTitle(TexteUtf8(c.caption));
    }
    if (c.tip)
        w->setToolTip(TexteUtf8(c.tip));
    return w;
}

// Returns null when the prefix of the name does not lead NewControl to a T. Callers use the result
// unchecked, so the name and the requested class must agree, as Lbl_Msg_tampon does with QLabel.
template <class T>
T* MakeAs(const Ctl& c, QWidget* parent)
{
    return qobject_cast<T*>(Make(c, parent));
}

// Gives `host` a grid of the controls, row by row, `columns` to a row; returns the host.
QWidget* Fill(QWidget* host, std::initializer_list<Ctl> ctls, int columns = 1)
{
    // Passing the host to the constructor installs the grid as its layout, so the host must not
    // have one already. This is why frames made with Make alone can still be given a layout later.
    auto* grid = new QGridLayout(host);
    grid->setSpacing(4);
    // A group box keeps the margins of its style, which hold the controls clear of its border and
    // title. Plain containers lose theirs, so nested rows and columns line up with what surrounds
    // them.
    if (!qobject_cast<QGroupBox*>(host))
        grid->setContentsMargins(0, 0, 0, 0);
    int i = 0;
    for (const Ctl& c : ctls) {
        // The position in the list decides the cell. With two columns, the item at index 3 goes to
        // row 3 / 2 = 1 and column 3 % 2 = 1. Inserting an entry shifts all those after it, and
        // `columns` must be at least 1.
        grid->addWidget(Make(c, host), i / columns, i % columns);
        ++i;
    }
    return host;
}

// Wraps the controls in a plain widget of their own, which can be added to another layout as one
// item. Radio buttons placed in it exclude only one another.
QWidget* Grid(QWidget* parent, std::initializer_list<Ctl> ctls, int columns)
{
    return Fill(new QWidget(parent), ctls, columns);
}

// Takes as many columns as there are controls, so that i / columns stays 0 and everything lands on
// row 0.
QWidget* Row(QWidget* parent, std::initializer_list<Ctl> ctls)
{
    return Grid(parent, ctls, static_cast<int>(ctls.size()));
}

QWidget* Column(QWidget* parent, std::initializer_list<Ctl> ctls)
{
    return Grid(parent, ctls, 1);
}

// A page of the main tabs asks for the room its whole content needs, so that the window
// opens large enough for every page where the screen allows; on a smaller screen the page
// scrolls.
class PageOnglet final : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    // The stock hint of a scroll area is capped at a modest multiple of the font height, whatever
    // its content. Returning the content's own hint plus the frame on both sides lets FixeTaille
    // measure what a page really needs.
    QSize sizeHint() const override
    {
        // Null until setWidget has been called. The invalid QSize then stands for "no content".
        const QWidget* page = widget();
        const int cadre = 2 * frameWidth();
        return (page ? page->sizeHint() : QSize()) + QSize(cadre, cadre);
    }
};

// Returns the inner page, which the builders fill, while the tab itself holds the scroll area
// around it. Tab numbers follow the order of the calls: the first page is 0, and other code relies
// on these numbers.
QWidget* AddPage(QTabWidget* tabs, const char* caption)
{
    auto* scroll = new PageOnglet(tabs);
    // Lets the page stretch to the tab when there is room to spare. Without this it would keep its
    // own size and the stretch factors of the page layouts would do nothing.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // On a screen too small for it, the page scrolls both ways: every control stays in reach.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* page = new QWidget(scroll);
    scroll->setWidget(page);
    tabs->addTab(scroll, TexteUtf8(caption));
    return page;
}

// Labels have no icon property, so they receive a 16 x 16 pixmap drawn from the same standard
// icon. Other widget classes are left unchanged, and so is a null pointer, since both casts then
// give null.
void SetIcon(QWidget* w, QStyle::StandardPixmap pixmap)
{
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        b->setIcon(w->style()->standardIcon(pixmap));
    else if (auto* l = qobject_cast<QLabel*>(w))
        l->setPixmap(w->style()->standardIcon(pixmap).pixmap(16, 16));
}

// The queue of exceptional events: the item running and its result above the list, the
// builders and the clear button below.
QWidget* BuildEventsExceptionnels(QWidget* page)
{
    auto* frame = Make({"FrameEventsExceptionnels", "Evènements exceptionnels à exécuter"}, page);
    auto* v = new QVBoxLayout(frame);
    auto* libelle = MakeAs<QLabel>({"Lbl_EventsExceptionnels", "...."}, frame);
    // The label shows its placeholder dots until AttacheEvenementsExceptionnels puts the model's
    // text in it.
    libelle->setAlignment(Qt::AlignCenter);
    v->addWidget(libelle);
    auto* liste = Make({"Lst_Events_Exceptionnels"}, frame);
    QFont police(QStringLiteral("Lucida Console"));
    // Where the named font is not installed, the hint makes Qt choose another fixed-pitch one.
    police.setStyleHint(QFont::Monospace);
    police.setPointSizeF(7.5);
    liste->setFont(police);
    // The stretch of 1 gives the list the spare height, and the label and buttons keep theirs.
    v->addWidget(liste, 1);
    v->addWidget(Grid(frame, {
        {"Bt_Ajout_Event_ControleEtagere", "+ ctrl Etagère"},
        {"Bt_Ajout_Events_Inventaire", "+ inventaire"},
        {"Bt_Ajout_Events_RecoGoulX", "+ reconnaissance X Goulottes"},
        {"Bt_Ajout_Events_Control2000", "2000/2000"},
        {"Bt_Ajout_Events_Pos_Repos", "pos. REPOS"},
        {"Bt_Supp_All_Events"},
    }, 2));
    // The button is inside the container made by Grid, not directly in the frame. findChild
    // searches the whole subtree, so it is found all the same.
    SetIcon(frame->findChild<QPushButton*>(QStringLiteral("Bt_Supp_All_Events")), QStyle::SP_DialogDiscardButton);
    return frame;
}

// Tab captions for the translations, which domain code reaches without widgets.
class OngletsWidgets final : public AccesOnglets {
public:
    // Gives 0 for an object that is not a tab widget, so a loop over its tabs simply does nothing.
    int NombreOnglets(const QObject& onglets) const override
    {
        auto* t = qobject_cast<const QTabWidget*>(&onglets);
        return t ? t->count() : 0;
    }
    // An empty string is returned for another kind of object, and by Qt itself for a tab number
    // out of range.
    QString TexteOnglet(const QObject& onglets, int onglet) const override
    {
        auto* t = qobject_cast<const QTabWidget*>(&onglets);
        return t ? t->tabText(onglet) : QString();
    }
    // The cast filters out other objects, and Qt ignores a tab number out of range, so neither
    // case changes anything.
    void ChangeTexteOnglet(QObject& onglets, int onglet, const QString& texte) const override
    {
        if (auto* t = qobject_cast<QTabWidget*>(&onglets))
            t->setTabText(onglet, texte);
    }
};

// The twelve option boxes saved in the settings store, in start-up restore order.
const Ctl kOptionBoxes[] = {
    {"Chk_RefusRefAucuneGoulValide", "refus réf. avec aucune goulotte automate valide",
     "refuse l'entrée d'un produit s'il n'y a aucune goulotte valide dans l'automate"},
    {"Chk_Confirm_Creat_New_Ref", "confirmez création nouvelle réf.",
     "Demande s'il faut que l'utilisateur confirme la création d'un nouveau produit"},
    {"Chk_Control_dim_Boites", "Controle dimensions boites (autorise Identify Pack)",
     "Controle les dimensions des boites mis dans le tampon si il y a trop longtemps qu'elles "
     "ont été mésurées"},
    {"Chk_AutoriseRefDifferenteMemeEtagere", "Autorise Réf. différente l'une devant autre sur étagere",
     "Autorise de ranger des boites avec CIP <> l'une devant l'autre sur les étagères"},
    {"Chk_Sens_Intro_ZoneTampon", "Charge les produits depuis la droite",
     "Commence à charger la zone Tampon par la droite"},
    {"Chk_UsePUTA3", "utilise l'ancien PUTA = 3 (sépare les boites 1 par 1)",
     "Utilise l'ancienne fonction PUTA qui séparait les boites 1 à 1"},
    {"Chk_ControlNbBoitesSurGET", "Control le nb de boites prisent lors d'un GET"},
    {"Chk_AllumeLedsARbrelithSiPasUlmix", "Allume leds AR brelith si goulotte pas Ulmix",
     "Allume les leds AR de chg sur brelith (si le meuble brelith n'est pas chargeable par "
     "l'ulmix)"},
    {"Chk_AutoriseMultiCipSurGripper", "Autorise multi-cip sur gripper",
     "Autorise le gripper à prendre des CIP différents sur le même gripper"},
    {"Chk_ConfirmeValidationClgRapide", "Confirme validation par double clignotement rapide",
     "Après validation du produit dans la zone de chargement, la led effectue un double "
     "clignotement rapide"},
    {"Chk_AutoriseReserveBrelith", "Autorise Réserve pour Brelith (en mode automatique)",
     "Autorise les réserves internes. (Si non autorisé, on peux sur chaque fiche produit forcé "
     "ces réserves interne)"},
    {"Chk_AutoriseReserveExterne", "Autorise réserve externe (Q saisie vers HOST)"},
};
// The one option box that sits on the loading-zone tab instead of the parameters sub-tab.
constexpr int kOptionOnLoadingZone = 4;


// A style sheet set again, even unchanged, polishes the widget and its children anew and
// repaints them: the cycle's display changes at every step of every turn, at rest too.
void PoseStyle(QWidget* w, const QString& css)
{
    // Only the sheet set directly on this widget is compared, not what it inherits. Passing an
    // empty string removes the style, and repeating that on an unstyled widget costs nothing.
    if (w->styleSheet() != css)
        w->setStyleSheet(css);
}

} // namespace

// The order matters throughout: the font comes before any measuring, the pages before the frames
// are filled, and all of them before the Bind methods. Those methods use the widgets they find by
// name without testing for null.
FrmUlmix::FrmUlmix(Station& station, QWidget* parent) : QWidget(parent), station_(station)
{
    setObjectName(QStringLiteral("FrmUlmix"));
    // The translation object receives the only piece that knows QTabWidget, so it can read and
    // change tab captions through plain QObject references. The helper holds no state, and shared
    // ownership keeps it alive as long as the translation needs it.
    station_.Traduction().DefinitAccesOnglets(std::make_shared<OngletsWidgets>());
    setWindowTitle(QStringLiteral("ULMIX"));
    // Fixed border, no control box: the program is left through Bt_Quit only.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // The window was drawn for an 8-point font; larger ones do not fit its fixed size.
    QFont small = font();
    // This has to precede BuildTopRow, which measures a sample text in the inherited font to fix
    // the width of repPosition. Changed afterwards, the font would no longer match that width.
    small.setPointSize(8);
    setFont(small);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    // The row is built without a parent layout and is adopted here. Its widgets were already
    // created as children of the window.
    layout->addLayout(BuildTopRow());

    // The order of the AddPage calls below sets the page numbers: 0 is the loading zone and 5 is
    // the ejection page, the two that OngletSelectionne tests. The OngletsModel also addresses
    // pages by number, so a new page in the middle would shift them.
    auto* tabs = MakeAs<QTabWidget>({"SSTab1"}, this);
    BuildZoneChargement(AddPage(tabs, "&Zone de Chg"));
    BuildCycleAuto(AddPage(tabs, "Cycle Auto"));
    BuildTestParametres(AddPage(tabs, "Test-Paramètres"));
    BuildReconnaissance(AddPage(tabs, "Reconnaissance "));
    BuildGripper(AddPage(tabs, "Gripper"));
    BuildEject(AddPage(tabs, "Eject"));
    BuildInvEdition(AddPage(tabs, "Inv / Edition"));
    layout->addWidget(tabs, 1);
    layout->addWidget(BuildMessageArea());

    // Ticks the ejection indicator once start-up enables it.
    auto* timer = new QTimer(this);
    // The timer is created stopped, with a period of one second. AttacheEjections finds it by this
    // name and connects its ticks to the indicator.
    timer->setObjectName(QStringLiteral("Timer1"));
    timer->setInterval(1000);

    BuildOutilsDeplacement();
    RemplitCadreLasers();
    RemplitCadreLedsTampon();
    // BindOptions ties the check boxes that exist at this moment. A box created after this call
    // would show no stored value and would not report its ticks to the options model.
    BindOptions();
    BindTextes();
    BindEtatRobot();
    BindListeErreurs();
    connect(findChild<QPushButton*>(QStringLiteral("Bt_Creat_Base_Messages")), &QPushButton::clicked, this,
            [this] { station_.Traduction().ActionCreationBaseMessages(); });
    // Called after the error list has been bound, since it reads and sets the visibility and
    // current page of every tab widget, the message tabs included.
    BindOnglets();
    // The text of the item is itself the file name handed to the player, so the list must show
    // names in the form JoueFichierSon expects.
    connect(findChild<QListWidget*>(QStringLiteral("List_Sons")), &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { JoueFichierSon(station_, item->text()); });
    // Until it is shown, at the design size.
    setFixedSize(kWidthTwips / kTwipsPerPixel, kHeightTwips / kTwipsPerPixel);
}

// The size is worked out at the first show rather than in the constructor, because the controls
// have by then been filled and the screen is known. Later shows keep that size, so hiding and
// showing the window does not make it jump.
void FrmUlmix::showEvent(QShowEvent* event)
{
    if (!tailleFixee_) {
        const QScreen* ecran = screen();
        // With no screen, an invalid QSize is passed, which FixeTaille takes as "no upper limit".
        FixeTaille(ecran ? ecran->availableGeometry().size() : QSize());
    }
    QWidget::showEvent(event);
}

// Computes the fixed size in a set order: what the controls ask for, raised to the design size,
// then cut down to the screen. The cut comes last, so on a small screen it wins over the design
// size and the pages scroll.
void FrmUlmix::FixeTaille(const QSize& ecran)
{
    // Set here and not in showEvent, so that any call of this method counts as the one sizing and
    // the first show does not repeat it.
    tailleFixee_ = true;
    // The size hints kept from before the last frames were filled are asked again.
    for (QLayout* l : findChildren<QLayout*>())
        l->invalidate();
    for (QWidget* w : findChildren<QWidget*>())
        w->updateGeometry();
    // The design size, or larger where the controls need more room than the design gave them
    // (its font and spacing are not those of the drawing); never beyond the screen, less the
    // frame's title bar.
    constexpr int kBarreTitre = 32;
    // The tabs ask for the room of their visible pages only: the service pages, shown later,
    // count too.
    const auto* onglets = findChild<QTabWidget*>(QStringLiteral("SSTab1"));
    // Both maxima are taken separately in width and height. `visibles` covers a subset of the
    // pages in `toutes`, so it can never be the larger and the difference is never negative.
    QSize toutes(0, 0), visibles(0, 0);
    for (int i = 0; i < onglets->count(); ++i) {
        const QSize page = onglets->widget(i)->sizeHint();
        toutes = toutes.expandedTo(page);
        if (onglets->isTabVisible(i))
            visibles = visibles.expandedTo(page);
    }
    // Adds the room that only hidden pages need. If the visible pages need at most 700 x 500 and
    // all pages together 900 x 600, then 200 x 100 is added, and a page revealed later fits
    // without resizing.
    QSize taille = sizeHint() + (toutes - visibles);
    taille = taille.expandedTo(QSize(kWidthTwips / kTwipsPerPixel, kHeightTwips / kTwipsPerPixel));
    // Only the height is reduced for the title bar: an available area of 1280 x 800 allows at most
    // 1280 x 768.
    if (ecran.isValid())
        taille = taille.boundedTo(ecran - QSize(0, kBarreTitre));
    setFixedSize(taille);
}

// Fills a layout that has no parent yet, while the widgets already belong to the window. The
// lookups by name inside this method work for that reason, before the row is added to anything.
QLayout* FrmUlmix::BuildTopRow()
{
    auto* row = new QHBoxLayout;
    // The three labels share one name and are told apart by their "index" property, 0 to 2. A
    // plain findChild on the name would return only one of them.
    for (const Ctl& c : {Ctl{"Lbl_GripperFace", "F-1", nullptr, 0},
                         Ctl{"Lbl_GripperFace", "F-2", nullptr, 1},
                         Ctl{"Lbl_GripperFace", "Grp", nullptr, 2}}) {
        auto* face = MakeAs<QLabel>(c, this);
        face->setFrameShape(QFrame::Panel);
        face->setFrameShadow(QFrame::Sunken);
        face->setAlignment(Qt::AlignCenter);
        face->setMinimumWidth(32);
        row->addWidget(face);
    }
    auto* bar = MakeAs<QProgressBar>({"Bar_TauxOccupationUlmix", nullptr,
                                      "Taux Occupation Linéaire des étagères Ulmix"}, this);
    bar->setValue(0);
    bar->setMaximumWidth(140);
    row->addWidget(bar);
    row->addWidget(Make({"Lbl_EjectionAfaire", "Ejection"}, this));
    // No prefix in NewControl matches Img, so this is a label, and SetIcon gives it a pixmap.
    auto* internet = Make({"Img_Connect_INTERNET"}, this);
    SetIcon(internet, QStyle::SP_DriveNetIcon);
    row->addWidget(internet);
    // Pushes what follows to the right edge, leaving the gripper labels and the occupancy bar on
    // the left.
    row->addStretch(1);
    // Where the carriage is, as the last position read or move left it.
    for (const Ctl& c : {Ctl{"PositionX", "-", "position X (mm)"}, Ctl{"PositionZ", "-", "position Z (mm)"},
                         Ctl{"EtatDepl", nullptr, "état du déplacement"},
                         Ctl{"repPosition", nullptr, "réponse de la lecture de position"}}) {
        auto* label = MakeAs<QLabel>(c, this);
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        label->setMinimumWidth(40);
        label->setMaximumWidth(90);
        row->addWidget(label);
    }
    // The position reply whole: the controller's longest, two counts of eight digits and the
    // state letter.
    auto* reponse = findChild<QLabel*>(QStringLiteral("repPosition"));
    // A sample of the longest reply is put in for measuring: sixteen zeros and a W, the widest
    // capital in usual fonts, make 17 characters. The label takes the width that this text needs
    // and is then emptied.
    reponse->setText(QString(16, QLatin1Char('0')) + QLatin1Char('W'));
    // A fixed width replaces both limits set in the loop above, so this label may exceed the 90
    // pixels allowed to its neighbours.
    reponse->setFixedWidth(reponse->sizeHint().width());
    reponse->clear();

    auto* password = Make({"Txt_PassWORD", nullptr,
                           "Taper ici le mot de passe pour acceder au menus TECHNIQUES"}, this);
    password->setMaximumWidth(120);
    row->addWidget(password);
    for (const Ctl& c : {Ctl{"Bt_AfficheAstucesDuJour", "!", "Affiche les astuces du jour"},
                         Ctl{"Bt_ManuelUtilisateur", "?", "Manuel Utilisateur"},
                         Ctl{"Bt_Reduction_fenetre", "_"}, Ctl{"Bt_Quit"}}) {
        auto* button = MakeAs<QPushButton>(c, this);
        // The narrow width suits the one-character captions. Bt_Quit has no caption and receives
        // an icon just below.
        button->setFixedWidth(28);
        row->addWidget(button);
    }
    SetIcon(findChild<QPushButton*>(QStringLiteral("Bt_Quit")), QStyle::SP_TitleBarCloseButton);
    return row;
}

// Tab numbers here are fixed by the order of addTab: 0 for messages, 1 for errors and 2 for
// pending ejections. BindListeErreurs and AttacheEjections use 1 and 2 directly.
QWidget* FrmUlmix::BuildMessageArea()
{
    auto* area = new QWidget(this);
    auto* row = new QHBoxLayout(area);
    row->setContentsMargins(0, 0, 0, 0);

    auto* msgs = MakeAs<QTabWidget>({"SSTab_Msgs"}, area);
    msgs->setFixedHeight(140);

    // Built by hand rather than through Make, because its name carries no known prefix and would
    // produce a label. The member pointer spares a lookup by name.
    fstatus_ = new QPlainTextEdit(msgs);
    fstatus_->setObjectName(QStringLiteral("Fstatus"));
    fstatus_->setReadOnly(true);
    fstatus_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    fstatus_->setPlainText(QStringLiteral("Zone message Fstatus\n"));
    msgs->addTab(fstatus_, QStringLiteral("Msgs"));

    auto* errors = Make({"Lst_Msgs_Erreurs", nullptr,
                         "Faire un double-click sur une ligne pour supprimer cette erreur OU "
                         "cliquer sur Cip/Libellé pour permutter le type d'affichage"}, msgs);
    msgs->addTab(errors, QStringLiteral("Err."));

    // The Lbk_ name matches no prefix, so the hint under the list is an ordinary label. The double
    // click it mentions is handled in AttacheEjections.
    auto* ejections = Column(msgs, {{"Lst_ContenuEjection"},
                                    {"Lbk_doubleClickSuppressionEject",
                                     "faire un double click pour supprimer une ligne"}});
    msgs->addTab(ejections, TexteUtf8("Eject. en attente"));
    row->addWidget(msgs, 1);

    auto* keys = new QVBoxLayout;
    auto* emergency = Make({"Bt_Touche_ArrUrg", "Arret Urgence"}, area);
    // The QPushButton selector confines the red to the button. A sheet without a selector would
    // also colour its tooltip.
    emergency->setStyleSheet(QStringLiteral("QPushButton { background: #d00000; color: white; "
                                            "font-weight: bold; }"));
    emergency->setMinimumHeight(40);
    keys->addWidget(emergency);
    auto* cancel = Make({"BT_Touche_Annul", "Annulation"}, area);
    cancel->setMinimumHeight(32);
    keys->addWidget(cancel);
    // Keeps the stop and cancel keys at the top and the small trace and erase keys at the bottom
    // of the column.
    keys->addStretch(1);
    auto* zoneKeys = Row(area, {{"Bt_VisuTrace", "T", "Visualiser le dernier fichier de trace"},
                                {"Bt_Efface_ZoneMessage", nullptr,
                                 "Efface la zone de messages OU marque tous les messages "
                                 "d'erreurs comme lus"}});
    SetIcon(zoneKeys->findChild<QPushButton*>(QStringLiteral("Bt_Efface_ZoneMessage")),
            QStyle::SP_DialogResetButton);
    keys->addWidget(zoneKeys);
    row->addLayout(keys);
    return area;
}

// Lays out the page on which operators enter product codes. The frames are created first, then
// BuildCadresZoneChargement is called once they can be found on the page.
void FrmUlmix::BuildZoneChargement(QWidget* page)
{
    auto* v = new QVBoxLayout(page);

    auto* top = new QHBoxLayout;
    // The code field and its [F3] reminder share one row. RegleFocus looks for both this frame and
    // the field, so their names must stay in step with it.
    top->addWidget(Fill(Make({"Frame_saisieCodeProduitLivraison",
                              "Saisie code produit pour livraison"}, page),
                        {{"Txt_CodeCipAintroduire"}, {"", "[F3]"}}, 2));
    auto* message = MakeAs<QLabel>({"Lbl_Msg_tampon", "Msg_Tampon"}, page);
    message->setAlignment(Qt::AlignCenter);
    // The back colour is the message's colour: a palette the loading zone's panels change.
    message->setAutoFillBackground(true);
    QPalette fond = message->palette();
    // This is only the starting colour. AttachePanneauxTampon later replaces the same palette role
    // together with the text.
    fond.setColor(QPalette::Window, DessinGripper::Couleur(0x80FFFF));
    message->setPalette(fond);
    QFont gras = message->font();
    gras.setBold(true);
    message->setFont(gras);
    message->setWordWrap(true);
    top->addWidget(message, 1);
    v->addLayout(top);

    auto* middle = new QHBoxLayout;
    // Stretch factors of 3 and 2 give the contents list three fifths of the spare width and the
    // entry frames two fifths.
    middle->addWidget(Make({"Frame_LstContenuTampon", "Contenu de la zone de chargement"}, page), 3);
    middle->addWidget(Column(page, {{"Frame_saisieBL", "Livraisons"},
                                    {"Frame_Clavier_Tampon", "Clavier Tampon"},
                                    kOptionBoxes[kOptionOnLoadingZone]}), 2);
    v->addLayout(middle, 1);
    // One of the two frames shows at a time: each keeps its place while hidden, so the page
    // holds either whole and the controls around them stay where they are.
    for (const char* cadre : {"Frame_saisieBL", "Frame_Clavier_Tampon"}) {
        QWidget* w = page->findChild<QWidget*>(QLatin1String(cadre));
        // sizePolicy returns a copy, so the changed policy has to be set back on the widget to
        // take effect.
        QSizePolicy regle = w->sizePolicy();
        regle.setRetainSizeWhenHidden(true);
        w->setSizePolicy(regle);
    }
    BuildCadresZoneChargement(page);

    auto* buttons = Row(page, {
        {"Bt_Fiche_Produit", "Fiche Produit",
         "Affiche la fiche du produit en attente de validation ou un produit quelconque [F7]"},
        {"Bt_ForceRgtProduit", "Force Rgt de ce produit"},
        {"Bt_ModifGestionReserve", "-R",
         "Désactive la gestion de réserve pour une référence [F8]", 0},
        {"Bt_ModifGestionReserve", "+R", "ACTIVE la gestion de réserve pour une référence [F9]", 1},
        {"Bt_Raffraichir_Liste_Contenu_Tampon", nullptr,
         "Raffraichir la liste des produits dans la zone Tampon"},
        {"Lbl_ZoneTamponVide"},
        {"ImgZoneChargVide"},
    });
    // Column 5 counts from 0 and is Lbl_ZoneTamponVide, which takes the spare width so that the
    // buttons stay compact. Adding or removing a button before it means changing this number. The
    // cast holds because Fill installs a QGridLayout.
    static_cast<QGridLayout*>(buttons->layout())->setColumnStretch(5, 1);
    v->addWidget(buttons);
    SetIcon(page->findChild<QPushButton*>(QStringLiteral("Bt_Raffraichir_Liste_Contenu_Tampon")),
            QStyle::SP_BrowserReload);
}

// The start and stop controls are both placed here, and AttacheCycle then shows one pair at a
// time. The boxes get their state in BindOptions and the text fields in BindTextes.
void FrmUlmix::BuildCycleAuto(QWidget* page)
{
    auto* v = new QVBoxLayout(page);
    v->addWidget(Row(page, {{"Bt_DemarreCycleComplet", "Début Cycle Complet"},
                            {"Lbl_Raccourci_CycleAuto", "[F4]"},
                            {"Bt_ArretCycleAuto", "Arret Cycle Auto"},
                            {"Lbl_Raccourci_ArretCycleAuto", "[F5]"}}));
    v->addWidget(Row(page, {{"ChkVideGripperAvantDepartCycle", "vide gripper avant départ cycle"},
                            {"ChkAutoRestartSurErreur", "Restart sur erreur de cycle"}}));
    auto* frames = new QHBoxLayout;
    // The frame's name matters to BindTextes, which sends to the options model only the edits of
    // line edits found inside it. A text field moved out of this frame would no longer save what
    // is typed.
    frames->addWidget(Fill(Make({"FrameContenuCycleAuto"}, page),
                           {{"ChkCycleAuto", "Cycle Automatique en cours"},
                            {"ChkAutoExeCdeExt", "Exécution des commandes"},
                            {"ChkAutoEventsExceptionnel", "Evènements exceptionnels"},
                            {"ChkAutoRangeBoiteDuTampon", "Rangement de la zone tampon"},
                            {"ChkAutoReassortInterneAutomate", "Réassort interne automate"},
                            {"ChkAutoInventaireAutomate", "Inventaire automate (jours)"},
                            {"Txt_NbJoursInventaireAutomate"},
                            {"Chk_AutoReorganisation", "Réorganisation (gain mm)"},
                            {"Txt_ParamAutoReorganisation"},
                            {"ChkAutoDemoEtagVersTampon", "Démo étagère vers tampon"},
                            {"Txt_NbCycleDemo"},
                            {"ChkAutoPositionRepos", "Position repos"},
                            {"Lbl_TempoFinCycleAuto", "attente..."}}),
                      1);
    // Equal stretch factors share the width evenly between the duties and the queue of events.
    frames->addWidget(BuildEventsExceptionnels(page), 1);
    v->addLayout(frames, 1);
}

void FrmUlmix::BuildTestParametres(QWidget* page)
{
    auto* v = new QVBoxLayout(page);
    // The first name comes from a constant of Traces, so that the box and the code using it cannot
    // drift apart.
    v->addWidget(Row(page, {{Traces::NomCaseMemoTrace, "mémo Trace"},
                            {"Chk_TraceCOMM", "trace COM"},
                            {"Chk_Trace_Detaillee", "détail"},
                            {"Chk_ForceAffErreur", "Aff Err",
                             "Force l'affichage des erreurs, meme celle qui ont déjà été validées."}}));

    v->addWidget(BuildTestSubTabs(page), 1);
    v->addWidget(Make({"FrameAffPositions", "positions"}, page));
    // Seventeen buttons at three to a row make six rows, the last holding two. Their order in the
    // list is their order on screen, read from left to right.
    v->addWidget(Grid(page, {
        {"Bt_MemoPosition", "Mémo position actuelle pour Poubelle/Eject/Repos",
         "Mémorise la position actuelle pour la poubelle, la position de repos ou la position "
         "d'éjection Ulmix"},
        {"Bt_ListErrMemo", "Liste des erreurs Mémoriser"},
        {"Bt_Aff_Liste_BoitesSupprimées", "Affiche Boites Supprimées",
         "Affiche la liste des boites supprimées de la base de données car absente au moment du GET"},
        {"Bt_Creat_Base_Messages", "Création base de messages (traduc)"},
        {"Bt_Aff_Graph_deplacements", "Graphique Déplacements"},
        {"Bt_ListeReassortPossibleVersAutomate", "Liste réserves Automate dans étag"},
        {"Bt_InventairePhysiqueAutomate", "inventaire physique de l'automate"},
        {"Bt_RechBoitesEtgDimIncorrectesPourBrelith",
         "Rech Boites Etg Dim Incorrectes pour goulottes Brelith"},
        {"Bt_Supp1BoiteDepuisIndex", "Suppr 1 boite depuis son index"},
        {"Bt_Test_Decalage_TapisTampon", "Test Décalage Tapis Tampon"},
        {"Bt_rechBoiteDiffMemeLieu", "rech Boite <> meme lieu + def largeur + defaut Y"},
        {"Bt_Control_PresenceBoiteSurEtagere", "Contrôle présence boites sur étags",
         "Controle la présence des boites sur les étagères (seulement les boites connues)"},
        {"Bt_TestBre2", "Test Bre2"},
        {"Bt_Essai", "BT essai"},
        {"Bt_RechCartesBre2", "Rech cartes bre2 (sur com leds)"},
        {"Bt_EnvoiConfigCarteDeplacements", "Envoi Parametres à la carte dépl."},
        {"Bt_LectureCapteursFinCourse", "Lecture perm. Codeurs",
         "lecture positions (codeurs) permanente jusqu'à l'appui du bouton 'Annulation'"},
    }, 3)); // three to a row, in order: the page then fits the height of a 1280 x 800 screen
}

// The order of the addTab calls gives the numbers: 0 simulations, 1 leds, 2 homing, 3 moves, 4
// OMRON, 5 lasers, 6 parameters, 7 sounds and 8 the empty page. OngletSelectionne acts on 4 and 7,
// so inserting a tab before them means changing it too.
QTabWidget* FrmUlmix::BuildTestSubTabs(QWidget* page)
{
    auto* tests = MakeAs<QTabWidget>({"SSTab_Dans_OngletTests"}, page);

    // 0: simulation switches, the gripper's three sub-switches beside the main ones.
    auto* simulation = Make({"FrameSimulation"}, tests);
    auto* sv = new QVBoxLayout(simulation);
    auto* switches = new QHBoxLayout;
    switches->addWidget(Column(simulation, {
        // Its tip as its caption: a box with none said nothing of what it switches.
        {"ChkSimulGlobal", "valide ou devalide tous les simulateurs", "valide ou devalide tous les simulateurs"},
        {"ChkSimulGripper", "Simulation Gripper", "Simule le Gripper"},
        {"ChkSimulDeplXZ", "Simulation déplacement XZ", "Simule les déplacements"},
        {"ChkSimulLaser", "Simulation Laser", "Simule les fonctions lasers"},
        {"ChkSimulLedsChg", "Simulation Leds Charg.", "Simule les leds de chargement sur zone TAMPON"},
    }));
    auto* subSwitches = Column(simulation, {
        {"ChkSimulGetNoBox", "simule absence de boite sur GET"},
        {"ChkSimulPUTerreurSeparation", "Simul erreur Séparation sur PUT"},
        {"ChkSimulErreurMesure", "Simul Erreur mesure (GET ou IDpack)"},
    });
    // Top alignment keeps the shorter column level with the first main switch instead of centring
    // it.
    switches->addWidget(subSwitches, 0, Qt::AlignTop);
    sv->addLayout(switches);
    auto* warning = MakeAs<QLabel>({"Lbl_Avert_ModeSimulation",
        "Attention, en mode simulations les BOITES sont REELEMENT déplacées informatiquement"},
        simulation);
    warning->setWordWrap(true);
    warning->setStyleSheet(QStringLiteral("QLabel { color: #c00000; font-weight: bold; }"));
    sv->addWidget(warning);
    sv->addStretch(1);
    tests->addTab(simulation, QStringLiteral("Simulations"));

    tests->addTab(Make({"FrameLedsTampon", "Leds Tampon (sur zone de chargement)"}, tests), QStringLiteral("Leds Tampon"));
    tests->addTab(Make({"FrameHOMINGmanuel", "HOMING (POM)"}, tests), QStringLiteral("Homing (POM)"));

    auto* moves = new QWidget(tests);
    tests->addTab(moves, TexteUtf8("Déplacements"));
    auto* mg = new QGridLayout(moves);
    // Spans both rows of the left column, beside the two smaller frames stacked at its right.
    mg->addWidget(Make({"FrmDeplacementManuel", "Déplacement"}, moves), 0, 0, 2, 1);
    mg->addWidget(Make({"FrameDeplManuelle"}, moves), 0, 1);
    auto* aleatoire = Make({"FrameDeplAleatoire"}, moves);
    auto* aleatoireLayout = new QVBoxLayout(aleatoire);
    aleatoireLayout->addWidget(Make({"ChkDemoDeplAleatoire", "Déplacement aléatoire (mode Démo)"}, aleatoire));
    mg->addWidget(aleatoire, 1, 1);
    // Own container, so these radio buttons exclude only each other.
    const char* const memoTip = "Mémorise dans un fichier toutes les positions codeurs (pour graphique)";
    mg->addWidget(Column(moves, {
        {"Opt_MemoPos_Ou_Codeurs", "pas mémo (normal)", nullptr, 0},
        {"Opt_MemoPos_Ou_Codeurs", "mémo détect laser",
         "Mémorise dans un tableau toutes les interruption 'Lasers'", 1},
        {"Opt_MemoPos_Ou_Codeurs", "mémo pos codeurs", memoTip, 2},
        {"Opt_MemoPos_Ou_Codeurs", "mémo mesu. laser1", memoTip, 3},
        {"Opt_MemoPos_Ou_Codeurs", "mémo mesu. laser3", memoTip, 4},
    }), 0, 2);
    mg->addWidget(Column(moves, {
        {"Bt_Pos_Repos", "Position Repos", "positionne le gripper vers la position de repos"},
        {"Bt_Pos_EjectionUlmix", "Positions Ejection",
         "se positionne face à une zone d'éjection + vidage tapis gripper + decalage tapis Tampon"},
        {"Bt_Pos_Poubelle", "Position Poubelle",
         "se positionne face à la poubelle (dynamique) + vide tous les produits dans la poubelle"},
    }), 1, 2);
    // Radio buttons start with none ticked, so one must be chosen here for the group to have a
    // current mode.
    indexed<QRadioButton>(QStringLiteral("Opt_MemoPos_Ou_Codeurs")).first()->setChecked(true);

    tests->addTab(Make({"FrameOMRON"}, tests), QStringLiteral("OMRON"));
    tests->addTab(Make({"FrameLaser", "module Lasers sur gripper"}, tests), QStringLiteral("Lasers"));

    auto* parameters = new QWidget(tests);
    tests->addTab(parameters, TexteUtf8("Paramètres"));
    auto* pv = new QVBoxLayout(parameters);
    pv->addWidget(Row(parameters, {{"Bt_Acces_Parametres", "accès aux PARAMETRES"},
                                   {"Bt_Reglage_Finger", "Réglages IR Fingers"}}));
    auto* boxes = new QWidget(parameters);
    auto* bg = new QGridLayout(boxes);
    bg->setContentsMargins(0, 0, 0, 0);
    // Counts the boxes actually placed, apart from i, so that the one skipped leaves no hole in
    // the grid.
    int placed = 0;
    for (int i = 0; i < int(std::size(kOptionBoxes)); ++i) {
        if (i == kOptionOnLoadingZone)
            continue;
        // Here the grid fills column by column, six boxes high, unlike Fill. Box i = 5 follows the
        // skipped one, so it is placed as number 4, in row 4 of column 0. Box i = 7 is number 6
        // and starts column 1 at row 0. The eleven boxes thus take columns of six and five.
        bg->addWidget(Make(kOptionBoxes[i], boxes), placed % 6, placed / 6);
        ++placed;
    }
    pv->addWidget(boxes);
    pv->addStretch(1);

    // The list is created empty. RemplitListeSons fills it each time the selection of this tab is
    // announced.
    auto* sounds = Column(tests, {{"", "pour tester un son, faire un doucle click sur celui-ci"},
                                  {"List_Sons"}});
    tests->addTab(sounds, QStringLiteral("Sons"));

    tests->addTab(new QWidget(tests), QStringLiteral("---"));
    return tests;
}

// The frame reads from top to bottom as a procedure: the unnamed labels are steps done by hand,
// the check boxes are actions to select, and one button runs the selection.
void FrmUlmix::BuildReconnaissance(QWidget* page)
{
    auto* v = new QVBoxLayout(page);
    v->addWidget(Fill(Make({"FrameReconnaissances", "Reconnaissances"}, page),
                      {{"", "Saisir les positions X approximatives de tous les meubles (à la hauteur Z)"},
                       {"Chk_Reco_X_meubles", " Reconnaissance EXACTE des positions X des meubles (ZoneChg/Etag/Automate) "
                                              "[après avoir saisi des valeurs approximatives X)"},
                       {"Chk_Reco_XZ_plateaux", "Reconnaissance pos Z plateaux (Zone Chg/Etag/Automate)"},
                       {"Chk_ReprisePlateauEnZ", "avec reprise après un certain n° de plateau",
                        "Ceci permet d'ajouter des plateaux ou Etagère en bas sans reapprendre tout le meuble"},
                       {"", "Saisir les types de tampons (dans parametres, plateux/etageres)"},
                       {"Chk_Reco_Creat_goul_Tampon", "Création des goulottes XZ de la zone de chargement (suivant leur type)"},
                       {"Chk_Reco_X_Goul_Automate", "Reconnaissance des goulottes X (Automate)"},
                       {"Bt_Exec_Reconnaissance", "Exécute les actions ci-dessus"},
                       {"Bt_Ordre_CanauxPropose", "Ordre Plateau",
                        "Affiche l'ordre d'utilisation des étagères dans la zone de chargement"}}),
                 1);
    auto* buttons = Column(page, {
        {"Bt_Verif_TailleGoulottesAutomate",
         "Vérifie la taille des goulottes automate par rapport aux boites"},
        {"Bt_test_rechXTampon", "Test rech X tampon"},
        {"BT_suppObjetSansParent",
         "Supprime tous les objets sans parents (plateaux sans meuble et goulotte sans plateaux)"},
        {"Bt_ListGoulDefautDim",
         "liste des goulottes avec défaut (dimensions) ou non reconnues OU VALIDER/DEVALIDER des "
         "produits à charger"},
        {"Bt_EffaceTraceDetectLasers"},
        {"Bt_Test_Scan_Etagere", "Test Scan Etagère"},
    });
    // The button has no caption, only a tooltip, so the icon is what shows on it.
    SetIcon(buttons->findChild<QPushButton*>(QStringLiteral("Bt_EffaceTraceDetectLasers")),
            QStyle::SP_TrashIcon);
    v->addWidget(buttons);
}

// A grid of two rows and four columns. The loading and storing frames are stacked in the first
// column, and the other three columns span both rows.
void FrmUlmix::BuildGripper(QWidget* page)
{
    auto* g = new QGridLayout(page);
    g->addWidget(Make({"FrmChgGripper", "Chg Gripper"}, page), 0, 0);
    g->addWidget(Make({"FrmRangeBoites", "Range boites"}, page), 1, 0);
    g->addWidget(Make({"V", "Test fonctions Gripper"}, page), 0, 1, 2, 1);
    g->addWidget(Column(page, {
        {"Lbl_ContenuGripper", "Contenu gripper"},
        {"Lst_ContenuGripper"},
        {"Lbl_CompteurDeplacements", nullptr, "compteurs d'utilisation"},
        {"Bt_EffaceGripperSeulTable", "Efface tous les produits de ce Gripper (logique + physique possible)"},
        {"Bt_test", "test GETs / PUTs",
         "Charge boites dans gripper depuis etagères puis depose sur étagères jusqu'à annulation"},
    }), 0, 2, 2, 1);
    // Its lines are columns of fixed width.
    page->findChild<QListWidget*>(QStringLiteral("Lst_ContenuGripper"))
        ->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // BindEtatRobot finds this drawing under the object name DessinGripper and gives it new shapes
    // at each change of the gripper's contents.
    g->addWidget(new DessinGripper(page), 0, 3, 2, 1);
    // Comes last, once the three frames and the contents list are on the page.
    RemplitCadresGripper();
}

// Both halves follow one pattern: a function redraws everything from the model, is connected to
// the model's signal, and is run once by hand so that the window shows the present state without
// waiting for a change.
void FrmUlmix::BindEtatRobot()
{
    PositionChariot& position = station_.Position();
    // The model is captured by reference, so it must live as long as this connection. Passing
    // `this` as the context ends the connection when the window is destroyed.
    const auto montrePosition = [this, &position] {
        // Each label is paired with the text it shows. The names must match those of BuildTopRow,
        // since the lookup result is used without a test.
        const std::pair<const char*, QString> textes[] = {{"PositionX", position.PositionX()},
                                                          {"PositionZ", position.PositionZ()},
                                                          {"EtatDepl", position.EtatDepl()},
                                                          {"repPosition", position.repPosition()}};
        for (const auto& [nom, texte] : textes)
            findChild<QLabel*>(QLatin1String(nom))->setText(texte);
    };
    connect(&position, &PositionChariot::Changed, this, montrePosition);
    montrePosition();

    ContenuGripper& contenu = station_.Gripper();
    // The lines and the drawing are refreshed together, so the two views of the gripper do not
    // disagree after a change.
    const auto montreContenu = [this, &contenu] {
        auto* liste = findChild<QListWidget*>(QStringLiteral("Lst_ContenuGripper"));
        liste->clear();
        liste->addItems(contenu.Lignes());
        findChild<DessinGripper*>(QStringLiteral("DessinGripper"))->SetFormes(contenu.Dessin());
    };
    connect(&contenu, &ContenuGripper::Changed, this, montreContenu);
    montreContenu();
}

// Shows the error model in the second message tab. The model decides the lines, the title, the
// background colour and whether the tab is visible, and the window copies them at each change.
void FrmUlmix::BindListeErreurs()
{
    ListeErreurs& erreurs = station_.Erreurs();
    auto* onglets = findChild<QTabWidget*>(QStringLiteral("SSTab_Msgs"));
    auto* liste = findChild<QListWidget*>(QStringLiteral("Lst_Msgs_Erreurs"));
    // The columns of the lines only line up in a fixed-pitch font.
    liste->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Gives the model the plain caption of the tab, from which it supplies the title read back in
    // the handler below. It must be done before that handler overwrites the tab's text.
    erreurs.SetTitreOnglet(onglets->tabText(1));
    const auto montre = [&erreurs, onglets, liste] {
        liste->clear();
        for (const LigneErreur& l : erreurs.Lignes()) {
            auto* item = new QListWidgetItem(l.texte, liste);
            // The identifier travels with the line, so code handling a line can name the error
            // without relying on its row or its text.
            item->setData(Qt::UserRole, l.id);
        }
        QPalette palette = liste->palette();
        // Base is the palette role that a list paints behind its items. Changing Window would not
        // colour it.
        palette.setColor(QPalette::Base, DessinGripper::Couleur(erreurs.CouleurFond()));
        liste->setPalette(palette);
        onglets->setTabText(1, erreurs.TitreOnglet());
        onglets->setTabVisible(1, erreurs.OngletVisible());
    };
    connect(&erreurs, &ListeErreurs::Changed, this, montre);
    connect(&erreurs, &ListeErreurs::SelectionneOnglet, onglets, &QTabWidget::setCurrentIndex);
    connect(&erreurs, &ListeErreurs::RetourSaisieCode, this, [this] {
        // isVisible demands that every parent be shown too, so the focus does not move to the code
        // field while another page is in front. RegleFocus applies a looser test.
        if (findChild<QWidget*>(QStringLiteral("Frame_saisieCodeProduitLivraison"))->isVisible())
            findChild<QWidget*>(QStringLiteral("Txt_CodeCipAintroduire"))->setFocus();
    });
}

// The form uses two columns, with labels on the left and fields on the right. The two empty labels
// fill left-hand cells, so that the product list and the add button fall under the other fields.
void FrmUlmix::BuildEject(QWidget* page)
{
    auto* v = new QVBoxLayout(page);
    auto* frame = Fill(Make({"Frame_Eject_Boite", "Eject Boite(s)"}, page), {
        {"Lbl_Saisie_EJECT_Cip_Etagere", "Cip ou étagere"},
        {"Txt_CodeAeject", nullptr,
         "Taper ici le code CIP du produit à ejecter ou le nom d'une étagère (MRR)"},
        {"Lbl_QaEject", "Q="},
        {"Txt_QaEject"},
        {"Lbl_SortieAutiliserPourEject", "vers sortie"},
        {"Cmb_ListeSortiesDispos", nullptr,
         "Attention, si en rouge, ce programme ne gère pas la redirection des sorties en cas de limitation "
         "volumique sur une boite"},
        {"", ""},
        {"CmbProdAeject", nullptr, "selectionner un produit à ejecter, puis appuyer sur 'ENTER'"},
        {"", ""},
        {"Bt_AjoutSelectEject", "Ajout Sélection"},
    }, 2);
    auto* quantite = frame->findChild<QLineEdit*>(QStringLiteral("Txt_QaEject"));
    // One box is the starting quantity. AjoutSelectEject may later write another value back into
    // this field.
    quantite->setText(QStringLiteral("1"));
    quantite->setAlignment(Qt::AlignCenter);
    // The product lines are laid out in columns, which need a fixed-pitch font to line up.
    frame->findChild<QComboBox*>(QStringLiteral("CmbProdAeject"))
        ->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    v->addWidget(frame);
    // The outcome of an entry appears here, rewritten whenever the ejection list emits
    // SaisieChanged.
    auto* issue = MakeAs<QLabel>({"Lbl_SaisieEjectBoite"}, page);
    issue->setAlignment(Qt::AlignCenter);
    v->addWidget(issue);
    v->addWidget(Row(page, {{"Bt_MAJ_Liste_Cde", "MAJ liste cde"},
                            {"Chk_QueEjectNonTraite", "Que les éjection non traité et erreurs"}}));
    auto* advice = MakeAs<QLabel>({"Lbl_UtiliseCdeManuelleBrelith",
        "Pour éjecter un produit, il est préférable de passer par la commande manuelle de "
        "VBbrelith ou de VBbrecom. Attention, cette fonction ne gère pas la redirection en cas de "
        "limite volumique par boite"}, page);
    advice->setWordWrap(true);
    advice->setStyleSheet(QStringLiteral("QLabel { color: red; font-style: italic; }"));
    v->addWidget(advice);
    v->addStretch(1);
}

// One column of buttons, with the spare height pushed below them. Nothing is connected here, so
// the object names are the only handle on these buttons.
void FrmUlmix::BuildInvEdition(QWidget* page)
{
    auto* v = new QVBoxLayout(page);
    v->addWidget(Column(page, {
        {"Bt_InventaireInformatique",
         "Création du fichier Inventaire Informatique (Automate + Ulmix ou ULMIX Seul)"},
        {"BT_Graphique", "Graphique Meubles et Boites"},
        {"Bt_SupprimeBoiteEtagere", "Supprime les boites d'une étagère",
         "Supprime toutes les boites d'une étagere (seulement informatiquement)"},
        {"Bt_EditionResumePositionBrelith_Ulmix",
         "Edition résumée des produits contenus dans l'Automate et l'Ulmix"},
        {"Bt_Edition_Bon_Reassort", "Edition du Bon de réassort pour l'ULMIX. (seulement produits Automate)",
         "Edition du bon de réassort des produits gérés en réserve <= stock mini dans la goulotte"},
        {"Bt_Infos", "Infos, compteurs, versions"},
        {"Bt_Ed_Ref_StockMaxUlmixNonAuto",
         "Edition des réfs dont le stock maxi Ulmix n'est pas en mode automatique"},
        {"Bt_Ed_Nb_ejections", "Nombre Ejections"},
    }));
    v->addStretch(1);
}

// Links every check box of the window to the options model under its object name. Stored values
// come in first and the signals are connected afterwards, so that restoring a box does not write
// to the model.
void FrmUlmix::BindOptions()
{
    OptionsModel& options = station_.Options();
    for (QCheckBox* box : findChildren<QCheckBox*>()) {
        const QString name = box->objectName();
        // The map spares a search through the window at each option change. The names must be
        // unique, because a second box of the same name would replace the first in it.
        optionBoxes_.insert(name, box);
        box->setChecked(options.Value(name));
        box->setEnabled(options.Enabled(name));
        // Only hiding is applied. A box the model calls visible keeps whatever state it was built
        // with.
        if (!options.Visible(name))
            box->setVisible(false);
        // `toggled` also fires when code changes the box, so the model hears about those changes
        // as well as the operator's clicks. The name is captured by value because the loop
        // variable is gone by the time this runs.
        connect(box, &QCheckBox::toggled, this,
                [&options, name](bool ticked) { options.SetValue(name, ticked); });
    }
    connect(&options, &OptionsModel::ValueChanged, this, [this](const QString& name, bool ticked) {
        // Only a real change is applied, so the box's own toggle does not echo back.
        QCheckBox* box = optionBoxes_.value(name);
        // Suppose the operator ticks a box and the model announces the new value. The box is
        // already ticked, the test fails and the exchange ends there.
        if (box && box->isChecked() != ticked)
            box->setChecked(ticked);
    });
    connect(&options, &OptionsModel::VisibleChanged, this, [this](const QString& name, bool visible) {
        if (QCheckBox* box = optionBoxes_.value(name))
            box->setVisible(visible);
    });
    connect(&options, &OptionsModel::EnabledChanged, this, [this](const QString& name, bool enabled) {
        QWidget* control = optionBoxes_.value(name);
        // The map holds check boxes only. For any other name the whole window is searched, and a
        // name found nowhere is ignored.
        if (!control) // a button that code disables while its function runs
            control = findChild<QWidget*>(name);
        if (control)
            control->setEnabled(enabled);
    });
}

// Does for the text fields what BindOptions does for the boxes, with one difference: only fields
// in the cycle frame send their edits to the model, while the handler for model changes updates
// any line edit of the window that bears the option's name.
void FrmUlmix::BindTextes()
{
    OptionsModel& options = station_.Options();
    auto* frame = findChild<QWidget*>(QStringLiteral("FrameContenuCycleAuto"));
    for (QLineEdit* texte : frame->findChildren<QLineEdit*>()) {
        const QString name = texte->objectName();
        texte->setText(options.Text(name));
        texte->setEnabled(options.Enabled(name));
        if (!options.Visible(name))
            texte->setVisible(false);
        // textEdited fires for typing but not for setText, so values that come from the model do
        // not return to it.
        connect(texte, &QLineEdit::textEdited, this, [&options, name](const QString& t) { options.SetText(name, t); });
    }
    // The model's text now, not the signal's: a handler of the same change may have corrected it
    // (the gripper's limits) before this one runs.
    connect(&options, &OptionsModel::TextChanged, this, [this, &options](const QString& name) {
        auto* texte = findChild<QLineEdit*>(name);
        const QString t = options.Text(name);
        // Besides avoiding useless work, this test keeps the cursor in place: setText would send
        // it to the end while the operator is typing in the middle of the value.
        if (texte && texte->text() != t)
            texte->setText(t);
    });
    // The waiting label stays hidden until AttacheCycle's display handler finds that the cycle
    // wants it shown.
    if (auto* tempo = findChild<QWidget*>(QStringLiteral("Lbl_TempoFinCycleAuto")))
        tempo->setVisible(false);
}

// Brings each tab widget and the tabs model into agreement, then connects them. The model's
// signals are connected after the loop, so the selections made in it do not run OngletSelectionne
// while the window is still being built.
void FrmUlmix::BindOnglets()
{
    OngletsModel& model = station_.Onglets();
    const QList<QTabWidget*> controles = findChildren<QTabWidget*>();
    for (QTabWidget* controle : controles) {
        const QString nom = controle->objectName();
        // Visibility comes before the current page, because hiding the current tab makes Qt move
        // to another one.
        for (int onglet = 0; onglet < controle->count(); ++onglet)
            controle->setTabVisible(onglet, model.Visible(nom, onglet));
        controle->setCurrentIndex(model.Courant(nom));
        // Reads back the page really in front, which can differ from the one requested: Qt ignores
        // a number out of range. The model thus starts from what the screen shows.
        model.Selectionne(nom, controle->currentIndex());
        connect(controle, &QTabWidget::currentChanged, this, [&model, nom](int onglet) {
            // Qt reports -1 when no tab is current, and that is not a page to select.
            if (onglet >= 0)
                model.Selectionne(nom, onglet);
        });
    }
    connect(&model, &OngletsModel::VisibiliteChangee, this, [this](const QString& nom, int onglet, bool visible) {
        if (auto* controle = findChild<QTabWidget*>(nom))
            controle->setTabVisible(onglet, visible);
    });
    connect(&model, &OngletsModel::OngletSelectionne, this, [this](const QString& nom, int onglet) {
        // The tab shows before its handler runs, as the handler may give a control on it the focus.
        auto* controle = findChild<QTabWidget*>(nom);
        // When the choice came from a click, the tab is already in front and only the handler
        // runs. The test also stops the two sides from calling each other again.
        if (controle && controle->currentIndex() != onglet)
            controle->setCurrentIndex(onglet);
        OngletSelectionne(nom, onglet);
    });
}

// Runs what a page needs on being chosen. The numbers are positions in the order in which the tabs
// were added, hidden ones included, so they do not change when a page is hidden.
void FrmUlmix::OngletSelectionne(const QString& onglets, int onglet)
{
    if (onglets == QLatin1String("SSTab1")) {
        if (onglet == 0)
            RegleFocus();
        else if (onglet == 5)
            findChild<QLineEdit*>(QStringLiteral("Txt_CodeAeject"))->setFocus();
    } else if (onglets == QLatin1String("SSTab_Msgs")) {
        // Any of the message tabs gives the focus back to code entry, so that a look at the errors
        // does not interrupt typing or scanning.
        RegleFocus();
    } else if (onglets == QLatin1String("SSTab_Dans_OngletTests")) {
        // robot_ may still be null when this tab is chosen, and the status message is then
        // skipped.
        if (onglet == 4 && robot_)
            station_.Messages().AfficheMessage(robot_->XZ.MajEtatFlagsAutomate(), QString());
        else if (onglet == 7)
            RemplitListeSons();
    }
}

// Gives the focus to the product code field unless its frame has been hidden. It serves both the
// tab changes and the loading panels' RetourSaisieCode signal.
void FrmUlmix::RegleFocus()
{
    // isHidden is true only when the frame itself is hidden, not when its page is behind another.
    // The focus can therefore be set on a page that has not been painted yet, which isVisible
    // would refuse.
    if (!findChild<QWidget*>(QStringLiteral("Frame_saisieCodeProduitLivraison"))->isHidden())
        findChild<QLineEdit*>(QStringLiteral("Txt_CodeCipAintroduire"))->setFocus();
}

// The list is asked for again at each visit to the tab, so it follows the sound directory. The
// first line is selected when there is one.
void FrmUlmix::RemplitListeSons()
{
    auto* liste = findChild<QListWidget*>(QStringLiteral("List_Sons"));
    liste->clear();
    liste->addItems(ListeSons(station_.RepertoireSons));
    if (liste->count() > 0)
        liste->setCurrentRow(0);
}

// Connects the pending-ejection list, the entry form and the indicator label to their models. Call
// it once only: a second call would connect each signal again and add every ejection twice. Both
// objects are kept by address and must outlive their use by the window.
void FrmUlmix::AttacheEjections(ListeEjections& liste, IndicateurEjection& indicateur)
{
    // Also switches on eventFilter, which ignores everything while this pointer is null. It is
    // therefore set before the filter is installed below.
    ejections_ = &liste;
    auto* onglets = findChild<QTabWidget*>(QStringLiteral("SSTab_Msgs"));
    auto* lignes = findChild<QListWidget*>(QStringLiteral("Lst_ContenuEjection"));
    // The columns of the lines only line up in a fixed-pitch font.
    lignes->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // As for the errors, the original caption is handed over before the handler replaces it with
    // the model's title.
    liste.SetTitreOnglet(onglets->tabText(2));
    connect(&liste, &ListeEjections::ListeChanged, this, [&liste, onglets, lignes] {
        lignes->clear();
        for (const LigneListeEjection& l : liste.Lignes()) {
            auto* item = new QListWidgetItem(l.texte, lignes);
            item->setData(Qt::UserRole, l.indexDetail);
        }
        onglets->setTabText(2, liste.TitreOnglet());
    });
    // The model receives a row number, so the rows must stay in the order of Lignes(). The number
    // is worked out before the call, because a refill triggered by the removal would delete the
    // item.
    connect(lignes, &QListWidget::itemDoubleClicked, this,
            [&liste, lignes](QListWidgetItem* item) { liste.SupprimeLigneListe(lignes->row(item)); });

    auto* sorties = findChild<QComboBox*>(QStringLiteral("Cmb_ListeSortiesDispos"));
    // The selection is restored after the refill, since clearing the combo box loses it. The red
    // background follows the model's flag, and an empty sheet takes it away.
    connect(&liste, &ListeEjections::SortiesChanged, this, [&liste, sorties] {
        sorties->clear();
        sorties->addItems(liste.Sorties());
        sorties->setCurrentIndex(liste.SortieSelectionnee());
        sorties->setStyleSheet(liste.SortiesEnRouge() ? QStringLiteral("QComboBox { background: red; }") : QString());
    });
    auto* produits = findChild<QComboBox*>(QStringLiteral("CmbProdAeject"));
    connect(&liste, &ListeEjections::ProduitsChanged, this, [&liste, produits] {
        produits->clear();
        produits->addItems(liste.Produits());
        // -1 leaves an empty combo box with no current item. Otherwise the first product is
        // preselected, ready for Enter.
        produits->setCurrentIndex(produits->count() > 0 ? 0 : -1);
    });
    connect(&liste, &ListeEjections::SaisieChanged, this, [this, &liste] {
        findChild<QLabel*>(QStringLiteral("Lbl_SaisieEjectBoite"))->setText(liste.MsgSaisieEjectBoite());
    });
    connect(findChild<QPushButton*>(QStringLiteral("Bt_AjoutSelectEject")), &QPushButton::clicked, this,
            [this] { AjoutSelectEject(); });
    auto* code = findChild<QLineEdit*>(QStringLiteral("Txt_CodeAeject"));
    // Enter in the code field does the same as the add button. The product combo box has no such
    // signal, so eventFilter handles its Enter key.
    connect(code, &QLineEdit::returnPressed, this, [this] { AjoutSelectEject(); });
    connect(findChild<QPushButton*>(QStringLiteral("Bt_MAJ_Liste_Cde")), &QPushButton::clicked, this,
            [&liste] { liste.MajListeCde(); });
    // `clicked` is used so that only the operator refreshes the list, not a value restored by
    // code. Qt emits `toggled` before `clicked`, so BindOptions has already passed the new option
    // to the model when the list is rebuilt.
    connect(findChild<QCheckBox*>(QStringLiteral("Chk_QueEjectNonTraite")), &QCheckBox::clicked, this,
            [&liste] { liste.MAJ_list_Ejection_PrgUlmix(); });
    // These three need events for which their classes offer no suitable signal: focus for the two
    // fields, a mouse release for the label. The casts give the list a single element type.
    for (QWidget* w : {static_cast<QWidget*>(code), static_cast<QWidget*>(produits),
                       findChild<QWidget*>(QStringLiteral("Lbl_EjectionAfaire"))})
        w->installEventFilter(this);

    auto* etiquette = findChild<QLabel*>(QStringLiteral("Lbl_EjectionAfaire"));
    // A label paints its Window colour only with this flag set. Without it, the indicator's colour
    // would not show.
    etiquette->setAutoFillBackground(true);
    connect(&indicateur, &IndicateurEjection::Changed, this, [&indicateur, etiquette] {
        etiquette->setVisible(indicateur.Visible());
        etiquette->setToolTip(indicateur.ToolTipText());
        QPalette palette = etiquette->palette();
        palette.setColor(QPalette::Window, DessinGripper::Couleur(indicateur.BackColor()));
        etiquette->setPalette(palette);
    });
    // This only makes the connection. The indicator gets a tick each second once the timer has
    // been started.
    connect(findChild<QTimer*>(QStringLiteral("Timer1")), &QTimer::timeout, &indicateur,
            &IndicateurEjection::Timer1_Timer);
}

// Gives the loading panels the message label, the two alternating frames and their buttons. The
// panels hold the state, and the window copies it at each signal.
void FrmUlmix::AttachePanneauxTampon(PanneauxTampon& panneaux)
{
    auto* message = findChild<QLabel*>(QStringLiteral("Lbl_Msg_tampon"));
    connect(&panneaux, &PanneauxTampon::MsgTamponChanged, this, [&panneaux, message] {
        message->setText(panneaux.MsgTampon());
        QPalette palette = message->palette();
        palette.setColor(QPalette::Window, DessinGripper::Couleur(panneaux.CouleurMsgTampon()));
        message->setPalette(palette);
    });
    // The hidden frame keeps its place, through the size policy set in BuildZoneChargement, so
    // swapping the two does not move the controls around them.
    connect(&panneaux, &PanneauxTampon::FramesChanged, this, [this, &panneaux] {
        findChild<QWidget*>(QStringLiteral("Frame_Clavier_Tampon"))->setVisible(panneaux.ClavierVisible());
        findChild<QWidget*>(QStringLiteral("Frame_saisieBL"))->setVisible(panneaux.SaisieBLVisible());
    });
    connect(&panneaux, &PanneauxTampon::RetourSaisieCode, this, &FrmUlmix::RegleFocus);
    // Two buttons share this name, and the index tells the handler which was pressed: 0 is "-R"
    // and 1 is "+R".
    RelieIndexes(QStringLiteral("Bt_ModifGestionReserve"), &panneaux,
                 [&panneaux](int index) { panneaux.Bt_ModifGestionReserve_Click(index); });
    // Pairs button names with methods of the panels. The last of these buttons sits on the
    // recognition page, although what it shows concerns the loading zone.
    RelieBoutons(&panneaux, panneaux, {
        {"Bt_Fiche_Produit", &PanneauxTampon::Bt_Fiche_Produit_Click},
        {"Bt_ForceRgtProduit", &PanneauxTampon::Bt_ForceRgtProduit_Click},
        {"Bt_Ordre_CanauxPropose", &PanneauxTampon::AfficheOrdreEtageresTampon},
    });
}

// The inventory is used by reference when the button is pressed, long after this call, so it must
// still exist then.
void FrmUlmix::AttacheInventaireLaser(InventaireLaser& inventaire)
{
    RelieBoutons(this, inventaire,
                 {{"Bt_InventairePhysiqueAutomate", &InventaireLaser::Bt_InventairePhysiqueAutomate_Click}});
}

// The button was created by BuildTestParametres and does nothing through this object until this
// call is made.
void FrmUlmix::AttacheControlePresence(ControlePresence& controle)
{
    RelieBoutons(this, controle,
                 {{"Bt_Control_PresenceBoiteSurEtagere", &ControlePresence::Bt_Control_PresenceBoiteSurEtagere_Click}});
}

// The window is the context of the connection, so destroying it ends the link. The reference to
// `places` must remain valid until then.
void FrmUlmix::AttachePlacesAutomate(PlacesAutomate& places)
{
    connect(findChild<QPushButton*>(QStringLiteral("Bt_ListeReassortPossibleVersAutomate")), &QPushButton::clicked, this,
            [&places] { places.Bt_ListeReassortPossibleVersAutomate_Click(); });
}

// Wires the keys of the cycle to its supervisor and the display to both objects. The supervisor
// decides which keys are offered, and the cycle decides the highlights and colours.
void FrmUlmix::AttacheCycle(SuperviseurCycle& superviseur, CycleAuto& cycle)
{
    auto bouton = [this](const char* nom) { return findChild<QPushButton*>(QString::fromLatin1(nom)); };
    connect(bouton("Bt_DemarreCycleComplet"), &QPushButton::clicked, this,
            [&superviseur] { superviseur.Bt_DemarreCycleComplet_Click(); });
    connect(bouton("Bt_ArretCycleAuto"), &QPushButton::clicked, this,
            [&superviseur] { superviseur.Bt_ArretCycleAuto_Click(); });
    connect(bouton("BT_Touche_Annul"), &QPushButton::clicked, this,
            [&superviseur] { superviseur.BT_Touche_Annul_Click(); });
    connect(bouton("Bt_Touche_ArrUrg"), &QPushButton::clicked, this,
            [&superviseur] { superviseur.Bt_Touche_ArrUrg_Click(); });
    // One flag drives both pairs in opposite ways, so either the start key and its [F4] reminder
    // show, or the stop key and its [F5], never both pairs.
    auto boutons = [this, &superviseur] {
        const bool demarrage = superviseur.DemarrageVisible();
        for (const char* nom : {"Bt_DemarreCycleComplet", "Lbl_Raccourci_CycleAuto"})
            findChild<QWidget*>(QString::fromLatin1(nom))->setVisible(demarrage);
        for (const char* nom : {"Bt_ArretCycleAuto", "Lbl_Raccourci_ArretCycleAuto"})
            findChild<QWidget*>(QString::fromLatin1(nom))->setVisible(!demarrage);
    };
    // Run once at once, because both pairs are visible as built.
    boutons();
    connect(&superviseur, &SuperviseurCycle::AffichageChange, this, boutons);
    connect(&cycle, &CycleAuto::AffichageChange, this, [this, &cycle] {
        static const char* const duties[] = {"ChkAutoExeCdeExt", "ChkAutoRangeBoiteDuTampon",
                                             "ChkAutoReassortInterneAutomate", "ChkAutoInventaireAutomate",
                                             "ChkAutoEventsExceptionnel", "ChkAutoDemoEtagVersTampon",
                                             "ChkAutoPositionRepos", "Chk_AutoReorganisation"};
        // Every duty is restyled at each change: the one the cycle names turns blue and the others
        // lose their style. The previous highlight therefore needs no record, and PoseStyle makes
        // the unchanged ones cost almost nothing.
        for (const char* nom : duties)
            if (auto* w = findChild<QWidget*>(QString::fromLatin1(nom)))
                PoseStyle(w, cycle.ControleSurligne() == QLatin1String(nom) ? QStringLiteral("color: #0000ff")
                                                                           : QString());
        findChild<QWidget*>(QStringLiteral("Lbl_TempoFinCycleAuto"))->setVisible(cycle.TempoVisible());
        PoseStyle(findChild<QWidget*>(QStringLiteral("ChkCycleAuto")),
                  cycle.CycleSurligne() ? QStringLiteral("background-color: #0000ff") : QString());
        // Zero means "no colour given" and leaves the last one in place, so the background does
        // not go back to its default by itself.
        if (cycle.CouleurStatus() != 0) {
            const quint32 c = cycle.CouleurStatus();
            // The lowest byte of the number is red, then green, then blue, the reverse of the
            // order in a style sheet. For example 0x80FFFF gives ff, ff and 80, hence #ffff80.
            // Padding to two digits matters: without it a byte of 5 would yield "5" and spoil the
            // colour.
            const QString css = QStringLiteral("background-color: #%1%2%3")
                                    .arg(c & 0xFF, 2, 16, QLatin1Char('0'))
                                    .arg((c >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
                                    .arg((c >> 16) & 0xFF, 2, 16, QLatin1Char('0'));
            PoseStyle(Fstatus(), css);
            if (auto* msgs = findChild<QWidget*>(QStringLiteral("SSTab_Msgs")))
                PoseStyle(msgs, css);
        }
    });
}

// Ties the queue of exceptional events to its list, label and buttons. The list is filled before
// its own signals are connected, and later refills are done with them blocked, so the model hears
// only what the operator does.
void FrmUlmix::AttacheEvenementsExceptionnels(EvenementsExceptionnels& evenements)
{
    auto* liste = findChild<QListWidget*>(QStringLiteral("Lst_Events_Exceptionnels"));
    // The model's own changes do not come back to it as the operator's.
    const auto selection = [&evenements, liste] {
        const QSignalBlocker bloque(liste);
        liste->setCurrentRow(evenements.Selection());
    };
    // Clearing a list changes its current row, and without the blocker that would reach the model
    // as a new selection and overwrite the one about to be restored. The selection is set only
    // after the new items are in.
    const auto items = [&evenements, liste, selection] {
        {
            const QSignalBlocker bloque(liste);
            liste->clear();
            liste->addItems(evenements.Items());
        }
        selection();
    };
    connect(&evenements, &EvenementsExceptionnels::ItemsChanged, this, items);
    connect(&evenements, &EvenementsExceptionnels::SelectionChanged, this, selection);
    // Shows events already queued before the window was attached.
    items();
    connect(liste, &QListWidget::currentRowChanged, &evenements, [&evenements](int ligne) {
        evenements.Selectionne(ligne);
    });
    connect(liste, &QListWidget::itemDoubleClicked, &evenements, [&evenements, liste](QListWidgetItem* item) {
        // The double-click handler takes no argument and works on the model's selection, so the
        // clicked row is selected first.
        evenements.Selectionne(liste->row(item));
        evenements.Lst_Events_Exceptionnels_DblClick();
    });

    auto* libelle = findChild<QLabel*>(QStringLiteral("Lbl_EventsExceptionnels"));
    connect(&evenements, &EvenementsExceptionnels::LibelleChanged, this, [&evenements, libelle] {
        libelle->setText(evenements.Libelle());
        // The fill is turned on with the first change. Until then the label shows its text on the
        // ordinary background.
        libelle->setAutoFillBackground(true);
        QPalette palette = libelle->palette();
        palette.setColor(QPalette::Window, DessinGripper::Couleur(evenements.CouleurLibelle()));
        libelle->setPalette(palette);
    });
    libelle->setText(evenements.Libelle());

    // The remaining buttons need no data from the window. Each calls a method of the model, and
    // the list is redrawn when the model emits ItemsChanged.
    RelieBoutons(&evenements, evenements, {
        {"Bt_Ajout_Event_ControleEtagere", &EvenementsExceptionnels::Bt_Ajout_Event_ControleEtagere_Click},
        {"Bt_Ajout_Events_Inventaire", &EvenementsExceptionnels::Bt_Ajout_Events_Inventaire_Click},
        {"Bt_Ajout_Events_RecoGoulX", &EvenementsExceptionnels::Bt_Ajout_Events_RecoGoulX_Click},
        {"Bt_Ajout_Events_Control2000", &EvenementsExceptionnels::Bt_Ajout_Events_Control2000_Click},
        {"Bt_Ajout_Events_Pos_Repos", &EvenementsExceptionnels::Bt_Ajout_Events_Pos_Repos_Click},
        {"Bt_Supp_All_Events", &EvenementsExceptionnels::Bt_Supp_All_Events_Click},
    });
}

// Gathers the four fields into one record, submits it, and writes the code and quantity back. It
// uses ejections_ without a test, which holds because its callers are connected in
// AttacheEjections or sit behind the test in eventFilter.
void FrmUlmix::AjoutSelectEject()
{
    auto* code = findChild<QLineEdit*>(QStringLiteral("Txt_CodeAeject"));
    auto* quantite = findChild<QLineEdit*>(QStringLiteral("Txt_QaEject"));
    auto* produits = findChild<QComboBox*>(QStringLiteral("CmbProdAeject"));
    // The texts are copied before the call, so a refill of the combo boxes while the request is
    // handled does not alter it.
    SaisieEjection saisie{code->text(), quantite->text(),
                          findChild<QComboBox*>(QStringLiteral("Cmb_ListeSortiesDispos"))->currentText(),
                          produits->currentText()};
    ejections_->AjoutSelectEject(saisie);
    // The record may come back changed, so the fields show what the model left in them. The output
    // and the product are only read.
    code->setText(saisie.code);
    quantite->setText(saisie.quantite);
}

// Sees events before the watched widget does. Only Enter on the product list is consumed, and
// everything else goes on to the base class, so the widgets keep their normal behaviour.
bool FrmUlmix::eventFilter(QObject* watched, QEvent* event)
{
    if (ejections_) {
        const QString nom = watched->objectName();
        if (event->type() == QEvent::FocusIn && nom == QLatin1String("CmbProdAeject")) {
            // The products are loaded when the list receives the focus, so it reflects the moment
            // of use. The items arrive through the ProduitsChanged handler.
            ejections_->ChargeListeProduits();
        } else if (event->type() == QEvent::FocusIn && nom == QLatin1String("Txt_CodeAeject")) {
            auto* code = qobject_cast<QLineEdit*>(watched);
            // Selects up to 50 characters from the start, so that typing replaces the previous
            // code.
            code->setSelection(0, 50);
        } else if (event->type() == QEvent::KeyPress && nom == QLatin1String("CmbProdAeject")) {
            const int touche = static_cast<QKeyEvent*>(event)->key();
            // Qt has separate codes for the main Return key and the Enter key of the numeric pad,
            // and both must work.
            if (touche == Qt::Key_Return || touche == Qt::Key_Enter) {
                AjoutSelectEject();
                // Stops the event here, so that the combo box does not act on the same key press
                // as well.
                return true;
            }
        } else if (event->type() == QEvent::MouseButtonRelease && nom == QLatin1String("Lbl_EjectionAfaire")) {
            // A label has no click signal, so releasing a mouse button on it serves to refresh the
            // list of ejections.
            ejections_->MAJ_list_Ejection_PrgUlmix();
        }
    }
    return QWidget::eventFilter(watched, event);
}
