/*
 * Checks MD5 digests, given as 32 upper-case hex digits, against known vectors and around the
 * block edges. Text passed to MD5Texte is digested as Windows-1252 bytes, which OctetsAnsi lets
 * the tests see directly, while MD5Octets digests a given count of bytes from an array. A refused
 * count gives an empty result, which cannot be confused with the digest of zero bytes.
 */
#include "station/core/Md5.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace md5_test {

namespace {

// As a std::string, a digest that differs is printed by gtest as readable text.
std::string md5(const QString& text) { return MD5Texte(text).toStdString(); }

} // namespace

TEST(Md5Test, Rfc1321VectorsInUpperCase)
{
    EXPECT_EQ(md5(""), "D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_EQ(md5("a"), "0CC175B9C0F1B6A831C399E269772661");
    EXPECT_EQ(md5("abc"), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(md5("message digest"), "F96B697D7CB7938D525A2F31AAF161D0");
    EXPECT_EQ(md5("abcdefghijklmnopqrstuvwxyz"), "C3FCD3D76192E4007DFB496CCA67E13B");
    EXPECT_EQ(md5("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"),
              "D174AB98D277D9F5A5611C2C9F419D9F");
    EXPECT_EQ(md5(QString("1234567890").repeated(8)), "57EDF4A22BE3C955AC49DA2E2107B67A");
}

TEST(Md5Test, TextsAroundTheFinalBlockBoundaries)
{
    // 55 bytes fit one final block with the length; 56 to 63 need a second one.
    const QString base = "The quick brown fox jumps over the lazy dog, 0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // The base text has 82 characters, all ASCII, so left(65) still really cuts it and n is also
    // the byte count.
    const struct {
        int n;
        const char* digest;
    } cases[] = {
        {55, "159B67FCF1931410A0F90C76F9C0411A"},
        {56, "FF420567817883E8DD0540F228E12873"},
        {63, "AF013D526D47C296626068C2B68106DC"},
        {64, "E41867CDBEC2D74B4C0E0245BC62230A"},
        {65, "E15FE19DCC1EA6C11003E860DD7FF13F"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(md5(base.left(c.n)), c.digest) << c.n;
}

TEST(Md5Test, AccentedLettersAreTheirCodePageBytes)
{
    // "é" is the single byte E9, not UTF-8 C3 A9.
    EXPECT_EQ(md5(QString::fromUtf8("é")), "3406877694691DDD1DFB0ACA54681407");
    EXPECT_NE(md5(QString::fromUtf8("é")), "66DDCD97CFDEABB2F6FB8A999B4BC76F");
    // Windows-1252 letters outside Latin-1: € is 0x80.
    EXPECT_EQ(OctetsAnsi(QString::fromUtf8("Aé€Œ")), QByteArray("A\xE9\x80\x8C"));
    EXPECT_EQ(md5(QString::fromUtf8("Aé€")), "8B0A1BEFCBB03A0B81B53B9E11CC85B0");
    // A character the code page lacks is written '?', as Windows does.
    EXPECT_EQ(OctetsAnsi(QString::fromUtf8("a☺b")), QByteArray("a?b"));
    // The emoji takes two UTF-16 units in a QString but must give one '?', not two.
    EXPECT_EQ(OctetsAnsi(QString::fromUtf8("x😀")), QByteArray("x?"));
}

TEST(Md5Test, BytesFromTheStartOfAnArray)
{
    const QByteArray bytes("abcdef");
    // The first 3 bytes are "abc", hence the digest of that text above; a count of 0 gives that of
    // the empty text.
    EXPECT_EQ(MD5Octets(bytes, 3).toStdString(), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(MD5Octets(bytes, 0).toStdString(), "D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{32}$").match(MD5Octets(bytes, 6)).hasMatch());
}

TEST(Md5Test, RefusesOversizeAndOutOfRangeCounts)
{
    const QByteArray bytes("abcdef");
    EXPECT_TRUE(MD5Octets(bytes, TailleMaxMD5).isEmpty());
    EXPECT_TRUE(MD5Octets(bytes, TailleMaxMD5 + 1).isEmpty());
    EXPECT_TRUE(MD5Octets(bytes, -1).isEmpty());
    // The array holds 6 bytes, so 7 is the first count past its end.
    EXPECT_TRUE(MD5Octets(bytes, 7).isEmpty());
}

} // namespace md5_test
