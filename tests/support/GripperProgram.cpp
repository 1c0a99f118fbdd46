/*
 * Builds a private folder, mailbox prefix and environment, then takes the gripper program through
 * its process and application stages inside the calling process, over simulated drives. The
 * environment is a member, so both variables are in force before Start opens a mailbox. Start
 * claims a process-wide flag; Stop undoes the stages and releases it last. Report lines pass from
 * the mailboxes through two drain threads into lists that Errors and Traces copy out.
 */
#include "tests/support/GripperProgram.h"

#include "gripper/base/Utilities.h"
#include "gripper/process/Application.h"
#include "gripper/process/MessageBoxes.h"
#include "gripper/process/ProcessStart.h"
#include "tests/support/GripperGlobals.h"
#include "tests/support/GripperReports.h"
#include "tests/support/ObjetsPrefixe.h"

#include <QDir>
#include <QString>

#include <atomic>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The program's state is global: a second one in the same process would share it.
std::atomic<bool> g_running{false};

constexpr const char* kOwner = "GripperProgram";

} // namespace

// ---------------------------------------------------------------- environment

GripperProgramEnvironment::GripperProgramEnvironment()
{
    // An early return leaves valid_ false, which Start tests before it touches any global.
    if (!dir_.isValid())
        return;
    // The process id separates test processes, the counter the worlds of one process: the second
    // world of process 4711 gets the prefix gp4711_2_.
    static std::atomic<int> n{0};
    prefix_ = "gp" + std::to_string(getpid()) + "_" + std::to_string(++n) + "_";
    const std::string runtime = dir_.path().toStdString() + "/run";
    if (mkdir(runtime.c_str(), 0700) != 0 || !QDir().mkpath(QString::fromStdString(BaseFolder())))
        return;
    const std::pair<const char*, std::string> values[] = {{"BRELITH_IPC_PREFIX", prefix_},
                                                          {"XDG_RUNTIME_DIR", runtime}};
    for (const auto& [name, value] : values) {
        // Saved before setenv overwrites it, with a note whether it was set at all, because an
        // unset and an empty variable both read as empty.
        saved_.push_back({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
        setenv(name, value.c_str(), 1);
    }
    valid_ = true;
}

GripperProgramEnvironment::~GripperProgramEnvironment()
{
    // A program of this world that was killed, or a test that failed before closing its
    // link, leaves mailboxes behind: they go with the world.
    SupprimeObjetsDuPrefixe(QString::fromStdString(prefix_));
    // A variable that was not set before is removed again, not left behind as an empty one.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        if (it->had)
            setenv(it->name, it->value.constData(), 1);
        else
            unsetenv(it->name);
    }
}

std::string GripperProgramEnvironment::BaseFolder() const
{
    return dir_.path().toStdString() + "/base/";
}

bool WriteSimulatedGripperParameters(const QString& parameterFolder, const platform::tml::WorldGeometry& geometry)
{
    if (!QDir().mkpath(parameterFolder))
        return false;
    // A record of our own: the file of the program's parameters, not its globals.
    gripper::T_SharedRecord<gripper::T_Gripper_Parameter> values;
    values.Set(SimulatedGripperParameters(geometry));
    gripper::T_Grevon_GripperPar file(parameterFolder, values);
    return file.SaveToXML(file.FileName());
}

bool GripperProgramEnvironment::WriteParameters(const platform::tml::WorldGeometry& geometry) const
{
    return WriteSimulatedGripperParameters(QString::fromStdString(BaseFolder() + "Parameter"), geometry);
}

QStringList GripperProgramEnvironment::ProgramArguments() const
{
    // Any option but "-SIM" leaves the program on its drives (the simulated ones).
    return {QStringLiteral("-AZ"), QString::fromStdString("-D" + BaseFolder())};
}

QProcessEnvironment GripperProgramEnvironment::ProgramEnvironment() const
{
    // The current environment is the base, so the child inherits the mailbox prefix and runtime
    // folder that the constructor set.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.path() + QStringLiteral("/config"));
    return environment;
}

// ---------------------------------------------------------------- program

// Readers of the two report channels, drained all along: nobody else reads them here, and
// a line that finds its mailbox full holds its writer 0.1 s.
struct GripperProgram::Reports {
    gripper::MailboxRef errors;
    gripper::MailboxRef traces;
    // The drains are declared after the mailboxes they read, so they are destroyed first and their
    // threads have ended when the mailboxes go.
    std::unique_ptr<ReportDrain> errorDrain;
    std::unique_ptr<ReportDrain> traceDrain;
};

GripperProgram::GripperProgram(platform::tml::WorldGeometry geometry) : geometry_(geometry) {}

GripperProgram::~GripperProgram()
{
    Stop();
}

bool GripperProgram::Start()
{
    using namespace gripper;
    // The flag is taken last, so a refusal for an earlier reason leaves it untouched. A second
    // program gets true back from the exchange and gives up with started_ still false, so its Stop
    // cannot release the first one's flag.
    if (started_ || !env_.Valid() || !env_.WriteParameters(geometry_) || g_running.exchange(true))
        return false;
    // Set before the stages run, so that after a failure further down Stop still undoes them and
    // frees g_running.
    started_ = true;

    ResetTaskGlobals();
    SetGripperClock(&clock_);
    drives_ = std::make_unique<platform::tml::SimulatedDrives>(clock_, geometry_);

    Init_Gripper_Globals();
    if (!Init_Process({"-D" + env_.BaseFolder()}))
        return false;
    reports_ = std::make_unique<Reports>();
    if (!Open_ErrorMB(reports_->errors, kOwner) || !Open_TraceMB(reports_->traces, kOwner))
        return false;
    // Both drains run before the application starts, so its start-up lines already find a reader.
    reports_->errorDrain = std::make_unique<ReportDrain>(*reports_->errors);
    reports_->traceDrain = std::make_unique<ReportDrain>(*reports_->traces);

    return Init_Application() && WaitUntilIdle();
}

void GripperProgram::Stop()
{
    using namespace gripper;
    if (!started_)
        return;
    Exit_Application();
    // As the program's end shows them: message boxes its threads posted go to the error
    // channel, and none is left for the next program in this process.
    ShowPostedMessageBoxes();
    // Null when Init_Process failed. Otherwise the last lines are collected while the drains still
    // exist, and the drains end before the mailboxes they read are freed.
    if (reports_) {
        Collect();
        reports_->errorDrain.reset();
        reports_->traceDrain.reset();
        Free_ProcessMB(reports_->errors, kOwner);
        Free_ProcessMB(reports_->traces, kOwner);
        reports_.reset();
    }
    Exit_Process();
    SetFreeMailboxErrorReporter(nullptr);
    // From here until the next Start, Drives, Boxes, OnBelt and the two Put methods have no object
    // to work on.
    drives_.reset();
    SetGripperClock(nullptr);
    ResetTaskGlobals();
    for (T_SharedText* folder : {&Global_BaseDir, &Global_ProtocolDir, &Global_ZipDir, &Global_StatisticsDir,
                                 &Global_ParameterDir, &Global_JobsDir, &Global_MeasurementsDir, &Global_UpdatesDir})
        folder->Set("");
    started_ = false;
    // Released after the globals are reset, so the next program cannot begin on half-restored
    // state.
    g_running = false;
}

bool GripperProgram::WaitForState(std::int32_t state, std::chrono::milliseconds bound)
{
    return WaitUntil([state] { return gripper::GSM.State.load() == state; }, bound);
}

bool GripperProgram::WaitUntilIdle(std::chrono::milliseconds bound)
{
    return WaitForState(gripper::GripperOp::IDLE, bound);
}

int GripperProgram::PutShelfBox(const PackSize& size, int side, double gap)
{
    return AddPackInFront(*drives_, size, side, gap);
}

int GripperProgram::PutBoxOnBelt(const PackSize& size, double centre)
{
    return AddPackOnBelt(*drives_, size, centre);
}

std::vector<platform::tml::Box> GripperProgram::Boxes() const
{
    return drives_->boxes();
}

std::vector<platform::tml::Box> GripperProgram::OnBelt() const
{
    // The belt spans -end to +end and a box start to start + length. With end = 100, a box from 95
    // to 115 counts, while one starting at 100 only touches the end and does not.
    const double end = geometry_.beltHalfLength;
    std::vector<platform::tml::Box> on;
    for (const platform::tml::Box& box : drives_->boxes())
        if (box.start < end && box.start + box.length > -end)
            on.push_back(box);
    return on;
}

void GripperProgram::Collect()
{
    // Covers a stopped program and a start that failed before the drains were made. The trace
    // drain is made right after the error drain, so one test serves for both.
    if (!reports_ || !reports_->errorDrain)
        return;
    std::lock_guard lock(linesMutex_);
    for (auto& line : reports_->errorDrain->Take())
        errors_.push_back(std::move(line));
    for (auto& line : reports_->traceDrain->Take())
        traces_.push_back(std::move(line));
}

std::vector<std::string> GripperProgram::Errors()
{
    // Collect takes linesMutex_ itself, and a std::mutex cannot be locked twice by one thread, so
    // the lock here comes after it. Lines collected by Stop stay readable.
    Collect();
    std::lock_guard lock(linesMutex_);
    return errors_;
}

std::vector<std::string> GripperProgram::Traces()
{
    Collect();
    std::lock_guard lock(linesMutex_);
    return traces_;
}
