// The tabs below the gripper task: drive commands built by hand and read back from the
// command mailbox with the drive communication's own decoder, the conversion rows and the
// move profile, the communication test and the node update over the whole application on
// the simulated drives.

#include "tests/gripper/window/WindowTestSupport.h"

#include "gripper/drives/DriveUnits.h"
#include "gripper/drives/GripperComm.h"
#include "gripper/drives/UpdateContainer.h"
#include "gripper/drives/UpdateWriter.h"
#include "gripper/records/OperationRecords.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

#include <filesystem>
#include <functional>
#include <optional>

namespace drive_tabs_test {

using namespace gripper;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// One message taken from the command mailbox: a drive command, or the 96-byte table.
struct T_Taken {
    // Tells the two kinds of message apart: 96 for the table, CommMsgSize for a command. The
    // buffer has the size of a command, so only the bytes up to length belong to the message.
    std::int32_t length = 0;
    T_CommCmd::Bytes bytes{};
    T_CommCmd Command() const { return T_CommCmd::Decode(bytes); }
    T_AGC_Table Table() const
    {
        // The table takes up the first T_AGC_Table::Size bytes of the larger buffer, and the
        // fixed-extent span hands just those to the decoder.
        return T_AGC_Table::Decode(std::span<const std::uint8_t, T_AGC_Table::Size>(bytes.data(), T_AGC_Table::Size));
    }
};

// Empties the command mailbox without waiting and returns the messages in the order in which the
// mailbox gives them out. That order can differ from the order of the puts, because a reset goes
// ahead of waiting commands.
std::vector<T_Taken> TakeCommands()
{
    std::vector<T_Taken> taken;
    for (;;) {
        T_Taken t;
        bool ok = false;
        MB_CommCmd->GetNow(t.bytes.data(), CommMsgSize, ok, t.length);
        if (!ok)
            return taken;
        taken.push_back(t);
    }
}

QString Latin(const char* text)
{
    return QString::fromLatin1(text);
}

// Makes a program whose length and contents both depend on the axis, so that swapped or truncated
// programs are noticed. Axis 1 has 900 + 1111 = 2011 bytes beginning 37, 48, 59; axis 2 has 3122
// bytes beginning 74. The cast keeps the low eight bits, so the pattern wraps.
Bytes Program(int axis)
{
    Bytes bytes(static_cast<std::size_t>(900 + 1111 * axis));
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 11 + static_cast<std::size_t>(axis) * 37);
    return bytes;
}

// The five drive program files under the folder.
void WritePrograms(const fs::path& folder)
{
    // Program files are numbered from 1, unlike the zero-based axis indexes used for arrays and
    // command blocks.
    for (int axis = 1; axis <= DriveAxes; ++axis) {
        const fs::path file = DriveProgramFile(folder.string(), axis);
        fs::create_directories(file.parent_path());
        const Bytes bytes = Program(axis);
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete before anything reads it.
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
}

} // namespace

// The window with the application's mailboxes and objects, but no threads: what the tabs
// put stays in the mailboxes for the test to read.
class DriveTabsTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        ASSERT_TRUE(Init_Application_Globals());
        ASSERT_TRUE(Init_Application_MailBoxes());
        // Lines recorded during start-up are dropped, since many tests compare the whole list of
        // lines and not just one entry.
        Errors.Forget();
        Traces.Forget();
    }
    T_ManualControlTab& manual() { return *window->TabSheet_ManualControl; }
    T_SoftwareTestTab& software() { return *window->TabSheet_SoftwareTest; }
};

// Each case changes a few controls of a new tab, presses Send and compares the decoded command
// with the design values plus the expected differences. An unchanged field is therefore checked as
// strictly as a changed one.
TEST_F(DriveTabsTest, SendCmdPutsTheCommandOfTheEditsBoxesAndList)
{
    struct Case {
        const char* what;
        std::function<void(T_ManualControlTab&)> set;
        std::optional<T_CommCmd> expected; // nothing: nothing sent, nothing reported
    };
    // The design values of the edits, as every case starts.
    T_CommCmd design;
    design.Timeout = 5.0f;
    // The belt and the two fingers, the indexes below C1, share one set of values. The clamps have
    // their own, and the two clamps differ only in the first value, 152 against 144.5.
    for (std::size_t i = 0; i < DriveAxes; ++i)
        design.Axis[i] = i < C1 ? T_AxisBlock{0, 100, 1000, 1.0f, 3.0f, 100}
                                : T_AxisBlock{i == C1 ? 152.0f : 144.5f, 30, 1000, 1.0f, 0.8f, -10};
    // Starts from a copy of the design values and sets the three header fields that the list and
    // the tick boxes control. Status carries the command code on the way to the drives.
    const auto with = [&design](std::uint16_t mask, std::int16_t code, std::int16_t mode = 0) {
        T_CommCmd c = design;
        c.OperationActive = mask;
        c.Status = code;
        c.B12_ControlMode = mode;
        return c;
    };
    const Case cases[] = {
        {"no command chosen: the reset, with the ticked axes",
         [](T_ManualControlTab& t) {
             // Each axis has one bit, counted from the belt at bit 0. F1 is bit 1 and B1 is bit 3,
             // so the mask is 2 + 8 = 10. With no list entry chosen the code is -1.
             t.CheckBox_F1->setChecked(true);
             t.CheckBox_B1->setChecked(true);
         },
         with(10, -1)},
        {"homing the fingers without axes", [](T_ManualControlTab& t) { t.ComboBox_Cmd->setCurrentIndex(1); },
         with(6, 1)},
        {"homing the fingers, the axes kept as ticked",
         [](T_ManualControlTab& t) {
             // Homing the fingers normally replaces the mask with 2 + 4 = 6. The DoNotOverwrite
             // box keeps the ticked axes instead, and as none is ticked the mask is 0.
             t.ComboBox_Cmd->setCurrentIndex(1);
             t.CheckBox_DoNotOverwrite->setChecked(true);
         },
         with(0, 1)},
        {"homing the clamps", [](T_ManualControlTab& t) { t.ComboBox_Cmd->setCurrentIndex(2); }, with(24, 2)},
        {"homing the conveyor over a ticked finger",
         [](T_ManualControlTab& t) {
             // The preset mask of the conveyor, 1, replaces the ticks: F2 alone would have given
             // 4.
             t.ComboBox_Cmd->setCurrentIndex(3);
             t.CheckBox_F2->setChecked(true);
         },
         with(1, 3)},
        {"a move of belt and clamp 2",
         [](T_ManualControlTab& t) {
             // Code 5 has no preset axes, so the ticks decide: belt 1 plus clamp 2 at 16 makes 17.
             t.ComboBox_Cmd->setCurrentIndex(5);
             t.CheckBox_FB->setChecked(true);
             t.CheckBox_B2->setChecked(true);
         },
         with(17, 5)},
        {"clamp 1 in torque mode",
         [](T_ManualControlTab& t) {
             // The control mode holds one byte for each clamp: clamp 1 sets 0x0001 and clamp 2
             // sets 0x0100, which is 256.
             t.ComboBox_Cmd->setCurrentIndex(10);
             t.CheckBox_B1TM->setChecked(true);
         },
         with(0, 10, 1)},
        {"clamp 2 in torque mode",
         [](T_ManualControlTab& t) {
             t.ComboBox_Cmd->setCurrentIndex(10);
             t.CheckBox_B2TM->setChecked(true);
         },
         with(0, 10, 256)},
        {"the header's and a block's values, a comma as separator",
         [](T_ManualControlTab& t) {
             // Leading blanks and a decimal comma are accepted, so " 2,5" is read as 2.5.
             t.ComboBox_Cmd->setCurrentIndex(7);
             t.Edit_Timeout->setText(Latin(" 2,5"));
             t.Edit_B12PositionDiff->setText(Latin("-1.5"));
             t.Edit_F12PositionDiff->setText(Latin("3"));
             t.Edit_MoveDist[F2]->setText(Latin("-42.25"));
         },
         [&] {
             // The lambda is called on the spot, because the expected value needs several
             // assignments after the base command is made.
             T_CommCmd c = with(0, 7);
             c.Timeout = 2.5f;
             c.B12_PositionDiff = -1.5f;
             c.F12_PositionDiff = 3;
             c.Axis[F2].MoveD = -42.25f;
             return c;
         }()},
        {"a header text that is no number",
         [](T_ManualControlTab& t) {
             // Trailing characters make the whole text invalid. It is not read as 5 up to the
             // blank.
             t.ComboBox_Cmd->setCurrentIndex(5);
             t.Edit_Timeout->setText(Latin("5 s"));
         },
         std::nullopt},
        {"an axis text that is no number",
         [](T_ManualControlTab& t) {
             // An empty edit is refused as well and is not taken as 0, even though the axis is not
             // ticked.
             t.ComboBox_Cmd->setCurrentIndex(5);
             t.Edit_CurrentLimit[C2]->setText(QString());
         },
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new tab for every case brings back the design values, so ticks and texts do not leak
        // into the next one.
        T_ManualControlTab tab(nullptr);
        c.set(tab);
        tab.Button_SendCmdClick();
        const std::vector<T_Taken> taken = TakeCommands();
        if (!c.expected) {
            EXPECT_TRUE(taken.empty());
            EXPECT_TRUE(Traces.Lines().empty());
            EXPECT_TRUE(Errors.Lines().empty());
            continue;
        }
        // This has to be an ASSERT, because the lines below index the first element.
        ASSERT_EQ(taken.size(), 1u);
        EXPECT_EQ(taken[0].length, CommMsgSize);
        EXPECT_EQ(taken[0].Command(), *c.expected);
        // The trace line shows the axis mask, not the command code.
        EXPECT_EQ(Traces.Lines(), std::vector<std::string>{"User Operation : " +
                                                           std::to_string(c.expected->OperationActive)});
        Traces.Forget();
    }
}

TEST_F(DriveTabsTest, ResetIsTakenBeforeTheWaitingCommandsAndAFullMailboxIsReported)
{
    // Two ordinary commands wait in the mailbox before the reset arrives. Their codes 5 and 7
    // identify them when they are read back.
    manual().ComboBox_Cmd->setCurrentIndex(5);
    manual().Button_SendCmdClick();
    manual().ComboBox_Cmd->setCurrentIndex(7);
    manual().Button_SendCmdClick();
    window->Button_Reset_GripperAxis->click();
    EXPECT_TRUE(Traces.Has("User Operation : Reset_GripperAxis 31"));

    // The mailbox holds three: one more command finds no room.
    manual().Button_SendCmdClick();
    // The refused command is reported with the same text as a sent one, but on the error channel.
    // The 0 is its mask, as no axis is ticked.
    EXPECT_EQ(Errors.Lines(), std::vector<std::string>{"User Operation : 0"});

    const std::vector<T_Taken> taken = TakeCommands();
    ASSERT_EQ(taken.size(), 3u);
    T_CommCmd reset;
    // A reset addresses all five axes, 1 + 2 + 4 + 8 + 16 = 31, with code -1. The remaining fields
    // keep the defaults of T_CommCmd and do not come from the edits.
    reset.OperationActive = 31;
    reset.Status = -1;
    // The reset was put last but comes out first, and the two waiting commands keep their order
    // behind it.
    EXPECT_EQ(taken[0].Command(), reset);
    EXPECT_EQ(taken[1].Command().Status, 5);
    EXPECT_EQ(taken[2].Command().Status, 7);

    // Full, the reset is reported on the error channel.
    for (int i = 0; i < 3; ++i)
        manual().Button_SendCmdClick();
    // Only the line of the reset may be left for the exact comparison below.
    Errors.Forget();
    manual().Button_Reset_GripperAxisClick();
    EXPECT_EQ(Errors.Lines(), std::vector<std::string>{"User Operation : Reset_GripperAxis 31"});
}

TEST_F(DriveTabsTest, TheTestMethodsSendTheTableAndThePresetCommands)
{
    manual().Button_Test1Click();
    std::vector<T_Taken> taken = TakeCommands();
    // One press puts two messages, and the table has to be ahead of the move command.
    ASSERT_EQ(taken.size(), 2u);
    // The length is checked before Table() is used, because a command in the same buffer would
    // also decode into numbers.
    EXPECT_EQ(taken[0].length, 96);
    const T_AGC_Table table = taken[0].Table();
    EXPECT_EQ(table.Row[0], (T_AGC_Row{250.0f, 80.0f, 1.8f, 65.0f, 1.8f, 0}));
    EXPECT_EQ(table.Row[3], (T_AGC_Row{50.0f, 70.0f, 1.0f, 70.0f, 1.0f, 2}));
    EXPECT_TRUE(Traces.Has("User Operation : Send Table "));
    const T_CommCmd move = taken[1].Command();
    EXPECT_EQ(move.Status, 5);
    // All five axes take part in the move, while the second button addresses only the clamps, 8 +
    // 16 = 24, with torque mode for clamp 2.
    EXPECT_EQ(move.OperationActive, 31);
    EXPECT_EQ(move.B12_ControlMode, 0);
    EXPECT_EQ(move.Timeout, 10.0f);
    EXPECT_EQ(move.Axis[CB], (T_AxisBlock{0, 100, 2000, 1.0f, 3.0f, 100}));
    EXPECT_EQ(move.Axis[F2], (T_AxisBlock{-300, 100, 2000, 1.0f, 3.0f, 100}));
    EXPECT_EQ(move.Axis[C1], (T_AxisBlock{80, 100, 2000, 1.8f, 2.5f, -10}));

    manual().Button_Test2Click();
    taken = TakeCommands();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].Command().Status, 10);
    EXPECT_EQ(taken[0].Command().OperationActive, 24);
    EXPECT_EQ(taken[0].Command().B12_ControlMode, 256);
    EXPECT_EQ(taken[0].Command().Timeout, 0.5f);
}

TEST_F(DriveTabsTest, TheDisplayTickShowsTheCommandWordsAndTheCommunicationTest)
{
    Global_LastStatus = 11;
    // 0x15 is binary 10101, so bits 0, 2 and 4 light the LEDs of the belt, the second finger and
    // the second clamp. The edit shows the same word in decimal, 21.
    Global_LastOpActive = 0x15;
    // The tick is called directly, so the result does not depend on a running timer.
    window->Timer_AutoTimer();
    EXPECT_EQ(manual().Edit_State->text(), Latin("11"));
    EXPECT_EQ(manual().Edit_OperationActive->text(), Latin("21"));
    EXPECT_TRUE(manual().DXLed_StatusActive->Value());
    const bool active[DriveAxes] = {true, false, true, false, true};
    for (std::size_t i = 0; i < DriveAxes; ++i)
        EXPECT_EQ(manual().DXLed_Active[i]->Value(), active[i]) << i;
    // Going back to 0 shows that the LEDs are switched off again and do not just latch.
    Global_LastStatus = 0;
    Global_LastOpActive = 0;
    window->Timer_AutoTimer();
    EXPECT_FALSE(manual().DXLed_StatusActive->Value());
    EXPECT_FALSE(manual().DXLed_Active[CB]->Value());

    // The communication-test panel, refreshed only while the test runs.
    struct Node {
        bool valid;
        std::int32_t value;
        std::uint16_t inputs;
        const char* shown;
        bool lsm, lsp;
    };
    // Bit 0x4000 of the inputs drives the LSM LED and bit 0x2000 the LSP LED. 0x9FFF has every bit
    // except these two, so both LEDs stay dark. A node that is not valid shows "invalid" in place
    // of its value, yet its two LEDs still follow the inputs.
    const Node nodes[DriveAxes] = {
        {true, 123456, 0x4000, "123456", true, false},  {false, 77, 0x2000, "invalid", false, true},
        {true, -5, 0x6000, "-5", true, true},           {true, 0, 0x9FFF, "0", false, false},
        {false, 0, 0xFFFF, "invalid", true, true},
    };
    for (std::size_t i = 0; i < DriveAxes; ++i) {
        Global_NodeCommOK[i] = nodes[i].valid;
        Global_ATIME[i] = nodes[i].value;
        Global_CommTestInputs[i] = nodes[i].inputs;
    }
    window->Timer_AutoTimer();
    // The globals already hold values, but a tick must not show them while the test is off.
    EXPECT_EQ(software().Edit_CommTestValue[CB]->text(), Latin("inactive"));
    EXPECT_EQ(software().Edit_CommTestName[CB]->text(), Latin("- - - - - -"));
    EXPECT_TRUE(software().Panel_CommTest->isHidden());

    software().CheckBox_COMM_Test->click();
    EXPECT_TRUE(Global_Communication_Test);
    EXPECT_FALSE(software().Panel_CommTest->isHidden());
    EXPECT_EQ(software().Edit_CommTestName[C2]->text(), Latin("Clamp 2"));
    // The click only names the axes and resets the panel. F1 reads "inactive" with its LED on
    // although its node is not valid, and the next tick brings in the real state.
    EXPECT_EQ(software().Edit_CommTestValue[F1]->text(), Latin("inactive"));
    EXPECT_TRUE(software().DXLed_CommTest[F1]->Value());
    window->Timer_AutoTimer();
    for (std::size_t i = 0; i < DriveAxes; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(software().DXLed_CommTest[i]->Value(), nodes[i].valid);
        EXPECT_EQ(software().Edit_CommTestValue[i]->text(), Latin(nodes[i].shown));
        EXPECT_EQ(software().DXLed_LSM[i]->Value(), nodes[i].lsm);
        EXPECT_EQ(software().DXLed_LSP[i]->Value(), nodes[i].lsp);
        EXPECT_TRUE(software().DXLed_Ready[i]->isHidden());
        EXPECT_TRUE(software().DXLed_Error[i]->isHidden());
    }
    software().CheckBox_COMM_Test->click();
    EXPECT_FALSE(Global_Communication_Test);
    EXPECT_TRUE(software().Panel_CommTest->isHidden());
}

TEST_F(DriveTabsTest, TheOptionBoxesSetTheirGlobals)
{
    // The global has to be set before the tab is built, since the constructor takes the initial
    // state of the box from it.
    Global_WhileLoopUpdate = false; // "-NWLUP"
    T_SoftwareTestTab tab(dialogs, nullptr);
    EXPECT_FALSE(tab.CheckBox_WhileLoopUpdate->isChecked());
    struct Case {
        QCheckBox* box;
        // A reference, so the checks read the live global after each click and not a copy made
        // when the table was built.
        std::atomic<bool>& global;
    };
    const Case cases[] = {{tab.CheckBox_WhileLoopUpdate, Global_WhileLoopUpdate},
                          {tab.CheckBox_Task13_MonitorValues, Global_Task13_Monitor},
                          {tab.CheckBox_COMM_Test, Global_Communication_Test}};
    for (const Case& c : cases) {
        c.box->click();
        EXPECT_TRUE(c.global) << c.box->text().toStdString();
        c.box->click();
        EXPECT_FALSE(c.global) << c.box->text().toStdString();
    }
    // "Report" re-reads the WHILE-loop box.
    tab.CheckBox_WhileLoopUpdate->setChecked(true);
    tab.Checkbox_Report_ComputeMove->click();
    EXPECT_TRUE(Global_WhileLoopUpdate);
}

TEST_F(DriveTabsTest, TheConversionRowsShowDriveUnitsForTheChosenAxis)
{
    T_SoftwareTestTab& t = software();
    // The axis edit still has its initial text here, which selects the belt. Moving a slider is
    // what starts the conversion of its row.
    t.DXSlider_Pos->SetValue(0.1); // 26 counts of the belt
    EXPECT_EQ(t.Row_Pos.EU->text(), Latin("0.1"));
    EXPECT_EQ(t.Row_Pos.Inc->text(), Latin("26"));
    EXPECT_EQ(t.Row_Pos.Hex->text(), Latin("0x0000001A"));
    t.DXSlider_Current->SetValue(1.0);
    EXPECT_EQ(t.Row_Current.Inc->text(), Latin("5358"));
    EXPECT_EQ(t.Row_Current.Hex->text(), Latin("0x14EE"));
    t.DXSlider_Current->SetValue(-1.0);
    // A positive current is shown with four hex digits, a negative one as a 32-bit two's
    // complement: -5358 becomes 0xFFFFEB12.
    EXPECT_EQ(t.Row_Current.Hex->text(), Latin("0xFFFFEB12"));
    // Axis numbers in this edit count from 1, so 2 is the first finger. Its scale differs from the
    // belt's: the same 0.1 gives 28 counts instead of 26.
    t.Edit_Axis->setText(Latin("2"));
    t.DXSlider_Pos->SetValue(-0.1); // -28 counts of a finger
    EXPECT_EQ(t.Row_Pos.Inc->text(), Latin("-28"));
    EXPECT_EQ(t.Row_Pos.Hex->text(), Latin("0xFFFFFFE4"));
    t.DXSlider_Vel->SetValue(100);
    // The expected texts come from the conversion functions themselves, so these checks cover the
    // choice of axis and the display, not the scale factors.
    EXPECT_EQ(t.Row_Vel.Inc->text(), QString::number(SpeedToDrive(2, 100)));
    t.DXSlider_Acc->SetValue(1000);
    EXPECT_EQ(t.Row_Acc.Inc->text(), QString::number(AccToDrive(2, 1000)));

    // Axis 7: the rows of the axis conversions stay as they were, the current row converts.
    t.Edit_Axis->setText(Latin("7"));
    // There are only five axes, so position, velocity and acceleration have no scale for 7. Their
    // rows must keep both the old count and the old engineering value, so that the two still
    // match.
    t.DXSlider_Pos->SetValue(50);
    t.DXSlider_Vel->SetValue(200);
    t.DXSlider_Acc->SetValue(2000);
    t.DXSlider_Current->SetValue(2.0);
    EXPECT_EQ(t.Row_Pos.EU->text(), Latin("-0.1"));
    EXPECT_EQ(t.Row_Pos.Inc->text(), Latin("-28"));
    EXPECT_EQ(t.Row_Vel.EU->text(), Latin("100.0"));
    EXPECT_EQ(t.Row_Acc.EU->text(), Latin("1000.0"));
    EXPECT_EQ(t.Row_Current.EU->text(), Latin("2.0"));
    // The current scale is the same for every axis: 2.0 gives 2 * 5358 = 10716.
    EXPECT_EQ(t.Row_Current.Inc->text(), Latin("10716"));
    // An axis that is no number: nothing converts.
    t.Edit_Axis->setText(Latin("one"));
    // Here even the current row stays at 2.0, because the axis text is parsed before any
    // conversion.
    t.DXSlider_Current->SetValue(3.0);
    EXPECT_EQ(t.Row_Current.EU->text(), Latin("2.0"));
}

TEST_F(DriveTabsTest, TheMoveProfileOfTheSlidersOrDashesWhenItCannotBeComputed)
{
    T_SoftwareTestTab& t = software();
    // This order fixes the order of the expected texts below: total time, peak speed, then length
    // and time of the ramp and of the constant phase.
    const std::array<QLineEdit*, 6> profile = {t.Edit_PosTime, t.Edit_Vmove,  t.Edit_Sramp,
                                               t.Edit_Tramp,   t.Edit_Sconst, t.Edit_Tconst};
    const auto shown = [&] {
        std::vector<std::string> texts;
        for (const QLineEdit* e : profile)
            texts.push_back(e->text().toStdString());
        return texts;
    };
    t.DXSlider_Pos->SetValue(100);
    EXPECT_EQ(shown(), std::vector<std::string>(6, "---")); // velocity and acceleration 0
    t.DXSlider_Vel->SetValue(100);
    t.DXSlider_Acc->SetValue(1000);
    // At 100 mm/s and 1000 mm/s² a ramp takes 0.1 s and 5 mm. That leaves 90 mm, or 0.9 s, at full
    // speed and 1.1 s in total.
    EXPECT_EQ(shown(), (std::vector<std::string>{"1.100", "100.000", "5.000", "0.100", "90.000", "0.900"}));
    Traces.Forget();
    t.Checkbox_Report_ComputeMove->setChecked(true);
    // The extra 100 mm at 100 mm/s add exactly one second. With the report box ticked, the
    // recalculation also writes its inputs to the trace channel.
    t.DXSlider_Pos->SetValue(200);
    EXPECT_EQ(t.Edit_PosTime->text(), Latin("2.100"));
    EXPECT_TRUE(Traces.Has("Xend    :  200.000"));
    // A profile that was valid before must disappear and not remain as stale numbers.
    t.DXSlider_Vel->SetValue(0);
    EXPECT_EQ(shown(), std::vector<std::string>(6, "---"));
}

TEST_F(DriveTabsTest, TheParameterButtonsShowWhetherTheFileWasLoadedAndSaved)
{
    T_SoftwareTestTab& t = software();
    const std::string file = Global_ParameterDir.Get() + GripperParameterFileName;
    // Saving comes first, because it creates the file that the load button then reads.
    t.Button_GripperPar_SAVE->click();
    EXPECT_TRUE(t.DXLed_GripperPar_Save->Value());
    EXPECT_TRUE(fs::exists(file));
    t.Button_GripperPar_Load->click();
    EXPECT_TRUE(t.DXLed_GripperPar_Load->Value());

    // The LED is on from the successful load, so this shows that a failed one switches it off
    // again.
    std::ofstream(file, std::ios::trunc) << "not a parameter file";
    t.Button_GripperPar_LoadClick();
    EXPECT_FALSE(t.DXLed_GripperPar_Load->Value());

    // Without a parameter object there is nothing to write, and the save LED, lit above, has to go
    // out.
    Global_GripperPar.reset();
    t.Button_GripperPar_SAVEClick();
    EXPECT_FALSE(t.DXLed_GripperPar_Save->Value());
}

TEST_F(DriveTabsTest, AClickOnTheUpdateLedBuildsTheContainerOfTheChosenFolder)
{
    const fs::path folder = fs::path(base) / "Programs";
    WritePrograms(folder);
    const fs::path container = folder / UpdateContainerName;
    // Sends a press and a release straight to the LED, which exercises its mouse handling and not
    // only the handler. sendEvent delivers at once and takes no ownership, so events on the stack
    // are fine.
    const auto click = [this] {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(software().DXLed_GlobalUpdate_Result, &press);
        QCoreApplication::sendEvent(software().DXLed_GlobalUpdate_Result, &release);
    };

    // An empty openFile stands for a cancelled dialog: the dialog is still recorded, but no
    // container may appear.
    dialogs.openFile.reset();
    click();
    ASSERT_EQ(dialogs.openDialogs.size(), 1u);
    EXPECT_EQ(dialogs.openDialogs[0][0], Latin("Update File"));
    EXPECT_EQ(dialogs.openDialogs[0][1], QString::fromStdString(base));
    EXPECT_EQ(dialogs.openDialogs[0][3], Latin("Update-File|*.cfg"));
    EXPECT_FALSE(fs::exists(container));

    // The chosen file only names the folder; it need not exist.
    dialogs.openFile = QString::fromStdString((folder / "Gripper.cfg").string());
    click();
    EXPECT_EQ(fs::file_size(container), static_cast<std::uintmax_t>(UpdateContainerSize));
    EXPECT_TRUE(Errors.Lines().empty());

    // A container that cannot be written is shown in an error box.
    fs::remove(container);
    // A directory with the container's name makes opening the file for writing fail, whatever the
    // user's rights. The file built above has to be removed first.
    fs::create_directory(container);
    software().DXLed_GlobalUpdate_ResultClick();
    ASSERT_EQ(dialogs.errors.size(), 1u);
    EXPECT_TRUE(dialogs.errors[0].contains(QString::fromStdString(container.string())))
        << dialogs.errors[0].toStdString();
    fs::remove(container);

    // One missing program is enough to give up the whole container. This failure goes to the error
    // channel, with the path of the missing file, and not to an error box.
    const std::string missing = DriveProgramFile(folder.string(), 4);
    fs::remove(missing);
    software().DXLed_GlobalUpdate_ResultClick();
    EXPECT_FALSE(fs::exists(container));
    EXPECT_EQ(Errors.Lines(), std::vector<std::string>{"Exception : Create_UpdateFile : " + missing});
}

TEST_F(DriveTabsTest, UpdateNodesClearsTheResultsAndRequestsTheChosenContainer)
{
    // Results of an earlier update are faked here, to see them cleared.
    Global_UpdateOK = true;
    Global_UpdateNodeOK[F2] = true;
    // The tab has to be the current one, or the tick would not refresh its LEDs.
    window->PageControl_Main->setCurrentWidget(window->TabSheet_SoftwareTest);
    dialogs.openFile.reset();
    software().Button_UpdateNode->click();
    ASSERT_EQ(dialogs.openDialogs.size(), 1u);
    EXPECT_EQ(dialogs.openDialogs[0][0], Latin("Select Update File"));
    EXPECT_EQ(dialogs.openDialogs[0][1], QString::fromStdString(Global_UpdatesDir.Get()));
    EXPECT_EQ(dialogs.openDialogs[0][3], Latin("Update-Files|*.msr"));
    // The dialog was cancelled, so nothing is requested. The old results are gone all the same, as
    // the red result LED and the dark node LED show after the tick.
    EXPECT_FALSE(Global_UpdateRequest);
    window->Timer_AutoTimer();
    EXPECT_EQ(software().DXLed_GlobalUpdate_Result->CurrentColor(), QColor(Qt::red));
    EXPECT_FALSE(software().DXLed_Update[F2]->Value());

    // The LEDs follow the globals only while their tab is shown.
    Global_UpdateRunning = true;
    window->PageControl_Main->setCurrentWidget(window->TabSheet_History);
    window->Timer_AutoTimer();
    EXPECT_EQ(software().DXLed_GlobalUpdate_Result->CurrentColor(), QColor(Qt::red));
    window->PageControl_Main->setCurrentWidget(window->TabSheet_SoftwareTest);
    window->Timer_AutoTimer();
    EXPECT_EQ(software().DXLed_GlobalUpdate_Result->CurrentColor(), QColor(Qt::yellow));
}

using DriveTabsWithoutApplicationTest = WindowTest;

TEST_F(DriveTabsWithoutApplicationTest, CommandsWithoutTheCommandMailboxAreReportedAsNotPut)
{
    // This fixture never creates the application's mailboxes, so the handlers meet a null mailbox
    // pointer.
    ASSERT_FALSE(MB_CommCmd);
    window->TabSheet_ManualControl->Button_SendCmdClick();
    window->TabSheet_ManualControl->Button_Reset_GripperAxisClick();
    window->TabSheet_ManualControl->Button_SendTableClick();
    // A missing mailbox is reported just like a full one: the usual text, but on the error channel
    // and with no trace line.
    EXPECT_EQ(Errors.Lines(), (std::vector<std::string>{"User Operation : 0", "User Operation : Reset_GripperAxis 31",
                                                        "User Operation : Send Table "}));
    EXPECT_TRUE(Traces.Lines().empty());
}

using DriveTabsApplicationTest = WindowApplicationTest;

TEST_F(DriveTabsApplicationTest, WhileTheCommunicationTestRunsTheDrivesAreReadAndATaskOperationTimesOut)
{
    ASSERT_TRUE(StartApplication());
    T_SoftwareTestTab& t = *window->TabSheet_SoftwareTest;
    t.CheckBox_COMM_Test->click();
    // The drives' sample counters, read while no command runs.
    ASSERT_TRUE(WaitUntil([] {
        for (std::size_t i = 0; i < DriveAxes; ++i)
            if (!Global_NodeCommOK[i] || Global_ATIME[i] <= 0)
                return false;
        return true;
    }));
    window->Timer_AutoTimer();
    for (std::size_t i = 0; i < DriveAxes; ++i) {
        bool number = false;
        const int shown = t.Edit_CommTestValue[i]->text().toInt(&number);
        // The counters keep running after the tick, so the shown number may lag behind the global
        // but must not exceed it. Comparing for equality would fail at random.
        EXPECT_TRUE(number && shown > 0 && shown <= Global_ATIME[i])
            << i << " " << t.Edit_CommTestValue[i]->text().toStdString();
    }

    T_Gripper_Operation reset;
    reset.OpCode = 14;
    const T_Gripper_Operation::Bytes request = reset.Encode();
    bool ok = false;
    // The request goes straight into the task mailbox, without passing through the window.
    MB_TaskCmd->PutTimed(request.data(), static_cast<std::int32_t>(request.size()), 0.1f, ok);
    ASSERT_TRUE(ok);
    T_Gripper_Operation::Bytes reply{};
    ASSERT_TRUE(WaitUntil([&] {
        std::int32_t length = 0;
        // Each poll overwrites ok, and the loop ends with the first message that is received.
        MB_TaskMsg->GetNow(reply.data(), static_cast<std::int32_t>(reply.size()), ok, length);
        return ok;
    }));
    const T_Gripper_Operation answer = T_Gripper_Operation::Decode(reply);
    EXPECT_EQ(answer.OpCode, 14);
    // The status is made up of the operation and its step: -(14 * 1000 + 1) for step 1 of
    // operation 14.
    EXPECT_EQ(answer.Status, -14001); // RESET's first step not answered in time
    t.CheckBox_COMM_Test->click();
    EXPECT_FALSE(Global_Communication_Test);
}

TEST_F(DriveTabsApplicationTest, TheDrivesTakeTheProgramsOfAContainerBuiltByTheWindow)
{
    ASSERT_TRUE(StartApplication());
    // The update is started only after the application has accepted the drives' versions.
    ASSERT_TRUE(WaitUntil([] { return Global_VersionOK.load(); }));
    const fs::path folder = fs::path(Global_UpdatesDir.Get()) / "V1001";
    WritePrograms(folder);
    T_SoftwareTestTab& t = *window->TabSheet_SoftwareTest;
    // Only the folder of this name matters, so Update.cfg is never created.
    dialogs.openFile = QString::fromStdString((folder / "Update.cfg").string());
    t.DXLed_GlobalUpdate_ResultClick();

    window->PageControl_Main->setCurrentWidget(window->TabSheet_SoftwareTest);
    dialogs.openFile = QString::fromStdString((folder / UpdateContainerName).string());
    // The handler clears the old result before it returns, so a true Global_UpdateOK seen below
    // belongs to this update.
    t.Button_UpdateNodeClick();
    // Both conditions are needed: the result must be good and the update must have ended. Sending
    // five programs gets its own limit of 60 seconds.
    ASSERT_TRUE(WaitUntil([] { return Global_UpdateOK.load() && !Global_UpdateRunning.load(); },
                          std::chrono::seconds(60)));
    for (int axis = 1; axis <= DriveAxes; ++axis)
        EXPECT_EQ(drives->downloadedImage(axis), Program(axis)) << axis;
    window->Timer_AutoTimer();
    // Green completes the colours of this LED: red for no good result, yellow while running, green
    // after success.
    EXPECT_EQ(t.DXLed_GlobalUpdate_Result->CurrentColor(), QColor(Qt::green));
    for (std::size_t i = 0; i < DriveAxes; ++i)
        EXPECT_TRUE(t.DXLed_Update[i]->Value()) << i;
}

} // namespace drive_tabs_test
