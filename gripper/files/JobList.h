#pragma once

// The job list of the service and endurance tests: gripper operations with the force and
// speed settings to run them under, saved to and loaded from job XML files.

#include "gripper/files/RecordArray.h"
#include "gripper/records/OperationRecords.h"

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace gripper {

struct T_Job {
    T_Gripper_Operation Operation;
    float Get_Force = 0; // GET force distance, mm
    float Put_Force = 0; // PUT force distance, mm
    float Put_Front = 0; // PUT front difference, mm
    float Override = 0;  // speed override, 1.0 = 100 %

    static constexpr std::size_t Size = 440;
    static constexpr std::size_t OffGet_Force = T_Gripper_Operation::Size;
    static constexpr std::size_t OffPut_Force = OffGet_Force + 4;
    static constexpr std::size_t OffPut_Front = OffPut_Force + 4;
    static constexpr std::size_t OffOverride = OffPut_Front + 4;
    static_assert(OffOverride + 4 == Size);

    using Bytes = std::array<std::uint8_t, Size>;
    Bytes Encode() const;
    static T_Job Decode(std::span<const std::uint8_t, Size> in);
    bool operator==(const T_Job&) const = default;
};

// Only the main thread uses it (buttons and the permanent test's timer); no lock.
class T_Grevon_JobList {
public:
    // Empty again, with room for 1024 jobs.
    bool Clear();
    std::int32_t Count() const { return jobs_.Count(); }
    bool Add(const T_Job& job);
    // False, job untouched, for an index outside 0..Count()-1.
    bool GetJob(std::int32_t index, T_Job& job) const;

    [[nodiscard]] bool SaveToXML(const QString& fileName);
    // Replaces the list with the file's "Job" records, which must carry their position
    // as ID. The first job that is malformed (ID out of place, a value missing or not
    // readable, a pack count outside 0..5) ends the load with false; the list then holds
    // the complete jobs before it. A barcode over 23 characters is cut to 23. An element
    // of another name is passed over and makes the result false. A file that cannot be
    // read leaves the list as it was.
    [[nodiscard]] bool LoadFromXML(const QString& fileName);

    // The jobs; Jobs().size() is the room, of which the first Count() are valid.
    const std::vector<T_Job>& Jobs() const { return jobs_.Items(); }
    const QString& LastError() const { return lastError_; }

private:
    T_RecordArray<T_Job> jobs_;
    QString lastError_;
};

} // namespace gripper
