#pragma once

#include <QString>
#include <QStringList>

class Station;

// The gripper control program as a separate process: its start, with the command line that
// tells it how to reach the gripper's drives, and the backup of its parameter file.
class ProgrammeGripper {
public:
    explicit ProgrammeGripper(Station& station) : station_(station) {}

    // Starts the gripper program (CheminProgGripper: its path and fixed options) with
    // "-COM" + PortGripper, or "-IP" + PortGripper when the port is longer than 3 characters,
    // the option and its value joined. The program gets its arguments as a list, no shell
    // reads them, and runs in its own folder; the station does not wait for it. False, with
    // nothing started, when the path (2 characters or fewer) or the port is missing; else
    // True, even when the start failed (later exchanges fail by their time-outs).
    bool LanceProgrammeGripper();

    // Copies the gripper program's parameter file to a backup named after the moment and
    // UtilisateurSav, and says so; does nothing when there is no parameter file.
    void SauveParametresGripper();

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
    // Process id of the last updater started; 0 when none was.
    [[nodiscard]] qint64 PidMiseAJour() const { return pidMiseAJour_; }

    // Sees that the program started as process pid ends: it is given up to attenteMs (the
    // station's clock, window events processed) to end by itself, then sent SIGTERM, and
    // SIGKILL when it is still there 3 s later; each signal is traced. True when it ended
    // by itself.
    bool TermineProgramme(qint64 pid, int attenteMs);
    // Whether the process runs (a process that has ended and waits for its parent does not).
    static bool ProcessusEnCours(qint64 pid);
    static constexpr int AttenteTERM = 3000;

private:
    Station& station_;
    qint64 pid_ = 0;
    qint64 pidMiseAJour_ = 0;
};
