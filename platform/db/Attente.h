#pragma once

// What the engines' waits share inside platform/db (not for the programs): one wait's bounds,
// the mark of a wait in progress on a connection, and the tables a statement names.

#include "platform/db/Database.h"

#include <QString>
#include <QVariant>

#include <algorithm>
#include <chrono>

namespace platform {

namespace detail {

// A value as both engines take it bound: dates as local text, booleans as 0/1.
QVariant Bindable(const QVariant& v);

// The table a statement works on, as the operator is told what a wait is for: the table it
// changes, else the first it reads; empty for a statement on the base as a whole (a file's
// writing transaction begun).
QString LockedTable(const QString& sql);

// The table of the statement whose name the server gave (in its letters, the statement's may
// differ), else that name.
QString AsNamed(const QString& sql, const QString& server);

inline int MsSince(std::chrono::steady_clock::time_point start)
{
    return int(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

// While the watch runs: the connection waits, until the wait's end at the latest, for what,
// and whether another session is known to hold it.
class DansAttente {
public:
    DansAttente(LockPolicy& p, std::chrono::steady_clock::time_point ends, const QString& what, bool held)
        : p_(p), ends_(p.waitEnds), what_(p.waitingFor), held_(p.waitHeld)
    {
        if (p_.waiting++ == 0 || ends < p_.waitEnds)
            p_.waitEnds = ends;
        p_.waitingFor = what;
        p_.waitHeld = held;
    }
    ~DansAttente()
    {
        --p_.waiting;
        p_.waitEnds = ends_;
        p_.waitingFor = what_;
        p_.waitHeld = held_;
    }
    DansAttente(const DansAttente&) = delete;
    DansAttente& operator=(const DansAttente&) = delete;

private:
    LockPolicy& p_;
    std::chrono::steady_clock::time_point ends_;
    QString what_;
    bool held_;
};

} // namespace detail

// One wait for another session's lock: from its start to its bound, in elapsed time, whatever
// runs in the watch meanwhile; a wait begun in another's watch ends by the other's end.
struct Query::Attente {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point ends;
    bool told = false;
    // What the wait was told to be for: the name it goes on with.
    QString what;
    // Whether the server said another session holds what it waits for.
    bool held = false;
    // Whether the statement was cancelled for waiting past the bound.
    bool annule = false;
    explicit Attente(const LockPolicy& p)
        : ends(start + std::chrono::milliseconds(p.boundMs))
    {
        if (p.waiting > 0)
            ends = std::min(ends, p.waitEnds);
    }
    [[nodiscard]] bool over() const { return std::chrono::steady_clock::now() >= ends; }
    [[nodiscard]] int leftMs() const
    {
        return std::max(1, int(std::chrono::duration_cast<std::chrono::milliseconds>(ends - std::chrono::steady_clock::now())
                                   .count()));
    }
};

} // namespace platform
