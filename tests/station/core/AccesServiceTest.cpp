/*
 * Checks the two kinds of service code, one tied to a technician's name and one to a calendar day,
 * and what entering them does to the station. Expected codes come from fixed hand-worked values
 * and from two small encoders kept separate from the code under test, so an error shared by both
 * sides would still show against the fixed ones. The first tests call the check functions directly
 * with the constants; the later ones go through the entry handler with a fixed date and look at
 * the user, the tabs, the messages and the files left on disk.
 */
#include "platform/settings/SettingsStore.h"
#include "station/core/AccesService.h"
#include "station/core/Onglets.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>

namespace acces_service_test {

namespace {

QString U(const char* text) { return QString::fromUtf8(text); }

// The installation's constants, as the installer writes them.
ConstantesService Installees()
{
    // Both tests that call this build a TestStation first, although they do not otherwise use it;
    // keep that order, since the constants are read here and not passed in.
    return ConstantesService::Lire();
}

// An encoder written apart from the check: the code a technician's card would carry for a
// name (already in capitals) and a separator.
QString CodePersonnel(const ConstantesService& c, const QString& nom, QChar separateur)
{
    // Codes follow Windows-1252: below 0x100 the Unicode value is taken as it is, Œ becomes 0x8C,
    // and anything else counts as "?".
    auto code = [](QChar ch) -> int {
        if (ch.unicode() < 0x100)
            return ch.unicode();
        return ch == QChar(0x0152) ? 0x8C : '?';
    };
    // Reduces a sum to one symbol of the 34-character alphabet. Remainders are counted from 1, so
    // remainder 0 is turned into 1 to keep the index from reaching -1; sums of 34 and 35 therefore
    // both give the first symbol.
    auto symbole = [&c](long long s) { return c.alphabet.at((s % 34 == 0 ? 1 : s % 34) - 1); };
    const int n = static_cast<int>(nom.size());
    QString lettres;
    for (int i = 1; i <= n; ++i) {
        // Positions count from 1. The last two letters are kept as well as the fixed positions,
        // and where they coincide the letter is taken once, so the number of symbols depends on
        // the name's length. Each kept letter is added to the key's character at the same
        // position, so a name must not be longer than the key.
        const bool garde = i == 1 || i == 2 || i == 3 || i == 5 || i == 7 || i == 8 || i == n - 1 || i == n;
        if (garde)
            lettres += symbole(static_cast<long long>(i) * (code(nom.at(i - 1)) + code(c.cle.at(i - 1))));
    }
    const QString w = nom + separateur + lettres;
    // The check symbol weights each character of name, separator and letters by its position.
    // MARTIN/V24NF sums to 5307, remainder 3, the third symbol "3". With "*" (42) for "/" (47) in
    // seventh place the sum drops by 35 to 5272, remainder 2, the second symbol "K".
    long long s = 0;
    for (int j = 1; j <= w.size(); ++j)
        s += static_cast<long long>(j) * code(w.at(j - 1));
    return lettres + symbole(s);
}

// The first digit m multiplies the day's value before K is added, so one day has several valid
// codes. For 15 December 2026 the value is 487 * 10 + 37 * 12 + 15 = 5329; m = 1 gives 18908 and m
// = 2 gives 24237, each written after its m. The number is padded to five digits.
QString CodeJour(const ConstantesService& c, const QDate& jour, int m)
{
    const int valeur = c.K + m * (c.A * (jour.year() - c.Y0) + c.B * jour.month() + jour.day());
    return QString::number(m) + QStringLiteral("%1").arg(valeur, 5, 10, QLatin1Char('0'));
}

} // namespace

TEST(AccesService, PersonalCodes)
{
    TestStation t;
    const ConstantesService c = Installees();
    ASSERT_TRUE(c.valide);
    struct Cas {
        QString saisie;
        bool accepte;
        const char* utilisateur;
    };
    auto code = [&c](const char* nom, char sep) { return CodePersonnel(c, U(nom), QLatin1Char(sep)); };
    // Symbols are computed over the whole name; only the returned user is cut to 10 characters.
    // ABC is refused even with its correctly computed symbols, while four letters are enough. The
    // 26-letter name borrows the code of its first 25 letters, because the encoder would read past
    // the end of the key.
    const Cas cas[] = {
        // Hand-worked with the installation's constants.
        {U("ABCD/TFCQK"), true, "ABCD"},
        {U("MARTIN/V24NF3"), true, "MARTIN"},
        {U("MARTIN*V24NFK"), true, "MARTIN"},
        {U("MARTIN*V24NF3"), false, ""}, // the separator is part of the check symbol
        {U("MARTIN/V24NFK"), false, ""},
        {U("DUPONT/X*FAXTHBP"), true, "DUPONT/X"}, // with both, "*" separates
        {U("JEAN;PIERRE:NNKJ62F7B"), true, "JEAN.PIERR"}, // ";" reads ".", ":" reads "/"; cut to 10
        {U("MARTINµV24NFK"), true, "MARTIN"},               // "µ" reads "*"
        {U("  martin  /  v24nf3 "), true, "MARTIN"},        // blanks and small letters
        {U("Hélène/A27TBV"), true, "HÉLÈNE"},               // É and È by their 1252 codes
        {U("straße*Y846BP"), true, "STRAßE"},               // ß stays one character
        // From the test encoder, every length the letters' rule distinguishes.
        {U("ABC/") + code("ABC", '/'), false, ""},
        {U("ABCDE/") + code("ABCDE", '/'), true, "ABCDE"},
        {U("ABCDEF*") + code("ABCDEF", '*'), true, "ABCDEF"},
        {U("ABCDEFG/") + code("ABCDEFG", '/'), true, "ABCDEFG"},
        {U("ABCDEFGHI/") + code("ABCDEFGHI", '/'), true, "ABCDEFGHI"},
        {U("ABCDEFGHIJK/") + code("ABCDEFGHIJK", '/'), true, "ABCDEFGHIJ"},
        {U("ABCDEFGHIJKLMNOPQRSTUVWXY/") + code("ABCDEFGHIJKLMNOPQRSTUVWXY", '/'), true, "ABCDEFGHIJ"},
        {U("ABCDEFGHIJKLMNOPQRSTUVWXYZ/") + code("ABCDEFGHIJKLMNOPQRSTUVWXY", '/'), false, ""}, // longer than the key
        {U("MARTIN V24NF3"), false, ""}, // no separator
        {U("MARTIN/"), false, ""},
        {QString(), false, ""},
    };
    // Checks the encoder itself: 4 letters keep all four, 6 keep positions 1, 2, 3, 5 and 6, and
    // from 10 letters on eight are kept, each time plus the check symbol.
    EXPECT_EQ(code("ABCD", '/').size(), 5);
    EXPECT_EQ(code("ABCDEF", '/').size(), 6);
    EXPECT_EQ(code("ABCDEFGH", '/').size(), 7);
    EXPECT_EQ(code("ABCDEFGHI", '/').size(), 8);
    EXPECT_EQ(code("ABCDEFGHIJKL", '/').size(), 9);
    for (const Cas& k : cas) {
        // Starts with a value so that a refusal is seen to empty the user and not merely leave it
        // alone.
        QString utilisateur = QStringLiteral("avant");
        EXPECT_EQ(ControleCodeUtilisateur(k.saisie, utilisateur, c), k.accepte) << k.saisie.toStdString();
        EXPECT_EQ(utilisateur, U(k.utilisateur)) << k.saisie.toStdString();
    }
}

TEST(AccesService, DailyCodes)
{
    TestStation t;
    const ConstantesService c = Installees();
    const QDate jour(2026, 12, 15);
    EXPECT_EQ(CodeJour(c, jour, 1), "118908"); // worked by hand
    struct Cas {
        QString texte;
        QDate aujourdhui;
        bool accepte;
    };
    // Arabic-Indic digits decode like the ASCII ones, but do not encode back to themselves.
    QString autresChiffres;
    for (QChar ch : CodeJour(c, jour, 1))
        autresChiffres += QChar(0x0660 + ch.digitValue());
    // The d = 0 row leaves 5314 after K, which is ten years and twelve months with no day over;
    // the r = 0 row leaves 4870, the years alone. The 31 February row is tried on 3 March, the day
    // that date would roll over to in 2026, so a check that normalised dates would wrongly accept
    // it.
    const Cas cas[] = {
        {U("118908"), jour, true},
        {CodeJour(c, jour, 2), jour, true},
        {CodeJour(c, jour, 9), jour, true},
        {CodeJour(c, jour, 1), jour.addDays(1), false},           // from midnight on
        {CodeJour(c, jour.addDays(-1), 1), jour, false},          // yesterday's
        {CodeJour(c, jour.addDays(1), 1), jour, false},           // tomorrow's
        {U("018908"), jour, false},                               // leading 0
        {U("18908"), jour, false},
        {U("1189080"), jour, false},
        {U("11890a"), jour, false},
        {U("218908"), jour, false},                               // 5329 + 13579 is odd: no even division
        {U("3") + QString::number(c.K + 3 * 5329 + 1), jour, false}, // uneven for 3
        {QString::number(1) + QString::number(c.K + c.A * 10 + c.B * 12), jour, false}, // d = 0
        {QString::number(1) + QString::number(c.K + c.A * 10), jour, false},              // r = 0
        {QString::number(1) + QString::number(c.K + c.A * 10 + c.B * 2 + 31), QDate(2026, 3, 3), false}, // 31 February
        {U("1") + QString::number(c.K), jour, false},             // v = 0
        {autresChiffres, jour, false},                            // decodes, encodes differently
    };
    for (const Cas& k : cas)
        EXPECT_EQ(ControleCodeJour(k.texte, k.aujourdhui, c), k.accepte) << k.texte.toStdString();
}

TEST(AccesService, MissingOrMalformedConstantsRefuseEveryCode)
{
    const ConstantesService bon = ConstantesService::Depuis(U("Rouge Gorge et Merle Noir"),
                                                           U("7K3QW9ZC5HT2XFM8RA4NJ6VPE1LBY0UDGS"), U("13579"),
                                                           U("487"), U("37"), U("2016"));
    // The unchanged set must be valid, otherwise the refusals below would prove nothing about the
    // one value each row alters.
    ASSERT_TRUE(bon.valide);
    struct Cas {
        const char* cle;
        const char* alphabet;
        const char* k;
        const char* a;
        const char* b;
        const char* y0;
    };
    // Each row spoils one constant: a key that is empty, one character short or holding a digit;
    // an alphabet one symbol short, with a foreign letter or with a repeat; then the numbers. An A
    // of 400 is below 37 * 12 + 31 = 475, so month and day could spill into the year's share. With
    // B at 31, day 31 of one month equals day 0 of the next.
    const Cas malformes[] = {
        {"", "7K3QW9ZC5HT2XFM8RA4NJ6VPE1LBY0UDGS", "13579", "487", "37", "2016"},
        {"Rouge Gorge et Merle Noi", "7K3QW9ZC5HT2XFM8RA4NJ6VPE1LBY0UDGS", "13579", "487", "37", "2016"},
        {"Rouge Gorge et Merle No1r", "7K3QW9ZC5HT2XFM8RA4NJ6VPE1LBY0UDGS", "13579", "487", "37", "2016"},
        {"Rouge Gorge et Merle Noir", "7K3QW9ZC5HT2XFM8RA4NJ6VPE1LBY0UDG", "13579", "487", "37", "2016"},
        {"Rouge Gorge et Merle Noir", "7K3QW9ZC5HT2XFM8RA4NJ6VPE1LBY0UDGI", "13579", "487", "37", "2016"},
        {"Rouge Gorge et Merle Noir", "7K3QW9ZC5HT2XFM8RA4NJ6VPE1LBY0UDG7", "13579", "487", "37", "2016"},
        {"Rouge Gorge et Merle Noir", "7K3QW9ZC5HT2XFM8RA4NJ6VPE1LBY0UDGS", "1357", "487", "37", "2016"},
        {"Rouge Gorge et Merle Noir", "7K3QW9ZC5HT2XFM8RA4NJ6VPE1LBY0UDGS", "13579", "400", "37", "2016"},
        {"Rouge Gorge et Merle Noir", "7K3QW9ZC5HT2XFM8RA4NJ6VPE1LBY0UDGS", "13579", "487", "31", "2016"},
        {"Rouge Gorge et Merle Noir", "7K3QW9ZC5HT2XFM8RA4NJ6VPE1LBY0UDGS", "13579", "487", "3a", "2016"},
        {"Rouge Gorge et Merle Noir", "7K3QW9ZC5HT2XFM8RA4NJ6VPE1LBY0UDGS", "13579", "487", "37", ""},
    };
    const QDate jour(2026, 12, 15);
    for (const Cas& m : malformes) {
        const ConstantesService c = ConstantesService::Depuis(U(m.cle), U(m.alphabet), U(m.k), U(m.a), U(m.b), U(m.y0));
        EXPECT_FALSE(c.valide) << m.cle << " " << m.alphabet << " " << m.k << m.a << m.b << m.y0;
        QString u;
        // Both codes are accepted in the tests above, so only the constants can be the cause of
        // the refusal.
        EXPECT_FALSE(ControleCodeUtilisateur(U("MARTIN/V24NF3"), u, c));
        EXPECT_FALSE(ControleCodeJour(U("118908"), jour, c));
    }

    // Without the settings, Enter refuses with one line that names no value.
    TestStation t;
    ASSERT_TRUE(platform::SettingsStore::DeleteSetting(QStringLiteral("VBulmix"), QStringLiteral("SAV"),
                                                       QStringLiteral("CodeJourA")));
    // Built after the setting is deleted, so the outcome does not depend on whether the constants
    // are read at construction or at entry.
    AccesService acces(*t.station);
    acces.Aujourdhui = [jour] { return jour; };
    t.op.zone.clear();
    EXPECT_FALSE(acces.Txt_PassWORD_Entree(U("118908")));
    EXPECT_TRUE(t.station->UtilisateurSav.isEmpty());
    EXPECT_EQ(t.op.zone.count(QStringLiteral("\r\n")), 1) << t.op.zone.toStdString();
    EXPECT_TRUE(t.op.zone.contains(QStringLiteral(" Code Utilisateur SAV incorrecte")));
    EXPECT_FALSE(t.op.zone.contains(QStringLiteral("118908")));
}

TEST(AccesService, EnterLogsInOrOutAndNeverWritesTheCode)
{
    TestStation t;
    Station& st = *t.station;
    const QDate jour(2026, 12, 15);
    AccesService acces(st);
    acces.Aujourdhui = [jour] { return jour; };
    // Stays on through all the entries and is switched off again before the files are scanned.
    st.Options().SetValue(QStringLiteral("Chk_MemoTraceFichier"), true);
    t.op.zone.clear();

    EXPECT_TRUE(acces.Txt_PassWORD_Entree(U("118908")));
    EXPECT_EQ(st.UtilisateurSav, "c.S.A.V.");
    EXPECT_TRUE(t.op.zone.endsWith(QStringLiteral(" Code Utilisateur SAV: c.S.A.V.\r\n")));
    for (int onglet = 2; onglet <= 5; ++onglet)
        EXPECT_TRUE(st.Onglets().Visible(QStringLiteral("SSTab1"), onglet));
    EXPECT_EQ(st.Onglets().Courant(QStringLiteral("SSTab1")), 2);

    // Set while a user is logged in, to show further down that a refused entry clears it again.
    st.Options().SetValue(QStringLiteral("Chk_ForceAffErreur"), true);
    EXPECT_TRUE(acces.Txt_PassWORD_Entree(U("martin/V24NF3")));
    EXPECT_EQ(st.UtilisateurSav, "MARTIN");

    t.op.zone.clear();
    // Differs from the accepted code in the check symbol alone. A wrong code does more than
    // refuse: it logs out the current user, hides tabs 2 to 5 and returns to tab 0.
    EXPECT_FALSE(acces.Txt_PassWORD_Entree(U("MARTIN/V24NF4")));
    EXPECT_TRUE(st.UtilisateurSav.isEmpty());
    EXPECT_TRUE(t.op.zone.endsWith(QStringLiteral(" Code Utilisateur SAV incorrecte\r\n")));
    EXPECT_FALSE(st.Options().Value(QStringLiteral("Chk_ForceAffErreur")));
    for (int onglet = 2; onglet <= 5; ++onglet)
        EXPECT_FALSE(st.Onglets().Visible(QStringLiteral("SSTab1"), onglet));
    EXPECT_EQ(st.Onglets().Courant(QStringLiteral("SSTab1")), 0);

    // Logs in again so that the empty entry has a session to end; it returns false like a wrong
    // code, but writes no message.
    EXPECT_TRUE(acces.Txt_PassWORD_Entree(U("118908")));
    t.op.zone.clear();
    EXPECT_FALSE(acces.Txt_PassWORD_Entree(QString())); // silently out
    EXPECT_TRUE(t.op.zone.isEmpty());
    EXPECT_TRUE(st.UtilisateurSav.isEmpty());
    EXPECT_FALSE(st.Onglets().Visible(QStringLiteral("SSTab1"), 2));

    // The typed codes are in no trace and no setting.
    st.Options().SetValue(QStringLiteral("Chk_MemoTraceFichier"), false);
    QDirIterator fichiers(t.env.root(), QDir::Files, QDirIterator::Subdirectories);
    while (fichiers.hasNext()) {
        QFile f(fichiers.next());
        // Database files and their side files, such as SQLite's journal, are left out of the scan.
        if (f.fileName().endsWith(QLatin1String(".db")) || f.fileName().contains(QLatin1String(".db-")))
            continue;
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray contenu = f.readAll();
        // Searches for the symbols without the name, so a match does not depend on the case in
        // which the name was typed or stored.
        for (const char* saisie : {"118908", "V24NF3", "V24NF4"})
            EXPECT_FALSE(contenu.contains(saisie)) << f.fileName().toStdString() << " holds " << saisie;
    }
}

} // namespace acces_service_test
