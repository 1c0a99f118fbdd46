#include "station/core/Sounds.h"

#include "platform/sound/SoundPlayer.h"
#include "station/core/Station.h"

#include <QDir>
#include <QFileInfo>

QString CheminSon(const QString& repertoireSons, const QString& name)
{
    QString path = repertoireSons + QLatin1Char('/') + name;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!path.contains(QLatin1Char('.')))
        path += QStringLiteral(".wav");
    return path;
}

bool JoueSon(Station& station, const QString& name)
{
    const QString path = CheminSon(station.RepertoireSons, name);
    if (QFileInfo::exists(path))
        platform::PlaySoundFile(path.toStdString()); // the outcome is not the caller's concern
    else
        station.Messages().AfficheMessage(QStringLiteral("il manque le fichier son: ") + path, QString());
    return true;
}

QStringList ListeSons(const QString& repertoireSons)
{
    if (repertoireSons.isEmpty())
        return {};
    // Plain files only, hidden ones left out, as the sound folder's listing shows them.
    return QDir(repertoireSons).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
}
