// PrjUlmix: the robot station program.
#include "station/core/Station.h"
#include "station/boxes/OrdrePrise.h"
#include "station/boxes/OutilsGripper.h"
#include "station/cycle/CycleAutomatique.h"
#include "station/cycle/EvenementsExceptionnels.h"
#include "station/cycle/IndicateurEjection.h"
#include "station/cycle/ListeEjections.h"
#include "station/cycle/SuperviseurCycle.h"
#include "station/learning/CarteLasers.h"
#include "station/learning/ControlePresence.h"
#include "station/learning/DetectionTroncon.h"
#include "station/learning/InventaireLaser.h"
#include "station/learning/ReconnaissanceGoulottes.h"
#include "station/loading/PanneauxTampon.h"
#include "station/motion/Robot.h"
#include "station/startup/Demarrage.h"
#include "station/startup/ServicesDemarrage.h"
#include "station/stock/PlacesAutomate.h"
#include "station/ui/FenetreDemarrageUlmix.h"
#include "station/ui/FrmUlmix.h"
#include "station/ui/WindowOperator.h"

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
    cycle.Evenements.Premier = [&evenements] {
        return evenements.Items().isEmpty() ? QString() : evenements.Items().front();
    };
    cycle.Evenements.SelectionnePremier = [&evenements] { evenements.Selectionne(0); };
    cycle.Evenements.Execute = [&evenements](const QString& item) { return evenements.ExecuteEvenementExceptionnel(item); };
    cycle.Evenements.AfficheLibelle = [&evenements](const QString& texte, quint32 couleur) {
        evenements.AfficheLibelle(texte, couleur);
    };
    cycle.Evenements.Libelle = [&evenements] { return evenements.Libelle(); };
    cycle.Evenements.RetirePremierSi = [&evenements](const QString& texte) { evenements.RetirePremierSi(texte); };
    // The product card (PanneauxTampon::LoadProduits) comes with the secondary windows.
    PanneauxTampon panneauxTampon(station);
    window.AttachePanneauxTampon(panneauxTampon);
    PlacesAutomate placesAutomate(station);
    window.AttachePlacesAutomate(placesAutomate);
    demarrage.Hooks.AfficheMsgTampon = [&panneauxTampon](const QString& texte, quint32 couleur) {
        panneauxTampon.AfficheMsgTampon(texte, couleur);
    };
    demarrage.Hooks.AfficheClavierTampon = [&panneauxTampon](bool clavier) {
        panneauxTampon.AfficheClavierTampon(clavier);
    };
    // The "Gripper" tab's tools.
    OutilsGripper outilsGripper(robot);
    window.AttacheOutilsGripper(outilsGripper);
    if (!BrancheDemarrage(window, demarrage, QApplication::arguments().mid(1).join(QLatin1Char(' '))))
        return 0;
    window.show();
    return app.exec();
}
