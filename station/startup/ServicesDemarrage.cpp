#include "station/startup/ServicesDemarrage.h"

#include "station/core/Onglets.h"
#include "station/core/Station.h"
#include "station/motion/Robot.h"
#include "station/startup/Demarrage.h"
#include "station/stock/ControleCycleAuto.h"
#include "station/stock/ControleMeubles.h"
#include "station/stock/Journaux.h"
#include "station/stock/TableBoites.h"

void BrancheServicesDemarrage(Demarrage& demarrage, Station& station, Robot& robot)
{
    BrancheErreursEtJournaux(station);
    HooksDemarrage& h = demarrage.Hooks;
    h.LanceProgrammeGripper = [&robot]() -> qint64 {
        return robot.Programme.LanceProgrammeGripper() ? robot.Programme.Pid() : 0;
    };
    h.NbGoulottesDefinies = [&station] { return ControleCycleAuto(station).NbGoulottesDefinies(); };
    h.AfficheListeErreurs = [&station](bool bascule) { station.AfficheListeErreurs(bascule); };
    h.CompteBoites = [&station](const QString& zone) {
        TableBoites boites(station);
        const qint32 nb = boites.CompteBoites(zone, QString(), QString());
        station.Messages().TraceErreurBase(QStringLiteral("CompteBoites"), boites.DerniereErreur);
        return nb;
    };
    h.PurgeErreurs = [&station](qint32 jours) {
        station.Messages().TraceErreurBase(QStringLiteral("PurgeErreurs"), station.Erreurs().PurgeErreurs(jours));
    };
    h.ControleDefinitionMeubles = [&station](const QString& meuble) {
        ControleMeubles(station).ControleDefinitionMeubles(meuble);
    };
    h.MajFlagAutomate = [&station](const QString& tag) {
        TableBoites boites(station);
        if (!boites.MajFlagAutomate(tag))
            station.Messages().TraceErreurBase(QStringLiteral("MajFlagAutomate"), boites.DerniereErreur);
    };
    h.AfficheOngletsService = [&station](bool affiche) { AfficheOngletsService(station, affiche); };
    h.ControleAvantCycleAuto = [&station](QString& raisons) {
        return ControleCycleAuto(station).ControleAvantCycleAuto(raisons);
    };
}
