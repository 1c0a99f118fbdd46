/*
 * Checks the station's messages on their way to two places: the operator's zone, which is cleared
 * when it grows too long, and the trace file, which is written only while the Chk_MemoTraceFichier
 * option is on. Ticking that option opens the trace and, if the file is too big, first moves it to
 * a numbered old file. The remaining tests cover the time stamps, the waits that keep events
 * running, and the layout of run-time errors. Most use the virtual clock; one needs real time.
 */
#include "platform/settings/SettingsStore.h"
#include "station/core/Evenements.h"
#include "station/core/Station.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTimer>

#include <chrono>
#include <thread>

namespace traces_test {

namespace {

// A file that cannot be opened reads as an empty text, so a missing trace shows up as a failed
// comparison. No text mode is used, which keeps CR LF visible to the tests.
QString readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

// Lines of the trace file after its opening banner.
QString traceBody(Traces& t)
{
    // Needs a trace that has been opened. What comes up to the end of the banner line holds times
    // that vary, so tests compare only what follows.
    const QString all = readFile(t.CheminTrace());
    const qsizetype banner = all.indexOf("OUVERTURE DE LA TRACE");
    return all.mid(all.indexOf("\r\n", banner) + 2);
}

class TracesTest : public ::testing::Test {
protected:
    TestStation t;
    Traces& m = t.station->Messages();
    // Ticking the box is what opens the file, so tests call this before the messages they want to
    // find in it.
    void traceOn() { t.station->Options().SetValue("Chk_MemoTraceFichier", true); }
};

} // namespace

// A line starts with the first letter of its tag, or a blank, then a space. AfficheMessageSuite
// leaves the line open and the same tag goes on with it: a, b and c give "X abc". A message with
// another tag ends the open line first, so "X d" is closed before "Y e".
TEST_F(TracesTest, TagsAndContinuationLinesInZoneAndFile)
{
    traceOn();
    m.AfficheMessage("sans etiquette", "");
    m.AfficheMessage("du tampon", "Tampon");
    m.AfficheMessageSuite("a", "X");
    m.AfficheMessageSuite("b", "X");
    m.AfficheMessage("c", "X");
    m.AfficheMessageSuite("d", "X");
    m.AfficheMessage("e", "Y");
    m.AfficheMessageSuite("...", "");
    m.AfficheMessage("", ""); // an empty message ends the open line of its tag

    const QString expected = "  sans etiquette\r\nT du tampon\r\nX abc\r\nX d\r\nY e\r\n  ...\r\n";
    EXPECT_EQ(t.op.zone, expected);
    EXPECT_EQ(traceBody(m), expected);
}

TEST_F(TracesTest, ClearEmptiesTheZoneAndIsTraced)
{
    traceOn();
    m.AfficheMessage("ligne", "");
    m.AfficheMessageSuite("ouverte", "Z");
    // The word "clear" is taken as a command and not as text. It also ends the line that tag Z had
    // left open, otherwise the next message would be joined to a line no longer in the zone.
    m.AfficheMessage("clear", "");
    EXPECT_EQ(t.op.zone, "");
    EXPECT_TRUE(m.LigneMessageTerminee);
    EXPECT_TRUE(QRegularExpression("\r\n  \\d\\d:\\d\\d:\\d\\d\\.\\d Clear zone message\r\n$")
                    .match(readFile(m.CheminTrace()))
                    .hasMatch());
}

// The idle pass's marker: a run of them is one line in the file, and one line in the zone,
// the last one's time shown, so that the zone keeps the last work done in sight.
TEST_F(TracesTest, ARunOfCycleMarkersIsOneLineInTheFileAndInTheZone)
{
    traceOn();
    // The seconds are padded to two digits, so marker(1) reads "10:00:01.0" and all markers have
    // the same shape.
    const auto marker = [](int s) { return QStringLiteral("10:00:%1.0 ---  cycle auto  ---").arg(s, 2, 10, QChar('0')); };
    m.AfficheMessage("boite rangee", "C");
    m.AfficheMessage(marker(1), "C");
    m.AfficheMessage(marker(3), "C");
    m.AfficheMessage(marker(5), "C");
    EXPECT_EQ(t.op.zone, "C boite rangee\r\nC " + marker(5) + "\r\n");
    m.AfficheMessage("autre", "");
    m.AfficheMessage(marker(7), "C");
    m.AfficheMessage(marker(9), "X"); // another tag's line is another line
    EXPECT_EQ(t.op.zone, "C boite rangee\r\nC " + marker(5) + "\r\n  autre\r\nC " + marker(7) + "\r\nX " + marker(9) + "\r\n");
    // One line for the first run and one for the marker after "autre". The marker of tag X follows
    // another marker directly, so it adds nothing to the file although the zone shows it on a line
    // of its own.
    EXPECT_EQ(traceBody(m).count("cycle auto"), 2);
}

// The sum is exact: 49 lines of 1002 characters make 49,098, and the last one adds 2 + 898 + 2 =
// 902, which gives 50,000. The next message goes over the limit, so the zone is replaced by four
// points and that message is found in the file alone.
TEST_F(TracesTest, ZoneStartsAgainAboveFiftyThousandCharacters)
{
    traceOn();
    const QString line(998, 'x'); // with its prefix and CR LF: 1002 characters
    for (int i = 0; i < 49; ++i)
        m.AfficheMessage(line, "");
    m.AfficheMessage(QString(898, 'y'), ""); // exactly 50,000: kept
    EXPECT_EQ(t.op.zone.size(), 50000);
    m.AfficheMessage("derniere", "");
    EXPECT_EQ(t.op.zone, "....\r\n");
    EXPECT_TRUE(traceBody(m).endsWith("  derniere\r\n")); // still in the file
}

// Nothing is written before the option is ticked, not even an empty file. Ticking and unticking
// leave the opening and closing banners, and messages from before or after are not added later.
TEST_F(TracesTest, MessagesWithTheTraceOffReachTheZoneOnly)
{
    m.AfficheMessage("avant", "");
    EXPECT_FALSE(QFile::exists(m.CheminTrace()));
    traceOn();
    t.station->Options().SetValue("Chk_MemoTraceFichier", false);
    m.AfficheMessage("apres", "");
    const QString file = readFile(m.CheminTrace());
    EXPECT_TRUE(file.contains("OUVERTURE DE LA TRACE"));
    EXPECT_TRUE(file.contains("FERMETURE DE LA TRACE"));
    EXPECT_FALSE(file.contains("avant"));
    EXPECT_FALSE(file.contains("apres"));
    EXPECT_TRUE(file.startsWith("creation de la trace de ... à "));
}

// The size is checked when the trace is opened: 2,000,000 bytes stay, one more byte causes the
// move. The counter holds the last number used; the next one is one higher, and after 19 it starts
// again at 1, so the old files do not pile up without end.
TEST(TraceRotation, AtAndAboveTheLimitWithTheCounter)
{
    struct Case {
        qint64 size;
        const char* counter; // nullptr: no counter stored
        const char* expectedOld; // nullptr: no rotation
        const char* counterAfter;
    };
    const Case cases[] = {
        {2000000, "4", nullptr, "4"},
        {2000001, "4", "TracUlmix005.old", "5"},
        {2000001, "19", "TracUlmix001.old", "1"},
        {2000001, nullptr, "TracUlmix001.old", "1"},
        {2000001, "18", "TracUlmix019.old", "19"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " counter " + (c.counter ? c.counter : "none"));
        TestStation t;
        Traces& m = t.station->Messages();
        if (c.counter) {
            EXPECT_TRUE(platform::SettingsStore::SaveSetting("VBulmix", "compteur", "NumDernFichOld", c.counter));
        }
        QDir().mkpath(t.env.baseFolder() + "Traces");
        {
            QFile f(m.CheminTrace());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            // The big file has to be in place before the option is ticked below, since that is the
            // moment its size is looked at.
            f.write(QByteArray(c.size, 'a'));
        }
        const QString oldPath = t.env.baseFolder() + "Traces/" + (c.expectedOld ? c.expectedOld : "");
        if (c.expectedOld) { // an existing old file is replaced
            QFile f(oldPath);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("old content");
        }
        t.station->Options().SetValue("Chk_MemoTraceFichier", true);
        const QString current = readFile(m.CheminTrace());
        EXPECT_EQ(platform::SettingsStore::GetSetting("VBulmix", "compteur", "NumDernFichOld", "none"),
                  c.counter || c.expectedOld ? QString(c.counterAfter) : QString("none"));
        if (!c.expectedOld) {
            EXPECT_TRUE(current.startsWith(QString(c.size, 'a')));
            EXPECT_TRUE(current.contains("OUVERTURE DE LA TRACE"));
            continue;
        }
        const QString old = readFile(oldPath);
        EXPECT_EQ(old.size(), c.size + old.size() - c.size);
        EXPECT_TRUE(old.startsWith(QString(c.size, 'a')));
        // The note about the move is written before the file is renamed, so it ends up in the old
        // file; the new one begins with the path of the old.
        EXPECT_TRUE(old.contains("sauvegarde le fichier de trace trop gros (" + QString::number(c.size) +
                                 ") --> " + oldPath));
        EXPECT_TRUE(current.startsWith("ancienne trace = " + oldPath + "\r\ncreation de la trace de "));
        EXPECT_TRUE(current.contains("#################### OUVERTURE DE LA TRACE"));
        // Shows that the two million characters went away with the old file and were not copied
        // into the new one.
        EXPECT_LT(current.size(), 1000);
    }
}

// With the counter at 4 the move aims at number 005, where a folder stands in the way. The trace
// must then go on in the same file, whatever its size, since starting a new one would throw away
// what it holds.
TEST(TraceRotation, AFailedMoveLosesNoTrace)
{
    TestStation t;
    Traces& m = t.station->Messages();
    ASSERT_TRUE(platform::SettingsStore::SaveSetting("VBulmix", "compteur", "NumDernFichOld", "4"));
    // The old file's place is taken by a folder that a file cannot replace.
    const QString oldPath = t.env.baseFolder() + "Traces/TracUlmix005.old";
    ASSERT_TRUE(QDir().mkpath(oldPath));
    {
        // A file inside keeps the folder from being empty, so it cannot simply be removed or
        // replaced.
        QFile inside(oldPath + "/kept.txt");
        ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
        inside.write("kept");
    }
    {
        QFile f(m.CheminTrace());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(2000001, 'a'));
    }
    t.station->Options().SetValue("Chk_MemoTraceFichier", true);
    m.AfficheMessage("suite", "");

    // The whole trace is still there and goes on growing; the old place is untouched.
    const QString current = readFile(m.CheminTrace());
    // The note follows the last 'a' directly because the filler has no line end of its own.
    EXPECT_TRUE(current.startsWith(QString(2000001, 'a') + "  sauvegarde le fichier de trace trop gros"));
    EXPECT_TRUE(current.contains(" impossible de deplacer la trace vers " + oldPath));
    EXPECT_TRUE(current.contains("OUVERTURE DE LA TRACE"));
    EXPECT_TRUE(current.endsWith("  suite\r\n"));
    EXPECT_EQ(readFile(oldPath + "/kept.txt"), "kept");
    EXPECT_TRUE(t.op.zone.contains(" impossible de deplacer la trace vers " + oldPath));
}

TEST(Horodatage, ShapesWithAndWithoutDate)
{
    const QDateTime when(QDate(2026, 12, 13), QTime(14, 5, 9));
    // The second argument is the count of seconds since midnight and supplies the tenth: 14 h 5
    // min 9.3 s is 50400 + 300 + 9.3 = 50709.3.
    EXPECT_EQ(Traces::HorodatageAt(when, 50709.3f, false), "14:05:09.3");
    EXPECT_EQ(Traces::HorodatageAt(when, 50709.0f, true), "13-12-2026 14:05:09.0");
    // The tenth is cut and not rounded; rounding .96 would give a tenth of 10 and spoil the fixed
    // width.
    EXPECT_EQ(Traces::HorodatageAt(when, 50709.96f, false), "14:05:09.9");
    EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d\\.\\d$").match(Traces::Horodatage(false)).hasMatch());
    EXPECT_TRUE(QRegularExpression("^\\d\\d-\\d\\d-\\d{4} \\d\\d:\\d\\d:\\d\\d\\.\\d$")
                    .match(Traces::Horodatage(true))
                    .hasMatch());
}

TEST_F(TracesTest, AttenteProcessesEventsAtLeastOnceInVirtualTime)
{
    bool ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    const double before = m.Chrono();
    m.Attente(0);
    EXPECT_TRUE(ran);
    // Even a wait of 0 makes one round of 10 ms, and that round is what lets the timer run.
    EXPECT_EQ(m.Chrono() - before, 10);
    m.Attente(5000);
    EXPECT_GE(m.Chrono() - before, 5010);
    // Up to two rounds beyond the 5010 are accepted, as a wait advances in steps and may end
    // slightly late.
    EXPECT_LE(m.Chrono() - before, 5030);
}

// On the real clock a wait sleeps in the event loop rather than in rounds of 10 ms: an event
// posted meanwhile (a reply, a stop) is handled inside the wait as it comes, and the wait
// still lasts its time.
TEST(TracesTempsReel, AttenteSleepsInTheEventLoopAndHandlesAnEventAsItComes)
{
    TestStation t(1, TestStation::Temps::Reel);
    Traces& m = t.station->Messages();
    int blocages = 0;
    // The dispatcher emits this signal just before it sleeps. A wait that kept polling would leave
    // the count at 0.
    const QMetaObject::Connection compte = QObject::connect(
        QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, [&blocages] { ++blocages; });
    // Stays at -1 if the posted event is not handled, and the check against debut then fails.
    double vu = -1;
    bool dansAttente = false;
    const double debut = m.Chrono();
    // The thread only posts. The queued call runs in the application's own thread, so vu and
    // dansAttente are written by the thread that reads them and need no lock.
    std::thread poste([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [&] {
                vu = m.Chrono();
                dansAttente = Evenements::RoutineEnAttente();
            },
            Qt::QueuedConnection);
    });
    m.Attente(3000);
    // The thread holds references to local variables, so it has to end before they go out of
    // scope.
    poste.join();
    QObject::disconnect(compte);
    EXPECT_TRUE(dansAttente);
    EXPECT_GE(vu, debut);
    EXPECT_LT(vu - debut, 2000); // handled long before the wait's end
    EXPECT_GE(m.Chrono() - debut, 3000);
    EXPECT_GE(blocages, 1);
}

// A handler run from the zone's waits (Attente, and the messages, which process events too)
// knows that a routine is on the stack; one run from the event loop itself does not.
TEST_F(TracesTest, EventsHandledInsideTheWaitsSeeARoutineWaiting)
{
    QStringList vus;
    const auto note = [&vus](const char* ou) {
        // The shot fires the next time events are processed, so each note is placed just before
        // the call it is meant to land in. A plus means that a routine was waiting at that moment,
        // a minus that none was.
        QTimer::singleShot(0, [&vus, ou] { vus << QString::fromUtf8(ou) + (Evenements::RoutineEnAttente() ? "+" : "-"); });
    };
    note("Attente");
    m.Attente(0);
    note("AfficheMessage");
    m.AfficheMessage("ligne", "");
    note("AfficheMessageSuite");
    m.AfficheMessageSuite("suite", "");
    note("boucle");
    {
        // While this object lives, a routine counts as waiting; the inner block ends that before
        // the last note, which therefore gets a minus.
        const Evenements::Boucle boucle;
        QCoreApplication::processEvents();
    }
    note("hors routine");
    QCoreApplication::processEvents();
    EXPECT_EQ(vus, (QStringList{"Attente+", "AfficheMessage+", "AfficheMessageSuite+", "boucle+", "hors routine-"}));
    EXPECT_FALSE(Evenements::RoutineEnAttente());
}

// The first of the three error values is the number, then come the text and the source, shown in
// brackets. The frame has no tag, hence its two leading blanks.
TEST_F(TracesTest, RunTimeErrorBetweenLinesOfHashes)
{
    m.TraceErreurExecution("LitParamChargeur", "XpositionMax", {3078, "table absente", "DAO.Database"});
    // Empty parts are skipped because the zone ends with CR LF, which would otherwise give a
    // fifth, empty line.
    const QStringList lines = t.op.zone.split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], "  " + QString(56, '#'));
    EXPECT_TRUE(lines[1].endsWith(" Erreur d'execution dans: LitParamChargeur [XpositionMax]"));
    EXPECT_EQ(lines[2], "       numero 3078 table absente (DAO.Database)");
    EXPECT_EQ(lines[3], lines[0]);
}

} // namespace traces_test
