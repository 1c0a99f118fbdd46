#pragma once

// Lifetime counts of the gripper operations, kept in Statistics/GripperCounter.XML: loaded
// at application start, saved at the orderly stop, so they add up across runs.

#include <QString>

#include <cstdint>

namespace gripper {

// Only the task thread increments them; the window reads them for display.
struct T_GripperOp_Counter {
    std::int32_t GripperOp_ERROR = 0; // task state changes into ERROR (not from RESET)
    std::int32_t GripperOp_INIT = 0;
    std::int32_t GripperOp_IDLE = 0;  // host commands taken while idle
    std::int32_t GripperOp_REF = 0;
    std::int32_t GripperOp_GET = 0;
    std::int32_t GripperOp_PUTA = 0;  // counts TEST_PUTA operations
    std::int32_t GripperOp_PUTS = 0;
    std::int32_t GripperOp_Empty = 0;
    std::int32_t GripperOp_TEST_GET = 0;
    std::int32_t GripperOp_TEST_PUTS = 0;
    std::int32_t GripperOp_SLOT_CHECK = 0;
    std::int32_t GripperOp_SLOT_PUSH = 0;
    std::int32_t GripperOp_CALIBRATE = 0;
    std::int32_t GripperOp_CLOSE = 0;
    std::int32_t GripperOp_ACQUIRE = 0;
    std::int32_t GripperOp_RELEASE = 0;
    std::int32_t GripperOp_RESET = 0;
    std::int32_t GripperOp_IDENTIFY_P = 0;
    std::int32_t GripperOp_ELSE = 0;  // operation codes without a handler

    bool operator==(const T_GripperOp_Counter&) const = default;
};

extern T_GripperOp_Counter GripperOp_Counter;

inline constexpr const char* GripperCounterFileName = "GripperCounter.XML";

// Loads the counters when created and saves them when destroyed. Failures come back as
// false with LastError() set; nothing is reported from here.
class T_Grevon_Counter {
public:
    // Loads <statisticsFolder>/GripperCounter.XML into counters; a missing file is written
    // with the counts in memory. A file that exists but does not load completely is copied
    // aside first (named in LastError()), since the save at the stop replaces it.
    explicit T_Grevon_Counter(const QString& statisticsFolder,
                              T_GripperOp_Counter& counters = GripperOp_Counter);
    // Saves the counters; a failure here can only be lost, as the program is ending.
    ~T_Grevon_Counter();
    T_Grevon_Counter(const T_Grevon_Counter&) = delete;
    T_Grevon_Counter& operator=(const T_Grevon_Counter&) = delete;

    // Reads every counter it finds; a missing or unreadable one keeps its count in memory
    // and makes the result false.
    [[nodiscard]] bool LoadFromXML(const QString& fileName);
    // Writes through a temporary file; false (and the old file left) when it cannot.
    [[nodiscard]] bool SaveToXML(const QString& fileName);

    const QString& FileName() const { return fileName_; }
    const QString& LastError() const { return lastError_; }

private:
    T_GripperOp_Counter& counters_;
    QString fileName_;
    QString lastError_;
};

} // namespace gripper
