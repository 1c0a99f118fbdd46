#pragma once

#include "gripper/mailbox/ProcessMailbox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

// Each test process works under its own object names, so tests run in parallel and leave
// nothing behind for each other.
class MailboxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        static int n = 0;
        prefix = "bt" + std::to_string(getpid()) + "_" + std::to_string(++n) + "_";
        setenv("BRELITH_IPC_PREFIX", prefix.c_str(), 1);
    }
    std::string prefix;
};

inline std::string text(const std::uint8_t* b, std::int32_t n)
{
    return std::string(reinterpret_cast<const char*>(b), static_cast<std::size_t>(n));
}
