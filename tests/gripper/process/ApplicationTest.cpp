/*
 * Starts and stops the whole application in the test process and checks the order of its stages
 * and threads. A thread observer collects "start" and "end" events, which the tests compare with
 * the expected sequence, while the recorded traces and errors tell how far the start came. One
 * fixture runs in simulation without drive communication; the one derived from it adds simulated
 * drives on a virtual clock. The last test makes one stage fail and checks what is left undone.
 * Exit_Application has to run before the objects used by the threads go away.
 */
#include "tests/gripper/process/ProcessTestSupport.h"

#include "platform/tml/SimulatedDrives.h"

#include <filesystem>
#include <mutex>

namespace application_test {

using namespace gripper;

class ApplicationTest : public ProcessTest {
protected:
    void SetUp() override
    {
        ProcessTest::SetUp();
        // The observer may be called while the test reads the list, so both sides take the mutex.
        // It captures this, so no thread may report once the fixture is gone.
        SetThreadEventObserver([this](const std::string& name, bool started) {
            std::lock_guard lock(mutex);
            events.push_back((started ? "start " : "end ") + name);
        });
    }
    std::vector<std::string> Events()
    {
        std::lock_guard lock(mutex);
        return events;
    }

    std::mutex mutex;
    std::vector<std::string> events;
};

TEST_F(ApplicationTest, InSimulationTheStartRunsEveryStageWithTwoThreads)
{
    Global_Simulation = true;
    ASSERT_TRUE(Init_Application());
    const std::vector<std::string> stages = {"Init_Application : Init_Application_Globals",
                                             "Init_Application : Init_Application_MailBoxes",
                                             "Init_Application : Init_Application_Threads",
                                             "Init_Application : Init_Application_Database"};
    std::vector<std::string> traced;
    for (const auto& l : Traces.Lines())
        if (l.rfind("Init_Application", 0) == 0)
            traced.push_back(l);
    EXPECT_EQ(traced, stages);
    // Simulation starts no Thread_Grevon_GripperComm, which is why two events are expected here
    // and three in the test with drives.
    EXPECT_EQ(Events(), (std::vector<std::string>{"start Thread_Grevon_GripperTask", "start Thread_Grevon_Interface"}));
    for (const char* folder : {"Statistics", "Measurements", "Jobs", "Protocol", "Parameter", "ZIP", "Updates"})
        EXPECT_TRUE(std::filesystem::is_directory(base + folder)) << folder;
    for (const MailboxRef* mb : {&MB_CommCmd, &MB_CommMsg, &MB_TaskCmd, &MB_TaskMsg, &MB_MeasData, &MB_Sim})
        EXPECT_TRUE(*mb);
    EXPECT_TRUE(Global_Counter && Global_GripperPar && Global_JobList && Global_XMLDatabase && Global_MoveSection);

    EXPECT_TRUE(Exit_Application());
    EXPECT_EQ(Events(), (std::vector<std::string>{"start Thread_Grevon_GripperTask", "start Thread_Grevon_Interface",
                                                  "end Thread_Grevon_GripperTask", "end Thread_Grevon_Interface"}));
    EXPECT_FALSE(Thread_Grevon_GripperTask || Thread_Grevon_Interface || MB_TaskCmd || Global_Counter);
    // The counters are saved on the way out.
    EXPECT_TRUE(std::filesystem::exists(base + "Statistics/GripperCounter.XML"));
}

// The drive communication over the simulated drives, all on a virtual clock.
class DrivesApplicationTest : public ApplicationTest {
protected:
    void SetUp() override
    {
        ApplicationTest::SetUp();
        SetGripperClock(&clock);
        drives = std::make_unique<platform::tml::SimulatedDrives>(clock);
    }
    void TearDown() override
    {
        // The threads are stopped first, since they may still use the drives and the clock
        // released after them. A test that has already exited comes through here again, so a
        // second Exit_Application has to be harmless.
        Exit_Application();
        drives.reset();
        SetGripperClock(nullptr);
        ApplicationTest::TearDown();
    }
    // Declared before drives, which is built on it, so that it is also destroyed after them.
    platform::VirtualClock clock{1000000};
    std::unique_ptr<platform::tml::SimulatedDrives> drives;
};

TEST_F(DrivesApplicationTest, TheThreeThreadsStartAndStopInOrderAndTheTaskLeavesInit)
{
    ASSERT_TRUE(Init_Application());
    EXPECT_EQ(Events(), (std::vector<std::string>{"start Thread_Grevon_GripperTask", "start Thread_Grevon_GripperComm",
                                                  "start Thread_Grevon_Interface"}));
    // INIT waits for the drive communication, then goes on to IDLE.
    EXPECT_TRUE(WaitUntil([] { return GSM.State.load() == GripperOp::IDLE; }, std::chrono::seconds(30)));
    EXPECT_GT(GSM.COMM_CycleCount.load(), 20);

    EXPECT_TRUE(Exit_Application());
    const auto all = Events();
    // The first three events are the starts checked above; what follows them must be exactly the
    // three ends.
    EXPECT_EQ(std::vector<std::string>(all.begin() + 3, all.end()),
              (std::vector<std::string>{"end Thread_Grevon_GripperTask", "end Thread_Grevon_GripperComm",
                                        "end Thread_Grevon_Interface"}));
}

TEST_F(ApplicationTest, TheFirstFailingStageStopsTheChain)
{
    MailboxRef squatter;
    // Holding this name with 200 messages of 41 bytes makes the application's own opening of
    // MB_Sim fail, and with it the mailbox stage.
    ASSERT_TRUE(Open_ProcessMB(squatter, SimMBName, 200, 41, nullptr, false, "other"));
    Global_Simulation = true;
    EXPECT_FALSE(Init_Application());
    EXPECT_TRUE(Traces.Has("Init_Application : Init_Application_Globals"));
    EXPECT_FALSE(Traces.Has("Init_Application : Init_Application_MailBoxes"));
    EXPECT_EQ(Errors.Count("Init_Application : Error at Init_Application_MailBoxes"), 1u);
    EXPECT_FALSE(Errors.Has("Init_Application : Error at Init_Application_Threads"));
    // Every mailbox was tried; no thread was started.
    EXPECT_TRUE(MB_MeasData && MB_TaskMsg);
    EXPECT_FALSE(MB_Sim);
    EXPECT_TRUE(Events().empty());
    EXPECT_FALSE(Thread_Grevon_GripperTask);
    // An exit after a start that stopped halfway must succeed as well, with no threads to end.
    EXPECT_TRUE(Exit_Application());
}

} // namespace application_test
