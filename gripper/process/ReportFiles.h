#pragma once

// Where the gripper program's report lines go once drained: the window's two report lists,
// which keep the latest lines, and the protocol files, which keep every line. A line is
// written to the end of its channel's open file in the tick that drained it, so that what
// the program keeps in memory does not grow with the hour's work and a program that is
// killed leaves its lines behind; the hourly rotation only gives the open file its stamped
// name.

#include <cstddef>
#include <string>
#include <vector>

namespace gripper {

// One report list as the window shows it: the latest report lines in the order they came,
// at most Capacity() of them, and how many the last append brought (the window scrolls to
// the end when there are new ones).
class T_ReportList {
public:
    // Two to three minutes of a gripper working without a pause (about 8,000 trace lines a
    // minute), some 3 MB; the protocol files hold every line.
    static constexpr std::size_t DefaultCapacity = 20000;

    explicit T_ReportList(std::size_t capacity = DefaultCapacity);

    const std::vector<std::string>& Lines() const { return lines_; }
    // Lines the last Append added; 0 after an append of nothing and after Clear.
    std::size_t NewLines() const { return newLines_; }
    // How often the list was emptied; a view that saw a different number shows it anew.
    std::size_t Clears() const { return clears_; }
    // How many of the oldest lines were let go so far to keep the list at its capacity; a
    // view removes that many rows from its top.
    std::size_t Dropped() const { return dropped_; }
    std::size_t Capacity() const { return capacity_; }

    void Append(const std::vector<std::string>& lines);
    void Clear();
    // Writes every line ended by CR LF into a file that is replaced; false when it cannot be
    // written.
    bool SaveToFile(const std::string& fileName) const;

private:
    std::size_t capacity_;
    std::vector<std::string> lines_;
    std::size_t newLines_ = 0;
    std::size_t clears_ = 0;
    std::size_t dropped_ = 0;
};

// The protocol file of one report channel: the open file of the current hour,
// <protocol folder>Current_Grevon_Gripper_Trace.txt (or _Error.txt), which takes the lines
// as they are drained, and its rotation to a stamped name. The name is outside the stamped
// pattern, so the station's purge of old protocol files leaves it alone.
class T_ProtocolFile {
public:
    explicit T_ProtocolFile(bool errorList) : errorList_(errorList) {}

    std::string OpenFileName() const;

    // Adds the lines, after those that waited, to the end of the open file, each ended by
    // CR LF. False when the file could not be written: the lines then wait in memory for the
    // next write, and nothing of them is in the file.
    bool Write(const std::vector<std::string>& lines);
    // Lines waiting for a write because their file could not be written.
    std::size_t Waiting() const { return waiting_.size(); }
    // Whether there are lines that no stamped file holds yet: waiting ones or an open file.
    bool HasLines() const;
    // Gives the open file, with the waiting lines written first, the name `fileName`; a file of
    // that name (a stop in the minute of a rotation, two runs in one minute) keeps its lines
    // and gets these after them. Without an open file, an empty file of that name is made
    // when `evenEmpty`. False when the lines could not be written or named: they stay open
    // for the next rotation, and the named file is as it was.
    bool Rotate(const std::string& fileName, bool evenEmpty);

    // The local time (days since 30.12.1899) of the open file's last write; 0 without one.
    double OpenFileTime() const;

private:
    bool errorList_;
    std::vector<std::string> waiting_;
};

// Writes every line ended by CR LF at the end of the file (created when missing), or into a
// file that is replaced; false when it cannot be written.
bool WriteReportLines(const std::string& fileName, const std::vector<std::string>& lines, bool append);

} // namespace gripper
