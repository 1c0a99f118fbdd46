// The gripper program's resident memory over a long run of work. The built Grevon_Gripper on
// its simulated drives, reached through the station's four mailboxes as the station reaches
// it, acquired and referenced, then round after round a box loaded from in front of the belt
// (TEST_GET) and stored again (TEST_PUTS) in real time, for GRIPPER_MEMORY_MINUTES minutes
// (default 10); GRIPPER_MEMORY_PROGRAM runs another build of the program, to compare. A store
// world of our own puts a new box in front of the belt whenever the last one has left it.
// Once a minute the program's resident size is printed; at the end the program is closed
// (CLOSE) and its protocol files' lines counted.
// Counters: rounds, failed_rounds (a box missed now and then on a starved machine: the run
// goes on, three in a row end it), rss_start_mb (after the first minute), rss_end_mb,
// growth_mb_per_hour (over the run's second half), report_lines, lines_per_minute.
// Target: the resident size bounded whatever the run's length (no growth once the report
// lists are full, after two to three minutes).
// Needs the built Grevon_Gripper.
#include "bench/TestBoxRequests.h"
#include "gripperlink/GripperLink.h"
#include "tests/support/GripperProgram.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace gripper;
using Clock = std::chrono::steady_clock;

using gripper_bench::kLoadReach;
using gripper_bench::kPutReach;
using gripper_bench::Request;

// The store world's side of the drives' link (see platform/tml/WorldLink.h): one box of
// 50 x 30 x 100 mm stands 10 mm in front of the belt's LSP end while none is on the belt or
// in front; a box that left the belt is gone, and the next one takes its place.
class OneBoxWorld {
public:
    OneBoxWorld()
    {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(listener_, 4) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~OneBoxWorld()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (listener_ >= 0)
            close(listener_);
    }
    OneBoxWorld(const OneBoxWorld&) = delete;
    OneBoxWorld& operator=(const OneBoxWorld&) = delete;

    std::uint16_t Port() const { return port_; }
    int BoxesStored() const { return left_; }

private:
    void Serve()
    {
        int client = -1;
        std::string buffer;
        while (!stop_) {
            pollfd fd{client >= 0 ? client : listener_, POLLIN, 0};
            if (poll(&fd, 1, 100) <= 0)
                continue;
            if (client < 0) {
                client = accept(listener_, nullptr, nullptr);
                buffer.clear();
                continue;
            }
            char bytes[512];
            const ssize_t n = read(client, bytes, sizeof bytes);
            if (n <= 0) {
                close(client);
                client = -1;
                continue;
            }
            buffer.append(bytes, static_cast<std::size_t>(n));
            for (std::size_t end = buffer.find('\n'); end != std::string::npos; end = buffer.find('\n')) {
                const std::string reply = Answer(buffer.substr(0, end));
                buffer.erase(0, end + 1);
                if (write(client, reply.data(), reply.size()) != static_cast<ssize_t>(reply.size()))
                    break;
            }
        }
        if (client >= 0)
            close(client);
    }

    std::string Answer(const std::string& request)
    {
        if (request == "FRONT")
            return onBelt_ ? "OK 0\n" : "OK 1\nBOX " + std::to_string(box_) + " 1 50 30 100 10\n";
        if (request.rfind("TAKE ", 0) == 0) {
            onBelt_ = true;
            return "OK\n";
        }
        if (request.rfind("LEFT ", 0) == 0) {
            onBelt_ = false;
            ++box_;
            ++left_;
            return "OK -\n";
        }
        return "ERR unknown\n";
    }

    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    int box_ = 1;
    bool onBelt_ = false;
    std::atomic<int> left_{0};
};

// The resident size of a process in MB; -1 when it cannot be read.
double ResidentMb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine())
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toDouble() / 1024.0;
    return -1;
}

// The lines of every protocol file of a folder.
std::size_t ProtocolLines(const QString& folder)
{
    std::size_t lines = 0;
    for (const QString& name : QDir(folder).entryList(QDir::Files)) {
        QFile file(folder + QLatin1Char('/') + name);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        while (!file.atEnd())
            lines += static_cast<std::size_t>(file.read(1 << 20).count('\n'));
    }
    return lines;
}

// The task's state, asked through the station's gripper library; none without an answer.
std::optional<std::int32_t> TaskState()
{
    gripperlink::T_StationState state{};
    std::int32_t reserved1 = 0, reserved2 = 0;
    if (gripperlink::Gripper_State(state, reserved1, reserved2, 1.0f) == 0)
        return std::nullopt;
    T_GSM::Bytes bytes{};
    std::copy(state.begin(), state.end(), bytes.begin());
    return T_GSM::Decode(bytes).State;
}

// One request through the station's gripper library and the Status of its reply; none when
// no reply came within the wait.
std::optional<std::int32_t> Run(const T_Gripper_Operation& request, float waitS)
{
    if (gripperlink::Send_Message(gripperlink::EncodeForGripper(request), T_Gripper_Operation::Size) == 0)
        return std::nullopt;
    gripperlink::T_OperationBytes reply{};
    std::int32_t reserved1 = 0, reserved2 = 0;
    if (gripperlink::Recv_Message(reply, reserved1, reserved2, waitS) == 0)
        return std::nullopt;
    return T_Gripper_Operation::Decode(reply).Status;
}

void BM_GripperMemoryOverARunOfWork(benchmark::State& state)
{
    const char* minutesText = std::getenv("GRIPPER_MEMORY_MINUTES");
    const double minutes = minutesText ? std::atof(minutesText) : 10.0;
    for (auto _ : state) {
        GripperProgramEnvironment environment;
        // The library's mailboxes are those of this environment's prefix: closed before it goes.
        struct LinkClosed {
            ~LinkClosed() { gripperlink::Close_GripperLink(); }
        } linkClosed;
        OneBoxWorld world;
        if (!environment.Valid() || !environment.WriteParameters({}) || world.Port() == 0) {
            state.SkipWithError("no environment");
            return;
        }
        QProcess program;
        QProcessEnvironment programEnvironment = environment.ProgramEnvironment();
        programEnvironment.insert(QStringLiteral("BRELITH_WORLD"), QStringLiteral("127.0.0.1:%1").arg(world.Port()));
        program.setProcessEnvironment(programEnvironment);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const char* other = std::getenv("GRIPPER_MEMORY_PROGRAM");
        program.start(other ? QString::fromLocal8Bit(other) : QStringLiteral(GREVON_GRIPPER),
                      environment.ProgramArguments());
        if (!program.waitForStarted(10000)) {
            state.SkipWithError("the program did not start");
            return;
        }
        const auto until = Clock::now() + std::chrono::seconds(60);
        while (TaskState() != GripperOp::IDLE && Clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const auto acquired = Run(Request(GripperOp::ACQUIRE, 0, 0), 5);
        const auto referenced = Run(Request(GripperOp::REF, 0, 0), 60);
        if (acquired != GripperResult::OK || referenced != GripperResult::OK) {
            state.SkipWithError("the program was not acquired and referenced");
            program.kill();
            program.waitForFinished(10000);
            return;
        }

        const auto start = Clock::now();
        const auto minutesSince = [&start] { return std::chrono::duration<double>(Clock::now() - start).count() / 60; };
        std::vector<double> rssByMinute; // [m]: at the end of minute m + 1
        int printed = 0;
        int rounds = 0;
        int failed = 0;
        int failedInARow = 0;
        std::string problem;
        while (minutesSince() < minutes) {
            const auto loaded = Run(Request(GripperOp::TEST_GET, kLoadReach, 0), 60);
            const auto stored = Run(Request(GripperOp::TEST_PUTS, kPutReach, 1), 60);
            ++rounds;
            // The drives' simulation runs in real time: on a starved machine a box is now and
            // then missed. The run goes on; only a program that keeps failing ends it.
            if (loaded != GripperResult::OK || stored != GripperResult::OK) {
                ++failed;
                problem = "TEST_GET " + std::to_string(loaded.value_or(99)) + ", TEST_PUTS " +
                          std::to_string(stored.value_or(99));
                if (++failedInARow == 3)
                    break;
            } else {
                failedInARow = 0;
            }
            if (minutesSince() >= printed + 1) {
                ++printed;
                const double rss = ResidentMb(program.processId());
                rssByMinute.push_back(rss);
                std::printf("minute %d: %d rounds (%d failed), %d boxes stored, resident %.1f MB\n", printed,
                            rounds, failed, world.BoxesStored(), rss);
                std::fflush(stdout);
            }
        }
        const double rssEnd = ResidentMb(program.processId());
        const double elapsed = minutesSince();
        (void)Run(Request(GripperOp::CLOSE, 0, 0), 10);
        program.waitForFinished(30000);
        const std::size_t lines =
            ProtocolLines(QString::fromStdString(environment.BaseFolder()) + QStringLiteral("Protocol"));
        if (failedInARow == 3) {
            state.SkipWithError(("three rounds failed in a row, the last: " + problem).c_str());
            return;
        }
        state.counters["rounds"] = rounds;
        state.counters["failed_rounds"] = failed;
        state.counters["rss_start_mb"] = rssByMinute.empty() ? -1 : rssByMinute.front();
        state.counters["rss_end_mb"] = rssEnd;
        // Over the run's second half, once the lists are full: what a longer run would add.
        const std::size_t half = rssByMinute.size() / 2;
        if (half > 0)
            state.counters["growth_mb_per_hour"] =
                (rssEnd - rssByMinute[half - 1]) / (elapsed - static_cast<double>(half)) * 60;
        state.counters["report_lines"] = static_cast<double>(lines);
        state.counters["lines_per_minute"] = static_cast<double>(lines) / elapsed;
    }
}
BENCHMARK(BM_GripperMemoryOverARunOfWork)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
