/*
 * Judges by Qt's platform name whether windows are displayed.
 */
#include "platform/screen/Screen.h"

#include <QGuiApplication>

namespace platform {

bool NobodySeesTheScreen()
{
    const QString platform = QGuiApplication::platformName();
    // Whole names must match: "minimalegl" gives false.
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

} // namespace platform
