#include "gripper/window/DriveTabs.h"

namespace gripper {

T_ManualControlTab::T_ManualControlTab(QWidget* parent) : QWidget(parent) {}

void T_ManualControlTab::ShowCommandState() {}

void T_ManualControlTab::Button_Reset_GripperAxisClick() {}

T_SoftwareTestTab::T_SoftwareTestTab(T_WindowDialogs& dialogs, QWidget* parent) : QWidget(parent), dialogs_(dialogs) {}

void T_SoftwareTestTab::Update_CommTest() {}

void T_SoftwareTestTab::Update_DigInOut() {}

void T_SoftwareTestTab::UpdateLeds() {}

T_AchssystemSimTab::T_AchssystemSimTab(QWidget* parent) : QWidget(parent) {}

} // namespace gripper
