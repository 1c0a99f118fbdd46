#pragma once

// A station of this PC as the program starts it (the start's steps without a window), over the
// settings store as it finds it: the station and the base it names as the installer left them.

#include "platform/clock/Clock.h"
#include "station/core/Station.h"
#include "station/motion/Robot.h"
#include "station/startup/Demarrage.h"
#include "tests/support/PrefixeMailbox.h"
#include "tests/support/ScriptedOperator.h"
#include "tests/support/TestEnvironment.h"

class FenetreMuette : public FenetreDemarrage {
public:
    void Titre(const QString&) override {}
    void EditeurParametres() override {}
    void TimerActif(bool) override {}
    void FinInitialisation() override {}
    void AfficheAstuces() override {}
    void UtilisateurEnClair(const QString&) override {}
};

struct PosteDemarre {
    explicit PosteDemarre(const TestEnvironment& env) : station(op, clock, env.baseFolder()) {}
    PrefixeMailbox prefixe{"pd"};
    ScriptedOperator op;
    platform::VirtualClock clock;
    Station station;
    Robot robot{station};
    FenetreMuette fenetre;
    Demarrage demarrage{station, robot, fenetre};
};
