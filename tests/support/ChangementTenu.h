#pragma once

#include "platform/db/Database.h"
#include "tests/support/TestBases.h"

#include <QString>
#include <QThread>
#include <QVariant>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace changement_tenu {
// Opens a connection of its own and makes the change in a transaction left open.
inline platform::DbError Commence(platform::Database& db, const QString& base, const QString& sql,
                                  const QVariantList& params)
{
    platform::DbError e = db.open(base);
    if (e.ok())
        e = db.begin();
    if (e.ok())
        e = db.exec(sql, params);
    return e;
}
// Commits a change made, rolls back one that failed; gives what the change reported.
inline QString Termine(platform::Database& db, platform::DbError e)
{
    if (e.ok())
        e = db.commit();
    else
        (void)db.rollback();
    return e.text;
}
} // namespace changement_tenu

// Another station's change, made in a transaction of its own connection on a thread of its
// own and held while `pendant` runs: committed once a session of the base waits for the rows
// it holds (a server), or after a moment (a file queues whole writers at their start), or once
// `pendant` has returned without waiting. Returns what the change reported, empty when it was made and committed.
inline QString PendantChangementTenu(const QString& base, const QString& sql, const QVariantList& params,
                                     const std::function<void()>& pendant)
{
    std::promise<void> tenu;
    std::future<void> vu = tenu.get_future();
    QString erreur;
    std::atomic<bool> fini{false};
    std::thread autre([&] {
        platform::Database db;
        const platform::DbError e = changement_tenu::Commence(db, base, sql, params);
        tenu.set_value();
        platform::Database regard;
        if (testbases::OnServer() && regard.open(base).ok()) {
            for (int essai = 0; essai < 400 && !fini; ++essai) {
                QVariant attentes;
                if (regard.value(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
                                                "AND wait_event_type = 'Lock'"),
                                 {}, attentes)
                        .ok() &&
                    attentes.toInt() > 0)
                    break;
                QThread::msleep(50);
            }
        } else {
            QThread::msleep(300);
        }
        erreur = changement_tenu::Termine(db, e);
    });
    vu.wait();
    pendant();
    fini = true;
    autre.join();
    return erreur;
}

// Another station's change, made in a transaction of its own connection on a thread of its own
// and held until Lache() (from any thread), the end of this object, or auPlusMs of real time,
// whichever comes first: on a file the whole base is held for writing, on a server the rows the
// change touched. Made before the constructor returns.
class ChangementTenu {
public:
    ChangementTenu(const QString& base, const QString& sql, const QVariantList& params = {}, int auPlusMs = 15000)
    {
        std::promise<void> fait;
        std::future<void> vu = fait.get_future();
        autre_ = std::thread([this, base, sql, params, auPlusMs, &fait] {
            platform::Database db;
            const platform::DbError e = changement_tenu::Commence(db, base, sql, params);
            tenu_ = e.ok();
            fait.set_value();
            {
                std::unique_lock<std::mutex> verrou(m_);
                cv_.wait_for(verrou, std::chrono::milliseconds(auPlusMs), [this] { return lache_; });
            }
            erreur_ = changement_tenu::Termine(db, e);
            tenu_ = false;
        });
        vu.wait();
    }
    ~ChangementTenu() { (void)Fin(); }
    ChangementTenu(const ChangementTenu&) = delete;
    ChangementTenu& operator=(const ChangementTenu&) = delete;

    void Lache()
    {
        {
            std::lock_guard<std::mutex> verrou(m_);
            lache_ = true;
        }
        cv_.notify_all();
    }
    // Whether the change is made and not yet committed.
    [[nodiscard]] bool Tenu() const { return tenu_; }
    // Lets go, waits for the commit, and gives what the change reported (empty: made and committed).
    QString Fin()
    {
        Lache();
        if (autre_.joinable())
            autre_.join();
        return erreur_;
    }

private:
    std::thread autre_;
    std::mutex m_;
    std::condition_variable cv_;
    bool lache_ = false;
    std::atomic<bool> tenu_{false};
    QString erreur_;
};
