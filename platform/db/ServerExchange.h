#pragma once

// The server's asynchronous exchange (inside platform/db, not for the programs): the
// connections opened beside the station's own one, without blocking, for the reads asked while
// it waits and to ask the server what a wait is for.

#include "platform/db/Database.h"

#include <QByteArray>
#include <QString>

#include <libpq-fe.h>

#include <memory>
#include <unordered_map>
#include <vector>

namespace platform {

// Where an exchange on a connection stands: done, failed, or waiting for its socket to be
// readable or writable.
enum class EtapeServeur { Fait, Lire, Ecrire, Echec };

// A connection of the same base beside the station's own. It is opened by the client library
// step by step (ouvre), each step taken when its socket is ready, so that the window's events
// run while the server answers. It runs one statement at a time: a connection taken (opening,
// running a statement or a question) is taken by nobody else until given back.
class LienServeur {
public:
    // The parameters of principal, the station's own connection: the same base, the same role.
    explicit LienServeur(PGconn* principal);
    ~LienServeur();
    LienServeur(const LienServeur&) = delete;
    LienServeur& operator=(const LienServeur&) = delete;

    // Takes the opening one step further (or, once open, reads out what is left of an answer
    // nobody awaits any more): Fait once open, set up and idle.
    EtapeServeur ouvre();
    [[nodiscard]] PGconn* connexion() const { return c_; }
    // Open, set up, and not in the middle of its opening.
    [[nodiscard]] bool ouvert() const { return etat_ == Etat::Pret; }
    [[nodiscard]] int socket() const { return c_ ? PQsocket(c_) : -1; }
    // Why the opening failed.
    [[nodiscard]] DbError echec() const;

    bool pris = false;
    // Closed with its base, or broken: finished once its taker gives it back.
    bool abandonne = false;
    // The statements with values kept prepared on it, by their text: their names.
    std::unordered_map<QString, QByteArray> kept;

private:
    enum class Etat { Neuf, Connexion, Reglage, Pret };
    std::vector<QByteArray> cles_;
    std::vector<QByteArray> valeurs_;
    PGconn* c_ = nullptr;
    Etat etat_ = Etat::Neuf;
};

// The connections beside one base: at most this many at once (reads nested in each other's
// waits, and their questions to the server).
inline constexpr std::size_t kLiensServeurMax = 6;

// A free connection beside the base of principal, taken; a new one (not yet open) when none is
// free; none past kLiensServeurMax.
std::shared_ptr<LienServeur> PrendLien(LockPolicy& policy, PGconn* principal);
// Gives a connection taken back: free for the next one, or, abandoned, finished.
void RendLien(LockPolicy& policy, const std::shared_ptr<LienServeur>& lien);
// The base closes: every connection beside it is abandoned, finished at once when free, else
// when its taker gives it back.
void FermeLiens(LockPolicy& policy);

} // namespace platform
