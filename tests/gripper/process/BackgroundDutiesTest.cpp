// The program's background duties on a virtual local clock, their ticks called directly.

#include "tests/gripper/process/ProcessTestSupport.h"

#include "gripper/process/BackgroundDuties.h"
#include "platform/settings/SettingsStore.h"
#include "tests/support/DisquePlein.h"

#include <QDateTime>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

namespace background_duties_test {

using namespace gripper;

namespace {

// Times here are doubles counted in days, so a second is 1/86400 of the unit.
constexpr double kSecond = 1.0 / 86400.0;

// Turns a calendar time into the day count used by the duties' clock. A date that can't be encoded
// fails the running test and doesn't stop it; the caller then gets whatever days holds.
double At(int year, int month, int day, int hour, int minute, int second, int ms = 0)
{
    T_SystemTime t;
    t.Year = year;
    t.Month = month;
    t.Day = day;
    t.Hour = hour;
    t.Minute = minute;
    t.Second = second;
    t.Milliseconds = ms;
    double days = 0;
    EXPECT_TRUE(TryEncodeDateTime(t, days));
    return days;
}

std::string LastActive()
{
    return platform::SettingsStore::GetSetting(QString::fromLatin1(GripperSettingsApplication), QString(),
                                               QString::fromLatin1(LastActiveKey))
        .toStdString();
}

// Has to match the version text the program puts at the end of its markers and of its start and
// shutdown lines, or the comparisons below fail.
const std::string kVersion = "Ver 1.367  2010-05-21 0140";

} // namespace

// Time stands still in these tests until one assigns now, and a duty runs only when its tick is
// called. GlobalTrace and GlobalError lines therefore reach the lists with the next ReportTick or
// Shutdown, not at the moment of the call.
class BackgroundDutiesTest : public ProcessTest {
protected:
    void SetUp() override
    {
        ProcessTest::SetUp();
        ForceDataFolders(base);
        // The flag is global and outlives a test, so a request left over from an earlier one would
        // trigger a save here.
        Global_SaveParameterRequest = false;
    }
    // The returned clock reads now afresh at each call, so a test moves the time of duties already
    // built by changing the member. It holds a pointer to the fixture and mustn't outlive it.
    T_BackgroundDuties::T_LocalClock Clock()
    {
        return [this] { return now; };
    }
    std::vector<std::string> TraceTexts() { return ReportTexts(duties.TraceList().Lines()); }
    std::vector<std::string> ErrorTexts() { return ReportTexts(duties.ErrorList().Lines()); }
    // The stamp is year, month, day, then hour and minute: 10:00 on 9 March 2026 gives
    // 260309_1000.
    std::string Protocol(const std::string& stamp, const std::string& kind) const
    {
        return base + "Protocol/" + stamp + "_Grevon_Gripper_" + kind + ".txt";
    }
    // The file the current hour's lines go to until the rotation names it.
    std::string Open(const std::string& kind) const { return base + "Protocol/Current_Grevon_Gripper_" + kind + ".txt"; }

    // Declared before duties, so that it already has its value if the constructor reads the clock.
    double now = At(2026, 3, 9, 10, 17, 10);
    T_BackgroundDuties duties{Clock()};
};

TEST_F(BackgroundDutiesTest, TheFirstTickOfMinuteZeroWritesBothListsToStampedFilesAndEmptiesThem)
{
    // Thirty seconds into the minute is enough: the rotation hangs on the first tick within minute
    // zero, not on second zero. The files are stamped 1000 and hold what this same tick drained.
    now = At(2026, 3, 9, 10, 0, 30);
    GlobalTrace("trace one");
    GlobalTrace("trace two");
    GlobalError("error one");
    duties.ReportTick();
    EXPECT_EQ(ReportTexts(ProtocolFileLines(Protocol("260309_1000", "Trace"))),
              (std::vector<std::string>{"trace one", "trace two"}));
    EXPECT_EQ(ReportTexts(ProtocolFileLines(Protocol("260309_1000", "Error"))), std::vector<std::string>{"error one"});
    EXPECT_TRUE(duties.TraceList().Lines().empty());
    EXPECT_TRUE(duties.ErrorList().Lines().empty());

    // Later in the same minute the lists keep what comes.
    now += 20 * kSecond;
    GlobalTrace("trace three");
    duties.ReportTick();
    EXPECT_EQ(TraceTexts(), std::vector<std::string>{"trace three"});
    // NewLines counts what the latest tick added, not the size of the list: it is 1 after this
    // tick and falls to 0 after the next empty one, while the line itself stays.
    EXPECT_EQ(duties.TraceList().NewLines(), 1u);
    EXPECT_EQ(duties.ErrorList().NewLines(), 0u);
    duties.ReportTick();
    EXPECT_EQ(duties.TraceList().NewLines(), 0u);

    // The next hour's file holds the hour before it.
    now = At(2026, 3, 9, 10, 59, 59, 900);
    duties.ReportTick();
    // The clock steps 150 ms across the hour. "trace three" was drained at 10:00:50, after that
    // hour's rotation, so it belongs to the file stamped 1100, together with the line drained by
    // the rotating tick itself.
    now = At(2026, 3, 9, 11, 0, 0, 50);
    GlobalTrace("trace four");
    duties.ReportTick();
    EXPECT_EQ(ReportTexts(ProtocolFileLines(Protocol("260309_1100", "Trace"))),
              (std::vector<std::string>{"trace three", "trace four"}));
    EXPECT_TRUE(ProtocolFileLines(Protocol("260309_1100", "Error")).empty());
    // Two hours with a Trace and an Error file each make 4. The count also shows that no open file
    // remains and that an hour without errors still gets its file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(base + "Protocol"), {}), 4);

    // A stop in the minute of the rotation adds to its files.
    now += 30 * kSecond;
    GlobalTrace("trace five");
    // At 11:00:30 the shutdown's stamp is 1100 again, so its lines must be appended to the
    // rotation's file instead of replacing it.
    duties.Shutdown(false);
    EXPECT_EQ(ReportTexts(ProtocolFileLines(Protocol("260309_1100", "Trace"))),
              (std::vector<std::string>{"trace three", "trace four", "trace five",
                                        "SHUTDOWN BY USER : 09.03.26 11:00:30,050 : " + kVersion}));
}

TEST_F(BackgroundDutiesTest, TheAliveMarkerMovesOnBy59AndAHalfSecondsAStep)
{
    const double start = now;
    duties.Begin();
    EXPECT_EQ(LastActive(), "SHUTDOWN UNKNOWN : 09.03.26 10:17 : " + kVersion);
    EXPECT_DOUBLE_EQ(duties.NextAliveTime(), start + 59.5 * kSecond);

    // 59 s is still short of the 59.5 s mark, so neither the marker nor the next time may move.
    now = start + 59 * kSecond;
    duties.ReportTick();
    EXPECT_DOUBLE_EQ(duties.NextAliveTime(), start + 59.5 * kSecond);
    EXPECT_EQ(LastActive(), "SHUTDOWN UNKNOWN : 09.03.26 10:17 : " + kVersion);

    now = start + 60 * kSecond;
    duties.ReportTick();
    // The next time is advanced from the old mark and not from the clock: 59.5 + 59.5 = 119 s,
    // although the tick came at 60 s. Late ticks so add no drift. The marker itself shows the
    // clock, 10:17:10 + 60 s = 10:18.
    EXPECT_DOUBLE_EQ(duties.NextAliveTime(), start + 119 * kSecond);
    EXPECT_EQ(LastActive(), "SHUTDOWN UNKNOWN : 09.03.26 10:18 : " + kVersion);

    // After a long pause one step, not now + a step.
    now = start + 300 * kSecond;
    duties.ReportTick();
    // 119 + 59.5 = 178.5 s, which still lies behind the clock at 300 s. The marker nevertheless
    // shows the present minute, 10:17:10 + 300 s = 10:22.
    EXPECT_DOUBLE_EQ(duties.NextAliveTime(), start + 178.5 * kSecond);
    EXPECT_EQ(LastActive(), "SHUTDOWN UNKNOWN : 09.03.26 10:22 : " + kVersion);
}

TEST_F(BackgroundDutiesTest, TheStartTellsHowTheLastRunEnded)
{
    for (const std::string previous : {"", "SHUTDOWN UNKNOWN : 08.03.26 23:59 : Ver 1.367  2010-05-21 0140"}) {
        // Begin writes a marker of its own, so the one from the first round has to go before the
        // second sets up its case.
        ASSERT_TRUE(platform::SettingsStore::DeleteSetting(QString::fromLatin1(GripperSettingsApplication), QString(),
                                                           QString::fromLatin1(LastActiveKey)));
        if (!previous.empty()) {
            ASSERT_TRUE(platform::SettingsStore::SaveSetting(QString::fromLatin1(GripperSettingsApplication),
                                                             QString(), QString::fromLatin1(LastActiveKey),
                                                             QString::fromStdString(previous)));
        }
        T_BackgroundDuties started(Clock());
        started.Begin();
        // Begin only reports its lines; this tick brings them into the lists that are compared
        // below.
        started.ReportTick();
        // Without a marker there is no earlier run to tell of and the error list stays empty. A
        // marker found is repeated whole behind the fixed text.
        EXPECT_EQ(ReportTexts(started.ErrorList().Lines()),
                  previous.empty() ? std::vector<std::string>{}
                                   : std::vector<std::string>{"Grevon Gripper was FINISHED : " + previous});
        EXPECT_EQ(ReportTexts(started.TraceList().Lines()),
                  (std::vector<std::string>{"Sizeof(T_Gripper_Operation) = 424", "Sizeof(T_PackList)          = 204",
                                            "Grevon Gripper Init Application : " + kVersion}));
    }
}

TEST_F(BackgroundDutiesTest, ASaveRequestIsServedOnceAndClearedAlsoWhenTheSaveFails)
{
    for (const bool folderThere : {true, false}) {
        // Only the folder the save writes to changes between the rounds. In the second it doesn't
        // exist, which makes the save fail.
        Global_ParameterDir.Set(base + (folderThere ? "Parameter/" : "Missing/"));
        Global_GripperPar = std::make_unique<T_Grevon_GripperPar>(QString::fromStdString(base + "Parameter"));
        // Both values are exact in binary (158.25 is 158 + 1/4), so they can be compared for
        // equality after the way through the XML file.
        Global_GripperPar_Values.Update([](T_Gripper_Parameter& p) {
            p.C1_HomePos = 158.25;
            p.C2_HomePos = 161.5;
        });
        const std::string file = Global_ParameterDir.Get() + "GripperParameter.XML";
        Global_SaveParameterRequest = true;
        duties.RequestTick();
        // RequestTick does the saving; the report tick is needed to bring a failure message into
        // the error list.
        duties.ReportTick();
        // Cleared in both rounds: a failed save is reported once and not tried again at each tick.
        EXPECT_FALSE(Global_SaveParameterRequest.load());
        if (folderThere) {
            // A separate record, so the values found in it come from the file and not from the
            // global ones just set.
            T_SharedRecord<T_Gripper_Parameter> read;
            T_Grevon_GripperPar reader(QString::fromStdString(base + "Parameter"), read);
            EXPECT_EQ(read.Get().C1_HomePos, 158.25);
            EXPECT_EQ(read.Get().C2_HomePos, 161.5);
            EXPECT_TRUE(ErrorTexts().empty());
        } else {
            EXPECT_FALSE(std::filesystem::exists(file));
            EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"FAILED : Global_Gripper_Parameter.SaveToXML ( " + file +
                                                             ")"});
        }
        // The second round must start without the first one's messages and values.
        duties.ErrorList().Clear();
        Global_GripperPar_Values.Set({});
    }
}

TEST_F(BackgroundDutiesTest, MeasurementRecordsGoIntoTheDatabaseOnceItExists)
{
    ASSERT_TRUE(Open_ProcessMB(MB_MeasData, MeasDataMBName, 200, static_cast<std::int32_t>(T_MeasData::Size), nullptr,
                               false, "test"));
    // A second opening of the same name with the same geometry stands in for the sender, while the
    // duties read through MB_MeasData.
    MailboxRef writer;
    ASSERT_TRUE(Open_ProcessMB(writer, MeasDataMBName, 200, static_cast<std::int32_t>(T_MeasData::Size), nullptr,
                               false, "writer"));
    std::vector<T_MeasData> sent(3);
    // Each record differs from the others (State 7, 8, 9 and Position_B2 0, 12.5, 25), so a
    // swapped or repeated record shows up in the comparison.
    for (std::size_t i = 0; i < sent.size(); ++i) {
        sent[i].Timestamp = now;
        sent[i].State = static_cast<std::int32_t>(i) + 7;
        sent[i].FB_Active = i == 1;
        sent[i].Position_B2 = 12.5 * static_cast<double>(i);
        const auto bytes = sent[i].Encode();
        bool ok = false;
        writer->PutTimed(bytes.data(), static_cast<std::int32_t>(bytes.size()), 0.1f, ok);
        ASSERT_TRUE(ok);
    }

    duties.MeasurementTick(); // no database yet: the records wait
    EXPECT_EQ(MB_MeasData->Messages(), 3);

    Global_XMLDatabase = std::make_unique<TXMLDatabase>();
    duties.MeasurementTick();
    EXPECT_EQ(MB_MeasData->Messages(), 0);
    ASSERT_EQ(Global_XMLDatabase->Count(), 3);
    for (std::size_t i = 0; i < sent.size(); ++i) {
        T_MeasData expected = sent[i];
        // The database numbers the records by their place, from 0, and this is the one field that
        // may differ from what was sent.
        expected.ID = static_cast<std::int32_t>(i);
        EXPECT_EQ(Global_XMLDatabase->Items()[i], expected);
    }
}

TEST_F(BackgroundDutiesTest, TheShutdownLineGoesIntoTheMarkerTheListsAndTheLastProtocolFiles)
{
    const struct {
        bool byClose;
        std::string line;
    } cases[] = {{true, "SHUTDOWN BY CLOSE : 09.03.26 10:17:10,250 : " + kVersion},
                 {false, "SHUTDOWN BY USER : 09.03.26 10:17:10,250 : " + kVersion}};
    for (const auto& c : cases) {
        // Both rounds stop in the same minute and so write to the same names. As lines are added
        // to an existing file, the second round would find the first one's there.
        std::filesystem::remove_all(base + "Protocol");
        std::filesystem::create_directory(base + "Protocol");
        now = At(2026, 3, 9, 10, 17, 10, 250);
        // Has its own lists. The fixture's duties get no tick here, so the reports are left for
        // this object to drain at shutdown.
        T_BackgroundDuties stopping(Clock());
        GlobalTrace("the last trace");
        GlobalError("the last error");
        stopping.Shutdown(c.byClose);

        EXPECT_EQ(LastActive(), c.line);
        const std::vector<std::string> errors = {"the last error", c.line};
        EXPECT_EQ(ReportTexts(stopping.ErrorList().Lines()), errors) << "the lists are not emptied";
        EXPECT_EQ(ReportTexts(ProtocolFileLines(Protocol("260309_1017", "Error"))), errors);
        const std::vector<std::string> traces = {"the last trace", c.line};
        EXPECT_EQ(ReportTexts(stopping.TraceList().Lines()), traces);
        EXPECT_EQ(ReportTexts(ProtocolFileLines(Protocol("260309_1017", "Trace"))), traces);
    }
}

TEST_F(BackgroundDutiesTest, AProtocolFileThatCannotBeWrittenIsReportedAndTheTicksGoOn)
{
    std::filesystem::remove_all(base + "Protocol");
    now = At(2026, 3, 9, 12, 0, 1);
    GlobalTrace("kept going");
    duties.ReportTick();
    // The first tick reports its failures as errors like any others, so it takes a second tick to
    // find them in the list.
    duties.ReportTick();
    // The open files' failures are told once each, the rotation's once an hour.
    EXPECT_EQ(ErrorTexts(), (std::vector<std::string>{"FAILED : SaveListToFile ( " + Open("Trace") + ")",
                                                      "FAILED : SaveListToFile ( " + Open("Error") + ")",
                                                      "FAILED : SaveListToFile ( " + Protocol("260309_1200", "Trace") + ")",
                                                      "FAILED : SaveListToFile ( " + Protocol("260309_1200", "Error") + ")"}));
    duties.ReportTick();
    EXPECT_EQ(ErrorTexts().size(), 4u);
    // The five are the trace "kept going" and the four failure messages, which are themselves
    // lines for the error file that can't be written.
    EXPECT_EQ(duties.LinesWaitingForFiles(), 5u) << "what could not be written waits for its file";
    // The alive marker was still written in the tick whose rotation failed.
    now += 61 * kSecond;
    duties.ReportTick();
    EXPECT_EQ(LastActive(), "SHUTDOWN UNKNOWN : 09.03.26 12:01 : " + kVersion);
}

// Lines whose file cannot be written wait for it, and a rotation that cannot name its files
// keeps its lists: the next rotation writes them, so no hour's reports are in no file.
TEST_F(BackgroundDutiesTest, ARotationThatCannotWriteKeepsItsLinesForTheNextOne)
{
    std::filesystem::remove_all(base + "Protocol");
    // A plain file under the folder's name makes each write below it fail.
    std::ofstream(base + "Protocol") << "not a folder";
    now = At(2026, 3, 9, 11, 30, 0);
    GlobalTrace("before noon");
    GlobalError("error before noon");
    duties.ReportTick();
    now = At(2026, 3, 9, 12, 0, 1);
    duties.ReportTick();
    // The tick at 12:00:01 had to rotate and couldn't name its files, so the list is kept and not
    // emptied as after a good rotation.
    EXPECT_EQ(TraceTexts(), std::vector<std::string>{"before noon"});

    std::filesystem::remove(base + "Protocol");
    std::filesystem::create_directory(base + "Protocol");
    // With the folder back, this tick between rotations can write the waiting lines to the open
    // files. The one at 13:00:01 then names them, so the 1300 files also hold the lines from
    // 11:30.
    now = At(2026, 3, 9, 12, 30, 0);
    GlobalTrace("after noon");
    duties.ReportTick();
    now = At(2026, 3, 9, 13, 0, 1);
    duties.ReportTick();
    EXPECT_EQ(ReportTexts(ProtocolFileLines(Protocol("260309_1300", "Trace"))),
              (std::vector<std::string>{"before noon", "after noon"}));
    EXPECT_EQ(ReportTexts(ProtocolFileLines(Protocol("260309_1300", "Error"))),
              (std::vector<std::string>{"error before noon", "FAILED : SaveListToFile ( " + Open("Trace") + ")",
                                        "FAILED : SaveListToFile ( " + Open("Error") + ")",
                                        "FAILED : SaveListToFile ( " + Protocol("260309_1200", "Trace") + ")",
                                        "FAILED : SaveListToFile ( " + Protocol("260309_1200", "Error") + ")"}));
    EXPECT_EQ(duties.LinesWaitingForFiles(), 0u);
    EXPECT_TRUE(duties.TraceList().Lines().empty());
    EXPECT_TRUE(duties.ErrorList().Lines().empty());
}

TEST_F(BackgroundDutiesTest, ATickEnteredAgainFromItsOwnMessageBoxReturnsAtOnce)
{
    // A message box's event loop runs the timers while the request tick waits in it.
    int closes = 0;
    duties.SetCloseHandler([&] { ++closes; });
    bool flagSeenInside = false;
    // Runs inside the outer RequestTick and calls it again, as a timer would. If the save request
    // is still set after the nested call, that call did nothing. No close may have been asked for
    // yet either, which puts the box before both the save and the close.
    SetMessageBoxHandler([&](const std::string&) {
        duties.RequestTick();
        flagSeenInside = Global_SaveParameterRequest.load();
        EXPECT_EQ(closes, 0);
    });
    Global_GripperPar = std::make_unique<T_Grevon_GripperPar>(QString::fromStdString(base + "Parameter"));
    Global_SaveParameterRequest = true;
    Global_Closing = true;
    PostMessageBox("a box");
    duties.RequestTick();
    EXPECT_TRUE(flagSeenInside) << "the nested tick did not save";
    EXPECT_FALSE(Global_SaveParameterRequest.load());
    EXPECT_EQ(closes, 1);
    duties.RequestTick();
    EXPECT_EQ(closes, 1) << "the close is asked for once";
    // Global as well, so it is put back for the tests that follow in this process.
    Global_Closing = false;
}

TEST(ReportListTest, AListKeepsItsLatestLinesUpToItsCapacity)
{
    T_ReportList list(3);
    const struct {
        std::vector<std::string> appended;
        std::vector<std::string> kept;
        std::size_t dropped;
    } steps[] = {
        {{"a", "b"}, {"a", "b"}, 0},
        {{"c", "d"}, {"b", "c", "d"}, 1},
        {{}, {"b", "c", "d"}, 1},
        {{"e", "f", "g", "h"}, {"f", "g", "h"}, 5},
    };
    // The steps build on one list, and dropped is a running total. In the last, 3 kept lines and 4
    // new ones make 7, of which 3 stay: 4 more are dropped, 1 + 4 = 5. NewLines still says 4,
    // counting "e" although it was dropped at once.
    for (const auto& step : steps) {
        list.Append(step.appended);
        EXPECT_EQ(list.Lines(), step.kept);
        EXPECT_EQ(list.Dropped(), step.dropped);
        EXPECT_EQ(list.NewLines(), step.appended.size());
    }
    list.Clear();
    list.Append({"i"});
    EXPECT_EQ(list.Lines(), std::vector<std::string>{"i"});
    EXPECT_EQ(list.Clears(), 1u);
}

// The SAVE of a list replaces its file whole: on a full disk the earlier file stays as it was
// and the save says it failed (the window reports it).
TEST(ReportListTest, ASaveStoppedByAFullDiskLeavesTheEarlierFile)
{
    const QTemporaryDir dossier;
    ASSERT_TRUE(dossier.isValid());
    DisquePlein disque(dossier.filePath(QStringLiteral("disque")), 1024 * 1024);
    if (!disque.Monte())
        GTEST_SKIP() << "no right to mount a small file system here";
    const std::string file = dossier.filePath(QStringLiteral("disque/Trace.txt")).toStdString();
    T_ReportList list(5000);
    list.Append({"first line", "second line"});
    ASSERT_TRUE(list.SaveToFile(file));
    // 2000 lines of 60 characters with a two-byte line end come to 124,000 bytes, too much for the
    // filled disk. The capacity of 5000 keeps all the lines in the list, so the save really has to
    // write them.
    list.Append(std::vector<std::string>(2000, std::string(60, 'x')));
    ASSERT_TRUE(disque.Remplit(4096));
    EXPECT_FALSE(list.SaveToFile(file));
    QFile saved(QString::fromStdString(file));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // Compared byte for byte, so neither a shortened file nor a mix of old and new lines would
    // pass.
    EXPECT_EQ(saved.readAll(), "first line\r\nsecond line\r\n");
}

// A day of reports: every line is in its protocol file from the tick that drained it (a
// program killed mid-hour loses none), the rotation only names the hour's files, and what
// stays in memory is the lists' latest lines.
TEST_F(BackgroundDutiesTest, EveryLineIsInItsFileOnceDrainedAndTheListsKeepOnlyTheLatest)
{
    const std::size_t capacity = duties.TraceList().Capacity();
    constexpr int kPerTick = 150; // fits the report mailbox
    // Each hour more lines than a list keeps.
    const int rotationTick = static_cast<int>(capacity / kPerTick) + 2;
    const int ticks = 2 * rotationTick;
    // The clock is advanced before each tick, so tick number rotationTick falls on 11:00:00 and
    // the first hour's file gets exactly rotationTick * kPerTick lines.
    now = At(2026, 3, 9, 11, 0, 0) - rotationTick * kSecond; // a second a tick: the hour at that tick
    std::vector<std::string> sent;
    std::vector<std::string> errors;
    for (int tick = 0; tick < ticks; ++tick) {
        for (int i = 0; i < kPerTick; ++i) {
            sent.push_back("trace " + std::to_string(sent.size()));
            GlobalTrace(sent.back());
        }
        if (tick % 50 == 0) {
            errors.push_back("error at tick " + std::to_string(tick));
            GlobalError(errors.back());
        }
        now += kSecond;
        duties.ReportTick();
        ASSERT_EQ(duties.LinesWaitingForFiles(), 0u);
        ASSERT_LE(duties.TraceList().Lines().size(), capacity);
        if (tick + 1 == rotationTick - 1) {
            // Before the rotation the open file holds every line so far, the list the latest.
            EXPECT_EQ(ReportTexts(ProtocolFileLines(Open("Trace"))), sent);
            EXPECT_EQ(ReportTexts(duties.TraceList().Lines()),
                      std::vector<std::string>(sent.end() - static_cast<std::ptrdiff_t>(capacity), sent.end()));
        }
    }
    EXPECT_EQ(duties.TraceList().Lines().size(), capacity);
    EXPECT_EQ(ReportText(duties.TraceList().Lines().back()), sent.back());
    // The clock is now rotationTick seconds past 11:00:00. The counts below need the shutdown to
    // fall in a later minute than the rotation, or its lines would join the 1100 file; that takes
    // a rotationTick of at least 60, so a capacity of at least 8700. With 9000 it stops at
    // 11:01:02.
    duties.Shutdown(true);

    const std::string line = "SHUTDOWN BY CLOSE : ";
    std::vector<std::string> traces = ReportTexts(ProtocolFileLines(Protocol("260309_1100", "Trace")));
    EXPECT_EQ(traces.size(), static_cast<std::size_t>(rotationTick * kPerTick));
    for (const std::string& text : ReportTexts(ProtocolFileLines(Protocol(FormatFileTimeStamp(now), "Trace"))))
        traces.push_back(text);
    // The one line more is the shutdown line. It is checked and removed, and the rest must equal
    // what was sent, in order and without gaps or repeats across the two files.
    ASSERT_EQ(traces.size(), sent.size() + 1);
    EXPECT_EQ(traces.back().rfind(line, 0), 0u);
    traces.pop_back();
    EXPECT_EQ(traces, sent);
    std::vector<std::string> errorLines = ReportTexts(ProtocolFileLines(Protocol("260309_1100", "Error")));
    for (const std::string& text : ReportTexts(ProtocolFileLines(Protocol(FormatFileTimeStamp(now), "Error"))))
        errorLines.push_back(text);
    ASSERT_FALSE(errorLines.empty());
    EXPECT_EQ(errorLines.back().rfind(line, 0), 0u);
    errorLines.pop_back();
    EXPECT_EQ(errorLines, errors);
    EXPECT_FALSE(std::filesystem::exists(Open("Trace")));
    EXPECT_FALSE(std::filesystem::exists(Open("Error")));
}

// A program that was killed leaves its last hour in the open files; the next start names
// them by the time of their last line, added to a file of that name.
TEST_F(BackgroundDutiesTest, TheOpenFilesOfAKilledRunAreNamedAtTheNextStart)
{
    std::ofstream(Open("Trace"), std::ios::binary) << "09.03.26 09:42:08,000 : before the kill\r\n";
    std::ofstream(Open("Error"), std::ios::binary) << "09.03.26 09:42:09,000 : error before the kill\r\n";
    // This name is already taken, so the left-over error file must be added behind its line, while
    // the trace file finds its name free.
    std::ofstream(Protocol("260309_0942", "Error"), std::ios::binary) << "09.03.26 09:42:01,000 : earlier run\r\n";
    const QDateTime killedAt(QDate(2026, 3, 9), QTime(9, 42, 10));
    for (const char* kind : {"Trace", "Error"}) {
        QFile file(QString::fromStdString(Open(kind)));
        // Files just written here would carry the present time; set back to 09:42:10, they look
        // like those of a run that ended then, matching the expected stamp 0942.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite) && file.setFileTime(killedAt, QFileDevice::FileModificationTime));
    }

    duties.Begin();
    EXPECT_FALSE(std::filesystem::exists(Open("Trace")));
    EXPECT_FALSE(std::filesystem::exists(Open("Error")));
    EXPECT_EQ(ReportTexts(ProtocolFileLines(Protocol("260309_0942", "Trace"))), std::vector<std::string>{"before the kill"});
    EXPECT_EQ(ReportTexts(ProtocolFileLines(Protocol("260309_0942", "Error"))),
              (std::vector<std::string>{"earlier run", "error before the kill"}));
    duties.ReportTick();
    // Naming the left-over files must not itself report a failure.
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{});
}

} // namespace background_duties_test
