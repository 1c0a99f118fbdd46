#pragma once

// The shared-memory objects of one mailbox prefix (BRELITH_IPC_PREFIX): what a run of the
// gripper program and the station's gripper library leave when a program is killed. Header
// only.

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

// The objects named after the prefix; none for an empty prefix (that would be everybody's).
inline QStringList ObjetsDuPrefixe(const QString& prefixe)
{
    if (prefixe.isEmpty())
        return {};
    return QDir(QStringLiteral("/dev/shm")).entryList({prefixe + QLatin1Char('*')}, QDir::Files | QDir::System);
}

// Removes them: only once nobody of the run can use them any more.
inline void SupprimeObjetsDuPrefixe(const QString& prefixe)
{
    for (const QString& nom : ObjetsDuPrefixe(prefixe))
        QFile::remove(QStringLiteral("/dev/shm/") + nom);
}
