#pragma once

// The window's tabs that drive the gripper task as the station does: "Application Test"
// (operation requests from sliders, the job list entry), "Permanent Test" (the job list
// played over and over) and "Service" (working mode, manual reference, diagnostic options).

#include "gripper/drives/DriveGlobals.h"
#include "gripper/files/JobList.h"
#include "gripper/records/OperationRecords.h"
#include "gripper/window/WindowDialogs.h"
#include "gripper/window/Widgets.h"

#include <QWidget>

#include <array>
#include <cstdint>
#include <optional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace gripper {

class T_PermanentTestTab;

// What a request takes from the Application Test tab: the finger sliders, the pack count
// and the first pack's sliders.
struct T_RequestValues {
    float FingerPos = 0;   // mm
    float FingerWidth = 0; // mm
    std::int32_t Nactive = 0;
    float PackWidth = 0;  // mm
    float PackLength = 0; // mm
};

// A zeroed request with the operation code; with `withPack` the finger values, the pack
// count and the first pack's width, with `withLength` its length too.
T_Gripper_Operation OperationRequest(std::int32_t opCode, const T_RequestValues& values, bool withPack,
                                     bool withLength);
// The record of the job list entry `index` (the entries of CmdListComboBox); the entries
// the window does not build requests for give OpCode 0, which the task answers at once.
T_Gripper_Operation JobListRecord(int index, const T_RequestValues& values);

class T_ApplicationTestTab : public QWidget {
public:
    T_ApplicationTestTab(T_PermanentTestTab& permanentTest, QWidget* parent);
    // The operation buttons but "Gripper REF" and "Gripper NOP" are enabled while referenced.
    void EnableOperations(bool referenced);

    // The request values as the controls show them now.
    T_RequestValues RequestValues() const;

    void Button_GripperrOp_REFClick();
    void Button_GripperOp_GETClick();
    void Button_GripperOp_PUTAClick();
    void Button_GripperOp_PUTSClick();
    void Button_GripperOp_EmptyClick();
    void Button_GripperOp_TEST_GETClick();
    void Button_GripperOp_TEST_PUTSClick();
    void Button_GripperOp_CHECKClick();
    void Button_GripperOp_PUSHClick();
    void Button_GripperOp_CALIBClick();
    void Button_GripperOp_IDENTIFY_PACKClick();
    void Button_GripperOp_NOPClick() {}
    // Bound to no control: the same as "Gripper REF".
    void Button_Test0Click();

    void Button_AddCmdToJobListClick();

    void DXSlider_FingerPosValueChange();
    void DXSlider_FingerWidthValueChange();
    void DXSlider_PackWidthValueChange();
    void DXSlider_PackLengthValueChange();
    void DXSlider_OverrideValueChange();
    void DXSlider_GET_ForceDistanceValueChange();
    void DXSlider_PUT_ForceDistanceValueChange();
    void DXSlider_PUT_FrontDiffValueChange();
    void DXSlider_FingerPosClick() {}
    // The sliders' geometry into the animation mailbox, when it holds no record.
    void Button_Gripper_VisualizationClick();

    QPushButton* Button_GripperrOp_REF;
    QPushButton* Button_GripperOp_GET;
    QPushButton* Button_GripperOp_PUTA;
    QPushButton* Button_GripperOp_PUTS;
    QPushButton* Button_GripperOp_Empty;
    QPushButton* Button_GripperOp_TEST_GET;
    QPushButton* Button_GripperOp_TEST_PUTS;
    QPushButton* Button_GripperOp_CHECK;
    QPushButton* Button_GripperOp_PUSH;
    QPushButton* Button_GripperOp_CALIB;
    QPushButton* Button_GripperOp_IDENTIFY_PACK;
    QPushButton* Button_GripperOp_NOP;

    QSpinBox* SpinEdit_PackList;
    TDXSlider* DXSlider_FingerPos;
    TDXSlider* DXSlider_FingerWidth;
    TDXSlider* DXSlider_PackWidth;
    TDXSlider* DXSlider_PackLength;
    TDXSlider* DXSlider_Override;
    TDXSlider* DXSlider_GET_ForceDistance;
    TDXSlider* DXSlider_PUT_ForceDistance;
    TDXSlider* DXSlider_PUT_FrontDiff;
    QLineEdit* Edit_FingerPos;
    QLineEdit* Edit_FingerWidth;
    QLineEdit* Edit_PackWidth;
    QLineEdit* Edit_PackLength;
    QLineEdit* Edit_Override;
    QLineEdit* Edit_GET_ForceDist;
    QLineEdit* Edit_PUT_ForceDist;
    QPushButton* Button_Gripper_Visualization;

    QComboBox* CmdListComboBox;
    QPushButton* Button_AddCmdToJobList;
    // Pack panels for the operator's notes; nothing reads them.
    QGroupBox* Panel_PL1;
    QGroupBox* Panel_PL2;
    QGroupBox* Panel_PL3;

private:
    void SendOperation(std::int32_t opCode, bool withPack, bool withLength);

    T_PermanentTestTab& permanentTest_;
};

class T_PermanentTestTab : public QWidget {
public:
    T_PermanentTestTab(T_WindowDialogs& dialogs, QWidget* parent);
    // "Start Permanent Test" is enabled while referenced.
    void EnableStart(bool referenced);
    // The display tick's part: a measurement record, the stop on ERROR, the answer taken
    // and the next job sent. `values` is the tick's snapshot of the drive values.
    void PermanentTestTick(const T_ApplValues& values);
    // Appends a job to the job list and its line to the list box.
    void AddJob(const T_Job& job, const QString& line);

    void Button_Delete_JobListClick();
    void Button_LoadJObFromXMLClick();
    void Button_SaveJobToXMLClick();
    void Button_Gripper_PermanentTestClick();
    void PermanentTestJobListBoxMouseUp() {}
    void TabSheet_Permanent_TestContextPopup() {}
    // Test methods of the measurement database that no control reaches.
    void Button_LoadDataFromXMLClick();
    void Button_SaveDataToXMLClick();
    void Button_ResetDatabaseClick();
    void Button_Show_Loaded_DataClick() {}
    void XMLFilenameEditExit() {}

    QSpinBox* PermanentTestCycleSpinEdit;
    QPushButton* Button_Gripper_PermanentTest;
    QLineEdit* PermanentTestStatusEdit;
    QListWidget* PermanentTestJobListBox;
    QPushButton* Button_Delete_JobList;
    QPushButton* Button_Remove_Job; // no action
    QPushButton* Button_LoadJObFromXML;
    QPushButton* Button_SaveJobToXML;
    // The job's values for the operator's notes; nothing reads them.
    QGroupBox* JobList_Panel;

private:
    void SendJob();
    void Stop();
    // The open dialog of the job and measurement files; nothing when cancelled.
    std::optional<QString> OpenDialog_Import();

    T_WindowDialogs& dialogs_;
};

class T_ServiceTab : public QWidget {
public:
    explicit T_ServiceTab(QWidget* parent);
    // While the station holds the gripper the working mode is normal and its group hidden.
    void ShowAcquired(bool acquired);
    // The STEP button and the step text, shown while the working mode is not normal.
    void ShowStep();

    void RadioGroup_OperationClick();
    void Button_DEBUG_STEPClick();
    void Button_SET_Manual_RefClick();
    void CheckBox_AllowTask_2Click() {}
    void CheckBox_AllowTask_3Click() {}
    void CheckBox_AllowTask_4Click() {}
    void CheckBox_LOG_LimitSwitchesClick();

    // The chosen item of the working-mode group, -1 when none.
    int RadioGroup_OperationIndex() const;

    QGroupBox* RadioGroup_Operation;
    std::array<QRadioButton*, 3> RadioGroup_OperationItems;
    QPushButton* Button_DEBUG_STEP;
    QLineEdit* Edit_DEBUG_STEP;
    QPushButton* Button_SET_Manual_Ref;
    QGroupBox* Panel_LegacyCalls;
    QCheckBox* CheckBox_AllowTask_2;
    QCheckBox* CheckBox_AllowTask_3;
    QCheckBox* CheckBox_AllowTask_4;
    QCheckBox* CheckBox_LOG_LimitSwitches;
};

} // namespace gripper
