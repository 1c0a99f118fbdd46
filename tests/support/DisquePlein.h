#pragma once

// A folder on a tiny file system of its own, which a test fills as a full disk would be: a
// write there stops part way (ENOSPC) until the test frees the space again. A folder's mode
// does not stop root, and the tests may run as root; mounting needs the right to mount
// (root), so a test without it learns so from Monte() and skips.

#include <QDir>
#include <QFile>
#include <QString>

#include <algorithm>

#include <sys/mount.h>
#include <sys/statvfs.h>

class DisquePlein {
public:
    // Mounts a file system of size bytes on folder, created when missing; it is unmounted when
    // this goes.
    DisquePlein(const QString& dossier, qint64 taille) : dossier_(dossier)
    {
        const QByteArray options = "size=" + QByteArray::number(taille) + ",mode=0700";
        monte_ = QDir().mkpath(dossier) && ::mount("tmpfs", QFile::encodeName(dossier).constData(), "tmpfs",
                                                   MS_NOSUID | MS_NODEV, options.constData()) == 0;
    }
    ~DisquePlein()
    {
        if (monte_)
            ::umount2(QFile::encodeName(dossier_).constData(), MNT_DETACH);
    }
    DisquePlein(const DisquePlein&) = delete;
    DisquePlein& operator=(const DisquePlein&) = delete;

    bool Monte() const { return monte_; }

    // Takes the free space but libre bytes (rounded down to the file system's blocks). False
    // when the space could not be taken.
    bool Remplit(qint64 libre = 0)
    {
        struct statvfs etat {};
        if (!monte_ || ::statvfs(QFile::encodeName(dossier_).constData(), &etat) != 0)
            return false;
        const qint64 aPrendre = qint64(etat.f_bavail) * qint64(etat.f_frsize) - libre;
        QFile f(Bouchon());
        if (aPrendre < 0 || !f.open(QIODevice::WriteOnly))
            return false;
        const QByteArray bloc(4096, '\0');
        for (qint64 pris = 0; pris < aPrendre; pris += bloc.size()) {
            const qint64 n = std::min<qint64>(bloc.size(), aPrendre - pris);
            if (f.write(bloc.constData(), n) != n)
                return false;
        }
        return f.flush();
    }

    // Frees what Remplit took.
    bool Libere() { return QFile::remove(Bouchon()); }

private:
    QString Bouchon() const { return dossier_ + QStringLiteral("/.bouchon"); }

    QString dossier_;
    bool monte_ = false;
};
