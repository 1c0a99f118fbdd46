#pragma once

#include "station/boxes/ManipulationBoites.h"
#include "station/boxes/RangementGripper.h"
#include "station/boxes/RemplissageGripper.h"
#include "station/boxes/ReorganisationHauteur.h"
#include "station/core/Traces.h"
#include "station/cycle/ChoixEjection.h"
#include "station/cycle/EjectionLigne.h"
#include "station/cycle/InventaireCycle.h"
#include "station/cycle/ReassortInterne.h"

#include <QObject>
#include <QString>

#include <functional>

class CarteLasers;
class EvenementsExceptionnels;
class ListeEjections;
class Robot;
class Station;

// What ended a pass, carried beside its text so that the supervisor decides on it and never
// on the text: nothing (a stop, "Ok"), a device or sequence failure, a failed statement of the
// base (the pass's own or a step's, however its text is wrapped), the cancel key, the emergency
// key, an exception, or a pass that could not make progress: the gripper's measures unsure
// time after time (a machine too busy for its sampling), which a restart would only repeat.
enum class NatureFin { Aucune, Appareil, Base, Annulation, Urgence, Inconnue, SansProgres };

struct FinPasse {
    QString Texte;
    NatureFin Nature = NatureFin::Aucune;
};

// The robot's unattended work: one pass of the automatic cycle (CycleAutomatique) is a loop
// whose every turn ejects the pending order lines first, then runs at most one exceptional
// event or stores the loading zone's boxes (either goes back to the ejections), and only in
// a turn without such work restocks the dispensing machine, counts its chutes, reorganises
// the shelves, runs the demonstrations, goes to the rest position once after 30 s without
// work and pauses 2 s. The duties' check boxes are read afresh each time the loop reaches
// them. The object lives as long as the program: the restock and the reorganisation keep
// their lists in it from one call to the next.
//
// The pass shows its state on the main window through this object: the duty running (the
// name of the control highlighted), the end-of-turn label, and the status colour; the window
// mirrors them on AffichageChange.
class CycleAuto : public QObject {
    Q_OBJECT
public:
    // A cancel, the emergency key, a stop of the cycle, a stop signal, the sibling's order or the
    // program's end asked: the pass commands nothing more.
    [[nodiscard]] bool FinDemandee() const;
    CycleAuto(Station& station, Robot& robot, CarteLasers& lasers, ListeEjections& ejections);
    ~CycleAuto() override;
    CycleAuto(const CycleAuto&) = delete;
    CycleAuto& operator=(const CycleAuto&) = delete;

    // One pass: runs until the cycle box is unticked or the cancel flag is seen ("Ok"), or a
    // step fails (its "Err:F.." text). With RefaireRef the gripper is reset and referenced
    // first, with ViderGripper it is emptied into the bin first. A failed statement of the
    // pass's own or an exception ends it with "Err:F99-" and the engine's text. The end's
    // kind comes with the text.
    FinPasse CycleAutomatique(bool& RefaireRef, bool& ViderGripper);

    // Highlights the control of a step ("CEXT", "EVENT_EXP", "CHGG", "REAS", "INVA",
    // "REORGANISATION", "DEMO", "POSREPOS", "ATTEND"; any other code highlights nothing), then
    // lets the window's events run and waits 100 ms.
    void AfficheEtapeCycle(const QString& etape);

    // What the window shows: the control whose text is blue (empty: none), whether the
    // end-of-turn label shows, whether the cycle box's back is blue, and the back colour of
    // the status bar and the message tabs (0x00BBGGRR).
    [[nodiscard]] const QString& ControleSurligne() const { return surligne_; }
    [[nodiscard]] bool TempoVisible() const { return tempoVisible_; }
    [[nodiscard]] bool CycleSurligne() const { return cycleSurligne_; }
    [[nodiscard]] quint32 CouleurStatus() const { return couleurStatus_; }
    static constexpr quint32 kBleu = 0xFF0000;
    static constexpr quint32 kVertClair = 0xC0FFC0;
    static constexpr quint32 kRougeClair = 0x8080FF;

    // A uniform number on [0, 1) for the random moves.
    std::function<double()> Aleatoire;
    // Writes the window's caption with its state ("Auto", "ARRET"); the program sets it.
    std::function<void(const QString& etat)> AfficheNomFenetre;
    // Runs one exceptional event; the program sets it with the event queue. Unset, the event
    // step finds no item. Execute gives the failed statement behind its result in erreur.
    struct FileEvenements {
        std::function<QString()> Premier; // the first item, empty when the list is empty
        std::function<void()> SelectionnePremier;
        std::function<QString(const QString& item, platform::DbError& erreur)> Execute;
        std::function<void(const QString& texte, quint32 couleur)> AfficheLibelle;
        std::function<QString()> Libelle;
        std::function<void(const QString& texte)> RetirePremierSi;
    } Evenements;

    // The long-lived duties, for the window and the tests.
    Reassort& ReassortDuCycle() { return reassort_; }
    ReorganisationHauteur& Reorganisation() { return reorganisation_; }

    // Longest times between two runs of the slow duties, and the idle time before the rest
    // move (ms of Chrono).
    static constexpr qint64 kIntervalleReassort = 90000;
    static constexpr qint64 kIntervalleReorganisation = 21600000;
    static constexpr qint64 kDelaiRepos = 30000;
    // Unsure measures of the gripper in a row, without a sure one, that stop the cycle: each is a
    // whole move of the gripper, so this bounds the time the store works without knowing.
    static constexpr int kMaxMesuresIncertaines = 5;

    // The cabinet's safety status (texte and the codes "SG", "AU", "NR", "DL"), with or without
    // its trace; the supervisor asks it too.
    virtual bool EtatSecurite(bool trace, QString& texte, QString& codes);

signals:
    void AffichageChange();

protected:
    // The operations the pass calls, one place each, so a test can stand in for the slow ones.
    // Those that touch the base give the failed statement behind an error result in erreur
    // (left ok otherwise).
    virtual bool CdeGripper(const QString& mot, qint32& status);
    virtual QString VideGripperDansPoubelle(platform::DbError& erreur);
    virtual QString VersionLasers();
    virtual qint32 rechSiEject(qint32& indexDetail, QString& sortie, QString& libelle, QString& colonne,
                               qint32& quantite, qint32& nbBoites, platform::DbError& erreur);
    virtual QString EjecteBoite(qint32 index, qint32 nbBoites, const QString& sortie, qint32 indexDetail,
                                platform::DbError& erreur);
    virtual QString ChargeGripperCompletMB(const QString& source, bool reassort, const QString& destination,
                                           platform::DbError& erreur);
    virtual QString Range1BoiteDuGripper(const QString& destination, const QString& exclus, platform::DbError& erreur);
    virtual QString ReassortInterne(qint32& nbReassortis, platform::DbError& erreur);
    virtual QString InventaireAutomate(qint32& nb, platform::DbError& erreur);
    virtual QString OptimiseRangementHauteur(qint32 gain, qint32& deplacees, platform::DbError& erreur);
    virtual QString demDeplXZ(qint32 x, qint32 z);
    virtual QString DeplGripperPositionRepos();
    virtual void LasersEteints();

private:
    QString Passe(bool refaireRef, bool viderGripper);
    // What the turns of a pass share.
    struct EtatBoucle {
        // Chrono time at which the current idle period began; 0: work was done since the rest
        // step last looked.
        qint64 debutInactif = 0;
        bool reposFait = false;
        // The pass's end text, once a step ends it.
        QString resultat;
    };
    // What a step of the turn leads to: the next step, the head of the turn again (back to
    // the ejections), or the pass's end.
    enum class Suite { Suivante, Recommence, Fin };
    using EtapeTour = Suite (CycleAuto::*)(EtatBoucle&);

    QString Boucle();
    // The pass ends with texte.
    static Suite Termine(EtatBoucle& b, const QString& texte);
    // Whether a duty last run at Chrono time dernier (0: never) is due again.
    [[nodiscard]] bool Echu(qint64 dernier, qint64 intervalle) const;
    // Whether the gripper's measures have been unsure too many times in a row to go on: the
    // pass then ends (FinSansProgres gives its text) and the cycle stops once.
    [[nodiscard]] bool MesuresSansProgres() const;
    QString FinSansProgres();
    // The turn's opening line, and the links' faults reported (never holding the pass).
    void TeteDeTour();
    // The steps of a turn, in their order; the loop reads the cycle box before all but the
    // ejections and the rest position.
    Suite EtapeEjections(EtatBoucle& b);
    Suite EtapeEvenement(EtatBoucle& b);
    Suite EtapeZoneChargement(EtatBoucle& b);
    Suite EtapeReassort(EtatBoucle& b);
    Suite EtapeInventaire(EtatBoucle& b);
    Suite EtapeReorganisation(EtatBoucle& b);
    Suite EtapeDemo(EtatBoucle& b);
    Suite EtapeDeplAleatoire(EtatBoucle& b);
    Suite EtapeRepos(EtatBoucle& b);
    Suite FinDeTour(EtatBoucle& b);
    // A step's error text that ends the pass; a failed statement behind it makes the end a
    // database one.
    QString FinEtape(const QString& texte, const platform::DbError& erreur);
    [[nodiscard]] bool Coche(const char* nom) const;
    [[nodiscard]] bool CycleCoche() const;
    [[nodiscard]] double Chrono() const;
    void Attente(float ms);
    // The reorganisation's gain text held within 5..200.
    void BorneGainReorganisation();
    // Stores the gripper's boxes while the answer is "Ok" and the cycle runs; the recorded
    // error, empty if none. travail: each storing counts as work done (restarts renewed).
    QString RangeTant(const QString& destination, const QString& exclus, bool travail);

    Station& station_;
    Robot& robot_;
    CarteLasers& lasers_;
    // Lines tagged "C" unless a call names another tag.
    const AfficheurMessages Message;
    ManipulationBoites boites_;
    RangementGripper rangement_;
    RemplissageGripper remplissage_;
    ReorganisationHauteur reorganisation_;
    Reassort reassort_;
    InventaireCycle inventaire_;
    ChoixEjection choix_;
    EjectionLigne ejection_;

    QString surligne_;
    bool tempoVisible_ = false;
    bool cycleSurligne_ = false;
    quint32 couleurStatus_ = 0;
    // The failed statement that ended the running pass, ok while none did.
    platform::DbError erreurFin_;
    bool sansProgres_ = false;
};

// The pass's event step on the operator's queue of exceptional events: the first item, run,
// shown on the queue's label and removed when it is still first.
void BrancheFileEvenements(CycleAuto& cycle, EvenementsExceptionnels& evenements);
