#pragma once

#include <QString>

#include <optional>
#include <utility>
#include <vector>

class Station;

// The long functions of the station. Each runs inside a window event and lets the window's
// events run in its waits, so a click or a key could start a second one inside the first;
// the record below keeps them one at a time.
enum class FonctionLongue {
    CycleAutomatique, // the supervisor of the automatic cycle, for its whole run
    Gripper,          // one exchange with the gripper program (FonctionGripperEnCours)
    Laser,            // a function driving the lasers: learning, physical inventory, presence check, laser tools
    Deplacement,      // a manual motion tool or the endurance series
    OutilGripper,     // a gripper tool: a test, a load, a store, a filling, an emptying
    BonLivraison,     // a delivery note's exchange with the HOST
};

// How a starter is refused. Every refusal is one line of the message zone after the time stamp.
struct Demarreur {
    Demarreur(QString f = {}, QString gripper = {}, QString deplacement = {}, bool son = false)
        : fonction(std::move(f)), refusGripper(std::move(gripper)), refusDeplacement(std::move(deplacement)),
          sonRefusGripper(son)
    {
    }
    // The starter's name. Named, it is refused as "<fonction> impossible: " and the reason while
    // the cycle, a move or a laser function runs, as it always was; otherwise (and for the other
    // functions) " fonction impossible à démarrer car une fonction <name> est en cours".
    QString fonction;
    // Its line while a gripper function runs; empty: the station's usual line " fonction
    // impossible à démarrer car une fonction Gripper est en cours".
    QString refusGripper;
    // Its line while a move runs (ParamXZ.DeplacementEnCours), when it has one of its own.
    QString refusDeplacement;
    // "bonjour.wav" played with the gripper refusal.
    bool sonRefusGripper = false;
};

// The one record of the long functions that run, kept by the Station. A function sets its
// entry with a Garde for its whole length, so it is cleared on every way out, exceptions
// included; the functions it calls may set theirs inside it (the cycle's gripper exchanges,
// a laser check inside the cycle). Every starter consults it first: Refuse, or Demarre, which
// also sets the starter's entry when it may start. The gripper exchange's entry is the flag
// FonctionGripperEnCours that other code reads; a move under way is ParamXZ.DeplacementEnCours.
class FonctionsEnCours {
public:
    explicit FonctionsEnCours(Station& station) : station_(station) {}
    FonctionsEnCours(const FonctionsEnCours&) = delete;
    FonctionsEnCours& operator=(const FonctionsEnCours&) = delete;

    class Garde {
    public:
        Garde(FonctionsEnCours& record, FonctionLongue fonction);
        Garde(Garde&& autre) noexcept;
        ~Garde();
        Garde(const Garde&) = delete;
        Garde& operator=(const Garde&) = delete;
        Garde& operator=(Garde&&) = delete;

    private:
        FonctionsEnCours* record_;
        FonctionLongue fonction_;
        bool gripperAvant_ = false;
    };

    // What runs, as a starter sees it: a move under way, else a gripper exchange, else the first
    // function started of those still running; none when the station is free.
    [[nodiscard]] std::optional<FonctionLongue> Courante() const;
    // Whether that function runs, at any depth.
    [[nodiscard]] bool EnCours(FonctionLongue fonction) const;

    // True, with the starter's refusal line written, while anything runs; false when free.
    [[nodiscard]] bool Refuse(const Demarreur& demarreur);
    // The same, only while that function runs: a starter that may run inside the others.
    [[nodiscard]] bool RefuseSi(FonctionLongue fonction, const Demarreur& demarreur);
    // Refuse, else the entry of the function that starts, held by the caller until it ends.
    [[nodiscard]] std::optional<Garde> Demarre(FonctionLongue fonction, const Demarreur& demarreur);

    // The function's name in the refusal line: "Gripper", "cycle automatique", "laser", ...
    static QString Nom(FonctionLongue fonction);

private:
    // Writes the refusal line of a starter while that function runs.
    void refus(FonctionLongue courante, const Demarreur& demarreur);

    Station& station_;
    std::vector<FonctionLongue> pile_;
};
