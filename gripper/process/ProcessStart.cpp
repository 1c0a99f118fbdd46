/*
 * Brings the process up and takes it down. Init_Process opens the report mailboxes, turns the
 * arguments into globals, takes the single-instance lock and builds the folder paths, in that
 * order; a mailbox or lock that fails ends it with a message box and false. The steps hand their
 * results on through globals: Read_CommandLine stores the folder of -D in Global_BaseDir, and
 * Init_Paths completes it and derives the other paths from it. Init_Gripper_Globals, HelpAsked and
 * UnknownArgument are entry points of their own, which Init_Process does not call.
 */
#include "gripper/process/ProcessStart.h"

#include "gripper/base/GlobalState.h"
#include "gripper/drives/DriveGlobals.h"
#include "gripper/mailbox/KernelObjects.h"
#include "gripper/process/MessageBoxes.h"
#include "gripper/task/TaskGlobals.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gripper {

// The folder texts are empty until Init_Paths fills them. From then on each ends with a slash, so
// a file name can be appended directly.
T_SharedText Global_BaseDir{""};
T_SharedText Global_ProtocolDir{""};
T_SharedText Global_ZipDir{""};
T_SharedText Global_StatisticsDir{""};
T_SharedText Global_ParameterDir{""};
T_SharedText Global_JobsDir{""};
T_SharedText Global_MeasurementsDir{""};
T_SharedText Global_UpdatesDir{""};
std::atomic<bool> Global_AppRunning{false};

// Holds the lock from Init_Process to Exit_Process; the destructor releases it if Exit_Process was
// not reached.
T_ProgramMutex Global_ProgramMutex;

namespace {

struct T_CurrentLevelPreset {
    std::int32_t level;
    float l1, l2, l3, l4;
};
constexpr T_CurrentLevelPreset kCurrentLow{CurrentLevel::LOW, 1.0f, 1.2f, 1.5f, 1.8f};
constexpr T_CurrentLevelPreset kCurrentMedium{CurrentLevel::MEDIUM, 1.3f, 1.5f, 1.8f, 2.1f};
constexpr T_CurrentLevelPreset kCurrentHigh{CurrentLevel::HIGH, 1.5f, 1.8f, 2.1f, 2.4f};

// Leaves G_Current_Level as it is; SetCurrentLevel is the one that keeps the level and its four
// values together.
void SetCurrentLevels(const T_CurrentLevelPreset& p)
{
    G_Current_L1 = p.l1;
    G_Current_L2 = p.l2;
    G_Current_L3 = p.l3;
    G_Current_L4 = p.l4;
}

void SetCurrentLevel(const T_CurrentLevelPreset& p)
{
    G_Current_Level = p.level;
    SetCurrentLevels(p);
}

// The option matches when the argument starts with its first n characters.
bool Matches(const std::string& text, const char* option, std::size_t n)
{
    // n must not exceed the length of option, because compare reads n characters from it.
    return text.size() >= n && text.compare(0, n, option, n) == 0;
}

bool ToInt(const std::string& text, std::int32_t& value)
{
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // The whole text has to be the number: "12" passes, while "12a" stops before the end, "+3" and
    // "" do not convert, and 99999999999 is out of range. On false, value may already hold a
    // converted beginning, so callers must not use it.
    return !text.empty() && ec == std::errc() && ptr == end;
}

std::string WithSlash(std::string folder)
{
    // "/data" becomes "/data/" and "/data/" stays as it is; an empty text becomes "/", the root
    // folder.
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

// A folder of ours that no other user can write into.
bool SafeFolder(const std::string& folder, std::string& error)
{
    struct stat st {};
    // lstat looks at the entry itself, so a symbolic link to a folder fails the S_ISDIR test
    // below.
    if (lstat(folder.c_str(), &st) != 0) {
        error = folder + " : " + std::strerror(errno);
        return false;
    }
    // Reading by others is allowed, writing is not: mode 0755 passes, 0775 is refused for its
    // group write bit.
    if (!S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        error = folder + " : not a private folder of this user";
        return false;
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------- single instance

T_ProgramMutex::~T_ProgramMutex()
{
    Close();
}

// An empty result means failure, with the cause in error; otherwise the folder ends with a slash.
std::string RuntimeFolder(std::string& error)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string folder;
    if (runtime && *runtime) {
        folder = runtime;
    } else {
        folder = "/tmp/brelith-" + std::to_string(getuid());
        // A folder left by an earlier run is fine here. Whose it is and who may write to it is
        // checked by SafeFolder below, for both sources of the path.
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            error = folder + " : " + std::strerror(errno);
            return {};
        }
    }
    return SafeFolder(folder, error) ? WithSlash(folder) : std::string();
}

T_ProgramMutex::Result T_ProgramMutex::Create(const std::string& name, std::string& error)
{
    // A lock still held from an earlier Create has to go first: flock counts per opening of the
    // file, so this process would otherwise meet its own lock and report AlreadyRunning.
    Close();
    const std::string folder = RuntimeFolder(error);
    if (folder.empty())
        return Result::Failed;
    std::string file = IpcPrefix() + name + ".lock";
    // The prefix and name must give one file name within the folder, so "/a/b.lock" becomes
    // "_a_b.lock".
    for (char& c : file)
        if (c == '/')
            c = '_';
    const std::string path = folder + file;
    // O_CLOEXEC keeps the descriptor out of programs started from here, which would otherwise go
    // on holding the lock after this one has ended. The file may exist already; the lock on it
    // counts, not its presence, so nothing deletes it.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error = path + " : " + std::strerror(errno);
        return Result::Failed;
    }
    int rc = 0;
    // LOCK_NB returns at once when another holder exists; only a call interrupted by a signal is
    // repeated.
    while ((rc = flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
        // Saved first, since close may change errno.
        const int cause = errno;
        close(fd);
        if (cause == EWOULDBLOCK)
            return Result::AlreadyRunning;
        error = path + " : " + std::strerror(cause);
        return Result::Failed;
    }
    fd_ = fd;
    return Result::Owned;
}

void T_ProgramMutex::Close()
{
    if (fd_ >= 0) {
        close(fd_); // the lock goes with the last descriptor of the file
        fd_ = -1;
    }
}

// ---------------------------------------------------------------- globals and options

void Init_Gripper_Globals()
{
    // This function belongs before Read_CommandLine. Run after it, this line would put the low
    // values under a level chosen by -CURM or -CURH, and the Global_WhileLoopUpdate line below
    // would undo -NWLUP.
    SetCurrentLevels(kCurrentLow);
    GSM.Zero();
    Global_WhileLoopUpdate = true;
    Global_Override = 1.0f;
    Global_GET_ForceDist = 1.2f;
    Global_PUT_ForceDist = 2.5f;
    Global_PUT_FrontDiff = 1.0f;
    Global_PermanentTestRunning = false;
    Global_PermanentTestJobIndex = -1;
    Global_AppRunning = true;
    Global_Closing = false;
    // By axis index: 0 to 2 start at 0, 3 and 4 at 160.
    constexpr float kOffsets[DriveAxes] = {0.0f, 0.0f, 0.0f, 160.0f, 160.0f};
    for (std::size_t i = 0; i < DriveAxes; ++i)
        Global_AxisOffset[i] = kOffsets[i];
}

void Read_CommandLine(const std::vector<std::string>& args)
{
    // Port 0 together with an empty address stands for "no connection chosen" and is tested after
    // the loop.
    Global_ComPort = 0;
    Global_ChannelType = -1;
    Global_IP_Address.Set("");
    Global_BaseDir.Set("");
    SetCurrentLevel(kCurrentLow);

    for (const std::string& arg : args) {
        // "-COM" and "-IP" hand the text behind them to the tests that follow.
        std::string s = arg;
        if (Matches(s, "-SIM", 4)) {
            Global_Simulation = true;
            GlobalTrace("OPTION -SIM : Simulationsmodus");
        }
        if (Matches(s, "-REF", 4)) {
            Global_RefAtStart = true;
            GlobalTrace("OPTION -REF : Referenceing after Program Start");
        }
        if (Matches(s, "-COM", 4)) {
            // "-COM3" leaves "3". With "-COM-CURH" the rest "-CURH" is no number, so the port
            // becomes 1, and the -CURH test below then still matches.
            s = s.substr(4);
            GlobalTrace("-COM : ComPort communication to gripper");
            std::int32_t port = 0;
            if (!ToInt(s, port)) {
                GlobalError("-COM : Conversion Error : " + s);
                GlobalError("-COM : Set to 1 (default) ");
                port = 1;
            }
            Global_ComPort = port;
            Global_ChannelType = 0;
            GlobalTrace("-COM : " + std::to_string(port));
        }
        if (Matches(s, "-IP", 3)) {
            s = s.substr(3);
            Global_IP_Address.Set(s);
            // The later of -COM and -IP decides the channel type, while the port and the address
            // both keep what they were given.
            Global_ChannelType = 16;
            GlobalTrace("-IP : Ethernet communication to gripper");
            GlobalTrace("-IP : " + s);
        }
        if (Matches(s, "-D", 2)) {
            Global_BaseDir.Set(s.substr(2));
            GlobalTrace("-D : Directory");
            GlobalTrace("-D : " + s.substr(2));
        }
        if (Matches(s, "-NWLUP", 6)) {
            Global_WhileLoopUpdate = false;
            GlobalTrace("-NWLUP : Supress Position and Current Update in Move Tasks ");
        }
        if (Matches(s, "-CURL", 5)) {
            SetCurrentLevel(kCurrentLow);
            GlobalTrace("-CURL : Current LOW");
        }
        if (Matches(s, "-CURM", 5)) {
            SetCurrentLevel(kCurrentMedium);
            GlobalTrace("-CURM : Current MEDIUM");
        }
        if (Matches(s, "-CURH", 5)) {
            SetCurrentLevel(kCurrentHigh);
            GlobalTrace("-CURH : Current HIGH");
        }
    }

    // Also catches "-COM0" and an "-IP" without an address: both end up on port 1 with channel
    // type 0.
    if (Global_IP_Address.Get().empty() && Global_ComPort == 0) {
        Global_ComPort = 1;
        Global_ChannelType = 0;
    }
}

namespace {

// Read_CommandLine's options, each recognised by this beginning, and "-AZ", which the
// station's default launch line passes and the program ignores.
constexpr const char* kOptionPrefixes[] = {"-SIM", "-REF",  "-COM",  "-IP",  "-D",
                                           "-NWLUP", "-CURL", "-CURM", "-CURH", "-AZ"};

} // namespace

std::string CommandLineHelp()
{
    return "Grevon_Gripper: the gripper control program, with its window. The station program PrjUlmix\n"
           "launches it and closes it; run by hand, its window drives the gripper.\n"
           "\n"
           "  Grevon_Gripper [-SIM] [-D<folder>] [-COM<n> | -IP<address>] [-REF] [-NWLUP] [-CURL|-CURM|-CURH]\n"
           "    -SIM           simulation: no communication with the drives\n"
           "    -D<folder>     the working folder, where it makes Jobs/, Measurements/, Parameter/,\n"
           "                   Protocol/, Statistics/, Updates/ and ZIP/ (else the current folder)\n"
           "    -COM<n>        the drives on serial port n (the default: port 1)\n"
           "    -IP<address>   the drives over Ethernet at that address\n"
           "    -REF           a referencing once the program has started\n"
           "    -NWLUP         no position and current update during the move operations\n"
           "    -CURL, -CURM, -CURH\n"
           "                   the drives' current: low (the default), medium, high\n"
           "    -AZ            taken and ignored (the station's default launch line has it)\n"
           "    --help         shows this and ends\n"
           "An option is known by its beginning, in capitals (-SIMUL is -SIM).\n";
}

bool HelpAsked(const std::vector<std::string>& args)
{
    for (const std::string& a : args)
        if (a == "--help" || a == "-h")
            return true;
    return false;
}

// Returns the first argument that no prefix fits. "--help" and "-h" fit none either, so HelpAsked
// has to be consulted first. A new option in Read_CommandLine needs its prefix in kOptionPrefixes
// too, or it is reported here as unknown.
std::optional<std::string> UnknownArgument(const std::vector<std::string>& args)
{
    for (const std::string& a : args) {
        bool known = false;
        for (const char* prefix : kOptionPrefixes)
            known = known || Matches(a, prefix, std::char_traits<char>::length(prefix));
        if (!known)
            return a;
    }
    return std::nullopt;
}

// Must follow Read_CommandLine, which resets Global_BaseDir and sets it from -D. Only texts are
// built here; no folder is created.
void Init_Paths()
{
    std::string base = Global_BaseDir.Get();
    if (base.empty()) {
        std::error_code ec;
        base = std::filesystem::current_path(ec).string();
    }
    base = WithSlash(base);
    Global_BaseDir.Set(base);
    GlobalTrace("CurrentDir : " + base);

    Global_ProtocolDir.Set(base + "Protocol/");
    Global_ZipDir.Set(base + "ZIP/");
    Global_StatisticsDir.Set(base + "Statistics/");
    Global_ParameterDir.Set(base + "Parameter/");
    Global_JobsDir.Set(base + "Jobs/");
    Global_MeasurementsDir.Set(base + "Measurements/");
    Global_UpdatesDir.Set(base + "Updates/");
    // Entry i belongs to drive axis i, so "Axis1" stands at index 0. If DriveAxes grows, a name
    // must be added: a missing entry would be a null pointer, which the concatenation below cannot
    // take.
    static const char* const kSetupArchives[DriveAxes] = {"Axis1_Conveyor_E.t.zip", "Axis2_Finger1_D.t.zip",
                                                          "Axis3_Finger2_B.t.zip", "Axis4_Clamp1_7.t.zip",
                                                          "Axis5_Clamp2_EF.t.zip"};
    for (std::size_t i = 0; i < DriveAxes; ++i)
        Global_SetupFile[i].Set(base + "ZIP/" + kSetupArchives[i]);
}

// ---------------------------------------------------------------- process start and end

bool Init_Process(const std::vector<std::string>& args)
{
    // Mailboxes are freed by worker threads too; their error boxes wait for the main thread.
    SetFreeMailboxErrorReporter(PostMessageBox);

    // Pairs each mailbox reference with its name, so that one loop opens both, the error mailbox
    // first.
    struct {
        T_GlobalMailboxRef& ref;
        T_SharedText& name;
    } const reports[] = {{Global_ErrorMB, Global_ErrorMBName}, {Global_TraceMB, Global_TraceMBName}};
    for (const auto& report : reports) {
        bool open = false;
        try {
            // An exception counts like a false result, so either way the operator gets a box with
            // the mailbox's name and the start ends.
            open = Open_ProcessMB(report.ref, report.name.Get(), ReportSlots, ReportSlotSize, ProcessOwner);
        } catch (const std::exception&) {
            open = false;
        }
        if (!open) {
            ShowMessageBox(report.name.Get());
            return false;
        }
    }

    // Comes after the report mailboxes because reading the options already writes traces and
    // errors.
    Read_CommandLine(args);

    std::string error;
    switch (Global_ProgramMutex.Create(ProgramMutexName, error)) {
    case T_ProgramMutex::Result::Owned:
        break;
    case T_ProgramMutex::Result::AlreadyRunning:
        ShowMessageBox(OnlyOneInstanceText);
        return false;
    case T_ProgramMutex::Result::Failed:
        // Without the lock a second program could drive the same gripper.
        ShowMessageBox(std::string(ProgramMutexName) + " : " + error);
        return false;
    }

    Init_Paths();
    return true;
}

void Exit_Process()
{
    Free_ProcessMB(Global_ErrorMB, ProcessOwner);
    Free_ProcessMB(Global_TraceMB, ProcessOwner);
    // Released last, so that no other start can get the lock while this one is still freeing its
    // mailboxes.
    Global_ProgramMutex.Close();
}

} // namespace gripper
