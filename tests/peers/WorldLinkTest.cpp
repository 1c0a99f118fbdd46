// The simulated drives with the store world: the boxes in front of the belt come from the
// world where the carriage stands, a GET's fingers take one, a belt run hands it back where
// the carriage then is; a world that is absent or answers wrongly changes nothing.

#include "platform/tml/SimulatedDrives.h"
#include "tests/peers/WorldTestSupport.h"
#include "tests/platform/tml/DriveHost.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>

namespace world_link_test {

using peers::WorldBox;
using tmltest::AxisMove;
using tmltest::pair;
using tmltest::single;

namespace {

// Both fingers out to `out` mm on the LSP side and back: the hooks take a box in front.
void FingersOutAndBack(tmltest::Gripper& g, double out)
{
    const AxisMove there{out, 400, 2000, 1, 3, 0};
    const AxisMove back{0, 400, 2000, 1, 3, 0};
    ASSERT_TRUE(g.host.send(pair(6, 5, there, {-out, 400, 2000, 1, 3, 0})));
    ASSERT_GT(g.host.waitDone(5000), 0);
    ASSERT_TRUE(g.host.send(pair(6, 5, back, back)));
    ASSERT_GT(g.host.waitDone(5000), 0);
}

// The belt runs `mm` towards the LSP end.
void RunBelt(tmltest::Gripper& g, double mm)
{
    ASSERT_TRUE(g.host.send(single(1, 7, {0, 400, 2000, 1, 3, mm})));
    ASSERT_GT(g.host.waitDone(5000), 0);
}

// Simulated drives on a virtual clock, linked to the world.
class LinkedDrivesTest : public WorldTest {
protected:
    // Starts the world over the base as it is now and links the drives to it.
    void StartLinked()
    {
        Start();
        ASSERT_TRUE(g.drives.linkWorld("127.0.0.1:" + std::to_string(port)));
    }
    tmltest::Gripper g;
};

TEST_F(LinkedDrivesTest, AGetTakesTheBoxInFrontAndABeltRunPutsItWhereTheCarriageStands)
{
    Store();
    const qint32 id = BoxRow(QStringLiteral("T"), QStringLiteral("B0102"), 600, 450, 30, 2);
    ASSERT_NO_FATAL_FAILURE(StartLinked());

    CarriageAt(600, 446);
    FingersOutAndBack(g, 300);
    ASSERT_EQ(g.drives.boxes().size(), 1u);
    EXPECT_EQ(g.drives.boxes()[0].id, id);
    EXPECT_LE(g.drives.boxes()[0].start + g.drives.boxes()[0].length, g.drives.geometry().beltHalfLength + 0.001)
        << "on the belt";
    EXPECT_EQ(world->box(id)->where, WorldBox::Where::Gripper);

    CarriageAt(1500, 702);
    RunBelt(g, 250);
    WorldBox stored = *world->box(id);
    EXPECT_EQ(stored.where, WorldBox::Where::Store);
    EXPECT_EQ(stored.place, QStringLiteral("F01"));
    EXPECT_DOUBLE_EQ(stored.x, 1500);
    EXPECT_EQ(stored.face, 2);
    EXPECT_NEAR(stored.depth, 0, 1) << "a box off the belt stays at its end";

    // Elsewhere the shelf's box is no longer in front of the belt; back at the shelf it is.
    CarriageAt(1000, 404);
    ASSERT_TRUE(g.host.send(pair(24, 5, {100, 50, 1000, 1, 3, 0}, {100, 50, 1000, 1, 3, 0})));
    ASSERT_GT(g.host.waitDone(5000), 0);
    EXPECT_TRUE(g.drives.boxes().empty());
    CarriageAt(1500, 698);
    FingersOutAndBack(g, 300);
    ASSERT_EQ(g.drives.boxes().size(), 1u);
    EXPECT_EQ(world->box(id)->where, WorldBox::Where::Gripper);

    // Emptied at the exit, it leaves the store there.
    CarriageAt(1000, 404);
    RunBelt(g, 400);
    EXPECT_EQ(world->leftAt(id), QStringLiteral("Y-EJEC-01"));
}

TEST_F(LinkedDrivesTest, ABoxPutInFrontOfAnotherShovesItDeeperForTheDrivesToo)
{
    Store();
    const qint32 shelf = BoxRow(QStringLiteral("E"), QStringLiteral("F01"), 1500, 702, 0, 2);
    const qint32 chute = BoxRow(QStringLiteral("T"), QStringLiteral("B0102"), 600, 450, 30, 2);
    ASSERT_NO_FATAL_FAILURE(StartLinked());

    CarriageAt(600, 446);
    FingersOutAndBack(g, 300);
    CarriageAt(1500, 702);
    RunBelt(g, 250); // the chute's box comes to stand in front of the shelf's
    EXPECT_NEAR(world->box(shelf)->depth, 100, 1);

    FingersOutAndBack(g, 150); // reaches the front box only
    EXPECT_EQ(world->box(chute)->where, WorldBox::Where::Gripper);
    EXPECT_EQ(world->box(shelf)->where, WorldBox::Where::Store);
    const auto boxes = g.drives.boxes();
    const auto deeper = std::find_if(boxes.begin(), boxes.end(), [&](const platform::tml::Box& b) { return b.id == shelf; });
    ASSERT_NE(deeper, boxes.end());
    EXPECT_NEAR(deeper->start, g.drives.geometry().beltHalfLength + 100, 1)
        << "100 mm beyond the belt end, behind the box put in front of it";
}

// A world that answers one connection with a fixed text (or nothing, or closes at once).
class ScriptedWorld {
public:
    ScriptedWorld(std::string reply, bool closeAtOnce) : reply_(std::move(reply)), close_(closeAtOnce)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(::listen(fd_, 4), 0);
        EXPECT_EQ(::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size), 0);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~ScriptedWorld()
    {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

private:
    void Serve()
    {
        int client = -1;
        while (!stop_) {
            pollfd p{client >= 0 ? client : fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) != 1)
                continue;
            if (client < 0) {
                client = ::accept(fd_, nullptr, nullptr);
                if (close_) {
                    ::close(client);
                    client = -1;
                }
                continue;
            }
            char buffer[256];
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) {
                ::close(client);
                client = -1;
            } else if (!reply_.empty()) {
                EXPECT_EQ(::send(client, reply_.data(), reply_.size(), MSG_NOSIGNAL), static_cast<ssize_t>(reply_.size()));
            }
        }
        if (client >= 0)
            ::close(client);
    }

    std::string reply_;
    bool close_;
    int fd_ = -1;
    quint16 port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST(WorldLink, AnAbsentOrWrongWorldChangesNothingAndTheDrivesGoOn)
{
    // A port where nobody listens: one that was free a moment ago.
    std::string nobody;
    {
        ScriptedWorld gone("", true);
        nobody = gone.address();
    }
    const struct {
        const char* name;
        std::string reply; // empty: none
        bool closeAtOnce;
    } cases[] = {
        {"nobody listens", "", false},
        {"closes at once", "", true},
        {"never answers", "", false},
        {"not a reply", "HELLO\n", false},
        {"a side that is none", "OK 1\nBOX 7 2 50 30 100 10\n", false},
        {"a box without its gap", "OK 1\nBOX 7 1 50 30 100\n", false},
        {"an endless count", "OK 100000\n", false},
        {"fewer boxes than said", "OK 2\nBOX 7 1 50 30 100 10\n", false},
        {"an error", "ERR no\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<ScriptedWorld> world;
        if (std::string(c.name) != "nobody listens")
            world.emplace(c.reply, c.closeAtOnce);
        tmltest::Gripper g;
        ASSERT_TRUE(g.drives.linkWorld(world ? world->address() : nobody));
        // A box of the test's own stays what it is.
        g.drives.addBoxInFront(tmltest::box(40, 90), +1, 20);
        FingersOutAndBack(g, 300);
        ASSERT_EQ(g.drives.boxes().size(), 1u) << "nothing came from the world";
        EXPECT_EQ(g.drives.boxes()[0].id, 0);
        EXPECT_NEAR(g.host.position(2), 0, 0.01) << "the fingers went out and back";
    }
    tmltest::Gripper g;
    for (const char* address : {"", "127.0.0.1", "localhost:4000", "127.0.0.1:0", "127.0.0.1:70000", "127.0.0.1:12x"})
        EXPECT_FALSE(g.drives.linkWorld(address)) << address;
}

} // namespace

} // namespace world_link_test
