/*
 * Builds the service window and connects it to the background duties, which hold the trace and
 * error lists shown here. The constructor makes the tabs, strips and timers but starts nothing;
 * FormCreate starts the application, then the duties, then the timers. From there three timers
 * drive everything: the display tick copies the global task state into the controls and serves
 * window requests, the report tick feeds the lists, and the measurement tick only calls the
 * duties. A close passes through FormCloseQuery, which decides and stops the timers, and then
 * FormClose, which stops the threads before the duties write their last output. The closed_,
 * created_ and finished_ flags let each of these stages take effect once.
 */
#include "gripper/window/MainForm.h"

#include "gripper/base/GlobalState.h"
#include "gripper/base/TimeStamps.h"
#include "gripper/base/Utilities.h"
#include "gripper/drives/DriveGlobals.h"
#include "gripper/files/GripperCounter.h"
#include "gripper/process/Application.h"
#include "gripper/process/MessageBoxes.h"
#include "gripper/process/ProcessStart.h"
#include "gripper/task/TaskGlobals.h"
#include "gripper/window/StateDisplay.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace gripper {

namespace {

// An empty mailbox reference counts as 0 messages, so the status strip can be drawn when there is
// no mailbox to ask.
std::int32_t MessagesIn(const MailboxRef& mailbox)
{
    return mailbox ? mailbox->Messages() : 0;
}

// Pairs a label with a pointer to a counter member, so that one loop builds the rows and another
// refreshes them from the same table.
struct T_CounterField {
    const char* Name;
    std::int32_t T_GripperOp_Counter::*Counter;
};

// The row index ties a label to its edit in Edit_Statistics, so the order here is the order on the
// page. The array size is StatisticsCount: a counter added here needs that constant raised, and a
// constant larger than the table would leave null names and null member pointers that the loops
// then use.
const std::array<T_CounterField, TForm_Main::StatisticsCount> kCounters = {{
    {"Gripper_ERROR", &T_GripperOp_Counter::GripperOp_ERROR},
    {"Gripper_INIT", &T_GripperOp_Counter::GripperOp_INIT},
    {"Gripper_IDLE", &T_GripperOp_Counter::GripperOp_IDLE},
    {"Gripper_REF", &T_GripperOp_Counter::GripperOp_REF},
    {"Gripper_GET", &T_GripperOp_Counter::GripperOp_GET},
    {"Gripper_PUTA", &T_GripperOp_Counter::GripperOp_PUTA},
    {"Gripper_PUTS", &T_GripperOp_Counter::GripperOp_PUTS},
    {"Gripper_EMPTY", &T_GripperOp_Counter::GripperOp_Empty},
    {"Gripper_TEST_GET", &T_GripperOp_Counter::GripperOp_TEST_GET},
    {"Gripper_TEST_PUTS", &T_GripperOp_Counter::GripperOp_TEST_PUTS},
    {"Gripper_SLOT_CHECK", &T_GripperOp_Counter::GripperOp_SLOT_CHECK},
    {"Gripper_SLOT_PUSH", &T_GripperOp_Counter::GripperOp_SLOT_PUSH},
    {"Gripper_CALIBRATE", &T_GripperOp_Counter::GripperOp_CALIBRATE},
    {"Gripper_CLOSE", &T_GripperOp_Counter::GripperOp_CLOSE},
    {"Gripper_ACQUIRE", &T_GripperOp_Counter::GripperOp_ACQUIRE},
    {"Gripper_RELEASE", &T_GripperOp_Counter::GripperOp_RELEASE},
    {"Gripper_RESET", &T_GripperOp_Counter::GripperOp_RESET},
    {"Gripper_IDENTIFY_PACK", &T_GripperOp_Counter::GripperOp_IDENTIFY_P},
    {"Gripper_ELSE", &T_GripperOp_Counter::GripperOp_ELSE},
}};

// Column headings of the bottom strip in drive axis order; they must stay in step with the order
// of Pos and Cur, because ShowState fills the meters by the same index.
const std::array<const char*, DriveAxes> kAxisNames = {"Conveyor Belt  (FB)", "F1", "F2", "B1", "B2"};

} // namespace

// Members are initialised in the order the header declares them, so ownDialogs_ must stay declared
// before dialogs_, which takes its pointer when the caller passes no dialogs. The timers get their
// intervals here but stay off until FormCreate.
TForm_Main::TForm_Main(T_BackgroundDuties& duties, T_WindowDialogs* dialogs, QWidget* parent)
    : QMainWindow(parent), duties_(duties),
      ownDialogs_(dialogs ? nullptr : std::make_unique<T_QtWindowDialogs>(this)),
      dialogs_(dialogs ? dialogs : ownDialogs_.get()), traceModel_(duties.TraceList()),
      errorModel_(duties.ErrorList())
{
    // The handler captures this window, so the destructor has to take it back before the window is
    // gone.
    SetMessageBoxHandler([this](const std::string& text) { dialogs_->ShowError(QString::fromStdString(text)); });
    move(10, 10);
    setWindowTitle(QString::fromLatin1(MainFormCaption));
    QMenu* menu = menuBar()->addMenu(QStringLiteral("&Datei"));
    menu->addAction(QStringLiteral("&Beenden"), this, [this] { BeendenClick(); });

    auto* client = new QWidget(this);
    auto* layout = new QVBoxLayout(client);
    layout->addWidget(CreateStatusStrip());
    PageControl_Main = new QTabWidget(client);
    TabSheet_History = CreateHistoryTab();
    TabSheet_ManualControl = new T_ManualControlTab(this);
    TabSheet_SoftwareTest = new T_SoftwareTestTab(*dialogs_, this);
    // Created before the application test tab, which takes a reference to it; the order of the
    // tabs on screen is set separately by the addTab calls below.
    TabSheet_Permanent_Test = new T_PermanentTestTab(*dialogs_, this);
    TabSheet_ApplicationTest = new T_ApplicationTestTab(*TabSheet_Permanent_Test, this);
    TabSheet_Statistics = CreateStatisticsTab();
    TabSheet_Service = new T_ServiceTab(this);
    TabSheet_Achssystem_SIM = new T_AchssystemSimTab(this);
    PageControl_Main->addTab(TabSheet_History, QStringLiteral("History"));
    PageControl_Main->addTab(TabSheet_ManualControl, QStringLiteral("Manual Control"));
    PageControl_Main->addTab(TabSheet_SoftwareTest, QStringLiteral("Software Test"));
    PageControl_Main->addTab(TabSheet_ApplicationTest, QStringLiteral("Application Test"));
    PageControl_Main->addTab(TabSheet_Permanent_Test, QStringLiteral("Permanent Test"));
    PageControl_Main->addTab(TabSheet_Statistics, QStringLiteral("Statistics"));
    PageControl_Main->addTab(TabSheet_Service, QStringLiteral("Service"));
    PageControl_Main->addTab(TabSheet_Achssystem_SIM, QStringLiteral("Achssystem_SIM"));
    PageControl_Main->setCurrentWidget(TabSheet_History);
    // The pages share what the strips leave; a page never pushes the bottom strip out.
    PageControl_Main->setMinimumHeight(1);
    layout->addWidget(PageControl_Main, 1);
    layout->addWidget(CreateBottomStrip());
    setCentralWidget(client);
    // The client area has a fixed size; the window refuses every resize.
    client->setFixedSize(ClientWidth, ClientHeight);
    // Taken after the central widget has its fixed size, so that the hint covers the client area
    // together with the menu bar.
    setFixedSize(sizeHint());

    Timer_Auto.setInterval(T_BackgroundDuties::RequestTickMs);
    Timer_TraceError.setInterval(T_BackgroundDuties::ReportTickMs);
    Timer_Measurement.setInterval(T_BackgroundDuties::MeasurementTickMs);
    connect(&Timer_Auto, &QTimer::timeout, this, [this] { Timer_AutoTimer(); });
    connect(&Timer_TraceError, &QTimer::timeout, this, [this] { Timer_TraceErrorTimer(); });
    connect(&Timer_Measurement, &QTimer::timeout, this, [this] { Timer_MeasurementTimer(); });
    // A repeating timer used as a single shot: its handler stops it after the first tick.
    Timer_TestMaximize.setInterval(3000);
    connect(&Timer_TestMaximize, &QTimer::timeout, this, [this] { Timer_TestMaximizeTimer(); });
    // Lets the duties close the window from within their request tick. This takes the same path as
    // the title-bar button, so FormCloseQuery still decides whether the question is asked.
    duties_.SetCloseHandler([this] { close(); });
}

// The created_ flag is set before the work, so a repeated or nested call returns at once. It also
// arms FormClose, which does nothing for a window that was never started.
void TForm_Main::FormCreate()
{
    if (created_)
        return;
    created_ = true;
    Init_Application();
    duties_.Begin();
    PageControl_Main->setCurrentWidget(TabSheet_History);
    StartTimers();
}

// Runs inside the close event, so close() returns to its caller only after the application has
// stopped. The order of the steps matters: each later step picks up what the earlier ones may
// still have reported or requested.
void TForm_Main::FormClose()
{
    if (!created_ || finished_)
        return;
    finished_ = true;
    // Cleared before the threads are stopped; the report tick also reads it and does not start its
    // timer again once it is false.
    Global_AppRunning = false;
    StopTimers();
    // The threads first: an operation still running (a calibration) ends during their stop
    // and may ask for its parameters to be saved, which the shutdown then serves.
    Delay(0.2f);
    (void)Exit_Application_Threads(); // a thread that did not end cleanly reported it itself
    // byClose_ was settled by FormCloseQuery and selects the wording of the shutdown line.
    duties_.Shutdown(byClose_);
    Exit_Application();
    // The display tick no longer runs at this point, so boxes posted during the stop have to be
    // shown here.
    ShowPostedMessageBoxes();
    // Comes last so that reports made by the shutdown steps above are still drained.
    duties_.FinalDrain();
    if (finishedHandler_)
        finishedHandler_();
}

void TForm_Main::BeendenClick()
{
    close();
}

bool TForm_Main::SaveListToFile(const T_ReportList& list, const std::string& fileName)
{
    return list.SaveToFile(fileName);
}

// Only raises a flag; the next display tick, at most about 70 ms later, takes it and minimises the
// window. The restore goes the same way through Timer_TestMaximizeTimer.
void TForm_Main::Button_MinimizeClick()
{
    Global_MinimizeRequest = true;
    Timer_TestMaximize.start();
}

void TForm_Main::Timer_TestMaximizeTimer()
{
    Global_RestoreRequest = true;
    Timer_TestMaximize.stop();
}

// The flag must be set before close(), which runs FormCloseQuery before it returns. If the
// question is already open, the flag is read again after the answer and lets that earlier close go
// through.
void TForm_Main::CloseWithoutQuestion()
{
    noQuestion_ = true;
    close();
}

// The duties outlive the window and both handlers hold a pointer to it, so they are replaced by
// empty ones before the members are destroyed.
TForm_Main::~TForm_Main()
{
    SetMessageBoxHandler({});
    duties_.SetCloseHandler({});
}

// Once a close has been granted, later calls return true without asking again. A refusal leaves
// the timers running and closed_ false, so the window carries on as before.
bool TForm_Main::FormCloseQuery()
{
    if (closed_)
        return true;
    byClose_ = Global_Closing;
    if (!byClose_ && !noQuestion_) {
        const bool yes =
            dialogs_->AskYesNo(QStringLiteral("Do you want to terminate Grevon Gripper  ?  --> End of Gripper Control"));
        // The timers run while the question is open, and the CLOSE operation may end
        // meanwhile, or a stop signal come (it answers the question "No"): either's own
        // close is swallowed by the one under way, so this one closes the window whatever
        // the answer.
        byClose_ = Global_Closing;
        // Only a plain "No" keeps the window open. For example, with yes false but Global_Closing
        // set while the question was open, byClose_ is now true, the test fails and the window
        // closes as after the CLOSE operation.
        if (!yes && !byClose_ && !noQuestion_)
            return false;
    }
    StopTimers();
    closed_ = true;
    return true;
}

// FormClose has its own guard, so a second close event on a window already finished is accepted
// without stopping the application again.
void TForm_Main::closeEvent(QCloseEvent* event)
{
    if (FormCloseQuery()) {
        event->accept();
        FormClose();
    }
    else
        event->ignore();
}

void TForm_Main::SaveList(T_ReportList& list, const char* title, const char* kind)
{
    // The proposed name starts with the local time stamp and ends with the kind, so that saves
    // made at different times, or of the two lists, get different names.
    const QString name =
        QString::fromStdString(FormatFileTimeStamp(duties_.LocalNow()) + "_Grevon_Gripper_" + kind);
    const std::optional<QString> chosen =
        dialogs_->SaveFileName(QString::fromLatin1(title), QString::fromStdString(Global_ProtocolDir.Get()), name,
                               QStringLiteral("Text|*.txt"), QStringLiteral("txt"));
    // A cancelled dialog gives no name and ends silently; a failed write goes to the error reports
    // instead of interrupting the operator.
    if (chosen && !SaveListToFile(list, chosen->toStdString()))
        GlobalError("FAILED : save of the list to " + chosen->toStdString());
}

void TForm_Main::Button_Trace_SaveClick()
{
    SaveList(duties_.TraceList(), "Save Grevon Gripper TRACE-List", "Trace");
}

void TForm_Main::Button_Error_SavearClick()
{
    SaveList(duties_.ErrorList(), "Save Grevon Gripper ERROR-List", "Error");
}

QWidget* TForm_Main::CreateStatusStrip()
{
    auto* strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("PanelTop"));
    auto* row = new QHBoxLayout(strip);
    DXLed_Comm_Connection = new TDXLed(Qt::green, Qt::red, TDXLed::T_Shape::Round, strip);
    DXLed_GripperState = new TDXLed(Qt::white, Qt::darkGray, TDXLed::T_Shape::Round, strip);
    // This LED stays lit; the state is shown by its active colour, which ShowState replaces on
    // each redraw.
    DXLed_GripperState->SetValue(true);
    Edit_GripperStateName = ReadOnlyEdit(strip, 160);
    Edit_GripperStateStep = ReadOnlyEdit(strip, 60);
    DXLed_MB_TaskCmd = new TDXLed(Qt::cyan, Qt::darkGray, TDXLed::T_Shape::ArrowDown, strip);
    Edit_TaskCmd_Messages = ReadOnlyEdit(strip, 40);
    DXLed_MB_TaskMsg = new TDXLed(Qt::magenta, Qt::darkGray, TDXLed::T_Shape::ArrowUp, strip);
    Edit_TaskMsg_Messages = ReadOnlyEdit(strip, 40);
    Edit_Global_COMM_CycleCount = ReadOnlyEdit(strip, 140);
    for (QWidget* w : std::initializer_list<QWidget*>{DXLed_Comm_Connection, DXLed_GripperState, Edit_GripperStateName,
                                                      Edit_GripperStateStep, DXLed_MB_TaskCmd, Edit_TaskCmd_Messages,
                                                      DXLed_MB_TaskMsg, Edit_TaskMsg_Messages})
        row->addWidget(w);
    // The stretch pushes the cycle count, added after it, to the right edge; that is why it is
    // left out of the loop above.
    row->addStretch(1);
    row->addWidget(Edit_Global_COMM_CycleCount);
    return strip;
}

QWidget* TForm_Main::CreateHistoryTab()
{
    auto* tab = new QWidget(this);
    auto* row = new QHBoxLayout(tab);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // One list panel; its buttons row gets the list's own buttons before the check box.
    const auto panel = [&](const char* name, const QString& title, T_ReportListModel& model, QListView*& list,
                           QCheckBox*& autoScroll, void (TForm_Main::*clear)(), void (TForm_Main::*save)()) {
        auto* box = new QWidget(tab);
        box->setObjectName(QString::fromLatin1(name));
        box->setFixedWidth(HistoryPanelWidth);
        auto* column = new QVBoxLayout(box);
        column->addWidget(new QLabel(title, box));
        list = new QListView(box);
        list->setModel(&model);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setUniformItemSizes(true); // lists hold an hour of lines
        column->addWidget(list, 1);
        auto* buttons = new QHBoxLayout;
        auto* del = new QPushButton(QStringLiteral("DEL"), box);
        // The member pointer is captured by value, because the connection lives on after this
        // helper has returned and its parameters are gone.
        connect(del, &QPushButton::clicked, this, [this, clear] { (this->*clear)(); });
        buttons->addWidget(del);
        auto* saveButton = new QPushButton(QStringLiteral("SAVE"), box);
        connect(saveButton, &QPushButton::clicked, this, [this, save] { (this->*save)(); });
        buttons->addWidget(saveButton);
        buttons->addStretch(1);
        autoScroll = new QCheckBox(QStringLiteral("show new messages"), box);
        autoScroll->setChecked(true);
        buttons->addWidget(autoScroll);
        column->addLayout(buttons);
        row->addWidget(box, 0, Qt::AlignLeft);
        // The row is handed back so that the caller can insert further buttons; the list and the
        // check box are returned through the reference parameters.
        return buttons;
    };
    QHBoxLayout* traceButtons = panel("Panel_Trace", QStringLiteral("Trace"), traceModel_, ListBox_Trace,
                                      CheckBox_AutoScroll_Trace, &TForm_Main::Button_Trace_ClearClick,
                                      &TForm_Main::Button_Trace_SaveClick);
    // The helper does not return its box, but the list was created as its child, so the panel is
    // found again as the list's parent.
    Panel_Trace = ListBox_Trace->parentWidget();
    Button_Trace = new QPushButton(QStringLiteral(">>"), Panel_Trace);
    Button_Error = new QPushButton(QStringLiteral("<<"), Panel_Trace);
    // Positions 0 and 1 hold DEL and SAVE, so indexes 2 and 3 place the split buttons after them
    // and before the stretch: DEL, SAVE, >>, <<, then the check box at the right.
    traceButtons->insertWidget(2, Button_Trace);
    traceButtons->insertWidget(3, Button_Error);
    connect(Button_Trace, &QPushButton::clicked, this, [this] { Button_TraceClick(); });
    connect(Button_Error, &QPushButton::clicked, this, [this] { Button_ErrorClick(); });
    panel("Panel_Error", QStringLiteral("Error"), errorModel_, ListBox_Error, CheckBox_AutoScroll_Error,
          &TForm_Main::Button_Error_ClearClick, &TForm_Main::Button_Error_SavearClick);
    Panel_Error = ListBox_Error->parentWidget();
    row->addStretch(1);
    connect(ListBox_Error, &QListView::doubleClicked, this, [this] { ListBox_ErrorDblClick(); });
    return tab;
}

// What one panel gains the other loses, so the total stays 988. With SplitShift 1 the trace panel
// is 494 + 200 = 694 wide and the error panel 294; with -1 it is the reverse. The button for a
// direction is hidden once its end is reached, which is what keeps the operator within -1 to 1.
void TForm_Main::MoveSplit(int steps)
{
    SplitShift += steps;
    Panel_Trace->setFixedWidth(HistoryPanelWidth + SplitStep * SplitShift);
    Panel_Error->setFixedWidth(HistoryPanelWidth - SplitStep * SplitShift);
    // Three positions: the split moves at most one step either way.
    Button_Trace->setVisible(SplitShift <= 0);
    Button_Error->setVisible(SplitShift >= 0);
}

void TForm_Main::Button_TraceClick()
{
    MoveSplit(1);
}

void TForm_Main::Button_ErrorClick()
{
    MoveSplit(-1);
}

// Uses the time stamp at the start of the work as the link between the lists: the selected row
// indexes the error lines directly, its text is parsed into a date and time, and FindLineByTime
// looks for that time in the trace. A line without a usable stamp leaves the trace selection as it
// is.
void TForm_Main::ListBox_ErrorDblClick()
{
    const QModelIndex selected = ListBox_Error->currentIndex();
    const std::vector<std::string>& errors = duties_.ErrorList().Lines();
    // The view's row can be out of step with the list, which may have changed since the model was
    // last refreshed, so the row is checked against the current size before it is used.
    if (!selected.isValid() || static_cast<std::size_t>(selected.row()) >= errors.size())
        return;
    T_SystemTime stamp;
    double dateTime = 0;
    if (!ParseTimeStamp(errors[static_cast<std::size_t>(selected.row())], stamp) || !TryEncodeDateTime(stamp, dateTime))
        return;
    // Gives the search access to the trace view through three callbacks, to read the check box, to
    // untick it and to select a line, so the search itself needs no widgets.
    const T_ReportListView trace{
        [this] { return CheckBox_AutoScroll_Trace->isChecked(); },
        [this] { CheckBox_AutoScroll_Trace->setChecked(false); },
        [this](int line) {
            const QModelIndex index = traceModel_.index(line);
            ListBox_Trace->setCurrentIndex(index);
            ListBox_Trace->scrollTo(index);
        },
    };
    FindLineByTime(duties_.TraceList().Lines(), trace, dateTime);
}

QWidget* TForm_Main::CreateStatisticsTab()
{
    // Two columns of counters, so that all 19 fit the page.
    constexpr std::size_t kPerColumn = (StatisticsCount + 1) / 2;
    auto* tab = new QWidget(this);
    auto* columns = new QHBoxLayout(tab);
    QFormLayout* form = nullptr;
    for (std::size_t i = 0; i < kCounters.size(); ++i) {
        // With 19 counters kPerColumn is (19 + 1) / 2 = 10, so a new form starts at i = 0 and i =
        // 10 and the columns hold 10 and 9 rows. Index 0 always opens a form, so the pointer is
        // set before its first use.
        if (i % kPerColumn == 0) {
            form = new QFormLayout;
            columns->addLayout(form);
        }
        Edit_Statistics[i] = ReadOnlyEdit(tab, 120);
        form->addRow(QString::fromLatin1(kCounters[i].Name), Edit_Statistics[i]);
    }
    columns->addStretch(1);
    return tab;
}

QWidget* TForm_Main::CreateBottomStrip()
{
    auto* strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("PanelBottom"));
    auto* grid = new QGridLayout(strip);
    for (int axis = 0; axis < DriveAxes; ++axis) {
        const auto i = static_cast<std::size_t>(axis);
        grid->addWidget(new QLabel(QString::fromLatin1(kAxisNames[i]), strip), 0, axis);
        DXPanelMeter_Position[i] = new TDXPanelMeter(5, 3, -999, 999, Qt::cyan, strip);
        DXPanelMeter_Current[i] = new TDXPanelMeter(3, 3, -9.999, 9.999, Qt::yellow, strip);
        grid->addWidget(DXPanelMeter_Position[i], 1, axis);
        grid->addWidget(DXPanelMeter_Current[i], 2, axis);
    }
    Button_Reset_GripperAxis = new QPushButton(QStringLiteral("Reset Gripper Axis"), strip);
    connect(Button_Reset_GripperAxis, &QPushButton::clicked, this,
            [this] { TabSheet_ManualControl->Button_Reset_GripperAxisClick(); });
    // Takes the column after the last axis and spans the rows of both meters. The strip lies
    // outside the tabs, so the button stays in place when the Manual Control tab, whose handler it
    // calls, is hidden.
    grid->addWidget(Button_Reset_GripperAxis, 1, DriveAxes, 2, 1);
    return strip;
}

// Timer_TestMaximize is left out on purpose of the regular set: only the minimise test starts it,
// while StopTimers stops it with the others.
void TForm_Main::StartTimers()
{
    Timer_Auto.start();
    Timer_TraceError.start();
    Timer_Measurement.start();
}

void TForm_Main::StopTimers()
{
    Timer_TestMaximize.stop();
    Timer_Auto.stop();
    Timer_TraceError.stop();
    Timer_Measurement.stop();
}

void TForm_Main::ShowAcquired(bool acquired)
{
    // While the station holds the gripper only the History tab stays, and the task works in
    // the normal mode.
    TabSheet_Service->ShowAcquired(acquired);
    for (QWidget* tab : std::initializer_list<QWidget*>{TabSheet_ManualControl, TabSheet_ApplicationTest,
                                                       TabSheet_Permanent_Test, TabSheet_SoftwareTest,
                                                       TabSheet_Statistics, TabSheet_Service, TabSheet_Achssystem_SIM}) {
        const int index = PageControl_Main->indexOf(tab);
        // A tab needs changing exactly when its visibility equals acquired: visible while the
        // station holds the gripper, or hidden while it does not. This runs on every display tick,
        // so tabs already right are left untouched.
        if (PageControl_Main->isTabVisible(index) == acquired)
            PageControl_Main->setTabVisible(index, !acquired);
    }
}

void TForm_Main::Timer_AutoTimer()
{
    // Remembers whether the timer was running, so that a tick called directly does not start a
    // timer that was off.
    const bool wasOn = Timer_Auto.isActive();
    Timer_Auto.stop();

    // The exchange reads and clears the request in one step, so a request raised after it is kept
    // for the next tick.
    if (Global_MinimizeRequest.exchange(false))
        showMinimized();
    if (Global_RestoreRequest.exchange(false))
        showNormal();
    // Done even when the window is unseen, so the tabs already match the station's state when it
    // comes back. The permanent test below also has to go on without a display.
    ShowAcquired(GSM.Acquired != 0);
    if (!Unseen())
        ShowState();
    TabSheet_Permanent_Test->PermanentTestTick(Global_ApplValues.Get());

    // Message boxes, the parameter save and, after the CLOSE operation, the close.
    duties_.RequestTick();
    // The close may have run inside RequestTick and stopped the timers; without the test of
    // Global_Closing this tick would start its own again after the CLOSE operation.
    if (wasOn && !Global_Closing)
        Timer_Auto.start();
}

void TForm_Main::ShowState()
{
    TabSheet_Service->ShowStep();
    // Until the gripper is referenced, the operations of the application test and the start of the
    // permanent test stay disabled.
    const bool referenced = GSM.Referenced != 0;
    TabSheet_ApplicationTest->EnableOperations(referenced);
    TabSheet_Permanent_Test->EnableStart(referenced);

    const std::int32_t taskCmd = MessagesIn(MB_TaskCmd);
    const std::int32_t taskMsg = MessagesIn(MB_TaskMsg);
    SetText(Edit_TaskCmd_Messages, QString::number(taskCmd));
    DXLed_MB_TaskCmd->SetValue(taskCmd > 0);
    SetText(Edit_TaskMsg_Messages, QString::number(taskMsg));
    DXLed_MB_TaskMsg->SetValue(taskMsg > 0);

    DXLed_Comm_Connection->SetValue(GSM.CommOK != 0);
    DXLed_GripperState->SetValue(true);
    SetText(Edit_Global_COMM_CycleCount, QString::number(GSM.COMM_CycleCount.load()));
    const T_StateDisplay state = StateDisplay(GSM.State, GSM.Step);
    DXLed_GripperState->SetActiveColor(state.Color);
    SetText(Edit_GripperStateName, state.Name);
    SetText(Edit_GripperStateStep, state.Step);

    TabSheet_ManualControl->ShowCommandState();
    // One copy serves the whole loop, so the positions and currents shown come from a single read.
    // The loop runs over the axes of Pos, which must not exceed the DriveAxes meters.
    const T_ApplValues values = Global_ApplValues.Get();
    for (std::size_t axis = 0; axis < values.Pos.size(); ++axis) {
        DXPanelMeter_Position[axis]->SetValue(values.Pos[axis]);
        DXPanelMeter_Current[axis]->SetValue(values.Cur[axis]);
    }
    // The counters are refreshed only while their page is in front; after a switch to it they are
    // filled by the next display tick.
    if (PageControl_Main->currentWidget() == TabSheet_Statistics)
        for (std::size_t i = 0; i < kCounters.size(); ++i)
            SetText(Edit_Statistics[i], QString::number(GripperOp_Counter.*kCounters[i].Counter));

    // Depends on the running test and not on the selected tab, unlike the update LEDs below.
    if (Global_Communication_Test) {
        TabSheet_SoftwareTest->Update_CommTest();
        TabSheet_SoftwareTest->Update_DigInOut();
    }
    if (PageControl_Main->currentWidget() == TabSheet_SoftwareTest)
        TabSheet_SoftwareTest->UpdateLeds();
}

void TForm_Main::ShowNewLines()
{
    FollowNewLines(traceModel_, ListBox_Trace, CheckBox_AutoScroll_Trace);
    FollowNewLines(errorModel_, ListBox_Error, CheckBox_AutoScroll_Error);
}

void TForm_Main::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // Other state changes, such as a restore, pass this test too; drawing once more does no harm,
    // while waiting for the next ticks would show old values for a moment.
    if (event->type() == QEvent::WindowStateChange && !Unseen()) {
        ShowState();
        ShowNewLines();
    }
}

void TForm_Main::FollowNewLines(T_ReportListModel& model, QListView* list, const QCheckBox* autoScroll)
{
    // Refresh stands first in the condition because it must run in either case: with the box
    // unticked the new lines still enter the model, and only the selection and scrolling are left
    // out.
    if (!model.Refresh() || !autoScroll->isChecked())
        return;
    const QModelIndex last = model.index(model.rowCount() - 1);
    list->setCurrentIndex(last);
    list->scrollTo(last);
}

void TForm_Main::Timer_TraceErrorTimer()
{
    const bool wasOn = Timer_TraceError.isActive();
    Timer_TraceError.stop();
    // The duties go first, so that lines they add to the lists in this tick can be shown in the
    // same tick. This call is made even when nothing is drawn.
    duties_.ReportTick();
    if (!Unseen())
        ShowNewLines();
    // FormClose clears Global_AppRunning, so a tick that overlaps the end of the program does not
    // start its timer again.
    if (wasOn && Global_AppRunning)
        Timer_TraceError.start();
}

void TForm_Main::Timer_MeasurementTimer()
{
    const bool wasOn = Timer_Measurement.isActive();
    Timer_Measurement.stop();
    duties_.MeasurementTick();
    if (wasOn)
        Timer_Measurement.start();
}

void TForm_Main::Button_Trace_ClearClick()
{
    duties_.TraceList().Clear();
    // Refreshing at once makes the view drop the cleared lines now instead of at the next report
    // tick.
    traceModel_.Refresh();
}

void TForm_Main::Button_Error_ClearClick()
{
    duties_.ErrorList().Clear();
    errorModel_.Refresh();
}

} // namespace gripper
