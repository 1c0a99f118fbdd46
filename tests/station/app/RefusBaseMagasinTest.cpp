// A write the base refuses after a PUTE, on the whole demo store: a box validated into a
// chute of the loading zone is taken by the cycle and put on a shelf, and the write of its
// row then meets a refusal. Refused once, it is written again and every row matches the
// store world; refused every time, the cycle ends without the restart whose bin emptying
// would have deleted the row of the box standing on its shelf.

#include "peers/siblings/BrelithUdp.h"
#include "tests/support/BoiteTampon.h"
#include "tests/support/InvariantsMagasin.h"
#include "tests/support/MagasinComplet.h"
#include "tests/support/MagasinTest.h"
#include "tests/support/ProcesseurGripper.h"

#include <iostream>

using namespace magasin_complet;

namespace refus_base_magasin {

const QString kCip = QStringLiteral("3000002");
const QString kChute = QStringLiteral("B0101");

class RefusBaseMagasin : public MagasinComplet, public ::testing::WithParamInterface<bool> {
protected:
    void Base(const QString& sql)
    {
        platform::Database db;
        ASSERT_TRUE(db.open(cheminBase).ok());
        const platform::DbError e = db.exec(sql, {});
        ASSERT_TRUE(e.ok()) << e.text.toStdString();
    }
    QStringList Lignes(const QString& sql, const QVariantList& p = {})
    {
        platform::Database db;
        if (!db.open(cheminBase).ok())
            return {QStringLiteral("(base not opened)")};
        return LignesBase(db, sql, p);
    }
};

TEST_P(RefusBaseMagasin, ARefusedWriteAfterAPuteLosesNoRowOfTheStore)
{
    const bool toujours = GetParam();
    ASSERT_NO_FATAL_FAILURE(Base(QStringLiteral("CREATE TRIGGER refus BEFORE UPDATE ON ULX_ListeProduits "
                                                "WHEN new.Zone = 'E' AND old.Zone = 'G' "
                                                "BEGIN SELECT RAISE(ABORT, 'disque plein'); END")));
    qint64 boite = 0;
    bool refuse = false, arret = false;
    ASSERT_NO_FATAL_FAILURE(Execute([&](const QString& texte) {
        if (boite == 0 && texte.contains(QStringLiteral(" ---  cycle auto  ---"))) {
            boite = AjouteBoiteTampon(cheminBase, kChute, kCip, QStringLiteral("SPASFON LYOC 80MG B/10"), 60, 110, 25);
            EXPECT_NE(boite, 0);
        }
        // The engine is back once the first refusal has been reported.
        if (!refuse && texte.contains(QStringLiteral("disque plein"))) {
            refuse = true;
            if (!toujours)
                Base(QStringLiteral("DROP TRIGGER refus"));
        }
        const bool fini = toujours ? texte.contains(QStringLiteral("FIN CYCLE AUTOMATIQUE"))
                                   : texte.contains(QStringLiteral(" ---  cycle auto  ---")) &&
                                         Lignes(QStringLiteral("SELECT Zone FROM ULX_ListeProduits WHERE \"index\" = ?"),
                                                {boite}) == QStringList{QStringLiteral("E")};
        if (refuse && !arret && fini) {
            arret = true;
            EXPECT_TRUE(peers::BrelithUdp::envoie(peers::BrelithUdp::Arret, udpStation));
        }
    }));
    const QString& journal = op.journal;
    ASSERT_TRUE(refuse) << journal.toStdString();
    EXPECT_TRUE(arret) << journal.toStdString();
    // Where the gripper program lacked the processor, a measure may have been unsure and the
    // cycle rightly restarted: the store's checks hold all the same, the clean path is not asked.
    const QStringList retards = processeur_gripper::Retards(processeur_gripper::Dossier(gripper));
    if (retards.isEmpty()) {
        EXPECT_TRUE(DansLOrdre(journal, {QStringLiteral(" GRIPPER: PUTE"), QStringLiteral(" reponse=OK"),
                                         QStringLiteral(" Erreur d'execution dans: Range1BoiteDuGripper")}))
            << journal.toStdString();
        EXPECT_FALSE(journal.contains(QStringLiteral("RELANCE CYCLE AUTOMATIQUE"))) << journal.toStdString();
    } else {
        std::cout << "the gripper program lacked the processor: the clean path is not checked\n  "
                  << retards.join(QStringLiteral("\n  ")).toStdString() << std::endl;
    }
    ASSERT_TRUE(pairs.monde);
    const auto b = pairs.monde->box(static_cast<int>(boite));
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(b->where, peers::WorldBox::Where::Store);
    platform::Database base;
    ASSERT_TRUE(base.open(cheminBase).ok());
    const QStringList violations = invariants_magasin::Violations(
        base, 1, pairs.monde->boxes(), invariants_magasin::LignesAVerifier(journal),
        toujours || retards.isEmpty() ? QSet<int>() : invariants_magasin::BoitesAVerifier(journal));
    if (!toujours) {
        EXPECT_EQ(violations, QStringList());
        return;
    }
    // Refused every time: the row says aboard while the box stands on its shelf; it is the
    // one named for the operator, and the only row out of step.
    EXPECT_EQ(Lignes(QStringLiteral("SELECT Zone FROM ULX_ListeProduits WHERE \"index\" = ?"), {boite}),
              QStringList{QStringLiteral("G")});
    EXPECT_TRUE(journal.contains(QStringLiteral(" Err: base non mise à jour après le PUTE, à vérifier: ") + b->place +
                                 QStringLiteral(" boite(s) ") + QString::number(boite)))
        << journal.toStdString();
    EXPECT_TRUE(journal.contains(QStringLiteral(" ERREUR BASE DE DONNEES: cycle arrêté sans relance")));
    EXPECT_EQ(violations.size(), 1) << violations.join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Refus, RefusBaseMagasin, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return std::string(i.param ? "EveryTime" : "Once");
                         });

} // namespace refus_base_magasin
