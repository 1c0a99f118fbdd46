#pragma once

// Base of the gripper program's threads: a system thread with a name and its own reporter.

#include "gripper/base/BasicClass.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace gripper {

// The thread runs Execute, then DoTerminate. It starts at Start(), which its creator calls
// once construction has ended: a thread started inside the base constructor could run
// Execute before the derived object exists.
//
// Before the derived object is destroyed, its thread must have ended (Terminate, then
// WaitFor), as the program's shutdown does; the base destructor only catches a thread
// still running, when the base alone is left.
class T_Thread_Basic {
public:
    // ok: the reporter opened both report mailboxes.
    T_Thread_Basic(bool& ok, const std::string& name);
    virtual ~T_Thread_Basic();
    T_Thread_Basic(const T_Thread_Basic&) = delete;
    T_Thread_Basic& operator=(const T_Thread_Basic&) = delete;

    // Starts the system thread; later calls do nothing.
    void Start();
    // Asks Execute to end; Execute polls Terminated().
    void Terminate();
    bool Terminated() const { return terminated_.load(); }
    // Waits until the thread has ended; its return value. At once when it never started.
    int WaitFor();

    void Error(const std::string& text) { Logger->Error(text); }
    void Trace(const std::string& text) { Logger->Trace(text); }
    void SetName(const std::string& text) { Logger->SetName(text); }

    const std::string Name;
    const std::unique_ptr<T_BasicThreadMB> Logger;

protected:
    virtual void Execute() = 0;
    // Runs in the thread after Execute has returned.
    virtual void DoTerminate() {}
    void SetReturnValue(int value) { returnValue_.store(value); }

private:
    void Run();

    std::atomic<bool> terminated_{false};
    std::atomic<int> returnValue_{0};
    std::mutex threadMutex_; // Start and WaitFor
    std::thread thread_;
};

} // namespace gripper
