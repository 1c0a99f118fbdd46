#pragma once

// What the window's tests share: dialogs answered by the test, and a fixture with the
// window on its background duties, optionally over the whole application on the simulated
// drives.

#include "tests/gripper/process/ProcessTestSupport.h"

#include "gripper/base/GlobalState.h"
#include "gripper/process/BackgroundDuties.h"
#include "gripper/task/TaskGlobals.h"
#include "gripper/window/MainForm.h"
#include "platform/tml/SimulatedDrives.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Answers the window's questions as the test says, and notes what was asked.
class ScriptedDialogs : public gripper::T_WindowDialogs {
public:
    bool AskYesNo(const QString& text) override
    {
        questions.push_back(text);
        if (whileAsking)
            whileAsking();
        return answerYes;
    }
    void ShowError(const QString& text) override { errors.push_back(text); }
    std::optional<QString> SaveFileName(const QString& title, const QString& folder, const QString& name,
                                        const QString& filter, const QString&) override
    {
        saveDialogs.push_back({title, folder, name, filter});
        return saveAs;
    }
    std::optional<QString> OpenFileName(const QString& title, const QString& folder, const QString& filter,
                                        const QString&) override
    {
        openDialogs.push_back({title, folder, QString(), filter});
        return openFile;
    }

    bool answerYes = false;
    std::function<void()> whileAsking; // what the timers do while the question is open
    std::optional<QString> saveAs;
    std::optional<QString> openFile;
    std::vector<QString> questions;
    std::vector<QString> errors;
    std::vector<std::array<QString, 4>> saveDialogs; // title, folder, proposed name, filter
    std::vector<std::array<QString, 4>> openDialogs; // title, folder, -, filter
};

// The window offscreen on its duties, ticks called directly, the local time virtual.
class WindowTest : public ProcessTest {
protected:
    void SetUp() override
    {
        ProcessTest::SetUp();
        gripper::ForceDataFolders(base);
        gripper::GSM.Zero();
        window = std::make_unique<gripper::TForm_Main>(duties, &dialogs);
    }
    void TearDown() override
    {
        window.reset();
        gripper::GSM.Zero();
        gripper::Global_MinimizeRequest = false;
        gripper::Global_RestoreRequest = false;
        gripper::Global_Closing = false;
        gripper::Global_WorkingMode = 0;
        ProcessTest::TearDown();
    }

    // 10:17 local: no hourly rotation empties the lists during a test.
    double now = 46090.0 + 10.0 / 24 + 17.0 / 1440;
    gripper::T_BackgroundDuties duties{[this] { return now; }};
    ScriptedDialogs dialogs;
    // Made after the fixture's own message box handler, so that the window's replaces it.
    std::unique_ptr<gripper::TForm_Main> window;
};

// The window over the whole application (task, drive communication and interface threads)
// on the simulated drives, the gripper's clock virtual. FormCreate starts it; the test
// calls the ticks itself (the timers stay off).
class WindowApplicationTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        gripper::SetGripperClock(&clock);
        drives = std::make_unique<platform::tml::SimulatedDrives>(clock);
    }
    void TearDown() override
    {
        if (window)
            window->FormClose();
        window.reset();
        gripper::Exit_Application();
        drives.reset();
        gripper::SetGripperClock(nullptr);
        WindowTest::TearDown();
    }
    // Starts the application and waits until the task is IDLE; the timers stay off.
    bool StartApplication()
    {
        window->FormCreate();
        window->StopTimers();
        return WaitUntil([] { return gripper::GSM.State.load() == gripper::GripperOp::IDLE; },
                         std::chrono::seconds(30));
    }

    platform::VirtualClock clock{1000000};
    std::unique_ptr<platform::tml::SimulatedDrives> drives;
};
