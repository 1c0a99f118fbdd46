#include "station/ui/DessinGripper.h"

#include <QPainter>

#include <algorithm>

DessinGripper::DessinGripper(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("DessinGripper"));
    setMinimumSize(80, 120);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black); // the drawing colours are light ones
    setPalette(p);
}

QColor DessinGripper::Couleur(unsigned bbggrr)
{
    return QColor(int(bbggrr & 0xFF), int((bbggrr >> 8) & 0xFF), int((bbggrr >> 16) & 0xFF));
}

void DessinGripper::SetFormes(const QList<FormeGripper>& formes)
{
    formes_ = formes;
    update();
}

namespace {

// The gripper itself in the shapes' drawing units (3.5 a millimetre, the belt's axis at
// 10800): its belt, 400 mm long, between its two fingers. Drawn under the boxes, and alone when
// it holds none, so that an empty gripper shows as one.
constexpr int kDemiLargeur = 280; // 80 mm each side of the axis
const QRect kGripper(10800 - kDemiLargeur, 0, 2 * kDemiLargeur, 1400);

} // namespace

void DessinGripper::paintEvent(QPaintEvent* /*event*/)
{
    QRect tout = kGripper;
    for (const FormeGripper& f : formes_)
        tout = tout.united(f.type == FormeGripper::Texte ? QRect(f.zone.topLeft(), QSize(1, 1)) : f.zone);
    constexpr int kMarge = 4;
    const double echelle = std::min((width() - 2.0 * kMarge) / std::max(tout.width(), 1),
                                    (height() - 2.0 * kMarge) / std::max(tout.height(), 1));
    QPainter p(this);
    // Centred in the widget, whose shape is not the drawing's.
    p.translate((width() - tout.width() * echelle) / 2, (height() - tout.height() * echelle) / 2);
    const auto place = [&](QPoint pt) {
        return QPointF((pt.x() - tout.left()) * echelle, (pt.y() - tout.top()) * echelle);
    };
    const auto zone = [&](const QRect& r) { return QRectF(place(r.topLeft()), QSizeF(r.width() * echelle, r.height() * echelle)); };

    // The belt (dark grey), its axis dotted, and the fingers on each side (light grey).
    const QRectF gripper = zone(kGripper);
    p.fillRect(gripper, QColor(60, 60, 60));
    p.setPen(QPen(QColor(130, 130, 130), 1, Qt::DotLine));
    p.drawLine(QPointF(gripper.center().x(), gripper.top()), QPointF(gripper.center().x(), gripper.bottom()));
    const double doigt = std::max(2.0, gripper.width() / 12);
    p.fillRect(QRectF(gripper.left(), gripper.top(), doigt, gripper.height()), QColor(190, 190, 190));
    p.fillRect(QRectF(gripper.right() - doigt, gripper.top(), doigt, gripper.height()), QColor(190, 190, 190));

    for (const FormeGripper& f : formes_) {
        p.setPen(Couleur(f.couleur));
        switch (f.type) {
        case FormeGripper::Rectangle:
            p.drawRect(zone(f.zone));
            break;
        case FormeGripper::Marque:
            p.drawPoint(place(f.zone.topLeft()));
            break;
        case FormeGripper::Texte:
            p.setPen(Qt::white);
            p.drawText(place(f.zone.topLeft()) + QPointF(2, p.fontMetrics().ascent()), f.texte);
            break;
        }
    }
}
