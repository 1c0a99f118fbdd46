#pragma once

#include "platform/db/Database.h"
#include "tests/support/TestBases.h"

#include <QString>
#include <QThread>
#include <QVariant>

#include <atomic>
#include <functional>
#include <future>
#include <thread>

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
        platform::DbError e = db.open(base);
        if (e.ok())
            e = db.begin();
        if (e.ok())
            e = db.exec(sql, params);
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
        if (e.ok())
            e = db.commit();
        else
            (void)db.rollback();
        erreur = e.text;
    });
    vu.wait();
    pendant();
    fini = true;
    autre.join();
    return erreur;
}
