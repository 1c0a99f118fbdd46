#include "station/learning/DetectionTroncon.h"

#include "tests/station/learning/BancDetection.h"

#include <gtest/gtest.h>

#include <QPoint>
#include <QRegularExpression>
#include <QSqlRecord>

#include <string>
#include <vector>

namespace detection_troncon_test {

using peers::LaserBoardSimulator;
using peers::Reponse;
using peers::XzControllerSimulator;
using Genre = XzControllerSimulator::Genre;
using Cde = XzControllerSimulator::Commande;

namespace {

const QString kG05 = QStringLiteral("Err:G05-défaut lors de la reconnaissance des goulottes (");

} // namespace

// ------------------------------------------------------------------ the measuring moves

// The shorter travel cut into steps of at most 6 mm (the step sizes in single precision, each
// target rounded), a segment along one axis in one move, in either direction; the carriage
// first goes to the start.
TEST(DetectionTroncon, SegmentSteps)
{
    const struct {
        qint32 x1, x2, z1, z2;
        std::vector<QPoint> mesures;
    } cas[] = {
        {1000, 1100, 1200, 1213, {{1033, 1204}, {1067, 1209}, {1100, 1213}}},
        {1100, 1000, 1213, 1200, {{1067, 1209}, {1033, 1204}, {1000, 1200}}},
        {1000, 1006, 1000, 1010, {{1006, 1010}}},              // m = 6: one step
        {1000, 1007, 1000, 1010, {{1004, 1005}, {1007, 1010}}}, // m = 7: two
        {500, 1500, 800, 800, {{1500, 800}}},                  // along X
        {700, 700, 300, 1300, {{700, 1300}}},                  // along Z
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(std::to_string(c.x1) + "/" + std::to_string(c.z1) + " -> " + std::to_string(c.x2) + "/" +
                     std::to_string(c.z2));
        BancDetection t(Genre::Automate);
        EXPECT_EQ(t.scan(c.x1, c.x2, c.z1, c.z2), "Ok");
        std::vector<QPoint> attendus{{c.x1, c.z1}};
        attendus.insert(attendus.end(), c.mesures.begin(), c.mesures.end());
        EXPECT_EQ(t.cibles(), attendus);
        EXPECT_EQ(t.xz.positionX(), 2 * c.x2);
        EXPECT_EQ(t.xz.positionZ(), 2 * c.z2);
    }
}

// Detection mode first, then the reduced speeds to the start, the learning speeds for the
// measuring moves, the normal speeds at the end, on either controller; the lines of the scan,
// each measuring move's line closed with the running count (on the PLC the edges are read out
// on a line of the move layer's own, before it).
TEST(DetectionTroncon, ProfilesAndLines)
{
    const QStringList debut = {
        "A <t> recherche objets entre 1000/1200mm et 1100/1213mm ... ",
        "M detect goulotte laser: 1 de 195 --> 225",
        "A <t> dépl vers le point de départ...",
        "D <t> éfface toutes les anciennes positions détectées .Ok",
    };
    const QString lecture = "D <t> lecture des positions mémorisées dans automate OMRON .(0) Ok";
    for (const Genre genre : {Genre::Automate, Genre::Carte}) {
        SCOPED_TRACE(genre == Genre::Carte ? "board" : "PLC");
        BancDetection t(genre);
        EXPECT_EQ(t.scan(1000, 1100, 1200, 1213), "Ok");
        EXPECT_EQ(t.profilsEtDeplacements(), "RDADDDN");
        EXPECT_EQ(t.b.commandes(true), QStringList{"G$110195" "0225"});
        EXPECT_EQ(t.b.carte.laserEnDetection(), 1);
        QStringList attendues = debut;
        for (const char* i : {"1", "2", "3"}) {
            const QString ligne = QString("A <t> début de la reconnaissance troncon ") + i + " ... ";
            if (genre == Genre::Carte)
                attendues << ligne + " fin   0 detect(s)";
            else
                attendues << ligne << lecture << "A  fin   0 detect(s)";
        }
        EXPECT_EQ(t.b.lignes(), attendues);
    }
}

// Each step that fails: its result alone on a line, then the G05 text naming the step;
// nothing after it runs (no move at all when the detection mode fails). The operator's cancel
// ends a measuring move.
TEST(DetectionTroncon, EachFailingStep)
{
    const QString d06 = "Err:D06-T.O. carte XZ (cde 'V')";
    const struct {
        const char* etape;
        QString r;
        // The fault, set before the scan or once the controller has received this many moves.
        std::function<void(BancDetection&)> defaut;
        int apresDeplacements;
        const char* suite; // profiles and moves done (a refused speed is sent again once)
    } cas[] = {
        {"detect goulotte", "Err:L13-Time Out carte Lasers",
         [](BancDetection& t) { t.b.carte.fixeDefaut(LaserBoardSimulator::Commande::Fenetre, {"", Reponse::CheckSumFaux}); },
         0, ""},
        {"detect goulotte", "Err:L12-NOK",
         [](BancDetection& t) { t.b.carte.fixeDefaut(LaserBoardSimulator::Commande::Fenetre, {"NOK"}); }, 0, ""},
        {"vitesse reduite", d06, [](BancDetection& t) { t.xz.fixeDefaut(Cde::Parametre, {"Err:"}); }, 0, "RR"},
        {"deplacement vers origine", "Err:D99-NOK",
         [](BancDetection& t) { t.xz.fixeDefaut(Cde::Deplacement, {"NOK"}); }, 0, "RD"},
        {"vitesse apprenti", d06, [](BancDetection& t) { t.xz.fixeDefaut(Cde::Parametre, {"Err:"}); }, 1, "RDAA"},
        {"deplacement en reconnaissance", "Err:D02-Annul\r\n", [](BancDetection& t) { t.b.s.ArretDemande = true; }, 3,
         "RDADD"},
        {"vitesse normale", d06, [](BancDetection& t) { t.xz.fixeDefaut(Cde::Parametre, {"Err:"}); }, 4, "RDADDDNN"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.etape + (" " + c.r).toStdString());
        BancDetection t(Genre::Carte);
        if (c.apresDeplacements == 0)
            c.defaut(t);
        else
            t.b.quand(
                [&t, n = c.apresDeplacements] {
                    return t.xz.commandesRecues().filter(QRegularExpression("^D")).size() >= n;
                },
                [&t, &c] { c.defaut(t); });
        EXPECT_EQ(t.scan(1000, 1100, 1200, 1213), kG05 + c.etape + ")(" + c.r + ")");
        EXPECT_TRUE(t.b.lignes().join("\r\n").endsWith("\r\nA " + c.r)) << t.b.t.op.zone.toStdString();
        EXPECT_EQ(t.profilsEtDeplacements(), c.suite);
        if (QString(c.etape) == "detect goulotte") {
            EXPECT_TRUE(t.xz.commandesRecues().isEmpty());
        }
    }
}

// ------------------------------------------------------------------ a real scan

namespace {

// Where the scan from the plateau's right end meets each face of its walls: the distance from
// the start, in the order met.
std::vector<double> Faces(const scenes::Plateau& p)
{
    std::vector<double> d = p.bascules();
    std::sort(d.begin(), d.end());
    return d;
}

} // namespace

// The laser runs 7 mm above a plateau from its right end to its left end, as the chute
// recognition scans it, on the two simulators together: each wall face gives the carriage
// position where the laser met it, in the order met, on either controller, either face of the
// store, along a slanted plateau in several measuring moves; edges the controller held from
// before and the table's former entries are gone.
TEST(DetectionTroncon, ScanOfAPlateauGivesItsWalls)
{
    const struct {
        const char* nom;
        Genre genre;
        scenes::Plateau plateau;
        qint32 zGauche;
    } cas[] = {
        {"R21 face 1, PLC", Genre::Automate, scenes::PlateauRail("R21", 1500, 800), 800},
        {"R13 face 2 slanted, PLC", Genre::Automate, scenes::PlateauRail("R13", 400, 800, 2), 820},
        {"R08 one face, board", Genre::Carte, scenes::PlateauRail("R08", 1500, 600, 1, false), 600},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        BancDetection t(c.genre);
        scenes::Plateau p = c.plateau;
        p.zGauche = c.zGauche;
        t.scene(p);
        const ParamLaser& l = t.b.s.Params().TabLasers[1];
        const qint32 x1 = p.xDroit - l.OffsetX;
        const qint32 x2 = p.xGauche() - l.OffsetX;
        const qint32 z1 = p.zDroit - l.OffsetZ + 7;
        const qint32 z2 = p.zGauche - l.OffsetZ + 7;
        if (c.genre == Genre::Carte) {
            // The board's edges are read while the carriage runs: quicker learning speeds keep
            // the test short. The carriage comes from beyond the right end, so that the
            // approach meets no wall (the board's memory is emptied by one read only).
            t.b.s.Params().ParamXZ.XvitesseApprenti = 200;
            t.xz.fixePosition(2 * (x1 + 20), 2 * z1);
            ASSERT_EQ(t.robot.XZ.LecturePositionsXZ(), "Ok");
        }
        t.xz.ajouteFront(2 * 1234, 2 * 567);
        t.robot.Depl.NbPositionsDetectees = 7;

        ASSERT_EQ(t.scan(x1, x2, z1, z2), "Ok");
        const std::vector<double> faces = Faces(p);
        std::vector<qint32> attendus;
        for (const double d : faces)
            attendus.push_back(static_cast<qint32>(x1 + p.sens() * d));
        std::vector<qint32> xs;
        for (const QPoint& d : t.detections()) {
            xs.push_back(d.x());
            EXPECT_TRUE(d.y() >= std::min(z1, z2) && d.y() <= std::max(z1, z2)) << d.y();
        }
        EXPECT_EQ(xs, attendus);
        EXPECT_TRUE(t.b.lignes().last().endsWith(" fin   " + QString::number(faces.size()) + " detect(s)"))
            << t.b.lignes().last().toStdString();
    }
}

// More edges than the table holds: the first 200 are kept, the scan ends "Ok".
TEST(DetectionTroncon, TwoHundredEdgesKept)
{
    BancDetection t(Genre::Automate);
    scenes::Plateau p = scenes::PlateauRail("", 1500, 800);
    for (int k = 0; k < 125; ++k)
        p.murs.push_back({10.0 + 8 * k, true});
    t.scene(p);
    const qint32 x1 = 1500 - 168;
    EXPECT_EQ(t.scan(x1, x1 - 1035, 747, 747), "Ok");
    ASSERT_EQ(t.robot.Depl.NbPositionsDetectees, 200);
    EXPECT_EQ(t.robot.Depl.TabPositionsDetectees[1].X, x1 - 8);
    EXPECT_EQ(t.robot.Depl.TabPositionsDetectees[200].X, x1 - (12 + 8 * 99));
    EXPECT_TRUE(t.b.lignes().last().endsWith(" fin   200 detect(s)"));
    EXPECT_EQ(t.profilsEtDeplacements(), "RDADN");
}

// ------------------------------------------------------------------ the detection memo

namespace {

struct BancMemo : BancDetection {
    BancMemo() : BancDetection(Genre::Automate)
    {
        Exec("INSERT INTO ULX_MemoDetect (familleObjet, PosX, PosZ, dateheure) VALUES "
             "('XgoulA05', 1, 2, '2020-01-01 00:00:00'), ('XgoulA05', 3, 4, '2020-01-01 00:00:00'), "
             "('XgoulA06', 5, 6, '2020-01-01 00:00:00'), ('XmeubleA-1', 7, 8, '2020-01-01 00:00:00')");
    }
    void Exec(const QString& sql)
    {
        const platform::DbError e = b.s.BaseDAO.exec(sql);
        ASSERT_TRUE(e.ok()) << e.text.toStdString();
    }
    void Detections(const std::vector<QPoint>& d)
    {
        robot.Depl.NbPositionsDetectees = static_cast<qint32>(d.size());
        for (std::size_t i = 0; i < d.size(); ++i)
            robot.Depl.TabPositionsDetectees[i + 1] = {d[i].x(), d[i].y(), 0};
    }
    // Every row as "family X/Z", in the order written.
    QStringList Lignes()
    {
        QStringList l;
        EXPECT_TRUE(b.s.BaseDAO
                        .forEachRow("SELECT familleObjet, PosX, PosZ, dateheure FROM ULX_MemoDetect ORDER BY rowid", {},
                                    [&l](const QSqlRecord& r) {
                                        l << r.value(0).toString() + " " + r.value(1).toString() + "/" +
                                                 r.value(2).toString();
                                        return true;
                                    })
                        .ok());
        return l;
    }
};

} // namespace

// The family's rows replaced by the detections moved by the laser's offsets (laser 1: 168/60,
// laser 2: 136/7), dated now; no detection leaves the family empty; other families stay; the
// family is a value, whatever it holds.
TEST(DetectionTroncon, MemoReplacesTheFamily)
{
    const QStringList autres = {"XgoulA06 5/6", "XmeubleA-1 7/8"};
    const struct {
        const char* famille;
        qint32 laser;
        std::vector<QPoint> detections;
        QStringList ecrites;
        bool ancienneReste; // the former rows of XgoulA05
    } cas[] = {
        {"XgoulA05", 1, {{1200, 900}, {1250, 905}}, {"XgoulA05 1368/960", "XgoulA05 1418/965"}, false},
        {"xgoula05", 2, {{1200, 900}}, {"xgoula05 1336/907"}, false},
        {"XgoulA05", 1, {}, {}, false},
        {"Xgoul'A05", 1, {{1200, 900}}, {"Xgoul'A05 1368/960"}, true},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.famille);
        BancMemo t;
        t.Detections(c.detections);
        const QString avant = platform::SqlDateTime(QDateTime::currentDateTime());
        EXPECT_TRUE(t.detection.EcritMemoDetect(c.famille, c.laser));
        EXPECT_TRUE(t.detection.DerniereErreur.ok());
        QStringList attendues;
        if (c.ancienneReste)
            attendues << "XgoulA05 1/2" << "XgoulA05 3/4";
        attendues << autres << c.ecrites;
        EXPECT_EQ(t.Lignes(), attendues);
        QVariant n;
        ASSERT_TRUE(t.b.s.BaseDAO.value("SELECT count(*) FROM ULX_MemoDetect WHERE dateheure >= ?", {avant}, n).ok());
        EXPECT_EQ(n.toInt(), c.ecrites.size());
    }
}

// A row the engine refuses leaves the family as it was: false, the engine's error kept and
// reported.
TEST(DetectionTroncon, MemoWriteThatFailsChangesNothing)
{
    BancMemo t;
    t.Exec("CREATE TRIGGER refus BEFORE INSERT ON ULX_MemoDetect WHEN NEW.PosX = 1418 "
           "BEGIN SELECT RAISE(ABORT, 'ligne refusee'); END");
    t.Detections({{1200, 900}, {1250, 905}, {1300, 910}});
    const QStringList avant = t.Lignes();
    EXPECT_FALSE(t.detection.EcritMemoDetect("XgoulA05", 1));
    EXPECT_TRUE(t.detection.DerniereErreur.failed());
    EXPECT_TRUE(t.detection.DerniereErreur.text.contains("ligne refusee"));
    EXPECT_EQ(t.Lignes(), avant);
    EXPECT_TRUE(t.b.t.op.zone.contains("EcritMemoDetect")) << t.b.t.op.zone.toStdString();
    // The next write goes through once the engine takes it.
    t.Exec("DROP TRIGGER refus");
    EXPECT_TRUE(t.detection.EcritMemoDetect("XgoulA05", 1));
    EXPECT_TRUE(t.detection.DerniereErreur.ok());
    EXPECT_EQ(t.Lignes().filter("XgoulA05").size(), 3);
}

} // namespace detection_troncon_test
