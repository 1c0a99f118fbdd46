#include "platform/db/ServerExchange.h"

#include "platform/db/Attente.h"
#include "platform/db/ServerResult.h"

#include <QSqlDriver>

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <utility>

namespace platform {

namespace {

// The main connection's handle in the server's driver; none while closed.
PGconn* Handle(const QSqlDatabase& db)
{
    if (!db.isOpen() || !db.driver())
        return nullptr;
    const QVariant h = db.driver()->handle();
    if (!h.isValid() || (qstrcmp(h.typeName(), "PGconn*") != 0 && qstrcmp(h.typeName(), "pg_conn*") != 0))
        return nullptr;
    return *static_cast<PGconn* const*>(h.data());
}

// The session's settings the answers are read with, as the driver sets its own connection's.
const char* const kReglage = "SET client_min_messages TO warning; SET DateStyle TO 'ISO'; SET bytea_output TO escape";

// The results of what was sent on a connection, read as they come without blocking: the last
// one answered and the first failure. A copy from or to the program (which the programs never
// exchange) is ended at once, its data dropped, and fails the statement.
class Resultats {
public:
    explicit Resultats(PGconn* c) : c_(c) {}
    ~Resultats()
    {
        PQclear(dernier_);
        PQclear(echec_);
    }
    Resultats(const Resultats&) = delete;
    Resultats& operator=(const Resultats&) = delete;

    EtapeServeur avance()
    {
        if (!PQconsumeInput(c_))
            return EtapeServeur::Echec;
        for (;;) {
            if (copieSortante_) {
                char* ligne = nullptr;
                int n = 0;
                while ((n = PQgetCopyData(c_, &ligne, 1)) > 0)
                    PQfreemem(ligne);
                if (n == 0)
                    return EtapeServeur::Lire;
                copieSortante_ = false; // ended (or failed: the next result tells)
            }
            if (PQisBusy(c_))
                return EtapeServeur::Lire;
            PGresult* r = PQgetResult(c_);
            if (!r)
                return EtapeServeur::Fait;
            const ExecStatusType s = PQresultStatus(r);
            switch (s) {
            case PGRES_COMMAND_OK:
            case PGRES_TUPLES_OK:
            case PGRES_EMPTY_QUERY:
                PQclear(dernier_);
                dernier_ = r;
                continue;
            case PGRES_BAD_RESPONSE:
            case PGRES_NONFATAL_ERROR:
            case PGRES_FATAL_ERROR:
                if (!echec_)
                    echec_ = r;
                else
                    PQclear(r);
                continue;
            case PGRES_COPY_OUT:
                copieSortante_ = true;
                break;
            case PGRES_COPY_IN:
            case PGRES_COPY_BOTH:
                // The server then fails the copy, and answers.
                (void)PQputCopyEnd(c_, "copie non prise en charge par le programme");
                break;
            default:
                break;
            }
            if (horsCadre_.isEmpty())
                horsCadre_ = QString::fromLatin1(PQresStatus(s));
            PQclear(r);
        }
    }
    // What the statement answered: ok, or its failure.
    [[nodiscard]] DbError erreur() const
    {
        if (horsCadre_.startsWith(QLatin1String("PGRES_COPY")))
            return {-1, QStringLiteral("le serveur attend une copie COPY de ou vers le programme, qui n'en fait "
                                       "pas : instruction arrêtée")};
        if (!horsCadre_.isEmpty())
            return {-1, QStringLiteral("réponse du serveur non prise en charge (%1) : instruction arrêtée").arg(horsCadre_)};
        if (echec_ || !dernier_ || PQstatus(c_) != CONNECTION_OK)
            return ServerFailure(c_, echec_);
        return {};
    }
    // The statement's result, now the caller's.
    PGresult* prend() { return std::exchange(dernier_, nullptr); }

private:
    PGconn* c_;
    PGresult* dernier_ = nullptr;
    PGresult* echec_ = nullptr;
    QString horsCadre_;
    bool copieSortante_ = false;
};

// What a wait asks the server about its own session, on a connection beside, without blocking:
// the table it waits for (or holds a row's lock on) and whether it waits for a lock; asked so,
// its statement is cancelled when it does (a statement that met several locks in turn, still
// waiting past the bound).
class Regard {
public:
    struct Reponse {
        QString table;
        bool verrou = false;
        bool pourAnnuler = false;
        bool annule = false;
        bool echec = false; // no answer: the connection beside failed
    };

    explicit Regard(LockPolicy& p) : p_(p) {}
    ~Regard() { lache(); }
    Regard(const Regard&) = delete;
    Regard& operator=(const Regard&) = delete;

    void demande(PGconn* principal, int pid, bool annule)
    {
        lien_ = PrendLien(p_, principal);
        if (!lien_)
            return;
        pid_ = QByteArray::number(pid);
        annule_ = annule;
        envoye_ = false;
        vu_ = {};
        vu_.pourAnnuler = annule;
        avance();
    }
    [[nodiscard]] bool actif() const { return lien_ != nullptr; }
    [[nodiscard]] pollfd sonde() const
    {
        return {lien_->socket(), short(etape_ == EtapeServeur::Ecrire ? POLLOUT : POLLIN), 0};
    }
    // Its connection's socket is ready.
    void avance()
    {
        if (!lien_)
            return;
        if (lien_->abandonne) {
            fin(false);
            return;
        }
        if (!envoye_) {
            etape_ = lien_->ouvre();
            if (etape_ == EtapeServeur::Echec) {
                fin(false);
                return;
            }
            if (etape_ != EtapeServeur::Fait)
                return;
            // A row's lock shows as the tuple the waiting session holds or waits for; a table's
            // as the relation's lock it waits for.
            static const char* const question =
                "SELECT c.relname, l.granted, CASE WHEN $2::boolean AND NOT l.granted THEN "
                "pg_cancel_backend($1::integer) END FROM pg_locks l LEFT JOIN pg_class c ON c.oid = l.relation "
                "WHERE l.pid = $1::integer AND (NOT l.granted OR l.locktype = 'tuple') ORDER BY "
                "(l.locktype = 'tuple') DESC, l.granted";
            const char* valeurs[] = {pid_.constData(), annule_ ? "true" : "false"};
            if (!PQsendQueryParams(lien_->connexion(), question, 2, nullptr, valeurs, nullptr, nullptr, 0)) {
                fin(false);
                return;
            }
            envoye_ = true;
        }
        PGconn* c = lien_->connexion();
        etape_ = EtapeServeur::Lire;
        if (!PQconsumeInput(c)) {
            fin(false);
            return;
        }
        while (!PQisBusy(c)) {
            PGresult* r = PQgetResult(c);
            if (!r) {
                fin(true);
                return;
            }
            if (PQresultStatus(r) == PGRES_TUPLES_OK) {
                for (int i = 0; i < PQntuples(r); ++i) {
                    if (PQgetvalue(r, i, 1)[0] != 't') {
                        vu_.verrou = true;
                        vu_.annule = vu_.annule || PQgetvalue(r, i, 2)[0] == 't';
                    }
                    if (vu_.table.isEmpty() && !PQgetisnull(r, i, 0))
                        vu_.table = QString::fromUtf8(PQgetvalue(r, i, 0));
                }
            }
            PQclear(r);
        }
    }
    // The answer, once come (taken by the caller).
    std::optional<Reponse> reponse;

private:
    void fin(bool repondu)
    {
        if (!repondu) {
            lien_->abandonne = true;
            vu_ = {};
            vu_.pourAnnuler = annule_;
            vu_.echec = true;
        }
        reponse = vu_;
        lache();
    }
    // An answer left unread is read out by the connection's next taker (LienServeur::ouvre).
    void lache()
    {
        if (lien_)
            RendLien(p_, lien_);
        lien_.reset();
    }
    LockPolicy& p_;
    std::shared_ptr<LienServeur> lien_;
    EtapeServeur etape_ = EtapeServeur::Ecrire;
    QByteArray pid_;
    bool annule_ = false;
    bool envoye_ = false;
    Reponse vu_;
};

} // namespace

// ---------------------------------------------------------------- connections beside

LienServeur::LienServeur(PGconn* principal)
{
    PQconninfoOption* options = principal ? PQconninfo(principal) : nullptr;
    for (const PQconninfoOption* o = options; o && o->keyword; ++o) {
        if (!o->val || !*o->val || qstrcmp(o->keyword, "client_encoding") == 0)
            continue;
        cles_.emplace_back(o->keyword);
        valeurs_.emplace_back(o->val);
    }
    PQconninfoFree(options);
    cles_.emplace_back("client_encoding");
    valeurs_.emplace_back("UTF8");
}

LienServeur::~LienServeur()
{
    if (c_)
        PQfinish(c_);
}

EtapeServeur LienServeur::ouvre()
{
    switch (etat_) {
    case Etat::Neuf: {
        std::vector<const char*> cles;
        std::vector<const char*> valeurs;
        for (std::size_t i = 0; i < cles_.size(); ++i) {
            cles.push_back(cles_[i].constData());
            valeurs.push_back(valeurs_[i].constData());
        }
        cles.push_back(nullptr);
        valeurs.push_back(nullptr);
        c_ = PQconnectStartParams(cles.data(), valeurs.data(), 0);
        if (!c_ || PQstatus(c_) == CONNECTION_BAD)
            return EtapeServeur::Echec;
        etat_ = Etat::Connexion;
        // As the library says after a start: wait until the socket is writable, then poll.
        return EtapeServeur::Ecrire;
    }
    case Etat::Connexion:
        switch (PQconnectPoll(c_)) {
        case PGRES_POLLING_READING:
            return EtapeServeur::Lire;
        case PGRES_POLLING_WRITING:
            return EtapeServeur::Ecrire;
        case PGRES_POLLING_OK:
            break;
        default:
            return EtapeServeur::Echec;
        }
        if (!PQsendQuery(c_, kReglage))
            return EtapeServeur::Echec;
        etat_ = Etat::Reglage;
        [[fallthrough]];
    case Etat::Reglage:
    case Etat::Pret:
        if (!PQconsumeInput(c_))
            return EtapeServeur::Echec;
        while (!PQisBusy(c_)) {
            PGresult* r = PQgetResult(c_);
            if (!r) {
                etat_ = Etat::Pret;
                return EtapeServeur::Fait;
            }
            const bool rate = etat_ == Etat::Reglage && PQresultStatus(r) != PGRES_COMMAND_OK;
            PQclear(r);
            if (rate)
                return EtapeServeur::Echec;
        }
        return EtapeServeur::Lire;
    }
    return EtapeServeur::Echec;
}

DbError LienServeur::echec() const
{
    return ServerFailure(c_, nullptr);
}

std::shared_ptr<LienServeur> PrendLien(LockPolicy& policy, PGconn* principal)
{
    auto& liens = policy.voisins;
    for (auto it = liens.begin(); it != liens.end();) {
        LienServeur& l = **it;
        if (l.pris || l.abandonne) {
            ++it;
            continue;
        }
        // One the server has closed meanwhile (a restart, an idle time-out) is dropped.
        if (!PQconsumeInput(l.connexion()) || PQstatus(l.connexion()) != CONNECTION_OK) {
            l.abandonne = true;
            it = liens.erase(it);
            continue;
        }
        l.pris = true;
        return *it;
    }
    if (!principal || liens.size() >= kLiensServeurMax)
        return nullptr;
    auto lien = std::make_shared<LienServeur>(principal);
    lien->pris = true;
    liens.push_back(lien);
    return lien;
}

void RendLien(LockPolicy& policy, const std::shared_ptr<LienServeur>& lien)
{
    lien->pris = false;
    // One given back half open cannot be taken on where it stopped: its next step needs its
    // socket ready, which nobody watched meanwhile.
    if (!lien->ouvert() || PQstatus(lien->connexion()) != CONNECTION_OK)
        lien->abandonne = true;
    if (!lien->abandonne)
        return;
    auto& liens = policy.voisins;
    liens.erase(std::remove(liens.begin(), liens.end(), lien), liens.end());
}

void FermeLiens(LockPolicy& policy)
{
    for (const auto& lien : policy.voisins)
        lien->abandonne = true;
    policy.voisins.clear();
}

// ---------------------------------------------------------------- the exchange

// On a server, the statement goes with its values through the client library, and its answer
// is awaited on the connection's socket: while none comes, the watch runs every slice (events
// run there), and the statement keeps waiting where it is, holding what its transaction holds.
// It ends at the bound by the server's own lock time-out (set for the session, or, for a read
// asked inside another wait, to what is left of the first one's), never undone or made again.
// A read asked while the connection waits goes on a connection beside it, out of the waiting
// transaction (the window's reads see what other stations see), one of its own: a read asked
// in that read's wait takes another, so that each connection runs one statement at a time.
DbError Query::serveur(const QString& sql, const QVariantList& params)
{
    const std::shared_ptr<LockPolicy> policy = policy_;
    sql_ = sql;
    q_ = QSqlQuery();
    beside_ = policy->waiting > 0;
    PGconn* const principal = Handle(db_);
    if (!principal)
        return {-1, QStringLiteral("Base de données non ouverte")};
    Attente attente(*policy);
    PGconn* c = principal;
    const int generation = policy->connexion;
    std::function<bool()> ouverte = [policy, generation] { return policy->connexion == generation; };
    std::shared_ptr<LienServeur> lien;
    struct Rendu {
        LockPolicy& p;
        std::shared_ptr<LienServeur>& l;
        ~Rendu()
        {
            if (l)
                RendLien(p, l);
        }
    } rendu{*policy, lien};
    PGresult* last = nullptr;
    if (beside_) {
        lien = PrendLien(*policy, principal);
        if (!lien)
            return {-1, QStringLiteral("lecture non faite : trop de lectures en cours pendant l'attente de %1, à refaire")
                            .arg(policy->waitingFor.isEmpty() ? QStringLiteral("la base") : policy->waitingFor)};
        ouverte = [lien] { return !lien->abandonne; };
        EtapeServeur fin = EtapeServeur::Echec;
        if (DbError e = attendServeur([&lien] { return lien->socket(); }, [&lien] { return lien->ouvre(); }, ouverte,
                                      sql, attente, 0, fin);
            e.failed())
            return e;
        if (fin != EtapeServeur::Fait) {
            lien->abandonne = true;
            return lien->echec();
        }
        c = lien->connexion();
        // The connection beside serves only these reads: each sets its own bound.
        const QByteArray set = "SET lock_timeout = " + QByteArray::number(attente.leftMs());
        if (DbError e = reponse(c, PQsendQuery(c, set.constData()) != 0, ouverte, sql, attente, 0, last); e.failed())
            return e;
        PQclear(last);
        last = nullptr;
    }
    const int pid = PQbackendPID(c);
    // The server's text, only where it is sent (a kept statement goes by its name).
    const auto text = [&sql] { return Numbered(ServerSql(sql)); };
    // A connection beside that broke is finished once given back (RendLien); the station's own
    // is the base's, which tells it lost.
    const auto fini = [&](DbError e) {
        if (e.ok())
            q_ = QSqlQuery(new ReponseServeur(db_.driver(), std::exchange(last, nullptr)));
        return e;
    };
    if (params.isEmpty())
        return fini(reponse(c, PQsendQuery(c, text().constData()) != 0, ouverte, sql, attente, pid, last));
    std::vector<std::optional<QByteArray>> values;
    values.reserve(size_t(params.size()));
    std::vector<const char*> pointers;
    for (const QVariant& p : params) {
        values.push_back(ServerValue(p));
        pointers.push_back(values.back() ? values.back()->constData() : nullptr);
    }
    const int n = int(params.size());
    // A statement with values is kept prepared on its connection, by its text, so that the
    // server reads and plans it once (a bounded number: the programs run a few hundred texts).
    // Its preparation waits as a statement does: reading it takes its tables' locks.
    std::unordered_map<QString, QByteArray>& kept = lien ? lien->kept : policy->kept;
    auto it = kept.find(sql);
    if (it == kept.end() && kept.size() < 512) {
        const QByteArray name = "brelith_" + QByteArray::number(++policy->keptSerial);
        if (DbError e = reponse(c, PQsendPrepare(c, name.constData(), text().constData(), n, nullptr) != 0, ouverte, sql,
                                attente, pid, last);
            e.failed())
            return fini(e);
        PQclear(last);
        last = nullptr;
        it = kept.emplace(sql, name).first;
    }
    const bool prepared = it != kept.end();
    const int sent = prepared ? PQsendQueryPrepared(c, it->second.constData(), n, pointers.data(), nullptr, nullptr, 0)
                              : PQsendQueryParams(c, text().constData(), n, nullptr, pointers.data(), nullptr, nullptr, 0);
    const DbError e = reponse(c, sent != 0, ouverte, sql, attente, pid, last);
    // A kept statement the server no longer knows, or whose tables changed form, is read
    // afresh at the next run.
    if (e.failed() && prepared && ouverte() &&
        (e.text.endsWith(QLatin1String("(26000)")) || e.text.endsWith(QLatin1String("(0A000)"))))
        kept.erase(it);
    return fini(e);
}

DbError Query::reponse(PGconn* c, bool sent, const std::function<bool()>& ouverte, const QString& sql,
                       Attente& attente, int pid, PGresult*& last)
{
    last = nullptr;
    if (!sent)
        return ServerFailure(c, nullptr);
    Resultats resultats(c);
    EtapeServeur fin = EtapeServeur::Echec;
    if (DbError e = attendServeur([c] { return PQsocket(c); }, [&resultats] { return resultats.avance(); }, ouverte, sql,
                                  attente, pid, fin);
        e.failed())
        return e;
    DbError e = resultats.erreur();
    if (attente.annule && e.text.endsWith(QLatin1String("(57014)")))
        e = {DbLockConflict, QStringLiteral("canceling statement due to lock timeout (55P03)")};
    if (e.ok())
        last = resultats.prend();
    return e;
}

// Nothing here blocks the window longer than a slice: the exchange's steps are taken as its
// socket is ready, the questions to the server (what the wait is for, its cancel) go on a
// connection beside, sent and read the same way, and the watch runs every slice without an
// answer.
DbError Query::attendServeur(const std::function<int()>& socket, const std::function<EtapeServeur()>& avance,
                             const std::function<bool()>& ouverte, const QString& sql, Attente& attente, int pid,
                             EtapeServeur& fin)
{
    using Horloge = std::chrono::steady_clock;
    const std::shared_ptr<LockPolicy> policy = policy_;
    // Kept for the whole wait: a watch changed meanwhile serves the next one.
    const std::function<void(const LockWait&)> watch = policy->watch;
    const auto tranche = std::chrono::milliseconds(kLockSliceMs);
    // The server's time-out counts from the wait for a lock, per lock: a statement still
    // waiting for a lock a moment past the bound (one that met several in turn) is cancelled,
    // and fails as a time-out. One that only works long is left to work.
    const auto depasse = std::chrono::milliseconds(kLockSliceMs * 4);
    auto annuleA = attente.ends + depasse;
    auto prochaine = Horloge::now() + tranche;
    // After a question without an answer (no connection beside), the next one a second later.
    Horloge::time_point pasAvant{};
    std::optional<Regard::Reponse> vu;
    bool demande = false;
    Regard regard(*policy);
    fin = avance();
    for (;;) {
        if (fin == EtapeServeur::Fait || fin == EtapeServeur::Echec)
            return {};
        pollfd fds[2] = {{socket(), short(fin == EtapeServeur::Ecrire ? POLLOUT : POLLIN), 0}, {-1, 0, 0}};
        nfds_t n = 1;
        if (regard.actif())
            fds[n++] = regard.sonde();
        const auto jusqua = watch ? prochaine : annuleA;
        const auto reste = std::chrono::duration_cast<std::chrono::milliseconds>(jusqua - Horloge::now()).count();
        const int r = ::poll(fds, n, int(std::clamp<long long>(reste, 0, 60000)));
        if (r < 0 && errno != EINTR)
            fds[0].revents = POLLERR; // the exchange's step tells what failed
        if (n > 1 && fds[1].revents)
            regard.avance();
        if (fds[0].revents) {
            fin = avance();
            if (fin == EtapeServeur::Fait || fin == EtapeServeur::Echec)
                return {};
        }
        if (regard.reponse) {
            const Regard::Reponse rep = *std::exchange(regard.reponse, std::nullopt);
            if (rep.echec)
                pasAvant = Horloge::now() + std::chrono::seconds(1);
            attente.held = attente.held || rep.verrou;
            if (rep.pourAnnuler)
                attente.annule = attente.annule || rep.annule;
            else
                vu = rep;
        }
        const auto now = Horloge::now();
        if (now >= annuleA) {
            if (pid && !attente.annule && !regard.actif() && now >= pasAvant)
                regard.demande(Handle(db_), pid, true);
            annuleA = now + depasse;
        }
        if (!watch || now < prochaine)
            continue;
        prochaine = now + tranche;
        // One reading of the clock: the slice told is always one before the bound.
        if (now >= attente.ends)
            continue;
        // No answer for a slice: the statement waits, for another session's lock most likely.
        const int attendu = int(std::chrono::duration_cast<std::chrono::milliseconds>(now - attente.start).count());
        LockWait w{attente.told ? attente.what : detail::LockedTable(sql), attendu, policy->boundMs, false};
        if (pid && !attente.told) {
            const bool bientot = attendu + kLockSliceMs >= kLockWaitTellMs;
            if (vu && vu->verrou && attendu >= kLockWaitTellMs) {
                w.what = vu->table.isEmpty() ? w.what : detail::AsNamed(sql, vu->table);
                w.tell = true;
                attente.told = true;
                attente.what = w.what;
            } else if (vu && !vu->verrou && bientot) {
                vu.reset(); // asked again: it may wait for a lock by now
            }
            // Asked at the first slice (a change refused meanwhile says who holds it back, and
            // a connection beside has the time to open on a busy machine), then again, while no
            // lock was seen, from a slice before the wait is worth a word.
            if (!attente.told && !vu && !regard.actif() && now >= pasAvant && (!demande || bientot)) {
                regard.demande(Handle(db_), pid, false);
                demande = true;
            }
        }
        {
            detail::DansAttente dans(*policy, attente.ends, w.what, attente.held);
            watch(w);
        }
        // Events ran in the watch: the base may have been closed meanwhile, its connection
        // gone with it.
        if (!ouverte())
            return {DbFileNotFound, QStringLiteral("Base de données fermée pendant l'attente de %1").arg(w.what)};
    }
}

} // namespace platform
