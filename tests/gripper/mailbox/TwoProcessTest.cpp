/*
 * Exercises one named mailbox from two processes: the test holds one end and the program named by
 * MAILBOX_PEER the other. The peer inherits the environment, so the name prefix set in SetUp
 * reaches it too. Short exchanges go through runPeer, which waits for the peer to end, while the
 * last test forks by itself because it has to kill the peer while it still runs. Counts and
 * semaphore values are then read on the test's side.
 */
#include "MailboxTestSupport.h"

#include <array>
#include <csignal>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace two_process_test {

using namespace gripper;

namespace {

// Runs the peer program; returns its exit status, with its output in out.
int runPeer(const std::vector<std::string>& args, std::string* out = nullptr)
{
    std::string cmd = MAILBOX_PEER;
    for (const auto& a : args)
        cmd += " '" + a + "'";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return -1;
    std::array<char, 256> buf{};
    std::string text;
    while (fgets(buf.data(), buf.size(), p))
        text += buf.data();
    if (out)
        *out = text;
    // The output is read to its end before this wait, so a peer with much to say can't block on a
    // full pipe. A peer ended by a signal has no exit status and gives -1.
    const int st = pclose(p);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

} // namespace

TEST_F(MailboxTest, TwoProcessesShareOneMailbox)
{
    {
        T_ProcessMailbox mb("shared", 3, 16, false, nullptr, "t");
        EXPECT_EQ(runPeer({"put", "shared", "3", "16", "du pair"}), 0);
        std::uint8_t buf[16];
        bool ok = false;
        std::int32_t len = 0;
        mb.Get(buf, sizeof buf, 0, ok, len);
        ASSERT_TRUE(ok);
        EXPECT_EQ(text(buf, len), "du pair");
        bool okPut = false;
        mb.Put("retour", 6, 0, okPut);
        std::string out;
        EXPECT_EQ(runPeer({"get", "shared", "3", "16", "100"}, &out), 0);
        EXPECT_EQ(out, "retour\n");
        EXPECT_EQ(mb.List().GetTotalPuts(), 2);
        // Another geometry from another process is refused.
        EXPECT_EQ(runPeer({"put", "shared", "2", "16", "x"}), 3);
    }
    // Both closed: a new creation starts from zeros.
    T_ProcessMailbox again("shared", 3, 16, false, nullptr, "t");
    EXPECT_EQ(again.List().GetTotalPuts(), 0);
    EXPECT_EQ(again.List().GetAttachCount(), 1);
}

TEST_F(MailboxTest, ObjectsLeftByACrashedProcessStartAfresh)
{
    EXPECT_EQ(runPeer({"leave", "crash", "2", "8", "perdu"}), 0);
    T_ProcessMailbox mb("crash", 2, 8, false, nullptr, "t");
    EXPECT_EQ(mb.Messages(), 0);
    EXPECT_EQ(mb.List().GetAttachCount(), 1);
    // Both places of the mailbox are free again, so 2 puts and 0 gets can pass; the message
    // "perdu" is gone.
    EXPECT_EQ(mb.PutSemaphoreValue(), 2);
    EXPECT_EQ(mb.GetSemaphoreValue(), 0);
}

TEST_F(MailboxTest, APeerKilledHoldingTheMutexBlocksNobody)
{
    T_ProcessMailbox mb("killed", 2, 8, false, nullptr, "t");
    bool ok = false;
    mb.Put("A", 1, 0, ok);
    ASSERT_TRUE(ok);

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(fds[1], 1);
        execl(MAILBOX_PEER, MAILBOX_PEER, "hold", "killed", "2", "8", static_cast<char*>(nullptr));
        _exit(127);
    }
    // Without this the parent would keep the pipe open itself, and the read below would hang if
    // the peer died before writing.
    close(fds[1]);
    char line[16] = {};
    // Blocks until the peer has written its line, so the kill comes after it reported holding the
    // mutex.
    ASSERT_GT(read(fds[0], line, sizeof line - 1), 0);
    EXPECT_EQ(std::string(line), "held\n");
    close(fds[0]);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);

    // The first wait finds the mutex abandoned: it fails, and gives its unit back.
    std::uint8_t buf[8];
    std::int32_t len = 0;
    mb.Get(buf, sizeof buf, 0, ok, len);
    EXPECT_FALSE(ok);
    EXPECT_EQ(mb.Messages(), 1);
    EXPECT_EQ(mb.GetSemaphoreValue(), 1);
    // The next one works, and the counts agree.
    mb.Get(buf, sizeof buf, 0, ok, len);
    EXPECT_TRUE(ok);
    EXPECT_EQ(text(buf, len), "A");
    EXPECT_EQ(mb.PutSemaphoreValue() + mb.GetSemaphoreValue(), 2);
    mb.Put("B", 1, 0, ok);
    EXPECT_TRUE(ok);
}

} // namespace two_process_test
