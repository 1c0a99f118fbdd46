#pragma once

#include <functional>

namespace platform {

// Runs `onStop` in the Qt event loop each time SIGTERM, SIGINT or SIGHUP arrives, so that a
// program asked to stop (by a service manager, a terminal or its parent) ends through its own
// shutdown. The handler only writes a byte to a socket pair, which the event loop watches: no
// timer polls for the signal, so a program at rest is not woken for it. Needs the application
// object; a later call replaces the action, an empty one makes signals do nothing. False when
// the socket pair cannot be made.
bool OnStopSignals(std::function<void()> onStop);

} // namespace platform
