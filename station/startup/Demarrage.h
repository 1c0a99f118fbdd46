#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QLockFile;
class QObject;

class Robot;
class Station;

namespace platform {
struct DbError;
}

// The window controls the start and the stop touch. The main window implements it; tests
// record the calls. Every member does nothing unless overridden.
class FenetreDemarrage {
public:
    virtual ~FenetreDemarrage() = default;
    // Caption of the main window.
    virtual void Titre(const QString& /*caption*/) {}
    // Controls and message area as the station starts: service tabs hidden, first tabs
    // selected, loading-zone frames, face combo and password box hidden, lists laid out.
    virtual void PrepareFenetre() {}
    // The PLC panel frame, shown only for the cabinet type that has a PLC.
    virtual void MasqueFrameOMRON() {}
    // The main window translated.
    virtual void TraduitFenetrePrincipale() {}
    // A secondary window loaded and unloaded again, so that its load handler translates it.
    virtual void ChargeDechargeFenetre(const QString& /*name*/) {}
    // The parameter tables editor, modal.
    virtual void EditeurParametres() {}
    // Option button 1 of the loading-zone list sort (its click handler refreshes the list).
    virtual void SelectionTriTampon() {}
    // Tips of the day: the button shown; the window shown (not modal).
    virtual void AfficheBoutonAstuces() {}
    virtual void AfficheAstuces() {}
    // The password box shows a user name in clear.
    virtual void UtilisateurEnClair(const QString& /*name*/) {}
    // The periodic timer of the main window.
    virtual void TimerActif(bool /*on*/) {}
    // The windows that read the base on their own (a timer, an activation) stop reading it:
    // the shutdown calls it before its first step, so nothing reads the base it then closes.
    virtual void ArreteLecturesBase() {}
    // End of the start: password box visible, delivery-note frame visible with the focus
    // on its number, the window shown.
    virtual void FinInitialisation() {}
    // Number typed in the delivery-note box.
    [[nodiscard]] virtual QString NumeroBL() const { return {}; }
};

// What the start and the stop call in the layers above the motion layer (loading zone,
// cycle, lists, checks, reports). The program wires them; an unset hook does nothing, and
// a step whose counting or checking hook is unset is left out. A hook reports its own
// failures: the start goes on with what it answers.
struct HooksDemarrage {
    // Launches the gripper control program, recorded by the robot's ProgrammeGripper.
    std::function<void()> LanceProgrammeGripper;
    std::function<void()> ReinitEtat; // run-time state of the upper layers (step of the program state)
    std::function<qint32()> NbGoulottesDefinies;
    std::function<void()> ChargeListeSorties;
    std::function<void(bool)> AfficheListeErreurs;
    std::function<qint32(const QString& zone)> CompteBoites;
    std::function<qint32(qint32& boites)> CompteRefUlmixSeul;
    std::function<void()> VersionCartesLeds;
    std::function<void(qint32 jours)> PurgeDemandesEjection;
    std::function<void(qint32 jours)> PurgeErreurs;
    std::function<void(const QString& cabinet)> ControleDefinitionMeubles;
    std::function<void()> SupprimeAttenteValidation;
    std::function<void(const QString& zone)> GenereOrdrePourGET;
    std::function<void(const QString& tag)> MajFlagAutomate;
    std::function<void(qint32 laser, const QString& commande)> CommandeLaser;
    std::function<void(bool)> AfficheOngletsService;
    std::function<void(const QString& text, quint32 rgb)> AfficheMsgTampon;
    std::function<void(bool)> AfficheClavierTampon;
    std::function<void(const QString& numero, bool silencieux)> FermeBL;
    std::function<void(bool affiche)> EditionInfos;
    std::function<bool(QString& raisons)> ControleAvantCycleAuto;
    std::function<void()> DemarreCycleComplet;
    // A shutdown asked while the automatic cycle runs stops the cycle first: true when the
    // cycle takes the shutdown over (it runs it once it has ended).
    std::function<bool()> ReporteFin;

    // The names of the hooks left unset, in the order above; empty when the program has wired
    // them all.
    [[nodiscard]] QStringList NonBranches() const;
};

// The station's start and stop: the load step, the initialisation run at the first
// activation of the main window, and the shutdown run whenever the window is unloaded.
class Demarrage {
public:
    Demarrage(Station& station, Robot& robot, FenetreDemarrage& fenetre);
    ~Demarrage();
    // Whether another instance of the program runs (the lock is taken by this one otherwise).
    bool AutreInstance();
    Demarrage(const Demarrage&) = delete;
    Demarrage& operator=(const Demarrage&) = delete;

    HooksDemarrage Hooks;

    // Load step of the main window. False when the program has been ended.
    bool Chargement(const QString& ligneCommande);
    // First activation: the initialisation sequence; later activations do nothing.
    void Activation();
    // Shutdown: devices, database and links closed in order, the gripper program closed
    // (and ended by a signal when it has not ended 5 s after its CLOSE), the program state
    // recorded, the program ended. Runs once; a call made while it runs (an event handled
    // during one of its waits) returns at once. Asked for inside a routine's wait (a gripper
    // exchange, a device, a message, a box), it raises the operator's cancel and runs once the
    // routine has returned to the event loop. A jog under way (Station::JogEnCours) is stopped
    // first, whatever holds the shutdown back; during the cycle only where the cancel is up
    // (a press made inside it), so that a mark left set with nothing moving cuts no step of
    // the cycle. A step that fails is reported and the next runs:
    // the shutdown always reaches its end.
    void Dechargement();

    // Deletes the gripper program's protocol files older than 60 days.
    void PurgeTracesGripper();

    // Number of a version text, major, minor and patch three digits each ("v3.5.37" 3005037).
    static qint32 ValeurVersion(const QString& text);
    // "ULMIX-" + station + " " + state + "  " + version.
    void AfficheNomFenetrePrincipale(const QString& etat);
    // The usage counters label: moves, distance, boxes taken, ejected and brought in.
    QString TexteCompteurs() const;
    // Path of the program the system associates with a document; "" when there is none.
    static QString CheminExecutable(const QString& document);

    // True from the first instruction of the load step until the message table is filled,
    // and again when the database file is missing; the shutdown then records the state only.
    bool DemarrageAnnule = false;
    bool InitialisationFaite = false;
    QString FichierAstuces;

    // How long the gripper program is given to end after answering its CLOSE (ms), and the
    // status traced for a CLOSE that no answer came to.
    static constexpr int AttenteFinGripper = 5000;
    // How long the acquisition waits at most for the launched gripper program to open its
    // mailboxes (ms).
    static constexpr int AttenteProgrammeGripper = 10000;
    // How long the automatic start waits at most for the gripper program to leave its
    // initial state, its drives' first cycles (ms). The acquisition gives the program as long
    // for each of its requests (ACQUIRE, status, version) before it calls it faulty: a late
    // answer is asked for again meanwhile.
    static constexpr int AttenteFinInitGripper = 15000;
    static constexpr qint32 StatusSansReponse = -99;

    // The sibling's oldest accepted version.
    static constexpr const char* VersionMiniBrelith = "v3.5.37";
    // Settings store (kApplicationReglages): the program state, and the station database's password.
    static QString EtatProgramme();
    static QString MotDePasseBase();
    // The program's build comment, shown after its version.
    static QString CommentaireVersion();

private:
    void msg(const QString& text, const QString& tag = QStringLiteral("*"));
    void suite(const QString& text, bool horodate = true);
    void ecritEtat(const QString& etat);
    // The last steps of the shutdown: trace closed, last message, state 'Close'.
    void finArret();
    // A database error of the start: the engine's number and text shown, then the program
    // ended without the shutdown.
    void erreurBaseFatale(const QString& where, int numero, const QString& texte);
    // Writes a program's version among the general parameters; a failure is shown, the start goes on.
    void ecritVersion(const QString& cle, const QString& valeur, const QString& commentaire);
    // A failed change of the schema, as erreurBaseFatale shows it.
    void erreurSchema(const platform::DbError& e);
    // Whether the installation this PC's settings name is whole: an installer stopped before
    // its base's commit leaves its mark with settings that name a base without the station's
    // rows. The start then tells the operator what to run and ends, having written nothing
    // (started there, it would make rows of its own that the installer's run again refuses).
    // A mark whose rows are there is removed.
    bool installationTerminee();
    // Until the gripper program launched last (this start's) holds its mailboxes (at most
    // AttenteProgrammeGripper, and not once it has ended).
    void attendProgrammeGripper();
    // Before the automatic start: while the gripper program's state record says INIT (its
    // drives' first cycles, when the start launched it cold), or its state read is answered too
    // late to tell, at most AttenteFinInitGripper, events processed and a stop obeyed. In INIT
    // it would refuse the cycle's first operation.
    void attendFinInitGripper();
    // Whether the gripper program is free for a request: its state read says it runs no
    // operation (IDLE, INIT or ERROR). One running an earlier command (a stopped station's; it
    // drops the requests sent meanwhile) is waited for until `fin` on the station's chrono, and
    // so is one that does not answer its state (a busy machine) unless `sansReponseLibre`.
    // False when the wait ran out or a stop was asked for. The busy program is named once
    // while `annonce` is false, which it then sets.
    bool attendGripperLibre(double fin, bool sansReponseLibre, bool& annonce);
    // "CLOSE-GREVON" to the gripper program; status as traced.
    bool fermeGripper(qint32& status);
    // Sees that the gripper programs this station launched end (TermineProgramme): given
    // their time when the CLOSE was accepted, signalled at once otherwise.
    void termineProgrammeGripper(bool fermetureAcceptee);
    // Stops the gripper program this station launched ("CLOSE-GREVON", then a signal when it
    // stays) before an end without the shutdown.
    void arreteProgrammeGripper();
    bool etapesBase();
    bool etapesPortsEtVersions();
    // False when the program was ended meanwhile (a stop that came during its waits).
    bool etapeAcquisitionGripper();
    bool etapeRangsFacade();
    void etapeAstuces();
    void etapeSimulation();
    // The shutdown asked for inside a routine's wait, run from the event loop once no routine
    // waits and no gripper function runs; checked again at each round of events until then.
    void arreteApresLaRoutine();
    // Whether the program's end was asked for: ended already, or a shutdown waits for the
    // routine on the stack (the start's own waits among them) to return.
    [[nodiscard]] bool finDemandee() const;
    // One step of the shutdown: what it throws is reported, and the shutdown goes on.
    void etapeArret(const QString& quoi, const std::function<void()>& etape);

    Station& st_;
    Robot& robot_;
    FenetreDemarrage& fenetre_;
    bool arretEnCours_ = false;
    bool activationEnCours_ = false;
    bool finArretFaite_ = false;
    bool arretDiffere_ = false;
    std::unique_ptr<QLockFile> instance_;
    // The deferred shutdown's checks go with this object.
    std::unique_ptr<QObject> contexteArret_;
};
