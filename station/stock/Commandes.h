#pragma once

#include "station/stock/OperationsStock.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

// One order line (CdeZdetails) with the fields of its header (CdeZentete) that the queue and
// the order list read.
struct LigneCommande {
    QString Priorite;
    qint64 RefCdeInterne = 0;
    QDateTime DateReception; // invalid when the row holds none
    QString NomSortieUtilise;
    QString StatusCde;
    QString NumTransaction;
    qint64 IndexDetail = 0;
    QString Cip;
    QString StatusLigneDetail;
    qint32 QaSortirUlmix = 0;
    qint32 LigAtraiterPar = 0;
    QString EtatDemande;
    // The label of any box of the product (order list only); empty when none.
    QString Libelle;
};

// A box of this station's shelves or loading zone that an order can name.
struct BoiteCommandable {
    QString Cip;
    QString Libelle;
};

// What an ejection writes into its line at the end. Boxes that left (sorties, counted even
// after a failure once they have left the gripper) move from QaSortirUlmix to QsortieUlmix
// relative to the stored quantities, with the exit's waiting zone and the column taken; a
// line left with nothing to eject is released.
struct IssueEjection {
    // The result, cut to what EtatDemande holds.
    QString EtatDemande;
    // "01" puts the line back into the queue; empty leaves the status as it is.
    QString StatusLigneDetail;
    // LigAtraiterPar set to 0 whatever is left.
    bool Libere = false;
    // Whether boxes left for the exit (sorties may then be 0).
    bool Sortie = false;
    qint32 Sorties = 0;
    QString ZoneAttenteProduit;
    QString Colonne;
};

// The order tables shared with the sibling programs: headers (CdeZentete) and lines
// (CdeZdetails). A line is served by the station named in LigAtraiterPar while its status
// is "01", its order's status "00" or "01" and something is left to eject; "00" marks a line
// taken by a station. Values from outside are always bound. A failing statement stops the
// operation and is left in DerniereErreur.
class Commandes : public OperationsStock {
public:
    explicit Commandes(Station& station) : OperationsStock(station) {}

    static constexpr const char* LigneEnAttente = "01";
    static constexpr const char* LignePrise = "00";
    // EtatDemande and ZoneGeoInterne hold at most this many characters.
    static constexpr int LongueurEtat = 50;
    // A text cut to what those fields hold.
    static QString CoupeEtat(const QString& texte) { return texte.left(LongueurEtat); }

    // This station's queue in serving order (priority as text, order, line); at most max
    // lines, all with 0.
    bool FileEjection(QList<LigneCommande>& lignes, int max = 0);
    // Every open line with something left to eject, whoever it is for and whatever its
    // status, in queue order, with the product's label.
    bool LignesOuvertes(QList<LigneCommande>& lignes);

    // This station's boxes in the loading zone or on the shelves whose Cip (parLieu false)
    // or Lieu (parLieu true) is the code, in the table's order.
    bool BoitesCommandables(const QString& code, bool parLieu, QList<BoiteCommandable>& boites);

    // Adds a manual order for the exit: its header (received at `moment`) and one line per
    // (CIP, quantity), for this station, in one transaction. ref gets the header's key.
    bool AjouteCommandeManuelle(const QDateTime& moment, const QString& sortie,
                                const QList<QPair<QString, qint32>>& lignes, qint64& ref);

    // Releases a line this station cannot serve: LigAtraiterPar 0 and the reason in
    // EtatDemande. A line already gone, or given to another station meanwhile, edits nothing.
    bool LibereLigne(qint64 indexDetail, const QString& etat);
    // Takes a line for an ejection: status "00" (out of every queue) and the state text, in
    // one statement that takes it only while it still waits for this station, so that of two
    // stations or programs racing for it one only wins. prise false: the line is there but
    // no longer waits for this station (another has it; nothing was written). A line already
    // gone edits nothing and counts as taken.
    bool PrendLigne(qint64 indexDetail, const QString& etat, bool& prise);
    // Writes an ejection's outcome into its line; a line already gone edits nothing.
    bool EcritIssueEjection(qint64 indexDetail, const IssueEjection& issue);

    // Deletes one line (nothing for an index of 0 or less, or a line already gone); its
    // header stays.
    bool SupprimeLigneEjection(qint64 indexDetail);

    // Keys of the orders received before the cut-off (any program, open or not).
    bool EntetesAnterieurs(const QDateTime& limite, QList<qint64>& refs);
    bool SupprimeEntete(qint64 ref);
    // Deletes the lines whose header is gone; n gets their number.
    bool SupprimeLignesOrphelines(int& n);
};
