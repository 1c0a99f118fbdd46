/*
 * Checks the small text and number functions of the station, mostly through tables of input and
 * expected result, and then the playing of sounds. The helpers are plain functions without a
 * station; the sound tests need one, because their complaints go to the operator's message zone.
 */
#include "station/core/FormatsEdition.h"
#include "station/core/Sounds.h"
#include "station/core/Station.h"
#include "station/core/TextHelpers.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <limits>

namespace text_helpers_test {

// The code is the three characters after "Err:", and the detail starts after one more character,
// normally the dash. The cut goes by position only: "Err: Time Out" gives " Ti", drops the m and
// leaves "e Out".
TEST(TextHelpers, DecodeErreur)
{
    struct Case {
        const char* result;
        const char* code;
        const char* detail;
    };
    const Case cases[] = {
        {"Err:D11-T.O. sur demande de version (cde 'V')", "D11", "T.O. sur demande de version (cde 'V')"},
        {"Ok", "", ""},
        {"Avt:E20-Pas de boite à l'emplacement spécifié", "", ""},
        {"Err: Time Out", " Ti", "e Out"},
        {"Err:", "", ""},
    };
    for (const Case& c : cases) {
        // A stale text shows that the detail is emptied too when there is no error to decode.
        QString detail = "stale";
        EXPECT_EQ(DecodeErreur(QString::fromUtf8(c.result), detail), QString(c.code)) << c.result;
        EXPECT_EQ(detail, QString::fromUtf8(c.detail)) << c.result;
    }
}

// Point and comma both serve as decimal sign, and blanks around the number are allowed. An
// exponent needs digits before it, so "1e3" passes and "e3" does not.
TEST(TextHelpers, EstNombre)
{
    const std::pair<const char*, bool> cases[] = {
        {"10", true},   {" 10 ", true}, {"-3", true},  {"+2.5", true}, {"1,5", true}, {".5", true},
        {"1e3", true},  {"", false},    {" ", false},  {"abc", false}, {"10j", false}, {"1.2.3", false},
        {"-", false},   {"e3", false},
    };
    for (const auto& [text, nombre] : cases)
        EXPECT_EQ(EstNombre(text), nombre) << text;
}

TEST(TextHelpers, BinaryAndHexadecimal)
{
    // Digits past 9 are the characters that follow '9' in ASCII, so ':' is 10 and '>' is 14; the
    // letter A is not a digit here.
    EXPECT_EQ(CarVersBinaire("7"), "0111");
    EXPECT_EQ(CarVersBinaire(">"), "1110");
    EXPECT_EQ(CarVersBinaire(":"), "1010");
    EXPECT_EQ(CarVersBinaire("A"), "xxxx");
    EXPECT_EQ(CarVersBinaire(""), "xxxx");
    EXPECT_EQ(CarVersBinaire("12"), "xxxx");

    EXPECT_EQ(HexVersBinaire("1F", false), "00011111");
    EXPECT_EQ(HexVersBinaire("1f", true), "0001-1111");
    // The unknown G leaves its group empty, which is why two separators meet.
    EXPECT_EQ(HexVersBinaire("1G2", true), "0001--0010");

    // Eight digits fill 32 bits, so FFFFFFFF reads as -1. A ninth digit, a prefix or a blank makes
    // the whole text worth 0.
    const std::pair<const char*, qint32> hex[] = {
        {"ff", 255}, {"0x10", 0}, {"", 0}, {"1A2b", 0x1A2B}, {"7FFFFFFF", 0x7FFFFFFF},
        {"FFFFFFFF", -1}, {"123456789", 0}, {" 1", 0},
    };
    for (const auto& [text, value] : hex)
        EXPECT_EQ(HexVersEntier(text), value) << text;
}

TEST(TextHelpers, NullsAndFixedWidthFields)
{
    // Null and blank text become the number 0, but the text "0" stays text.
    EXPECT_EQ(NzVar(QVariant()), QVariant(0));
    EXPECT_EQ(NzVar(QVariant(QString("   "))), QVariant(0));
    EXPECT_EQ(NzVar(QVariant(QString("0"))), QVariant(QString("0")));
    EXPECT_EQ(NzVar(QVariant(12)), QVariant(12));
    EXPECT_EQ(NzTexte(QVariant()), "");
    EXPECT_EQ(NzTexte(QVariant(42)), "42");

    struct Case {
        const char* text;
        int width;
        const char* mode;
        const char* result;
    };
    // G fills on the right and keeps the beginning of a text that is too long; D fills on the left
    // and keeps its end, so "ABCDEFG" gives "EFG". DN trims and fills with zeros. Small letters
    // work as well; an unknown mode or a width below 1 gives an empty field.
    const Case cases[] = {
        {"AB", 5, "G", "AB   "},   {"AB", 5, "D", "   AB"},  {"AB", 5, "DN", "000AB"},
        {" 7 ", 3, "dn", "007"},   {"ABCDEFG", 3, "G", "ABC"}, {"ABCDEFG", 3, "D", "EFG"},
        {"AB", 5, "Gauche", "AB   "}, {"AB", 5, "X", ""},     {"AB", -1, "G", ""},
        {"AB", 0, "G", ""},        {"AB", 5, "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormateChamp(c.text, c.width, c.mode), QString(c.result))
            << c.text << " " << c.width << " " << c.mode;
}

TEST(TextHelpers, NumbersAsTextAndRounding)
{
    const std::pair<qint64, const char*> deux[] = {{0, "00"}, {7, "07"}, {12, "12"}, {123, "123"}, {-5, "-5"}};
    for (const auto& [n, texte] : deux)
        EXPECT_EQ(DeuxChiffres(n), texte) << n;

    // The outside text is taken as it is, a "%1" in it included.
    EXPECT_EQ(TexteErreurNumero(3078, "disque %1 plein"), QString::fromUtf8("erreur n° 3078 disque %1 plein"));

    EXPECT_EQ(ColonneAGauche(QVariant(), 3), "   ");
    EXPECT_EQ(ColonneAGauche(QVariant(QString("ABCDE")), 3), "ABC");

    // Halves to even; only EntierArrondi saturates instead of leaving the 32-bit range.
    EXPECT_EQ(ArrondiEntier(2.5), 2);
    EXPECT_EQ(ArrondiEntier(-3.5), -4);
    // The tie goes to the even 5000000000, a value beyond 32 bits that ArrondiLong must keep.
    EXPECT_EQ(ArrondiLong(5e9 + 0.5), 5000000000LL);
    EXPECT_EQ(EntierArrondi(1e12), std::numeric_limits<qint32>::max());
    EXPECT_EQ(EntierArrondi(-1e12), std::numeric_limits<qint32>::min());
    EXPECT_EQ(EntierArrondi(6.5), 6);
}

TEST(Sounds, ExtensionRuleAndMissingFile)
{
    EXPECT_EQ(CheminSon("/snd/fr", "bonjour"), "/snd/fr/bonjour.wav");
    EXPECT_EQ(CheminSon("/snd/fr", "alarme.WAV"), "/snd/fr/alarme.WAV");
    EXPECT_EQ(CheminSon("/snd/v1.2", "bip"), "/snd/v1.2/bip"); // a point anywhere: nothing added
    EXPECT_EQ(CheminSon("c:\\brelith\\son", "bip"), "c:/brelith/son/bip.wav");

    TestStation t;
    t.station->RepertoireSons = t.env.path("sons");
    // A missing file still returns true: it is reported in the zone and does not count as a
    // failure.
    EXPECT_TRUE(JoueFichierSon(*t.station, "absent"));
    EXPECT_EQ(t.op.zone, "  il manque le fichier son: " + t.env.path("sons") + "/absent.wav\r\n");

    // An existing file plays; without a sound device (the tests load no sound driver) the
    // first sound of the program says so, once, and the next ones nothing.
    QDir().mkpath(t.env.path("sons"));
    QFile f(t.env.path("sons/bonjour.wav"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Four bytes will do, since the file has to exist and not to be heard.
    f.write("RIFF");
    f.close();
    t.op.zone.clear();
    EXPECT_TRUE(JoueSon(*t.station, Son::bonjour));
    EXPECT_TRUE(JoueSon(*t.station, Son::bonjour));
    EXPECT_TRUE(JoueSon(*t.station, Son::bonjour));
    // Accepts both kinds of machine: silent where a device is found, otherwise one line, and not
    // three, for the three calls.
    EXPECT_TRUE(t.op.zone.isEmpty() ||
                (t.op.zone.startsWith("   pas de périphérique son, les sons ne seront pas joués : ") &&
                 t.op.zone.count("\r\n") == 1))
        << t.op.zone.toStdString();
}

} // namespace text_helpers_test
