/*
 * Checks the handling of the boxes held by the gripper: emptying onto an ejection exit or into a
 * bin, the move to the rest position, the deletion of box rows and the calibration. Each test
 * declares cabinets and places in the tables, puts the carriage at a known point, scripts the
 * gripper's answers where needed, and compares the result text, the position, the requests sent
 * and the rows left. Through the emptying tests runs one order: move, EMPTY, delete the rows, then
 * move the arms, so a failure before the boxes have left keeps their rows.
 */
#include "station/boxes/ManipulationBoites.h"

#include "tests/support/FixtureBoites.h"

#include <string>
#include <vector>

namespace manipulation_boites_test {

using peers::GripperReply;
namespace Op = gripper::GripperOp;

namespace {

// Gripper geometry of both faces (mm).
constexpr qint32 kLongTapis = 400, kDeltaWmax = 160, kDistCapteur = 50, kOffsetA = 30, kOffsetE = 12;

// Adds the gripper's geometry to the shared fixture, and helpers that write the layout straight
// into the tables. A place's code is made of the cabinet, the kind and the number: A-EJEC-03 is
// exit 03 of cabinet A, POUB marks a bin and REPO a rest position.
class ManipulationBoitesTest : public FixtureBoites {
protected:
    ManipulationBoitesTest() : FixtureBoites("mb")
    {
        Parametres& p = st().Params();
        // The two faces are given the same distances, so the expected belt runs differ between
        // them by their sign alone.
        for (std::size_t face : {1u, 2u}) {
            ParamGripper& g = p.TabGripper[face];
            g.LongTapis = kLongTapis;
            g.DeltaWmax = kDeltaWmax;
            g.DistCapteurEtagere = kDistCapteur;
            g.OffsetZputA = kOffsetA;
            g.OffsetZputE = kOffsetE;
        }
        Portee(100);
    }

    // xg and xd are the X of the cabinet's left and right corners. Left at 0 they count as not
    // entered, which suits the tests that do not depend on a cabinet's extent.
    void Meuble(const QString& nom, const QString& type, int face, int station = 1, int xg = 0, int xd = 0)
    {
        Exec(QStringLiteral("INSERT INTO ULX_DescMeubles (NomMeuble, typeMeuble, Face, CodeChargeur, Xhautg, Xhautd) "
                            "VALUES (?, ?, ?, ?, ?, ?)"),
             {nom, type, face, station, xg, xd});
    }
    // OR REPLACE lets a test declare the same place again with another width, as the bin test does
    // for each of its cases, without deleting the row first.
    void Position(const QString& code, int x, int z, int largeur = 300)
    {
        Exec(QStringLiteral("INSERT OR REPLACE INTO ULX_DescGoulottes (CodeGoulotte, PosX, PosZ, Largeur, Hauteur) "
                            "VALUES (?, ?, ?, ?, 100)"),
             {code, x, z, largeur});
    }
    // Zone G holds the boxes on the gripper. The same helper writes rows of other zones and
    // stations, which the emptying must leave alone.
    void BoiteGripper(int station = 1, const QString& zone = QStringLiteral("G"))
    {
        Exec(QStringLiteral("INSERT INTO ULX_ListeProduits (Cip, Largeur, Longueur, Hauteur, CodeChargeur, Zone, Lieu, "
                            "PosX, PosZ, Face, PosY) VALUES ('3400930000001', 40, 120, 25, ?, ?, '', 0, 0, 1, 0)"),
             {station, zone});
    }
    int Boites(int station = 1, const QString& zone = QStringLiteral("G"))
    {
        QVariant n;
        EXPECT_TRUE(st().BaseDAO
                        .value(QStringLiteral("SELECT count(*) FROM ULX_ListeProduits WHERE CodeChargeur = ? AND Zone = ?"),
                               {station, zone}, n)
                        .ok());
        return n.toInt();
    }
    std::vector<std::int32_t> Operations() const { return peer->RequestedOpCodes(); }
    // The gripper's answers to the emptying's next EMPTY and arm move, those given.
    void ScripteVidage(const std::vector<GripperReply>& vide, const std::vector<GripperReply>& bras)
    {
        // An empty list scripts nothing, and the peer then gives its own successful answer. A case
        // therefore lists only the answers that differ from a normal emptying.
        if (!vide.empty())
            peer->ScriptOnce(Op::EMPTY, vide);
        if (!bras.empty())
            peer->ScriptOnce(Op::MOVE_UNTIL, bras);
    }

    ManipulationBoites boites{robot};
};

} // namespace

// What the operator types is trimmed and brought to two characters before it is compared, and the
// caller gets that form back. An exit that this station does not have is replaced by its
// lowest-numbered one, while the caller's variable keeps the number asked for.
TEST_F(ManipulationBoitesTest, ExitNumbersAreMatchedAsTypedWithTheLowestExitStandingInForAMissingOne)
{
    Meuble(QStringLiteral("A"), QStringLiteral("E"), 1);
    Meuble(QStringLiteral("C"), QStringLiteral("E"), 2);
    Meuble(QStringLiteral("B"), QStringLiteral("E"), 1, 2); // another station's cabinet
    Position(QStringLiteral("A-EJEC-03"), 1400, 800);
    Position(QStringLiteral("A-EJEC-23"), 1600, 800);
    Position(QStringLiteral("C-EJEC-05"), 1700, 900);
    Position(QStringLiteral("A-EJEC-01"), 1200, 800);
    Position(QStringLiteral("B-EJEC-02"), 1800, 800);
    struct Cas {
        const char* saisie;
        const char* sortie; // the caller's variable afterwards
        qint32 x, z, face;
        const char* ligne;
    };
    // "1" becomes 01, " 3 " becomes 03, and "123" keeps its last two digits, 23. Exit 02 exists
    // only on station 2, so 01 is used and the line still shows d=02. "_3" would fit both 03 and
    // 23 if the underscore counted as a wildcard; taken as it stands it fits neither and also
    // leads to 01.
    const Cas cas[] = {
        {"1", "01", 1200, 800, 1, " zone d'éjection 01 (face=1 d=01 Xactu=1000)   1200/830 ..."},
        {"123", "23", 1600, 800, 1, " zone d'éjection 23 (face=1 d=23"},
        {" 3 ", "03", 1400, 800, 1, " zone d'éjection 03 (face=1 d=03"},
        {"5", "05", 1700, 900, 2, " zone d'éjection 05 (face=2 d=05"},
        // Not declared here (only on another station): the lowest-numbered exit.
        {"02", "02", 1200, 800, 1, " zone d'éjection 01 (face=1 d=02"},
        // A typed wildcard matches only itself.
        {"_3", "_3", 1200, 800, 1, " zone d'éjection 01 (face=1 d=_3"},
        // "*" is any exit: the lowest-numbered one.
        {"*", "0*", 1200, 800, 1, " zone d'éjection 01 (face=1 d=0*"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.saisie);
        // The carriage starts each case from the same place: the first expected line shows that X
        // as Xactu=1000.
        Chariot(1000, 1000);
        BoiteGripper();
        const std::size_t avant = peer->Requests().size();
        QString sortie = QString::fromUtf8(c.saisie);
        qint32 longueur = -1;
        EXPECT_EQ(boites.VideGripperSurZoneEject(sortie, longueur), QStringLiteral("Ok"));
        EXPECT_EQ(sortie, QString::fromUtf8(c.sortie));
        EXPECT_EQ(X(), c.x);
        EXPECT_EQ(Z(), c.z + kOffsetA);
        EXPECT_EQ(longueur, 120); // what the gripper saw: the peer sends the box back
        EXPECT_EQ(Boites(), 0);
        EXPECT_TRUE(zone().contains(QString::fromUtf8(c.ligne))) << zone().toStdString();

        const auto requetes = peer->Requests();
        // One emptying sends two requests, the EMPTY and then the arm move. Comparing the exact
        // number shows that nothing else was sent.
        ASSERT_EQ(requetes.size(), avant + 2);
        const gripper::T_Gripper_Operation& vide = requetes[avant].Record;
        EXPECT_EQ(vide.OpCode, Op::EMPTY);
        // The sign of the belt run gives the side on which the boxes leave: negative for face 1,
        // positive for face 2, with the same 560 mm.
        EXPECT_EQ(vide.FingerPos, c.face == 1 ? -560.0f : 560.0f); // belt run 1.4 x LongTapis
        EXPECT_EQ(vide.FingerWidth, static_cast<float>(kDeltaWmax));
        // The box is still listed with the EMPTY and gone with the next request, so its row is
        // deleted between the two.
        EXPECT_EQ(vide.Packs_OnGripper.Nactive, 1);
        const gripper::T_Gripper_Operation& bras = requetes[avant + 1].Record;
        EXPECT_EQ(bras.OpCode, Op::MOVE_UNTIL);
        EXPECT_EQ(bras.FingerPos, 0.0f);
        EXPECT_EQ(bras.FingerWidth, 100.0f);
        EXPECT_EQ(bras.Packs_OnGripper.Nactive, 0); // its rows were gone by then
        ts.op.zone.clear();
    }
    EXPECT_EQ(Boites(2), 0);
}

// An exit at least 500 wide is not served at its middle: the carriage stays where it is if it can,
// and is otherwise brought to the nearest allowed X. Two limits apply in turn, the exit's width
// and then the nearest cabinet on the exit's face.
TEST_F(ManipulationBoitesTest, AWideExitEmptiesWhereTheCarriageStandsWithinTheExitAndTheNearestCabinet)
{
    // Face 1: A and B side by side; face 2: C, whose left corner has the greater X.
    Meuble(QStringLiteral("A"), QStringLiteral("E"), 1, 1, 1000, 2035);
    Meuble(QStringLiteral("B"), QStringLiteral("E"), 1, 1, 2040, 3075);
    // The corners of a cabinet on face 2 come in reverse order, so they must be sorted before they
    // can serve as limits. Taken as 1965 to 3000, they allow 2065 to 2900.
    Meuble(QStringLiteral("C"), QStringLiteral("E"), 2, 1, 3000, 1965);
    Meuble(QStringLiteral("D"), QStringLiteral("E"), 1, 1, 0, 0); // corners never entered
    struct Cas {
        const char* code;
        qint32 largeur, chariot, x;
    };
    // 800 wide at X 2000 with DeltaWmax 160: the carriage is kept within 1700..2300, then
    // 100 mm inside the cabinet whose middle is nearest.
    const Cas cas[] = {
        {"A-EJEC-01", 800, 1500, 1700}, {"A-EJEC-01", 800, 1900, 1900}, {"A-EJEC-01", 800, 1950, 1935},
        {"A-EJEC-01", 800, 2100, 2140}, {"A-EJEC-01", 800, 2400, 2300}, {"A-EJEC-01", 499, 1500, 2000},
        {"A-EJEC-01", 500, 1500, 1850}, {"C-EJEC-01", 800, 1500, 2065}, {"C-EJEC-01", 800, 2400, 2300},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(std::string(c.code) + " " + std::to_string(c.largeur) + " " + std::to_string(c.chariot));
        // Only one exit is declared at a time, so number 01 cannot find the exit of the previous
        // case on the other face.
        Exec(QStringLiteral("DELETE FROM ULX_DescGoulottes"));
        Position(QString::fromLatin1(c.code), 2000, 800, c.largeur);
        Chariot(c.chariot, 1000);
        QString sortie = QStringLiteral("01");
        qint32 longueur = 0;
        EXPECT_EQ(boites.VideGripperSurZoneEject(sortie, longueur), QStringLiteral("Ok"));
        EXPECT_EQ(X(), c.x);
    }
}

// Each step of the emptying has its own error: R04 for no exit, R01 for the move, R02 for the
// gripper. The rows go once the EMPTY has succeeded, and a failure after that no longer brings
// them back.
TEST_F(ManipulationBoitesTest, AFailedEmptyingOntoAnExitSaysWhyAndKeepsTheRowsUnlessTheBoxesLeft)
{
    Meuble(QStringLiteral("A"), QStringLiteral("E"), 1);
    Meuble(QStringLiteral("F"), QStringLiteral("E"), 3);
    Position(QStringLiteral("A-EJEC-01"), 1200, 800);
    Position(QStringLiteral("F-EJEC-00"), 1200, 800); // a face the gripper does not have
    // A measured length of 95 differs from the 120 in the row, so the value returned in the arms'
    // case can only come from the gripper's answer.
    const GripperReply vu95 = GripperReply::Measured(0, 0, 95, 0);
    struct Cas {
        const char* nom;
        bool simulation;
        const char* sortie;
        std::vector<GripperReply> vide, bras;
        const char* resultat;
        std::vector<std::int32_t> operations;
        int boitesApres;
        qint32 longueur;
    };
    // The length stays at the caller's -1 when no EMPTY succeeded. With the arms' failure it is 95
    // and the two rows are gone, although the result is an error.
    const Cas cas[] = {
        {"move fails", false, "01", {}, {}, "Err:R01-défaut dépl: Err:D25-défaut réponse sur lecture registre", {}, 2, -1},
        {"EMPTY refused", true, "01", {GripperReply::WithStatus(-7)}, {}, "Err:R02-défaut gripper EMPTY(status=-7)", {Op::EMPTY}, 2, -1},
        // The boxes are off: their rows go, and the arms' failure is the result.
        {"arms fail", true, "01", {vu95}, {GripperReply::WithStatus(-5)}, "Err:R02-défaut gripper MUntil(status=-5)",
         {Op::EMPTY, Op::MOVE_UNTIL}, 0, 95},
        {"nothing declared", true, "07", {}, {}, "Err:R04-Position éjection non déclarée (S=07)", {}, 2, -1},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        Exec(QStringLiteral("DELETE FROM ULX_ListeProduits"));
        // With A's exit gone, F's is the one left, and its face 3 keeps it from standing in for
        // 07. The exit is not declared again, so this case has to stay the last.
        if (std::string(c.nom) == "nothing declared")
            Exec(QStringLiteral("DELETE FROM ULX_DescGoulottes WHERE CodeGoulotte = 'A-EJEC-01'"));
        BoiteGripper();
        BoiteGripper();
        Simulation(c.simulation);
        Chariot(1000, 1000);
        ScripteVidage(c.vide, c.bras);
        const std::size_t avant = peer->Requests().size();
        QString sortie = QString::fromLatin1(c.sortie);
        qint32 longueur = -1;
        const QString resultat = boites.VideGripperSurZoneEject(sortie, longueur);
        EXPECT_EQ(resultat, QString::fromUtf8(c.resultat));
        EXPECT_TRUE(zone().contains(QStringLiteral(" fin Anormale d'éjection: ") + resultat));
        auto ops = Operations();
        EXPECT_EQ(std::vector<std::int32_t>(ops.begin() + static_cast<std::ptrdiff_t>(avant), ops.end()), c.operations);
        EXPECT_EQ(Boites(), c.boitesApres);
        EXPECT_EQ(longueur, c.longueur);
        // No operation was sent because the exit was not found or the move failed; in both cases
        // the carriage must still be where it started.
        if (c.operations.empty()) {
            EXPECT_EQ(X(), 1000);
        }
        ts.op.zone.clear();
    }
}

// Each drop moves the place by a step kept on the station from one call to the next, so that boxes
// do not pile up in one spot. When the next offset would pass the bin's limit, the series starts
// again from the other side.
TEST_F(ManipulationBoitesTest, SuccessiveDropsIntoABinAreSpreadOverItsWidth)
{
    Meuble(QStringLiteral("A"), QStringLiteral("A"), 1);
    struct Cas {
        qint32 largeur;
        std::vector<qint32> decalages;
    };
    // DeltaWmax 160: a step of 128, restarting at minus half of (width - 160).
    const Cas cas[] = {
        {400, {-120, 8, -120, 8}},
        {600, {128, -220, -92, 36, 164, -220}},
        {100, {-30, -30}}, // narrower than the opening
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.largeur);
        // The kept offsets are cleared for each width; otherwise the series would go on from the
        // last drop into the previous bin.
        st().DecalagePoubelle = {};
        Position(QStringLiteral("A-POUB-01"), 1500, 1000, c.largeur);
        for (qint32 attendu : c.decalages) {
            // The number is left empty on purpose: the bin's number, 01, must come back in the
            // caller's variable.
            QString poubelle;
            EXPECT_EQ(boites.VideGripperDansPoubelle(true, poubelle), QStringLiteral("Ok"));
            EXPECT_EQ(poubelle, QStringLiteral("01"));
            EXPECT_EQ(X(), 1500 + attendu);
            EXPECT_EQ(st().DecalagePoubelle[1][1], attendu);
        }
    }

    // The offset moves on even when the move then fails.
    st().DecalagePoubelle = {};
    Position(QStringLiteral("A-POUB-01"), 1500, 1000, 400);
    Simulation(false);
    for (qint32 attendu : {-120, 8}) {
        QString poubelle = QStringLiteral("1");
        EXPECT_EQ(boites.VideGripperDansPoubelle(true, poubelle),
                  QStringLiteral("Err:P02-def positionnement (Err:D25-défaut réponse sur lecture registre)"));
        EXPECT_EQ(st().DecalagePoubelle[1][1], attendu);
    }
}

// The offset depends on the cabinet's type for a bin, but not for an exit. The order also differs:
// a bin's Z is limited first and then offset, an exit's is offset first and then limited.
TEST_F(ManipulationBoitesTest, TheBinTakesItsCabinetsZOffsetAfterTheLimitsAndTheExitBefore)
{
    Meuble(QStringLiteral("A"), QStringLiteral("A"), 1);
    Meuble(QStringLiteral("E"), QStringLiteral("E"), 2);
    Meuble(QStringLiteral("T"), QStringLiteral("T"), 1);
    struct Cas {
        const char* code;
        bool poubelle;
        qint32 z, zAttendu;
        float fingerPos;
    };
    // Bin belt run (DistCapteurEtagere + LongTapis) x 1.3 = 585; exit LongTapis x 1.4 = 560.
    const Cas cas[] = {
        {"A-POUB-01", true, 1000, 1000 + kOffsetA, -585},
        {"E-POUB-01", true, 1000, 1000 + kOffsetE, 585},
        {"T-POUB-01", true, 1000, 1000 + kOffsetE, -585},
        {"A-POUB-01", true, 2990, 2990 + kOffsetA, -585}, // above ZpositionMAX once offset
        {"A-EJEC-01", false, 2990, 3000, -560},           // held at ZpositionMAX
        {"E-EJEC-01", false, 1000, 1000 + kOffsetA, 560}, // whatever the cabinet's type
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.code);
        Exec(QStringLiteral("DELETE FROM ULX_DescGoulottes"));
        Position(QString::fromLatin1(c.code), 1500, c.z, 100);
        qint32 longueur = 0;
        QString numero;
        EXPECT_EQ(c.poubelle ? boites.VideGripperDansPoubelle(true, numero)
                             : boites.VideGripperSurZoneEject(numero, longueur),
                  QStringLiteral("Ok"));
        EXPECT_EQ(Z(), c.zAttendu);
        const auto requetes = peer->Requests();
        ASSERT_GE(requetes.size(), 2u);
        // The last request is the arm move that ends an emptying, so the EMPTY to look at is the
        // one before it.
        EXPECT_EQ(requetes[requetes.size() - 2].Record.OpCode, Op::EMPTY);
        EXPECT_EQ(requetes[requetes.size() - 2].Record.FingerPos, c.fingerPos);
        EXPECT_EQ(requetes[requetes.size() - 2].Record.FingerWidth, static_cast<float>(kDeltaWmax));
    }
}

// Covers the emptying into a bin from the number typed to the rows left. A bin counts as declared
// only if it is placed, in a cabinet of this station and on a face of the gripper; otherwise the
// result is P01 and neither the carriage nor the gripper moves.
TEST_F(ManipulationBoitesTest, EmptyingIntoABinDeletesTheRowsOnlyOnceTheBoxesHaveLeft)
{
    Meuble(QStringLiteral("A"), QStringLiteral("A"), 1);
    Meuble(QStringLiteral("F"), QStringLiteral("A"), 0);
    Meuble(QStringLiteral("B"), QStringLiteral("A"), 1, 2);
    Position(QStringLiteral("A-POUB-01"), 1500, 1000, 400);
    Position(QStringLiteral("A-POUB-12"), 2500, 1000, 400);
    Position(QStringLiteral("A-POUB-03"), 1500, 0, 400); // not placed
    Position(QStringLiteral("F-POUB-04"), 1500, 1000, 400);
    Position(QStringLiteral("B-POUB-05"), 1500, 1000, 400);
    struct Cas {
        const char* nom;
        bool deplacement;
        const char* poubelle;
        std::vector<GripperReply> vide, bras;
        const char* resultat;
        const char* poubelleApres;
        std::vector<std::int32_t> operations;
        int boitesApres;
        qint32 x; // where the carriage is afterwards
    };
    // Without a move the rows are deleted, no operation is sent and the number stays empty. An
    // offset of -120 puts the first drop into the 400 mm bin at 1380. A refused EMPTY keeps the
    // three rows although the carriage has already moved; failing arms come after the deletion, so
    // no row is left. "_1" is compared as it stands and does not find 01.
    const Cas cas[] = {
        {"rows only", false, "", {}, {}, "Ok", "", {}, 0, 1000},
        {"empty number", true, "", {}, {}, "Ok", "01", {Op::EMPTY, Op::MOVE_UNTIL}, 0, 1500 - 120},
        {"no such bin", true, "2", {}, {}, "Err:P01-Position poubelle 02 non déclarée", "02", {}, 3, 1000},
        {"not placed", true, "3", {}, {}, "Err:P01-Position poubelle 03 non déclarée", "03", {}, 3, 1000},
        {"no face", true, "4", {}, {}, "Err:P01-Position poubelle 04 non déclarée", "04", {}, 3, 1000},
        {"other station", true, "5", {}, {}, "Err:P01-Position poubelle 05 non déclarée", "05", {}, 3, 1000},
        {"escaped", true, "_1", {}, {}, "Err:P01-Position poubelle _1 non déclarée", "_1", {}, 3, 1000},
        // No offset kept for a bin numbered above 10: it drops at its X.
        {"bin 12", true, "12", {}, {}, "Ok", "12", {Op::EMPTY, Op::MOVE_UNTIL}, 0, 2500},
        {"EMPTY refused", true, "1", {GripperReply::WithStatus(-7)}, {}, "Err:P03-défaut gripper EMPTY(status=-7)", "01", {Op::EMPTY}, 3,
         1500 - 120},
        {"arms fail", true, "1", {}, {GripperReply::WithStatus(-5)}, "Err:P03-défaut gripper MUntil(status=-5)", "01",
         {Op::EMPTY, Op::MOVE_UNTIL}, 0, 1500 - 120},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        // Clearing the offsets makes each drop into bin 01 the first one, hence the same 1500 -
        // 120 in the cases that reach it.
        st().DecalagePoubelle = {};
        Exec(QStringLiteral("DELETE FROM ULX_ListeProduits"));
        BoiteGripper();
        BoiteGripper();
        BoiteGripper();
        // These two rows are the control: a box of the same station in another zone and a box on
        // the other station's gripper. Both must survive each case, including those that delete
        // the three others.
        BoiteGripper(1, QStringLiteral("E"));
        BoiteGripper(2);
        Chariot(1000, 1000);
        ScripteVidage(c.vide, c.bras);
        const std::size_t avant = peer->Requests().size();
        QString poubelle = QString::fromLatin1(c.poubelle);
        EXPECT_EQ(boites.VideGripperDansPoubelle(c.deplacement, poubelle), QString::fromUtf8(c.resultat));
        EXPECT_EQ(poubelle, QString::fromLatin1(c.poubelleApres));
        auto ops = Operations();
        EXPECT_EQ(std::vector<std::int32_t>(ops.begin() + static_cast<std::ptrdiff_t>(avant), ops.end()), c.operations);
        EXPECT_EQ(Boites(), c.boitesApres);
        EXPECT_EQ(Boites(1, QStringLiteral("E")), 1);
        EXPECT_EQ(Boites(2), 1);
        EXPECT_EQ(X(), c.x);
        EXPECT_TRUE(zone().contains(QStringLiteral(" ***** Suppression de tous les produits sur gripper *****")));
        // The line with the number of deleted rows appears only when they were deleted; the
        // heading checked just above is written in each case, even when the bin is not found.
        EXPECT_EQ(zone().contains(QStringLiteral("informatiquement 3 boite(s) supprimée(s) de la base")), c.boitesApres == 0)
            << zone().toStdString();
        EXPECT_EQ(zone().contains(QStringLiteral(" hors des numéros 00 à 10: dépose sans décalage à X=2500")),
                  std::string(c.nom) == "bin 12");
        ts.op.zone.clear();
    }
}

// The table is renamed so that the deletion itself fails. The call sends nothing to the gripper,
// so the P98 result can come only from the database, and no line may announce deleted boxes.
TEST_F(ManipulationBoitesTest, AFailingStatementIsNeverOk)
{
    BoiteGripper();
    Exec(QStringLiteral("ALTER TABLE ULX_ListeProduits RENAME TO Ailleurs"));
    QString poubelle;
    const QString resultat = boites.VideGripperDansPoubelle(false, poubelle);
    EXPECT_TRUE(resultat.startsWith(QStringLiteral("Err:P98-erreur base de données ("))) << resultat.toStdString();
    EXPECT_TRUE(boites.DerniereErreur.failed());
    EXPECT_FALSE(zone().contains(QStringLiteral("boite(s) supprimée(s)")));
}

// The gripper's rows cannot be read when the EMPTY is to go: nothing is sent, and the emptying
// gives the base's error of its family, the statement kept for the caller, never a device fault.
TEST_F(ManipulationBoitesTest, GripperRowsThatCannotBeReadBeforeTheEmptyAreADatabaseError)
{
    Meuble(QStringLiteral("A"), QStringLiteral("A"), 1);
    Position(QStringLiteral("A-EJEC-01"), 1200, 800);
    Position(QStringLiteral("A-POUB-01"), 1500, 1000, 400);
    for (const bool poubelle : {false, true}) {
        // Both ways of emptying are checked in the same way; they differ in the family of the
        // error, P98 for the bin and R98 for the exit.
        SCOPED_TRACE(poubelle ? "into the bin" : "onto the exit");
        BoiteGripper();
        const std::size_t avant = peer->Requests().size();
        Exec(QStringLiteral("ALTER TABLE ULX_ListeProduits RENAME TO Ailleurs"));
        QString numero = QStringLiteral("01");
        qint32 longueur = -1;
        const QString resultat = poubelle ? boites.VideGripperDansPoubelle(true, numero)
                                          : boites.VideGripperSurZoneEject(numero, longueur);
        // The table gets its name back before the checks, because Boites reads it to show that the
        // row is still there.
        Exec(QStringLiteral("ALTER TABLE Ailleurs RENAME TO ULX_ListeProduits"));
        EXPECT_TRUE(resultat.startsWith(poubelle ? QStringLiteral("Err:P98-erreur base de données (")
                                                 : QStringLiteral("Err:R98-erreur base de données (")))
            << resultat.toStdString();
        EXPECT_TRUE(boites.DerniereErreur.failed());
        EXPECT_EQ(peer->Requests().size(), avant);
        EXPECT_EQ(Boites(), 1);
        // The row survives by design, so it is removed here; the second pass would otherwise count
        // 2 instead of 1.
        Exec(QStringLiteral("DELETE FROM ULX_ListeProduits"));
    }
}

// The place must be declared for this station and have a position. Unlike an exit, a missing rest
// position is not replaced by another one: number 02 of station 2 gives D41 although 01 exists.
TEST_F(ManipulationBoitesTest, TheRestPositionIsThisStationsDeclaredOne)
{
    Meuble(QStringLiteral("A"), QStringLiteral("E"), 1);
    Meuble(QStringLiteral("B"), QStringLiteral("E"), 1, 2);
    Position(QStringLiteral("A-REPO-01"), 1300, 900);
    Position(QStringLiteral("A-REPO-03"), 1300, 0); // not placed
    Position(QStringLiteral("B-REPO-02"), 1800, 900);
    struct Cas {
        const char* numero;
        bool simulation;
        const char* numeroApres;
        const char* resultat;
        qint32 x, z;
    };
    // An empty number is filled in as 01. A place that is found but cannot be reached gives D40
    // with the move's error inside; 03 is declared with a Z of 0 and counts as not placed. In the
    // failing cases the carriage stays at 1000/1000.
    const Cas cas[] = {
        {"", true, "01", "Ok", 1300, 900},
        {"01", false, "01", "Err:D40-défaut positionnement (Err:D25-défaut réponse sur lecture registre)", 1000, 1000},
        {"02", true, "02", "Err:D41-aucune position repos n'est déclarée", 1000, 1000},
        {"03", true, "03", "Err:D41-aucune position repos n'est déclarée", 1000, 1000},
        {"_1", true, "_1", "Err:D41-aucune position repos n'est déclarée", 1000, 1000},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.numero);
        Simulation(c.simulation);
        Chariot(1000, 1000);
        QString numero = QString::fromLatin1(c.numero);
        EXPECT_EQ(boites.DeplGripperPositionRepos(numero), QString::fromUtf8(c.resultat));
        EXPECT_EQ(numero, QString::fromLatin1(c.numeroApres));
        EXPECT_EQ(X(), c.x);
        EXPECT_EQ(Z(), c.z);
        // The line and the sound come first, whatever follows.
        EXPECT_TRUE(zone().contains(QStringLiteral(" ********* deplace le gripper vers la position de REPOS ") +
                                    numero + QStringLiteral(" ***********")));
        EXPECT_TRUE(zone().contains(QStringLiteral("GripperVersPositionRepos.wav"))) << zone().toStdString();
        ts.op.zone.clear();
    }
    // Going to rest is a matter for the carriage alone: no case may have sent anything to the
    // gripper.
    EXPECT_TRUE(Operations().empty());
}

// The index alone decides, without regard to the station or the zone. An index without a row is
// not an error, and the operator sees a line only if a row was deleted and a reason was given.
TEST_F(ManipulationBoitesTest, ABoxRowIsDeletedByItsIndexWithItsReasonShown)
{
    BoiteGripper(1, QStringLiteral("E"));
    BoiteGripper(2, QStringLiteral("T"));
    QVariant premier;
    // The keys are not known beforehand, so the smallest is read back; the second row, inserted
    // right after, is taken as i + 1, and i + 7 as an index without a row.
    ASSERT_TRUE(st().BaseDAO.value(QStringLiteral("SELECT min(\"index\") FROM ULX_ListeProduits"), {}, premier).ok());
    const qint32 i = premier.toInt();
    ts.op.zone.clear();
    struct Cas {
        qint32 index;
        const char* raison;
        const char* ligne; // empty: no line at all
        int restantes;
    };
    // Two rows at the start: the first case deletes one in silence, the second finds nothing and
    // leaves 1, the third deletes the last and shows its line, where %1 is filled with the index.
    const Cas cas[] = {
        {i + 1, "", "", 1}, // another station's box, no reason: no line
        {i + 7, " car absent sur l'étagere", "", 1},
        {i, " car absent sur l'étagere", " supprime 3400930000001 (i=%1)  car absent sur l'étagere", 0},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.index);
        boites.SupprimeBoite(c.index, QString::fromUtf8(c.raison));
        EXPECT_FALSE(boites.DerniereErreur.failed());
        QVariant n;
        ASSERT_TRUE(st().BaseDAO.value(QStringLiteral("SELECT count(*) FROM ULX_ListeProduits"), {}, n).ok());
        EXPECT_EQ(n.toInt(), c.restantes);
        if (*c.ligne) {
            EXPECT_TRUE(zone().contains(QString::fromUtf8(c.ligne).arg(c.index))) << zone().toStdString();
        } else {
            EXPECT_TRUE(zone().isEmpty()) << zone().toStdString();
        }
        ts.op.zone.clear();
    }
}

// Several rows go together or not at all; an index without a row is passed over, and only
// the rows deleted are named.
TEST_F(ManipulationBoitesTest, SeveralBoxRowsAreDeletedTogetherOrNotAtAll)
{
    for (int k = 0; k < 3; ++k)
        BoiteGripper(1, QStringLiteral("E"));
    QVariant premier;
    ASSERT_TRUE(st().BaseDAO.value(QStringLiteral("SELECT min(\"index\") FROM ULX_ListeProduits"), {}, premier).ok());
    const qint32 i = premier.toInt();
    ts.op.zone.clear();

    // The last one may not go: neither does any other.
    Exec(QStringLiteral("CREATE TRIGGER interdit BEFORE DELETE ON ULX_ListeProduits WHEN OLD.\"index\" = %1 "
                        "BEGIN SELECT RAISE(ABORT, 'suppression interdite'); END")
             .arg(i + 2));
    EXPECT_FALSE(boites.SupprimeBoites({i, i + 1, i + 2}, QStringLiteral(" car absent sur l'étagere")));
    EXPECT_TRUE(boites.DerniereErreur.text.contains(QStringLiteral("suppression interdite")))
        << boites.DerniereErreur.text.toStdString();
    EXPECT_EQ(Boites(1, QStringLiteral("E")), 3);
    EXPECT_TRUE(zone().isEmpty()) << zone().toStdString();
    // The failed call must also close its own transaction; left open, it would take in the
    // statements that follow.
    EXPECT_FALSE(st().BaseDAO.inTransaction());

    // The trigger is still in place but guards only i + 2, which is not in this list. The unknown
    // index comes first, to show that it does not stop the two that follow; one row of three is
    // left.
    EXPECT_TRUE(boites.SupprimeBoites({i + 7, i, i + 1}, QStringLiteral(" car absent sur l'étagere")));
    EXPECT_FALSE(boites.DerniereErreur.failed());
    EXPECT_EQ(Boites(1, QStringLiteral("E")), 1);
    for (qint32 index : {i, i + 1})
        EXPECT_TRUE(zone().contains(QStringLiteral(" supprime 3400930000001 (i=%1)  car absent sur l'étagere").arg(index)))
            << zone().toStdString();
    EXPECT_FALSE(zone().contains(QStringLiteral("(i=%1)").arg(i + 7)));
}

// The calibration runs REF, then empties the gripper into the bin, then sends CALIBRATE. Each step
// runs only if the one before succeeded, so the list of operations shows where it stopped.
TEST_F(ManipulationBoitesTest, ACalibrationStopsAtItsFirstFailedStep)
{
    Meuble(QStringLiteral("A"), QStringLiteral("E"), 1);
    struct Cas {
        const char* nom;
        bool poubelle;
        std::vector<GripperReply> ref, calibre;
        bool resultat;
        std::vector<std::int32_t> operations;
        std::vector<const char*> lignes;
    };
    // Without a bin the stop comes after REF, with the bin's own P01 text shown as the answer.
    // When CALIBRATE itself fails, the emptying has already been done and is not undone.
    const Cas cas[] = {
        {"all three",
         true,
         {},
         {},
         true,
         {Op::REF, Op::EMPTY, Op::MOVE_UNTIL, Op::CALIBRATE},
         {"rep=True  status= 0", "rep=Ok", " fin de calibration"}},
        {"REF fails", true, {GripperReply::WithStatus(-5)}, {}, false, {Op::REF}, {"rep=False  status= -5"}},
        {"no bin", false, {}, {}, false, {Op::REF}, {"rep=Err:P01-Position poubelle"}},
        {"CALIBRATE fails",
         true,
         {},
         {GripperReply::WithStatus(-7)},
         false,
         {Op::REF, Op::EMPTY, Op::MOVE_UNTIL, Op::CALIBRATE},
         {"rep=Ok", "rep=False  status= -7"}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        Exec(QStringLiteral("DELETE FROM ULX_DescGoulottes"));
        if (c.poubelle)
            Position(QStringLiteral("A-POUB-01"), 1500, 1000, 400);
        BoiteGripper();
        if (!c.ref.empty())
            peer->ScriptOnce(Op::REF, c.ref);
        if (!c.calibre.empty())
            peer->ScriptOnce(Op::CALIBRATE, c.calibre);
        const std::size_t avant = peer->Requests().size();
        EXPECT_EQ(boites.CalibrationGripper(), c.resultat);
        auto ops = Operations();
        EXPECT_EQ(std::vector<std::int32_t>(ops.begin() + static_cast<std::ptrdiff_t>(avant), ops.end()), c.operations);
        EXPECT_TRUE(zone().contains(QStringLiteral(" demande de calibration en cours ...")));
        for (const char* ligne : c.lignes)
            EXPECT_TRUE(zone().contains(QString::fromUtf8(ligne))) << ligne << "\n" << zone().toStdString();
        EXPECT_EQ(zone().contains(QStringLiteral(" fin de calibration")), c.resultat);
        // The box's row goes with the emptying, not with the success of the calibration. More than
        // one operation means that the EMPTY was sent, so no row is left even when CALIBRATE
        // fails; after a failed REF or without a bin the row stays.
        EXPECT_EQ(Boites(), c.poubelle && c.operations.size() > 1 ? 0 : 1);
        Exec(QStringLiteral("DELETE FROM ULX_ListeProduits"));
        ts.op.zone.clear();
    }
}

} // namespace manipulation_boites_test
