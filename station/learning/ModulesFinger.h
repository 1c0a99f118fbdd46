#pragma once

#include <QString>

#include <array>
#include <functional>

class Station;

// The two finger modules of the gripper on port 0 (class "%", module "1" or "2", frame type
// "2", 1500 ms per exchange), as the light-barrier settings window reads and writes them: the
// last values read per finger and barrier, the reads (each True when all its exchanges
// succeeded, False at the first "Err:" reply) with their log lines, the full read and the
// refresh of one finger, and the two setpoint write frames.
//
// Each module has six barriers: 1 RS1, 2 RS2 (within one finger), 3 LSI, 4 LSO, 5 FS1, 6 FS2
// (from one finger to the other). The emitter side of a barrier is held by the emitter
// finger's module, the receiver side by the receiver finger's, under the same number.
class ModulesFinger {
public:
    explicit ModulesFinger(Station& station) : station_(station) { EffaceTablesFinger(); }

    static constexpr int NbBarrieres = 6;
    static constexpr int NbPositions = 10;
    // [barrier 0..6][finger 0..2]; barriers 1..6 and fingers 1..2 are used.
    using TableBarrieres = std::array<std::array<qint32, 3>, NbBarrieres + 1>;
    // [position 0..10][finger 0..2]; positions 1..10 are used.
    using TablePositions = std::array<std::array<qint32, 3>, NbPositions + 1>;

    TableBarrieres ValeurRecep{}, ValeurCourantIR{}, ConsigneCourantIR{}, ConsigneRecepMin{}, ConsigneRecepMax{},
        ConsigneCImin{}, ConsigneCImax{}, ValeurCalibrate{};
    TablePositions FlagErreur{}, EtatLogique{};
    // The version text of each module, or the error of its request; "ABSENT" after a clear.
    std::array<QString, 3> VersionFinger;

    // One barrier as the settings window shows it.
    struct PositionBarriere {
        qint32 barriere;
        qint32 emetteur;
        qint32 recepteur;
        const char* nom;
    };
    static constexpr int NbPositionsBarriere = 12;
    static const std::array<PositionBarriere, NbPositionsBarriere> Positions;

    // Every value 0, every flag 1 (set), every state 0, the versions "ABSENT".
    void EffaceTablesFinger();

    bool LitFlagsErreurs(int finger);
    bool LitVersionFinger(int finger);
    bool LitConsignesBarrieres(int finger);
    bool LitValeursRecepCourant(int finger);
    bool LitEtatLogique(int finger);
    bool LitTempsExecution(int finger);
    bool LitValeurCalibrate(int finger);

    // The flags first; only when they were read, the version, setpoints, readings and states,
    // each whatever the one before gave.
    void LectureComplete(int finger);
    // The flags first; only when they were read, the readings, states, execution times and
    // calibration values.
    void Rafraichit(int finger);

    // The setpoint write frames: m "1" to store them in the module's EEPROM too; the values
    // as four upper-case hexadecimal digits. f is the module holding the side written.
    static QString TrameEcritureEmetteur(int finger, bool eeprom, int barriere, qint32 courant, qint32 min, qint32 max);
    static QString TrameEcritureRecepteur(int finger, bool eeprom, int barriere, qint32 min, qint32 max);
    // One exchange on port 0: the reply payload or an "Err:" text.
    QString Envoie(const QString& commande);

    // Whether port 0 is in an exchange now (this window's or another's).
    [[nodiscard]] bool PortOccupe() const;

    // The log of the exchanges (lines ended by CR LF), and what is told of each change.
    QString Journal;
    std::function<void()> JournalChange;
    void AjouteJournal(const QString& ligne);
    void EffaceJournal();

    static constexpr int TimeOutMs = 1500;

private:
    // A reply beginning "Err:": the failure line, and false.
    bool Echec(const QString& titre, int finger, const QString& reponse);
    // One digit per position: positions 1..10 stored, all logged under their names, and true.
    // A reply of any other character stores nothing: the failure line, and false.
    bool StockeListe(TablePositions& table, const QString& titre, const char* const noms[], int finger,
                     const QString& reponse);
    QString ListeHexa(const QString& reponse, int finger, TableBarrieres* table);

    Station& station_;
};
