#pragma once

// The station's motion layer as one object: the XZ controller's commands, its homing and
// configuration, the carriage move and the gripper link. The program makes one over its
// Station; box handling and the windows above reach the carriage and the gripper through it.

#include "station/core/Station.h"
#include "station/motion/CommandesXZ.h"
#include "station/motion/ConfigurationXZ.h"
#include "station/motion/DeplacementsXZ.h"
#include "station/motion/HomingXZ.h"
#include "station/motion/LienGripper.h"
#include "station/motion/ProgrammeGripper.h"

class Robot {
public:
    explicit Robot(Station& station)
        : station(station), XZ(station), Homing(station, XZ), Config(station, XZ, Homing),
          Depl(station, XZ, Config, Homing), Gripper(station), Programme(station)
    {
        // Every request to stop the carriage, whatever layer sees it, sends the stop through
        // this robot's controller (Station::DemandeArret): once, on the link as it is, since
        // the request's handler must not wait for a link.
        station.EnregistreArretAxes(this, [this](bool& envoye) {
            const QString r = XZ.ArretImmediatAxe(QStringLiteral("*"), 1);
            envoye = XZ.ArretEnvoye();
            return r;
        });
    }
    ~Robot() { station.RetireArretAxes(this); }
    Robot(const Robot&) = delete;
    Robot& operator=(const Robot&) = delete;

    Station& station;
    CommandesXZ XZ;
    HomingXZ Homing;
    ConfigurationXZ Config;
    DeplacementsXZ Depl;
    LienGripper Gripper;
    ProgrammeGripper Programme;
};
