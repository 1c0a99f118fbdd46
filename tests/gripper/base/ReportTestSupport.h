#pragma once

// A test under its own mailbox names with the report channels open: the global report
// mailboxes as the process start opens them, and a reader on each queue.

#include "gripper/base/ReportMailboxes.h"
#include "gripper/base/TimeStamps.h"
#include "tests/gripper/mailbox/MailboxTestSupport.h"
#include "tests/support/GripperReports.h"

#include <cstdint>
#include <vector>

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
