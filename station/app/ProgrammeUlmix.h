#pragma once

// The station program's objects, built and wired as PrjUlmix runs them: the station, the robot,
// the start and its hooks, the layers above them and the main window with everything it
// shows. The program's main and the tests that run the whole station build this one
// composition; each then attaches its operator, runs BrancheDemarrage and shows the window.

#include "platform/clock/Clock.h"
#include "station/boxes/ManipulationBoites.h"
#include "station/boxes/OrdrePrise.h"
#include "station/boxes/OutilsGripper.h"
#include "station/core/AccesService.h"
#include "station/core/OperatorInterface.h"
#include "station/core/Station.h"
#include "station/core/ZoneMessages.h"
#include "station/cycle/CycleAutomatique.h"
#include "station/cycle/EvenementsExceptionnels.h"
#include "station/cycle/IndicateurEjection.h"
#include "station/cycle/ListeEjections.h"
#include "station/cycle/SuperviseurCycle.h"
#include "station/learning/ApprentissageGeometrie.h"
#include "station/learning/CarteLasers.h"
#include "station/learning/ControlePresence.h"
#include "station/learning/DetectionTroncon.h"
#include "station/learning/GeometrieMeubles.h"
#include "station/learning/InventaireLaser.h"
#include "station/learning/OutilsGeometrie.h"
#include "station/learning/ReconnaissanceGoulottes.h"
#include "station/loading/BonsLivraison.h"
#include "station/loading/ContenuTampon.h"
#include "station/loading/IntroductionTampon.h"
#include "station/loading/LedsTampon.h"
#include "station/loading/PanneauxTampon.h"
#include "station/loading/TestsLedsTampon.h"
#include "station/loading/ValidationTampon.h"
#include "station/motion/Robot.h"
#include "station/reports/BoutonsEditions.h"
#include "station/reports/Editions.h"
#include "station/startup/AstucesDuJour.h"
#include "station/startup/Demarrage.h"
#include "station/stock/Inventaire.h"
#include "station/stock/PlacesAutomate.h"
#include "station/tools/OutilsDeplacement.h"
#include "station/tools/OutilsLasers.h"
#include "station/tools/PanneauAutomate.h"
#include "station/ui/FenetreDemarrageUlmix.h"
#include "station/ui/FrmUlmix.h"

// The objects live as long as this one and are built in the order of their members (each
// takes those above it); the constructor then wires them. Nothing is started: the program's
// load step runs in BrancheDemarrage, its initialisation when the window is first shown.
class ProgrammeUlmix {
public:
    ProgrammeUlmix(OperatorInterface& op, platform::Clock& clock);
    ProgrammeUlmix(const ProgrammeUlmix&) = delete;
    ProgrammeUlmix& operator=(const ProgrammeUlmix&) = delete;

    Station station;
    FrmUlmix window;
    Robot robot;
    FenetreDemarrageUlmix fenetreDemarrage;
    Demarrage demarrage;
    CarteLasers lasers;
    InventaireLaser inventaireLaser;
    ControlePresence controlePresence;
    ListeEjections ejections;
    IndicateurEjection indicateurEjection;
    CycleAuto cycle;
    SuperviseurCycle superviseur;
    OrdrePrise ordrePrise;
    DetectionTroncon detection;
    ReconnaissanceGoulottes reconnaissance;
    EvenementsExceptionnels evenements;
    GeometrieMeubles geometrie;
    ApprentissageGeometrie apprentissage;
    OutilsGeometrie outilsGeometrie;
    PanneauxTampon panneauxTampon;
    Editions editions;
    LedsTampon ledsTampon;
    ContenuTampon contenuTampon;
    BonsLivraison bonsLivraison;
    ValidationTampon validationTampon;
    IntroductionTampon introductionTampon;
    PlacesAutomate placesAutomate;
    ManipulationBoites manipulationOutils;
    PanneauDeplacements panneauDeplacements;
    OutilsDeplacement outilsDeplacement;
    PanneauAutomate panneauAutomate;
    AccesService accesService;
    ZoneMessages zoneMessages;
    OutilsGripper outilsGripper;
    OutilsLasers outilsLasers;
    TestsLedsTampon testsLeds;
    Inventaire inventaire;
    BoutonsEditions boutonsEditions;
    AstucesDuJour astuces;
};
