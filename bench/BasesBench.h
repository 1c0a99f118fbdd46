#pragma once

// The bases of the benchmarks that measure both engines: a file in /dev/shm (beside the
// server, which never waits for the disk, the file keeps its full sync but on memory), or a
// new database of the server whose connection text is in BRELITH_BENCH_SERVER (scripts/db-server
// start FOLDER), made with the locale C as the installer requires, and dropped at the end.

#include "platform/db/ConnectionText.h"
#include "platform/db/Database.h"

#include <QCoreApplication>
#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace bases_bench {

enum class Moteur { Fichier, Serveur };

inline QString TexteServeur()
{
    return qEnvironmentVariable("BRELITH_BENCH_SERVER");
}

// Statements on the server's own database (never in a transaction: CREATE DATABASE refuses one).
inline platform::DbError Admin(const QString& sql)
{
    platform::Database admin;
    platform::DbError e = admin.open(TexteServeur());
    if (e.ok())
        e = admin.exec(sql);
    return e;
}

// A place for a base on one engine: texte is what Database::open takes (the file is not made);
// empty, with the reason in erreur, when the server's database cannot be made. nom names the
// server's database (with the process id) and the file's folder.
class Base {
public:
    Base(Moteur moteur, const QString& nom)
    {
        if (moteur == Moteur::Serveur) {
            nom_ = QStringLiteral("%1_%2").arg(nom).arg(QCoreApplication::applicationPid());
            (void)Admin(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(nom_));
            if (const platform::DbError e = Admin(platform::CreateServerDatabaseSql(nom_)); e.failed()) {
                erreur = e.text;
                nom_.clear();
                return;
            }
            texte = platform::WithDatabase(TexteServeur(), nom_);
            return;
        }
        const QString modele = QStringLiteral("/brelith-%1-XXXXXX").arg(nom);
        dossier_ = std::make_unique<QTemporaryDir>(QDir(QStringLiteral("/dev/shm")).exists()
                                                       ? QStringLiteral("/dev/shm") + modele
                                                       : QDir::tempPath() + modele);
        texte = dossier_->filePath(QStringLiteral("basefic.db"));
    }
    ~Base()
    {
        if (!nom_.isEmpty())
            (void)Admin(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(nom_));
    }
    Base(const Base&) = delete;
    Base& operator=(const Base&) = delete;

    QString texte;
    QString erreur;

private:
    QString nom_;
    std::unique_ptr<QTemporaryDir> dossier_;
};

} // namespace bases_bench
