#pragma once

// What a test that runs the programs must not leave behind, even when it fails half-way: the
// processes it started or had started (the gripper program a station launched above all) and
// the shared-memory objects of its mailbox prefix. A fixture member whose destructor ends each
// process by its id and removes every object of the prefix; a test that ends cleanly finds
// nothing left to do. Header only; needs station_motion.

#include "station/motion/ProgrammeGripper.h"
#include "tests/support/ObjetsPrefixe.h"

#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <QThread>

#include <csignal>
#include <sys/types.h>

class RestesProgrammes {
public:
    explicit RestesProgrammes(QString prefixe) : prefixe_(std::move(prefixe)) {}
    ~RestesProgrammes() { Nettoie(); }
    RestesProgrammes(const RestesProgrammes&) = delete;
    RestesProgrammes& operator=(const RestesProgrammes&) = delete;

    // A process of the run, started from this program path (its command line's first word):
    // a process id used again meanwhile by another program is never touched.
    void Surveille(qint64 pid, const QString& programme)
    {
        if (pid > 0)
            processus_.append({pid, programme});
    }

    // Whether the process runs this program.
    static bool Execute(qint64 pid, const QString& programme)
    {
        QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
        return ProgrammeGripper::ProcessusEnCours(pid) && f.open(QIODevice::ReadOnly) &&
               f.readAll().startsWith(programme.toLocal8Bit() + '\0');
    }

    // Kills what still runs (SIGKILL, then up to 10 s for it to go), then removes the prefix's
    // objects: only once nobody can hold them any more.
    void Nettoie()
    {
        for (const auto& [pid, programme] : processus_)
            if (Execute(pid, programme))
                ::kill(static_cast<pid_t>(pid), SIGKILL);
        for (const auto& [pid, programme] : processus_) {
            QElapsedTimer t;
            t.start();
            while (Execute(pid, programme) && t.elapsed() < 10000)
                QThread::msleep(10);
        }
        processus_.clear();
        SupprimeObjetsDuPrefixe(prefixe_);
    }

private:
    struct Processus {
        qint64 pid;
        QString programme;
    };
    QString prefixe_;
    QList<Processus> processus_;
};
