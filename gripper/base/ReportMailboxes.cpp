#include "gripper/base/ReportMailboxes.h"

#include "gripper/base/TimeStamps.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <map>

namespace gripper {

T_SharedText Global_ErrorMBName("Error_Grevon_Gripper");
T_SharedText Global_TraceMBName("Trace_Grevon_Gripper");
T_GlobalMailboxRef Global_ErrorMB;
T_GlobalMailboxRef Global_TraceMB;

namespace {

std::mutex g_reporterMutex;
std::function<void(const std::string&)> g_freeErrorReporter;

// The lines each report mailbox (by name) had no room for, oldest first, and how many were
// lost past ReportOverflowMax. One lock for all: a writer holds it only for a put that does
// not wait.
struct T_Overflow {
    std::deque<std::string> lines;
    std::size_t lost = 0;
};
std::mutex g_overflowMutex;
std::map<std::string, T_Overflow> g_overflow;

// The lines waiting in the mailbox, without waiting, until none is left or `most` were
// taken; once none is left, the lines it had no room for after them.
std::vector<std::string> TakeLines(T_Mailbox& mailbox, std::int32_t most)
{
    std::vector<std::string> lines;
    std::array<std::uint8_t, ReportSlotSize> buffer{};
    std::int32_t length = 0;
    bool ok = true;
    while (ok && static_cast<std::int32_t>(lines.size()) < most) {
        mailbox.GetNow(buffer.data(), static_cast<std::int32_t>(buffer.size()), ok, length);
        if (ok)
            lines.push_back(LineOfMessage(buffer.data(), length));
    }
    std::lock_guard lock(g_overflowMutex);
    // While the overflow holds lines no writer puts into the mailbox: what the mailbox held
    // came before them. Left for the next take while the mailbox still holds lines.
    if (mailbox.Messages() > 0)
        return lines;
    const auto it = g_overflow.find(mailbox.Name());
    if (it == g_overflow.end())
        return lines;
    for (std::string& line : it->second.lines)
        lines.push_back(std::move(line));
    if (it->second.lost > 0)
        lines.push_back(ReportLine(std::to_string(it->second.lost) +
                                   " report line(s) lost: the report mailbox stayed full, unread"));
    g_overflow.erase(it);
    return lines;
}

void ReportFreeError(const std::string& text)
{
    std::function<void(const std::string&)> reporter;
    {
        std::lock_guard lock(g_reporterMutex);
        reporter = g_freeErrorReporter;
    }
    if (reporter)
        reporter(text);
    else
        GlobalError(text);
}

} // namespace

std::string ShortString(const std::string& text)
{
    return text.size() > ReportLineMax ? text.substr(0, ReportLineMax) : text;
}

std::string ReportLine(const std::string& text)
{
    return ShortString(FormatTimeStamp(LocalTimeNow()) + " : " + text);
}

std::vector<std::uint8_t> ShortStringMessage(const std::string& line)
{
    const std::string s = ShortString(line);
    std::vector<std::uint8_t> message(s.size() + 1);
    message[0] = static_cast<std::uint8_t>(s.size());
    std::memcpy(message.data() + 1, s.data(), s.size());
    return message;
}

std::string LineOfMessage(const std::uint8_t* message, std::int32_t length)
{
    if (length < 1)
        return {};
    const auto size = std::min<std::size_t>(message[0], static_cast<std::size_t>(length - 1));
    return std::string(reinterpret_cast<const char*>(message + 1), size);
}

void PutReportLine(T_Mailbox& mailbox, const std::string& line)
{
    const auto message = ShortStringMessage(line);
    std::lock_guard lock(g_overflowMutex);
    const auto it = g_overflow.find(mailbox.Name());
    if (it == g_overflow.end()) {
        bool ok = false;
        mailbox.PutTimed(message.data(), static_cast<std::int32_t>(message.size()), 0.0f, ok);
        if (ok)
            return;
    }
    T_Overflow& overflow = it == g_overflow.end() ? g_overflow[mailbox.Name()] : it->second;
    if (overflow.lines.size() < ReportOverflowMax)
        overflow.lines.push_back(ShortString(line));
    else
        ++overflow.lost;
}

std::vector<std::string> TakeReportLines(T_Mailbox& mailbox)
{
    return TakeLines(mailbox, ReportSlots);
}

std::vector<std::string> TakeReportLines(T_GlobalMailboxRef& mailbox)
{
    return mailbox.TakeReports();
}

// ---------------------------------------------------------------- shared references

std::string T_SharedText::Get() const
{
    std::lock_guard lock(mutex_);
    return value_;
}

void T_SharedText::Set(const std::string& value)
{
    std::lock_guard lock(mutex_);
    value_ = value;
}

bool T_GlobalMailboxRef::IsOpen() const
{
    std::shared_lock lock(useMutex_);
    return ref_ != nullptr;
}

bool T_GlobalMailboxRef::PutTimed(const void* message, std::int32_t length, float timeoutS)
{
    std::shared_lock lock(useMutex_);
    if (!ref_)
        return false;
    bool ok = false;
    ref_->PutTimed(message, length, timeoutS, ok);
    return ok;
}

bool T_GlobalMailboxRef::GetNow(void* buffer, std::int32_t bufferSize, std::int32_t& length)
{
    std::shared_lock lock(useMutex_);
    if (!ref_)
        return false;
    bool ok = false;
    ref_->GetNow(buffer, bufferSize, ok, length);
    return ok;
}

void T_GlobalMailboxRef::PutReport(const std::string& line)
{
    std::shared_lock lock(useMutex_);
    if (ref_)
        PutReportLine(*ref_, line);
}

std::vector<std::string> T_GlobalMailboxRef::TakeReports()
{
    std::shared_lock lock(useMutex_);
    if (!ref_)
        return {};
    return TakeReportLines(*ref_);
}

void GlobalError(const std::string& text)
{
    Global_ErrorMB.PutReport(ReportLine(text));
}

void GlobalTrace(const std::string& text)
{
    Global_TraceMB.PutReport(ReportLine(text));
}

// ---------------------------------------------------------------- opening and freeing

bool Open_ProcessMB(MailboxRef& mailbox, const std::string& name, std::int32_t slots, std::int32_t slotSize,
                    T_Mailbox* monitor, bool rename, const std::string& owner)
{
    if (mailbox) {
        GlobalTrace("Open_ProcessMB : " + owner + " : " + name + " is assigned (MB) !!!");
        return true;
    }
    const std::string actualName = rename ? Add_MB_Suffix(name, 0) : name;
    mailbox = std::make_unique<T_ProcessMailbox>(actualName, slots, slotSize, false, monitor, owner);
    return mailbox != nullptr;
}

bool Open_ProcessMB(T_GlobalMailboxRef& mailbox, const std::string& name, std::int32_t slots,
                    std::int32_t slotSize, const std::string& owner)
{
    std::lock_guard change(mailbox.changeMutex_);
    // Only opens and frees replace the reference, and they hold changeMutex_: reading it
    // here needs no other lock, and the trace of an assigned reference may go to this very
    // mailbox.
    if (mailbox.ref_)
        return Open_ProcessMB(mailbox.ref_, name, slots, slotSize, nullptr, false, owner);
    MailboxRef opened;
    Open_ProcessMB(opened, name, slots, slotSize, nullptr, false, owner);
    std::unique_lock use(mailbox.useMutex_);
    mailbox.ref_ = std::move(opened);
    return mailbox.ref_ != nullptr;
}

bool Open_ErrorMB(MailboxRef& mailbox, const std::string& owner)
{
    return Open_ProcessMB(mailbox, Global_ErrorMBName.Get(), ReportSlots, ReportSlotSize, nullptr, false, owner);
}

bool Open_TraceMB(MailboxRef& mailbox, const std::string& owner)
{
    return Open_ProcessMB(mailbox, Global_TraceMBName.Get(), ReportSlots, ReportSlotSize, nullptr, false, owner);
}

bool Open_ErrorMB(T_GlobalMailboxRef& mailbox, const std::string& owner)
{
    return Open_ProcessMB(mailbox, Global_ErrorMBName.Get(), ReportSlots, ReportSlotSize, owner);
}

bool Open_TraceMB(T_GlobalMailboxRef& mailbox, const std::string& owner)
{
    return Open_ProcessMB(mailbox, Global_TraceMBName.Get(), ReportSlots, ReportSlotSize, owner);
}

std::string Add_MB_Suffix(const std::string& name, std::int32_t number)
{
    return ShortString(name + "_A" + std::to_string(number));
}

bool Free_ProcessMB(MailboxRef& mailbox, const std::string& owner)
{
    const std::string name = mailbox ? mailbox->Name() : "nil";
    try {
        mailbox.reset();
        return true;
    } catch (const std::exception&) {
        // Kept for a mailbox type whose release can fail; T_ProcessMailbox's cannot.
        ReportFreeError("Free_ProcessMB : \r\n" + owner + "\r\nMailbox : " + name);
        return false;
    }
}

bool Free_ProcessMB(T_GlobalMailboxRef& mailbox, const std::string& owner)
{
    std::lock_guard change(mailbox.changeMutex_);
    MailboxRef taken;
    {
        std::unique_lock use(mailbox.useMutex_);
        taken = std::move(mailbox.ref_);
    }
    // Freed outside the use lock: a failure reported through GlobalError must not wait on it.
    if (Free_ProcessMB(taken, owner))
        return true;
    std::unique_lock use(mailbox.useMutex_);
    mailbox.ref_ = std::move(taken);
    return false;
}

void SetFreeMailboxErrorReporter(std::function<void(const std::string&)> reporter)
{
    std::lock_guard lock(g_reporterMutex);
    g_freeErrorReporter = std::move(reporter);
}

} // namespace gripper
