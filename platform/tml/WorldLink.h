#pragma once

// The drives' link to the store world: the boxes standing in the places in front of the belt
// ends, where the carriage is, and the boxes that leave the belt there. The world is a peer
// on a loopback TCP port that answers one line at a time:
//
//   FRONT             OK <n>, then n lines BOX <id> <side> <width> <height> <length> <gap>
//                     (side +1 the LSP end, -1 the LSM end; gap from the belt end, mm)
//   TAKE <id>         OK                  the box came onto the belt
//   LEFT <id> <side> <gap>
//                     OK <place>          the box left the belt at that end, gap mm beyond it
//                                         ("-" for no known place)
//   anything wrong    ERR <text>
//
// A world that is absent, slow (a reply takes at most ReplyMs) or answers anything else
// changes nothing here: the link drops the connection, tries again a second later, and the
// drives go on with what they have.

#include "platform/tml/PackWorld.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::tml {

// One box of a FRONT reply.
struct FrontBox {
    int id = 0;
    int side = 0;
    double width = 0, height = 0, length = 0, gap = 0;
};

// The line exchange with the world: plain POSIX sockets, bounded waits, checked replies.
class WorldConnection {
public:
    static constexpr int ConnectMs = 300;
    static constexpr int ReplyMs = 1500;
    static constexpr int RetryMs = 1000; // after a failure, no new attempt before this

    WorldConnection(std::uint32_t address, std::uint16_t port);
    ~WorldConnection();
    WorldConnection(const WorldConnection&) = delete;
    WorldConnection& operator=(const WorldConnection&) = delete;

    // "host:port" with a dotted IPv4 host; none for anything else.
    static std::unique_ptr<WorldConnection> parse(const std::string& address);

    // Sends one line and reads the reply: "OK ..." (counted: "OK <n>" and n lines more) into
    // lines. False when the world cannot be reached, does not answer in time or answers
    // anything else (the connection is then closed), or says ERR (it stays open).
    bool exchange(const std::string& request, std::vector<std::string>& lines, bool counted);
    // Closes the connection after a reply found wrong; the next attempt waits RetryMs.
    void drop(const std::string& problem);
    std::string lastProblem() const { return problem_; }

private:
    bool ensureConnected();
    bool readLine(std::string& line, std::chrono::steady_clock::time_point deadline);

    std::uint32_t address_;
    std::uint16_t port_;
    int fd_ = -1;
    std::string buffer_;
    std::string problem_;
    std::optional<std::chrono::steady_clock::time_point> retryAfter_;
};

// Keeps a pack world in step with the store world.
class WorldLink {
public:
    explicit WorldLink(std::unique_ptr<WorldConnection> connection);

    // BRELITH_WORLD's link, none when it is unset or not an address.
    static std::unique_ptr<WorldLink> fromEnvironment();

    // Before a command: the boxes standing in front of the belt ends become those the world
    // has there, where it has them (boxes the world knows that lie wholly off the belt go or
    // move, new ones come).
    void syncFront(PackWorld& world);
    // After the drives moved: tells the world which of its boxes came onto the belt and
    // which left it.
    void reportMoves(PackWorld& world);

private:
    std::optional<std::vector<FrontBox>> front();
    bool exchange(const std::string& request, std::vector<std::string>& lines, bool counted);
    bool note(bool ok);
    // Tells the world of the moves; `settle` reports a box pushed on off the belt even while
    // it still moves.
    void report(PackWorld& world, bool settle);
    std::unique_ptr<WorldConnection> connection_;
    bool down_ = false;
    // Per box id: whether it overlapped the belt when last seen, the gap beyond the belt end
    // last told the world, and the gap when last seen.
    struct Seen {
        bool onBelt = false;
        double reportedGap = 0;
        double lastGap = 0;
    };
    std::map<int, Seen> seen_;
};

} // namespace platform::tml
