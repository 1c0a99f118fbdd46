/*
 * Turns a scanned or typed code into a product's CIP, with the price, batch, serial number and
 * expiry it carries, and checks a box's sizes and the age of its measurements. Decoding works on
 * the caller's record alone, without the database: the text is corrected, old results are reset,
 * the trimmed text becomes the default CIP, then the rules by length or the GS1 rule may replace
 * it. The two PRODUITS lookups do not report a database failure in their result but leave it in
 * DerniereErreur, which they do not clear on success.
 */
#include "station/core/CodesBarres.h"

#include "station/core/Station.h"
#include "station/core/TextHelpers.h"

#include <QDateTime>
#include <QStringList>

#include <cstdlib>

namespace {

bool allDigits(const QString& s)
{
    if (s.isEmpty())
        return false;
    for (const QChar c : s) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// Prefixes of French 13-digit medicine codes, in which the 7-digit CIP sits just before the check
// digit.
bool beginsCipPrefix(const QString& s)
{
    return s.startsWith(QLatin1String("3400")) || s.startsWith(QLatin1String("3401"));
}

// First digit of a price label: 2, 4, 5, 6, 7 or 9.
bool priceLabelDigit(const QString& s)
{
    return !s.isEmpty() && QStringLiteral("245679").contains(s.at(0));
}

// Six digits of a price, in hundredths.
float priceOf(const QString& digits)
{
    // "001250" is 12.50.
    return static_cast<float>(digits.toDouble() / 100.0);
}

} // namespace

QString CodesBarres::CorrigeChiffresClavier(const QString& text)
{
    // A character's place in this row is its digit, so the order matters: "&é(" becomes "125".
    // Characters outside the row pass unchanged.
    static const QString row = QStringLiteral("à&é\"'(-è_ç");
    QString out = text;
    for (QChar& c : out) {
        const qsizetype digit = row.indexOf(c);
        if (digit >= 0)
            c = QLatin1Char(static_cast<char>('0' + digit));
    }
    return out;
}

QString CodesBarres::DecodeCodeBarre(CodeBarreLu& rec)
{
    // 1. Correction and reset.
    rec.CodeLu = CorrigeChiffresClavier(rec.CodeLu);
    // A record used again must not keep the batch, price or expiry of the code before.
    rec.NumLot.clear();
    rec.NumSerie.clear();
    rec.EAN13.clear();
    rec.Prix = 0;
    rec.TypeCode.clear();
    rec.DatePeremption = DateSansPeremption();

    // 2. The trimmed text (inner blanks kept) is the CIP unless a rule finds better.
    rec.CodeLu = SansBlancs(rec.CodeLu);
    // Taken before the inner blanks go: "AB 12" stays the CIP as typed, while CodeLu becomes
    // "AB12" for the rules below.
    rec.Cip = rec.CodeLu;
    rec.CodeLu.remove(QLatin1Char(' '));
    const QString& code = rec.CodeLu;

    // 3. All-digit forms, by length.
    if (allDigits(code)) {
        // One leading digit, seven of CIP, six of price; the last two of the 16-digit form are not
        // read. "21234567001250" gives CIP 1234567 at 12.50.
        if ((code.size() == 14 || code.size() == 16) && priceLabelDigit(code)) {
            rec.Cip = code.mid(1, 7);
            rec.Prix = priceOf(code.mid(8, 6));
            rec.TypeCode = QStringLiteral("Vign7");
        } else if (code.size() == 22 && priceLabelDigit(code)) {
            rec.EAN13 = code.mid(1, 13);
            // Position 6 here is position 5 of the article number, as the label's leading digit
            // shifts it by one. The price follows at 14 and the last two digits are not read.
            rec.Cip = beginsCipPrefix(rec.EAN13) ? code.mid(6, 7) : rec.EAN13;
            rec.Prix = priceOf(code.mid(14, 6));
            rec.TypeCode = QStringLiteral("Vign-GS1-EAN13");
        } else if (code.size() == 13) {
            rec.EAN13 = code;
            rec.TypeCode = QStringLiteral("GS1-EAN13");
            // "3400934567890" gives CIP 3456789, without the check digit. With another prefix the
            // whole code stays the CIP.
            if (beginsCipPrefix(code))
                rec.Cip = code.mid(5, 7);
        }
    }

    // 4. GS1 element string: identifiers 01, 17, 10, 21 at the front, in any order.
    if (code.size() > 20 && code.startsWith(QLatin1String("01"))) {
        QString rest = code;
        rest.remove(QLatin1Char('(')).remove(QLatin1Char(')'));
        for (int round = 0; round < 10 && !rest.isEmpty(); ++round) {
            if (rest.startsWith(QLatin1String("01"))) {
                const QString gtin = rest.mid(2, 14);
                // Cutting past the end leaves an empty text, which ends the loop.
                rest = rest.mid(16);
                // A GTIN cut short by the end of the text is no code: what was read before stays.
                if (gtin.size() < 14)
                    continue;
                rec.Cip = gtin;
                // A leading 0 means the other 13 digits are an article number. Otherwise the 14
                // digits stay the CIP, with EAN13 and TypeCode empty.
                if (gtin.startsWith(QLatin1Char('0'))) {
                    rec.EAN13 = gtin.right(13);
                    rec.Cip = beginsCipPrefix(rec.EAN13) ? rec.EAN13.mid(5, 7) : rec.EAN13;
                    rec.TypeCode = QStringLiteral("GS1-128");
                }
            } else if (rest.startsWith(QLatin1String("17"))) {
                const QString yymmdd = rest.mid(2, 6);
                rest = rest.mid(8);
                // GS1 writes day 00 for "some day of the month": taken as day 01. A field that
                // is no date (month 13, day 32, letters) keeps the date there is.
                if (allDigits(yymmdd) && yymmdd.size() == 6) {
                    int day = yymmdd.mid(4, 2).toInt();
                    if (day == 0)
                        day = 1;
                    // The two-digit year is always placed in the 2000s: 99 is 2099.
                    const QDate d(2000 + yymmdd.left(2).toInt(), yymmdd.mid(2, 2).toInt(), day);
                    if (d.isValid())
                        rec.DatePeremption = d;
                }
            } else if (rest.startsWith(QLatin1String("10"))) {
                // A batch or serial number has no fixed length here: up to 20 characters of what
                // remains are taken and the decoding ends.
                rec.NumLot = rest.mid(2, 20);
                rest.clear();
            } else if (rest.startsWith(QLatin1String("21"))) {
                rec.NumSerie = rest.mid(2, 20);
                rest.clear();
            } else {
                break; // an unknown identifier: the remaining rounds would consume nothing
            }
        }
    }

    return rec.Cip;
}

bool CodesBarres::ControleDimensions(qint32 largeur, qint32 hauteur, qint32 longueur, QString& message)
{
    message.clear();
    if (largeur == 0 || hauteur == 0 || longueur == 0) {
        message = QStringLiteral("MANQUE DIMENSION(S)");
        return false;
    }
    // 64-bit sums: a size of INT_MAX must not overflow.
    const qint64 l = largeur, h = hauteur, L = longueur;
    // Length must be the largest size and height the smallest, with 1 mm of tolerance at each
    // step: for a length of 50, a width of 51 and a height of 52 pass, a width of 52 does not.
    if (l <= L + 1 && h <= l + 1 && L >= 20 && L <= 320)
        return true;
    message = QStringLiteral("DIMENSION(S) INCOHERENTE(S) (L<20 ou l>L ou H>l)");
    return false;
}

QString CodesBarres::CipDepuisCodeAppel2(const QString& code)
{
    QList<QSqlRecord> rows;
    // The rowid order makes the answer repeatable when several products share the second code.
    const platform::DbError e = station_.BaseDAO.rows(
        QStringLiteral("SELECT CIP, LIBELLE, CodeAppel2 FROM PRODUITS WHERE CodeAppel2 = ? ORDER BY rowid LIMIT 1"),
        {code}, rows);
    if (!e.ok()) {
        DerniereErreur = e;
        return {};
    }
    if (rows.isEmpty())
        return {};
    return SansBlancs(rows.first().value(0).toString());
}

bool CodesBarres::MesureBoiteAControler(QVariant& date, const QString& cip)
{
    if (!cip.isEmpty()) {
        QList<QSqlRecord> rows;
        const platform::DbError e = station_.BaseDAO.rows(
            QStringLiteral("SELECT DateControlMesureBoite FROM PRODUITS WHERE CIP = ? ORDER BY rowid LIMIT 1"), {cip},
            rows);
        // After an error or for an unknown CIP, the date the caller gave stays and decides. A Null
        // read from the row replaces it and makes the measurement due.
        if (!e.ok())
            DerniereErreur = e;
        else if (!rows.isEmpty())
            date = rows.first().value(0);
    }
    const QDate d = DateDeValeur(date);
    if (!d.isValid())
        return true;
    // The absolute value makes a date too far ahead count as due as well; 29 days either way is
    // not due.
    return std::llabs(d.daysTo(QDate::currentDate())) >= JoursControleMesure;
}

QDate CodesBarres::DateDeValeur(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return {};
    switch (value.metaType().id()) {
    case QMetaType::QDate:
        return value.toDate();
    case QMetaType::QDateTime:
        return value.toDateTime().date();
    default:
        break;
    }
    const QString text = value.toString().trimmed();
    if (text.isEmpty())
        return {};
    static const QStringList formats = {
        QStringLiteral("yyyy-MM-dd HH:mm:ss"), QStringLiteral("yyyy-MM-dd"),    QStringLiteral("yyyy-MM-ddTHH:mm:ss"),
        QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"), QStringLiteral("dd/MM/yyyy HH:mm:ss"), QStringLiteral("dd/MM/yyyy"),
    };
    // A format must match the whole text, so a trailing time needs its own entry. Slashed dates
    // read day first: "04/03/2025" is 4 March.
    for (const QString& f : formats) {
        const QDateTime dt = QDateTime::fromString(text, f);
        if (dt.isValid())
            return dt.date();
        const QDate d = QDate::fromString(text, f);
        if (d.isValid())
            return d;
    }
    return {};
}
