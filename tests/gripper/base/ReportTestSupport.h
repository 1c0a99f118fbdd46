#pragma once

// A test under its own mailbox names with the report channels open: the global report
// mailboxes as the process start opens them, and a reader on each queue.

#include "gripper/base/ReportMailboxes.h"
#include "gripper/base/TimeStamps.h"
#include "tests/gripper/mailbox/MailboxTestSupport.h"

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// Polls a condition until it holds or a generous bound has passed; its last answer.
inline bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound = std::chrono::seconds(10))
{
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Every message waiting in a report mailbox, as sent (length byte first).
inline std::vector<std::vector<std::uint8_t>> DrainMessages(gripper::T_Mailbox& mailbox)
{
    std::vector<std::vector<std::uint8_t>> messages;
    for (;;) {
        std::vector<std::uint8_t> buf(gripper::ReportSlotSize);
        bool ok = false;
        std::int32_t length = 0;
        mailbox.GetNow(buf.data(), static_cast<std::int32_t>(buf.size()), ok, length);
        if (!ok)
            return messages;
        buf.resize(static_cast<std::size_t>(length));
        messages.push_back(std::move(buf));
    }
}

// The text of a report line, without its time stamp and " : ". A line that does not start
// with a stamp is returned whole, so that a comparison shows it.
inline std::string ReportText(const std::string& line)
{
    gripper::T_SystemTime t;
    const bool stamped = line.size() >= 24 && gripper::ParseTimeStamp(line, t) && line.compare(21, 3, " : ") == 0;
    return stamped ? line.substr(24) : line;
}

inline std::vector<std::string> ReportTexts(const std::vector<std::string>& lines)
{
    std::vector<std::string> texts;
    for (const std::string& line : lines)
        texts.push_back(ReportText(line));
    return texts;
}

// The texts of the waiting report lines.
inline std::vector<std::string> DrainTexts(gripper::T_Mailbox& mailbox)
{
    return ReportTexts(gripper::TakeReportLines(mailbox));
}

class ReportTest : public MailboxTest {
protected:
    void SetUp() override
    {
        MailboxTest::SetUp();
        ASSERT_TRUE(gripper::Open_ErrorMB(gripper::Global_ErrorMB, "Grevon.Initialization"));
        ASSERT_TRUE(gripper::Open_TraceMB(gripper::Global_TraceMB, "Grevon.Initialization"));
        ASSERT_TRUE(gripper::Open_ErrorMB(errors, "test"));
        ASSERT_TRUE(gripper::Open_TraceMB(traces, "test"));
    }
    void TearDown() override
    {
        gripper::Free_ProcessMB(gripper::Global_ErrorMB, "Grevon.Initialization");
        gripper::Free_ProcessMB(gripper::Global_TraceMB, "Grevon.Initialization");
    }
    gripper::MailboxRef errors;
    gripper::MailboxRef traces;
};
