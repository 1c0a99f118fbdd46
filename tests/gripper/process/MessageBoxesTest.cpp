/*
 * Boxes posted from a worker are held until the main thread shows them, in the order posted; with
 * no handler set, a box becomes a line in the error mailbox.
 */
#include "tests/gripper/process/ProcessTestSupport.h"

#include <thread>

namespace message_boxes_test {

using namespace gripper;

TEST_F(ProcessTest, BoxesAskedForByAWorkerAreShownOnTheMainThreadOnly)
{
    std::vector<std::thread::id> shownOn;
    SetMessageBoxHandler([&](const std::string& text) {
        boxes.push_back(text);
        shownOn.push_back(std::this_thread::get_id());
    });
    std::thread worker([] {
        PostMessageBox("first");
        PostMessageBox("second");
    });
    // Joined first, so both posts are complete and the empty list proves that posting calls no
    // handler.
    worker.join();
    EXPECT_TRUE(boxes.empty());

    ShowPostedMessageBoxes();
    EXPECT_EQ(boxes, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(shownOn, std::vector<std::thread::id>(2, std::this_thread::get_id()));
    // The first call emptied the queue.
    ShowPostedMessageBoxes();
    EXPECT_EQ(boxes.size(), 2u);
}

TEST_F(ProcessTest, WithoutAWindowABoxGoesToTheErrorChannel)
{
    SetMessageBoxHandler(nullptr);
    ShowMessageBox("Only one instance of this program allowed to run");
    EXPECT_EQ(Errors.Lines(), std::vector<std::string>{"Only one instance of this program allowed to run"});
}

} // namespace message_boxes_test
