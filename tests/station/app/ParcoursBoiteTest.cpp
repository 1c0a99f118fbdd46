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
#include "peers/world/StoreWorld.h"
#include "platform/db/Database.h"
#include "tests/support/MagasinComplet.h"
#include "tests/support/MagasinTest.h"
#include "tests/support/InvariantsMagasin.h"
#include "tests/support/ProcesseurGripper.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QSqlRecord>
#include <QTimer>

#include <cmath>
#include <iostream>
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
    QString lieuT, lieuE;
    bool mainDansGoulotte = false;
    std::optional<peers::WorldBox> surEtagere;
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
            const QStringList t = Lignes(
                QStringLiteral("SELECT [index] || '|' || Lieu FROM ULX_ListeProduits WHERE Zone = 'T' AND Cip = ?"), cip);
            if (t.isEmpty())
                return;
            boiteT = t.first().section(QLatin1Char('|'), 0, 0).toInt();
            lieuT = t.first().section(QLatin1Char('|'), 1);
            etape = Etape::Rangement;
            return;
        }
        case Etape::Rangement: {
            // The hand has put the box into its chute before the carriage came for it.
            if (const auto b = pairs.monde->box(*boiteT);
                b && b->where == peers::WorldBox::Where::Store && b->place == lieuT)
                mainDansGoulotte = true;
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
            surEtagere = pairs.monde->box(*boiteT);
            peers::EnteteFrere entete;
            entete.sortie = QStringLiteral("S1");
            ligneCommande = freres.ajouteCommande(entete, {produit.cip, 1, 1, QStringLiteral("01"), QString()});
            etape = Etape::Ejection;
            return;
        }
        case Etape::Ejection:
            // The box is out, and its line has its outcome.
            if (!Lignes(QStringLiteral("SELECT 1 FROM ULX_ListeProduits WHERE Cip = ?"), cip).isEmpty() ||
                pairs.monde->leftAt(*boiteT).isEmpty() ||
                Lignes(QStringLiteral("SELECT EtatDemande FROM CdeZdetails WHERE IndexDetail = ?"), {ligneCommande}) !=
                    QStringList{QStringLiteral("Ok")})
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
    // Where the gripper program lacked the processor, a measure may have been unsure ("samples
    // too far apart"): the station rightly starts its cycle again or names a move to check. The
    // box's way and the store's checks hold all the same; the clean path (no restart, the base
    // changed only where the box went) is asked for only where the program had the processor.
    const QStringList retards = processeur_gripper::Retards(processeur_gripper::Dossier(gripper));
    if (!retards.isEmpty())
        std::cout << "the gripper program lacked the processor: the clean path is not checked\n  "
                  << retards.join(QStringLiteral("\n  ")).toStdString() << std::endl;
    ASSERT_TRUE(pairs.monde);
    EXPECT_EQ(invariants_magasin::Violations(Base(), 1, pairs.monde->boxes(), invariants_magasin::LignesAVerifier(journal),
                                             retards.isEmpty() ? QSet<int>() : invariants_magasin::BoitesAVerifier(journal)),
              QStringList());

    // The intake: the delivery opened without the HOST, the product created from the
    // reference base without a question, a chute lit, the validation by the keypad's code.
    EXPECT_TRUE(op.script.prompts.isEmpty()) << op.script.prompts.value(0).text.toStdString();
    EXPECT_TRUE(DansLOrdre(journal, {QStringLiteral(" Ouverture du BL 77 OK (sans HOST)"),
                                     QStringLiteral("*** pris dans la base références"),
                                     QStringLiteral(" allume led ") + lieuT,
                                     lieuT + QStringLiteral(" ") + produit.cip,
                                     QStringLiteral(" validé dans la zone Tampon")}))
        << journal.toStdString();
    EXPECT_EQ(Lignes(QStringLiteral("SELECT QuoiModif FROM MemoModifProduitsParams WHERE ElementModif = ?"), cip),
              QStringList{QStringLiteral("ProdCREAT")});
    EXPECT_EQ(Lignes(QStringLiteral("SELECT TypeReception FROM JnlReceptionProduits WHERE Cip = ?"), cip),
              QStringList{QStringLiteral("5-O")});
    EXPECT_TRUE(mainDansGoulotte) << lieuT.toStdString();

    // The cycle: the box taken, measured (a new product's size is due for a check) and put
    // back on the belt, then stored on a shelf where the world has it; then taken again for
    // the order and emptied at exit S1's zone.
    EXPECT_TRUE(DansLOrdre(journal, {QStringLiteral(" GRIPPER: GET 1x boite(s): cip=") + produit.cip,
                                     QStringLiteral(" GRIPPER: IDENTIFYPACK"),
                                     QStringLiteral("  --> dimension correcte"),
                                     QStringLiteral(" GRIPPER: PACKMOVEUNTIL"),
                                     QStringLiteral(" GRIPPER: PUTE"),
                                     QStringLiteral(" GRIPPER: GET 1x boite(s): cip=") + produit.cip,
                                     QStringLiteral(" se positionne face à la zone d'éjection 01"),
                                     QStringLiteral(" GRIPPER: EMPTY")}))
        << journal.toStdString();
    const QRegularExpressionMatch mesure =
        QRegularExpression(QStringLiteral("Résultat de la mesure pour %1 : l=(\\d+) +L=(\\d+)").arg(produit.cip))
            .match(journal);
    if (retards.isEmpty()) {
        ASSERT_TRUE(mesure.hasMatch()) << journal.toStdString();
        EXPECT_LE(std::abs(mesure.captured(1).toInt() - produit.largeur), 2);
        EXPECT_LE(std::abs(mesure.captured(2).toInt() - produit.longueur), 2);
    }
    EXPECT_EQ(boiteE, boiteT);
    ASSERT_TRUE(surEtagere);
    EXPECT_EQ(surEtagere->where, peers::WorldBox::Where::Store);
    EXPECT_EQ(surEtagere->place, lieuE);
    EXPECT_LE(std::abs(surEtagere->x - posXE), peers::StoreWorld::ToleranceX) << surEtagere->x << " " << posXE;
    EXPECT_EQ(pairs.monde->leftAt(*boiteT), QStringLiteral("G-EJEC-01"));
    if (retards.isEmpty()) {
        EXPECT_FALSE(journal.contains(QStringLiteral("RELANCE CYCLE AUTOMATIQUE"))) << journal.toStdString();
    }

    // The order line served at S1, the ejected boxes counted.
    EXPECT_EQ(Lignes(QStringLiteral("SELECT StatusLigneDetail || '|' || QaSortirUlmix || '|' || QsortieUlmix || '|' || "
                                    "ZoneAttenteProduit FROM CdeZdetails WHERE IndexDetail = ?"),
                     {ligneCommande}),
              QStringList{QStringLiteral("01|0|1|1T01")});
    const auto compteur = [](const QMap<QString, QStringList>& base, const QString& cle) {
        for (const QString& l : base.value(QStringLiteral("ULX_ParamChargeurs")))
            if (l.section(QLatin1Char('|'), 2, 2) == cle)
                return l.section(QLatin1Char('|'), 3, 3).toInt();
        return 0;
    };
    EXPECT_EQ(compteur(apres, QStringLiteral("NbTotalBoitesEJECT")), compteur(avant, QStringLiteral("NbTotalBoitesEJECT")) + 1);
    EXPECT_EQ(compteur(apres, QStringLiteral("NbTotalBoites")), compteur(avant, QStringLiteral("NbTotalBoites")) + 2);

    // The database changed only where the box went: the product and its size check, the
    // box's row came and went, the product's creation and the reception, the order, the
    // counters.
    const QMap<QString, QStringList> diff = Difference(avant, apres);
    if (retards.isEmpty()) {
        const QStringList attendues = {QStringLiteral("CdeZdetails"),           QStringLiteral("CdeZentete"),
                                       QStringLiteral("JnlReceptionProduits"),  QStringLiteral("MemoModifProduitsParams"),
                                       QStringLiteral("PRODUITS"),              QStringLiteral("ULX_ParamChargeurs")};
        EXPECT_EQ(diff.keys(), attendues) << Texte(diff).toStdString();
        for (const QString& table : {QStringLiteral("CdeZdetails"), QStringLiteral("CdeZentete"),
                                     QStringLiteral("JnlReceptionProduits"), QStringLiteral("MemoModifProduitsParams"),
                                     QStringLiteral("PRODUITS")}) {
            ASSERT_EQ(diff.value(table).size(), 1) << Texte(diff).toStdString();
            EXPECT_TRUE(diff.value(table).first().startsWith(QStringLiteral("+ "))) << Texte(diff).toStdString();
        }
        EXPECT_FALSE(Lignes(QStringLiteral("SELECT DateControlMesureBoite FROM PRODUITS WHERE CIP = ?"), cip).value(0).isEmpty());
        for (const QString& l : diff.value(QStringLiteral("ULX_ParamChargeurs"))) {
            const QString cle = l.section(QLatin1Char('|'), 2, 2);
            EXPECT_TRUE(QStringList({QStringLiteral("NbTotalBoites"), QStringLiteral("NbTotalBoitesEJECT"),
                                     QStringLiteral("NbTotalDeplacement"), QStringLiteral("DistTotaleParcourue")})
                            .contains(cle))
                << l.toStdString();
        }
    }

    // The stop ended the station and its gripper program; nothing of the run stays.
    EXPECT_TRUE(op.script.ended);
    EXPECT_FALSE(RestesProgrammes::Execute(programme->robot.Programme.Pid(), gripper));
    EXPECT_EQ(ObjetsDuPrefixe(prefixe), QStringList());
}
