#include "station/cycle/SuperviseurCycle.h"

#include "station/cycle/CycleAutomatique.h"
#include "station/core/Evenements.h"
#include "station/core/Station.h"
#include "station/motion/Robot.h"

SuperviseurCycle::SuperviseurCycle(Station& station, Robot& robot, CycleAuto& cycle)
    : station_(station), robot_(robot), cycle_(cycle), Message(station.Messages(), QString())
{
    // The options can change from code too (start-up unticks the restock when the machine
    // has no chute): the handlers follow the model, not the window's clicks.
    connect(&station_.Options(), &OptionsModel::ValueChanged, this, [this](const QString& nom, bool) {
        if (nom == QLatin1String("ChkAutoReassortInterneAutomate"))
            ChkAutoReassortInterneAutomate_Click();
        else if (nom == QLatin1String("Chk_AutoReorganisation"))
            Chk_AutoReorganisation_Click();
    });
    connect(&station_.Options(), &OptionsModel::TextChanged, this, [this](const QString& nom, const QString&) {
        if (nom == QLatin1String("Txt_ParamAutoReorganisation"))
            Txt_ParamAutoReorganisation_Change();
    });
}

void SuperviseurCycle::Bt_DemarreCycleComplet_Click()
{
    Demarre(true);
}

void SuperviseurCycle::DemarreCycleAuDemarrage()
{
    Demarre(false);
}

bool SuperviseurCycle::EnCours() const
{
    return station_.Fonctions().EnCours(FonctionLongue::CycleAutomatique);
}

void SuperviseurCycle::Demarre(bool operateur)
{
    // One supervisor at a time (its start button is hidden meanwhile), never once the program
    // ends, and never inside another long function's wait: it would run whole inside it.
    if (EnCours() || finDemandee_ || station_.FinProgrammeDemandee())
        return;
    std::optional<FonctionsEnCours::Garde> cycle = station_.Fonctions().Demarre(
        FonctionLongue::CycleAutomatique,
        {QString(), QStringLiteral(" cycle automatique non démarré: fonction gripper en cours"), {}, false});
    if (!cycle)
        return;
    bool lance = true;
    if (station_.ArretUrgenceDemande) {
        if (!operateur) {
            Message(Traces::Horodatage() +
                    QStringLiteral(" cycle automatique non démarré: arrêt d'urgence non acquitté"));
            return;
        }
        // The operator may take his time: a quit or a stop that lands meanwhile (handed to
        // this supervisor, as it holds the cycle's entry) is seen when the question returns,
        // whatever the answer, and no pass starts.
        station_.ArretCycleDemande = false;
        lance = station_.ConfirmeRedemarrageApresArretUrgence(QStringLiteral("cycle automatique")) &&
                !finDemandee_ && !station_.ArretCycleDemande && !station_.FinProgrammeDemandee();
    }
    if (lance)
        Supervise();
    cycle.reset();
    emit AffichageChange();
    if ((finDemandee_ || station_.Freres().ArretExterne) && Quitter)
        Quitter();
}

void SuperviseurCycle::Supervise()
{
    Message(Traces::Horodatage() +
            QStringLiteral(" #######################  DEBUT DE CYCLE AUTOMATIQUE ##########################"));
    station_.ArretDemande = false;
    station_.NbRelancesCycle = 0;
    station_.TempsDernierReassort = 0;
    station_.TempsDerniereReorganisation = 0;
    robot_.Gripper.OublieMesuresIncertaines();
    OptionsModel& options = station_.Options();
    options.SetValue(QStringLiteral("ChkCycleAuto"), true);
    station_.ArretCycleDemande = false;
    emit AffichageChange();
    station_.Onglets().Selectionne(QStringLiteral("SSTab1"), 0);

    bool refaireRef = false;
    bool viderGripper = options.Value(QStringLiteral("ChkVideGripperAvantDepartCycle"));
    options.SetValue(QStringLiteral("ChkVideGripperAvantDepartCycle"), true);

    // A cancel, the emergency key, a stop signal, the sibling's order or the program's end
    // ends the supervisor wherever it was asked: in a pass, in the safety look or hold, or the
    // wait before a restart.
    while (!arretDemande()) {
        if (MaintienSecurite()) {
            station_.Onglets().Selectionne(QStringLiteral("SSTab_Msgs"), 0);
            Traces& m = station_.Messages();
            if (!m.AttenteJusquA(m.Chrono() + kAttenteSecurite, [this] { return arretDemande(); }))
                break;
            continue;
        }
        // Asked while the safety was read.
        if (arretDemande())
            break;
        const FinPasse fin = cycle_.CycleAutomatique(refaireRef, viderGripper);
        Message(Traces::Horodatage() + QStringLiteral(" msg fin cycle auto= ") + fin.Texte);
        if (fin.Texte == QLatin1String("Ok"))
            break;
        station_.NoteModifProduitsParams(QStringLiteral("ErrCycleAuto"), QString(), fin.Texte, QString());
        // A database error leaves rows out of step with the boxes: the restart's reset and bin
        // emptying would act on rows known to be wrong (deleting those of boxes that are not in
        // the bin), so the cycle ends and the operator checks what the step named. An exception
        // and the emergency key are not restarted either.
        if (fin.Nature == NatureFin::Base) {
            Message(Traces::Horodatage() + QStringLiteral(" ERREUR BASE DE DONNEES: cycle arrêté sans relance, "
                                                          "vérifier les boites et la place signalées ci-dessus"));
            break;
        }
        if (fin.Nature == NatureFin::Inconnue || fin.Nature == NatureFin::Urgence || station_.ArretUrgenceDemande)
            break;
        // A pass the operator's cancel cut (its step reporting the cancel as its error), or one
        // that ended once the program was asked to end: restarting would set the robot going
        // again by itself, so the cycle ends here, no restart announced nor waited for. A
        // cancel, emergency or end asked while the pass was ending (after its end was classed,
        // in its last messages and the journal's write) counts the same.
        if (fin.Nature == NatureFin::Annulation || arretDemande())
            break;
        // Measures unsure time after time: a restart would only repeat them. Said once, with what
        // to do.
        if (fin.Nature == NatureFin::SansProgres) {
            Message(Traces::Horodatage() +
                    QStringLiteral(" CYCLE ARRETE: mesures du gripper incertaines de suite, le PC est trop chargé pour "
                                   "que le gripper mesure. Fermer les programmes inutiles (ou donner au gripper sa "
                                   "priorité temps réel), vérifier les boites signalées, puis relancer le cycle (F4)"));
            break;
        }
        if (!options.Value(QStringLiteral("ChkAutoRestartSurErreur")))
            break;
        ++station_.NbRelancesCycle;
        refaireRef = true;
        viderGripper = true;
        if (station_.NbRelancesCycle >= kMaxErreurs)
            break;
        Message(Traces::Horodatage() + QStringLiteral(" RELANCE CYCLE AUTOMATIQUE après ") +
                QString::number(station_.NbRelancesCycle) + QStringLiteral(" ERREUR(s)"));
        // The pass ended without the cancel raised: one raised during the pause is the
        // operator's, and the pause ends at once on it, as on the emergency key or an end
        // asked; no new pass starts.
        if (!pauseAvantRelance())
            break;
    }

    station_.Onglets().Selectionne(QStringLiteral("SSTab_Msgs"), 0);
    Message(Traces::Horodatage() +
            QStringLiteral(" #########################  FIN CYCLE AUTOMATIQUE  #########################"));
}

bool SuperviseurCycle::arretDemande() const
{
    return finDemandee_ || cycle_.FinDemandee();
}

bool SuperviseurCycle::pauseAvantRelance()
{
    Traces& m = station_.Messages();
    return m.AttenteJusquA(m.Chrono() + kAttenteRelance, [this] { return arretDemande(); });
}

bool SuperviseurCycle::MaintienSecurite()
{
    if (!robot_.XZ.EstAutomate())
        return false;
    QString texte, codes;
    (void)cycle_.EtatSecurite(true, texte, codes);
    return codes.contains(QLatin1String("NR")) || codes.contains(QLatin1String("AU")) ||
           codes.contains(QLatin1String("DL"));
}

void SuperviseurCycle::Bt_ArretCycleAuto_Click()
{
    station_.Onglets().Selectionne(QStringLiteral("SSTab1"), 1);
    station_.Options().SetValue(QStringLiteral("ChkCycleAuto"), false);
    station_.ArretCycleDemande = true;
}

void SuperviseurCycle::BT_Touche_Annul_Click()
{
    (void)station_.DemandeArret(Station::Arret::Annulation);
    station_.LieuEnCoursGripper.clear();
    station_.Options().SetValue(QStringLiteral("ChkCycleAuto"), false);
    station_.Messages().AfficheMessage(QStringLiteral("{touche Annulation}"), QString());
}

void SuperviseurCycle::Bt_Touche_ArrUrg_Click()
{
    (void)station_.DemandeArret(Station::Arret::Urgence);
    station_.LieuEnCoursGripper.clear();
    station_.Options().SetValue(QStringLiteral("ChkCycleAuto"), false);
    station_.Messages().AfficheMessage(QStringLiteral("{touche Arret Urgence}"), QString());
}

void SuperviseurCycle::ChkAutoReassortInterneAutomate_Click()
{
    station_.TempsDernierReassort = 0;
}

void SuperviseurCycle::Chk_AutoReorganisation_Click()
{
    station_.TempsDerniereReorganisation = 0;
}

void SuperviseurCycle::Txt_ParamAutoReorganisation_Change()
{
    station_.TempsDerniereReorganisation = 0;
}

bool SuperviseurCycle::ReporteFin()
{
    finDemandee_ = true;
    if (!EnCours())
        return false;
    Bt_ArretCycleAuto_Click();
    return true;
}

