#pragma once

// A test of the drive communication: its own mailbox names with the report channels open,
// a virtual clock that the simulated drives and every pause of the gripper program share,
// fresh globals, and a communication object with the command and result mailboxes.

#include "gripper/base/GlobalState.h"
#include "gripper/base/Utilities.h"
#include "gripper/drives/CommThread.h"
#include "gripper/drives/DriveGlobals.h"
#include "gripper/drives/GripperComm.h"
#include "platform/clock/Clock.h"
#include "platform/tml/SimulatedDrives.h"
#include "tests/gripper/base/ReportTestSupport.h"
#include "tests/support/GripperGlobals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

inline bool Contains(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The lines that contain a piece of text, in order.
inline std::vector<std::string> Matching(const std::vector<std::string>& lines, const std::string& piece)
{
    std::vector<std::string> found;
    for (const auto& l : lines)
        if (l.find(piece) != std::string::npos)
            found.push_back(l);
    return found;
}

class DriveTest : public ReportTest {
protected:
    using Drives = platform::tml::SimulatedDrives;
    using Call = platform::tml::Call;

    void SetUp() override
    {
        ReportTest::SetUp();
        gripper::SetGripperClock(&clock);
        ResetDriveGlobals();
        drives = std::make_unique<Drives>(clock);
        bool ok = false;
        comm = std::make_unique<gripper::T_Grevon_GripperComm>(ok, "test");
        ASSERT_TRUE(ok);
        using T = gripper::T_Thread_Grevon_GripperComm;
        ASSERT_TRUE(gripper::Open_ProcessMB(cmd, T::CmdMBName, T::CommSlots, gripper::CommMsgSize, nullptr, false,
                                            "test"));
        ASSERT_TRUE(gripper::Open_ProcessMB(msg, T::MsgMBName, T::CommSlots, gripper::CommMsgSize, nullptr, false,
                                            "test"));
    }
    void TearDown() override
    {
        comm.reset();
        drives.reset();
        gripper::SetGripperClock(nullptr);
        ReportTest::TearDown();
    }

    void Connect()
    {
        std::int32_t tries = 0;
        ASSERT_TRUE(comm->Connect(tries));
    }
    // Connected, first cycle run, its reply and reports taken.
    void Ready()
    {
        Connect();
        ASSERT_TRUE(gripper::Global_FirstCycle.load());
        ASSERT_TRUE(Cycle());
        ASSERT_FALSE(gripper::Global_FirstCycle.load());
        const auto first = Reply();
        ASSERT_TRUE(first);
        ASSERT_EQ(first->Status, gripper::CommResult::Reset1stCycle);
        Drain();
    }
    bool Cycle() { return comm->Execute(cmd.get(), msg.get(), nullptr); }

    void Send(const gripper::T_CommCmd& command)
    {
        const auto bytes = command.Encode();
        bool ok = false;
        cmd->PutTimed(bytes.data(), gripper::CommMsgSize, 0.1f, ok);
        ASSERT_TRUE(ok);
    }
    std::optional<gripper::T_CommCmd> Reply()
    {
        gripper::T_CommCmd::Bytes bytes{};
        bool ok = false;
        std::int32_t length = 0;
        msg->GetNow(bytes.data(), gripper::CommMsgSize, ok, length);
        if (!ok)
            return std::nullopt;
        EXPECT_EQ(length, gripper::CommMsgSize);
        return gripper::T_CommCmd::Decode(bytes);
    }
    std::vector<gripper::T_CommCmd> Replies()
    {
        std::vector<gripper::T_CommCmd> all;
        while (auto r = Reply())
            all.push_back(*r);
        return all;
    }
    // Report lines so far, which also keeps the report mailboxes from filling.
    std::vector<std::string> Errors() { return DrainTexts(*errors); }
    std::vector<std::string> Traces() { return DrainTexts(*traces); }
    void Drain()
    {
        Errors();
        Traces();
    }
    // The simulation's events that contain a piece of text.
    std::vector<std::string> Events(const std::string& piece) const
    {
        std::vector<std::string> found;
        for (const auto& e : drives->trace())
            if (e.find(piece) != std::string::npos)
                found.push_back(e.substr(e.find(' ') + 1));
        return found;
    }

    platform::VirtualClock clock;
    std::unique_ptr<Drives> drives;
    std::unique_ptr<gripper::T_Grevon_GripperComm> comm;
    gripper::MailboxRef cmd;
    gripper::MailboxRef msg;
};

// A drive test with a temporary folder of its own for update files.
class DriveFolderTest : public DriveTest {
protected:
    void SetUp() override
    {
        DriveTest::SetUp();
        char pattern[] = "/tmp/drive_files_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override
    {
        std::filesystem::remove_all(dir);
        DriveTest::TearDown();
    }
    std::filesystem::path dir;
};

// A command of one code for some axes, with its time-out.
inline gripper::T_CommCmd Command(std::int16_t code, std::uint16_t mask, float timeout = 1.0f)
{
    gripper::T_CommCmd c;
    c.Status = code;
    c.OperationActive = mask;
    c.Timeout = timeout;
    return c;
}
