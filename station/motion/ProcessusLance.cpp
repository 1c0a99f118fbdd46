#include "station/motion/ProcessusLance.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <cerrno>
#include <ctime>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

namespace {

// The system calls themselves: the C library's wrappers are missing from older libraries, and
// the one this platform ships declares them without C linkage.
int OuvreDescripteur(qint64 pid)
{
    return static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0U));
}

bool EnvoieSignal(int descripteur, int signal)
{
    return ::syscall(SYS_pidfd_send_signal, descripteur, signal, nullptr, 0U) == 0;
}

// The stat line's fields after the name in parentheses (which may hold blanks and
// parentheses) start with the state, field 3; the start is field 22.
constexpr qsizetype kIndexEtat = 0;
constexpr qsizetype kIndexDebut = 22 - 3;

} // namespace

std::optional<ProcessusLance::Identite> ProcessusLance::Identite::De(qint64 pid)
{
    if (pid <= 0)
        return std::nullopt;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray ligne = stat.readAll();
    const qsizetype fin = ligne.lastIndexOf(')');
    if (fin < 0)
        return std::nullopt;
    const QList<QByteArray> champs = ligne.mid(fin + 2).split(' ');
    if (champs.size() <= kIndexDebut)
        return std::nullopt;
    const QByteArray& etat = champs.at(kIndexEtat);
    if (etat == "Z" || etat == "X")
        return std::nullopt;
    bool ok = false;
    Identite identite;
    identite.debut = champs.at(kIndexDebut).toULongLong(&ok);
    // The link is followed: the file the process runs, whatever name it was started by.
    struct stat fichier {};
    if (!ok || ::stat(QStringLiteral("/proc/%1/exe").arg(pid).toLocal8Bit().constData(), &fichier) != 0)
        return std::nullopt;
    identite.device = static_cast<quint64>(fichier.st_dev);
    identite.inode = static_cast<quint64>(fichier.st_ino);
    return identite;
}

quint64 ProcessusLance::Maintenant()
{
    // The kernel counts a process's start on this clock, in clock ticks, rounded down.
    timespec t{};
    ::clock_gettime(CLOCK_BOOTTIME, &t);
    const auto ticks = static_cast<unsigned long long>(::sysconf(_SC_CLK_TCK));
    const unsigned long long ns = static_cast<unsigned long long>(t.tv_sec) * 1000000000ULL +
                                  static_cast<unsigned long long>(t.tv_nsec);
    return static_cast<quint64>(ns / (1000000000ULL / ticks));
}

ProcessusLance::ProcessusLance(qint64 pid, quint64 depuis, const QString& executable) : pid_(pid)
{
    struct stat attendu {};
    if (pid <= 0 || ::stat(executable.toLocal8Bit().constData(), &attendu) != 0)
        return;
    // Between the start and this descriptor the copy may have ended and its id gone to
    // another process: the descriptor is kept only once the process it names is seen to be
    // the copy, and still there after that look (so that the look was at that process).
    const int descripteur = OuvreDescripteur(pid);
    if (descripteur < 0)
        return;
    const std::optional<Identite> identite = Identite::De(pid);
    const bool estLaCopie = identite && identite->debut >= depuis &&
                            identite->device == static_cast<quint64>(attendu.st_dev) &&
                            identite->inode == static_cast<quint64>(attendu.st_ino);
    if (estLaCopie && EnvoieSignal(descripteur, 0))
        descripteur_ = descripteur;
    else
        ::close(descripteur);
}

ProcessusLance::~ProcessusLance()
{
    ferme();
}

ProcessusLance::ProcessusLance(ProcessusLance&& autre) noexcept
    : pid_(std::exchange(autre.pid_, 0)), descripteur_(std::exchange(autre.descripteur_, -1))
{
}

ProcessusLance& ProcessusLance::operator=(ProcessusLance&& autre) noexcept
{
    if (this != &autre) {
        ferme();
        pid_ = std::exchange(autre.pid_, 0);
        descripteur_ = std::exchange(autre.descripteur_, -1);
    }
    return *this;
}

void ProcessusLance::ferme()
{
    if (descripteur_ >= 0)
        ::close(descripteur_);
    descripteur_ = -1;
}

bool ProcessusLance::EnCours() const
{
    if (descripteur_ < 0)
        return false;
    // The descriptor reads as ready once the process has ended, waiting for its parent or not.
    pollfd p{descripteur_, POLLIN, 0};
    int n = 0;
    do
        n = ::poll(&p, 1, 0);
    while (n < 0 && errno == EINTR);
    return n == 0;
}

bool ProcessusLance::Signale(int signal) const
{
    return descripteur_ >= 0 && EnvoieSignal(descripteur_, signal);
}
