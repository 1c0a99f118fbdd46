#include "station/cycle/ChoixEjection.h"

#include "tests/support/FixtureCommandes.h"

#include <QSqlRecord>

namespace choix_ejection_test {

namespace {

using peers::EnteteFrere;
using peers::LigneFrere;

const QString kCip = "3597552";
const QString kAutre = "3400001";
const QDate kAujourdhui(2026, 12, 3);

// Station 1's queue and boxes, today fixed.
class ChoixEjectionTest : public CommandesTest {
protected:
    ChoixEjectionTest() { choix.Aujourdhui = [] { return kAujourdhui; }; }

    // A box of station 1; its index. peremption: days from today, -1 for none; insertion:
    // days after 1 January 2026.
    qint32 Boite(const QString& cip, const QString& lieu, int posX, int posY, int peremption = -1,
                 int insertion = 0, int largeur = 60, const QString& zone = "E", int station = 1)
    {
        const QDate date = peremption < 0 ? QDate(2099, 12, 31) : kAujourdhui.addDays(peremption);
        return Insere("ULX_ListeProduits",
                      {{"Cip", cip},
                       {"Libelle", "LIB " + cip},
                       {"Lieu", lieu},
                       {"PosX", posX},
                       {"PosY", posY},
                       {"Zone", zone},
                       {"CodeChargeur", station},
                       {"Largeur", largeur},
                       {"Longueur", 60},
                       {"DatePeremption", platform::SqlDate(date)},
                       {"DateInsertion", platform::SqlDateTime(QDateTime(QDate(2026, 1, 1).addDays(insertion),
                                                                         QTime(10, 0)))}})
            .toInt();
    }

    struct Choix {
        qint32 index = 0, nb = 0;
        QString libelle, colonne;
    };
    Choix Choisit(qint32 quantite, const QString& cip = kCip)
    {
        Choix c;
        c.index = choix.ChoixBoiteAEjecter(cip, quantite, c.nb, c.libelle, c.colonne);
        return c;
    }

    void Efface() { Execute("DELETE FROM ULX_ListeProduits"); }

    ChoixEjection choix{s(), liste};
};

TEST_F(ChoixEjectionTest, ExitNamesBecomeTwoCharacterCodes)
{
    const std::pair<const char*, const char*> cas[] = {
        {"S1", "01"}, {"S2", "02"}, {"S12", "01"}, {"5", "05"}, {"12", "12"}, {"", "00"}};
    for (const auto& [nom, code] : cas)
        EXPECT_EQ(ChoixEjection::CodeSortie(nom), code) << nom;
}

TEST_F(ChoixEjectionTest, QueueServesThisStationsFirstWaitingLineByPriorityOrderAndLine)
{
    const qint32 boite = Boite(kCip, "A01", 1200, 10);
    Boite(kAutre, "A02", 1200, 10);
    // Lines this station does not serve.
    const std::pair<const char*, LigneFrere> ignorees[] = {
        {"01", {kCip, 1, 2, "01", ""}}, {"01", {kCip, 1, 1, "00", ""}}, {"01", {kCip, 0, 1, "01", ""}},
        {"02", {kCip, 1, 1, "01", ""}}};
    for (const auto& [statusCde, ligne] : ignorees) {
        EnteteFrere e;
        e.priorite = "0";
        e.statusCde = statusCde;
        ASSERT_NE(freres.ajouteCommande(e, ligne), 0);
    }
    EnteteFrere basse;
    basse.priorite = "2";
    basse.sortie = "S2";
    freres.ajouteCommande(basse, {kAutre, 1, 1, "01", ""});
    EnteteFrere haute;
    haute.priorite = "1";
    haute.sortie = "5";
    const qint64 ref = freres.ajouteEntete(haute);
    const qint64 premiere = freres.ajouteLigne(ref, {kCip, 3, 1, "01", ""});
    freres.ajouteLigne(ref, {kAutre, 1, 1, "01", ""});
    // A newer order of the same priority comes after.
    freres.ajouteCommande(haute, {kAutre, 1, 1, "01", ""});

    qint32 indexDetail = -1, quantite = -1, nb = -1;
    QString sortie, libelle, colonne;
    EXPECT_EQ(choix.rechSiEject(indexDetail, sortie, libelle, colonne, quantite, nb), boite);
    EXPECT_EQ(indexDetail, premiere);
    EXPECT_EQ(sortie, "05");
    EXPECT_EQ(libelle, "LIB " + kCip);
    EXPECT_EQ(colonne, "A01-1200");
    EXPECT_EQ(quantite, 3);
    EXPECT_EQ(nb, 1);
}

TEST_F(ChoixEjectionTest, NothingWaitingGivesZeroAndChangesNothing)
{
    qint32 indexDetail = -1, quantite = -1, nb = -1;
    QString sortie = "x", libelle = "x", colonne = "x";
    EXPECT_EQ(choix.rechSiEject(indexDetail, sortie, libelle, colonne, quantite, nb), 0);
    EXPECT_EQ(indexDetail, 0);
    EXPECT_EQ(quantite, 0);
    EXPECT_EQ(nb, 0);
    EXPECT_TRUE(sortie.isEmpty() && libelle.isEmpty() && colonne.isEmpty());
}

// A product this station no longer holds: the line is released with its reason, everything
// else on it stays, and the next line is looked at in the next call.
TEST_F(ChoixEjectionTest, LineOfAProductGoneIsReleased)
{
    Boite(kCip, "A01", 1200, 10, -1, 0, 60, "A"); // in a dispensing-machine chute: not a candidate
    Boite(kCip, "A02", 1200, 10, -1, 0, 60, "E", 2); // another station's
    const qint32 autre = Boite(kAutre, "A03", 1200, 10);
    EnteteFrere e;
    e.sortie = "S1";
    const qint64 ref = freres.ajouteEntete(e);
    const qint64 ligne = freres.ajouteLigne(ref, {kCip, 2, 1, "01", "avant"});
    freres.ajouteLigne(ref, {kAutre, 1, 1, "01", ""});

    qint32 indexDetail = -1, quantite = -1, nb = -1;
    QString sortie, libelle, colonne;
    EXPECT_EQ(choix.rechSiEject(indexDetail, sortie, libelle, colonne, quantite, nb), 0);
    EXPECT_EQ(indexDetail, 0);
    EXPECT_EQ(sortie, "01");
    EXPECT_EQ(quantite, 2);
    EXPECT_TRUE(t.op.zone.contains(" le produit " + kCip +
                                   " n'est plus dans l'ulmix --> modification de la cdeZ " + QString::number(ref)));
    QList<QSqlRecord> r;
    ASSERT_TRUE(db().rows("SELECT LigAtraiterPar, EtatDemande, StatusLigneDetail, QaSortirUlmix FROM CdeZdetails "
                          "WHERE IndexDetail = ?",
                          {ligne}, r)
                    .ok());
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0].value(0).toInt(), 0);
    EXPECT_EQ(r[0].value(1).toString(), "Err: produit absent de l'ULMIX");
    EXPECT_EQ(r[0].value(2).toString(), "01");
    EXPECT_EQ(r[0].value(3).toInt(), 2);

    EXPECT_EQ(choix.rechSiEject(indexDetail, sortie, libelle, colonne, quantite, nb), autre);
}

// Which box is taken for one box ordered. P1, P2 and P3 stand in columns of their own, by
// expiry; P2 always stands behind a box of another product, P1 and P3 as the case says.
TEST_F(ChoixEjectionTest, ChoiceOfTheBoxAtItsBoundaries)
{
    struct Cas {
        const char* nom;
        int peremption1, peremption2, peremption3; // days from today, -1 none
        int insertion2;                            // days after the others' insertion
        bool p1Devant, p3Devant;
        int attendu; // 1 or 3
    };
    const Cas cas[] = {
        {"expiry 100 days ahead is not near", 100, 120, 130, 0, false, true, 3},
        {"expiry 99 days ahead is near", 99, 120, 130, 0, false, true, 1},
        {"ratio exactly 0.7 goes on", 140, 200, 250, 0, false, true, 3},
        {"ratio below 0.7 stops", 140, 201, 250, 0, false, true, 1},
        {"no expiry, inserted 180 days later goes on", -1, -1, -1, 180, false, true, 3},
        {"no expiry, inserted 181 days later stops", -1, -1, -1, 181, false, true, 1},
        {"first candidate in front and far", 300, 300, 300, 0, true, true, 1},
        {"no candidate in front", 300, 300, 300, 0, false, false, 1},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        Efface();
        if (!c.p1Devant)
            Boite(kAutre, "A01", 1000, 10);
        const qint32 p1 = Boite(kCip, "A01", 1000, 200, c.peremption1, 0);
        Boite(kAutre, "A02", 1000, 10);
        Boite(kCip, "A02", 1000, 200, c.peremption2, c.insertion2);
        if (!c.p3Devant)
            Boite(kAutre, "A03", 1000, 10);
        const qint32 p3 = Boite(kCip, "A03", 1000, 200, c.peremption3, 0);
        const Choix choisi = Choisit(1);
        EXPECT_EQ(choisi.index, c.attendu == 3 ? p3 : p1);
        EXPECT_EQ(choisi.nb, 1);
        EXPECT_EQ(choisi.colonne, c.attendu == 3 ? "A03-1000" : "A01-1000");
        EXPECT_EQ(choisi.libelle, "LIB " + kCip);
    }
    // Nothing to choose from.
    EXPECT_EQ(Choisit(1, "0000000").index, 0);
    EXPECT_EQ(Choisit(0).index, 0);
    EXPECT_EQ(Choisit(1, "").index, 0);
}

// Several boxes: a run of identical boxes around the chosen one in its column, never more
// than one GET takes (five here).
TEST_F(ChoixEjectionTest, RunOfIdenticalBoxesAroundTheChosenOne)
{
    struct Cas {
        const char* nom;
        const char* colonne; // front to back: '=' the product, 'x' another, 'w' the product wider, 'C' the chosen box
        qint32 quantite;
        int premier; // position in the column of the run's first box
        qint32 nb;
    };
    const Cas cas[] = {
        {"boxes in front of the chosen one", "===C", 3, 1, 3},
        {"boxes behind when none in front", "xC===", 3, 1, 3},
        {"a wider box breaks the run", "=w=C", 3, 2, 2},
        {"another product behind ends it", "=Cx=", 4, 0, 2},
        {"never more than one GET", "==========C", 8, 6, 5},
        {"a quantity above ten", "============C", 12, 8, 5},
    };
    s().Options().SetValue("Chk_Trace_Detaillee", true);
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        Efface();
        QList<qint32> index;
        const QString colonne = QString::fromLatin1(c.colonne);
        for (int i = 0; i < colonne.size(); ++i) {
            const QChar k = colonne.at(i);
            // The chosen box expires soon, so it is taken wherever it stands.
            index << Boite(k == 'x' ? kAutre : kCip, "A01", 1000, 10 + 100 * i, k == 'C' ? 10 : -1, 0,
                           k == 'w' ? 80 : 60);
        }
        const Choix choisi = Choisit(c.quantite);
        EXPECT_EQ(choisi.index, index[c.premier]);
        EXPECT_EQ(choisi.nb, c.nb);
    }
    EXPECT_TRUE(t.op.zone.contains(" IdPris="));
    EXPECT_TRUE(t.op.zone.contains(" Temps rech Index et Q à éjecter = "));
}

} // namespace

} // namespace choix_ejection_test
