#pragma once

#include "platform/clock/Clock.h"
#include "platform/db/Database.h"
#include "station/core/AttenteTampon.h"
#include "station/core/CodesBarres.h"
#include "station/core/DevicePorts.h"
#include "station/core/EtatRobot.h"
#include "station/core/FonctionsEnCours.h"
#include "station/core/LiensFreres.h"
#include "station/core/ListeErreurs.h"
#include "station/core/Onglets.h"
#include "station/core/OperatorInterface.h"
#include "station/core/OptionsModel.h"
#include "station/core/Parametres.h"
#include "station/core/RechercheProduit.h"
#include "station/core/Traces.h"
#include "station/core/Traductions.h"

#include <QString>

#include <array>
#include <functional>
#include <utility>
#include <vector>

// The program's version text, "v1.0.96" form.
QString ProgramVersionText();

// The base folder of the installation: $BRELITH_HOME when set, else ~/brelith/,
// always ending with '/'.
QString DefaultBaseFolder();
// The setting (VBulmix / BASE) an installer holds while it installs a station, its number as
// value: written before the station's other settings, removed once the station's rows are
// committed. A station that finds it set starts only once its base holds the installer's rows.
inline constexpr const char* kReglageInstallationEnCours = "InstallationEnCours";
// The author the installer gives the rows it writes.
inline constexpr const char* kAuteurInstallation = "install";

// A path of the installation: relative names (the original's "Traces\TracUlmix.txt"
// spelling is accepted) are taken under the base folder; a name starting with '/' is kept.
QString PathInBase(const QString& baseFolder, const QString& name);
// A path as the parameters give it, on this machine: the original base folder
// "C:\brelith\" stands for the installation's base folder; backslashes become '/'.
QString CheminLocal(const QString& baseFolder, const QString& path);


// Everything the station's modules share: built once at start-up (or by a test over its own
// temporary folders) and handed to each module. Modules add their state here as they come.
class Station {
public:
    Station(OperatorInterface& op, platform::Clock& clock, QString baseFolder = DefaultBaseFolder());
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    OperatorInterface& Operator() { return op_; }
    platform::Clock& Clock() { return clock_; }
    OptionsModel& Options() { return options_; }
    // Message zone, trace file, clock and waits.
    Traces& Messages() { return traces_; }
    // The device port table and its exchanges.
    DevicePorts& Ports() { return ports_; }
    // Station and general parameters and the globals loaded from them.
    Parametres& Params() { return params_; }
    // Message table and translations.
    Traductions& Traduction() { return traductions_; }
    // Links to the sibling programs.
    LiensFreres& Freres() { return freres_; }
    // Product codes and box size checks.
    CodesBarres& Codes() { return codes_; }
    // Lookup in the online product base.
    RechercheProduit& Web() { return web_; }

    // The station database connection, opened at start-up and kept open.
    platform::Database BaseDAO;
    // Base folder of the installation, ending with '/'.
    QString RepertoireBase;
    // Path of the station database file (from the settings store).
    QString CheminBaseDonnees;
    // Station number 1 to 4 (CodeChargeur in the tables); 0 until read from the command line.
    int NumChargeur = 0;
    // Sound folder (station parameter PathFichSon).
    QString RepertoireSons;
    // The program's version text ("v1.0.96"), as written into the rows the station creates.
    QString VersionLogiciel = ProgramVersionText();

    // The operator's cancel and emergency requests, polled by every long sequence.
    bool ArretDemande = false;
    bool ArretUrgenceDemande = false;
    // Whoever asks for a stop of the carriage sends it: raises the cancel (and for the
    // emergency key the emergency request too; for Axes, the release of a jog key, neither),
    // then sends the immediate stop of both axes at once, from within the processing that sees
    // the request, whatever the running sequence waits for (another device, the gripper
    // program, a message, a pause). A laser measurement or gripper operation in flight still
    // ends whole on its own port; the sequence learns of the stop at its next look and ends
    // with the stop's result. The stop's own result ("Ok", or its error), "Ok" while no motion
    // layer sends it. A request made while a stop is being sent raises its flags only. The stop
    // never waits for a link: it is tried once on the link as it is, so the requester's own
    // actions after it are not held; a controller it cannot reach is shown as the device fault,
    // saying whether the stop went out unanswered or did not go out. The emergency key pressed
    // while another request's stop is out makes one attempt of its own once that one failed.
    // A flags-only "Ok" is no stop the controller answered.
    enum class Arret { Axes, Annulation, Urgence };
    QString DemandeArret(Arret arret);
    // The stop requests made so far (every DemandeArret, flags only included): an operation of
    // the carriage in flight ends on one made since it began.
    [[nodiscard]] quint64 ArretsDemandes() const { return arretsDemandes_; }
    // What sends the immediate stop of the axes: the motion layer registers it at start-up
    // under its owner's identity, and withdraws it by the same identity whatever the order
    // owners go in. The last one registered and still there sends. It gives "Ok" or its error,
    // and sets envoye to whether its frame went out.
    using EnvoiArretAxes = std::function<QString(bool& envoye)>;
    void EnregistreArretAxes(const void* proprietaire, EnvoiArretAxes envoi);
    void RetireArretAxes(const void* proprietaire);
    // Whether a start the operator asked for may go on: true at once when the emergency key
    // has not been pressed; otherwise the operator is asked to confirm the restart (No is the
    // default) and only a Yes clears ArretUrgenceDemande. quoi names what would start, in the
    // message line of either answer. The one way a start clears the emergency request.
    [[nodiscard]] bool ConfirmeRedemarrageApresArretUrgence(const QString& quoi);
    // Stop the automatic cycle at the end of its pass.
    bool ArretCycleDemande = false;
    // The cycle's consecutive restarts after an error; every unit of work done clears it.
    qint32 NbRelancesCycle = 0;
    // Chrono times (ms) of the last start of the cycle's restock and reorganisation; 0: never,
    // so the next idle turn runs them.
    qint64 TempsDernierReassort = 0;
    qint64 TempsDerniereReorganisation = 0;
    // Set while a gripper function runs; other long functions refuse to start meanwhile. The
    // gripper exchange's entry of the record below.
    bool FonctionGripperEnCours = false;
    // Set when a frame that can set the carriage jogging goes out (and from an arrow key's
    // press on), cleared only by an immediate stop the controller answered: the carriage may
    // be jogging with no routine on the stack, so a shutdown stops the axes before it closes
    // the ports whenever it is set.
    bool JogEnCours = false;
    // The long functions that run: every starter consults it, every long function holds its
    // entry while it runs.
    FonctionsEnCours& Fonctions() { return fonctions_; }

    // Version or error text of each component.
    InfosVersions VersionsStation;
    // The carriage position and the gripper's boxes, as the main window shows them.
    PositionChariot& Position() { return position_; }
    ContenuGripper& Gripper() { return contenuGripper_; }

    // The error list: its rows, their acknowledgement and the list the main window shows.
    ListeErreurs& Erreurs() { return erreurs_; }

    // Adds a row to the error list (ULX_ListeErreurs) and shows it; does nothing until the
    // start-up has set SurAjoutErreur. A failure is the hook's to report, not the caller's to
    // see: a caller whose next step depends on the row uses Erreurs().AjoutErreur.
    void AjoutErreur(qint32 indexBoite, const QString& cip, const QString& lieu, qint32 posX,
                     const QString& fonction, qint32 codeErreur, const QString& msg);
    std::function<void(qint32 indexBoite, const QString& cip, const QString& lieu, qint32 posX,
                       const QString& fonction, qint32 codeErreur, const QString& msg)>
        SurAjoutErreur;
    // Refreshes the usage counters shown by the main window; nothing until SurAfficheCompteurs
    // is set.
    void AfficheCompteurs();
    std::function<void()> SurAfficheCompteurs;
    // Journals a change of products or parameters (MemoModifProduitsParams); nothing until the
    // start-up has set SurNoteModifProduitsParams. As with AjoutErreur, the hook reports a
    // failure; Journaux::NoteModifProduitsParams gives it to a caller that must know.
    void NoteModifProduitsParams(const QString& quoi, const QString& element, const QString& detail,
                                 const QString& qui);
    std::function<void(const QString& quoi, const QString& element, const QString& detail, const QString& qui)>
        SurNoteModifProduitsParams;
    // One measure of a laser of the gripper: the averaged distance in mm as text, or an "Err:"
    // text; brut gets the raw mean. Until the laser code sets SurMesureLaser it answers
    // "Err:L99-inconnu" with a raw mean of 0.
    QString MesureLaser(qint32 laser, qint32& brut, qint32 echantillons);
    std::function<QString(qint32 laser, qint32& brut, qint32 echantillons)> SurMesureLaser;
    // Laser inventory of one dispensing-machine chute of this station (the product's posauto
    // row whose chute code is goulotte): the number of boxes as text, or an "Err:I.." text;
    // the laser code writes posauto itself. Until it sets SurInventaireGoulotteLaser the
    // answer is the laser board's silence, "Err:I03-defaut reponse carte control Lasers: ",
    // never a stock figure.
    QString InventaireGoulotteLaser(const QString& cip, const QString& goulotte, bool eteindre);
    std::function<QString(const QString& cip, const QString& goulotte, bool eteindre)> SurInventaireGoulotteLaser;

    // The main window's tabs (shown, selected), which code selects and hides without widgets.
    OngletsModel& Onglets() { return onglets_; }
    // Rebuilds the error list (with bascule, toggling its layout first); a failed statement
    // is reported in the message zone.
    void AfficheListeErreurs(bool bascule);

    // The service user's name, shown when the operator accepts new travel limits.
    QString UtilisateurSav;
    // The place the gripper is working on (loading: where it takes from; storing: where it puts).
    QString LieuEnCoursGripper;
    // X offset in mm of the next drop into each bin, by face (0..2) and bin number (0..10).
    std::array<std::array<qint32, 11>, 3> DecalagePoubelle{};

    // Loading-zone places whose boxes wait for validation, each item the place, "(", the
    // count and ")-"; box handling neither takes from nor puts into a place named in it.
    // Empty until an intake places boxes.
    QString ListeGoulAttenteValidation;
    // The rest of the loading zone's state, in memory only. TabAttenteTampon: element 0 the
    // template of the product being entered, elements 1 to NbBoitesAttente the placed boxes.
    std::array<BoiteEnAttenteTampon, kMaxBoitesAttente + 1> TabAttenteTampon{};
    qint32 NbBoitesAttente = 0;
    // Quantity asked for the current product; kept by InitListeAttente.
    qint32 QteSaisie = 0;
    // Quantity of the current product the HOST has agreed to.
    qint32 QteAccepteeHost = 0;
    // Decoded code of the latest input, control codes included; kept by InitListeAttente.
    QString CodeProduitEnCours;
    // Set while an input is processed; cleared at start-up.
    bool SaisieTamponEnCours = false;
    // The error of the validation that last failed on the pending batch; a new product waits
    // until the batch is validated or cancelled.
    QString ErreurValidationTampon;
    // Empties the pending batch: every element reset, no box, no agreed quantity, no place,
    // no failed validation.
    void InitListeAttente();
    // An order line waits for this station (the main window's "Ejection" label shows): long
    // sequences give way to the ejection while it is set. Kept by the pending-ejection tick.
    bool EjectionAfaire = false;
    // The order line an ejection of this station has taken and serves now (0: none): its record
    // of a move in flight is no line left behind by an ejection that ended unseen.
    qint64 LigneEjectionEnCours = 0;
    // Moves whose command's own answer came (its end unknown) but whose record could not be
    // told so: no later reply is theirs. Written to their records with the next record noted.
    QList<qint64> MouvementsRepondusNonNotes;
    // X of the station's first eject chute, around which the place search orders the free
    // trays of products only the robot holds; 0 until found (asked again while it is 0).
    qint32 XPointEjection = 0;
    // Refreshes the main window's list of this station's loading-zone boxes after a box left
    // the loading zone; nothing until SurAfficheContenuTampon is set.
    void AfficheContenuTampon();
    std::function<void()> SurAfficheContenuTampon;

    // The filling of the gripper: the dispensing machine's free places for a product and the
    // face of its chutes this station can load (face 0: none), answered by the restock code
    // through SurCalculPlacesDispoAutomate (until then: no place, face 0); and the
    // loading-cycle counter, 1, 2, 3, 1 ... from one filling to the next, 0 after a filling
    // that left the gripper empty. The filling gives way to an ejection (EjectionAfaire).
    qint32 CalculPlacesDispoAutomate(const QString& cip, qint32& face);
    std::function<qint32(const QString& cip, qint32& face)> SurCalculPlacesDispoAutomate;
    qint32 CompteurCyclesChargement = 0;

    // Ends the program at once, without the shutdown sequence (a fatal start-up error).
    // What start-up has launched by then is stopped first through AvantFinProgramme.
    void FinProgramme(int exitCode);
    [[nodiscard]] bool FinProgrammeDemandee() const { return finDemandee_; }
    std::function<void()> AvantFinProgramme;

private:
    bool finDemandee_ = false;
    bool arretEnEnvoi_ = false;
    // The emergency key was pressed while another request's stop was out.
    bool urgencePendantEnvoi_ = false;
    quint64 arretsDemandes_ = 0;
    // The senders of the axes' stop, by owner, in the order they were registered.
    std::vector<std::pair<const void*, EnvoiArretAxes>> arretsAxes_;
    OperatorInterface& op_;
    platform::Clock& clock_;
    OptionsModel options_;
    OngletsModel onglets_;
    PositionChariot position_;
    ContenuGripper contenuGripper_;
    Traces traces_;
    DevicePorts ports_;
    Parametres params_;
    Traductions traductions_;
    LiensFreres freres_;
    CodesBarres codes_;
    RechercheProduit web_;
    ListeErreurs erreurs_{*this};
    FonctionsEnCours fonctions_{*this};
};
