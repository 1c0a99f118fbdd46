#pragma once

// What the task and interface threads share: the virtual slots their base leaves to them,
// the loop's enabling flag and idle pause, mailboxes opened without ending the thread when
// one fails, and the end that follows their loop whatever happened in it.

#include "gripper/base/ReportMailboxes.h"
#include "gripper/base/ThreadBasic.h"

#include <cstdint>
#include <exception>
#include <string>

namespace gripper {

// Open_ProcessMB; a mailbox that cannot be created (it exists with another slot count or
// size, or the system refuses) leaves the reference empty and gives false.
inline bool TryOpen_ProcessMB(MailboxRef& mailbox, const std::string& name, std::int32_t slotCount,
                              std::int32_t slotSize, const std::string& owner)
{
    try {
        return Open_ProcessMB(mailbox, name, slotCount, slotSize, nullptr, false, owner);
    } catch (const std::exception&) {
        return false;
    }
}

class T_Thread_Worker : public T_Thread_Basic {
public:
    using T_Thread_Basic::T_Thread_Basic;

protected:
    virtual bool Open_Mailboxes() = 0;
    virtual bool Close_Mailboxes() = 0;
    virtual bool Init_Thread() { return true; }
    virtual bool Exit_Thread() { return true; }

    // After Execute, also when an exception (reported by the base) left it: the thread's
    // mailboxes are closed, and it ends with the return value of a clean end, 1.
    void DoTerminate() override
    {
        Close_Mailboxes();
        Exit_Thread();
        SetReturnValue(1);
    }

    bool Enabled = true;     // the loop works only while set; nothing clears it
    float IdleDelay = 0.01f; // s, the pause of a pass that found an object missing
};

} // namespace gripper
