/*
 * Sends the gripper to a rest position and deletes stored box rows, one at a time or as a batch.
 * The move looks its target up in the database, then hands the coordinates to the robot and turns
 * a refusal into an "Err:D.." text. Both deletions read the product code before the row goes,
 * since the trace line needs it. Each public operation clears DerniereErreur first, so afterwards
 * it speaks of that call alone.
 */
#include "station/boxes/ManipulationBoites.h"

#include "station/core/Sounds.h"
#include "station/core/Station.h"
#include "station/core/TextHelpers.h"
#include "station/motion/Robot.h"

#include <QSqlRecord>

#include <utility>

QString ManipulationBoites::DeplGripperPositionRepos(QString& numero)
{
    DerniereErreur = {};
    // numero is the caller's own variable: an empty one comes back as "01".
    if (numero.isEmpty())
        numero = QStringLiteral("01");
    station_.Messages().AfficheMessage(Traces::Horodatage(false) +
                                           QStringLiteral(" ********* deplace le gripper vers la position de REPOS ") +
                                           numero + QStringLiteral(" ***********"),
                                       QString());
    JoueSon(station_, Son::GripperVersPositionRepos);

    PositionSpeciale position;
    // The pattern has no wildcard after the number, so "01" matches only codes ending in
    // "REPO-01".
    if (!LitPositionSpeciale(QStringLiteral("%REPO-") + platform::EscapeLike(numero), QStringLiteral("g.CodeGoulotte"),
                             position))
        return ResultatEchec(DerniereErreur, QStringLiteral("D"));
    // A zero in either coordinate counts as undeclared, so the robot is not moved.
    if (position.PosX == 0 || position.PosZ == 0)
        return QStringLiteral("Err:D41-aucune position repos n'est déclarée");
    const QString reponse = robot_.Depl.demDeplXZ(position.PosX, position.PosZ, QStringLiteral("Depl.Normal"));
    if (reponse != QStringLiteral("Ok"))
        return QStringLiteral("Err:D40-défaut positionnement (") + reponse + QLatin1Char(')');
    return reponse;
}

void ManipulationBoites::MessageSuppression(qint32 index, const QString& cip, const QString& raison)
{
    // An empty raison deletes silently.
    if (!raison.isEmpty())
        station_.Messages().AfficheMessage(Traces::Horodatage(false) + QStringLiteral(" supprime ") + cip +
                                               QStringLiteral(" (i=") + QString::number(index) + QStringLiteral(") ") +
                                               raison,
                                           QString());
}

void ManipulationBoites::SupprimeBoite(qint32 index, const QString& raison)
{
    DerniereErreur = {};
    platform::Database& db = station_.BaseDAO;
    QList<QSqlRecord> boites;
    // A missing row ends the call without an error; a failed read shows only in DerniereErreur, as
    // nothing is returned.
    if (Echec(db.rows(QStringLiteral("SELECT Cip FROM ULX_ListeProduits WHERE \"index\" = ?"), {index}, boites)) ||
        boites.isEmpty())
        return;
    MessageSuppression(index, NzTexte(boites.front().value(0)), raison);
    (void)Echec(db.exec(QStringLiteral("DELETE FROM ULX_ListeProduits WHERE \"index\" = ?"), {index}));
}

bool ManipulationBoites::SupprimeBoites(const QList<qint32>& index, const QString& raison)
{
    DerniereErreur = {};
    platform::Database& db = station_.BaseDAO;
    QList<std::pair<qint32, QString>> supprimees;
    {
        platform::Transaction t(db);
        if (Echec(t.beginError()))
            return false;
        for (const qint32 i : index) {
            QList<QSqlRecord> boites;
            if (Echec(db.rows(QStringLiteral("SELECT Cip FROM ULX_ListeProduits WHERE \"index\" = ?"), {i}, boites)))
                return false;
            // An absent index is no failure. With {5, 9, 5} and no row 9, the second 5 finds its
            // row already gone: one deletion, one message, and the answer is true.
            if (boites.isEmpty())
                continue;
            if (Echec(db.exec(QStringLiteral("DELETE FROM ULX_ListeProduits WHERE \"index\" = ?"), {i})))
                return false;
            // Kept aside until the commit, so a batch that fails midway announces no deletion.
            supprimees.append({i, NzTexte(boites.front().value(0))});
        }
        if (Echec(t.commit()))
            return false;
    }
    // Said once they are gone: a message lets window events run, which must not find the
    // transaction open.
    for (const auto& [i, cip] : std::as_const(supprimees))
        MessageSuppression(i, cip, raison);
    return true;
}
