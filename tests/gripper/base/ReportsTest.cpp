/*
 * Exercises the report path end to end: a line is stamped, cut to fit, put into a shared mailbox
 * and taken out again. Lines go in through a T_BasicThreadMB or the global functions, and come
 * back raw from DrainMessages, as bare texts from DrainTexts, or through TakeReportLines. The
 * fixture's traces and errors are further references to the queues the global references use, so a
 * test can still read after it has freed a global one. The later tests cover opening, naming and
 * freeing mailboxes and the creation of the data folders.
 */
#include "gripper/base/BasicClass.h"
#include "gripper/base/ReportMailboxes.h"
#include "gripper/base/Utilities.h"
#include "tests/gripper/base/ReportTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

namespace reports_test {

using namespace gripper;

TEST_F(ReportTest, ALongTraceIsCutTo255CharactersStampIncluded)
{
    bool ok = false;
    T_BasicThreadMB reporter(ok, "T_MoveSection");
    ASSERT_TRUE(ok);
    // The stamp takes 21 characters and " : " three more, so 255 - 24 = 231 of the 300 x's
    // survive.
    reporter.Trace(std::string(300, 'x'));

    const auto messages = DrainMessages(*traces);
    ASSERT_EQ(messages.size(), 1u);
    const auto& m = messages[0];
    // The length byte does not count itself: 255 characters make a message of 256 bytes.
    ASSERT_EQ(m.size(), 256u);
    EXPECT_EQ(m[0], 255);
    const std::string line(m.begin() + 1, m.end());
    T_SystemTime t;
    EXPECT_TRUE(ParseTimeStamp(line, t)) << line;
    EXPECT_EQ(line.substr(21, 3), " : ");
    EXPECT_EQ(line.substr(24), std::string(255 - 24, 'x'));
    // The reporter's own buffer holds the line as cut, not the text as passed in.
    EXPECT_EQ(reporter.TraceBuffer, line);
    EXPECT_TRUE(DrainMessages(*errors).empty());
}

TEST_F(ReportTest, TheReaderTakesEveryWaitingLineAndNeverReadsPastAMessage)
{
    GlobalTrace("first");
    // A writer whose length byte claims more than it sent.
    const std::uint8_t claimsMore[] = {200, 'a', 'b'};
    bool ok = false;
    // Three bytes really go in: the false length 200 and two characters. The reader has to go by
    // the received size and give "ab", then carry on with the next message.
    traces->PutTimed(claimsMore, 3, 0.1f, ok);
    ASSERT_TRUE(ok);
    GlobalTrace("last");

    const auto lines = TakeReportLines(Global_TraceMB);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(ReportText(lines[0]), "first");
    EXPECT_EQ(lines[1], "ab");
    EXPECT_EQ(ReportText(lines[2]), "last");
    EXPECT_TRUE(TakeReportLines(Global_TraceMB).empty());
}

TEST_F(ReportTest, AnErrorLineIsStampedWithTheLocalTimeNow)
{
    bool ok = false;
    T_BasicThreadMB reporter(ok, "T_MoveSection");
    // The two readings bracket the call, so the stamp must lie between them whatever the machine's
    // speed.
    const double before = NowAsDays();
    reporter.Error("T_MoveSection.Compute_Move : Vref is reached");
    const double after = NowAsDays();

    const auto messages = DrainMessages(*errors);
    ASSERT_EQ(messages.size(), 1u);
    const auto& m = messages[0];
    EXPECT_EQ(m.size(), static_cast<std::size_t>(m[0]) + 1);
    const std::string line(m.begin() + 1, m.end());
    EXPECT_EQ(line.substr(24), "T_MoveSection.Compute_Move : Vref is reached");
    T_SystemTime t;
    double stamped = 0;
    ASSERT_TRUE(ParseTimeStamp(line, t) && TryEncodeDateTime(t, stamped)) << line;
    // One millisecond as a fraction of a day. The stamp has whole milliseconds while NowAsDays may
    // be finer, so without the 2 ms margin a stamp could fall just before the earlier reading.
    const double ms = 1.0 / 86400000.0;
    EXPECT_GE(stamped, before - 2 * ms);
    EXPECT_LE(stamped, after + 2 * ms);
}

TEST_F(ReportTest, LinesOfAllReportersArriveInOneQueueInPutOrder)
{
    bool ok1 = false, ok2 = false;
    T_BasicThreadMB first(ok1, "first");
    T_BasicThreadMB second(ok2, "second");
    first.Trace("a");
    second.Trace("b");
    GlobalTrace("c");
    first.Error("e1");
    GlobalError("e2");
    // Three different writers share the trace queue, yet the order is that of the calls; errors
    // travel in a queue of their own.
    EXPECT_EQ(DrainTexts(*traces), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(DrainTexts(*errors), (std::vector<std::string>{"e1", "e2"}));
}

TEST_F(ReportTest, GlobalReportsNeedTheGlobalMailboxOpen)
{
    // Only the global reference is given up here. The test's own traces reference stays open,
    // which is how it can see that nothing arrived.
    ASSERT_TRUE(Free_ProcessMB(Global_TraceMB, "Grevon.Initialization"));
    EXPECT_FALSE(Global_TraceMB.IsOpen());
    GlobalTrace("lost: nothing open");
    EXPECT_TRUE(DrainTexts(*traces).empty());

    ASSERT_TRUE(Open_TraceMB(Global_TraceMB, "Grevon.Initialization"));
    GlobalTrace("kept");
    // Only the new line is there: a line written while the reference was closed is dropped, not
    // kept for the next opening.
    EXPECT_EQ(DrainTexts(*traces), (std::vector<std::string>{"kept"}));
}

// Nobody reads the mailbox while the writers go on (a busy machine keeps the reader away):
// no line is lost, none waits for room, and the reader takes them all in their order, the
// global channel's and a thread's alike; once taken, lines go into the mailbox again.
TEST_F(ReportTest, AFullReportMailboxKeepsEveryLineForTheReaderInOrder)
{
    bool ok = false;
    T_BasicThreadMB reporter(ok, "T_Grevon_GripperTask");
    ASSERT_TRUE(ok);
    // Fifty lines more than ReportSlots, with even numbers on the global channel and odd ones on
    // the thread's, so the order check would show one channel overtaking the other.
    constexpr int kLines = ReportSlots + 50;
    for (int i = 0; i < kLines; ++i) {
        if (i % 2 == 0)
            GlobalTrace("line " + std::to_string(i));
        else
            reporter.Trace("line " + std::to_string(i));
    }
    const auto lines = TakeReportLines(Global_TraceMB);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kLines));
    for (int i = 0; i < kLines; ++i)
        EXPECT_EQ(ReportText(lines[static_cast<std::size_t>(i)]), "line " + std::to_string(i));
    EXPECT_TRUE(TakeReportLines(Global_TraceMB).empty());

    GlobalTrace("after");
    // Read straight from the mailbox, not through TakeReportLines, to show that the line went into
    // the mailbox itself.
    EXPECT_EQ(DrainTexts(*traces), std::vector<std::string>{"after"});
}

// A writer that keeps putting while the reader takes, now and then: every line once, in order.
TEST_F(ReportTest, AReaderBesideAWriterTakesEveryLineOnceInOrder)
{
    constexpr int kLines = 5000;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        bool ok = false;
        T_BasicThreadMB reporter(ok, "T_Grevon_GripperTask");
        for (int i = 0; i < kLines; ++i)
            reporter.Trace(std::to_string(i));
        // Set after the last Trace, so a reader that sees it true knows every line has been put.
        done = true;
    });
    std::vector<std::string> taken;
    for (;;) {
        // Read before the take, not after it. Were it read afterwards, lines put between the take
        // and the end of the writer could be missed by the loop.
        const bool last = done;
        for (std::string& line : TakeReportLines(Global_TraceMB))
            taken.push_back(ReportText(line));
        if (last)
            break;
        std::this_thread::yield();
    }
    writer.join();
    // One more take after the join, so the count below also covers anything the loop left behind.
    for (std::string& line : TakeReportLines(Global_TraceMB))
        taken.push_back(ReportText(line));
    // An ASSERT, because the loop below indexes up to kLines and would run past the end of a
    // shorter list.
    ASSERT_EQ(taken.size(), static_cast<std::size_t>(kLines));
    for (int i = 0; i < kLines; ++i)
        ASSERT_EQ(taken[static_cast<std::size_t>(i)], std::to_string(i));
}

TEST_F(ReportTest, OpeningAnAssignedReferenceOpensNothingAndLeavesATraceLine)
{
    MailboxRef mailbox;
    ASSERT_TRUE(Open_ProcessMB(mailbox, "MB_Grevon_Gripper_TaskCmd", 2, 424, nullptr, false, "Thread_Grevon_GripperTask"));
    T_ProcessMailbox* first = mailbox.get();
    // The second call still answers true. It leaves the reference on the same mailbox, and the
    // trace line is the only sign that it was already assigned.
    ASSERT_TRUE(Open_ProcessMB(mailbox, "MB_Grevon_Gripper_TaskCmd", 2, 424, nullptr, false, "Thread_Grevon_GripperTask"));
    EXPECT_EQ(mailbox.get(), first);
    EXPECT_EQ(DrainTexts(*traces),
              (std::vector<std::string>{
                  "Open_ProcessMB : Thread_Grevon_GripperTask : MB_Grevon_Gripper_TaskCmd is assigned (MB) !!!"}));

    // The same for a global reference: its trace line may go to the very mailbox.
    ASSERT_TRUE(Open_TraceMB(Global_TraceMB, "Grevon.Initialization"));
    // The name comes from Global_TraceMBName, not from a literal, because the tests run under
    // their own mailbox names.
    EXPECT_EQ(DrainTexts(*traces), (std::vector<std::string>{"Open_ProcessMB : Grevon.Initialization : " +
                                                            Global_TraceMBName.Get() + " is assigned (MB) !!!"}));
}

TEST_F(ReportTest, RenameAddsTheSuffixA0)
{
    EXPECT_EQ(Add_MB_Suffix("MB_Grevon_Gripper_CommCmd", 12), "MB_Grevon_Gripper_CommCmd_A12");
    MailboxRef mailbox;
    // With true as the sixth argument the mailbox gets its name with the suffix for number 0, as
    // Add_MB_Suffix forms it for 12 above.
    ASSERT_TRUE(Open_ProcessMB(mailbox, "MB_Test", 2, 8, nullptr, true, "owner"));
    EXPECT_EQ(mailbox->Name(), "MB_Test_A0");
}

TEST_F(ReportTest, FreeClearsTheReferenceAndAcceptsAnEmptyOne)
{
    MailboxRef mailbox;
    // Freeing a reference that holds nothing counts as success and reports no error. The fixture's
    // TearDown leans on this when a test has already freed a global mailbox.
    EXPECT_TRUE(Free_ProcessMB(mailbox, "owner"));
    ASSERT_TRUE(Open_ProcessMB(mailbox, "MB_Test", 2, 8, nullptr, false, "owner"));
    EXPECT_TRUE(Free_ProcessMB(mailbox, "owner"));
    EXPECT_EQ(mailbox, nullptr);
    EXPECT_TRUE(DrainTexts(*errors).empty());
}

TEST_F(ReportTest, GlobalReportsFromManyThreadsWhileTheProcessEndFreesTheMailbox)
{
    std::atomic<bool> go{false};
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w)
        writers.emplace_back([&go, w] {
            // The writers spin until all four have been created, so that they write at the same
            // time.
            while (!go.load())
                std::this_thread::yield();
            for (int i = 0; i < 40; ++i)
                GlobalTrace("writer " + std::to_string(w) + " line " + std::to_string(i));
        });
    go = true;
    // Wait for a first line before freeing. Otherwise the free could come before any writer got
    // through, and the lower bound of one line below would not hold.
    ASSERT_TRUE(WaitUntil([this] { return traces->Messages() > 0; }));
    EXPECT_TRUE(Free_ProcessMB(Global_TraceMB, "Grevon.Initialization"));
    for (auto& t : writers)
        t.join();

    // Every line that got in is whole; the later ones were dropped with the mailbox.
    const auto texts = DrainTexts(*traces);
    EXPECT_GE(texts.size(), 1u);
    // Four writers of 40 lines each give at most 160; how many get in before the free depends on
    // the scheduling.
    EXPECT_LE(texts.size(), 160u);
    for (const auto& text : texts)
        EXPECT_EQ(text.rfind("writer ", 0), 0u) << text;
}

TEST_F(ReportTest, ForceDataFoldersCreatesTheSevenFolders)
{
    // Two levels that do not exist yet, so the parents have to be created as well.
    const auto base = std::filesystem::temp_directory_path() / (prefix + "base") / "nested";
    ForceDataFolders(base.string() + "/");
    for (const char* name : {"Statistics", "Measurements", "Jobs", "Protocol", "Parameter", "ZIP", "Updates"})
        EXPECT_TRUE(std::filesystem::is_directory(base / name)) << name;
    EXPECT_TRUE(DrainTexts(*errors).empty());
    // Removes from the parent of "nested", or the outer folder would stay behind in the temporary
    // directory.
    std::filesystem::remove_all(base.parent_path());
}

TEST_F(ReportTest, ForceDataFoldersWithABlankBaseDoesNothing)
{
    const auto cwd = std::filesystem::current_path();
    const auto empty = std::filesystem::temp_directory_path() / (prefix + "blank");
    std::filesystem::create_directories(empty);
    // A blank base taken as a relative path would create its folders in the current directory, so
    // the test moves into an empty one where they would show.
    std::filesystem::current_path(empty);
    ForceDataFolders("   ");
    // The current directory belongs to the whole process. It is put back before the folder is
    // removed, as some systems refuse to delete a directory in use.
    std::filesystem::current_path(cwd);
    EXPECT_TRUE(std::filesystem::is_empty(empty));
    std::filesystem::remove_all(empty);
}

TEST_F(ReportTest, ForceDataFoldersReportsAFolderItCannotCreate)
{
    const auto file = std::filesystem::temp_directory_path() / (prefix + "file");
    // A plain file stands where the base folder should be, so none of the seven folders can be
    // created beneath it.
    std::ofstream(file) << "not a folder";
    ForceDataFolders(file.string() + "/");
    const auto texts = DrainTexts(*errors);
    // One error for each folder: the first failure does not stop the others from being tried.
    ASSERT_EQ(texts.size(), 7u);
    // Only the start is compared, since the reason after the last colon is the system's own
    // wording.
    EXPECT_EQ(texts[0].rfind("ForceDataFolders : " + (file / "Statistics").string() + " : ", 0), 0u) << texts[0];
    std::filesystem::remove(file);
}

} // namespace reports_test
