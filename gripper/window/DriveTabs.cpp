/*
 * Builds three operator tabs and handles their clicks and displays. On the manual tab, edits and
 * check boxes are gathered into one command block, encoded and put into the drive communication's
 * mailbox; the preset buttons fill the same widgets and then go through the same send handler. The
 * software test tab converts slider values to drive units, computes a move profile, switches
 * global test flags, loads and saves the gripper parameters and starts drive updates. The display
 * methods copy global state into LEDs and edits, so they belong on the GUI thread after the
 * constructors have made the widgets. The last tab runs a single axis-system computation.
 */
#include "gripper/window/DriveTabs.h"

#include "gripper/base/ReportMailboxes.h"
#include "gripper/drives/DriveGlobals.h"
#include "gripper/drives/DriveUnits.h"
#include "gripper/drives/GripperComm.h"
#include "gripper/drives/ReportTexts.h"
#include "gripper/drives/UpdateWriter.h"
#include "gripper/process/Application.h"
#include "gripper/process/MessageBoxes.h"
#include "gripper/process/ProcessStart.h"
#include "gripper/task/TaskGlobals.h"
#include "gripper/tools/Achssystem.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <exception>
#include <string>

namespace gripper {

namespace {

// Design values of an axis panel's six edits.
struct T_AxisDefaults {
    // Caption of the axis panel; it also serves as tooltip of the axis's LED in the Op Active row.
    const char* Title;
    // The values are texts because they go straight into line edits. They are handed on as text
    // when a command is sent, so a bad entry shows up only then.
    const char* Position;
    const char* Velocity;
    const char* Acceleration;
    const char* CurrentRef;
    const char* CurrentLimit;
    const char* MoveDist;
};

// The order is the axis order: entry i belongs to axis i + 1, to edit index i, to kNodeNames[i]
// and to bit i of the active-axis mask. Moving an entry means moving it in all of them.
constexpr T_AxisDefaults kAxisDefaults[DriveAxes] = {
    {"Axis 1  FB", "0", "100", "1000", "1.0", "3.0", "100"},
    {"Axis 2  F1", "0", "100", "1000", "1.0", "3.0", "100"},
    {"Axis3  F2", "0", "100", "1000", "1.0", "3.0", "100"},
    {"Axis 4  B1", "152.0", "30", "1000", "1.0", "0.8", "-10"},
    {"Axis 5  B2", "144.5", "30", "1000", "1.0", "0.8", "-10"},
};

// The command list: the item index is the command code.
constexpr const char* kCommands[] = {
    "00  -- No Cmd Selection -----------------",
    "01  HOME  Fingers",
    "02  HOME  Clamps",
    "03  HOME  Conveyor Belt",
    "04  (not avail) PosDiff Force-Mode with Monitoring",
    "05  MOVE ABSOLUT",
    "06  MOVE ABSOLUT CC (Collision Checked)",
    "07  MOVE RELATIV",
    "08  MOVE RELATIV CC (Collision Checked)",
    "09  MOVE UNTIL Limit Switch",
    "10  POSITION-TORQUE-MODE",
    "11  LOADING-MODE",
    "12  (not avail)",
    "13  POS CUR REQUEST",
    "14  SET AXIS ZERO (Conveyor) ",
};

// Long names for the communication test rows, filled in when the test box is clicked.
constexpr const char* kNodeNames[DriveAxes] = {"Conveyor Belt", "Finger 1", "Finger 2", "Clamp 1", "Clamp 2"};
// Short names for captions, tooltips and the object names of the status panels, so a change here
// also changes the names under which those panels can be looked up.
constexpr const char* kNodeShortNames[DriveAxes] = {"CB", "F1", "F2", "C1", "C2"};

constexpr const char* kCommTestIdle = "inactive";
// Stands in the name field until the first click on the communication test box writes the names
// from kNodeNames.
constexpr const char* kCommTestNoName = "- - - - - -";
// Shown in place of numbers when the move profile is not valid, so that an old or partly computed
// result is not taken for a real one.
constexpr const char* kNoProfile = "---";

// The clamp-force table of the table test.
constexpr T_AGC_Table kTestTable{{{
    {250.0f, 80.0f, 1.8f, 65.0f, 1.8f, 0},
    {200.0f, 75.0f, 1.5f, 70.0f, 1.5f, 1},
    {150.0f, 70.0f, 1.2f, 70.0f, 1.2f, 0},
    {50.0f, 70.0f, 1.0f, 70.0f, 1.0f, 2},
}}};

// The parent owns the returned edit, as Qt does for child widgets, so callers keep the pointer
// without deleting it.
QLineEdit* Edit(QWidget* parent, const char* text, int width = 70)
{
    auto* edit = new QLineEdit(QString::fromLatin1(text), parent);
    edit->setFixedWidth(width);
    return edit;
}

QCheckBox* CheckBox(QWidget* parent, const char* caption)
{
    return new QCheckBox(QString::fromLatin1(caption), parent);
}

// Returns the text as UTF-8 and unparsed; whether it is a usable number is left to the functions
// that build the command.
std::string Text(const QLineEdit* edit)
{
    return edit->text().toStdString();
}

// One message into the drive communication's command mailbox, in front of the waiting ones
// or after them; false when the mailbox is not open or stayed full.
bool PutCommand(const std::uint8_t* data, std::int32_t length, bool front)
{
    // Without an open mailbox there is nothing to put into, and the caller reports the failed put
    // like one into a full mailbox.
    if (!MB_CommCmd)
        return false;
    // Starts as false and is set by the put through its reference argument. The put gets 0.1 as
    // its time limit, which keeps a click from holding up the window for long when the mailbox is
    // full.
    bool ok = false;
    if (front)
        MB_CommCmd->PutFrontTimed(data, length, 0.1f, ok);
    else
        MB_CommCmd->PutTimed(data, length, 0.1f, ok);
    return ok;
}

// The operator's drive commands are reported on the trace channel, on the error channel
// when they could not be put.
void ReportUserOperation(bool put, const std::string& text)
{
    // The text is the same in both cases; only the channel tells whether the command reached the
    // mailbox.
    if (put)
        GlobalTrace(text);
    else
        GlobalError(text);
}

} // namespace

// ------------------------------------------------------------------ Manual Control

T_ManualControlTab::T_ManualControlTab(QWidget* parent) : QWidget(parent)
{
    // Giving the tab as parent installs this layout on it. The inner row below has no parent yet
    // and gets its owner through addLayout.
    auto* layout = new QVBoxLayout(this);
    auto* axes = new QHBoxLayout;
    // The six rows' labels once, left of the five axis panels.
    auto* labels = new QGroupBox(QStringLiteral(" "), this);
    auto* labelColumn = new QVBoxLayout(labels);
    // The height is taken from a temporary line edit, so each label is as tall as the edit beside
    // it under the current style. The label order must also match the order in which
    // CreateAxisPanel adds its edits, or a label would name the wrong value.
    const int rowHeight = QLineEdit().sizeHint().height();
    for (const char* label : {"PositionRef [mm]", "VelocityRef [mm/s]", "Acceler.Ref [mm/s^2]", "Current.Ref [A]",
                              "Current Limit [A]", "Move Dist [mm]"}) {
        auto* text = new QLabel(QString::fromLatin1(label), labels);
        text->setFixedHeight(rowHeight);
        labelColumn->addWidget(text);
    }
    axes->addWidget(labels);
    // Axes count from 1 here, while the arrays count from 0; CreateAxisPanel does the subtraction.
    for (int axis = 1; axis <= DriveAxes; ++axis)
        axes->addWidget(CreateAxisPanel(axis));
    axes->addStretch(1);
    layout->addLayout(axes);
    layout->addWidget(CreateControlPanel());
    layout->addStretch(1);
}

// Expects an axis from 1 to DriveAxes and does not check it; axis 4 fills index 3 of the edit
// arrays. It must run for every axis before a command is sent, because the send handler reads all
// the edits.
QWidget* T_ManualControlTab::CreateAxisPanel(int axis)
{
    const auto i = static_cast<std::size_t>(axis - 1);
    const T_AxisDefaults& d = kAxisDefaults[i];
    auto* panel = new QGroupBox(QString::fromLatin1(d.Title), this);
    auto* column = new QVBoxLayout(panel);
    Edit_PositionRef[i] = Edit(panel, d.Position, 90);
    Edit_VelocityRef[i] = Edit(panel, d.Velocity, 90);
    Edit_AccelerationRef[i] = Edit(panel, d.Acceleration, 90);
    Edit_CurrentRef[i] = Edit(panel, d.CurrentRef, 90);
    Edit_CurrentLimit[i] = Edit(panel, d.CurrentLimit, 90);
    Edit_MoveDist[i] = Edit(panel, d.MoveDist, 90);
    // This order gives the rows from top to bottom and has to stay the same as the label column's.
    for (QLineEdit* edit : {Edit_PositionRef[i], Edit_VelocityRef[i], Edit_AccelerationRef[i], Edit_CurrentRef[i],
                            Edit_CurrentLimit[i], Edit_MoveDist[i]})
        column->addWidget(edit);
    return panel;
}

// Lays out a grid: the values in column 0, the axis boxes in columns 1 to 5, the state row below
// them and the command row across the full width.
QWidget* T_ManualControlTab::CreateControlPanel()
{
    auto* panel = new QGroupBox(this);
    auto* grid = new QGridLayout(panel);
    Edit_Timeout = Edit(panel, "5.0");
    Edit_B12PositionDiff = Edit(panel, "0");
    Edit_F12PositionDiff = Edit(panel, "0");
    // Connected after the edit already holds its "0", so the default text does not set off the
    // handler. Any later change does, also one made by setText.
    connect(Edit_B12PositionDiff, &QLineEdit::textChanged, this, [this] { Edit_B12PositionDiffChange(); });
    auto* values = new QFormLayout;
    values->addRow(QStringLiteral("Timeout"), Edit_Timeout);
    values->addRow(QStringLiteral("B12 PosDiff"), Edit_B12PositionDiff);
    values->addRow(QStringLiteral("F12 PosDiff"), Edit_F12PositionDiff);
    grid->addLayout(values, 0, 0, 3, 1);

    CheckBox_FB = CheckBox(panel, "FB");
    CheckBox_F1 = CheckBox(panel, "F1");
    CheckBox_F2 = CheckBox(panel, "F2");
    CheckBox_B1 = CheckBox(panel, "B1");
    CheckBox_B2 = CheckBox(panel, "B2");
    CheckBox_B1TM = CheckBox(panel, "TM");
    CheckBox_B1TM->setToolTip(QStringLiteral("B1 Torque Mode"));
    CheckBox_B2TM = CheckBox(panel, "TM");
    CheckBox_B2TM->setToolTip(QStringLiteral("B2 Torque Mode"));
    // Counting from 1 puts FB, F1, F2, B1 and B2 into columns 1 to 5. B1 and B2 thus land in 4 and
    // 5, the columns given below to their TM boxes.
    int column = 1;
    for (QCheckBox* box : {CheckBox_FB, CheckBox_F1, CheckBox_F2, CheckBox_B1, CheckBox_B2})
        grid->addWidget(box, 0, column++);
    grid->addWidget(CheckBox_B1TM, 1, 4);
    grid->addWidget(CheckBox_B2TM, 1, 5);

    DXLed_StatusActive = new TDXLed(Qt::yellow, Qt::darkGray, TDXLed::T_Shape::Round, panel);
    Edit_State = ReadOnlyEdit(panel, 60);
    Edit_OperationActive = ReadOnlyEdit(panel, 60);
    auto* state = new QHBoxLayout;
    state->addWidget(new QLabel(QStringLiteral("Status"), panel));
    state->addWidget(DXLed_StatusActive);
    state->addWidget(Edit_State);
    state->addSpacing(20);
    state->addWidget(new QLabel(QStringLiteral("Op Active"), panel));
    state->addWidget(Edit_OperationActive);
    // LED i stands for bit i of the active mask that ShowCommandState reads.
    for (std::size_t i = 0; i < DriveAxes; ++i) {
        DXLed_Active[i] = new TDXLed(Qt::green, Qt::darkGray, TDXLed::T_Shape::Round, panel);
        DXLed_Active[i]->setToolTip(QString::fromLatin1(kAxisDefaults[i].Title));
        state->addWidget(DXLed_Active[i]);
    }
    grid->addLayout(state, 2, 1, 1, 5);

    // Items must stay in code order without gaps, since the selected index is sent as the command
    // code and SendPreset selects an item by its code.
    ComboBox_Cmd = new QComboBox(panel);
    for (const char* text : kCommands)
        ComboBox_Cmd->addItem(QString::fromLatin1(text));
    // The list shows its first text but no command is chosen until the operator picks one.
    ComboBox_Cmd->setPlaceholderText(QString::fromLatin1(kCommands[0]));
    // Has to follow the filling, because adding the first item to an empty combo box selects it.
    // Until the operator picks a command, the send handler passes -1 on as the code.
    ComboBox_Cmd->setCurrentIndex(-1);
    CheckBox_DoNotOverwrite = CheckBox(panel, "Do not override setting of Op-Axis");
    Button_SendCmd = new QPushButton(QStringLiteral("Send Cmd"), panel);
    connect(Button_SendCmd, &QPushButton::clicked, this, [this] { Button_SendCmdClick(); });
    auto* command = new QHBoxLayout;
    command->addWidget(ComboBox_Cmd);
    command->addWidget(CheckBox_DoNotOverwrite);
    command->addStretch(1);
    command->addWidget(Button_SendCmd);
    grid->addLayout(command, 3, 0, 1, 7);
    // Column 6 holds no widget of its own and takes the spare width, which keeps the boxes in
    // columns 1 to 5 close together.
    grid->setColumnStretch(6, 1);
    return panel;
}

// Copies both globals first and then works on the copies, so the number in the edit and the LEDs
// beside it come from the same reading even if the globals change meanwhile.
void T_ManualControlTab::ShowCommandState()
{
    const std::int32_t status = Global_LastStatus;
    const std::int32_t active = Global_LastOpActive;
    SetText(Edit_State, QString::number(status));
    SetText(Edit_OperationActive, QString::number(active));
    DXLed_StatusActive->SetValue(status != 0);
    // Bit i lights the LED of axis i + 1. An active value of 5, binary 101, lights the first and
    // third LED, FB and F2.
    for (std::size_t i = 0; i < DriveAxes; ++i)
        DXLed_Active[i]->SetValue((active >> i) & 1);
}

// Builds the whole command from the widgets and puts it only when the header and every axis block
// could be built. The preset methods end here too, so whatever the widgets show is what gets sent.
void T_ManualControlTab::Button_SendCmdClick()
{
    T_CommCmd command;
    bool ok = Build_CmdHeader(ComboBox_Cmd->currentIndex(), CheckBox_FB->isChecked(), CheckBox_F1->isChecked(),
                              CheckBox_F2->isChecked(), CheckBox_B1->isChecked(), CheckBox_B2->isChecked(),
                              Text(Edit_Timeout), Text(Edit_B12PositionDiff), Text(Edit_F12PositionDiff),
                              CheckBox_B1TM->isChecked(), CheckBox_B2TM->isChecked(), 0, command,
                              CheckBox_DoNotOverwrite->isChecked());
    // The build call stands left of && so that it runs for each axis even after an earlier
    // failure. With ok on the left, the first bad block would stop the remaining ones from being
    // converted. One failure still keeps ok false to the end.
    for (std::size_t i = 0; i < DriveAxes; ++i)
        ok = Build_AxisBlock(Text(Edit_PositionRef[i]), Text(Edit_VelocityRef[i]), Text(Edit_AccelerationRef[i]),
                             Text(Edit_CurrentRef[i]), Text(Edit_CurrentLimit[i]), Text(Edit_MoveDist[i]),
                             command.Axis[i]) &&
             ok;
    // A command with any part that failed is dropped whole; no partial command reaches the
    // mailbox.
    if (!ok)
        return;
    const T_CommCmd::Bytes bytes = command.Encode();
    // Goes behind the waiting messages, so commands keep the order in which they were clicked. The
    // line reports the axis mask from the command, not the boxes as they were set.
    ReportUserOperation(PutCommand(bytes.data(), CommMsgSize, false),
                        "User Operation : " + std::to_string(command.OperationActive));
}

// Reads no widget, so a bad entry in an edit cannot hold up a reset. It is addressed to all axes
// and put in front of the waiting commands, which makes it the next message to be taken ahead of
// any queued move.
void T_ManualControlTab::Button_Reset_GripperAxisClick()
{
    T_CommCmd reset;
    reset.OperationActive = AxisMask::All;
    reset.Status = CommCode::C_RESET_ALL_AXIS_M1;
    const T_CommCmd::Bytes bytes = reset.Encode();
    ReportUserOperation(PutCommand(bytes.data(), CommMsgSize, true),
                        "User Operation : Reset_GripperAxis " + std::to_string(reset.OperationActive));
}

// Uses the same mailbox as the commands, but with the table's own encoded size instead of
// CommMsgSize. It is put at the back, so a command sent afterwards comes after the table.
void T_ManualControlTab::Button_SendTableClick()
{
    const T_AGC_Table::Bytes bytes = kTestTable.Encode();
    ReportUserOperation(PutCommand(bytes.data(), static_cast<std::int32_t>(bytes.size()), false),
                        "User Operation : Send Table ");
}

// Only fills edits and sends nothing. The current edits of the belt and the fingers and all Move
// Dist edits keep what the operator entered. The test buttons call it first and then overwrite
// some of these values, so the order of those calls matters.
void T_ManualControlTab::Button_TestParamClick()
{
    Edit_PositionRef[CB]->setText(QStringLiteral("-250"));
    Edit_VelocityRef[CB]->setText(QStringLiteral("400"));
    Edit_AccelerationRef[CB]->setText(QStringLiteral("2000"));
    for (const std::size_t clamp : {C1, C2}) {
        Edit_PositionRef[clamp]->setText(QStringLiteral("80"));
        Edit_VelocityRef[clamp]->setText(QStringLiteral("400"));
        Edit_AccelerationRef[clamp]->setText(QStringLiteral("2000"));
        Edit_CurrentRef[clamp]->setText(QStringLiteral("1.8"));
        Edit_CurrentLimit[clamp]->setText(QStringLiteral("2.5"));
    }
    Edit_PositionRef[F1]->setText(QStringLiteral("300"));
    Edit_PositionRef[F2]->setText(QStringLiteral("-300"));
    // The fingers share speed and acceleration; their positions above differ in sign, 300 and
    // -300.
    for (const std::size_t finger : {F1, F2}) {
        Edit_VelocityRef[finger]->setText(QStringLiteral("400"));
        Edit_AccelerationRef[finger]->setText(QStringLiteral("2000"));
    }
}

// Works through the widgets, so the operator sees what was sent and can send it again. The
// position differences and the "Do not override" box are not touched and still take effect. The
// code must be an index of the command list.
void T_ManualControlTab::SendPreset(const char* timeout, std::int16_t code)
{
    Edit_Timeout->setText(QString::fromLatin1(timeout));
    ComboBox_Cmd->setCurrentIndex(code);
    Button_SendCmdClick();
}

// Overwrites the speed and acceleration of every axis, so any speeds set earlier by
// Button_TestParamClick are replaced: its 400 becomes 100 in the first test. Positions and
// currents stay as the caller left them.
void T_ManualControlTab::SendPresetOnAllAxes(const char* velocity, bool b2Torque, const char* timeout,
                                             std::int16_t code)
{
    for (std::size_t i = 0; i < DriveAxes; ++i) {
        Edit_VelocityRef[i]->setText(QString::fromLatin1(velocity));
        Edit_AccelerationRef[i]->setText(QStringLiteral("2000"));
    }
    for (QCheckBox* box : {CheckBox_FB, CheckBox_F1, CheckBox_F2, CheckBox_B1, CheckBox_B2})
        box->setChecked(true);
    CheckBox_B1TM->setChecked(false);
    CheckBox_B2TM->setChecked(b2Torque);
    SendPreset(timeout, code);
}

// Moves all five axes to absolute positions: belt 0, fingers 300 and -300, both clamps 80, at
// speed 100. The belt edit must be set after the test parameters, which would put -250 back.
void T_ManualControlTab::Button_Test1Click()
{
    Button_TestParamClick();
    // The table is put before the command, so it lies ahead of it in the mailbox. A failed put is
    // reported but does not stop the command that follows.
    Button_SendTableClick();
    Edit_PositionRef[CB]->setText(QStringLiteral("0"));
    SendPresetOnAllAxes("100", false, "10", CommCode::C_MOVEABS_05);
}

// Addresses the two clamps only, with B2 in torque mode, and uses the positions, speeds and
// currents now in the edits. Unlike the other two tests it loads no parameters and sends no table.
void T_ManualControlTab::Button_Test2Click()
{
    for (QCheckBox* box : {CheckBox_FB, CheckBox_F1, CheckBox_F2})
        box->setChecked(false);
    CheckBox_B1->setChecked(true);
    CheckBox_B2->setChecked(true);
    CheckBox_B2TM->setChecked(true);
    CheckBox_B1TM->setChecked(false);
    SendPreset("0.5", CommCode::C_POS_TORQUE_MODE_10);
}

// Loading mode on all axes with B2 in torque mode: belt -250, both fingers 0, clamps 80 from the
// test parameters, all at speed 400. The finger positions must be written after
// Button_TestParamClick, which sets 300 and -300.
void T_ManualControlTab::Button_Test3Click()
{
    Button_TestParamClick();
    Button_SendTableClick();
    Edit_PositionRef[CB]->setText(QStringLiteral("-250"));
    Edit_PositionRef[F1]->setText(QStringLiteral("0"));
    Edit_PositionRef[F2]->setText(QStringLiteral("0"));
    SendPresetOnAllAxes("400", true, "5", CommCode::C_LOADING_MODE_11);
}

// ------------------------------------------------------------------ Software Test

T_SoftwareTestTab::T_SoftwareTestTab(T_WindowDialogs& dialogs, QWidget* parent) : QWidget(parent), dialogs_(dialogs)
{
    // The conversion panel lies above the status panels, and the right column spans both rows. The
    // empty row 2 and column 2 take the spare space, so the panels keep their size when the window
    // grows.
    auto* layout = new QGridLayout(this);
    layout->addWidget(CreateConversionPanel(), 0, 0);
    auto* status = new QHBoxLayout;
    status->setSpacing(2);
    for (int axis = 1; axis <= DriveAxes; ++axis)
        status->addWidget(CreateStatusPanel(axis));
    status->addStretch(1);
    layout->addLayout(status, 1, 0, Qt::AlignTop);
    auto* right = new QVBoxLayout;
    right->addWidget(CreateOptionsPanel());
    right->addWidget(CreateUpdatePanel());
    right->addWidget(CreateCommTestPanel());
    right->addStretch(1);
    layout->addLayout(right, 0, 1, 2, 1);
    layout->setRowStretch(2, 1);
    layout->setColumnStretch(2, 1);
}

// Both groups of widgets are built from small tables whose pointers lead to the tab's members. The
// loops create the widgets and store them through these pointers, so a further column needs a
// table entry and its members, not new layout code.
QWidget* T_SoftwareTestTab::CreateConversionPanel()
{
    auto* panel = new QGroupBox(this);
    auto* grid = new QGridLayout(panel);
    Edit_Axis = Edit(panel, "1", 40);
    grid->addWidget(new QLabel(QStringLiteral("Axis"), panel), 0, 0);
    grid->addWidget(Edit_Axis, 0, 1);
    struct T_RowDesign {
        const char* Title;
        double Minimum, Maximum, Step;
        // Row and Slider both receive the same slider: the row for ShowConversion, the separate
        // member for ComputeMoveProfile.
        T_ConversionRow* Row;
        TDXSlider** Slider;
        void (T_SoftwareTestTab::*Change)();
    };
    const T_RowDesign rows[] = {
        {"Pos [mm]", -800, 800, 0.1, &Row_Pos, &DXSlider_Pos, &T_SoftwareTestTab::DXSlider_PosValueChange},
        {"Vel [mm/s]", -800, 800, 0.1, &Row_Vel, &DXSlider_Vel, &T_SoftwareTestTab::DXSlider_VelValueChange},
        {"Acc [mm/s^2]", -10000, 10000, 1, &Row_Acc, &DXSlider_Acc,
         &T_SoftwareTestTab::DXSlider_AccValueChange},
        {"Current [A]", -6, 6, 0.1, &Row_Current, &DXSlider_Current,
         &T_SoftwareTestTab::DXSlider_CurrentValueChange},
    };
    grid->addWidget(new QLabel(QStringLiteral("Inc"), panel), 2, 0);
    grid->addWidget(new QLabel(QStringLiteral("Hex"), panel), 3, 0);
    grid->addWidget(new QLabel(QStringLiteral("EU"), panel), 4, 0);
    // Column 0 and 1 hold the axis label and edit, so the sliders take column + 1, that is 2 to 5.
    // After four rounds column is 5, and the profile below goes into column 6.
    int column = 1;
    for (const T_RowDesign& d : rows) {
        T_ConversionRow& row = *d.Row;
        row.Slider = new TDXSlider(d.Minimum, d.Maximum, d.Step, 0, panel);
        row.Slider->Control()->setOrientation(Qt::Vertical);
        row.Slider->setFixedHeight(110);
        row.Inc = ReadOnlyEdit(panel, 75);
        row.Hex = ReadOnlyEdit(panel, 75);
        row.EU = ReadOnlyEdit(panel, 75);
        *d.Slider = row.Slider;
        // The handler is captured by value because the table is local and gone when the first
        // slider is moved.
        const auto change = d.Change;
        // Set only after the row's three edits exist, since the handler writes into them.
        row.Slider->SetOnChange([this, change](double) { (this->*change)(); });
        grid->addWidget(new QLabel(QString::fromLatin1(d.Title), panel), 0, column + 1);
        grid->addWidget(row.Slider, 1, column + 1, Qt::AlignHCenter);
        grid->addWidget(row.Inc, 2, column + 1);
        grid->addWidget(row.Hex, 3, column + 1);
        grid->addWidget(row.EU, 4, column + 1);
        ++column;
    }

    auto* profile = new QFormLayout;
    const struct {
        QLineEdit** Edit;
        const char* Label;
        const char* Hint;
    } fields[] = {
        {&Edit_PosTime, "PosTime", "Total Positioning Time"},
        {&Edit_Vmove, "Vmove", "Vmove"},
        {&Edit_Sramp, "Sramp", "Sramp = Distance of accelleration"},
        {&Edit_Tramp, "Tramp", "Tramp = Time of accelleration"},
        {&Edit_Sconst, "Sconst", "Sconst = Distance of const velocity"},
        {&Edit_Tconst, "Tconst", "Tconst = Time of const velocity"},
    };
    // The edits start empty and are filled by ComputeMoveProfile. The label order here is only a
    // matter of display, as each edit is reached through its own member.
    for (const auto& f : fields) {
        *f.Edit = ReadOnlyEdit(panel, 70);
        (*f.Edit)->setToolTip(QString::fromLatin1(f.Hint));
        profile->addRow(QString::fromLatin1(f.Label), *f.Edit);
    }
    Checkbox_Report_ComputeMove = CheckBox(panel, "Report");
    connect(Checkbox_Report_ComputeMove, &QCheckBox::clicked, this, [this] { CheckBox_WhileLoopUpdateClick(); });
    profile->addRow(Checkbox_Report_ComputeMove);
    grid->addLayout(profile, 0, column + 1, 5, 1);
    return panel;
}

QWidget* T_SoftwareTestTab::CreateOptionsPanel()
{
    auto* panel = new QGroupBox(this);
    auto* column = new QVBoxLayout(panel);
    CheckBox_COMM_Test = CheckBox(panel, "Communication Test");
    CheckBox_Task13_MonitorValues = CheckBox(panel, "Task13 Monitor");
    CheckBox_WhileLoopUpdate = CheckBox(panel, "WHILE-loop Update");
    CheckBox_WhileLoopUpdate->setChecked(Global_WhileLoopUpdate); // "-NWLUP" clears it at the start
    // The boxes use clicked, which setChecked does not emit, so setting a box from code, as above,
    // changes the display without running the handler.
    connect(CheckBox_COMM_Test, &QCheckBox::clicked, this, [this] { CheckBox_COMM_TestClick(); });
    connect(CheckBox_Task13_MonitorValues, &QCheckBox::clicked, this, [this] { CheckBox_Task13_MonitorValuesClick(); });
    connect(CheckBox_WhileLoopUpdate, &QCheckBox::clicked, this, [this] { CheckBox_WhileLoopUpdateClick(); });
    for (QCheckBox* box : {CheckBox_COMM_Test, CheckBox_Task13_MonitorValues, CheckBox_WhileLoopUpdate})
        column->addWidget(box);

    Button_GripperPar_Load = new QPushButton(QStringLiteral("LOAD  Gripper Parameter"), panel);
    Button_GripperPar_SAVE = new QPushButton(QStringLiteral("SAVE  Gripper Parameter"), panel);
    // Green stands for a successful load or save, red for a failed one or for no parameter object.
    DXLed_GripperPar_Load = new TDXLed(Qt::green, Qt::red, TDXLed::T_Shape::Round, panel);
    DXLed_GripperPar_Save = new TDXLed(Qt::green, Qt::red, TDXLed::T_Shape::Round, panel);
    connect(Button_GripperPar_Load, &QPushButton::clicked, this, [this] { Button_GripperPar_LoadClick(); });
    connect(Button_GripperPar_SAVE, &QPushButton::clicked, this, [this] { Button_GripperPar_SAVEClick(); });
    for (const auto& [button, led] : {std::pair{Button_GripperPar_Load, DXLed_GripperPar_Load},
                                      std::pair{Button_GripperPar_SAVE, DXLed_GripperPar_Save}}) {
        auto* row = new QHBoxLayout;
        row->addWidget(button);
        row->addWidget(led);
        column->addLayout(row);
    }
    return panel;
}

// Makes one row per drive with the result, the value, the name and the input LEDs. The rows are
// filled later by Update_CommTest and Update_DigInOut, which need these widgets to exist.
QWidget* T_SoftwareTestTab::CreateCommTestPanel()
{
    Panel_CommTest = new QGroupBox(this);
    auto* grid = new QGridLayout(Panel_CommTest);
    for (std::size_t i = 0; i < DriveAxes; ++i) {
        QWidget* p = Panel_CommTest;
        DXLed_CommTest[i] = new TDXLed(Qt::green, Qt::red, TDXLed::T_Shape::Round, p);
        Edit_CommTestValue[i] = ReadOnlyEdit(p, 80, QString::fromLatin1(kCommTestIdle));
        Edit_CommTestName[i] = ReadOnlyEdit(p, 90, QString::fromLatin1(kCommTestNoName));
        DXLed_LSM[i] = new TDXLed(Qt::red, Qt::darkGray, TDXLed::T_Shape::ArrowLeft, p);
        DXLed_LSP[i] = new TDXLed(Qt::red, Qt::darkGray, TDXLed::T_Shape::ArrowRight, p);
        DXLed_Ready[i] = new TDXLed(Qt::green, Qt::darkGray, TDXLed::T_Shape::Round, p);
        DXLed_Error[i] = new TDXLed(Qt::red, Qt::darkGray, TDXLed::T_Shape::Round, p);
        readyLabels_[i] = new QLabel(QStringLiteral("Ready"), p);
        errorLabels_[i] = new QLabel(QStringLiteral("Error"), p);
        const int row = static_cast<int>(i);
        int column = 0;
        for (QWidget* w : std::initializer_list<QWidget*>{DXLed_CommTest[i], Edit_CommTestValue[i],
                                                          Edit_CommTestName[i], DXLed_LSM[i], DXLed_LSP[i],
                                                          readyLabels_[i], DXLed_Ready[i], errorLabels_[i],
                                                          DXLed_Error[i]})
            grid->addWidget(w, row, column++);
    }
    // Stays hidden until the communication test box is checked.
    Panel_CommTest->hide();
    return Panel_CommTest;
}

// Expects an axis from 1 to DriveAxes. Shows three 16-bit registers as columns of LEDs, each with
// the text of its bit as tooltip. The LEDs themselves are kept in no member, so they are reached
// through the panel stored in Panel_Status.
QWidget* T_SoftwareTestTab::CreateStatusPanel(int axis)
{
    const auto i = static_cast<std::size_t>(axis - 1);
    auto* panel = new QGroupBox(QString::fromLatin1(kNodeShortNames[i]), this);
    panel->setObjectName(QStringLiteral("Panel_%1_Status").arg(QString::fromLatin1(kNodeShortNames[i])));
    auto* grid = new QGridLayout(panel);
    grid->setSpacing(1);
    grid->setContentsMargins(4, 2, 4, 2);
    const StatusRegister registers[] = {StatusRegister::SRL, StatusRegister::SRH, StatusRegister::MER};
    const char* names[] = {"SRL", "SRH", "MER"};
    for (int r = 0; r < 3; ++r) {
        grid->addWidget(new QLabel(QString::fromLatin1(names[r]), panel), 0, r);
        // Row 0 holds the register name, so bit 15 lies in row 1 and bit 0 in row 16. The LEDs are
        // created from the high bit down, one register after the other.
        for (int bit = 15; bit >= 0; --bit) {
            auto* led = new TDXLed(r == 2 ? Qt::red : Qt::green, Qt::darkGray, TDXLed::T_Shape::Round, panel);
            led->setFixedSize(12, 12);
            led->setToolTip(QString::fromStdString(StatusBitText(registers[r], bit)));
            grid->addWidget(led, 16 - bit, r);
        }
    }
    Panel_Status[i] = panel;
    return panel;
}

QWidget* T_SoftwareTestTab::CreateUpdatePanel()
{
    auto* panel = new QGroupBox(this);
    auto* row = new QHBoxLayout(panel);
    Button_UpdateNode = new QPushButton(QStringLiteral("UPDATE Nodes"), panel);
    connect(Button_UpdateNode, &QPushButton::clicked, this, [this] { Button_UpdateNodeClick(); });
    row->addWidget(Button_UpdateNode);
    DXLed_GlobalUpdate_Result = new TDXLed(Qt::red, Qt::darkGray, TDXLed::T_Shape::Round, panel);
    // Lit from the start; its state is told by the colour, which UpdateLeds changes, not by on and
    // off.
    DXLed_GlobalUpdate_Result->SetValue(true);
    // Sends the LED's events through eventFilter first, where a left click is caught.
    DXLed_GlobalUpdate_Result->installEventFilter(this);
    row->addWidget(DXLed_GlobalUpdate_Result);
    for (std::size_t i = 0; i < DriveAxes; ++i) {
        DXLed_Update[i] = new TDXLed(Qt::green, Qt::darkGray, TDXLed::T_Shape::Round, panel);
        DXLed_Update[i]->setToolTip(QString::fromLatin1(kNodeShortNames[i]));
        row->addWidget(DXLed_Update[i]);
    }
    return panel;
}

bool T_SoftwareTestTab::eventFilter(QObject* watched, QEvent* event)
{
    // The global update LED is also the button that builds a container.
    if (watched == DXLed_GlobalUpdate_Result && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        DXLed_GlobalUpdate_ResultClick();
        // Ends the handling here, so the LED itself does not get this release. Other events and
        // other buttons pass on to the base class.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Converts the row's slider value for the axis in the axis edit and shows it in engineering units,
// as a decimal and as hex. False means that no conversion was possible; the row then keeps its
// former texts, and the callers leave the profile alone. A plain function pointer is enough
// because the callers' lambdas capture nothing.
bool T_SoftwareTestTab::ShowConversion(const T_ConversionRow& row, std::int32_t (*convert)(int axis, double value),
                                       int hexDigits)
{
    bool isNumber = false;
    // An empty text or one like "2.5" is not an integer and ends the conversion without a message.
    const int axis = Edit_Axis->text().toInt(&isNumber);
    if (!isNumber)
        return false;
    const double value = row.Slider->Value();
    std::int32_t drive = 0;
    try {
        drive = convert(axis, value);
    }
    catch (const std::exception&) {
        return false; // an axis outside 1..5
    }
    SetText(row.EU, QString::number(value, 'f', 1));
    SetText(row.Inc, QString::number(drive));
    // The cast keeps the bit pattern of a negative value: -1 becomes 4294967295, with all 32 bits
    // set. Callers ask for 8 digits for the 32-bit values and for 4 for the current.
    SetText(row.Hex, QString::fromStdString("0x" + HexText(static_cast<std::uint32_t>(drive), hexDigits)));
    return true;
}

// Computes a move from 0 to the position slider's value with the speed and acceleration sliders
// and shows the six results. All three sliders are read each time, so the result fits the present
// settings whichever one was moved. The global object keeps these inputs afterwards.
void T_SoftwareTestTab::ComputeMoveProfile()
{
    if (!Global_MoveSection)
        return;
    T_MoveSection& move = *Global_MoveSection;
    move.Set_Xstart(0);
    move.Set_Xend(DXSlider_Pos->Value());
    move.Vref = DXSlider_Vel->Value();
    move.Aref = DXSlider_Acc->Value();
    // Fails while the speed or acceleration slider stands at zero or below, as the profile needs
    // positive values; the edits then show dashes.
    const bool ok = move.Compute_Move();
    // The results are read only when the computation succeeded, because a failed one may leave the
    // object's fields partly updated.
    const std::pair<QLineEdit*, double> shown[] = {
        {Edit_PosTime, ok ? move.Get_PosTime() : 0}, {Edit_Vmove, ok ? move.Vmove : 0},
        {Edit_Sramp, ok ? move.Get_Sramp() : 0},     {Edit_Tramp, ok ? move.Get_Tramp() : 0},
        {Edit_Sconst, ok ? move.Get_Sconst() : 0},   {Edit_Tconst, ok ? move.Get_Tconst() : 0},
    };
    for (const auto& [edit, value] : shown)
        SetText(edit, ok ? QString::number(value, 'f', 3) : QString::fromLatin1(kNoProfile));
    // Only a valid profile is reported, and then on each slider change while the box is checked.
    if (ok && Checkbox_Report_ComputeMove->isChecked())
        move.Report_ComputeMove();
}

void T_SoftwareTestTab::DXSlider_PosValueChange()
{
    // An unusable axis stops here, although the profile itself does not depend on the axis.
    if (ShowConversion(Row_Pos, [](int axis, double mm) { return PosToCounts(axis, mm); }, 8))
        ComputeMoveProfile();
}

void T_SoftwareTestTab::DXSlider_VelValueChange()
{
    if (ShowConversion(Row_Vel, [](int axis, double speed) { return SpeedToDrive(axis, speed); }, 8))
        ComputeMoveProfile();
}

void T_SoftwareTestTab::DXSlider_AccValueChange()
{
    if (ShowConversion(Row_Acc, [](int axis, double acc) { return AccToDrive(axis, acc); }, 8))
        ComputeMoveProfile();
}

// The current has no part in the move profile, so the result of the conversion is not needed. The
// cast brings the drive value to the return type that ShowConversion expects.
void T_SoftwareTestTab::DXSlider_CurrentValueChange()
{
    ShowConversion(
        Row_Current, [](int axis, double amps) { return static_cast<std::int32_t>(CurrentToDrive(axis, amps)); }, 4);
}

// Switches the test flag and the panel together. The rows are reset on every click, off as well as
// on, so reopening the panel does not show results of an earlier test; Update_CommTest then
// overwrites them.
void T_SoftwareTestTab::CheckBox_COMM_TestClick()
{
    const bool on = CheckBox_COMM_Test->isChecked();
    Global_Communication_Test = on;
    for (std::size_t i = 0; i < DriveAxes; ++i) {
        DXLed_CommTest[i]->SetValue(true);
        SetText(Edit_CommTestValue[i], QString::fromLatin1(kCommTestIdle));
        SetText(Edit_CommTestName[i], QString::fromLatin1(kNodeNames[i]));
    }
    Panel_CommTest->setVisible(on);
}

void T_SoftwareTestTab::CheckBox_WhileLoopUpdateClick()
{
    Global_WhileLoopUpdate = CheckBox_WhileLoopUpdate->isChecked();
}

void T_SoftwareTestTab::CheckBox_Task13_MonitorValuesClick()
{
    Global_Task13_Monitor = CheckBox_Task13_MonitorValues->isChecked();
}

// Shows the value only for a node whose communication is marked as good; otherwise the text is
// "invalid", so an old value is not taken for a current one.
void T_SoftwareTestTab::Update_CommTest()
{
    for (std::size_t i = 0; i < DriveAxes; ++i) {
        const bool valid = Global_NodeCommOK[i];
        DXLed_CommTest[i]->SetValue(valid);
        SetText(Edit_CommTestValue[i], valid ? QString::number(Global_ATIME[i].load()) : QStringLiteral("invalid"));
    }
}

void T_SoftwareTestTab::Update_DigInOut()
{
    for (std::size_t i = 0; i < DriveAxes; ++i) {
        // One copy for both LEDs, so they show the same reading. Bit 14 lights the left arrow and
        // bit 13 the right one: 0x4000 lights only the left, 0x6000 both.
        const std::uint16_t inputs = Global_CommTestInputs[i];
        DXLed_LSM[i]->SetValue((inputs >> 14) & 1);
        DXLed_LSP[i]->SetValue((inputs >> 13) & 1);
        // Hides the Ready and Error fields; after the first call this changes nothing more.
        const std::initializer_list<QWidget*> unused{DXLed_Ready[i], DXLed_Error[i], readyLabels_[i], errorLabels_[i]};
        for (QWidget* w : unused)
            w->hide();
    }
}

void T_SoftwareTestTab::Button_GripperPar_LoadClick()
{
    // Nothing is put between folder and file name, so the separator has to be part of one of them.
    const QString file = QString::fromStdString(Global_ParameterDir.Get()) + GripperParameterFileName;
    // The check comes first, so without a parameter object nothing is loaded and the LED turns
    // red.
    DXLed_GripperPar_Load->SetValue(Global_GripperPar && Global_GripperPar->LoadFromXML(file));
}

void T_SoftwareTestTab::Button_GripperPar_SAVEClick()
{
    const QString file = QString::fromStdString(Global_ParameterDir.Get()) + GripperParameterFileName;
    // As with loading, a null parameter object counts as a failure and shows red.
    DXLed_GripperPar_Save->SetValue(Global_GripperPar && Global_GripperPar->SaveToXML(file));
}

void T_SoftwareTestTab::DXLed_GlobalUpdate_ResultClick()
{
    const std::optional<QString> chosen =
        dialogs_.OpenFileName(QStringLiteral("Update File"), QString::fromStdString(Global_BaseDir.Get()),
                              QStringLiteral("Update-File|*.cfg"), QStringLiteral("cfg"));
    // An empty result means that no file was chosen, and nothing is built.
    if (!chosen)
        return;
    // Only the chosen file's folder counts: the drive program files lie under it.
    const std::string folder = QFileInfo(*chosen).absolutePath().toStdString() + "/";
    try {
        (void)BuildUpdateContainer(folder); // a file that cannot be taken has reported itself
    }
    catch (const std::exception& e) {
        // The message gives the full path of the container and the reason. The exception is caught
        // here because the handler runs inside a Qt event filter, and exceptions must not pass
        // through Qt's event handling.
        ShowMessageBox(std::string("Update container ") + folder + UpdateContainerName + " not written : " +
                       e.what());
    }
}

void T_SoftwareTestTab::Button_UpdateNodeClick()
{
    // Runs before the dialog opens, so the former results are cleared even if the operator then
    // cancels.
    ClearNodeUpdateResults();
    const std::optional<QString> chosen =
        dialogs_.OpenFileName(QStringLiteral("Select Update File"), QString::fromStdString(Global_UpdatesDir.Get()),
                              QStringLiteral("Update-Files|*.msr"), QStringLiteral("msr"));
    if (chosen)
        RequestNodeUpdate(chosen->toStdString());
}

void T_SoftwareTestTab::UpdateLeds()
{
    // The type needs the namespace in front, because inside this method the plain name UpdateLeds
    // means the method itself.
    const gripper::UpdateLeds leds = CurrentUpdateLeds();
    // Any state other than Yellow and Green is shown as red.
    const QColor global = leds.global == UpdateLed::Yellow ? QColor(Qt::yellow)
                          : leds.global == UpdateLed::Green ? QColor(Qt::green)
                                                            : QColor(Qt::red);
    DXLed_GlobalUpdate_Result->SetActiveColor(global);
    DXLed_GlobalUpdate_Result->SetValue(true);
    // A node's LED has just two states: it lights for Green and stays dark for every other result.
    for (std::size_t i = 0; i < DriveAxes; ++i)
        DXLed_Update[i]->SetValue(leds.nodes[i] == UpdateLed::Green);
}

// ------------------------------------------------------------------ Achssystem_SIM

T_AchssystemSimTab::T_AchssystemSimTab(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    Button_AS_Init = new QPushButton(QStringLiteral("Button_AS_Init"), this);
    connect(Button_AS_Init, &QPushButton::clicked, this, [this] { Button_AS_InitClick(); });
    layout->addWidget(Button_AS_Init, 0, Qt::AlignLeft | Qt::AlignTop);
}

// Each click makes a new axis system named "Main", runs the load computation with all nine inputs
// zero and drops the result. The object lives only for the click, so nothing carries over to the
// next one.
void T_AchssystemSimTab::Button_AS_InitClick()
{
    T_Achssystem system("Main");
    (void)system.Compute_Loads(0, 0, 0, 0, 0, 0, 0, 0, 0);
}

} // namespace gripper
