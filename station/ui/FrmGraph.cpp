/*
 * Shows the store graph in a window and gives it an off-screen image to draw on. Controls copy
 * their state into graph_ and then call its handlers through attentes_; graph_ draws on surface_,
 * whose Fin callback applies a waiting resize and asks for a repaint, and paintEvent only copies
 * the image. In the other direction graph_ calls EtatChange, and montreEtat brings the controls
 * back in line with it. Coordinates are in twips on the graph's side and in pixels on the
 * window's, 15 twips to the pixel.
 */
#include "station/ui/FrmGraph.h"

#include "station/core/Station.h"
#include "station/core/Traductions.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QWindow>

#include <cmath>

// --- SurfaceImage ---

QColor SurfaceImage::Couleur(quint32 bgr)
{
    // Red is in the low byte, the reverse of Qt's own order: 0xFF8000 gives red 0, green 128, blue
    // 255.
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

int SurfaceImage::Pixel(qint32 twips)
{
    // Rounded down, not towards zero: -1 twip gives pixel -1, outside the image, where an integer
    // division would give 0 and draw it on the first column. 29 twips give pixel 1.
    return int(std::floor(double(twips) / TwipsParPixel));
}

void SurfaceImage::Police(const QFont& police)
{
    police_ = police;
    police_.setStyleStrategy(QFont::NoAntialias);
    metriques_ = QFontMetrics(police_);
    // The widths kept were measured in the previous font.
    largeurs_.clear();
}

int SurfaceImage::largeur(const QString& texte) const
{
    const auto it = largeurs_.constFind(texte);
    if (it != largeurs_.cend())
        return *it;
    // Bounds the cache: it holds at most 20001 widths, and the next unknown text then empties it
    // before being added.
    if (largeurs_.size() > 20000)
        largeurs_.clear();
    const int l = metriques_.horizontalAdvance(texte);
    largeurs_.insert(texte, l);
    return l;
}

void SurfaceImage::Dimensionne(const QSize& taille)
{
    // An image without any pixel cannot be painted on, so the size never goes below 1 x 1.
    const QSize t = taille.expandedTo(QSize(1, 1));
    if (t == image_.size())
        return;
    QImage nouvelle(t, QImage::Format_RGB32);
    nouvelle.fill(Qt::black);
    // The old picture is copied at the top left: a larger image gains black on the right and
    // below, a smaller one loses what sticks out.
    QPainter p(&nouvelle);
    p.drawImage(0, 0, image_);
    p.end();
    image_ = nouvelle;
}

QPainter& SurfaceImage::peintre()
{
    // The painter is opened by the first shape and kept until Termine, which spares opening one
    // for each line. While it is open image_ must not be replaced, since the painter works on it.
    if (!peintre_) {
        peintre_ = std::make_unique<QPainter>(&image_);
        // Plain pixels, texts included: each shape in its colour only.
        peintre_->setRenderHint(QPainter::Antialiasing, false);
        peintre_->setRenderHint(QPainter::TextAntialiasing, false);
        peintre_->setFont(police_);
    }
    return *peintre_;
}

void SurfaceImage::Efface()
{
    peintre().fillRect(image_.rect(), Qt::black);
}

void SurfaceImage::Ligne(qint32 x1, qint32 y1, qint32 x2, qint32 y2, quint32 couleur)
{
    QPainter& p = peintre();
    // A pen of width 0 is one pixel wide whatever the painter's transformation.
    p.setPen(QPen(Couleur(couleur), 0));
    p.drawLine(Pixel(x1), Pixel(y1), Pixel(x2), Pixel(y2));
}

void SurfaceImage::Rectangle(qint32 x1, qint32 y1, qint32 x2, qint32 y2, quint32 couleur)
{
    // Four lines through the corners' pixels: an outline whatever the corners' order.
    QPainter& p = peintre();
    p.setPen(QPen(Couleur(couleur), 0));
    const int a = Pixel(x1), b = Pixel(y1), c = Pixel(x2), d = Pixel(y2);
    const QPoint coins[5] = {{a, b}, {c, b}, {c, d}, {a, d}, {a, b}};
    p.drawPolyline(coins, 5);
}

void SurfaceImage::Texte(qint32 x, qint32 y, const QString& texte, quint32 couleur)
{
    // A text that falls wholly outside the image is not laid out: on a zoomed face most are.
    const int px = Pixel(x), py = Pixel(y);
    // The width, the costly part, is measured only for a text that starts left of the image; the
    // other tests need just the position and the font's height.
    if (px >= image_.width() || py >= image_.height() || py + metriques_.height() <= 0 ||
        (px < 0 && px + largeur(texte) <= 0))
        return;
    QPainter& p = peintre();
    p.setPen(Couleur(couleur));
    // y is the top of the text but Qt wants its baseline, hence the ascent added.
    p.drawText(QPoint(px, py + metriques_.ascent()), texte);
}

qint32 SurfaceImage::LargeurTexte(const QString& texte) const
{
    // A whole number of pixels turned into twips: a text 40 pixels wide answers 600.
    return largeur(texte) * TwipsParPixel;
}

qint32 SurfaceImage::HauteurTexte(const QString&) const
{
    return metriques_.height() * TwipsParPixel;
}

void SurfaceImage::Termine()
{
    // The painter is closed before Fin is called, because Fin may resize and so replace the image.
    peintre_.reset();
    if (Fin)
        Fin();
}

// --- FrmGraph ---

namespace {

QCheckBox* Case(QWidget* parent, QHBoxLayout* h, const char* nom, const char* texte, bool coche,
                const char* bulle = nullptr)
{
    auto* c = new QCheckBox(QString::fromUtf8(texte), parent);
    c->setObjectName(QLatin1String(nom));
    c->setChecked(coche);
    if (bulle)
        c->setToolTip(QString::fromUtf8(bulle));
    h->addWidget(c);
    return c;
}

void Fond(QWidget* w, const QColor& couleur)
{
    // Both roles are set because a push button takes its colour from Button, while the filled
    // background of the other widgets comes from Window.
    QPalette p = w->palette();
    p.setColor(QPalette::Window, couleur);
    p.setColor(QPalette::Button, couleur);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

// Becomes null by itself when the window is destroyed, which happens on its own after a close.
QPointer<FrmGraph> gGraph;

} // namespace

FrmGraph::FrmGraph(Station& station, const std::function<bool(QWidget*)>& chargement, QWidget* parent)
    : QWidget(parent, Qt::Window), graph_(station)
{
    setObjectName(QStringLiteral("FrmGraph"));
    setAttribute(Qt::WA_DeleteOnClose);
    // paintEvent fills the whole exposed area itself, so Qt need not erase it first, which would
    // flicker.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setWindowTitle(QStringLiteral("Graphique"));
    resize(1024, 700);

    auto* cadre = new QGroupBox(QStringLiteral("Selection"), this);
    cadre_ = cadre;
    cadre->setObjectName(QStringLiteral("FrameSelect"));
    Fond(cadre, palette().color(QPalette::Window));
    // Two rows, what is drawn above and how, so that every control shows whole on a screen
    // 1024 pixels wide.
    auto* rangs = new QVBoxLayout(cadre);
    rangs->setContentsMargins(4, 2, 4, 2);
    rangs->setSpacing(2);
    auto* h = new QHBoxLayout;
    rangs->addLayout(h);
    // One row per check box: its object name, text, start state and tooltip, and the flag of
    // graph_ it drives, held as a pointer to member so that one loop can connect them all.
    struct Coche {
        const char* nom;
        const char* texte;
        bool coche;
        const char* bulle;
        bool GraphiqueMagasin::*membre;
    };
    const Coche coches[] = {
        {"ChkZonegripperLaser", "Zone Grip+laser", false, nullptr, &GraphiqueMagasin::ChkZonegripperLaser},
        {"ChkMeubles", "Meubles", true, nullptr, &GraphiqueMagasin::ChkMeubles},
        {"ChkPlateaux", "Plateaux", true, nullptr, &GraphiqueMagasin::ChkPlateaux},
        {"ChkGoulottes", "Goulottes", true, nullptr, &GraphiqueMagasin::ChkGoulottes},
        {"ChkDetectLaser", "détect.", false, "affiche les positions detactées par le Laser",
         &GraphiqueMagasin::ChkDetectLaser},
        {"ChkLibelles", "Libelle/cip", true,
         "cliquer ici 2 fois pour passer de l'affichage du libellé au CIP", &GraphiqueMagasin::ChkLibelles},
        {"ChkBoites", "Boites", true, "affiche toustes les boites contenues sur les étagères",
         &GraphiqueMagasin::ChkBoites},
    };
    for (const Coche& c : coches) {
        QCheckBox* b = Case(cadre, h, c.nom, c.texte, c.coche, c.bulle);
        const auto membre = c.membre;
        // On a click Qt emits toggled before clicked, so the flag already has its new value when
        // the click handlers connected below run. The start state was set before this connection
        // and is not written to graph_ here.
        connect(b, &QCheckBox::toggled, this, [this, membre](bool on) { graph_.*membre = on; });
        if (membre == &GraphiqueMagasin::ChkLibelles) {
            libelles_ = b;
            connect(b, &QCheckBox::clicked, this,
                    [this] { attentes_.Appel([this] { graph_.ChkLibelles_Click(); }); });
        } else if (membre == &GraphiqueMagasin::ChkBoites) {
            connect(b, &QCheckBox::clicked, this, [this] { attentes_.Appel([this] { graph_.ChkBoites_Click(); }); });
        }
    }
    h->addStretch(1);
    h = new QHBoxLayout;
    rangs->addLayout(h);
    auto* lbl = new QLabel(QStringLiteral("Echelle"), cadre);
    lbl->setObjectName(QStringLiteral("Lbl_echelle"));
    h->addWidget(lbl);
    echelle_ = new QScrollBar(Qt::Horizontal, cadre);
    echelle_->setObjectName(QStringLiteral("HScroll_Echelle"));
    echelle_->setRange(GraphiqueMagasin::EchelleBarreMin, GraphiqueMagasin::EchelleBarreMax);
    echelle_->setValue(GraphiqueMagasin::EchelleBarreDepart);
    echelle_->setMinimumWidth(150);
    // Connected after the range and the start value are set, so that setting them does not call
    // the graph. The new value is stored first because HScroll_Echelle_Change takes no argument.
    connect(echelle_, &QScrollBar::valueChanged, this, [this](int v) {
        graph_.HScroll_Echelle = v;
        attentes_.Appel([this] { graph_.HScroll_Echelle_Change(); });
    });
    h->addWidget(echelle_);
    filtre_ = new QLineEdit(graph_.Txt_FiltreCIP, cadre);
    filtre_->setObjectName(QStringLiteral("Txt_FiltreCIP"));
    filtre_->setToolTip(QString::fromUtf8(
        "Taper ici le code CIP à afficher (ne rien mettre pour afficher tous les produits)"));
    filtre_->setMaximumWidth(160);
    filtre_->installEventFilter(this);
    connect(filtre_, &QLineEdit::textChanged, this, [this](const QString& t) { graph_.Txt_FiltreCIP = t; });
    connect(filtre_, &QLineEdit::returnPressed, this,
            [this] { attentes_.Appel([this] { graph_.Txt_FiltreCIP_KeyPress(13); }); });
    h->addWidget(filtre_);
    for (int i = 0; i < 2; ++i) {
        faces_[i] = new QRadioButton(i == 0 ? QStringLiteral("Face 1") : QStringLiteral("Face 2"), cadre);
        faces_[i]->setObjectName(QStringLiteral("OptFace"));
        faces_[i]->setProperty("index", i);
        faces_[i]->setChecked(i == 0);
        connect(faces_[i], &QRadioButton::clicked, this,
                [this, i] { attentes_.Appel([this, i] { graph_.OptFace_Click(i); }); });
        h->addWidget(faces_[i]);
    }
    auto* maj = new QPushButton(QStringLiteral("MAJ"), cadre);
    maj->setObjectName(QStringLiteral("Bt_MAJ"));
    Fond(maj, SurfaceImage::Couleur(GraphiqueMagasin::FondMAJ));
    connect(maj, &QPushButton::clicked, this, [this] { attentes_.Appel([this] { graph_.Bt_MAJ_Click(); }); });
    h->addWidget(maj);
    QCheckBox* auto_ = Case(cadre, h, "Chk_MAJauto", "mise à jour AUTO", false,
                            "raffraichir automatiquement toutes les 10s");
    connect(auto_, &QCheckBox::toggled, this, [this](bool on) { graph_.Chk_MAJauto = on; });
    auto* fermer = new QPushButton(QStringLiteral("Fermer"), cadre);
    fermer->setObjectName(QStringLiteral("Bt_Fermer"));
    connect(fermer, &QPushButton::clicked, this, &QWidget::close);
    h->addWidget(fermer);
    h->addStretch(1);
    cadre->setGeometry(0, 0, width(), cadre->sizeHint().height());

    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("Timer1"));
    timer_->setInterval(10000);
    connect(timer_, &QTimer::timeout, this, [this] { attentes_.Appel([this] { graph_.Timer1_Timer(); }); });
    timer_->start();

    surface_.Police(font());
    surface_.Dimensionne(size());
    // Called by Termine once the painter is closed: the moment when a resize held back during the
    // drawing can be applied.
    surface_.Fin = [this] {
        if (tailleEnAttente_) {
            tailleEnAttente_ = false;
            surface_.Dimensionne(size());
        }
        update();
    };
    graph_.Surface(&surface_);
    graph_.EtatChange = [this] { montreEtat(); };
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &FrmGraph::surFocus);

    if (chargement && chargement(this))
        return;
    attentes_.Appel([this] { graph_.Load(); });
}

FrmGraph::~FrmGraph()
{
    // Members are destroyed in reverse order, so surface_ goes before graph_: graph_ is given a
    // null surface while both still exist.
    graph_.Surface(nullptr);
}

void FrmGraph::montreEtat()
{
    // Without the blockers, writing the scale back would emit valueChanged and call
    // HScroll_Echelle_Change again from inside the graph's own notification.
    const QSignalBlocker b1(echelle_), b2(filtre_), b3(faces_[0]), b4(faces_[1]);
    echelle_->setValue(graph_.HScroll_Echelle);
    // Written only when different, since setText moves the cursor to the end while the operator
    // may be typing.
    if (filtre_->text() != graph_.Txt_FiltreCIP)
        filtre_->setText(graph_.Txt_FiltreCIP);
    filtre_->setVisible(graph_.FiltreVisible);
    faces_[0]->setChecked(graph_.Face == 1);
    faces_[1]->setChecked(graph_.Face != 1);
    for (const auto& [nom, couleur] : graph_.FondsCases)
        if (auto* c = cadre_->findChild<QCheckBox*>(nom))
            Fond(c, SurfaceImage::Couleur(couleur));
}

void FrmGraph::Activation()
{
    // The window's background is black: the surface is cleared to it.
    attentes_.Appel([this] { graph_.Activate(); });
}

void FrmGraph::surFocus(QWindow* fenetre)
{
    // Coming back to this window from another window of the program activates it again;
    // not from a message box it opened, nor from another program.
    QWindow* avant = dernierFocus_;
    // A null window means that the focus left the program, and the last window is then kept. Going
    // from the graph to another program and back therefore finds avant equal to fenetre, and
    // nothing is activated again.
    if (fenetre)
        dernierFocus_ = fenetre;
    if (!fenetre || fenetre != windowHandle() || !avant || avant == fenetre || premiereActivation_)
        return;
    if (ignoreFocus_) {
        // The focus that came with the first display: that display activated it already.
        ignoreFocus_ = false;
        return;
    }
    const Qt::WindowType type = avant->type();
    if (type == Qt::Dialog || type == Qt::Popup || type == Qt::ToolTip || type == Qt::Tool)
        return;
    QTimer::singleShot(0, this, [this] { Activation(); });
}

void FrmGraph::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (premiereActivation_) {
        // Put off until the show has been processed. premiereActivation_ stays true until then, so
        // surFocus ignores the focus changes that come in between. If the window is still not
        // active at that moment, its focus is yet to come and ignoreFocus_ makes surFocus skip it
        // once.
        QTimer::singleShot(0, this, [this] {
            premiereActivation_ = false;
            ignoreFocus_ = !isActiveWindow();
            Activation();
        });
    }
}

void FrmGraph::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    // Black where the image does not reach yet (a resize waiting for the drawing's end).
    p.fillRect(event->rect(), Qt::black);
    p.drawImage(0, 0, surface_.Image());
}

void FrmGraph::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    cadre_->setGeometry(0, 0, width(), cadre_->sizeHint().height());
    // The image keeps its size while a drawing paints into it.
    if (graph_.DessinEnCours())
        tailleEnAttente_ = true;
    else
        surface_.Dimensionne(size());
}

void FrmGraph::closeEvent(QCloseEvent* event)
{
    // A handler of this window on the stack (a drawing letting events run) ends first.
    timer_->stop();
    if (attentes_.Differe(event))
        return;
    event->accept();
}

void FrmGraph::mousePressEvent(QMouseEvent* event)
{
    // Pixels become twips before they reach the graph: a press at (100, 40) is passed as (1500,
    // 600).
    const QPointF p = event->position() * SurfaceImage::TwipsParPixel;
    attentes_.Appel([&] { graph_.MouseDown(float(p.x()), float(p.y())); });
}

void FrmGraph::mouseReleaseEvent(QMouseEvent* event)
{
    const QPointF p = event->position() * SurfaceImage::TwipsParPixel;
    // The graph receives 1 for the left button, 2 for the right one and 4 for whichever other.
    const int bouton = event->button() == Qt::LeftButton ? 1 : event->button() == Qt::RightButton ? 2 : 4;
    attentes_.Appel([&] { graph_.MouseUp(bouton, float(p.x()), float(p.y())); });
}

void FrmGraph::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Texts are placed with the window's font: the next drawing measures them in it.
    if (event->type() == QEvent::FontChange)
        surface_.Police(font());
}

bool FrmGraph::eventFilter(QObject* objet, QEvent* event)
{
    // The selection waits for the event loop because the field's own handling of the focus and of
    // the click, which comes after this filter, would undo it. The field is the timer's context,
    // so the call is dropped if the field is destroyed first.
    if (objet == filtre_ && event->type() == QEvent::FocusIn)
        QTimer::singleShot(0, filtre_, [f = filtre_] { f->setSelection(0, 50); });
    return QWidget::eventFilter(objet, event);
}

void AfficheGraph(Station& station)
{
    // A window already closed but still waiting for its handlers to return is not reused: a new
    // one takes its place in gGraph, and the old one goes on to its own end.
    if (!gGraph || AttentesFenetre::Fermee(gGraph))
        gGraph = new FrmGraph(station, [&station](QWidget* w) { return station.Traduction().TraduitAuChargement(w); });
    gGraph->showMaximized();
    gGraph->raise();
    gGraph->activateWindow();
}

void FermeGraph()
{
    if (gGraph)
        gGraph->close();
}
