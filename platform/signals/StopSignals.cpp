#include "platform/signals/StopSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

int gPair[2] = {-1, -1};
std::function<void()> gOnStop;

// Only the write is safe here: the event loop reads it. It never blocks (a full socket already
// holds a stop) and leaves errno as the interrupted code had it.
extern "C" void WriteStopByte(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(gPair[1], &byte, 1);
    errno = saved;
}

} // namespace

bool OnStopSignals(std::function<void()> onStop)
{
    gOnStop = std::move(onStop);
    if (gPair[0] >= 0)
        return true;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gPair) != 0 ||
        ::fcntl(gPair[1], F_SETFL, ::fcntl(gPair[1], F_GETFL) | O_NONBLOCK) != 0)
        return false;
    auto* notifier = new QSocketNotifier(gPair[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char byte = 0;
        [[maybe_unused]] const ssize_t n = ::read(gPair[0], &byte, 1);
        if (gOnStop)
            gOnStop();
    });
    struct sigaction action {};
    action.sa_handler = WriteStopByte;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
    return true;
}

} // namespace platform
