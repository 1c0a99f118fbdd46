#include "platform/settings/SettingsStore.h"

#include "platform/files/WholeFile.h"

#include <QByteArrayList>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QMutex>
#include <QStringDecoder>

#include <optional>

namespace platform {

namespace {

// How long a writer waits for another program writing the same file.
constexpr int kLockWaitMs = 5000;

QString configRoot()
{
    const QByteArray xdg = qgetenv("XDG_CONFIG_HOME");
    if (!xdg.isEmpty())
        return QString::fromLocal8Bit(xdg);
    return QDir::homePath() + QStringLiteral("/.config");
}

// An application name becomes a file name: no folder separators in it.
QString cleanFileName(const QString& name)
{
    QString n = name;
    n.replace(QLatin1Char('/'), QLatin1Char('_'));
    n.replace(QLatin1Char('\\'), QLatin1Char('_'));
    return n;
}

bool sameName(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

const QByteArray kByteOrderMark = "\xEF\xBB\xBF";

// A name or value as written. Only the file's first bytes are a byte-order mark: a U+FEFF
// that begins a name or a value is part of it (plain UTF-8 decoding would drop it).
QString fromUtf8Kept(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

// What one line of the file says. Lines are read as bytes and only their names and values
// are decoded, so that a line the store does not touch is written back byte for byte.
struct Line {
    enum class Kind { Other, Section, Entry };
    Kind kind = Kind::Other;
    QByteArray name; // section or key, trimmed, as written in the file
    QByteArray value; // trimmed

    static Line parse(const QByteArray& raw)
    {
        const QByteArray t = raw.trimmed();
        if (t.startsWith('[')) {
            const qsizetype end = t.indexOf(']');
            if (end < 0)
                return {};
            return {Kind::Section, t.mid(1, end - 1).trimmed(), {}};
        }
        if (t.startsWith(';'))
            return {};
        const qsizetype eq = t.indexOf('=');
        if (eq < 0)
            return {};
        const QByteArray key = t.left(eq).trimmed();
        if (key.isEmpty())
            return {};
        return {Kind::Entry, key, t.mid(eq + 1).trimmed()};
    }

    bool isSection(const QString& section) const
    {
        return kind == Kind::Section && sameName(fromUtf8Kept(name), section);
    }
    bool isKey(const QString& key) const { return kind == Kind::Entry && sameName(fromUtf8Kept(name), key); }
};

QByteArray entryLine(const QByteArray& key, const QString& value)
{
    return key + '=' + value.toUtf8();
}

// The lines of one settings file, in their order.
class IniText {
public:
    // A missing file reads as empty; false when the file is there but cannot be read.
    bool read(const QString& path)
    {
        QFile f(path);
        if (!f.exists())
            return true;
        if (!f.open(QIODevice::ReadOnly))
            return false;
        QByteArray data = f.readAll();
        if (f.error() != QFileDevice::NoError)
            return false;
        if (data.startsWith(kByteOrderMark)) {
            bom_ = true;
            data.remove(0, kByteOrderMark.size());
        }
        if (data.contains("\r\n"))
            eol_ = "\r\n";
        if (data.isEmpty())
            return true;
        if (data.endsWith('\n'))
            data.chop(1);
        lines_ = data.split('\n');
        for (QByteArray& l : lines_) {
            if (l.endsWith('\r'))
                l.chop(1);
        }
        return true;
    }

    // The whole file again, through a new file renamed over the old one.
    bool write(const QString& path) const
    {
        QByteArray data;
        // A first line that begins with U+FEFF (a name of the application's own values)
        // would be read as the mark: a mark before it keeps the character.
        if (bom_ || (!lines_.isEmpty() && lines_.first().startsWith(kByteOrderMark)))
            data += kByteOrderMark;
        for (const QByteArray& l : lines_)
            data += l + eol_;
        return WriteWholeFile(path, data, nullptr, SettingsStore::filePermissions());
    }

    // The empty section is the lines before the first section line: the values of an
    // application's own key, with no section under it.
    std::optional<QString> value(const QString& section, const QString& key) const
    {
        bool inside = section.isEmpty();
        for (const QByteArray& raw : lines_) {
            const Line l = Line::parse(raw);
            if (l.kind == Line::Kind::Section)
                inside = l.isSection(section);
            else if (inside && l.isKey(key))
                return fromUtf8Kept(l.value);
        }
        return std::nullopt;
    }

    // True when the text changed. The first key of that name in a section of that name is the
    // one read, so it is the one written; a new key goes after the last key of the first
    // section of that name, a new section at the end.
    bool setValue(const QString& section, const QString& key, const QString& value)
    {
        qsizetype found = -1, insertAt = section.isEmpty() ? 0 : -1;
        bool inside = section.isEmpty(), inFirst = section.isEmpty();
        for (qsizetype i = 0; i < lines_.size() && found < 0; ++i) {
            const Line l = Line::parse(lines_[i]);
            if (l.kind == Line::Kind::Section) {
                inside = l.isSection(section);
                inFirst = inside && insertAt < 0;
                if (inFirst)
                    insertAt = i + 1;
            } else if (inside && l.isKey(key)) {
                found = i;
                if (l.value == value.toUtf8().trimmed())
                    return false;
                lines_[i] = entryLine(l.name, value);
            } else if (inFirst && l.kind == Line::Kind::Entry) {
                insertAt = i + 1;
            }
        }
        if (found >= 0)
            return true;
        if (insertAt >= 0) {
            lines_.insert(insertAt, entryLine(key.toUtf8(), value));
            return true;
        }
        if (!lines_.isEmpty() && !lines_.last().trimmed().isEmpty())
            lines_.append(QByteArray());
        lines_.append('[' + section.toUtf8() + ']');
        lines_.append(entryLine(key.toUtf8(), value));
        return true;
    }

    // Removes every line of that key in the sections of that name (key given), or those
    // sections whole (key empty). True when something went.
    bool remove(const QString& section, const QString& key)
    {
        const qsizetype before = lines_.size();
        bool inside = section.isEmpty();
        QByteArrayList kept;
        for (const QByteArray& raw : lines_) {
            const Line l = Line::parse(raw);
            if (l.kind == Line::Kind::Section)
                inside = l.isSection(section);
            // The lines before the first section lose their values only, never their comments.
            const bool whole = key.isEmpty() && (!section.isEmpty() || l.kind == Line::Kind::Entry);
            const bool goes = inside && (whole || l.isKey(key));
            if (!goes)
                kept.append(raw);
        }
        lines_ = kept;
        return lines_.size() != before;
    }

private:
    QByteArrayList lines_;
    QByteArray eol_ = "\n";
    bool bom_ = false;
};

bool hasLineBreak(const QString& s)
{
    return s.contains(QLatin1Char('\n')) || s.contains(QLatin1Char('\r'));
}

// Names a line can hold and read back as the same name.
bool validSection(const QString& section)
{
    return !hasLineBreak(section) && !section.contains(QLatin1Char(']'));
}

bool validKey(const QString& key)
{
    return !key.isEmpty() && !hasLineBreak(key) && !key.contains(QLatin1Char('=')) &&
           !key.startsWith(QLatin1Char('[')) && !key.startsWith(QLatin1Char(';'));
}

// Reads, changes and rewrites one file while holding its lock, so that two programs (or two
// threads: the lock file only tells processes apart) writing at once do not lose each
// other's values. change returns whether it changed anything; an unchanged file is not
// rewritten.
template <typename Change>
bool editFile(const QString& application, Change change)
{
    static QMutex threads;
    const QMutexLocker guard(&threads);
    if (!QDir().mkpath(SettingsStore::folder()))
        return false;
    const QString path = SettingsStore::fileOf(application);
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lock.tryLock(kLockWaitMs))
        return false;
    IniText ini;
    if (!ini.read(path))
        return false;
    if (!change(ini))
        return true;
    return ini.write(path);
}

} // namespace

QString SettingsStore::folder()
{
    return configRoot() + QStringLiteral("/brelith");
}

QString SettingsStore::fileOf(const QString& application)
{
    return folder() + QLatin1Char('/') + cleanFileName(application) + QStringLiteral(".ini");
}

QFileDevice::Permissions SettingsStore::filePermissions()
{
    return QFileDevice::ReadOwner | QFileDevice::WriteOwner;
}

QString SettingsStore::GetSetting(const QString& application, const QString& section,
                                  const QString& key, const QString& defaultValue)
{
    IniText ini;
    if (!ini.read(fileOf(application)))
        return defaultValue;
    return ini.value(section.trimmed(), key.trimmed()).value_or(defaultValue);
}

bool SettingsStore::SaveSetting(const QString& application, const QString& section,
                                const QString& key, const QString& value)
{
    const QString s = section.trimmed(), k = key.trimmed();
    if (!validSection(s) || !validKey(k) || hasLineBreak(value))
        return false;
    return editFile(application, [&](IniText& ini) { return ini.setValue(s, k, value); });
}

bool SettingsStore::DeleteSetting(const QString& application, const QString& section,
                                  const QString& key)
{
    if (!QFile::exists(fileOf(application)))
        return true;
    const QString s = section.trimmed(), k = key.trimmed();
    return editFile(application, [&](IniText& ini) { return ini.remove(s, k); });
}

} // namespace platform
