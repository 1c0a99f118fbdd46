/*
 * Exchanges text lines with the store world over TCP and keeps the boxes of a PackWorld in step
 * with it. WorldLink turns box movements into TAKE and LEFT requests and FRONT replies into boxes
 * added, moved or removed; WorldConnection carries each request and checks the reply's form. A
 * failed exchange closes the socket and starts a pause, during which further requests fail at
 * once. The map seen_ remembers what was last told for each box id, so that only changes are sent.
 * syncFront reports first and asks afterwards, an order its removals depend on.
 */
#include "platform/tml/WorldLink.h"

#include <arpa/inet.h>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <unistd.h>

namespace platform::tml {

namespace {

// Limits an unfinished line: readLine checks it before each further read of up to 1024 bytes, so
// the buffer stays within 5120 bytes.
constexpr std::size_t MaxLine = 4096;
constexpr long MaxBoxes = 100;    // more in front of one gripper is not a reply
constexpr double MaxMm = 10000.0; // no box or gap is longer than the store

// Runs of spaces count as one separator and no empty token is produced. A blank line gives an
// empty vector, so callers must check the size before they index.
std::vector<std::string> tokens(const std::string& line)
{
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ')
            ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ')
            ++i;
        if (i > start)
            out.push_back(line.substr(start, i - start));
    }
    return out;
}

template <class T>
bool number(const std::string& text, T& value)
{
    const char* end = text.data() + text.size();
    // The whole text must be the number: "12x", an empty text and a value too large for T all
    // fail. from_chars also refuses a leading plus sign, so a side must arrive as 1, not +1.
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end;
}

bool length(const std::string& text, double& value)
{
    // from_chars accepts "inf" and "nan" for a double, hence the isfinite test.
    return number(text, value) && std::isfinite(value) && value >= 0 && value <= MaxMm;
}

// "BOX <id> <side> <width> <height> <length> <gap>"
std::optional<FrontBox> frontBox(const std::string& line)
{
    const auto t = tokens(line);
    FrontBox b;
    // The size test comes first because it guards every index after it. Ids must be positive since
    // 0 marks a box the world does not know. Width, height and gap may be 0, the length may not.
    // "BOX 7 -1 60 40 100 12.5" passes.
    if (t.size() != 7 || t[0] != "BOX" || !number(t[1], b.id) || b.id <= 0 || !number(t[2], b.side) ||
        (b.side != 1 && b.side != -1) || !length(t[3], b.width) || !length(t[4], b.height) ||
        !length(t[5], b.length) || b.length <= 0 || !length(t[6], b.gap))
        return std::nullopt;
    return b;
}

std::string mm(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

} // namespace

WorldConnection::WorldConnection(std::uint32_t address, std::uint16_t port) : address_(address), port_(port) {}

WorldConnection::~WorldConnection()
{
    if (fd_ >= 0)
        ::close(fd_);
}

std::unique_ptr<WorldConnection> WorldConnection::parse(const std::string& address)
{
    const auto colon = address.rfind(':');
    if (colon == std::string::npos)
        return nullptr;
    in_addr host{};
    unsigned port = 0;
    // The port is read into an unsigned, so 70000 is seen as too large instead of being cut to 16
    // bits. inet_pton already yields network byte order, which is why only the port goes through
    // htons later.
    if (::inet_pton(AF_INET, address.substr(0, colon).c_str(), &host) != 1 || !number(address.substr(colon + 1), port) ||
        port == 0 || port > 65535)
        return nullptr;
    return std::make_unique<WorldConnection>(host.s_addr, static_cast<std::uint16_t>(port));
}

void WorldConnection::drop(const std::string& problem)
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    // Leftover bytes must go with the socket, or the next connection would take them for the start
    // of its first reply. Closing also keeps a late answer from being matched to a later request.
    buffer_.clear();
    problem_ = problem;
    // The pause runs on the steady clock, in real time, and not on the simulation's clock.
    retryAfter_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(RetryMs);
}

bool WorldConnection::ensureConnected()
{
    if (fd_ >= 0)
        return true;
    if (retryAfter_ && std::chrono::steady_clock::now() < *retryAfter_)
        return false; // the last problem stands until the pause is over
    // Non-blocking, so that poll can bound the waits for connecting, sending and receiving.
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0) {
        drop(std::string("socket: ") + std::strerror(errno));
        return false;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = address_;
    to.sin_port = htons(port_);
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        if (errno != EINPROGRESS) {
            drop(std::string("connect: ") + std::strerror(errno));
            return false;
        }
        // poll also reports a socket as writable when the connection was refused, so SO_ERROR has
        // the final say. On a timeout error is still 0, which selects "no answer".
        pollfd p{fd_, POLLOUT, 0};
        int error = 0;
        socklen_t size = sizeof error;
        if (::poll(&p, 1, ConnectMs) != 1 || ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
            drop(std::string("connect: ") + (error != 0 ? std::strerror(error) : "no answer"));
            return false;
        }
    }
    retryAfter_.reset();
    return true;
}

bool WorldConnection::readLine(std::string& line, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        // One recv may bring several lines. Those after the first stay in buffer_ and are served
        // by the next calls without touching the socket.
        const auto newline = buffer_.find('\n');
        if (newline != std::string::npos) {
            line = buffer_.substr(0, newline);
            buffer_.erase(0, newline + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            return true;
        }
        if (buffer_.size() > MaxLine) {
            drop("reply line too long");
            return false;
        }
        // The time left is worked out anew on each pass, so interruptions and partial data do not
        // extend the wait. Less than a millisecond rounds down to 0 and counts as expired.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fd_, POLLIN, 0};
        const int ready = left.count() > 0 ? ::poll(&p, 1, static_cast<int>(left.count())) : 0;
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            drop("no reply in time");
            return false;
        }
        char chunk[1024];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n == 0) {
            drop("connection closed");
            return false;
        }
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            drop(std::string("recv: ") + std::strerror(errno));
            return false;
        }
        buffer_.append(chunk, static_cast<std::size_t>(n));
    }
}

bool WorldConnection::exchange(const std::string& request, std::vector<std::string>& lines, bool counted)
{
    lines.clear();
    if (!ensureConnected())
        return false;
    // One deadline covers the first line and all counted lines together; a peer that sends slowly
    // cannot gain ReplyMs for each line.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ReplyMs);
    const std::string out = request + "\n";
    for (std::size_t sent = 0; sent < out.size();) {
        // send may take only part of the request, so the loop continues from sent. MSG_NOSIGNAL
        // turns a closed peer into an error return instead of a SIGPIPE that would end the
        // process.
        const ssize_t n = ::send(fd_, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        pollfd p{fd_, POLLOUT, 0};
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && ::poll(&p, 1, ReplyMs) == 1)
            continue;
        drop(std::string("send: ") + std::strerror(errno));
        return false;
    }
    std::string first;
    if (!readLine(first, deadline))
        return false;
    const auto head = tokens(first);
    if (!head.empty() && head[0] == "ERR") {
        problem_ = first; // an answer all the same: the connection stays
        return false;
    }
    long count = 0;
    // Only a counted request checks what follows OK; for others count stays 0 and the rest of the
    // line is ignored. For FRONT, "OK 3" leads to three more reads, while "OK", "OK -1" and "OK
    // 101" drop the connection.
    if (head.empty() || head[0] != "OK" || (counted && (head.size() != 2 || !number(head[1], count) || count < 0 ||
                                                        count > MaxBoxes))) {
        drop("not a reply: " + first.substr(0, 80));
        return false;
    }
    // The head line is kept as element 0, so the counted lines start at index 1. Use lines only
    // after true: a failure halfway leaves it partly filled.
    lines.push_back(first);
    for (long i = 0; i < count; ++i) {
        std::string line;
        if (!readLine(line, deadline))
            return false;
        lines.push_back(line);
    }
    return true;
}

WorldLink::WorldLink(std::unique_ptr<WorldConnection> connection) : connection_(std::move(connection)) {}

std::unique_ptr<WorldLink> WorldLink::fromEnvironment()
{
    const char* address = std::getenv("BRELITH_WORLD");
    if (address == nullptr || *address == '\0')
        return nullptr;
    auto connection = WorldConnection::parse(address);
    if (!connection) {
        std::fprintf(stderr, "BRELITH_WORLD=%s is not host:port; the drives run without the store world\n", address);
        return nullptr;
    }
    return std::make_unique<WorldLink>(std::move(connection));
}

bool WorldLink::exchange(const std::string& request, std::vector<std::string>& lines, bool counted)
{
    return note(connection_->exchange(request, lines, counted));
}

// ok equals down_ exactly when the state changes: a failure while up, or a success while down.
// Repeated results of the same kind print nothing.
bool WorldLink::note(bool ok)
{
    // Said once when the world goes away or answers wrongly, and once when it is back.
    if (ok == down_) {
        down_ = !ok;
        if (down_)
            std::fprintf(stderr, "store world: %s\n", connection_->lastProblem().c_str());
        else
            std::fprintf(stderr, "store world: answering again\n");
    }
    return ok;
}

std::optional<std::vector<FrontBox>> WorldLink::front()
{
    std::vector<std::string> lines;
    if (!exchange("FRONT", lines, true))
        return std::nullopt;
    std::vector<FrontBox> boxes;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto box = frontBox(lines[i]);
        if (!box) {
            // One bad line rejects the whole reply, because syncFront removes boxes that are not
            // listed and a partial list would take away real ones. note(false) is needed since the
            // exchange itself had already counted as a success.
            connection_->drop("not a box: " + lines[i].substr(0, 80));
            note(false);
            return std::nullopt;
        }
        boxes.push_back(*box);
    }
    return boxes;
}

void WorldLink::syncFront(PackWorld& world)
{
    // A box that has just left the belt must be told before FRONT is asked. Otherwise the reply
    // would lack it and the removal below would delete it.
    report(world, true);
    const auto boxes = front();
    if (!boxes)
        return;
    std::set<int> there;
    for (const FrontBox& b : *boxes)
        there.insert(b.id);
    world.removeIf([&](const Box& b) {
        // Boxes with id 0 and boxes still touching the belt stay even when the reply does not list
        // them. Dropping the seen_ entry lets the same id start afresh if it comes back.
        const bool gone = b.id != 0 && !world.overlapsBelt(b) && there.count(b.id) == 0;
        if (gone)
            seen_.erase(b.id);
        return gone;
    });
    const double end = world.geometry().beltHalfLength;
    for (const FrontBox& f : *boxes) {
        // With a belt end at 280, a gap of 10 and a length of 100, side 1 starts at 290 and side
        // -1 at -390.
        const double start = f.side > 0 ? end + f.gap : -end - f.gap - f.length;
        // Fetched again for each entry, as world.add below changes the boxes. A known box is moved
        // only beyond 0.5 mm, well above the 0.05 mm that rounding a reported gap to one decimal
        // can cause.
        const auto& all = world.boxes();
        const auto known = std::find_if(all.begin(), all.end(), [&](const Box& b) { return b.id == f.id; });
        if (known != all.end()) {
            // Off the belt the world's place wins (a box put in front of it shoved it deeper).
            if (!world.overlapsBelt(*known) && std::abs(known->start - start) > 0.5)
                world.place(static_cast<std::size_t>(known - all.begin()), start);
            continue;
        }
        Box b;
        b.width = f.width;
        b.height = f.height;
        b.length = f.length;
        b.start = start;
        b.id = f.id;
        world.add(b);
        // The world's own gap is entered as already reported, so the next report does not send it
        // back as news.
        seen_[f.id] = Seen{false, f.gap, f.gap};
    }
}

void WorldLink::reportMoves(PackWorld& world)
{
    report(world, false);
}

void WorldLink::report(PackWorld& world, bool settle)
{
    const double end = world.geometry().beltHalfLength;
    for (const Box& b : world.boxes()) {
        if (b.id == 0)
            continue;
        const bool now = world.overlapsBelt(b);
        // A box met for the first time gets an entry that is off the belt with gap 0, so one
        // already on the belt is told with TAKE.
        Seen& seen = seen_[b.id];
        const int side = b.start >= end ? 1 : -1;
        // The clamp to 0 covers boxes on the belt, whose side and gap are not sent.
        const double gap = std::max(side > 0 ? b.start - end : -end - (b.start + b.length), 0.0);
        // A box the fingers push on after it left is told again where it came to rest (or,
        // before the next command reads the world's places, where it stands).
        const bool moved = !now && !seen.onBelt && std::abs(gap - seen.reportedGap) > 0.05 &&
                           (settle || std::abs(gap - seen.lastGap) <= 1e-9);
        // Stored only after moved has compared it with the previous round. If 10 was reported and
        // the gap goes 12, 14, 14, only the last round finds the box at rest and sends 14; with
        // settle set, 12 would have been sent at once.
        seen.lastGap = gap;
        if (now == seen.onBelt && !moved)
            continue;
        // The new state is stored whatever the exchange returns, so each change is sent once and
        // the drives do not wait for the world to catch up.
        seen.onBelt = now;
        std::vector<std::string> lines;
        if (now) {
            exchange("TAKE " + std::to_string(b.id), lines, false);
        } else {
            seen.reportedGap = gap;
            exchange("LEFT " + std::to_string(b.id) + " " + std::to_string(side) + " " + mm(gap), lines, false);
        }
    }
}

} // namespace platform::tml
