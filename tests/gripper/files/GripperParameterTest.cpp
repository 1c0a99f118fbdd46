/*
 * Checks how T_Grevon_GripperPar moves gripper parameters between an XML file and a shared record.
 * The constructor loads the file at once, or creates it with zeros when it is missing, so a test
 * prepares file and record before it makes the object. A file with one bad element still delivers
 * the others, while one that is not well-formed changes nothing. Half_Finger_LB_Dist is not in the
 * file: it is derived after a complete load.
 */
#include "FileTestSupport.h"

#include "gripper/files/GripperParameter.h"

#include "tests/support/QtPrinters.h"

namespace gripper_parameter_test {

using namespace gripper;

namespace {

// A complete file as another program might write it: elements in another order, a group
// of another name, a comma as decimal separator in some values.
const char* const kFile = R"(<?xml version="1.0"?>
<Document xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns="http://www.w3.org/2001/XMLSchema-instance">
  <!-- calibrated 2023 -->
  <Parameters type="String">other
    <IDENTIFY_Offset_Height type="Float">0.50</IDENTIFY_Offset_Height>
    <IDENTIFY_Offset_Length type="Float">-1.25</IDENTIFY_Offset_Length>
    <Finger_Length type="Float">120,00</Finger_Length>
    <CB_LightBarrier_Dist type="Float">20.00</CB_LightBarrier_Dist>
    <G type="Integer">7</G>
    <B type="Integer">-3</B>
    <Clamp_Dist type="Float">1.00</Clamp_Dist>
    <HeadRoll_Dist type="Float">2.00</HeadRoll_Dist>
    <C1_HomePos type="Float">150.25</C1_HomePos>
    <C2_HomePos type="Float">151,75</C2_HomePos>
    <C12_HomeOffset type="Float">3.00</C12_HomeOffset>
    <CHECK_Prepare type="Float">4.00</CHECK_Prepare>
    <CHECK_OpenVform type="Float">5.00</CHECK_OpenVform>
    <CHECK_Test type="Float">6.00</CHECK_Test>
    <PUSH_Prepare type="Float">7.00</PUSH_Prepare>
    <PUSH_OpenVform type="Float">8.00</PUSH_OpenVform>
    <PUSH_Test type="Float">9.00</PUSH_Test>
    <IDENTIFY_Offset_Width type="Float">0.75</IDENTIFY_Offset_Width>
  </Parameters>
</Document>
)";

// The record that kFile must produce, with values such as 120,00 and 151,75 read as 120 and
// 151.75. The fractions are multiples of a quarter and exact in binary, so comparing with equality
// is sound.
T_Gripper_Parameter FileValues()
{
    T_Gripper_Parameter p;
    p.G = 7;
    p.B = -3;
    p.Clamp_Dist = 1;
    p.HeadRoll_Dist = 2;
    p.Finger_Length = 120;
    p.C1_HomePos = 150.25;
    p.C2_HomePos = 151.75;
    p.C12_HomeOffset = 3;
    p.CB_LightBarrier_Dist = 20;
    p.CHECK_Prepare = 4;
    p.CHECK_OpenVform = 5;
    p.CHECK_Test = 6;
    p.PUSH_Prepare = 7;
    p.PUSH_OpenVform = 8;
    p.PUSH_Test = 9;
    p.IDENTIFY_Offset_Width = 0.75;
    p.IDENTIFY_Offset_Height = 0.5;
    p.IDENTIFY_Offset_Length = -1.25;
    // Not an element of the file. It fits half the difference of Finger_Length and
    // CB_LightBarrier_Dist: (120 - 20) / 2 = 50.
    p.Half_Finger_LB_Dist = 50;
    return p;
}

} // namespace

class GripperParameterTest : public XmlFileTest {
protected:
    QString FilePath() const { return Path(QStringLiteral("GripperParameter.XML")); }
    // Each test gets a fresh fixture and so a record with default values. As a member it outlives
    // the parameter objects that the tests create.
    T_SharedRecord<T_Gripper_Parameter> values;
};

TEST_F(GripperParameterTest, MissingFileIsCreatedWithZeros)
{
    T_Grevon_GripperPar par(dir.path(), values);
    EXPECT_EQ(par.FileName(), FilePath());
    EXPECT_TRUE(par.LastError().isEmpty()) << par.LastError();
    EXPECT_EQ(values.Get(), T_Gripper_Parameter{});

    const QDomElement root = Root(FilePath());
    ASSERT_EQ(root.tagName(), QStringLiteral("Document"));
    // Root() parses without namespace processing, which is why the declarations can be read like
    // ordinary attributes.
    EXPECT_EQ(root.attribute(QStringLiteral("xmlns:xsd")), QStringLiteral("http://www.w3.org/2001/XMLSchema"));
    EXPECT_EQ(root.attribute(QStringLiteral("xmlns")), QStringLiteral("http://www.w3.org/2001/XMLSchema-instance"));
    const QDomElement group = root.firstChildElement();
    EXPECT_EQ(group.tagName(), QStringLiteral("Gripper_Parameter"));
    EXPECT_EQ(group.attribute(QStringLiteral("type")), QStringLiteral("String"));
    EXPECT_EQ(group.firstChild().nodeValue().trimmed(), QStringLiteral("Grevon Null Series"));

    QStringList names;
    for (QDomElement e = group.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        names << e.tagName();
        // G and B are whole numbers and are written as 0; the other elements are floats and get
        // two decimals even for zero.
        const bool integer = e.tagName() == QLatin1String("G") || e.tagName() == QLatin1String("B");
        EXPECT_EQ(e.attribute(QStringLiteral("type")), integer ? QStringLiteral("Integer") : QStringLiteral("Float"));
        EXPECT_EQ(e.text(), integer ? QStringLiteral("0") : QStringLiteral("0.00"));
    }
    // The record has 19 values, but the derived distance is not written.
    EXPECT_EQ(names.size(), 18);
    // Length is written before Height.
    EXPECT_EQ(names.mid(15), (QStringList{QStringLiteral("IDENTIFY_Offset_Width"), QStringLiteral("IDENTIFY_Offset_Length"),
                                          QStringLiteral("IDENTIFY_Offset_Height")}));
}

TEST_F(GripperParameterTest, CompleteFileLoadsInAnyOrderAndSetsTheDerivedDistance)
{
    WriteText(FilePath(), QString::fromUtf8(kFile));
    T_Grevon_GripperPar par(dir.path(), values);
    EXPECT_TRUE(par.LastError().isEmpty()) << par.LastError();
    // Elements are found by name in a group called Parameters, although the class itself writes
    // Gripper_Parameter. Neither the group's name nor the order may matter to the load.
    EXPECT_EQ(values.Get(), FileValues());
    EXPECT_EQ(ReadText(FilePath()), QString::fromUtf8(kFile)); // loaded, not rewritten
}

TEST_F(GripperParameterTest, IncompleteFileLoadsTheRestAndKeepsTheDerivedDistance)
{
    // The same element is once removed and once turned into text with two points, which is no
    // number. Both must have the same effect.
    const struct {
        const char* from;
        const char* to;
    } faults[] = {
        {R"(<IDENTIFY_Offset_Length type="Float">-1.25</IDENTIFY_Offset_Length>)", ""},
        {"-1.25</IDENTIFY", "-1.2.5</IDENTIFY"},
    };
    for (const auto& f : faults) {
        WriteText(FilePath(), QString::fromUtf8(kFile).replace(QString::fromUtf8(f.from), QString::fromUtf8(f.to)));
        // 99 and 11 differ from the file's -1.25, from the derived 50 and from the default zero,
        // so a kept value cannot be mistaken for a loaded one.
        T_Gripper_Parameter before;
        before.IDENTIFY_Offset_Length = 99;
        before.Half_Finger_LB_Dist = 11;
        // Has to come before the constructor, which loads into this record. It also wipes out what
        // the previous round loaded.
        values.Set(before);
        T_Grevon_GripperPar par(dir.path(), values);
        EXPECT_TRUE(par.LastError().contains(QStringLiteral("IDENTIFY_Offset_Length"))) << par.LastError();

        T_Gripper_Parameter expected = FileValues();
        expected.IDENTIFY_Offset_Length = 99;
        // Finger_Length is loaded as 120, yet the distance stays at 11: it is not derived from a
        // load that is incomplete.
        expected.Half_Finger_LB_Dist = 11;
        EXPECT_EQ(values.Get(), expected) << f.to;
        // False means that something was missing, not that nothing was loaded.
        EXPECT_FALSE(par.LoadFromXML(par.FileName()));
    }
}

TEST_F(GripperParameterTest, BrokenFileIsReportedAndLeftAsItIs)
{
    // The end tags of the group and the document are missing. The 1 for G could be read from the
    // text, but no part of such a file is used.
    const QString broken = QStringLiteral("<Document><Gripper_Parameter><G>1</G>");
    WriteText(FilePath(), broken);
    values.Update([](T_Gripper_Parameter& v) { v.C1_HomePos = 42; });
    T_Grevon_GripperPar par(dir.path(), values);
    EXPECT_FALSE(par.LastError().isEmpty());
    EXPECT_EQ(values.Get().C1_HomePos, 42);
    // Only a missing file is created anew. One that is there but broken keeps its content, so it
    // can still be repaired by hand.
    EXPECT_EQ(ReadText(FilePath()), broken);
}

TEST_F(GripperParameterTest, ValuesAreWrittenWithTwoDecimalsAndReadBack)
{
    T_Grevon_GripperPar par(dir.path(), values);
    // The constructor has just created the file with zeros, so these values reach it only through
    // the save below.
    values.Update([](T_Gripper_Parameter& v) {
        v.C1_HomePos = 3.14159;
        v.C2_HomePos = -0.005;
        v.Finger_Length = 12.5;
        v.G = -12;
    });
    ASSERT_TRUE(par.SaveToXML(par.FileName()));

    const QDomElement group = Root(FilePath()).firstChildElement();
    EXPECT_EQ(group.firstChildElement(QStringLiteral("C1_HomePos")).text(), QStringLiteral("3.14"));
    // Half a hundredth is rounded away from zero, so -0.005 becomes -0.01 and not zero.
    EXPECT_EQ(group.firstChildElement(QStringLiteral("C2_HomePos")).text(), QStringLiteral("-0.01"));
    EXPECT_EQ(group.firstChildElement(QStringLiteral("Finger_Length")).text(), QStringLiteral("12.50"));
    EXPECT_EQ(group.firstChildElement(QStringLiteral("G")).text(), QStringLiteral("-12"));

    ASSERT_TRUE(par.LoadFromXML(par.FileName()));
    // The record now holds the rounded 3.14 instead of 3.14159: saving and loading again loses
    // digits beyond the second decimal.
    EXPECT_EQ(values.Get().C1_HomePos, 3.14);
    // Derived anew from the loaded values: (12.5 - 0) / 2 = 6.25, as CB_LightBarrier_Dist is still
    // zero.
    EXPECT_EQ(values.Get().Half_Finger_LB_Dist, 6.25);
}

TEST_F(GripperParameterTest, SaveIntoAMissingFolderFailsAndLeavesNoFile)
{
    // This object works on the existing folder and creates the one file that is listed after the
    // failed save.
    T_Grevon_GripperPar par(dir.path(), values);
    const QString missing = Path(QStringLiteral("gone/GripperParameter.XML"));
    // The save does not create the folder; it returns false and puts the reason into LastError.
    EXPECT_FALSE(par.SaveToXML(missing));
    EXPECT_FALSE(par.LastError().isEmpty());
    EXPECT_FALSE(QFile::exists(missing));
    EXPECT_EQ(Files(), QStringList{QStringLiteral("GripperParameter.XML")}); // no temporary file either

    // At start, a folder that does not exist is reported too.
    T_Grevon_GripperPar nowhere(Path(QStringLiteral("gone")), values);
    EXPECT_FALSE(nowhere.LastError().isEmpty());
}

} // namespace gripper_parameter_test
