// The Application Test, Permanent Test and Service tabs. Most tests open the application's
// mailboxes and objects without its threads and play the task themselves (take the
// request, put an answer), so that every send can be counted; the last ones run the real
// task on the simulated drives.

#include "tests/gripper/window/WindowTestSupport.h"

#include "gripper/base/GlobalState.h"
#include "gripper/drives/DriveGlobals.h"
#include "gripper/files/GripperCounter.h"
#include "gripper/process/Application.h"
#include "gripper/process/ProcessStart.h"
#include "gripper/records/SimData.h"
#include "gripper/task/TaskGlobals.h"
#include "gripper/window/MainForm.h"
#include "gripper/window/TestTabs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <cstring>
#include <functional>
#include <optional>

namespace test_tabs_test {

using namespace gripper;

namespace {

// Polls with a time-out of 0, so an empty mailbox gives nullopt at once instead of blocking the
// test. A message that is there is removed, which is what lets Sent() loop until nothing is left.
std::optional<T_Gripper_Operation> Take(MailboxRef& mailbox)
{
    T_Gripper_Operation::Bytes bytes{};
    bool ok = false;
    std::int32_t length = 0;
    mailbox->GetTimed(bytes.data(), static_cast<std::int32_t>(bytes.size()), 0, ok, length);
    if (!ok)
        return std::nullopt;
    // A fatal ASSERT needs a function that returns void, so the length check here is an EXPECT and
    // the record is decoded even when the check fails.
    EXPECT_EQ(length, static_cast<std::int32_t>(T_Gripper_Operation::Size));
    return T_Gripper_Operation::Decode(bytes);
}

// Plays the sending side of a mailbox, mostly the task's answer. The ASSERT ends only this helper,
// not the calling test, so after a failed put the test runs on without the message.
void Put(MailboxRef& mailbox, const T_Gripper_Operation& record)
{
    const auto bytes = record.Encode();
    bool ok = false;
    mailbox->PutTimed(bytes.data(), static_cast<std::int32_t>(bytes.size()), 0.1f, ok);
    ASSERT_TRUE(ok);
}

// Same non-blocking read as Take(), but on MB_Sim, whose messages are T_SimData records of another
// size.
std::optional<T_SimData> TakeSim()
{
    T_SimData::Bytes bytes{};
    bool ok = false;
    std::int32_t length = 0;
    MB_Sim->GetTimed(bytes.data(), static_cast<std::int32_t>(bytes.size()), 0, ok, length);
    if (!ok)
        return std::nullopt;
    EXPECT_EQ(length, static_cast<std::int32_t>(T_SimData::Size));
    return T_SimData::Decode(bytes);
}

// Copies the visible texts in row order, so that a whole list can be compared with one expected
// vector, count and order included.
std::vector<QString> Lines(const QListWidget* list)
{
    std::vector<QString> lines;
    for (int row = 0; row < list->count(); ++row)
        lines.push_back(list->item(row)->text());
    return lines;
}

} // namespace

// Fixture for the tests without threads. Since nothing else reads MB_TaskCmd or fills MB_TaskMsg,
// the message counts change only through the window's own code and the helpers here, and can be
// checked exactly.
class TestTabsTest : public WindowTest {
protected:
    void SetUp() override
    {
        // The base class goes first because the window it provides is read below. If one of the
        // ASSERTs fails, GoogleTest skips the test body, so the tab pointers that are still null
        // are not used.
        WindowTest::SetUp();
        ASSERT_TRUE(Init_Application_Globals());
        ASSERT_TRUE(Init_Application_MailBoxes());
        app = window->TabSheet_ApplicationTest;
        permanent = window->TabSheet_Permanent_Test;
        service = window->TabSheet_Service;
    }
    void TearDown() override
    {
        // These are process-wide globals that outlive the fixture. A value left behind, such as
        // working mode 2 or a clamp current of 0.7, would otherwise be the starting state of the
        // next test.
        Global_WorkingMode = 0;
        Global_StepRequest = false;
        Global_StepText.Set("");
        Global_LogLimitSwitches = false;
        Global_ClampRefCurrent = 1.2f;
        Global_LastStatus = 0;
        Global_LastOpActive = 0;
        Global_ApplValues.Set({});
        WindowTest::TearDown();
    }

    // Chooses a job list entry and adds it.
    void AddJob(int entry)
    {
        // The entry is the row in the combo box, not an operation code: entry 10 gives code 10,
        // but entry 8 gives code 0. The handler is called directly, so the button's enabled state
        // plays no part.
        app->CmdListComboBox->setCurrentIndex(entry);
        app->Button_AddCmdToJobListClick();
    }
    // The requests sent since the last call.
    std::vector<T_Gripper_Operation> Sent()
    {
        // Drains MB_TaskCmd, so each call reports only what was sent after the previous one.
        // Calling it just to check the size also uses the requests up.
        std::vector<T_Gripper_Operation> sent;
        while (auto request = Take(MB_TaskCmd))
            sent.push_back(*request);
        return sent;
    }
    bool Running() const { return Global_PermanentTestRunning; }

    T_ApplicationTestTab* app = nullptr;
    T_PermanentTestTab* permanent = nullptr;
    T_ServiceTab* service = nullptr;
};

TEST_F(TestTabsTest, EachOperationButtonClearsTheOldAnswerAndSendsItsRequest)
{
    // All five values differ from what the controls start with (the sliders at 0, 60, 48 and 160),
    // so a request that is built from start values instead of the current ones does not match.
    app->DXSlider_FingerPos->SetValue(-120);
    app->DXSlider_FingerWidth->SetValue(70);
    app->DXSlider_PackWidth->SetValue(52);
    app->DXSlider_PackLength->SetValue(201);
    app->SpinEdit_PackList->setValue(2);

    // Pack marks the requests that carry the finger values, the number of packs and the pack
    // width. Length marks those that carry the pack length as well.
    struct Case {
        std::function<void()> Click;
        std::int32_t OpCode;
        bool Pack;
        bool Length;
    };
    // Wraps the click in a function so that it runs inside the loop, after the stale answer has
    // been put, and not while the table is being built.
    auto click = [](QPushButton* button) { return [button] { button->click(); }; };
    // REF, CALIB and IDENTIFY_PACK carry nothing but their code. Button_Test0Click is called as a
    // method and must give the same request as the REF button.
    const Case cases[] = {
        {click(app->Button_GripperrOp_REF), 1, false, false},
        {[this] { app->Button_Test0Click(); }, 1, false, false},
        {click(app->Button_GripperOp_GET), 2, true, false},
        {click(app->Button_GripperOp_PUTA), 3, true, false},
        {click(app->Button_GripperOp_PUTS), 4, true, false},
        {click(app->Button_GripperOp_Empty), 5, true, false},
        {click(app->Button_GripperOp_TEST_GET), 6, true, true},
        {click(app->Button_GripperOp_TEST_PUTS), 7, true, true},
        {click(app->Button_GripperOp_CHECK), 8, true, false},
        {click(app->Button_GripperOp_PUSH), 9, true, false},
        {click(app->Button_GripperOp_CALIB), 10, false, false},
        {click(app->Button_GripperOp_IDENTIFY_PACK), 15, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.OpCode);
        // An answer left over from an earlier operation could be taken for the answer to the new
        // request, so the click has to empty MB_TaskMsg before it sends. Code 99 belongs to none
        // of the cases.
        T_Gripper_Operation stale;
        stale.OpCode = 99;
        Put(MB_TaskMsg, stale);
        c.Click();
        EXPECT_EQ(MB_TaskMsg->Messages(), 0);
        // Starts from a default record and fills only what the case calls for, so the comparison
        // also catches a field that was sent without need. For GET the length must stay at its
        // default although the slider stands at 201.
        T_Gripper_Operation expected;
        expected.OpCode = c.OpCode;
        if (c.Pack) {
            expected.FingerPos = -120;
            expected.FingerWidth = 70;
            expected.Pack_List.Nactive = 2;
            expected.Pack_List.Packs[0].Width = 52;
        }
        if (c.Length)
            expected.Pack_List.Packs[0].Length = 201;
        // Comparing with a vector of one element checks the content and also that the click sent
        // exactly one request.
        EXPECT_EQ(Sent(), std::vector<T_Gripper_Operation>{expected});
    }

    // "Gripper NOP" sends nothing.
    app->Button_GripperOp_NOP->click();
    EXPECT_TRUE(Sent().empty());
}

TEST_F(TestTabsTest, TheOperationsAndThePermanentTestAreEnabledOnlyWhileReferencedAlsoAfterAManualReference)
{
    const std::vector<QPushButton*> whileReferenced = {
        app->Button_GripperOp_GET,  app->Button_GripperOp_PUTA,     app->Button_GripperOp_PUTS,
        app->Button_GripperOp_Empty, app->Button_GripperOp_TEST_GET, app->Button_GripperOp_TEST_PUTS,
        app->Button_GripperOp_CHECK, app->Button_GripperOp_PUSH,     app->Button_GripperOp_CALIB,
        app->Button_GripperOp_IDENTIFY_PACK, permanent->Button_Gripper_PermanentTest};
    // REF and NOP are expected to be enabled in both states: without REF an unreferenced gripper
    // could not be referenced from this tab.
    auto expectEnabled = [&](bool enabled) {
        for (QPushButton* button : whileReferenced)
            EXPECT_EQ(button->isEnabled(), enabled) << button->text().toStdString();
        EXPECT_TRUE(app->Button_GripperrOp_REF->isEnabled());
        EXPECT_TRUE(app->Button_GripperOp_NOP->isEnabled());
    };

    // The buttons do not follow GSM by themselves. The display tick reads the state and sets them,
    // so each change of GSM here is followed by a call of Timer_AutoTimer().
    GSM.Referenced = 1;
    window->Timer_AutoTimer();
    expectEnabled(true);
    GSM.Referenced = 0;
    GSM.State = GripperOp::ERROR;
    GSM.ErrorSinceRef = 1;
    window->Timer_AutoTimer();
    expectEnabled(false);

    // Both values are moved away from their usual ones first, so that the checks below can tell
    // what the manual reference resets (the clamp current, back to 1.2) from what it leaves alone
    // (the offset of axis 0).
    Global_ClampRefCurrent = 0.7f;
    Global_AxisOffset[0] = 5;
    service->Button_SET_Manual_Ref->click();
    EXPECT_TRUE(Traces.WaitFor("[Button_SET_Manual_Ref]"));
    expectEnabled(false); // until the display tick
    window->Timer_AutoTimer();
    expectEnabled(true);
    EXPECT_EQ(GSM.Referenced, 1);
    EXPECT_EQ(GSM.ErrorSinceRef, 0);
    EXPECT_EQ(GSM.State, GripperOp::IDLE);
    EXPECT_EQ(Global_ClampRefCurrent, 1.2f);
    EXPECT_EQ(Global_AxisOffset[3], 0.0f);
    EXPECT_EQ(Global_AxisOffset[4], 0.0f);
    EXPECT_EQ(Global_AxisOffset[0], 5.0f); // the other axes keep theirs
}

TEST_F(TestTabsTest, EachJobListEntryGivesItsRecord)
{
    EXPECT_EQ(app->CmdListComboBox->count(), 18);
    // An index of -1 means that no entry is chosen at the start, the case in which adding a job
    // must do nothing.
    EXPECT_EQ(app->CmdListComboBox->currentIndex(), -1);

    // The order is finger position, finger width, number of packs, pack width and pack length, as
    // the expected record below shows.
    const T_RequestValues values{-30, 80, 2, 44, 120};
    T_Gripper_Operation full;
    full.FingerPos = -30;
    full.FingerWidth = 80;
    full.Pack_List.Nactive = 2;
    full.Pack_List.Packs[0].Width = 44;
    full.Pack_List.Packs[0].Length = 120;
    struct Case {
        int Index;
        const char* Entry;
        std::int32_t OpCode;
        bool Full;
    };
    // Row and code agree only for rows 0 to 7 and row 10. The other rows give an empty record with
    // code 0, even "Gripper IDENTIFY_P" in row 15, although the button for that operation sends
    // code 15.
    const Case cases[] = {
        {0, "Gripper NOP", 0, false},         {1, "Gripper REF", 1, false},
        {2, "Gripper GET", 2, true},          {3, "Gripper PUTA", 3, true},
        {4, "Gripper PUTS", 4, true},         {5, "Gripper EMPTY", 5, true},
        {6, "Gripper TEST_GET", 6, true},     {7, "Gripper TEST_PUTS", 7, true},
        {8, "Gripper SLOT_CHECK", 0, false},  {9, "Gripper SLOT_PUSH", 0, false},
        {10, "Gripper CALIBRATE", 10, false}, {11, "Gripper CLOSE", 0, false},
        {12, "Gripper ACQUIRE", 0, false},    {13, "Gripper RELEASE", 0, false},
        {14, "Gripper RESET", 0, false},      {15, "Gripper IDENTIFY_P", 0, false},
        {16, "Gripper IDENTIFY_W", 0, false}, {17, "Gripper TEST_PUTA", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Entry);
        EXPECT_EQ(app->CmdListComboBox->itemText(c.Index), QString::fromLatin1(c.Entry));
        T_Gripper_Operation expected = c.Full ? full : T_Gripper_Operation{};
        expected.OpCode = c.OpCode;
        EXPECT_EQ(JobListRecord(c.Index, values), expected);
    }

    // TEST_GET takes the first pack only when there are packs; the others take it anyway.
    T_RequestValues noPacks = values;
    // With no packs, TEST_GET must leave the first pack at its defaults but still carry the finger
    // values, while GET keeps the length of 120.
    noPacks.Nactive = 0;
    T_Gripper_Operation testGet;
    testGet.OpCode = 6;
    testGet.FingerPos = -30;
    testGet.FingerWidth = 80;
    EXPECT_EQ(JobListRecord(6, noPacks), testGet);
    EXPECT_EQ(JobListRecord(2, noPacks).Pack_List.Packs[0].Length, 120.0f);
}

TEST_F(TestTabsTest, AddingAJobTakesTheSlidersAndTheCurrentForceAndSpeedSettings)
{
    app->Button_AddCmdToJobListClick(); // nothing chosen
    EXPECT_EQ(Global_JobList->Count(), 0);

    // A job stores these settings next to its operation. The override slider is in percent, so 50
    // is stored as the factor 0.5.
    app->DXSlider_GET_ForceDistance->SetValue(2.0);
    app->DXSlider_PUT_ForceDistance->SetValue(3.0);
    app->DXSlider_PUT_FrontDiff->SetValue(0.5);
    app->DXSlider_Override->SetValue(50);
    app->DXSlider_FingerPos->SetValue(200);
    // Row 8 gives an empty record, so the first job must not pick up the finger position of 200.
    // Row 3 is PUTA, which does.
    AddJob(8);
    AddJob(3);
    ASSERT_EQ(Global_JobList->Count(), 2);
    T_Job job;
    ASSERT_TRUE(Global_JobList->GetJob(0, job));
    EXPECT_EQ(job.Operation, T_Gripper_Operation{});
    EXPECT_EQ(job.Get_Force, 2.0f);
    EXPECT_EQ(job.Put_Force, 3.0f);
    EXPECT_EQ(job.Put_Front, 0.5f);
    EXPECT_EQ(job.Override, 0.5f);
    ASSERT_TRUE(Global_JobList->GetJob(1, job));
    EXPECT_EQ(job.Operation.OpCode, 3);
    EXPECT_EQ(job.Operation.FingerPos, 200.0f);
    // The length slider was not moved, so this is its start value of 160.
    EXPECT_EQ(job.Operation.Pack_List.Packs[0].Length, 160.0f);
    // The list shows the text of the chosen entry, not the operation in the job: the first line
    // reads SLOT_CHECK although its record has code 0.
    EXPECT_EQ(Lines(permanent->PermanentTestJobListBox),
              (std::vector<QString>{QStringLiteral("Gripper SLOT_CHECK"), QStringLiteral("Gripper PUTA")}));

    permanent->Button_Delete_JobList->click();
    EXPECT_EQ(Global_JobList->Count(), 0);
    EXPECT_EQ(permanent->PermanentTestJobListBox->count(), 0);
}

TEST_F(TestTabsTest, AJobOfThreeCyclesIsSentThreeTimesEachAfterTheAnswerAndThenTheTestStops)
{
    GSM.Referenced = 1;
    // The job is added with override 70 and force 0.5, then the sliders are moved to 130 and 4.0.
    // The 0.7 and 0.5 expected after the start can therefore only come from the job.
    app->DXSlider_Override->SetValue(70);
    app->DXSlider_GET_ForceDistance->SetValue(0.5);
    AddJob(2);
    app->DXSlider_Override->SetValue(130); // the job keeps its own settings
    app->DXSlider_GET_ForceDistance->SetValue(4.0);
    permanent->PermanentTestCycleSpinEdit->setValue(3);

    Global_LastStatus = 3;
    // Bit 0 stands for FB, then follow F1, F2, B1 and B2. With bits 1, 2 and 4 set, the
    // measurement must show F1, F2 and B2 as active and FB and B1 as not.
    Global_LastOpActive = 0b10110; // F1, F2, B2
    T_ApplValues values;
    // The arrays use the same axis order as the bits: index 2 is F2, read back below as position
    // 3, and index 4 is B2, read back as current 0.5.
    values.Pos = {1, 2, 3, 4, 5};
    values.Cur = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
    Global_ApplValues.Set(values);

    permanent->Button_Gripper_PermanentTest->click();
    EXPECT_TRUE(Running());
    EXPECT_EQ(permanent->Button_Gripper_PermanentTest->text(), QStringLiteral("Stop Gripper Permanent Test"));
    EXPECT_FALSE(permanent->PermanentTestCycleSpinEdit->isEnabled());
    EXPECT_EQ(Global_Override, 0.7f);
    EXPECT_EQ(Global_GET_ForceDist, 0.5f);
    EXPECT_EQ(permanent->PermanentTestJobListBox->currentRow(), 0);
    // The first job goes out in the click itself, without waiting for a tick, and as the list has
    // a single job this already lowers the cycles from 3 to 2.
    int sends = static_cast<int>(Sent().size());
    EXPECT_EQ(sends, 1);
    EXPECT_EQ(permanent->PermanentTestCycleSpinEdit->value(), 2);

    // An answer is put after ticks 2 and 5, so jobs two and three go out at ticks 3 and 6. Then no
    // cycle is left and tick 7 stops the test, before the answer to the third job, which would
    // have come after tick 8.
    int ticks = 0;
    // The bound of 20 ticks ends the loop with a failed check instead of letting it hang if the
    // test never stops.
    while (Running() && ticks < 20) {
        window->Timer_AutoTimer();
        ++ticks;
        const int now = static_cast<int>(Sent().size());
        EXPECT_LE(now, 1);
        sends += now;
        // Two ticks without an answer, then the answer.
        if (Running() && ticks % 3 == 2) {
            // Changes the override between two jobs, so that the check after the next send proves
            // that the job's 0.7 is set again for each send and not just at the start.
            Global_Override = 1.0f;
            Put(MB_TaskMsg, T_Gripper_Operation{});
        }
        if (now == 1) {
            EXPECT_EQ(ticks % 3, 0) << "sent without an answer";
            EXPECT_EQ(Global_Override, 0.7f);
        }
    }
    EXPECT_EQ(sends, 3);
    EXPECT_FALSE(Running());
    EXPECT_EQ(ticks, 7); // the last job sent at tick 6, the stop at the next tick
    EXPECT_EQ(permanent->PermanentTestCycleSpinEdit->value(), 0);
    EXPECT_TRUE(permanent->PermanentTestCycleSpinEdit->isEnabled());
    EXPECT_EQ(permanent->Button_Gripper_PermanentTest->text(), QStringLiteral("Start Gripper Permanent Test"));

    // One measurement per tick while it ran, the stopping tick included.
    ASSERT_EQ(Global_XMLDatabase->Count(), 7);
    // The IDs count from 0, so the seventh measurement, taken at the stopping tick, has ID 6.
    const T_MeasData& record = Global_XMLDatabase->Items()[6];
    EXPECT_EQ(record.ID, 6);
    EXPECT_EQ(record.State, 3);
    EXPECT_EQ(record.Operation, 0b10110);
    EXPECT_TRUE(record.StateActive);
    EXPECT_FALSE(record.FB_Active);
    EXPECT_TRUE(record.F1_Active);
    EXPECT_TRUE(record.F2_Active);
    EXPECT_FALSE(record.B1_Active);
    EXPECT_TRUE(record.B2_Active);
    EXPECT_EQ(record.Position_F2, 3.0);
    EXPECT_EQ(record.Current_B2, 0.5f);
    EXPECT_GT(record.Timestamp, 40000.0);
    // One more tick after the stop must add nothing: measurements are taken only while the test
    // runs.
    window->Timer_AutoTimer();
    EXPECT_EQ(Global_XMLDatabase->Count(), 7);
}

TEST_F(TestTabsTest, TheJobsAreSentInTurnAndEachPassCountsACycle)
{
    GSM.Referenced = 1;
    AddJob(1);
    AddJob(10);
    permanent->PermanentTestCycleSpinEdit->setValue(2);
    permanent->Button_Gripper_PermanentTestClick();
    std::vector<std::int32_t> codes;
    std::vector<int> rows;
    std::vector<int> cycles;
    for (int tick = 0; tick < 10 && Running(); ++tick) {
        // The requests are read before the next tick, so the row and the cycle value noted here
        // are those that belong to the send just made.
        for (const auto& request : Sent()) {
            codes.push_back(request.OpCode);
            rows.push_back(permanent->PermanentTestJobListBox->currentRow());
            cycles.push_back(permanent->PermanentTestCycleSpinEdit->value());
        }
        // An answer is ready before each tick, so each tick can send the next job and no tick is
        // spent waiting.
        Put(MB_TaskMsg, T_Gripper_Operation{});
        window->Timer_AutoTimer();
    }
    EXPECT_FALSE(Running());
    EXPECT_EQ(codes, (std::vector<std::int32_t>{1, 10, 1, 10}));
    EXPECT_EQ(rows, (std::vector<int>{0, 1, 0, 1}));
    // The count drops when the last job of the list is sent, not the first: job 1 goes out with 2
    // cycles shown and job 10 with 1, then the second pass shows 1 and 0.
    EXPECT_EQ(cycles, (std::vector<int>{2, 1, 1, 0}));
}

TEST_F(TestTabsTest, WithoutCyclesOrJobsTheButtonDoesNothingAndAsStopItLeavesTheAnswer)
{
    GSM.Referenced = 1;
    permanent->Button_Gripper_PermanentTestClick(); // no job
    AddJob(1);
    permanent->PermanentTestCycleSpinEdit->setValue(0);
    permanent->Button_Gripper_PermanentTestClick(); // no cycle
    EXPECT_FALSE(Running());
    // This is the text the button has before its first run. A stopped test writes "Start Gripper
    // Permanent Test" instead, so the old text shows that neither click started or stopped
    // anything.
    EXPECT_EQ(permanent->Button_Gripper_PermanentTest->text(), QStringLiteral("Start Permanent Test"));
    EXPECT_TRUE(permanent->PermanentTestCycleSpinEdit->isEnabled());
    EXPECT_TRUE(Sent().empty());
    window->Timer_AutoTimer();
    EXPECT_EQ(Global_XMLDatabase->Count(), 0);

    permanent->PermanentTestCycleSpinEdit->setValue(5);
    permanent->Button_Gripper_PermanentTestClick();
    EXPECT_EQ(Sent().size(), 1u);
    Put(MB_TaskMsg, T_Gripper_Operation{});
    // While the test runs, the same button stops it. The answer that is waiting must stay in the
    // mailbox, both now and at the next tick, since a stopped test no longer reads answers.
    permanent->Button_Gripper_PermanentTestClick();
    EXPECT_FALSE(Running());
    EXPECT_EQ(permanent->Button_Gripper_PermanentTest->text(), QStringLiteral("Start Gripper Permanent Test"));
    EXPECT_EQ(MB_TaskMsg->Messages(), 1);
    window->Timer_AutoTimer();
    EXPECT_EQ(MB_TaskMsg->Messages(), 1);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(TestTabsTest, TheTasksErrorStateStopsThePermanentTestAtTheNextTick)
{
    GSM.Referenced = 1;
    AddJob(2);
    permanent->Button_Gripper_PermanentTestClick();
    EXPECT_EQ(Sent().size(), 1u);
    // An answer with an error status does not stop it.
    T_Gripper_Operation failed;
    // The status in an answer is the result of one operation and does not matter to the permanent
    // test. Only the state in GSM does, which is set further down.
    failed.Status = GripperResult::GET_NOPACK;
    Put(MB_TaskMsg, failed);
    window->Timer_AutoTimer();
    EXPECT_TRUE(Running());
    EXPECT_EQ(Sent().size(), 1u);

    // An answer is waiting as well, so the next tick could send another job. The error state has
    // to be looked at first: nothing is sent and the answer stays unread.
    GSM.State = GripperOp::ERROR;
    Put(MB_TaskMsg, failed);
    window->Timer_AutoTimer();
    EXPECT_FALSE(Running());
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(MB_TaskMsg->Messages(), 1);
    // The spin box is left at its start value of 20 here, and the two sends of a list with one job
    // each took one cycle off it.
    EXPECT_EQ(permanent->PermanentTestCycleSpinEdit->value(), 18);
}

TEST_F(TestTabsTest, ALoadedJobFileReplacesTheJobsButNotTheListLines)
{
    const QString jobs = QString::fromStdString(Global_JobsDir.Get());
    const QString file = jobs + QStringLiteral("two.xml");
    AddJob(2);
    AddJob(10);

    // The dialog stub has no file name set yet, which stands for the user cancelling the dialog.
    permanent->Button_SaveJobToXMLClick(); // cancelled
    EXPECT_EQ(permanent->PermanentTestStatusEdit->text(), QStringLiteral("Canceled Saving a JOB-File "));
    ASSERT_EQ(dialogs.saveDialogs.size(), 1u);
    EXPECT_EQ(dialogs.saveDialogs[0][1], jobs);
    EXPECT_EQ(dialogs.saveDialogs[0][3], QStringLiteral("JOB |*.xml"));
    dialogs.saveAs = file;
    permanent->Button_SaveJobToXMLClick();
    EXPECT_EQ(permanent->PermanentTestStatusEdit->text(), QStringLiteral("saved 2 Jobs to XML"));
    // The folder does not exist, so the file cannot be created and the method has to report the
    // failed write.
    dialogs.saveAs = QString::fromStdString(base) + QStringLiteral("missing/folder/x.xml");
    permanent->Button_SaveJobToXMLClick();
    EXPECT_EQ(permanent->PermanentTestStatusEdit->text(), QStringLiteral("ERROR : could not write to XML"));

    // Makes the list differ from the saved file: one line with REF against two jobs, so the checks
    // after loading can tell the jobs from the lines.
    permanent->Button_Delete_JobListClick();
    AddJob(1);
    permanent->Button_LoadJObFromXMLClick(); // cancelled
    EXPECT_EQ(permanent->PermanentTestStatusEdit->text(), QStringLiteral("Canceled Loading a JOB-File "));
    ASSERT_EQ(dialogs.openDialogs.size(), 1u);
    EXPECT_EQ(dialogs.openDialogs[0][0], QStringLiteral("Load Job File"));
    EXPECT_EQ(dialogs.openDialogs[0][1], jobs);
    EXPECT_EQ(dialogs.openDialogs[0][3], QStringLiteral("Job-Files|*.xml"));
    dialogs.openFile = file;
    permanent->Button_LoadJObFromXMLClick();
    EXPECT_EQ(permanent->PermanentTestStatusEdit->text(), QStringLiteral("Loaded ") + file + QStringLiteral(" (2)"));
    ASSERT_EQ(Global_JobList->Count(), 2);
    T_Job job;
    ASSERT_TRUE(Global_JobList->GetJob(1, job));
    EXPECT_EQ(job.Operation.OpCode, 10);
    EXPECT_EQ(Lines(permanent->PermanentTestJobListBox), std::vector<QString>{QStringLiteral("Gripper REF")});

    dialogs.openFile = jobs + QStringLiteral("none.xml");
    permanent->Button_LoadJObFromXMLClick();
    EXPECT_EQ(permanent->PermanentTestStatusEdit->text(),
              QStringLiteral("ERROR : could not load Jobfile : ") + *dialogs.openFile);
    // A load that fails must leave the jobs that were there before.
    EXPECT_EQ(Global_JobList->Count(), 2);

    // The second job has no line to select.
    GSM.Referenced = 1;
    // The start sends the first loaded job and the tick the second one. The list box still has a
    // single line, so row 1 does not exist and the selection is cleared to -1.
    permanent->PermanentTestCycleSpinEdit->setValue(1);
    permanent->Button_Gripper_PermanentTestClick();
    Put(MB_TaskMsg, T_Gripper_Operation{});
    window->Timer_AutoTimer();
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].OpCode, 10);
    EXPECT_EQ(permanent->PermanentTestJobListBox->currentRow(), -1);
}

TEST_F(TestTabsTest, TheMeasurementTestMethodsSaveLoadAndEmptyTheDatabase)
{
    const QString fixed = QString::fromStdString(Global_JobsDir.Get()) + QStringLiteral("JobTest.xml");
    // The test adds no measurement itself: the method puts two into the database and writes them
    // to the fixed file name without asking. That file is what gets loaded below.
    permanent->Button_SaveDataToXMLClick();
    EXPECT_EQ(permanent->PermanentTestStatusEdit->text(), QStringLiteral("saved 2 measurements to XML"));
    permanent->Button_ResetDatabaseClick();
    EXPECT_EQ(Global_XMLDatabase->Count(), 0);

    permanent->Button_LoadDataFromXMLClick();
    EXPECT_EQ(permanent->PermanentTestStatusEdit->text(), QStringLiteral("Canceled Loading a DATA-File "));
    dialogs.openFile = fixed;
    permanent->Button_LoadDataFromXMLClick();
    EXPECT_EQ(permanent->PermanentTestStatusEdit->text(), QStringLiteral("Loaded ") + fixed + QStringLiteral(" (2)"));
    EXPECT_EQ(Global_XMLDatabase->Items()[1].ID, 1);
    dialogs.openFile = fixed + QStringLiteral(".none");
    permanent->Button_LoadDataFromXMLClick();
    EXPECT_EQ(permanent->PermanentTestStatusEdit->text(),
              QStringLiteral("ERROR : could not load Datafile : ") + *dialogs.openFile);
}

TEST_F(TestTabsTest, TheSlidersHaveTheirRangesAndFeedTheirEditsAndGlobals)
{
    // DesignText is what the edit shows before the slider is first moved, Shown what it shows
    // after Set. Where Edit or Global is null, that part is skipped.
    struct Case {
        TDXSlider* Slider;
        double Minimum, Maximum, Step, Start;
        QLineEdit* Edit;
        const char* DesignText;
        double Set;
        const char* Shown;
        std::atomic<float>* Global;
        float GlobalValue;
    };
    // The values to set cover rounding and limits: 123 with a step of 10 becomes 120, and 5 with a
    // minimum of 10 becomes 10. An override of 150 percent arrives in its global as 1.5.
    const Case cases[] = {
        {app->DXSlider_FingerPos, -400, 400, 10, 0, app->Edit_FingerPos, "0", 123, "120", nullptr, 0},
        {app->DXSlider_FingerWidth, 10, 145, 1, 60, app->Edit_FingerWidth, "60", 99, "99", nullptr, 0},
        {app->DXSlider_PackWidth, 10, 145, 1, 48, app->Edit_PackWidth, "48", 5, "10", nullptr, 0},
        {app->DXSlider_PackLength, 10, 250, 1, 160, app->Edit_PackLength, "160", 250, "250", nullptr, 0},
        {app->DXSlider_Override, 0, 200, 1, 100, app->Edit_Override, "0", 150, "150", &Global_Override, 1.5f},
        {app->DXSlider_GET_ForceDistance, 0, 5, 0.1, 1.2, app->Edit_GET_ForceDist, "0", 2.3, "2.3",
         &Global_GET_ForceDist, 2.3f},
        {app->DXSlider_PUT_ForceDistance, 0, 5, 0.1, 2.5, app->Edit_PUT_ForceDist, "0", 0.7, "0.7",
         &Global_PUT_ForceDist, 0.7f},
        {app->DXSlider_PUT_FrontDiff, 0, 3, 0.05, 1.0, nullptr, "", 0.35, "", &Global_PUT_FrontDiff, 0.35f},
    };
    // The globals start at their own values, not the sliders'.
    EXPECT_EQ(Global_Override, 1.0f);
    EXPECT_EQ(Global_GET_ForceDist, 1.2f);
    EXPECT_EQ(Global_PUT_ForceDist, 2.5f);
    EXPECT_EQ(Global_PUT_FrontDiff, 1.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.DesignText);
        EXPECT_EQ(c.Slider->Minimum(), c.Minimum);
        EXPECT_EQ(c.Slider->Maximum(), c.Maximum);
        EXPECT_EQ(c.Slider->Step(), c.Step);
        // Compared with a tolerance because steps such as 0.1 and 0.05 have no exact binary value,
        // so a position worked out from them may be off in the last digits.
        EXPECT_NEAR(c.Slider->Value(), c.Start, 1e-9);
        if (c.Edit) {
            EXPECT_EQ(c.Edit->text(), QString::fromLatin1(c.DesignText));
        }
        c.Slider->SetValue(c.Set);
        if (c.Edit) {
            EXPECT_EQ(c.Edit->text(), QString::fromLatin1(c.Shown));
        }
        if (c.Global) {
            EXPECT_FLOAT_EQ(*c.Global, c.GlobalValue);
        }
    }
}

TEST_F(TestTabsTest, TheAnimationGoesOnlyIntoAnEmptySimMailbox)
{
    app->DXSlider_FingerPos->SetValue(-50);
    auto sim = TakeSim();
    ASSERT_TRUE(sim);
    EXPECT_EQ(*sim, (T_SimData{-50, 50, 60, 48, 160}));
    // Five little-endian doubles: 50.0 is 0x4049000000000000.
    const T_SimData::Bytes bytes = sim->Encode();
    // Offset 8 is the start of the second double. In little-endian order its highest byte comes
    // last, so 0x40 is at index 7 and 0x49 at index 6.
    EXPECT_EQ(bytes[8 + 7], 0x40);
    EXPECT_EQ(bytes[8 + 6], 0x49);
    EXPECT_EQ(bytes[8 + 0], 0x00);

    app->DXSlider_FingerWidth->SetValue(90);
    // The mailbox still holds the record with width 90, so this one is dropped, not queued. The
    // value is not lost: the next record is built from all the sliders and carries the 30.
    app->DXSlider_PackWidth->SetValue(30); // waits behind the first: not put
    EXPECT_EQ(MB_Sim->Messages(), 1);
    EXPECT_EQ(TakeSim()->FingerWidth, 90);
    app->DXSlider_Override->SetValue(10); // no part of the animation
    EXPECT_EQ(MB_Sim->Messages(), 0);
    app->Button_Gripper_Visualization->click();
    EXPECT_EQ(*TakeSim(), (T_SimData{-50, 50, 90, 30, 160}));

    Errors.Forget();
    // With the mailboxes closed the put must fail. The handler has to catch that and report it,
    // not let the exception leave the click. Earlier errors are dropped first, so they cannot
    // satisfy the wait.
    ASSERT_TRUE(Exit_Application_Mailboxes());
    app->Button_Gripper_VisualizationClick();
    EXPECT_TRUE(Errors.WaitFor("Button_Gripper_VisualizationClick : Exception"));
}

TEST_F(TestTabsTest, TheWorkingModeShowsTheStepAndIsNormalWhileAcquired)
{
    EXPECT_EQ(service->RadioGroup_OperationIndex(), 0);
    service->RadioGroup_OperationItems[2]->click();
    EXPECT_EQ(Global_WorkingMode, 2);
    Global_StepText.Set("Move fingers");
    EXPECT_TRUE(service->Button_DEBUG_STEP->isHidden()); // until the display tick
    window->Timer_AutoTimer();
    EXPECT_FALSE(service->Button_DEBUG_STEP->isHidden());
    EXPECT_FALSE(service->Edit_DEBUG_STEP->isHidden());
    EXPECT_EQ(service->Edit_DEBUG_STEP->text(), QStringLiteral("Move fingers"));
    service->Button_DEBUG_STEP->click();
    EXPECT_TRUE(Global_StepRequest);

    service->RadioGroup_OperationItems[1]->click();
    EXPECT_EQ(Global_WorkingMode, 1);
    // While the gripper is acquired, the next tick forces mode 0 and hides the choice, even though
    // mode 1 had been selected by hand.
    GSM.Acquired = 1;
    window->Timer_AutoTimer();
    EXPECT_EQ(Global_WorkingMode, 0);
    EXPECT_EQ(service->RadioGroup_OperationIndex(), 0);
    EXPECT_TRUE(service->RadioGroup_Operation->isHidden());
    EXPECT_TRUE(service->Button_DEBUG_STEP->isHidden());
    // Releasing brings the choice back but not the mode that was selected before, so the working
    // mode stays 0.
    GSM.Acquired = 0;
    window->Timer_AutoTimer();
    EXPECT_FALSE(service->RadioGroup_Operation->isHidden());
    EXPECT_EQ(Global_WorkingMode, 0);
}

TEST_F(TestTabsTest, TheLimitSwitchLogBoxSetsItsGlobalAndTheLegacyBoxesNothing)
{
    service->CheckBox_LOG_LimitSwitches->click();
    EXPECT_TRUE(Global_LogLimitSwitches);
    // The legacy boxes are clicked while the global is true, so one that cleared or toggled it
    // would show in the next check.
    service->CheckBox_AllowTask_2->click();
    service->CheckBox_AllowTask_3->click();
    service->CheckBox_AllowTask_4->click();
    EXPECT_TRUE(Global_LogLimitSwitches);
    service->CheckBox_LOG_LimitSwitches->click();
    EXPECT_FALSE(Global_LogLimitSwitches);
}

// ---------------------------------------------------------------- with the real task

class TestTabsApplicationTest : public WindowApplicationTest {
protected:
    // Puts the step mode back even when a failed ASSERT ended the test halfway, since the globals
    // would otherwise carry over into the next test.
    void TearDown() override
    {
        Global_WorkingMode = 0;
        Global_StepRequest = false;
        Global_StepText.Set("");
        WindowApplicationTest::TearDown();
    }
    std::optional<T_Gripper_Operation> AwaitAnswer(std::chrono::seconds bound = std::chrono::seconds(60))
    {
        std::optional<T_Gripper_Operation> answer;
        // The condition stores the answer while testing for it, because Take() removes the message
        // and a second read would find nothing. On a time-out the result is empty, so callers must
        // check it first.
        WaitUntil([&] { return (answer = Take(MB_TaskMsg)).has_value(); }, bound);
        return answer;
    }
};

TEST_F(TestTabsApplicationTest, StepByStepTheWindowsReferenceWaitsForEachStepAndOnceAnsweredEnablesTheOperations)
{
    ASSERT_TRUE(StartApplication());
    T_ApplicationTestTab* app = window->TabSheet_ApplicationTest;
    T_ServiceTab* service = window->TabSheet_Service;
    window->Timer_AutoTimer();
    EXPECT_FALSE(app->Button_GripperOp_CALIB->isEnabled());
    // The step mode has to be chosen before REF is sent. Otherwise the task could run past the
    // first steps before it is told to wait.
    service->RadioGroup_OperationItems[2]->click();
    app->Button_GripperrOp_REF->click();

    // The task writes the step text when it stops to wait, so a text that is no longer empty is
    // the sign that it has reached the step.
    ASSERT_TRUE(WaitUntil([] { return !Global_StepText.Get().empty(); }, std::chrono::seconds(60)));
    window->Timer_AutoTimer();
    EXPECT_FALSE(service->Button_DEBUG_STEP->isHidden());
    EXPECT_EQ(service->Edit_DEBUG_STEP->text(), QString::fromStdString(Global_StepText.Get()));
    EXPECT_EQ(GSM.Step, 0);

    // After one STEP the operation goes one step and waits again: it has written the next
    // step's text, and its step count stays.
    Global_StepText.Set("");
    // The text was emptied just before this, so the wait below ends on the text of the next step
    // and cannot be satisfied by the old one.
    service->Button_DEBUG_STEPClick();
    ASSERT_TRUE(WaitUntil([] { return !Global_StepText.Get().empty(); }, std::chrono::seconds(60)));
    EXPECT_EQ(GSM.Step, 1);
    // No answer yet: the operation is still held at its second step.
    EXPECT_EQ(MB_TaskMsg->Messages(), 0);

    // Back to normal, the operation runs to its end.
    service->RadioGroup_OperationItems[0]->click();
    const auto answer = AwaitAnswer();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->OpCode, GripperOp::REF);
    EXPECT_EQ(answer->Status, GripperResult::OK);
    window->Timer_AutoTimer();
    EXPECT_TRUE(app->Button_GripperOp_CALIB->isEnabled());
}

TEST_F(TestTabsApplicationTest, APermanentTestOfTheTasksNoOperationRunsItsCyclesAndStops)
{
    ASSERT_TRUE(StartApplication());
    T_PermanentTestTab* permanent = window->TabSheet_Permanent_Test;
    window->TabSheet_ApplicationTest->CmdListComboBox->setCurrentIndex(0);
    window->TabSheet_ApplicationTest->Button_AddCmdToJobListClick();
    // A click on a disabled button does nothing in Qt, so the start button must be enabled first.
    // The manual reference does that without a whole REF run, and the tick after it passes the
    // state on to the button.
    window->TabSheet_Service->Button_SET_Manual_RefClick();
    window->Timer_AutoTimer();
    // The counter may already have counted before this point, so only its increase from here on is
    // compared.
    const std::int32_t received = GripperOp_Counter.GripperOp_IDLE;
    permanent->PermanentTestCycleSpinEdit->setValue(3);
    permanent->Button_Gripper_PermanentTest->click();
    EXPECT_TRUE(Global_PermanentTestRunning);
    int ticks = 0;
    // The condition plays the display timer: each poll is one tick, which reads the task's answer
    // if there is one and sends the next job.
    EXPECT_TRUE(WaitUntil(
        [&] {
            window->Timer_AutoTimer();
            ++ticks;
            return !Global_PermanentTestRunning;
        },
        std::chrono::seconds(30)));
    EXPECT_EQ(permanent->PermanentTestCycleSpinEdit->value(), 0);
    // The first job goes out with the click, the other two need a tick each and the stop needs one
    // more, so 3 is the least. Ticks that find no answer yet add to it.
    EXPECT_GE(ticks, 3);
    EXPECT_EQ(Global_XMLDatabase->Count(), ticks);
    // The task took the job three times.
    EXPECT_TRUE(WaitUntil([&] { return GripperOp_Counter.GripperOp_IDLE - received >= 3; }));
    // The window stops without waiting for the last answer, so the third job may be taken only
    // after the loop, hence the wait above. The exact comparison then shows that no fourth job was
    // counted.
    EXPECT_EQ(GripperOp_Counter.GripperOp_IDLE - received, 3);
}

} // namespace test_tabs_test
