#pragma once

// A test of the process start and the application: its own mailbox names with the report
// channels open, its own runtime folder (the single-instance lock) and base folder, and the
// globals back at their start values.

#include "gripper/process/Application.h"
#include "gripper/process/MessageBoxes.h"
#include "gripper/process/ProcessStart.h"
#include "gripper/task/TaskGlobals.h"
#include "tests/gripper/drives/DriveTestSupport.h"

#include <QTemporaryDir>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

// The lines of one report mailbox, kept as they are drained so that a wait can look for a
// line that came among many others.
class ReportLog {
public:
    explicit ReportLog(gripper::MailboxRef& mailbox) : mailbox_(mailbox) {}
    const std::vector<std::string>& Lines()
    {
        for (auto& l : DrainTexts(*mailbox_))
            lines_.push_back(std::move(l));
        return lines_;
    }
    bool Has(const std::string& line) { return Contains(Lines(), line); }
    std::size_t Count(const std::string& line)
    {
        const auto& all = Lines();
        return static_cast<std::size_t>(std::count(all.begin(), all.end(), line));
    }
    bool WaitFor(const std::string& line) { return WaitUntil([&] { return Has(line); }); }
    void Forget()
    {
        Lines();
        lines_.clear();
    }

private:
    gripper::MailboxRef& mailbox_;
    std::vector<std::string> lines_;
};

// The lines of a protocol file; every line must end with CR LF.
inline std::vector<std::string> ProtocolFileLines(const std::string& fileName)
{
    std::ifstream in(fileName, std::ios::binary);
    EXPECT_TRUE(in) << fileName;
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t end = all.find("\r\n"); end != std::string::npos; end = all.find("\r\n", from)) {
        lines.push_back(all.substr(from, end - from));
        from = end + 2;
    }
    EXPECT_EQ(from, all.size()) << fileName << ": the last line is not ended by CR LF";
    for (const std::string& line : lines)
        EXPECT_EQ(line.find('\n'), std::string::npos) << fileName << ": a line ended by LF alone";
    return lines;
}

// The report texts of every protocol file of one kind ("_Trace.txt" or "_Error.txt") in a
// folder, the files in the order of their names (their time stamps).
inline std::vector<std::string> ProtocolTexts(const std::string& folder, const std::string& kind)
{
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > kind.size() && name.compare(name.size() - kind.size(), kind.size(), kind) == 0)
            files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    std::vector<std::string> texts;
    for (const std::string& file : files)
        for (const std::string& text : ReportTexts(ProtocolFileLines(file)))
            texts.push_back(text);
    return texts;
}

inline bool StartsWith(const std::string& text, const std::string& start)
{
    return text.rfind(start, 0) == 0;
}

inline std::size_t CountStarting(const std::vector<std::string>& lines, const std::string& start)
{
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return StartsWith(l, start); }));
}

class ProcessTest : public ReportTest {
protected:
    void SetUp() override
    {
        ReportTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        runtime = dir.path().toStdString() + "/run";
        ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        // The settings store (the alive marker), also for the programs the test starts.
        setenv("XDG_CONFIG_HOME", (dir.path().toStdString() + "/config").c_str(), 1);
        base = dir.path().toStdString() + "/base/";
        ResetDriveGlobals();
        gripper::Init_Gripper_Globals();
        gripper::Global_RefAtStart = false;
        gripper::Global_BaseDir.Set(base);
        gripper::Init_Paths();
        boxes.clear();
        gripper::SetMessageBoxHandler([this](const std::string& text) { boxes.push_back(text); });
        Errors.Forget();
        Traces.Forget();
    }
    void TearDown() override
    {
        gripper::Exit_Application();
        gripper::SetThreadEventObserver(nullptr);
        gripper::SetMessageBoxHandler(nullptr);
        gripper::Global_ProgramMutex.Close();
        ReportTest::TearDown();
    }

    QTemporaryDir dir;
    std::string runtime;
    std::string base;
    std::vector<std::string> boxes; // message boxes shown
    ReportLog Errors{errors};
    ReportLog Traces{traces};
};
