// Software download into the drives from an update container.

#include "gripper/drives/GripperComm.h"

#include "gripper/base/Utilities.h"
#include "gripper/drives/UpdateContainer.h"
#include "gripper/records/LittleEndian.h"
#include "platform/tml/TML_lib.h"

#include <filesystem>
#include <fstream>
#include <ios>
#include <vector>

namespace gripper {

namespace {

// The drives take their images in this order, the conveyor belt last.
constexpr int kUpdateOrder[DriveAxes] = {2, 3, 4, 5, 1};

// Reads the whole container; false when it does not hold exactly its size (`size` then
// tells how many bytes it holds, at most one more than the container's size). Throws
// std::ios_base::failure when it cannot be opened.
bool ReadContainer(const std::string& path, std::vector<std::uint8_t>& bytes, std::streamsize& size)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::ios_base::failure("cannot open " + path);
    bytes.assign(UpdateContainerSize + 1, 0);
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    size = file.gcount();
    bytes.resize(UpdateContainerSize);
    return size == UpdateContainerSize;
}

std::size_t BlockStart(int image)
{
    return static_cast<std::size_t>(UpdateBlockOfImage[static_cast<std::size_t>(image - 1)]) * UpdateBlockSize;
}

// The length field of an image's own block.
std::int32_t ImageLength(const std::vector<std::uint8_t>& container, int image)
{
    return le::GetI32(container.data() + BlockStart(image) + UpdateLengthOffset);
}

// A length that names a real image inside its block's data area.
bool LengthFits(std::int32_t length)
{
    return length > 0 && length <= UpdateImageMax;
}

std::filesystem::path ImageFile(const std::string& container, int image)
{
    return std::filesystem::path(container).parent_path() / ("t" + std::to_string(image) + ".sw");
}

} // namespace

bool T_Grevon_GripperComm::ProcessUpdateContainer(const std::string& path, int image)
{
    std::vector<std::uint8_t> container;
    std::streamsize size = 0;
    if (!ReadContainer(path, container, size))
        return false;
    for (int block = 0; block < UpdateImages; ++block) {
        auto* data = container.data() + static_cast<std::size_t>(block) * UpdateBlockSize + UpdateDataOffset;
        for (int i = 0; i < UpdateImageMax; ++i)
            data[i] = static_cast<std::uint8_t>(~data[i]);
    }
    if (image < 1 || image > UpdateImages)
        return false;
    // The length is checked before it is used: it never reaches past its own block.
    const std::int32_t length = ImageLength(container, image);
    if (!LengthFits(length))
        return false;
    std::ofstream out(ImageFile(path, image), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(container.data() + BlockStart(image) + UpdateDataOffset), length);
    out.close();
    return static_cast<bool>(out);
}

bool T_Grevon_GripperComm::MSR_UpdateNode(const std::string& path, int axis, const std::string& caller)
{
    if (!SelectAxis(axis, "GripperComm.MSR_UpdateNode"))
        return false;
    if (!ProcessUpdateContainer(path, axis))
        return false;
    const std::string image = ImageFile(path, axis).string();
    int attemptsLeft = 2;
    bool ok = false;
    while (attemptsLeft > 0) {
        ok = TS_DownloadSwFile(image.c_str());
        Inc_COMM_CycleCount();
        if (ok)
            break;
        --attemptsLeft;
        Inc_Recv_CommError();
        Error("GripperComm.MSR_UpdateNode : iRecv_CommError=" + std::to_string(recvErrors_) + " : " + caller);
        Error("TS_DownloadSwFile ( " + image + " )");
        LastErrorLines();
    }
    const std::string line = "TS_DownloadSwFile() [" + std::to_string(axis) + "](" + std::to_string(3 - attemptsLeft) +
                             ")  " + caller;
    if (!ok) {
        Error(line);
        return false;
    }
    Trace(line);
    std::error_code ec;
    std::filesystem::remove(image, ec);
    Delay(2.0f);
    Inc_COMM_CycleCount();
    return true;
}

bool T_Grevon_GripperComm::CheckUpdateContainer(const std::string& path)
{
    std::vector<std::uint8_t> container;
    std::streamsize size = 0;
    try {
        if (!ReadContainer(path, container, size)) {
            Error("Node-Update : " + path + " holds " + (size > UpdateContainerSize ? "more than " : "") +
                  std::to_string(size > UpdateContainerSize ? UpdateContainerSize : size) + " bytes, not " +
                  std::to_string(UpdateContainerSize));
            return false;
        }
    } catch (const std::ios_base::failure&) {
        Error("Node-Update : cannot open " + path);
        return false;
    }
    bool fits = true;
    for (int axis = 1; axis <= DriveAxes; ++axis) {
        const std::int32_t length = ImageLength(container, axis);
        if (!LengthFits(length)) {
            Error("Node-Update : image length " + std::to_string(length) + " of node " + kDriveNames[axis - 1] +
                  " is not within 1.." + std::to_string(UpdateImageMax));
            fits = false;
        }
    }
    return fits;
}

void T_Grevon_GripperComm::Process_UpdateRequest()
{
    Global_UpdateRequest = false;
    if (!Global_VersionOK) {
        for (std::size_t i = 0; i < DriveAxes; ++i)
            if (Global_MotionVersion[i] < 1001)
                Error(std::string("Node-Update : Node ") + kDriveNames[i] +
                      " requires at least version 1001 for an update ");
        return;
    }
    Global_UpdateRunning = true;
    // Cleared on every way out, an exception included, so the window never shows an
    // update running that has ended.
    struct Running {
        ~Running() { Global_UpdateRunning = false; }
    } running;

    const std::string path = Global_UpdateFile.Get();
    if (std::filesystem::path(path).filename().string().size() != 16) {
        Error("Node-Update : File name does not fullfil naming convention   Update_Vxxxx.MSR");
        Error("Node-Update : xxxx = Version");
        return;
    }
    // A container that is missing, of another size or with a length that fits no block
    // would fail every drive after all of them were disabled: refuse it first.
    if (!CheckUpdateContainer(path))
        return;
    if (!MSR_DisableNode(""))
        return;
    bool all = true;
    for (int axis : kUpdateOrder) {
        const bool ok = MSR_UpdateNode(path, axis, "");
        Global_UpdateNodeOK[static_cast<std::size_t>(axis - 1)] = ok;
        all = all && ok;
    }
    Global_UpdateOK = all;
}

} // namespace gripper
