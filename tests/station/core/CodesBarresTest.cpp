#include "station/core/CodesBarres.h"
#include "station/core/Station.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <climits>

namespace codes_barres_test {

namespace {

struct Attendu {
    const char* lu;
    const char* cip;
    const char* typeCode;
    const char* ean13;
    float prix = 0;
    QDate peremption = CodesBarres::DateSansPeremption();
    const char* lot = "";
    const char* serie = "";
    const char* codeLu = nullptr; // CodeLu after decoding, when worth checking
};

} // namespace

TEST(CodesBarresTest, DecodesEveryKnownFormAsOneTable)
{
    const Attendu table[] = {
        // 13-digit article numbers: the CIP inside a 3400/3401 code, else the whole code.
        {"3400935975523", "3597552", "GS1-EAN13", "3400935975523"},
        {"3401560012345", "6001234", "GS1-EAN13", "3401560012345"},
        {"4006381333931", "4006381333931", "GS1-EAN13", "4006381333931"},
        // The unshifted digit row of a French keyboard.
        {"&é\"'(", "12345", "", ""},
        {"à&é\"'(-è_ç", "0123456789", "", ""},
        {"\"'àà935975523", "3597552", "GS1-EAN13", "3400935975523"},
        // Price labels: CIP7 and price (14 or 16 digits), article number and price (22).
        {"2359755200125099", "3597552", "Vign7", "", 12.50f},
        {"43597552001999", "3597552", "Vign7", "", 19.99f},
        {"2340093597552300199912", "3597552", "Vign-GS1-EAN13", "3400935975523", 19.99f},
        {"9400638133393100050000", "4006381333931", "Vign-GS1-EAN13", "4006381333931", 5.0f},
        {"1359755200125099", "1359755200125099", "", ""}, // first digit not a label's
        // GS1 element strings.
        {"01034009359755231724110010LOT4711", "3597552", "GS1-128", "3400935975523", 0, QDate(2024, 11, 1),
         "LOT4711"},
        {"010340093597552317261231", "3597552", "GS1-128", "3400935975523", 0, QDate(2026, 12, 31)},
        {"01034009359755232112345678901234567890123456", "3597552", "GS1-128", "3400935975523", 0,
         CodesBarres::DateSansPeremption(), "", "12345678901234567890"},
        // A batch followed by a serial number: the serial number stays inside the batch.
        {"010340093597552310ABC21XYZ", "3597552", "GS1-128", "3400935975523", 0, CodesBarres::DateSansPeremption(),
         "ABC21XYZ"},
        {"01040063813339311725063010L1", "4006381333931", "GS1-128", "4006381333931", 0, QDate(2025, 6, 30), "L1"},
        // A GTIN not beginning with 0 stays whole and sets no type.
        {"0113400935975523172411", "13400935975523", "", ""},
        // An unknown identifier ends the reading.
        {"010340093597552399XYZ17241130", "3597552", "GS1-128", "3400935975523"},
        // A date that is none (month 13, day 32) keeps the default; the reading goes on.
        {"01034009359755231724130010LOT", "3597552", "GS1-128", "3400935975523", 0,
         CodesBarres::DateSansPeremption(), "LOT"},
        {"01034009359755231724113210LOT", "3597552", "GS1-128", "3400935975523", 0,
         CodesBarres::DateSansPeremption(), "LOT"},
        {"0103400935975523172411", "3597552", "GS1-128", "3400935975523"}, // date cut short
        {"0103400935975523010XY", "3597552", "GS1-128", "3400935975523"}, // second GTIN cut short
        {"01034009359755231726123101", "3597552", "GS1-128", "3400935975523", 0, QDate(2026, 12, 31)},
        // Brackets: the opening one becomes 5, so the string is not read as GS1.
        {"(01)03400935975523(17)241100", "501)03400935975523517)241100", "", ""},
        // Unknown text: trimmed, inner blanks kept in the CIP, removed from CodeLu.
        {"  A01 ", "A01", "", "", 0, CodesBarres::DateSansPeremption(), "", "", "A01"},
        {" 35 97552 ", "35 97552", "", "", 0, CodesBarres::DateSansPeremption(), "", "", "3597552"},
        {"3597552", "3597552", "", ""},
        {"9999920", "9999920", "", ""},
        {"", "", "", ""},
    };

    for (const Attendu& a : table) {
        SCOPED_TRACE(a.lu);
        CodeBarreLu rec;
        rec.CodeLu = QString::fromUtf8(a.lu);
        // What a previous decoding left must not survive.
        rec.NumLot = "vieux";
        rec.NumSerie = "vieux";
        rec.EAN13 = "vieux";
        rec.TypeCode = "vieux";
        rec.Prix = 99;
        rec.DatePeremption = QDate(2001, 1, 1);
        const QString cip = CodesBarres::DecodeCodeBarre(rec);
        EXPECT_EQ(cip, QString::fromUtf8(a.cip));
        EXPECT_EQ(rec.Cip, cip);
        EXPECT_EQ(rec.TypeCode, QString::fromUtf8(a.typeCode));
        EXPECT_EQ(rec.EAN13, QString::fromUtf8(a.ean13));
        EXPECT_FLOAT_EQ(rec.Prix, a.prix);
        EXPECT_EQ(rec.DatePeremption, a.peremption);
        EXPECT_EQ(rec.NumLot, QString::fromUtf8(a.lot));
        EXPECT_EQ(rec.NumSerie, QString::fromUtf8(a.serie));
        if (a.codeLu) {
            EXPECT_EQ(rec.CodeLu, QString::fromUtf8(a.codeLu));
        }
        EXPECT_FALSE(rec.CodeLu.contains(' '));
    }
}

TEST(CodesBarresTest, KeyboardCorrectionIsExact)
{
    EXPECT_EQ(CodesBarres::CorrigeChiffresClavier("&é\"'("), "12345");
    // Capitals and other accents stay; so do wildcards.
    EXPECT_EQ(CodesBarres::CorrigeChiffresClavier("ÉÀÇê*%?"), "ÉÀÇê*%?");
    EXPECT_EQ(CodesBarres::CorrigeChiffresClavier("A-01_x"), "A6018x");
    EXPECT_EQ(CodesBarres::CorrigeChiffresClavier(""), "");
}

TEST(CodesBarresTest, DimensionBoundariesAndTexts)
{
    const QString manque = "MANQUE DIMENSION(S)";
    const QString incoherente = "DIMENSION(S) INCOHERENTE(S) (L<20 ou l>L ou H>l)";
    const struct {
        qint32 largeur, hauteur, longueur;
        bool ok;
        QString message;
    } cases[] = {
        {101, 102, 100, true, ""},       // width = length + 1, height = width + 1
        {102, 50, 100, false, incoherente},
        {100, 102, 150, false, incoherente}, // height = width + 2
        {100, 50, 320, true, ""},
        {100, 50, 321, false, incoherente},
        {20, 20, 20, true, ""},
        {10, 5, 19, false, incoherente},
        {0, 50, 100, false, manque},
        {50, 0, 100, false, manque},
        {50, 40, 0, false, manque},
        {INT_MAX, 1, INT_MAX, false, incoherente}, // no overflow in length + 1
        {1, INT_MAX, 100, false, incoherente},
    };
    for (const auto& c : cases) {
        QString message = "reste";
        EXPECT_EQ(CodesBarres::ControleDimensions(c.largeur, c.hauteur, c.longueur, message), c.ok)
            << c.largeur << " " << c.hauteur << " " << c.longueur;
        EXPECT_EQ(message, c.message);
    }
}

namespace {

class CodesBarresDbTest : public ::testing::Test {
protected:
    TestStation t;
    Station& s = *t.station;
    CodesBarres& codes = s.Codes();

    void produit(const QString& cip, const QVariant& dateControle, const QString& codeAppel2 = QString())
    {
        const platform::DbError e = s.BaseDAO.exec(
            "INSERT INTO PRODUITS (CIP, LIBELLE, CodeAppel2, DateControlMesureBoite) VALUES (?, 'X', ?, ?)",
            {cip, codeAppel2.isNull() ? QVariant() : QVariant(codeAppel2), dateControle});
        ASSERT_TRUE(e.ok()) << e.text.toStdString();
    }
    static QString ilYa(int jours) { return platform::SqlDateTime(QDateTime::currentDateTime().addDays(-jours)); }
};

} // namespace

TEST_F(CodesBarresDbTest, MeasurementDueFromTheStoredDate)
{
    produit("1111111", QVariant());
    produit("2222222", ilYa(29));
    produit("3333333", ilYa(30));
    produit("4444444", ilYa(-29));
    produit("5555555", ilYa(-30));
    produit("6666666", ilYa(0));

    QVariant date = QDate::currentDate();
    EXPECT_TRUE(codes.MesureBoiteAControler(date, "1111111")); // Null stored
    EXPECT_TRUE(date.isNull());

    date = QVariant();
    EXPECT_FALSE(codes.MesureBoiteAControler(date, "2222222"));
    EXPECT_TRUE(date.toString().startsWith(ilYa(29).left(10))) << date.toString().toStdString();
    EXPECT_TRUE(codes.MesureBoiteAControler(date, "3333333"));
    EXPECT_FALSE(codes.MesureBoiteAControler(date, "4444444"));
    EXPECT_TRUE(codes.MesureBoiteAControler(date, "5555555"));
    EXPECT_FALSE(codes.MesureBoiteAControler(date, "6666666"));

    // An unknown CIP leaves the caller's date; so does an empty one.
    date = QDateTime::currentDateTime().addDays(-3);
    EXPECT_FALSE(codes.MesureBoiteAControler(date, "9999999"));
    EXPECT_EQ(date.metaType().id(), QMetaType::QDateTime);
    date = QVariant();
    EXPECT_TRUE(codes.MesureBoiteAControler(date, ""));
    date = QString("pas une date");
    EXPECT_TRUE(codes.MesureBoiteAControler(date, ""));
    date = QString("01/01/2000");
    EXPECT_TRUE(codes.MesureBoiteAControler(date, ""));
    date = QDate::currentDate().addDays(-10).toString("dd/MM/yyyy");
    EXPECT_FALSE(codes.MesureBoiteAControler(date, ""));

    // The CIP is a bound value: a quote neither breaks the query nor finds anything.
    date = QDate::currentDate();
    EXPECT_FALSE(codes.MesureBoiteAControler(date, "1' OR '1'='1"));
    EXPECT_TRUE(codes.DerniereErreur.ok()) << codes.DerniereErreur.text.toStdString();
}

TEST_F(CodesBarresDbTest, CipOfASecondCode)
{
    produit(" 3597552 ", QVariant(), "APPEL1");
    produit("4006381333931", QVariant(), "O'NEIL");
    produit("1000000", QVariant(), "DOUBLE");
    produit("0999999", QVariant(), "DOUBLE");

    EXPECT_EQ(codes.CipDepuisCodeAppel2("APPEL1"), "3597552");
    EXPECT_EQ(codes.CipDepuisCodeAppel2("appel1"), "3597552"); // Jet compares without case
    EXPECT_EQ(codes.CipDepuisCodeAppel2("O'NEIL"), "4006381333931");
    EXPECT_EQ(codes.CipDepuisCodeAppel2("DOUBLE"), "1000000"); // the first row in table order
    EXPECT_EQ(codes.CipDepuisCodeAppel2("INCONNU"), "");
    EXPECT_EQ(codes.CipDepuisCodeAppel2("' OR 1=1 --"), "");
    EXPECT_TRUE(codes.DerniereErreur.ok()) << codes.DerniereErreur.text.toStdString();
}

TEST_F(CodesBarresDbTest, ReachedThroughTheStation)
{
    CodeBarreLu rec;
    rec.CodeLu = "3400935975523";
    EXPECT_EQ(s.Codes().DecodeCodeBarre(rec), "3597552");
}

} // namespace codes_barres_test
