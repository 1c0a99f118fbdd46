#include "platform/signals/StopSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

int gPair[2] = {-1, -1};
std::function<void()> gOnStop;

// Only the write is safe here: the event loop reads it.
extern "C" void WriteStopByte(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(gPair[1], &byte, 1);
}

} // namespace

bool OnStopSignals(std::function<void()> onStop)
{
    gOnStop = std::move(onStop);
    if (gPair[0] >= 0)
        return true;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gPair) != 0)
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
