#pragma once

// Reading the gripper program's report channels in a test: the texts of its report lines,
// a drain that keeps a report mailbox empty while the program writes, and a bounded wait.

#include "gripper/base/ReportMailboxes.h"
#include "gripper/base/TimeStamps.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// Polls a condition until it holds or a generous bound has passed; its last answer.
inline bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound = std::chrono::seconds(10))
{
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The text of a report line, without its time stamp and " : ". A line that does not start
// with a stamp is returned whole, so that a comparison shows it.
inline std::string ReportText(const std::string& line)
{
    gripper::T_SystemTime t;
    const bool stamped = line.size() >= 24 && gripper::ParseTimeStamp(line, t) && line.compare(21, 3, " : ") == 0;
    return stamped ? line.substr(24) : line;
}

inline std::vector<std::string> ReportTexts(const std::vector<std::string>& lines)
{
    std::vector<std::string> texts;
    for (const std::string& line : lines)
        texts.push_back(ReportText(line));
    return texts;
}

// The texts of the waiting report lines.
inline std::vector<std::string> DrainTexts(gripper::T_Mailbox& mailbox)
{
    return ReportTexts(gripper::TakeReportLines(mailbox));
}

// Keeps a report mailbox empty while an operation runs and keeps its lines in the order
// written: a long operation writes more lines than the mailbox holds, and every line that
// finds it full waits 0.1 s for room, in the task and in the drive communication alike.
class ReportDrain {
public:
    explicit ReportDrain(gripper::T_Mailbox& mailbox) : mailbox_(mailbox), thread_([this] { Run(); }) {}
    ~ReportDrain()
    {
        stop_ = true;
        thread_.join();
    }
    ReportDrain(const ReportDrain&) = delete;
    ReportDrain& operator=(const ReportDrain&) = delete;

    // The lines written so far, forgotten here.
    std::vector<std::string> Take()
    {
        std::lock_guard lock(mutex_);
        Keep();
        return std::exchange(lines_, {});
    }

private:
    void Run()
    {
        while (!stop_) {
            bool any = false;
            {
                std::lock_guard lock(mutex_);
                any = Keep();
            }
            if (!any)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Drained and stored under one lock: lines taken from the mailbox by one side can never
    // be overtaken by lines the other side takes after them.
    bool Keep()
    {
        const auto lines = DrainTexts(mailbox_);
        lines_.insert(lines_.end(), lines.begin(), lines.end());
        return !lines.empty();
    }

    gripper::T_Mailbox& mailbox_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::string> lines_;
    std::thread thread_; // last: it runs on the members above
};
