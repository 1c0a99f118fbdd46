/*
 * Tests the operator's clearing of shelves and two searches for misplaced boxes. Clearing takes a
 * cabinet letter or a shelf code, deletes the matching boxes and marks their errors read. One
 * search looks for different products or bad widths in a column, the other for boxes whose depth
 * does not follow from the box behind. Tests fill the box, error and cabinet tables, run one call,
 * then read back the rows left, the message zone and the list shown to the operator.
 */
#include "station/stock/ControleEtageres.h"
#include "tests/support/StockFixture.h"

#include <QSignalSpy>

namespace controle_etageres_test {

namespace {

// Stored in this form and printed by the searches as "05/03/2024 10:20:30".
const QString kDate = QStringLiteral("2024-03-05 10:20:30");
// Closes the list of both searches, also when the operator cancels.
const QString kSeparation = QStringLiteral("- - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - -");

class ControleEtageresTest : public StockTest {
protected:
    ControleEtageres controle{s()};

    // A shelf box (zone E) of station 1, product 111, with plain sizes. Tests name only the
    // columns that matter to them.
    QVariant Boite(const QString& lieu, int posX, const QVariantMap& autres = {})
    {
        QVariantMap c{{"Cip", "111"}, {"Libelle", "PRODUIT"}, {"Zone", "E"}, {"CodeChargeur", 1}, {"Lieu", lieu},
                      {"PosX", posX}, {"PosY", 100}, {"Largeur", 50}, {"Longueur", 100}, {"Hauteur", 30},
                      {"DateModif", kDate}};
        // Inserting a map replaces the values of keys already present, so the caller's columns win
        // over the defaults.
        c.insert(autres);
        return Insere("ULX_ListeProduits", c);
    }
    // The error is tied to a box by station and place, with the same product code as the default
    // box.
    void Erreur(const QString& lieu, bool lue = false, int station = 1)
    {
        Insere("ULX_ListeErreurs", {{"CodeChargeur", station}, {"Lieu", lieu}, {"Cip", "111"}, {"Fonction", "GET"},
                                    {"Msg", "Err:E20-boite absente"}, {"CodeErreur", 20}, {"lue", lue ? 1 : 0}});
    }
    QStringList LieuxRestants()
    {
        // Read in index order, so the expected lists below follow the order in which the boxes
        // were inserted.
        QStringList lieux;
        EXPECT_TRUE(db().forEachRow("SELECT Lieu FROM ULX_ListeProduits ORDER BY \"index\"", {}, [&](const QSqlRecord& r) {
                            lieux << r.value(0).toString();
                            return true;
                        }).ok());
        return lieux;
    }
    // Counts the unread errors of every station, which lets a test see that another station's
    // error was left alone.
    int ErreursNonLues() { return Valeur("SELECT count(*) FROM ULX_ListeErreurs WHERE lue = 0").toInt(); }
};

TEST_F(ControleEtageresTest, CabinetLetterDeletesThisStationsShelfBoxesAndMarksTheirErrorsRead)
{
    Boite("A01", 100);
    Boite("A02", 300, {{"PosY", 55}});
    Boite("B01", 100);
    Boite("A01", 100, {{"CodeChargeur", 2}});
    // Its place also starts with A, but its zone is T: the zone keeps it out of a shelf clearing.
    Boite("A0101", 100, {{"Zone", "T"}});
    Erreur("A01");
    Erreur("A02", true);  // read already: neither listed nor counted
    Erreur("A01", false, 2);
    Erreur("B01");
    // The spy has to be in place before the call. It then shows one refresh for the whole
    // clearing, not one for each box.
    QSignalSpy rafraichissements(&s().Erreurs(), &ListeErreurs::Changed);

    EXPECT_TRUE(controle.SupprimeBoitesEtagere("A"));

    EXPECT_EQ(LieuxRestants(), (QStringList{"B01", "A01", "A0101"}));
    // Of the three unread errors, only A01 of station 1 is marked read; A01 of station 2 and B01
    // remain.
    EXPECT_EQ(ErreursNonLues(), 2);
    // The four rows are still there: an error "supprimée" in the messages is one whose lue flag is
    // set, not a deleted row.
    EXPECT_EQ(Valeur("SELECT count(*) FROM ULX_ListeErreurs").toInt(), 4);
    // The error list now shows the one unread row left to this station.
    EXPECT_EQ(rafraichissements.size(), 1);
    EXPECT_EQ(s().Erreurs().Lignes().size(), 3);
    EXPECT_EQ(LignesZone(),
              (QStringList{"U <t> supprime toutes les boites (et erreurs) de l'étagère : A",
                           "U     suppr. boite  111           PRODUIT                        A01-100-100  ",
                           "U     suppr. boite  111           PRODUIT                        A02-300-55   ",
                           "U     suppr. erreur 111           A01   GET    Err:E20-boite absente          20",
                           "U <t> Nombre de boites supprimées de l'étagère A (demande utilisateur) = 2   (1 erreurs "
                           "associées supprimées)"}));
}

// The lower-case code finds A01, and the whole code has to match: A011 starts with it and stays.
TEST_F(ControleEtageresTest, ShelfCodeDeletesThatShelfOnly)
{
    Boite("A01", 100);
    Boite("A01", 200);
    Boite("A011", 100);
    Boite("A02", 100);
    EXPECT_TRUE(controle.SupprimeBoitesEtagere("a01"));
    EXPECT_EQ(LieuxRestants(), (QStringList{"A011", "A02"}));
}

// Only lengths 1 (cabinet) and 3 (shelf) are accepted. Lengths 0, 2 and 4 return false with no
// deletion and no message.
TEST_F(ControleEtageresTest, PlaceOfAnotherLengthIsRefusedWithoutAWord)
{
    Boite("A01", 100);
    for (const char* place : {"", "A0", "A011", "**"}) {
        EXPECT_FALSE(controle.SupprimeBoitesEtagere(place)) << place;
    }
    EXPECT_EQ(LieuxRestants(), QStringList{"A01"});
    EXPECT_TRUE(t.op.zone.isEmpty());
}

// The operator's text names one place: its characters never match others.
TEST_F(ControleEtageresTest, WildcardCharactersOnlyEverMatchThemselves)
{
    // Most of these places hold a character that is a wildcard in some pattern syntax, so a place
    // used as a pattern would delete too much.
    const QStringList lieux{"A01", "B01", "_01", "%01", "*01", "[01", "A0%", "?01"};
    struct Cas {
        const char* place;
        QStringList supprimes;
    };
    // A single character selects the places starting with it: "*" removes *01 alone, where a
    // pattern would take all eight. "A0_" must remove nothing, though as a LIKE pattern it would
    // match A01 and A0%. The lone quote must not break the query.
    const Cas cas[] = {
        {"*", {"*01"}}, {"?", {"?01"}}, {"%", {"%01"}}, {"_", {"_01"}}, {"[", {"[01"}},
        {"A0%", {"A0%"}}, {"A0_", {}}, {"A0*", {}}, {"A0?", {}}, {"[A]", {}}, {"'", {}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.place);
        Execute("DELETE FROM ULX_ListeProduits");
        Execute("DELETE FROM ULX_ListeErreurs");
        for (const QString& lieu : lieux) {
            Boite(lieu, 100);
            Erreur(lieu);
        }
        // True even when nothing matched: the result tells that the request was carried out, not
        // that boxes were found.
        EXPECT_TRUE(controle.SupprimeBoitesEtagere(c.place));
        QStringList attendus = lieux;
        for (const QString& l : c.supprimes)
            attendus.removeOne(l);
        EXPECT_EQ(LieuxRestants(), attendus);
        // Each place has one box and one unread error, so both counts must fall together: 8 places
        // less *01 leaves 7 and 7.
        EXPECT_EQ(ErreursNonLues(), attendus.size());
    }
}

// The box is deleted before its errors are reached, and that deletion is not undone when the error
// table fails. False is also the answer to a refused place, so a caller needs DerniereErreur to
// recognise a failure.
TEST_F(ControleEtageresTest, FailureStopsTheDeletionAndIsLeftForTheCaller)
{
    Boite("A01", 100);
    Execute("DROP TABLE ULX_ListeErreurs");
    EXPECT_FALSE(controle.SupprimeBoitesEtagere("A01"));
    EXPECT_EQ(controle.DerniereErreur.number, platform::DbTableNotFound);
    EXPECT_TRUE(LieuxRestants().isEmpty()); // the boxes reached before it are gone
}

// Neighbours of a column are compared in picking order. Column A01-100 goes from width 60 to 50
// and is a fault; A01-200 goes from 50 to 60 and is not. A02 and A03 mix two products, so both
// boxes are listed. The mixed column of station 2 is left out.
TEST_F(ControleEtageresTest, ReferenceSearchListsMixedColumnsAndWidthFaults)
{
    // Columns in picking order, front box first.
    Boite("A01", 100, {{"ordreGET", 1}, {"Largeur", 60}, {"index", 11}});
    Boite("A01", 100, {{"ordreGET", 2}, {"Largeur", 50}, {"index", 12}, {"PosY", 195}});
    Boite("A01", 200, {{"ordreGET", 3}, {"Largeur", 50}, {"index", 13}});
    Boite("A01", 200, {{"ordreGET", 4}, {"Largeur", 60}, {"index", 14}});
    Boite("A02", 100, {{"ordreGET", 5}, {"index", 15}});
    Boite("A02", 100, {{"ordreGET", 6}, {"Cip", "222"}, {"index", 16}});
    Boite("A03", 100, {{"ordreGET", 7}, {"Cip", "333"}, {"index", 17}});
    Boite("A03", 100, {{"ordreGET", 8}, {"index", 18}});
    Boite("B01", 100, {{"ordreGET", 1}, {"CodeChargeur", 2}});
    Boite("B01", 100, {{"ordreGET", 2}, {"CodeChargeur", 2}, {"Cip", "999"}});
    QStringList zones;
    // Stands in for the step that numbers the boxes for picking. It changes nothing, so the
    // ordreGET values given above are the ones the search uses.
    controle.GenereOrdrePourGET = [&](const QString& zone) {
        zones << zone;
        EXPECT_EQ(t.op.listeAffichee, 1); // shown from the start
    };
    // Must disappear: this search starts a new list, whereas the depth search adds to the one
    // present.
    t.op.liste = "ancienne liste\r\n";

    controle.RechBoiteRefDifferente();

    EXPECT_EQ(zones, QStringList{"E"});
    const QStringList liste = LignesListe();
    EXPECT_TRUE(liste[0].endsWith(" recherche boite de ref differente sur meme lieu (et defaut de largeur) ..."));
    EXPECT_EQ(liste.mid(1),
              (QStringList{"analyse ...",
                           " ######### DEFAUT LARGEUR  ######## A01-100",
                           "A02-100   y=100 111 l=50  L=100 H=30  i=15     05/03/2024 10:20:30",
                           "A02-100   y=100 222 l=50  L=100 H=30  i=16     05/03/2024 10:20:30",
                           "-----------",
                           "A03-100   y=100 333 l=50  L=100 H=30  i=17     05/03/2024 10:20:30",
                           "A03-100   y=100 111 l=50  L=100 H=30  i=18     05/03/2024 10:20:30",
                           "-----------",
                           kSeparation,
                           ""}));
    EXPECT_EQ(t.op.listeAffichee, 2);
}

// The expected Y is that of the box behind (or the cabinet depth for the rearmost box) less the
// box length and 5 mm. With depth 300 and length 100 that gives 195, then 195 - 100 - 5 = 90, so
// the two boxes of A01-100 pass. At 190 the box of A01-200 is 5 mm off. Both stations are
// searched.
TEST_F(ControleEtageresTest, DepthSearchChecksEachBoxAgainstTheOneBehindIt)
{
    Insere("ULX_DescMeubles", {{"NomMeuble", "A"}, {"profondeur", 300}, {"CodeChargeur", 1}});
    Insere("ULX_DescMeubles", {{"NomMeuble", "B"}, {"profondeur", 400}, {"CodeChargeur", 2}});
    Boite("A01", 100, {{"PosY", 195}});
    Boite("A01", 100, {{"PosY", 90}});
    // The label is longer than its column and is cut to 20 characters in the list.
    Boite("A01", 200, {{"PosY", 190}, {"index", 7}, {"Libelle", "PRODUIT AU LIBELLE LONG"}});
    Boite("B01", 100, {{"PosY", 250}, {"CodeChargeur", 2}, {"index", 8}}); // 45 too far back
    // The empty Y is printed blank and reckoned as 0: 0 - (400 - 100 - 5) gives the -295mm below.
    Boite("C01", 100, {{"PosY", QVariant()}, {"index", 9}}); // no depth, no cabinet
    t.op.liste = "avant\r\n";

    controle.RechBoiteYDefaut();

    EXPECT_EQ(LignesListe(),
              (QStringList{"avant", "recherche boite avec Y en défaut / boite précédente du meme lieu...",
                           "A01-200   y=190 prec=300 L=100 i=7       111           PRODUIT AU LIBELLE L 05/03/2024 "
                           "10:20:30 -5mm",
                           "B01-100   y=250 prec=400 L=100 i=8       111           PRODUIT              05/03/2024 "
                           "10:20:30 -45mm",
                           // cabinet C unknown: the last depth read stays
                           "C01-100   y=    prec=400 L=100 i=9       111           PRODUIT              05/03/2024 "
                           "10:20:30 -295mm",
                           kSeparation, ""}));
}

TEST_F(ControleEtageresTest, DepthSearchStopsAtTheOperatorsCancel)
{
    Insere("ULX_DescMeubles", {{"NomMeuble", "A"}, {"profondeur", 300}, {"CodeChargeur", 1}});
    for (int x = 1; x <= 30; ++x)
        Boite("A01", x * 100, {{"PosY", 0}}); // every box a fault, one line each

    s().ArretDemande = true; // an old request does not stop a new search
    controle.RechBoiteYDefaut();
    // The heading, 30 faults, then the separator and the empty text after the last line end.
    EXPECT_EQ(LignesListe().size(), 1 + 30 + 2);

    t.op.liste.clear();
    // The search clears a request made before it starts, so the cancel has to arrive while it is
    // running.
    ApresEvenements(3, [this] { s().ArretDemande = true; });
    controle.RechBoiteYDefaut();
    const QStringList liste = LignesListe();
    // Where the cancel lands is not fixed to a row, so the test only asks for at least one fault
    // line and fewer than thirty.
    EXPECT_GE(liste.size(), 1 + 1 + 2);
    EXPECT_LT(liste.size(), 1 + 30 + 2);
    EXPECT_EQ(liste.value(liste.size() - 2), kSeparation);
}

} // namespace

} // namespace controle_etageres_test
