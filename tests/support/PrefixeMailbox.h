#pragma once

// Each test works under its own mailbox prefix (BRELITH_IPC_PREFIX), set before anything
// opens a mailbox: a stem of the test program, the process id and a count of the fixtures.

#include <cstdlib>
#include <string>
#include <unistd.h>

struct PrefixeMailbox {
    explicit PrefixeMailbox(const char* souche)
    {
        static int n = 0;
        const std::string prefix = souche + std::to_string(getpid()) + "_" + std::to_string(++n) + "_";
        setenv("BRELITH_IPC_PREFIX", prefix.c_str(), 1);
    }
};
