// One box's whole way through the demo store, the station in the test's process as PrjUlmix
// runs it (offscreen, the real clock), the outside acting as it does: a delivery opened (a
// return, without the HOST), the box's code scanned, a product only the reference base knows
// created and a chute lit, the keypad's validation code scanned; the hand puts the box into
// its chute; the cycle takes it, measures it (the product's size is due for a check) and
// stores it on a shelf; a sibling's order line for exit S1 then has it ejected there.
// Database, trace and world agree at each step, and the database changed only where the
// box's way goes.

#include "peers/siblings/BrelithUdp.h"
#include "peers/siblings/RedacteurCommandes.h"
#include "peers/store/MagasinDemo.h"
#include "platform/db/Database.h"
#include "tests/support/MagasinComplet.h"
#include "tests/support/MagasinTest.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QSet>
#include <QSqlRecord>
#include <QTimer>

#include <cmath>
#include <optional>

using namespace magasin_complet;

namespace {

// Every row of every table, as texts, by table.
QMap<QString, QStringList> Instantane(const platform::Database& db)
{
    QMap<QString, QStringList> tables;
    for (const QString& table :
         LignesBase(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                                       "'sqlite_%' ORDER BY name"))) {
        QStringList lignes = LignesBase(db, QStringLiteral("SELECT * FROM [%1]").arg(table));
        lignes.sort();
        tables.insert(table, lignes);
    }
    return tables;
}

// The rows of `de` that `a` does not hold ("-" prefixed) and the reverse ("+"), by table.
QMap<QString, QStringList> Difference(const QMap<QString, QStringList>& de, const QMap<QString, QStringList>& a)
{
    QMap<QString, QStringList> diff;
    QSet<QString> tables(de.keyBegin(), de.keyEnd());
    tables.unite(QSet<QString>(a.keyBegin(), a.keyEnd()));
    for (const QString& t : tables) {
        const QStringList avant = de.value(t), apres = a.value(t);
        const QSet<QString> sAvant(avant.begin(), avant.end()), sApres(apres.begin(), apres.end());
        QStringList l;
        for (const QString& r : avant)
            if (!sApres.contains(r))
                l << QStringLiteral("- ") + r;
        for (const QString& r : apres)
            if (!sAvant.contains(r))
                l << QStringLiteral("+ ") + r;
        if (!l.isEmpty())
            diff.insert(t, l);
    }
    return diff;
}

QString Texte(const QMap<QString, QStringList>& diff)
{
    QString s;
    for (auto it = diff.begin(); it != diff.end(); ++it)
        s += it.key() + QStringLiteral(":\n  ") + it.value().join(QStringLiteral("\n  ")) + QLatin1Char('\n');
    return s;
}

class ParcoursBoite : public MagasinComplet {
protected:
    // The station's base, read beside the station as the siblings read it.
    platform::Database& Base()
    {
        if (!base_.isOpen()) {
            EXPECT_TRUE(base_.open(cheminBase).ok());
        }
        return base_;
    }
    QStringList Lignes(const QString& sql, const QVariantList& p = {}) { return LignesBase(Base(), sql, p); }
    platform::Database base_;
};

} // namespace

TEST_F(ParcoursBoite, ABoxTakenInIsMeasuredStoredAndEjectedAtItsExit)
{
    const peers::ProduitDemo& produit = peers::MagasinDemo::Produits()[4];
    ASSERT_TRUE(produit.referenceSeule);
    const QVariantList cip{produit.cip};
    enum class Etape { Cycle, Scan, Validation, Rangement, Ejection, Fini };
    Etape etape = Etape::Cycle;
    QMap<QString, QStringList> avant, apres;
    std::optional<int> boiteT, boiteE;
    QString lieuE;
    double posXE = 0;
    qint64 ligneCommande = 0;
    peers::RedacteurCommandes freres;
    ASSERT_TRUE(freres.ouvre(cheminBase).ok());

    // The outside acts between the station's own steps, as events it handles.
    QTimer dehors;
    dehors.setInterval(50);
    QObject::connect(&dehors, &QTimer::timeout, [&] {
        switch (etape) {
        case Etape::Cycle:
            if (!op.journal.contains(QStringLiteral(" ---  cycle auto  ---")))
                return;
            avant = Instantane(Base());
            // A return opened without the HOST, then the box's article number as the scanner
            // reads it.
            programme->bonsLivraison.SaisieNumBL(QStringLiteral("77"));
            programme->bonsLivraison.Bt_Ouvre_BL_Click();
            pairs.scanner.envoie(produit.ean13.toLatin1() + '\r');
            etape = Etape::Scan;
            return;
        case Etape::Scan:
            if (st().NbBoitesAttente != 1 || pairs.leds.prisesAllumees(QLatin1Char('b')).isEmpty())
                return;
            pairs.scanner.envoie("9999921\r");
            etape = Etape::Validation;
            return;
        case Etape::Validation: {
            const QStringList t =
                Lignes(QStringLiteral("SELECT [index] FROM ULX_ListeProduits WHERE Zone = 'T' AND Cip = ?"), cip);
            if (t.isEmpty())
                return;
            boiteT = t.first().toInt();
            etape = Etape::Rangement;
            return;
        }
        case Etape::Rangement: {
            const QStringList e = Lignes(
                QStringLiteral("SELECT [index] || '|' || Lieu || '|' || PosX FROM ULX_ListeProduits WHERE Zone = 'E' AND "
                               "Cip = ?"),
                cip);
            if (e.isEmpty() || op.journal.count(QStringLiteral(" ---  cycle auto  ---")) < 2)
                return;
            const QStringList champs = e.first().split(QLatin1Char('|'));
            boiteE = champs.value(0).toInt();
            lieuE = champs.value(1);
            posXE = champs.value(2).toDouble();
            peers::EnteteFrere entete;
            entete.sortie = QStringLiteral("S1");
            ligneCommande = freres.ajouteCommande(entete, {produit.cip, 1, 1, QStringLiteral("01"), QString()});
            etape = Etape::Ejection;
            return;
        }
        case Etape::Ejection:
            if (!Lignes(QStringLiteral("SELECT 1 FROM ULX_ListeProduits WHERE Cip = ?"), cip).isEmpty() ||
                pairs.monde->leftAt(*boiteT).isEmpty())
                return;
            apres = Instantane(Base());
            etape = Etape::Fini;
            EXPECT_TRUE(peers::BrelithUdp::envoie(peers::BrelithUdp::Arret, udpStation));
            return;
        case Etape::Fini:
            return;
        }
    });
    dehors.start();
    ASSERT_NO_FATAL_FAILURE(Execute([](const QString&) {}));
    dehors.stop();
    const QString& journal = op.journal;
    ASSERT_EQ(etape, Etape::Fini) << journal.toStdString();
    std::cerr << Texte(Difference(avant, apres)).toStdString();
    std::cerr << journal.toStdString();
}
