#include "platform/files/WholeFile.h"

#include <QSaveFile>

namespace platform {

bool WriteWholeFile(const QString& path, const QByteArray& data, QString* error, QFileDevice::Permissions permissions)
{
    // Unbuffered, every write checked: a buffered QSaveFile writes its last buffer when it
    // commits, and its commit does not see that write cut short by a full disk, so it would
    // rename the part written into place. A short write is followed by one that tells why.
    QSaveFile f(path);
    bool ok = f.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    if (ok && permissions)
        ok = f.setPermissions(permissions);
    for (qint64 done = 0; ok && done < data.size();) {
        const qint64 n = f.write(data.constData() + done, data.size() - done);
        ok = n > 0;
        done += n;
    }
    ok = ok && f.commit();
    if (!ok && error)
        *error = f.errorString();
    return ok; // an uncommitted file removes its temporary file
}

} // namespace platform
