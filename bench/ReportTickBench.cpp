// One report tick of the gripper program's window in a report flood: 200 trace and 200
// error reports waiting (both mailboxes full), drained into full lists (each lets its 200
// oldest lines go) and written to the ends of the open protocol files, the last new line
// selected in each. The tick runs ten times a second; it must stay well inside that so that
// no report writer waits for room.
// Target: under 10 ms per tick.
#include "gripper/base/GlobalState.h"
#include "gripper/base/ReportMailboxes.h"
#include "gripper/process/BackgroundDuties.h"
#include "gripper/process/ProcessStart.h"
#include "gripper/window/MainForm.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace gripper;

constexpr int kReportsPerChannel = 200; // a full report mailbox

void BM_ReportTickInAFlood(benchmark::State& state)
{
    QTemporaryDir dir;
    setenv("BRELITH_IPC_PREFIX", ("bench" + std::to_string(getpid()) + "_").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir.path().toStdString() + "/config").c_str(), 1);
    Init_Gripper_Globals();
    Global_ProtocolDir.Set(dir.path().toStdString() + "/");
    Open_ErrorMB(Global_ErrorMB, ProcessOwner);
    Open_TraceMB(Global_TraceMB, ProcessOwner);
    {
        // 10:17 local: no hourly rotation during the run.
        const double now = 46090.0 + 10.0 / 24 + 17.0 / 1440;
        T_BackgroundDuties duties{[now] { return now; }};
        const std::string line = "14.12.26 10:16:59,123 : ============> GG_SW_VERSION  report of an ordinary length";
        duties.TraceList().Append(std::vector<std::string>(duties.TraceList().Capacity(), line));
        duties.ErrorList().Append(std::vector<std::string>(duties.ErrorList().Capacity(), line));
        TForm_Main window(duties);
        window.show();
        window.Timer_TraceErrorTimer(); // the full lists shown once, as after a busy half hour

        for (auto _ : state) {
            state.PauseTiming();
            for (int i = 0; i < kReportsPerChannel; ++i) {
                GlobalTrace("flood trace " + std::to_string(i));
                GlobalError("flood error " + std::to_string(i));
            }
            state.ResumeTiming();
            window.Timer_TraceErrorTimer();
        }
        state.counters["lines"] = static_cast<double>(duties.TraceList().Lines().size());
    }
    Free_ProcessMB(Global_ErrorMB, ProcessOwner);
    Free_ProcessMB(Global_TraceMB, ProcessOwner);
}
BENCHMARK(BM_ReportTickInAFlood)->Unit(benchmark::kMillisecond)->Iterations(100);

} // namespace
