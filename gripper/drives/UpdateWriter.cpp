// Building the node update container and the window's side of an update.

#include "gripper/drives/UpdateWriter.h"

#include "gripper/base/ReportMailboxes.h"
#include "gripper/drives/DriveGlobals.h"
#include "gripper/drives/UpdateContainer.h"
#include "gripper/records/LittleEndian.h"
#include "platform/files/WholeFile.h"

#include <filesystem>
#include <fstream>
#include <ios>
#include <random>
#include <vector>

namespace gripper {

namespace {

namespace fs = std::filesystem;

// Each stem names both the folder and the file in it. The order is that of the axes, axis n at
// index n - 1.
constexpr const char* kProgramStems[DriveAxes] = {"Axis1_Conveyor_E", "Axis2_Finger1_D", "Axis3_Finger2_B",
                                                  "Axis4_Clamp1_7", "Axis5_Clamp2_EF"};
// Tag of each block position: a length byte and at most 7 characters. Nothing reads them.
constexpr const char* kBlockTags[UpdateImages] = {"UPD-B1", "UPD-B2", "UPD-B3", "UPD-B4", "UPD-B5", "UPD-B6"};
// The reader takes the length field as signed, so this marker arrives there as -1 and fails its
// check for a length of 1 to 16384.
constexpr std::uint32_t kNoFile = 0xFFFFFFFFu;

// Filler source: seeded once per process, so two builds differ only in their filler.
std::mt19937& Filler()
{
    static std::mt19937 generator{std::random_device{}()};
    return generator;
}

std::uint8_t* Block(std::vector<std::uint8_t>& container, int block)
{
    return container.data() + static_cast<std::size_t>(block) * UpdateBlockSize;
}

// Complementing twice restores the bytes, so the reader applies the same operation to get the
// image back: 0x12 is stored as 0xED.
void Complement(std::uint8_t* data, std::int32_t size)
{
    for (std::int32_t i = 0; i < size; ++i)
        data[i] = static_cast<std::uint8_t>(~data[i]);
}

} // namespace

std::string DriveProgramFile(const std::string& folder, int axis)
{
    const std::string stem = kProgramStems[axis - 1];
    return (fs::path(folder) / stem / (stem + ".sw")).string();
}

bool Create_UpdateFile(const std::string& fileName, std::uint8_t* block)
{
    le::PutU32(block + UpdateLengthOffset, kNoFile);
    std::error_code ec;
    // With the error code passed in, a missing file sets ec instead of throwing, and the test
    // below handles it together with a file that does not open.
    const auto size = fs::file_size(fileName, ec);
    std::ifstream file(fileName, std::ios::binary);
    if (ec || !file) {
        GlobalError("Exception : Create_UpdateFile : " + fileName);
        return false;
    }
    // Checked before anything is read: a larger file would run into the next block.
    if (size > static_cast<std::uintmax_t>(UpdateImageMax)) {
        GlobalError("Create_UpdateFile : " + fileName + " holds " + std::to_string(size) + " bytes, more than " +
                    std::to_string(UpdateImageMax));
        return false;
    }
    const auto length = static_cast<std::int32_t>(size);
    le::PutU32(block + UpdateLengthOffset, static_cast<std::uint32_t>(length));
    std::uint8_t* data = block + UpdateDataOffset;
    file.read(reinterpret_cast<char*>(data), length);
    const std::streamsize read = file.gcount();
    // This covers the filler behind the file's bytes too, because the reader complements the whole
    // data area whatever the length says.
    Complement(data, UpdateImageMax);
    // A file that shrank after its size was taken shows here as a short read. The block then
    // already carries the length, but BuildUpdateContainer gives up before writing when this
    // returns false.
    if (read != length || file.bad()) {
        GlobalError("Exception : Create_UpdateFile : " + fileName);
        return false;
    }
    return true;
}

bool BuildUpdateContainer(const std::string& folder)
{
    // Starting from 0xFF gives every length field the no-file value. The block of the sixth image,
    // which the axis loop does not fill, keeps it.
    std::vector<std::uint8_t> container(UpdateContainerSize, 0xFF);
    for (int b = 0; b < UpdateImages; ++b) {
        const std::string tag = kBlockTags[b];
        std::uint8_t* block = Block(container, b);
        // Length byte and characters take 7 of the 12 tag bytes; the other 5 stay 0xFF.
        block[0] = static_cast<std::uint8_t>(tag.size());
        std::copy(tag.begin(), tag.end(), block + 1);
    }
    // Leaving out 255 means that complemented filler is never 0: the range 0..254 is stored as
    // 255..1.
    std::uniform_int_distribution<int> filler(0, 254);
    for (int i = 0; i < UpdateImageMax; ++i)
        for (int b = 0; b < UpdateImages; ++b)
            Block(container, b)[UpdateDataOffset + i] = static_cast<std::uint8_t>(filler(Filler()));
    bool all = true;
    for (int axis = 1; axis <= DriveAxes; ++axis) {
        // Blocks are not in axis order: axis 1 goes to block 3, axis 2 to block 0. Writer and
        // reader must use the same table, or a drive would be given another axis's program.
        std::uint8_t* block = Block(container, UpdateBlockOfImage[static_cast<std::size_t>(axis - 1)]);
        // The call stands left of the &&, so the remaining files are still tried after a failure
        // and one run reports every file that is at fault.
        all = Create_UpdateFile(DriveProgramFile(folder, axis), block) && all;
    }
    if (!all)
        return false;
    // Written whole: a full disk leaves the earlier container as it was.
    QString reason;
    if (!platform::WriteWholeFile(QString::fromStdString((fs::path(folder) / UpdateContainerName).string()),
                                  QByteArray(reinterpret_cast<const char*>(container.data()),
                                             static_cast<qsizetype>(container.size())),
                                  &reason))
        throw std::ios_base::failure(reason.toStdString());
    return true;
}

// An update that is refused early leaves these flags as they are, so without this step the results
// of an earlier update would still show.
void ClearNodeUpdateResults()
{
    Global_UpdateOK = false;
    for (auto& ok : Global_UpdateNodeOK)
        ok = false;
}

void RequestNodeUpdate(const std::string& containerPath)
{
    // The path is set before the flag. The drive thread reads the path once it has seen the flag,
    // and in the other order it could take the previous container.
    Global_UpdateFile.Set(containerPath);
    Global_UpdateRequest = true;
}

UpdateLeds CurrentUpdateLeds()
{
    UpdateLeds leds;
    // Running is looked at first because the overall result is only set at the end of an update.
    // The drive thread sets that result before it clears the running flag, so yellow changes
    // straight to the new colour.
    if (Global_UpdateRunning.load())
        leds.global = UpdateLed::Yellow;
    else
        leds.global = Global_UpdateOK.load() ? UpdateLed::Green : UpdateLed::Red;
    for (std::size_t i = 0; i < leds.nodes.size(); ++i)
        leds.nodes[i] = Global_UpdateNodeOK[i].load() ? UpdateLed::Green : UpdateLed::Dark;
    return leds;
}

} // namespace gripper
