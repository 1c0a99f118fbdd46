/*
 * Turns commands and clamp-force tables into packed little-endian bytes and back, and the two
 * drive tables into bytes, from which the drive's 16-bit words are made. A function object for
 * each record names its fields in layout order; Encoded runs it with a Writer and Decoded with a
 * Reader. Offsets follow from that order and the field widths alone, so the widths in a list must
 * add up to the record's Size, and a field that is added or moved also changes the layout given in
 * the header.
 */
#include "gripper/drives/CommandRecords.h"

#include "gripper/records/LittleEndian.h"

#include <algorithm>

namespace gripper {

namespace {

// Sequential little-endian writer and reader over a record's bytes. Both take each field
// by reference, so one field list serves encoding and decoding alike.
class Writer {
public:
    // The buffer must have room for the whole field list, for the cursor only moves forward and
    // knows no end.
    explicit Writer(std::uint8_t* at) : at_(at) {}
    void U16(std::uint16_t v)
    {
        at_[0] = static_cast<std::uint8_t>(v);
        at_[1] = static_cast<std::uint8_t>(v >> 8);
        at_ += 2;
    }
    void I16(std::int16_t v) { U16(static_cast<std::uint16_t>(v)); }
    void I32(std::int32_t v)
    {
        le::PutI32(at_, v);
        at_ += 4;
    }
    void U32(std::uint32_t v) { I32(static_cast<std::int32_t>(v)); }
    void F32(float v)
    {
        le::PutF32(at_, v);
        at_ += 4;
    }

private:
    std::uint8_t* at_;
};

class Reader {
public:
    explicit Reader(const std::uint8_t* at) : at_(at) {}
    void U16(std::uint16_t& v)
    {
        // The low byte comes first: bytes B0 03 give 0x03B0, which is 944.
        v = static_cast<std::uint16_t>(at_[0] | (at_[1] << 8));
        at_ += 2;
    }
    void I16(std::int16_t& v)
    {
        // Read unsigned first, so that the 16-bit cast brings in the sign: bytes FF FF give 65535
        // and then -1, the reset code.
        std::uint16_t u = 0;
        U16(u);
        v = static_cast<std::int16_t>(u);
    }
    void I32(std::int32_t& v)
    {
        v = le::GetI32(at_);
        at_ += 4;
    }
    void U32(std::uint32_t& v)
    {
        std::int32_t i = 0;
        I32(i);
        v = static_cast<std::uint32_t>(i);
    }
    void F32(float& v)
    {
        v = le::GetF32(at_);
        at_ += 4;
    }

private:
    const std::uint8_t* at_;
};

// The field lists, in layout order; Record is const when it is encoded.
struct CommCmdFields {
    template <class Codec, class Record>
    void operator()(Codec& c, Record& cmd) const
    {
        c.U16(cmd.OperationActive);
        c.I16(cmd.Status);
        c.F32(cmd.Timeout);
        c.F32(cmd.B12_PositionDiff);
        c.F32(cmd.F12_PositionDiff);
        c.I16(cmd.B12_ControlMode);
        c.I16(cmd.Reserved);
        // The fields above take 4 + 12 + 4 = 20 bytes and the five blocks 5 * 24 = 120, which puts
        // Sequence at offset 140.
        for (auto& b : cmd.Axis) {
            c.F32(b.Pos);
            c.F32(b.Vel);
            c.F32(b.Acc);
            c.F32(b.CurRef);
            c.F32(b.CurLim);
            c.F32(b.MoveD);
        }
        c.U32(cmd.Sequence);
    }
};

struct AgcTableFields {
    template <class Codec, class Record>
    void operator()(Codec& c, Record& table) const
    {
        for (auto& row : table.Row) {
            c.F32(row.FingerPos);
            c.F32(row.B1_PosRef);
            c.F32(row.B1_CurRef);
            c.F32(row.B2_PosRef);
            c.F32(row.B2_CurRef);
            c.I32(row.Action);
        }
    }
};

struct DriveCmdTableFields {
    template <class Codec, class Record>
    void operator()(Codec& c, Record& table) const
    {
        c.U16(table.Mask);
        c.I16(table.Code);
        c.I32(table.Timeout);
        c.I32(table.ClampDiff);
        c.I32(table.FingerDiff);
        c.I16(table.ControlMode);
        c.I16(table.Reserved);
        // The head takes 2 + 2 + 3 * 4 + 2 + 2 = 20 bytes. With the currents as i16, an axis block
        // has 20 bytes instead of the command's 24, and the table ends at 120.
        for (auto& b : table.Axis) {
            c.I32(b.Pos);
            c.I32(b.Vel);
            c.I32(b.Acc);
            c.I16(b.CurRef);
            c.I16(b.CurLim);
            c.I32(b.MoveD);
        }
    }
};

struct AgcDriveTableFields {
    template <class Codec, class Record>
    void operator()(Codec& c, Record& table) const
    {
        // A row is 4 + 4 + 2 + 4 + 2 + 2 = 18 bytes, with B2_Pos at offset 10. In memory the
        // compiler may pad the struct to align that field, so the row is written field by field
        // and not copied whole.
        for (auto& row : table.Row) {
            c.I32(row.FingerPos);
            c.I32(row.B1_Pos);
            c.I16(row.B1_Cur);
            c.I32(row.B2_Pos);
            c.I16(row.B2_Cur);
            c.I16(row.Action);
        }
    }
};

template <class Fields, class Record>
typename Record::Bytes Encoded(const Record& record)
{
    typename Record::Bytes out{};
    Writer w(out.data());
    Fields{}(w, record);
    return out;
}

// The span's fixed extent ties the input length to the record type. Field values are taken as they
// come, with no range check.
template <class Fields, class Record>
Record Decoded(std::span<const std::uint8_t, Record::Size> in)
{
    Record record;
    Reader r(in.data());
    Fields{}(r, record);
    return record;
}

constexpr std::string_view kCodeNames[] = {
    "C_RESET_ALL_AXIS_M1",    "C_STOP_OPERATION_00",   "C_HOME_Finger_01",     "C_HOME_Clamps_02",
    "C_HOME_Conveyor_03",     "C_POSDIFF_FORCEMODE_04", "C_MOVEABS_05",        "C_MOVEABS_CC_06",
    "C_MOVEREL_07",           "C_MOVEREL_CC_08",       "C_MOVE_UNTIL_09",      "C_POS_TORQUE_MODE_10",
    "C_LOADING_MODE_11",      "UNKNOWN",               "C_POS_CUR_REQUEST_13", "C_GET_DRIVE_STATUS_14",
    "C_GET_DIGITAL_IO_15",    "C_SET_AXIS_POSITION_16", "C_SAMPLE_DIGITAL_IO_17", "C_SET_REFPOS_TO_ACTPOS_18",
};

} // namespace

std::string_view CommCmdName(std::int32_t code)
{
    if (code < -1 || code > 18)
        return "UNKNOWN";
    // The table starts at code -1, hence the shift by one: -1 takes entry 0 and 18 takes entry 19.
    // Code 12 lies inside the range but has no name, so its entry 13 holds "UNKNOWN" to keep the
    // later names in place.
    return kCodeNames[code + 1];
}

T_CommCmd::Bytes T_CommCmd::Encode() const
{
    return Encoded<CommCmdFields>(*this);
}

T_CommCmd T_CommCmd::Decode(std::span<const std::uint8_t, Size> in)
{
    return Decoded<CommCmdFields, T_CommCmd>(in);
}

// Floats are compared exactly, so a NaN in a field makes a command unequal even to itself.
bool T_CommCmd::operator==(const T_CommCmd& other) const
{
    return OperationActive == other.OperationActive && Status == other.Status && Timeout == other.Timeout &&
           B12_PositionDiff == other.B12_PositionDiff && F12_PositionDiff == other.F12_PositionDiff &&
           B12_ControlMode == other.B12_ControlMode && Reserved == other.Reserved && Axis == other.Axis;
}

T_AGC_Table::Bytes T_AGC_Table::Encode() const
{
    return Encoded<AgcTableFields>(*this);
}

T_AGC_Table T_AGC_Table::Decode(std::span<const std::uint8_t, Size> in)
{
    return Decoded<AgcTableFields, T_AGC_Table>(in);
}

T_DriveCmdTable::Bytes T_DriveCmdTable::Encode() const
{
    return Encoded<DriveCmdTableFields>(*this);
}

// The 120 encoded bytes give 60 words; the other 16 of the 76 keep the zeros they were initialised
// with.
std::array<std::uint16_t, T_DriveCmdTable::ParameterWords> T_DriveCmdTable::ParameterBlock() const
{
    std::array<std::uint16_t, ParameterWords> words{};
    const std::vector<std::uint16_t> table = BytesToWords(Encode());
    std::copy(table.begin(), table.end(), words.begin());
    return words;
}

T_AgcDriveTable::Bytes T_AgcDriveTable::Encode() const
{
    return Encoded<AgcDriveTableFields>(*this);
}

// The count is rounded down, so an odd last byte is left out: 5 bytes give 2 words. Empty input
// gives an empty vector, and nothing is read.
std::vector<std::uint16_t> BytesToWords(std::span<const std::uint8_t> bytes)
{
    std::vector<std::uint16_t> words(bytes.size() / 2);
    Reader r(bytes.data());
    for (std::uint16_t& word : words)
        r.U16(word);
    return words;
}

} // namespace gripper
