/*
 * Checks how ejection orders are written to the database and listed back. A test puts boxes in
 * stock, then orders by typed code, shelf or list item, which writes one header in CdeZentete and
 * its lines in CdeZdetails, tied by RefCdeInterne. The results are read straight from those
 * tables, or through the list object after MAJ_list_Ejection_PrgUlmix has reloaded it. Other tests
 * cover the purge, deletion by hand, the exit and product lists, and the refresh requests sent to
 * a sibling program over TCP. The failure cases expect no partial order to remain.
 */
#include "peers/siblings/BrecomStandIn.h"
#include "tests/support/DeclencheurRefus.h"
#include "tests/support/FixtureCommandes.h"

#include <QSqlRecord>

namespace liste_ejections_test {

namespace {

using peers::EnteteFrere;
using peers::LigneFrere;

// These seven digits follow 34009 in the scanned code 3400935975523, so one product can be ordered
// by either form.
const QString kCip = "3597552";

class ListeEjectionsTest : public CommandesTest {
protected:
    // Gives the last row of the result, or an empty record when there is none: a missing row then
    // shows up as failed comparisons instead of an access past the end.
    QSqlRecord Ligne(const QString& sql)
    {
        QList<QSqlRecord> lignes;
        EXPECT_TRUE(db().rows(sql, {}, lignes).ok());
        return lignes.isEmpty() ? QSqlRecord() : lignes.back();
    }
    // Lines of the orders, oldest first: "cip qteD/qaSortir station status".
    QStringList LignesCommandes()
    {
        QStringList textes;
        QList<QSqlRecord> lignes;
        // A failing read is reported here but does not stop the test; the caller then compares
        // whatever rows were delivered.
        EXPECT_TRUE(db().rows("SELECT Cip, QteD, QaSortirUlmix, LigAtraiterPar, StatusLigneDetail FROM CdeZdetails "
                              "ORDER BY IndexDetail",
                              {}, lignes)
                        .ok());
        // The five values go through one arg call, so a percent sign inside a value is not taken
        // for a place marker by a later replacement.
        for (const QSqlRecord& r : lignes)
            textes << QStringLiteral("%1 %2/%3 %4 %5")
                          .arg(r.value(0).toString(), r.value(1).toString(), r.value(2).toString(),
                               r.value(3).toString(), r.value(4).toString());
        return textes;
    }
};

TEST_F(ListeEjectionsTest, ManualOrderForAProductWritesAManualHeaderAndOneLine)
{
    // Two boxes are in stock and 2.6 is read as 3: the line still asks for 3, so the stock does
    // not cap the quantity ordered.
    Boite(kCip, "COMPRIMES 500", "A0102", "E");
    Boite(kCip, "COMPRIMES 500", "A0305", "T");
    // The code as scanned: its decoding gives the CIP.
    SaisieEjection saisie{"3400935975523", "2.6", "", ""};
    liste.AjoutSelectEject(saisie);

    const QSqlRecord e = Ligne("SELECT * FROM CdeZentete");
    // NumTransaction is built from the reception time without year or month: day 03, 08 h, 05 min,
    // 09 s give 03080509. The entry names no exit, yet S1 is expected both as PosteLivraison and
    // as NomSortieUtilise.
    const std::pair<const char*, QVariant> entete[] = {
        {"DateReception", "2026-12-03 08:05:09"}, {"Transport", "INTERNEulmix"}, {"Protocole", "CDEMANUEL"},
        {"NumTransaction", "03080509"}, {"Vendeur", "CM"}, {"Poste", "001"}, {"PosteLivraison", "S1"},
        {"Priorite", "3"}, {"CodeUtilisateur", ""}, {"ObjetCommande", ""}, {"CompteRendu", "ZRETMNL"},
        {"NomSortieUtilise", "S1"}, {"StatusCde", "01"}, {"TempsAttente", 0}, {"TempsExecution", 0}};
    // Both sides are compared as text, so a number matches whether the column hands back an
    // integer or a string.
    for (const auto& [champ, valeur] : entete)
        EXPECT_EQ(e.value(champ).toString(), valeur.toString()) << champ;

    const QSqlRecord l = Ligne("SELECT * FROM CdeZdetails");
    const std::pair<const char*, QVariant> ligne[] = {
        {"RefCdeInterne", e.value("RefCdeInterne")}, {"Cip", kCip}, {"QteD", 3}, {"QteS", 0},
        {"QaSortirUlmix", 3}, {"QsortieUlmix", 0}, {"LigAtraiterPar", 1}, {"StatusLigneDetail", "01"},
        {"ZoneAttenteProduit", ""}, {"EtatDemande", ""}, {"NumSerie", ""}};
    for (const auto& [champ, valeur] : ligne)
        EXPECT_EQ(l.value(champ).toString(), valeur.toString()) << champ;

    EXPECT_TRUE(LignesZone().contains("E <t> ajout Eject: 3x " + kCip + "  COMPRIMES 500"));
    EXPECT_EQ(liste.MsgSaisieEjectBoite(), "3400935975523 cette boite sera éjecter par le cycle automatique");
    // AjoutSelectEject changes the entry it is given: the code is emptied and the quantity goes
    // back to 1, ready for the next product.
    EXPECT_TRUE(saisie.code.isEmpty());
    EXPECT_EQ(saisie.quantite, "1");
    EXPECT_FALSE(SonJoue("ProduitNonEjectable"));
    EXPECT_EQ(liste.Lignes().size(), 1);
}

// The entry's message announces the boxes until they have left, then says they have; a line
// of theirs deleted by hand leaves nothing announced.
TEST_F(ListeEjectionsTest, TheEntrysMessageFollowsTheBoxesItAnnounced)
{
    Boite(kCip, "COMPRIMES 500", "A0102");
    Boite("3597560", "AUTRE", "A0305");
    SaisieEjection saisie{kCip, "1", "", ""};
    liste.AjoutSelectEject(saisie);
    const QString annonce = kCip + " cette boite sera éjecter par le cycle automatique";
    EXPECT_EQ(liste.MsgSaisieEjectBoite(), annonce);
    liste.MAJ_list_Ejection_PrgUlmix(); // still waiting
    EXPECT_EQ(liste.MsgSaisieEjectBoite(), annonce);

    // Plays the part of the cycle having ejected the box: nothing left to take out, one taken out.
    // The message changes only at the next reload of the list.
    ASSERT_TRUE(db().exec("UPDATE CdeZdetails SET QaSortirUlmix = 0, QsortieUlmix = 1", {}).ok());
    liste.MAJ_list_Ejection_PrgUlmix();
    EXPECT_EQ(liste.MsgSaisieEjectBoite(), kCip + " éjectée par le cycle automatique");

    SaisieEjection autre{"3597560", "1", "", ""};
    liste.AjoutSelectEject(autre);
    // The first product's line has nothing left to eject and is no longer listed, so index 0 below
    // is the line of the second product.
    ASSERT_EQ(liste.Lignes().size(), 1);
    liste.SupprimeLigneListe(0);
    EXPECT_EQ(liste.MsgSaisieEjectBoite(), "");
}

TEST_F(ListeEjectionsTest, QuantityTypedIsReadAsARoundedNumber)
{
    Boite(kCip, "COMPRIMES 500", "A0102");
    // A half goes to the even number, so 2.5 gives 2 while 2.6 gives 3. Text after a leading
    // number is ignored, and text without a number counts as 0.
    const std::pair<const char*, int> cas[] = {{"2.6", 3}, {"2.5", 2}, {"abc", 0}, {"0", 0}, {"4 boites", 4}};
    for (const auto& [texte, quantite] : cas) {
        SaisieEjection saisie{kCip, texte, "S2", ""};
        liste.AjoutSelectEject(saisie);
        // The orders pile up from case to case; the descending order puts the line just written
        // first.
        EXPECT_EQ(Valeur("SELECT QaSortirUlmix FROM CdeZdetails ORDER BY IndexDetail DESC").toInt(), quantite)
            << texte;
    }
    // Five cases give five headers: a quantity of 0 still writes an order.
    EXPECT_EQ(Valeur("SELECT count(*) FROM CdeZentete WHERE NomSortieUtilise = 'S2'").toInt(), 5);
}

TEST_F(ListeEjectionsTest, ThreeCharacterCodeInStockIsAProductNotAShelf)
{
    // A01 is at once the code of a product and the place of another product's box. The product
    // wins: one line for A01 with the quantity 2 and the exit S3 kept, and nothing for 3597560,
    // which lies on shelf A01.
    Boite("A01", "PRODUIT COURT", "B0203");
    Boite("3597560", "SUR ETAGERE", "A01");
    qint32 quantite = 2;
    QString sortie = "S3";
    EXPECT_EQ(liste.AjoutDemandeEjection("A01", quantite, sortie), "Ok");
    EXPECT_EQ(LignesCommandes(), QStringList{"A01 2/2 1 01"});
    EXPECT_EQ(Valeur("SELECT PosteLivraison FROM CdeZentete").toString(), "S3");
}

TEST_F(ListeEjectionsTest, ShelfOrderGivesOneLinePerBoxToTheDefaultExit)
{
    s().Params().SortieParDefaut = "S1";
    // Of the six boxes at C02, four are ordered, in the order they were stored. The box of station
    // 2 and the one in zone G are left out, and the two boxes of 3597560 keep separate lines.
    Boite("3597560", "B", "C02", "E");
    Boite("3597561", "C", "C02", "T");
    Boite("3597560", "B", "C02", "E");
    Boite("3597562", "D", "C02", "E");
    Boite("3597563", "AUTRE STATION", "C02", "E", 2);
    Boite("3597564", "SUR LE GRIPPER", "C02", "G");
    qint32 quantite = 5;
    QString sortie = "S4";
    EXPECT_EQ(liste.AjoutDemandeEjection("C02", quantite, sortie), "Ok");
    // Quantity and exit are passed by reference. A shelf order overwrites the 5 with 1, since a
    // line stands for one box, and the exit S4 gives way to the default S1.
    EXPECT_EQ(quantite, 1);
    EXPECT_EQ(LignesCommandes(), (QStringList{"3597560 1/1 1 01", "3597561 1/1 1 01",
                                              "3597560 1/1 1 01", "3597562 1/1 1 01"}));
    EXPECT_EQ(Nombre("CdeZentete"), 1);
    EXPECT_EQ(Valeur("SELECT PosteLivraison || '/' || NomSortieUtilise FROM CdeZentete").toString(), "S1/S1");
}

TEST_F(ListeEjectionsTest, NothingInStockIsRefusedAndOutsideTextNeitherBreaksNorWidensTheSearch)
{
    Boite(kCip, "COMPRIMES 500", "A0102");
    // Three boxes that match A01 by code or place but cannot be ordered: one belongs to station 2,
    // the others are in zones G and A.
    Boite("A01", "AUTRE STATION", "A01", "E", 2);
    Boite("3597560", "SUR LE GRIPPER", "A01", "G");
    Boite("3597561", "EJECTEE", "A01", "A");
    // The percent sign and underscore would match stored codes if read as wildcards (35975% covers
    // the box of 3597552), and a quote would end a text literal early. All must be compared as
    // plain characters and simply find nothing.
    for (const char* code : {"A01", "3597569", "%", "35975%", "_", "3597'552", "x' OR '1'='1", "A0%"}) {
        qint32 quantite = 1;
        QString sortie;
        EXPECT_EQ(liste.AjoutDemandeEjection(code, quantite, sortie), "Err:A01-boite pas en stock") << code;
    }
    EXPECT_EQ(Nombre("CdeZentete") + Nombre("CdeZdetails"), 0);
    // The refusal must come from an empty search, not from a statement that failed and was traced.
    EXPECT_FALSE(t.op.zone.contains("Erreur"));

    SaisieEjection saisie{"A01", "3", "", ""};
    liste.AjoutSelectEject(saisie);
    EXPECT_EQ(liste.MsgSaisieEjectBoite(), "A01 ** Ce PRODUIT n'est pas éjectable de l'ULMIX **");
    EXPECT_TRUE(SonJoue("ProduitNonEjectable"));
    EXPECT_EQ(saisie.quantite, "1");

    SaisieEjection vide{"", "3", "", ""};
    liste.AjoutSelectEject(vide);
    EXPECT_EQ(liste.MsgSaisieEjectBoite(),
              " *********  Vous devez commencer par taper un CIP ou selectionner un produit  **********");
    EXPECT_EQ(Nombre("CdeZentete"), 0);
}

TEST_F(ListeEjectionsTest, ProductListOneItemPerProductAndZoneAndItsCipReadBack)
{
    // Items are grouped by product and zone: the two boxes in E give x2, the one in T gives a
    // separate x1. Station 2's box and the one in zone A are not listed.
    Boite(kCip, "COMPRIMES 500", "A0102", "E", 1, true);
    Boite(kCip, "COMPRIMES 500", "A0103", "E", 1, true);
    Boite(kCip, "COMPRIMES 500", "A0305", "T");
    Boite("3597560", "ZZ SUR LE GRIPPER", "", "G");
    Boite("3597561", "AUTRE STATION", "B01", "E", 2);
    Boite("3597562", "EN SORTIE", "", "A");
    liste.ChargeListeProduits();
    EXPECT_EQ(liste.Produits(), (QStringList{"COMPRIMES 500                  3597552       x2   a",
                                             "COMPRIMES 500                  3597552       x1    ",
                                             "ZZ SUR LE GRIPPER              3597560       x1    "}));

    // With no code typed, the CIP is taken from the text of the chosen item.
    SaisieEjection saisie{"", "1", "S1", liste.Produits().at(2)};
    liste.AjoutSelectEject(saisie);
    EXPECT_EQ(LignesCommandes(), QStringList{}) << "a box on the gripper is listed but cannot be ordered";
    EXPECT_TRUE(liste.Produits().isEmpty());
    // The previous entry left the product list empty, so the item's text is built directly. Its
    // count of 3 has no effect on the order, which takes the entry's quantity of 1.
    saisie.produit = ListeEjections::TexteProduit("COMPRIMES 500", kCip, 3, true);
    liste.AjoutSelectEject(saisie);
    EXPECT_EQ(LignesCommandes(), QStringList{kCip + " 1/1 1 01"});
}

TEST_F(ListeEjectionsTest, ExitListSelectsTheDefaultExitElseTheFirstAndTurnsRedOnARedirection)
{
    struct Cas {
        const char* defaut;
        int selection;
    };
    // Red needs both a volume above 0 and a replacement exit. S1 has only the replacement, S2 only
    // the volume, so neither turns the list red; S4, added later, has both. The row without a name
    // is skipped and s1 is shown in capitals.
    Insere("[base SORTIES]", {{"Sortie", "s1"}, {"vol-maxi1boite", 0}, {"sortieSiExclusion", "S9"}});
    Insere("[base SORTIES]", {{"Sortie", ""}});
    Insere("[base SORTIES]", {{"Sortie", "S2"}, {"vol-maxi1boite", 500}, {"sortieSiExclusion", ""}});
    Insere("[base SORTIES]", {{"Sortie", "S3"}});
    // S2 is second in the list, hence index 1; S7 is not an exit, so the selection falls back to
    // index 0.
    for (const Cas& c : {Cas{"S2", 1}, Cas{"S7", 0}}) {
        s().Params().SortieParDefaut = c.defaut;
        liste.ChargeListeSorties();
        EXPECT_EQ(liste.Sorties(), (QStringList{"S1", "S2", "S3"}));
        EXPECT_EQ(liste.SortieSelectionnee(), c.selection) << c.defaut;
        EXPECT_FALSE(liste.SortiesEnRouge());
    }
    Insere("[base SORTIES]", {{"Sortie", "S4"}, {"vol-maxi1boite", 500}, {"sortieSiExclusion", "S1"}});
    liste.ChargeListeSorties();
    EXPECT_TRUE(liste.SortiesEnRouge());

    Execute("DELETE FROM [base SORTIES]");
    liste.ChargeListeSorties();
    EXPECT_TRUE(liste.Sorties().isEmpty());
    EXPECT_EQ(liste.SortieSelectionnee(), -1);
}

TEST_F(ListeEjectionsTest, OrderListShowsOpenLinesOfEveryStationInQueueOrderWithTheCountInTheCaption)
{
    // The box belongs to station 2, yet its label appears in the list: labels are found whichever
    // station holds the product. 3597560 and 3597569 have no box and show a blank label.
    Boite(kCip, "COMPRIMES 500", "A0102", "E", 2);
    liste.SetTitreOnglet("Eject. en attente");
    EnteteFrere e;
    e.reception = QDateTime(QDate(2026, 12, 3), QTime(8, 5));
    e.priorite = "2";
    const qint64 ref = freres.ajouteEntete(e);
    freres.ajouteLigne(ref, {kCip, 2, 1, "01", ""});
    freres.ajouteLigne(ref, {"3597569", 1, 3, "00", "en cours de traitement par l'ulmix 3"});
    freres.ajouteLigne(ref, {kCip, 0, 1, "01", "Ok"}); // nothing left: not shown
    // Created second but with priority 1, this order is listed ahead of the first one, which has
    // priority 2.
    e.priorite = "1";
    freres.ajouteCommande(e, {"3597560", 12, 0, "01", "Err: produit absent de l'ULMIX"});
    e.statusCde = "02";
    freres.ajouteCommande(e, {kCip, 1, 1, "01", ""}); // closed order: not shown

    liste.MAJ_list_Ejection_PrgUlmix();
    // The columns have fixed widths: labels are padded to 25 characters and the line's state is
    // cut at 20, as in "en cours de traiteme".
    EXPECT_EQ(Textes(),
              (QStringList{"03 08:05|2      |T0000001|12x 3597560      |                         |S1 |Err: produit "
                           "absent |0| ",
                           "03 08:05|1      |T0000001|2 x 3597552      |COMPRIMES 500            |S1 |            "
                           "        |1| ",
                           "03 08:05|1      |T0000001|1 x 3597569      |                         |S1 |en cours de "
                           "traiteme|3| "}));
    EXPECT_EQ(liste.Lignes().at(1).indexDetail, 1);
    EXPECT_TRUE(LignesZone().contains("E <t> mise à jour liste des produits à éjecter de l'ULMIX"));
    EXPECT_TRUE(s().Onglets().Visible("SSTab_Msgs", 2));
    EXPECT_EQ(s().Onglets().Courant("SSTab_Msgs"), 0) << "the tab selected before stays selected";
    EXPECT_EQ(liste.TitreOnglet(), "Eject. en attente (3)");

    // Two more open lines make 3 + 2 = 5, station 2's included. The count in the caption is
    // replaced, not added after the old one.
    freres.ajouteLigne(ref, {kCip, 1, 1, "01", ""});
    freres.ajouteLigne(ref, {kCip, 1, 2, "01", ""});
    liste.MAJ_list_Ejection_PrgUlmix();
    EXPECT_EQ(liste.TitreOnglet(), "Eject. en attente (5)");

    Execute("DELETE FROM CdeZdetails");
    liste.MAJ_list_Ejection_PrgUlmix();
    EXPECT_TRUE(liste.Lignes().isEmpty());
    EXPECT_FALSE(s().Onglets().Visible("SSTab_Msgs", 2));
}

TEST_F(ListeEjectionsTest, DoubleClickDeletesTheLineAndKeepsItsHeader)
{
    const qint64 ref = freres.ajouteEntete({});
    freres.ajouteLigne(ref, {kCip, 1, 1, "01", ""});
    freres.ajouteLigne(ref, {"3597560", 1, 1, "01", ""});
    liste.MAJ_list_Ejection_PrgUlmix();
    // Kept before the deletion, because the list is reloaded by it and index 0 then means another
    // line.
    const QString premiere = liste.Lignes().at(0).texte;

    // A negative index means no line is selected and must delete nothing.
    liste.SupprimeLigneListe(-1);
    EXPECT_EQ(Nombre("CdeZdetails"), 2);
    liste.SupprimeLigneListe(0);
    EXPECT_EQ(LignesCommandes(), QStringList{"3597560 1/1 1 01"});
    EXPECT_TRUE(t.op.zone.contains(" suppression Eject de : " + premiere));
    EXPECT_EQ(liste.Lignes().size(), 1);
    liste.SupprimeLigneListe(0);
    EXPECT_EQ(Nombre("CdeZdetails"), 0);
    EXPECT_EQ(Nombre("CdeZentete"), 1);
}

TEST_F(ListeEjectionsTest, PurgeDeletesOrdersOlderThanTheDaysAndLinesWithoutOrder)
{
    // Ten days before this moment is 3 December at 10:00:00. An order received one second earlier
    // goes, one received exactly then stays, whatever its status.
    maintenant = QDateTime(QDate(2026, 12, 13), QTime(10, 0));
    struct Commande {
        QDateTime reception;
        const char* status;
        bool gardee;
    };
    const Commande commandes[] = {
        {QDateTime(QDate(2026, 12, 3), QTime(9, 59, 59)), "01", false},
        {QDateTime(QDate(2026, 12, 3), QTime(10, 0)), "01", true}, // exactly 10 days: kept
        {QDateTime(QDate(2026, 12, 12), QTime(23, 0)), "01", true},
        {QDateTime(QDate(2025, 1, 1), QTime(0, 0)), "05", false}, // a sibling's closed order
    };
    QStringList gardees;
    for (const Commande& c : commandes) {
        EnteteFrere e;
        e.reception = c.reception;
        e.statusCde = c.status;
        // The returned number is the line's IndexDetail, which lets the surviving lines be
        // compared one by one and not just counted.
        const qint64 ligne = freres.ajouteCommande(e, {kCip, 1, 1, "01", ""});
        if (c.gardee)
            gardees << QString::number(ligne);
    }
    freres.ajouteLigne(9999, {kCip, 1, 1, "01", ""}); // an order that never existed

    liste.PurgeDemandesEjection(10);
    EXPECT_EQ(Nombre("CdeZentete"), 2);
    QStringList restantes;
    QList<QSqlRecord> lignes;
    ASSERT_TRUE(db().rows("SELECT IndexDetail FROM CdeZdetails ORDER BY IndexDetail", {}, lignes).ok());
    for (const QSqlRecord& r : lignes)
        restantes << r.value(0).toString();
    EXPECT_EQ(restantes, gardees);
    EXPECT_TRUE(LignesZone().contains("E <t> Efface de la base toutes les demandes d'éjection > 10 jour(s)"));
    // The purge also reloads the list, without a separate call.
    EXPECT_EQ(liste.Lignes().size(), 2);
}

TEST(ListeEjectionsFrere, OrderChangesAskTheSiblingToRefreshItsList)
{
    // This test exchanges real TCP requests on the local machine, so it builds its own station on
    // real time instead of using the fixture.
    TestStation t{1, TestStation::Temps::Reel};
    peers::BrecomStandIn brecom;
    const quint16 port = brecom.ecoute();
    ASSERT_NE(port, 0);
    brecom.regle("", {"OK"});
    Station& s = *t.station;
    s.Params().AdresseIPBrecom = "127.0.0.1";
    s.Params().PortTCPBrecom = QString::number(port);
    s.Params().CdeDecalageTapis = "T1";
    ASSERT_TRUE(s.BaseDAO.exec("INSERT INTO ULX_ListeProduits (Cip, Libelle, Lieu, Zone, CodeChargeur) "
                               "VALUES ('3597552', 'COMPRIMES', 'A0102', 'E', 1)")
                    .ok());
    ListeEjections liste(s);
    liste.MajListeCde();
    qint32 quantite = 1;
    QString sortie;
    EXPECT_EQ(liste.AjoutDemandeEjection("3597552", quantite, sortie), "Ok");
    liste.PurgeDemandesEjection(10);
    (void)s.Freres().DemandeDecalageTapis();
    // The reload, the new order and the purge send one refresh request apiece, the purge even
    // though the only order is new. The belt request with T1 closes the list, so a surplus refresh
    // would show.
    EXPECT_EQ(brecom.requetesRecues(), (QStringList{"CD_REFRESH_LISTE_CDES", "CD_REFRESH_LISTE_CDES",
                                                    "CD_REFRESH_LISTE_CDES", "CD_VAR@T1"}));
}

} // namespace

namespace {

TEST_F(ListeEjectionsTest, AFailingStatementIsAnErrorAndLeavesNoHalfOrder)
{
    // The shelf order writes this box's line first and is then refused on the second box. The
    // header and the first line must be undone together, which the zero count below checks.
    Boite("3597560", "B", "C02");
    Boite("3597561", "REFUSEE", "C02");
    for (const QString& sql : testbases::RefusalTrigger("refus", "BEFORE INSERT ON CdeZdetails WHEN NEW.Cip = '3597561'",
                                                        "ligne refusee"))
        Execute(sql);
    qint32 quantite = 1;
    QString sortie;
    const QString resultat = liste.AjoutDemandeEjection("C02", quantite, sortie);
    EXPECT_TRUE(resultat.startsWith("Err:A99-")) << resultat.toStdString();
    EXPECT_TRUE(resultat.contains("ligne refusee")) << resultat.toStdString();
    EXPECT_EQ(Nombre("CdeZentete") + Nombre("CdeZdetails"), 0);

    // Through the entry, a failed statement gives the operator the same message as a product that
    // is not in stock; the detailed error is only in the returned text checked above.
    SaisieEjection saisie{"C02", "1", "", ""};
    liste.AjoutSelectEject(saisie);
    EXPECT_EQ(liste.MsgSaisieEjectBoite(), "C02 ** Ce PRODUIT n'est pas éjectable de l'ULMIX **");

    Execute("DROP TABLE CdeZdetails");
    // Emptied so that the error lines found below can only come from this reload.
    t.op.zone.clear();
    liste.MAJ_list_Ejection_PrgUlmix();
    EXPECT_TRUE(t.op.zone.contains(" Erreur dans MAJ_list_Ejection_PrgUlmix n° ")) << t.op.zone.toStdString();
    EXPECT_TRUE(t.op.zone.contains(" n° 3078 ")) << t.op.zone.toStdString();
    // The server keeps its names in lower case.
    EXPECT_TRUE(t.op.zone.contains("'CdeZdetails'", Qt::CaseInsensitive)) << t.op.zone.toStdString();
    EXPECT_TRUE(t.op.zone.contains("[EtatAvance=1]")) << t.op.zone.toStdString();
}

} // namespace

} // namespace liste_ejections_test
