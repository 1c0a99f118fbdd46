#pragma once

// How the status strip shows the task's state and step: the state LED's colour, the name
// field and the step field.

#include <QColor>
#include <QString>

#include <cstdint>

namespace gripper {

struct T_StateDisplay {
    QColor Color;
    QString Name;
    QString Step;
};

T_StateDisplay StateDisplay(std::int32_t state, std::int32_t step);

} // namespace gripper
