#include "platform/settings/SettingsStore.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace platform {

namespace {

QString configRoot()
{
    const QByteArray xdg = qgetenv("XDG_CONFIG_HOME");
    if (!xdg.isEmpty())
        return QString::fromLocal8Bit(xdg);
    return QDir::homePath() + QStringLiteral("/.config");
}

// Keys and sections keep their spelling; a "/" would make QSettings nest groups.
QString cleanName(const QString& name)
{
    QString n = name;
    n.replace(QLatin1Char('/'), QLatin1Char('_'));
    n.replace(QLatin1Char('\\'), QLatin1Char('_'));
    return n;
}

} // namespace

QString SettingsStore::folder()
{
    return configRoot() + QStringLiteral("/brelith");
}

QString SettingsStore::fileOf(const QString& application)
{
    return folder() + QLatin1Char('/') + cleanName(application) + QStringLiteral(".ini");
}

QString SettingsStore::GetSetting(const QString& application, const QString& section,
                                  const QString& key, const QString& defaultValue)
{
    QSettings s(fileOf(application), QSettings::IniFormat);
    s.beginGroup(cleanName(section));
    const QVariant v = s.value(cleanName(key));
    if (!v.isValid())
        return defaultValue;
    return v.toString();
}

bool SettingsStore::SaveSetting(const QString& application, const QString& section,
                                const QString& key, const QString& value)
{
    if (!QDir().mkpath(folder()))
        return false;
    QSettings s(fileOf(application), QSettings::IniFormat);
    s.beginGroup(cleanName(section));
    s.setValue(cleanName(key), value);
    s.endGroup();
    s.sync();
    return s.status() == QSettings::NoError;
}

bool SettingsStore::DeleteSetting(const QString& application, const QString& section,
                                  const QString& key)
{
    QSettings s(fileOf(application), QSettings::IniFormat);
    if (key.isEmpty()) {
        s.remove(cleanName(section));
    } else {
        s.beginGroup(cleanName(section));
        s.remove(cleanName(key));
        s.endGroup();
    }
    s.sync();
    return s.status() == QSettings::NoError;
}

} // namespace platform
