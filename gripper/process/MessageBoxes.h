#pragma once

// Message boxes of the gripper program. Only the window's thread may show one: the main
// thread shows its own at once, worker threads post theirs, and the main thread shows what
// was posted on its next round. Without a window the texts go to the error channel and to
// standard error.

#include <functional>
#include <string>
#include <vector>

namespace gripper {

// Shows one error box (icon error, button OK) and returns when it is closed.
using T_MessageBoxHandler = std::function<void(const std::string& text)>;

// The window sets its handler; an empty one restores the headless default.
void SetMessageBoxHandler(T_MessageBoxHandler handler);

// Main thread only.
void ShowMessageBox(const std::string& text);

// What a box does where nobody can see it: the text to the error channel and to standard
// error.
void ShowMessageBoxHeadless(const std::string& text);

// Once a stop signal has come nobody is expected at the screen: every box from then on is
// shown headless. False again for a new run (the tests').
void SetMessageBoxesHeadless(bool headless);

// Any thread: queued for the main thread.
void PostMessageBox(const std::string& text);

// Main thread: takes the posted texts, oldest first.
std::vector<std::string> TakePostedMessageBoxes();
// Main thread: shows every posted text.
void ShowPostedMessageBoxes();

} // namespace gripper
