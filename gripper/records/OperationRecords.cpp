/*
 * Converts the decoded records to and from their fixed byte layouts. The work nests: an operation
 * hands fixed-size slices of its buffer to its two pack lists, a list to its five packs, a pack to
 * its barcode, and decoding takes the same path back. Only the barcode length and the pack count
 * are brought into range on decoding; codes, states and measures arrive as they were sent. The
 * operation names are looked up here too.
 */
#include "gripper/records/OperationRecords.h"

#include "gripper/records/LittleEndian.h"

#include <algorithm>
#include <cstring>

namespace gripper {

namespace {

// A run-time offset makes subspan lose its fixed extent, and first<N> gives it back for the nested
// encoders. The compiler cannot check the offset, so offset + N must stay within Total.
template <std::size_t N, std::size_t Total>
std::span<std::uint8_t, N> Field(std::span<std::uint8_t, Total> s, std::size_t offset)
{
    return s.subspan(offset).template first<N>();
}

template <std::size_t N, std::size_t Total>
std::span<const std::uint8_t, N> Field(std::span<const std::uint8_t, Total> s, std::size_t offset)
{
    return s.subspan(offset).template first<N>();
}

} // namespace

// ---------------------------------------------------------------- T_Barcode

bool T_Barcode::Assign(std::string_view text)
{
    text_.assign(text.substr(0, MaxLength));
    // Compares the full input, not the stored part: 25 characters store 23 and give false.
    return text.size() <= MaxLength;
}

void T_Barcode::EncodeTo(std::span<std::uint8_t, Size> out) const
{
    // Clears the bytes behind a short text, so that equal codes give equal bytes and nothing old
    // in the buffer is sent.
    std::fill(out.begin(), out.end(), std::uint8_t{0});
    out[0] = static_cast<std::uint8_t>(text_.size());
    std::memcpy(out.data() + 1, text_.data(), text_.size());
}

T_Barcode T_Barcode::Decode(std::span<const std::uint8_t, Size> in)
{
    const std::size_t n = std::min<std::size_t>(in[0], MaxLength);
    T_Barcode code;
    // Taken by count, not up to a zero byte; whatever follows the first n characters in the field
    // is ignored.
    code.text_.assign(reinterpret_cast<const char*>(in.data() + 1), n);
    return code;
}

// ---------------------------------------------------------------- T_Pack

void T_Pack::EncodeTo(std::span<std::uint8_t, Size> out) const
{
    Barcode.EncodeTo(Field<T_Barcode::Size>(out, 0));
    le::PutF32(out.data() + OffWidth, Width);
    le::PutF32(out.data() + OffHeight, Height);
    le::PutF32(out.data() + OffLength, Length);
    le::PutF32(out.data() + OffWeight, Weight);
}

T_Pack T_Pack::Decode(std::span<const std::uint8_t, Size> in)
{
    T_Pack p;
    p.Barcode = T_Barcode::Decode(Field<T_Barcode::Size>(in, 0));
    p.Width = le::GetF32(in.data() + OffWidth);
    p.Height = le::GetF32(in.data() + OffHeight);
    p.Length = le::GetF32(in.data() + OffLength);
    p.Weight = le::GetF32(in.data() + OffWeight);
    return p;
}

// ---------------------------------------------------------------- T_PackList

void T_PackList::EncodeTo(std::span<std::uint8_t, Size> out) const
{
    le::PutI32(out.data(), Nactive);
    // All five slots are written whatever Nactive says. Slot k starts at 4 + 40 * k, so the last
    // one covers bytes 164 to 203.
    for (std::size_t k = 0; k < Packs.size(); ++k)
        Packs[k].EncodeTo(Field<T_Pack::Size>(out, OffPacks + k * T_Pack::Size));
}

std::int32_t T_PackList::RawNactive(std::span<const std::uint8_t, Size> in)
{
    return le::GetI32(in.data());
}

T_PackList T_PackList::Decode(std::span<const std::uint8_t, Size> in)
{
    T_PackList list;
    // A sent count of 7 becomes 5 and -1 becomes 0. The original count is then gone from the list,
    // so a report of it has to read the bytes through RawNactive.
    list.Nactive = std::clamp(RawNactive(in), 0, MaxPacks);
    for (std::size_t k = 0; k < list.Packs.size(); ++k)
        list.Packs[k] = T_Pack::Decode(Field<T_Pack::Size>(in, OffPacks + k * T_Pack::Size));
    return list;
}

// ---------------------------------------------------------------- T_Gripper_Operation

T_Gripper_Operation::Bytes T_Gripper_Operation::Encode() const
{
    Bytes b{};
    std::span<std::uint8_t, Size> out(b);
    le::PutI32(b.data(), OpCode);
    le::PutI32(b.data() + OffStatus, Status);
    le::PutF32(b.data() + OffFingerPos, FingerPos);
    le::PutF32(b.data() + OffFingerWidth, FingerWidth);
    Pack_List.EncodeTo(Field<T_PackList::Size>(out, OffPackList));
    Packs_OnGripper.EncodeTo(Field<T_PackList::Size>(out, OffPacksOnGripper));
    return b;
}

T_Gripper_Operation T_Gripper_Operation::Decode(std::span<const std::uint8_t, Size> in)
{
    T_Gripper_Operation op;
    op.OpCode = le::GetI32(in.data());
    op.Status = le::GetI32(in.data() + OffStatus);
    op.FingerPos = le::GetF32(in.data() + OffFingerPos);
    op.FingerWidth = le::GetF32(in.data() + OffFingerWidth);
    op.Pack_List = T_PackList::Decode(Field<T_PackList::Size>(in, OffPackList));
    op.Packs_OnGripper = T_PackList::Decode(Field<T_PackList::Size>(in, OffPacksOnGripper));
    return op;
}

// ---------------------------------------------------------------- T_GSM

T_GSM::Bytes T_GSM::Encode() const
{
    // The fields end at byte 47; this initialization is what makes bytes 48 to 51 zero instead of
    // indeterminate.
    Bytes b{};
    le::PutI32(b.data() + 0, State);
    le::PutI32(b.data() + 4, Step);
    le::PutI32(b.data() + 8, Referenced);
    le::PutI32(b.data() + 12, ErrorSinceRef);
    le::PutI32(b.data() + 16, Acquired);
    le::PutI32(b.data() + OffCommOK, CommOK);
    le::PutI64(b.data() + OffCOMM_CycleCount, COMM_CycleCount);
    le::PutI64(b.data() + OffSend_CommError, Send_CommError);
    le::PutI64(b.data() + OffRecv_CommError, Recv_CommError);
    return b;
}

T_GSM T_GSM::Decode(std::span<const std::uint8_t, Size> in)
{
    T_GSM g;
    g.State = le::GetI32(in.data() + 0);
    g.Step = le::GetI32(in.data() + 4);
    g.Referenced = le::GetI32(in.data() + 8);
    g.ErrorSinceRef = le::GetI32(in.data() + 12);
    g.Acquired = le::GetI32(in.data() + 16);
    g.CommOK = le::GetI32(in.data() + OffCommOK);
    g.COMM_CycleCount = le::GetI64(in.data() + OffCOMM_CycleCount);
    g.Send_CommError = le::GetI64(in.data() + OffSend_CommError);
    g.Recv_CommError = le::GetI64(in.data() + OffRecv_CommError);
    return g;
}

// ---------------------------------------------------------------- operation names

const std::array<std::string_view, 23> GripperOp_Names = {
    "ERROR",      "INIT",     "IDLE",    "REF",        "GET",       "PUTA",     "PUTS",       "EMPTY",
    "TEST_GET",   "TEST_PUTS", "SLOT_CHECK", "SLOT_PUSH", "CALIBRATE", "CLOSE",    "ACQUIRE",    "RELEASE",
    "RESET",      "IDENTIFY_P", "SW_VERSION", "TEST_PUTA", "MOVE_UNTIL", "IO_STATUS", "SRV_STATUS"};

std::string_view GripperOpName(std::int32_t opCode)
{
    // Must come before the cast below: code -3 would give -1, which turns into a huge index.
    if (opCode < GripperOp::First || opCode > GripperOp::Last)
        return {};
    // Code -2 gives index 0, "ERROR"; code 4 gives index 6, "PUTS". A new code therefore needs its
    // name at the matching place in the table.
    return GripperOp_Names[static_cast<std::size_t>(opCode - GripperOp::First)];
}

} // namespace gripper
