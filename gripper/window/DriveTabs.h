#pragma once

// The window's tabs one level below the gripper task: "Manual Control" (drive commands
// built by hand into the drive communication's mailbox), "Software Test" (unit conversions
// and move profiles, the communication test, diagnostic options, the gripper parameter
// file, the node update) and "Achssystem_SIM".

#include "gripper/window/WindowDialogs.h"

#include <QWidget>

namespace gripper {

class T_ManualControlTab : public QWidget {
public:
    explicit T_ManualControlTab(QWidget* parent);
    // The drive's command words as the drive communication read them back.
    void ShowCommandState();
    // "Reset Gripper Axis" of the bottom strip: the reset command ahead of waiting ones.
    void Button_Reset_GripperAxisClick();
};

class T_SoftwareTestTab : public QWidget {
public:
    T_SoftwareTestTab(T_WindowDialogs& dialogs, QWidget* parent);
    // The communication-test panel, each display tick while the test runs.
    void Update_CommTest();
    void Update_DigInOut();
    // The update LEDs, each display tick while the tab is shown.
    void UpdateLeds();

private:
    T_WindowDialogs& dialogs_;
};

class T_AchssystemSimTab : public QWidget {
public:
    explicit T_AchssystemSimTab(QWidget* parent);
};

} // namespace gripper
