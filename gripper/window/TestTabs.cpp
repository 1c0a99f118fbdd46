#include "gripper/window/TestTabs.h"

namespace gripper {

T_ApplicationTestTab::T_ApplicationTestTab(T_PermanentTestTab& permanentTest, QWidget* parent)
    : QWidget(parent), permanentTest_(permanentTest)
{
}

void T_ApplicationTestTab::EnableOperations(bool) {}

T_PermanentTestTab::T_PermanentTestTab(T_WindowDialogs& dialogs, QWidget* parent) : QWidget(parent), dialogs_(dialogs)
{
}

void T_PermanentTestTab::EnableStart(bool) {}

void T_PermanentTestTab::PermanentTestTick(const T_ApplValues&) {}

T_ServiceTab::T_ServiceTab(QWidget* parent) : QWidget(parent) {}

void T_ServiceTab::ShowAcquired(bool) {}

void T_ServiceTab::ShowStep() {}

} // namespace gripper
