#pragma once

#include "platform/db/Database.h"

#include <QDateTime>
#include <QString>

namespace peers {

// An order header as a sibling program writes it.
struct EnteteFrere {
    QString priorite = QStringLiteral("1");
    QString sortie = QStringLiteral("S1"); // PosteLivraison and NomSortieUtilise
    QString statusCde = QStringLiteral("01");
    QDateTime reception = QDateTime::currentDateTime();
    QString numTransaction = QStringLiteral("T0000001");
};

// An order line as a sibling program writes it.
struct LigneFrere {
    QString cip;
    qint32 quantite = 1; // QteD and QaSortirUlmix
    qint32 station = 1;  // LigAtraiterPar
    QString status = QStringLiteral("01");
    QString etat; // EtatDemande
};

// The sibling programs' side of the shared order tables: writes order headers and lines
// through a connection of its own to the station database, as they do.
class RedacteurCommandes {
public:
    // Opens the station database; the error of the engine when it fails.
    platform::DbError ouvre(const QString& chemin);

    // The new header's key (RefCdeInterne), 0 on failure.
    qint64 ajouteEntete(const EnteteFrere& entete);
    // The new line's key (IndexDetail) for an order (which need not exist), 0 on failure.
    qint64 ajouteLigne(qint64 refCdeInterne, const LigneFrere& ligne);
    // A header and one line: the line's key, 0 on failure.
    qint64 ajouteCommande(const EnteteFrere& entete, const LigneFrere& ligne);

    // The last failure.
    platform::DbError derniereErreur;

private:
    platform::Database db_;
};

} // namespace peers
