// The library calls as the drive layer uses them: handles, return values, the last error text
// after each kind of failure, selection and broadcast, reset and download, injected faults.

#include "platform/tml/SimulatedDrives.h"
#include "platform/tml/TML_lib.h"

#include "tests/platform/tml/DriveHost.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>

namespace tml_library_test {

using platform::VirtualClock;
using platform::tml::Call;
using platform::tml::SimulatedDrives;
using tmltest::DriveHost;

namespace {

// Returns a std::string of its own, so a text a test has kept does not change when a later call
// fails.
std::string lastError()
{
    return TS_GetLastErrorText();
}

// Reads one word from whichever drive is selected at the time. A failed EXPECT does not end the
// function, so the word starts at 0xDEAD and a read that delivers nothing returns a value the
// caller's comparison will not match.
std::uint16_t readWord(std::uint16_t address)
{
    std::uint16_t w = 0xDEAD;
    EXPECT_TRUE(TS_GetBuffer(address, &w, 1)) << lastError();
    return w;
}

} // namespace

TEST(TmlChannel, OpenGivesAHandleOrMinusOneWithTheReason)
{
    // The error text is looked at only in rows that must not open; rows that open leave it empty.
    struct Case {
        const char* device;
        std::uint8_t type;
        bool opens;
        const char* error;
    };
    const Case cases[] = {
        {"COM3", TML_CHANNEL_RS232, true, ""},
        {"192.168.10.7", TML_CHANNEL_XPORT_IP, true, ""},
        {"", TML_CHANNEL_RS232, false, "no device name"},
        {nullptr, TML_CHANNEL_RS232, false, "no device name"},
        {"COM3", 7, false, "channel type 7 not supported"},
    };
    for (const Case& c : cases) {
        // Each row gets its own clock and simulation. Successful rows never close their channel,
        // so with one shared simulation the second row would be refused because a channel is
        // already open.
        VirtualClock clock;
        SimulatedDrives drives(clock);
        const int handle = TS_OpenChannel(c.device, c.type, 1, 115200);
        if (c.opens) {
            // Handle 0 is valid, so success is tested as not negative. The null check is for the
            // message alone: streaming a null char pointer is undefined behaviour.
            EXPECT_GE(handle, 0) << (c.device ? c.device : "null");
        } else {
            EXPECT_EQ(handle, -1);
            EXPECT_NE(lastError().find(c.error), std::string::npos) << lastError();
        }
    }
}

TEST(TmlChannel, OneChannelAtATimeAndNothingWithoutIt)
{
    VirtualClock clock;
    SimulatedDrives drives(clock);
    std::uint16_t w = 0;
    EXPECT_FALSE(TS_GetBuffer(944, &w, 1));
    EXPECT_NE(lastError().find("no channel open"), std::string::npos) << lastError();

    const int handle = TS_OpenChannel("COM1", TML_CHANNEL_RS232, 1, 115200);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(TS_OpenChannel("COM1", TML_CHANNEL_RS232, 1, 115200), -1);
    EXPECT_NE(lastError().find("already open"), std::string::npos);
    // A number that was not handed out closes nothing. The next call still finds the first channel
    // open.
    EXPECT_FALSE(TS_CloseChannel(handle + 1));
    // -1 closes the open channel without naming its handle. The same call right after it fails,
    // because nothing is open any more.
    EXPECT_TRUE(TS_CloseChannel(-1));
    EXPECT_FALSE(TS_CloseChannel(-1));
    const int again = TS_OpenChannel("COM1", TML_CHANNEL_RS232, 1, 115200);
    EXPECT_GE(again, 0);
    // A new channel gets a new number, so a stale handle from before the close cannot be mistaken
    // for the current one.
    EXPECT_NE(again, handle);
}

TEST(TmlChannel, SetupsAxesAndBroadcastMustBeDeclaredBeforeUse)
{
    VirtualClock clock;
    SimulatedDrives drives(clock);
    // The steps build on each other: open the channel, load a setup, tie an axis to it, then
    // select the axis. The test tries steps too early and checks that the refusal names what is
    // lacking.
    ASSERT_GE(TS_OpenChannel("COM1", TML_CHANNEL_RS232, 1, 115200), 0);
    EXPECT_FALSE(TS_SelectAxis(1));
    EXPECT_NE(lastError().find("axis 1 is not set up"), std::string::npos) << lastError();
    EXPECT_EQ(TS_LoadSetup(""), -1);
    const int first = TS_LoadSetup("ZIP/Axis1_Conveyor_E.t.zip");
    const int second = TS_LoadSetup("ZIP/Axis2_Finger1_D.t.zip");
    EXPECT_GE(first, 0);
    EXPECT_NE(first, second);
    // Neither load returned second + 5, so the axis is refused because of the setup and not
    // because of its own number.
    EXPECT_FALSE(TS_SetupAxis(1, second + 5));
    EXPECT_NE(lastError().find("not loaded"), std::string::npos);
    // Here the setup is valid and the axis id is the bad part; the tests below address drives 1 to
    // 5.
    EXPECT_FALSE(TS_SetupAxis(6, first));
    EXPECT_NE(lastError().find("axis id 6"), std::string::npos);
    EXPECT_TRUE(TS_SetupAxis(1, first));
    EXPECT_TRUE(TS_SelectAxis(1));
    // Setting up an axis does not set up broadcast as well. Broadcast needs a TS_SetupBroadcast of
    // its own, which may use the same setup.
    EXPECT_FALSE(TS_SelectBroadcast());
    EXPECT_NE(lastError().find("broadcast is not set up"), std::string::npos);
    EXPECT_TRUE(TS_SetupBroadcast(first));
    EXPECT_TRUE(TS_SelectBroadcast());
}

TEST(TmlMemory, ReadsNeedOneDriveWhileBroadcastWritesReachAll)
{
    VirtualClock clock;
    SimulatedDrives drives(clock);
    DriveHost host(clock);
    // This test loads no setup, so index 0 has to be one that the DriveHost built above has
    // loaded.
    ASSERT_TRUE(TS_SetupBroadcast(0));
    ASSERT_TRUE(TS_SelectBroadcast());
    const std::uint16_t value = 0x1234;
    EXPECT_TRUE(TS_SetBuffer(3000, &value, 1));
    // The words are checked through the simulation and not through the library, because a library
    // read is refused while broadcast is selected.
    for (int axis = 1; axis <= 5; ++axis)
        EXPECT_EQ(drives.word(axis, 3000), 0x1234) << axis;
    std::uint16_t w = 0;
    EXPECT_FALSE(TS_GetBuffer(3000, &w, 1));
    EXPECT_NE(lastError().find("needs one drive"), std::string::npos) << lastError();
    EXPECT_FALSE(TS_ReadStatus(TML_REG_MER, &w));
    EXPECT_FALSE(TS_GetMultipleInputs("Reserved", &w));
}

TEST(TmlMemory, BadRangesAndSelectorsAreRefused)
{
    VirtualClock clock;
    SimulatedDrives drives(clock);
    DriveHost host(clock);
    std::uint16_t w[2]{};
    // Two words from 65535 would end at 65536, one past the last 16-bit address. The start address
    // alone is valid; it is the length that makes the range bad.
    EXPECT_FALSE(TS_GetBuffer(65535, w, 2));
    EXPECT_NE(lastError().find("outside drive memory"), std::string::npos) << lastError();
    // A length of 0 is refused as well, not treated as a write that succeeds with nothing to do.
    EXPECT_FALSE(TS_SetBuffer(944, w, 0));
    EXPECT_FALSE(TS_ReadStatus(6, w));
    EXPECT_NE(lastError().find("no register 6"), std::string::npos);
    EXPECT_TRUE(TS_ReadStatus(TML_REG_SRL, w));
}

TEST(TmlMemory, DrivesPublishVersionTimePositionAndCurrent)
{
    VirtualClock clock;
    platform::tml::DriveTiming timing;
    // 1207 differs from the 1102 that drives report with default timing, so the check at address
    // 953 shows that the configured value gets through.
    timing.motionVersion = 1207;
    SimulatedDrives drives(clock, {}, timing);
    DriveHost host(clock);
    for (int axis = 1; axis <= 5; ++axis)
        EXPECT_EQ(host.read(axis, 953, 1).at(0), 1207) << axis;

    // ATIME counts sample periods: 0.5 ms on the conveyor drive, 1 ms on the others.
    auto atime = [&](int axis) {
        const auto w = host.read(axis, 704, 2);
        return std::uint32_t{w[0]} | (std::uint32_t{w[1]} << 16);
    };
    const auto cb = atime(1);
    const auto f1 = atime(2);
    clock.advance(1000);
    // 1000 ms at 0.5 ms per period are 2000 counts, and at 1 ms they are 1000. The subtraction is
    // unsigned, so it stays right even if the counter wraps between the two readings.
    EXPECT_NEAR(static_cast<double>(atime(1) - cb), 2000, 4);
    EXPECT_NEAR(static_cast<double>(atime(2) - f1), 1000, 4);

    ASSERT_TRUE(host.select(4));
    // -70000 does not fit in 16 bits, so both words matter. It is 0xFFFEEE90, stored as 0xEE90 at
    // 552 and 0xFFFE at 553; swapped words or a lost sign would show.
    ASSERT_TRUE(TS_SetPosition(-70000));
    const auto pos = host.read(4, 552, 2);
    EXPECT_EQ(static_cast<std::int32_t>(std::uint32_t{pos[0]} | (std::uint32_t{pos[1]} << 16)), -70000);
    EXPECT_EQ(drives.axis(4).counts, -70000);
}

TEST(TmlStatus, RegistersShowPowerMotionAndErrors)
{
    VirtualClock clock;
    SimulatedDrives drives(clock);
    DriveHost host(clock);
    const std::uint16_t srl = host.reg(3, TML_REG_SRL);
    const std::uint16_t srh = host.reg(3, TML_REG_SRH);
    EXPECT_TRUE(srl & 0x8000) << "axis on";
    EXPECT_TRUE(srl & 0x0400) << "motion completed";
    EXPECT_TRUE(srh & 0x0001) << "start-up done";
    EXPECT_FALSE(srh & 0x8000);
    EXPECT_EQ(host.reg(3, TML_REG_MER), 0);

    drives.setErrorRegister(3, 0x2001);
    // The error also raises bit 15 of the high status word, which was clear before, while drive 2
    // keeps its own error register at 0.
    EXPECT_EQ(host.reg(3, TML_REG_MER), 0x2001);
    EXPECT_TRUE(host.reg(3, TML_REG_SRH) & 0x8000) << "fault";
    EXPECT_EQ(host.reg(2, TML_REG_MER), 0);
}

TEST(TmlExecute, KnownStatementsRunAndAnUnknownOneStopsTheWholeText)
{
    VirtualClock clock;
    SimulatedDrives drives(clock);
    DriveHost host(clock);
    ASSERT_TRUE(host.select(2));
    // AXISOFF is a known statement and comes first, yet the axis stays on. The text is therefore
    // checked as a whole before any of it runs.
    EXPECT_FALSE(TS_Execute("AXISOFF; JUMP 12;"));
    EXPECT_NE(lastError().find("unknown instruction 'JUMP 12'"), std::string::npos) << lastError();
    EXPECT_TRUE(host.reg(2, TML_REG_SRL) & 0x8000) << "nothing of the text ran";
    EXPECT_FALSE(TS_Execute(nullptr));
    ASSERT_TRUE(host.select(2));
    EXPECT_TRUE(TS_Execute("END;"));
    EXPECT_TRUE(TS_Execute("AXISOFF;"));
    EXPECT_TRUE(TS_Execute("DINT;"));
    EXPECT_FALSE(host.reg(2, TML_REG_SRL) & 0x8000);
}

TEST(TmlReset, ResetClearsWhatAResetClears)
{
    VirtualClock clock;
    SimulatedDrives drives(clock);
    DriveHost host(clock);

    // Before: errors latched and persistent, a finger move running, words written, counts set,
    // drive 2 disabled.
    drives.setErrorRegister(3, 0x0040);
    // The third argument makes the error persistent: it is back after the restart, while the one
    // on drive 3 is gone.
    drives.setErrorRegister(5, 0x2000, true);
    ASSERT_TRUE(host.send(tmltest::single(3, 5, {-300, 400, 2000, 1, 3, 0})));
    clock.advance(100);
    EXPECT_NE(drives.axis(3).velocity, 0);
    // A count other than 0 is needed here, or the later check that drive 1 counts from 0 would
    // prove nothing.
    ASSERT_TRUE(host.placeCounts(1, 123.0));
    ASSERT_TRUE(host.select(2));
    ASSERT_TRUE(TS_Execute("END;AXISOFF;"));
    const std::uint16_t scratch = 77;
    ASSERT_TRUE(TS_SetBuffer(2187, &scratch, 1));

    // With broadcast selected, the single TS_Reset below reaches all the drives, so later checks
    // can look at drives 1, 2, 3 and 5.
    ASSERT_TRUE(TS_SetupBroadcast(0));
    ASSERT_TRUE(TS_SelectBroadcast());
    ASSERT_TRUE(TS_Reset());
    // Taken after the reset and compared again at the end: the axis must stay where it stopped,
    // although the drive's memory and counts start afresh.
    const double stoppedAt = drives.axis(3).position;
    EXPECT_EQ(drives.axis(3).velocity, 0) << "motion stops at once";

    // While the drives start they do not answer.
    ASSERT_TRUE(host.select(1));
    std::uint16_t w = 0;
    EXPECT_FALSE(TS_GetBuffer(944, &w, 1));
    EXPECT_NE(lastError().find("drive 1 does not answer"), std::string::npos) << lastError();

    // The drives come back only as the virtual clock moves; without this step the reads below
    // would fail like the one above.
    clock.advance(1000);
    EXPECT_EQ(host.read(1, 944, 1).at(0), 0) << "command words cleared";
    EXPECT_EQ(host.read(2, 2187, 1).at(0), 0) << "memory cleared";
    EXPECT_EQ(host.read(2, 953, 1).at(0), 1102) << "version published again";
    EXPECT_EQ(host.read(1, 552, 1).at(0), 0) << "actual position counts from 0";
    EXPECT_EQ(host.reg(3, TML_REG_MER), 0) << "latched error gone";
    EXPECT_EQ(host.reg(5, TML_REG_MER), 0x2000) << "persistent error back";
    EXPECT_TRUE(host.reg(2, TML_REG_SRL) & 0x8000) << "axis on again";
    EXPECT_DOUBLE_EQ(drives.axis(3).position, stoppedAt);

    // A command runs again after the restart.
    ASSERT_TRUE(host.send(tmltest::single(2, 7, {0, 400, 2000, 1, 3, 20})));
    // waitDone gives -1 when the command does not finish in time, so a positive result means that
    // it completed.
    EXPECT_GT(host.waitDone(1000), 0);
}

TEST(TmlReset, ResetStatementClearsTheCommandWordsAndLatchedErrorsOfItsDrive)
{
    VirtualClock clock;
    SimulatedDrives drives(clock);
    DriveHost host(clock);
    drives.setErrorRegister(1, 0x0010);
    drives.setErrorRegister(2, 0x0010);
    // The command has to be pending when the reset comes. The mask is checked as non-zero first,
    // so that reading 0 afterwards means it was cleared.
    ASSERT_TRUE(host.send(tmltest::single(1, 7, {0, 400, 2000, 1, 3, 500})));
    clock.advance(50);
    ASSERT_NE(host.mask(), 0);
    ASSERT_TRUE(host.select(1));
    // The statement acts on the selected drive only, unlike the broadcast reset above. The reads
    // follow without advancing the clock, so drive 1 must still answer.
    ASSERT_TRUE(TS_Execute("reset;"));
    EXPECT_EQ(host.mask(), 0);
    EXPECT_EQ(host.read(1, 945, 1).at(0), 0);
    EXPECT_EQ(host.reg(1, TML_REG_MER), 0);
    EXPECT_EQ(host.reg(2, TML_REG_MER), 0x0010) << "only the addressed drive";
    EXPECT_EQ(drives.axis(1).velocity, 0);
}

TEST(TmlDownload, AnImageReachesTheSelectedDriveWhichRestarts)
{
    VirtualClock clock;
    SimulatedDrives drives(clock);
    DriveHost host(clock);
    QTemporaryDir dir;
    const std::string path = dir.filePath("t3.sw").toStdString();
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before the download reads it. Binary mode keeps the bytes unchanged.
    std::ofstream(path, std::ios::binary) << "image-for-finger-2";

    ASSERT_TRUE(host.select(3));
    EXPECT_FALSE(TS_DownloadSwFile(dir.filePath("missing.sw").toStdString().c_str()));
    EXPECT_NE(lastError().find("cannot read a software image"), std::string::npos) << lastError();
    // One failure, for drive 3 only. The failed call must leave no image behind, and the next call
    // with the same file must work.
    drives.failNext(Call::DownloadSwFile, 1, 3);
    EXPECT_FALSE(TS_DownloadSwFile(path.c_str()));
    EXPECT_NE(lastError().find("TS_DownloadSwFile: injected fault"), std::string::npos) << lastError();
    EXPECT_TRUE(drives.downloadedImage(3).empty());

    EXPECT_TRUE(TS_DownloadSwFile(path.c_str()));
    const auto image = drives.downloadedImage(3);
    EXPECT_EQ(std::string(image.begin(), image.end()), "image-for-finger-2");
    EXPECT_TRUE(drives.downloadedImage(2).empty());
    std::uint16_t w = 0;
    // Drive 3 is still selected, and a successful download restarts it, so it is silent until the
    // clock has moved on.
    EXPECT_FALSE(TS_ReadStatus(TML_REG_SRL, &w)) << "restarting";
    clock.advance(1000);
    EXPECT_TRUE(TS_ReadStatus(TML_REG_SRL, &w));
}

TEST(TmlFaults, InjectedFailuresShowUpExactlyWhereScripted)
{
    struct Case {
        const char* name;
        Call call;
        int times; // -1: always
        // 0 stands for any drive.
        int axis;
    };
    const Case cases[] = {
        {"one read on drive 2", Call::GetBuffer, 1, 2},
        {"two reads anywhere", Call::GetBuffer, 2, 0},
        {"every status read of drive 4", Call::ReadStatus, -1, 4},
        {"one input read", Call::GetMultipleInputs, 1, 0},
    };
    // Selects the drive and makes one call. GetMultipleInputs is the default branch, so a row with
    // another kind of call needs its own case here, or it would test the wrong function.
    auto attempt = [](Call call, int axis) {
        std::uint16_t w = 0;
        if (!TS_SelectAxis(static_cast<std::uint8_t>(axis)))
            return false;
        switch (call) {
        case Call::GetBuffer: return TS_GetBuffer(944, &w, 1);
        case Call::ReadStatus: return TS_ReadStatus(TML_REG_MER, &w);
        default: return TS_GetMultipleInputs("Reserved", &w);
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualClock clock;
        SimulatedDrives drives(clock);
        DriveHost host(clock);
        // The faults are scripted after the host is built, so its own library calls cannot use
        // them up.
        if (c.times < 0)
            drives.failAlways(c.call, c.axis);
        else
            drives.failNext(c.call, c.times, c.axis);
        const int other = c.axis == 1 ? 2 : 1;
        // This call comes before the expected failures on purpose: a success on another drive must
        // not use up the count. In the first row drive 1 reads well and the one failure still
        // waits for drive 2.
        if (c.axis != 0) {
            EXPECT_TRUE(attempt(c.call, other)) << "another drive is not touched";
        }
        const int target = c.axis == 0 ? 3 : c.axis;
        // A permanent fault is sampled with 10 calls and then has to be cleared by hand; a counted
        // one must end by itself after exactly its number of calls.
        const int failures = c.times < 0 ? 10 : c.times;
        for (int i = 0; i < failures; ++i) {
            EXPECT_FALSE(attempt(c.call, target)) << i;
            EXPECT_EQ(lastError(), std::string(c.call == Call::GetBuffer ? "TS_GetBuffer"
                                               : c.call == Call::ReadStatus ? "TS_ReadStatus"
                                                                            : "TS_GetMultipleInputs")
                                       + ": injected fault");
        }
        if (c.times < 0)
            drives.clearFaults();
        EXPECT_TRUE(attempt(c.call, target)) << "the fault is used up";
    }
}

TEST(TmlFaults, AFailedOpenThenAWorkingOne)
{
    VirtualClock clock;
    SimulatedDrives drives(clock);
    // There is no DriveHost here because the test opens the channel itself. The second open also
    // shows that a failed one does not leave a channel open.
    drives.failNext(Call::OpenChannel);
    EXPECT_EQ(TS_OpenChannel("COM1", TML_CHANNEL_RS232, 1, 115200), -1);
    EXPECT_EQ(lastError(), "TS_OpenChannel: injected fault");
    EXPECT_GE(TS_OpenChannel("COM1", TML_CHANNEL_RS232, 1, 115200), 0);
}

TEST(TmlFaults, ADriveThatStopsAnsweringFailsItsCallsAndLeavesItsBitSet)
{
    VirtualClock clock;
    SimulatedDrives drives(clock);
    DriveHost host(clock);
    drives.setAnswering(3, false);
    std::uint16_t w = 0;
    ASSERT_TRUE(host.select(3)); // selection stays local to the library
    EXPECT_FALSE(TS_GetBuffer(953, &w, 1));
    EXPECT_NE(lastError().find("drive 3 does not answer"), std::string::npos) << lastError();
    EXPECT_EQ(host.read(2, 953, 1).at(0), 1102);

    // 6 combines bits 2 and 4, for drives 2 and 3. Drive 2 clears its bit when done; drive 3 is
    // silent, so 4 remains and waitDone gives up with -1.
    ASSERT_TRUE(host.send(tmltest::pair(6, 5, {50, 400, 2000, 1, 3, 0}, {-50, 400, 2000, 1, 3, 0})));
    EXPECT_EQ(host.waitDone(2000), -1);
    EXPECT_EQ(host.mask(), 4) << "finger 1 done, finger 2 never";
    EXPECT_NEAR(drives.axis(2).position, 50, 0.002) << "within a count";
    EXPECT_EQ(drives.axis(3).position, 0);

    drives.setAnswering(3, true);
    EXPECT_TRUE(TS_SelectAxis(3) && TS_GetBuffer(953, &w, 1));
}

TEST(TmlLibrary, LastErrorTextBelongsToTheCallingThread)
{
    VirtualClock clock;
    SimulatedDrives drives(clock);
    DriveHost host(clock);
    std::uint16_t w = 0;
    EXPECT_FALSE(TS_ReadStatus(9, &w));
    // Keeps this thread's text before the other thread fails in a different way. If the text were
    // shared, the final comparison would find the memory range message instead.
    const std::string mine = lastError();
    std::string theirs;
    // Joined in the same statement, so the other thread has finished writing before its text is
    // read.
    std::thread([&] {
        TS_GetBuffer(65535, &w, 4);
        theirs = TS_GetLastErrorText();
    }).join();
    EXPECT_NE(theirs.find("outside drive memory"), std::string::npos);
    EXPECT_EQ(lastError(), mine);
}

TEST(TmlLibrary, CallsFromSeveralThreadsWhileATestScriptsTheWorld)
{
    VirtualClock clock;
    SimulatedDrives drives(clock, {}, {0, 1000, 1102});
    DriveHost host(clock);
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    // The reader selects no drive itself and relies on the selection already in place. The main
    // thread therefore works on the simulation only and must not select another drive. Failures
    // are counted in an atomic and judged after the join.
    std::thread reader([&] {
        std::uint16_t w = 0;
        while (!stop) {
            if (!TS_GetBuffer(953, &w, 1) || w != 1102)
                ++bad;
        }
    });
    // Adds boxes, moves the clock and reads state while the reader is calling the library. Offsets
    // run from 0 to 99 twice, so boxes may share an offset, and all 200 must still be there at the
    // end.
    for (int i = 0; i < 200; ++i) {
        platform::tml::Box box;
        box.width = 40;
        box.height = 20;
        box.length = 60;
        drives.addBoxOnBelt(box, i % 100);
        clock.advance(1);
        (void)drives.trace();
        (void)drives.axis(1);
    }
    // Must come before the join, since the reader loops until it sees the flag.
    stop = true;
    reader.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(drives.boxes().size(), 200u);
}

TEST(TmlLibrary, WithNoSimulationAliveTheDefaultDrivesAnswer)
{
    // No SimulatedDrives object exists here, so the calls go to the library's default drives,
    // which need the same sequence of open, setup and select.
    ASSERT_GE(TS_OpenChannel("COM1", TML_CHANNEL_RS232, 1, 115200), 0) << lastError();
    const int setup = TS_LoadSetup("Axis1_Conveyor_E.t.zip");
    ASSERT_TRUE(TS_SetupAxis(1, setup));
    ASSERT_TRUE(TS_SelectAxis(1));
    EXPECT_EQ(readWord(953), 1102);
    // No local simulation ends with this test and takes the channel with it, so the channel is
    // closed explicitly; a later open on the default drives would otherwise be refused.
    EXPECT_TRUE(TS_CloseChannel(-1));
}

} // namespace tml_library_test
