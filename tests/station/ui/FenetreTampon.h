#pragma once

// The main window over a station with its loading zone's models, the LEDs simulated: what
// the window's loading-zone and intake tests share. Each test attaches the models it needs.

#include "station/ui/FrmUlmix.h"
#include "tests/support/ModelesTampon.h"
#include "tests/support/TestEnvironment.h"

#include <QWidget>

// The station comes first: the window and the models are built over it.
struct StationFenetre {
    TestStation t;
    Station& s = *t.station;
    FrmUlmix w{s};
};

struct FenetreTampon : StationFenetre, ModelesTampon {
    FenetreTampon() : ModelesTampon(s) { s.Options().SetValue("ChkSimulLedsChg", true); }

    template <class T = QWidget>
    T* Ctl(const char* nom) const
    {
        return w.findChild<T*>(QString::fromLatin1(nom));
    }
};
