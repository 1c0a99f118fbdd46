#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class Editions;
class Inventaire;
class Station;

// The main window's report buttons and the user manual, as the window's handlers: each asks
// at most a few questions, then runs one report with fixed or answered arguments. The
// parameters button refuses while a gripper function runs; otherwise the usage counters are
// saved, the editor shown (modal) and every parameter read again.
class BoutonsEditions {
public:
    BoutonsEditions(Station& station, Editions& editions, Inventaire& inventaire);

    // The modal parameter tables editor (the window's).
    std::function<void()> EditeurParametres;
    // Starts a program with its arguments without waiting; false when it cannot start.
    std::function<bool(const QString& programme, const QStringList& arguments)> Lance;
    // The program the system associates with a document; "" when there is none.
    std::function<QString(const QString& document)> CheminExecutable;

    void Bt_Acces_Parametres_Click();
    void Bt_Ed_Nb_ejections_Click();
    void Bt_Ed_Ref_StockMaxUlmixNonAuto_Click();
    void Bt_Edition_Bon_Reassort_Click();
    void Bt_EditionResumePositionBrelith_Ulmix_Click();
    void Bt_Infos_Click();
    void Bt_InventaireInformatique_Click();
    void Bt_ManuelUtilisateur_Click();

private:
    void message(const QString& texte);
    Station& station_;
    Editions& editions_;
    Inventaire& inventaire_;
};
