#pragma once

#include <QString>

#include <functional>

class CarteLasers;
class GeometrieMeubles;
class ReconnaissanceGoulottes;
class Station;

// A long function refused beside a gripper function: its line (with its row of stars) and the
// sound "bonjour.wav"; true when refused.
[[nodiscard]] bool RefuseSiFonctionGripperEnCours(Station& station);
// That line, after the time stamp.
QString LigneRefusGripper();

// The technician's learning run ("Exécute les actions ci-dessus" of the frame
// "Reconnaissances"): the steps ticked in the frame (corners, tray heights, loading-zone
// chutes, dispensing-machine chutes) over the cabinets or trays the technician names, one
// step after the other, with the lasers off between them and at the end.
class ApprentissageGeometrie {
public:
    // The learning steps, in the order they run: the corner search of a cabinet (laser off at
    // its end), the tray recognition of a cabinet after a resume number (laser off), the
    // loading-zone chutes of a cabinet with the X offset, the chute recognition of a machine
    // plateau (delete first, laser off).
    struct Etapes {
        std::function<QString(const QString& meuble, bool eteindreLaser)> RechCoinsMeuble;
        std::function<QString(const QString& meuble, qint32 repriseApres, bool eteindreLaser)>
            ReconnaissancePlateauxMeuble;
        std::function<QString(const QString& meuble, qint32 offsetX)> CreationCanauxMeuble;
        std::function<QString(const QString& plateau, bool supprimerAvant, bool eteindreLaser)>
            ReconnaissanceGoulottesPlateau;
    };
    // The steps of the store's geometry and of the machine's chutes.
    static Etapes EtapesDe(GeometrieMeubles& geometrie, ReconnaissanceGoulottes& goulottes);

    ApprentissageGeometrie(Station& station, CarteLasers& lasers, Etapes etapes)
        : station_(station), lasers_(lasers), etapes_(std::move(etapes))
    {
    }

    // Refused (one line) while another long function runs; while the emergency stop waits for its acknowledgement, the technician confirms
    // the restart first.
    void Bt_Exec_Reconnaissance_Click();

private:
    // One of this station's cabinets: its name and its type, upper-cased.
    struct Meuble;
    // What the technician chose for the run, shared by its steps.
    struct Choix;
    // How one cabinet's step ends: on with the next cabinet, the run ended by an error, or
    // this step's loop ended only.
    enum class Suite { Continue, Erreur, FinEtape };

    // The run itself, once it may start: the steps ticked, one after the other, then every
    // laser off.
    void Execute();
    // The cabinets or the machine trays to learn, and for the machine's chutes whether they
    // are deleted first; false when an answer left empty or a cancel ends the run.
    bool DemandeSelection(Choix& choix);
    // This station's cabinets; false (the error shown) when they cannot be read.
    bool LitMeubles(Choix& choix);
    // One step over the chosen cabinets, in name order, until an error, the end of the step
    // or a stop request.
    void ParMeuble(Choix& choix, const std::function<Suite(const Meuble&)>& etape);
    // A step's result on one cabinet: an error is shown and ends the run.
    Suite ResultatEtape(const QString& r);
    // The steps, each ending with the lasers off and its closing line.
    void RechercheCoins(Choix& choix);
    void RecherchePlateaux(Choix& choix);
    // Asks the X offset (kept in the settings); without one the run ends here.
    void CreationCanaux(Choix& choix);
    void RechercheGoulottes(const Choix& choix);
    void Ligne(const QString& texte);
    void LasersEteints();

    Station& station_;
    CarteLasers& lasers_;
    Etapes etapes_;
};
