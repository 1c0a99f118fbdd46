#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// A process this program started, told apart from any process that later gets the same id:
// once it has ended its id is free for another, which must never receive its signals. It is
// held by a process descriptor (Linux 5.3 and later) taken just after the start, once the
// process under the id is known to be the one started; signals go through the descriptor,
// which never reaches another process.
class ProcessusLance {
public:
    // What tells a process from a later one given its id: when it started (clock ticks since
    // the boot, field 22 of /proc/<pid>/stat) and its executable file (device and inode of
    // /proc/<pid>/exe, so that a link to the file reads as the file).
    struct Identite {
        quint64 debut = 0;
        quint64 device = 0;
        quint64 inode = 0;

        // The process that has the id now; none when there is none, when it has ended (one
        // that waits for its parent included) or when it cannot be read.
        static std::optional<Identite> De(qint64 pid);
    };
    // The moment, in the unit of Identite::debut: taken before a start, no process that
    // starts after it has an earlier start.
    static quint64 Maintenant();

    // None: nothing to signal.
    ProcessusLance() = default;
    // The process pid that this program started, at or after `depuis` (Maintenant() read
    // before the start), from the file `executable`. It is held only when the process that
    // has the id is that one: started since `depuis` and running that file. Otherwise (it
    // has ended already, and its id may be another's by now) it is not, and is never
    // signalled.
    ProcessusLance(qint64 pid, quint64 depuis, const QString& executable);
    ~ProcessusLance();
    ProcessusLance(ProcessusLance&& autre) noexcept;
    ProcessusLance& operator=(ProcessusLance&& autre) noexcept;
    ProcessusLance(const ProcessusLance&) = delete;
    ProcessusLance& operator=(const ProcessusLance&) = delete;

    // The id it was started under; 0 for none.
    [[nodiscard]] qint64 Pid() const { return pid_; }
    // Whether it runs: held, and not ended (one that has ended and waits for its parent has).
    [[nodiscard]] bool EnCours() const;
    // Sends it the signal; false, with nothing sent to anyone, when it is not held or has
    // gone.
    bool Signale(int signal) const;

private:
    void ferme();

    qint64 pid_ = 0;
    int descripteur_ = -1;
};
