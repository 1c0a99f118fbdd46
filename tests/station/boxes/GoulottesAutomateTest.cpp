/*
 * Checks how a group of identical boxes gets a chute of the dispensing machine, and what follows
 * once the boxes are put there. RechGoulotteAutomate chooses from the rows each test writes, while
 * a hook plays the laser inventory with prepared answers; ControleGoulotteApresPUTA then raises
 * the stock and checks the chute's mouth through a scripted gripper. The outcome is read from the
 * out-parameters, the tables and the operator's text. That text, the inventory questions and the
 * gripper's requests pile up during a test, so the loops over cases clear them or skip what
 * earlier cases left.
 */
#include "station/boxes/GoulottesAutomate.h"

#include "gripperlink/GripperLink.h"
#include "peers/gripper/ScriptedGripper.h"
#include "station/boxes/ManipulationBoites.h"
#include "station/motion/Robot.h"
#include "station/stock/Journaux.h"
#include "tests/support/PrefixeMailbox.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace goulottes_automate_test {

using peers::GripperReply;
using peers::ScriptedGripper;
namespace Op = gripper::GripperOp;

namespace {

const QString kCip = QStringLiteral("3400930000017");
const QString kGoulotte = QStringLiteral("B0312"); // cabinet B, rail 3, column 12

// A time counted back from the machine's own clock, in the text form the tables hold. A negative
// count lies ahead of now: Il_y_a(-60) is one minute in the future.
QString Il_y_a(qint64 secondes)
{
    return platform::SqlDateTime(QDateTime::currentDateTime().addSecs(-secondes));
}

// A station with one cabinet 'B' of the dispensing machine on face 1 (chutes 600 mm deep),
// a product 60 x 30 x 100, a bin, and the scripted gripper.
class GoulottesAutomateTest : public ::testing::Test {
protected:
    GoulottesAutomateTest()
    {
        st().Traduction().InitMessages();
        EXPECT_TRUE(st().Params().LectureParametres().ok());
        BrancheErreursEtJournaux(st());
        Parametres& p = st().Params();
        // Both faces get the same distances. DistDoigtEtagere 30 less DistDoigtGoulottePUTA 10
        // gives the finger travel of 20 mm that the mouth test expects, with a minus sign on face
        // 1.
        for (std::size_t face : {1u, 2u}) {
            ParamGripper& g = p.TabGripper[face];
            g.LongTapis = 400;
            g.DeltaWmax = 160;
            g.DistDoigtEtagere = 30;
            g.DistDoigtGoulottePUTA = 10;
        }
        // The range 100 to 5000 on both axes holds the positions used here: the carriage at
        // 1000/1000, the chutes at 1500/800 and the bin at 2500/900.
        p.ParamXZ.XpositionMin = p.ParamXZ.ZpositionMin = 100;
        p.ParamXZ.XpositionMAX = p.ParamXZ.ZpositionMAX = 5000;
        st().Options().SetValue(QStringLiteral("ChkSimulDeplXZ"), true);
        st().Position().SetPositionX(QStringLiteral("1000"));
        st().Position().SetPositionZ(QStringLiteral("1000"));
        peer = std::make_unique<ScriptedGripper>(&ts.clock);

        // B and C belong to station 1, on face 1 and face 2; D is on face 1 but belongs to station
        // 2. The test of which chutes are offered relies on these differences; the others use B.
        Exec(QStringLiteral("INSERT INTO ULX_DescMeubles (NomMeuble, typeMeuble, Face, CodeChargeur, profondeur) "
                            "VALUES ('B', 'A', 1, 1, 600), ('C', 'A', 2, 1, 600), ('D', 'A', 1, 2, 600)"));
        Produit(kCip);
        // The bin is needed when a recount after a push differs from the expected stock: the
        // gripper is then emptied, which takes a declared place to go to.
        Exec(QStringLiteral("INSERT INTO ULX_DescGoulottes (CodeGoulotte, PosX, PosZ, Largeur, Hauteur) "
                            "VALUES ('B-POUB-01', 2500, 900, 400, 100)"));
        // The question is recorded before it is answered, so an inventory nobody planned still
        // shows in inventaires and fails the comparison there, besides getting the I99 error. The
        // word "off" is added when the third argument is true; the expected texts lack it, so they
        // check that argument too.
        st().SurInventaireGoulotteLaser = [this](const QString& cip, const QString& goulotte, bool eteindre) {
            inventaires.push_back(cip + QLatin1Char(' ') + goulotte + (eteindre ? QStringLiteral(" off") : QString()));
            if (reponses.empty())
                return QStringLiteral("Err:I99-inventaire non prévu");
            const QString r = reponses.front();
            reponses.pop_front();
            return r;
        };
    }
    ~GoulottesAutomateTest() override
    {
        // A destructor's body runs before the members are destroyed: the peer goes first, then the
        // link is closed, while the station still exists.
        peer.reset();
        gripperlink::Close_GripperLink();
    }

    Station& st() { return *ts.station; }
    QString zone() const { return ts.op.zone; }
    // A failed ASSERT leaves this helper only, not the test that called it: the test is marked as
    // failed but goes on with its next line.
    void Exec(const QString& sql, const QVariantList& params = {})
    {
        const platform::DbError e = st().BaseDAO.exec(sql, params);
        ASSERT_TRUE(e.ok()) << e.text.toStdString();
    }
    // If the query fails the test is marked as failed and an empty QVariant comes back, which
    // toInt() turns into 0.
    QVariant Valeur(const QString& sql, const QVariantList& params = {})
    {
        QVariant v;
        EXPECT_TRUE(st().BaseDAO.value(sql, params, v).ok());
        return v;
    }
    // The size is fixed at 60 wide, 30 high and 100 long, which the capacity and dimension cases
    // count on. PRESENT is the one flag a test can vary; aCharger stays 1.
    void Produit(const QString& cip, int present = 1)
    {
        Exec(QStringLiteral("INSERT INTO PRODUITS (CIP, LargBoite, HautBoite, LongBoite, PRESENT, aCharger) "
                            "VALUES (?, 60, 30, 100, ?, 1)"),
             {cip, present});
    }
    // A chute of the product and its place; its posauto number.
    qint32 Goulotte(const QString& meuble, int rail, int colonne, int stock, const QString& dateInventaire,
                    int stockMaxi = 0, qint32 largeur = 70, qint32 hauteur = 40, const QString& cip = kCip)
    {
        QVariant id;
        // The insertion hands back the key of the new row through id. It is the nPosAuto that the
        // choice must return as NumPosAuto and that the stock update takes to find its row.
        EXPECT_TRUE(st().BaseDAO
                        .exec(QStringLiteral("INSERT INTO posauto (CIP, Meuble, Rail, Colonne, ORDRE, Stock, StockMaxi, "
                                             "DateInventaire) VALUES (?, ?, ?, ?, 1, ?, ?, ?)"),
                              {cip, meuble, rail, colonne, stock, stockMaxi, dateInventaire}, nullptr, &id)
                        .ok());
        const QLatin1Char zero('0');
        // Rail and column are padded to two digits: cabinet B, rail 3, column 12 gives B0312. The
        // cabinet's name stays outside the pattern, so nothing in it can be taken for a place
        // marker.
        const QString code = meuble + QStringLiteral("%1%2").arg(rail, 2, 10, zero).arg(colonne, 2, 10, zero);
        // A width of 0 writes no size row. It serves both to test a chute without dimensions and
        // to add a posauto row again while the size row of the same code is still there.
        if (largeur > 0)
            Exec(QStringLiteral("INSERT INTO ULX_DescGoulottes (CodeGoulotte, PosX, PosZ, Largeur, Hauteur) "
                                "VALUES (?, 1500, 800, ?, ?)"),
                 {code, largeur, hauteur});
        return id.toInt();
    }
    // n boxes of the product, indexes 101 onwards, their depth not yet chosen (-1).
    static std::vector<BoiteARanger> Groupe(qint32 n)
    {
        std::vector<BoiteARanger> g;
        for (qint32 i = 1; i <= n; ++i)
            g.push_back({kCip, 100 + i, 100, 60, 30, 0, 0, -1});
        return g;
    }

    // Gathers what one call of RechGoulotteAutomate gives back through its parameters. posY holds
    // the depth chosen for each box of the group, or -1 where none was chosen.
    struct Choix {
        bool trouve = false;
        GoulottesAutomate::GoulotteChoisie choisie;
        bool avecGoulottes = false, placePourMoins = false;
        GoulottesAutomate::Avertissements avt;
        QString arret;
        std::vector<qint32> posY;
    };
    // Runs one choice for a fresh group of n boxes. avecGoulottes goes in as well as out: passing
    // true plays a later pass of the same storing, where an earlier pass has already met chutes.
    Choix Rech(qint32 n, qint32 face = 1, bool avecGoulottes = false)
    {
        Choix c;
        c.avecGoulottes = avecGoulottes;
        std::vector<BoiteARanger> g = Groupe(n);
        c.trouve = chutes.RechGoulotteAutomate(n, g, face, c.choisie, c.avecGoulottes, c.placePourMoins, c.avt, c.arret);
        // The depths are written into the group itself, so they are copied out before g goes. They
        // are copied after a refusal too, which lets the tests check that the boxes were left at
        // -1.
        for (const BoiteARanger& b : g)
            c.posY.push_back(b.PosYRangement);
        return c;
    }
    // Looks for the text anywhere in what the operator has been shown since the last clear. A loop
    // that forgets to clear the zone could find a line of an earlier case; attendu = false checks
    // that the text is absent.
    void Voit(const char* ligne, bool attendu = true)
    {
        EXPECT_EQ(zone().contains(QString::fromUtf8(ligne)), attendu) << ligne << "\n" << zone().toStdString();
    }
    // The codes of the requests since the peer was built. A test that runs several cases notes the
    // number of requests beforehand and skips that many.
    std::vector<std::int32_t> Operations() const { return peer->RequestedOpCodes(); }
    // The rows of a query, their columns joined by sep.
    std::vector<std::string> Lignes(const QString& sql, QChar sep = QLatin1Char('|'))
    {
        std::vector<std::string> lignes;
        EXPECT_TRUE(st().BaseDAO
                        .forEachRow(sql, {},
                                    [&](const QSqlRecord& r) {
                                        QStringList champs;
                                        for (int i = 0; i < r.count(); ++i)
                                            champs << r.value(i).toString();
                                        lignes.push_back(champs.join(sep).toStdString());
                                        return true;
                                    })
                        .ok());
        return lignes;
    }
    // The error rows, "Fonction code Msg" each, oldest first; all of the group's first box at the chute.
    std::vector<std::string> Erreurs()
    {
        // Before the texts are returned, rows about another box, product or place are counted, and
        // there must be none. Index 101 is the first box that Groupe makes, so an error is
        // expected under the group's first box whatever the group's size.
        EXPECT_EQ(Valeur(QStringLiteral("SELECT count(*) FROM ULX_ListeErreurs "
                                        "WHERE NOT (indexBoite = 101 AND Cip = ? AND Lieu = ? AND PosX = 0)"),
                         {kCip, kGoulotte})
                      .toInt(),
                  0);
        return Lignes(QStringLiteral("SELECT Fonction, CodeErreur, Msg FROM ULX_ListeErreurs ORDER BY ID_erreur"),
                      QLatin1Char(' '));
    }
    // The journal in the order of insertion. A raise of 2 boxes from 3 reads
    // 3400930000017|B0312|3|5|ULX-chg|+2.
    std::vector<std::string> Journal()
    {
        return Lignes(QStringLiteral("SELECT Cip, Goulotte, QstAvant, QstApres, SourceModif, DetailModif "
                                     "FROM MemoModifQStock ORDER BY rowid"));
    }

    // Members are built in this order and destroyed in reverse: the prefix is in place before the
    // station is built, the robot needs the station, and the chutes need the robot and the box
    // handling. Moving one of them up would hand out a reference to something not yet built.
    PrefixeMailbox prefixe{"ga"};
    TestStation ts;
    Robot robot{st()};
    ManipulationBoites boites{robot};
    GoulottesAutomate chutes{robot, boites};
    std::unique_ptr<ScriptedGripper> peer;
    std::deque<QString> reponses;  // the scripted inventory's answers, in turn
    std::vector<QString> inventaires; // what it was asked
};

} // namespace

// The choice compares stock plus group with the chute's capacity. A recent stock figure is used as
// it stands, an older one is counted again first, and a chute already at capacity is refused
// without being counted. Each case rebuilds the same chute B0312 and checks the choice, the
// depths, the warnings and the inventories asked.
TEST_F(GoulottesAutomateTest, TheChuteTakesTheGroupWhenItsStockLeavesRoom)
{
    struct Cas {
        const char* nom;
        int stock, stockMaxi;
        qint64 ilYa; // seconds since the last inventory (negative: ahead of the clock)
        const char* laser; // the inventory's answer when one is asked; nullptr: none asked
        qint32 n;
        std::vector<int> boitesDansGoulotte; // this station's PosY there
        bool trouve;
        std::vector<qint32> posY;
        bool placePourMoins;
        const char* ligne;
    };
    // The chute holds 5 boxes of 100 mm here. With a stock of 3, two more make 5 and fit, three
    // make 6 and do not; placePourMoins then says that a smaller group could still go in. A
    // StockMaxi of 4 lowers the limit: 3 + 2 is refused, 3 + 1 accepted. An age of 120 seconds
    // counts as recent and 179 does not: the stock of 4 is replaced by the count of 2, and 2 + 2
    // fits where 4 + 2 would not.
    const Cas cas[] = {
        {"recent stock 3 takes 2", 3, 0, 120, nullptr, 2, {}, true, {1, 2}, true,
         " Utilise le stock de la goulotte B0312 = 3 comme inventaire car il est très récent"},
        {"behind the deepest box", 3, 0, 120, nullptr, 2, {3, 7}, true, {8, 9}, true, " range 2 boite(s) dans B0312"},
        {"three do not fit", 3, 0, 120, nullptr, 3, {}, false, {-1, -1, -1}, true,
         " B0312 goulotte pleine !! (ou pas assez de place pour mettre ces 3 boite(s))  capacité canal=5 stock canal=3"},
        {"StockMaxi 4 lowers the capacity", 3, 4, 120, nullptr, 2, {}, false, {-1, -1}, true,
         "capacité canal=4 stock canal=3"},
        {"StockMaxi 4 takes one", 3, 4, 120, nullptr, 1, {}, true, {1}, true, " range 1 boite(s) dans B0312"},
        {"an inventory ahead of the clock is recent too", 3, 0, -60, nullptr, 2, {}, true, {1, 2}, true,
         "comme inventaire car il est très récent"},
        {"at capacity: no inventory", 5, 0, 3600, nullptr, 1, {}, false, {-1}, false,
         " ne refait pas inventaire car Qstock=CapacitéMax sur goulotte B0312"},
        {"an old stock is counted again", 4, 0, 179, "2", 2, {}, true, {1, 2}, true,
         " dem inventaire: 3400930000017 B0312 StActuel=4 ordre=1 Goul=600mm"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        Exec(QStringLiteral("DELETE FROM posauto"));
        Exec(QStringLiteral("DELETE FROM ULX_DescGoulottes WHERE CodeGoulotte = ?"), {kGoulotte});
        Exec(QStringLiteral("DELETE FROM ULX_ListeProduits"));
        // The key changes with each insertion, so it is kept to compare with the NumPosAuto of the
        // choice.
        const qint32 numero = Goulotte(QStringLiteral("B"), 3, 12, c.stock, Il_y_a(c.ilYa), c.stockMaxi);
        // These rows set the depths already taken. New boxes go behind the deepest: after 3 and 7
        // they get 8 and 9, and without any row they start at 1.
        for (int y : c.boitesDansGoulotte)
            Exec(QStringLiteral("INSERT INTO ULX_ListeProduits (Cip, CodeChargeur, Zone, Lieu, PosY) VALUES (?, 1, 'A', ?, ?)"),
                 {kCip, kGoulotte, y});
        // Another station's box in the same chute is not this station's to count.
        Exec(QStringLiteral("INSERT INTO ULX_ListeProduits (Cip, CodeChargeur, Zone, Lieu, PosY) VALUES (?, 2, 'A', ?, 50)"),
             {kCip, kGoulotte});
        inventaires.clear();
        if (c.laser)
            reponses = {QString::fromLatin1(c.laser)};

        const Choix r = Rech(c.n);
        EXPECT_EQ(r.trouve, c.trouve);
        EXPECT_EQ(r.posY, c.posY);
        EXPECT_TRUE(r.avecGoulottes);
        EXPECT_EQ(r.placePourMoins, c.placePourMoins);
        // Here the chute has the right size and its inventory succeeds, so a refusal can only mean
        // that it is full: Pleine must be the opposite of trouve, and the two other warnings stay
        // off.
        EXPECT_EQ(r.avt.Pleine, !c.trouve);
        EXPECT_FALSE(r.avt.DefautDimension || r.avt.DefautInventaire);
        EXPECT_TRUE(r.arret.isEmpty());
        if (c.trouve) {
            EXPECT_EQ(r.choisie.Lieu, kGoulotte);
            EXPECT_EQ(r.choisie.X, 1500);
            EXPECT_EQ(r.choisie.Z, 800);
            EXPECT_EQ(r.choisie.Largeur, 70);
            EXPECT_EQ(r.choisie.NumPosAuto, numero);
        } else {
            // On a refusal the chosen chute keeps its initial zeros, so a caller cannot pick up a
            // half-filled choice.
            EXPECT_EQ(r.choisie.Largeur, 0);
            EXPECT_EQ(r.choisie.NumPosAuto, 0);
        }
        EXPECT_EQ(inventaires, c.laser ? std::vector<QString>{kCip + QStringLiteral(" B0312")} : std::vector<QString>{});
        Voit(c.ligne);
        ts.op.zone.clear();
    }

    // After "goulotte pleine" the storing tries again with one box less.
    Exec(QStringLiteral("DELETE FROM posauto"));
    // The size row of the last case is still there, hence the width of 0. Three boxes are refused
    // at 3 + 3 = 6, then two get depths 1 and 2: the refused attempt reserved nothing.
    Goulotte(QStringLiteral("B"), 3, 12, 3, Il_y_a(60), 0, 0);
    EXPECT_FALSE(Rech(3).trouve);
    const Choix r = Rech(2);
    EXPECT_TRUE(r.trouve);
    EXPECT_EQ(r.posY, (std::vector<qint32>{1, 2}));
}

// The box is 60 wide and 30 high. The chute must be at least 4 mm wider than the box but may be
// exactly as high, and a misfit is refused even when the stock would leave room.
TEST_F(GoulottesAutomateTest, AChuteThatDoesNotFitTheBoxIsCountedThenSkipped)
{
    struct Cas {
        qint32 largeur, hauteur; // 0: the chute has no size row
        bool trouve;
        std::vector<const char*> lignes;
    };
    // The missing millimetres follow from the limits of 64 and 30: a width of 62 lacks 2, a height
    // of 29 lacks 1, and 61 x 28 lacks 3 and 2, with both lines shown. Without a size row the
    // general warning appears but no missing width is given.
    const Cas cas[] = {
        {62, 40, false, {" défaut Largeur goulotte mq=2mm"}},
        {64, 40, true, {}},
        {70, 30, true, {}}, // exactly as high as the box
        {70, 29, false, {" défaut Hauteur goulotte mq=1mm"}},
        {61, 28, false, {" défaut Hauteur goulotte mq=2mm", " défaut Largeur goulotte mq=3mm"}},
        {0, 0, false, {}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(std::to_string(c.largeur) + "x" + std::to_string(c.hauteur));
        Exec(QStringLiteral("DELETE FROM posauto"));
        Exec(QStringLiteral("DELETE FROM ULX_DescGoulottes WHERE CodeGoulotte = ?"), {kGoulotte});
        Goulotte(QStringLiteral("B"), 3, 12, 4, Il_y_a(3600), 0, c.largeur, c.hauteur);
        inventaires.clear();
        // The stock of 4 is an hour old, so the inventory is asked, and its answer of 1 leaves
        // room for the two boxes. A refusal here can therefore come only from the dimensions.
        reponses = {QStringLiteral("1")};

        const Choix r = Rech(2);
        EXPECT_EQ(r.trouve, c.trouve);
        EXPECT_EQ(r.avt.DefautDimension, !c.trouve);
        EXPECT_EQ(r.placePourMoins, c.trouve); // a chute that does not fit never offers room
        // The stock figure is established all the same.
        EXPECT_EQ(inventaires.size(), 1u);
        for (const char* ligne : c.lignes)
            Voit(ligne);
        Voit(" Défaut de dimension de la goulotte par rapport au produit", !c.trouve);
        if (c.largeur == 0)
            Voit("défaut Largeur", false);
        ts.op.zone.clear();
    }
}

// An inventory error either sends the choice on to the next chute or stops it. Out of reach (I05)
// and an answer that is not a number move on; a failed move (I04) and a missing laser board (I03)
// stop it, and ResultatArret turns the stop into the result of the storing.
TEST_F(GoulottesAutomateTest, InventoryAnswersMarkTheChuteAndStopOnlyForAMoveOrTheLaserBoard)
{
    struct Cas {
        const char* nom;
        const char* premiere; // the answer for the first chute examined (stock 1); nullptr: hook unset
        bool trouve;
        std::vector<QString> demandes;
        const char* arret;
        const char* resultat; // the storing's result for the stop
    };
    // B0313 is expected first although it is inserted second: its stock is 1 against 4 for B0312.
    // The second answer, 2, then leaves room in B0312 for the two boxes.
    const QString c1 = kCip + QStringLiteral(" B0313"), c2 = kCip + QStringLiteral(" B0312");
    const Cas cas[] = {
        {"a count", "1", true, {c1}, "", ""},
        {"out of reach: next chute", "Err:I05-Hors Zone deplacement", true, {c1, c2}, "", ""},
        {"not a count: next chute", "abc", true, {c1, c2}, "", ""},
        {"the move failed", "Err:I04-Err:D11-Time Out", false, {c1}, "Err:I04-Err:D11-Time Out",
         "Err:R01-Err:I04-Err:D11-Time Out"},
        {"no laser board", nullptr, false, {}, "Err:I03-defaut reponse carte control Lasers: ",
         "Err:R03-defaut inventaire (pas reponse)"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        Exec(QStringLiteral("DELETE FROM posauto"));
        Exec(QStringLiteral("DELETE FROM ULX_DescGoulottes WHERE CodeGoulotte LIKE 'B03%'"));
        Goulotte(QStringLiteral("B"), 3, 12, 4, Il_y_a(3600));
        const qint32 premiere = Goulotte(QStringLiteral("B"), 3, 13, 1, Il_y_a(3600));
        // The hook is kept aside because one case removes it. It is put back right after the
        // choice, so that the second choice below and the next cases have it again.
        const auto hook = st().SurInventaireGoulotteLaser;
        if (!c.premiere)
            st().SurInventaireGoulotteLaser = nullptr;
        inventaires.clear();
        reponses = {QString::fromLatin1(c.premiere ? c.premiere : ""), QStringLiteral("2")};

        const Choix r = Rech(2);
        st().SurInventaireGoulotteLaser = hook;
        EXPECT_EQ(r.trouve, c.trouve);
        EXPECT_EQ(inventaires, c.demandes);
        EXPECT_EQ(r.arret, QString::fromUtf8(c.arret));
        EXPECT_EQ(GoulottesAutomate::ResultatArret(r.arret), QString::fromUtf8(c.resultat));
        // In each case but the plain count the first chute's inventory fails, including the one
        // without a laser board, so its mark is expected there whether the choice went on or
        // stopped.
        const bool erreur = std::string(c.nom) != "a count";
        EXPECT_EQ(r.choisie.Lieu, c.trouve ? QString(erreur ? kGoulotte : QStringLiteral("B0313")) : QString());
        // A chute whose inventory failed is marked; the fault flag is of the last chute examined.
        EXPECT_EQ(r.avt.DefautInventaire, !c.trouve);
        EXPECT_EQ(Valeur(QStringLiteral("SELECT MsgInv FROM posauto WHERE nPosAuto = ?"), {premiere}).toString(),
                  erreur ? QStringLiteral("Ulmix ErrXZ") : QString());
        // A failed inventory writes the date as well as the message. The stock of 1 therefore
        // passes for recent, and the next choice takes it without a new inventory, instead of
        // meeting the same failure again at once.
        if (erreur) {
            // The mark is recent: the next choice takes that stock as it is.
            const QDateTime marque = QDateTime::fromString(
                Valeur(QStringLiteral("SELECT DateInventaire FROM posauto WHERE nPosAuto = ?"), {premiere}).toString(),
                QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            EXPECT_LE(std::abs(marque.secsTo(QDateTime::currentDateTime())), 60);
            inventaires.clear();
            ts.op.zone.clear();
            Rech(2);
            Voit(" Utilise le stock de la goulotte B0313 = 1 comme inventaire car il est très récent");
        }
        ts.op.zone.clear();
    }
}

// Five reasons can hide a chute: another face, another station's cabinet, another product, a
// product not present, or a box count that the group does not match. Each chute declared here is
// empty and recently counted, so stock and inventory play no part in the refusals.
TEST_F(GoulottesAutomateTest, OnlyThisStationsPresentChutesOfTheFaceAreOffered)
{
    const QString autre = QStringLiteral("34009'30000");
    Produit(autre); // a quote in a code is data, not SQL
    Produit(QStringLiteral("3400930000099"), 0); // not present
    Goulotte(QStringLiteral("C"), 1, 1, 0, Il_y_a(10));                         // face 2
    Goulotte(QStringLiteral("D"), 1, 1, 0, Il_y_a(10));                         // another station's cabinet
    Goulotte(QStringLiteral("B"), 1, 1, 0, Il_y_a(10), 0, 70, 40, autre);
    Goulotte(QStringLiteral("B"), 1, 2, 0, Il_y_a(10), 0, 70, 40, QStringLiteral("3400930000099"));

    // On face 1 this product has only the chute of cabinet D, which is another station's.
    // avecGoulottes stays false, which tells a product without chutes from one whose chutes are
    // full.
    Choix r = Rech(1);
    EXPECT_FALSE(r.trouve);
    EXPECT_FALSE(r.avecGoulottes);
    Voit(" 3400930000017 pas pour l'automate (non référencé, pas à charger, goulotte inconnu ...)");
    ts.op.zone.clear();
    // Seen on an earlier pass of the same storing: no such line.
    r = Rech(1, 1, true);
    EXPECT_FALSE(r.trouve);
    EXPECT_TRUE(r.avecGoulottes);
    EXPECT_TRUE(zone().isEmpty()) << zone().toStdString();

    // The same product on face 2 finds C0101, which shows that the refusal above came from the
    // face and the station, not from the product.
    r = Rech(1, 2);
    EXPECT_TRUE(r.trouve);
    EXPECT_EQ(r.choisie.Lieu, QStringLiteral("C0101"));

    std::vector<BoiteARanger> g = Groupe(1);
    g[0].Cip = autre;
    GoulottesAutomate::GoulotteChoisie choisie;
    bool avec = false, moins = false;
    GoulottesAutomate::Avertissements avt;
    QString arret;
    EXPECT_TRUE(chutes.RechGoulotteAutomate(1, g, 1, choisie, avec, moins, avt, arret));
    EXPECT_EQ(choisie.Lieu, QStringLiteral("B0101"));
    g[0].Cip = QStringLiteral("3400930000099");
    EXPECT_FALSE(chutes.RechGoulotteAutomate(1, g, 1, choisie, avec, moins, avt, arret));

    // A count of boxes that the group does not hold chooses nothing.
    EXPECT_FALSE(Rech(0).trouve);
    std::vector<BoiteARanger> deux = Groupe(2);
    // Face 2 has C0101, empty and of the right size for this product, so the count of 3 against a
    // group of 2 is the one thing that can refuse here.
    EXPECT_FALSE(chutes.RechGoulotteAutomate(3, deux, 2, choisie, avec, moins, avt, arret));
    Voit(" groupe de 3 boite(s) hors de 1 à 2: pas de goulotte");
}

// After the put the stock goes up first, then the mouth is checked. A status of -2 means a box is
// in the way and brings a push and a new check, up to three pushes; other negative statuses end
// with an R02 result. After a push that freed the mouth the chute is counted again, and the count
// changes the error journal but not the result "Ok".
TEST_F(GoulottesAutomateTest, AfterThePutTheStockRisesThenTheMouthIsCheckedAndPushed)
{
    const std::int32_t CHECK = Op::SLOT_CHECK, PUSH = Op::SLOT_PUSH;
    struct Cas {
        const char* nom;
        std::vector<std::int32_t> checks, pushes; // statuses, in turn
        const char* laser;                          // the count after a push; nullptr: none asked
        bool sansPosAuto;
        const char* resultat;
        std::vector<std::int32_t> operations;
        std::vector<std::string> erreurs;
        std::vector<const char*> lignes;
    };
    const std::vector<std::int32_t> bac = {Op::EMPTY, Op::MOVE_UNTIL};
    // The expected count is the old stock plus the group, 3 + 2 = 5. A count of 4 is written as an
    // error and the gripper is emptied, hence EMPTY and MOVE_UNTIL after the last check; a count
    // that fails is passed over. Without a posauto number the old stock counts as 0, so 2 is
    // expected. A push status of -4 has its own message, while -5 gets the general gripper error.
    const Cas cas[] = {
        {"free at once", {0}, {}, nullptr, false, "Ok", {CHECK}, {}, {}},
        {"one push, count as expected", {-2, 0}, {0}, "5", false, "Ok", {CHECK, PUSH, CHECK}, {},
         {" Redemande un inventaire de la goulotte B0312  3400930000017"}},
        {"one push, another count", {-2, 0}, {0}, "4", false, "Ok", {CHECK, PUSH, CHECK, Op::EMPTY, Op::MOVE_UNTIL},
         {"INV 0 Avt: stock <> stock théorique après PUSH"},
         {" ---> Le nouvel inventaire est différent du stock théorique <---"}},
        {"one push, the count fails", {-2, 0}, {0}, "Err:I05-Hors Zone deplacement", false, "Ok",
         {CHECK, PUSH, CHECK}, {}, {}},
        {"without posauto row the expected count is n", {-2, 0}, {0}, "2", true, "Ok", {CHECK, PUSH, CHECK}, {}, {}},
        {"stuck after three pushes", {-2, -2, -2, -2}, {0, 0, 0}, nullptr, false,
         "Err:R06-defaut après le PUTA (boite coincée)", {CHECK, PUSH, CHECK, PUSH, CHECK, PUSH, CHECK},
         {"CHK -2 Avt: boite bloquée devant goulotte après 3 essais"}, {}},
        {"the fingers cannot push", {-2}, {-4}, nullptr, false, "Err:R02-defaut gripper (-4)", {CHECK, PUSH},
         {"PUSH -4 Avt: PUSH impossible (doigts ne sort pas)"}, {" ----> BOITE COINCEE sur GOULOTTE <----"}},
        {"the push fails otherwise", {-2}, {-5}, nullptr, false, "Err:R02-defaut gripper (-5)", {CHECK, PUSH},
         {"PUSH -5 Err: Gripper"}, {}},
        {"the check is refused", {-7}, {}, nullptr, false, "Err:R02-defaut gripper (-7)", {CHECK},
         {"CHK -7 Err: Gripper"}, {}},
        {"the check after a push is refused", {-2, -7}, {0}, nullptr, false, "Err:R02-defaut gripper (-7)",
         {CHECK, PUSH, CHECK}, {"CHK -7 Err: Gripper"}, {}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        Exec(QStringLiteral("DELETE FROM posauto"));
        Exec(QStringLiteral("DELETE FROM MemoModifQStock"));
        Exec(QStringLiteral("DELETE FROM ULX_ListeErreurs"));
        Exec(QStringLiteral("DELETE FROM ULX_DescGoulottes WHERE CodeGoulotte = ?"), {kGoulotte});
        const qint32 numero = Goulotte(QStringLiteral("B"), 3, 12, 3, Il_y_a(3600));
        // Each case queues exactly as many answers as it expects checks and pushes. One too many
        // would stay in the queue and answer the first check or push of the next case.
        for (std::int32_t s : c.checks)
            peer->ScriptOnce(CHECK, {GripperReply::WithStatus(s)});
        for (std::int32_t s : c.pushes)
            peer->ScriptOnce(PUSH, {GripperReply::WithStatus(s)});
        inventaires.clear();
        reponses.clear();
        if (c.laser)
            reponses = {QString::fromLatin1(c.laser)};
        // The peer keeps the requests of the earlier cases, so the operations are compared from
        // this position on.
        const std::size_t avant = peer->Requests().size();

        const std::vector<BoiteARanger> g = Groupe(2);
        qint32 status = 99;
        // A number of 0 stands for a chute without a posauto row. The table still holds the row
        // with its stock of 3, which must then stay untouched and bring no journal line.
        EXPECT_EQ(chutes.ControleGoulotteApresPUTA(2, g, 1, kGoulotte, 68, c.sansPosAuto ? 0 : numero, status),
                  QString::fromUtf8(c.resultat));

        // The stock was raised and journalled before the check, whatever came of it.
        EXPECT_EQ(Valeur(QStringLiteral("SELECT Stock FROM posauto")).toInt(), c.sansPosAuto ? 3 : 5);
        EXPECT_EQ(Journal(), c.sansPosAuto ? std::vector<std::string>{}
                                           : std::vector<std::string>{"3400930000017|B0312|3|5|ULX-chg|+2"});
        Voit(" - met à jour le stock de l'automate (+2) => 5 boite(s)", !c.sansPosAuto);
        const auto ops = Operations();
        EXPECT_EQ(std::vector<std::int32_t>(ops.begin() + static_cast<std::ptrdiff_t>(avant), ops.end()), c.operations);
        EXPECT_EQ(Erreurs(), c.erreurs);
        EXPECT_EQ(inventaires, c.laser ? std::vector<QString>{kCip + QStringLiteral(" B0312")} : std::vector<QString>{});
        for (const char* ligne : c.lignes)
            Voit(ligne);
        ts.op.zone.clear();
    }

    // Every check and push carries the put's finger travel and opening, and the group.
    const auto requetes = peer->Requests();
    ASSERT_FALSE(requetes.empty());
    // The last case ends with a check, so the last request shows what a check carries: the travel,
    // the opening of 68 given to the call, and the two boxes of the group.
    const gripper::T_Gripper_Operation& check = requetes.back().Record;
    EXPECT_EQ(check.OpCode, CHECK);
    EXPECT_EQ(check.FingerPos, -20.0f); // face 1: -(DistDoigtEtagere - DistDoigtGoulottePUTA)
    EXPECT_EQ(check.FingerWidth, 68.0f);
    EXPECT_EQ(check.Pack_List.Nactive, 2);
    EXPECT_EQ(check.Pack_List.Packs[0].Length, 100.0f);
}

// A database error must come out as an R98 result, with the stock and its journal line written
// together or not at all. Triggers make one chosen statement fail while the rest of the base goes
// on working.
TEST_F(GoulottesAutomateTest, AFailingStatementLeavesTheStockAsItWasAndIsNeverOk)
{
    const qint32 numero = Goulotte(QStringLiteral("B"), 3, 12, 3, Il_y_a(3600));
    const std::vector<BoiteARanger> g = Groupe(2);

    // The journal refuses its row: the stock stays, nothing is sent to the gripper.
    Exec(QStringLiteral("CREATE TRIGGER refus BEFORE INSERT ON MemoModifQStock "
                        "BEGIN SELECT RAISE(ABORT, 'journal plein'); END"));
    qint32 status = 0;
    const QString resultat = chutes.ControleGoulotteApresPUTA(2, g, 1, kGoulotte, 68, numero, status);
    EXPECT_TRUE(resultat.startsWith(QStringLiteral("Err:R98-erreur base de données ("))) << resultat.toStdString();
    EXPECT_TRUE(resultat.contains(QStringLiteral("journal plein"))) << resultat.toStdString();
    EXPECT_TRUE(chutes.DerniereErreur.failed());
    EXPECT_EQ(Valeur(QStringLiteral("SELECT Stock FROM posauto")).toInt(), 3);
    EXPECT_TRUE(Journal().empty());
    EXPECT_TRUE(Operations().empty());
    // The trigger has to go before the next part, which writes to the journal; its name is also
    // used again further down.
    Exec(QStringLiteral("DROP TRIGGER refus"));

    // Inside the caller's transaction the stock goes, or stays, with the caller's rows.
    for (const bool valide : {false, true}) {
        SCOPED_TRACE(valide);
        // The first pass ends without a commit, so the transaction takes the raise back as it goes
        // out of scope. That is why the second pass reads an old stock of 3 again, and why the end
        // shows 5 and one journal line, not 7 and two.
        platform::Transaction t(st().BaseDAO);
        ASSERT_TRUE(t.beginError().ok());
        qint32 ancien = 0;
        EXPECT_EQ(chutes.AjoutStockGoulotte(2, numero, ancien), QStringLiteral("Ok"));
        EXPECT_EQ(ancien, 3);
        if (valide) {
            ASSERT_TRUE(t.commit().ok());
        }
    }
    EXPECT_EQ(Valeur(QStringLiteral("SELECT Stock FROM posauto")).toInt(), 5);
    EXPECT_EQ(Journal(), std::vector<std::string>{"3400930000017|B0312|3|5|ULX-chg|+2"});

    // The mark of a failed inventory cannot be written: the choice stops with the engine's text.
    Exec(QStringLiteral("UPDATE posauto SET Stock = 4"));
    Exec(QStringLiteral("CREATE TRIGGER refus BEFORE UPDATE OF MsgInv ON posauto "
                        "BEGIN SELECT RAISE(ABORT, 'posauto verrouillé'); END"));
    reponses = {QStringLiteral("Err:I05-Hors Zone deplacement")};
    const Choix r = Rech(2);
    EXPECT_FALSE(r.trouve);
    EXPECT_TRUE(r.arret.startsWith(QStringLiteral("Err:R98-"))) << r.arret.toStdString();
    EXPECT_TRUE(r.arret.contains(QStringLiteral("posauto verrouillé"))) << r.arret.toStdString();
    // An R98 text is already a storing result and passes through unchanged, where an I04 stop gets
    // R01 put in front of it.
    EXPECT_EQ(GoulottesAutomate::ResultatArret(r.arret), r.arret);
    EXPECT_EQ(Valeur(QStringLiteral("SELECT coalesce(MsgInv, '') FROM posauto")).toString(), QString());
}

} // namespace goulottes_automate_test
