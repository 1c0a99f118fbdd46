#pragma once

// The window's tabs one level below the gripper task: "Manual Control" (drive commands
// built by hand into the drive communication's mailbox), "Software Test" (unit conversions
// and move profiles, the communication test, diagnostic options, the gripper parameter
// file, the node update) and "Achssystem_SIM".
//
// Per-axis controls are arrays indexed CB/FB, F1, F2, C1/B1, C2/B2 (AxisIndex): for
// example Edit_PositionRef[C1] is the position edit of "Axis 4  B1".

#include "gripper/drives/CommandRecords.h"
#include "gripper/window/WindowDialogs.h"
#include "gripper/window/Widgets.h"

#include <QWidget>

#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace gripper {

template <class T>
using T_AxisControls = std::array<T*, DriveAxes>;

class T_ManualControlTab : public QWidget {
public:
    explicit T_ManualControlTab(QWidget* parent);
    // The drive's command words as the drive communication read them back.
    void ShowCommandState();
    // "Send Cmd": one command from the edits, boxes and list into the drive communication's
    // mailbox; nothing at all when a text is not a number.
    void Button_SendCmdClick();
    // "Reset Gripper Axis" of the bottom strip: the reset command ahead of waiting ones.
    void Button_Reset_GripperAxisClick();
    void Edit_B12PositionDiffChange() {}

    // Test methods no control reaches: the clamp-force table, and presets of the edits
    // (the last three also send).
    void Button_SendTableClick();
    void Button_TestParamClick();
    void Button_Test1Click();
    void Button_Test2Click();
    void Button_Test3Click();

    T_AxisControls<QLineEdit> Edit_PositionRef{};
    T_AxisControls<QLineEdit> Edit_VelocityRef{};
    T_AxisControls<QLineEdit> Edit_AccelerationRef{};
    T_AxisControls<QLineEdit> Edit_CurrentRef{};
    T_AxisControls<QLineEdit> Edit_CurrentLimit{};
    T_AxisControls<QLineEdit> Edit_MoveDist{};
    QLineEdit* Edit_Timeout;
    QLineEdit* Edit_B12PositionDiff;
    QLineEdit* Edit_F12PositionDiff;
    QCheckBox* CheckBox_FB;
    QCheckBox* CheckBox_F1;
    QCheckBox* CheckBox_F2;
    QCheckBox* CheckBox_B1;
    QCheckBox* CheckBox_B2;
    QCheckBox* CheckBox_B1TM;
    QCheckBox* CheckBox_B2TM;
    QLineEdit* Edit_OperationActive;
    QLineEdit* Edit_State;
    TDXLed* DXLed_StatusActive;
    T_AxisControls<TDXLed> DXLed_Active{}; // DXLed_FB_Active ... DXLed_B2_Active
    QComboBox* ComboBox_Cmd;
    QCheckBox* CheckBox_DoNotOverwrite;
    QPushButton* Button_SendCmd;

private:
    QWidget* CreateAxisPanel(int axis);
    QWidget* CreateControlPanel();
    // The presets' common end: the time-out and the command chosen, then Send Cmd; before
    // it, the second sets every axis's speed and acceleration and ticks all axes.
    void SendPreset(const char* timeout, std::int16_t code);
    void SendPresetOnAllAxes(const char* velocity, bool b2Torque, const char* timeout, std::int16_t code);
};

class T_SoftwareTestTab : public QWidget {
public:
    T_SoftwareTestTab(T_WindowDialogs& dialogs, QWidget* parent);

    // A conversion row for the axis of Edit_Axis; the first three also compute the move
    // profile of the three sliders.
    void DXSlider_PosValueChange();
    void DXSlider_VelValueChange();
    void DXSlider_AccValueChange();
    void DXSlider_CurrentValueChange();

    void CheckBox_COMM_TestClick();
    void CheckBox_WhileLoopUpdateClick();
    void CheckBox_Task13_MonitorValuesClick();
    // The communication-test panel, each display tick while the test runs.
    void Update_CommTest();
    void Update_DigInOut();

    void Button_GripperPar_LoadClick();
    void Button_GripperPar_SAVEClick();

    // Node update: the container from the five drive program files of a chosen folder, and
    // the request of a chosen container.
    void DXLed_GlobalUpdate_ResultClick();
    void Button_UpdateNodeClick();
    // The update LEDs, each display tick while the tab is shown.
    void UpdateLeds();

    // One conversion row: slider, drive units in decimal and hexadecimal, engineering units.
    struct T_ConversionRow {
        TDXSlider* Slider;
        QLineEdit* Inc;
        QLineEdit* Hex;
        QLineEdit* EU;
    };

    QLineEdit* Edit_Axis;
    TDXSlider* DXSlider_Pos;
    TDXSlider* DXSlider_Vel;
    TDXSlider* DXSlider_Acc;
    TDXSlider* DXSlider_Current;
    T_ConversionRow Row_Pos;
    T_ConversionRow Row_Vel;
    T_ConversionRow Row_Acc;
    T_ConversionRow Row_Current;
    QLineEdit* Edit_PosTime;
    QLineEdit* Edit_Vmove;
    QLineEdit* Edit_Sramp;
    QLineEdit* Edit_Tramp;
    QLineEdit* Edit_Sconst;
    QLineEdit* Edit_Tconst;
    QCheckBox* Checkbox_Report_ComputeMove;
    QCheckBox* CheckBox_COMM_Test;
    QCheckBox* CheckBox_Task13_MonitorValues;
    QCheckBox* CheckBox_WhileLoopUpdate;

    QWidget* Panel_CommTest;
    T_AxisControls<TDXLed> DXLed_CommTest{};
    T_AxisControls<QLineEdit> Edit_CommTestValue{};
    T_AxisControls<QLineEdit> Edit_CommTestName{};
    T_AxisControls<TDXLed> DXLed_LSM{};
    T_AxisControls<TDXLed> DXLed_LSP{};
    T_AxisControls<TDXLed> DXLed_Ready{};
    T_AxisControls<TDXLed> DXLed_Error{};

    QPushButton* Button_GripperPar_Load;
    QPushButton* Button_GripperPar_SAVE;
    TDXLed* DXLed_GripperPar_Load;
    TDXLed* DXLed_GripperPar_Save;

    QPushButton* Button_UpdateNode;
    TDXLed* DXLed_GlobalUpdate_Result;
    T_AxisControls<TDXLed> DXLed_Update{}; // DXLed_Update_CB ... DXLed_Update_C2

    // Panel_CB_Status ... Panel_C2_Status: SRL, SRH and MER bit by bit (set by no code).
    T_AxisControls<QWidget> Panel_Status{};

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The row's drive value for the axis of Edit_Axis; false when the axis is not a number
    // or the conversion refuses it (the displays then stay).
    bool ShowConversion(const T_ConversionRow& row, std::int32_t (*convert)(int axis, double value), int hexDigits);
    void ComputeMoveProfile();
    QWidget* CreateConversionPanel();
    QWidget* CreateOptionsPanel();
    QWidget* CreateCommTestPanel();
    QWidget* CreateStatusPanel(int axis);
    QWidget* CreateUpdatePanel();

    T_WindowDialogs& dialogs_;
    T_AxisControls<QLabel> readyLabels_{};
    T_AxisControls<QLabel> errorLabels_{};
};

class T_AchssystemSimTab : public QWidget {
public:
    explicit T_AchssystemSimTab(QWidget* parent);
    // Computes the loads of the axis system at rest once; nothing is shown.
    void Button_AS_InitClick();

    QPushButton* Button_AS_Init;
};

} // namespace gripper
