#pragma once

// The real gripper program for tests of what talks to it (the station's gripper library and
// the station above it): its process start and application start inside the test process,
// with its task, drive communication and interface threads and its mailboxes, over the
// simulated drives and their pack world on a virtual clock. It lives under its own mailbox
// prefix, runtime folder and base folder, and leaves the program's globals at their start
// values when it stops. One at a time in a process: the program's state is global. Make it
// before the test's first call of the station's gripper library, which opens its mailboxes
// under the prefix in force at that call (and close the library before it goes).

#include "platform/clock/Clock.h"
#include "platform/tml/SimulatedDrives.h"
#include "tests/support/SimulatedGripperWorld.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Writes the parameter file of the simulated gripper's geometry into a gripper program's
// parameter folder (made when missing), as the program loads it at its start: for the
// program run in the test process and for the built one an installation launches. False
// when the file cannot be written.
bool WriteSimulatedGripperParameters(const QString& parameterFolder, const platform::tml::WorldGeometry& geometry = {});

// The private world of one gripper program: a temporary folder with its base folder and
// runtime folder (the single-instance lock), and a mailbox prefix of its own. While it
// lives, BRELITH_IPC_PREFIX and XDG_RUNTIME_DIR point there, so that the station's gripper
// library opened in the test reaches this program; they get their old values back after.
class GripperProgramEnvironment {
public:
    GripperProgramEnvironment();
    ~GripperProgramEnvironment();
    GripperProgramEnvironment(const GripperProgramEnvironment&) = delete;
    GripperProgramEnvironment& operator=(const GripperProgramEnvironment&) = delete;

    bool Valid() const { return valid_; }
    const std::string& Prefix() const { return prefix_; }
    std::string BaseFolder() const; // ends with "/"

    // Writes the parameter file the program loads at its start: the simulated gripper's
    // geometry. False when the file cannot be written.
    bool WriteParameters(const platform::tml::WorldGeometry& geometry) const;

    // For the built program started as a child on the simulated drives: its options (base
    // folder) and an environment whose settings root lies in this folder too.
    QStringList ProgramArguments() const;
    QProcessEnvironment ProgramEnvironment() const;

private:
    QTemporaryDir dir_;
    bool valid_ = false;
    std::string prefix_;
    struct Saved {
        const char* name;
        bool had;
        QByteArray value;
    };
    std::vector<Saved> saved_;
};

class GripperProgram {
public:
    explicit GripperProgram(platform::tml::WorldGeometry geometry = {});
    ~GripperProgram();
    GripperProgram(const GripperProgram&) = delete;
    GripperProgram& operator=(const GripperProgram&) = delete;

    // Writes the parameters, runs the process start and the application start as the
    // program's main does, and waits until the task rests in IDLE (not referenced). False
    // when a stage failed or the task did not come to rest; Stop is still safe then.
    bool Start();
    // The application stop and the end of the process start; globals back to their start
    // values. Called by the destructor.
    void Stop();

    // Waits (real time, with a generous bound) until the task is in this state.
    bool WaitForState(std::int32_t state, std::chrono::milliseconds bound = std::chrono::seconds(60));
    bool WaitUntilIdle(std::chrono::milliseconds bound = std::chrono::seconds(60));

    // A box on a shelf in front of the belt end on `side` (+1 the LSP end, -1 the LSM end),
    // `gap` mm from it, for a GET from that side; its index in Boxes().
    int PutShelfBox(const PackSize& size, int side, double gap = 10);
    // A box lying on the belt with its middle at `centre` (mm along the belt); its index.
    int PutBoxOnBelt(const PackSize& size, double centre);
    // Every box of the pack world, and those that lie (wholly or in part) on the belt.
    std::vector<platform::tml::Box> Boxes() const;
    std::vector<platform::tml::Box> OnBelt() const;

    // The texts of the report lines written so far, oldest first.
    std::vector<std::string> Errors();
    std::vector<std::string> Traces();

    const GripperProgramEnvironment& Environment() const { return env_; }
    platform::tml::SimulatedDrives& Drives() { return *drives_; }
    platform::VirtualClock& Clock() { return clock_; }

private:
    void Collect();

    platform::tml::WorldGeometry geometry_;
    GripperProgramEnvironment env_;
    platform::VirtualClock clock_{1000000};
    std::unique_ptr<platform::tml::SimulatedDrives> drives_;
    bool started_ = false;
    struct Reports;
    std::unique_ptr<Reports> reports_;
    std::mutex linesMutex_;
    std::vector<std::string> errors_;
    std::vector<std::string> traces_;
};
