// The internal restock of the dispensing machine against the scripted gripper peer (exact
// statuses) with the carriage simulated: which products are listed and in what order, the
// list kept between calls and where a call goes on, the stops before each product, the
// column and the stack taken, boxes the gripper did not find, and each failing step's result.

#include "station/cycle/ReassortInterne.h"

#include "station/stock/Journaux.h"
#include "tests/support/DeclencheurRefus.h"
#include "tests/support/FixtureBoites.h"
#include "tests/support/CasLimitesGripper.h"
#include "tests/support/QuandEvenement.h"

#include <QDateTime>

#include <functional>
#include <string>
#include <vector>

namespace reassort_interne_test {

using peers::GripperReply;
namespace Op = gripper::GripperOp;

namespace {

const QString kA = QStringLiteral("3400930000001");
const QString kB = QStringLiteral("3400930000002");
// A code the statements must carry as a value, never as SQL text.
const QString kQuote = QStringLiteral("34009'0003");

const QDate kAujourdhui(2026, 12, 15);

// Station 1: the shelf cabinet E on face 1, 500 deep; the dispensing machine's cabinet A on
// face 1, its chutes 600 long for the machine and the station alike; a bin Z-POUB-01 on
// face 1. The boxes are 50 wide, 30 high and 60 long: a chute holds 9 of them, fewer when
// its StockMaxi says so.
class ReassortInterneTest : public FixtureBoites {
protected:
    ReassortInterneTest() : FixtureBoites("reass")
    {
        BrancheErreursEtJournaux(st());
        GeometrieGripper();
        Portee();
        st().SurInventaireGoulotteLaser = [](const QString&, const QString&, bool) {
            return QStringLiteral("Err:I99-inventaire non prévu");
        };
        magasin.Meuble(QStringLiteral("E"), QStringLiteral("E"), 1, 500);
        magasin.MeubleAutomate(QStringLiteral("A"), 1, 600);
        magasin.Meuble(QStringLiteral("Z"), QStringLiteral("S"), 1, 0);
        magasin.Goulotte(QStringLiteral("Z-POUB-01"), 2500, 900, 400, 100);
        for (const char* o : {"ChkCycleAuto", "ChkAutoReassortInterneAutomate"})
            st().Options().SetValue(QString::fromLatin1(o), true);
        reassort.Aujourdhui = [] { return kAujourdhui; };
    }

    void Produit(const QString& cip, qint32 largeur = 50, qint32 hauteur = 30)
    {
        magasin.Produit(cip, largeur, hauteur, 60, QStringLiteral("LIBELLE DE ") + cip);
    }
    // A chute A<rail><colonne> of the product, counted a moment ago: maxi - stock free
    // places (maxi up to 9).
    void Goulotte(const QString& cip, qint32 rail, qint32 colonne, qint32 maxi, qint32 stock, qint32 largeur = 60)
    {
        magasin.PosAuto(cip, QStringLiteral("A"), rail, colonne, stock, -1, maxi,
                        platform::SqlDateTime(QDateTime::currentDateTime()), colonne);
        magasin.Goulotte(Code(rail, colonne), 1500 + 100 * colonne, 800, largeur, 40);
    }
    static QString Code(qint32 rail, qint32 colonne)
    {
        return QStringLiteral("A%1%2").arg(rail, 2, 10, QLatin1Char('0')).arg(colonne, 2, 10, QLatin1Char('0'));
    }
    // A product with one chute of free places and a column of n boxes on E01 at x.
    void Candidat(const QString& cip, qint32 colonne, qint32 libres, qint32 n, qint32 x)
    {
        Produit(cip);
        Goulotte(cip, 1, colonne, libres, 0);
        Colonne(cip, QStringLiteral("E01"), x, n);
    }

    struct Dates {
        QVariant peremption, insertion;
    };
    // A shelf box, its front face at posY; its index.
    qint32 Boite(const QString& cip, const QString& lieu, qint32 x, qint32 posY, qint32 largeur = 50,
                 qint32 hauteur = 30, const Dates& d = {}, qint32 station = 1, const QString& zone = QStringLiteral("E"))
    {
        QVariant id;
        const platform::DbError e = st().BaseDAO.exec(
            QStringLiteral("INSERT INTO ULX_ListeProduits (Cip, Libelle, Largeur, Longueur, Hauteur, CodeChargeur, Zone, "
                           "Lieu, PosX, PosZ, Face, PosY, DatePeremption, DateInsertion) "
                           "VALUES (?, 'LIB', ?, 60, ?, ?, ?, ?, ?, 1020, 1, ?, ?, ?)"),
            {cip, largeur, hauteur, station, zone, lieu, x, posY, d.peremption, d.insertion}, nullptr, &id);
        EXPECT_TRUE(e.ok()) << e.text.toStdString();
        return id.toInt();
    }
    // A column of n identical boxes, the front one 10 mm in; their indexes.
    QList<qint32> Colonne(const QString& cip, const QString& lieu, qint32 x, qint32 n, const Dates& d = {})
    {
        QList<qint32> index;
        for (qint32 j = 0; j < n; ++j)
            index << Boite(cip, lieu, x, 10 + 65 * j, 50, 30, d);
        return index;
    }
    // A box aboard; its index.
    qint32 Aboard(const QString& cip)
    {
        QVariant id;
        const platform::DbError e = st().BaseDAO.exec(
            QStringLiteral("INSERT INTO ULX_ListeProduits (Cip, Largeur, Longueur, Hauteur, CodeChargeur, Zone, Lieu, "
                           "PosX, PosZ, Face, PosY) VALUES (?, 50, 60, 30, 1, 'G', '', 0, 0, 1, 60)"),
            {cip}, nullptr, &id);
        EXPECT_TRUE(e.ok()) << e.text.toStdString();
        return id.toInt();
    }

    struct Appel {
        QString resultat;
        qint32 nb = -1;
    };
    Appel Reassortit()
    {
        Appel a;
        a.resultat = reassort.ReassortInterne(false, false, false, a.nb);
        return a;
    }
    // The list as "Cip/places", a done entry as "-".
    QStringList Liste() const
    {
        QStringList l;
        for (const auto& p : reassort.TabReassort())
            l << (p.Cip.isEmpty() ? QStringLiteral("-") : p.Cip + QLatin1Char('/') + QString::number(p.PlacesDispo));
        return l;
    }
    qint32 Nombre(const QString& sql, const QVariantList& params = {})
    {
        return Lignes(sql, params).join(QString()).toInt();
    }
    // Where the product stands: "A <chute>|stock" for its machine chutes holding some, and
    // "<zone> <place>|boxes" for its rows (a box put into a machine chute keeps no row).
    QStringList Places(const QString& cip)
    {
        return Lignes(QStringLiteral("SELECT 'A ' || Meuble || printf('%02d%02d', Rail, Colonne), Stock FROM posauto "
                                     "WHERE CIP = ? AND Stock > 0 UNION ALL "
                                     "SELECT Zone || ' ' || Lieu, count(*) FROM ULX_ListeProduits WHERE Cip = ? "
                                     "GROUP BY Zone, Lieu ORDER BY 1"),
                      {cip, cip});
    }
    void Efface()
    {
        for (const char* table : {"ULX_ListeProduits", "ULX_ListeErreurs", "posauto", "PRODUITS", "MemoModifQStock"})
            Exec(QStringLiteral("DELETE FROM ") + QString::fromLatin1(table));
        Exec(QStringLiteral("DELETE FROM ULX_DescGoulottes WHERE CodeGoulotte LIKE 'A%'"));
        ts.op.zone.clear();
    }

    Reassort reassort{robot};
    QObject contexte;
};

} // namespace

// Two products, each one stack into its machine chute: the chute's stock and journal, the
// lines said, the count, and the list emptied. A box left aboard is stored first.
TEST_F(ReassortInterneTest, RestocksEachProductIntoItsChuteAndEmptiesTheList)
{
    st().Options().SetValue(QStringLiteral("Chk_Trace_Detaillee"), true);
    Candidat(kA, 1, 3, 4, 1200);
    // Two chutes: both named, in ORDRE order; the first is full.
    Produit(kQuote, 40);
    Goulotte(kQuote, 2, 3, 4, 4);
    Goulotte(kQuote, 2, 4, 4, 2);
    Boite(kQuote, QStringLiteral("E02"), 1300, 10, 40);
    Aboard(kA);

    const Appel a = Reassortit();
    EXPECT_EQ(a.resultat, "Ok") << zone().toStdString();
    EXPECT_EQ(a.nb, 2);
    EXPECT_TRUE(reassort.TabReassort().empty());
    EXPECT_EQ(Places(kA), (QStringList{QStringLiteral("A A0101|3"), QStringLiteral("E E01|2")}));
    EXPECT_EQ(Places(kQuote), (QStringList{QStringLiteral("A A0203|4"), QStringLiteral("A A0204|3")}));
    EXPECT_EQ(Lignes(QStringLiteral("SELECT Cip, Goulotte, QstAvant, QstApres FROM MemoModifQStock ORDER BY rowid")),
              (QStringList{kA + QStringLiteral("|A0101|0|1"), kQuote + QStringLiteral("|A0204|2|3"),
                           kA + QStringLiteral("|A0101|1|3")}));
    // The box aboard went before any GET; the narrower product first.
    std::vector<std::int32_t> ops;
    for (std::int32_t op : peer->RequestedOpCodes())
        if (op == Op::TEST_GET || op == Op::TEST_PUTA)
            ops.push_back(op);
    EXPECT_EQ(ops, (std::vector<std::int32_t>{Op::TEST_PUTA, Op::TEST_GET, Op::TEST_PUTA, Op::TEST_GET, Op::TEST_PUTA}));

    Voit(QStringLiteral(" Mode REASSORT INTERNE...\r\n"));
    Voit(QStringLiteral(" Rangement initial du gripper...\r\n"));
    Voit(QStringLiteral("\r\n  reponse du rangement: Ok\r\n"));
    Voit(QStringLiteral("\r\n  reponse du rangement: Avt:R22-gripper vide\r\n"));
    Voit(QStringLiteral(" rech les réfs à réassortir... "));
    Voit(QLatin1Char(' ') + kQuote + QStringLiteral(" 2 place(s) libre dans automate"));
    Voit(QLatin1Char(' ') + kA + QStringLiteral(" 2 place(s) libre dans automate"));
    Voit(QStringLiteral(" 2/2 refs à réassortir pour l'automate depuis l'Ulmix  ("));
    Voit(QStringLiteral("H    - 2 place(s) disponible(s) dans l'automate pour ") + kQuote + QStringLiteral(" LIBELLE DE ") +
         kQuote + QStringLiteral("\r\n"));
    Voit(QStringLiteral(" demande le Reassort (1/2) de 1 boite(s) ") + kQuote +
         QStringLiteral(" LIBELLE DE 3400 prise(s) sur E02-1300 pour A0203/A0204\r\n"));
    Voit(QStringLiteral(" demande le Reassort (2/2) de 2 boite(s) ") + kA +
         QStringLiteral(" LIBELLE DE 3400 prise(s) sur E01-1200 pour A0101\r\n"));
    Voit(QStringLiteral(" Status de fin fonction Reassort= Ok"));

    // Nothing left to do: a new search, nothing listed, nothing moved.
    ts.op.zone.clear();
    const std::size_t requetes = peer->Requests().size();
    const Appel b = Reassortit();
    EXPECT_EQ(b.resultat, "Ok");
    EXPECT_EQ(b.nb, 0);
    Voit(QStringLiteral(" 0/1 refs à réassortir"));
    EXPECT_EQ(PaquetsGet(requetes), std::vector<std::int32_t>{});
}

// 150 candidates with free places: the first 100 by the width of their narrowest front box
// are kept; boxes of another station, of the loading zone, behind another box or of a
// product the machine does not hold are no candidates.
TEST_F(ReassortInterneTest, KeepsTheFirstHundredOfTheCandidatesByWidth)
{
    QStringList attendus;
    for (int i = 0; i < 150; ++i) {
        // Widths 169 down to 20, so that the order is not the insertion's.
        const qint32 largeur = 169 - i;
        const QString cip = QStringLiteral("34009%1").arg(i, 8, 10, QLatin1Char('0'));
        Produit(cip, largeur);
        Goulotte(cip, 1 + i / 50, 1 + i % 50, 2, 0, largeur + 10);
        Boite(cip, QStringLiteral("E01"), 1000 + 10 * i, 10, largeur);
        if (i >= 50)
            attendus.prepend(cip + QStringLiteral("/2"));
    }
    Produit(kA, 10);
    Goulotte(kA, 9, 1, 2, 0);
    Boite(kA, QStringLiteral("E02"), 1200, 10, 10, 30, {}, 2);
    Boite(kA, QStringLiteral("T01"), 1200, 10, 10, 30, {}, 1, QStringLiteral("T"));
    Boite(kB, QStringLiteral("E02"), 1300, 10, 10);
    Boite(kA, QStringLiteral("E02"), 1300, 80, 10);
    st().Options().SetValue(QStringLiteral("ChkCycleAuto"), false);

    const Appel a = Reassortit();
    EXPECT_EQ(a.resultat, "Avt:H15-Reassort(plus de Cycle auto)");
    EXPECT_EQ(a.nb, 0);
    ASSERT_EQ(reassort.NbReassort(), 100);
    EXPECT_EQ(Liste(), attendus);
    Voit(QStringLiteral(" 100/150 refs à réassortir pour l'automate depuis l'Ulmix  ("));
    EXPECT_EQ(reassort.TabReassort().front().Libelle, QStringLiteral("LIBELLE DE ") + attendus.front().left(13));
    EXPECT_EQ(Requetes(Op::TEST_GET), 0);
}

// The stops are tested before each product, in this order; each leaves that product for the
// next call, which goes on with it without searching again. Here they all arise while the
// first product is loaded.
TEST_F(ReassortInterneTest, StopsBeforeAProductInTheirOrderAndTheNextCallGoesOn)
{
    Candidat(kA, 1, 2, 2, 1200);
    Produit(kB, 60);
    Goulotte(kB, 1, 2, 2, 0, 70);
    Boite(kB, QStringLiteral("E02"), 1300, 10, 60);

    OptionsModel& o = st().Options();
    // Once the first product's boxes are put into its chute.
    QuandEvenement(&contexte, [this] { return Requetes(Op::TEST_PUTA) > 0; },
                   [&] {
                       st().ArretDemande = true;
                       o.SetValue(QStringLiteral("ChkCycleAuto"), false);
                       st().EjectionAfaire = true;
                       o.SetValue(QStringLiteral("ChkAutoExeCdeExt"), true);
                       o.SetValue(QStringLiteral("ChkAutoRangeBoiteDuTampon"), true);
                       Boite(kB, QStringLiteral("T01"), 1200, 10, 60, 30, {}, 1, QStringLiteral("T"));
                       o.SetValue(QStringLiteral("ChkAutoReassortInterneAutomate"), false);
                   });
    const Appel premier = Reassortit();
    EXPECT_EQ(premier.resultat, "Avt:H11-Reassort(Annul. demandée)") << zone().toStdString();
    EXPECT_EQ(premier.nb, 1);
    EXPECT_EQ(Places(kA), QStringList{QStringLiteral("A A0101|2")});

    // A product that would now be listed is not: the list is kept.
    Candidat(kQuote, 3, 2, 1, 1400);
    struct Cas {
        const char* resultat;
        std::function<void()> leve; // lifts this stop for the next call
    };
    const Cas cas[] = {
        {"Avt:H15-Reassort(plus de Cycle auto)", [&] { o.SetValue(QStringLiteral("ChkCycleAuto"), true); }},
        {"Avt:H12-Reassort(Ejection A faire)", [&] { st().EjectionAfaire = false; }},
        {"Avt:H13-Reassort(Rgt A faire)", [&] { Exec(QStringLiteral("DELETE FROM ULX_ListeProduits WHERE Zone = 'T'")); }},
        {"Avt:H14-Reassort(Reassort décoché)",
         [&] { o.SetValue(QStringLiteral("ChkAutoReassortInterneAutomate"), true); }},
    };
    st().ArretDemande = false;
    for (const Cas& c : cas) {
        ts.op.zone.clear();
        const Appel a = Reassortit();
        EXPECT_EQ(a.resultat, c.resultat);
        EXPECT_EQ(a.nb, 0);
        EXPECT_EQ(Liste(), (QStringList{QStringLiteral("-"), kB + QStringLiteral("/2")})) << c.resultat;
        Voit(QStringLiteral(" rech les réfs"), false);
        c.leve();
    }
    // An ejection waiting without external orders executed does not stop it.
    st().EjectionAfaire = true;
    o.SetValue(QStringLiteral("ChkAutoExeCdeExt"), false);
    EXPECT_EQ(Requetes(Op::TEST_GET), 1);
    const Appel fin = Reassortit();
    EXPECT_EQ(fin.resultat, "Ok") << zone().toStdString();
    EXPECT_EQ(fin.nb, 1);
    EXPECT_EQ(Places(kB), QStringList{QStringLiteral("A A0102|1")});
    EXPECT_EQ(Places(kQuote), QStringList{QStringLiteral("E E01|1")});
    EXPECT_TRUE(reassort.TabReassort().empty());

    // The next call searches again.
    const Appel suivant = Reassortit();
    EXPECT_EQ(suivant.resultat, "Ok");
    EXPECT_EQ(suivant.nb, 1);
    EXPECT_EQ(Places(kQuote), QStringList{QStringLiteral("A A0103|1")});
}

// A product whose free places fell to 0 since the search is passed over without moving the
// gripper and does not count; the next one follows.
TEST_F(ReassortInterneTest, AProductWithoutFreePlacesAnyMoreIsSkipped)
{
    Candidat(kA, 1, 2, 2, 1200);
    Produit(kB, 60);
    Goulotte(kB, 1, 2, 2, 0, 70);
    Boite(kB, QStringLiteral("E02"), 1300, 10, 60);
    st().Options().SetValue(QStringLiteral("ChkCycleAuto"), false);
    ASSERT_EQ(Reassortit().resultat, "Avt:H15-Reassort(plus de Cycle auto)");
    ASSERT_EQ(Liste(), (QStringList{kA + QStringLiteral("/2"), kB + QStringLiteral("/2")}));

    Exec(QStringLiteral("UPDATE posauto SET Stock = StockMaxi WHERE CIP = ?"), {kA});
    st().Options().SetValue(QStringLiteral("ChkCycleAuto"), true);
    const Appel a = Reassortit();
    EXPECT_EQ(a.resultat, "Ok") << zone().toStdString();
    EXPECT_EQ(a.nb, 1);
    Voit(QStringLiteral(" demande le Reassort (1/2)"), false);
    Voit(QStringLiteral(" demande le Reassort (2/2) de 1 boite(s) ") + kB);
    EXPECT_EQ(Requetes(Op::TEST_GET), 1);
    EXPECT_EQ(Places(kA), (QStringList{QStringLiteral("A A0101|2"), QStringLiteral("E E01|2")}));
}

// The column: the first in expiry order whose first expiry is less than 180 days away, or
// whose first box came in more than 180 days ago, or that fits whole; else the first.
TEST_F(ReassortInterneTest, ChoosesTheColumnByExpiryInsertionOrWholeFit)
{
    struct Cas {
        const char* nom;
        qint32 libres;
        qint64 peremptionA, insertionA; // days ahead, days back
        qint32 nA;
        qint64 peremptionB, insertionB;
        qint32 nB;
        const char* colonne;
        qint32 k;
    };
    const Cas cas[] = {
        {"A expires in 100 days, only B fits", 3, 100, 30, 6, 400, 30, 2, "E01-1200", 3},
        {"A in 300 days, B fits", 3, 300, 30, 6, 400, 30, 2, "E01-1300", 2},
        {"one place: nothing chosen, the first", 1, 300, 30, 6, 400, 30, 2, "E01-1200", 1},
        {"A expires in 179 days", 3, 179, 30, 6, 400, 30, 2, "E01-1200", 3},
        {"A expires in 180 days", 3, 180, 30, 6, 400, 30, 2, "E01-1300", 2},
        {"A expired", 3, -5, 30, 6, 400, 30, 2, "E01-1200", 3},
        {"A came in 181 days ago", 3, 300, 181, 6, 400, 30, 2, "E01-1200", 3},
        {"A came in 180 days ago", 3, 300, 180, 6, 400, 30, 2, "E01-1300", 2},
        {"A fits whole", 6, 300, 30, 6, 400, 30, 2, "E01-1200", 5},
        {"neither fits", 3, 300, 30, 6, 400, 30, 5, "E01-1200", 3},
        {"no dates on A", 3, 0, 0, 6, 400, 30, 2, "E01-1300", 2},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        Efface();
        Produit(kA);
        Goulotte(kA, 1, 1, c.libres, 0);
        const auto dates = [](qint64 peremption, qint64 insertion) {
            if (peremption == 0 && insertion == 0)
                return Dates{};
            return Dates{platform::SqlDate(kAujourdhui.addDays(peremption)),
                         platform::SqlDateTime(QDateTime(kAujourdhui.addDays(-insertion), QTime(23, 59, 0)))};
        };
        Colonne(kA, QStringLiteral("E01"), 1200, c.nA, dates(c.peremptionA, c.insertionA));
        Colonne(kA, QStringLiteral("E01"), 1300, c.nB, dates(c.peremptionB, c.insertionB));
        const std::size_t avant = peer->Requests().size();

        const Appel a = Reassortit();
        EXPECT_EQ(a.resultat, "Ok") << zone().toStdString();
        Voit(QStringLiteral(" de %1 boite(s) %2 LIBELLE DE 3400 prise(s) sur %3 pour A0101")
                 .arg(c.k)
                 .arg(kA, QString::fromLatin1(c.colonne)));
        EXPECT_EQ(PaquetsGet(avant), std::vector<std::int32_t>{c.k});
    }
}

// The stack: identical boxes of the product from the column's front, no more than the free
// places, the two gripper limits and what one GET takes (five at most); the first box always.
TEST_F(ReassortInterneTest, TheStackIsHeldByThePlacesTheLimitsAndTheFirstOtherBox)
{
    struct Cas {
        const char* nom;
        qint32 libres;
        const char* parGet;
        const char* surGripper;
        // The second box's differences: height, width, product.
        qint32 hauteur2, largeur2;
        const QString* cip2;
        qint32 k;
    };
    const Cas cas[] = {
        {"two places", 2, "5", "5", 30, 50, &kA, 2},
        {"eight places, both limits 5", 8, "5", "5", 30, 50, &kA, 5},
        {"eight places, both limits 12", 8, "12", "12", 30, 50, &kA, 5},
        {"the second box higher", 8, "5", "5", 35, 50, &kA, 1},
        {"the second box wider", 8, "5", "5", 30, 55, &kA, 1},
        {"the second box another product", 8, "5", "5", 30, 50, &kB, 1},
        {"per GET empty", 8, "", "5", 30, 50, &kA, 1},
        {"per GET 0", 8, "0", "5", 30, 50, &kA, 1},
        {"per GET 3, on the gripper 2", 8, "3", "2", 30, 50, &kA, 2},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        Efface();
        Produit(kA);
        Produit(kB);
        Goulotte(kA, 1, 1, c.libres, 0);
        Boite(kA, QStringLiteral("E01"), 1200, 10);
        Boite(*c.cip2, QStringLiteral("E01"), 1200, 75, c.largeur2, c.hauteur2);
        for (qint32 j = 2; j < 8; ++j)
            Boite(kA, QStringLiteral("E01"), 1200, 10 + 65 * j);
        st().Options().SetText(QStringLiteral("Txt_NbBMaxParGetGripper"), QString::fromLatin1(c.parGet));
        st().Options().SetText(QStringLiteral("Txt_NbBMaxSurGripper"), QString::fromLatin1(c.surGripper));
        const std::size_t avant = peer->Requests().size();

        const Appel a = Reassortit();
        EXPECT_EQ(a.resultat, "Ok") << zone().toStdString();
        EXPECT_EQ(a.nb, 1);
        EXPECT_EQ(PaquetsGet(avant), std::vector<std::int32_t>{c.k});
        Voit(QStringLiteral(" de %1 boite(s) ").arg(c.k));
        // The rest of the column stays for a later call.
        EXPECT_EQ(Nombre(QStringLiteral("SELECT count(*) FROM ULX_ListeProduits WHERE Zone = 'E'")), 8 - c.k);
        EXPECT_EQ(Nombre(QStringLiteral("SELECT Stock FROM posauto")), c.k);
    }
}

// Every text of the four gripper limits with eight free places: one GET of the limit; with
// 0 the gripper may hold nothing, and the load refuses the one box.
TEST_F(ReassortInterneTest, EveryTextOfTheLimits)
{
    for (const CasLimiteGripper& c : kCasLimitesGripper) {
        SCOPED_TRACE(std::string("\"") + c.texte + "\"");
        Efface();
        Candidat(kA, 1, 8, 8, 1200);
        TexteLimitesGripper(st().Options(), c.texte);
        const std::size_t avant = peer->Requests().size();

        const Appel a = Reassortit();
        if (c.limite == 0) {
            EXPECT_EQ(a.resultat, "Err:H02-Reassort(Charg.) Avt:X20-plus de place dans gripper (nb Max)");
            EXPECT_EQ(a.nb, 0);
            EXPECT_EQ(PaquetsGet(avant), std::vector<std::int32_t>{});
            Voit(QStringLiteral(" de 1 boite(s) "));
            EXPECT_EQ(Liste(), QStringList{kA + QStringLiteral("/8")});
            // Kept for the next call.
            TexteLimitesGripper(st().Options(), "5");
            EXPECT_EQ(Reassortit().resultat, "Ok");
            continue;
        }
        EXPECT_EQ(a.resultat, "Ok") << zone().toStdString();
        EXPECT_EQ(PaquetsGet(avant), std::vector<std::int32_t>{c.limite});
        EXPECT_EQ(Places(kA), (QStringList{QStringLiteral("A A0101|%1").arg(c.limite),
                                           QStringLiteral("E E01|%1").arg(8 - c.limite)}));
    }
}

// The gripper finds no box: exactly the GET's rows go, with their reason, the gripper is
// emptied into the bin, the product does not count and the next one follows.
TEST_F(ReassortInterneTest, BoxesTheGripperDidNotFindAreDeletedAndTheGripperBinned)
{
    Candidat(kA, 1, 8, 6, 1200);
    Produit(kB, 60);
    Goulotte(kB, 1, 2, 2, 0, 70);
    Boite(kB, QStringLiteral("E02"), 1300, 10, 60);
    peer->ScriptOnce(Op::TEST_GET, {GripperReply::Measured(-6, 0, 0, 0)});
    // The limit lowered once the stack is read: the GET carries 2 of its 5.
    QuandEvenement(&contexte, [this] { return zone().contains(QStringLiteral(" demande le Reassort (1/2)")); },
                   [this] { st().Options().SetText(QStringLiteral("Txt_NbBMaxSurGripper"), QStringLiteral("2")); });

    const Appel a = Reassortit();
    EXPECT_EQ(a.resultat, "Ok") << zone().toStdString();
    EXPECT_EQ(a.nb, 1);
    Voit(QStringLiteral(" demande le Reassort (1/2) de 5 boite(s) ") + kA);
    EXPECT_EQ(PaquetsGet(0), (std::vector<std::int32_t>{2, 1}));
    EXPECT_EQ(Places(kA), QStringList{QStringLiteral("E E01|4")});
    EXPECT_EQ(Lignes(QStringLiteral("SELECT min(PosY) FROM ULX_ListeProduits WHERE Cip = ?"), {kA}),
              QStringList{QStringLiteral("140")});
    EXPECT_EQ(Nombre(QStringLiteral("SELECT count(*) FROM ULX_ListeErreurs WHERE Fonction = 'GET'")), 2);
    EXPECT_EQ(zone().count(QStringLiteral(" car absent sur l'étagere")), 2) << zone().toStdString();
    EXPECT_EQ(Requetes(Op::EMPTY), 1);
    EXPECT_EQ(Places(kB), QStringList{QStringLiteral("A A0102|1")});
    EXPECT_TRUE(reassort.TabReassort().empty());
}

// The GET's rows go together: a deletion that fails leaves every one of them, the call ends
// with the engine's text, the gripper is not emptied and the product stays for the next call.
TEST_F(ReassortInterneTest, TheRowsOfAGetThatFoundNothingGoInOneTransaction)
{
    Candidat(kA, 1, 8, 3, 1200);
    for (const QString& sql : testbases::RefusalTrigger(QStringLiteral("interdit"),
                                                        QStringLiteral("BEFORE DELETE ON ULX_ListeProduits WHEN OLD.PosY > 100"),
                                                        QStringLiteral("suppression interdite")))
        Exec(sql);
    peer->ScriptOnce(Op::TEST_GET, {GripperReply::Measured(-6, 0, 0, 0)});

    const Appel a = Reassortit();
    EXPECT_TRUE(a.resultat.startsWith(QStringLiteral("Err:H98-erreur base de données ("))) << a.resultat.toStdString();
    EXPECT_TRUE(a.resultat.contains(QStringLiteral("suppression interdite"))) << a.resultat.toStdString();
    EXPECT_EQ(PaquetsGet(0), std::vector<std::int32_t>{3});
    EXPECT_EQ(Places(kA), QStringList{QStringLiteral("E E01|3")});
    Voit(QStringLiteral(" car absent sur l'étagere"), false);
    EXPECT_EQ(Requetes(Op::EMPTY), 0);
    EXPECT_EQ(Liste(), QStringList{kA + QStringLiteral("/8")});
}

// Each failing step ends the call with its error and the step's answer; the product stays
// and the next call goes on with it without searching (a failed initial storing comes
// before the list is made, and the next call searches).
TEST_F(ReassortInterneTest, AFailingStepEndsTheCallAndItsProductIsTriedAgain)
{
    struct Cas {
        const char* debut;
        std::function<void()> prepare;
        // What the next call does once the gripper answers again: products restocked, and
        // whether it searched.
        qint32 nbEnsuite;
        bool recherche;
    };
    const Cas cas[] = {
        {"Err:H01-Reassort(Range initial) Err:R02-",
         [&] {
             Aboard(kA);
             peer->ScriptOnce(Op::TEST_PUTA, {GripperReply::Measured(-1, 0, 0, 0)});
         },
         1, true},
        {"Err:H02-Reassort(Charg.) Err:X08-défaut gripper (status=-1)",
         [&] { peer->ScriptOnce(Op::TEST_GET, {GripperReply::Measured(-1, 0, 0, 0)}); }, 1, false},
        // The boxes left aboard are stored first by the next call: nothing left to take.
        {"Err:H03-Reassort(Range) Err:R02-",
         [&] { peer->ScriptOnce(Op::TEST_PUTA, {GripperReply::Measured(-1, 0, 0, 0)}); }, 0, false},
        // The box not found is gone.
        {"Err:H04-Reassort(videPoubelle) Err:P01-",
         [&] {
             peer->ScriptOnce(Op::TEST_GET, {GripperReply::Measured(-6, 0, 0, 0)});
             Exec(QStringLiteral("DELETE FROM ULX_DescGoulottes WHERE CodeGoulotte = 'Z-POUB-01'"));
         },
         0, false},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.debut);
        Efface();
        Exec(QStringLiteral("DELETE FROM ULX_DescGoulottes WHERE CodeGoulotte = 'Z-POUB-01'"));
        Exec(QStringLiteral("INSERT INTO ULX_DescGoulottes (CodeGoulotte, PosX, PosZ, Largeur, Hauteur) "
                            "VALUES ('Z-POUB-01', 2500, 900, 400, 100)"));
        Candidat(kA, 1, 2, 1, 1200);
        c.prepare();
        const Appel a = Reassortit();
        EXPECT_TRUE(a.resultat.startsWith(QString::fromUtf8(c.debut))) << a.resultat.toStdString();
        EXPECT_EQ(a.nb, 0);
        EXPECT_EQ(Liste(), c.recherche ? QStringList{} : QStringList{kA + QStringLiteral("/2")});

        ts.op.zone.clear();
        const Appel ensuite = Reassortit();
        EXPECT_EQ(ensuite.resultat, "Ok") << zone().toStdString();
        EXPECT_EQ(ensuite.nb, c.nbEnsuite);
        Voit(QStringLiteral(" rech les réfs"), c.recherche);
        EXPECT_TRUE(reassort.TabReassort().empty());
    }
}

// A failing statement is an error with the engine's text, never a product without places or
// an empty list taken for done.
TEST_F(ReassortInterneTest, AFailingStatementIsAnErrorNeverNothingToDo)
{
    Candidat(kA, 1, 2, 1, 1200);
    struct Cas {
        const char* nom;
        const char* casse;
        const char* repare;
    };
    const Cas cas[] = {
        {"the machine's flag", "ALTER TABLE posauto RENAME TO pa", "ALTER TABLE pa RENAME TO posauto"},
        {"the free places", "ALTER TABLE [base MEUBLES] RENAME TO bm", "ALTER TABLE bm RENAME TO [base MEUBLES]"},
        {"the label", "ALTER TABLE PRODUITS RENAME COLUMN LIBELLE TO L", "ALTER TABLE PRODUITS RENAME COLUMN L TO LIBELLE"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        Exec(QString::fromLatin1(c.casse));
        const Appel a = Reassortit();
        EXPECT_TRUE(a.resultat.startsWith(QStringLiteral("Err:H98-erreur base de données ("))) << a.resultat.toStdString();
        EXPECT_EQ(reassort.NbReassort(), 0);
        Exec(QString::fromLatin1(c.repare));
    }
    EXPECT_EQ(Requetes(Op::TEST_GET), 0);

    // The loading zone's count, read before the second product, once the first is stored.
    Produit(kB, 60);
    Goulotte(kB, 1, 2, 2, 0, 70);
    Boite(kB, QStringLiteral("E02"), 1300, 10, 60);
    st().Options().SetValue(QStringLiteral("Chk_Trace_Detaillee"), true);
    st().Options().SetValue(QStringLiteral("ChkAutoRangeBoiteDuTampon"), true);
    QuandEvenement(&contexte,
                   [this] { return zone().count(QStringLiteral("reponse du rangement: Avt:R22")) >= 2; },
                   [this] { Exec(QStringLiteral("ALTER TABLE ULX_ListeProduits RENAME TO LP")); });
    const Appel a = Reassortit();
    EXPECT_TRUE(a.resultat.startsWith(QStringLiteral("Err:H98-"))) << a.resultat.toStdString();
    EXPECT_TRUE(a.resultat.contains(QStringLiteral("ULX_ListeProduits"))) << a.resultat.toStdString();
    EXPECT_EQ(a.nb, 1);
    EXPECT_EQ(Liste(), (QStringList{QStringLiteral("-"), kB + QStringLiteral("/2")}));
    Exec(QStringLiteral("ALTER TABLE LP RENAME TO ULX_ListeProduits"));
}

// The search's time is a difference of two 64-bit clock readings: a station up for more than
// 24.8 days (2^31 ms) still reads it right.
TEST_F(ReassortInterneTest, SearchTimeOnAClockPastThirtyOneBits)
{
    Candidat(kA, 1, 2, 1, 1200);
    st().Options().SetValue(QStringLiteral("ChkCycleAuto"), false);
    ts.clock.advance((qint64{1} << 31) - 5);
    QuandEvenement(&contexte, [this] { return zone().contains(QStringLiteral("rech les réfs")); },
                   [this] { ts.clock.advance(10); });
    ASSERT_EQ(Reassortit().resultat, "Avt:H15-Reassort(plus de Cycle auto)");
    Voit(QStringLiteral(" 1/1 refs à réassortir pour l'automate depuis l'Ulmix  (10 ms)"));
}

} // namespace reassort_interne_test
