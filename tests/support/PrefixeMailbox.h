#pragma once

#include <cstdlib>
#include <string>
#include <unistd.h>

// Gives the test its own mailbox prefix (BRELITH_IPC_PREFIX), set before anything opens a
// mailbox: a member placed first in the fixture.
struct PrefixeMailbox {
    explicit PrefixeMailbox(const std::string& tag = "mb")
    {
        static int n = 0;
        const std::string prefix = tag + std::to_string(getpid()) + "_" + std::to_string(++n) + "_";
        setenv("BRELITH_IPC_PREFIX", prefix.c_str(), 1);
    }
};
