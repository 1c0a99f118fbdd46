// A busy day on the whole demo store, short: the station in the test's process as PrjUlmix runs
// it, the gripper program it launches on its simulated drives over the store world, and the
// outside acting all at once: batches of one to five boxes of known and new products scanned
// into the loading zone's chutes, sibling orders of the shelves' products for exits S1 and S2
// written while the intake goes on. The cycle fills the gripper with several boxes per GET and
// several GETs per load, stores them, ejects the orders. Once the store is at rest, the base and
// the world agree box by box and every order line was served once at its exit.

#include "peers/siblings/BrelithUdp.h"
#include "tests/support/InvariantsMagasin.h"
#include "tests/support/JourneeMagasin.h"
#include "tests/support/MagasinComplet.h"
#include "tests/support/MagasinTest.h"
#include "tests/support/ProcesseurGripper.h"

#include <QRegularExpression>
#include <QTimer>

#include <iostream>
#include <optional>

using namespace magasin_complet;

namespace {

class JourneeChargee : public MagasinComplet {};

// The most GETs the cycle sent one after the other with no PUT or EMPTY between them, and the
// most boxes one GET took.
std::pair<int, int> Remplissages(const QString& journal)
{
    static const QRegularExpression operation(QStringLiteral(" GRIPPER: (GET (\\d+)x|PUTE|PUTA|EMPTY)"));
    int getsDeSuite = 0, plusDeGets = 0, plusParGet = 0;
    for (auto it = operation.globalMatch(journal); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(2).isEmpty()) {
            getsDeSuite = 0;
            continue;
        }
        plusDeGets = std::max(plusDeGets, ++getsDeSuite);
        plusParGet = std::max(plusParGet, m.captured(2).toInt());
    }
    return {plusDeGets, plusParGet};
}

} // namespace

TEST_F(JourneeChargee, IntakeAndOrdersTogetherKeepEveryBoxWhereItsRowSaysAndServeEachLineOnce)
{
    limiteMs = 170000;
    journee_magasin::Dehors dehors;
    dehors.scanne = [this](const QString& code) {
        pairs.scanner.envoie(code.toLatin1() + '\r');
        return true;
    };
    dehors.monde = [this]() -> std::optional<QList<peers::WorldBox>> { return pairs.monde->boxes(); };
    dehors.base = cheminBase;
    dehors.trace = env.baseFolder() + QStringLiteral("Traces/TracUlmix.txt");
    journee_magasin::Reglages reglages;
    reglages.graine = 70;
    // Four batches of this seed: 4 ADVIL (new, two to a chute), 3 DOLIPRANE (known), 1 ADVIL,
    // 1 MAALOX (new); three orders. A day that ends within CI's 3 minutes on two cores.
    reglages.lots = 4;
    reglages.commandes = 3;
    reglages.pauseMinMs = 500;
    reglages.pauseMaxMs = 3000;
    reglages.commandeMinMs = 3000;
    reglages.commandeMaxMs = 8000;
    journee_magasin::Journee journee(dehors, reglages);

    // The station's cycle keeps the event loop to itself: the store at rest is seen, read and
    // stopped from an event the station handles.
    bool demarree = false;
    QStringList violations;
    // Where the gripper program lacked the processor (its protocol says so), a measure may be
    // unsure and the station rightly names the boxes and lines to check: those may differ from
    // the world, and the day's shape (both exits, the fillings) is not asked for.
    QStringList retards;
    std::optional<QList<peers::WorldBox>> monde;
    invariants_magasin::Chiffres chiffres;
    platform::Database base;
    ASSERT_TRUE(base.open(cheminBase).ok());
    QTimer repos;
    repos.setInterval(200);
    QObject::connect(&repos, &QTimer::timeout, [&] {
        if (monde || !journee.finie())
            return;
        monde = pairs.monde->boxes();
        retards = processeur_gripper::Retards(processeur_gripper::Dossier(gripper));
        violations = invariants_magasin::Violations(
            base, 1, *monde, invariants_magasin::LignesAVerifier(op.journal),
            retards.isEmpty() ? QSet<int>() : invariants_magasin::BoitesAVerifier(op.journal));
        chiffres = invariants_magasin::Compte(base, 1, *monde, journee.premierNouveau());
        EXPECT_TRUE(peers::BrelithUdp::envoie(peers::BrelithUdp::Arret, udpStation));
    });
    repos.start();
    ASSERT_NO_FATAL_FAILURE(Execute([&](const QString& texte) {
        if (!demarree && texte.contains(QStringLiteral(" ---  cycle auto  ---"))) {
            demarree = true;
            QString erreur;
            EXPECT_TRUE(journee.demarre(erreur)) << erreur.toStdString();
        }
    }));
    repos.stop();
    const QString jour = journee.journal().join(QLatin1Char('\n'));
    ASSERT_TRUE(demarree) << op.journal.toStdString();
    ASSERT_TRUE(monde) << "the store did not come to rest\n" << jour.toStdString() << "\nthe station's messages:\n"
                       << op.journal.toStdString();

    // The store at rest: every box where its row says, every line served once.
    EXPECT_EQ(violations, QStringList()) << invariants_magasin::Texte(chiffres).toStdString() << "\n"
                                         << jour.toStdString();

    // The day did what it is for: known and new products, boxes stored and ejected at both
    // exits, fillings of several boxes per GET and several GETs per load.
    EXPECT_GT(journee.lotsConnus(), 0) << jour.toStdString();
    EXPECT_GT(journee.lotsNouveaux(), 0) << jour.toStdString();
    EXPECT_GE(journee.boitesValidees(), 6) << jour.toStdString();
    EXPECT_EQ(chiffres.boitesEntrees, journee.boitesValidees());
    if (!retards.isEmpty())
        std::cout << "the gripper program lacked the processor: the day's shape is not checked\n  "
                  << retards.join(QStringLiteral("\n  ")).toStdString() << std::endl;
    int s1 = 0, s2 = 0;
    for (const peers::WorldBox& b : *monde) {
        s1 += b.where == peers::WorldBox::Where::Gone && b.place == QLatin1String("G-EJEC-01");
        s2 += b.where == peers::WorldBox::Where::Gone && b.place == QLatin1String("G-EJEC-02");
    }
    const auto [getsDeSuite, parGet] = Remplissages(op.journal);
    if (retards.isEmpty()) {
        EXPECT_GT(s1, 0) << invariants_magasin::Texte(chiffres).toStdString();
        EXPECT_GT(s2, 0) << invariants_magasin::Texte(chiffres).toStdString();
        EXPECT_GE(getsDeSuite, 2);
        EXPECT_GE(parGet, 2);
    }
    std::cout << "busy day: " << invariants_magasin::Texte(chiffres).toStdString() << "; batches "
              << journee.lotsValides() << ", most GETs per load " << getsDeSuite << ", most boxes per GET " << parGet
              << std::endl;

    // What to look at when it fails: the station's messages, the world's boxes and the rows.
    if (HasFailure()) {
        std::cout << "the station's messages:\n" << op.journal.toStdString() << "\nthe world's boxes:\n";
        for (const peers::WorldBox& b : *monde)
            std::cout << "  " << b.id << ' ' << b.cip.toStdString() << ' ' << static_cast<int>(b.where) << ' '
                      << b.place.toStdString() << " x=" << b.x << " depth=" << b.depth << '\n';
        std::cout << "the box rows:\n";
        for (const QString& l : LignesBase(
                 base, QStringLiteral("SELECT \"index\", Cip, Zone, Lieu, PosX, PosY FROM ULX_ListeProduits ORDER BY 1")))
            std::cout << "  " << l.toStdString() << '\n';
        std::cout << std::flush;
    }

    // The sibling's stop order ended the station and its gripper program.
    EXPECT_TRUE(op.script.ended);
    EXPECT_EQ(op.script.exitCode, 0);
}
