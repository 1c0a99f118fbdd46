// PrjUlmix: the robot station program.
#include "station/core/Station.h"
#include "station/core/AccesService.h"
#include "station/core/ZoneMessages.h"
#include "station/boxes/OrdrePrise.h"
#include "station/boxes/OutilsGripper.h"
#include "station/cycle/CycleAutomatique.h"
#include "station/cycle/EvenementsExceptionnels.h"
#include "station/cycle/IndicateurEjection.h"
#include "station/cycle/ListeEjections.h"
#include "station/cycle/SuperviseurCycle.h"
#include "station/learning/ApprentissageGeometrie.h"
#include "station/boxes/ManipulationBoites.h"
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
#include "station/loading/TestsLedsTampon.h"
#include "station/loading/PanneauxTampon.h"
#include "station/loading/ValidationTampon.h"
#include "station/motion/Robot.h"
#include "station/reports/Editions.h"
#include "station/tools/OutilsDeplacement.h"
#include "station/tools/OutilsLasers.h"
#include "station/tools/PanneauAutomate.h"
#include "station/startup/Demarrage.h"
#include "station/startup/ServicesDemarrage.h"
#include "station/stock/PlacesAutomate.h"
#include "station/ui/FenetreDemarrageUlmix.h"
#include "station/startup/AstucesDuJour.h"
#include "station/reports/BoutonsEditions.h"
#include "station/stock/Inventaire.h"
#include "station/ui/FrmUlmix.h"
#include "station/ui/WindowOperator.h"
#include "station/ui/ZoneChargementUlmix.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("PrjUlmix"));
    QApplication::setApplicationVersion(ProgramVersionText());

    WindowOperator op;
    Station station(op, platform::realClock());
    FrmUlmix window(station);
    op.Attach(&window, window.Fstatus());
    // The list window does nothing else on loading, so whether it was loaded only to be
    // translated changes nothing for it.
    op.ChargementListe = [&station](QWidget* w) { (void)station.Traduction().TraduitAuChargement(w); };

    Robot robot(station);
    FenetreDemarrageUlmix fenetreDemarrage(window);
    Demarrage demarrage(station, robot, fenetreDemarrage);
    BrancheServicesDemarrage(demarrage, station, robot);
    window.AttacheRobot(robot);
    // The laser board: the move layer's measuring modes and box handling's chute counts reach
    // it through the station's hooks, start-up and shutdown switch its lasers off.
    CarteLasers lasers(station);
    InventaireLaser inventaireLaser(station, robot, lasers);
    BrancheLasers(station, lasers, inventaireLaser);
    demarrage.Hooks.CommandeLaser = [&lasers](qint32 laser, const QString& ordre) {
        (void)lasers.CommandeLaser(laser, ordre);
    };
    window.AttacheInventaireLaser(inventaireLaser);
    ControlePresence controlePresence(station, robot, lasers);
    window.AttacheControlePresence(controlePresence);
    // The hooks of the layers above box handling are wired here as those layers come.
    ListeEjections ejections(station);
    IndicateurEjection indicateurEjection(station, ejections);
    window.AttacheEjections(ejections, indicateurEjection);
    demarrage.Hooks.ChargeListeSorties = [&ejections] { ejections.ChargeListeSorties(); };
    demarrage.Hooks.PurgeDemandesEjection = [&ejections](qint32 jours) { ejections.PurgeDemandesEjection(jours); };
    // The automatic cycle: started at the end of start-up (which never acknowledges the
    // emergency key), stopped by the sibling's order, and a shutdown while it runs waits for
    // its end.
    CycleAuto cycle(station, robot, lasers, ejections);
    cycle.AfficheNomFenetre = [&demarrage](const QString& etat) { demarrage.AfficheNomFenetrePrincipale(etat); };
    SuperviseurCycle superviseur(station, robot, cycle);
    window.AttacheCycle(superviseur, cycle);
    superviseur.Quitter = [&demarrage] { demarrage.Dechargement(); };
    demarrage.Hooks.DemarreCycleComplet = [&superviseur] { superviseur.DemarreCycleAuDemarrage(); };
    demarrage.Hooks.ReporteFin = [&superviseur] { return superviseur.ReporteFin(); };
    demarrage.Hooks.ReinitEtat = [&station] {
        station.TempsDernierReassort = 0;
        station.TempsDerniereReorganisation = 0;
    };
    station.Freres().ActionArretCycleAuto = [&superviseur] { superviseur.Bt_ArretCycleAuto_Click(); };
    OrdrePrise ordrePrise(station);
    demarrage.Hooks.GenereOrdrePourGET = [&ordrePrise](const QString& zone) { ordrePrise.GenereOrdrePourGET(zone); };
    // The operator's queue of exceptional events for the cycle, lost when the program ends.
    DetectionTroncon detection(station, robot, lasers);
    ReconnaissanceGoulottes reconnaissance(station, robot, lasers, detection);
    EvenementsExceptionnels evenements(station, robot);
    evenements.ReconnaissanceGoulottesPlateau = [&reconnaissance](const QString& plateau, bool supprimerAvant,
                                                                  bool eteindreLaser) {
        return reconnaissance.ReconnaissanceGoulottesPlateau(plateau, supprimerAvant, eteindreLaser);
    };
    evenements.ControlePresenceBoites = [&controlePresence](const QString& filtre, bool effaceListe, bool simulation) {
        return controlePresence.ControlePresenceBoites(filtre, effaceListe, simulation);
    };
    window.AttacheEvenementsExceptionnels(evenements);
    BrancheFileEvenements(cycle, evenements);
    // The technician's learning of the store's geometry and the tools around it.
    GeometrieMeubles geometrie(station, robot, lasers, detection);
    ApprentissageGeometrie apprentissage(station, lasers, ApprentissageGeometrie::EtapesDe(geometrie, reconnaissance));
    OutilsGeometrie outilsGeometrie(robot);
    window.AttacheApprentissage(apprentissage, outilsGeometrie);
    PanneauxTampon panneauxTampon(station);
    window.AttachePanneauxTampon(panneauxTampon);
    // The product card behind the card button; the reports, start-up's counts and
    // information report.
    window.AttacheEditions(panneauxTampon);
    Editions editions(station);
    demarrage.Hooks.CompteRefUlmixSeul = [&editions, &station](qint32& boites) {
        const qint32 references = editions.CompteRefUlmixSeul(boites);
        if (editions.DerniereErreur.failed())
            station.Messages().TraceErreurBase(QStringLiteral("CompteRefUlmixSeul"), editions.DerniereErreur);
        return references;
    };
    demarrage.Hooks.EditionInfos = [&editions](bool affiche) { editions.EditionInfos(affiche); };
    // The loading zone: its LED cards on port 1, the contents list (refreshed by box handling),
    // the delivery notes and the validation the intake calls; its part in the start and stop.
    LedsTampon ledsTampon(station);
    ContenuTampon contenuTampon(station, panneauxTampon, ledsTampon);
    BonsLivraison bonsLivraison(station, panneauxTampon);
    ValidationTampon validationTampon(station, panneauxTampon, ledsTampon, contenuTampon, bonsLivraison);
    BrancheContenuTampon(station, contenuTampon);
    window.AttacheZoneChargement(panneauxTampon, contenuTampon, bonsLivraison);
    BrancheZoneChargement(demarrage, ledsTampon, contenuTampon, bonsLivraison);
    // The intake: every scanner line, Enter in the code box and each keypad key.
    IntroductionTampon introductionTampon(station, panneauxTampon, ledsTampon, contenuTampon, bonsLivraison,
                                          validationTampon);
    window.AttacheIntroductionTampon(introductionTampon, panneauxTampon, bonsLivraison);
    station.Ports().Ajout1ProdEnAttenteTampon = [&introductionTampon](const QString& ligne) {
        (void)introductionTampon.Ajout1ProdEnAttenteTampon(ligne);
    };
    PlacesAutomate placesAutomate(station);
    window.AttachePlacesAutomate(placesAutomate);
    // The technician's motion tools: manual moves, jog keys, homing, special positions,
    // endurance series and the PLC panel.
    ManipulationBoites manipulationOutils(robot);
    PanneauDeplacements panneauDeplacements;
    OutilsDeplacement outilsDeplacement(station, robot, manipulationOutils, lasers, panneauDeplacements);
    PanneauAutomate panneauAutomate(station, robot);
    window.AttacheOutilsDeplacement(outilsDeplacement, panneauDeplacements, panneauAutomate);
    demarrage.Hooks.AfficheMsgTampon = [&panneauxTampon](const QString& texte, quint32 couleur) {
        panneauxTampon.AfficheMsgTampon(texte, couleur);
    };
    demarrage.Hooks.AfficheClavierTampon = [&panneauxTampon](bool clavier) {
        panneauxTampon.AfficheClavierTampon(clavier);
    };
    // The service login in the password box, the message area's buttons and error list.
    AccesService accesService(station);
    ZoneMessages zoneMessages(station);
    window.AttacheZoneMessages(accesService, zoneMessages);
    // The "Gripper" tab's tools.
    OutilsGripper outilsGripper(robot);
    window.AttacheOutilsGripper(outilsGripper);
    // The laser frame's tests and calibration, and the shelf scan test.
    OutilsLasers outilsLasers(station, robot, lasers, geometrie);
    window.AttacheOutilsLasers(outilsLasers);
    // The LED tests of the loading zone and the Bre2 cards; the zone's own lighting button
    // runs the test of the chutes holding boxes.
    TestsLedsTampon testsLeds(station, ledsTampon);
    window.AttacheTestsLeds(testsLeds);
    contenuTampon.Bt_All_Leds_Tampon_Click = [&testsLeds](int index) { testsLeds.Bt_All_Leds_Tampon_Click(index); };
    // The report, window and program buttons.
    Inventaire inventaire(station);
    BoutonsEditions boutonsEditions(station, editions, inventaire);
    window.AttacheBoutonsEditions(boutonsEditions);
    // The tips of the day, kept for the program's run (the last tip shown is never the next).
    AstucesDuJour astuces;
    window.AttacheAstuces(astuces, [&demarrage] { return demarrage.FichierAstuces; });
    if (!BrancheDemarrage(window, demarrage, QApplication::arguments().mid(1).join(QLatin1Char(' '))))
        return 0;
    window.show();
    return app.exec();
}
