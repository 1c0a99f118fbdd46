#pragma once

namespace platform {

// Offscreen (a service started without a display, a run on the offscreen or minimal
// platform) nobody sees a window: a modal box there would wait for a click that never comes.
// Needs the application object.
bool NobodySeesTheScreen();

} // namespace platform
