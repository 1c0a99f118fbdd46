/*
 * Runs two small threads built on T_Thread_Basic to check its life cycle: construction, Start,
 * Execute, DoTerminate and the value WaitFor returns. One loops until told to stop, the other
 * throws out of Execute. What they report is read back from the fixture's mailboxes, and atomic
 * members carry their progress to the test's thread.
 */
#include "gripper/base/ThreadBasic.h"
#include "gripper/base/Utilities.h"
#include "tests/gripper/base/ReportTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

namespace thread_basic_test {

using namespace gripper;

namespace {

class LoopThread : public T_Thread_Basic {
public:
    explicit LoopThread(bool& ok) : T_Thread_Basic(ok, "Thread_Loop") {}
    ~LoopThread() override
    {
        // Stop and wait here, not in the base: Execute uses the members of this class, which are
        // gone once this destructor has finished.
        Terminate();
        WaitFor();
    }
    std::atomic<int> passes{0};
    std::atomic<bool> executeEnded{false};
    std::atomic<bool> terminatedAfterExecute{false};

protected:
    void Execute() override
    {
        Trace("started");
        while (!Terminated()) {
            // Counted so that the test can tell that the loop is really running.
            ++passes;
            Delay(0.001f);
        }
        executeEnded = true;
        SetReturnValue(1);
    }
    // Copies executeEnded, so a true value proves both that this ran and that Execute had finished
    // first.
    void DoTerminate() override { terminatedAfterExecute = executeEnded.load(); }
};

class ThrowingThread : public T_Thread_Basic {
public:
    explicit ThrowingThread(bool& ok) : T_Thread_Basic(ok, "Thread_Throwing") {}
    // No Terminate needed: Execute ends by itself with the exception.
    ~ThrowingThread() override { WaitFor(); }
    std::atomic<bool> doTerminateRan{false};

protected:
    void Execute() override { throw std::runtime_error("drive table lost"); }
    void DoTerminate() override { doTerminateRan = true; }
};

} // namespace

TEST_F(ReportTest, AThreadRunsFromStartUntilTerminated)
{
    bool ok = false;
    LoopThread thread(ok);
    ASSERT_TRUE(ok);
    // Constructing the thread does not run it; passes stays 0 until Start.
    EXPECT_EQ(thread.passes.load(), 0);

    thread.Start();
    thread.Start(); // a second start changes nothing
    ASSERT_TRUE(WaitUntil([&] { return thread.passes.load() > 2; }));
    thread.Terminate();
    EXPECT_EQ(thread.WaitFor(), 1);
    EXPECT_TRUE(thread.terminatedAfterExecute.load());
    EXPECT_EQ(DrainTexts(*traces), (std::vector<std::string>{"started"}));
}

TEST_F(ReportTest, AThreadNeverStartedEndsAtOnce)
{
    bool ok = false;
    LoopThread thread(ok);
    // Returns 0, not the 1 that Execute sets, because Execute never ran.
    EXPECT_EQ(thread.WaitFor(), 0);
    EXPECT_FALSE(thread.terminatedAfterExecute.load());
}

TEST_F(ReportTest, AnExceptionLeavingExecuteEndsTheThreadOnlyAndIsReported)
{
    bool ok = false;
    ThrowingThread thread(ok);
    thread.Start();
    thread.WaitFor();
    // The exception does not skip DoTerminate.
    EXPECT_TRUE(thread.doTerminateRan.load());
    EXPECT_EQ(DrainTexts(*errors),
              (std::vector<std::string>{"Exception in Thread_Throwing.Execute : drive table lost"}));
}

TEST_F(ReportTest, ThreadReportsGoThroughItsLogger)
{
    bool ok = false;
    LoopThread thread(ok);
    // SetName changes the logger's ThreadName only; its Name stays the one given at construction.
    // The thread is never started, so both reports come from the test's own thread.
    thread.SetName("Thread_Grevon_GripperTask");
    thread.Error("an error");
    thread.Trace("a trace");
    EXPECT_EQ(thread.Logger->ThreadName, "Thread_Grevon_GripperTask");
    EXPECT_EQ(thread.Logger->Name, "Thread_Loop");
    EXPECT_EQ(DrainTexts(*errors), (std::vector<std::string>{"an error"}));
    EXPECT_EQ(DrainTexts(*traces), (std::vector<std::string>{"a trace"}));
}

} // namespace thread_basic_test
