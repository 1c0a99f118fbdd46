/*
 * Decides whether the text entered in the password box opens the service tabs. Each attempt reads
 * the service constants from the settings store, tries the text as a personal code, then as a
 * daily code. The first check derives the code from the typed name and compares; the second
 * decodes the digits into a date and compares it with today. Both refuse everything when the
 * constants are invalid. The outcome lives in the station's UtilisateurSav, which the personal
 * check empties before anything else, so the daily check has to come after it.
 */
#include "station/core/AccesService.h"

#include "platform/settings/SettingsStore.h"
#include "station/core/Md5.h"
#include "station/core/Onglets.h"
#include "station/core/Station.h"
#include "station/core/TextHelpers.h"

namespace {

QString Reglage(const char* cle)
{
    return platform::SettingsStore::GetSetting(kApplicationReglages, QLatin1String(kSectionService), QLatin1String(cle));
}

// A whole number written with exactly `chiffres` ASCII digits; -1 otherwise.
qint32 Nombre(const QString& texte, int chiffres)
{
    // The exact length also refuses an empty setting, a sign or a blank, and keeps n far from
    // overflow: the callers ask for five digits at most.
    if (texte.size() != chiffres)
        return -1;
    qint32 n = 0;
    for (QChar ch : texte) {
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
            return -1;
        n = n * 10 + (ch.unicode() - '0');
    }
    return n;
}

// Capitals character by character: "ß" stays one character, as the code counts characters.
QString Capitales(const QString& texte)
{
    QString r = texte;
    for (QChar& ch : r)
        ch = ch.toUpper();
    return r;
}

// The symbol at 1-based position k of (i x (a + b)) mod 34, 0 read as 1.
QChar Symbole(const ConstantesService& c, long long s)
{
    // The remainder runs from 0 to 33, so k - 1 stays inside a 34-symbol alphabet; a set that is
    // not valid must not reach this point. Sums 68 and 69 both give the first symbol.
    long long k = s % ConstantesService::TailleAlphabet;
    if (k == 0)
        k = 1;
    return c.alphabet.at(static_cast<qsizetype>(k - 1));
}

} // namespace

ConstantesService ConstantesService::Depuis(const QString& cle, const QString& alphabet, const QString& k,
                                            const QString& a, const QString& b, const QString& y0)
{
    ConstantesService c;
    c.cle = cle;
    c.alphabet = alphabet;
    c.K = Nombre(k, 5);
    c.A = Nombre(a, 3);
    c.B = Nombre(b, 2);
    c.Y0 = Nombre(y0, 4);
    bool ok = cle.size() == LongueurCle && alphabet.size() == TailleAlphabet;
    for (QChar ch : cle)
        ok = ok && (ch == QLatin1Char(' ') || (ch.isLetter() && ch.unicode() < 0x100));
    for (qsizetype i = 0; ok && i < alphabet.size(); ++i) {
        const QChar ch = alphabet.at(i);
        const bool chiffre = ch >= QLatin1Char('0') && ch <= QLatin1Char('9');
        const bool lettre = ch >= QLatin1Char('A') && ch <= QLatin1Char('Z') && ch != QLatin1Char('I') &&
                            ch != QLatin1Char('O');
        // Searching from i + 1 refuses duplicates: 34 distinct symbols out of ten digits and 24
        // letters means each one is there exactly once.
        ok = (chiffre || lettre) && alphabet.indexOf(ch, i + 1) < 0;
    }
    // A value decodes into year, month and day without ambiguity only when B exceeds every
    // day and A every B x month + day.
    ok = ok && c.K >= 0 && c.Y0 > 0 && c.B > 31 && c.A > 12 * c.B + 31;
    c.valide = ok;
    return c;
}

ConstantesService ConstantesService::Lire()
{
    return Depuis(Reglage("CleCodeUtilisateur"), Reglage("AlphabetCode"), Reglage("CodeJourK"),
                  Reglage("CodeJourA"), Reglage("CodeJourB"), Reglage("CodeJourAnneeBase"));
}

QStringList EditeursBoites()
{
    QStringList noms;
    // Blank entries are dropped and the others trimmed: "x1 ; ;x2;" gives X1 and X2.
    for (const QString& nom : Reglage("EditeursBoites").split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (!nom.trimmed().isEmpty())
            noms << nom.trimmed().toUpper();
    return noms;
}

bool ControleCodeUtilisateur(const QString& saisie, QString& utilisateur, const ConstantesService& c)
{
    QString copie = saisie;
    // On a French keyboard each of these pairs shares a key, so the code reads the same whatever
    // the state of Shift.
    copie.replace(QLatin1Char(';'), QLatin1Char('.'));
    copie.replace(QLatin1Char(':'), QLatin1Char('/'));
    copie.replace(QChar(0x00B5), QLatin1Char('*'));
    utilisateur.clear();
    if (!c.valide)
        return false;
    if (!copie.contains(QLatin1Char('*')) && !copie.contains(QLatin1Char('/')))
        return false;
    // "*" wins when both are present: in "AB/CD*XYZ" the name is "AB/CD". The split is at the
    // first separator of the chosen kind.
    const QChar separateur = copie.contains(QLatin1Char('*')) ? QLatin1Char('*') : QLatin1Char('/');
    const qsizetype position = copie.indexOf(separateur);
    const QString nom = Capitales(SansBlancs(copie.left(position)));
    const QString code = Capitales(SansBlancs(copie.mid(position + 1)));
    const qsizetype n = nom.size();
    // Names have 4 to 25 characters; the key is read at the same positions as the name, so a
    // longer name would run past its end.
    if (n <= 3 || n > c.cle.size())
        return false;

    // The loop indexes these by character position, which needs one byte per character.
    const QByteArray octetsNom = OctetsAnsi(nom);
    const QByteArray octetsCle = OctetsAnsi(c.cle);
    QString lettres;
    for (qsizetype i = 1; i <= n; ++i) {
        // The unsigned casts keep accented letters, above 127, from counting as negative. "A" (65)
        // over a blank (32) at position 2 gives 2 x 97 = 194, remainder 24: the 24th symbol.
        const long long s = i * (static_cast<unsigned char>(octetsNom.at(i - 1)) +
                                 static_cast<unsigned char>(octetsCle.at(i - 1)));
        // One condition adds a position once even when the fixed places and the last two coincide:
        // 4 letters for a 4-character name, 8 from 10 characters on.
        if (i == 1 || i == 2 || i == 3 || i == 5 || i == 7 || i == 8 || i == n - 1 || i == n)
            lettres += Symbole(c, s);
    }
    // The closing symbol covers name, separator and letters, so it depends on which separator was
    // typed.
    const QByteArray controle = OctetsAnsi(nom + separateur + lettres);
    long long somme = 0;
    for (qsizetype j = 1; j <= controle.size(); ++j)
        somme += j * static_cast<unsigned char>(controle.at(j - 1));
    if (code != lettres + Symbole(c, somme))
        return false;
    utilisateur = nom.left(10);
    return true;
}

// The first digit m multiplies the value, the other five hold K + m x (A x years since Y0 + B x
// month + day). With K = 1000, A = 600, B = 40, Y0 = 2000, the text "207166" gives (7166 - 1000) /
// 2 = 3083, then year 5, remainder 83, month 2, day 3.
bool ControleCodeJour(const QString& texte, const QDate& aujourdhui, const ConstantesService& c)
{
    if (!c.valide || texte.size() != 6)
        return false;
    for (QChar ch : texte)
        if (!ch.isDigit())
            return false;
    const qint32 m = texte.at(0).digitValue();
    // m divides below, so zero must be refused first.
    if (m == 0)
        return false;
    qint32 n = 0;
    for (qsizetype i = 1; i < 6; ++i)
        n = n * 10 + texte.at(i).digitValue();
    if ((n - c.K) % m != 0)
        return false;
    const qint32 v = (n - c.K) / m;
    // A number below K can still divide exactly; its negative value stops here.
    if (v <= 0)
        return false;
    const qint32 y = v / c.A;
    const qint32 r = v % c.A;
    if (r <= 0)
        return false;
    const qint32 mo = r / c.B;
    const qint32 d = r % c.B;
    if (d <= 0)
        return false;
    // Month 0, a month above 12 or a day the month lacks passes the divisions; QDate refuses it.
    const QDate date(c.Y0 + y, mo, d);
    if (!date.isValid() || date != aujourdhui)
        return false;
    const qint32 encode = c.K + m * (c.A * (date.year() - c.Y0) + c.B * date.month() + date.day());
    // isDigit also accepts digits of other scripts; comparing with the text rebuilt in ASCII,
    // padded to five places, refuses them.
    return texte == QString::number(m) + QStringLiteral("%1").arg(encode, 5, 10, QLatin1Char('0'));
}

bool AccesService::Txt_PassWORD_Entree(const QString& saisie)
{
    Traces& messages = station_.Messages();
    const ConstantesService c = ConstantesService::Lire();
    // Writes straight into the station's user, so a refused attempt also ends an access granted
    // earlier.
    bool accepte = ControleCodeUtilisateur(saisie, station_.UtilisateurSav, c);
    if (!accepte && ControleCodeJour(saisie, Aujourdhui(), c)) {
        station_.UtilisateurSav = QLatin1String(UtilisateurCodeJour);
        accepte = true;
    }
    if (accepte) {
        messages.AfficheMessage(Traces::Horodatage(false) + QStringLiteral(" Code Utilisateur SAV: ") +
                                    station_.UtilisateurSav,
                                QString());
        AfficheOngletsService(station_, true);
        return true;
    }
    if (!saisie.isEmpty())
        messages.AfficheMessage(Traces::Horodatage(false) +
                                    (c.valide ? QStringLiteral(" Code Utilisateur SAV incorrecte")
                                              : QStringLiteral(" Code Utilisateur SAV incorrecte: les constantes "
                                                               "des codes SAV manquent dans les réglages")),
                                QString());
    AfficheOngletsService(station_, false);
    return false;
}
