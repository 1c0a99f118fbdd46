#include "station/core/Md5.h"

#include <QCryptographicHash>

namespace {

// Windows-1252 in 0x80-0x9F; 0 where the code page leaves a byte undefined (Windows then
// maps the C1 control of the same value to that byte).
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

char ansiByte(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<char>(c);
    for (int i = 0; i < 32; ++i) {
        if (kCp1252High[i] == c || (kCp1252High[i] == 0 && c == 0x80 + i))
            return static_cast<char>(0x80 + i);
    }
    return '?';
}

} // namespace

QByteArray OctetsAnsi(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    // A surrogate pair is one character of the text, and one '?' in the code page.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        out.append(ansiByte(c.unicode()));
    }
    return out;
}

QString MD5Texte(const QString& text)
{
    if (text.size() >= TailleMaxMD5)
        return {};
    const QByteArray bytes = OctetsAnsi(text);
    return MD5Octets(bytes, bytes.size());
}

QString MD5Octets(const QByteArray& bytes, qint64 length)
{
    if (length < 0 || length >= TailleMaxMD5 || length > bytes.size())
        return {};
    const QByteArray digest = QCryptographicHash::hash(QByteArrayView(bytes.constData(), length),
                                                       QCryptographicHash::Md5);
    return QString::fromLatin1(digest.toHex().toUpper());
}
