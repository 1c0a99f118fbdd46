// A validation refused by the base on the whole demo store, the station in the test's process
// as PrjUlmix runs it: three boxes of one product scanned into the loading zone (a return
// without the HOST), the second box's row refused by a trigger. The first box is written and
// journalled alone, the other two stay pending, another product is refused meanwhile; once the
// base takes rows again the keypad's validation code writes those two only. Every row then
// matches the store world: none lost, none doubled.

#include "peers/siblings/BrelithUdp.h"
#include "peers/store/MagasinDemo.h"
#include "peers/world/StoreWorld.h"
#include "platform/db/Database.h"
#include "tests/support/InvariantsMagasin.h"
#include "tests/support/MagasinComplet.h"
#include "tests/support/MagasinTest.h"
#include "tests/support/ProcesseurGripper.h"

#include <gtest/gtest.h>

#include <QTimer>

using namespace magasin_complet;

namespace {

class ValidationRefusee : public MagasinComplet {
protected:
    platform::Database& Base()
    {
        if (!base_.isOpen()) {
            EXPECT_TRUE(base_.open(cheminBase).ok());
        }
        return base_;
    }
    QStringList Lignes(const QString& sql, const QVariantList& p = {}) { return LignesBase(Base(), sql, p); }
    void Ecrit(const QString& sql)
    {
        const platform::DbError e = Base().exec(sql);
        EXPECT_TRUE(e.ok()) << e.text.toStdString();
    }
    platform::Database base_;
};

} // namespace

TEST_F(ValidationRefusee, TheBoxesNotWrittenStayPendingAndAreWrittenOnceByTheNextValidation)
{
    const peers::ProduitDemo& produit = peers::MagasinDemo::Produits()[0];
    const peers::ProduitDemo& autre = peers::MagasinDemo::Produits()[1];
    const QVariantList cip{produit.cip};
    const QString lignesT = QStringLiteral("SELECT \"index\" FROM ULX_ListeProduits WHERE Cip = ? AND usermodif = 'Tampon'");
    enum class Etape { Cycle, Produit, Quantite, Validation, Autre, Reprise, Fini };
    Etape etape = Etape::Cycle;
    QStringList premieres, toutes;

    QTimer dehors;
    dehors.setInterval(50);
    QObject::connect(&dehors, &QTimer::timeout, [&] {
        switch (etape) {
        case Etape::Cycle:
            if (!op.journal.contains(QStringLiteral(" ---  cycle auto  ---")))
                return;
            // The second box of the product the zone is given refused at its row: the first
            // row's insert arms the refusal.
            Ecrit(QStringLiteral("CREATE TABLE Refus (n INTEGER)"));
            Ecrit(QStringLiteral("CREATE TRIGGER ArmeRefus AFTER INSERT ON ULX_ListeProduits WHEN NEW.Zone = 'T' AND "
                                 "NEW.Cip = '%1' BEGIN INSERT INTO Refus VALUES (1); END")
                      .arg(produit.cip));
            Ecrit(QStringLiteral("CREATE TRIGGER Refus BEFORE INSERT ON ULX_ListeProduits WHEN NEW.Zone = 'T' AND "
                                 "NEW.Cip = '%1' AND EXISTS (SELECT 1 FROM Refus) BEGIN SELECT RAISE(ABORT, "
                                 "'boite refusée'); END")
                      .arg(produit.cip));
            programme->bonsLivraison.SaisieNumBL(QStringLiteral("78"));
            programme->bonsLivraison.Bt_Ouvre_BL_Click();
            pairs.scanner.envoie(produit.ean13.toLatin1() + '\r');
            etape = Etape::Produit;
            return;
        case Etape::Produit:
            if (st().NbBoitesAttente != 1 || st().SaisieTamponEnCours)
                return;
            pairs.scanner.envoie("3\r");
            etape = Etape::Quantite;
            return;
        case Etape::Quantite:
            if (st().NbBoitesAttente != 3 || st().SaisieTamponEnCours)
                return;
            pairs.scanner.envoie("9999921\r");
            etape = Etape::Validation;
            return;
        case Etape::Validation:
            if (st().ErreurValidationTampon.isEmpty() || st().SaisieTamponEnCours)
                return;
            premieres = Lignes(lignesT, cip);
            pairs.scanner.envoie(autre.ean13.toLatin1() + '\r');
            etape = Etape::Autre;
            return;
        case Etape::Autre:
            if (!op.journal.contains(QStringLiteral(" refusé: la validation des boites en attente a échoué")) ||
                st().SaisieTamponEnCours)
                return;
            EXPECT_EQ(st().NbBoitesAttente, 2);
            EXPECT_EQ(st().TabAttenteTampon[1].Cip, produit.cip);
            Ecrit(QStringLiteral("DROP TRIGGER Refus"));
            Ecrit(QStringLiteral("DROP TRIGGER ArmeRefus"));
            Ecrit(QStringLiteral("DROP TABLE Refus"));
            pairs.scanner.envoie("9999921\r");
            etape = Etape::Reprise;
            return;
        case Etape::Reprise: {
            if (st().NbBoitesAttente != 0 || st().SaisieTamponEnCours)
                return;
            toutes = Lignes(lignesT, cip);
            // The hand has put each written box into its chute.
            for (const QString& index : toutes)
                if (!pairs.monde->box(index.toInt()))
                    return;
            etape = Etape::Fini;
            EXPECT_TRUE(peers::BrelithUdp::envoie(peers::BrelithUdp::Arret, udpStation));
            return;
        }
        case Etape::Fini:
            return;
        }
    });
    dehors.start();
    ASSERT_NO_FATAL_FAILURE(Execute([](const QString&) {}));
    dehors.stop();
    const QString& journal = op.journal;
    ASSERT_EQ(etape, Etape::Fini) << journal.toStdString();

    // One row before the refusal, two after it; the journal counts each box once.
    EXPECT_EQ(premieres.size(), 1);
    EXPECT_EQ(toutes.size(), 3);
    EXPECT_EQ(Lignes(QStringLiteral("SELECT QtotRecu || '|' || Qautomate FROM JnlReceptionProduits WHERE Cip = ? "
                                    "ORDER BY Ordre"),
                     cip),
              (QStringList{QStringLiteral("1|1"), QStringLiteral("2|2")}));
    EXPECT_FALSE(journal.contains(QStringLiteral("SUPPRIME attente VALIDATION"))) << journal.toStdString();
    EXPECT_EQ(Lignes(lignesT, {autre.cip}), QStringList());
    // A box named to check may differ from its row only where the gripper program lacked the
    // processor (a measure then may be unsure).
    const bool auLarge = processeur_gripper::Retards(processeur_gripper::Dossier(gripper)).isEmpty();
    EXPECT_EQ(invariants_magasin::Violations(Base(), 1, pairs.monde->boxes(), invariants_magasin::LignesAVerifier(journal),
                                             auLarge ? QSet<int>() : invariants_magasin::BoitesAVerifier(journal)),
              QStringList());
}
