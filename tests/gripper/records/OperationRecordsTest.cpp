/*
 * Checks the binary form of the gripper's records against hex strings written out by hand. The
 * golden strings serve both directions, encoding against the text and decoding from it, so that a
 * mistake made alike in encoder and decoder still shows. Small helpers turn bytes into hex and
 * back, which lets a failed comparison print readable digits. Other cases patch single bytes of an
 * encoded record to show what decoding makes of counts and lengths outside their range.
 */
#include "gripper/records/OperationRecords.h"
#include "gripper/records/LittleEndian.h"

#include "tests/gripper/records/RecordSamples.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace gripper;

namespace {

std::string Hex(const std::uint8_t* b, std::size_t n)
{
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        // The high half goes first, so 0x0d is written as 0d and n bytes give 2n lower-case
        // characters, the form of the golden strings.
        s += digits[b[i] >> 4];
        s += digits[b[i] & 15];
    }
    return s;
}

std::vector<std::uint8_t> FromHex(const std::string& s)
{
    std::vector<std::uint8_t> b;
    // The bound i + 1 keeps substr on whole pairs: an odd digit at the end is dropped, and an
    // empty string gives no bytes.
    for (std::size_t i = 0; i + 1 < s.size(); i += 2)
        b.push_back(static_cast<std::uint8_t>(std::stoi(s.substr(i, 2), nullptr, 16)));
    return b;
}

// TwoPackCommand() as bytes, written out independently from the record layout.
const std::string kTwoPackCommand =
    "0600000000000000000048c100004042020000000d3334303039333030303030"
    "3031000000000000000000000000f4410000a0410080c8420000000006414243"
    "2d323300000000000000000000000000000000000000c841000070410000a042"
    "0000000000000000000000000000000000000000000000000000000000000000"
    "0000000000000000000000000000000000000000000000000000000000000000"
    "0000000000000000000000000000000000000000000000000000000000000000"
    "0000000000000000000000000000000000000000000000000000000001000000"
    "173132333435363738393031323334353637383930313233000020420000f041"
    "0000f04200005e42000000000000000000000000000000000000000000000000"
    "0000000000000000000000000000000000000000000000000000000000000000"
    "0000000000000000000000000000000000000000000000000000000000000000"
    "0000000000000000000000000000000000000000000000000000000000000000"
    "0000000000000000000000000000000000000000000000000000000000000000"
    "0000000000000000";

T_Gripper_Operation::Bytes AsRecord(const std::vector<std::uint8_t>& b)
{
    // The copy has no bound of its own, so b must not be longer than the record; the golden test
    // asserts the size before it calls.
    T_Gripper_Operation::Bytes r{};
    std::copy(b.begin(), b.end(), r.begin());
    return r;
}

} // namespace

TEST(OperationRecord, TwoPackCommandEncodesToTheGoldenBytes)
{
    const auto bytes = TwoPackCommand().Encode();
    EXPECT_EQ(Hex(bytes.data(), bytes.size()), kTwoPackCommand);
}

TEST(OperationRecord, GoldenBytesDecodeToTheCommand)
{
    const auto golden = FromHex(kTwoPackCommand);
    ASSERT_EQ(golden.size(), T_Gripper_Operation::Size);
    EXPECT_EQ(T_Gripper_Operation::Decode(AsRecord(golden)), TwoPackCommand());
}

TEST(OperationRecord, PackCountIsKeptWithinFiveSlots)
{
    struct Case {
        std::int32_t sent;
        std::int32_t used;
    };
    for (const Case c : {Case{7, 5}, Case{-3, 0}, Case{0, 0}, Case{5, 5}, Case{2, 2}}) {
        auto bytes = TwoPackCommand().Encode();
        // The count is patched into finished bytes, so that Decode meets the number exactly as
        // sent, whatever the encoder would do with it.
        le::PutI32(bytes.data() + T_Gripper_Operation::OffPackList, c.sent);
        const auto op = T_Gripper_Operation::Decode(bytes);
        // Decode limits the count to 0..5, so 7 is used as 5 and -3 as 0, while RawNactive still
        // reads the 7 or -3 from the same bytes.
        EXPECT_EQ(op.Pack_List.Nactive, c.used) << c.sent;
        EXPECT_EQ(T_PackList::RawNactive(std::span<const std::uint8_t, T_Gripper_Operation::Size>(bytes)
                                             .subspan(T_Gripper_Operation::OffPackList)
                                             .first<T_PackList::Size>()),
                  c.sent);
    }
}

TEST(Barcode, IsALengthByteAndTwentyThreeCharacterBytes)
{
    struct Case {
        std::string text;
        std::string expectedHex;
        bool fits;
    };
    const Case cases[] = {
        {"", "00" + std::string(46, '0'), true},
        {"AB", "024142" + std::string(42, '0'), true},
        {"12345678901234567890123", "173132333435363738393031323334353637383930313233", true},
        // Longer codes are cut to the field: the neighbouring Width is never written.
        {"123456789012345678901234567890", "173132333435363738393031323334353637383930313233", false},
    };
    for (const auto& c : cases) {
        T_Barcode code;
        // Assign answers false for a code that had to be cut, yet stores its beginning: of 30
        // digits 23 remain, and the length byte is 0x17.
        EXPECT_EQ(code.Assign(c.text), c.fits) << c.text;
        std::array<std::uint8_t, T_Barcode::Size> bytes{};
        code.EncodeTo(bytes);
        EXPECT_EQ(Hex(bytes.data(), bytes.size()), c.expectedHex) << c.text;
    }
}

TEST(Barcode, LengthByteAboveTwentyThreeReadsTheFieldOnly)
{
    std::array<std::uint8_t, T_Barcode::Size> bytes{};
    // A length of 200 points far beyond the record's 24 bytes; the text has to end with the 23
    // characters that exist.
    bytes[0] = 200;
    for (std::size_t i = 1; i < bytes.size(); ++i)
        bytes[i] = 'A';
    EXPECT_EQ(T_Barcode::Decode(bytes).Text(), std::string(23, 'A'));

    // Bytes behind the length are no part of the value.
    bytes[0] = 3;
    EXPECT_EQ(T_Barcode::Decode(bytes).Text(), "AAA");
}

TEST(StateRecord, EncodesToTheGoldenBytes)
{
    // Six 32-bit values come first, then the cycle count in eight bytes: 123456789012 is
    // 0x1CBE991A14 and stands low byte first as 14 1a 99 be 1c 00 00 00.
    const std::string golden = "060000000300000001000000000000000100000001000000"
                               "141a99be1c000000"
                               "0200000000000000"
                               "0700000000000000"
                               "00000000";
    T_GSM gsm;
    gsm.State = GripperOp::TEST_GET;
    gsm.Step = 3;
    gsm.Referenced = 1;
    gsm.Acquired = 1;
    gsm.CommOK = 1;
    gsm.COMM_CycleCount = 123456789012;
    gsm.Send_CommError = 2;
    gsm.Recv_CommError = 7;
    const auto bytes = gsm.Encode();
    EXPECT_EQ(Hex(bytes.data(), bytes.size()), golden);

    T_GSM::Bytes fromGolden{};
    const auto b = FromHex(golden);
    std::copy(b.begin(), b.end(), fromGolden.begin());
    EXPECT_EQ(T_GSM::Decode(fromGolden), gsm);
}

TEST(OperationNames, CoverMinusTwoToTwenty)
{
    // The codes -3 and 21 lie just outside the named range and give an empty name.
    const std::pair<std::int32_t, std::string_view> cases[] = {
        {-3, ""},        {-2, "ERROR"},      {-1, "INIT"},       {0, "IDLE"}, {6, "TEST_GET"},
        {15, "IDENTIFY_P"}, {17, "TEST_PUTA"}, {20, "SRV_STATUS"}, {21, ""}};
    for (const auto& [code, name] : cases)
        EXPECT_EQ(GripperOpName(code), name) << code;
    for (const auto name : GripperOp_Names)
        EXPECT_LE(name.size(), 11u) << name;
}
