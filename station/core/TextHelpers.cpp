/*
 * Converts between texts and the values behind them: result codes, board characters, database
 * values and fixed-width columns. The functions keep no state between calls, and input they cannot
 * read gives a fallback such as an empty text, 0 or "xxxx". Both ColonneAGauche forms end in
 * FormateChamp, the database one passing through NzTexte first.
 */
#include "station/core/TextHelpers.h"

#include "platform/db/Database.h"

#include <QDateTime>
#include <QRegularExpression>

QString DecodeErreur(const QString& result, QString& detail)
{
    detail.clear();
    if (!result.startsWith(QLatin1String("Err:")))
        return {};
    // In "Err:D11-text" the code fills positions 4 to 6 and the dash is at 7, so the text starts
    // at 8.
    detail = result.mid(8).trimmed();
    return result.mid(4, 3);
}

QString CarVersBinaire(const QString& c)
{
    if (c.size() != 1)
        return QStringLiteral("xxxx");
    const ushort code = c.at(0).unicode();
    if (code < 48 || code > 63)
        return QStringLiteral("xxxx");
    // ':' is 58, or 0x3A, and gives "1010".
    return QString::number(code & 0x0F, 2).rightJustified(4, QLatin1Char('0'));
}

namespace {

int hexValue(QChar c)
{
    const ushort u = c.toUpper().unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

} // namespace

QString HexVersBinaire(const QString& hex, bool separated)
{
    QString out;
    for (qsizetype i = 0; i < hex.size(); ++i) {
        const int v = hexValue(hex.at(i));
        // A character that is no hexadecimal digit adds no bits but keeps its separator: "1G2"
        // separated gives "0001--0010".
        if (v >= 0)
            out += QString::number(v, 2).rightJustified(4, QLatin1Char('0'));
        if (separated && i + 1 < hex.size())
            out += QLatin1Char('-');
    }
    return out;
}

qint32 HexVersEntier(const QString& hex)
{
    if (hex.isEmpty() || hex.size() > 8)
        return 0;
    quint32 value = 0;
    for (const QChar c : hex) {
        const int v = hexValue(c);
        if (v < 0)
            return 0;
        // Accumulated unsigned so that an eighth digit can fill the top bit: "FFFFFFFF" comes back
        // as -1, "1F" as 31.
        value = (value << 4) | static_cast<quint32>(v);
    }
    return static_cast<qint32>(value);
}

QVariant NzVar(const QVariant& v)
{
    if (v.isNull() || !v.isValid())
        return QVariant(0);
    // Only string values are tested for blanks; the replacement is an integer 0, not the text "0".
    if (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty())
        return QVariant(0);
    return v;
}

QString SansBlancs(const QString& texte)
{
    qsizetype debut = 0;
    qsizetype fin = texte.size();
    while (debut < fin && texte.at(debut) == QLatin1Char(' '))
        ++debut;
    // On a text of blanks only, debut has already reached fin, so this loop does not run and the
    // result is empty.
    while (fin > debut && texte.at(fin - 1) == QLatin1Char(' '))
        --fin;
    return texte.mid(debut, fin - debut);
}

QString NzTexte(const QVariant& v)
{
    if (v.isNull() || !v.isValid())
        return {};
    return v.toString();
}

QString FormateChamp(const QString& text, int width, const QString& mode)
{
    if (width < 0 || mode.isEmpty())
        return {};
    const QChar first = mode.at(0).toUpper();
    // Padding first and cutting after covers both cases: "ABC" gives "ABC  " at width 5 and "AB"
    // at width 2.
    if (first == QLatin1Char('G'))
        return (text + QString(width, QLatin1Char(' '))).left(width);
    if (first == QLatin1Char('D')) {
        // Cut from the left when too long: "42" at width 5 gives "00042", "12345" at width 3 gives
        // "345".
        if (mode.size() > 1 && mode.at(1).toUpper() == QLatin1Char('N'))
            return (QString(20, QLatin1Char('0')) + text.trimmed()).right(width);
        return (QString(width, QLatin1Char(' ')) + text).right(width);
    }
    return {};
}

QString MaintenantBase()
{
    return platform::SqlDateTime(QDateTime::currentDateTime());
}

QString ColonneAGauche(const QString& texte, int largeur)
{
    return FormateChamp(texte, largeur, kChampAGauche);
}

QString ColonneAGauche(const QVariant& v, int largeur)
{
    return ColonneAGauche(NzTexte(v), largeur);
}

QString TexteErreurNumero(qint64 numero, const QString& texte)
{
    return QStringLiteral("erreur n° %1 %2").arg(TexteEntier(numero), texte);
}

bool EstNombre(const QString& t)
{
    // Compiled once, on the first call. "5.", ",5" and "1e3" match; an empty text, a lone point
    // and "1.234,5" do not.
    static const QRegularExpression nombre(
        QStringLiteral("^\\s*[+-]?(\\d+([.,]\\d*)?|[.,]\\d+)([eE][+-]?\\d+)?\\s*$"));
    return nombre.match(t).hasMatch();
}

QString TexteSigne(qint64 v)
{
    return (v >= 0 ? QStringLiteral(" ") : QString()) + QString::number(v);
}
