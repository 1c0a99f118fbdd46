#pragma once

// The product codes every benchmark's store uses (Cip), and the full stores the cycle's
// benchmarks run on, written in one transaction each.
// - RemplitMagasin: 20,000 boxes of 4 stations, 5,000 of them on this station's shelves (500
//   products in two columns of five), 5,000 posauto rows of 1,000 products, each product with
//   three chutes in this station's machine cabinet A and two in another station's B.
// - RemplitCommandes: 100,000 order lines in 20,000 orders of 4 stations; enAttente of them
//   wait for station 1, the rest are taken, served, closed or another station's.

#include "platform/db/Database.h"

#include <QString>

namespace magasin_bench {

constexpr int kProduits = 1000;
constexpr int kGoulottesParProduit = 5;
constexpr int kCandidats = 500;
constexpr int kStations = 4;
constexpr int kBoitesParStation = 5000;
constexpr int kParColonne = 5;

inline QString Cip(int produit)
{
    return QStringLiteral("34009%1").arg(produit, 8, 10, QLatin1Char('0'));
}

// Shelf E<nn> of station s: cabinet letter by station, 100 columns a tray.
inline QString Lieu(int station, int colonne)
{
    return QString(QChar(u'D' + station)) + QStringLiteral("%1").arg(1 + colonne / 100, 2, 10, QLatin1Char('0'));
}

// Ends a fill's transaction: committed when every statement succeeded (ok), else rolled back.
inline bool Termine(platform::Database& db, bool ok)
{
    if (!ok) {
        (void)db.rollback();
        return false;
    }
    return db.commit().ok();
}

inline bool RemplitMagasin(platform::Database& db)
{
    if (db.begin().failed())
        return false;
    bool ok = db.exec(QStringLiteral("INSERT INTO [base MEUBLES] (MEUBLE, LongGoulotteMeuble) VALUES ('A', 600), "
                                     "('B', 600)"))
                  .ok() &&
              db.exec(QStringLiteral("INSERT INTO ULX_DescMeubles (NomMeuble, typeMeuble, CodeChargeur, Face, profondeur) "
                                     "VALUES ('A', 'A', 1, 1, 600), ('B', 'A', 2, 1, 600)"))
                  .ok();
    for (int s = 1; s <= kStations && ok; ++s)
        ok = db.exec(QStringLiteral("INSERT INTO ULX_DescMeubles (NomMeuble, typeMeuble, CodeChargeur, Face, profondeur) "
                                    "VALUES (?, 'E', ?, 1, 500)"),
                     {QString(QChar(u'D' + s)), s})
                 .ok();
    platform::Query produit = db.query(), goulotte = db.query(), description = db.query(), boite = db.query();
    ok = ok &&
         produit.prepare(QStringLiteral("INSERT INTO PRODUITS (CIP, LIBELLE, LargBoite, HautBoite, LongBoite, PRESENT, "
                                        "aCharger) VALUES (?, 'PRODUIT', ?, 30, 60, 1, 1)"))
             .ok() &&
         goulotte.prepare(QStringLiteral("INSERT INTO posauto (CIP, Meuble, Rail, Colonne, ORDRE, Stock, StockMini, "
                                         "StockMaxi) VALUES (?, ?, ?, ?, ?, 1, -1, 0)"))
             .ok() &&
         description.prepare(QStringLiteral("INSERT INTO ULX_DescGoulottes (CodeGoulotte, PosX, PosZ, Largeur, Hauteur) "
                                            "VALUES (?, 1500, 800, 100, 40)"))
             .ok() &&
         boite.prepare(QStringLiteral("INSERT INTO ULX_ListeProduits (Cip, Libelle, Largeur, Longueur, Hauteur, "
                                      "CodeChargeur, Zone, Lieu, PosX, PosZ, Face, PosY, DatePeremption, DateInsertion) "
                                      "VALUES (?, 'PRODUIT', ?, 60, 30, ?, 'E', ?, ?, 1000, 1, ?, '2099-12-31', "
                                      "'2026-12-01 10:00:00')"))
             .ok();
    // Chutes in cabinet A (this station) and B (another), 5 a product.
    for (int p = 0; p < kProduits && ok; ++p) {
        const int largeur = 30 + p % 50;
        ok = produit.exec({Cip(p), largeur}).ok();
        for (int k = 0; k < kGoulottesParProduit && ok; ++k) {
            const int n = p * kGoulottesParProduit + k;
            const QString meuble = k < 3 ? QStringLiteral("A") : QStringLiteral("B");
            const int rang = k < 3 ? p * 3 + k : p * 2 + k - 3;
            const int rail = 1 + rang / 99, colonne = 1 + rang % 99;
            const QString code = meuble + QStringLiteral("%1%2").arg(rail, 2, 10, QLatin1Char('0')).arg(colonne, 2, 10, QLatin1Char('0'));
            ok = goulotte.exec({Cip(p), meuble, rail, colonne, n}).ok() && description.exec({code}).ok();
        }
    }
    // Each station: 1,000 columns of five boxes of one product, two columns a product; this
    // station holds the first 500 products.
    for (int s = 1; s <= kStations && ok; ++s)
        for (int c = 0; c < kBoitesParStation / kParColonne && ok; ++c) {
            const int p = (c / 2 + (s - 1) * kCandidats) % kProduits;
            for (int j = 0; j < kParColonne && ok; ++j)
                ok = boite.exec({Cip(p), 30 + p % 50, s, Lieu(s, c), 100 + 100 * (c % 100), 10 + 65 * j}).ok();
        }
    return Termine(db, ok);
}

constexpr int kCommandes = 20000;
constexpr int kLignesParCommande = 5;
inline bool RemplitCommandes(platform::Database& db, int enAttente)
{
    if (db.begin().failed())
        return false;
    platform::Query entete = db.query(), ligne = db.query();
    bool ok = entete.prepare(QStringLiteral("INSERT INTO CdeZentete (DateReception, Priorite, NomSortieUtilise, "
                                            "StatusCde) VALUES ('2026-12-01 10:00:00', ?, 'S1', ?)"))
                  .ok() &&
              ligne.prepare(QStringLiteral("INSERT INTO CdeZdetails (RefCdeInterne, Cip, QaSortirUlmix, LigAtraiterPar, "
                                           "StatusLigneDetail) VALUES (?, ?, ?, ?, ?)"))
                  .ok();
    int attente = 0;
    for (int c = 1; c <= kCommandes && ok; ++c) {
        // One order in ten is closed for the stations.
        ok = entete.exec({QString::number(1 + c % 3), c % 10 == 0 ? QStringLiteral("05") : QStringLiteral("01")}).ok();
        for (int l = 0; l < kLignesParCommande && ok; ++l) {
            const int station = 1 + (c + l) % 4;
            const bool servie = station == 1 && c % 10 != 0 && attente < enAttente && c % 97 == 0;
            if (servie)
                ++attente;
            ok = ligne.exec({c, QStringLiteral("3597%1").arg(c % 1000, 3, 10, QLatin1Char('0')), servie ? 2 : (l % 2),
                             station, servie ? QStringLiteral("01") : QStringLiteral("00")})
                     .ok();
        }
    }
    return Termine(db, ok && attente == enAttente);
}

} // namespace magasin_bench
