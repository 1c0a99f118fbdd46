#pragma once

// The window's tabs that drive the gripper task as the station does: "Application Test"
// (operation requests from sliders, the job list entry), "Permanent Test" (the job list
// played over and over) and "Service" (working mode, manual reference, diagnostic options).

#include "gripper/drives/DriveGlobals.h"
#include "gripper/window/WindowDialogs.h"

#include <QWidget>

namespace gripper {

class T_PermanentTestTab;

class T_ApplicationTestTab : public QWidget {
public:
    T_ApplicationTestTab(T_PermanentTestTab& permanentTest, QWidget* parent);
    // The operation buttons but "Gripper REF" and "Gripper NOP" are enabled while referenced.
    void EnableOperations(bool referenced);

private:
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

private:
    T_WindowDialogs& dialogs_;
};

class T_ServiceTab : public QWidget {
public:
    explicit T_ServiceTab(QWidget* parent);
    // While the station holds the gripper the working mode is normal and its group hidden.
    void ShowAcquired(bool acquired);
    // The STEP button and the step text, shown while the working mode is not normal.
    void ShowStep();
};

} // namespace gripper
