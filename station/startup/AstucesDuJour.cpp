/*
 * Loads a text file of tips, one per line, and picks one at random for display. Opening the window
 * saves the start-up choice as ticked, reads the file, draws an index and copies that tip to
 * lblTipText, or puts a help text there when no file is found. TipList, TipIndex and
 * PreviousTipIndex carry the state between calls.
 */
#include "station/startup/AstucesDuJour.h"

#include "platform/settings/SettingsStore.h"
#include "station/core/TextHelpers.h"
#include "station/startup/Demarrage.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTextStream>

#include <cmath>
#include <memory>

AstucesDuJour::AstucesDuJour()
{
    // Shared ownership lets copies of the function advance one generator instead of each repeating
    // the same sequence.
    auto generateur = std::make_shared<QRandomGenerator>(QRandomGenerator::securelySeeded());
    Aleatoire = [generateur] { return generateur->generateDouble(); };
}

bool AstucesDuJour::LoadTips(const QString& fichier)
{
    // Nothing of an earlier reading stays: an empty or unreadable file shows an empty area, and
    // after a missing one "next" has no tip to show.
    TipList.clear();
    lblTipText.clear();
    if (fichier.isEmpty() || !QFile::exists(fichier))
        return false;
    QFile f(fichier);
    // A file that exists but cannot be opened still returns true, so the missing-file text is not
    // shown.
    if (f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream in(&f);
        while (!in.atEnd())
            TipList << in.readLine();
    }
    ShowRandomTip();
    return true;
}

void AstucesDuJour::DisplayCurrentTip()
{
    if (!TipList.isEmpty() && TipIndex >= 1 && TipIndex <= TipList.size())
        lblTipText = TipList[TipIndex - 1];
}

void AstucesDuJour::ShowRandomTip()
{
    const auto n = static_cast<double>(TipList.size());
    // Gives 1 to n: with 4 tips, a draw of 0.5 gives 3. An empty list gives 1, which
    // DisplayCurrentTip ignores.
    const auto tirage = [this, n] { return static_cast<qint32>(std::floor(Aleatoire() * n + 1)); };
    TipIndex = tirage();
    // With a single tip a redraw could never differ, hence the size test.
    while (TipList.size() >= 2 && TipIndex == PreviousTipIndex) {
        if (TraiteEvenements)
            TraiteEvenements();
        TipIndex = tirage();
    }
    PreviousTipIndex = TipIndex;
    DisplayCurrentTip();
}

void AstucesDuJour::Ouverture(const QString& fichier)
{
    SauveAffichageAuDemarrage(true);
    if (!LoadTips(fichier))
        lblTipText = QStringLiteral("Le fichier ") + fichier + QStringLiteral(" n'a pas été trouvé? ") +
                     QStringLiteral("\r\n\r\n") + QStringLiteral("Créez un fichier texte nommé ") + fichier +
                     QStringLiteral(" en utilisant le Bloc-notes avec une astuce par ligne.");
}

void AstucesDuJour::SauveAffichageAuDemarrage(bool coche)
{
    (void)platform::SettingsStore::SaveSetting(kApplicationReglages, QStringLiteral("PARAMETRES"),
                                               QStringLiteral("ShowTipsAtStartup"),
                                               coche ? QStringLiteral("1") : QStringLiteral("0"));
}
