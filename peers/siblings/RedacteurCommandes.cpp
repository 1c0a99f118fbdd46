/*
 * Writes orders as a sibling program would: a header row in CdeZentete, then detail rows in
 * CdeZdetails that carry the header's RefCdeInterne. ouvre comes first, since the inserts go
 * through the database it opens. Each step leaves its outcome in derniereErreur, and a failed
 * insert returns 0 instead of a row number.
 */
#include "peers/siblings/RedacteurCommandes.h"

namespace peers {

platform::DbError RedacteurCommandes::ouvre(const QString& chemin)
{
    derniereErreur = db_.open(chemin);
    return derniereErreur;
}

qint64 RedacteurCommandes::ajouteEntete(const EnteteFrere& e)
{
    QVariant id;
    // The new number is read back from the insert itself: a server's driver knows no last id.
    derniereErreur = db_.value(QStringLiteral("INSERT INTO CdeZentete (DateReception, Transport, Protocole, "
                                              "NumTransaction, Vendeur, Poste, PosteLivraison, Priorite, "
                                              "CodeUtilisateur, ObjetCommande, CompteRendu, NomSortieUtilise, "
                                              "StatusCde, TempsAttente, TempsExecution) "
                                              "VALUES (?, 'WEB', 'CDE', ?, 'V1', '002', ?, ?, 'U1', '', '', ?, ?, 0, 0) "
                                              "RETURNING RefCdeInterne"),
                               {platform::SqlDateTime(e.reception), e.numTransaction, e.sortie, e.priorite, e.sortie,
                                e.statusCde},
                               id);
    return derniereErreur.ok() ? id.toLongLong() : 0;
}

qint64 RedacteurCommandes::ajouteLigne(qint64 refCdeInterne, const LigneFrere& l)
{
    // The quantity is bound twice: 3 gives QteD 3 and QaSortirUlmix 3, while QteS and QsortieUlmix
    // start at 0.
    QVariant id;
    derniereErreur = db_.value(QStringLiteral("INSERT INTO CdeZdetails (RefCdeInterne, Cip, QteD, QteS, QaSortirUlmix, "
                                              "QsortieUlmix, LigAtraiterPar, StatusLigneDetail, ZoneAttenteProduit, "
                                              "EtatDemande, NumSerie, ZoneGeoInterne) "
                                              "VALUES (?, ?, ?, 0, ?, 0, ?, ?, '', ?, '', '') RETURNING IndexDetail"),
                               {refCdeInterne, l.cip, l.quantite, l.quantite, l.station, l.status, l.etat}, id);
    return derniereErreur.ok() ? id.toLongLong() : 0;
}

qint64 RedacteurCommandes::ajouteCommande(const EnteteFrere& entete, const LigneFrere& ligne)
{
    const qint64 ref = ajouteEntete(entete);
    // Without a header there is no number to attach a line to, so none is tried. The result is the
    // line's IndexDetail, not the order's number; on 0, derniereErreur tells about the last insert
    // tried.
    return ref == 0 ? 0 : ajouteLigne(ref, ligne);
}

} // namespace peers
