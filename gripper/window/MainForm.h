#pragma once

// The gripper program's service and test window: the status strip, the History and
// Statistics tabs, the bottom meters, and the three timers that drive the background duties
// and refresh the display. While the station has acquired the gripper the window is
// minimised and only the status strip, the History tab and the meters stay.
//
// The tick handlers can be called directly; each switches its own timer off for the length
// of its tick, so a tick never runs twice at once.

#include "gripper/drives/CommandRecords.h"
#include "gripper/process/BackgroundDuties.h"
#include "gripper/window/DriveTabs.h"
#include "gripper/window/ReportListModel.h"
#include "gripper/window/TestTabs.h"
#include "gripper/window/WindowDialogs.h"
#include "gripper/window/Widgets.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QWindow>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>

class QCheckBox;
class QLineEdit;
class QListView;
class QPushButton;
class QTabWidget;

namespace gripper {

inline constexpr const char* MainFormCaption = "Gripper-Ctrl  Ver 1.367  2010-05-21 0140";

class TForm_Main : public QMainWindow {
public:
    static constexpr int ClientWidth = 1010;
    static constexpr int ClientHeight = 710;
    static constexpr int StatisticsCount = 19;

    // The duties outlive the window; closing the window is what their close handler does.
    // The dialogs (when given) outlive it too; without them the window shows its own. The
    // program's error boxes show over the window while it exists.
    explicit TForm_Main(T_BackgroundDuties& duties, T_WindowDialogs* dialogs = nullptr, QWidget* parent = nullptr);
    ~TForm_Main() override;

    // The application start (its result is not examined: a failed stage leaves the window
    // up with its reports), the start lines and the alive marker, the timers on.
    void FormCreate();
    // After the close: the timers off, a short wait for the last reports, the application
    // stop with the shutdown line and the last protocol files. Once; nothing without
    // FormCreate.
    void FormClose();
    // Whether a display shows the window. A window manager takes a minimised window off the
    // screen; without one a minimise changes nothing there, and the window goes on drawing
    // rather than stand frozen in front of the station's. The offscreen platform shows nothing.
    std::function<bool()> OnScreen = [this] {
        return QGuiApplication::platformName() != QLatin1String("offscreen") && windowHandle() != nullptr &&
               windowHandle()->isExposed();
    };
    // Told once FormClose has run: the program may end.
    void SetFinishedHandler(std::function<void()> handler) { finishedHandler_ = std::move(handler); }
    // Closes the window without the operator's question (a stop signal): the shutdown line
    // says "SHUTDOWN BY USER : ", or "SHUTDOWN BY CLOSE : " after the CLOSE operation.
    void CloseWithoutQuestion();

    // Whether the window may close: at once after the CLOSE operation, otherwise when the
    // operator confirms. Then the timers are off and ShutdownByClose() tells which it was;
    // the owner stops the application and writes the shutdown line.
    bool FormCloseQuery();
    bool Closed() const { return closed_; }
    bool ShutdownByClose() const { return byClose_; }

    void StartTimers();
    void StopTimers();

    // "&Beenden": closes the window as the title-bar button does (with the question).
    void BeendenClick();
    // Every resize request is refused: the client area keeps its size.
    static bool FormCanResize() { return false; }
    // Writes every line of a list to the file, replacing it; false when it cannot be written.
    static bool SaveListToFile(const T_ReportList& list, const std::string& fileName);
    // The minimise test: asks for the minimise at once and, 3 s later, for the restore.
    void Button_MinimizeClick();
    void Timer_TestMaximizeTimer();

    // Display tick (70 ms): the task's window requests, the status strip, the meters and
    // counters, and the duties' request tick.
    void Timer_AutoTimer();
    // Report tick (100 ms): the duties' report tick, then the new lines into the lists.
    void Timer_TraceErrorTimer();
    // Measurement tick (100 ms).
    void Timer_MeasurementTimer();

    void Button_Trace_ClearClick();
    void Button_Error_ClearClick();
    // Save dialogs of the lists; a confirmed one replaces the chosen file with the list.
    void Button_Trace_SaveClick();
    void Button_Error_SavearClick();
    // ">>" widens the trace side by one step, "<<" the error side; the split has three
    // positions (SplitShift -1, 0, 1).
    void Button_TraceClick();
    void Button_ErrorClick();
    // Selects the trace lines of the selected error line's time, and unticks the trace
    // list's "show new messages" so that new lines leave them in view.
    void ListBox_ErrorDblClick();

    static constexpr int HistoryPanelWidth = 494;
    static constexpr int SplitStep = 200;
    int SplitShift = 0;

    // Controls, under their names, for the handlers that come with the other tabs.
    TDXLed* DXLed_Comm_Connection;
    TDXLed* DXLed_GripperState;
    QLineEdit* Edit_GripperStateName;
    QLineEdit* Edit_GripperStateStep;
    TDXLed* DXLed_MB_TaskCmd;
    QLineEdit* Edit_TaskCmd_Messages;
    TDXLed* DXLed_MB_TaskMsg;
    QLineEdit* Edit_TaskMsg_Messages;
    QLineEdit* Edit_Global_COMM_CycleCount;
    QTabWidget* PageControl_Main;
    QWidget* TabSheet_History;
    T_ManualControlTab* TabSheet_ManualControl;
    T_SoftwareTestTab* TabSheet_SoftwareTest;
    T_ApplicationTestTab* TabSheet_ApplicationTest;
    T_PermanentTestTab* TabSheet_Permanent_Test;
    QWidget* TabSheet_Statistics;
    T_ServiceTab* TabSheet_Service;
    T_AchssystemSimTab* TabSheet_Achssystem_SIM;
    QWidget* Panel_Trace;
    QWidget* Panel_Error;
    QPushButton* Button_Trace;
    QPushButton* Button_Error;
    QListView* ListBox_Trace;
    QListView* ListBox_Error;
    QCheckBox* CheckBox_AutoScroll_Trace;
    QCheckBox* CheckBox_AutoScroll_Error;
    std::array<QLineEdit*, StatisticsCount> Edit_Statistics{};
    std::array<TDXPanelMeter*, DriveAxes> DXPanelMeter_Position{};
    std::array<TDXPanelMeter*, DriveAxes> DXPanelMeter_Current{};
    QPushButton* Button_Reset_GripperAxis;

    QTimer Timer_Auto;
    QTimer Timer_TraceError;
    QTimer Timer_Measurement;
    QTimer Timer_TestMaximize; // 3000 ms, off until the minimise test

protected:
    void closeEvent(QCloseEvent* event) override;
    // Back from minimised: what the ticks left undrawn is shown at once.
    void changeEvent(QEvent* event) override;

private:
    void SaveList(T_ReportList& list, const char* title, const char* kind);
    QWidget* CreateStatusStrip();
    QWidget* CreateHistoryTab();
    QWidget* CreateStatisticsTab();
    QWidget* CreateBottomStrip();
    void ShowAcquired(bool acquired);
    // The status strip, the meters, the counters and the tabs' states, from the globals.
    void ShowState();
    // The lists' new lines, followed where "show new messages" is ticked.
    void ShowNewLines();
    // Minimised, as it stays while the station holds the gripper, and off the screen: the ticks
    // keep their work but draw nothing, since a redraw nobody sees is most of a resting tick's
    // cost.
    bool Unseen() const { return isMinimized() && !OnScreen(); }
    void MoveSplit(int steps);
    // Selects the last line of a list that got new lines, when its "show new messages" is ticked.
    static void FollowNewLines(T_ReportListModel& model, QListView* list, const QCheckBox* autoScroll);

    T_BackgroundDuties& duties_;
    std::function<void()> finishedHandler_;
    std::unique_ptr<T_WindowDialogs> ownDialogs_;
    T_WindowDialogs* dialogs_;
    bool closed_ = false;
    bool byClose_ = false;
    bool noQuestion_ = false;
    bool created_ = false;
    bool finished_ = false;
    T_ReportListModel traceModel_;
    T_ReportListModel errorModel_;
};

} // namespace gripper
