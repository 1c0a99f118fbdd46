/*
 * Formats numbers and dates as text and reads number text back. The number writers share Locale(),
 * while LitNombre parses with a point whatever the locale and feeds the text form of
 * EntierArrondi.
 */
#include "station/core/FormatsEdition.h"

#include "station/core/CodesBarres.h"
#include "station/core/TextHelpers.h"

#include <QLocale>

#include <cmath>

namespace {

QLocale Locale()
{
    QLocale l;
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    return l;
}

} // namespace

QString TexteDecimal(double valeur, int decimales)
{
    const double echelle = std::pow(10.0, decimales);
    // nearbyint follows the current rounding mode, halves to even by default: 0.625 with 2 places
    // becomes 62.5, then 62, then 0.62.
    const double arrondi = std::nearbyint(valeur * echelle) / echelle;
    QString t = Locale().toString(arrondi, 'f', decimales);
    const QChar separateur = Locale().decimalPoint().front();
    // Without decimals the zeros are significant: stripping would turn "100" into "1".
    if (decimales > 0) {
        while (t.endsWith(QLatin1Char('0')))
            t.chop(1);
        if (t.endsWith(separateur))
            t.chop(1);
    }
    // A small negative such as -0.001 with 2 places can shrink to "-0" here.
    if (t == QLatin1String("-0"))
        t = QStringLiteral("0");
    return t;
}

QString TexteNombre(double valeur)
{
    return Locale().toString(valeur, 'g', 15);
}

bool LitNombre(const QString& texte, double& valeur)
{
    if (!EstNombre(texte))
        return false;
    QString t = texte.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    valeur = t.toDouble(&ok);
    return ok;
}

qint32 EntierArrondi(const QString& texte)
{
    double v = 0;
    if (!LitNombre(texte, v))
        return 0;
    return EntierArrondi(v);
}

qint32 EntierArrondi(double valeur)
{
    // NaN fails both range tests below and would reach the cast, which is undefined for it.
    if (std::isnan(valeur))
        return 0;
    const double r = std::nearbyint(valeur);
    if (r > 2147483647.0)
        return 2147483647;
    if (r < -2147483648.0)
        return -2147483647 - 1;
    return static_cast<qint32>(r);
}

QString TexteDate(const QVariant& valeur, const QString& format)
{
    const QDate d = CodesBarres::DateDeValeur(valeur);
    return d.isValid() ? d.toString(format) : QString();
}

QString DateGenerale(const QDateTime& moment)
{
    return QLocale().toString(moment.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           moment.time().toString(QStringLiteral("HH:mm:ss"));
}
