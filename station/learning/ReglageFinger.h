#pragma once

#include "station/learning/ModulesFinger.h"

#include <QString>

#include <functional>

class Station;

// What the finger light-barrier settings window shows and does, without widgets: the twelve
// barrier positions' texts and colours, the full read and the timer's refresh of the ticked
// modules, the editing of one position's setpoints (sliders kept uncrossed) and their writing.
//
// Port 0 carries one exchange at a time: a tick does nothing while the window reads or writes
// or another user of the port waits there, and a click that would start an exchange meanwhile
// is ignored (a refused read would mark the module absent).
class ReglageFinger {
public:
    explicit ReglageFinger(Station& station);

    ModulesFinger Modules;

    // The window's boxes.
    bool Finger1 = true;
    bool Finger2 = true;
    bool MajAuto = false;
    bool MemoE2P = true;
    // True while a timer refresh runs (the close button waits for its end).
    bool MajEnCours = false;

    // The editing frame and its controls.
    struct Edition {
        bool visible = false;
        int position = -1; // Lbl_BarriereModif
        QString nom;       // Lbl_NomBarr
        bool recepteurVisible = false, emetteurVisible = false;
        qint32 recepMin = 0, recepMax = 1, courant = 1, controleMin = 0, controleMax = 1;
        qint32 barreRecep = 0, barreCourant = 0;
    };
    Edition Cadre;

    // The sliders' and bars' ranges; a value outside shows at its end.
    static constexpr qint32 MaxValeur = 1023;
    static constexpr qint32 MaxCourant = 63;

    // Load: hides the frame, full read, timer on, automatic refresh ticked.
    void Chargement();
    void Bt_lect_Complet_Click();
    // One tick of Timer1 (500 ms).
    void Timer1_Timer();
    void Bt_Barr_Click(int position);
    // A slider released: the pair kept uncrossed.
    void Slider_Recep_Min_Click();
    void Slider_Recep_Max_Click();
    void Slider_CImin_Click();
    void Slider_CImax_Click();
    void Bt_enregistreModifConsigne_Click();
    void Bt_CacheModifConsigneBarriere_Click();
    // Whether the window may close now (not during a refresh).
    [[nodiscard]] bool Bt_Fin_Click() const { return !MajEnCours; }
    // Unload: the refresh stops.
    void Dechargement();
    [[nodiscard]] bool TimerActif() const { return timer_; }

    // Whether an exchange of the window runs, or another user holds port 0.
    [[nodiscard]] bool Occupe() const;

    // The text of a position: the emitter part (its module ticked) and the receiver part.
    [[nodiscard]] QString AfficheInfoBarriere(int position) const;
    // The colour of a position's button, 0xRRGGBB, from its emitter module's flags and states.
    [[nodiscard]] quint32 CouleurBoutonBarriere(int position) const;
    // The emitter current reading in milliamperes (about 0.111 mA per count).
    static qint32 Milliamperes(qint32 valeur);

    // The window refreshes its display (texts, colours, versions, the frame, the boxes).
    std::function<void()> AfficheBarrieres;

private:
    void lectureComplete();
    void affiche();
    static qint32 Borne(qint32 v, qint32 min, qint32 max);

    Station& station_;
    bool timer_ = false;
    // An exchange of the window runs: no tick or click starts another until it ends.
    bool echange_ = false;
};
