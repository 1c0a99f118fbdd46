/*
 * Checks the software update of the drives from a container file, from the request to the image
 * each drive receives. A container is built in memory, written to the test's own folder and named
 * in Global_UpdateFile; one cycle then checks it, cuts out an image file per drive and downloads
 * it. The refusal tests show that name, size, image lengths and motion version are checked before
 * any drive is disabled. Outcomes are read from the update globals, the events of the simulated
 * drives and the .sw files left in the folder.
 */
#include "gripper/drives/UpdateContainer.h"
#include "gripper/records/LittleEndian.h"

#include "tests/gripper/drives/DriveTestSupport.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

namespace drive_update_test {

using namespace gripper;
namespace fs = std::filesystem;

namespace {

// The plain image of 1..6: its own length and bytes.
std::vector<std::uint8_t> Image(int image)
{
    // Each image has a length of its own, so a mix-up shows at once: image 1 has 1777 bytes, image
    // 2 has 2554, image 5 has 4885. Image 6 fills its block to the limit.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(image == 6 ? UpdateImageMax : 1000 + 777 * image));
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + static_cast<std::size_t>(image) * 31);
    // The contents differ as well, since the start value moves by 31 per image: image 1 begins
    // with 31, image 2 with 62.
    return bytes;
}

// A container as the main window writes it: tag, length, complemented data, filler.
std::vector<std::uint8_t> Container()
{
    std::vector<std::uint8_t> c(UpdateContainerSize, 0xFF);
    for (int image = 1; image <= UpdateImages; ++image) {
        // The position of a block comes from a table and not from the image number, so code that
        // assumed ascending order would pick the wrong image.
        std::uint8_t* block = c.data() + UpdateBlockOfImage[static_cast<std::size_t>(image - 1)] * UpdateBlockSize;
        // A length byte of 3, then the three characters it counts.
        block[0] = 3;
        block[1] = 'T';
        block[2] = 'A';
        block[3] = static_cast<std::uint8_t>('0' + image);
        const auto data = Image(image);
        le::PutI32(block + UpdateLengthOffset, static_cast<std::int32_t>(data.size()));
        // The whole data area is written complemented, including the filler after the image's end.
        // The first byte of image 1, 0x1F, is stored as 0xE0. Only the length field tells where
        // the image stops.
        for (int i = 0; i < UpdateImageMax; ++i)
            block[UpdateDataOffset + i] =
                static_cast<std::uint8_t>(~(i < static_cast<int>(data.size()) ? data[static_cast<std::size_t>(i)] : 0x5A));
    }
    return c;
}

// Changes nothing but the stored length, so the file keeps its valid size and just the length
// check can refuse it.
void SetLength(std::vector<std::uint8_t>& container, int image, std::int32_t length)
{
    le::PutI32(container.data() + UpdateBlockOfImage[static_cast<std::size_t>(image - 1)] * UpdateBlockSize +
                   UpdateLengthOffset,
               length);
}

class DriveUpdateTest : public DriveFolderTest {
protected:
    std::string Write(const std::vector<std::uint8_t>& bytes, const std::string& name = "Update_V1001.MSR")
    {
        const fs::path path = dir / name;
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete before its path is returned. The default name follows the naming rule that the
        // update enforces.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }
    // Asks for an update of this file and runs the cycle that takes it.
    void Update(const std::string& path)
    {
        // The path must be in place before the request is raised, because the cycle acts on the
        // request and then needs the path.
        Global_UpdateFile.Set(path);
        Global_UpdateRequest = true;
        // The result is not checked here, as refused updates also pass through this helper. Both
        // flags must be down afterwards in either case, so that a failed update is not taken up
        // again by the next cycle.
        Cycle();
        EXPECT_FALSE(Global_UpdateRequest.load());
        EXPECT_FALSE(Global_UpdateRunning.load());
    }
    std::vector<std::string> Images() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().extension() == ".sw")
                names.push_back(e.path().filename().string());
        // Directory order is unspecified, so the names are sorted before they are compared.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(DriveUpdateTest, EachDriveTakesTheImageOfItsOwnBlockConveyorLast)
{
    // The first cycle performs its reset and must be over before an update is requested; Ready
    // also takes its reply and reports.
    Ready();
    Update(Write(Container()));
    EXPECT_EQ(Events("executed END").size(), 5u); // every drive disabled first
    EXPECT_EQ(Events("executed AXISOFF").size(), 5u);
    // The list fixes the order, drives 2 to 5 and then 1, and ties each drive to its image through
    // the length: drive 2 gets 1000 + 777 * 2 = 2554 bytes.
    EXPECT_EQ(Events("took a software image"),
              (std::vector<std::string>{"drive 2 took a software image of 2554 bytes",
                                        "drive 3 took a software image of 3331 bytes",
                                        "drive 4 took a software image of 4108 bytes",
                                        "drive 5 took a software image of 4885 bytes",
                                        "drive 1 took a software image of 1777 bytes"}));
    for (int axis = 1; axis <= DriveAxes; ++axis) {
        SCOPED_TRACE(axis);
        // Compares every byte, which also proves that the complement was undone.
        EXPECT_EQ(drives->downloadedImage(axis), Image(axis));
        EXPECT_TRUE(Global_UpdateNodeOK[static_cast<std::size_t>(axis - 1)].load());
    }
    EXPECT_TRUE(Global_UpdateOK.load());
    EXPECT_TRUE(Images().empty()); // each image file goes once downloaded
    EXPECT_TRUE(Contains(Traces(), "TS_DownloadSwFile() [3](1)  "));
}

TEST_F(DriveUpdateTest, ADriveThatRefusesTwiceKeepsItsImageFile)
{
    Ready();
    // Drive 4 fails twice and is given up, while drive 2 fails once and succeeds on its second
    // attempt. Drive 1 comes after both and must still be updated.
    drives->failNext(Call::DownloadSwFile, 2, 4);
    drives->failNext(Call::DownloadSwFile, 1, 2);
    Update(Write(Container()));
    EXPECT_FALSE(Global_UpdateNodeOK[3].load());
    EXPECT_TRUE(Global_UpdateNodeOK[1].load());
    EXPECT_TRUE(Global_UpdateNodeOK[0].load());
    EXPECT_FALSE(Global_UpdateOK.load());
    EXPECT_EQ(Images(), std::vector<std::string>{"t4.sw"});
    EXPECT_TRUE(Contains(Traces(), "TS_DownloadSwFile() [2](2)  "));
    const auto errs = Errors();
    EXPECT_TRUE(Contains(errs, "TS_DownloadSwFile() [4](3)  "));
    // Two failures of drive 4 and one of drive 2.
    EXPECT_EQ(Matching(errs, "GripperComm.MSR_UpdateNode : iRecv_CommError=").size(), 3u);
}

struct Refusal {
    const char* what;
    // Left empty for the case in which no file is to be written.
    std::function<std::vector<std::uint8_t>()> bytes;
    // The name is part of the case, since the naming rule is checked too.
    const char* name;
    const char* error;
};

TEST_F(DriveUpdateTest, AContainerThatCannotServeEveryDriveTouchesNone)
{
    // The size cases miss by one byte on either side, and the lengths are -1, 0 and 16385 against
    // a valid range of 1 to 16384. The bad name has one digit too many, while its content is a
    // valid container.
    const Refusal cases[] = {
        {"one byte short", [] { auto c = Container(); c.pop_back(); return c; }, "Update_V1001.MSR",
         "holds 98399 bytes, not 98400"},
        {"one byte long", [] { auto c = Container(); c.push_back(0); return c; }, "Update_V1001.MSR",
         "holds more than 98400 bytes, not 98400"},
        {"no image in a block", [] { auto c = Container(); SetLength(c, 3, -1); return c; }, "Update_V1001.MSR",
         "Node-Update : image length -1 of node F2 is not within 1..16384"},
        {"a length beyond the block", [] { auto c = Container(); SetLength(c, 1, 16385); return c; },
         "Update_V1001.MSR", "Node-Update : image length 16385 of node CB is not within 1..16384"},
        {"an empty image", [] { auto c = Container(); SetLength(c, 5, 0); return c; }, "Update_V1001.MSR",
         "Node-Update : image length 0 of node C2 is not within 1..16384"},
        {"a name of 17 characters", [] { return Container(); }, "Update_V10012.MSR",
         "Node-Update : File name does not fullfil naming convention   Update_Vxxxx.MSR"},
        {"no such file", nullptr, "Update_V1009.MSR", "Node-Update : cannot open "},
    };
    Ready();
    for (const Refusal& r : cases) {
        SCOPED_TRACE(r.what);
        const std::string path = r.bytes ? Write(r.bytes(), r.name) : (dir / r.name).string();
        Update(path);
        // The expected text is only a piece of the line, because some messages also contain the
        // path of the temporary folder.
        EXPECT_FALSE(Matching(Errors(), r.error).empty());
        // The events are not emptied between cases, so each pass also confirms that no earlier
        // case reached a drive.
        EXPECT_TRUE(Events("executed END").empty());
        EXPECT_TRUE(Events("software image").empty());
        EXPECT_TRUE(Images().empty());
        EXPECT_FALSE(Global_UpdateOK.load());
        for (const auto& ok : Global_UpdateNodeOK)
            EXPECT_FALSE(ok.load());
        // Removing a file that does not exist is no error, so the last case needs no exception
        // here.
        fs::remove(path);
        Traces();
    }
}

TEST_F(DriveUpdateTest, AnOldMotionProgramStopsTheUpdateBeforeAnyDriveIsTouched)
{
    // Set before the connection is made, so no restart is needed for the old version to be seen.
    // Drive 2 is the node named F1.
    drives->setMotionVersion(2, 1000);
    Ready();
    EXPECT_FALSE(Global_VersionOK.load());
    Update(Write(Container()));
    // The whole list is compared: the refusal must be the only error line.
    EXPECT_EQ(Errors(), std::vector<std::string>{"Node-Update : Node F1 requires at least version 1001 for an update "});
    EXPECT_TRUE(Events("executed END").empty());
    EXPECT_TRUE(Events("software image").empty());
}

TEST_F(DriveUpdateTest, AnImageIsCutFromItsOwnBlockWithItsOwnLength)
{
    Connect();
    auto bytes = Container();
    const std::string path = Write(bytes);
    // Called directly, without a cycle, since image 6 belongs to none of the five drives and a
    // normal update never downloads it. The image file appears beside the container.
    EXPECT_TRUE(comm->ProcessUpdateContainer(path, 6));
    std::ifstream in(dir / "t6.sw", std::ios::binary);
    const std::vector<std::uint8_t> spare((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(spare, Image(6));
    // Image numbers just outside 1 to 6 return false instead of indexing the block table.
    EXPECT_FALSE(comm->ProcessUpdateContainer(path, 7));
    EXPECT_FALSE(comm->ProcessUpdateContainer(path, 0));

    bytes.resize(UpdateContainerSize - 1);
    // Removed first, so that the empty list below proves the short container produced no file.
    fs::remove(dir / "t6.sw");
    EXPECT_FALSE(comm->ProcessUpdateContainer(Write(bytes), 2));
    EXPECT_TRUE(Images().empty());
    // A file that cannot be opened throws instead of returning false; in the full update the same
    // condition ends up as a "cannot open" report.
    EXPECT_THROW(comm->ProcessUpdateContainer((dir / "none.MSR").string(), 1), std::ios_base::failure);
}

} // namespace

} // namespace drive_update_test
