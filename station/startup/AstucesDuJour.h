#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The tips of the day: one tip per line of the tips file (empty lines are tips too), drawn at
// random and never the same twice in a row while the program runs, unless the file holds a
// single tip. The object lives as long as the program, so that the last tip shown is known
// across openings of the window; the window shows lblTipText.
class AstucesDuJour {
public:
    AstucesDuJour();

    // The random source, values in [0, 1); seeded from the clock unless a test sets its own.
    std::function<double()> Aleatoire;
    // Processes pending window events between two draws that gave the same tip.
    std::function<void()> TraiteEvenements;

    QStringList TipList;
    qint32 TipIndex = 0;
    qint32 PreviousTipIndex = 0;
    // What the window shows as the tip.
    QString lblTipText;

    // Fills TipList from the file and shows a random tip; false when the name is empty or the
    // file does not exist.
    bool LoadTips(const QString& fichier);
    // Shows tip TipIndex when there is any.
    void DisplayCurrentTip();
    // Draws a new TipIndex (another than the last one when there are two tips or more) and
    // shows it.
    void ShowRandomTip();

    // The window's opening: the start-up box ticked (which saves "1"), then the tips loaded,
    // or the text that tells how to make the missing file.
    void Ouverture(const QString& fichier);
    // The start-up box's click: ShowTipsAtStartup "1" when ticked, "0" when not.
    static void SauveAffichageAuDemarrage(bool coche);
};
