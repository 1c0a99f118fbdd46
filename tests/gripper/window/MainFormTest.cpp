// The main window offscreen on its background duties: the status strip, the tabs while the
// station holds the gripper, and the reports drained into its lists. Ticks are called
// directly, on a virtual local clock.

#include "tests/gripper/process/ProcessTestSupport.h"

#include "gripper/base/GlobalState.h"
#include "gripper/process/BackgroundDuties.h"
#include "gripper/task/TaskGlobals.h"
#include "gripper/window/MainForm.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTabWidget>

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

class MainFormTest : public ProcessTest {
protected:
    void SetUp() override
    {
        ProcessTest::SetUp();
        ForceDataFolders(base);
        GSM.Zero();
    }
    void TearDown() override
    {
        GSM.Zero();
        Global_MinimizeRequest = false;
        Global_RestoreRequest = false;
        ProcessTest::TearDown();
    }

    // 10:17 local: no hourly rotation empties the lists during a test.
    double now = 46090.0 + 10.0 / 24 + 17.0 / 1440;
    T_BackgroundDuties duties{[this] { return now; }};
    TForm_Main form{duties};
};

TEST_F(MainFormTest, TheFrameHasItsCaptionFixedSizeAndTabs)
{
    EXPECT_EQ(form.windowTitle(), QString::fromLatin1("Gripper-Ctrl  Ver 1.367  2010-05-21 0140"));
    EXPECT_EQ(form.centralWidget()->size(), QSize(TForm_Main::ClientWidth, TForm_Main::ClientHeight));
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    EXPECT_EQ(form.PageControl_Main->currentWidget(), form.TabSheet_History);
    EXPECT_TRUE(form.CheckBox_AutoScroll_Trace->isChecked());
    EXPECT_TRUE(form.CheckBox_AutoScroll_Error->isChecked());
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
    form.Timer_AutoTimer();
    EXPECT_EQ(form.Edit_GripperStateName->text(), QString::fromLatin1("8"));
    EXPECT_EQ(form.Edit_GripperStateStep->text(), QString::fromLatin1("3"));
    EXPECT_EQ(form.DXLed_GripperState->CurrentColor(), QColor(Qt::white));
    EXPECT_TRUE(form.DXLed_Comm_Connection->Value());
    EXPECT_EQ(form.Edit_Global_COMM_CycleCount->text(), QString::fromLatin1("5000000000"));
    EXPECT_DOUBLE_EQ(form.DXPanelMeter_Position[1]->Value(), -2.25);
    EXPECT_DOUBLE_EQ(form.DXPanelMeter_Current[4]->Value(), -1.25);

    GSM.State = -1;
    GSM.CommOK = 0;
    form.Timer_AutoTimer();
    EXPECT_EQ(form.Edit_GripperStateName->text(), QString::fromLatin1("INIT  (-1)"));
    EXPECT_EQ(form.Edit_GripperStateStep->text(), QString::fromLatin1(":-|"));
    EXPECT_EQ(form.DXLed_GripperState->CurrentColor(), QColor(Qt::gray));
    EXPECT_FALSE(form.DXLed_Comm_Connection->Value());
}

TEST_F(MainFormTest, WhileAcquiredOnlyTheHistoryStaysAndTheRequestsMinimiseAndRestore)
{
    const int statistics = form.PageControl_Main->indexOf(form.TabSheet_Statistics);
    form.show();
    GSM.Acquired = 1;
    Global_MinimizeRequest = true;
    form.Timer_AutoTimer();
    EXPECT_FALSE(Global_MinimizeRequest);
    EXPECT_TRUE(form.isMinimized());
    EXPECT_FALSE(form.PageControl_Main->isTabVisible(statistics));
    EXPECT_TRUE(form.PageControl_Main->isTabVisible(form.PageControl_Main->indexOf(form.TabSheet_History)));

    GSM.Acquired = 0;
    Global_RestoreRequest = true;
    form.Timer_AutoTimer();
    EXPECT_FALSE(Global_RestoreRequest);
    EXPECT_FALSE(form.isMinimized());
    EXPECT_TRUE(form.PageControl_Main->isTabVisible(statistics));
}

TEST_F(MainFormTest, ReportsGoIntoTheirListsAndTheLastNewLineIsSelectedWhileShowNewMessagesIsTicked)
{
    GlobalError("error one");
    GlobalTrace("trace one");
    GlobalTrace("trace two");
    form.Timer_TraceErrorTimer();
    EXPECT_EQ(Shown(form.ListBox_Trace), (std::vector<std::string>{"trace one", "trace two"}));
    EXPECT_EQ(Shown(form.ListBox_Error), std::vector<std::string>{"error one"});
    EXPECT_EQ(Selected(form.ListBox_Trace), 1);
    EXPECT_EQ(Selected(form.ListBox_Error), 0);

    // Unticked, the operator's selection stays where it is while lines come.
    form.CheckBox_AutoScroll_Trace->setChecked(false);
    form.ListBox_Trace->setCurrentIndex(form.ListBox_Trace->model()->index(0, 0));
    GlobalTrace("trace three");
    GlobalError("error two");
    form.Timer_TraceErrorTimer();
    EXPECT_EQ(Shown(form.ListBox_Trace), (std::vector<std::string>{"trace one", "trace two", "trace three"}));
    EXPECT_EQ(Selected(form.ListBox_Trace), 0);
    EXPECT_EQ(Selected(form.ListBox_Error), 1);

    // A tick without reports moves nothing; DEL empties one list only.
    form.ListBox_Error->setCurrentIndex(form.ListBox_Error->model()->index(0, 0));
    form.Timer_TraceErrorTimer();
    EXPECT_EQ(Selected(form.ListBox_Error), 0);
    form.Button_Trace_ClearClick();
    EXPECT_TRUE(Shown(form.ListBox_Trace).empty());
    EXPECT_TRUE(duties.TraceList().Lines().empty());
    EXPECT_EQ(Shown(form.ListBox_Error).size(), 2u);
    GlobalTrace("trace four");
    form.Timer_TraceErrorTimer();
    EXPECT_EQ(Shown(form.ListBox_Trace), std::vector<std::string>{"trace four"});
}

TEST_F(MainFormTest, AnHourlyRotationEmptiesTheShownListsWithTheDuties)
{
    GlobalTrace("before the hour");
    form.Timer_TraceErrorTimer();
    ASSERT_EQ(Shown(form.ListBox_Trace).size(), 1u);
    now = 46090.0 + 11.0 / 24 + 1.0 / 86400; // 11:00:01
    GlobalTrace("at the hour");
    form.Timer_TraceErrorTimer();
    EXPECT_TRUE(Shown(form.ListBox_Trace).empty());
    EXPECT_EQ(form.ListBox_Trace->model()->rowCount(), 0);
    now += 2.0 / 86400;
    GlobalTrace("after the hour");
    form.Timer_TraceErrorTimer();
    EXPECT_EQ(Shown(form.ListBox_Trace), std::vector<std::string>{"after the hour"});
}

TEST_F(MainFormTest, EachTickKeepsItsTimerOffWhileItRunsAndOnAfterIt)
{
    form.StartTimers();
    form.Timer_AutoTimer();
    form.Timer_TraceErrorTimer();
    form.Timer_MeasurementTimer();
    EXPECT_TRUE(form.Timer_Auto.isActive());
    EXPECT_TRUE(form.Timer_TraceError.isActive());
    EXPECT_TRUE(form.Timer_Measurement.isActive());
    form.StopTimers();
    // Called directly with the timers off, a tick leaves them off.
    form.Timer_AutoTimer();
    form.Timer_TraceErrorTimer();
    EXPECT_FALSE(form.Timer_Auto.isActive());
    EXPECT_FALSE(form.Timer_TraceError.isActive());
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
        (form.*step.click)();
        EXPECT_EQ(form.SplitShift, step.shift);
        EXPECT_EQ(form.Panel_Trace->width(), TForm_Main::HistoryPanelWidth + 200 * step.shift);
        EXPECT_EQ(form.Panel_Error->width(), TForm_Main::HistoryPanelWidth - 200 * step.shift);
        EXPECT_EQ(!form.Button_Trace->isHidden(), step.widenTraceShown) << step.shift;
        EXPECT_EQ(!form.Button_Error->isHidden(), step.widenErrorShown) << step.shift;
    }
}

TEST_F(MainFormTest, ADoubleClickOnAnErrorShowsTheTraceOfItsTime)
{
    duties.TraceList().Append({"09.03.26 10:17:01,000 : a", "09.03.26 10:17:04,000 : b", "no stamp",
                               "09.03.26 10:17:06,000 : c", "09.03.26 10:17:09,000 : d"});
    duties.ErrorList().Append({"09.03.26 10:17:05,500 : between b and c", "09.03.26 10:16:00,000 : before all",
                               "09.03.26 10:18:00,000 : after all", "not a stamped line"});
    form.Timer_TraceErrorTimer();
    struct Case {
        int errorRow;
        int selectedTrace; // -1: no selection
        bool untick;
    };
    // The line before the first at or after the error's time: here the unstamped line before c.
    const Case cases[] = {{0, 2, true}, {1, 0, true}, {2, -1, false}, {3, -1, false}};
    for (const Case& c : cases) {
        form.CheckBox_AutoScroll_Trace->setChecked(true);
        form.ListBox_Trace->setCurrentIndex(QModelIndex());
        form.ListBox_Error->setCurrentIndex(form.ListBox_Error->model()->index(c.errorRow, 0));
        form.ListBox_ErrorDblClick();
        EXPECT_EQ(Selected(form.ListBox_Trace), c.selectedTrace) << c.errorRow;
        EXPECT_EQ(form.CheckBox_AutoScroll_Trace->isChecked(), !c.untick) << c.errorRow;
    }

    // Unticked by the search, the box stays so and new lines leave the selection alone.
    form.ListBox_Error->setCurrentIndex(form.ListBox_Error->model()->index(0, 0));
    form.ListBox_ErrorDblClick();
    GlobalTrace("later");
    form.Timer_TraceErrorTimer();
    EXPECT_FALSE(form.CheckBox_AutoScroll_Trace->isChecked());
    EXPECT_EQ(Selected(form.ListBox_Trace), 2);
}
