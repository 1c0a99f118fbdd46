/*
 * Draws the graph of a movement under a strip of controls, in a window of fixed size. Each request
 * goes through dessine, which records the drawing of graph_ into a picture, then puts the
 * resulting texts in the fields and asks for a repaint; paintEvent replays the picture. The
 * buttons first copy the fields into graph_ with litTextes, so the texts travel both ways around
 * each drawing. The drawing is done in twips and reduced to pixels only when replayed.
 */
#include "station/ui/FrmGraphDeplacements.h"

#include "station/core/Station.h"

#include <QCloseEvent>
#include <QColor>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPen>
#include <QPushButton>
#include <QStyle>

namespace {

constexpr double kEchelleTwips = 15.0;

// Red is in the high byte here, unlike SurfaceImage::Couleur: 0xFF0000 is red.
QColor Couleur(quint32 rgb) { return QColor(int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF)); }

// The graph's surface on a painter that works in twips.
class CanevasPeintre final : public CanevasGraph {
public:
    explicit CanevasPeintre(QPainter& p) : p_(p)
    {
        // The picture is painted at a fifteenth of its size: its texts are drawn in twips.
        QFont police = p_.font();
        // 120 twips come out as 8 pixels once divided by 15.
        police.setPixelSize(120);
        p_.setFont(police);
    }
    void Efface() override
    {
        p_.fillRect(QRectF(0, 0, FrmGraphDeplacements::LargeurTwips, FrmGraphDeplacements::HauteurTwips),
                    QColor(212, 208, 200));
    }
    void Ligne(float x1, float y1, float x2, float y2, quint32 couleur) override
    {
        QPen pen(Couleur(couleur));
        // A cosmetic pen ignores the scale: an ordinary one of width 1 would be a fifteenth of a
        // pixel wide when the picture is replayed.
        pen.setCosmetic(true);
        p_.setPen(pen);
        p_.drawLine(QPointF(x1, y1), QPointF(x2, y2));
    }
    void Texte(float x, float y, const QString& texte) override
    {
        p_.setPen(Qt::black);
        // The box of 600 x 200 twips is 40 pixels wide and about 13 high on the screen.
        p_.drawText(QRectF(x, y, 600, 200), Qt::AlignLeft | Qt::AlignTop, texte);
    }

private:
    QPainter& p_;
};

} // namespace

FrmGraphDeplacements::FrmGraphDeplacements(Station& station, const std::function<bool(QWidget*)>& chargement,
                                           QWidget* parent)
    : QWidget(parent, Qt::Window), graph_(station)
{
    setObjectName(QStringLiteral("FrmGraphDeplacements"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Graphique Déplacements"));
    setFixedSize(int(LargeurTwips / kEchelleTwips), HauteurBandeau + int(HauteurTwips / kEchelleTwips));

    auto* bandeau = new QWidget(this);
    bandeau->setObjectName(QStringLiteral("Frame1"));
    bandeau->setGeometry(0, 0, width(), HauteurBandeau);
    auto* h = new QHBoxLayout(bandeau);
    h->setContentsMargins(4, 4, 4, 4);
    h->addWidget(new QLabel(QStringLiteral("n° deplacement"), bandeau));
    numero_ = new QLineEdit(QStringLiteral("0"), bandeau);
    numero_->setObjectName(QStringLiteral("Txt_NumDepl"));
    QFont gras = numero_->font();
    gras.setBold(true);
    numero_->setFont(gras);
    numero_->setMaximumWidth(90);
    h->addWidget(numero_);
    for (int i = 0; i < 2; ++i) {
        auto* b = new QPushButton(bandeau);
        b->setObjectName(QStringLiteral("Bt_ChangeGraph"));
        b->setProperty("index", i);
        b->setToolTip(i == 0 ? QStringLiteral("Graphique précédent") : QStringLiteral("Graphique Suivant"));
        b->setIcon(style()->standardIcon(i == 0 ? QStyle::SP_ArrowLeft : QStyle::SP_ArrowRight));
        // Index 0 is the arrow to the previous graph, 1 the arrow to the next; it is passed on
        // unchanged to graph_.
        connect(b, &QPushButton::clicked, this, [this, i] { Bt_ChangeGraph_Click(i); });
        h->addWidget(b);
    }
    commentaire_ = new QLabel(bandeau);
    commentaire_->setObjectName(QStringLiteral("lbl_Comment"));
    commentaire_->setStyleSheet(QStringLiteral("QLabel { color: blue; }"));
    h->addWidget(commentaire_, 1);
    h->addWidget(new QLabel(QStringLiteral("Echelle X et Z"), bandeau));
    xcoef_ = new QLineEdit(QStringLiteral("2.5"), bandeau);
    xcoef_->setObjectName(QStringLiteral("Txt_Xcoef"));
    zcoef_ = new QLineEdit(QStringLiteral("40"), bandeau);
    zcoef_->setObjectName(QStringLiteral("Txt_Zcoef"));
    for (QLineEdit* e : {xcoef_, zcoef_}) {
        e->setMaximumWidth(50);
        h->addWidget(e);
    }
    auto* maj = new QPushButton(QStringLiteral("MAJ"), bandeau);
    maj->setObjectName(QStringLiteral("Bt_MAJ_Graph"));
    connect(maj, &QPushButton::clicked, this, [this] { Bt_MAJ_Graph_Click(); });
    h->addWidget(maj);
    auto* fermer = new QPushButton(QStringLiteral("Fermer"), bandeau);
    fermer->setObjectName(QStringLiteral("Bt_Fermer"));
    connect(fermer, &QPushButton::clicked, this, &QWidget::close);
    h->addWidget(fermer);
    auto* legende = new QLabel(QStringLiteral("X=bleu    Z=rouge"), bandeau);
    legende->setObjectName(QStringLiteral("lbl_LegendeCouleurs"));
    h->addWidget(legende);

    if (chargement && chargement(this))
        return;
    Load();
}

void FrmGraphDeplacements::Load()
{
    // The window is shown before the trace is read. The fields are not copied into graph_ first:
    // at the end of this drawing montreTextes replaces their start texts with those of graph_.
    show();
    dessine([this](CanevasGraph& c) { graph_.Load(c); });
}

// To be called before a drawing asked for by a button; otherwise graph_ would work with the old
// values and montreTextes would then overwrite what the operator typed.
void FrmGraphDeplacements::litTextes()
{
    graph_.Txt_NumDepl = numero_->text();
    graph_.Txt_Xcoef = xcoef_->text();
    graph_.Txt_Zcoef = zcoef_->text();
}

void FrmGraphDeplacements::montreTextes()
{
    numero_->setText(graph_.Txt_NumDepl);
    xcoef_->setText(graph_.Txt_Xcoef);
    zcoef_->setText(graph_.Txt_Zcoef);
    commentaire_->setText(graph_.lbl_Comment);
}

template <class Fn>
void FrmGraphDeplacements::dessine(Fn fn)
{
    // Reading the trace lets events run: a close meanwhile waits for the drawing's end.
    attentes_.Appel([&] {
        // Recorded in a local picture, so a repaint that comes while the trace is being read still
        // replays the previous one whole.
        QPicture dessin;
        {
            // The inner block ends the painter before the picture is copied: a recording is
            // complete only once its painter has finished. The canvas refers to the painter and so
            // is declared after it.
            QPainter p(&dessin);
            CanevasPeintre canevas(p);
            fn(canevas);
        }
        dessin_ = dessin;
        montreTextes();
        update();
    });
}

void FrmGraphDeplacements::Bt_MAJ_Graph_Click()
{
    litTextes();
    dessine([this](CanevasGraph& c) { graph_.Bt_MAJ_Graph_Click(c); });
}

void FrmGraphDeplacements::Bt_ChangeGraph_Click(int index)
{
    litTextes();
    dessine([this, index](CanevasGraph& c) { graph_.Bt_ChangeGraph_Click(index, c); });
}

void FrmGraphDeplacements::closeEvent(QCloseEvent* event)
{
    // When Differe answers true the close has been put off, and the base class must not handle it.
    if (!attentes_.Differe(event))
        QWidget::closeEvent(event);
}

void FrmGraphDeplacements::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The shift comes before the scale so that it counts in pixels; the other way round the
    // strip's height would be divided by 15 too. The twip point (1500, 750) lands at x 100, 50
    // pixels below the strip.
    p.translate(0, HauteurBandeau);
    p.scale(1.0 / kEchelleTwips, 1.0 / kEchelleTwips);
    p.drawPicture(0, 0, dessin_);
}
