// The station's gripper library against the real gripper program: in the test process over
// the simulated drives (GripperProgram), and once the built program as a child process.
// Requests are built as the station builds them: the box repeated `count` times in
// Pack_List with weight 0, the boxes the gripper holds in Packs_OnGripper.

#include "gripperlink/GripperLink.h"

#include "tests/support/GripperProgram.h"
#include "tests/support/GripperReports.h"
#include "tests/support/StationGripperRequests.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <string>

using namespace gripper;
using namespace gripperlink;
using namespace stationgripper;

namespace {

namespace Op = GripperOp;
const StationBox kBox{"3400930000001", {50, 30, 100, 0}};
// The station's openings: a shelf box's width + 10 for a GET, + 5 for a put onto a shelf.
constexpr float kGetOpening = 60;
constexpr float kPutOpening = 55;
// Finger travel that reaches behind a box 10 mm in front; the put's travel to its place.
constexpr float kGetTravel = 300;
constexpr float kPutTravel = 250;

} // namespace

class GripperProgramLinkTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(program.Start()); }
    void TearDown() override
    {
        Close_GripperLink();
        program.Stop();
    }

    // A REF answered with Status 0, after which the state record shows the gripper
    // referenced, at rest, with no error since.
    void Reference()
    {
        const auto reply = Exchange(StationRecord(Op::REF));
        ASSERT_TRUE(reply);
        ASSERT_EQ(reply->Status, 0);
        const auto state = StateAtRest(Op::IDLE);
        ASSERT_TRUE(state);
        EXPECT_EQ(state->State, Op::IDLE);
        EXPECT_EQ(state->Referenced, 1);
        EXPECT_EQ(state->ErrorSinceRef, 0);
    }
    // A GET from `side` of a box put in front of the gripper there.
    std::optional<T_Gripper_Operation> Get(int side)
    {
        program.PutShelfBox(kBox.size, side);
        return Exchange(StationRecord(Op::TEST_GET, kGetTravel * static_cast<float>(side), kGetOpening, &kBox, 1));
    }

    GripperProgram program;
};

TEST_F(GripperProgramLinkTest, AfterTheReferenceABoxInFrontIsTakenMeasuredAndPutOntoTheShelf)
{
    // Not referenced yet: at rest, and a GET is refused.
    const auto state = StateAtRest(Op::IDLE);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->State, Op::IDLE);
    EXPECT_EQ(state->Referenced, 0);
    EXPECT_EQ(state->CommOK, 1);
    EXPECT_EQ(StatusOf(StationRecord(Op::TEST_GET, kGetTravel, kGetOpening, &kBox, 1)),
              GripperResult::NOT_REFERENCED);

    ASSERT_NO_FATAL_FAILURE(Reference());

    for (const int side : {+1, -1}) {
        SCOPED_TRACE(side);
        program.Drives().removeBoxes();
        const auto got = Get(side);
        ASSERT_TRUE(got);
        ASSERT_EQ(got->Status, 0);
        const T_Pack& measured = got->Packs_OnGripper.Packs[0];
        EXPECT_NEAR(measured.Length, kBox.size.length, 5);
        EXPECT_NEAR(measured.Width, kBox.size.width, 0.5);
        EXPECT_EQ(measured.Height, 0) << "no box went past the far barrier";
        ASSERT_EQ(program.OnBelt().size(), 1u);

        // Put onto a shelf on the same side, as the station stores a box it took.
        const auto put = Exchange(StationRecord(Op::TEST_PUTS, kPutTravel * static_cast<float>(side), kPutOpening,
                                                &kBox, 1, {kBox}));
        ASSERT_TRUE(put);
        EXPECT_EQ(put->Status, 0);
        EXPECT_NEAR(put->Packs_OnGripper.Packs[0].Length, kBox.size.length, 15);
        EXPECT_TRUE(program.OnBelt().empty());
        const platform::tml::Box stored = program.Boxes().at(0);
        const double beltEnd = program.Drives().geometry().beltHalfLength;
        if (side > 0)
            EXPECT_GE(stored.start, beltEnd - 1e-6);
        else
            EXPECT_LE(stored.start + stored.length, -beltEnd + 1e-6);
        EXPECT_TRUE(program.WaitUntilIdle());
    }
}

TEST_F(GripperProgramLinkTest, TheVersionAndTheModulesStatusAnswerAsTheStationReadsThem)
{
    // The version needs no reference.
    const auto version = Exchange(StationRecord(Op::SW_VERSION));
    ASSERT_TRUE(version);
    EXPECT_EQ(version->Status, 0);
    EXPECT_EQ(version->Packs_OnGripper.Nactive, 2);
    EXPECT_EQ(version->Packs_OnGripper.Packs[0].Barcode.Text(), "Ver 1.367");
    EXPECT_EQ(version->Packs_OnGripper.Packs[1].Barcode.Text(), "2010-05-21 0140");

    ASSERT_NO_FATAL_FAILURE(Reference());
    // A box on the belt that only the LSP barrier sees.
    const double lsp = program.Drives().geometry().barrierDistance / 2;
    program.PutBoxOnBelt({50, 30, 40, 0}, lsp);

    const auto modules = Exchange(StationRecord(Op::IO_STATUS, 1.0f));
    ASSERT_TRUE(modules);
    EXPECT_EQ(modules->Status, 0);
    ASSERT_EQ(modules->Packs_OnGripper.Nactive, 5);
    // One sample each: the barrier columns read 0 or 1.
    const struct {
        const char* module;
        int axis;
        float lsm, lsp;
    } cases[] = {{"FB", 1, 0, 1}, {"F1", 2, 0, 0}, {"F2", 3, 0, 0}, {"B1", 4, 0, 0}, {"B2", 5, 0, 0}};
    for (std::size_t k = 0; k < 5; ++k) {
        SCOPED_TRACE(cases[k].module);
        const T_Pack& pack = modules->Packs_OnGripper.Packs[k];
        EXPECT_EQ(pack.Barcode.Text(), "");
        EXPECT_EQ(pack.Length, cases[k].lsm);
        EXPECT_EQ(pack.Weight, cases[k].lsp);
        EXPECT_TRUE(std::isfinite(pack.Height) && std::fabs(pack.Height) < 2.0f) << pack.Height;
        if (cases[k].axis >= 4) { // the clamps' opening, in the frame the reference gave them
            EXPECT_NEAR(pack.Width, program.Drives().axis(cases[k].axis).position, 0.5);
        }
    }
    // The fingers rest at home.
    EXPECT_NEAR(modules->Packs_OnGripper.Packs[1].Width, 0, 1);
    EXPECT_NEAR(modules->Packs_OnGripper.Packs[2].Width, 0, 1);
}

// A code without an operation puts the gripper into ERROR; from then on it answers -32033
// to every request but its recovery codes, until a RESET and a REF.
TEST_F(GripperProgramLinkTest, AGripperInErrorRefusesRequestsUntilResetAndReference)
{
    ASSERT_NO_FATAL_FAILURE(Reference());

    // The drive reset that ERROR runs by itself answers the request, with Status 0.
    const auto puta = Exchange(StationRecord(Op::PUTA, kPutTravel, 64, &kBox, 1, {kBox}));
    ASSERT_TRUE(puta);
    EXPECT_EQ(puta->OpCode, Op::PUTA);
    EXPECT_EQ(puta->Status, 0);
    auto state = StateAtRest(Op::ERROR);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->State, Op::ERROR);
    EXPECT_EQ(state->ErrorSinceRef, 1);
    const auto errors = program.Errors();
    EXPECT_NE(std::find(errors.begin(), errors.end(), "Entered Undefined State : --> Fallback to State GG_ERROR"),
              errors.end());

    const T_Gripper_Operation refused[] = {
        StationRecord(Op::IDLE),
        StationRecord(Op::TEST_GET, kGetTravel, kGetOpening, &kBox, 1),
        StationRecord(Op::TEST_PUTS, kPutTravel, kPutOpening, &kBox, 1, {kBox}),
        StationRecord(Op::EMPTY, 400, 160, &kBox, 0),
        StationRecord(Op::CALIBRATE),
    };
    for (const T_Gripper_Operation& request : refused)
        EXPECT_EQ(StatusOf(request), GripperResult::REFUSED_IN_ERROR) << "code " << request.OpCode;
    // What the station asks in any state is still answered.
    EXPECT_EQ(StatusOf(StationRecord(Op::SW_VERSION)), 0);

    // A reset alone keeps the error: it needs a reference after it.
    EXPECT_EQ(StatusOf(StationRecord(Op::RESET)), 0);
    state = StateAtRest(Op::ERROR);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->State, Op::ERROR);
    EXPECT_EQ(StatusOf(StationRecord(Op::TEST_GET, kGetTravel, kGetOpening, &kBox, 1)),
              GripperResult::REFUSED_IN_ERROR);

    ASSERT_NO_FATAL_FAILURE(Reference());
    const auto got = Get(+1);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->Status, 0);
    EXPECT_EQ(program.OnBelt().size(), 1u);
}

// The built program, started as the station starts it, on its simulated drives in real time.
TEST(GripperProgramChildTest, TheBuiltProgramIsReferencedAnswersItsVersionAndEndsOnClose)
{
    GripperProgramEnvironment env;
    ASSERT_TRUE(env.Valid());
    ASSERT_TRUE(env.WriteParameters({}));
    QProcess program;
    program.setProcessEnvironment(env.ProgramEnvironment());
    program.start(QStringLiteral(GREVON_GRIPPER), env.ProgramArguments());
    ASSERT_TRUE(program.waitForStarted(10000));

    // At rest once its drive communication runs.
    auto state = StateAtRest(Op::IDLE);
    ASSERT_TRUE(state);
    ASSERT_EQ(state->State, Op::IDLE);
    EXPECT_EQ(StatusOf(StationRecord(Op::REF)), 0);
    state = StateAtRest(Op::IDLE);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->State, Op::IDLE);
    EXPECT_EQ(state->Referenced, 1);
    EXPECT_EQ(state->CommOK, 1);

    const auto version = Exchange(StationRecord(Op::SW_VERSION));
    ASSERT_TRUE(version);
    EXPECT_EQ(version->Packs_OnGripper.Packs[0].Barcode.Text(), "Ver 1.367");

    EXPECT_EQ(StatusOf(StationRecord(Op::CLOSE)), 0);
    EXPECT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    Close_GripperLink();
    if (program.state() != QProcess::NotRunning) {
        program.kill();
        program.waitForFinished(5000);
    }
}
