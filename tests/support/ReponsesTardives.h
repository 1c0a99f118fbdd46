#pragma once

// Where a device's late answer falls on the line, for the devices behind the port layer's
// command exchange (a time-out, 400 ms, then one retry): the faults that make one command's
// attempt answer late, as a simulator scripts them per kind of command, its delays on the
// station's clock (DeviceSimulator::fixeHorloge). Header only, for programs that link
// peers_devices.

#include "peers/devices/DeviceSimulator.h"

#include <QList>

struct DefautCommande {
    peers::Reponse reponse;
    int nombre = -1;
    int apres = 0;
};

struct CasReponseTardive {
    const char* nom;
    QList<DefautCommande> defauts; // on the commands of the kind, in their order
    bool reessaiRepondu;           // the retry has an answer of its own, at once
};

// The cases for an exchange of time-out timeOutMs, each late answer 200 to 450 ms after its
// attempt gave up: in the pause before the retry, just after the retry went out (before its
// own time), inside the exchange of the command after the retry.
inline QList<CasReponseTardive> CasReponsesTardives(int timeOutMs)
{
    using peers::Reponse;
    return {
        {"first attempt's answer in the pause before the retry", {{{"", Reponse::Tardive, timeOutMs + 200}, 1, 0}}, true},
        {"first attempt's answer just after the retry went out",
         {{{"", Reponse::Tardive, timeOutMs + 450}, 1, 0}, {{"", Reponse::Muette}, 1, 1}}, false},
        {"retry's answer inside the next command's exchange",
         {{{"", Reponse::Muette}, 1, 0}, {{"", Reponse::Tardive, timeOutMs + 200}, 1, 1}}, false},
    };
}
