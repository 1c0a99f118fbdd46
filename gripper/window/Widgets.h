#pragma once

// The window's own display controls: a LED, a panel meter and a slider over a range of
// doubles with a step.

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QSlider;

namespace gripper {

// A lamp with a Boolean value: lit it shows its active colour, dark its inactive one. Round,
// or an arrow pointing up or down (the mailbox lamps: messages going in or coming out) or
// left or right (the limit switches at either end of an axis).
class TDXLed : public QWidget {
public:
    enum class T_Shape { Round, ArrowUp, ArrowDown, ArrowLeft, ArrowRight };

    explicit TDXLed(QColor activeColor = Qt::green, QColor inactiveColor = Qt::darkGray,
                    T_Shape shape = T_Shape::Round, QWidget* parent = nullptr);

    bool Value() const { return value_; }
    void SetValue(bool value);
    QColor ActiveColor() const { return activeColor_; }
    void SetActiveColor(const QColor& color);
    QColor InactiveColor() const { return inactiveColor_; }
    T_Shape Shape() const { return shape_; }
    // The colour shown now.
    QColor CurrentColor() const { return value_ ? activeColor_ : inactiveColor_; }

    QSize sizeHint() const override { return {18, 18}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool value_ = false;
    QColor activeColor_;
    QColor inactiveColor_;
    T_Shape shape_;
};

// A numeric display: a value shown with a fixed number of decimals, held inside its range.
class TDXPanelMeter : public QWidget {
public:
    TDXPanelMeter(int digits, int decimals, double minimum, double maximum, QColor color,
                  QWidget* parent = nullptr);

    double Value() const { return value_; }
    void SetValue(double value);
    QString Text() const;

private:
    int digits_;
    int decimals_;
    double minimum_;
    double maximum_;
    double value_ = 0;
    QLabel* label_;
};

// A slider over [minimum, maximum] in steps of `step` from the minimum; a value between
// steps goes to the nearest step, one outside the range to its end.
class TDXSlider : public QWidget {
public:
    TDXSlider(double minimum, double maximum, double step, double value, QWidget* parent = nullptr);

    double Value() const;
    void SetValue(double value);
    double Minimum() const { return minimum_; }
    double Maximum() const { return maximum_; }
    double Step() const { return step_; }
    // The underlying control (one position per step), for keyboard and mouse.
    QSlider* Control() const { return slider_; }
    // Called with the new value on every change, by the program or the operator.
    void SetOnChange(std::function<void(double)> onChange) { onChange_ = std::move(onChange); }

private:
    double minimum_;
    double maximum_;
    double step_;
    QSlider* slider_;
    std::function<void(double)> onChange_;
};

// A read-only edit of a fixed width, showing text.
QLineEdit* ReadOnlyEdit(QWidget* parent, int width, const QString& text = QString());
// Sets an edit's text only when it changes, so that a display tick repaints nothing else.
void SetText(QLineEdit* edit, const QString& text);

} // namespace gripper
