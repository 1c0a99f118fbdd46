// The built gripper program, started as the station starts it with the store world's address
// in its environment: its simulated drives take the world's box in front of the belt and
// empty it at the exit where the carriage stands, in real time.

#include "tests/peers/WorldTestSupport.h"
#include "tests/support/GripperProgram.h"
#include "tests/support/ProcesseurGripper.h"
#include "tests/support/StationGripperRequests.h"

#include <QProcess>

#include <chrono>
#include <thread>

using namespace stationgripper;
using peers::WorldBox;

namespace {

namespace Op = GripperOp;

TEST(WorldProgramTest, TheGripperProgramTakesTheWorldsBoxAndEmptiesItAtTheExit)
{
    WorldSetup w;
    w.Store();
    const qint32 id = w.BoxRow(QStringLiteral("E"), QStringLiteral("F01"), 1200, 700, 10, 2);
    w.Start();
    ASSERT_FALSE(::testing::Test::HasFatalFailure());

    GripperProgramEnvironment env;
    ASSERT_TRUE(env.Valid());
    ASSERT_TRUE(env.WriteParameters({}));
    QProcessEnvironment environment = env.ProgramEnvironment();
    environment.insert(QStringLiteral("BRELITH_WORLD"), QStringLiteral("127.0.0.1:%1").arg(w.port));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(GREVON_GRIPPER), env.ProgramArguments());
    ASSERT_TRUE(program.waitForStarted(10000));

    ASSERT_TRUE(StateAtRest(Op::IDLE));
    EXPECT_EQ(StatusOf(StationRecord(Op::REF)), 0);
    ASSERT_TRUE(StateAtRest(Op::IDLE));

    // On a busy machine the program may lack the processor for its barrier samples: its measure
    // is then unsure (the step's time-out code, its protocol says why, the program back in
    // IDLE), while the move ran to its end. A sure measure places each end of the box within
    // 10 mm, however sparse its samples were.
    const auto mesureSure = [&](qint32 status) {
        if (status == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(500)); // the protocol's report tick
        const QStringList retards = processeur_gripper::Retards(QString::fromStdString(env.BaseFolder()));
        EXPECT_FALSE(retards.isEmpty()) << "status " << status << " with no starved sampling in the protocol";
        EXPECT_TRUE(StateAtRest(Op::IDLE)) << "status " << status;
        return false;
    };

    w.CarriageAt(1200, 696);
    const StationBox box{Magasin::kCip.toStdString(), {50, 30, 100, 0}};
    const auto got = Exchange(StationRecord(Op::TEST_GET, 300, 60, &box, 1));
    ASSERT_TRUE(got);
    if (mesureSure(got->Status)) {
        EXPECT_NEAR(got->Packs_OnGripper.Packs[0].Length, 100, 20);
    }
    EXPECT_EQ(w.world->box(id)->where, WorldBox::Where::Gripper);

    w.CarriageAt(1000, 404);
    const auto emptied = Exchange(StationRecord(Op::EMPTY, 560, 160));
    ASSERT_TRUE(emptied);
    if (mesureSure(emptied->Status)) {
        EXPECT_NEAR(emptied->Packs_OnGripper.Packs[0].Length, 100, 20);
    }
    EXPECT_EQ(w.world->leftAt(id), QStringLiteral("Y-EJEC-01"));

    EXPECT_EQ(StatusOf(StationRecord(Op::CLOSE)), 0);
    EXPECT_TRUE(program.waitForFinished(20000));
    Close_GripperLink();
    if (program.state() != QProcess::NotRunning) {
        program.kill();
        program.waitForFinished(5000);
    }
}

} // namespace
