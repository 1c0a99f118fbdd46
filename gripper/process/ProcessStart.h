#pragma once

// How the gripper program comes up before its window: the start values of the global data,
// then the process start proper (report mailboxes, command-line options, the single-instance
// lock, base folder and paths), and at the very end the release of what the process start
// took.

#include "gripper/base/ReportMailboxes.h"

#include <atomic>
#include <optional>
#include <string>
#include <vector>

namespace gripper {

// The base folder of all data and the folders under it, each ending with "/". Written by
// the process start before any thread runs.
extern T_SharedText Global_BaseDir;
extern T_SharedText Global_ProtocolDir;
extern T_SharedText Global_ZipDir;
extern T_SharedText Global_StatisticsDir;
extern T_SharedText Global_ParameterDir;
extern T_SharedText Global_JobsDir;
extern T_SharedText Global_MeasurementsDir;
extern T_SharedText Global_UpdatesDir;

// Set at the process start; cleared when the window closes, after which the report timer
// stays off.
extern std::atomic<bool> Global_AppRunning;

inline constexpr const char* ProcessOwner = "Grevon.Initialization";
inline constexpr const char* ProgramMutexName = "Programm_Grevon_Gripper";
inline constexpr const char* OnlyOneInstanceText = "Only one instance of this program allowed to run";

// The single-instance lock: a file locked with flock in the runtime folder, named after
// the mutex with the mailbox prefix before it, so that programs under other prefixes (tests)
// do not meet. Held until Close or the end of the process.
class T_ProgramMutex {
public:
    enum class Result { Owned, AlreadyRunning, Failed };

    T_ProgramMutex() = default;
    ~T_ProgramMutex();
    T_ProgramMutex(const T_ProgramMutex&) = delete;
    T_ProgramMutex& operator=(const T_ProgramMutex&) = delete;

    // error: why the lock could not be made (Failed).
    Result Create(const std::string& name, std::string& error);
    void Close();
    bool Owned() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

extern T_ProgramMutex Global_ProgramMutex;

// $XDG_RUNTIME_DIR, else /tmp/brelith-<uid> (created 0700). Empty, with the reason in
// error, when the folder is missing or another user could write into it.
std::string RuntimeFolder(std::string& error);

// The start values of the global data (current levels LOW, GSM zero, override 1.0, clamp
// position offsets 160 mm, ...).
void Init_Gripper_Globals();

// Channel and folder defaults, the options in `args` (the arguments after the program
// name), then the default channel.
void Read_CommandLine(const std::vector<std::string>& args);
// The usage `Grevon_Gripper --help` prints: the options Read_CommandLine takes.
std::string CommandLineHelp();
// Whether the arguments ask for the usage.
bool HelpAsked(const std::vector<std::string>& args);
// The first argument that is none of Read_CommandLine's options (each known by its
// beginning), or none: a mistyped option is refused before anything is made.
std::optional<std::string> UnknownArgument(const std::vector<std::string>& args);

// Base folder (the current folder when none was given, "/" appended) and the paths under it.
void Init_Paths();

// The whole process start. False when the program has to end at once (a report mailbox
// that cannot be opened, another instance running); the reason has been shown.
bool Init_Process(const std::vector<std::string>& args);

// The process's last step: frees the two report mailboxes and the single-instance lock.
void Exit_Process();

} // namespace gripper
