/*
 * Draws the lamps, shows numbers on a black label and maps a range of doubles onto a QSlider's
 * whole positions. The meter and the slider clamp incoming numbers but differ on NaN: the meter
 * falls to its minimum, the slider stays where it is. Slider moves by mouse, keyboard or SetValue
 * take one path, through valueChanged to the stored callback.
 */
#include "gripper/window/Widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPolygonF>
#include <QSlider>

#include <algorithm>
#include <cmath>

namespace gripper {

TDXLed::TDXLed(QColor activeColor, QColor inactiveColor, T_Shape shape, QWidget* parent)
    : QWidget(parent), activeColor_(activeColor), inactiveColor_(inactiveColor), shape_(shape)
{
    setFixedSize(sizeHint());
}

void TDXLed::SetValue(bool value)
{
    if (value_ == value)
        return;
    value_ = value;
    update();
}

void TDXLed::SetActiveColor(const QColor& color)
{
    if (activeColor_ == color)
        return;
    activeColor_ = color;
    update();
}

void TDXLed::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(CurrentColor());
    // One pixel in from each edge keeps the outline whole: an 18 by 18 lamp draws in 16 by 16.
    const QRectF area = QRectF(rect()).adjusted(1, 1, -1, -1);
    switch (shape_) {
    case T_Shape::Round:
        painter.drawEllipse(area);
        break;
    case T_Shape::ArrowUp:
        painter.drawPolygon(QPolygonF({QPointF(area.center().x(), area.top()), area.bottomRight(), area.bottomLeft()}));
        break;
    case T_Shape::ArrowDown:
        painter.drawPolygon(QPolygonF({area.topLeft(), area.topRight(), QPointF(area.center().x(), area.bottom())}));
        break;
    case T_Shape::ArrowLeft:
        painter.drawPolygon(QPolygonF({QPointF(area.left(), area.center().y()), area.topRight(), area.bottomRight()}));
        break;
    case T_Shape::ArrowRight:
        painter.drawPolygon(QPolygonF({area.topLeft(), QPointF(area.right(), area.center().y()), area.bottomLeft()}));
        break;
    }
}

TDXPanelMeter::TDXPanelMeter(int digits, int decimals, double minimum, double maximum, QColor color,
                             QWidget* parent)
    : QWidget(parent), digits_(digits), decimals_(decimals), minimum_(minimum), maximum_(maximum),
      label_(new QLabel(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label_);
    label_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label_->setStyleSheet(QStringLiteral("background: black; color: %1; font-family: monospace;").arg(color.name()));
    // Room for the sign, the digits, the point and the decimals.
    label_->setMinimumWidth(label_->fontMetrics().horizontalAdvance(QLatin1Char('0')) * (digits_ + 3));
    // Goes through the clamp, so a meter whose range leaves out 0 starts at the nearer end. The
    // clamp needs minimum_ <= maximum_, which the caller must ensure.
    SetValue(0);
}

void TDXPanelMeter::SetValue(double value)
{
    // A value that is not a number shows as the range's lower end rather than as garbage.
    value_ = std::isnan(value) ? minimum_ : std::clamp(value, minimum_, maximum_);
    label_->setText(Text());
}

QString TDXPanelMeter::Text() const
{
    return QString::number(value_, 'f', decimals_);
}

// A maximum below the minimum collapses the range to one point, and a step of 0 or less becomes 1,
// so the divisions by step_ stay defined.
TDXSlider::TDXSlider(double minimum, double maximum, double step, double value, QWidget* parent)
    : QWidget(parent), minimum_(minimum), maximum_(std::max(minimum, maximum)), step_(step > 0 ? step : 1),
      slider_(new QSlider(Qt::Horizontal, this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(slider_);
    // Rounded, not truncated: 0.3 / 0.1 comes out just under 3 in doubles, and truncation would
    // lose the last position.
    slider_->setRange(0, static_cast<int>(std::llround((maximum_ - minimum_) / step_)));
    slider_->setSingleStep(1);
    SetValue(value);
    connect(slider_, &QSlider::valueChanged, this, [this] {
        if (onChange_)
            onChange_(Value());
    });
}

double TDXSlider::Value() const
{
    // The rounded position count can overshoot the range: 0 to 10 in steps of 4 ends at position
    // 3, and its 12 is cut to 10.
    return std::min(maximum_, minimum_ + slider_->value() * step_);
}

void TDXSlider::SetValue(double value)
{
    if (std::isnan(value))
        return;
    // With 0 to 10 in steps of 0.5, 7.3 gives 14.6, so position 15, read back as 7.5. The callback
    // runs only if the position changes.
    slider_->setValue(static_cast<int>(std::llround((std::clamp(value, minimum_, maximum_) - minimum_) / step_)));
}

QLineEdit* ReadOnlyEdit(QWidget* parent, int width, const QString& text)
{
    auto* edit = new QLineEdit(text, parent);
    edit->setReadOnly(true);
    edit->setFixedWidth(width);
    return edit;
}

void SetText(QLineEdit* edit, const QString& text)
{
    // Setting an equal text would also drop a selection the operator made for copying.
    if (edit->text() != text)
        edit->setText(text);
}

} // namespace gripper
