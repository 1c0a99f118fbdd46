#include "gripper/process/MessageBoxes.h"

#include "gripper/base/ReportMailboxes.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace gripper {

namespace {

std::mutex g_mutex;
T_MessageBoxHandler g_handler;
std::vector<std::string> g_posted;
bool g_headless = false;

} // namespace

// Headless: the error channel may not be open (a report mailbox that failed is one of the
// boxes), so standard error gets the text too.
void ShowMessageBoxHeadless(const std::string& text)
{
    GlobalError(text);
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
}

void SetMessageBoxHandler(T_MessageBoxHandler handler)
{
    std::lock_guard lock(g_mutex);
    g_handler = std::move(handler);
}

void SetMessageBoxesHeadless(bool headless)
{
    std::lock_guard lock(g_mutex);
    g_headless = headless;
}

void ShowMessageBox(const std::string& text)
{
    T_MessageBoxHandler handler;
    {
        std::lock_guard lock(g_mutex);
        if (!g_headless)
            handler = g_handler;
    }
    if (handler)
        handler(text);
    else
        ShowMessageBoxHeadless(text);
}

void PostMessageBox(const std::string& text)
{
    std::lock_guard lock(g_mutex);
    g_posted.push_back(text);
}

std::vector<std::string> TakePostedMessageBoxes()
{
    std::lock_guard lock(g_mutex);
    return std::exchange(g_posted, {});
}

void ShowPostedMessageBoxes()
{
    for (const std::string& text : TakePostedMessageBoxes())
        ShowMessageBox(text);
}

} // namespace gripper
