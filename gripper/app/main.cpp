// Grevon_Gripper: the gripper control program. Until its window exists it runs without
// one: the process start, the application start, then the background duties on their
// timers (reports into lists and protocol files, measurements, the parameter save, the
// alive marker) until the CLOSE operation or a stop signal (SIGTERM, SIGINT, SIGHUP) ends
// it; then the shutdown line and the last protocol files, and the application stop.

#include "gripper/base/Utilities.h"
#include "gripper/drives/DriveGlobals.h"
#include "gripper/process/Application.h"
#include "gripper/process/BackgroundDuties.h"
#include "gripper/process/MessageBoxes.h"
#include "gripper/process/ProcessStart.h"

#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <string>
#include <vector>

namespace {

std::atomic<bool> g_stopSignal{false};
static_assert(std::atomic<bool>::is_always_lock_free); // safe in a signal handler

// How often the event loop looks for a stop signal.
constexpr int kStopSignalPollMs = 50;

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

    QCoreApplication app(argc, argv);
    Init_Application(); // a failed stage leaves the program running, as the window would
    T_BackgroundDuties duties;
    duties.Begin();
    // The CLOSE operation ends the program within a request tick; a stop signal is the
    // operator's or the system's end, which nobody is asked about without a window.
    duties.SetCloseHandler([&app] { app.quit(); });
    QTimer stopSignalPoll;
    QObject::connect(&stopSignalPoll, &QTimer::timeout, [&app] {
        if (g_stopSignal)
            app.quit();
    });
    stopSignalPoll.start(kStopSignalPollMs);
    duties.StartTimers();
    app.exec();

    stopSignalPoll.stop();
    duties.StopTimers();
    // The threads first: an operation still running (a calibration) ends during their stop
    // and may ask for its parameters to be saved, which the shutdown then serves.
    Delay(0.2f);
    (void)Exit_Application_Threads(); // a thread that did not end cleanly reported it itself
    duties.Shutdown(Global_Closing);
    Exit_Application();
    ShowPostedMessageBoxes();
    duties.FinalDrain();
    Exit_Process();
    return 0;
}
