#pragma once

#include <QObject>
#include <QString>

class ListeEjections;
class Station;

// The pending-ejection indicator: the main window's "Ejection" label, shown and blinking
// while an order line waits for this station, with a sound every 20 ticks. Timer1 calls
// Timer1_Timer once a second; the state comes from the order tables alone at every tick.
// A read that fails keeps the state and is traced when it starts failing, and a line says
// when it works again.
// Station::EjectionAfaire follows the label's visibility, for the sequences that give way to
// an ejection. The window shows this model and follows Changed.
class IndicateurEjection : public QObject {
    Q_OBJECT
public:
    IndicateurEjection(Station& station, ListeEjections& liste);

    // One tick.
    void Timer1_Timer();

    [[nodiscard]] bool Visible() const { return visible_; }
    [[nodiscard]] const QString& ToolTipText() const { return toolTip_; }
    // Yellow on even counts, green on odd ones (0xBBGGRR).
    [[nodiscard]] unsigned BackColor() const { return couleur_; }
    // 0 while nothing waits, else the ticks since the label showed, 1 to 20 and round again.
    [[nodiscard]] int CompteurTopsEjection() const { return compteur_; }

    static constexpr unsigned kJaune = 0x00FFFF;
    static constexpr unsigned kVert = 0x00FF00;
    static constexpr int kTopsEntreSons = 20;

signals:
    void Changed();

private:
    Station& station_;
    ListeEjections& liste_;
    bool visible_ = false;
    QString toolTip_;
    unsigned couleur_ = kVert;
    int compteur_ = 0;
    // The last tick could not read the order tables (its failure traced).
    bool lectureEnEchec_ = false;
};
