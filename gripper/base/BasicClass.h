#pragma once

// Base classes of every object of the gripper program that reports what it does.

#include "gripper/base/ReportMailboxes.h"

#include <mutex>
#include <string>

namespace gripper {

// An object with a name and two report channels. Error and Trace build the report line in
// the object's buffer and hand it to the channel the derived class provides.
class T_BasicClass {
public:
    explicit T_BasicClass(const std::string& name);
    virtual ~T_BasicClass() = default;
    T_BasicClass(const T_BasicClass&) = delete;
    T_BasicClass& operator=(const T_BasicClass&) = delete;

    void Error(const std::string& text);
    void Trace(const std::string& text);
    // A second (thread) name; not printed.
    void SetName(const std::string& text);

    const std::string Name;  // at most 255 characters
    std::string ErrorBuffer; // the last error line
    std::string TraceBuffer; // the last trace line
    std::string ThreadName;

protected:
    virtual void SendErrorBuffer() = 0;
    virtual void SendTraceBuffer() = 0;

private:
    // The buffers are the object's own; the lock lets a second thread report through the
    // same object without mixing two lines.
    std::mutex reportMutex_;
};

// Reports into the error and trace report mailboxes through two references of its own.
class T_BasicThreadMB : public T_BasicClass {
public:
    // ok: both report mailboxes opened. A report mailbox that cannot be created leaves
    // ok false; the object still works, its lines for that channel are lost.
    T_BasicThreadMB(bool& ok, const std::string& name);
    ~T_BasicThreadMB() override;

protected:
    void SendErrorBuffer() override;
    void SendTraceBuffer() override;

    MailboxRef ErrorMB;
    MailboxRef TraceMB;
};

} // namespace gripper
