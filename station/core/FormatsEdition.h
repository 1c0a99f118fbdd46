#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

// How the card and the reports write numbers and dates.

// A number rounded to `decimales` places, halves to the even neighbour, in its plain form:
// no trailing zeros, the default locale's decimal separator, no group separator
// (0.625 with 2 places gives "0,62" in French, 12.0 gives "12").
QString TexteDecimal(double valeur, int decimales);
// A number as it was typed, in that plain form with every decimal it has ("45,5", "46").
QString TexteNombre(double valeur);
// A whole number of a number text (point or comma), halves to the even neighbour; 0 for a
// text that is no number.
qint32 EntierArrondi(const QString& texte);
// A number rounded to the nearest whole number, halves to the even neighbour, held within the
// 32-bit range (0 for a value that is no number): a far coordinate keeps its side.
qint32 EntierArrondi(double valeur);
// The value of a number text (point or comma); false for a text that is no number.
bool LitNombre(const QString& texte, double& valeur);
// A stored date (text, QDate or QDateTime) in the given form ("dd/MM/yy", "MM/yy"); empty
// for Null or a value that is no date.
QString TexteDate(const QVariant& valeur, const QString& format);
// The date in the default locale's short form and the time "HH:mm:ss" (the general format).
QString DateGenerale(const QDateTime& moment);
