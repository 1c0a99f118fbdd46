// A second process for mailbox tests. Usage (the object prefix comes from the environment):
//   mailbox_peer put  NAME SLOTS SIZE TEXT       puts TEXT and exits normally
//   mailbox_peer get  NAME SLOTS SIZE TIMEOUT_MS prints the message taken, exit 1 on none
//   mailbox_peer hold NAME SLOTS SIZE            takes the mailbox mutex, prints "held", waits to be killed
//   mailbox_peer leave NAME SLOTS SIZE TEXT      puts TEXT and dies without closing anything
#include "gripper/mailbox/ProcessMailbox.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 5)
        return 2;
    const std::string cmd = argv[1];
    const std::string name = argv[2];
    const int slots = std::atoi(argv[3]);
    const int size = std::atoi(argv[4]);
    try {
        auto* mb = new gripper::T_ProcessMailbox(name, slots, size, false, nullptr, "peer");
        bool ok = false;
        if (cmd == "put" || cmd == "leave") {
            const std::string t = argc > 5 ? argv[5] : "";
            mb->Put(t.data(), static_cast<int>(t.size()), 1000, ok);
            if (cmd == "leave")
                _exit(ok ? 0 : 1); // as a crash: no handle closed, no count given back
            delete mb;
            return ok ? 0 : 1;
        }
        if (cmd == "get") {
            std::vector<char> buf(static_cast<std::size_t>(size));
            int len = 0;
            mb->Get(buf.data(), size, argc > 5 ? std::atoi(argv[5]) : 0, ok, len);
            if (ok)
                std::printf("%.*s\n", len, buf.data());
            delete mb;
            return ok ? 0 : 1;
        }
        if (cmd == "hold") {
            gripper::T_Mutex m("MUTEX_" + name);
            if (!m.Wait(-1))
                return 1;
            std::printf("held\n");
            std::fflush(stdout);
            for (;;)
                pause();
        }
    } catch (const gripper::SilentAbort& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 3;
    }
    return 2;
}
