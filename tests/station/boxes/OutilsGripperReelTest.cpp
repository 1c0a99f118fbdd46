// The gripper tab's tools against the real gripper program (in the test process, over the
// simulated drives and their pack world).

#include "station/boxes/OutilsGripper.h"

#include "gripperlink/GripperLink.h"
#include "station/motion/Robot.h"
#include "tests/support/GripperProgram.h"
#include "tests/support/ObjetsPrefixe.h"
#include "tests/support/RestesProgrammes.h"
#include "tests/support/StationGripperReel.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <functional>

namespace outils_gripper_reel_test {

namespace {

class OutilsGripperReelTest : public StationGripperReel {
protected:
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

// The built gripper program, launched and updated as the technician does it.
TEST(OutilsGripperProgrammeConstruit, ASecondLaunchEndsByItselfAndTheUpdateClosesTheProgram)
{
    GripperProgramEnvironment env;
    ASSERT_TRUE(env.Valid());
    ASSERT_TRUE(env.WriteParameters({}));
    // The copies the station launches are not its children: a failure half-way must not
    // leave them running.
    RestesProgrammes restes(QString::fromStdString(env.Prefix()));
    TestStation ts{1, TestStation::Temps::Reel};
    Station& st = *ts.station;
    st.Traduction().InitMessages();
    ASSERT_TRUE(st.Params().LectureParametres().ok());
    Robot robot(st);
    OutilsGripper outils(robot);

    // The program and its updater in the program's base folder, which it takes as its own when
    // it starts there (no folder option: a separator in the options would be where the update
    // looks for its program).
    QString dossier = QString::fromStdString(env.BaseFolder());
    dossier.chop(1);
    ASSERT_TRUE(QFile::link(QStringLiteral(GREVON_GRIPPER), dossier + QStringLiteral("/Grevon_Gripper")));
    ASSERT_TRUE(QFile::link(QStringLiteral(GREVON_UPDATE), dossier + QStringLiteral("/Grevon_Update")));
    st.Params().CheminProgGripper = dossier + QStringLiteral("/Grevon_Gripper -AZ");
    st.Params().PortGripper = QStringLiteral("9");
    const auto attend = [](const std::function<bool()>& condition, int ms) {
        QDeadlineTimer limite(ms);
        while (!condition() && !limite.hasExpired())
            QThread::msleep(20);
        return condition();
    };

    const QString programme = dossier + QStringLiteral("/Grevon_Gripper");
    outils.Bt_Lance_Prog_Grevon_Click();
    const qint64 premier = robot.Programme.Pid();
    restes.Surveille(premier, programme);
    ASSERT_GT(premier, 0);
    ASSERT_TRUE(attend([&] { return robot.Gripper.ProgrammePresent(); }, 30000));

    // A second copy finds the first holding the single-instance lock and ends by itself.
    outils.Bt_Lance_Prog_Grevon_Click();
    const qint64 second = robot.Programme.Pid();
    restes.Surveille(second, programme);
    ASSERT_NE(second, premier);
    EXPECT_TRUE(attend([&] { return !ProgrammeGripper::ProcessusEnCours(second); }, 30000));
    EXPECT_TRUE(ProgrammeGripper::ProcessusEnCours(premier));

    // The update closes the first and starts the updater beside it.
    outils.Bt_MAJ_FirmwareModuleGripper_Click();
    restes.Surveille(robot.Programme.PidMiseAJour(), dossier + QStringLiteral("/Grevon_Update"));
    EXPECT_TRUE(ts.op.zone.contains(QStringLiteral("rep=True  status= 0"))) << ts.op.zone.toStdString();
    EXPECT_TRUE(attend([&] { return !ProgrammeGripper::ProcessusEnCours(premier); }, 30000));
    QFile arguments(dossier + QStringLiteral("/arguments.txt"));
    ASSERT_TRUE(attend([&] { return arguments.exists(); }, 30000));
    ASSERT_TRUE(arguments.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(arguments.readAll()), QStringLiteral("-COM9\n"));

    // Once the station's library lets go too, nothing of the program stays in shared memory.
    gripperlink::Close_GripperLink();
    EXPECT_EQ(ObjetsDuPrefixe(QString::fromStdString(env.Prefix())), QStringList());
}

} // namespace outils_gripper_reel_test
