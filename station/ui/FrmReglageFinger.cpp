/*
 * Builds the window by hand at design positions in twips and moves values both ways between its
 * controls and a ReglageFinger model. Clicks, ticks and slider moves go to the model; Affiche
 * reads the model back into labels, button colours and the editing frame, and finds those controls
 * by object name and "index" property. Construit therefore has to run before the model is hooked
 * up or loaded. The load, the timer's tick, the full read and the sending of setpoints run inside
 * attentes_.Appel, which closeEvent consults before it lets the window go. The drawing of the
 * fingers stands apart: it is static and needs no window.
 */
#include "station/ui/FrmReglageFinger.h"

#include "station/core/Station.h"
#include "station/learning/ReglageFinger.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTimer>

#include <algorithm>
#include <array>
#include <utility>

namespace {

// Places of the position buttons and labels, in twips.
struct Emplacement {
    const char* legende;
    // Top left corners, relative to the window; Construit gives the sizes, 700 x 375 for a button
    // and 2300 x 480 for a label.
    int xBouton, yBouton, xLabel, yLabel;
};
// The rank in this table is the barrier position, used alike for ModulesFinger::Positions, the
// "index" property and the model's calls, so the entries cannot be reordered alone. The legend
// does not identify a position: "RS1" stands at both 0 and 2. CentreSymbole starts from xBouton,
// so moving a button sideways moves its drawn symbols too.
const Emplacement kPlaces[] = {
    {"RS1", 360, 360, 1200, 360},     {"RS2", 9720, 360, 7440, 360},    {"RS1", 9720, 5160, 7440, 5160},
    {"RS2", 360, 5160, 1200, 5160},   {"LSI -", 3600, 3600, 4440, 3600}, {"LSI +", 6480, 2040, 4200, 2040},
    {"LSO -", 0, 2040, 840, 2040},    {"LSO +", 10080, 3600, 8520, 3240}, {"FS1-", 600, 3600, 0, 3240},
    {"FS2-", 2520, 3600, 1560, 4200}, {"FS1+", 9720, 2040, 8520, 2520},  {"FS2+", 7680, 2040, 7200, 1320},
};

// The fixed drawing, in twips: finger 1's outline above, finger 2's below, the cross barriers'
// light paths in the gap between them; a symbol is a square's side wide.
constexpr int kDoigtGauche = 120, kDoigtDroite = 10680;
// Each outline is 600 high and the gap between the two runs from 1560 to 4320; DessinFingers takes
// the middle of that gap to tell which finger a symbol belongs to.
constexpr int kDoigt1Haut = 960, kDoigt1Bas = 1560;
constexpr int kDoigt2Haut = 4320, kDoigt2Bas = 4920;
// Half a symbol's side: 120 twips, so a symbol is 240 twips or 16 pixels wide. Centres are set
// this far inside an outline, which makes the symbol touch the edge.
constexpr int kDemiSymbole = 120;
const QColor kCouleurChemin(128, 128, 128);

// A symbol's centre: a finger's own (RS) barrier has its emitter and receiver side by side at
// the finger's outer edge, below or above its button; a cross barrier has them at the inner
// edges, on the vertical of its button.
QPoint CentreSymbole(int position, bool emetteur)
{
    // A position outside the table gives the point (0, 0) instead of reading past the end of
    // kPlaces or Positions.
    if (position < 0 || position >= ModulesFinger::NbPositionsBarriere)
        return {};
    const ModulesFinger::PositionBarriere& b = ModulesFinger::Positions[static_cast<std::size_t>(position)];
    const int xBouton = kPlaces[position].xBouton;
    const int doigt = emetteur ? b.emetteur : b.recepteur;
    // The same finger at both ends means an RS barrier. Its two symbols share a height and sit 460
    // twips apart within the button's width: for xBouton 360 the emitter is at x 480 and the
    // receiver at 940, with y 1080 on finger 1 or 4800 on finger 2.
    if (b.emetteur == b.recepteur)
        return {xBouton + (emetteur ? 120 : 580),
                doigt == 1 ? kDoigt1Haut + kDemiSymbole : kDoigt2Bas - kDemiSymbole};
    // 350 is half the button's width of 700, so both ends of a cross barrier have the same x and
    // its path is vertical, from y 1440 on finger 1 to 4440 on finger 2 or the reverse.
    return {xBouton + 350, doigt == 1 ? kDoigt1Bas - kDemiSymbole : kDoigt2Haut + kDemiSymbole};
}

QPen Trait(const QColor& couleur)
{
    QPen pen(couleur);
    // A cosmetic pen keeps its width in device pixels whatever the painter's scale. At the 1/15
    // scale of paintEvent an ordinary pen one unit wide would shrink to a fifteenth of a pixel.
    pen.setCosmetic(true);
    return pen;
}

// Several controls may share one name, such as the "Lbl_info" labels; the "index" property then
// tells them apart, and Affiche reads it back. A negative index sets no property.
template <class T>
T* Nomme(T* w, const char* nom, int index = -1)
{
    w->setObjectName(QLatin1String(nom));
    if (index >= 0)
        w->setProperty("index", index);
    return w;
}

void Place(QWidget* w, int x, int y, int largeur, int hauteur)
{
    w->setGeometry(FrmReglageFinger::Pixels(x), FrmReglageFinger::Pixels(y), FrmReglageFinger::Pixels(largeur),
                   FrmReglageFinger::Pixels(hauteur));
}

QSlider* Curseur(QWidget* parent, const char* nom, int min, int max)
{
    auto* s = Nomme(new QSlider(Qt::Horizontal, parent), nom);
    s->setRange(min, max);
    s->setSingleStep(1);
    s->setPageStep(5);
    return s;
}

QProgressBar* Barre(QWidget* parent, const char* nom, const char* info)
{
    auto* b = Nomme(new QProgressBar(parent), nom);
    b->setRange(0, ReglageFinger::MaxValeur);
    b->setToolTip(QString::fromUtf8(info));
    b->setTextVisible(false);
    return b;
}

} // namespace

// Order matters here: the controls exist before the translation and the hooks, and the hooks are
// set before Chargement so that what the model reports while loading already reaches the window.
// When the window is loaded only for its translation the constructor stops early: no hook, no
// exchange, no timer.
FrmReglageFinger::FrmReglageFinger(Station& station, QWidget* parent)
    : QWidget(parent, Qt::Window), station_(station), reglage_(std::make_unique<ReglageFinger>(station))
{
    setObjectName(QStringLiteral("FrmReglageFinger"));
    setWindowTitle(QString::fromUtf8("Réglages IR fingers"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(Pixels(10800), Pixels(8595));
    Construit();
    pourTraduction_ = station_.Traduction().TraduitAuChargement(this);
    if (pourTraduction_)
        return;
    reglage_->AfficheBarrieres = [this] { Affiche(); };
    reglage_->Modules.JournalChange = [this] {
        auto* t = findChild<QPlainTextEdit*>(QStringLiteral("Text1"));
        QString texte = reglage_->Modules.Journal;
        // QPlainTextEdit gives its text back with plain "\n" line ends. Without this conversion
        // the comparison below would differ for a log containing "\r\n", and the text would be set
        // again at each call.
        texte.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        if (t->toPlainText() != texte) {
            t->setPlainText(texte);
            // Setting the whole text takes the view back to the top, so it is scrolled down again
            // to show the newest entries.
            t->verticalScrollBar()->setValue(t->verticalScrollBar()->maximum());
        }
    };
    attentes_.Appel([this] { reglage_->Chargement(); });
    // Asked after Chargement has run, so the refresh starts only if the model wants it at that
    // point.
    if (reglage_->TimerActif())
        findChild<QTimer*>(QStringLiteral("Timer1"))->start();
    Affiche();
}

// Both hooks capture this window. They are cleared while the model and the controls still exist,
// so that nothing the model does during its own destruction can call back into a window half taken
// down.
FrmReglageFinger::~FrmReglageFinger()
{
    reglage_->AfficheBarrieres = nullptr;
    reglage_->Modules.JournalChange = nullptr;
}

void FrmReglageFinger::Construit()
{
    auto* timer = Nomme(new QTimer(this), "Timer1");
    timer->setInterval(500);
    connect(timer, &QTimer::timeout, this, [this] { attentes_.Appel([this] { reglage_->Timer1_Timer(); }); });

    // The drawing's words and the legend.
    const std::pair<const char*, std::array<int, 2>> mots[] = {
        {"-- FINGER 1 +", {4440, 120}}, {"-- FINGER 2  +", {4440, 5520}}, {"Mât", {5160, 840}}};
    for (const auto& [texte, xy] : mots)
        Place(new QLabel(QString::fromUtf8(texte), this), xy[0], xy[1], 1800, 255);
    const std::pair<const char*, const char*> legende[] = {
        {"capteur non activé", "#00ff00"}, {"capteur activé", "#ffffc0"}, {"capteur en défaut", "#ff0000"}};
    // The three rows fall at 6000, 6300 and 6600, which leaves the column free for the tick boxes
    // from 6960 down.
    int y = 6000;
    for (const auto& [texte, couleur] : legende) {
        auto* l = new QLabel(QString::fromUtf8(texte), this);
        l->setStyleSheet(QStringLiteral("background: %1").arg(QLatin1String(couleur)));
        Place(l, 9000, y, 1700, 255);
        y += 300;
    }

    for (int i = 0; i < ModulesFinger::NbPositionsBarriere; ++i) {
        const Emplacement& p = kPlaces[i];
        auto* b = Nomme(new QPushButton(QString::fromLatin1(p.legende), this), "Bt_Barr", i);
        Place(b, p.xBouton, p.yBouton, 700, 375);
        connect(b, &QPushButton::clicked, this, [this, i] { reglage_->Bt_Barr_Click(i); });
        auto* l = Nomme(new QLabel(this), "Lbl_info", i);
        Place(l, p.xLabel, p.yLabel, 2300, 480);
    }
    // Numbers 12 and 13 follow the twelve position labels; Affiche recognises them by an index
    // beyond the positions and shows the finger modules' versions there.
    Place(Nomme(new QLabel(this), "Lbl_info", 12), 4080, 840, 2400, 255);
    Place(Nomme(new QLabel(this), "Lbl_info", 13), 4200, 4800, 2400, 255);

    auto* text1 = Nomme(new QPlainTextEdit(this), "Text1");
    text1->setReadOnly(true);
    // The log's columns line up in "Terminal"; where that font is missing, in the system's
    // fixed-pitch one.
    QFont terminal = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    terminal.setFamilies({QStringLiteral("Terminal"), terminal.family()});
    text1->setFont(terminal);
    Place(text1, 120, 5760, 8700, 2700);

    auto* f1 = Nomme(new QCheckBox(QStringLiteral("Finger 1"), this), "Chk_Finger1");
    auto* f2 = Nomme(new QCheckBox(QStringLiteral("Finger 2"), this), "Chk_Finger2");
    auto* maj = Nomme(new QCheckBox(QStringLiteral("MAj auto"), this), "Chk_MajAuto");
    // Ticked before the connect calls below, so these initial states do not go through the
    // handlers; the model starts with its own Finger1 and Finger2, and only later changes are
    // passed on.
    f1->setChecked(true);
    f2->setChecked(true);
    Place(f1, 9000, 6960, 1500, 255);
    Place(f2, 9000, 7260, 1500, 255);
    Place(maj, 9000, 7560, 1500, 255);
    connect(f1, &QCheckBox::toggled, this, [this](bool c) { reglage_->Finger1 = c; });
    connect(f2, &QCheckBox::toggled, this, [this](bool c) { reglage_->Finger2 = c; });
    connect(maj, &QCheckBox::toggled, this, [this](bool c) { reglage_->MajAuto = c; });
    auto* complet = Nomme(new QPushButton(QString::fromUtf8("lecture complète"), this), "Bt_lect_Complet");
    Place(complet, 9000, 7860, 1700, 330);
    connect(complet, &QPushButton::clicked, this,
            [this] { attentes_.Appel([this] { reglage_->Bt_lect_Complet_Click(); }); });
    auto* fin = Nomme(new QPushButton(QStringLiteral("Sortie"), this), "Bt_Fin");
    Place(fin, 9000, 8220, 1700, 330);
    connect(fin, &QPushButton::clicked, this, [this] {
        // The model decides whether the window may go: when Bt_Fin_Click returns false the window
        // stays open.
        if (reglage_->Bt_Fin_Click())
            close();
    });

    // The editing frame, over the log.
    auto* cadre = Nomme(new QGroupBox(QStringLiteral("Frame Barriere"), this), "FrameBarriere");
    // Being created after the log and the right-hand column, the frame lies above them in Qt's
    // stacking order and takes the mouse where they overlap. Built earlier, it would end up
    // underneath.
    Place(cadre, 1680, 5760, 9135, 2775);
    cadre->hide();
    // Positions given through this helper are relative to the frame, not to the window, because
    // the controls are the frame's children.
    const auto ligne = [cadre](QWidget* w, int x, int y, int l) { Place(w, x, y, l, 300); };
    const auto libelle = [cadre, &ligne](const char* texte, int x, int y) {
        ligne(new QLabel(QString::fromUtf8(texte), cadre), x, y, 2000);
    };
    libelle("consigne valeur MIN", 120, 300);
    ligne(Curseur(cadre, "Slider_Recep_Min", 0, ReglageFinger::MaxValeur), 2200, 300, 2400);
    libelle("consigne valeur MAX", 120, 650);
    // The upper setpoints start at 1 and the lower ones at 0, which leaves room for a lower value
    // below the smallest upper one.
    ligne(Curseur(cadre, "Slider_Recep_Max", 1, ReglageFinger::MaxValeur), 2200, 650, 2400);
    libelle("valeur lue Recepteur", 120, 1000);
    ligne(Barre(cadre, "ProgressBar_Recep", "Valeur lu sur le recepteur IR"), 2200, 1000, 2400);
    libelle("consigne courant IR", 4700, 300);
    ligne(Curseur(cadre, "Slider_CourantIR", 1, ReglageFinger::MaxCourant), 6700, 300, 2300);
    libelle("valeur lue courant IR", 4700, 650);
    ligne(Barre(cadre, "ProgressBar_CourantIR", "Courant lu sur l'émetteur led IR"), 6700, 650, 2300);
    libelle("consigne contrôle Min", 4700, 1000);
    ligne(Curseur(cadre, "Slider_CImin", 0, ReglageFinger::MaxValeur), 6700, 1000, 2300);
    libelle("consigne contrôle Max", 4700, 1350);
    ligne(Curseur(cadre, "Slider_CImax", 1, ReglageFinger::MaxValeur), 6700, 1350, 2300);
    auto* e2p = Nomme(new QCheckBox(QString::fromUtf8("mémo E2P"), cadre), "Chk_MemoE2P");
    e2p->setChecked(true);
    ligne(e2p, 120, 1800, 1500);
    connect(e2p, &QCheckBox::toggled, this, [this](bool c) { reglage_->MemoE2P = c; });
    ligne(Nomme(new QLabel(cadre), "Lbl_NomBarr"), 1800, 1800, 1500);
    ligne(Nomme(new QLabel(cadre), "Lbl_BarriereModif"), 3400, 1800, 600);
    auto* envoi = Nomme(new QPushButton(QStringLiteral("Envoi modification de consignes"), cadre),
                        "Bt_enregistreModifConsigne");
    ligne(envoi, 120, 2250, 3500);
    auto* sortie = Nomme(new QPushButton(QStringLiteral("Sortie SANS modification"), cadre),
                         "Bt_CacheModifConsigneBarriere");
    ligne(sortie, 4700, 2250, 3500);

    // The sliders' values go to the model as they move; a release keeps the pairs uncrossed.
    const std::pair<const char*, qint32 ReglageFinger::Edition::*> curseurs[] = {
        {"Slider_Recep_Min", &ReglageFinger::Edition::recepMin}, {"Slider_Recep_Max", &ReglageFinger::Edition::recepMax},
        {"Slider_CourantIR", &ReglageFinger::Edition::courant},  {"Slider_CImin", &ReglageFinger::Edition::controleMin},
        {"Slider_CImax", &ReglageFinger::Edition::controleMax},
    };
    // Connected only now, after the ranges are set: giving a range that starts at 1 moves a new
    // slider from 0 to 1, and that move must not be written into Cadre.
    for (const auto& [nom, champ] : curseurs) {
        auto* s = findChild<QSlider*>(QLatin1String(nom));
        const auto membre = champ;
        connect(s, &QSlider::valueChanged, this, [this, membre](int v) { reglage_->Cadre.*membre = v; });
    }
    const std::pair<const char*, void (ReglageFinger::*)()> relaches[] = {
        {"Slider_Recep_Min", &ReglageFinger::Slider_Recep_Min_Click},
        {"Slider_Recep_Max", &ReglageFinger::Slider_Recep_Max_Click},
        {"Slider_CImin", &ReglageFinger::Slider_CImin_Click},
        {"Slider_CImax", &ReglageFinger::Slider_CImax_Click},
    };
    // The model's handler may change either value of a pair, so Affiche follows to put the sliders
    // where Cadre now stands. The current slider belongs to no pair and is not listed.
    for (const auto& [nom, action] : relaches) {
        const auto a = action;
        connect(findChild<QSlider*>(QLatin1String(nom)), &QSlider::sliderReleased, this, [this, a] {
            (reglage_.get()->*a)();
            Affiche();
        });
    }
    connect(envoi, &QPushButton::clicked, this,
            [this] { attentes_.Appel([this] { reglage_->Bt_enregistreModifConsigne_Click(); }); });
    connect(sortie, &QPushButton::clicked, this, [this] { reglage_->Bt_CacheModifConsigneBarriere_Click(); });
}

// Copies the model into the controls and can be called at any time after Construit. Setting a
// slider or the "MAj auto" box fires its handler, but only when the value really changes, and the
// handler merely stores that value, so no loop arises.
void FrmReglageFinger::Affiche()
{
    ReglageFinger& r = *reglage_;
    const QList<QLabel*> infos = [this] {
        QList<QLabel*> l = findChildren<QLabel*>(QStringLiteral("Lbl_info"));
        std::sort(l.begin(), l.end(),
                  [](QLabel* a, QLabel* b) { return a->property("index").toInt() < b->property("index").toInt(); });
        return l;
    }();
    for (QLabel* l : infos) {
        const int i = l->property("index").toInt();
        if (i < ModulesFinger::NbPositionsBarriere) {
            QString t = r.AfficheInfoBarriere(i);
            l->setText(t.replace(QLatin1Char('\r'), QLatin1Char('\n')));
        } else {
            // The versions are read from index 1, one per finger: with twelve positions, label 12
            // gives 12 - 12 + 1 = 1 and label 13 gives 2.
            l->setText(r.Modules.VersionFinger[static_cast<std::size_t>(i - ModulesFinger::NbPositionsBarriere + 1)]);
        }
    }
    for (QPushButton* b : findChildren<QPushButton*>(QStringLiteral("Bt_Barr"))) {
        const quint32 c = r.CouleurBoutonBarriere(b->property("index").toInt());
        // Padded to six hexadecimal digits, as a style sheet needs them: 0x00ff00 becomes
        // "#00ff00", whereas unpadded it would be "#ff00", which is no valid colour.
        b->setStyleSheet(QStringLiteral("background-color: #%1").arg(c, 6, 16, QLatin1Char('0')));
    }
    findChild<QCheckBox*>(QStringLiteral("Chk_MajAuto"))->setChecked(r.MajAuto);
    auto* cadre = findChild<QWidget*>(QStringLiteral("FrameBarriere"));
    cadre->setVisible(r.Cadre.visible);
    if (r.Cadre.visible) {
        const ReglageFinger::Edition c = r.Cadre; // the sliders write back as they are set
        const std::pair<const char*, qint32> valeurs[] = {
            {"Slider_Recep_Min", c.recepMin}, {"Slider_Recep_Max", c.recepMax}, {"Slider_CourantIR", c.courant},
            {"Slider_CImin", c.controleMin},  {"Slider_CImax", c.controleMax},
        };
        for (const auto& [nom, v] : valeurs)
            findChild<QSlider*>(QLatin1String(nom))->setValue(v);
        // QProgressBar ignores a value outside its range, so such a reading leaves the bar as it
        // was.
        findChild<QProgressBar*>(QStringLiteral("ProgressBar_Recep"))->setValue(c.barreRecep);
        findChild<QProgressBar*>(QStringLiteral("ProgressBar_CourantIR"))->setValue(c.barreCourant);
        // A position may show its receiver's controls, its emitter's, or both, as the model's two
        // flags say. The captions beside them have no name and stay visible.
        for (const char* nom : {"Slider_Recep_Min", "Slider_Recep_Max", "ProgressBar_Recep"})
            findChild<QWidget*>(QLatin1String(nom))->setVisible(c.recepteurVisible);
        for (const char* nom : {"Slider_CourantIR", "ProgressBar_CourantIR", "Slider_CImin", "Slider_CImax"})
            findChild<QWidget*>(QLatin1String(nom))->setVisible(c.emetteurVisible);
        findChild<QLabel*>(QStringLiteral("Lbl_NomBarr"))->setText(c.nom);
        findChild<QLabel*>(QStringLiteral("Lbl_BarriereModif"))->setText(QString::number(c.position));
    }
}

QPoint FrmReglageFinger::Emetteur(int position) { return CentreSymbole(position, true); }

QPoint FrmReglageFinger::Recepteur(int position) { return CentreSymbole(position, false); }

// Works in twips throughout and leaves scaling to the caller. The painter's state is saved and
// restored, so the caller gets its pen, brush and hints back.
void FrmReglageFinger::DessinFingers(QPainter& p)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Trait(Qt::black));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(QPoint(kDoigtGauche, kDoigt1Haut), QPoint(kDoigtDroite, kDoigt1Bas)));
    p.drawRect(QRect(QPoint(kDoigtGauche, kDoigt2Haut), QPoint(kDoigtDroite, kDoigt2Bas)));
    const int milieu = (kDoigt1Bas + kDoigt2Haut) / 2;
    for (int i = 0; i < ModulesFinger::NbPositionsBarriere; ++i) {
        const QPoint e = Emetteur(i), r = Recepteur(i);
        // The middle is (1560 + 4320) / 2 = 2940: two ends on the same side of it belong to one
        // finger, which makes an RS barrier without consulting the position table again.
        const bool reflexion = (e.y() < milieu) == (r.y() < milieu);
        // Where the emitter's light goes: out of the finger and back for an RS barrier, across
        // the gap for the others.
        const int sens = reflexion ? (e.y() < milieu ? -1 : 1) : (r.y() > e.y() ? 1 : -1);
        p.setPen(Trait(kCouleurChemin));
        if (reflexion) {
            // The light path's peak lies 360 twips beyond the symbols. On finger 1 that is 1080 -
            // 360 = 720, above the outline's top at 960; on finger 2 it is 4800 + 360 = 5160,
            // below its bottom at 4920.
            const QPoint sommet((e.x() + r.x()) / 2, e.y() + sens * 3 * kDemiSymbole);
            p.drawLine(e, sommet);
            p.drawLine(sommet, r);
        } else {
            p.drawLine(e, r);
        }
        p.setPen(Qt::NoPen);
        // The emitter: a triangle pointing the way of its light; the receiver: a square.
        p.setBrush(CouleurEmetteur);
        // With sens 1 the tip points down: an emitter centred at y 1440 has its base at 1320 and
        // its tip at 1560, on the finger's inner edge. Drawn after the path, the symbols cover its
        // ends.
        const QPoint triangle[3] = {{e.x() - kDemiSymbole, e.y() - sens * kDemiSymbole},
                                    {e.x() + kDemiSymbole, e.y() - sens * kDemiSymbole},
                                    {e.x(), e.y() + sens * kDemiSymbole}};
        p.drawPolygon(triangle, 3);
        p.setBrush(CouleurRecepteur);
        p.drawRect(QRect(r.x() - kDemiSymbole, r.y() - kDemiSymbole, 2 * kDemiSymbole, 2 * kDemiSymbole));
    }
    p.restore();
}

void FrmReglageFinger::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The same 15 twips to a pixel as Pixels(), so that the drawing lines up with the controls
    // placed by Place.
    p.scale(1.0 / 15, 1.0 / 15);
    DessinFingers(p);
}

void FrmReglageFinger::closeEvent(QCloseEvent* event)
{
    // The model is told first and the timer stopped before the wait is considered, so no new tick
    // begins an exchange while a deferred close is pending. When Differe takes the event over, the
    // base class must not see it.
    reglage_->Dechargement();
    findChild<QTimer*>(QStringLiteral("Timer1"))->stop();
    if (attentes_.Differe(event))
        return;
    QWidget::closeEvent(event);
}
