#pragma once

#include <QString>

namespace platform {

// The per-user settings store the programs share (application / section / key -> text).
// Every call reads or writes the file at once, so two programs see each other's values.
class SettingsStore {
public:
    // Folder that holds the application files: <config>/brelith.
    static QString folder();
    // File of one application.
    static QString fileOf(const QString& application);

    static QString GetSetting(const QString& application, const QString& section,
                              const QString& key, const QString& defaultValue = QString());
    // Returns false when the value could not be written (folder not writable, ...).
    static bool SaveSetting(const QString& application, const QString& section,
                            const QString& key, const QString& value);
    // An empty key deletes the whole section.
    static bool DeleteSetting(const QString& application, const QString& section,
                              const QString& key = QString());
};

} // namespace platform
