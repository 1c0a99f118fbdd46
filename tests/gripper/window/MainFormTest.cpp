// The main window offscreen on its background duties: the status strip, the tabs while the
// station holds the gripper, and the reports drained into its lists. Ticks are called
// directly, on a virtual local clock.

#include "tests/gripper/window/WindowTestSupport.h"

#include "gripper/base/GlobalState.h"
#include "gripper/files/GripperCounter.h"
#include "gripper/process/BackgroundDuties.h"
#include "gripper/task/TaskGlobals.h"
#include "gripper/window/MainForm.h"
#include "gripper/window/ReportListModel.h"
#include "gripper/window/WindowDialogs.h"
#include "gripper/process/MessageBoxes.h"
#include "platform/signals/StopSignals.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QListView>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <functional>

namespace main_form_test {

using namespace gripper;

namespace {

std::vector<std::string> Shown(const QListView* list)
{
    std::vector<std::string> lines;
    const QAbstractItemModel* model = list->model();
    for (int row = 0; row < model->rowCount(); ++row)
        lines.push_back(model->index(row, 0).data().toString().toStdString());
    return ReportTexts(lines);
}

int Selected(const QListView* list)
{
    return list->currentIndex().isValid() ? list->currentIndex().row() : -1;
}

} // namespace

using MainFormTest = WindowTest;

TEST_F(MainFormTest, TheFrameHasItsCaptionFixedSizeAndTabs)
{
    EXPECT_EQ(window->windowTitle(), QString::fromLatin1("Gripper-Ctrl  Ver 1.367  2010-05-21 0140"));
    EXPECT_EQ(window->centralWidget()->size(), QSize(TForm_Main::ClientWidth, TForm_Main::ClientHeight));
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_EQ(window->PageControl_Main->currentWidget(), window->TabSheet_History);
    EXPECT_TRUE(window->CheckBox_AutoScroll_Trace->isChecked());
    EXPECT_TRUE(window->CheckBox_AutoScroll_Error->isChecked());
    // Every page fits the page area, and the bottom strip stays inside the client area.
    window->show();
    for (int tab = 0; tab < window->PageControl_Main->count(); ++tab) {
        window->PageControl_Main->setCurrentIndex(tab);
        const QWidget* page = window->PageControl_Main->widget(tab);
        EXPECT_LE(page->minimumSizeHint().height(), page->height()) << window->PageControl_Main->tabText(tab).toStdString();
        EXPECT_LE(page->minimumSizeHint().width(), page->width()) << window->PageControl_Main->tabText(tab).toStdString();
    }
    const QWidget* meter = window->DXPanelMeter_Current[0];
    EXPECT_LE(meter->mapTo(window->centralWidget(), QPoint(0, meter->height())).y(), TForm_Main::ClientHeight);
    window->PageControl_Main->setCurrentWidget(window->TabSheet_History);
    QStringList tabs;
    for (int tab = 0; tab < window->PageControl_Main->count(); ++tab)
        tabs << window->PageControl_Main->tabText(tab);
    EXPECT_EQ(tabs.join(QLatin1Char(',')).toStdString(), "History,Manual Control,Software Test,Application Test,"
                                                          "Permanent Test,Statistics,Service,Achssystem_SIM");
}

TEST_F(MainFormTest, TheDisplayTickShowsTheGlobalState)
{
    GSM.State = 8;
    GSM.Step = 3;
    GSM.CommOK = 1;
    GSM.COMM_CycleCount = 5'000'000'000;
    T_ApplValues values;
    values.Pos = {1.5f, -2.25f, 3, 4, 5};
    values.Cur = {0.5f, 0, 0, 0, -1.25f};
    Global_ApplValues.Set(values);
    window->Timer_AutoTimer();
    EXPECT_EQ(window->Edit_GripperStateName->text(), QString::fromLatin1("8"));
    EXPECT_EQ(window->Edit_GripperStateStep->text(), QString::fromLatin1("3"));
    EXPECT_EQ(window->DXLed_GripperState->CurrentColor(), QColor(Qt::white));
    EXPECT_TRUE(window->DXLed_Comm_Connection->Value());
    EXPECT_EQ(window->Edit_Global_COMM_CycleCount->text(), QString::fromLatin1("5000000000"));
    EXPECT_DOUBLE_EQ(window->DXPanelMeter_Position[1]->Value(), -2.25);
    EXPECT_DOUBLE_EQ(window->DXPanelMeter_Current[4]->Value(), -1.25);

    // The counters are shown while their tab is.
    const T_GripperOp_Counter counters = GripperOp_Counter;
    GripperOp_Counter.GripperOp_IDENTIFY_P = 17;
    window->Timer_AutoTimer();
    EXPECT_EQ(window->Edit_Statistics[17]->text(), QString());
    window->PageControl_Main->setCurrentWidget(window->TabSheet_Statistics);
    window->Timer_AutoTimer();
    EXPECT_EQ(window->Edit_Statistics[17]->text(), QString::fromLatin1("17"));
    GripperOp_Counter = counters;

    GSM.State = -1;
    GSM.CommOK = 0;
    window->Timer_AutoTimer();
    EXPECT_EQ(window->Edit_GripperStateName->text(), QString::fromLatin1("INIT  (-1)"));
    EXPECT_EQ(window->Edit_GripperStateStep->text(), QString::fromLatin1(":-|"));
    EXPECT_EQ(window->DXLed_GripperState->CurrentColor(), QColor(Qt::darkGray));
    EXPECT_FALSE(window->DXLed_Comm_Connection->Value());
}

TEST_F(MainFormTest, WhileAcquiredOnlyTheHistoryStaysAndTheRequestsMinimiseAndRestore)
{
    window->show();
    window->TabSheet_Service->RadioGroup_OperationItems[2]->setChecked(true);
    window->TabSheet_Service->RadioGroup_OperationClick();
    ASSERT_EQ(Global_WorkingMode, 2);
    GSM.Acquired = 1;
    Global_MinimizeRequest = true;
    window->Timer_AutoTimer();
    // The station works in the normal mode, and the technician cannot change it meanwhile.
    EXPECT_EQ(Global_WorkingMode, 0);
    EXPECT_TRUE(window->TabSheet_Service->RadioGroup_OperationItems[0]->isChecked());
    EXPECT_TRUE(window->TabSheet_Service->RadioGroup_Operation->isHidden());
    EXPECT_FALSE(Global_MinimizeRequest);
    EXPECT_TRUE(window->isMinimized());
    for (int tab = 0; tab < window->PageControl_Main->count(); ++tab)
        EXPECT_EQ(window->PageControl_Main->isTabVisible(tab), window->PageControl_Main->widget(tab) == window->TabSheet_History)
            << window->PageControl_Main->tabText(tab).toStdString();

    // Minimised, the ticks draw nothing (nobody sees the offscreen platform's windows, nor a
    // window a window manager took off the screen); the restore shows the state and the lines
    // at once.
    GSM.COMM_CycleCount = 4242;
    GlobalTrace("trace while minimised");
    window->Timer_AutoTimer();
    window->Timer_TraceErrorTimer();
    EXPECT_NE(window->Edit_Global_COMM_CycleCount->text(), QString::fromLatin1("4242"));
    EXPECT_EQ(Shown(window->ListBox_Trace), std::vector<std::string>{});

    GSM.Acquired = 0;
    Global_RestoreRequest = true;
    window->Timer_AutoTimer();
    EXPECT_FALSE(Global_RestoreRequest);
    EXPECT_FALSE(window->isMinimized());
    EXPECT_EQ(window->Edit_Global_COMM_CycleCount->text(), QString::fromLatin1("4242"));
    EXPECT_EQ(Shown(window->ListBox_Trace), std::vector<std::string>{"trace while minimised"});
    for (int tab = 0; tab < window->PageControl_Main->count(); ++tab)
        EXPECT_TRUE(window->PageControl_Main->isTabVisible(tab));
    EXPECT_FALSE(window->TabSheet_Service->RadioGroup_Operation->isHidden());

    // The minimise test: the minimise now, the restore 3 s later, once.
    window->Button_MinimizeClick();
    EXPECT_TRUE(Global_MinimizeRequest);
    EXPECT_EQ(window->Timer_TestMaximize.interval(), 3000);
    EXPECT_TRUE(window->Timer_TestMaximize.isActive());
    window->Timer_AutoTimer();
    EXPECT_TRUE(window->isMinimized());
    window->Timer_TestMaximizeTimer();
    EXPECT_FALSE(window->Timer_TestMaximize.isActive());
    window->Timer_AutoTimer();
    EXPECT_FALSE(window->isMinimized());
}

// On a display without a window manager a minimise leaves the window where it was: it goes on
// showing the state and the new lines instead of standing frozen on what it showed at the
// station's acquire.
TEST_F(MainFormTest, AMinimiseTheDisplayDoesNotHonourLeavesTheWindowDrawing)
{
    window->show();
    // A display without a window manager: the window stays on the screen.
    window->OnScreen = [] { return true; };
    GSM.Acquired = 1;
    Global_MinimizeRequest = true;
    window->Timer_AutoTimer();
    ASSERT_TRUE(window->isMinimized());

    GSM.COMM_CycleCount = 4343;
    GlobalTrace("trace while minimised in name only");
    window->Timer_AutoTimer();
    window->Timer_TraceErrorTimer();
    EXPECT_EQ(window->Edit_Global_COMM_CycleCount->text(), QString::fromLatin1("4343"));
    EXPECT_EQ(Shown(window->ListBox_Trace), std::vector<std::string>{"trace while minimised in name only"});
    GSM.Acquired = 0;
}

TEST_F(MainFormTest, ReportsGoIntoTheirListsAndTheLastNewLineIsSelectedWhileShowNewMessagesIsTicked)
{
    GlobalError("error one");
    GlobalTrace("trace one");
    GlobalTrace("trace two");
    window->Timer_TraceErrorTimer();
    EXPECT_EQ(Shown(window->ListBox_Trace), (std::vector<std::string>{"trace one", "trace two"}));
    EXPECT_EQ(Shown(window->ListBox_Error), std::vector<std::string>{"error one"});
    EXPECT_EQ(Selected(window->ListBox_Trace), 1);
    EXPECT_EQ(Selected(window->ListBox_Error), 0);

    // Unticked, the operator's selection stays where it is while lines come.
    window->CheckBox_AutoScroll_Trace->setChecked(false);
    window->ListBox_Trace->setCurrentIndex(window->ListBox_Trace->model()->index(0, 0));
    GlobalTrace("trace three");
    GlobalError("error two");
    window->Timer_TraceErrorTimer();
    EXPECT_EQ(Shown(window->ListBox_Trace), (std::vector<std::string>{"trace one", "trace two", "trace three"}));
    EXPECT_EQ(Selected(window->ListBox_Trace), 0);
    EXPECT_EQ(Selected(window->ListBox_Error), 1);

    // A tick without reports moves nothing; DEL empties one list only.
    window->ListBox_Error->setCurrentIndex(window->ListBox_Error->model()->index(0, 0));
    window->Timer_TraceErrorTimer();
    EXPECT_EQ(Selected(window->ListBox_Error), 0);
    window->Button_Trace_ClearClick();
    EXPECT_TRUE(Shown(window->ListBox_Trace).empty());
    EXPECT_TRUE(duties.TraceList().Lines().empty());
    EXPECT_EQ(Shown(window->ListBox_Error).size(), 2u);
    GlobalTrace("trace four");
    window->Timer_TraceErrorTimer();
    EXPECT_EQ(Shown(window->ListBox_Trace), std::vector<std::string>{"trace four"});
}

TEST_F(MainFormTest, AnHourlyRotationEmptiesTheShownListsWithTheDuties)
{
    GlobalTrace("before the hour");
    window->Timer_TraceErrorTimer();
    ASSERT_EQ(Shown(window->ListBox_Trace).size(), 1u);
    now = 46090.0 + 11.0 / 24 + 1.0 / 86400; // 11:00:01
    GlobalTrace("at the hour");
    window->Timer_TraceErrorTimer();
    EXPECT_TRUE(Shown(window->ListBox_Trace).empty());
    EXPECT_EQ(window->ListBox_Trace->model()->rowCount(), 0);
    now += 2.0 / 86400;
    GlobalTrace("after the hour");
    window->Timer_TraceErrorTimer();
    EXPECT_EQ(Shown(window->ListBox_Trace), std::vector<std::string>{"after the hour"});
}

// A full list lets its oldest lines go; the view drops their rows, so the rows stay the
// list's lines and a selected line keeps its selection while it is kept.
TEST_F(MainFormTest, AFullListsViewDropsTheOldestRowsAndKeepsTheSelectionOnItsLine)
{
    T_ReportList list(3);
    T_ReportListModel model(list);
    QListView view;
    view.setModel(&model);
    list.Append({"a", "b"});
    EXPECT_TRUE(model.Refresh());
    view.setCurrentIndex(model.index(1));

    list.Append({"c", "d"});
    EXPECT_TRUE(model.Refresh());
    EXPECT_EQ(Shown(&view), (std::vector<std::string>{"b", "c", "d"}));
    EXPECT_EQ(Selected(&view), 0);

    list.Append({"e"});
    EXPECT_TRUE(model.Refresh());
    EXPECT_EQ(Shown(&view), (std::vector<std::string>{"c", "d", "e"}));
    EXPECT_EQ(Selected(&view), 0) << "a selected line let go hands its selection to the oldest kept";

    // More lines in one tick than the list keeps.
    view.setCurrentIndex(model.index(2));
    list.Append({"f", "g", "h", "i"});
    EXPECT_TRUE(model.Refresh());
    EXPECT_EQ(Shown(&view), (std::vector<std::string>{"g", "h", "i"}));
    EXPECT_EQ(Selected(&view), -1);
    EXPECT_FALSE(model.Refresh());
}

TEST_F(MainFormTest, EachTickKeepsItsTimerOffWhileItRunsAndOnAfterIt)
{
    window->StartTimers();
    window->Timer_AutoTimer();
    window->Timer_TraceErrorTimer();
    window->Timer_MeasurementTimer();
    EXPECT_TRUE(window->Timer_Auto.isActive());
    EXPECT_TRUE(window->Timer_TraceError.isActive());
    EXPECT_TRUE(window->Timer_Measurement.isActive());
    window->StopTimers();
    // Called directly with the timers off, a tick leaves them off.
    window->Timer_AutoTimer();
    window->Timer_TraceErrorTimer();
    EXPECT_FALSE(window->Timer_Auto.isActive());
    EXPECT_FALSE(window->Timer_TraceError.isActive());
}

TEST_F(MainFormTest, TheSplitTakesThreePositions)
{
    struct Step {
        void (TForm_Main::*click)();
        int shift;
        bool widenTraceShown;
        bool widenErrorShown;
    };
    const Step steps[] = {
        {&TForm_Main::Button_TraceClick, 1, false, true},
        {&TForm_Main::Button_ErrorClick, 0, true, true},
        {&TForm_Main::Button_ErrorClick, -1, true, false},
        {&TForm_Main::Button_TraceClick, 0, true, true},
    };
    for (const Step& step : steps) {
        (window.get()->*step.click)();
        EXPECT_EQ(window->SplitShift, step.shift);
        EXPECT_EQ(window->Panel_Trace->width(), TForm_Main::HistoryPanelWidth + 200 * step.shift);
        EXPECT_EQ(window->Panel_Error->width(), TForm_Main::HistoryPanelWidth - 200 * step.shift);
        EXPECT_EQ(!window->Button_Trace->isHidden(), step.widenTraceShown) << step.shift;
        EXPECT_EQ(!window->Button_Error->isHidden(), step.widenErrorShown) << step.shift;
    }
}

TEST_F(MainFormTest, ADoubleClickOnAnErrorShowsTheTraceOfItsTime)
{
    duties.TraceList().Append({"09.03.26 10:17:01,000 : a", "09.03.26 10:17:04,000 : b", "no stamp",
                               "09.03.26 10:17:06,000 : c", "09.03.26 10:17:09,000 : d"});
    duties.ErrorList().Append({"09.03.26 10:17:05,500 : between b and c", "09.03.26 10:16:00,000 : before all",
                               "09.03.26 10:18:00,000 : after all", "not a stamped line"});
    window->Timer_TraceErrorTimer();
    struct Case {
        int errorRow;
        int selectedTrace; // -1: no selection
        bool untick;
    };
    // The line before the first at or after the error's time: here the unstamped line before c.
    const Case cases[] = {{0, 2, true}, {1, 0, true}, {2, -1, false}, {3, -1, false}};
    for (const Case& c : cases) {
        window->CheckBox_AutoScroll_Trace->setChecked(true);
        window->ListBox_Trace->setCurrentIndex(QModelIndex());
        window->ListBox_Error->setCurrentIndex(window->ListBox_Error->model()->index(c.errorRow, 0));
        window->ListBox_ErrorDblClick();
        EXPECT_EQ(Selected(window->ListBox_Trace), c.selectedTrace) << c.errorRow;
        EXPECT_EQ(window->CheckBox_AutoScroll_Trace->isChecked(), !c.untick) << c.errorRow;
    }

    // Unticked by the search, the box stays so and new lines leave the selection alone.
    window->ListBox_Error->setCurrentIndex(window->ListBox_Error->model()->index(0, 0));
    window->ListBox_ErrorDblClick();
    GlobalTrace("later");
    window->Timer_TraceErrorTimer();
    EXPECT_FALSE(window->CheckBox_AutoScroll_Trace->isChecked());
    EXPECT_EQ(Selected(window->ListBox_Trace), 2);
}

TEST_F(MainFormTest, TheOperatorIsAskedBeforeTheWindowClosesButNotAfterTheCloseOperation)
{
    const QString question = QString::fromLatin1("Do you want to terminate Grevon Gripper  ?  --> End of Gripper Control");
    window->show();
    window->StartTimers();

    dialogs.answerYes = false;
    EXPECT_FALSE(window->close());
    EXPECT_EQ(dialogs.questions, std::vector<QString>{question});
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->Closed());
    EXPECT_TRUE(window->Timer_Auto.isActive());

    dialogs.answerYes = true;
    EXPECT_TRUE(window->close());
    EXPECT_EQ(dialogs.questions.size(), 2u);
    EXPECT_TRUE(window->Closed());
    EXPECT_FALSE(window->ShutdownByClose());
    EXPECT_FALSE(window->Timer_Auto.isActive());
    EXPECT_FALSE(window->Timer_TraceError.isActive());
    EXPECT_FALSE(window->Timer_Measurement.isActive());
}

TEST_F(MainFormTest, TheCloseOperationClosesTheWindowWithinOneDisplayTick)
{
    window->show();
    window->StartTimers();
    Global_Closing = true;
    window->Timer_AutoTimer();
    EXPECT_TRUE(dialogs.questions.empty());
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(window->Closed());
    EXPECT_TRUE(window->ShutdownByClose());
    EXPECT_FALSE(window->Timer_Auto.isActive());
}

TEST_F(MainFormTest, TheCloseOperationDuringTheOperatorsQuestionClosesWhateverTheAnswer)
{
    window->show();
    dialogs.answerYes = false;
    dialogs.whileAsking = [this] {
        Global_Closing = true;
        window->Timer_AutoTimer();
    };
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(window->Closed());
    EXPECT_TRUE(window->ShutdownByClose());
}

TEST_F(MainFormTest, ASavedListReplacesTheChosenFileAndACancelledDialogWritesNothing)
{
    duties.ErrorList().Append({"09.03.26 10:17:05,500 : one", "09.03.26 10:17:06,000 : two"});
    const std::string file = base + "chosen.txt";
    {
        std::ofstream old(file);
        old << "an older and longer content\n";
    }
    dialogs.saveAs = QString::fromStdString(file);
    window->Button_Error_SavearClick();
    EXPECT_EQ(ProtocolFileLines(file), duties.ErrorList().Lines());
    ASSERT_EQ(dialogs.saveDialogs.size(), 1u);
    EXPECT_EQ(dialogs.saveDialogs[0][0], QString::fromLatin1("Save Grevon Gripper ERROR-List"));
    EXPECT_EQ(dialogs.saveDialogs[0][1], QString::fromStdString(base + "Protocol/"));
    EXPECT_EQ(dialogs.saveDialogs[0][2], QString::fromLatin1("260309_1017_Grevon_Gripper_Error"));

    dialogs.saveAs.reset();
    duties.TraceList().Append({"09.03.26 10:17:07,000 : three"});
    window->Button_Trace_SaveClick();
    EXPECT_EQ(dialogs.saveDialogs.back()[0], QString::fromLatin1("Save Grevon Gripper TRACE-List"));
    EXPECT_EQ(dialogs.saveDialogs.back()[2], QString::fromLatin1("260309_1017_Grevon_Gripper_Trace"));
    EXPECT_EQ(ProtocolFileLines(file), duties.ErrorList().Lines());
}

TEST_F(MainFormTest, TheProgramsErrorBoxesShowOverTheWindow)
{
    ShowMessageBox("drive not found");
    EXPECT_EQ(dialogs.errors, std::vector<QString>{QString::fromLatin1("drive not found")});
}

// A stop signal with nobody at the screen, as a service manager sends it: the box or dialog
// open then (the operator's question, a save dialog) closes as its Escape would, and from then
// on the program's error boxes go to the error list instead of the screen, so that nothing
// holds the program's end.
TEST_F(MainFormTest, AStopSignalClosesTheOpenDialogAndLaterBoxesAreNotShown)
{
    T_QtWindowDialogs screen(window.get());
    platform::OnStopSignals([] { EndDialogsOnStop(); });
    // What Escape would do, should the stop leave a dialog open: counted.
    int closedByEscape = 0;
    QTimer guard;
    guard.setInterval(10000);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            ++closedByEscape;
            dialog->reject();
        }
    });
    const struct {
        const char* moment;
        std::function<bool()> answered; // what the operator's answer was taken as
    } moments[] = {
        {"the question before the window closes",
         [&] { return screen.AskYesNo(QStringLiteral("Do you want to terminate Grevon Gripper  ?")); }},
        {"a save dialog",
         [&] {
             return screen.SaveFileName(QStringLiteral("Save"), QString::fromStdString(base), QStringLiteral("list"),
                                        QStringLiteral("Text|*.txt"), QStringLiteral("txt"))
                 .has_value();
         }},
    };
    for (const auto& m : moments) {
        SCOPED_TRACE(m.moment);
        SetMessageBoxesHeadless(false);
        closedByEscape = 0;
        guard.start();
        QTimer::singleShot(100, [] { ::raise(SIGTERM); });
        EXPECT_FALSE(m.answered());
        guard.stop();
        EXPECT_EQ(closedByEscape, 0) << "the stop did not close it";
    }
    ShowMessageBox("drive not found");
    EXPECT_TRUE(dialogs.errors.empty());
    const std::vector<std::string> reported = DrainTexts(*errors);
    EXPECT_NE(std::find(reported.begin(), reported.end(), "drive not found"), reported.end());
    platform::OnStopSignals({});
    SetMessageBoxesHeadless(false);
}

using MainFormApplicationTest = WindowApplicationTest;

// Created, the window starts the application; the CLOSE operation, sent as the station
// sends it, closes it within a display tick and the close stops the application in order.
TEST_F(MainFormApplicationTest, TheWindowStartsTheApplicationAndTheCloseOperationStopsIt)
{
    ASSERT_TRUE(StartApplication());
    EXPECT_TRUE(Thread_Grevon_GripperTask && Thread_Grevon_GripperComm && Thread_Grevon_Interface);
    window->Timer_AutoTimer();
    EXPECT_EQ(window->Edit_GripperStateName->text(), QString::fromLatin1("IDLE  (0)"));

    T_Gripper_Operation close;
    close.OpCode = GripperOp::CLOSE;
    const auto bytes = close.Encode();
    bool ok = false;
    MB_TaskCmd->PutTimed(bytes.data(), static_cast<std::int32_t>(bytes.size()), 0.1f, ok);
    ASSERT_TRUE(ok);
    ASSERT_TRUE(WaitUntil([] { return Global_Closing.load(); }, std::chrono::seconds(30)));
    window->Timer_AutoTimer();
    EXPECT_TRUE(window->Closed());
    EXPECT_TRUE(dialogs.questions.empty());
    EXPECT_FALSE(Thread_Grevon_GripperTask || Thread_Grevon_GripperComm || Thread_Grevon_Interface || MB_TaskCmd);
    EXPECT_FALSE(Global_AppRunning);
    EXPECT_EQ(CountStarting(ProtocolTexts(base + "Protocol", "_Trace.txt"), "SHUTDOWN BY CLOSE : "), 1u);
}

// A stop signal while the operator's own question before the close is open: the stop answers
// the question "No", yet the program ends all the same, as the user's shutdown.
TEST_F(MainFormApplicationTest, AStopSignalDuringTheOperatorsQuestionEndsTheProgram)
{
    // The window's own boxes, on the screen, and the stop signal wired as the program wires it.
    window.reset();
    window = std::make_unique<TForm_Main>(duties);
    ASSERT_TRUE(StartApplication());
    window->show();
    platform::OnStopSignals([this] {
        EndDialogsOnStop();
        window->CloseWithoutQuestion();
    });
    // Should the stop leave the question open, it is answered "No" after a while, so that the
    // test fails rather than hangs.
    QTimer guard;
    guard.setInterval(10000);
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            dialog->reject();
    });
    guard.start();
    QTimer::singleShot(100, [] { ::raise(SIGTERM); });
    const bool closed = window->close();
    guard.stop();
    platform::OnStopSignals({});
    SetMessageBoxesHeadless(false);

    EXPECT_TRUE(closed);
    EXPECT_TRUE(window->Closed());
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->ShutdownByClose());
    EXPECT_FALSE(Global_AppRunning);
    EXPECT_EQ(CountStarting(ProtocolTexts(base + "Protocol", "_Trace.txt"), "SHUTDOWN BY USER : "), 1u);
}

} // namespace main_form_test
