#pragma once

// The PLC panel of the main window: one PLC register read or written, the register block
// dumped (into a file on request), the firmware version, the inputs and outputs, and a
// register of a drive behind the PLC read or written. Every exchange goes through the XZ
// layer; every line goes to the message zone with an empty tag.
//
// What the technician types is checked before anything is sent: a register, drive or value
// that is not a number is refused with one line, and a value that does not fit a 16-bit
// register is refused by the layer (D27) without being cut. Writes refuse while a move, a
// gripper function or the automatic cycle runs.

#include <QString>

class Robot;
class Station;

class PanneauAutomate {
public:
    // The block the dump reads, in order.
    static constexpr int PremierRegistreDump = 5034;
    static constexpr int DernierRegistreDump = 5100;

    PanneauAutomate(Station& station, Robot& robot) : station_(station), robot_(robot) {}

    // Index 0 to 6 of the panel's buttons.
    void Bt_Fonction_OMRON_Click(int index);

    // The lines of a register value H (four hexadecimal digits).
    static QString LigneValeur(const QString& h);
    static QString LigneDump(int registre, const QString& h);
    // The decimal value on five digits, and the bit pattern in groups of four.
    static QString Decimal5(const QString& h);

    // The dump file of this moment: RepertoireBase + "Temp/Ulmix_TraceRegOmron <date> <hhmm>.txt".
    QString FichierDump() const;

private:
    void litRegistre();
    void dump();
    void ecritRegistre();
    void entreesSorties();
    void litVariateur();
    void ecritVariateur();
    // A register or value answer read as a whole number, an "H" or "h" at its end meaning
    // hexadecimal: false, with a line, when it is not one.
    bool nombre(const QString& texte, bool hexaPermis, qint64& valeur);
    void message(const QString& texte);

    Station& station_;
    Robot& robot_;
};
