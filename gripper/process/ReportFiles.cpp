#include "gripper/process/ReportFiles.h"

#include "gripper/base/TimeStamps.h"
#include "gripper/process/ProcessStart.h"
#include "platform/files/WholeFile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>

namespace gripper {

// ---------------------------------------------------------------- report list

T_ReportList::T_ReportList(std::size_t capacity) : capacity_(std::max<std::size_t>(capacity, 1)) {}

void T_ReportList::Append(const std::vector<std::string>& lines)
{
    newLines_ = lines.size();
    // Of a batch longer than the list only its end is kept.
    const std::size_t skipped = lines.size() > capacity_ ? lines.size() - capacity_ : 0;
    lines_.insert(lines_.end(), lines.begin() + static_cast<std::ptrdiff_t>(skipped), lines.end());
    const std::size_t excess = lines_.size() > capacity_ ? lines_.size() - capacity_ : 0;
    lines_.erase(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(excess));
    dropped_ += skipped + excess;
}

void T_ReportList::Clear()
{
    lines_.clear();
    newLines_ = 0;
    ++clears_;
}

bool T_ReportList::SaveToFile(const std::string& fileName) const
{
    return WriteReportLines(fileName, lines_, false);
}

bool WriteReportLines(const std::string& fileName, const std::vector<std::string>& lines, bool append)
{
    std::string text;
    for (const std::string& line : lines)
        text.append(line).append("\r\n");
    // A file that is replaced is written whole: a full disk leaves the earlier one.
    if (!append)
        return platform::WriteWholeFile(QString::fromStdString(fileName),
                                        QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size())));
    QFile file(QString::fromStdString(fileName));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const qint64 before = file.size();
    const bool written =
        file.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size()) && file.flush();
    // A part of the lines in the file would be written again with the rest.
    if (!written)
        (void)file.resize(before);
    file.close();
    return written && file.error() == QFileDevice::NoError;
}

// ---------------------------------------------------------------- protocol file

std::string T_ProtocolFile::OpenFileName() const
{
    return Global_ProtocolDir.Get() +
           (errorList_ ? "Current_Grevon_Gripper_Error.txt" : "Current_Grevon_Gripper_Trace.txt");
}

bool T_ProtocolFile::Write(const std::vector<std::string>& lines)
{
    waiting_.insert(waiting_.end(), lines.begin(), lines.end());
    if (waiting_.empty())
        return true;
    if (!WriteReportLines(OpenFileName(), waiting_, true))
        return false;
    waiting_.clear();
    waiting_.shrink_to_fit(); // a long failure's lines are not kept as room
    return true;
}

bool T_ProtocolFile::HasLines() const
{
    return !waiting_.empty() || QFile::exists(QString::fromStdString(OpenFileName()));
}

bool T_ProtocolFile::Rotate(const std::string& fileName, bool evenEmpty)
{
    if (!Write({}))
        return false;
    const QString open = QString::fromStdString(OpenFileName());
    const QString named = QString::fromStdString(fileName);
    if (!QFile::exists(open)) {
        if (!evenEmpty)
            return true;
        QFile empty(named);
        return empty.open(QIODevice::WriteOnly | QIODevice::Append);
    }
    if (!QFile::exists(named))
        return QFile::rename(open, named);

    // A file of that name keeps its lines: the open file's follow them, copied in pieces so
    // that an hour's file is never held in memory whole.
    QFile in(open);
    QFile out(named);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const qint64 before = out.size();
    std::array<char, 65536> piece{};
    bool copied = true;
    for (;;) {
        const qint64 read = in.read(piece.data(), static_cast<qint64>(piece.size()));
        if (read <= 0) {
            copied = read == 0;
            break;
        }
        if (out.write(piece.data(), read) != read) {
            copied = false;
            break;
        }
    }
    copied = copied && out.flush();
    in.close();
    out.close();
    copied = copied && out.error() == QFileDevice::NoError;
    // Named twice, the lines would be in two files: either in the named one or still open.
    if (!copied || !QFile::remove(open)) {
        (void)QFile::resize(named, before);
        return false;
    }
    return true;
}

double T_ProtocolFile::OpenFileTime() const
{
    const QFileInfo info(QString::fromStdString(OpenFileName()));
    if (!info.exists())
        return 0;
    const QDateTime at = info.lastModified();
    T_SystemTime time;
    time.Year = at.date().year();
    time.Month = at.date().month();
    time.Day = at.date().day();
    time.Hour = at.time().hour();
    time.Minute = at.time().minute();
    time.Second = at.time().second();
    time.Milliseconds = at.time().msec();
    double days = 0;
    return TryEncodeDateTime(time, days) ? days : 0;
}

} // namespace gripper
