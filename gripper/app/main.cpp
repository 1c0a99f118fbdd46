// Grevon_Gripper: the gripper control program. Until its window exists it runs without
// one: the process start, the application start, then it waits until the CLOSE operation
// or a stop signal (SIGTERM, SIGINT, SIGHUP) ends it, and stops the application.

#include "gripper/base/Utilities.h"
#include "gripper/drives/DriveGlobals.h"
#include "gripper/process/Application.h"
#include "gripper/process/MessageBoxes.h"
#include "gripper/process/ProcessStart.h"

#include <atomic>
#include <csignal>
#include <string>
#include <vector>

namespace {

std::atomic<bool> g_stopSignal{false};
static_assert(std::atomic<bool>::is_always_lock_free); // safe in a signal handler

extern "C" void OnStopSignal(int)
{
    g_stopSignal = true;
}

void CatchStopSignals()
{
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    using namespace gripper;
    CatchStopSignals();
    Init_Gripper_Globals();
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (!Init_Process(args)) {
        Exit_Process();
        return 1;
    }

    Init_Application(); // a failed stage leaves the program running, as the window would
    // The window's timers: posted message boxes are shown here, and a CLOSE operation ends
    // the program within a tick.
    while (!g_stopSignal && !Global_Closing) {
        ShowPostedMessageBoxes();
        Delay(0.1f);
    }
    Delay(0.2f);
    Exit_Application();
    ShowPostedMessageBoxes();
    Exit_Process();
    return 0;
}
