#include "station/learning/ControlePresence.h"
#include "station/learning/InventaireLaser.h"

#include "peers/devices/XzControllerSimulator.h"
#include "station/motion/Robot.h"
#include "tests/station/learning/BancLasers.h"
#include "tests/support/ControleurXZ.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QSqlRecord>

#include <cmath>
#include <vector>

namespace controle_presence_test {

using peers::LaserBoardSimulator;
using peers::Reponse;
using peers::XzControllerSimulator;
using Cde = LaserBoardSimulator::Commande;

namespace {

const QString kCip = QStringLiteral("3400930000017");
const QString kLibelle = QStringLiteral("DOLIPRANE 500MG CPR B16");
// A lane's line in the list up to its measurements: key, CIP, label.
QString Entete(const char* cle)
{
    return QString::fromLatin1(cle).leftJustified(9) + QStringLiteral(" 3400930000017 DOLIPRANE 500MG CPR  ");
}

// Station 1's shelf cabinets A (face 1, 600 mm deep) and B (face 2, 400 mm deep) and station 2's
// cabinet C; the carriage on the simulated XZ board (travel 0..2000 mm), the lasers on the
// simulated board. Tray n of a cabinet lies at Z = 1800 - 300 n. What the horizontal lasers see
// is a scene of the boxes really there: the box whose width and height the beam meets nearest,
// else the back of its face's shelves; the raw value is the distance from the laser (lasers
// calibrated 1:1, 50 mm and 40 mm from the tray's edge).
class ControlePresenceTest : public ::testing::Test {
protected:
    // Something on the shelves as the laser sees it; brut, when set, is what the laser reads
    // there whatever the distance.
    struct Objet {
        int face = 1;
        double x = 0, largeur = 60, z = 0, hauteur = 30, y = 0;
        int brut = -1;
    };

    ControlePresenceTest()
    {
        EXPECT_EQ(RelieControleurXZ(b.s, b.t.clock, xz, XzControllerSimulator::Genre::Carte), "Ok");
        EXPECT_EQ(robot.XZ.LecturePositionsXZ(), "Ok");
        auto& l = b.s.Params().TabLasers;
        l[1] = {168, 60, 195, 225, 0.0f, 1.0f, 0.0f, 4, 10, 50};
        l[3] = {170, 62, 195, 225, 0.0f, 1.0f, 0.0f, -6, 8, 40};
        b.s.RepertoireSons = b.t.env.path("sons");
        Exec("INSERT INTO ULX_DescMeubles (NomMeuble, typeMeuble, Face, CodeChargeur, profondeur) VALUES "
             "('A', 'E', 1, 1, 600), ('B', 'E', 2, 1, 400), ('C', 'E', 1, 2, 600)");
        fond_[1] = 600;
        fond_[2] = 400;
        b.carte.fixeFonction(1, [this] { return Vue(1); });
        b.carte.fixeFonction(3, [this] { return Vue(3); });
        b.t.op.zone.clear();
    }

    void Exec(const QString& sql, const QVariantList& params = {})
    {
        const platform::DbError e = b.s.BaseDAO.exec(sql, params);
        ASSERT_TRUE(e.ok()) << e.text.toStdString() << "\n" << sql.toStdString();
    }

    static int Face(const QString& lieu) { return lieu.startsWith(QLatin1Char('B')) ? 2 : 1; }
    static int Z(const QString& lieu) { return 1800 - 300 * lieu.mid(1, 2).toInt(); }

    // A box row of the station's shelves (another station's for cabinet C), really there at
    // its place unless Retire or Deplace say otherwise; its index.
    qint32 Boite(const QString& lieu, qint32 x, qint32 y, qint32 longueur = 100)
    {
        QVariant id;
        const platform::DbError e = b.s.BaseDAO.exec(
            "INSERT INTO ULX_ListeProduits (Cip, Libelle, Largeur, Longueur, Hauteur, CodeChargeur, Zone, Lieu, PosX, "
            "PosZ, PosY, Face) VALUES (?, ?, 60, ?, 30, ?, 'E', ?, ?, ?, ?, ?)",
            {kCip, kLibelle, longueur, lieu.startsWith(QLatin1Char('C')) ? 2 : 1, lieu, x, Z(lieu), y, Face(lieu)},
            nullptr, &id);
        EXPECT_TRUE(e.ok()) << e.text.toStdString();
        QMutexLocker verrou(&mutex_);
        objets_.insert(id.toInt(), Objet{Face(lieu), double(x), 60, double(Z(lieu)), 30, double(y)});
        return id.toInt();
    }
    void Retire(qint32 index)
    {
        QMutexLocker verrou(&mutex_);
        objets_.remove(index);
    }
    void Deplace(qint32 index, double y)
    {
        QMutexLocker verrou(&mutex_);
        objets_[index].y = y;
    }
    // Something the station does not know about, as the laser sees it.
    void Ajoute(const Objet& o)
    {
        QMutexLocker verrou(&mutex_);
        objets_.insert(-1 - static_cast<int>(objets_.size()), o);
    }
    void Fond(int face, double y)
    {
        QMutexLocker verrou(&mutex_);
        fond_[face] = y;
    }
    void Vide()
    {
        Exec("DELETE FROM ULX_ListeProduits");
        QMutexLocker verrou(&mutex_);
        objets_.clear();
        fond_[1] = 600;
        fond_[2] = 400;
        positions_.clear();
    }

    // What laser (1 or 3) reads where the carriage stands now; the beam's place is noted.
    int Vue(int laser)
    {
        const ParamLaser& p = b.s.Params().TabLasers[static_cast<std::size_t>(laser)];
        const double x = xz.positionX() / 2.0 + p.OffsetX;
        const double z = xz.positionZ() / 2.0 + p.OffsetZ;
        const int face = laser == 1 ? 1 : 2;
        QMutexLocker verrou(&mutex_);
        const QString ici = QStringLiteral("%1:%2/%3").arg(laser).arg(x).arg(z);
        if (positions_.isEmpty() || positions_.last() != ici)
            positions_ << ici;
        double y = fond_[face];
        int brut = -1;
        for (const Objet& o : std::as_const(objets_)) {
            if (o.face != face || std::abs(x - o.x) > o.largeur / 2 || z < o.z || z > o.z + o.hauteur || o.y >= y)
                continue;
            y = o.y;
            brut = o.brut;
        }
        return brut >= 0 ? brut : static_cast<int>(std::lround(y)) + p.DistLaserPlateau;
    }
    // The beam's places measured, "laser:x/z", each once in a row.
    QStringList Positions()
    {
        QMutexLocker verrou(&mutex_);
        return positions_;
    }

    QString Controle(const QString& filtre, bool simulation = false, bool effaceListe = true)
    {
        return controle.ControlePresenceBoites(filtre, effaceListe, simulation);
    }
    // The list window's lines, time stamps as "<t>".
    QStringList Liste() const { return BancLasers::sansHorodatage(b.t.op.liste); }
    // The lanes the run measured, from their lines in the list.
    QStringList Lanes() const
    {
        QStringList cles;
        static const QRegularExpression lane(QStringLiteral("^([A-Z]\\d\\d-\\d+) +3400930000017 "));
        for (const QString& l : Liste()) {
            const auto m = lane.match(l);
            if (m.hasMatch())
                cles << m.captured(1);
        }
        return cles;
    }
    QList<qint32> Restantes()
    {
        QList<qint32> l;
        EXPECT_TRUE(b.s.BaseDAO
                        .forEachRow("SELECT \"index\" FROM ULX_ListeProduits ORDER BY \"index\"", {},
                                    [&l](const QSqlRecord& r) {
                                        l << r.value(0).toInt();
                                        return true;
                                    })
                        .ok());
        return l;
    }
    QStringList LignesListeContenant(const QString& texte) const
    {
        QStringList r;
        for (const QString& l : Liste())
            if (l.contains(texte))
                r << l;
        return r;
    }
    bool UnLaserAllume() const
    {
        for (int l = 1; l <= 4; ++l)
            if (b.carte.allume(l))
                return true;
        return false;
    }

    BancLasers b;
    XzControllerSimulator xz{XzControllerSimulator::Genre::Carte};
    Robot robot{b.s};
    ControlePresence controle{b.s, robot, b.lasers};
    QMutex mutex_;
    QHash<int, Objet> objets_;
    double fond_[3] = {0, 600, 400};
    QStringList positions_;
};

} // namespace

// ------------------------------------------------------------------ a run

// Two lanes of face 1 and one of face 2, all boxes there: each lane's laser alone on, the front
// box measured at its place, then beside it the back of the shelf; the list and the message
// zone as the operator reads them, every laser off at the end.
TEST_F(ControlePresenceTest, RunOverEveryLane)
{
    Boite("A01", 300, 0);
    Boite("A01", 300, 100);
    Boite("A01", 500, 20);
    Boite("B02", 700, 0);
    Deplace(3, 25); // 5 mm further back than recorded
    b.t.op.liste = QStringLiteral("ancienne liste\r\n");

    EXPECT_EQ(Controle("*"), "Ok");
    EXPECT_EQ(Liste(), (QStringList{
                           "<t> Controle Présence boites sur étagères  filtre=*   ",
                           Entete("A01-300") + "    0  % (0mm) ",
                           Entete("A01-500") + "    5  % (5mm) ",
                           Entete("B02-700") + "    0  % (0mm) ",
                           "",
                       }));
    EXPECT_EQ(b.lignes(), (QStringList{
                              "I <t> Controle Présence boites sur étagères  filtre=*  ",
                              "I A01  A01 B02 ",
                              "I <t> fin controle présence boites sur étagères  *",
                          }));
    EXPECT_EQ(b.t.op.listeAffichee, 2);

    // The front beam at the box's place moved by the laser's check offsets, the back one
    // half the box's width and 10 mm further.
    EXPECT_EQ(Positions(), (QStringList{"1:304/1510", "1:344/1510", "1:504/1510", "1:544/1510", "3:694/1208",
                                        "3:734/1208"}));
    const QStringList allume1{"X$1110", "X$1200", "X$1300", "X$1400"};
    const QStringList allume3{"X$1100", "X$1200", "X$1310", "X$1400"};
    EXPECT_EQ(b.commandes(true), allume1 + allume1 + allume3 + QStringList{"X$1000"});
    EXPECT_EQ(b.carte.nbMesures(), 6 * 7);
    EXPECT_FALSE(UnLaserAllume());
    EXPECT_EQ(Restantes().size(), 4);
}

// The filter: a cabinet letter, a tray or "*", only this station's shelf boxes; any other
// length does nothing at all; the filter's characters are only themselves.
TEST_F(ControlePresenceTest, FilterPicksThePlaces)
{
    Boite("A01", 300, 0);
    Boite("A01", 500, 0);
    Boite("A03", 300, 0);
    Boite("B02", 700, 0);
    Boite("C01", 300, 0); // station 2's
    Exec("INSERT INTO ULX_ListeProduits (Cip, CodeChargeur, Zone, Lieu, PosX, PosY, Longueur, Face) "
         "VALUES (?, 1, 'T', 'A0101', 300, 0, 100, 1)",
         {kCip}); // a loading-zone chute's box

    struct Cas {
        const char* filtre;
        QStringList lanes;
    };
    const Cas cas[] = {
        {"A", {"A01-300", "A01-500", "A03-300"}},
        {"A03", {"A03-300"}},
        {"*", {"A01-300", "A01-500", "A03-300", "B02-700"}},
        {"B", {"B02-700"}},
        {"C", {}},
        {"_", {}},
        {"A0_", {}},
        {"%", {}},
        {"A'1", {}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.filtre);
        b.t.op.liste.clear();
        EXPECT_EQ(Controle(c.filtre), "Ok");
        EXPECT_EQ(Lanes(), c.lanes);
        EXPECT_EQ(b.lignes().last(), "I <t> fin controle présence boites sur étagères  " + QString(c.filtre));
    }

    // Two or five characters: nothing written, shown, sent or moved.
    for (const char* filtre : {"A0", "A0101", ""}) {
        SCOPED_TRACE(filtre);
        b.t.op.zone.clear();
        b.t.op.liste = QStringLiteral("ancienne liste");
        const int affichee = b.t.op.listeAffichee;
        const qsizetype commandes = b.commandes().size();
        const qint32 x = xz.positionX();
        b.s.ArretDemande = true;
        EXPECT_EQ(Controle(filtre), "Ok");
        EXPECT_TRUE(b.t.op.zone.isEmpty());
        EXPECT_EQ(b.t.op.liste, "ancienne liste");
        EXPECT_EQ(b.t.op.listeAffichee, affichee);
        EXPECT_EQ(b.commandes().size(), commandes);
        EXPECT_EQ(xz.positionX(), x);
        EXPECT_FALSE(b.s.ArretDemande);
    }
    EXPECT_EQ(Restantes().size(), 6);
}

// The front box within 30 % of its length from where it is recorded deletes nothing; the
// percentage halves to even, signed in its column; the back of the shelf more than 20 mm from
// the cabinet's depth is an error of its own ("f"), with the sound.
TEST_F(ControlePresenceTest, FrontWithinToleranceAndTheBack)
{
    struct Cas {
        qint32 longueur;
        double vueY;  // where the front box really is (recorded at 100)
        double fond;  // the back of the shelf
        const char* mesures;
        const char* fondTexte; // the list's back line, empty when none
    };
    const Cas cas[] = {
        {100, 130, 600, "    30 % (30mm) ", ""},
        {100, 70, 600, "   -30 % (-30mm) ", ""},
        {200, 105, 600, "    2  % (5mm) ", ""},  // 2.5 %
        {200, 107, 600, "    4  % (7mm) ", ""},  // 3.5 %
        {200, 101, 600, "    0  % (1mm) ", ""},  // 0.5 %
        {100, 100, 620, "    0  % (0mm) ", ""},
        {100, 100, 621, "    0  % (0mm) ", "    diff FOND =  21 mm / 600mm   ERREUR   Ylu=621 mm"},
        {100, 100, 560, "    0  % (0mm) ", "    diff FOND = -40 mm / 600mm   ERREUR   Ylu=560 mm"},
        {100, 100, 1800, "    0  % (0mm) ", "    diff FOND =  1200mm / 600mm   ERREUR   Ylu=1800 mm"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.mesures);
        Vide();
        const qint32 i = Boite("A01", 300, 100, c.longueur);
        Deplace(i, c.vueY);
        Fond(1, c.fond);
        b.t.op.zone.clear();
        EXPECT_EQ(Controle("A01"), "Ok");
        QStringList attendue{Entete("A01-300") + c.mesures};
        if (*c.fondTexte)
            attendue << QString::fromUtf8(c.fondTexte);
        EXPECT_EQ(Liste().mid(1, attendue.size() + 1), attendue + QStringList{""});
        QStringList lignes{"I A01 "};
        if (*c.fondTexte)
            lignes = QStringList{"I A01f", "  il manque le fichier son: " + b.s.RepertoireSons + "/TPoserLaBoiteSurEtagere.wav",
                                 "I  "};
        EXPECT_EQ(b.lignes().mid(1, lignes.size()), lignes);
        EXPECT_EQ(Restantes(), QList<qint32>{i});
    }
}

// ------------------------------------------------------------------ the boxes the laser sees

// The front box not at its place: the laser looks for the box behind it (within 20 % of that
// box's length) or the back of the shelf (within 15 mm, 20 % of 75) and the boxes in front of
// the one it sees are deleted; a dry run lists the same lines, prefixed, and deletes nothing.
// What the laser sees in front of the box, or beyond every box and the back, only reports
// "ERREUR" and the lane goes on to its back measurement.
TEST_F(ControlePresenceTest, MissingBoxesDeleted)
{
    constexpr double kRien = -1000;
    struct Cas {
        const char* nom;
        std::vector<int> absentes; // of the lane's boxes at 0, 100 and 200
        double deuxiemeY;          // where the second box really is
        double devant;             // something unknown in front of the lane (kRien: nothing)
        double fond;
        const char* mesures;       // the lane's line after its label
        const char* correcte;      // the list's " valeur correcte" line, nullptr when none
        std::vector<int> supprimees;
        int ylu;
    };
    const Cas cas[] = {
        {"the second box seen", {0}, 100, kRien, 600, "    100% (100mm) ERREUR   Ylu=100 Ybase=0  L=100 H=30 mm",
         " valeur correcte 0% pour boite suivante, supprime les boites précedentes posY < 1", {0}, 100},
        {"the second box 18 mm back", {0}, 118, kRien, 600, "    118% (118mm) ERREUR   Ylu=118 Ybase=0  L=100 H=30 mm",
         " valeur correcte 18% pour boite suivante, supprime les boites précedentes posY < 1", {0}, 118},
        {"the second box 21 mm back", {0}, 121, kRien, 600, "    121% (121mm) ERREUR   Ylu=121 Ybase=0  L=100 H=30 mm",
         nullptr, {}, 121},
        {"the third box seen", {0, 1}, 100, kRien, 600, "    200% (200mm) ERREUR   Ylu=200 Ybase=0  L=100 H=30 mm",
         " valeur correcte 0% pour boite suivante, supprime les boites précedentes posY < 101", {0, 1}, 200},
        {"the back seen", {0, 1, 2}, 100, kRien, 600, "    600% (600mm) ERREUR   Ylu=600 Ybase=0  L=100 H=30 mm",
         " valeur correcte 0% pour boite suivante, supprime les boites précedentes posY < 201", {0, 1, 2}, 600},
        {"the back 12 mm further", {0, 1, 2}, 100, kRien, 612,
         "    612% (612mm) ERREUR   Ylu=612 Ybase=0  L=100 H=30 mm",
         " valeur correcte 16% pour boite suivante, supprime les boites précedentes posY < 201", {0, 1, 2}, 612},
        {"beyond the back", {0, 1, 2}, 100, kRien, 616, "    616% (616mm) ERREUR   Ylu=616 Ybase=0  L=100 H=30 mm",
         nullptr, {}, 616},
        {"something in front", {}, 100, -40, 600, "   -40 % (-40mm) ERREUR   Ylu=-40 Ybase=0  L=100 H=30 mm", nullptr,
         {}, -40},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        for (const bool simulation : {true, false}) {
            SCOPED_TRACE(simulation ? "dry run" : "deleting");
            Vide();
            const QList<qint32> lane{Boite("A01", 300, 0), Boite("A01", 300, 100), Boite("A01", 300, 200)};
            const qint32 autre = Boite("A02", 300, 0);
            for (const int a : c.absentes)
                Retire(lane[a]);
            if (!std::count(c.absentes.begin(), c.absentes.end(), 1))
                Deplace(lane[1], c.deuxiemeY);
            if (c.devant != kRien)
                Ajoute(Objet{1, 300, 60, double(Z("A01")), 30, c.devant});
            Fond(1, c.fond);
            b.t.op.zone.clear();
            const QString prefixe = simulation ? QStringLiteral("Simulation ") : QString();

            EXPECT_EQ(Controle("A", simulation), "Ok");
            EXPECT_EQ(Lanes(), (QStringList{"A01-300", "A02-300"}));

            QStringList attendue{Entete("A01-300") + c.mesures};
            QStringList lignes;
            QList<qint32> restantes = lane;
            if (c.correcte) {
                attendue << prefixe + QString::fromUtf8(c.correcte);
                lignes << "I " + prefixe + QString::fromUtf8(c.correcte);
                for (const int s : c.supprimees) {
                    const QString texte = " supprime boite en trop/control Etagere i=" + QString::number(lane[s]) +
                                          " cip=3400930000017 A01-300 Y=" + QString::number(100 * s) +
                                          " mesureLaser=" + QString::number(c.ylu) + "mm";
                    attendue << prefixe + texte;
                    lignes << "I <t> " + prefixe + texte;
                    if (!simulation)
                        restantes.removeOne(lane[s]);
                }
            }
            attendue << Entete("A02-300") + "    0  % (0mm) ";
            EXPECT_EQ(Liste().mid(1, attendue.size()), attendue);
            restantes << autre;
            EXPECT_EQ(Restantes(), restantes);

            // The message zone: "b" for the lane, the sound, then the deletions, or the lane
            // going on to its back; a blank for a lane done with and for each box behind its
            // front that is still there.
            const QString son = "  il manque le fichier son: " + b.s.RepertoireSons + "/TPoserLaBoiteSurEtagere.wav";
            QStringList zone{"I A01b", son};
            const qsizetype blancs = (c.correcte ? 0 : 1) + restantes.count(lane[1]) + restantes.count(lane[2]);
            zone << lignes << "I " + QString(blancs, QLatin1Char(' ')) + "A02 ";
            EXPECT_EQ(b.lignes().mid(1, zone.size()), zone);
        }
    }
}

// A lane that cannot be measured is reported and left; the following lanes are still measured.
// A measuring place out of the travel makes the run's result I05, unless a later failure
// replaces it; a laser that sees nothing (or a box without a length, which no distance can be
// judged against) leaves the result alone.
TEST_F(ControlePresenceTest, LaneSkippedTheRunGoesOn)
{
    struct Cas {
        const char* nom;
        std::function<qint32()> prepare; // the first lane; the index of the box that matters
        const char* cle;
        QStringList liste; // the first lane's lines after its label, %1 for the index
        const char* resultat;
    };
    const Cas cas[] = {
        {"front out of the travel", [&] { return Boite("A01", 2400, 0); }, "A01-2400",
         {"Err:I05-Hors Zone deplacement"}, "Err:I05-Hors Zone deplacement"},
        {"back out of the travel", [&] { return Boite("A01", 2150, 0); }, "A01-2150",
         {"    0  % (0mm) ", "Err:I05-Hors Zone deplacement"}, "Err:I05-Hors Zone deplacement"},
        {"nothing seen in front",
         [&] {
             Ajoute(Objet{1, 300, 10, double(Z("A01")), 30, -5, 1});
             return Boite("A01", 300, 0);
         },
         "A01-300", {" erreur mesure laser"}, "Ok"},
        {"nothing seen at the back",
         [&] {
             Ajoute(Objet{1, 344, 10, double(Z("A01")), 30, 0, 1});
             return Boite("A01", 300, 0);
         },
         "A01-300", {"    0  % (0mm) ", " erreur mesure laser"}, "Ok"},
        {"front box without length", [&] { return Boite("A01", 300, 0, 0); }, "A01-300",
         {" non mesurable: longueur 0 (i=%1)"}, "Ok"},
        {"next box without length",
         [&] {
             Retire(Boite("A01", 300, 0));
             return Boite("A01", 300, 100, 0);
         },
         "A01-300", {"    100% (100mm) ERREUR   Ylu=100 Ybase=0  L=100 H=30 mm non mesurable: longueur 0 (i=%1)"}, "Ok"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        Vide();
        const qint32 i = c.prepare();
        Boite("A02", 300, 0);
        Retire(Boite("A02", 500, 0)); // a missing box after the lane left: still found
        const QList<qint32> avant = Restantes();

        EXPECT_EQ(Controle("A"), c.resultat);
        QString premiere = c.liste.front();
        if (premiere.contains("%1"))
            premiere = premiere.arg(i);
        QStringList attendue{Entete(c.cle) + premiere};
        attendue << c.liste.mid(1);
        EXPECT_EQ(Liste().mid(1, attendue.size()), attendue);
        EXPECT_EQ(Lanes(), (QStringList{c.cle, "A02-300", "A02-500"}));
        EXPECT_EQ(Restantes(), avant.mid(0, avant.size() - 1));
        if (QLatin1String(c.resultat) != QLatin1String("Ok")) {
            EXPECT_TRUE(b.t.op.liste.endsWith(c.resultat + QStringLiteral("\r\n")));
        }
        EXPECT_FALSE(UnLaserAllume());
    }
}

// However the run ends, every laser is off and the list and the message zone end with the
// failure: a laser that does not answer, a move refused or stopped by the emergency key, a
// measurement the board garbles; the lanes after it are not measured.
TEST_F(ControlePresenceTest, LasersOffOnEveryEnding)
{
    struct Cas {
        const char* nom;
        std::function<void()> prepare;
        const char* resultat;
        QStringList lanes;
    };
    const Cas cas[] = {
        {"done", [] {}, "Ok", {"A01-300", "A02-300"}},
        {"laser switch", [&] { b.carte.fixeDefaut(Cde::Allumage, {"", Reponse::CheckSumFaux}, -1, 5); },
         "Err:I03-defaut reponse carte control Lasers: Err:L13-Time Out carte Lasers", {"A01-300", "A02-300"}},
        {"move", [&] { xz.repondErr2(1000); }, "Err:I04-Err:D99-Err2", {"A01-300"}},
        {"emergency", [&] { b.s.ArretUrgenceDemande = true; }, "Err:I04-Err:D01-ArretUrgence", {"A01-300"}},
        {"measurement", [&] { b.carte.fixeDefaut(Cde::Mesure, {"12a4"}, -1, 7); },
         "Err:I03-Defaut rep. laser Err:L02-12a4", {"A01-300"}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        Vide();
        Boite("A01", 300, 0);
        Boite("A02", 300, 0);
        b.carte.effaceDefauts();
        xz.repondErr2(0);
        b.s.ArretUrgenceDemande = false;
        b.t.op.zone.clear();
        c.prepare();

        EXPECT_EQ(Controle("A"), c.resultat);
        EXPECT_EQ(Lanes(), c.lanes);
        EXPECT_EQ(b.commandes().last(), "X$1000");
        EXPECT_FALSE(UnLaserAllume());
        const QStringList l = b.lignes();
        ASSERT_GE(l.size(), 2);
        EXPECT_EQ(l.last(), "I <t> fin controle présence boites sur étagères  A");
        if (QLatin1String(c.resultat) != QLatin1String("Ok")) {
            EXPECT_TRUE(l.at(l.size() - 2).endsWith(c.resultat)) << l.at(l.size() - 2).toStdString();
            EXPECT_TRUE(b.t.op.liste.endsWith(c.resultat + QStringLiteral("\r\n")));
        }
        EXPECT_EQ(Restantes().size(), 2);
    }
    b.s.ArretUrgenceDemande = false;
}

// The operator's cancel, landing while the station waits, ends the run as the cancel: between
// two lanes after the lane in hand; during a measurement that measurement is finished (the
// move after it is not begun); during a move it stops the move.
TEST_F(ControlePresenceTest, CancelFromAnEventHandler)
{
    struct Cas {
        int apresMesures; // the cancel lands once the board has answered this many
        const char* resultat;
        int mesures;
    };
    const Cas cas[] = {
        {14, "Arret demandé par utilisateur", 14}, // the first lane's back measured
        {3, "Arret demandé par utilisateur", 7},   // during the first lane's front measurement
        {7, "Arret demandé par utilisateur", 7},   // on the way to the first lane's back
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.apresMesures);
        Vide();
        Boite("A01", 300, 0);
        Boite("A02", 300, 0);
        const int avant = b.carte.nbMesures();
        b.s.ArretDemande = true; // an old cancel: the run clears it as it starts
        b.quand([&] { return b.carte.nbMesures() - avant >= c.apresMesures; }, [&] { b.s.ArretDemande = true; });
        EXPECT_EQ(Controle("A"), c.resultat);
        EXPECT_EQ(b.carte.nbMesures() - avant, c.mesures);
        EXPECT_EQ(Lanes(), QStringList{"A01-300"});
        EXPECT_TRUE(b.t.op.liste.endsWith(c.resultat + QStringLiteral("\r\n")));
        EXPECT_EQ(b.commandes().last(), "X$1000");
        EXPECT_FALSE(UnLaserAllume());
    }
}

// A lane's deletions go together: one the base refuses leaves every box of the lane in place,
// no deletion line is written, and the run ends with the failure.
TEST_F(ControlePresenceTest, RefusedDeletionUndoesTheLane)
{
    const QList<qint32> lane{Boite("A01", 300, 0), Boite("A01", 300, 100), Boite("A01", 300, 200)};
    Boite("A02", 300, 0);
    for (const qint32 i : lane)
        Retire(i);
    Exec(QStringLiteral("CREATE TRIGGER refus BEFORE DELETE ON ULX_ListeProduits WHEN old.\"index\" = %1 "
                         "BEGIN SELECT RAISE(ABORT, 'suppression refusée'); END")
             .arg(lane[1]));

    const QString r = Controle("A");
    EXPECT_TRUE(r.startsWith("Err:I98-") && r.contains("suppression refusée")) << r.toStdString();
    EXPECT_EQ(Restantes().size(), 4);
    EXPECT_FALSE(b.s.BaseDAO.inTransaction());
    EXPECT_TRUE(LignesListeContenant("supprime boite").isEmpty());
    EXPECT_FALSE(b.t.op.zone.contains("supprime boite"));
    EXPECT_EQ(Lanes(), QStringList{"A01-300"});
    EXPECT_TRUE(b.t.op.liste.endsWith(r + "\r\n"));
    EXPECT_TRUE(b.lignes().at(b.lignes().size() - 2).endsWith(r));
    EXPECT_FALSE(UnLaserAllume());
}

// Under ChkSimulLaser the board is left alone and the laser reads 100 mm in front and 320 mm
// at the back, past the tray's edge; the carriage still goes to each place. With the detailed
// trace each measurement is shown with its lane.
TEST_F(ControlePresenceTest, SimulatedLaser)
{
    Boite("A01", 300, 100);
    const qint32 devant = Boite("A02", 300, 0);
    const qint32 derriere = Boite("A02", 300, 100);
    b.s.Options().SetValue("ChkSimulLaser", true);
    b.s.Options().SetValue("Chk_Trace_Detaillee", true);

    EXPECT_EQ(Controle("A"), "Ok");
    EXPECT_EQ(Liste().mid(1, 4),
              (QStringList{Entete("A01-300") + "    0  % (0mm) ",
                           "    diff FOND = -280mm / 600mm   ERREUR   Ylu=320 mm",
                           Entete("A02-300") + "    100% (100mm) ERREUR   Ylu=100 Ybase=0  L=100 H=30 mm",
                           " valeur correcte 0% pour boite suivante, supprime les boites précedentes posY < 1"}));
    EXPECT_EQ(Restantes(), (QList<qint32>{devant - 1, derriere}));
    EXPECT_TRUE(b.lignes().at(1).startsWith("I A01 (A01-300 m=150)  (A01-300 m=370) f")) << b.lignes().at(1).toStdString();
    EXPECT_TRUE(b.commandes().isEmpty());
    EXPECT_EQ(xz.positionX(), 2 * (300 - 168 + 4));
    EXPECT_EQ(xz.positionZ(), 2 * (Z("A02") - 60 + 10));
}

// ------------------------------------------------------------------ the button

// The button asks message 53 for the filter (taken in upper case), then whether to simulate;
// the list is cleared first. No answer does nothing.
TEST_F(ControlePresenceTest, ButtonAsksThenChecks)
{
    const qint32 devant = Boite("A01", 300, 0);
    const qint32 derriere = Boite("A01", 300, 100);
    Retire(devant);
    struct Cas {
        MsgAnswer simuler;
        const char* entete;
        QList<qint32> restantes;
    };
    const Cas cas[] = {
        {MsgAnswer::Yes, "<t> Controle Présence boites sur étagères  filtre=A01   Simulation ", {devant, derriere}},
        {MsgAnswer::No, "<t> Controle Présence boites sur étagères  filtre=A01   ", {derriere}},
    };
    for (const Cas& c : cas) {
        b.t.op.prompts.clear();
        b.t.op.liste = QStringLiteral("ancienne liste\r\n");
        b.t.op.inputAnswers.enqueue("a01");
        b.t.op.boxAnswers.enqueue(c.simuler);
        controle.Bt_Control_PresenceBoiteSurEtagere_Click();
        ASSERT_EQ(b.t.op.prompts.size(), 2);
        EXPECT_EQ(b.t.op.prompts[0].kind, ScriptedOperator::Prompt::Input);
        EXPECT_EQ(b.t.op.prompts[0].text, "Nom de l'etagere à controler (MRR, M ou *)");
        EXPECT_EQ(b.t.op.prompts[1].kind, ScriptedOperator::Prompt::Box);
        EXPECT_EQ(b.t.op.prompts[1].text, "Voulez-vous simuler les suppressions de boites superflues ?");
        EXPECT_EQ(b.t.op.prompts[1].buttons, MsgButtons::YesNo);
        EXPECT_EQ(b.t.op.prompts[1].icon, MsgIcon::Exclamation);
        EXPECT_EQ(Liste().front(), c.entete);
        EXPECT_EQ(Restantes(), c.restantes);
    }

    b.t.op.prompts.clear();
    b.t.op.zone.clear();
    b.t.op.inputAnswers.enqueue("");
    controle.Bt_Control_PresenceBoiteSurEtagere_Click();
    EXPECT_EQ(b.t.op.prompts.size(), 1);
    EXPECT_TRUE(b.t.op.zone.isEmpty());
    EXPECT_EQ(b.t.op.unanswered, 0);
}

// The button does not start while the cycle runs, while a gripper function runs, or while a
// check already runs (it is disabled meanwhile).
TEST_F(ControlePresenceTest, ButtonRefusesToStart)
{
    Boite("A01", 300, 0);
    struct Cas {
        bool cycle, gripper;
        const char* ligne;
    };
    const Cas cas[] = {
        {true, false, "  <t> contrôle présence boites impossible: le cycle automatique est en cours"},
        {false, true, "  <t> fonction impossible à démarrer car une fonction Gripper est en cours"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.ligne);
        b.t.op.zone.clear();
        std::optional<FonctionsEnCours::Garde> cycle;
        if (c.cycle)
            cycle.emplace(b.s.Fonctions(), FonctionLongue::CycleAutomatique);
        b.s.FonctionGripperEnCours = c.gripper;
        controle.Bt_Control_PresenceBoiteSurEtagere_Click();
        EXPECT_EQ(b.lignes(), QStringList{c.ligne});
    }
    EXPECT_TRUE(b.t.op.prompts.isEmpty());
    EXPECT_TRUE(b.commandes().isEmpty());
    b.s.FonctionGripperEnCours = false;

    // Neither this check again nor the physical inventory may drive the carriage and the
    // lasers while it runs.
    InventaireLaser inventaire(b.s, robot, b.lasers);
    bool actif = true;
    b.quand([this] { return b.carte.nbMesures() >= 1; },
            [this, &actif, &inventaire] {
                actif = b.s.Options().Enabled("Bt_Control_PresenceBoiteSurEtagere");
                controle.Bt_Control_PresenceBoiteSurEtagere_Click();
                inventaire.Bt_InventairePhysiqueAutomate_Click();
            });
    b.t.op.zone.clear();
    b.t.op.inputAnswers.enqueue("A");
    b.t.op.boxAnswers.enqueue(MsgAnswer::No);
    controle.Bt_Control_PresenceBoiteSurEtagere_Click();
    EXPECT_FALSE(actif);
    EXPECT_TRUE(b.s.Options().Enabled("Bt_Control_PresenceBoiteSurEtagere"));
    EXPECT_EQ(b.t.op.prompts.size(), 2);
    EXPECT_TRUE(b.t.op.zone.contains(" contrôle présence boites impossible: une fonction laser est déjà en cours"));
    EXPECT_TRUE(b.t.op.zone.contains(" inventaire physique de l'automate impossible: une fonction laser est déjà en cours"));
    EXPECT_EQ(Lanes(), QStringList{"A01-300"});
}

} // namespace controle_presence_test
