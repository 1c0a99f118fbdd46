/*
 * Checks how T_Grevon_Counter ties a counter record to an XML file. Its constructor loads the file
 * or creates it, and its destructor writes the counts back. Tests that look at the saved result
 * therefore keep the object in an inner scope and read the file after that scope ends. The record
 * is declared before the file object, so it is still alive when the destructor saves it. Files
 * with faults are made from one generated text, in which the value tells the position of its name.
 */
#include "FileTestSupport.h"

#include "gripper/files/GripperCounter.h"

#include "tests/support/QtPrinters.h"

namespace gripper_counter_test {

using namespace gripper;

namespace {

// The order matters twice: it is the order in which the names must be written, and the position
// gives the test value. GripperOp_SLOT_PUSH is at position 11 and so gets 111.
const QStringList kNames = {
    "GripperOp_ERROR",      "GripperOp_INIT",      "GripperOp_IDLE",      "GripperOp_REF",
    "GripperOp_GET",        "GripperOp_PUTA",      "GripperOp_PUTS",      "GripperOp_Empty",
    "GripperOp_TEST_GET",   "GripperOp_TEST_PUTS", "GripperOp_SLOT_CHECK", "GripperOp_SLOT_PUSH",
    "GripperOp_CALIBRATE",  "GripperOp_CLOSE",     "GripperOp_ACQUIRE",   "GripperOp_RELEASE",
    "GripperOp_RESET",      "GripperOp_IDENTIFY_P", "GripperOp_ELSE"};

// A counter file with value 100 + position for each name, in reverse order, without skip.
QString CounterFile(const QString& skip = {})
{
    QString text = QStringLiteral("<Document xmlns=\"x\"><GripperOp_Counter type=\"String\">Hello world");
    // The index is signed, which lets the countdown end at -1. Reverse order makes a loader that
    // goes by position give wrong values.
    for (qsizetype i = kNames.size() - 1; i >= 0; --i)
        if (kNames[i] != skip)
            text += QStringLiteral("<%1 type=\"Integer\">%2</%1>").arg(kNames[i]).arg(100 + i);
    return text + QStringLiteral("</GripperOp_Counter></Document>");
}

// The counts of a written file by name (-1 when missing).
std::map<QString, int> FileCounts(const QDomElement& root)
{
    // Text that is no number reads as 0, so -1 stands for a missing element. A file that does not
    // parse gives a null root and thus -1 for every name.
    std::map<QString, int> counts;
    const QDomElement group = root.firstChildElement(QStringLiteral("GripperOp_Counter"));
    for (const QString& name : kNames) {
        const QDomElement e = group.firstChildElement(name);
        counts[name] = e.isNull() ? -1 : e.text().toInt();
    }
    return counts;
}

} // namespace

class GripperCounterTest : public XmlFileTest {
protected:
    QString FilePath() const { return Path(QStringLiteral("GripperCounter.XML")); }
};

TEST_F(GripperCounterTest, FirstStartWritesNineteenZeros)
{
    // Declared outside the inner scope because the file object still uses it while being
    // destroyed.
    T_GripperOp_Counter counters;
    {
        T_Grevon_Counter file(dir.path(), counters);
        EXPECT_TRUE(file.LastError().isEmpty()) << file.LastError();
        EXPECT_EQ(counters, T_GripperOp_Counter{});
        // Checked while the object is alive: the file has to come from the constructor, not from
        // the save at the end.
        EXPECT_TRUE(QFile::exists(FilePath()));
    }
    // By now the destructor has saved once more, so this is the file as a stop leaves it.
    const QDomElement group = Root(FilePath()).firstChildElement();
    EXPECT_EQ(group.tagName(), QStringLiteral("GripperOp_Counter"));
    EXPECT_EQ(group.attribute(QStringLiteral("type")), QStringLiteral("String"));
    // The group's text is its first child node; trimming drops line breaks and indents around it.
    EXPECT_EQ(group.firstChild().nodeValue().trimmed(), QStringLiteral("Hello world"));
    QStringList names;
    for (QDomElement e = group.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        names << e.tagName();
        EXPECT_EQ(e.text(), QStringLiteral("0"));
        EXPECT_EQ(e.attribute(QStringLiteral("type")), QStringLiteral("Integer"));
    }
    EXPECT_EQ(names, kNames);
}

TEST_F(GripperCounterTest, CountsAddUpAcrossRuns)
{
    // The second run has to load what the first one saved: 3 + 3 gives 6, 1 + 1 gives 2 and -1 - 1
    // gives -2. The file object goes first at the end of each run, so it saves the counts just
    // changed.
    for (int run = 0; run < 2; ++run) {
        T_GripperOp_Counter counters; // a new process starts from zero
        T_Grevon_Counter file(dir.path(), counters);
        EXPECT_TRUE(file.LastError().isEmpty()) << file.LastError();
        counters.GripperOp_REF += 3;
        counters.GripperOp_ELSE += 1;
        counters.GripperOp_ERROR -= 1; // negative values are kept as they are
    }
    const auto counts = FileCounts(Root(FilePath()));
    EXPECT_EQ(counts.at(QStringLiteral("GripperOp_REF")), 6);
    EXPECT_EQ(counts.at(QStringLiteral("GripperOp_ELSE")), 2);
    EXPECT_EQ(counts.at(QStringLiteral("GripperOp_ERROR")), -2);
    // A count that was not touched is written as 0; -1 here would mean that its element is
    // missing.
    EXPECT_EQ(counts.at(QStringLiteral("GripperOp_GET")), 0);
}

TEST_F(GripperCounterTest, CompleteFileLoadsInAnyOrder)
{
    WriteText(FilePath(), CounterFile());
    T_GripperOp_Counter counters;
    T_Grevon_Counter file(dir.path(), counters);
    EXPECT_TRUE(file.LastError().isEmpty()) << file.LastError();
    // First, middle and last name, at positions 0, 11 and 18, stand for the whole list.
    EXPECT_EQ(counters.GripperOp_ERROR, 100);
    EXPECT_EQ(counters.GripperOp_SLOT_PUSH, 111);
    EXPECT_EQ(counters.GripperOp_ELSE, 118);
}

TEST_F(GripperCounterTest, PartlyReadableFileKeepsEveryReadableCountAndACopy)
{
    // Both faults hit the same count. The second one puts the letter l in place of the last digit
    // of 111.
    const struct {
        const char* what;
        QString text;
    } faults[] = {
        {"missing", CounterFile(QStringLiteral("GripperOp_SLOT_PUSH"))},
        {"unreadable", CounterFile().replace(QStringLiteral(">111<"), QStringLiteral(">11l<"))},
    };
    for (const auto& f : faults) {
        SCOPED_TRACE(f.what);
        // Each round starts with an empty folder, otherwise the copy kept in the first round would
        // be counted in the second.
        for (const QString& name : Files())
            QFile::remove(Path(name));
        WriteText(FilePath(), f.text);
        {
            T_GripperOp_Counter counters;
            T_Grevon_Counter file(dir.path(), counters);
            EXPECT_TRUE(file.LastError().contains(QStringLiteral("GripperOp_SLOT_PUSH"))) << file.LastError();
            // Loading again fails in the same way and must not add a second copy, since exactly
            // one is expected below.
            EXPECT_FALSE(file.LoadFromXML(file.FileName()));
            EXPECT_EQ(counters.GripperOp_SLOT_CHECK, 110);
            // The count that cannot be read keeps the value it had, here the zero of a new record.
            EXPECT_EQ(counters.GripperOp_SLOT_PUSH, 0);
            EXPECT_EQ(counters.GripperOp_CALIBRATE, 112); // read although after the fault
            // Makes the saved value 113 instead of 112, which proves that the save takes the
            // record and not the loaded file.
            counters.GripperOp_CALIBRATE += 1;
        }
        // The stop's save wrote every readable count, not zeros.
        const auto counts = FileCounts(Root(FilePath()));
        for (int i = 0; i < kNames.size(); ++i) {
            const int expected = kNames[i] == QLatin1String("GripperOp_SLOT_PUSH") ? 0
                                 : kNames[i] == QLatin1String("GripperOp_CALIBRATE") ? 113
                                                                                   : 100 + i;
            EXPECT_EQ(counts.at(kNames[i]), expected) << kNames[i].toStdString();
        }
        // The file as it was is kept beside it.
        const QStringList copies = Files().filter(QStringLiteral("GripperCounter_unreadable_"));
        // Stops the test when there is no copy, because the next line takes the first entry.
        ASSERT_EQ(copies.size(), 1);
        EXPECT_EQ(ReadText(Path(copies[0])), f.text);
    }
}

TEST_F(GripperCounterTest, FileThatIsNoCounterFileIsReported)
{
    WriteText(FilePath(), QStringLiteral("<Document/>"));
    T_GripperOp_Counter counters;
    // A value that no file contains: it survives only if the failed load leaves the record alone.
    counters.GripperOp_REF = 5;
    T_Grevon_Counter file(dir.path(), counters);
    EXPECT_FALSE(file.LastError().isEmpty());
    EXPECT_EQ(counters.GripperOp_REF, 5);
}

} // namespace gripper_counter_test
