/*
 * Checks the job list of T_Grevon_JobList: saving to XML, loading back, growth of its storage and
 * its behaviour on bad files. Numbered sample jobs can be made again at any point, so a loaded job
 * is compared with a fresh one. Bad files come from a saved three-job file that a test changes as
 * text. The tests separate two kinds of failure: a file that is not well-formed leaves the list as
 * it was, while a fault found in a job keeps just the jobs loaded before it.
 */
#include "FileTestSupport.h"

#include "gripper/files/JobList.h"

#include "tests/support/QtPrinters.h"

#include <cstring>
#include <limits>
#include <vector>

namespace job_list_test {

using namespace gripper;

namespace {

// The same number gives the same job every time. The values are chosen to be hard to carry as
// text: very small and very large floats, thirds, negative numbers and characters that XML must
// escape.
T_Job SampleJob(int n)
{
    T_Job job;
    job.Get_Force = 1.2f;
    job.Put_Force = 2.5f + n;
    job.Put_Front = -1e-7f;
    // Odd jobs take the largest float and even ones the smallest above zero, so both ends of the
    // range go through the text.
    job.Override = n % 2 ? std::numeric_limits<float>::max() : std::numeric_limits<float>::denorm_min();
    T_Gripper_Operation& op = job.Operation;
    op.OpCode = n % 21;
    op.Status = -(1000 * n + 7);
    op.FingerPos = -123.456f;
    op.FingerWidth = 0.1f * n;
    // Runs from 0 to 5. All five packs are filled regardless, so a save that drops packs beyond
    // this number fails the comparison.
    op.Pack_List.Nactive = n % 6;
    for (int p = 0; p < 5; ++p) {
        T_Pack& pack = op.Pack_List.Packs[p];
        // Pack 0 of job 1 gets 3400930000010. The last pack adds markup characters and one byte
        // beyond ASCII; with 19 characters it stays below the limit of 23, so nothing is cut.
        pack.Barcode.Assign(std::to_string(3400930000000 + 10 * n + p) + (p == 4 ? "<&>\"'\xe9" : ""));
        pack.Width = 10.5f + p;
        pack.Height = 20.25f;
        pack.Length = 1.0f / 3.0f;
        pack.Weight = 1e-30f * p;
    }
    op.Packs_OnGripper.Nactive = 1;
    // This pack's barcode stands twice in the saved file, once in each list. For job 1 it is pack
    // 1, which leaves the barcode of pack 0 unique.
    op.Packs_OnGripper.Packs[0] = op.Pack_List.Packs[n % 5];
    return job;
}

} // namespace

class JobListTest : public XmlFileTest {
protected:
    QString FilePath() const { return Path(QStringLiteral("Jobs.xml")); }

    // Saves three jobs and returns the file text, for a test to spoil.
    QString ThreeJobFile()
    {
        T_Grevon_JobList list;
        for (int i = 0; i < 3; ++i)
            list.Add(SampleJob(i));
        // An assertion that stops the test cannot be used in a function that returns a value, so a
        // failed save is only recorded here.
        EXPECT_TRUE(list.SaveToXML(FilePath()));
        return ReadText(FilePath());
    }
};

TEST(Job, RecordLayoutPutsTheSettingsAfterTheOperation)
{
    const T_Job job = SampleJob(3);
    const T_Job::Bytes b = job.Encode();
    // The encoded operation fills the first 424 bytes of the job.
    EXPECT_EQ(std::vector<std::uint8_t>(b.begin(), b.begin() + 424),
              [&] { const auto op = job.Operation.Encode(); return std::vector<std::uint8_t>(op.begin(), op.end()); }());
    float put;
    // Copied out because the byte array need not be aligned for a float. Job 3 has a Put_Force of
    // 2.5 + 3 = 5.5.
    std::memcpy(&put, b.data() + 428, 4);
    EXPECT_EQ(put, 5.5f);
    EXPECT_EQ(T_Job::Decode(b), job);
}

TEST_F(JobListTest, SavedJobsLoadBackExactly)
{
    T_Grevon_JobList list;
    // Twelve jobs cover each pack number from 0 to 5 twice and take the IDs to two digits.
    for (int i = 0; i < 12; ++i)
        list.Add(SampleJob(i));
    ASSERT_TRUE(list.SaveToXML(FilePath()));

    const QDomElement job = Root(FilePath()).firstChildElement();
    EXPECT_EQ(job.attribute(QStringLiteral("ID")), QStringLiteral("0"));
    EXPECT_EQ(job.firstChildElement().tagName(), QStringLiteral("Override"));
    // The float nearest to 1.2, widened to double and written with 15 digits. These digits are
    // what brings the same float back.
    EXPECT_EQ(job.firstChildElement(QStringLiteral("Get_Force")).text(), QStringLiteral("1.20000004768372"));
    EXPECT_EQ(job.firstChildElement(QStringLiteral("Get_Force")).attribute(QStringLiteral("type")), QStringLiteral("Real32"));
    const QDomElement packs = job.firstChildElement(QStringLiteral("Operation")).firstChildElement(QStringLiteral("Pack_OnGripper"));
    // Only one pack is active in this list, yet the fifth slot is written as well.
    EXPECT_FALSE(packs.firstChildElement(QStringLiteral("Packs_5")).isNull());

    T_Grevon_JobList back;
    // A job already in the list shows that loading replaces: the count must be 12, not 13.
    back.Add(SampleJob(99));
    ASSERT_TRUE(back.LoadFromXML(FilePath())) << back.LastError();
    ASSERT_EQ(back.Count(), 12);
    for (int i = 0; i < 12; ++i) {
        T_Job got;
        ASSERT_TRUE(back.GetJob(i, got));
        EXPECT_EQ(got, SampleJob(i)) << i;
    }
}

TEST_F(JobListTest, EmptyListSavesOnlyTheDocument)
{
    T_Grevon_JobList list;
    ASSERT_TRUE(list.SaveToXML(FilePath()));
    EXPECT_FALSE(Root(FilePath()).hasChildNodes());

    T_Grevon_JobList back;
    back.Add(SampleJob(1));
    // A document without any content is a valid empty list, so the load succeeds and removes the
    // job added before.
    EXPECT_TRUE(back.LoadFromXML(FilePath()));
    EXPECT_EQ(back.Count(), 0);
}

TEST_F(JobListTest, BarcodeOver23CharactersIsCut)
{
    const std::string code30 = "123456789012345678901234567890";
    // The replaced barcode occurs once in the file, so the change reaches only pack 0 of job 1.
    WriteText(FilePath(), ThreeJobFile().replace(QString::fromStdString(SampleJob(1).Operation.Pack_List.Packs[0].Barcode.Text()),
                                                 QString::fromStdString(code30)));
    T_Grevon_JobList list;
    ASSERT_TRUE(list.LoadFromXML(FilePath())) << list.LastError();
    T_Job job;
    ASSERT_TRUE(list.GetJob(1, job));
    // Text that is too long is shortened to its first 23 characters; the load still succeeds.
    EXPECT_EQ(job.Operation.Pack_List.Packs[0].Barcode.Text(), code30.substr(0, 23));
}

TEST_F(JobListTest, ListGrowsPast1024)
{
    T_Grevon_JobList list;
    for (int i = 0; i < 1030; ++i)
        list.Add(SampleJob(i));
    EXPECT_EQ(list.Count(), 1030);
    // Jobs() gives the whole storage and Count() the part in use. The storage doubles from 1024 to
    // 2048 when the 1025th job is added.
    EXPECT_EQ(list.Jobs().size(), 2048u);
    T_Job job;
    EXPECT_TRUE(list.GetJob(1029, job));
    EXPECT_EQ(job, SampleJob(1029));
    const T_Job untouched = SampleJob(5);
    job = untouched;
    // 1030 lies inside the storage but is one past the last job, so the limit has to be the count
    // and not the size.
    for (const int index : {1030, -1})
        EXPECT_FALSE(list.GetJob(index, job)) << index;
    // A refused index leaves the caller's job unchanged.
    EXPECT_EQ(job, untouched);

    ASSERT_TRUE(list.SaveToXML(FilePath()));
    T_Grevon_JobList back;
    ASSERT_TRUE(back.LoadFromXML(FilePath()));
    EXPECT_EQ(back.Count(), 1030);
    EXPECT_EQ(back.Jobs().size(), 2048u);
    ASSERT_TRUE(back.GetJob(1029, job));
    EXPECT_EQ(job, SampleJob(1029));

    EXPECT_TRUE(back.Clear());
    EXPECT_EQ(back.Count(), 0);
    // Clearing also brings the storage back to its starting size.
    EXPECT_EQ(back.Jobs().size(), 1024u);
}

TEST_F(JobListTest, MalformedJobEndsTheLoadAfterTheJobsBeforeIt)
{
    const QString file = ThreeJobFile();
    // Spoils the second job only.
    const auto spoilJob1 = [&](const QString& from, const QString& to) {
        // The part cut out runs from the second job's start tag up to, but not including, its end
        // tag, so equal text in the other jobs stays as it is.
        const qsizetype start = file.indexOf(QStringLiteral("<Job ID=\"1\""));
        const qsizetype end = file.indexOf(QStringLiteral("</Job>"), start);
        QString job = file.mid(start, end - start);
        // A null string asks for removal. Only the first element of that name goes, so a single
        // Weight is missing and not ten.
        if (to.isNull()) { // remove the element named by from
            const qsizetype a = job.indexOf(QStringLiteral("<") + from);
            // Adds the length of the end tag to its position: for Weight that is 6 + 3 characters,
            // the 3 being the two brackets and the slash.
            job.remove(a, job.indexOf(QStringLiteral("</") + from + QStringLiteral(">")) + from.size() + 3 - a);
        } else {
            job.replace(from, to);
        }
        // Works on a copy, so every case starts from the same unspoilt file.
        return QString(file).replace(start, end - start, job);
    };
    // The texts to replace fit job 1, whose op code and pack numbers are all 1. With another
    // sample job they might not be found, and the case would test a good file.
    const struct {
        const char* what;
        QString text;
        const char* error;
    } cases[] = {
        {"Pack_OnGripper missing", spoilJob1(QStringLiteral("Pack_OnGripper"), QString()), "Pack_OnGripper"},
        {"Weight missing", spoilJob1(QStringLiteral("Weight"), QString()), "Weight"},
        {"pack count 7", spoilJob1(QStringLiteral("<Nactive type=\"Integer\">1<"), QStringLiteral("<Nactive type=\"Integer\">7<")), "Nactive"},
        {"op code not a number", spoilJob1(QStringLiteral("<Op_Code type=\"Integer\">1<"), QStringLiteral("<Op_Code type=\"Integer\">x<")), "Op_Code"},
        {"ID out of place", spoilJob1(QStringLiteral("ID=\"1\""), QStringLiteral("ID=\"5\"")), "ID"},
        {"no ID", spoilJob1(QStringLiteral("ID=\"1\""), QStringLiteral("Nr=\"1\"")), "ID"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteText(FilePath(), c.text);
        T_Grevon_JobList list;
        // Three old jobs, so a list that was not emptied before the load would show in the count
        // or in job 0.
        list.Add(SampleJob(40));
        list.Add(SampleJob(41));
        list.Add(SampleJob(42));
        EXPECT_FALSE(list.LoadFromXML(FilePath()));
        EXPECT_TRUE(list.LastError().contains(QString::fromLatin1(c.error))) << list.LastError();
        // Job 2 is faultless but comes after the fault, so it is not read. What is left is job 0
        // alone.
        EXPECT_EQ(list.Count(), 1);
        T_Job job;
        ASSERT_TRUE(list.GetJob(0, job));
        EXPECT_EQ(job, SampleJob(0));
        EXPECT_FALSE(list.GetJob(1, job));
    }
}

TEST_F(JobListTest, CommentBeforeTheFirstJobDoesNotShiftTheIds)
{
    QString text = ThreeJobFile();
    // The comment becomes the first child node of the document. IDs must be checked against the
    // count of jobs, not of nodes, or job 0 would seem to be in second place.
    text.insert(text.indexOf(QStringLiteral("<Job")), QStringLiteral("<!-- endurance run -->"));
    WriteText(FilePath(), text);
    T_Grevon_JobList list;
    EXPECT_TRUE(list.LoadFromXML(FilePath())) << list.LastError();
    EXPECT_EQ(list.Count(), 3);
}

TEST_F(JobListTest, FileOfAnotherKindReadsNoJob)
{
    WriteText(FilePath(), QStringLiteral("<Document><GripperOp_Counter>Hello world</GripperOp_Counter></Document>"));
    T_Grevon_JobList list;
    list.Add(SampleJob(1));
    // Unlike an empty document, one with other content and no job is an error, and the list is
    // emptied all the same.
    EXPECT_FALSE(list.LoadFromXML(FilePath()));
    EXPECT_EQ(list.Count(), 0);

    WriteText(FilePath(), QStringLiteral("<Document><Job ID=\"0\">"));
    // The list is empty after the first part and needs a job again to show that the next load
    // leaves it alone.
    list.Add(SampleJob(1));
    EXPECT_FALSE(list.LoadFromXML(FilePath()));
    EXPECT_EQ(list.Count(), 1); // not well-formed: the list stays
}

TEST_F(JobListTest, BarcodeWithAControlCodeIsNotSavedAsAnotherCode)
{
    const QString before = ThreeJobFile();
    T_Grevon_JobList list;
    T_Job job = SampleJob(1);
    // The literal is split because the hexadecimal escape would otherwise take in the digits 17.
    // XML 1.0 has no way to write this control code. At 19 characters the barcode is not cut
    // either, so the code does reach the save.
    job.Operation.Pack_List.Packs[0].Barcode = "0103400930000001\x1d" "17";
    list.Add(job);
    EXPECT_FALSE(list.SaveToXML(FilePath()));
    EXPECT_FALSE(list.LastError().isEmpty());
    // The new list has one job and the file three, so even a successful write of another text
    // would be noticed.
    EXPECT_EQ(ReadText(FilePath()), before); // the old file stays whole
}

} // namespace job_list_test
