#pragma once

#include <QString>

class Station;

// The loading zone's LED cards on port 1 (frame type "2"), one card per loading-zone cabinet,
// the LEDs of each tray on one socket of its card: the only way of the station to them.
// With ChkSimulLedsChg ticked AllumeLedGoulotte sends nothing; the socket test and the
// version request always send. Every message line carries the tag "L".
class LedsTampon {
public:
    explicit LedsTampon(Station& station) : station_(station) {}

    // Lights the LEDs under a chute ("MRRCC"), normal or fast, after switching every LED off
    // when eteindreAutres is set (an empty chute then only switches them off). An absolute LED
    // above 0 replaces the tray type's table: that position, span 1. "Ok" or an "Err:A.." text;
    // a socket or position the line cannot carry is refused before anything is sent.
    QString AllumeLedGoulotte(const QString& goulotte, bool eteindreAutres, bool rapide, qint32 ledAbsolue);
    // Every LED off, then the chutes of the pending batch lit, each run of one chute once.
    void AllumeGoulottesAttente();
    // The socket test of a cabinet's card (its one-letter name as it goes on the line): every
    // LED off, then LED i on socket i, for i from 1 to 28, until the operator's cancel or a
    // card's error. The LEDs stay lit. "Ok", or an "Err:A.." text.
    QString TestLedsPrises(const QString& meuble);
    // Asks every LED card of the station for its version, one line each. The versions field
    // keeps the first card's error when one failed, else the last card's version, so that the
    // readiness check sees any silent card.
    void VersionCartesLeds();

    // The first LED and the span of a column of a tray type (upper case); 0 and 0 when the
    // type or the column has none.
    static void PositionLeds(const QString& typeEtagere, qint32 colonne, qint32& premiere, qint32& etendue);

    // The cards' port in the port table.
    static constexpr int kPort = 1;

private:
    void message(const QString& texte);
    Station& station_;
};
