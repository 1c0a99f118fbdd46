// Grevon_Gripper: the gripper control program. The process start, then its window: creating
// it starts the application, its timers do the program's periodic work, and closing it
// stops the application. The CLOSE operation closes it without a question; so does a stop
// signal (SIGTERM, SIGINT, SIGHUP), the system's or the operator's end of the program, at
// any moment: a box or dialog open then closes as its Escape would.

#include "gripper/drives/DriveGlobals.h"
#include "gripper/process/BackgroundDuties.h"
#include "gripper/process/MessageBoxes.h"
#include "gripper/process/ProcessStart.h"
#include "gripper/window/MainForm.h"
#include "gripper/window/WindowDialogs.h"
#include "platform/signals/StopSignals.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    using namespace gripper;
    // Answered before the application is made, so on a machine without a display too.
    if (HelpAsked(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc))) {
        std::fputs(CommandLineHelp().c_str(), stdout);
        return 0;
    }
    // Before the process start, so that its error boxes can show.
    QApplication app(argc, argv);
    // Qt has taken its own options (-platform ...): what is left is the program's. A mistyped
    // one is refused before anything is made (mailboxes, folders, settings).
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (const auto unknown = UnknownArgument(args)) {
        std::fputs(("unknown argument: " + *unknown + "\n" + CommandLineHelp()).c_str(), stderr);
        return 2;
    }
    QApplication::setQuitOnLastWindowClosed(false); // the end is ours: after the application stop
    T_QtWindowDialogs startDialogs(nullptr);
    SetMessageBoxHandler([&startDialogs](const std::string& text) { startDialogs.ShowError(QString::fromStdString(text)); });
    // A stop signal during the process start closes its boxes and is kept for the window.
    bool stopAsked = false;
    platform::OnStopSignals([&stopAsked] {
        stopAsked = true;
        EndDialogsOnStop();
    });

    Init_Gripper_Globals();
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
        // A stop signal closes the open boxes, then the window as the CLOSE operation does,
        // with no question.
        platform::OnStopSignals([&form] {
            EndDialogsOnStop();
            form.CloseWithoutQuestion();
        });
        if (stopAsked)
            QTimer::singleShot(0, &form, [&form] { form.CloseWithoutQuestion(); });
        result = app.exec();
        platform::OnStopSignals({});
        form.FormClose(); // when the loop ended otherwise (a session's end)
    }
    SetMessageBoxHandler({});
    Exit_Process();
    return result;
}
