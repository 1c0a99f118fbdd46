/*
 * Checks two results of the Editions object against small stores built row by row: the count of
 * products held outside the machine, with their boxes, and the text report of products whose
 * machine quantity is set by hand. The tests fill the tables through the fixture and run the query
 * or report. They then compare the returned counts, or the lines read back from the written file.
 * The rows stay for the whole of a test, so its later steps build on the earlier ones, up to
 * dropping a table to make a statement fail.
 */
#include "tests/station/reports/FixtureEditions.h"

namespace editions_references_test {

namespace {

// As wide as a row of Ligne: cells of 13, 30, 5, 2 and 5 characters make 55, and the bars with
// their blanks add 16.
const QString kTirets71(71, QLatin1Char('-'));

// Left cell: pads on the right and, through the last argument, cuts a longer text to its first n
// characters.
QString G(const QString& t, int n) { return t.leftJustified(n, QLatin1Char(' '), true); }
// Right cell: a longer text keeps its last n characters, so an oversized number loses its leading
// digits rather than widening the row.
QString D(const QString& t, int n) { return t.right(n).rightJustified(n, QLatin1Char(' ')); }

QString Ligne(const QString& cip, const QString& libelle, const QString& posit, const QString& ng, const QString& qmax)
{
    return "| " + G(cip, 13) + " | " + G(libelle, 30) + " | " + G(posit, 5) + " | " + D(ng, 2) + " | " + D(qmax, 5) +
           " |";
}

using EditionsReferencesTest = EditionsTest;

} // namespace

TEST_F(EditionsReferencesTest, RobotOnlyReferencesCountEveryZoneAndStation)
{
    // Starts at -1 so that the 0 read below proves the call writes its output even for an empty
    // store.
    qint32 boites = -1;
    EXPECT_EQ(editions.CompteRefUlmixSeul(boites), 0);
    EXPECT_EQ(boites, 0);

    // Boxes in every zone and station count; a machine place of any stock, a code at or
    // before "0000009", or no box at all keep a product out.
    Produit("3400000000001", "ROBOT");
    // This product gives 2 + 1 + 1 = 4 boxes over stations 1, 2 and 3; with the single box of
    // "0000010" that makes the 5 expected below, for 2 products.
    Boites("3400000000001", 2, "E", "F01");
    Boites("3400000000001", 1, "T", "B0102", 2);
    Boites("3400000000001", 1, "G", "", 3);
    Produit("3400000000002", "MACHINE");
    Boites("3400000000002", 4, "E", "F01");
    magasin.PosAuto("3400000000002", "Q", 1, 1, 0, -1, 0, "");
    Produit("0000005", "CODE COURT");
    Boites("0000005", 1, "E", "F01");
    Produit("0000009", "CODE LIMITE");
    Boites("0000009", 1, "E", "F01");
    Produit("0000010", "JUSTE APRES");
    Boites("0000010", 1, "A", "C0101");
    Produit("3400000000003", "SANS BOITE");

    EXPECT_EQ(editions.CompteRefUlmixSeul(boites), 2);
    EXPECT_EQ(boites, 5);
    EXPECT_TRUE(t.op.zone.isEmpty());
}

TEST_F(EditionsReferencesTest, NotAutomaticReportListsManualQuantitiesOfProductsToLoad)
{
    // Closed first: a run writes only its heading, its closing lines and the count 0.
    editions.EditionRefPasEnModeAuto();
    const QString chemin = editions.FichierRefPasEnModeAuto();
    EXPECT_TRUE(chemin.endsWith("/Temp/Ulmix_RefPasEnModeAuto.txt"));
    const QStringList tete{"13/12/2026 10:20",
                           QString::fromUtf8("Edition des produits dont la quantité maximale pour l'ulmix n'est pas en "
                                             "mode automatique"),
                           "", kTirets71,
                           QString::fromUtf8("|   code CIP    |           libellé              | Posit | Ng | StMax |"),
                           kTirets71};
    EXPECT_EQ(Lignes(chemin), tete + QStringList({kTirets71, QString::fromUtf8("fin d'édition (0 références)")}));
    EXPECT_EQ(t.op.documentsOuverts, QStringList{chemin});

    // Neither -1 nor NULL is a manual quantity, while 0 is one and must be listed.
    Produit("3400000000001", "AUTOMATIQUE", -1);
    Produit("3400000000002", "NULLE", QVariant());
    Produit("3400000000003", "ZERO", 0);
    Produit("3400000000004", "DOUZE", 12);
    Produit("3400000000005", "PAS A CHARGER", 7);
    Execute("UPDATE PRODUITS SET aCharger = 0 WHERE CIP = '3400000000005'");
    // Being absent does not remove a product from the report; aCharger = 0 does, as the line
    // before shows.
    Execute("UPDATE PRODUITS SET PRESENT = 0 WHERE CIP = '3400000000004'");
    // The whole cabinet value makes the code, cut to five characters; the lowest is shown.
    magasin.PosAuto("3400000000004", "AB", 3, 12, 1, -1, 0, "");
    // Inserted after the higher place, so insertion order cannot give the expected code: AB, 2, 1
    // makes "AB0201", cut to "AB020", and comes before "AB0312".
    magasin.PosAuto("3400000000004", "AB", 2, 1, 1, -1, 0, "");
    editions.EditionRefPasEnModeAuto();
    // DOUZE comes before ZERO though its code is higher, so the rows do not follow the CIP.
    EXPECT_EQ(Lignes(chemin), tete + QStringList({Ligne("3400000000004", "DOUZE", "AB020", "2", "12"),
                                                  Ligne("3400000000003", "ZERO", "", "0", "0"), kTirets71,
                                                  QString::fromUtf8("fin d'édition (2 références)")}));
    // Indexes 3 to 7 are the two rules, the column heading between them and the two product rows.
    for (const QString& l : Lignes(chemin).mid(3, 5))
        EXPECT_EQ(l.size(), 71) << l.toStdString();

    // Its message line stays open for the next message of the same tag.
    s().Messages().AfficheMessage(" suite", QString());
    EXPECT_EQ(LignesZone().size(), 1);
    EXPECT_TRUE(LignesZone().last().endsWith(QString::fromUtf8("<t> Préparation édition des références pas en mode "
                                                                "automatique suite")))
        << LignesZone().last().toStdString();
}

TEST_F(EditionsReferencesTest, NotAutomaticReportDisablesItsButtonMeanwhileAndRunsBesideAGripperFunction)
{
    for (int i = 1; i <= 3; ++i)
        Produit(QStringLiteral("340000000000%1").arg(i), "P", 5);
    // Set to show that a running gripper function does not hold the report back.
    s().FonctionGripperEnCours = true;
    // Starts true: if the callback never ran during the report, the check for a disabled button
    // would fail.
    bool boutonPendant = true;
    ApresEvenements(1, [&] { boutonPendant = BoutonActif(Editions::BoutonRefPasEnModeAuto()); });
    editions.EditionRefPasEnModeAuto();
    EXPECT_FALSE(boutonPendant);
    EXPECT_TRUE(BoutonActif(Editions::BoutonRefPasEnModeAuto()));
    EXPECT_EQ(Lignes(editions.FichierRefPasEnModeAuto()).last(), QString::fromUtf8("fin d'édition (3 références)"));

    // A failing statement: said, nothing opened, the button free.
    t.op.documentsOuverts.clear();
    // Both the report and the count read this table, so one drop makes both fail.
    Execute("DROP TABLE posauto");
    editions.EditionRefPasEnModeAuto();
    EXPECT_TRUE(LignesZone().last().contains(QString::fromUtf8(" édition non écrite, Err:E98-")))
        << LignesZone().last().toStdString();
    EXPECT_TRUE(t.op.documentsOuverts.isEmpty());
    EXPECT_TRUE(BoutonActif(Editions::BoutonRefPasEnModeAuto()));
    qint32 boites = -1;
    EXPECT_EQ(editions.CompteRefUlmixSeul(boites), 0);
    EXPECT_EQ(boites, 0);
    // On failure the count and the boxes are 0, as for an empty store; DerniereErreur is what
    // tells the two apart.
    EXPECT_TRUE(editions.DerniereErreur.failed());
}

} // namespace editions_references_test
