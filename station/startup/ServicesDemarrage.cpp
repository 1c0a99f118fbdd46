/*
 * Fills the start-up's hooks with lambdas that call the station's stock, error and tab services
 * and the robot's program launcher. The stock hooks build a short-lived operation object, run one
 * method on it, hand its last error to the station's messages and then return the plain result, if
 * there is one. The lambdas hold the station and the robot by reference, so both must outlive any
 * call of a hook.
 */
#include "station/startup/ServicesDemarrage.h"

#include "station/core/Onglets.h"
#include "station/core/Station.h"
#include "station/motion/Robot.h"
#include "station/startup/Demarrage.h"
#include "station/stock/ControleCycleAuto.h"
#include "station/stock/ControleMeubles.h"
#include "station/stock/Journaux.h"
#include "station/stock/PlacesAutomate.h"
#include "station/stock/TableBoites.h"

namespace {

// A stock operation run for a hook leaves its failing statement for the caller; the hook is
// that caller, and says it, so that a failure never shows as a plain zero or a passed check.
void SignaleEchec(Station& station, const char* procedure, const OperationsStock& operation)
{
    // The error is handed over without a test here, so this runs after successful operations too.
    station.Messages().TraceErreurBase(QString::fromLatin1(procedure), operation.DerniereErreur);
}

} // namespace

void BrancheServicesDemarrage(Demarrage& demarrage, Station& station, Robot& robot)
{
    BrancheErreursEtJournaux(station);
    BranchePlacesAutomate(station);
    HooksDemarrage& h = demarrage.Hooks;
    h.LanceProgrammeGripper = [&robot] { (void)robot.Programme.LanceProgrammeGripper(); };
    h.NbGoulottesDefinies = [&station] {
        ControleCycleAuto controle(station);
        const qint32 nb = controle.NbGoulottesDefinies();
        // The error lives in the local object, so it has to be passed on before the lambda
        // returns. The count goes back to the start-up even after a failure, with the trace as the
        // only sign of it.
        SignaleEchec(station, "NbGoulottesDefinies", controle);
        return nb;
    };
    h.AfficheListeErreurs = [&station](bool bascule) { station.AfficheListeErreurs(bascule); };
    h.CompteBoites = [&station](const QString& zone) {
        TableBoites boites(station);
        const qint32 nb = boites.CompteBoites(zone, QString(), QString());
        SignaleEchec(station, "CompteBoites", boites);
        return nb;
    };
    // PurgeErreurs gives its error back as its result, so it goes straight to the trace without
    // SignaleEchec.
    h.PurgeErreurs = [&station](qint32 jours) {
        station.Messages().TraceErreurBase(QStringLiteral("PurgeErreurs"), station.Erreurs().PurgeErreurs(jours));
    };
    h.ControleDefinitionMeubles = [&station](const QString& meuble) {
        ControleMeubles controle(station);
        controle.ControleDefinitionMeubles(meuble);
        SignaleEchec(station, "ControleDefinitionMeubles", controle);
    };
    h.MajFlagAutomate = [&station](const QString& tag) {
        TableBoites boites(station);
        (void)boites.MajFlagAutomate(tag);
        SignaleEchec(station, "MajFlagAutomate", boites);
    };
    h.AfficheOngletsService = [&station](bool affiche) { AfficheOngletsService(station, affiche); };
    // The check writes its reasons into the caller's own text, while a failed statement is
    // reported separately through the trace.
    h.ControleAvantCycleAuto = [&station](QString& raisons) {
        ControleCycleAuto controle(station);
        const bool pret = controle.ControleAvantCycleAuto(raisons);
        SignaleEchec(station, "ControleAvantCycleAuto", controle);
        return pret;
    };
}
