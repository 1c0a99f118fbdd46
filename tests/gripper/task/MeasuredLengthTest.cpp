#include "tests/gripper/task/PackWorldSupport.h"

#include <cstdio>

namespace measured_length_test {

using namespace gripper;

namespace {

namespace Op = GripperOp;

class MeasuredLengthTest : public PackWorldOperationTest {
protected:
    void SetUp() override
    {
        PackWorldOperationTest::SetUp();
        if (HasFatalFailure())
            return;
        PresetDriveCommandAsAfterReference(*task);
    }
};

TEST_F(MeasuredLengthTest, Explore)
{
    const PackSize sizes[] = {{45, 20, 95, 30}, {60, 25, 110, 25}, {70, 35, 120, 60}, {90, 60, 150, 400},
                              {95, 55, 130, 130}, {55, 20, 105, 20}, {65, 30, 115, 90}, {40, 15, 85, 15}};
    for (const PackSize& size : sizes) {
        for (int face : {1, 2}) {
            drives->removeBoxes();
            Rest(Op::IDLE);
            const float posY = 200 - size.length;
            const float depth = posY + size.length + 25 - 15;
            AddPackInFront(*drives, size, face == 1 ? -1 : 1, posY);
            T_Gripper_Operation op = PackCommand(Op::TEST_GET, face == 1 ? -depth : depth, size.width + 10, {size});
            const auto replies = Run(op);
            const auto loads = std::vector<T_CommCmd>{};
            std::printf("GET len %.0f w %.0f face %d: status %d length %.1f\n", size.length, size.weight, face,
                        replies.empty() ? 99 : replies[0].Status,
                        replies.empty() ? 0.0 : replies[0].Packs_OnGripper.Packs[0].Length);
            // Empty it out the same face.
            Rest(Op::IDLE);
            const auto e = Run(PackCommand(Op::EMPTY, face == 1 ? -400.0f : 400.0f, size.width + 10, {}));
            std::printf("EMPTY len %.0f face %d: status %d length %.1f\n", size.length, face,
                        e.empty() ? 99 : e[0].Status, e.empty() ? 0.0 : e[0].Packs_OnGripper.Packs[0].Length);
        }
    }
}

} // namespace

} // namespace measured_length_test
