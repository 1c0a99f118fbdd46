#pragma once

#include "station/motion/ProcessusLance.h"

#include <QString>
#include <QStringList>

#include <vector>

class Station;

// The gripper control program as a separate process: its start, with the command line that
// tells it how to reach the gripper's drives, its end when it stays, and the backup of its
// parameter file. It keeps the one record of the copies this station launched, whoever
// launched them (the start, the tools' button): those, and only those, it may signal.
class ProgrammeGripper {
public:
    explicit ProgrammeGripper(Station& station) : station_(station) {}

    // Starts the gripper program (CheminProgGripper: its path and fixed options) with
    // "-COM" + PortGripper, or "-IP" + PortGripper when the port is longer than 3 characters,
    // the option and its value joined. The program gets its arguments as a list, no shell
    // reads them, and runs in its own folder; the station does not wait for it, but records
    // it (Retient). False, with nothing started, when the path (2 characters or fewer) or the
    // port is missing; else True, even when the start failed (later exchanges fail by their
    // time-outs).
    bool LanceProgrammeGripper();

    // Copies the gripper program's parameter file to a backup named after the moment and
    // UtilisateurSav (its path separators replaced), and says so; does nothing when there is
    // no parameter file. False, the cause shown, when the copy could not be made.
    [[nodiscard]] bool SauveParametresGripper();

    // The program and its options as the station starts them (no port option).
    struct LigneCommande {
        QString programme;
        QStringList options;
    };
    LigneCommande CommandeProgramme() const;
    // The folder of the gripper program, where its data folders lie; empty when the path
    // names no folder.
    QString DossierProgramme() const;

    // "-COM" + PortGripper, or "-IP" + PortGripper when the port is longer than 3 characters.
    QString OptionPort() const;

    // The firmware updater of the gripper's drive modules, "Grevon_Update", beside the gripper
    // program: the folder is the whole CheminProgGripper text (its options included, so that
    // a separator inside them counts) before its last separator, the updater that folder's
    // "Grevon_Update". Programs here carry no extension, as the gripper program does not.
    // Both empty when the text holds no separator.
    struct MiseAJour {
        QString programme;
        QString dossier;
    };
    MiseAJour ProgrammeMiseAJour() const;
    // Starts the updater with the port option as its one argument, in its folder (the
    // station's own current folder stays), not waited for. False when it could not start.
    bool LanceMiseAJour();

    // Process id of the last program started; 0 when none was.
    [[nodiscard]] qint64 Pid() const { return pid_; }
    // Records a copy of the gripper program this station has just started, as the last one;
    // the copies recorded before that have ended are forgotten.
    void Retient(ProcessusLance lance);
    // Whether a copy was recorded since the last TermineProgramme.
    [[nodiscard]] bool ALance() const { return !lances_.empty(); }
    // Whether the copy recorded last runs.
    [[nodiscard]] bool DernierEnCours() const { return !lances_.empty() && lances_.back().EnCours(); }
    // Process id of the last updater started; 0 when none was.
    [[nodiscard]] qint64 PidMiseAJour() const { return pidMiseAJour_; }

    // Sees that the copies recorded end, and forgets them: those that run are given up to
    // attenteMs (the station's clock, window events processed) to end by themselves, then
    // sent SIGTERM, and SIGKILL when still there 3 s later; each signal is traced with the
    // copy's id. A copy that has ended is signalled no more, whatever process has its id now.
    // A copy recorded during the waits is seen to as well. True when all ended by themselves.
    bool TermineProgramme(int attenteMs);
    // Whether the process that has this id runs (one that has ended and waits for its parent
    // does not), whichever it is: to be watched, never signalled, on that alone.
    static bool ProcessusEnCours(qint64 pid);
    static constexpr int AttenteTERM = 3000;

private:
    bool termine(std::vector<ProcessusLance>& lances, int attenteMs);

    Station& station_;
    qint64 pid_ = 0;
    qint64 pidMiseAJour_ = 0;
    // Oldest first: at most one runs the program past its single-instance lock, but a copy
    // launched while another ran may be the one that ended.
    std::vector<ProcessusLance> lances_;
};
