#pragma once

#include <QString>

class LedsTampon;
class Station;

// The technician's LED tests of the loading zone, as the window's handlers: one chute, every
// chute, one LED per tray, the chutes holding boxes, all off, a cabinet's socket test; and the
// Bre2 cards on the same port (the search of the cards answering to the letters A to F, and a
// fixed version request and order to card A10).
//
// Every button refuses with one line while the cards' port waits for another exchange (the
// loading zone's own lighting then still works during the cycle); the socket test and the
// Bre2 buttons, whose loops clear or obey the cancel the cycle obeys, also refuse while the
// cycle or a gripper function runs.
class TestsLedsTampon {
public:
    TestsLedsTampon(Station& station, LedsTampon& leds) : station_(station), leds_(leds) {}

    // 0 one chute asked for, 1 every chute, 2 diagonal, 3 chutes with boxes, 4 all off,
    // 5 socket test of a cabinet's card.
    void Bt_All_Leds_Tampon_Click(int index);
    void Bt_RechCartesBre2_Click();
    void Bt_TestBre2_Click();

    // The search's bound: replies read for one letter at most.
    static constexpr int MaxReponsesParLettre = 60;

private:
    // Whether the button may act; with cycle, not while another long function runs.
    [[nodiscard]] bool Permis(const QString& fonction, bool cycle);
    void message(const QString& texte);
    void messageSuite(const QString& texte);

    Station& station_;
    LedsTampon& leds_;
};
