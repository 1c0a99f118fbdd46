// One gripper command ("NOP") of the station against a gripper program that answers at once,
// beside its two fixed parts: the drain before the send (one library wait of 1 ms on an
// empty reply mailbox) and the mailbox round trip itself. Target: the link's own cost (the
// command less those two) under 0.3 ms at the median and the 99th percentile. The thread's
// CPU time per command (cpu_p50_us, cpu_p99_us) is that cost seen from the station's side:
// the waits do not count in it.
#include "bench/MesureCpu.h"
#include "gripperlink/GripperLink.h"
#include "peers/gripper/ScriptedGripper.h"
#include "station/motion/LienGripper.h"
#include "tests/support/TestEnvironment.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

using bench::Mesure;

// A station on the real clock with its gripper link, and the scripted gripper program.
struct Banc {
    Banc()
    {
        static int n = 0;
        setenv("BRELITH_IPC_PREFIX", ("benchlg" + std::to_string(getpid()) + "_" + std::to_string(++n) + "_").c_str(), 1);
        peer = std::make_unique<peers::ScriptedGripper>();
    }
    ~Banc()
    {
        peer.reset();
        gripperlink::Close_GripperLink();
    }
    std::unique_ptr<peers::ScriptedGripper> peer;
    TestStation ts{1, TestStation::Temps::Reel};
    LienGripper lien{*ts.station};
};

void BM_CdeGripperNOP(benchmark::State& state)
{
    Banc b;
    Mesure(state, [&] {
        qint32 status = 0, v1 = 0, v2 = 0, v3 = 0;
        const bool ok = b.lien.CdeGripper(QString(), 0, 0, 0, QStringLiteral("NOP"), 0, 0, 0, 1, status, v1, v2, v3);
        b.ts.op.zone.clear();
        return ok;
    }, "the gripper did not answer");
}

void BM_VideBufferReceptionGripper(benchmark::State& state)
{
    Banc b;
    Mesure(state, [&] { return b.lien.VideBufferReceptionGripper(); }, "the gripper did not answer");
}

void BM_MailboxAllerRetour(benchmark::State& state)
{
    Banc b;
    const gripperlink::T_OperationBytes record = gripper::T_Gripper_Operation{}.Encode();
    gripperlink::T_OperationBytes reply{};
    Mesure(state, [&] {
        std::int32_t r1 = 0, r2 = 0;
        return gripperlink::Send_Message(record, static_cast<std::int32_t>(record.size())) == 1 &&
               gripperlink::Recv_Message(reply, r1, r2, 0.2f) == 1;
    }, "the gripper did not answer");
}

} // namespace

BENCHMARK(BM_CdeGripperNOP)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_VideBufferReceptionGripper)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_MailboxAllerRetour)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
