/*
 * Works out how many more boxes of a product the dispensing machine can take, and builds the
 * operator's restock list from that figure. CalculPlacesDispoAutomate reads the product's chutes
 * whole, adds each to the totals, then looks up the measurements of those in this station's type A
 * cabinets to decide which are valid. ListeReassortPossible calls it for each shelf product; the
 * hook set by BranchePlacesAutomate calls it for one product. Since 0 is also a normal result, a
 * caller recognises a failure through DerniereErreur, which the next call clears.
 */
#include "station/stock/PlacesAutomate.h"

#include "station/core/Station.h"
#include "station/core/TextHelpers.h"
#include "station/stock/Reserve.h"

#include <QSqlRecord>

namespace {

const QString kTypeAutomate = QStringLiteral("A");

// Message 70: whether to list only the products with a free place.
constexpr int kMsgSeulementAvecPlace = 70;

// The columns of the restock list; a product without a valid chute shows the first three.
const QString kEnteteListe =
    QStringLiteral("cip           Libelle                           Qetag  placeDispo Face StBrelith");

// A chute size the box must not exceed (less marge). A size left empty fails no test: the
// machine's tables leave unmeasured chutes so, and they are judged on their other sizes.
bool Depasse(qint32 boite, const QVariant& goulotte, qint32 marge)
{
    // Tested before toInt(), which would turn an empty size into 0 and so refuse the chute for any
    // real box.
    if (goulotte.isNull() || NzTexte(goulotte).trimmed().isEmpty())
        return false;
    // With marge 4, a chute 54 wide takes a box of 50 (50 > 50 is false), while one 53 wide
    // refuses it (50 > 49).
    return boite > goulotte.toInt() - marge;
}

} // namespace

qint32 PlacesAutomate::CalculPlacesDispoAutomate(const QString& cip, qint32& stockAutomate, qint32& capaciteAutomate,
                                                 qint32& nbGoulottes, qint32& faceGoulotte, qint32& capaciteValide,
                                                 qint32& nbGoulottesValides, bool& sousStockMini,
                                                 qint32& sommeStockMini)
{
    DerniereErreur = {};
    // Run on entry and again on failure, so what the caller had in these variables never mixes
    // with the sums, and totals half added up are wiped.
    const auto valeursDeDepart = [&] {
        stockAutomate = capaciteAutomate = nbGoulottes = faceGoulotte = 0;
        capaciteValide = nbGoulottesValides = 0;
        sousStockMini = false;
        sommeStockMini = -1;
    };
    valeursDeDepart();
    const auto echec = [&](const platform::DbError& e) {
        (void)Echec(e);
        valeursDeDepart();
        return 0;
    };
    const platform::Database& db = station_.BaseDAO;

    // Every chute of the product in the machine whose cabinet the machine knows; the
    // station's description of the cabinet, when there is one, tells whether it is ours.
    // Both statements are prepared once for the object's life: the reports ask product
    // after product.
    const auto prepare = [&]() -> platform::DbError {
        // The LEFT JOIN keeps a chute whose cabinet has no ULX_DescMeubles row, so it still counts
        // in the totals over all stations.
        goulottes_.emplace(db.query());
        platform::DbError e = goulottes_->prepare(
            QStringLiteral("SELECT pr.LargBoite, pr.HautBoite, pr.LongBoite, a.Stock, a.StockMini, a.StockMaxi, "
                           "bm.LongGoulotteMeuble, %1 AS Posit, m.typeMeuble, m.CodeChargeur, m.Face "
                           "FROM (PRODUITS pr INNER JOIN posauto a ON pr.CIP = a.CIP) "
                           "INNER JOIN [base MEUBLES] bm ON a.Meuble = bm.MEUBLE "
                           "LEFT JOIN ULX_DescMeubles m ON a.Meuble = m.NomMeuble "
                           "WHERE pr.CIP = ? AND pr.PRESENT <> 0 AND pr.aCharger <> 0 "
                           "ORDER BY a.ORDRE, a.nPosAuto")
                .arg(PositSql(QStringLiteral("a"))));
        if (e.ok()) {
            descGoulotte_.emplace(db.query());
            e = descGoulotte_->prepare(
                QStringLiteral("SELECT PosX, PosZ, Largeur, Hauteur FROM ULX_DescGoulottes WHERE CodeGoulotte = ?"));
        }
        // Both statements exist or neither does: the test of goulottes_ alone then tells whether
        // to prepare, and descGoulotte_ can be dereferenced once the first query has run.
        if (e.failed()) {
            goulottes_.reset();
            descGoulotte_.reset();
        }
        return e;
    };
    platform::DbError e;
    if (!goulottes_)
        e = prepare();
    if (e.ok())
        e = goulottes_->exec({cip});
    // A statement the connection no longer serves (the base closed and opened again) is
    // prepared afresh once before its failure counts.
    if (e.failed() && goulottes_) {
        e = prepare();
        if (e.ok())
            e = goulottes_->exec({cip});
    }
    if (e.failed())
        return echec(e);
    // Read whole before the walk, which lets the window's events run.
    QList<QSqlRecord> goulottes;
    while (goulottes_->next())
        goulottes << goulottes_->record();
    goulottes_->finish();

    platform::Query& descGoulotte = *descGoulotte_;
    qint32 places = 0;
    for (const QSqlRecord& g : std::as_const(goulottes)) {
        const qint32 stock = Entier(g.value(QStringLiteral("Stock")));
        const qint32 capacite = NbBoitesGoulotte(Entier(g.value(QStringLiteral("LongGoulotteMeuble"))),
                                                 Entier(g.value(QStringLiteral("LongBoite"))),
                                                 Entier(g.value(QStringLiteral("StockMaxi"))));
        // Counted before the validity tests, so the totals and nbGoulottes include chutes of other
        // stations and chutes too small for the box.
        stockAutomate += stock;
        capaciteAutomate += capacite;
        ++nbGoulottes;

        if (Entier(g.value(QStringLiteral("CodeChargeur"))) == station_.NumChargeur &&
            NzTexte(g.value(QStringLiteral("typeMeuble"))) == kTypeAutomate) {
            // One lookup per chute, made only for this station's type A cabinets; Posit is the key
            // that PositSql builds in the first query.
            e = descGoulotte.exec({NzTexte(g.value(QStringLiteral("Posit")))});
            if (e.failed())
                return echec(e);
            const qint32 hautBoite = Entier(g.value(QStringLiteral("HautBoite")));
            const qint32 largBoite = Entier(g.value(QStringLiteral("LargBoite")));
            // next() comes first because the values can be read only on a row; a chute without a
            // description is thus not valid. Height may equal the chute's, width must leave 4. The
            // tests against 0 are needed since a box size of 0 would pass Depasse, and a chute
            // whose PosX or PosZ is 0 is refused as well.
            const bool valide = descGoulotte.next() && !Depasse(hautBoite, descGoulotte.value(3), 0) &&
                                !Depasse(largBoite, descGoulotte.value(2), 4) && hautBoite != 0 && largBoite != 0 &&
                                Entier(descGoulotte.value(0)) != 0 && Entier(descGoulotte.value(1)) != 0;
            // Ends the lookup before the same statement is run again for the next chute.
            descGoulotte.finish();

            if (valide) {
                // Not limited to 0: two valid chutes of capacity 10 holding 4 and 12 give 6 - 2 =
                // 4 places, the overfull one reducing the sum.
                places += capacite - stock;
                capaciteValide += capacite;
                ++nbGoulottesValides;
                // Overwritten at each valid chute, so the last one in the query's order decides.
                faceGoulotte = Entier(g.value(QStringLiteral("Face")));
                const qint32 stockMini = Entier(g.value(QStringLiteral("StockMini")));
                // -1 marks a chute without reserve, the value Reserve::GestionReserve writes when
                // it switches the reserve off; adding it would distort the sum.
                if (stockMini != -1) {
                    // One chute at or below its minimum is enough, and a later one does not clear
                    // the flag: stock 2 with minimum 2 sets it.
                    if (stock <= stockMini)
                        sousStockMini = true;
                    // The sum starts from -1, so minimums of 3 and 2 come out as 4.
                    sommeStockMini += stockMini;
                }
            }
        }
        TraiteEvenements();
    }
    return places;
}

void PlacesAutomate::ListeReassortPossible(bool seulementAvecPlace)
{
    DerniereErreur = {};
    Traces& m = station_.Messages();
    const auto signaleEchec = [&] { m.TraceErreurBase(QStringLiteral("ListeReassortPossible"), DerniereErreur); };
    m.AfficheMessage(Traces::Horodatage(false) +
                         QStringLiteral(" prépare liste des produits pouvant etre rechargés dans l'automate"),
                     QString());

    // This station's shelf products, by label, with their number of boxes.
    QList<QSqlRecord> produits;
    // The GROUP BY gives one row per product and label, so the chutes are worked out once per row
    // and not once per box.
    if (Echec(station_.BaseDAO.rows(QStringLiteral("SELECT Cip, Libelle, Count(\"index\") AS NbBoitesRef "
                                                   "FROM ULX_ListeProduits WHERE CodeChargeur = ? AND Zone = 'E' "
                                                   "GROUP BY Cip, Libelle ORDER BY Libelle, Cip"),
                                    {station_.NumChargeur}, produits))) {
        signaleEchec();
        return;
    }

    // Written to the window once whole: a window already open never shows a part of it.
    QString texte = kEnteteListe + CrLf() + QString(75, QLatin1Char('-')) + CrLf();
    for (const QSqlRecord& p : std::as_const(produits)) {
        const QString cip = NzTexte(p.value(QStringLiteral("Cip")));
        qint32 stock = 0, capacite = 0, nbGoulottes = 0, face = 0, capaciteValide = 0, nbValides = 0, sommeMini = -1;
        bool sousMini = false;
        const qint32 places = CalculPlacesDispoAutomate(cip, stock, capacite, nbGoulottes, face, capaciteValide,
                                                        nbValides, sousMini, sommeMini);
        // 0 places is a valid answer, so the failure is read from DerniereErreur. Leaving here
        // drops the text built so far, and the window keeps what it had.
        if (DerniereErreur.failed()) {
            signaleEchec();
            return;
        }
        // places covers valid chutes only, nbGoulottes all of them: a product whose chutes are all
        // too small appears in the full list but not in the one limited to free places.
        if ((!seulementAvecPlace && nbGoulottes > 0) || places > 0) {
            QString ligne = ColonneAGauche(cip, 13) + QStringLiteral("! ") +
                            ColonneAGauche(p.value(QStringLiteral("Libelle")), 30) + QStringLiteral(" !") +
                            FormateChamp(TexteSigne(Entier(p.value(QStringLiteral("NbBoitesRef")))), 7, kChampADroite) +
                            QStringLiteral(" !");
            // Face 0 stands for no valid chute, in which case places is 0 for want of a chute and
            // not because the chutes are full; the columns are left out. The stock shown is that
            // of all the product's chutes, valid or not.
            if (face != 0)
                ligne += FormateChamp(TexteSigne(places), 7, kChampADroite) + QStringLiteral(" !") +
                         ColonneAGauche(TexteSigne(face), 2) + QStringLiteral(" !") +
                         FormateChamp(TexteSigne(stock), 4, kChampADroite) + QStringLiteral(" !");
            texte += ligne + CrLf();
        }
        TraiteEvenements();
    }

    m.AfficheMessage(Traces::Horodatage(false) + QStringLiteral(" fin préparation liste"), QString());
    OperatorInterface& op = station_.Operator();
    op.SetListeTexte(texte);
    op.AfficheListe();
}

void PlacesAutomate::Bt_ListeReassortPossibleVersAutomate_Click()
{
    const MsgAnswer reponse = station_.Operator().MsgBox(station_.Traduction().Message(kMsgSeulementAvecPlace),
                                                         MsgButtons::YesNo, MsgIcon::None, QString(), 1);
    // Any answer other than Yes gives the full list; no answer cancels it.
    ListeReassortPossible(reponse == MsgAnswer::Yes);
}

void BranchePlacesAutomate(Station& station)
{
    // A new object for each call keeps its DerniereErreur apart from that of a list in progress,
    // at the price of preparing the statements each time. face goes in as faceGoulotte and is set
    // to 0 before the search.
    station.SurCalculPlacesDispoAutomate = [&station](const QString& cip, qint32& face) {
        PlacesAutomate calcul(station);
        qint32 stock = 0, capacite = 0, nbGoulottes = 0, capaciteValide = 0, nbValides = 0, sommeMini = -1;
        bool sousMini = false;
        const qint32 places = calcul.CalculPlacesDispoAutomate(cip, stock, capacite, nbGoulottes, face, capaciteValide,
                                                               nbValides, sousMini, sommeMini);
        station.Messages().TraceErreurBase(QStringLiteral("CalculPlacesDispoAutomate"), calcul.DerniereErreur);
        return places;
    };
}
