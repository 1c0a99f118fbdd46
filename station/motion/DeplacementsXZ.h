#pragma once

// The carriage move (the station's only one) and the edge positions the controller captures
// during a move; the usage counters of moves and distance; the measuring modes that record
// encoder steps, captured edges or laser distances while the carriage travels.

#include <QString>

#include <array>
#include <vector>

class QFile;
class Station;
class CommandesXZ;
class ConfigurationXZ;
class HomingXZ;

// An edge captured during a move (mm, and the millisecond clock).
struct PositionDetectee {
    qint32 X = 0;
    qint32 Z = 0;
    qint32 Temps = 0;
};

// A laser sample taken during a move (mm; XCodeur in raw X steps).
struct MesureLaserXZ {
    qint32 X = 0;
    qint32 Z = 0;
    qint32 Mesure = 0;
    qint32 Temps = 0;
    qint32 XCodeur = 0;
};

class DeplacementsXZ {
public:
    static constexpr int NbMaxPositionsDetectees = 200;
    static constexpr int NbMaxMesuresLaser = 2000;

    DeplacementsXZ(Station& station, CommandesXZ& xz, ConfigurationXZ& config, HomingXZ& homing);

    // Moves the carriage to x, z in mm (0: that axis does not move) in mode "Depl.Normal",
    // "MemoPosCodeurs", "MemoDetectFronts" or "MemoMesuresLaser" + laser digit; "Ok" or an
    // error text of the XZ layer.
    QString demDeplXZ(qint32 x, qint32 z, const QString& mode);
    // Reads one captured edge into x, z (mm): "Ok", "" when the reply is not a number, or D05.
    QString LitPositionDetectee(qint32& x, qint32& z);
    // Empties the controller's edge memory; the last read's result.
    QString RazPositionsDetectees();

    // Entries 1..200 (index 0 unused), and their count.
    std::array<PositionDetectee, NbMaxPositionsDetectees + 1> TabPositionsDetectees{};
    qint32 NbPositionsDetectees = 0;
    // Entries 1..2000 (index 0 unused), and their count.
    std::vector<MesureLaserXZ> TabMesuresLaser = std::vector<MesureLaserXZ>(NbMaxMesuresLaser + 1);
    qint32 NbMesuresLaser = 0;

private:
    QString deplacement(qint32 x, qint32 z, const QString& mode, QFile& trace);
    // The cancel or emergency request, when one is set: both axes stopped and its text in
    // resultat (true).
    bool interruption(QString& resultat);
    void compteDeplacement(qint32 x, qint32 z);
    void ligneTrace(QFile& fichier, qint64 t0, qint32 sx, qint32 sz);
    void noteFront(qint32 x, qint32 z);
    void noteMesureLaser(const QString& mode);
    QString lectureFrontsAutomate();
    // One edge read: "Ok", D05, or "" when the reply holds no position (its text in reponse).
    QString litFront(qint32& x, qint32& z, QString& reponse);
    // The same for the move, which never ends with "": such a reply gives a D99 text.
    QString lectureFront(qint32& x, qint32& z);
    void message(const QString& text);
    void messageSuite(const QString& text);
    void journal(const QString& detail);
    void attente(int ms);
    bool simulation() const;

    Station& station_;
    CommandesXZ& xz_;
    ConfigurationXZ& config_;
    HomingXZ& homing_;
};
