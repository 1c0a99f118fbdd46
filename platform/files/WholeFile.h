#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

namespace platform {

// Writes data as the whole content of path: into a new file beside it, renamed over path once
// every byte is written, so that path holds its old content or the new one, never a part of
// it (a full disk, a program that stops). False, with the reason in error when one is given,
// when the file could not be written; path is then as it was, and nothing is left beside it.
// The new file gets permissions when they are given (before any byte is written), else those
// of the file it replaces, or the user's default for a file that was not there.
[[nodiscard]] bool WriteWholeFile(const QString& path, const QByteArray& data, QString* error = nullptr,
                                  QFileDevice::Permissions permissions = {});

} // namespace platform
