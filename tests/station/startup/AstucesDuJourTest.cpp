#include "station/startup/AstucesDuJour.h"

#include "platform/settings/SettingsStore.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <memory>

namespace astuces_du_jour_test {

using platform::SettingsStore;

namespace {

QString Fichier(const TestStation& t, const QByteArray& contenu)
{
    const QString nom = t.station->RepertoireBase + QStringLiteral("TrucsEtAstucesUlmix.txt");
    QFile f(nom);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(contenu);
    return nom;
}

// A random source that gives the values of a list in turn, the last one repeated.
std::function<double()> Suite(QList<double> valeurs)
{
    auto i = std::make_shared<qsizetype>(0);
    return [valeurs, i] {
        const double v = valeurs[std::min(*i, valeurs.size() - 1)];
        ++*i;
        return v;
    };
}

} // namespace

// The draw is Int(r × n + 1); the same tip as the last one is drawn again while there are two
// tips or more; an empty line is a tip.
TEST(AstucesDuJour, DrawsAndRedraws)
{
    TestStation t;
    struct Cas {
        const char* nom;
        QByteArray contenu;
        QList<double> tirages;
        QStringList montrees; // after the opening, then after each "next"
    };
    const Cas cas[] = {
        {"one tip", "seule\n", {0.0, 0.9, 0.5}, {"seule", "seule", "seule"}},
        {"two alternate", "un\ndeux\n", {0.2, 0.3, 0.7, 0.9, 0.1}, {"un", "deux", "un"}},
        {"r pinned", "a\nb\nc\nd\n", {0.74999, 0.75, 0.0}, {"c", "d", "a"}},
        {"empty line", "a\n\nc\n", {0.5}, {""}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        AstucesDuJour a;
        a.Aleatoire = Suite(c.tirages);
        int evenements = 0;
        a.TraiteEvenements = [&evenements] { ++evenements; };
        ASSERT_TRUE(a.LoadTips(Fichier(t, c.contenu)));
        QStringList montrees{a.lblTipText};
        while (montrees.size() < c.montrees.size()) {
            a.ShowRandomTip();
            montrees << a.lblTipText;
        }
        EXPECT_EQ(montrees, c.montrees);
        if (QByteArray(c.nom) == "one tip") {
            EXPECT_EQ(evenements, 0); // a single tip is never drawn again
        }
    }
}

// A second opening never starts with the tip the last one showed.
TEST(AstucesDuJour, ReopeningNeverRepeatsTheLastTip)
{
    TestStation t;
    const QString nom = Fichier(t, "un\ndeux\ntrois\n");
    AstucesDuJour a;
    a.Aleatoire = Suite({0.4, 0.4, 0.4, 0.9});
    a.Ouverture(nom);
    EXPECT_EQ(a.lblTipText, "deux");
    a.Ouverture(nom);
    EXPECT_EQ(a.lblTipText, "trois");
}

// The opening ticks the box, which saves "1"; unticking saves "0"; a missing file gives the
// text with its path twice.
TEST(AstucesDuJour, OpeningSettingAndMissingFile)
{
    TestStation t;
    ASSERT_TRUE(SettingsStore::SaveSetting("VBulmix", "PARAMETRES", "ShowTipsAtStartup", "0"));
    AstucesDuJour a;
    const QString nom = t.station->RepertoireBase + QStringLiteral("TrucsEtAstucesUlmix.txt");
    QFile::remove(nom);
    a.Ouverture(nom);
    EXPECT_EQ(SettingsStore::GetSetting("VBulmix", "PARAMETRES", "ShowTipsAtStartup"), "1");
    EXPECT_EQ(a.lblTipText, "Le fichier " + nom + " n'a pas été trouvé? \r\n\r\nCréez un fichier texte nommé " + nom +
                                " en utilisant le Bloc-notes avec une astuce par ligne.");
    EXPECT_FALSE(a.LoadTips(QString()));
    AstucesDuJour::SauveAffichageAuDemarrage(false);
    EXPECT_EQ(SettingsStore::GetSetting("VBulmix", "PARAMETRES", "ShowTipsAtStartup"), "0");
}

// An opening never shows what an earlier one read: an emptied or unreadable file (a folder of
// that name) gives an empty area, a missing one the not-found text, which "next" leaves.
TEST(AstucesDuJour, AnOpeningShowsOnlyWhatItsOwnFileHolds)
{
    TestStation t;
    const QString nom = Fichier(t, "un\ndeux\n");
    AstucesDuJour a;
    a.Aleatoire = [i = 0]() mutable { return i++ % 2 == 0 ? 0.0 : 0.9; };
    a.Ouverture(nom);
    ASSERT_EQ(a.lblTipText, "un");

    Fichier(t, "");
    a.Ouverture(nom);
    EXPECT_EQ(a.lblTipText, "");
    a.ShowRandomTip();
    EXPECT_EQ(a.lblTipText, "");

    Fichier(t, "un\ndeux\n");
    a.Ouverture(nom);
    ASSERT_FALSE(a.lblTipText.isEmpty());
    ASSERT_TRUE(QFile::remove(nom));
    a.Ouverture(nom);
    EXPECT_TRUE(a.lblTipText.startsWith("Le fichier ")) << a.lblTipText.toStdString();
    a.ShowRandomTip();
    EXPECT_TRUE(a.lblTipText.startsWith("Le fichier ")) << a.lblTipText.toStdString();

    Fichier(t, "un\ndeux\n");
    a.Ouverture(nom);
    ASSERT_FALSE(a.lblTipText.isEmpty());
    ASSERT_TRUE(QFile::remove(nom));
    ASSERT_TRUE(QDir().mkpath(nom));
    a.Ouverture(nom);
    EXPECT_EQ(a.lblTipText, "");
}

} // namespace astuces_du_jour_test
