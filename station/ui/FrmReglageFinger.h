#pragma once

#include <QWidget>

#include <memory>

class QCloseEvent;
class Station;
class ReglageFinger;

// "Réglages IR fingers": the service technician's window for the two finger modules' light
// barriers. Its buttons and labels show the twelve barrier positions of ReglageFinger at their
// design places, Timer1 refreshes them every 500 ms while "MAj auto" is ticked, Text1 keeps the
// log of the exchanges, and the frame "Frame Barriere" edits one position's setpoints.
// Building it is its Load: translated, then (unless it was loaded only to be translated) a
// full read before it shows. Closing it stops the refresh; the close box waits for an exchange
// in progress.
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

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Affiche();
    void Construit();

    Station& station_;
    std::unique_ptr<ReglageFinger> reglage_;
    bool pourTraduction_ = false;
};
