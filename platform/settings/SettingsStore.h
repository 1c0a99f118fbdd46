#pragma once

#include <QFileDevice>
#include <QString>

namespace platform {

// The per-user settings store the programs share (application / section / key -> text).
// Every call reads or writes the file at once, so two programs see each other's values.
//
// The files are the plain INI text that people and sibling installers write by hand:
// "[Section]" lines and "key=value" lines, UTF-8 (a byte-order mark only as the file's first
// bytes: a U+FEFF in a name or value is part of it). Section and key names match whatever their
// letter case, and a name keeps the spelling it was first written with. A value is the text
// after the first '=', blanks around it trimmed, taken as written (commas, quotes,
// backslashes and '=' are no syntax). Lines starting with ';' and any other line the store
// does not understand are kept as they are when the file is rewritten. A file is replaced
// as a whole (a new file renamed over it), so a crash never leaves half a file.
class SettingsStore {
public:
    // Folder that holds the application files: <config>/brelith.
    static QString folder();
    // File of one application.
    static QString fileOf(const QString& application);
    // What every file the store writes gets: read and write for its owner, nothing for others.
    // The files are the user's own, and any of them may hold a secret (VBulmix the bases'
    // passwords and the service constants, VBbrecom a connection text, where a password may
    // have been typed).
    static QFileDevice::Permissions filePermissions();

    // The value, or defaultValue when the key is absent (a present, empty value is "").
    static QString GetSetting(const QString& application, const QString& section,
                              const QString& key, const QString& defaultValue = QString());
    // Returns false when the value could not be written (folder not writable, file
    // unreadable, a name or value that a line cannot hold: empty key, line breaks, a key
    // with '=' or a section with ']'). The empty section is the application's own values,
    // written before the first section.
    [[nodiscard]] static bool SaveSetting(const QString& application, const QString& section,
                                          const QString& key, const QString& value);
    // An empty key deletes the whole section. Deleting what is not there succeeds.
    [[nodiscard]] static bool DeleteSetting(const QString& application, const QString& section,
                                            const QString& key = QString());
};

} // namespace platform
