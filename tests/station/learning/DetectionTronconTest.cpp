#include "station/learning/DetectionTroncon.h"

#include "peers/devices/XzControllerSimulator.h"
#include "station/motion/Robot.h"
#include "tests/station/learning/BancLasers.h"
#include "tests/support/ControleurXZ.h"
#include "tests/support/ScenesLaser.h"

#include <gtest/gtest.h>

#include <QPoint>
#include <QRegularExpression>
#include <QSqlRecord>

#include <string>
#include <vector>

using peers::LaserBoardSimulator;
using peers::Reponse;
using peers::XzControllerSimulator;
using Genre = XzControllerSimulator::Genre;
using Cde = XzControllerSimulator::Commande;

namespace {

const QString kG05 = QStringLiteral("Err:G05-défaut lors de la reconnaissance des goulottes (");

// The station with its lasers on the simulated board (laser 1: offsets 168/60, window 195 ..
// 225) and its carriage on the simulated XZ controller (0.5 mm per step, travel 0 .. 2000 mm,
// at 100/100 mm), speeds that fit the board's fields: 40 steps per 100 ms when learning, 300
// reduced, 500 normal.
struct BancDetection {
    BancLasers b;
    XzControllerSimulator xz;
    Robot robot{b.s};
    DetectionTroncon detection{b.s, robot, b.lasers};

    explicit BancDetection(Genre genre) : xz(genre)
    {
        EXPECT_EQ(RelieControleurXZ(b.s, b.t.clock, xz, genre), "Ok");
        ParamDeplXZ& p = b.s.Params().ParamXZ;
        p.XvitesseMin_frw = p.ZvitesseMin_frw = 10;
        p.XvitesseMAX = p.ZvitesseMAX = 500;
        p.XvitesseApprenti = p.ZvitesseApprenti = 40;
        p.XdistanceArret = p.ZdistanceArret = 100;
        // The board's edges are read while the carriage runs, one per position read: each read
        // takes a little time, as on the line, and the virtual clock goes on meanwhile.
        if (genre == Genre::Carte)
            xz.fixeDefaut(Cde::Position, {"", Reponse::Tardive, 15});
        b.t.op.zone.clear();
    }

    QString scan(qint32 x1, qint32 x2, qint32 z1, qint32 z2, qint32 laser = 1)
    {
        // A scan that never ends fails the test instead of hanging it.
        b.quand([this] { return xz.commandesRecues().size() > 20000; }, [this] { b.s.ArretDemande = true; });
        return detection.DetectionObjetsTroncon(laser, x1, x2, z1, z2);
    }

    // The targets of the moves the controller received, in mm.
    std::vector<QPoint> cibles() const
    {
        std::vector<QPoint> l;
        for (const QString& c : xz.commandesRecues()) {
            if (!c.startsWith(QLatin1Char('D')) || c.size() < 3 || c.at(2) != QLatin1Char('*'))
                continue;
            const QString champs = c.mid(3);
            const qsizetype n = champs.size() / 2;
            l.emplace_back(champs.left(n).toInt() / 2, champs.mid(n).toInt() / 2);
        }
        return l;
    }

    // The speed profiles set, in order, on either controller: "R" (reduced), "A" (learning),
    // "N" (normal), each with the moves ("D") between them.
    QString profilsEtDeplacements() const
    {
        static const QRegularExpression vitesse(QStringLiteral("^(?:R.XV\\d{3}|S.?W05034)(\\w+?)T?$"));
        QString s;
        for (const QString& c : xz.commandesRecues()) {
            if (c.startsWith(QLatin1Char('D'))) {
                s += QLatin1Char('D');
                continue;
            }
            const auto m = vitesse.match(c);
            if (!m.hasMatch())
                continue;
            const QString v = m.captured(1);
            const int n = c.startsWith(QLatin1Char('R')) ? v.toInt() : v.toInt(nullptr, 16);
            s += n == 300 ? QLatin1Char('R') : n == 40 ? QLatin1Char('A') : n == 500 ? QLatin1Char('N') : QLatin1Char('?');
        }
        return s;
    }

    // The plateau as laser 1 sees it, its signal watched by the controller during the moves.
    void scene(const scenes::Plateau& p)
    {
        b.carte.fixeFonction(1, scenes::VueDuChariot(xz, b.s.Params().ParamXZ, b.s.Params().TabLasers[1], p.vue()));
        xz.fixeSignalDetection([this] { return b.carte.detection(); });
    }

    std::vector<QPoint> detections() const
    {
        std::vector<QPoint> l;
        for (qint32 i = 1; i <= robot.Depl.NbPositionsDetectees; ++i) {
            const PositionDetectee& d = robot.Depl.TabPositionsDetectees[static_cast<std::size_t>(i)];
            l.emplace_back(d.X, d.Z);
        }
        return l;
    }
};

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
