/*
 * Writes and reads back the fixed-width items that list where a pending batch's boxes went.
 */
#include "station/core/AttenteTampon.h"

namespace {
constexpr int kLongueurLieu = 5;
constexpr int kLongueurElement = 9;
} // namespace

QString ElementGoulAttente(const QString& lieu, qint32 nbBoites)
{
    const QString nombre = QString::number(nbBoites);
    // "AB1" with 12 boxes gives "AB1  (2)-"; a longer place is cut to five characters.
    return lieu.left(kLongueurLieu).leftJustified(kLongueurLieu, QLatin1Char(' ')) + QLatin1Char('(') + nombre.right(1) +
           QStringLiteral(")-");
}

QStringList LieuxGoulAttente(const QString& liste)
{
    QStringList lieux;
    // An incomplete item at the end is ignored.
    for (qsizetype i = 0; i + kLongueurElement <= liste.size(); i += kLongueurElement)
        lieux << liste.mid(i, kLongueurLieu);
    return lieux;
}
