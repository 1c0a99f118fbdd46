#include "gripper/window/StateDisplay.h"

namespace gripper {

T_StateDisplay StateDisplay(std::int32_t state, std::int32_t step)
{
    struct T_Known {
        std::int32_t State;
        Qt::GlobalColor Color;
        const char* Name;
        const char* Face; // shown in place of the step; nullptr: the step
    };
    // The classic sixteen colours: green, grey and purple are the half-bright ones (Qt's
    // dark green, dark grey and dark magenta), lime, aqua and fuchsia the full ones.
    static const T_Known known[] = {
        {-2, Qt::red, "ERROR", ":-("},    {-1, Qt::darkGray, "INIT", ":-|"},
        {0, Qt::darkGreen, "IDLE", ":-)"}, {1, Qt::yellow, "REF", nullptr},
        {2, Qt::blue, "GET", nullptr},     {3, Qt::darkMagenta, "PUTA", nullptr},
        {4, Qt::darkMagenta, "PUTS", nullptr}, {5, Qt::green, "EMPTY", nullptr},
        {6, Qt::cyan, "TEST_GET", nullptr}, {7, Qt::magenta, "TEST_PUTS", nullptr},
    };
    const QString stateText = QString::number(state);
    for (const T_Known& k : known)
        if (k.State == state)
            return {QColor(k.Color), QStringLiteral("%1  (%2)").arg(QLatin1String(k.Name), stateText),
                    k.Face ? QString::fromLatin1(k.Face) : QString::number(step)};
    return {QColor(Qt::white), stateText, QString::number(step)};
}

} // namespace gripper
