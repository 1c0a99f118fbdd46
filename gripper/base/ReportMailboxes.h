#pragma once

// The two report channels of the gripper program (errors and traces), and the opening and
// freeing of process mailboxes that every thread and the application start go through.
//
// A report line is the local time stamp "DD.MM.YY hh:mm:ss,zzz", " : " and the text, cut
// to 255 characters; in a report mailbox (200 slots of 256 bytes) it is one message of a
// length byte followed by the characters.

#include "gripper/mailbox/ProcessMailbox.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

namespace gripper {

inline constexpr std::int32_t ReportSlots = 200;
inline constexpr std::int32_t ReportSlotSize = 256;
inline constexpr std::size_t ReportLineMax = 255;

// A mailbox reference: empty, or the mailbox object it owns.
using MailboxRef = std::unique_ptr<T_ProcessMailbox>;

// The text cut to 255 characters.
std::string ShortString(const std::string& text);
// Time stamp of now + " : " + text, cut to 255 characters.
std::string ReportLine(const std::string& text);
// The mailbox message of a line: its length byte, then its characters.
std::vector<std::uint8_t> ShortStringMessage(const std::string& line);
// The line of such a message; a length byte beyond the message is cut to it.
std::string LineOfMessage(const std::uint8_t* message, std::int32_t length);

// A reference shared by every thread (the global report mailboxes): puts may run from any
// thread while the process start or end opens or frees it.
class T_GlobalMailboxRef {
public:
    bool IsOpen() const;
    // False when the mailbox is not open or stayed full for the time-out.
    bool PutTimed(const void* message, std::int32_t length, float timeoutS);
    // Takes the oldest message without waiting; false when it is not open or empty.
    bool GetNow(void* buffer, std::int32_t bufferSize, std::int32_t& length);
    // PutReportLine and TakeReportLines on the mailbox, while it is open.
    void PutReport(const std::string& line);
    std::vector<std::string> TakeReports();

private:
    friend bool Open_ProcessMB(T_GlobalMailboxRef&, const std::string&, std::int32_t, std::int32_t,
                               const std::string&);
    friend bool Free_ProcessMB(T_GlobalMailboxRef&, const std::string&);
    std::mutex changeMutex_;            // one open or free at a time
    mutable std::shared_mutex useMutex_; // puts share it; replacing the reference takes it alone
    MailboxRef ref_;
};

// Names of the report mailboxes ("Error_Grevon_Gripper", "Trace_Grevon_Gripper"); the
// process start sets them before anything opens a report channel.
class T_SharedText {
public:
    explicit T_SharedText(std::string value) : value_(std::move(value)) {}
    std::string Get() const;
    void Set(const std::string& value);

private:
    mutable std::mutex mutex_;
    std::string value_;
};

extern T_SharedText Global_ErrorMBName;
extern T_SharedText Global_TraceMBName;
// Opened first at process start (owner "Grevon.Initialization"), freed last.
extern T_GlobalMailboxRef Global_ErrorMB;
extern T_GlobalMailboxRef Global_TraceMB;

// A report line into the global error or trace mailbox; nothing when it is not open. Any
// thread may call them.
void GlobalError(const std::string& text);
void GlobalTrace(const std::string& text);

// Puts a report line into a report mailbox without waiting for room: a writer is never held
// up by a reader that is slow to come (a busy machine). A full mailbox leaves the line, and
// every later line for that mailbox until the reader has taken them, in a queue of this
// process (ReportOverflowMax lines at most; past it the reader is told how many were lost),
// which the reader takes after the mailbox's own lines, so that the lines keep their order.
void PutReportLine(T_Mailbox& mailbox, const std::string& line);
inline constexpr std::size_t ReportOverflowMax = 20000;

// The reader's side: takes the report lines waiting in a report mailbox without waiting,
// oldest first, at most as many as it holds (writers that keep putting cannot hold the
// reader), then, once it is empty, the lines the mailbox had no room for. Nothing when the
// mailbox is not open.
std::vector<std::string> TakeReportLines(T_Mailbox& mailbox);
std::vector<std::string> TakeReportLines(T_GlobalMailboxRef& mailbox);

// Sets the reference when it is empty: the first opener of a name creates the named
// objects, later ones attach. An assigned reference is left as it is, with a trace line.
// `rename` adds "_A0" to the name. A mailbox that cannot be created throws SilentAbort.
bool Open_ProcessMB(MailboxRef& mailbox, const std::string& name, std::int32_t slots, std::int32_t slotSize,
                    T_Mailbox* monitor, bool rename, const std::string& owner);
bool Open_ProcessMB(T_GlobalMailboxRef& mailbox, const std::string& name, std::int32_t slots,
                    std::int32_t slotSize, const std::string& owner);
bool Open_ErrorMB(MailboxRef& mailbox, const std::string& owner);
bool Open_TraceMB(MailboxRef& mailbox, const std::string& owner);
bool Open_ErrorMB(T_GlobalMailboxRef& mailbox, const std::string& owner);
bool Open_TraceMB(T_GlobalMailboxRef& mailbox, const std::string& owner);

// name + "_A" + number.
std::string Add_MB_Suffix(const std::string& name, std::int32_t number);

// Frees the mailbox (an empty reference is accepted) and clears the reference. When
// freeing fails, the reference keeps its value, the failure is reported (see below) and
// the answer is false.
bool Free_ProcessMB(MailboxRef& mailbox, const std::string& owner);
bool Free_ProcessMB(T_GlobalMailboxRef& mailbox, const std::string& owner);

// Where a failed free is reported: the main window shows it in an error box. Until one is
// set, the text goes to GlobalError.
void SetFreeMailboxErrorReporter(std::function<void(const std::string&)> reporter);

} // namespace gripper
