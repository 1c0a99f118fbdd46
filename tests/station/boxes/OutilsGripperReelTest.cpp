// The gripper tab's tools against the real gripper program (in the test process, over the
// simulated drives and their pack world).

#include "station/boxes/OutilsGripper.h"

#include "gripperlink/GripperLink.h"
#include "station/motion/Robot.h"
#include "tests/support/GripperProgram.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace {

class OutilsGripperReelTest : public ::testing::Test {
protected:
    OutilsGripperReelTest()
    {
        st().Traduction().InitMessages();
        EXPECT_TRUE(st().Params().LectureParametres().ok());
    }
    void SetUp() override { ASSERT_TRUE(programme.Start()); }
    void TearDown() override
    {
        gripperlink::Close_GripperLink();
        programme.Stop();
    }
    Station& st() { return *ts.station; }
    QString zone() const { return ts.op.zone; }
    void Voit(const QString& texte)
    {
        EXPECT_TRUE(zone().contains(texte)) << texte.toStdString() << "\n" << zone().toStdString();
    }
    // The last "rep=" line of the message zone.
    QString DerniereReponse() const
    {
        const qsizetype i = zone().lastIndexOf(QStringLiteral("rep="));
        return i < 0 ? QString() : zone().mid(i, zone().indexOf(QLatin1Char('\r'), i) - i);
    }
    void Test(int index, const QStringList& saisies = {}, const QList<MsgAnswer>& boites = {})
    {
        for (const QString& s : saisies)
            ts.op.inputAnswers.enqueue(s);
        for (MsgAnswer a : boites)
            ts.op.boxAnswers.enqueue(a);
        outils.Bt_TestFunctionGripper_Click(index);
    }

    GripperProgram programme;
    TestStation ts{1, TestStation::Temps::Reel};
    Robot robot{st()};
    OutilsGripper outils{robot};
};

} // namespace

TEST_F(OutilsGripperReelTest, StatusLinesAndAPutaOfTheZeroBoxWithItsProposedOpening)
{
    Test(5); // REF
    EXPECT_EQ(DerniereReponse(), QStringLiteral("rep=True  status= 0"));
    ASSERT_TRUE(programme.WaitUntilIdle());
    outils.Bt_LireStatusGrevon_Click();
    Voit(QStringLiteral(" lecture status Grevon... Ok"));
    Voit(QStringLiteral("  REF OK= 1"));
    Voit(QStringLiteral(" lecture version grevon... Ver 1.367"));
    Voit(QStringLiteral(" lecture status Module gripper... Ok"));
    Voit(QStringLiteral(" module F1  Pos="));

    // "0": no sizes, the proposed opening 150 (the widest box, 0, plus 4 fits it).
    Test(1, {QStringLiteral("0"), QStringLiteral("150")}, {MsgAnswer::No});
    EXPECT_FALSE(zone().contains(QStringLiteral("-3004"))) << zone().toStdString();
    EXPECT_TRUE(DerniereReponse().startsWith(QStringLiteral("rep="))) << zone().toStdString();
}

TEST_F(OutilsGripperReelTest, AGripperInErrorRefusesTheTestsUntilResetThenReference)
{
    Test(5);
    ASSERT_TRUE(programme.WaitUntilIdle());
    // The old PUTA code has no operation in the gripper program: it falls into ERROR.
    st().Options().SetValue(QStringLiteral("Chk_UsePUTA3"), true);
    Test(1, {QString(), QStringLiteral("73")}, {MsgAnswer::No});
    ASSERT_TRUE(programme.WaitForState(gripper::GripperOp::ERROR));
    st().Options().SetValue(QStringLiteral("Chk_UsePUTA3"), false);

    Test(6); // NOP
    EXPECT_EQ(DerniereReponse(), QStringLiteral("rep=False  status= -32033"));
    Test(8); // Reset
    EXPECT_EQ(DerniereReponse(), QStringLiteral("rep=True  status= 0"));
    Test(5); // REF
    EXPECT_EQ(DerniereReponse(), QStringLiteral("rep=True  status= 0"));
    ASSERT_TRUE(programme.WaitUntilIdle());
    Test(6);
    EXPECT_EQ(DerniereReponse(), QStringLiteral("rep=True  status= 0"));
}
