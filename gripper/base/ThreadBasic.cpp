#include "gripper/base/ThreadBasic.h"

#include <exception>

namespace gripper {

T_Thread_Basic::T_Thread_Basic(bool& ok, const std::string& name)
    : Name(name), Logger(std::make_unique<T_BasicThreadMB>(ok, name))
{
}

T_Thread_Basic::~T_Thread_Basic()
{
    Terminate();
    WaitFor();
}

void T_Thread_Basic::Start()
{
    std::lock_guard lock(threadMutex_);
    if (!thread_.joinable())
        thread_ = std::thread([this] { Run(); });
}

void T_Thread_Basic::Terminate()
{
    terminated_.store(true);
}

int T_Thread_Basic::WaitFor()
{
    std::lock_guard lock(threadMutex_);
    if (thread_.joinable())
        thread_.join();
    return returnValue_.load();
}

void T_Thread_Basic::Run()
{
    // An exception leaving Execute ends this thread only, never the program; it is told
    // on the error channel.
    try {
        Execute();
    } catch (const std::exception& e) {
        Error("Exception in " + Name + ".Execute : " + e.what());
    } catch (...) {
        Error("Exception in " + Name + ".Execute");
    }
    DoTerminate();
}

} // namespace gripper
