#pragma once

// The measurement database: samples of the drives' operation and status words with the
// positions and currents of the five axes, recorded while a permanent test runs, and the
// measurement XML files they are saved to and loaded from.

#include "gripper/files/RecordArray.h"

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace gripper {

// One sample. Also the slot of the mailbox "MB_Grevon_Gripper_MeasData", hence the fixed
// little-endian layout of Encode/Decode.
struct T_MeasData {
    std::int32_t ID = 0;      // position in the database, set on insertion
    double Timestamp = 0;     // days since 30 December 1899, the fraction the time of day
    std::int32_t State = 0;   // drive status word, sign-extended from 16 bits
    std::int32_t Operation = 0; // operation-active word: bits 0..4 = CB, F1, F2, C1, C2
    bool StateActive = false;
    bool FB_Active = false;
    bool F1_Active = false;
    bool F2_Active = false;
    bool B1_Active = false;
    bool B2_Active = false;
    double Position_FB = 0; // mm
    double Current_FB = 0;  // A
    double Position_F1 = 0;
    double Current_F1 = 0;
    double Position_F2 = 0;
    double Current_F2 = 0;
    double Position_B1 = 0;
    double Current_B1 = 0;
    double Position_B2 = 0;
    double Current_B2 = 0;

    static constexpr std::size_t Size = 108;
    static constexpr std::size_t OffTimestamp = 4;
    static constexpr std::size_t OffState = 12;
    static constexpr std::size_t OffOperation = 16;
    static constexpr std::size_t OffFlags = 20;     // six Boolean bytes, then 2 bytes padding
    static constexpr std::size_t OffPositions = 28; // ten f64: position and current per axis
    static_assert(OffFlags + 6 + 2 == OffPositions);
    static_assert(OffPositions + 10 * 8 == Size);

    using Bytes = std::array<std::uint8_t, Size>;
    Bytes Encode() const;
    static T_MeasData Decode(std::span<const std::uint8_t, Size> in);
    bool operator==(const T_MeasData&) const = default;
};

// Only the main thread uses it (its timers and handlers); no lock.
class TXMLDatabase {
public:
    // Empty again, with room for 1024 records.
    bool Reset();
    std::int32_t Count() const { return items_.Count(); }
    // Appends a copy with ID = its position (the caller's ID is ignored).
    bool AddMeasurement(const T_MeasData& record);

    // Writes the Count records; false, and nothing written, when a record cannot be
    // written (a time stamp that is no date) or the file cannot be written.
    [[nodiscard]] bool SaveToXML(const QString& fileName);
    // Replaces the contents with the file's "Messung" records. A record sits at its
    // position among them and must carry that position as ID: one that does not is left
    // zero and makes the result false, as does a missing or unreadable value (its record
    // keeps the rest) or an element of another name. A record without a usable ID ends
    // the load there. A file that cannot be read leaves the database as it was.
    [[nodiscard]] bool LoadFromXML(const QString& fileName);

    // The records; Items().size() is the room, of which the first Count() are valid.
    const std::vector<T_MeasData>& Items() const { return items_.Items(); }
    const QString& LastError() const { return lastError_; }

private:
    T_RecordArray<T_MeasData> items_;
    QString lastError_;
};

} // namespace gripper
