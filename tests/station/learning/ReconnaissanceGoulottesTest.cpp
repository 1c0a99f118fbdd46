#include "station/learning/ReconnaissanceGoulottes.h"

#include "tests/station/learning/BancDetection.h"

#include <gtest/gtest.h>

#include <QSqlRecord>

#include <string>
#include <vector>

namespace reconnaissance_goulottes_test {

using peers::LaserBoardSimulator;
using peers::Reponse;
using peers::XzControllerSimulator;
using Cde = LaserBoardSimulator::Commande;

namespace {

using Lignes = std::vector<std::string>;

// ------------------------------------------------------------------ channel numbering

// One table for every rail type: the number (odd ones on R11 and R08), the pitch and width
// limit given back even for a refused wall, and the remark left on the open line; the
// deviation in percent is a single-precision number.
TEST(NumCanalAutomate, ChannelOfEachWall)
{
    struct Cas {
        const char* type;
        qint32 p;
        qint32 numero;
        qint32 pas;
        qint32 limite;
        const char* remarque;
    };
    const Cas cas[] = {
        {"R21", 126, 20, 45, 103, ""},
        {"r21", 81, 21, 45, 58, ""}, // any case
        {"R21", 100, 0, 45, 77, "REFUS goul. mal positionnement: 42.22222%  "},
        {"R21", 65, 21, 45, 42, ""},
        {"R21", 60, 0, 45, 37, "REFUS goul. mal positionnement: 46.66667%  "},
        {"R21", 981, 1, 45, 958, ""},
        {"R21", 49, 0, 45, 26, "REFUS trop près du bord droit du plateau: 49 pour 50mm  "},
        {"R21", 50, 0, 45, 27, "REFUS goul. mal positionnement: 68.88889%  "},
        {"R21", 10, 0, 45, 0, "REFUS trop près du bord droit du plateau: 10 pour 50mm  "}, // limit not negative
        {"R18", 72, 18, 55, 52, ""},
        {"R18", 1005, 1, 55, 985, ""},
        {"R18", 1006, 0, 55, 986, "REFUS trop près du bord gauche du plateau: 1006 pour 1005mm  "},
        {"R18", 40, 0, 55, 20, "REFUS trop près du bord droit du plateau: 40 pour 50mm  "},
        {"R15", 87, 15, 65, 67, ""},
        {"R13", 167, 12, 75, 144, ""},
        {"R11", 195, 19, 90, 177, ""},
        {"R11", 105, 21, 90, 87, ""},
        {"R11", 1005, 1, 90, 987, ""},
        {"R08", 142, 15, 123, 124, ""},
        {"R08", 1006, 1, 123, 988, ""}, // the R08 keeps one more millimetre on the left
        {"R08", 1007, 0, 123, 989, "REFUS trop près du bord gauche du plateau: 1007 pour 1006mm  "},
        {"R22", 126, 0, 0, 126, "REFUS type de plateau inconnu  "},
        {"", 81, 0, 0, 81, "REFUS type de plateau inconnu  "},
    };
    BancLasers b;
    for (const Cas& c : cas) {
        SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.p));
        b.t.op.zone.clear();
        b.s.Messages().LigneMessageTerminee = true;
        QString type = QString::fromLatin1(c.type);
        qint32 pas = -1;
        qint32 limite = -1;
        EXPECT_EQ(NumCanalAutomate(b.s, type, c.p, 1035, 1, pas, limite), c.numero);
        EXPECT_EQ(type, QString::fromLatin1(c.type).toUpper());
        EXPECT_EQ(pas, c.pas);
        EXPECT_EQ(limite, c.limite);
        const QString remarque = QString::fromUtf8(c.remarque);
        EXPECT_EQ(b.t.op.zone, remarque.isEmpty() ? QString() : QStringLiteral("A ") + remarque);
        EXPECT_EQ(b.s.Messages().LigneMessageTerminee, remarque.isEmpty());
    }
}

// ------------------------------------------------------------------ recognition

// Station 1's dispensing-machine cabinets A (face 1) and B (face 2), each with plateau 05
// (1035 mm at Z 800, its right end at beam X 1400 on A, 365 on B) between tray 04, 180 mm
// higher, and tray 06; laser 1 (offsets 168/60) scans A, laser 3 (170/62) scans B, on the
// segment scan's bench (the PLC cabinet unless said). So A05's scan runs at carriage X
// 1232 -> 197, Z 747, and a wall d mm from the right end is met at X 1232 - d, its beam at
// 1400 - d; B05's from X 195 -> 1230.
struct BancReco {
    explicit BancReco(XzControllerSimulator::Genre genre = XzControllerSimulator::Genre::Automate) : d(genre)
    {
        EXPECT_EQ(robot.XZ.LecturePositionsXZ(), "Ok");
        auto& l = b.s.Params().TabLasers;
        l[1].OffsetX = 168;
        l[1].OffsetZ = 60;
        l[3].OffsetX = 170;
        l[3].OffsetZ = 62;
        Exec("INSERT INTO ULX_DescMeubles (NomMeuble, typeMeuble, Face, CodeChargeur, profondeur) VALUES "
             "('A', 'A', 1, 1, 600), ('B', 'A', 2, 1, 600)");
        // Face 2's right end is on the left as the carriage sees it.
        const struct {
            const char* numero;
            qint32 z;
        } plateaux[] = {{"04", 980}, {"05", 800}, {"06", 600}};
        for (const auto& p : plateaux) {
            Plateau(QStringLiteral("A") + p.numero, 1400, p.z, 365, p.z);
            Plateau(QStringLiteral("B") + p.numero, 365, p.z, 1400, p.z);
        }
        b.t.op.zone.clear();
    }

    void Exec(const QString& sql, const QVariantList& params = {}) { b.exec(sql, params); }
    void Plateau(const QString& code, const QVariant& xDroit, const QVariant& zDroit, const QVariant& xGauche,
                 const QVariant& zGauche)
    {
        Exec("INSERT OR REPLACE INTO ULX_DescPlateaux (CodePlateau, posXdroit, posZdroit, posXgauche, posZgauche) "
             "VALUES (?, ?, ?, ?, ?)",
             {code, xDroit, zDroit, xGauche, zGauche});
    }
    void Rail(const QString& code, const QVariant& type)
    {
        Exec("DELETE FROM DescPlateaux WHERE codePlateau = ?", {code});
        Exec("INSERT INTO DescPlateaux (codePlateau, TypeRail) VALUES (?, ?)", {code, type});
    }
    void Goulotte(const QString& code, const QVariant& largeur, qint32 pos = 1)
    {
        Exec("INSERT INTO ULX_DescGoulottes (CodeGoulotte, PosX, PosZ, Largeur, Hauteur, usermodif) "
             "VALUES (?, ?, ?, ?, 30, 'avant')",
             {code, pos, pos, largeur});
    }
    // The chutes as "code|PosX|PosZ|Largeur|Hauteur|usermodif", in code order.
    Lignes Goulottes()
    {
        Lignes l;
        EXPECT_TRUE(b.s.BaseDAO
                        .forEachRow("SELECT CodeGoulotte, PosX, PosZ, Largeur, Hauteur, usermodif, DateModif "
                                    "FROM ULX_DescGoulottes ORDER BY CodeGoulotte",
                                    {},
                                    [&l](const QSqlRecord& r) {
                                        QStringList champs;
                                        for (int i = 0; i < 6; ++i)
                                            champs << r.value(i).toString();
                                        // Every row the recognition writes carries its date.
                                        if (champs.last() == QLatin1String("auto")) {
                                            EXPECT_FALSE(r.value(6).isNull());
                                        }
                                        l.push_back(champs.join(QLatin1Char('|')).toStdString());
                                        return true;
                                    })
                        .ok());
        return l;
    }
    // The detection memo of a family as "PosX/PosZ".
    QStringList Memo(const QString& famille) { return MemoDetect(b.s, famille); }
    // Walls the controller captures whenever the carriage passes them, d mm from the plateau's
    // right end: on A05's scan (beam X 1400 - d), or on B05's with face2.
    void Murs(const QList<int>& distances, bool face2 = false)
    {
        for (const int distance : distances)
            xz.ajouteLieuFront(QLatin1Char('X'), 2 * (face2 ? 195 + distance : 1232 - distance));
    }
    // The message lines of each detection.
    QStringList LignesDetections() const
    {
        QStringList l = b.lignes();
        l.removeIf([](const QString& ligne) { return !ligne.contains(QStringLiteral(" detect n°")); });
        return l;
    }
    QString Reconnait(const QString& code = QStringLiteral("A05"), bool supprimer = false, bool eteindre = false)
    {
        return reco.ReconnaissanceGoulottesPlateau(code, supprimer, eteindre);
    }

    BancDetection d;
    BancLasers& b = d.b;
    XzControllerSimulator& xz = d.xz;
    Robot& robot = d.robot;
    ReconnaissanceGoulottes reco{b.s, robot, b.lasers, d.detection};
};

} // namespace

// Each refusal before the scan: nothing moves, the lasers are not touched (G04 stops at the
// first failing order), and with the delete-first flag the plateau's chutes are gone all the
// same, its neighbours' rows kept.
TEST(ReconnaissanceGoulottes, RefusalsBeforeAnyMove)
{
    BancReco t;
    struct Cas {
        const char* nom;
        std::function<void()> prepare;
        const char* resultat;
        QStringList ordres;
    };
    const char* g01 = "Err:G01-coordonnée Plateau inconnu";
    const char* g02 = "Err:G02-type de Plateau inconnu (base brelith)";
    const char* g03 = "Err:G03-diff Z droite/gauche trop importante";
    const Cas cas[] = {
        {"no plateau row", [&] { t.Exec("DELETE FROM ULX_DescPlateaux WHERE CodePlateau = 'A05'"); }, g01, {}},
        {"right X 0", [&] { t.Plateau("A05", 0, 800, 365, 800); }, g01, {}},
        {"right Z Null", [&] { t.Plateau("A05", 1400, QVariant(), 365, 800); }, g01, {}},
        {"left X 0", [&] { t.Plateau("A05", 1400, 800, 0, 800); }, g01, {}},
        {"left Z 0", [&] { t.Plateau("A05", 1400, 800, 365, 0); }, g01, {}},
        // No line between the ends to read the chutes' heights on.
        {"both ends at one X", [&] { t.Plateau("A05", 900, 800, 900, 810); }, g01, {}},
        {"no rail row", [&] { t.Exec("DELETE FROM DescPlateaux"); }, g02, {}},
        {"Null rail type", [&] { t.Rail("A05", QVariant()); }, g02, {}},
        {"empty rail type", [&] { t.Rail("A05", ""); }, g02, {}},
        {"ends 51 mm apart", [&] { t.Plateau("A05", 1400, 800, 365, 851); }, g03, {}},
        {"ends 51 mm apart the other way", [&] { t.Plateau("A05", 1400, 851, 365, 800); }, g03, {}},
        // The third order's answer is garbled, and again when the port sends it a second time.
        {"laser board fault", [&] { t.b.carte.fixeDefaut(Cde::Allumage, {"", Reponse::CheckSumFaux}, -1, 2); },
         "Err:G04-defaut reponse carte control Lasers: Err:L13-Time Out carte Lasers",
         {"X$1110", "X$1200", "X$1300", "X$1300"}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        t.Exec("DELETE FROM ULX_DescGoulottes");
        for (const char* g : {"A0501", "A0521", "a0509", "A0601", "A5001", "B0501"})
            t.Goulotte(QString::fromLatin1(g), 44);
        t.Plateau("A05", 1400, 800, 365, 800);
        t.Rail("A05", "R21");
        t.b.carte.effaceDefauts();
        const qsizetype avant = t.b.commandes().size();
        c.prepare();

        EXPECT_EQ(t.Reconnait("A05", true, true), QString::fromUtf8(c.resultat));
        EXPECT_TRUE(t.d.cibles().empty());
        EXPECT_EQ(t.b.commandes().mid(avant), c.ordres);
        EXPECT_EQ(t.Goulottes(), (Lignes{"A0601|1|1|44|30|avant", "A5001|1|1|44|30|avant", "B0501|1|1|44|30|avant"}));
    }
}

// Plateau codes reach the database as values: a quote in one is only a code no row has.
TEST(ReconnaissanceGoulottes, PlateauCodeIsAValue)
{
    BancReco t;
    t.Goulotte("A0521", 44);
    for (const char* code : {"A'5", "' OR '1'='1", "A0%"}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(t.Reconnait(QString::fromLatin1(code), true), "Err:G01-coordonnée Plateau inconnu");
        EXPECT_EQ(t.Goulottes(), Lignes{"A0521|1|1|44|30|avant"});
    }
}

// Without the laser board the 21 made-up walls are numbered like real ones on a plateau of 15
// channels: walls too near either end refused, a wall met twice written once, every width
// measured from the detection before, the memo holding all 21 in beam coordinates. The board
// hears nothing.
TEST(ReconnaissanceGoulottes, SimulatedDetections)
{
    BancReco t;
    t.b.s.Options().SetValue("ChkSimulLaser", true);
    t.Rail("A05", "R15");
    EXPECT_EQ(t.Reconnait(), "Ok");

    EXPECT_EQ(t.Goulottes(), (Lignes{
                                 "A0501|441|800|64|64|auto",  "A0502|506|800|64|64|auto",  "A0503|569|800|60|60|auto",
                                 "A0504|636|800|64|64|auto",  "A0505|701|800|63|63|auto",  "A0506|765|800|64|64|auto",
                                 "A0507|830|800|63|63|auto",  "A0508|894|800|65|65|auto",  "A0509|960|800|64|64|auto",
                                 "A0510|1025|800|64|64|auto", "A0511|1090|800|64|64|auto", "A0512|1155|800|63|63|auto",
                                 "A0513|1221|800|67|67|auto", "A0514|1287|800|63|63|auto", "A0515|1349|800|61|61|auto",
                             }));
    QStringList memo;
    for (const int d : {0, 0, 3, 81, 145, 213, 277, 342, 407, 472, 538, 602, 667, 731, 796, 800, 861, 926, 991, 994,
                        1020})
        memo << QString::number(1400 - d) + "/807";
    EXPECT_EQ(t.Memo("XgoulA05"), memo);
    EXPECT_TRUE(t.b.commandes().isEmpty());

    const QStringList l = t.LignesDetections();
    ASSERT_EQ(l.size(), 21);
    EXPECT_EQ(l[0], "A <t> detect n°1 --> 1400 - (0) mmREFUS trop près du bord droit du plateau: 0 pour 50mm  ");
    EXPECT_EQ(l[3], "A <t> detect n°4 --> 1319 - (81) mmgoulotte reconnue: A0515    larg= 61  haut= 61  ");
    EXPECT_EQ(l[15], "A <t> detect n°16 --> 600 - (800) mmREFUS car n° goulotte trouvée idem précedent  ");
    EXPECT_EQ(l[16], "A <t> detect n°17 --> 539 - (861) mmgoulotte reconnue: A0503    larg= 60  haut= 60  ");
    EXPECT_EQ(l[20], "A <t> detect n°21 --> 380 - (1020) mmREFUS trop près du bord gauche du plateau: 1020 pour 1005mm  ");
    EXPECT_TRUE(t.b.lignes().contains("A <t> nombre d'éléments détectés : 21"));
    EXPECT_EQ(t.b.lignes().last(), "A <t> 15 goulotte(s) reconnue(s) sur plateau A05 (R15)");
}

// A plateau whose right end lies beyond the travel: said so, and the scan starts at the limit,
// from which the walls' distances are measured.
TEST(ReconnaissanceGoulottes, ScanHeldWithinTheTravel)
{
    BancReco t;
    t.b.s.Options().SetValue("ChkSimulLaser", true);
    t.Plateau("A05", 2200, 800, 1165, 800);
    t.Rail("A05", "R15");
    EXPECT_EQ(t.Reconnait(), "Ok");
    EXPECT_TRUE(t.b.lignes().contains("A <t> recherche goulotte hors zone utilisable !!! --> ajustement automatique"));
    for (const QPoint& p : t.d.cibles())
        EXPECT_LE(p.x(), 2000);
    EXPECT_EQ(t.Memo("XgoulA05").first(), "2168/807");
    EXPECT_EQ(t.LignesDetections()[3],
              "A <t> detect n°4 --> 2087 - (81) mmgoulotte reconnue: A0515    larg= 61  haut= 61  ");
}

// Widths from the walls the controller captured: the pitch less 1 for the first, the gap less
// 1 after (a gap under 40 mm gives none: a new row is not stored, an old one keeps its width),
// within the wall's limit and 1.33 pitches; 4 mm less on R11 and R08 when the wall before
// showed one face; a number met twice written once. The middle lies half the width (halves to
// even) left of the wall on face 1, right of it on face 2; the height is the room under the
// tray above less 43 mm, at most the width.
TEST(ReconnaissanceGoulottes, WidthsFromTheWalls)
{
    struct Cas {
        const char* nom;
        const char* type;
        QList<int> murs;
        Lignes avant;
        Lignes apres;
        const char* remarque; // in one of the detection lines
        const char* plateau = "A05";
    };
    const Cas cas[] = {
        {"first wall, pitch less 1", "R21", {81}, {}, {"A0521|1341|800|44|44|auto"}, "larg= 44  "},
        {"first wall cut to its limit", "R21", {65}, {}, {"A0521|1356|800|42|42|auto"}, "larg= 42  "},
        {"wall refused", "R21", {60}, {}, {}, "REFUS goul. mal positionnement: 46.66667%  "},
        // The refused wall still bounds the next chute.
        {"gap above 1.33 pitches", "R21", {56, 126}, {}, {"A0520|1296|800|44|44|auto"}, "larg= 44  "},
        {"gap under 40, new row",
         "R21",
         {126, 156},
         {},
         {"A0520|1296|800|44|44|auto"},
         "REFUS larg. goul. trop petite: 30 pour 40mm    larg=   REFUS: ne memorise pas cette goulotte car Largeur, "
         "Hauteur, PosX ou PosZ=0  "},
        {"gap under 40, old row keeps its width",
         "R21",
         {126, 156},
         {"A0519|1|1|40|30|avant"},
         {"A0519|1264|800|40|40|auto", "A0520|1296|800|44|44|auto"},
         "REFUS larg. goul. trop petite: 30 pour 40mm    larg= 40  haut= 40  "},
        {"gap under 40, old row without width",
         "R21",
         {126, 156},
         {"A0519|1|1||30|avant"},
         {"A0519|1|1||30|avant", "A0520|1296|800|44|44|auto"},
         "REFUS: ne memorise pas"},
        {"half of 45 is 22", "R21", {80, 126}, {}, {"A0520|1296|800|45|45|auto", "A0521|1342|800|44|44|auto"}, "larg= 45"},
        {"half of 47 is 24", "R21", {80, 128}, {}, {"A0520|1296|800|47|47|auto", "A0521|1342|800|44|44|auto"}, "larg= 47"},
        {"same number twice",
         "R21",
         {81, 84, 126},
         {},
         {"A0520|1294|800|41|41|auto", "A0521|1341|800|44|44|auto"},
         "REFUS car n° goulotte trouvée idem précedent  "},
        {"R11, wall seen by one face",
         "R11",
         {105, 195},
         {},
         {"A0519|1247|800|85|85|auto", "A0521|1339|800|87|87|auto"},
         "contre goulotte non detectée    larg= 85  "},
        {"R11, wall seen by both faces",
         "R11",
         {105, 110, 195},
         {},
         {"A0519|1247|800|84|84|auto", "A0521|1339|800|87|87|auto"},
         "goulotte reconnue: A0519    larg= 84  "},
        {"R08, wall seen by one face",
         "R08",
         {142, 265},
         {},
         {"A0513|1194|800|118|118|auto", "A0515|1319|800|122|122|auto"},
         "contre goulotte non detectée    larg= 118  "},
        {"face 2", "R21", {81, 126}, {}, {"B0520|469|800|44|44|auto", "B0521|424|800|44|44|auto"}, "larg= 44  ",
         "B05"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        BancReco t;
        const QString plateau = QString::fromLatin1(c.plateau);
        for (const std::string& g : c.avant) {
            const QStringList champs = QString::fromStdString(g).split(QLatin1Char('|'));
            t.Goulotte(champs[0], champs[3].isEmpty() ? QVariant() : QVariant(champs[3].toInt()));
        }
        t.Rail(plateau, c.type);
        t.Murs(c.murs, plateau == QLatin1String("B05"));

        EXPECT_EQ(t.Reconnait(plateau), "Ok");
        EXPECT_EQ(t.Goulottes(), c.apres);
        const QStringList l = t.LignesDetections();
        EXPECT_EQ(l.size(), c.murs.size());
        EXPECT_TRUE(l.join(QLatin1Char('\n')).contains(QString::fromUtf8(c.remarque))) << l.join('\n').toStdString();
    }
}

// The room under the tray above: its height at the chute's middle less 43 mm, at most the
// width, never negative (and then not stored); without a tray above, or above one whose ends
// share their X, the width. The chute's Z is the plateau's own height at its middle.
TEST(ReconnaissanceGoulottes, HeightUnderTheTrayAbove)
{
    struct Cas {
        const char* nom;
        std::function<void(BancReco&)> prepare;
        Lignes apres;
        const char* remarque;
    };
    const Cas cas[] = {
        {"180 mm higher", [](BancReco&) {}, {"A0521|1341|800|44|44|auto"}, "haut= 44  "},
        {"60 mm higher", [](BancReco& t) { t.Plateau("A04", 1400, 860, 365, 860); }, {"A0521|1341|800|44|17|auto"},
         "haut= 17  "},
        {"40 mm higher", [](BancReco& t) { t.Plateau("A04", 1400, 840, 365, 840); }, {},
         "haut= 0  REFUS: ne memorise pas cette goulotte car Largeur, Hauteur, PosX ou PosZ=0  "},
        {"ends at one X", [](BancReco& t) { t.Plateau("A04", 900, 980, 900, 980); }, {"A0521|1341|800|44|44|auto"},
         "pas de plateau précedent  haut= 44  "},
        {"none", [](BancReco& t) { t.Exec("DELETE FROM ULX_DescPlateaux WHERE CodePlateau = 'A04'"); },
         {"A0521|1341|800|44|44|auto"}, "pas de plateau précedent  haut= 44  "},
        // 850 - (365 - 1341) / (365 - 1400) x (850 - 800) = 802.85
        {"sloping plateau", [](BancReco& t) { t.Plateau("A05", 1400, 800, 365, 850); }, {"A0521|1341|803|44|44|auto"},
         "haut= 44  "},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        BancReco t;
        t.Rail("A05", "R21");
        c.prepare(t);
        t.Murs({81});

        EXPECT_EQ(t.Reconnait(), "Ok");
        EXPECT_EQ(t.Goulottes(), c.apres);
        const QStringList l = t.LignesDetections();
        ASSERT_EQ(l.size(), 1);
        EXPECT_TRUE(l[0].endsWith(QString::fromUtf8(c.remarque))) << l[0].toStdString();
    }
}

// Delete-first empties the plateau before the scan; without it the chutes not met again keep
// their rows and those met are rewritten. Other plateaux are never touched.
TEST(ReconnaissanceGoulottes, DeleteFirstOrKeep)
{
    for (const bool supprimer : {true, false}) {
        SCOPED_TRACE(supprimer);
        BancReco t;
        t.Rail("A05", "R21");
        for (const char* g : {"A0501", "A0521", "A0601"})
            t.Goulotte(QString::fromLatin1(g), 44);
        t.Murs({81});
        EXPECT_EQ(t.Reconnait("A05", supprimer), "Ok");
        Lignes attendues{"A0521|1341|800|44|44|auto", "A0601|1|1|44|30|avant"};
        if (!supprimer)
            attendues.insert(attendues.begin(), "A0501|1|1|44|30|avant");
        EXPECT_EQ(t.Goulottes(), attendues);
    }
}

// A rail type the table does not hold is no error: every wall refused, 0 chutes, "Ok".
TEST(ReconnaissanceGoulottes, UnknownRailTypeFindsNoChute)
{
    BancReco t;
    t.Rail("A05", "R99");
    t.Murs({81, 126, 171});
    EXPECT_EQ(t.Reconnait(), "Ok");
    EXPECT_TRUE(t.Goulottes().empty());
    const QStringList l = t.LignesDetections();
    ASSERT_EQ(l.size(), 3);
    for (const QString& ligne : l)
        EXPECT_TRUE(ligne.endsWith("mmREFUS type de plateau inconnu  ")) << ligne.toStdString();
    EXPECT_EQ(t.b.lignes().last(), "A <t> 0 goulotte(s) reconnue(s) sur plateau A05 (R99)");
}

// The laser is switched off after the scan only when asked, whether the scan succeeded or
// failed; a failed scan is the result, said on a line without tag, with no count line.
TEST(ReconnaissanceGoulottes, LaserOffAfterTheScan)
{
    BancReco t;
    t.Rail("A05", "R21");
    for (const bool eteindre : {false, true}) {
        SCOPED_TRACE(eteindre);
        t.b.carte.effaceDefauts();
        EXPECT_EQ(t.Reconnait("A05", false, eteindre), "Ok");
        EXPECT_EQ(t.b.commandes().last(), eteindre ? "X$1100" : "G$1101950225");
        EXPECT_EQ(t.b.carte.allume(1), !eteindre);

        t.b.carte.fixeDefaut(LaserBoardSimulator::Commande::Fenetre, {"NOK"});
        t.b.t.op.zone.clear();
        const QString echec =
            QStringLiteral("Err:G05-défaut lors de la reconnaissance des goulottes (detect goulotte)(Err:L12-NOK)");
        EXPECT_EQ(t.Reconnait("A05", false, eteindre), echec);
        EXPECT_EQ(t.b.commandes().last(), eteindre ? "X$1100" : "G$1101950225");
        EXPECT_EQ(t.b.lignes().last(), "  <t> défaut reconnaissance plateau A05 --> " + echec);
    }
}

// A whole plateau of each kind as its laser sees it, on the two simulators together (the
// controller capturing the carriage at each change of the board's detection signal), on
// either controller. Walls seen by both faces: each chute measured across the free space
// between them (the pitch less the wall, less 1), the second face of each wall refused as the
// same number. Walls seen by one face on R11: the chute from the wall before, 4 mm less.
TEST(ReconnaissanceGoulottes, PlateauSceneOnBothSimulators)
{
    struct Cas {
        const char* nom;
        XzControllerSimulator::Genre genre;
        const char* type;
        bool deuxFaces;
        int detections;
        Lignes goulottes;
    };
    // Chute n's row from its wall's distance to the right end and its width; the wall meets
    // the beam at p on its right face.
    const auto ligne = [](int n, int p, int largeur) {
        return QStringLiteral("A05%1|%2|800|%3|%3|auto")
            .arg(n, 2, 10, QLatin1Char('0'))
            .arg(1400 - p + static_cast<int>(std::nearbyint(largeur / 2.0)))
            .arg(largeur)
            .toStdString();
    };
    Lignes r21, r11;
    for (int n = 1; n <= 21; ++n)
        r21.push_back(ligne(n, 81 + (21 - n) * 45 - 2, 40));
    for (int n = 1; n <= 21; n += 2)
        r11.push_back(ligne(n, 105 + (21 - n) / 2 * 90, n == 21 ? 87 : 85));
    const Cas cas[] = {
        {"R21 walls seen by both faces, on the board", XzControllerSimulator::Genre::Carte, "R21", true, 44, r21},
        {"R11 walls seen by one face, on the PLC", XzControllerSimulator::Genre::Automate, "R11", false, 12, r11},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        BancReco t(c.genre);
        const scenes::Plateau plateau = scenes::PlateauRail(c.type, 1400, 800, 1, c.deuxFaces);
        t.Rail("A05", c.type);
        t.d.scene(plateau);
        if (c.genre == XzControllerSimulator::Genre::Carte) {
            // The board's edges are read while the carriage runs: quicker learning speeds keep
            // the test short. The carriage comes from beyond the right end, so that the
            // approach meets no wall (one read empties the board's memory of one edge only).
            t.b.s.Params().ParamXZ.XvitesseApprenti = 200;
            t.xz.fixePosition(2 * 1252, 2 * 747);
            ASSERT_EQ(t.robot.XZ.LecturePositionsXZ(), "Ok");
        }

        EXPECT_EQ(t.Reconnait("A05", true, true), "Ok");
        EXPECT_EQ(t.Goulottes(), c.goulottes);
        EXPECT_EQ(t.Memo("XgoulA05").size(), c.detections);
        EXPECT_EQ(t.b.lignes().last(), QStringLiteral("A <t> %1 goulotte(s) reconnue(s) sur plateau A05 (%2)")
                                           .arg(c.goulottes.size())
                                           .arg(QString::fromLatin1(c.type)));
        EXPECT_FALSE(t.b.carte.allume(1));
    }
}

// A statement that fails stops the recognition with its text, said on a line, with no count
// line; the chutes written before stay, the laser is switched off when asked.
TEST(ReconnaissanceGoulottes, FailedStatementStopsTheRecognition)
{
    struct Cas {
        const char* nom;
        const char* declencheur;
        Lignes goulottes;
    };
    const Cas cas[] = {
        {"memo refused", "BEFORE INSERT ON ULX_MemoDetect", {}},
        {"second chute refused", "BEFORE INSERT ON ULX_DescGoulottes WHEN NEW.CodeGoulotte = 'A0520'",
         {"A0521|1341|800|44|44|auto"}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        BancReco t;
        t.Rail("A05", "R21");
        t.Murs({81, 126, 171});
        t.Exec(QStringLiteral("CREATE TRIGGER refus %1 BEGIN SELECT RAISE(ABORT, 'refus'); END").arg(c.declencheur));

        const QString r = t.Reconnait("A05", false, true);
        EXPECT_TRUE(r.startsWith("Err:G98-erreur base de données (")) << r.toStdString();
        EXPECT_EQ(t.Goulottes(), c.goulottes);
        EXPECT_EQ(t.b.lignes().last(), "A <t> reconnaissance plateau A05 --> " + r);
        EXPECT_EQ(t.b.commandes().last(), "X$1100");
    }
}

} // namespace reconnaissance_goulottes_test
