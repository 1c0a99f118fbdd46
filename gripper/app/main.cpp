// Grevon_Gripper: the gripper control program. The process start, then its window: creating
// it starts the application, its timers do the program's periodic work, and closing it
// stops the application. The CLOSE operation closes it without a question; so does a stop
// signal (SIGTERM, SIGINT, SIGHUP), the system's or the operator's end of the program.

#include "gripper/drives/DriveGlobals.h"
#include "gripper/process/BackgroundDuties.h"
#include "gripper/process/MessageBoxes.h"
#include "gripper/process/ProcessStart.h"
#include "gripper/window/MainForm.h"
#include "gripper/window/WindowDialogs.h"

#include <QApplication>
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
    // Before the process start, so that its error boxes can show.
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false); // the end is ours: after the application stop
    T_QtWindowDialogs startDialogs(nullptr);
    SetMessageBoxHandler([&startDialogs](const std::string& text) { startDialogs.ShowError(QString::fromStdString(text)); });

    Init_Gripper_Globals();
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (!Init_Process(args)) {
        SetMessageBoxHandler({});
        Exit_Process();
        return 1;
    }

    T_BackgroundDuties duties;
    int result = 0;
    {
        TForm_Main form(duties);
        form.SetFinishedHandler([&app] { app.quit(); });
        form.FormCreate();
        form.show();
        QTimer stopSignalPoll;
        QObject::connect(&stopSignalPoll, &QTimer::timeout, [&form] {
            if (g_stopSignal.exchange(false))
                form.CloseWithoutQuestion();
        });
        stopSignalPoll.start(kStopSignalPollMs);
        result = app.exec();
        stopSignalPoll.stop();
        form.FormClose(); // when the loop ended otherwise (a session's end)
    }
    SetMessageBoxHandler({});
    Exit_Process();
    return result;
}
