#pragma once

#include "station/ui/AttentesFenetre.h"

#include <QColor>
#include <QPoint>
#include <QWidget>

#include <memory>

class QCloseEvent;
class QPainter;
class Station;
class ReglageFinger;

// "Réglages IR fingers": the service technician's window for the two finger modules' light
// barriers. Its buttons and labels show the twelve barrier positions of ReglageFinger at their
// design places, Timer1 refreshes them every 500 ms while "MAj auto" is ticked, Text1 keeps the
// log of the exchanges, and the frame "Frame Barriere" edits one position's setpoints.
// Building it is its Load: translated, then (unless it was loaded only to be translated) a
// full read before it shows. Closing it stops the refresh; closed during an exchange it hides
// at once and goes when the exchange has ended.
class FrmReglageFinger : public QWidget {
    Q_OBJECT
public:
    explicit FrmReglageFinger(Station& station, QWidget* parent = nullptr);
    ~FrmReglageFinger() override;

    ReglageFinger& Reglage() { return *reglage_; }
    // Whether the Load ran only for the translation.
    [[nodiscard]] bool ChargeePourTraduction() const { return pourTraduction_; }

    // Design sizes are in twips, at 15 twips a pixel.
    static constexpr int Pixels(int twips) { return (twips + 7) / 15; }

    // The fixed drawing under the controls, on a painter in twips: the two fingers' outlines
    // and, for each barrier position, its emitter on the emitter finger and its receiver on the
    // receiver finger joined by the light path (out and back for a finger's own RS barriers).
    static void DessinFingers(QPainter& p);
    // The centres of a position's two symbols, in twips.
    static QPoint Emetteur(int position);
    static QPoint Recepteur(int position);
    static inline const QColor CouleurEmetteur{128, 0, 0};
    static inline const QColor CouleurRecepteur{0, 0, 128};

protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void Affiche();
    void Construit();

    Station& station_;
    std::unique_ptr<ReglageFinger> reglage_;
    bool pourTraduction_ = false;
    // The exchanges with the modules let events run: a close meanwhile waits for their end.
    AttentesFenetre attentes_{*this};
};
