/*
 * Checks that measurement records survive the trip from memory to an XML file and back, and what
 * remains in the database or on disk when either direction fails. Sample derives a record from a
 * number, TXMLDatabase saves a series of them, and several tests spoil the saved text before
 * loading it again. Failed loads come in two kinds. A file that is missing, malformed or has the
 * wrong root leaves the database as it was, while a fault inside a record replaces the contents
 * and keeps the records that could be read. One test needs no file and pins the byte layout of a
 * record.
 */
#include "FileTestSupport.h"

#include "gripper/files/ValueTexts.h"
#include "gripper/files/XMLDatabase.h"

#include "tests/support/DisquePlein.h"
#include "tests/support/QtPrinters.h"

#include <cstring>

namespace xml_database_test {

using namespace gripper;

namespace {

// The low five bits of n become the five axis flags, so Sample(31) sets them all. An odd n gives
// State -32768, an even one gives n itself, so StateActive is false only for n = 0. Tests compare
// against these values.
T_MeasData Sample(int n)
{
    T_MeasData m;
    m.ID = 77; // ignored on insertion
    // Days, so each step of n adds 86.4 seconds. 45000.25 is 06:00 on 15 March 2023, the text
    // expected for record 0 after a save.
    m.Timestamp = 45000.25 + n / 1000.0;
    m.State = n % 2 ? -32768 : n;
    m.Operation = n % 32;
    m.StateActive = m.State != 0;
    m.FB_Active = n & 1;
    m.F1_Active = n & 2;
    m.F2_Active = n & 4;
    m.B1_Active = n & 8;
    m.B2_Active = n & 16;
    m.Position_FB = 1.0 / 3.0 + n;
    m.Current_FB = -1e-7 * n;
    m.Position_F1 = 1e20;
    // Widening 1.2f gives 1.2000000476837158, which has more digits than the text keeps and comes
    // back as 1.20000004768372.
    m.Current_F1 = static_cast<double>(1.2f);
    m.Position_F2 = -12.75;
    m.Current_F2 = 0;
    m.Position_B1 = 123456789.123456789;
    m.Current_B1 = 0.5;
    m.Position_B2 = -0.0000123;
    m.Current_B2 = n;
    return m;
}

// The value a float comes back as from its 15-digit text.
double Through15Digits(double v)
{
    return *ReadFloat(GeneralFloatText(v));
}

} // namespace

class XMLDatabaseTest : public XmlFileTest {
protected:
    QString FilePath() const { return Path(QStringLiteral("Messung.xml")); }

    // Saves three samples and returns the file text, for a test to spoil.
    QString ThreeRecordFile()
    {
        TXMLDatabase db;
        // Record i holds Sample(i + 1), so the States in the file are -32768, 2 and -32768.
        for (int i = 0; i < 3; ++i)
            db.AddMeasurement(Sample(i + 1));
        // An ASSERT cannot be used here, because it returns without a value and this function
        // returns a QString.
        EXPECT_TRUE(db.SaveToXML(FilePath()));
        return ReadText(FilePath());
    }

    // A database holding other records, so that leftovers would show.
    static void FillWithOthers(TXMLDatabase& db)
    {
        for (int i = 0; i < 5; ++i)
            db.AddMeasurement(Sample(40 + i));
    }
};

TEST(MeasData, RecordLayoutIsTheMailboxSlot)
{
    // 31 has all five axis bits set and is odd, so State is -32768 and StateActive is true as
    // well.
    const T_MeasData m = Sample(31);
    const T_MeasData::Bytes b = m.Encode();
    std::int32_t id;
    std::memcpy(&id, b.data(), 4);
    double ts, currentB2;
    // The double starts at byte 4, off its natural alignment, so it is copied out rather than read
    // through a cast pointer.
    std::memcpy(&ts, b.data() + 4, 8);
    std::memcpy(&currentB2, b.data() + 100, 8);
    EXPECT_EQ(id, 77);
    EXPECT_EQ(ts, m.Timestamp);
    EXPECT_EQ(currentB2, 31.0);
    for (int i = 20; i < 26; ++i)
        EXPECT_EQ(b[i], 1) << i; // State and all five axes active
    EXPECT_EQ(b[26], 0);
    EXPECT_EQ(b[27], 0);
    EXPECT_EQ(T_MeasData::Decode(b), m);
}

TEST_F(XMLDatabaseTest, RecordsTakeTheirPositionAsIdAndTheArrayGrowsByWholeSteps)
{
    TXMLDatabase db;
    // Items() is the allocated array, not only the records in use: it has 1024 entries while
    // Count() is still 0.
    EXPECT_EQ(db.Items().size(), 1024u);
    // One record more than the first step holds, which forces a single growth to 2048.
    for (int i = 0; i < 1025; ++i)
        ASSERT_TRUE(db.AddMeasurement(Sample(i)));
    EXPECT_EQ(db.Count(), 1025);
    EXPECT_EQ(db.Items().size(), 2048u);
    // Sample sets ID 77 on each record, so this also shows that insertion overwrites it.
    for (int i = 0; i < 1025; ++i)
        ASSERT_EQ(db.Items()[i].ID, i);
    EXPECT_TRUE(db.Reset());
    EXPECT_EQ(db.Count(), 0);
    EXPECT_EQ(db.Items().size(), 1024u);
}

TEST_F(XMLDatabaseTest, SavedRecordsLoadBackWithIdsInOrder)
{
    TXMLDatabase db;
    for (int i = 0; i < 40; ++i)
        db.AddMeasurement(Sample(i));
    ASSERT_TRUE(db.SaveToXML(FilePath()));

    int expectedId = 0;
    const QDomElement root = Root(FilePath());
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement(), ++expectedId) {
        ASSERT_EQ(e.tagName(), QStringLiteral("Messung"));
        EXPECT_EQ(e.attribute(QStringLiteral("ID")), QString::number(expectedId));
    }
    EXPECT_EQ(expectedId, 40);
    const QDomElement first = root.firstChildElement();
    EXPECT_EQ(first.firstChildElement(QStringLiteral("Timestamp")).text(), QStringLiteral("15/03/23 06:00:00.000"));
    EXPECT_EQ(first.firstChildElement(QStringLiteral("Active_State")).firstChildElement().text(), QStringLiteral("0"));

    TXMLDatabase back;
    FillWithOthers(back);
    ASSERT_TRUE(back.LoadFromXML(FilePath())) << back.LastError();
    ASSERT_EQ(back.Count(), 40);
    for (int i = 0; i < 40; ++i) {
        T_MeasData expected = db.Items()[i];
        // The file holds decimal text, so the ten doubles are expected as they read back from it,
        // not bit for bit as they were saved.
        for (double* v : {&expected.Position_FB, &expected.Current_FB, &expected.Position_F1, &expected.Current_F1,
                          &expected.Position_F2, &expected.Current_F2, &expected.Position_B1, &expected.Current_B1,
                          &expected.Position_B2, &expected.Current_B2})
            *v = Through15Digits(*v);
        const T_MeasData& got = back.Items()[i];
        // The saved time has whole milliseconds, so it may be off by half of one, written here in
        // days.
        EXPECT_NEAR(got.Timestamp, expected.Timestamp, 0.5 / 86400000.0) << i;
        // The time has passed its own tolerance check; copying it lets the exact comparison below
        // cover the remaining fields.
        expected.Timestamp = got.Timestamp;
        EXPECT_EQ(got, expected) << i;
    }
}

TEST_F(XMLDatabaseTest, EmptyDatabaseSavesOnlyTheDocument)
{
    TXMLDatabase db;
    ASSERT_TRUE(db.SaveToXML(FilePath()));
    const QDomElement root = Root(FilePath());
    EXPECT_EQ(root.tagName(), QStringLiteral("Document"));
    EXPECT_FALSE(root.hasChildNodes());

    TXMLDatabase back;
    FillWithOthers(back);
    EXPECT_TRUE(back.LoadFromXML(FilePath()));
    EXPECT_EQ(back.Count(), 0);
}

// A save that a full disk stops part way leaves the file saved before whole.
TEST_F(XMLDatabaseTest, ASaveStoppedByAFullDiskLeavesTheEarlierFile)
{
    // The small file system has to be mounted, which needs rights the test run may lack, hence the
    // skip.
    DisquePlein disque(Path(QStringLiteral("disque")), 1024 * 1024);
    if (!disque.Monte())
        GTEST_SKIP() << "no right to mount a small file system here";
    const QString file = Path(QStringLiteral("disque/Messung.xml"));
    TXMLDatabase db;
    FillWithOthers(db);
    ASSERT_TRUE(db.SaveToXML(file));
    const QString before = ReadText(file);
    // A few blocks long: more than the one block of room left.
    for (int i = 0; i < 5; ++i)
        db.AddMeasurement(Sample(i));
    // Filled only after the first save, which needs the room to succeed.
    ASSERT_TRUE(disque.Remplit(4096));
    EXPECT_FALSE(db.SaveToXML(file));
    EXPECT_EQ(ReadText(file), before);
}

TEST_F(XMLDatabaseTest, RecordOutOfPlaceIsLeftEmptyButKeepsItsPlace)
{
    WriteText(FilePath(), ThreeRecordFile().replace(QStringLiteral("ID=\"1\""), QStringLiteral("ID=\"5\"")));
    TXMLDatabase db;
    FillWithOthers(db);
    EXPECT_FALSE(db.LoadFromXML(FilePath()));
    EXPECT_TRUE(db.LastError().contains(QStringLiteral("ID 5"))) << db.LastError();
    ASSERT_EQ(db.Count(), 3);
    // Place 1 held Sample(41) before the load, so equality with a blank record also proves that
    // nothing old shows through.
    T_MeasData empty;
    empty.ID = 1;
    EXPECT_EQ(db.Items()[1], empty);
    EXPECT_EQ(db.Items()[2].State, Sample(3).State);
}

TEST_F(XMLDatabaseTest, CommentsArePassedOverAndOtherElementsReported)
{
    const QString file = ThreeRecordFile();
    const struct {
        const char* what;
        const char* insert;
        bool ok;
    } cases[] = {
        {"comment", "<!-- started by hand -->", true},
        {"other element", "<Note type=\"String\">x</Note>", false},
    };
    for (const auto& c : cases) {
        QString text = file;
        // Goes in ahead of record 0. If the insertion took a place, the records would shift and
        // their IDs would no longer match.
        text.insert(text.indexOf(QStringLiteral("<Messung")), QString::fromLatin1(c.insert));
        WriteText(FilePath(), text);
        TXMLDatabase db;
        EXPECT_EQ(db.LoadFromXML(FilePath()), c.ok) << c.what;
        EXPECT_EQ(db.Count(), 3) << c.what;
        EXPECT_EQ(db.Items()[0].State, Sample(1).State) << c.what;
    }
}

TEST_F(XMLDatabaseTest, MissingValueIsReportedAndTheFollowingRecordsStillRead)
{
    QString text = ThreeRecordFile();
    const qsizetype from = text.indexOf(QStringLiteral("<Current_B2"));
    // 13 is the length of the closing tag, so the whole element goes. The first match lies in
    // record 0.
    text.remove(from, text.indexOf(QStringLiteral("</Current_B2>")) + 13 - from);
    WriteText(FilePath(), text);

    TXMLDatabase db;
    EXPECT_FALSE(db.LoadFromXML(FilePath()));
    EXPECT_TRUE(db.LastError().contains(QStringLiteral("Messung 0"))) << db.LastError();
    EXPECT_TRUE(db.LastError().contains(QStringLiteral("Current_B2"))) << db.LastError();
    ASSERT_EQ(db.Count(), 3);
    // Sample(1) had 1 here; the missing value reads as 0 and its neighbour Current_B1 is
    // untouched.
    EXPECT_EQ(db.Items()[0].Current_B2, 0);
    EXPECT_EQ(db.Items()[0].Current_B1, 0.5);
    EXPECT_EQ(db.Items()[2].Current_B2, 3);
}

TEST_F(XMLDatabaseTest, RecordWithoutIdEndsTheLoad)
{
    WriteText(FilePath(), ThreeRecordFile().replace(QStringLiteral("ID=\"1\""), QStringLiteral("ID=\"one\"")));
    TXMLDatabase db;
    FillWithOthers(db);
    EXPECT_FALSE(db.LoadFromXML(FilePath()));
    // Unlike a number that is merely out of place, an ID that is no number stops the reading:
    // record 0 stays, record 2 is not reached, and the five earlier records are gone.
    EXPECT_EQ(db.Count(), 1);
    EXPECT_EQ(db.Items()[0].State, Sample(1).State);
}

TEST_F(XMLDatabaseTest, FileThatCannotBeReadLeavesTheDatabase)
{
    WriteText(Path(QStringLiteral("cut.xml")), ThreeRecordFile().left(300));
    WriteText(Path(QStringLiteral("other.xml")), QStringLiteral("<Messungen/>"));
    // Nesting this deep would exhaust the stack of a recursive reader.
    WriteText(Path(QStringLiteral("deep.xml")), QStringLiteral("<Document>") + QStringLiteral("<a>").repeated(200000) +
                                                    QStringLiteral("</a>").repeated(200000) + QStringLiteral("</Document>"));
    // In order: text cut off part way, a wrong root element, excessive nesting, and a file that
    // was not written at all.
    for (const QString& name : {QStringLiteral("cut.xml"), QStringLiteral("other.xml"), QStringLiteral("deep.xml"),
                                QStringLiteral("none.xml")}) {
        TXMLDatabase db;
        FillWithOthers(db);
        EXPECT_FALSE(db.LoadFromXML(Path(name))) << name.toStdString();
        EXPECT_FALSE(db.LastError().isEmpty());
        EXPECT_EQ(db.Count(), 5);
    }
}

TEST_F(XMLDatabaseTest, TimeStampThatIsNoDateFailsTheSaveAndWritesNothing)
{
    TXMLDatabase db;
    T_MeasData m = Sample(1);
    m.Timestamp = 1e300;
    db.AddMeasurement(m);
    EXPECT_FALSE(db.SaveToXML(FilePath()));
    EXPECT_FALSE(QFile::exists(FilePath()));
}

} // namespace xml_database_test
