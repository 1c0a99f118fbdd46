#include "station/core/LectureNombres.h"

#include <QString>

namespace {

bool blanc(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

bool chiffre(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool separateur(QChar c, RegleNombre::Decimales d)
{
    using D = RegleNombre::Decimales;
    return (c == QLatin1Char('.') && d != D::Aucune) || (c == QLatin1Char(',') && d == D::PointOuVirgule);
}

} // namespace

std::optional<double> LitNombre(QStringView texte, const RegleNombre& regle)
{
    using B = RegleNombre::Blancs;
    // Cut first, so characters beyond the width cannot make the text invalid.
    const QStringView t = regle.largeur > 0 ? texte.left(regle.largeur) : texte;
    const qsizetype n = t.size();
    qsizetype i = 0;
    const auto sauteBlancs = [&] {
        while (i < n && blanc(t[i]))
            ++i;
    };
    if (regle.blancs != B::Refuses)
        sauteBlancs();

    // The number rewritten in the C locale's form: sign, digits, point, digits.
    QString forme;
    // One sign at most is taken, before the digits: in "--5" the second one ends the reading. A
    // plus is consumed without being copied.
    if (regle.signe && i < n && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-'))) {
        if (t[i] == QLatin1Char('-'))
            forme += QLatin1Char('-');
        ++i;
    }
    qsizetype chiffres = 0;
    bool virgule = false;
    // A second separator ends the number: "1.2.3" stops after 1.2. With Ignores, "1 234" gives
    // 1234.
    for (; i < n; ++i) {
        const QChar c = t[i];
        if (chiffre(c)) {
            forme += c;
            ++chiffres;
        } else if (!virgule && separateur(c, regle.decimales)) {
            forme += QLatin1Char('.');
            virgule = true;
        } else if (!(regle.blancs == B::Ignores && blanc(c))) {
            break;
        }
    }
    if (regle.blancs == B::Autour)
        sauteBlancs();
    // Tested before the digit count, so "abc" is no number even with sansChiffreZero, unless
    // suiteIgnoree is set.
    if (i < n && !regle.suiteIgnoree)
        return std::nullopt;
    if (chiffres == 0)
        return regle.sansChiffreZero ? std::optional<double>(0.0) : std::nullopt;
    // "5." and ".5" read as 5.0 and 0.5 whatever the conversion makes of a bare point.
    forme.replace(QLatin1String("-."), QLatin1String("-0."));
    if (forme.endsWith(QLatin1Char('.')))
        forme.append(QLatin1Char('0'));
    if (forme.startsWith(QLatin1Char('.')))
        forme.prepend(QLatin1Char('0'));
    bool ok = false;
    const double v = forme.toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}
