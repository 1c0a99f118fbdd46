#pragma once

// Whether the gripper program had the processor when it needed it, as its own error protocol
// tells: a whole-program run on a loaded machine may starve its sampling of the barriers or its
// drive communication, and the station then rightly meets an unsure measure ("samples too far
// apart") or a drive time-out. Such a run asserts what must hold whatever the machine does (each
// box where its row says or named to check, nothing lost, each line served once), and the clean
// path (exact messages, nothing to check, no restart) only where these lines are absent.
// Header only (Qt Core).

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace processeur_gripper {

// The lines of the gripper program's error protocol that say it lacked the processor: barrier
// samples too far apart (its log of them and the operation ended on them), a drive action or a
// move ended by its time-out, a drive command cleared after its time-out. `dossierProgramme`: the folder the program runs in (its protocol
// files are in its Protocol folder, the current one and those named at each hour). The program
// writes them a report tick (0.1 s) after the fact: read once the operations in question have
// answered, at rest.
inline QStringList Retards(const QString& dossierProgramme)
{
    static const QRegularExpression retard(QStringLiteral("samples too far apart|timeout"),
                                           QRegularExpression::CaseInsensitiveOption);
    QStringList lignes;
    const QDir protocole(dossierProgramme + QStringLiteral("/Protocol"));
    for (const QString& nom : protocole.entryList({QStringLiteral("*Grevon_Gripper_Error.txt")}, QDir::Files, QDir::Name)) {
        QFile f(protocole.filePath(nom));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        for (const QString& ligne : QString::fromLatin1(f.readAll()).split(QLatin1Char('\n')))
            if (ligne.contains(retard))
                lignes << ligne.trimmed();
    }
    return lignes;
}

// The folder of a program's path.
inline QString Dossier(const QString& programme)
{
    return QFileInfo(programme).path();
}

} // namespace processeur_gripper
