/*
 * Builds the update container from five drive program files, then reads the raw bytes back and
 * checks them against the block table and the field offsets. The fixture writes one patterned
 * program per axis before a test starts. A test may spoil a file, call BuildUpdateContainer and
 * compare the container, the error lines or the exception. Two tests work on the update flags: one
 * sets them by hand to see the LEDs, the other sends a built container through a drive cycle.
 * These flags are globals, so each of the two clears the results before it relies on them.
 */
#include "gripper/drives/UpdateWriter.h"

#include "gripper/drives/UpdateContainer.h"
#include "gripper/records/LittleEndian.h"

#include "tests/gripper/drives/DriveTestSupport.h"
#include "tests/support/DisquePlein.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace update_writer_test {

using namespace gripper;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Sizes of the five drive program files: a full payload area and one of a single byte among them.
constexpr std::size_t kSizes[DriveAxes] = {3001, UpdateImageMax, 1, 12345, 777};

// The axis shifts the whole pattern by 41, so a file put into the wrong block shows from its first
// byte: axis 1 starts with 41, axis 2 with 82. Values wrap at 256; byte 20 of axis 1 is 260 + 41 =
// 301, stored as 45.
Bytes Program(int axis, std::size_t size)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 13 + static_cast<std::size_t>(axis) * 41);
    return bytes;
}

// A file that cannot be opened gives an empty vector and no error, so callers compare the size or
// the content.
Bytes ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Axes count from 1 and the table from 0. The table's last entry belongs to the spare block, which
// no axis reaches.
std::size_t BlockOfAxis(int axis)
{
    return static_cast<std::size_t>(UpdateBlockOfImage[static_cast<std::size_t>(axis - 1)]);
}

class UpdateWriterTest : public DriveFolderTest {
protected:
    // Every test starts with a complete set of programs, so a failing build comes from what the
    // test itself has changed.
    void SetUp() override
    {
        DriveFolderTest::SetUp();
        for (int axis = 1; axis <= DriveAxes; ++axis)
            WriteProgram(axis, Program(axis, kSizes[axis - 1]));
    }
    // Replaces a program already there, since the stream truncates. The stream is a temporary and
    // closes at the end of the statement, so the bytes are on file before a build reads them.
    void WriteProgram(int axis, const Bytes& bytes)
    {
        const fs::path file = DriveProgramFile(dir.string(), axis);
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    fs::path Container() const { return dir / UpdateContainerName; }
};

TEST_F(UpdateWriterTest, EachBlockGivesItsFileBackAndTheSpareCarriesOnlyFiller)
{
    ASSERT_TRUE(BuildUpdateContainer(dir.string()));
    EXPECT_TRUE(Errors().empty());
    const Bytes c = ReadAll(Container());
    // Must stop the test on a mismatch: the block pointers below reach into this buffer without a
    // further check.
    ASSERT_EQ(c.size(), static_cast<std::size_t>(UpdateContainerSize));
    EXPECT_EQ(fs::path(UpdateContainerName).string().size(), 16u); // the reader's naming rule
    for (int axis = 1; axis <= DriveAxes; ++axis) {
        SCOPED_TRACE(axis);
        const std::uint8_t* block = c.data() + BlockOfAxis(axis) * UpdateBlockSize;
        const auto length = le::GetI32(block + UpdateLengthOffset);
        // Also an assertion that stops, because the length sets the end of the range copied next.
        ASSERT_EQ(length, static_cast<std::int32_t>(kSizes[axis - 1]));
        Bytes image(block + UpdateDataOffset, block + UpdateDataOffset + length);
        // The payload is stored with its bits inverted. The first byte of axis 1, 0x29, stands in
        // the container as 0xD6, and inverting again gives the file back.
        for (auto& b : image)
            b = static_cast<std::uint8_t>(~b);
        EXPECT_EQ(image, Program(axis, kSizes[axis - 1]));
        // Filler of 0 to 254 becomes 255 to 1 when inverted, so 0x00 cannot occur. Axis 2 fills
        // its payload area and has no filler to check.
        for (int i = length; i < UpdateImageMax; ++i) // complemented filler of 0..254
            ASSERT_NE(block[UpdateDataOffset + i], 0x00) << i;
        // The bytes between the first eight and the length field stay at 0xFF. The first eight are
        // not compared here.
        for (int i = 8; i < UpdateLengthOffset; ++i)
            EXPECT_EQ(block[i], 0xFF);
    }
    // The spare holds no file, so its length field reads as all ones. Its filler is not inverted,
    // which makes 0xFF the excluded value in place of 0x00.
    const std::uint8_t* spare = c.data() + UpdateBlockOfImage[UpdateImages - 1] * UpdateBlockSize;
    EXPECT_EQ(le::GetU32(spare + UpdateLengthOffset), 0xFFFFFFFFu);
    for (int i = 0; i < UpdateImageMax; ++i) // plain filler of 0..254
        ASSERT_NE(spare[UpdateDataOffset + i], 0xFF) << i;
}

TEST_F(UpdateWriterTest, TwoBuildsDifferOnlyInTheFiller)
{
    ASSERT_TRUE(BuildUpdateContainer(dir.string()));
    const Bytes first = ReadAll(Container());
    ASSERT_TRUE(BuildUpdateContainer(dir.string()));
    const Bytes second = ReadAll(Container());
    ASSERT_EQ(first.size(), second.size());
    // Where filler begins in each block: after its file, or at the payload area of the spare.
    std::vector<std::size_t> fillerFrom(UpdateImages, UpdateDataOffset);
    // With a one-byte file, axis 3 has filler from UpdateDataOffset + 1. The file of axis 2 moves
    // the start past the payload area, so none of its payload bytes may differ.
    for (int axis = 1; axis <= DriveAxes; ++axis)
        fillerFrom[BlockOfAxis(axis)] += kSizes[axis - 1];
    std::size_t differing = 0;
    for (std::size_t at = 0; at < first.size(); ++at) {
        if (first[at] == second[at])
            continue;
        ++differing;
        // The quotient names the block and the remainder the place in it. A difference in a length
        // field or in program data lies before the block's filler and fails here.
        ASSERT_GE(at % UpdateBlockSize, fillerFrom[at / UpdateBlockSize]) << "offset " << at;
    }
    // Without this, filler that repeats from build to build would pass the test too.
    EXPECT_GT(differing, 0u);
}

TEST_F(UpdateWriterTest, AFileThatCannotBeTakenLeavesNoContainerAndOneLineNamingIt)
{
    struct Case {
        const char* what;
        int axis;
        std::function<void(const fs::path&)> spoil;
        const char* error; // the line's text before the file name
        const char* after; // and after it
    };
    // The last case grows the 3001-byte file of axis 1 to 16385 bytes, one more than the payload
    // area takes. It is refused by its size, so its line has another text than the two files that
    // cannot be read.
    const Case cases[] = {
        {"missing", 3, [](const fs::path& f) { fs::remove(f); }, "Exception : Create_UpdateFile : ", ""},
        {"a folder in its place", 4,
         [](const fs::path& f) {
             fs::remove(f);
             fs::create_directory(f);
         },
         "Exception : Create_UpdateFile : ", ""},
        {"one byte beyond the payload area", 1,
         [](const fs::path& f) { fs::resize_file(f, UpdateImageMax + 1); }, "Create_UpdateFile : ",
         " holds 16385 bytes, more than 16384"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = DriveProgramFile(dir.string(), c.axis);
        c.spoil(file);
        EXPECT_FALSE(BuildUpdateContainer(dir.string()));
        EXPECT_FALSE(fs::exists(Container()));
        const auto errors = Errors();
        // One line is expected in every round, so the lines of earlier rounds must no longer be in
        // Errors().
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], c.error + file.string() + c.after);
        // remove_all also copes with the folder of the second case and with a file already gone.
        // The program is then written anew, so the next case has a single fault.
        fs::remove_all(file);
        WriteProgram(c.axis, Program(c.axis, kSizes[c.axis - 1]));
    }
}

// A build that a full disk stops leaves the container built before whole, and says so by the
// failure the window shows.
TEST_F(UpdateWriterTest, ABuildStoppedByAFullDiskLeavesTheEarlierContainer)
{
    DisquePlein disque(QString::fromStdString(dir.string()), 1024 * 1024);
    if (!disque.Monte())
        GTEST_SKIP() << "no right to mount a small file system here";
    // The programs from SetUp lie under the mount point and are hidden by the mounted file system,
    // so they are written again onto it.
    for (int axis = 1; axis <= DriveAxes; ++axis)
        WriteProgram(axis, Program(axis, kSizes[axis - 1]));
    ASSERT_TRUE(BuildUpdateContainer(dir.string()));
    const Bytes before = ReadAll(Container());
    ASSERT_TRUE(disque.Remplit(4096));
    // A write failure comes out as an exception, whereas a program file that cannot be used makes
    // the build return false.
    EXPECT_THROW((void)BuildUpdateContainer(dir.string()), std::ios_base::failure);
    EXPECT_EQ(ReadAll(Container()), before);
}

TEST_F(UpdateWriterTest, AnOversizeFileWritesNothingPastItsBlock)
{
    WriteProgram(2, Bytes(UpdateImageMax + 100, 0x11));
    // The marker 0x5A shows every byte that gets written. The second block is there to catch a
    // copy that runs on by the 100 bytes the file has too many.
    Bytes buffer(2 * UpdateBlockSize, 0x5A); // the block and the one after it
    EXPECT_FALSE(Create_UpdateFile(DriveProgramFile(dir.string(), 2), buffer.data()));
    // A refused file leaves the length field at all ones, the same value as in the spare block.
    EXPECT_EQ(le::GetU32(buffer.data() + UpdateLengthOffset), 0xFFFFFFFFu);
    // Even the file's own payload area keeps the marker, so the size has to be checked before the
    // first byte is copied.
    for (std::size_t i = UpdateDataOffset; i < buffer.size(); ++i)
        ASSERT_EQ(buffer[i], 0x5A) << i;
    EXPECT_EQ(Errors().size(), 1u);
}

TEST_F(UpdateWriterTest, TheLedsFollowTheUpdateFromRequestToResult)
{
    // All flags are raised first, so the dark and red LEDs below prove that the clearing did
    // something.
    Global_UpdateOK = true;
    for (auto& ok : Global_UpdateNodeOK)
        ok = true;
    ClearNodeUpdateResults();
    const UpdateLeds cleared = CurrentUpdateLeds();
    EXPECT_EQ(cleared.global, UpdateLed::Red);
    for (UpdateLed led : cleared.nodes)
        EXPECT_EQ(led, UpdateLed::Dark);

    // While the update runs the global LED is yellow even though the overall result is still
    // false. Node LEDs follow their own flags and can turn green before the end.
    Global_UpdateRunning = true;
    Global_UpdateNodeOK[1] = true;
    const UpdateLeds running = CurrentUpdateLeds();
    EXPECT_EQ(running.global, UpdateLed::Yellow);
    EXPECT_EQ(running.nodes[1], UpdateLed::Green);
    EXPECT_EQ(running.nodes[0], UpdateLed::Dark);

    Global_UpdateRunning = false;
    Global_UpdateOK = true;
    EXPECT_EQ(CurrentUpdateLeds().global, UpdateLed::Green);
}

TEST_F(UpdateWriterTest, TheDrivesTakeTheFilesOfABuiltContainer)
{
    Ready();
    ASSERT_TRUE(BuildUpdateContainer(dir.string()));
    // Results are cleared before the request, so the green LEDs at the end come from this update
    // and not from an earlier test.
    ClearNodeUpdateResults();
    RequestNodeUpdate(Container().string());
    // A single cycle has to serve the whole request: the request flag is down afterwards and every
    // axis has its image.
    ASSERT_TRUE(Cycle());
    EXPECT_FALSE(Global_UpdateRequest.load());
    for (int axis = 1; axis <= DriveAxes; ++axis) {
        SCOPED_TRACE(axis);
        // The image must arrive in plain form although the container stores it inverted.
        EXPECT_EQ(drives->downloadedImage(axis), Program(axis, kSizes[axis - 1]));
    }
    EXPECT_TRUE(Global_UpdateOK.load());
    const UpdateLeds leds = CurrentUpdateLeds();
    EXPECT_EQ(leds.global, UpdateLed::Green);
    for (UpdateLed led : leds.nodes)
        EXPECT_EQ(led, UpdateLed::Green);
}

} // namespace

} // namespace update_writer_test
