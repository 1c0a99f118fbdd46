#pragma once

#include "station/startup/Demarrage.h"

class FrmUlmix;

// The main window's controls as the start and the stop touch them.
class FenetreDemarrageUlmix final : public FenetreDemarrage {
public:
    explicit FenetreDemarrageUlmix(FrmUlmix& fenetre) : fenetre_(fenetre) {}

    void Titre(const QString& caption) override;
    void PrepareFenetre() override;
    void MasqueFrameOMRON() override;
    void TraduitFenetrePrincipale() override;
    void ChargeDechargeFenetre(const QString& name) override;
    void EditeurParametres() override;
    void AfficheBoutonAstuces() override;
    void AfficheAstuces() override;
    void UtilisateurEnClair(const QString& name) override;
    void TimerActif(bool on) override;
    void ArreteLecturesBase() override;
    void SelectionTriTampon() override;
    void FinInitialisation() override;
    [[nodiscard]] QString NumeroBL() const override;

private:
    FrmUlmix& fenetre_;
};

// Runs the start and the stop from the window: the load step before it is shown (false: the
// program has ended), the initialisation at its activation, the shutdown from Bt_Quit and
// from a stop signal of the system (logout, SIGTERM).
bool BrancheDemarrage(FrmUlmix& fenetre, Demarrage& demarrage, const QString& ligneCommande);
