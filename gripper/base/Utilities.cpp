/*
 * Small stateless helpers plus one shared setting, the clock pointer. Pauses go through
 * GripperClock(), which falls back to the real clock while the pointer is null, so a test that
 * installs its own clock controls every Delay. Number texts are built with the C formatting
 * functions and so follow the process locale. Folder creation reports failures and carries on.
 */
#include "gripper/base/Utilities.h"

#include "gripper/base/ReportMailboxes.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace gripper {

namespace {

// Not owned: a clock installed here must outlive every thread that may still sleep on it.
std::atomic<platform::Clock*> g_clock{nullptr};

std::string Printf(const char* format, double value)
{
    char buf[64];
    const int n = std::snprintf(buf, sizeof buf, format, value);
    return std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
}

// Sign and separator are ignored, so the test holds for any locale's decimal separator.
bool AllZeroDigits(const std::string& s)
{
    for (char c : s)
        if (c >= '1' && c <= '9')
            return false;
    return true;
}

} // namespace

std::string FloatToText3(double value)
{
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value > 0 ? "INF" : "-INF";
    // More integer digits than the precision: scientific, as a fixed text would invent digits.
    if (std::fabs(value) >= 1e15)
        return Printf("%.14E", value);
    // Round to 15 significant digits first, then show 3 decimals.
    const double rounded = std::strtod(Printf("%.14e", value).c_str(), nullptr);
    // 12345678901234.567 becomes 12345678901234.6 in the first step and prints as
    // "12345678901234.600". snprintf and strtod share the locale, so the round trip keeps the
    // separator.
    std::string text = Printf("%.3f", rounded);
    if (!text.empty() && text[0] == '-' && AllZeroDigits(text))
        text.erase(0, 1); // no "-0.000"
    return text;
}

std::string FloatToText3Alt(double value)
{
    return FloatToText3(value);
}

platform::Clock& GripperClock()
{
    platform::Clock* c = g_clock.load();
    return c ? *c : platform::realClock();
}

void SetGripperClock(platform::Clock* clock)
{
    g_clock.store(clock);
}

void Delay(float seconds)
{
    double ms = std::nearbyint(static_cast<double>(seconds) * 1000.0);
    // Written as a negation so that NaN also ends as 0; the upper cap keeps infinity and huge
    // values within the int64 cast.
    if (!(ms > 0))
        ms = 0;
    if (ms > 9.0e15)
        ms = 9.0e15;
    GripperClock().sleepMs(static_cast<std::int64_t>(ms));
}

void ForceDataFolders(const std::string& baseFolder)
{
    if (std::none_of(baseFolder.begin(), baseFolder.end(), [](unsigned char c) { return c > ' '; }))
        return;
    static const char* const kFolders[] = {"Statistics", "Measurements", "Jobs", "Protocol",
                                           "Parameter",  "ZIP",          "Updates"};
    for (const char* name : kFolders) {
        const std::filesystem::path folder = std::filesystem::path(baseFolder) / name;
        std::error_code ec;
        // The error_code overload reports through ec, so one failed folder does not keep the rest
        // from being tried; an existing folder is no error.
        std::filesystem::create_directories(folder, ec);
        if (ec)
            GlobalError("ForceDataFolders : " + folder.string() + " : " + ec.message());
    }
}

} // namespace gripper
