#include "station/app/ProgrammeUlmix.h"

#include "station/startup/ServicesDemarrage.h"
#include "station/ui/ZoneChargementUlmix.h"

ProgrammeUlmix::ProgrammeUlmix(OperatorInterface& op, platform::Clock& clock)
    : station(op, clock), window(station), robot(station), fenetreDemarrage(window),
      demarrage(station, robot, fenetreDemarrage), lasers(station), inventaireLaser(station, robot, lasers),
      controlePresence(station, robot, lasers), ejections(station), indicateurEjection(station, ejections),
      cycle(station, robot, lasers, ejections), superviseur(station, robot, cycle), ordrePrise(station),
      detection(station, robot, lasers), reconnaissance(station, robot, lasers, detection), evenements(station, robot),
      geometrie(station, robot, lasers, detection),
      apprentissage(station, lasers, ApprentissageGeometrie::EtapesDe(geometrie, reconnaissance)),
      outilsGeometrie(robot), panneauxTampon(station), editions(station), ledsTampon(station),
      contenuTampon(station, panneauxTampon, ledsTampon), bonsLivraison(station, panneauxTampon),
      validationTampon(station, panneauxTampon, ledsTampon, contenuTampon, bonsLivraison),
      introductionTampon(station, panneauxTampon, ledsTampon, contenuTampon, bonsLivraison, validationTampon),
      placesAutomate(station), manipulationOutils(robot),
      outilsDeplacement(station, robot, manipulationOutils, lasers, panneauDeplacements),
      panneauAutomate(station, robot), accesService(station), zoneMessages(station), outilsGripper(robot),
      outilsLasers(station, robot, lasers, geometrie), testsLeds(station, ledsTampon), inventaire(station),
      boutonsEditions(station, editions, inventaire)
{
    BrancheServicesDemarrage(demarrage, station, robot);
    window.AttacheRobot(robot);
    // The laser board: the move layer's measuring modes and box handling's chute counts reach
    // it through the station's hooks, start-up and shutdown switch its lasers off.
    BrancheLasers(station, lasers, inventaireLaser);
    demarrage.Hooks.CommandeLaser = [this](qint32 laser, const QString& ordre) {
        (void)lasers.CommandeLaser(laser, ordre);
    };
    window.AttacheInventaireLaser(inventaireLaser);
    window.AttacheControlePresence(controlePresence);
    // The hooks of the layers above box handling are wired here as those layers come.
    window.AttacheEjections(ejections, indicateurEjection);
    demarrage.Hooks.ChargeListeSorties = [this] { ejections.ChargeListeSorties(); };
    demarrage.Hooks.PurgeDemandesEjection = [this](qint32 jours) { ejections.PurgeDemandesEjection(jours); };
    // The automatic cycle: started at the end of start-up (which never acknowledges the
    // emergency key), stopped by the sibling's order, and a shutdown while it runs waits for
    // its end.
    cycle.AfficheNomFenetre = [this](const QString& etat) { demarrage.AfficheNomFenetrePrincipale(etat); };
    window.AttacheCycle(superviseur, cycle);
    superviseur.Quitter = [this] { demarrage.Dechargement(); };
    demarrage.Hooks.DemarreCycleComplet = [this] { superviseur.DemarreCycleAuDemarrage(); };
    demarrage.Hooks.ReporteFin = [this] { return superviseur.ReporteFin(); };
    demarrage.Hooks.ReinitEtat = [this] {
        station.TempsDernierReassort = 0;
        station.TempsDerniereReorganisation = 0;
    };
    station.Freres().ActionArretCycleAuto = [this] { superviseur.Bt_ArretCycleAuto_Click(); };
    demarrage.Hooks.GenereOrdrePourGET = [this](const QString& zone) { ordrePrise.GenereOrdrePourGET(zone); };
    // The operator's queue of exceptional events for the cycle, lost when the program ends.
    evenements.ReconnaissanceGoulottesPlateau = [this](const QString& plateau, bool supprimerAvant,
                                                       bool eteindreLaser) {
        return reconnaissance.ReconnaissanceGoulottesPlateau(plateau, supprimerAvant, eteindreLaser);
    };
    evenements.ControlePresenceBoites = [this](const QString& filtre, bool effaceListe, bool simulation) {
        return controlePresence.ControlePresenceBoites(filtre, effaceListe, simulation);
    };
    window.AttacheEvenementsExceptionnels(evenements);
    BrancheFileEvenements(cycle, evenements);
    // The technician's learning of the store's geometry and the tools around it.
    window.AttacheApprentissage(apprentissage, outilsGeometrie);
    window.AttachePanneauxTampon(panneauxTampon);
    // The product card behind the card button; the reports, start-up's counts and
    // information report.
    window.AttacheEditions(panneauxTampon);
    demarrage.Hooks.CompteRefUlmixSeul = [this](qint32& boites) {
        const qint32 references = editions.CompteRefUlmixSeul(boites);
        if (editions.DerniereErreur.failed())
            station.Messages().TraceErreurBase(QStringLiteral("CompteRefUlmixSeul"), editions.DerniereErreur);
        return references;
    };
    demarrage.Hooks.EditionInfos = [this](bool affiche) { editions.EditionInfos(affiche); };
    // The loading zone: its LED cards on port 1, the contents list (refreshed by box handling),
    // the delivery notes and the validation the intake calls; its part in the start and stop.
    BrancheContenuTampon(station, contenuTampon);
    window.AttacheZoneChargement(panneauxTampon, contenuTampon, bonsLivraison);
    BrancheZoneChargement(demarrage, ledsTampon, contenuTampon, bonsLivraison);
    // The intake: every scanner line, Enter in the code box and each keypad key.
    window.AttacheIntroductionTampon(introductionTampon, panneauxTampon, bonsLivraison);
    station.Ports().Ajout1ProdEnAttenteTampon = [this](const QString& ligne) {
        (void)introductionTampon.Ajout1ProdEnAttenteTampon(ligne);
    };
    window.AttachePlacesAutomate(placesAutomate);
    // The technician's motion tools: manual moves, jog keys, homing, special positions,
    // endurance series and the PLC panel.
    window.AttacheOutilsDeplacement(outilsDeplacement, panneauDeplacements, panneauAutomate);
    demarrage.Hooks.AfficheMsgTampon = [this](const QString& texte, quint32 couleur) {
        panneauxTampon.AfficheMsgTampon(texte, couleur);
    };
    demarrage.Hooks.AfficheClavierTampon = [this](bool clavier) { panneauxTampon.AfficheClavierTampon(clavier); };
    // The service login in the password box, the message area's buttons and error list.
    window.AttacheZoneMessages(accesService, zoneMessages);
    // The "Gripper" tab's tools.
    window.AttacheOutilsGripper(outilsGripper);
    // The laser frame's tests and calibration, and the shelf scan test.
    window.AttacheOutilsLasers(outilsLasers);
    // The LED tests of the loading zone and the Bre2 cards; the zone's own lighting button
    // runs the test of the chutes holding boxes.
    window.AttacheTestsLeds(testsLeds);
    contenuTampon.Bt_All_Leds_Tampon_Click = [this](int index) { testsLeds.Bt_All_Leds_Tampon_Click(index); };
    // The report, window and program buttons.
    window.AttacheBoutonsEditions(boutonsEditions);
    // The tips of the day, kept for the program's run (the last tip shown is never the next).
    window.AttacheAstuces(astuces, [this] { return demarrage.FichierAstuces; });
}
