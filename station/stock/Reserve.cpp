/*
 * Calculates how many boxes the machine's chutes hold and switches a product's reserve on or off.
 * NbBoitesGoulotte is the shared capacity formula: PlacesAutomate uses it for free places,
 * GestionReserve to turn a percentage into a number of boxes, and CalculCapaciteAutomate to total
 * the machine. GestionReserve handles a product's chutes one by one, working out the minimum and
 * then writing chute and product in one transaction per chute. Both methods read their rows whole
 * before the loop, which lets the window's events run, and clear DerniereErreur on entry so that
 * it speaks of the current call.
 */
#include "station/stock/Reserve.h"

#include "platform/settings/SettingsStore.h"
#include "station/core/Station.h"
#include "station/core/TextHelpers.h"

#include <QSqlRecord>

#include <algorithm>
#include <cmath>

namespace {

// Returned both for a product without a chute and for a failed statement; DerniereErreur tells the
// two apart.
const QString kEchec = QStringLiteral("Err:");

} // namespace

qint32 NbBoitesGoulotte(qint32 longueurGoulotte, qint32 longueurBoite, qint32 maximum)
{
    // Also keeps the division below from dividing by 0 when the box length is not filled in.
    if (longueurGoulotte <= 0 || longueurBoite <= 0)
        return 0;
    // Whole part, toward zero: a chute shorter than its 20 mm margin holds nothing.
    const qint32 n = (longueurGoulotte - 20) / longueurBoite;
    // A chute of 820 with boxes of 130 gives 800 / 130 = 6; a maximum of 5 brings it to 5, one of
    // 8 leaves 6, and 0 sets no limit.
    if (maximum > 0 && n >= maximum)
        return maximum;
    return n;
}

QString Reserve::RegleStockMini()
{
    return platform::SettingsStore::GetSetting(QStringLiteral("VBbrecom"), QStringLiteral("GENERAL"),
                                               QStringLiteral("StockMiniReserve"), QStringLiteral("auto 50%"));
}

QString Reserve::GestionReserve(const QString& cip, bool active, const QString& filtre, const QString& regle)
{
    DerniereErreur = {};
    platform::Database& db = station_.BaseDAO;
    Traces& m = station_.Messages();

    QList<QSqlRecord> goulottes;
    if (Echec(db.rows(QStringLiteral("SELECT p.nPosAuto, pr.CIP, pr.LIBELLE, pr.LongBoite, p.StockMini, "
                                     "p.StockMaxi, %1 AS Posit FROM PRODUITS pr INNER JOIN posauto p "
                                     "ON p.CIP = pr.CIP WHERE pr.CIP = ? ORDER BY p.ORDRE, p.nPosAuto")
                          .arg(PositSql(QStringLiteral("p"))),
                      {cip}, goulottes)))
        return kEchec;

    int traitees = 0;
    for (const QSqlRecord& g : goulottes) {
        const QString posit = g.value(QStringLiteral("Posit")).toString();
        const QVariant stockMiniAvant = g.value(QStringLiteral("StockMini"));
        const QString entete = Traces::Horodatage(false) + QLatin1Char(' ');
        const QString produit = ColonneAGauche(cip, 13) + QLatin1Char(' ') +
                                ColonneAGauche(g.value(QStringLiteral("LIBELLE")), 30) +
                                QLatin1Char(' ') + ColonneAGauche(posit, 5);
        // -1 means no reserve. The branch that switches off leaves it so, and PlacesAutomate skips
        // chutes with this value.
        qint32 stockMini = -1;
        QVariant nligVreappro; // left as it is unless set below
        QString filtreReassort = QStringLiteral(""); // emptied, not Null

        if (active) {
            // Only a chute going from no reserve to a reserve takes the highest sale number as its
            // starting mark. Switching on a reserve already active changes the minimum and the
            // filter but keeps the mark; a Null StockMini is not -1 and keeps it too.
            if (!stockMiniAvant.isNull() && stockMiniAvant.toInt() == -1) {
                QVariant derniereVente;
                if (Echec(db.value(QStringLiteral("SELECT Max(VnVente) FROM JNLVENTE WHERE Vcip = ?"), {cip},
                                   derniereVente)))
                    return kEchec;
                nligVreappro = Entier(derniereVente);
            }
            // A rule that does not begin with "auto" in lower case is read as a number of boxes,
            // used as it is without comparing it to the chute's capacity.
            if (!regle.startsWith(QLatin1String("auto"))) {
                stockMini = Parametres::ValeurEntiere(regle);
            } else {
                QVariant longueurGoulotte;
                // The first character of Posit is the cabinet's name.
                if (Echec(db.value(QStringLiteral("SELECT LongGoulotteMeuble FROM [base MEUBLES] WHERE MEUBLE = ?"),
                                   {posit.left(1)}, longueurGoulotte)))
                    return kEchec;
                const qint32 capacite = NbBoitesGoulotte(Entier(longueurGoulotte),
                                                         Entier(g.value(QStringLiteral("LongBoite"))),
                                                         Entier(g.value(QStringLiteral("StockMaxi"))));
                // NbBoitesGoulotte gives 0 when a length is missing. A percentage of that would
                // mean nothing, so the minimum becomes 1 and the operator is told of the product.
                if (capacite < 1) {
                    stockMini = 1;
                    m.AfficheMessage(entete + cip + QStringLiteral(" DEFAUT DE DIMENSIONS de boite"), QString());
                } else {
                    // In "auto 50%" the three characters after "auto" are " 50", which gives the
                    // percentage.
                    const double pourcentage = Parametres::ValeurNumerique(regle.mid(4, 3));
                    // Under the default rounding mode a half goes to the even number: at 50%, a
                    // capacity of 5 gives 2.5 and so 2, a capacity of 7 gives 3.5 and so 4.
                    double minimum = std::nearbyint(capacite * pourcentage / 100.0);
                    if (minimum < 0)
                        minimum = 1;
                    // A percentage above 100 cannot ask for more boxes than the chute holds.
                    stockMini = static_cast<qint32>(std::min(minimum, static_cast<double>(capacite)));
                }
            }
            // A null filtre leaves the empty string set above, so FiltreReassort is written in
            // either case.
            if (!filtre.isNull())
                filtreReassort = filtre;
            m.AfficheMessage(entete + QStringLiteral(" ACTIVE la gestion de réserve pour ") + produit +
                                 QStringLiteral("  min=") + QString::number(stockMini),
                             QString());
        } else {
            m.AfficheMessage(entete + QStringLiteral(" Désactive la gestion de réserve pour ") + produit, QString());
            // Only a message: the chute and the product are written all the same.
            if (Entier(stockMiniAvant) == -1)
                m.AfficheMessage(Traces::Horodatage(false) + QLatin1Char(' ') + ColonneAGauche(cip, 13) +
                                     QStringLiteral(" était déjà sans gestion de réserve !"),
                                 QString());
            // 0 is a valid value, unlike the unset variant, so switching off does overwrite the
            // mark in PRODUITS.
            nligVreappro = 0;
        }

        // The chute and its product are one joined row: both halves are written together.
        platform::Transaction t(db);
        if (Echec(t.beginError()) ||
            Echec(db.exec(QStringLiteral("UPDATE posauto SET StockMini = ? WHERE nPosAuto = ?"),
                          {stockMini, g.value(QStringLiteral("nPosAuto"))})))
            return kEchec;
        const QVariant cleProduit = g.value(QStringLiteral("CIP"));
        const platform::DbError e =
            nligVreappro.isValid()
                ? db.exec(QStringLiteral("UPDATE PRODUITS SET FiltreReassort = ?, nligVreappro = ? WHERE CIP = ?"),
                          {filtreReassort, nligVreappro, cleProduit})
                : db.exec(QStringLiteral("UPDATE PRODUITS SET FiltreReassort = ? WHERE CIP = ?"),
                          {filtreReassort, cleProduit});
        // The commit comes before TraiteEvenements, so the window's events do not run with this
        // transaction open.
        if (Echec(e) || Echec(t.commit()))
            return kEchec;
        ++traitees;
        TraiteEvenements();
    }
    return traitees > 0 ? QStringLiteral("Ok") : kEchec;
}

qint32 Reserve::CalculCapaciteAutomate(qint32& stock, qint32& goulottes, qint32& references)
{
    DerniereErreur = {};
    // Cleared before the query, so a failure returns with all the figures at 0; the sums begin
    // only once the rows have been read.
    stock = 0;
    goulottes = 0;
    references = 0;
    QList<QSqlRecord> lignes;
    if (Echec(station_.BaseDAO.rows(
            QStringLiteral("SELECT p.CIP, bm.LongGoulotteMeuble, pr.LongBoite, p.StockMaxi, p.Stock "
                           "FROM posauto p INNER JOIN PRODUITS pr ON pr.CIP = p.CIP "
                           "INNER JOIN [base MEUBLES] bm ON p.Meuble = bm.MEUBLE "
                           "INNER JOIN ULX_DescMeubles m ON bm.MEUBLE = m.NomMeuble "
                           "WHERE m.typeMeuble = 'A' ORDER BY p.CIP, p.ORDRE, p.nPosAuto"),
            {}, lignes)))
        return 0;

    qint32 capacite = 0;
    QString precedent;
    for (const QSqlRecord& l : lignes) {
        // A missing chute or box length gives a chute of no capacity, still counted.
        capacite += NbBoitesGoulotte(Entier(l.value(QStringLiteral("LongGoulotteMeuble"))),
                                     Entier(l.value(QStringLiteral("LongBoite"))),
                                     Entier(l.value(QStringLiteral("StockMaxi"))));
        stock += Entier(l.value(QStringLiteral("Stock")));
        ++goulottes;
        const QString cip = NzTexte(l.value(QStringLiteral("CIP")));
        // Products are counted at each change of CIP, which relies on the query's ORDER BY p.CIP:
        // chutes of products 111, 111 and 222 give 3 chutes and 2 products. Unsorted rows would
        // count a product again each time it came back.
        if (cip.compare(precedent, Qt::CaseInsensitive) != 0)
            ++references;
        precedent = cip;
        TraiteEvenements();
    }
    return capacite;
}
