/*
 * Turns a text into a report line and passes it to a mailbox. The base class formats the line into
 * its buffer under a lock, then calls the derived class's send method, which puts that buffer into
 * the matching mailbox.
 */
#include "gripper/base/BasicClass.h"

namespace gripper {

namespace {

// Puts the line without waiting; a full mailbox keeps it for the reader (PutReportLine).
void SendLine(const MailboxRef& mailbox, const std::string& line)
{
    if (mailbox)
        PutReportLine(*mailbox, line);
}

bool TryOpen(bool (*open)(MailboxRef&, const std::string&), MailboxRef& mailbox, const std::string& owner)
{
    // An abort while opening becomes a plain false, so it does not leave the constructor and the
    // other mailbox is still tried.
    try {
        return open(mailbox, owner);
    } catch (const SilentAbort&) {
        return false;
    }
}

} // namespace

T_BasicClass::T_BasicClass(const std::string& name) : Name(ShortString(name)) {}

void T_BasicClass::Error(const std::string& text)
{
    // Held until the line is sent, because sending reads the shared buffer.
    std::lock_guard lock(reportMutex_);
    ErrorBuffer = ReportLine(text);
    SendErrorBuffer();
}

void T_BasicClass::Trace(const std::string& text)
{
    std::lock_guard lock(reportMutex_);
    TraceBuffer = ReportLine(text);
    SendTraceBuffer();
}

void T_BasicClass::SetName(const std::string& text)
{
    std::lock_guard lock(reportMutex_);
    ThreadName = ShortString(text);
}

T_BasicThreadMB::T_BasicThreadMB(bool& ok, const std::string& name) : T_BasicClass(name)
{
    // Both opens run before the results are combined: joined directly by &&, a failed error
    // mailbox would leave the trace mailbox unopened.
    const bool errorOpen = TryOpen(Open_ErrorMB, ErrorMB, name);
    const bool traceOpen = TryOpen(Open_TraceMB, TraceMB, name);
    ok = errorOpen && traceOpen;
}

T_BasicThreadMB::~T_BasicThreadMB()
{
    Free_ProcessMB(ErrorMB, Name);
    Free_ProcessMB(TraceMB, Name);
}

void T_BasicThreadMB::SendErrorBuffer()
{
    SendLine(ErrorMB, ErrorBuffer);
}

void T_BasicThreadMB::SendTraceBuffer()
{
    SendLine(TraceMB, TraceBuffer);
}

} // namespace gripper
