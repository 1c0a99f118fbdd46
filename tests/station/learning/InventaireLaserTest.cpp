#include "station/learning/InventaireLaser.h"

#include "peers/devices/XzControllerSimulator.h"
#include "station/boxes/GoulottesAutomate.h"
#include "station/boxes/ManipulationBoites.h"
#include "station/motion/Robot.h"
#include "tests/station/learning/BancLasers.h"
#include "tests/support/ControleurXZ.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QSqlRecord>

#include <algorithm>
#include <string>
#include <vector>

namespace inventaire_laser_test {

using peers::LaserBoardSimulator;
using peers::Reponse;
using peers::XzControllerSimulator;
using Cde = LaserBoardSimulator::Commande;

namespace {

const QString kCip = QStringLiteral("3400930000017");
const QString kCip2 = QStringLiteral("3400930000024");
const QString kCip3 = QStringLiteral("3400930000031");

// Station 1 with its dispensing-machine cabinets B (face 1) and C (face 2), both 600 mm deep,
// station 2's cabinet D and a shelf cabinet E; the carriage on the simulated XZ board (travel
// 0..2000 mm) and the lasers on the simulated board; boxes 100 mm long. The slanted lasers
// measure raw millimetres, 215 mm from the tray's edge; laser 2 aims 10 mm right of and 5 mm
// below the chute for the count.
class InventaireLaserTest : public ::testing::Test {
protected:
    InventaireLaserTest()
    {
        EXPECT_EQ(RelieControleurXZ(b.s, b.t.clock, xz, XzControllerSimulator::Genre::Carte), "Ok");
        EXPECT_EQ(robot.XZ.LecturePositionsXZ(), "Ok");
        BrancheLasers(b.s, b.lasers, inventaire);
        auto& l = b.s.Params().TabLasers;
        l[2] = {136, 7, 0, 0, 0.0f, 1.0f, 0.0f, 10, -5, 215};
        l[4] = {140, 9, 0, 0, 0.0f, 1.0f, 0.0f, 0, 0, 215};
        Exec("INSERT INTO ULX_DescMeubles (NomMeuble, typeMeuble, Face, CodeChargeur, profondeur) VALUES "
             "('A', 'A', 1, 1, 600), ('B', 'A', 1, 1, 600), ('C', 'A', 2, 1, 600), ('D', 'A', 1, 2, 600), "
             "('E', 'E', 1, 1, 600), ('F', 'A', 1, 1, 600)");
        // F is a cabinet the machine's own table does not know.
        Exec("INSERT INTO [base MEUBLES] (MEUBLE, LongGoulotteMeuble) VALUES "
             "('A', 600), ('B', 600), ('C', 600), ('D', 600), ('E', 600)");
        Produit(kCip, "DOLIPRANE 500MG CPR B16");
        Produit(kCip2, "EFFERALGAN 1G");
        Produit(kCip3, "ASPIRINE 500", 0);
        b.t.op.zone.clear();
    }

    void Exec(const QString& sql, const QVariantList& params = {}) { b.exec(sql, params); }
    QVariant Valeur(const QString& sql, const QVariantList& params = {}) { return b.valeur(sql, params); }
    void Produit(const QString& cip, const QString& libelle, int present = 1)
    {
        Exec("INSERT INTO PRODUITS (CIP, LIBELLE, LargBoite, HautBoite, LongBoite, PRESENT, aCharger) "
             "VALUES (?, ?, 60, 30, 100, ?, 1)",
             {cip, libelle, present});
    }
    // A chute of the product (learned at 1000/800 mm unless appris is false); its posauto key.
    qint32 Goulotte(const QString& code, const QVariant& stock, const QString& cip = kCip, bool appris = true)
    {
        QVariant id;
        const platform::DbError e = b.s.BaseDAO.exec(
            "INSERT INTO posauto (CIP, Meuble, Rail, Colonne, ORDRE, Stock, StockMaxi, DateInventaire) "
            "VALUES (?, ?, ?, ?, 1, ?, 0, ?)",
            {cip, code.left(1), code.mid(1, 2).toInt(), code.mid(3, 2).toInt(), stock,
             platform::SqlDateTime(QDateTime::currentDateTime().addDays(-2))},
            nullptr, &id);
        EXPECT_TRUE(e.ok()) << e.text.toStdString();
        if (appris && !Valeur("SELECT count(*) FROM ULX_DescGoulottes WHERE CodeGoulotte = ?", {code}).toInt())
            Exec("INSERT INTO ULX_DescGoulottes (CodeGoulotte, PosX, PosZ, Largeur, Hauteur) VALUES (?, 1000, 800, 70, 40)",
                 {code});
        return id.toInt();
    }
    // The chute's row as "Stock|MsgInv|date": the date "-" when Null, "d" when set.
    std::string Ligne(qint32 n)
    {
        std::string r;
        EXPECT_TRUE(b.s.BaseDAO
                        .forEachRow("SELECT Stock, MsgInv, DateInventaire FROM posauto WHERE nPosAuto = ?", {n},
                                    [&r](const QSqlRecord& l) {
                                        r = l.value(0).toString().toStdString() + "|" +
                                            l.value(1).toString().toStdString() + "|" +
                                            (l.value(2).isNull() ? "-" : "d");
                                        return false;
                                    })
                        .ok());
        return r;
    }
    void Efface(qint32 n) { Exec("UPDATE posauto SET MsgInv = NULL, DateInventaire = NULL WHERE nPosAuto = ?", {n}); }
    std::vector<std::string> Journal()
    {
        std::vector<std::string> lignes;
        EXPECT_TRUE(b.s.BaseDAO
                        .forEachRow("SELECT Cip, Goulotte, QstAvant, QstApres, SourceModif, DetailModif "
                                    "FROM MemoModifQStock ORDER BY rowid",
                                    {},
                                    [&lignes](const QSqlRecord& r) {
                                        QStringList champs;
                                        for (int i = 0; i < r.count(); ++i)
                                            champs << r.value(i).toString();
                                        lignes.push_back(champs.join(QLatin1Char('|')).toStdString());
                                        return true;
                                    })
                        .ok());
        return lignes;
    }
    QString Compte(const QString& goulotte, const QString& cip = kCip, bool eteindre = false)
    {
        return inventaire.InventaireGoulotteLaser(cip, goulotte, eteindre);
    }
    // The chutes the physical inventory counted, in turn, from their lines.
    QStringList Comptees() const
    {
        QStringList codes;
        static const QRegularExpression ligne(QStringLiteral(" inventaire: (\\S+) "));
        for (const QString& l : b.lignes()) {
            const auto m = ligne.match(l);
            if (m.hasMatch())
                codes << m.captured(1);
        }
        return codes;
    }
    void Inventaire(const QString& reponse)
    {
        b.t.op.inputAnswers.enqueue(reponse);
        inventaire.Bt_InventairePhysiqueAutomate_Click();
    }

    BancLasers b;
    XzControllerSimulator xz{XzControllerSimulator::Genre::Carte};
    Robot robot{b.s};
    InventaireLaser inventaire{b.s, robot, b.lasers};
};

} // namespace

// ------------------------------------------------------------------ the count

// From the distance to the nearest box: the boxes that fill the chute from its far end,
// halves to the even count, never more than the chute's depth, none when the laser sees past
// the tray's edge or nothing; the count stored, journalled, and its detailed line.
TEST_F(InventaireLaserTest, DepthGivesTheCount)
{
    struct Cas {
        QList<int> bruts;
        const char* resultat;
        const char* detail; // the detailed trace's part of the line
    };
    const Cas cas[] = {
        {{515}, "3", " (LongMesurée= 515mm) (   3 boites) "},
        {{565}, "2", " (LongMesurée= 565mm) ( 2.5 boites) "},
        {{465}, "4", " (LongMesurée= 465mm) ( 3.5 boites) "},
        {{200}, "6", " (LongMesurée= 200mm) (   6 boites) "}, // 615 mm, bounded by the depth
        {{815}, "0", " (LongMesurée= 815mm)               "}, // 14 blanks for the boxes
        {{1200}, "0", " (LongMesurée=1200mm)               "},
        {{509, 516}, "3", " (LongMesurée= 515mm) (   3 boites) "}, // seven samples averaged
        {{1}, "0", ""},    // the laser saw nothing valid
        {{9500}, "0", ""}, // nor here
    };
    const qint32 n = Goulotte("B0312", 1);
    b.s.Options().SetValue("Chk_Trace_Detaillee", true);
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.bruts.front());
        Exec("UPDATE posauto SET Stock = 1, MsgInv = NULL, DateInventaire = NULL");
        Exec("DELETE FROM MemoModifQStock");
        b.t.op.zone.clear();
        b.carte.fixeSequence(2, c.bruts);
        const std::string r = c.resultat;

        EXPECT_EQ(Compte("B0312"), c.resultat);
        EXPECT_EQ(Ligne(n), r + "|Ok Ulmix|d");
        EXPECT_EQ(Journal(), std::vector<std::string>{kCip.toStdString() + "|B0312|1|" + r + "|ULX-inv|=" + r});
        EXPECT_EQ(b.lignes(), QStringList{"I <t> inventaire: B0312 3400930000017 DOLIPRANE ... " +
                                          QString::fromUtf8(c.detail) + c.resultat + " boite(s)  correction 1 -> " +
                                          c.resultat + "  (mémorisée)"});
    }
}

// The slanted laser of the chute's face, alone on, seven samples, at the chute's position less
// that laser's offsets plus its count offsets; it stays on unless the caller asks otherwise.
TEST_F(InventaireLaserTest, LaserOfTheFace)
{
    struct Cas {
        const char* goulotte;
        bool eteindre;
        qint32 laser;
        QStringList allumage;
        const char* mesure;
        qint32 x, z;
    };
    const Cas cas[] = {
        {"B0101", false, 2, {"X$1100", "X$1210", "X$1300", "X$1400"}, "M$12", 874, 788},
        {"C0101", false, 4, {"X$1100", "X$1200", "X$1300", "X$1410"}, "M$14", 860, 791},
        {"B0102", true, 2, {"X$1100", "X$1210", "X$1300", "X$1400"}, "M$12", 874, 788},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.goulotte);
        Goulotte(c.goulotte, 0);
        b.carte.fixeValeur(c.laser, 515);
        const qsizetype avant = b.commandes().size();
        EXPECT_EQ(Compte(c.goulotte, kCip, c.eteindre), "3");
        QStringList attendues = c.allumage + QStringList(7, QString::fromLatin1(c.mesure));
        if (c.eteindre)
            attendues << QStringLiteral("X$1") + QString::number(c.laser) + QStringLiteral("00");
        EXPECT_EQ(b.commandes().mid(avant), attendues);
        EXPECT_EQ(b.carte.allume(c.laser), !c.eteindre);
        EXPECT_EQ(xz.positionX(), 2 * c.x);
        EXPECT_EQ(xz.positionZ(), 2 * c.z);
    }
}

// The defects in the order they are tested, each mended in turn until the chute is counted:
// every failure is kept in MsgInv (its first 15 characters) with the date, the stock stays.
TEST_F(InventaireLaserTest, ResultsInTheirOrder)
{
    const qint32 n = Goulotte("B0312", 5);
    Exec("UPDATE PRODUITS SET PRESENT = 0, LongBoite = 0 WHERE CIP = ?", {kCip});
    Exec("UPDATE ULX_DescGoulottes SET PosX = 0");
    Exec("UPDATE ULX_DescMeubles SET profondeur = NULL, Face = 0 WHERE NomMeuble = 'B'");
    b.carte.fixeValeur(2, 515);
    b.carte.fixeDefaut(Cde::Allumage, {"", Reponse::CheckSumFaux});
    b.carte.fixeDefaut(Cde::Mesure, {"12a4"});
    Efface(n);

    struct Etape {
        const char* resultat;
        std::function<void()> repare;
    };
    const Etape etapes[] = {
        {"Err:I08-goulotte inconnu", [&] { Exec("UPDATE PRODUITS SET PRESENT = 1"); }},
        {"Err:I01-pos XZ inconnu", [&] { Exec("UPDATE ULX_DescGoulottes SET PosX = 2500"); }},
        {"Err:I06-Long Boite inconnu", [&] { Exec("UPDATE PRODUITS SET LongBoite = 100"); }},
        {"Err:I02-Long Goulotte inconnu", [&] { Exec("UPDATE ULX_DescMeubles SET profondeur = 600"); }},
        {"Err:I07-Face Inconnu inconnu", [&] { Exec("UPDATE ULX_DescMeubles SET Face = 1"); }},
        {"Err:I03-defaut reponse carte control Lasers: Err:L13-Time Out carte Lasers",
         [&] {
             b.carte.effaceDefauts();
             b.carte.fixeDefaut(Cde::Mesure, {"12a4"});
         }},
        // X = 2500 - 136 + 10 lies beyond the travel's 2000 mm.
        {"Err:I05-Hors Zone deplacement",
         [&] {
             Exec("UPDATE ULX_DescGoulottes SET PosX = 1000");
             xz.repondErr2(1000);
         }},
        {"Err:I04-Err:D99-Err2", [&] { xz.repondErr2(0); }},
        {"Err:I03-Rep controlLasers: (Err:L02-12a4)", [&] { b.carte.effaceDefauts(); }},
    };
    bool premiere = true;
    for (const Etape& e : etapes) {
        SCOPED_TRACE(e.resultat);
        const QString r = Compte("B0312");
        EXPECT_TRUE(r.startsWith(e.resultat)) << r.toStdString();
        if (premiere) {
            // No chute: nothing is written, nothing sent, the carriage stays.
            EXPECT_EQ(Ligne(n), "5||-");
            EXPECT_TRUE(b.commandes().isEmpty());
            // Without the chute's row there is no name either.
            EXPECT_EQ(b.lignes(), QStringList{"I <t> inventaire: B0312 3400930000017           ... " + r});
        } else {
            EXPECT_EQ(Ligne(n), "5|" + r.left(15).toStdString() + "|d");
            EXPECT_TRUE(b.lignes().last().endsWith(r + "  (mémorisée)")) << b.lignes().last().toStdString();
        }
        premiere = false;
        Efface(n);
        b.t.op.zone.clear();
        e.repare();
    }
    EXPECT_EQ(Compte("B0312"), "3");
    EXPECT_EQ(Ligne(n), "3|Ok Ulmix|d");
    EXPECT_EQ(Journal().size(), 1u);
}

// Every way of not being this station's machine chute of the product: I08, nothing written,
// nothing sent.
TEST_F(InventaireLaserTest, UnknownChuteWritesNothing)
{
    struct Cas {
        const char* nom;
        const char* goulotte;
        QString cip;
    };
    Goulotte("B0101", 2, kCip3);         // a product no longer present
    Goulotte("D0101", 2);                // station 2's cabinet
    Goulotte("E0101", 2);                // a shelf cabinet
    Goulotte("B0102", 2, kCip, false);   // never learned
    Goulotte("B0103", 2, kCip2);         // another product's chute
    Goulotte("F0101", 2);                // a cabinet the machine does not know
    const Cas cas[] = {
        {"not present", "B0101", kCip3},      {"another station", "D0101", kCip}, {"shelves", "E0101", kCip},
        {"not learned", "B0102", kCip},       {"another product", "B0103", kCip}, {"machine cabinet", "F0101", kCip},
        {"no such chute", "B0199", kCip},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        EXPECT_EQ(Compte(c.goulotte, c.cip), "Err:I08-goulotte inconnu");
    }
    EXPECT_EQ(Valeur("SELECT count(*) FROM posauto WHERE MsgInv IS NOT NULL OR Stock <> 2").toInt(), 0);
    EXPECT_TRUE(b.commandes().isEmpty());
    EXPECT_TRUE(Journal().empty());
}

// Only a changed stock is journalled (a Null stock counts as 0), with the correction shown.
TEST_F(InventaireLaserTest, JournalOnlyForAChange)
{
    struct Cas {
        QVariant stock;
        std::vector<std::string> journal;
        const char* fin;
    };
    const Cas cas[] = {
        {3, {}, "3 boite(s)  (mémorisée)"},
        {QVariant(), {"3400930000017|B0312|0|3|ULX-inv|=3"}, "3 boite(s)  correction 0 -> 3  (mémorisée)"},
        {7, {"3400930000017|B0312|7|3|ULX-inv|=3"}, "3 boite(s)  correction 7 -> 3  (mémorisée)"},
    };
    const qint32 n = Goulotte("B0312", 3);
    b.carte.fixeValeur(2, 515);
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.fin);
        Exec("UPDATE posauto SET Stock = ?, MsgInv = NULL, DateInventaire = NULL", {c.stock});
        Exec("DELETE FROM MemoModifQStock");
        b.t.op.zone.clear();
        EXPECT_EQ(Compte("B0312"), "3");
        EXPECT_EQ(Ligne(n), "3|Ok Ulmix|d");
        EXPECT_EQ(Journal(), c.journal);
        EXPECT_TRUE(b.lignes().last().endsWith(c.fin)) << b.lignes().last().toStdString();
    }
}

// The count and its journal row go together: a write the base refuses leaves the row as it
// was, and the answer is that failure, never a count a caller could take for the stock.
TEST_F(InventaireLaserTest, RefusedWriteIsUndoneAndReported)
{
    struct Cas {
        const char* table;
        const char* evenement;
    };
    const Cas cas[] = {{"MemoModifQStock", "INSERT"}, {"posauto", "UPDATE"}};
    const qint32 n = Goulotte("B0312", 1);
    Efface(n);
    b.carte.fixeValeur(2, 515);
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.table);
        Exec(QStringLiteral("CREATE TRIGGER refus BEFORE %1 ON %2 BEGIN SELECT RAISE(ABORT, 'écriture refusée'); END")
                 .arg(QLatin1String(c.evenement), QLatin1String(c.table)));
        b.t.op.zone.clear();
        const QString r = Compte("B0312");
        EXPECT_TRUE(r.startsWith("Err:I98-") && r.contains("écriture refusée")) << r.toStdString();
        EXPECT_EQ(Ligne(n), "1||-");
        EXPECT_TRUE(Journal().empty());
        EXPECT_FALSE(b.t.op.zone.contains("(mémorisée)"));
        EXPECT_TRUE(b.t.op.zone.contains(r));
        EXPECT_FALSE(b.s.BaseDAO.inTransaction());
        Exec("DROP TRIGGER refus");
    }
}

// A row that went away while the chute was counted is not written again.
TEST_F(InventaireLaserTest, VanishedRowIsNotWritten)
{
    const qint32 n = Goulotte("B0312", 1);
    b.carte.fixeValeur(2, 515);
    b.quand([this] { return b.carte.nbMesures() >= 1; },
            [this, n] { Exec("DELETE FROM posauto WHERE nPosAuto = ?", {n}); });
    EXPECT_EQ(Compte("B0312"), "3");
    EXPECT_EQ(Valeur("SELECT count(*) FROM posauto").toInt(), 0);
    EXPECT_TRUE(Journal().empty());
    EXPECT_FALSE(b.t.op.zone.contains("(mémorisée)"));
}

// Through the station's hook, box handling's chute choice works on the count the lasers give:
// room for two more, a chute too full for them, and a count the base would not keep.
TEST_F(InventaireLaserTest, BoxHandlingChoosesOnTheCount)
{
    struct Cas {
        int brut;
        bool journalRefuse;
        bool trouve;
        const char* ligne; // the chute's row afterwards
        bool pleine, defautInventaire;
    };
    const Cas cas[] = {
        {515, false, true, "3|Ok Ulmix|d", false, false},   // 3 counted, capacity 5: two fit
        {365, false, false, "4|Ok Ulmix|d", true, false},   // 4.5 counts 4: two do not fit
        {515, true, false, "4|Ulmix ErrXZ|d", false, true}, // no count kept: an inventory fault
    };
    ManipulationBoites boites(robot);
    GoulottesAutomate goulottes(robot, boites);
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.brut);
        Exec("DELETE FROM posauto");
        const qint32 n = Goulotte("B0312", 4); // counted two days ago: counted again
        if (c.journalRefuse)
            Exec("CREATE TRIGGER refus BEFORE INSERT ON MemoModifQStock BEGIN SELECT RAISE(ABORT, 'non'); END");
        b.carte.fixeValeur(2, c.brut);
        std::vector<BoiteARanger> groupe{{kCip, 101, 100, 60, 30, 0, 0, -1}, {kCip, 102, 100, 60, 30, 0, 0, -1}};
        GoulottesAutomate::GoulotteChoisie choisie;
        bool avecGoulottes = false, placePourMoins = false;
        GoulottesAutomate::Avertissements avt;
        QString arret;
        EXPECT_EQ(goulottes.RechGoulotteAutomate(2, groupe, 1, choisie, avecGoulottes, placePourMoins, avt, arret),
                  c.trouve);
        EXPECT_TRUE(arret.isEmpty()) << arret.toStdString();
        EXPECT_EQ(choisie.Lieu, c.trouve ? "B0312" : "");
        EXPECT_EQ(avt.Pleine, c.pleine);
        EXPECT_EQ(avt.DefautInventaire, c.defautInventaire);
        EXPECT_EQ(Ligne(n), c.ligne);
        if (c.journalRefuse)
            Exec("DROP TRIGGER refus");
    }
}

// ------------------------------------------------------------------ the physical inventory

// The operator's answer picks the chutes of present products, all stations', in chute-code
// order whatever the order of their rows; each is counted, then every laser goes off.
TEST_F(InventaireLaserTest, PhysicalInventoryTakesTheChosenChutesInCodeOrder)
{
    Goulotte("A0102", 1);
    Goulotte("A0101", 1);
    Goulotte("A0201", 1);
    Goulotte("A0103", 1, kCip2);
    Goulotte("A0104", 1, kCip3); // not present
    Goulotte("D0101", 1);        // station 2's: I08
    Goulotte("B0101", 1);
    b.carte.fixeValeur(2, 515);
    struct Cas {
        const char* reponse;
        QStringList comptees;
    };
    const Cas cas[] = {
        {"a01", {"A0101", "A0102", "A0103"}},
        {"*", {"A0101", "A0102", "A0103", "A0201", "B0101", "D0101"}},
        {"3400930000017", {"A0101", "A0102", "A0201", "B0101", "D0101"}},
        {"A0201", {"A0201"}},
        {"B", {"B0101"}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.reponse);
        b.t.op.zone.clear();
        b.s.ArretDemande = true; // an old cancel: the inventory clears it as it starts
        Inventaire(QString::fromLatin1(c.reponse));
        EXPECT_EQ(Comptees(), c.comptees);
        EXPECT_EQ(b.lignes().last(), "  FIN INVENTAIRE");
        EXPECT_EQ(b.commandes().last(), "X$1000");
        EXPECT_FALSE(b.carte.allume(2));
    }
    const auto& invite = b.t.op.prompts.last();
    EXPECT_EQ(invite.kind, ScriptedOperator::Prompt::Input);
    EXPECT_EQ(invite.text,
              "Meuble, Rail, Goulotte ou CIP (ou *tous) à inventorier (AUTOMATE)\r(M, MRR, MRRCC, *)");
    EXPECT_TRUE(invite.title.isEmpty() && invite.defaultText.isEmpty());
    EXPECT_EQ(Valeur("SELECT count(*) FROM posauto WHERE MsgInv = 'Ok Ulmix'").toInt(), 5);

    // No answer: nothing done.
    const qsizetype avant = b.commandes().size();
    b.t.op.zone.clear();
    Inventaire(QString());
    EXPECT_EQ(b.commandes().size(), avant);
    EXPECT_TRUE(b.t.op.zone.isEmpty());
}

// The inventory does not start while the emergency stop waits for its acknowledgement (and
// leaves it set), while the cycle runs or while a gripper function runs.
TEST_F(InventaireLaserTest, PhysicalInventoryRefusesToStart)
{
    struct Cas {
        bool urgence, cycle, gripper;
        const char* ligne;
    };
    const Cas cas[] = {
        {true, false, false, "  <t> inventaire physique de l'automate impossible: arrêt d'urgence à acquitter"},
        {false, true, false, "  <t> inventaire physique de l'automate impossible: le cycle automatique est en cours"},
        {false, false, true, "  <t> fonction impossible à démarrer car une fonction Gripper est en cours"},
    };
    Goulotte("A0101", 1);
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.ligne);
        b.t.op.zone.clear();
        b.s.ArretUrgenceDemande = c.urgence;
        std::optional<FonctionsEnCours::Garde> cycle;
        if (c.cycle)
            cycle.emplace(b.s.Fonctions(), FonctionLongue::CycleAutomatique);
        b.s.FonctionGripperEnCours = c.gripper;
        inventaire.Bt_InventairePhysiqueAutomate_Click();
        EXPECT_EQ(b.lignes(), QStringList{c.ligne});
        EXPECT_EQ(b.s.ArretUrgenceDemande, c.urgence);
    }
    EXPECT_TRUE(b.t.op.prompts.isEmpty());
    EXPECT_TRUE(b.commandes().isEmpty());
}

// A cancel while a chute is counted lets that chute finish and ends the walk before the next;
// a second click meanwhile is refused, the button being disabled until the end.
TEST_F(InventaireLaserTest, PhysicalInventoryCancelledBetweenChutes)
{
    const qint32 premiere = Goulotte("A0101", 1);
    const qint32 seconde = Goulotte("A0102", 1);
    b.carte.fixeValeur(2, 515);
    bool boutonActif = true;
    b.quand([this] { return b.t.op.zone.contains("(mémorisée)"); },
            [this, &boutonActif] {
                boutonActif = b.s.Options().Enabled("Bt_InventairePhysiqueAutomate");
                inventaire.Bt_InventairePhysiqueAutomate_Click();
                b.s.ArretDemande = true;
            });
    Inventaire("A");
    EXPECT_FALSE(boutonActif);
    EXPECT_TRUE(b.s.Options().Enabled("Bt_InventairePhysiqueAutomate"));
    EXPECT_EQ(Comptees(), QStringList{"A0101"});
    EXPECT_EQ(Ligne(premiere), "3|Ok Ulmix|d");
    EXPECT_EQ(Ligne(seconde), "1||d"); // as the fixture wrote it: not counted
    const QStringList l = b.lignes();
    ASSERT_GE(l.size(), 3);
    EXPECT_EQ(l[l.size() - 3], "  <t> inventaire physique de l'automate impossible: une fonction laser est déjà en cours");
    EXPECT_EQ(l[l.size() - 2], "  annulation inventaire demandée");
    EXPECT_EQ(l.last(), "  FIN INVENTAIRE");
    EXPECT_EQ(b.commandes().last(), "X$1000");
    EXPECT_EQ(b.t.op.prompts.size(), 1);
}

// A cancel that lands while a chute is counted: the board's answer in flight is awaited, so a
// measurement begun is finished and the chute counted; a count the cancel stopped before its
// measurement (the carriage's move abandoned) leaves the chute's row as it was, so that the
// chute stays due. The walk ends before the next chute in both cases.
TEST_F(InventaireLaserTest, PhysicalInventoryCancelledDuringAChute)
{
    struct Cas {
        const char* nom;
        Cde commande; // the kind whose answer is late, the cancel landing while it is awaited
        int avant;    // answers of that kind given at once before it
        const char* premiere;
        bool dateNouvelle;
    };
    const Cas cas[] = {
        {"during the measurement", Cde::Mesure, 2, "3|Ok Ulmix|d", true},
        {"while the lasers are switched", Cde::Allumage, 1, "1||d", false},
    };
    const qint32 premiere = Goulotte("A0101", 1);
    const qint32 seconde = Goulotte("A0102", 1);
    const QString dateFixture = Valeur("SELECT DateInventaire FROM posauto WHERE nPosAuto = ?", {premiere}).toString();
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        Exec("UPDATE posauto SET Stock = 1, MsgInv = NULL, DateInventaire = ?", {dateFixture});
        b.t.op.zone.clear();
        b.carte.effaceDefauts();
        b.carte.fixeValeur(2, 515);
        b.carte.fixeDefaut(c.commande, {"", Reponse::Tardive, 300}, 1, c.avant);
        const QString prefixe = c.commande == Cde::Mesure ? QStringLiteral("M$") : QStringLiteral("X$");
        const qsizetype dejaRecues = b.commandes().size();
        // Well inside the late answer's wait, not as the command goes out.
        QElapsedTimer depuis;
        b.quand(
            [&] {
                if (depuis.isValid())
                    return depuis.elapsed() >= 100;
                const QStringList recues = b.commandes().mid(dejaRecues);
                if (std::count_if(recues.begin(), recues.end(),
                                  [&](const QString& r) { return r.startsWith(prefixe); }) == c.avant + 1)
                    depuis.start();
                return false;
            },
            [this] { b.s.ArretDemande = true; });
        Inventaire("A");
        EXPECT_EQ(Comptees(), QStringList{"A0101"});
        EXPECT_EQ(Ligne(premiere), c.premiere) << b.t.op.zone.toStdString();
        const QString date = Valeur("SELECT DateInventaire FROM posauto WHERE nPosAuto = ?", {premiere}).toString();
        EXPECT_EQ(date != dateFixture, c.dateNouvelle);
        EXPECT_EQ(Ligne(seconde), "1||d");
        EXPECT_EQ(Valeur("SELECT DateInventaire FROM posauto WHERE nPosAuto = ?", {seconde}).toString(), dateFixture);
        EXPECT_TRUE(b.lignes().contains("  annulation inventaire demandée")) << b.t.op.zone.toStdString();
        EXPECT_EQ(b.commandes().last(), "X$1000");
    }
}

} // namespace inventaire_laser_test
