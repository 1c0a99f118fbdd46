#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace peers {

// Millimetres with one decimal, as the world's texts give positions.
inline QString MmText(double value) { return QString::number(value, 'f', 1); }

class PeerThread;

// One physical box of the store.
struct WorldBox {
    enum class Where { Store, Gripper, Gone };
    int id = 0; // the box row's index when the world took it from the station's base
    QString cip;
    double width = 0, height = 0, length = 0; // mm
    Where where = Where::Store;
    // Store: the chute or tray it stands in (empty when it stands where no place is known);
    // Gone: the eject zone or bin where it left the store.
    QString place;
    double x = 0, z = 0; // Store: where it stands, mm
    int face = 0;        // Store: the face of its place, 1 or 2
    double depth = 0;    // Store: from the place's front edge to the box's front face, mm
};

// The store's boxes as they physically are, for the simulated gripper's drives and for tests.
// It starts from the station's base (read only: the boxes of its shelves, chutes and gripper),
// and then only changes as boxes move: the hand puts the box of every new loading-zone row
// into its chute as the operator would, the drives tell which boxes came onto the belt and
// which left it at the carriage's place, and a box emptied at an eject zone or into a bin
// leaves the store there. Served on a loopback TCP port, one line at a time (the requests of
// platform/tml's WorldLink.h); the server runs in a thread of its own, so it answers while
// the caller blocks.
class StoreWorld {
public:
    // The carriage's X and Z in encoder steps; the world turns them into millimetres with the
    // station's coefficients.
    using Carriage = std::function<std::pair<qint32, qint32>()>;

    // Places where the carriage stands in front of a box or a place, mm.
    static constexpr double ToleranceX = 10;
    static constexpr double ToleranceZ = 25;
    // How often the hand looks for new loading-zone rows.
    static constexpr int HandPeriodMs = 100;

    // An empty databasePath stands for the installation's base, looked up in the settings
    // (VBbrecom/GENERAL/BaseFicDefaut) until it is there.
    StoreWorld(const QString& databasePath, int station, Carriage carriage);
    ~StoreWorld();
    StoreWorld(const StoreWorld&) = delete;
    StoreWorld& operator=(const StoreWorld&) = delete;

    // Listens on 127.0.0.1 (port 0: any free port). Returns the port, 0 on failure.
    quint16 listen(quint16 port = 0);
    // Why the station's base could not be read (the world then holds only what it was given
    // and tries again at each look); empty when it could.
    QString problem() const;

    // The hand, on at the start. While it is off, new loading-zone rows are passed over for
    // good: the test puts their boxes itself.
    void setHand(bool on);
    // Looks for new loading-zone rows now, as the hand does every HandPeriodMs and before the
    // drives ask what stands in front of the belt.
    void runHand();
    // A box put by a test; id 0 gets a number of its own. Returns the id, 0 when taken.
    int place(WorldBox box);

    std::optional<WorldBox> box(int id) const;
    QList<WorldBox> boxes() const;
    // Where box id left the store; empty while it is in it (or unknown).
    QString leftAt(int id) const;

private:
    class Worker;
    std::unique_ptr<PeerThread> thread_;
    Worker* worker_;
};

} // namespace peers
