// The window's own controls and the state table of its status strip.

#include "gripper/window/StateDisplay.h"
#include "gripper/window/Widgets.h"

#include <QImage>
#include <QSlider>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace widgets_test {

using namespace gripper;

TEST(StateDisplayTest, EachStateHasItsColourNameAndStepText)
{
    struct Case {
        int state;
        int step;
        QColor color;
        QString name;
        QString stepText;
    };
    const QColor purple(Qt::darkMagenta);
    // The faces stand in for the step in states -2, -1 and 0 only, so the step 5 given there must
    // not show up. From state 1 on the step is printed as it is, even 0 or -7. States outside -2
    // to 7 fall back to white and the bare number, and still print their step: -3 with step 1
    // gives "-3" and "1".
    const Case cases[] = {
        {-2, 5, Qt::red, "ERROR  (-2)", ":-("},        {-1, 5, Qt::darkGray, "INIT  (-1)", ":-|"},
        {0, 5, Qt::darkGreen, "IDLE  (0)", ":-)"},     {1, 12, Qt::yellow, "REF  (1)", "12"},
        {2, 3, Qt::blue, "GET  (2)", "3"},             {3, 0, purple, "PUTA  (3)", "0"},
        {4, -7, purple, "PUTS  (4)", "-7"},            {5, 1, Qt::green, "EMPTY  (5)", "1"},
        {6, 2, Qt::cyan, "TEST_GET  (6)", "2"},        {7, 4, Qt::magenta, "TEST_PUTS  (7)", "4"},
        {8, 9, Qt::white, "8", "9"},                   {1234, 0, Qt::white, "1234", "0"},
        {-3, 1, Qt::white, "-3", "1"},
    };
    for (const Case& c : cases) {
        const T_StateDisplay shown = StateDisplay(c.state, c.step);
        EXPECT_EQ(shown.Color, c.color) << c.state;
        EXPECT_EQ(shown.Name, c.name) << c.state;
        EXPECT_EQ(shown.Step, c.stepText) << c.state;
    }
}

TEST(WidgetsTest, ALedPaintsTheColourOfItsValueInItsShape)
{
    struct Case {
        TDXLed::T_Shape shape;
        QPoint inside;  // a point the shape covers
        QPoint outside; // a corner it leaves
    };
    const Case cases[] = {
        {TDXLed::T_Shape::Round, {9, 9}, {1, 1}},
        {TDXLed::T_Shape::ArrowUp, {9, 14}, {2, 2}},
        {TDXLed::T_Shape::ArrowDown, {9, 4}, {2, 15}},
    };
    for (const Case& c : cases) {
        TDXLed led(Qt::cyan, Qt::red, c.shape);
        // Ends on false again, so a colour that stays on after the value has dropped is caught
        // too.
        for (const bool value : {false, true, false}) {
            led.SetValue(value);
            EXPECT_EQ(led.CurrentColor(), value ? QColor(Qt::cyan) : QColor(Qt::red));
            QImage image(led.size(), QImage::Format_ARGB32);
            image.fill(Qt::transparent);
            // DrawChildren without DrawWindowBackground keeps Qt from filling the widget's
            // rectangle first. Pixels the shape leaves out therefore keep the transparent fill,
            // which the alpha check at the outside point relies on.
            led.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            EXPECT_EQ(image.pixelColor(c.inside), led.CurrentColor()) << static_cast<int>(c.shape);
            EXPECT_EQ(image.pixelColor(c.outside).alpha(), 0) << static_cast<int>(c.shape);
        }
    }
    TDXLed state(Qt::white, Qt::darkGray);
    state.SetValue(true);
    // The colour changes while the value is already true, and has to take effect without another
    // SetValue.
    state.SetActiveColor(Qt::blue);
    EXPECT_EQ(state.CurrentColor(), QColor(Qt::blue));
}

TEST(WidgetsTest, APanelMeterShowsItsDecimalsWithinItsRange)
{
    struct Case {
        double value;
        double held;
        QString text;
    };
    // Only the text is rounded: 12.3456 is held in full and shown as 12.346. Values past a limit
    // are held at that limit, and NaN, which compares false with both limits, is expected at the
    // lower one.
    const Case cases[] = {
        {12.3456, 12.3456, "12.346"},
        {-0.5, -0.5, "-0.500"},
        {1500, 999, "999.000"},
        {-2000, -999, "-999.000"},
        {std::numeric_limits<double>::quiet_NaN(), -999, "-999.000"},
    };
    TDXPanelMeter meter(5, 3, -999, 999, Qt::cyan);
    for (const Case& c : cases) {
        meter.SetValue(c.value);
        EXPECT_EQ(meter.Value(), c.held) << c.value;
        EXPECT_EQ(meter.Text(), c.text) << c.value;
    }
}

TEST(WidgetsTest, ASliderHoldsStepsOfItsRange)
{
    struct Case {
        double minimum, maximum, step, set, held;
    };
    // Steps count from the minimum, and the nearest one wins. For 1.3 in -5 to 5 by 0.5, 6.3 / 0.5
    // = 12.6 rounds to 13 steps, which is 1.5. For 1.26 from 0.1 by 0.1, 11.6 rounds to 12 steps,
    // which is 1.3.
    const Case cases[] = {
        {0, 100, 1, 42, 42},        {0, 100, 1, 42.4, 42},   {0, 100, 1, 150, 100},
        {0, 100, 1, -3, 0},         {-5, 5, 0.5, 1.3, 1.5},  {-5, 5, 0.5, -1.2, -1.0},
        {0.1, 2.0, 0.1, 1.26, 1.3},
    };
    for (const Case& c : cases) {
        TDXSlider slider(c.minimum, c.maximum, c.step, c.minimum);
        // NaN is near no number, so a callback that never comes fails the check below.
        double told = std::numeric_limits<double>::quiet_NaN();
        slider.SetOnChange([&told](double v) { told = v; });
        slider.SetValue(c.set);
        EXPECT_NEAR(slider.Value(), c.held, 1e-9) << c.set;
        // The slider starts at its minimum, so the row that sets -3 and ends at 0 changes nothing
        // and no callback is demanded.
        if (c.held != c.minimum) {
            EXPECT_NEAR(told, c.held, 1e-9) << c.set;
        }
    }

    // The operator's step moves by one step.
    TDXSlider slider(-5, 5, 0.5, 0);
    slider.Control()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_DOUBLE_EQ(slider.Value(), 0.5);
}

} // namespace widgets_test
