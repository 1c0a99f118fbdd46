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

void DessinGripper::paintEvent(QPaintEvent* /*event*/)
{
    if (formes_.isEmpty())
        return;
    QRect tout;
    for (const FormeGripper& f : formes_)
        tout = tout.united(f.type == FormeGripper::Texte ? QRect(f.zone.topLeft(), QSize(1, 1)) : f.zone);
    constexpr int kMarge = 4;
    const double echelle = std::min((width() - 2.0 * kMarge) / std::max(tout.width(), 1),
                                    (height() - 2.0 * kMarge) / std::max(tout.height(), 1));
    QPainter p(this);
    p.translate(kMarge, kMarge);
    const auto place = [&](QPoint pt) {
        return QPointF((pt.x() - tout.left()) * echelle, (pt.y() - tout.top()) * echelle);
    };
    for (const FormeGripper& f : formes_) {
        p.setPen(Couleur(f.couleur));
        switch (f.type) {
        case FormeGripper::Rectangle:
            p.drawRect(QRectF(place(f.zone.topLeft()), QSizeF(f.zone.width() * echelle, f.zone.height() * echelle)));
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
