#pragma once

// A child process of the test that only waits for signals (and ignores SIGTERM when asked), or
// one that has ended already: a stand-in for a gripper program the station launched, or for an
// unrelated process that has the id of one. It does not outlive the test. Header only; needs
// station_motion.

#include "station/motion/ProcessusLance.h"

#include <QFile>
#include <QString>

#include <chrono>
#include <csignal>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

class ProcessusEnfant {
public:
    ProcessusEnfant(bool ignoreTERM, bool finit) : depuis(ProcessusLance::Maintenant()), pid(fork())
    {
        if (pid != 0)
            return;
        if (finit)
            _exit(0);
        sigset_t tous;
        sigemptyset(&tous);
        sigprocmask(SIG_SETMASK, &tous, nullptr);
        signal(SIGTERM, ignoreTERM ? SIG_IGN : SIG_DFL);
        for (;;)
            pause();
    }
    ~ProcessusEnfant()
    {
        if (pid > 0 && !recolte_) {
            ::kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    ProcessusEnfant(const ProcessusEnfant&) = delete;
    ProcessusEnfant& operator=(const ProcessusEnfant&) = delete;

    // The child as the station records a copy it launched: held while it runs the test's
    // program, the executable a forked child keeps.
    [[nodiscard]] ProcessusLance Lance() const
    {
        return ProcessusLance(pid, depuis, QFile::symLinkTarget(QStringLiteral("/proc/self/exe")));
    }
    // Until it has ended (it waits for its parent then).
    void AttendFin() const
    {
        for (int i = 0; i < 1000 && ProcessusLance::Identite::De(pid); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Waits (real time, bounded) until it has ended and takes its end; false when it runs on.
    bool Recolte()
    {
        for (int i = 0; i < 3000 && !recolte_; ++i) {
            recolte_ = waitpid(pid, &statut_, WNOHANG) == pid;
            if (!recolte_)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return recolte_;
    }
    // Ends it by SIGKILL and takes its end: the signal it ends by is the first that reached it.
    bool Tue()
    {
        if (!recolte_)
            ::kill(pid, SIGKILL);
        return Recolte();
    }
    // The signal it ended by, once its end is taken; 0 when it ended by itself or runs.
    [[nodiscard]] int SignalDeFin() const { return recolte_ && WIFSIGNALED(statut_) ? WTERMSIG(statut_) : 0; }

    // Read before the child was made.
    const quint64 depuis;
    const pid_t pid;

private:
    bool recolte_ = false;
    int statut_ = 0;
};
