/*
 * Builds three tabs from which an operator sends single requests to the gripper task, runs a job
 * list in cycles and sets service modes. In the first, sliders feed a request that goes through
 * PutOperation into the task's command mailbox, or becomes a job handed to the permanent test tab.
 * That tab sends one job, looks for an answer in its tick and then sends the next, until the cycle
 * count is used up. The sliders and each job sent write the same global settings for override and
 * forces.
 */
#include "gripper/window/TestTabs.h"

#include "gripper/base/GlobalState.h"
#include "gripper/base/ReportMailboxes.h"
#include "gripper/mailbox/ProcessMailbox.h"
#include "gripper/process/Application.h"
#include "gripper/process/ProcessStart.h"
#include "gripper/records/SimData.h"
#include "gripper/task/TaskGlobals.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>
#include <initializer_list>
#include <utility>

namespace gripper {

namespace {

// Both the request puts and the animation put use this limit. They run inside click, slider and
// tick handlers, so a longer one would hold up the window for as long as a put waits.
constexpr float kPutTimeoutS = 0.1f;

// The job list entries, in the order of their index.
const std::array<const char*, 18> kJobEntries = {
    "Gripper NOP",        "Gripper REF",       "Gripper GET",        "Gripper PUTA",       "Gripper PUTS",
    "Gripper EMPTY",      "Gripper TEST_GET",  "Gripper TEST_PUTS",  "Gripper SLOT_CHECK", "Gripper SLOT_PUSH",
    "Gripper CALIBRATE",  "Gripper CLOSE",     "Gripper ACQUIRE",    "Gripper RELEASE",    "Gripper RESET",
    "Gripper IDENTIFY_P", "Gripper IDENTIFY_W", "Gripper TEST_PUTA"};

// Controls carry their names, so that tests and tools find them.
template <class T_Widget>
T_Widget* Named(T_Widget* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QPushButton* Button(const char* name, const char* caption, QWidget* parent)
{
    return Named(new QPushButton(QString::fromLatin1(caption), parent), name);
}

QLineEdit* NamedEdit(const char* name, const char* designText, QWidget* parent)
{
    auto* edit = Named(new QLineEdit(QString::fromLatin1(designText), parent), name);
    edit->setReadOnly(true);
    edit->setFixedWidth(60);
    return edit;
}

// A panel of labelled edits that only the operator reads and writes.
QGroupBox* NotesPanel(const QString& name, const QString& title, std::initializer_list<const char*> labels,
                      QWidget* parent, int columns = 1)
{
    auto* panel = new QGroupBox(title, parent);
    panel->setObjectName(name);
    auto* grid = new QGridLayout(panel);
    // Rounds up, so that a last column that is not full still gets its place. Six labels in two
    // columns give (6 + 2 - 1) / 2 = 3 rows; label 4 then lands in row 4 % 3 = 1 and grid column 2
    // * (4 / 3) = 2, with its edit in column 3. columns must be at least 1.
    const int rows = (static_cast<int>(labels.size()) + columns - 1) / columns;
    int i = 0;
    for (const char* label : labels) {
        const int row = i % rows;
        const int column = 2 * (i / rows);
        grid->addWidget(new QLabel(QString::fromLatin1(label), panel), row, column);
        grid->addWidget(new QLineEdit(panel), row, column + 1);
        ++i;
    }
    return panel;
}

// The way out for requests from both the buttons and the permanent test. Without the two mailboxes
// a request is dropped with no message. The reply mailbox is emptied before the put, not after it:
// a quick task could have answered by then, and the permanent test would wait for a reply that was
// deleted.
void PutOperation(const T_Gripper_Operation& request)
{
    if (!MB_TaskCmd || !MB_TaskMsg)
        return;
    // A stale answer must not be taken for the answer to this request.
    MB_TaskMsg->Clear();
    const T_Gripper_Operation::Bytes bytes = request.Encode();
    bool ok = false;
    MB_TaskCmd->PutTimed(bytes.data(), static_cast<std::int32_t>(bytes.size()), kPutTimeoutS, ok);
}

} // namespace

// ---------------------------------------------------------------- requests

T_Gripper_Operation OperationRequest(std::int32_t opCode, const T_RequestValues& values, bool withPack,
                                     bool withLength)
{
    // Starts from the record's default values; the two flags choose which parts the slider values
    // overwrite, and parts left out keep their defaults. The sizes go into the first pack entry,
    // and withLength works without withPack.
    T_Gripper_Operation request;
    request.OpCode = opCode;
    if (withPack) {
        request.FingerPos = values.FingerPos;
        request.FingerWidth = values.FingerWidth;
        request.Pack_List.Nactive = values.Nactive;
        request.Pack_List.Packs[0].Width = values.PackWidth;
    }
    if (withLength)
        request.Pack_List.Packs[0].Length = values.PackLength;
    return request;
}

// The position in the combo box doubles as the op code, so an entry of kJobEntries must stand at
// the index its GripperOp constant has. Inserting one in between would shift the requests of the
// entries behind it.
T_Gripper_Operation JobListRecord(int index, const T_RequestValues& values)
{
    switch (index) {
    case GripperOp::REF:
    case GripperOp::CALIBRATE:
        return OperationRequest(index, values, false, false);
    case GripperOp::GET:
    case GripperOp::PUTA:
    case GripperOp::PUTS:
    case GripperOp::EMPTY:
    case GripperOp::TEST_PUTS:
        // A length goes along here for GET, PUTA, PUTS and EMPTY, while the buttons for these
        // operations send none, so a job and a click can give different records for the same
        // slider positions.
        return OperationRequest(index, values, true, true);
    case GripperOp::TEST_GET: {
        // With no active pack the request carries neither size: for Nactive 0 and a pack width of
        // 48, OperationRequest first copies the 48, the next step sets it back to 0, and the
        // length keeps its default. Finger position and width are sent in either case.
        T_Gripper_Operation request = OperationRequest(index, values, true, values.Nactive > 0);
        if (values.Nactive <= 0)
            request.Pack_List.Packs[0].Width = 0;
        return request;
    }
    // NOP, the slot operations and the other entries without a case get a record of default
    // values, as does an index outside the list. The index itself is not written into it.
    default:
        return {};
    }
}

// ---------------------------------------------------------------- Application Test

T_ApplicationTestTab::T_ApplicationTestTab(T_PermanentTestTab& permanentTest, QWidget* parent)
    : QWidget(parent), permanentTest_(permanentTest)
{
    auto* layout = new QHBoxLayout(this);

    auto* operations = new QVBoxLayout;
    layout->addLayout(operations);
    Button_GripperrOp_REF = Button("Button_GripperrOp_REF", "Gripper REF", this);
    Button_GripperOp_GET = Button("Button_GripperOp_GET", "Gripper GET", this);
    Button_GripperOp_PUTA = Button("Button_GripperOp_PUTA", "Gripper PUTA", this);
    Button_GripperOp_PUTS = Button("Button_GripperOp_PUTS", "Gripper PUTS", this);
    Button_GripperOp_Empty = Button("Button_GripperOp_Empty", "Empty", this);
    Button_GripperOp_TEST_GET = Button("Button_GripperOp_TEST_GET", "Test GET", this);
    Button_GripperOp_TEST_PUTS = Button("Button_GripperOp_TEST_PUTS", "Test PUTS", this);
    Button_GripperOp_CHECK = Button("Button_GripperOp_CHECK", "Check", this);
    Button_GripperOp_PUSH = Button("Button_GripperOp_PUSH", "Push", this);
    Button_GripperOp_CALIB = Button("Button_GripperOp_CALIB", "Calib C", this);
    Button_GripperOp_IDENTIFY_PACK = Button("Button_GripperOp_IDENTIFY_PACK", "Identify Pack", this);
    Button_GripperOp_NOP = Button("Button_GripperOp_NOP", "Gripper NOP", this);
    // Pairs each button with its handler and also fixes their order from top to bottom, since the
    // loop below adds them to the column as they stand here. A button that must wait for a
    // reference needs an entry in EnableOperations too.
    const std::initializer_list<std::pair<QPushButton*, void (T_ApplicationTestTab::*)()>> buttons = {
        {Button_GripperrOp_REF, &T_ApplicationTestTab::Button_GripperrOp_REFClick},
        {Button_GripperOp_GET, &T_ApplicationTestTab::Button_GripperOp_GETClick},
        {Button_GripperOp_PUTA, &T_ApplicationTestTab::Button_GripperOp_PUTAClick},
        {Button_GripperOp_PUTS, &T_ApplicationTestTab::Button_GripperOp_PUTSClick},
        {Button_GripperOp_Empty, &T_ApplicationTestTab::Button_GripperOp_EmptyClick},
        {Button_GripperOp_TEST_GET, &T_ApplicationTestTab::Button_GripperOp_TEST_GETClick},
        {Button_GripperOp_TEST_PUTS, &T_ApplicationTestTab::Button_GripperOp_TEST_PUTSClick},
        {Button_GripperOp_CHECK, &T_ApplicationTestTab::Button_GripperOp_CHECKClick},
        {Button_GripperOp_PUSH, &T_ApplicationTestTab::Button_GripperOp_PUSHClick},
        {Button_GripperOp_CALIB, &T_ApplicationTestTab::Button_GripperOp_CALIBClick},
        {Button_GripperOp_IDENTIFY_PACK, &T_ApplicationTestTab::Button_GripperOp_IDENTIFY_PACKClick},
        {Button_GripperOp_NOP, &T_ApplicationTestTab::Button_GripperOp_NOPClick},
    };
    for (const auto& [button, handler] : buttons) {
        operations->addWidget(button);
        // The init-capture copies the member pointer, because a structured binding cannot be
        // captured by name before C++20. With the tab as context object, the connection ends when
        // the tab is destroyed.
        connect(button, &QPushButton::clicked, this, [this, handler = handler] { (this->*handler)(); });
    }
    operations->addStretch();

    auto* sliders = new QGridLayout;
    layout->addLayout(sliders);
    struct T_SliderRow {
        const char* Label;
        const char* Name;
        // A reference to the tab's own pointer, so that the loop below sets the member itself. The
        // display is a plain pointer because a row may have none.
        TDXSlider*& Slider;
        QLineEdit** Display;
        double Minimum, Maximum, Step, Start;
        void (T_ApplicationTestTab::*Handler)();
    };
    Edit_FingerPos = NamedEdit("Edit_FingerPos", "0", this);
    Edit_FingerWidth = NamedEdit("Edit_FingerWidth", "60", this);
    Edit_PackWidth = NamedEdit("Edit_PackWidth", "48", this);
    Edit_PackLength = NamedEdit("Edit_PackLength", "160", this);
    Edit_Override = NamedEdit("Edit_Override", "0", this);
    Edit_GET_ForceDist = NamedEdit("Edit_GET_ForceDist", "0", this);
    Edit_PUT_ForceDist = NamedEdit("Edit_PUT_ForceDist", "0", this);
    const std::initializer_list<T_SliderRow> rows = {
        {"Finger Pos", "DXSlider_FingerPos", DXSlider_FingerPos, &Edit_FingerPos, -400, 400, 10, 0,
         &T_ApplicationTestTab::DXSlider_FingerPosValueChange},
        {"Finger Width", "DXSlider_FingerWidth", DXSlider_FingerWidth, &Edit_FingerWidth, 10, 145, 1, 60,
         &T_ApplicationTestTab::DXSlider_FingerWidthValueChange},
        {"Pack Width", "DXSlider_PackWidth", DXSlider_PackWidth, &Edit_PackWidth, 10, 145, 1, 48,
         &T_ApplicationTestTab::DXSlider_PackWidthValueChange},
        {"Pack Length", "DXSlider_PackLength", DXSlider_PackLength, &Edit_PackLength, 10, 250, 1, 160,
         &T_ApplicationTestTab::DXSlider_PackLengthValueChange},
        {"Override", "DXSlider_Override", DXSlider_Override, &Edit_Override, 0, 200, 1, 100,
         &T_ApplicationTestTab::DXSlider_OverrideValueChange},
        {"GET Force Distance", "DXSlider_GET_ForceDistance", DXSlider_GET_ForceDistance, &Edit_GET_ForceDist, 0, 5,
         0.1, 1.2, &T_ApplicationTestTab::DXSlider_GET_ForceDistanceValueChange},
        {"PUT Force Distance", "DXSlider_PUT_ForceDistance", DXSlider_PUT_ForceDistance, &Edit_PUT_ForceDist, 0, 5,
         0.1, 2.5, &T_ApplicationTestTab::DXSlider_PUT_ForceDistanceValueChange},
        {"PUT Front Diff", "DXSlider_PUT_FrontDiff", DXSlider_PUT_FrontDiff, nullptr, 0, 3, 0.05, 1.0,
         &T_ApplicationTestTab::DXSlider_PUT_FrontDiffValueChange},
    };
    int row = 0;
    for (const T_SliderRow& r : rows) {
        r.Slider = Named(new TDXSlider(r.Minimum, r.Maximum, r.Step, r.Start, this), r.Name);
        // No handler may run before the loop has ended: the finger and pack handlers read four
        // sliders through the animation, and in the first passes the later ones are not created
        // yet. The start value goes into the constructor, ahead of this call, so it reaches no
        // handler.
        r.Slider->SetOnChange([this, handler = r.Handler](double) { (this->*handler)(); });
        sliders->addWidget(new QLabel(QString::fromLatin1(r.Label), this), row, 0);
        sliders->addWidget(r.Slider, row, 1);
        if (r.Display)
            sliders->addWidget(*r.Display, row, 2);
        ++row;
    }
    SpinEdit_PackList = Named(new QSpinBox(this), "SpinEdit_PackList");
    // Requests from this tab therefore have at least one active pack, and the branch of
    // JobListRecord for none is not reached from here.
    SpinEdit_PackList->setRange(1, 2);
    SpinEdit_PackList->setValue(1);
    sliders->addWidget(new QLabel(QStringLiteral("Pack List"), this), row, 0);
    sliders->addWidget(SpinEdit_PackList, row++, 1);
    Button_Gripper_Visualization = Button("Button_Gripper_Visualization", "Gripper Animation", this);
    connect(Button_Gripper_Visualization, &QPushButton::clicked, this,
            [this] { Button_Gripper_VisualizationClick(); });
    sliders->addWidget(Button_Gripper_Visualization, row++, 1);

    CmdListComboBox = Named(new QComboBox(this), "CmdListComboBox");
    for (const char* entry : kJobEntries)
        CmdListComboBox->addItem(QString::fromLatin1(entry));
    // Adding the first item to an empty combo box selects it, so the index is set back after the
    // loop. Until the operator picks an entry, Button_AddCmdToJobListClick does nothing.
    CmdListComboBox->setCurrentIndex(-1);
    Button_AddCmdToJobList = Button("Button_AddCmdToJobList", "Add Cmd to Job List", this);
    connect(Button_AddCmdToJobList, &QPushButton::clicked, this, [this] { Button_AddCmdToJobListClick(); });
    sliders->addWidget(CmdListComboBox, row, 1);
    sliders->addWidget(Button_AddCmdToJobList, row++, 2);
    sliders->setRowStretch(row, 1);

    auto* packs = new QVBoxLayout;
    layout->addLayout(packs);
    std::array<QGroupBox**, 3> panels = {&Panel_PL1, &Panel_PL2, &Panel_PL3};
    for (std::size_t i = 0; i < panels.size(); ++i) {
        *panels[i] = NotesPanel(QStringLiteral("Panel_PL%1").arg(i + 1), QStringLiteral("Pack %1").arg(i + 1),
                                {"Name", "Height", "Width", "Length", "Weight", "Code"}, this, 2);
        packs->addWidget(*panels[i]);
    }
    packs->addStretch();
}

// REF and NOP are left out and stay as they are, so REF can still be requested while the other
// operations are locked. Comparing first avoids a needless setEnabled when nothing has changed.
void T_ApplicationTestTab::EnableOperations(bool referenced)
{
    for (QPushButton* button :
         {Button_GripperOp_GET, Button_GripperOp_PUTA, Button_GripperOp_PUTS, Button_GripperOp_Empty,
          Button_GripperOp_TEST_GET, Button_GripperOp_TEST_PUTS, Button_GripperOp_CHECK, Button_GripperOp_PUSH,
          Button_GripperOp_CALIB, Button_GripperOp_IDENTIFY_PACK}) {
        if (button->isEnabled() != referenced)
            button->setEnabled(referenced);
    }
}

T_RequestValues T_ApplicationTestTab::RequestValues() const
{
    // The values are matched to the fields of T_RequestValues by place, so the order must follow
    // theirs. Swapping two of the float values would still compile.
    return {static_cast<float>(DXSlider_FingerPos->Value()), static_cast<float>(DXSlider_FingerWidth->Value()),
            SpinEdit_PackList->value(), static_cast<float>(DXSlider_PackWidth->Value()),
            static_cast<float>(DXSlider_PackLength->Value())};
}

void T_ApplicationTestTab::SendOperation(std::int32_t opCode, bool withPack, bool withLength)
{
    PutOperation(OperationRequest(opCode, RequestValues(), withPack, withLength));
}

// The flags decide what each button sends: REF, CALIBRATE and IDENTIFY_P carry no slider values,
// the two test operations carry the pack length as well, and the others here carry finger values,
// pack count and pack width.
void T_ApplicationTestTab::Button_GripperrOp_REFClick() { SendOperation(GripperOp::REF, false, false); }
void T_ApplicationTestTab::Button_GripperOp_GETClick() { SendOperation(GripperOp::GET, true, false); }
void T_ApplicationTestTab::Button_GripperOp_PUTAClick() { SendOperation(GripperOp::PUTA, true, false); }
void T_ApplicationTestTab::Button_GripperOp_PUTSClick() { SendOperation(GripperOp::PUTS, true, false); }
void T_ApplicationTestTab::Button_GripperOp_EmptyClick() { SendOperation(GripperOp::EMPTY, true, false); }
void T_ApplicationTestTab::Button_GripperOp_TEST_GETClick() { SendOperation(GripperOp::TEST_GET, true, true); }
void T_ApplicationTestTab::Button_GripperOp_TEST_PUTSClick() { SendOperation(GripperOp::TEST_PUTS, true, true); }
void T_ApplicationTestTab::Button_GripperOp_CHECKClick() { SendOperation(GripperOp::SLOT_CHECK, true, false); }
void T_ApplicationTestTab::Button_GripperOp_PUSHClick() { SendOperation(GripperOp::SLOT_PUSH, true, false); }
void T_ApplicationTestTab::Button_GripperOp_CALIBClick() { SendOperation(GripperOp::CALIBRATE, false, false); }
void T_ApplicationTestTab::Button_GripperOp_IDENTIFY_PACKClick() { SendOperation(GripperOp::IDENTIFY_P, false, false); }
void T_ApplicationTestTab::Button_Test0Click() { Button_GripperrOp_REFClick(); }

// A job is a snapshot of the request and the global settings at this moment, so moving a slider
// later does not change jobs already listed. SendJob writes the same globals: after a permanent
// test they hold the values of the last job sent, not the slider positions, until those sliders
// move again.
void T_ApplicationTestTab::Button_AddCmdToJobListClick()
{
    const int index = CmdListComboBox->currentIndex();
    if (index < 0)
        return;
    T_Job job;
    job.Operation = JobListRecord(index, RequestValues());
    job.Get_Force = Global_GET_ForceDist;
    job.Put_Force = Global_PUT_ForceDist;
    job.Put_Front = Global_PUT_FrontDiff;
    job.Override = Global_Override;
    permanentTest_.AddJob(job, CmdListComboBox->currentText());
}

void T_ApplicationTestTab::DXSlider_FingerPosValueChange()
{
    Edit_FingerPos->setText(QString::number(std::lround(DXSlider_FingerPos->Value())));
    Button_Gripper_VisualizationClick();
}

void T_ApplicationTestTab::DXSlider_FingerWidthValueChange()
{
    Edit_FingerWidth->setText(QString::number(DXSlider_FingerWidth->Value()));
    Button_Gripper_VisualizationClick();
}

void T_ApplicationTestTab::DXSlider_PackWidthValueChange()
{
    Edit_PackWidth->setText(QString::number(DXSlider_PackWidth->Value()));
    Button_Gripper_VisualizationClick();
}

void T_ApplicationTestTab::DXSlider_PackLengthValueChange()
{
    Edit_PackLength->setText(QString::number(DXSlider_PackLength->Value()));
    Button_Gripper_VisualizationClick();
}

void T_ApplicationTestTab::DXSlider_OverrideValueChange()
{
    // The slider counts in percent, the global is a factor: at 150 the edit shows 150 and
    // Global_Override becomes 1.5.
    Global_Override = static_cast<float>(DXSlider_Override->Value() / 100);
    Edit_Override->setText(QString::number(std::lround(DXSlider_Override->Value())));
}

void T_ApplicationTestTab::DXSlider_GET_ForceDistanceValueChange()
{
    Global_GET_ForceDist = static_cast<float>(DXSlider_GET_ForceDistance->Value());
    Edit_GET_ForceDist->setText(QString::number(DXSlider_GET_ForceDistance->Value(), 'f', 1));
}

void T_ApplicationTestTab::DXSlider_PUT_ForceDistanceValueChange()
{
    Global_PUT_ForceDist = static_cast<float>(DXSlider_PUT_ForceDistance->Value());
    Edit_PUT_ForceDist->setText(QString::number(DXSlider_PUT_ForceDistance->Value(), 'f', 1));
}

void T_ApplicationTestTab::DXSlider_PUT_FrontDiffValueChange()
{
    Global_PUT_FrontDiff = static_cast<float>(DXSlider_PUT_FrontDiff->Value());
}

// Runs for the button and on each change of the four finger and pack sliders. A change that comes
// while the mailbox still holds a record is skipped, not queued, so after a quick drag the viewer
// can stay behind the sliders until the next change or click.
void T_ApplicationTestTab::Button_Gripper_VisualizationClick()
{
    if (!MB_Sim) {
        GlobalError("Button_Gripper_VisualizationClick : Exception");
        return;
    }
    // One record at a time: while the viewer has not taken the last one, nothing is added.
    if (MB_Sim->Messages() != 0)
        return;
    T_SimData sim;
    sim.FingerPos = DXSlider_FingerPos->Value();
    sim.FingerPosNeg = -DXSlider_FingerPos->Value();
    sim.FingerWidth = DXSlider_FingerWidth->Value();
    sim.PackWidth = DXSlider_PackWidth->Value();
    sim.PackLength = DXSlider_PackLength->Value();
    const T_SimData::Bytes bytes = sim.Encode();
    bool ok = false;
    MB_Sim->PutTimed(bytes.data(), static_cast<std::int32_t>(bytes.size()), kPutTimeoutS, ok);
    if (!ok)
        GlobalError("Button_Gripper_VisualizationClick : MB_User_Grevon_Gripper_Visualize.PutTimed");
}

// ---------------------------------------------------------------- Permanent Test

T_PermanentTestTab::T_PermanentTestTab(T_WindowDialogs& dialogs, QWidget* parent) : QWidget(parent), dialogs_(dialogs)
{
    auto* layout = new QGridLayout(this);
    PermanentTestCycleSpinEdit = Named(new QSpinBox(this), "PermanentTestCycleSpinEdit");
    // During a run this box holds the cycles left: SendJob lowers it and PermanentTestTick ends
    // the run at 0. With 0 set, a start is refused.
    PermanentTestCycleSpinEdit->setRange(0, 10000);
    PermanentTestCycleSpinEdit->setValue(20);
    Button_Gripper_PermanentTest = Button("Button_Gripper_PermanentTest", "Start Permanent Test", this);
    PermanentTestStatusEdit = Named(new QLineEdit(this), "PermanentTestStatusEdit");
    PermanentTestStatusEdit->setReadOnly(true);
    PermanentTestJobListBox = Named(new QListWidget(this), "PermanentTestJobListBox");
    Button_Delete_JobList = Button("Button_Delete_JobList", "Reset List", this);
    Button_Remove_Job = Button("Button_Remove_Job", "Remove Job", this);
    Button_LoadJObFromXML = Button("Button_LoadJObFromXML", "Load List", this);
    Button_SaveJobToXML = Button("Button_SaveJobToXML", "Save List", this);
    JobList_Panel = NotesPanel(QStringLiteral("JobList_Panel"), QString(),
                               {"PacketWidth", "Finger Width", "Finger Pos", "PUT Front", "PUT Force", "GET Force",
                                "Override"},
                               this);

    layout->addWidget(new QLabel(QStringLiteral("cycles to go"), this), 0, 0);
    layout->addWidget(PermanentTestCycleSpinEdit, 0, 1);
    layout->addWidget(Button_Gripper_PermanentTest, 0, 2);
    layout->addWidget(PermanentTestStatusEdit, 1, 0, 1, 3);
    layout->addWidget(PermanentTestJobListBox, 2, 0, 4, 2);
    layout->addWidget(Button_Delete_JobList, 2, 2);
    layout->addWidget(Button_Remove_Job, 3, 2);
    layout->addWidget(Button_LoadJObFromXML, 4, 2);
    layout->addWidget(Button_SaveJobToXML, 5, 2);
    layout->addWidget(JobList_Panel, 0, 3, 6, 1);

    connect(Button_Gripper_PermanentTest, &QPushButton::clicked, this, [this] { Button_Gripper_PermanentTestClick(); });
    connect(Button_Delete_JobList, &QPushButton::clicked, this, [this] { Button_Delete_JobListClick(); });
    connect(Button_LoadJObFromXML, &QPushButton::clicked, this, [this] { Button_LoadJObFromXMLClick(); });
    connect(Button_SaveJobToXML, &QPushButton::clicked, this, [this] { Button_SaveJobToXMLClick(); });
}

void T_PermanentTestTab::EnableStart(bool referenced)
{
    if (Button_Gripper_PermanentTest->isEnabled() != referenced)
        Button_Gripper_PermanentTest->setEnabled(referenced);
}

// The line goes into the box only after the job list has taken the job, so that for jobs added
// here row n stands for job n. SendJob relies on this when it marks the current row.
void T_PermanentTestTab::AddJob(const T_Job& job, const QString& line)
{
    if (!Global_JobList || !Global_JobList->Add(job))
        return;
    PermanentTestJobListBox->addItem(line);
}

void T_PermanentTestTab::Button_Delete_JobListClick()
{
    if (Global_JobList)
        Global_JobList->Clear();
    PermanentTestJobListBox->clear();
}

std::optional<QString> T_PermanentTestTab::OpenDialog_Import()
{
    // An empty optional means that the operator canceled; the callers then report it in the status
    // edit and change nothing else. Job and measurement loading share this dialog.
    return dialogs_.OpenFileName(QStringLiteral("Load Job File"), QString::fromStdString(Global_JobsDir.Get()),
                                 QStringLiteral("Job-Files|*.xml"), QStringLiteral("*.xml"));
}

void T_PermanentTestTab::Button_LoadJObFromXMLClick()
{
    const std::optional<QString> file = OpenDialog_Import();
    if (!file) {
        PermanentTestStatusEdit->setText(QStringLiteral("Canceled Loading a JOB-File "));
        return;
    }
    if (Global_JobList && Global_JobList->LoadFromXML(*file))
        PermanentTestStatusEdit->setText(QStringLiteral("Loaded %1 (%2)").arg(*file).arg(Global_JobList->Count()));
    else
        PermanentTestStatusEdit->setText(QStringLiteral("ERROR : could not load Jobfile : ") + *file);
}

void T_PermanentTestTab::Button_SaveJobToXMLClick()
{
    const std::optional<QString> file =
        dialogs_.SaveFileName(QString(), QString::fromStdString(Global_JobsDir.Get()), QString(),
                              QStringLiteral("JOB |*.xml"), QStringLiteral("*.xml"));
    if (!file) {
        PermanentTestStatusEdit->setText(QStringLiteral("Canceled Saving a JOB-File "));
        return;
    }
    if (Global_JobList && Global_JobList->SaveToXML(*file))
        PermanentTestStatusEdit->setText(QStringLiteral("saved %1 Jobs to XML").arg(Global_JobList->Count()));
    else
        PermanentTestStatusEdit->setText(QStringLiteral("ERROR : could not write to XML"));
}

// One button starts and stops. A start needs a job in the list and a cycle count above 0; without
// them a click while nothing runs has no effect.
void T_PermanentTestTab::Button_Gripper_PermanentTestClick()
{
    const std::int32_t jobs = Global_JobList ? Global_JobList->Count() : 0;
    if (!Global_PermanentTestRunning && jobs > 0 && PermanentTestCycleSpinEdit->value() > 0) {
        // SendJob sends the job this index points to, and an earlier run may have been stopped in
        // the middle of the list, so it goes back to 0 first. The cycle box is locked because
        // SendJob counts down in it. Only the first job is sent from here; PermanentTestTick sends
        // the others, one for each answer.
        Global_PermanentTestJobIndex = 0;
        Global_PermanentTestRunning = true;
        PermanentTestCycleSpinEdit->setEnabled(false);
        Button_Gripper_PermanentTest->setText(QStringLiteral("Stop Gripper Permanent Test"));
        SendJob();
    } else if (Global_PermanentTestRunning) {
        Stop();
    }
}

// Ends a run from the button, on the ERROR state or when the cycles are used up. Only the window
// side stops: no request goes to the task, so a job already sent is not recalled. The job index
// stays, since the next start sets it to 0.
void T_PermanentTestTab::Stop()
{
    // An answer still on its way stays in the task's reply mailbox.
    Button_Gripper_PermanentTest->setText(QStringLiteral("Start Gripper Permanent Test"));
    Global_PermanentTestRunning = false;
    PermanentTestCycleSpinEdit->setEnabled(true);
}

void T_PermanentTestTab::SendJob()
{
    const std::int32_t index = Global_PermanentTestJobIndex;
    T_Job job;
    if (!Global_JobList || !Global_JobList->GetJob(index, job))
        return;
    // The job's settings go into the globals before its request goes out, so that they are in
    // place when the request is taken from the mailbox. They replace what the sliders had set.
    Global_Override = job.Override;
    Global_GET_ForceDist = job.Get_Force;
    Global_PUT_ForceDist = job.Put_Force;
    Global_PUT_FrontDiff = job.Put_Front;
    PutOperation(job.Operation);
    // A loaded list may hold more jobs than the list box has lines.
    if (index < PermanentTestJobListBox->count())
        PermanentTestJobListBox->setCurrentRow(index);
    else
        PermanentTestJobListBox->setCurrentRow(-1);
    // A cycle is counted when its last job is sent, not when that job is answered. With 3 jobs and
    // 2 cycles the index runs 0, 1, 2, 0, 1, 2, and the count drops to 1 and then to 0 as job 2
    // goes out.
    if (index + 1 >= Global_JobList->Count()) {
        Global_PermanentTestJobIndex = 0;
        PermanentTestCycleSpinEdit->setValue(PermanentTestCycleSpinEdit->value() - 1);
    } else {
        Global_PermanentTestJobIndex = index + 1;
    }
}

// The order of the steps matters: record, stop on ERROR, fetch an answer, stop at 0 cycles, send
// the next job. Stop clears the running flag, so each step tests it anew, and a run that ended
// earlier in the tick sends nothing more. The measurement comes first, so the tick that finds the
// error is still recorded.
void T_PermanentTestTab::PermanentTestTick(const T_ApplValues& values)
{
    if (Global_PermanentTestRunning && Global_XMLDatabase) {
        T_MeasData record;
        record.ID = Global_XMLDatabase->Count();
        record.Timestamp = NowAsDays();
        record.State = Global_LastStatus;
        record.Operation = Global_LastOpActive;
        record.StateActive = record.State != 0;
        // One bit for each axis, in the order of the table below. An operation of 5, binary 101,
        // sets FB_Active and F2_Active and leaves the other three false.
        record.FB_Active = (record.Operation & 1) != 0;
        record.F1_Active = (record.Operation & 2) != 0;
        record.F2_Active = (record.Operation & 4) != 0;
        record.B1_Active = (record.Operation & 8) != 0;
        record.B2_Active = (record.Operation & 16) != 0;
        // The place in this table is the axis index in values.Pos and values.Cur, so the order
        // must match theirs: index 3, for example, goes to Position_B1 and Current_B1.
        const std::array<std::pair<double*, double*>, DriveAxes> axes = {{
            {&record.Position_FB, &record.Current_FB},
            {&record.Position_F1, &record.Current_F1},
            {&record.Position_F2, &record.Current_F2},
            {&record.Position_B1, &record.Current_B1},
            {&record.Position_B2, &record.Current_B2},
        }};
        for (std::size_t axis = 0; axis < axes.size(); ++axis) {
            *axes[axis].first = values.Pos[axis];
            *axes[axis].second = values.Cur[axis];
        }
        Global_XMLDatabase->AddMeasurement(record);
    }
    if (Global_PermanentTestRunning && GSM.State == GripperOp::ERROR)
        Stop();
    bool answered = false;
    if (Global_PermanentTestRunning && MB_TaskMsg) {
        // The answer's content does not matter: it only says the task is ready for the next job.
        T_Gripper_Operation::Bytes answer{};
        std::int32_t length = 0;
        // The timeout of 0 lets the tick go on at once when no answer has come; a later tick then
        // looks again.
        MB_TaskMsg->GetTimed(answer.data(), static_cast<std::int32_t>(answer.size()), 0, answered, length);
    }
    // The count reaches 0 when the last job is sent, so the run ends on the next tick, with or
    // without that job's answer. The test stands before the send, or an answer would start one
    // more cycle.
    if (Global_PermanentTestRunning && PermanentTestCycleSpinEdit->value() == 0)
        Stop();
    if (Global_PermanentTestRunning && answered)
        SendJob();
}

void T_PermanentTestTab::Button_LoadDataFromXMLClick()
{
    const std::optional<QString> file = OpenDialog_Import();
    if (!file) {
        PermanentTestStatusEdit->setText(QStringLiteral("Canceled Loading a DATA-File "));
        return;
    }
    if (Global_XMLDatabase && Global_XMLDatabase->LoadFromXML(*file))
        PermanentTestStatusEdit->setText(QStringLiteral("Loaded %1 (%2)").arg(*file).arg(Global_XMLDatabase->Count()));
    else
        PermanentTestStatusEdit->setText(QStringLiteral("ERROR : could not load Datafile : ") + *file);
}

void T_PermanentTestTab::Button_SaveDataToXMLClick()
{
    if (!Global_XMLDatabase)
        return;
    for (std::int32_t id = 0; id < 2; ++id) {
        T_MeasData record;
        record.ID = id;
        record.Timestamp = NowAsDays();
        record.State = id;
        record.Position_FB = 100.0 * id;
        // A refused record ends the handler before the file is written; a record added before it
        // stays in the database.
        if (!Global_XMLDatabase->AddMeasurement(record)) {
            PermanentTestStatusEdit->setText(QStringLiteral("ERROR : Adding Measurement ID %1").arg(id));
            return;
        }
    }
    // The name is joined on without a separator, so Global_JobsDir has to end with one.
    const QString file = QString::fromStdString(Global_JobsDir.Get()) + QStringLiteral("JobTest.xml");
    if (Global_XMLDatabase->SaveToXML(file))
        PermanentTestStatusEdit->setText(
            QStringLiteral("saved %1 measurements to XML").arg(Global_XMLDatabase->Count()));
    else
        PermanentTestStatusEdit->setText(QStringLiteral("ERROR : could not write to XML"));
}

void T_PermanentTestTab::Button_ResetDatabaseClick()
{
    if (Global_XMLDatabase)
        Global_XMLDatabase->Reset();
}

// ---------------------------------------------------------------- Service

T_ServiceTab::T_ServiceTab(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QGridLayout(this);

    RadioGroup_Operation = Named(new QGroupBox(QStringLiteral("Working Mode "), this), "RadioGroup_Operation");
    auto* modes = new QVBoxLayout(RadioGroup_Operation);
    auto* group = new QButtonGroup(RadioGroup_Operation);
    // The place in this list becomes the index of the button and, through
    // RadioGroup_OperationClick, the value of Global_WorkingMode: 0 for normal, 1 for delayed, 2
    // for step by step.
    const std::array<const char*, 3> items = {"Normal  (Standard)", "Delayed Execution", "Step by Step"};
    for (std::size_t i = 0; i < items.size(); ++i) {
        RadioGroup_OperationItems[i] = new QRadioButton(QString::fromLatin1(items[i]), RadioGroup_Operation);
        group->addButton(RadioGroup_OperationItems[i], static_cast<int>(i));
        modes->addWidget(RadioGroup_OperationItems[i]);
    }
    RadioGroup_OperationItems[0]->setChecked(true);
    // The signal comes from a click, not from setChecked. The check above therefore leaves
    // Global_WorkingMode as it was, and code that checks an item has to call the handler itself,
    // as ShowAcquired does.
    connect(group, &QButtonGroup::buttonClicked, this, [this] { RadioGroup_OperationClick(); });

    Button_DEBUG_STEP = Button("Button_DEBUG_STEP", "STEP", this);
    Edit_DEBUG_STEP = Named(new QLineEdit(this), "Edit_DEBUG_STEP");
    Edit_DEBUG_STEP->setReadOnly(true);
    Button_DEBUG_STEP->setVisible(false);
    Edit_DEBUG_STEP->setVisible(false);
    connect(Button_DEBUG_STEP, &QPushButton::clicked, this, [this] { Button_DEBUG_STEPClick(); });

    Button_SET_Manual_Ref = Button("Button_SET_Manual_Ref", "SET Manual REF", this);
    connect(Button_SET_Manual_Ref, &QPushButton::clicked, this, [this] { Button_SET_Manual_RefClick(); });

    Panel_LegacyCalls = Named(new QGroupBox(QStringLiteral("LEGACY Calls"), this), "Panel_LegacyCalls");
    auto* legacy = new QVBoxLayout(Panel_LegacyCalls);
    auto legacyBox = [this](const char* name, const char* caption) {
        return Named(new QCheckBox(QString::fromLatin1(caption), Panel_LegacyCalls), name);
    };
    CheckBox_AllowTask_2 = legacyBox("CheckBox_AllowTask_2", "Allow  Task 2    ( old  GET)");
    CheckBox_AllowTask_3 = legacyBox("CheckBox_AllowTask_3", "Allow Task 3    ( old  PUTA)");
    CheckBox_AllowTask_4 = legacyBox("CheckBox_AllowTask_4", "Allow Task 4    ( old  PUTS)");
    for (QCheckBox* box : {CheckBox_AllowTask_2, CheckBox_AllowTask_3, CheckBox_AllowTask_4})
        legacy->addWidget(box);

    auto* logging = new QGroupBox(QStringLiteral("Limit-Switch Pack Lenght Estimation"), this);
    auto* loggingLayout = new QVBoxLayout(logging);
    CheckBox_LOG_LimitSwitches =
        Named(new QCheckBox(QStringLiteral("LOG Limit Switches"), logging), "CheckBox_LOG_LimitSwitches");
    loggingLayout->addWidget(CheckBox_LOG_LimitSwitches);
    connect(CheckBox_LOG_LimitSwitches, &QCheckBox::clicked, this, [this] { CheckBox_LOG_LimitSwitchesClick(); });

    layout->addWidget(RadioGroup_Operation, 0, 0, 2, 1);
    layout->addWidget(Button_DEBUG_STEP, 0, 1);
    layout->addWidget(Edit_DEBUG_STEP, 1, 1);
    layout->addWidget(Button_SET_Manual_Ref, 2, 0);
    layout->addWidget(Panel_LegacyCalls, 3, 0);
    layout->addWidget(logging, 3, 1);
    layout->setRowStretch(4, 1);
}

int T_ServiceTab::RadioGroup_OperationIndex() const
{
    for (std::size_t i = 0; i < RadioGroup_OperationItems.size(); ++i)
        if (RadioGroup_OperationItems[i]->isChecked())
            return static_cast<int>(i);
    return -1;
}

void T_ServiceTab::RadioGroup_OperationClick()
{
    Global_WorkingMode = RadioGroup_OperationIndex();
}

// While acquired is true, each call holds the mode at normal and keeps the choice hidden.
// Afterwards the group shows again with the normal item checked; an earlier choice is not
// restored.
void T_ServiceTab::ShowAcquired(bool acquired)
{
    if (acquired) {
        RadioGroup_OperationItems[0]->setChecked(true);
        RadioGroup_OperationClick();
    }
    // isHidden tells what was set on the group itself. isVisible would also be false while another
    // tab is in front, and the comparison would then go wrong.
    if (RadioGroup_Operation->isHidden() != acquired)
        RadioGroup_Operation->setVisible(!acquired);
}

void T_ServiceTab::ShowStep()
{
    const bool stepping = Global_WorkingMode != 0;
    // Equal values mean a mismatch: hidden while stepping, or not hidden while not stepping.
    // Button and edit are switched together, so the button's state stands for both. Delayed
    // execution counts as stepping here too, as does any mode but 0.
    if (Button_DEBUG_STEP->isHidden() == stepping) {
        Button_DEBUG_STEP->setVisible(stepping);
        Edit_DEBUG_STEP->setVisible(stepping);
    }
    if (stepping) {
        const QString text = QString::fromStdString(Global_StepText.Get());
        // Setting the text anew would drop a selection and move the cursor, so an unchanged text
        // is left alone.
        if (Edit_DEBUG_STEP->text() != text)
            Edit_DEBUG_STEP->setText(text);
    }
}

void T_ServiceTab::Button_DEBUG_STEPClick()
{
    Global_StepRequest = true;
}

// Declares the gripper referenced by writing shared state alone: this handler sends no request to
// the task. Offsets and clamp current are set before Referenced turns 1, and the state becomes
// IDLE even if it was ERROR.
void T_ServiceTab::Button_SET_Manual_RefClick()
{
    Global_AxisOffset[3] = 0;
    Global_AxisOffset[4] = 0;
    Global_ClampRefCurrent = 1.2f;
    GSM.Referenced = 1;
    GSM.ErrorSinceRef = 0;
    GSM.State = GripperOp::IDLE;
    GlobalTrace("[Button_SET_Manual_Ref]");
}

void T_ServiceTab::CheckBox_LOG_LimitSwitchesClick()
{
    // The clicked signal arrives after the box has changed, so isChecked already gives the new
    // state.
    Global_LogLimitSwitches = CheckBox_LOG_LimitSwitches->isChecked();
}

} // namespace gripper
