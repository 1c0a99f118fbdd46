// Loading the gripper against the scripted gripper peer (exact statuses and measures) with
// the carriage simulated: what is refused before any move, the request a GET sends, the rows
// it writes, what a GET that found nothing leaves, and one transaction for the rows of a GET.

#include "station/boxes/ChargementGripper.h"

#include "station/stock/Journaux.h"
#include "tests/support/FixtureBoites.h"
#include "tests/support/CasLimitesGripper.h"

#include <string>
#include <vector>

namespace chargement_gripper_test {

using peers::GripperReply;
using peers::GripperRequest;
namespace Op = gripper::GripperOp;

namespace {

// Gripper geometry of both faces (mm).
constexpr qint32 kLongTapis = 400, kDeltaWmax = 160, kDistDoigt = 25, kEntre = 20, kOffsetZget = 7;

// A box row as the tests write and read it.
struct Ligne {
    // The defaults make a shelf box of station 1 that can be loaded as it stands, so a case
    // changes just the fields it is about. X 1200 also differs from the 1000 where the refusal
    // test parks the carriage.
    QString zone = QStringLiteral("E");
    QString lieu = QStringLiteral("A03");
    qint32 posX = 1200, posZ = 800, posY = 10, face = 1;
    qint32 largeur = 50, longueur = 100;
    qint32 station = 1;
    QString histo;
};

// Works on the station's real box table while a scripted peer answers the gripper requests. A test
// writes rows with Boite and Aboard, calls the loader, then compares the requests seen by the peer
// (Gets) and the rows left in the table (Lignes, Rangee, Compte). The loader, the options and the
// peer's request list live through all the cases of one test, so each case has to set what it
// depends on.
class ChargementGripperTest : public FixtureBoites {
protected:
    ChargementGripperTest() : FixtureBoites("chg")
    {
        BrancheErreursEtJournaux(st());
        // TabGripper is indexed by face number, 1 and 2. Both faces get the same measures, so a
        // different result between them comes from the face alone.
        for (std::size_t face : {1u, 2u}) {
            ParamGripper& g = st().Params().TabGripper[face];
            g.LongTapis = kLongTapis;
            g.DeltaWmax = kDeltaWmax;
            g.DistDoigtEtagere = kDistDoigt;
            g.DistEntreBoites = kEntre;
            g.OffsetZget = kOffsetZget;
        }
        Portee();
        // Counts the refreshes of the loading-zone list: a refusal must cause none, a load from a
        // chute exactly one.
        st().SurAfficheContenuTampon = [this] { ++tampon; };
    }

    // Inserts one box and returns its key. Cip, Libelle and the height of 30 are the same for each
    // box; the journal texts checked further down contain that Cip and label. A failed insert is
    // reported by the EXPECT but does not stop the test.
    qint32 Boite(const Ligne& l)
    {
        QVariant id;
        // The bound values follow the column list, with the literal 30 for Hauteur standing
        // between Longueur and CodeChargeur; a new column has to be added at the same place in
        // both.
        const platform::DbError e = st().BaseDAO.exec(
            QStringLiteral("INSERT INTO ULX_ListeProduits (Cip, Libelle, Largeur, Longueur, Hauteur, CodeChargeur, Zone, "
                           "Lieu, PosX, PosZ, Face, PosY, histodepl) VALUES ('3400930000001', 'DOLIPRANE', ?, ?, 30, ?, "
                           "?, ?, ?, ?, ?, ?, ?)"),
            {l.largeur, l.longueur, l.station, l.zone, l.lieu, l.posX, l.posZ, l.face, l.posY, l.histo}, nullptr, &id);
        EXPECT_TRUE(e.ok()) << e.text.toStdString();
        return id.toInt();
    }
    // A box aboard at posY along the belt.
    qint32 Aboard(qint32 posY, qint32 largeur = 50, qint32 longueur = 100)
    {
        // Zone 'G' with no place and X and Z at 0 is the form a loaded row takes. The default
        // width of 50 matters: a box to be loaded must be wider than the widest one aboard.
        Ligne l;
        l.zone = QStringLiteral("G");
        l.lieu.clear();
        l.posX = l.posZ = 0;
        l.posY = posY;
        l.largeur = largeur;
        l.longueur = longueur;
        return Boite(l);
    }
    // Every row of the box table, for comparing before and after.
    QStringList Lignes()
    {
        // Joins every column of a row into one text and orders the rows by key, so comparing two
        // snapshots shows a changed column as well as an added or missing row. NULL and empty text
        // look the same in it.
        QStringList lignes;
        EXPECT_TRUE(st().BaseDAO
                        .forEachRow(QStringLiteral("SELECT * FROM ULX_ListeProduits ORDER BY \"index\""), {},
                                    [&](const QSqlRecord& r) {
                                        QStringList champs;
                                        for (int i = 0; i < r.count(); ++i)
                                            champs << r.value(i).toString();
                                        lignes << champs.join(QLatin1Char('|'));
                                        return true;
                                    })
                        .ok());
        return lignes;
    }
    // With no such row, value(0) gives an empty record, so the caller's checks fail on empty
    // values instead of reading past the list.
    QSqlRecord Rangee(qint32 index)
    {
        QList<QSqlRecord> r;
        EXPECT_TRUE(st().BaseDAO.rows(QStringLiteral("SELECT * FROM ULX_ListeProduits WHERE \"index\" = ?"), {index}, r).ok());
        return r.value(0);
    }
    int Compte(const QString& sql)
    {
        QVariant n;
        EXPECT_TRUE(st().BaseDAO.value(sql, {}, n).ok());
        return n.toInt();
    }
    // Keeps the GETs among the peer's requests, oldest first. Vide does not empty that list, so a
    // test either counts before and after a call or looks at the last entry.
    std::vector<GripperRequest> Gets() const
    {
        std::vector<GripperRequest> gets;
        for (const auto& r : peer->Requests())
            if (r.Record.OpCode == Op::TEST_GET)
                gets.push_back(r);
        return gets;
    }
    // Starts a case with no boxes and an empty message zone, so texts searched there come from
    // this case. Chutes, options, error rows, journal rows, the peer's requests and the tampon
    // counter stay as they are; tests that depend on these reset them on their own.
    void Vide()
    {
        Exec(QStringLiteral("DELETE FROM ULX_ListeProduits"));
        ts.op.zone.clear();
    }

    ChargementGripper chargement{robot};
    int tampon = 0;
};

} // namespace

// Every refusal comes before the GET: no gripper operation, rows as they were; those before
// the move leave the carriage where it stood.
TEST_F(ChargementGripperTest, RefusalsLeaveTheGripperAndTheRowsAlone)
{
    // Gives the chute table a row, so that B0199 below is refused as one unknown chute and not
    // because the table is empty.
    Exec(QStringLiteral("INSERT INTO ULX_DescGoulottes (CodeGoulotte, PosX, PosZ, Largeur, Hauteur) "
                        "VALUES ('B0102', 1300, 700, 200, 80)"));
    struct Cas {
        const char* nom;
        std::vector<qint32> aboard;   // PosY of boxes aboard, 50 wide, 100 long
        std::vector<Ligne> place;     // boxes of the place, front first
        std::vector<int> charge;      // positions in place (-1: index 0, -2: an unknown index)
        const char* nbMax;
        const char* resultat;
        // True when the refusal comes only after the carriage has travelled to the place: X is
        // then expected at 1200 instead of 1000.
        bool bouge = false;
        const char* attente = "";
        // Turning the simulated travel off is what makes the move itself fail.
        bool simulation = true;
    };
    // 60 wide against 50 for the boxes aboard, so the width rule lets it through and the case
    // reaches the refusal it is about.
    Ligne large;
    large.largeur = 60;
    Ligne egal; // as wide as the boxes aboard
    Ligne autreStation = large;
    autreStation.station = 2;
    Ligne face3 = large;
    face3.face = 3;
    Ligne gripper = large;
    gripper.zone = QStringLiteral("G");
    // The front box covers 10 to 110 in depth, so 120 puts this one behind it at the same place.
    // The next two copies keep that depth and differ only by face or by X.
    Ligne derriere = large;
    derriere.posY = 120;
    Ligne autreFace = derriere;
    autreFace.face = 2;
    Ligne autreLieu = derriere;
    autreLieu.posX = 1250;
    Ligne goulotte = large;
    goulotte.zone = QStringLiteral("T");
    goulotte.lieu = QStringLiteral("B0102");
    Ligne goulotteInconnue = goulotte;
    goulotteInconnue.lieu = QStringLiteral("B0199");
    // The opening is the width plus 10: 151 + 10 = 161, one more than kDeltaWmax.
    Ligne tropLarge = large;
    tropLarge.largeur = 151;
    Ligne face2Court = large;
    face2Court.face = 2;
    // Three rows pin down the count limit. A setting of 12 still refuses a sixth box; "abc" leaves
    // no room at all; and two boxes with four aboard (4 + 2 = 6) are refused as a whole, not cut
    // down to the one that would fit. The column of 11 repeats a single box, which is enough
    // because its count is refused.
    const Cas cas[] = {
        {"index 0", {}, {large}, {-1}, "5", "Err:X99-inconnue"},
        {"unknown index", {}, {large}, {-2}, "5", "Err:X01-index boite inconnu"},
        {"on the gripper", {}, {gripper}, {0}, "5", "Err:X02-boite pas dans Etagere ou Zone de chg"},
        {"other station", {}, {autreStation}, {0}, "5", "Err:X03-boite pas pour ce gripper"},
        {"no such face", {}, {face3}, {0}, "5", "Err:X14-face inconnue (3)"},
        {"waiting for validation", {}, {large}, {0}, "5", "Err:X04-Goul en attente de validation", false,
         "B0101(2)-A03(1)-"},
        {"not the front box", {}, {large, derriere}, {1}, "5", "Err:X05-prod pas en facade"},
        {"as wide as the widest aboard", {120}, {egal}, {0}, "5", "Avt:X22-boite pas assez large"},
        {"five aboard", {100, 140, 180, 220, 260}, {large}, {0}, "5", "Avt:X20-plus de place dans gripper (nb Max)"},
        {"never a sixth", {100, 140, 180, 220, 260}, {large}, {0}, "12", "Avt:X20-plus de place dans gripper (nb Max)"},
        {"no room at all", {}, {large}, {0}, "abc", "Avt:X20-plus de place dans gripper (nb Max)"},
        // Face 1: 290 + 100 + 20 reaches the belt's 400.
        {"belt full from face 1", {290}, {large}, {0}, "5", "Avt:X21-plus de place dans gripper (dim)"},
        // Face 2: 220 - 2 x 100 - 20 = 0.
        {"belt full from face 2", {220}, {face2Court}, {0}, "5", "Avt:X21-plus de place dans gripper (dim)"},
        {"move fails", {}, {large}, {0}, "5", "Err:X06-defaut XZ (Err:D25-défaut réponse sur lecture registre)", false,
         "", false},
        {"unknown chute", {}, {goulotteInconnue}, {0}, "5", "Err:X07-goulotte inconnu", true},
        {"opening", {}, {tropLarge}, {0}, "5", "Err:X09-DeltaW > largeur max gripper", true},
        // Columns.
        {"column of 11", {}, {large}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "5",
         "Err:X12-trop de boites à charger simultanément (>10)"},
        {"column with index 0", {}, {large}, {0, -1}, "5", "Err:X13-index=0"},
        {"column on the gripper", {}, {gripper}, {0}, "5", "Err:X02-boite pas dans Etagere ou Zone de Chg"},
        {"column of two faces", {}, {large, autreFace}, {0, 1}, "5", "Err:X10-pas meme face ou pas meme type meuble"},
        {"column of two places", {}, {large, autreLieu}, {0, 1}, "5", "Err:X11-pas meme lieu, X ou Z"},
        {"column of 2 with 4 aboard", {100, 140, 180, 220}, {large, derriere}, {0, 1}, "5",
         "Avt:X20-plus de place dans gripper (nb Max)"},
        {"column narrower than aboard", {120}, {large, derriere}, {0, 1}, "5", "Avt:X22-boite pas assez large"},
        {"column from an unknown chute", {}, {goulotteInconnue}, {0}, "5", "Err:X07-goulotte inconnu B0199", true},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        Vide();
        // In the named case the boxes aboard are 70 wide, so the column's 60 is too narrow;
        // everywhere else 50 lets a 60 pass.
        for (qint32 y : c.aboard)
            Aboard(y, std::string(c.nom) == "column narrower than aboard" ? 70 : 50);
        QList<qint32> index;
        for (const Ligne& l : c.place)
            index << Boite(l);
        QList<qint32> charge;
        // Vide emptied the table and the last key inserted is the highest of this case, so that
        // key plus 100 belongs to no row.
        for (int k : c.charge)
            charge << (k == -1 ? 0 : k == -2 ? index.back() + 100 : index.at(k));
        // The limit, the waiting list and the simulation switch are written for each case, since
        // they outlive it: the switch left off by the failing move would make the following cases
        // fail at their move too.
        st().Options().SetText(QStringLiteral("Txt_NbBMaxSurGripper"), QString::fromLatin1(c.nbMax));
        st().ListeGoulAttenteValidation = QString::fromLatin1(c.attente);
        st().Options().SetValue(QStringLiteral("ChkSimulDeplXZ"), c.simulation);
        // A known start away from the place's X of 1200, so that X afterwards tells whether the
        // carriage moved.
        Chariot(1000, 1000);
        const QStringList avant = Lignes();
        // The case's name selects the method: names beginning with "column" go through
        // ChargeNBoitesDansGripper, the others through Charge1BoiteDansGripper. Renaming a case
        // can therefore change what it tests, and the messages differ slightly between the two.
        const bool colonne = std::string(c.nom).rfind("column", 0) == 0;
        // Both start as true, so finding them false below proves that a refused column clears
        // them.
        bool largeur = true, nombre = true;
        const QString r = colonne ? chargement.ChargeNBoitesDansGripper(static_cast<qint32>(charge.size()), charge,
                                                                         QList<qint32>(charge.size(), 1), largeur, nombre)
                                  : chargement.Charge1BoiteDansGripper(charge.front());
        EXPECT_EQ(r, QString::fromUtf8(c.resultat));
        // The peer's list is not cleared between cases, so this also holds for all the cases
        // before.
        EXPECT_TRUE(Gets().empty());
        EXPECT_EQ(Lignes(), avant);
        EXPECT_EQ(X(), c.bouge ? 1200 : 1000);
        if (colonne) {
            EXPECT_FALSE(largeur || nombre);
        }
        EXPECT_EQ(tampon, 0);
    }
}

// What one box's GET sends and what its rows become: the history, the gripper row, the
// pushes of the boxes aboard, the carriage at the place.
TEST_F(ChargementGripperTest, OneBoxBecomesAGripperRowAndPushesTheBoxesAboard)
{
    // The doubled quote is SQL for the name B'102, which checks that a quote in a chute's name
    // gets through the lookup and the update. The width of 70 gives the opening of 76.
    Exec(QStringLiteral("INSERT INTO ULX_DescGoulottes (CodeGoulotte, PosX, PosZ, Largeur, Hauteur) "
                        "VALUES ('B''102', 1300, 700, 70, 80)"));
    struct Cas {
        const char* nom;
        Ligne boite;
        std::vector<qint32> aboard; // PosY before
        std::vector<qint32> apres;  // PosY after
        // Empty stands for the long history, whose expected text is built in the check itself.
        const char* histo;
        qint32 posY;
        float fingerPos, fingerWidth;
        int tampon;
    };
    Ligne etagere;
    etagere.lieu = QStringLiteral("A03");
    // A short X, so that the zero padding to five digits shows in the history: 00085.
    etagere.posX = 85;
    etagere.posY = 10;
    etagere.largeur = 60;
    etagere.histo = QStringLiteral("/TB0102");
    Ligne face2 = etagere;
    face2.face = 2;
    Ligne goulotte = etagere;
    // Only X agrees with the chute's own row. Z stays at 800 while the chute has 700, so the
    // carriage check below shows that Z comes from the box's row.
    goulotte.zone = QStringLiteral("T");
    goulotte.lieu = QStringLiteral("B'102");
    goulotte.posX = 1300;
    goulotte.histo.clear();
    Ligne longue = etagere;
    // 98 characters plus the 11 of "/EA03-00085" make 109; the history keeps the last 100, so nine
    // of the x drop off at the front.
    longue.histo = QString(98, QLatin1Char('x'));
    // The fingers go to 10 + 100 + 25 - 15 = 120. Each box aboard moves by the new box's length
    // plus the gap, 100 + 20 = 120: on face 1 from 120 to 240 and from 250 to 370, on face 2 from
    // 300 back to 180. The new box itself lands at its own length, 100, on face 1 and at the
    // belt's length, 400, on face 2.
    const Cas cas[] = {
        // Depth PosY + Longueur + DistDoigtEtagere - 15, negated for face 1; opening width + 10.
        {"shelf, face 1", etagere, {120, 250}, {240, 370}, "/TB0102/EA03-00085", 100, -120, 70, 0},
        // Face 2: the box goes to the belt's face-2 end, the others towards face 1.
        {"shelf, face 2", face2, {300}, {180}, "/TB0102/EA03-00085", kLongTapis, 120, 70, 0},
        // A chute: its width + 6, no X in the history, the loading-zone list refreshed.
        {"chute", goulotte, {}, {}, "/TB'102", 100, -120, 76, 1},
        {"long history", longue, {}, {}, "", 100, -120, 70, 0},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        Vide();
        // Vide leaves this counter alone, and the chute case expects exactly one refresh.
        tampon = 0;
        std::vector<qint32> aboard;
        for (qint32 y : c.aboard)
            aboard.push_back(Aboard(y));
        const qint32 index = Boite(c.boite);
        const std::size_t avant = Gets().size();
        EXPECT_EQ(chargement.Charge1BoiteDansGripper(index), QStringLiteral("Ok")) << zone().toStdString();
        EXPECT_EQ(st().LieuEnCoursGripper, c.boite.lieu);
        EXPECT_EQ(X(), c.boite.posX);
        // Z is lifted by the GET offset: 800 + 7 = 807.
        EXPECT_EQ(Z(), c.boite.posZ + kOffsetZget);

        const auto gets = Gets();
        ASSERT_EQ(gets.size(), avant + 1);
        const gripper::T_Gripper_Operation& get = gets.back().Record;
        EXPECT_EQ(get.FingerPos, c.fingerPos);
        EXPECT_EQ(get.FingerWidth, c.fingerWidth);
        EXPECT_EQ(get.Pack_List.Nactive, 1);
        EXPECT_EQ(get.Pack_List.Packs[0].Length, 100.0f);
        // Packs_OnGripper lists the boxes aboard before the GET; the box being taken is only in
        // Pack_List.
        EXPECT_EQ(get.Packs_OnGripper.Nactive, static_cast<std::int32_t>(c.aboard.size()));

        const QSqlRecord r = Rangee(index);
        EXPECT_EQ(r.value(QStringLiteral("Zone")).toString(), QStringLiteral("G"));
        EXPECT_EQ(r.value(QStringLiteral("Lieu")).toString(), QString());
        EXPECT_EQ(r.value(QStringLiteral("PosX")).toInt(), 0);
        EXPECT_EQ(r.value(QStringLiteral("PosZ")).toInt(), 0);
        // A box loaded alone gets face 0, whereas a column stores the face the caller gives for
        // each box.
        EXPECT_EQ(r.value(QStringLiteral("Face")).toInt(), 0);
        EXPECT_EQ(r.value(QStringLiteral("PosY")).toInt(), c.posY);
        EXPECT_EQ(r.value(QStringLiteral("usermodif")).toString(), QStringLiteral("gripperG"));
        const QString histo = r.value(QStringLiteral("histodepl")).toString();
        if (*c.histo) {
            EXPECT_EQ(histo, QString::fromUtf8(c.histo));
        } else {
            // The expected text is cut from the right, so the newest move is the part that
            // survives.
            EXPECT_EQ(histo, (QString(98, QLatin1Char('x')) + QStringLiteral("/EA03-00085")).right(100));
        }
        for (std::size_t k = 0; k < aboard.size(); ++k)
            EXPECT_EQ(Rangee(aboard[k]).value(QStringLiteral("PosY")).toInt(), c.apres[k]);
        EXPECT_EQ(tampon, c.tampon);
        // One line for each box aboard, the new one included, and two more.
        EXPECT_EQ(st().Gripper().Lignes().size(), 2 + c.aboard.size() + 1);
    }
}

// A column: one GET for all, the first box deepest on the belt, each with the caller's
// face; the measures are checked against the boxes taken and only reported.
TEST_F(ChargementGripperTest, AColumnLoadsInOneGetAndItsMeasuresAreOnlyReported)
{
    struct Cas {
        const char* nom;
        qint32 face;
        float longueurLue, largeurLue;
        // Mirrors Chk_ControlNbBoitesSurGET. With it off, a wrong count still sets the flag but
        // writes no line about it.
        bool controle;
        bool nombre, largeur;
        const char* ligne; // "" : no such line
        std::vector<qint32> posY;
    };
    // Three boxes of 100 should measure 300: 260 still counts as three, 240 as two. For a width of
    // 50, 53 passes while 46 and 54 are reported. Zeros mean nothing was measured and raise no
    // flag. On face 1 the positions step by 100 + 20 from the last box at 100, giving 220 and 340;
    // on face 2 the first box is at 160 and the last at 400.
    const Cas cas[] = {
        {"as sent", 1, 300, 50, true, false, false, "", {340, 220, 100}},
        {"260 passes", 1, 260, 53, true, false, false, "", {340, 220, 100}},
        {"240 is two", 1, 240, 46, true, true, true, " -------> Nombre de boite ou longueur lue incorrecte <-------- 2 boite(s) au lieu de 3", {340, 220, 100}},
        {"unreported count", 1, 240, 54, false, true, true, " -------> Largeur de boite incorrecte <----------- 54 au lieu de 50 mm", {340, 220, 100}},
        {"nothing measured", 2, 0, 0, true, false, false, "", {160, 280, 400}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        Vide();
        QList<qint32> index;
        // The depths are deliberately not evenly spaced: the finger position has to come from the
        // last box's own 215, not from a count of lengths.
        for (qint32 y : {10, 110, 215}) {
            Ligne l;
            l.posY = y;
            l.face = c.face;
            index << Boite(l);
        }
        Ligne autre; // stays: another place
        autre.posX = 1500;
        const qint32 reste = Boite(autre);
        st().Options().SetValue(QStringLiteral("Chk_ControlNbBoitesSurGET"), c.controle);
        // The reply takes the status first, then the width, then the length.
        peer->ScriptOnce(Op::TEST_GET, {GripperReply::Measured(0, c.largeurLue, c.longueurLue, 0)});
        bool largeur = true, nombre = true;
        // The faces 2, 1, 2 differ from the one in the rows, so the Face check below can tell the
        // caller's value from the box's own. The result stays Ok even when the measures disagree.
        EXPECT_EQ(chargement.ChargeNBoitesDansGripper(3, index, {2, 1, 2}, largeur, nombre), QStringLiteral("Ok"));
        EXPECT_EQ(nombre, c.nombre);
        EXPECT_EQ(largeur, c.largeur);
        EXPECT_TRUE(zone().contains(QStringLiteral(" largLuGET=") + QString::number(c.largeurLue) +
                                    QStringLiteral("   LongLuGET=") + QString::number(c.longueurLue) + QStringLiteral(" mm")))
            << zone().toStdString();
        if (*c.ligne) {
            EXPECT_TRUE(zone().contains(QString::fromUtf8(c.ligne))) << zone().toStdString();
        }
        EXPECT_EQ(zone().contains(QStringLiteral("boite(s) au lieu de")), c.nombre && c.controle);

        const auto gets = Gets();
        ASSERT_FALSE(gets.empty());
        const gripper::T_Gripper_Operation& get = gets.back().Record;
        EXPECT_EQ(get.Pack_List.Nactive, 3);
        // Behind the last box: 215 + 100 + 25 - 15.
        EXPECT_EQ(get.FingerPos, c.face == 1 ? -325.0f : 325.0f);
        for (int j = 0; j < 3; ++j) {
            const QSqlRecord r = Rangee(index[j]);
            EXPECT_EQ(r.value(QStringLiteral("Zone")).toString(), QStringLiteral("G"));
            EXPECT_EQ(r.value(QStringLiteral("PosY")).toInt(), c.posY[static_cast<std::size_t>(j)]) << j;
            EXPECT_EQ(r.value(QStringLiteral("Face")).toInt(), j == 1 ? 1 : 2);
        }
        EXPECT_EQ(Rangee(reste).value(QStringLiteral("Zone")).toString(), QStringLiteral("E"));
    }
}

// A column longer than the gripper may take at once: the front boxes go, the rest stays in
// place for the next GET.
TEST_F(ChargementGripperTest, AColumnAboveTheGrippersLimitLoadsOnlyThatMany)
{
    struct Cas {
        const char* nbMax;
        qint32 nb;
        int charges;
    };
    // A setting of 12 is capped at five, 3 is taken as it reads, and a column shorter than the
    // limit goes whole.
    const Cas cas[] = {{"5", 7, 5}, {"12", 7, 5}, {"3", 7, 3}, {"5", 4, 4}};
    for (const Cas& c : cas) {
        SCOPED_TRACE(std::string(c.nbMax) + " " + std::to_string(c.nb));
        Vide();
        QList<qint32> index;
        for (qint32 j = 0; j < c.nb; ++j) {
            Ligne l;
            l.posY = 10 + 50 * j;
            // Short boxes, so that the count and not the belt is the limit: five take 5 x (40 +
            // 20) = 300 of the 400.
            l.longueur = 40;
            index << Boite(l);
        }
        st().Options().SetText(QStringLiteral("Txt_NbBMaxSurGripper"), QString::fromLatin1(c.nbMax));
        bool largeur = false, nombre = false;
        EXPECT_EQ(chargement.ChargeNBoitesDansGripper(c.nb, index, QList<qint32>(c.nb, 1), largeur, nombre),
                  QStringLiteral("Ok"));
        const auto gets = Gets();
        ASSERT_FALSE(gets.empty());
        // With five taken out of seven, the fingers reach behind the fifth: 10 + 200 + 40 + 25 -
        // 15 = 260, negated for face 1. The two boxes left must not count in the depth.
        EXPECT_EQ(gets.back().Record.Pack_List.Nactive, c.charges);
        // Behind the last box taken.
        EXPECT_EQ(gets.back().Record.FingerPos, -static_cast<float>(10 + 50 * (c.charges - 1) + 40 + kDistDoigt - 15));
        EXPECT_EQ(Compte(QStringLiteral("SELECT count(*) FROM ULX_ListeProduits WHERE Zone = 'G'")), c.charges);
        EXPECT_EQ(Compte(QStringLiteral("SELECT count(*) FROM ULX_ListeProduits WHERE Zone = 'E' AND Lieu = 'A03'")),
                  c.nb - c.charges);
        EXPECT_EQ(zone().contains(QStringLiteral(" prises par ce GET, les autres restent en place")), c.charges < c.nb);
    }
}

// Every text of the limits: a column of eight goes in one GET of as many boxes as the limit
// reads, none for 0; a GET that found nothing names those boxes only in the error list; the
// caller learns how many the GET was sent for.
TEST_F(ChargementGripperTest, AColumnGetCarriesTheLimitAsItReads)
{
    for (const CasLimiteGripper& c : kCasLimitesGripper) {
        // 0 is a successful GET, -6 one that found no box; the limit has to hold for both.
        for (const qint32 status : {0, -6}) {
            SCOPED_TRACE(std::string("\"") + c.texte + "\" status " + std::to_string(status));
            Vide();
            // Vide does not touch the error list, and the count below must cover this case only.
            Exec(QStringLiteral("DELETE FROM ULX_ListeErreurs"));
            QList<qint32> index;
            for (qint32 j = 0; j < 8; ++j) {
                Ligne l;
                l.posY = 10 + 50 * j;
                l.longueur = 40;
                index << Boite(l);
            }
            TexteLimitesGripper(st().Options(), c.texte);
            peer->Script(Op::TEST_GET, {GripperReply::Measured(status, 0, 0, 0)});
            const std::size_t getsAvant = Gets().size();
            bool largeur = false, nombre = false;
            const QString r = chargement.ChargeNBoitesDansGripper(8, index, QList<qint32>(8, 1), largeur, nombre);

            const auto gets = Gets();
            // With a limit of 0 the column is refused before anything is sent to the gripper, for
            // either status.
            if (c.limite == 0) {
                EXPECT_EQ(r, QStringLiteral("Avt:X20-plus de place dans gripper (nb Max)"));
                EXPECT_EQ(gets.size(), getsAvant);
            } else {
                // "Avt:X23" is seven characters long; "Ok" is shorter and left(7) returns it
                // whole.
                EXPECT_EQ(r.left(7), status == 0 ? QStringLiteral("Ok") : QStringLiteral("Avt:X23"));
                ASSERT_EQ(gets.size(), getsAvant + 1);
                EXPECT_EQ(gets.back().Record.Pack_List.Nactive, c.limite);
            }
            EXPECT_EQ(Compte(QStringLiteral("SELECT count(*) FROM ULX_ListeProduits WHERE Zone = 'G'")),
                      status == 0 ? c.limite : 0);
            // One error row for each box the GET was sent for: with a limit of 3, three rows and
            // not eight.
            EXPECT_EQ(Compte(QStringLiteral("SELECT count(*) FROM ULX_ListeErreurs WHERE Fonction = 'GET'")),
                      status == 0 ? 0 : c.limite);
            // The same loader serves all the cases, so a refused column must also bring the count
            // back to 0 rather than keep that of the previous GET.
            EXPECT_EQ(chargement.NbBoitesGET(), c.limite);
        }
    }
}

// A GET that found no box leaves the rows for the caller, with an error row and a journal
// line per box; any other failure one error row.
TEST_F(ChargementGripperTest, AGetThatFindsNoBoxLeavesTheRowsAndSaysWhy)
{
    struct Cas {
        qint32 status;
        bool colonne;
        const char* resultat;
        const char* message;
        const char* journal; // "" : none
    };
    // -7, -6 and -12 mean that no box was there: a warning the caller can act on, plus journal
    // lines. Any other failure is an error without a journal line. The texts are compared exactly,
    // down to the space before "(i=" that the single load leaves out for -7 and the column has.
    const Cas cas[] = {
        {-7, false, "Avt:X23-Pas de boite à l'emplacement spécifié (non vue)", "Avt: Boite absente (non vue)",
         "Err boite absente (non vue)(i=%1 lieu=A03-1200 DOLIPRANE)"},
        {-6, false, "Avt:X23-Pas de boite à l'emplacement spécifié", "Avt: Boite absente", "Err boite absente (i=%1 lieu=A03-1200 DOLIPRANE)"},
        {-12, false, "Avt:X23-Pas de boite à l'emplacement spécifié (non sentie)", "Avt: Boite absente (pas sentie)",
         "Err boite absente (non sentie) (i=%1 lieu=A03-1200 DOLIPRANE)"},
        {-5, false, "Err:X08-défaut gripper (status=-5)", "Err: Gripper (get)", ""},
        {-7, true, "Avt:X23-Pas de boite(s) à l'emplacement spécifié (non vue)", "Avt: Boite absente (non vue)",
         "Err boite absente (non vue) (i=%1 lieu=A03-1200 DOLIPRANE)"},
        {-32093, true, "Err:X08-défaut gripper (status=-32093)", "Err: Gripper (get)", ""},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(std::to_string(c.status) + (c.colonne ? " column" : ""));
        Vide();
        Exec(QStringLiteral("DELETE FROM ULX_ListeErreurs"));
        Exec(QStringLiteral("DELETE FROM MemoModifProduitsParams"));
        // 40 wide, narrower than the 50 of the boxes to load; an equal width would be refused
        // before the GET.
        Aboard(150, 40);
        Ligne l;
        const qint32 premier = Boite(l);
        l.posY = 120;
        const qint32 second = Boite(l);
        const QStringList avant = Lignes();
        peer->ScriptOnce(Op::TEST_GET, {GripperReply::Measured(c.status, 0, 0, 0)});
        bool largeur = false, nombre = false;
        const QString r = c.colonne ? chargement.ChargeNBoitesDansGripper(2, {premier, second}, {1, 1}, largeur, nombre)
                                    : chargement.Charge1BoiteDansGripper(premier);
        EXPECT_EQ(r, QString::fromUtf8(c.resultat));
        // The box aboard is in the snapshot too: a failed GET must not push it.
        EXPECT_EQ(Lignes(), avant);

        // Two error rows only when a column finds nothing; the -32093 column has no journal text
        // and gets a single row, which names its first box.
        const int nbBoites = *c.journal && c.colonne ? 2 : 1;
        QList<QSqlRecord> erreurs;
        ASSERT_TRUE(st().BaseDAO
                        .rows(QStringLiteral("SELECT indexBoite, Cip, Lieu, PosX, Fonction, CodeErreur, Msg "
                                             "FROM ULX_ListeErreurs ORDER BY ID_erreur"),
                              {}, erreurs)
                        .ok());
        ASSERT_EQ(erreurs.size(), nbBoites);
        for (int k = 0; k < nbBoites; ++k) {
            const QSqlRecord& e = erreurs[k];
            EXPECT_EQ(e.value(0).toInt(), k == 0 ? premier : second);
            EXPECT_EQ(e.value(2).toString(), QStringLiteral("A03"));
            EXPECT_EQ(e.value(3).toInt(), 1200);
            EXPECT_EQ(e.value(4).toString(), QStringLiteral("GET"));
            EXPECT_EQ(e.value(5).toInt(), c.status);
            EXPECT_EQ(e.value(6).toString(), QString::fromUtf8(c.message));
        }
        QList<QSqlRecord> journal;
        ASSERT_TRUE(st().BaseDAO
                        .rows(QStringLiteral("SELECT QuoiModif, ElementModif, DetailModif, QuiModif "
                                             "FROM MemoModifProduitsParams ORDER BY OrdreModif"),
                              {}, journal)
                        .ok());
        ASSERT_EQ(journal.size(), *c.journal ? nbBoites : 0);
        for (int k = 0; k < journal.size(); ++k) {
            EXPECT_EQ(journal[k].value(0).toString(), QStringLiteral("ErrChgBoit"));
            EXPECT_EQ(journal[k].value(1).toString(), QStringLiteral("3400930000001"));
            // %1 is the key of the box, so each journal line must name its own box, in the order
            // of the column.
            EXPECT_EQ(journal[k].value(2).toString(), QString::fromUtf8(c.journal).arg(k == 0 ? premier : second));
            EXPECT_EQ(journal[k].value(3).toString(), QStringLiteral("Ulmix1"));
        }
    }
}

// The rows of a GET go together: a statement refused halfway (here by a trigger) leaves
// every row as it was, and the result carries the engine's text.
TEST_F(ChargementGripperTest, AStatementRefusedHalfwayLeavesEveryRowAsItWas)
{
    struct Cas {
        const char* nom;
        const char* quand; // the trigger's condition
    };
    // OLD holds the values before the update. The column's boxes are still in zone 'E' then, so
    // the first condition stops only the push of the box at 150; the second stops only the box at
    // 120.
    const Cas cas[] = {
        {"push of the box aboard", "OLD.Zone = 'G'"},
        {"second box of the column", "OLD.PosY = 120"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        Vide();
        // The trigger of the previous case still exists, and a second one of the same name could
        // not be created.
        Exec(QStringLiteral("DROP TRIGGER IF EXISTS refus"));
        Aboard(150, 40);
        Ligne l;
        const qint32 premier = Boite(l);
        l.posY = 120;
        const qint32 second = Boite(l);
        // Created after the inserts and only for updates. ABORT undoes the refused statement alone
        // and leaves the transaction open, so the updates already made disappear only if the
        // loader rolls back.
        Exec(QStringLiteral("CREATE TRIGGER refus BEFORE UPDATE ON ULX_ListeProduits WHEN ") + QLatin1String(c.quand) +
             QStringLiteral(" BEGIN SELECT RAISE(ABORT, 'mise a jour refusee'); END"));
        const QStringList avant = Lignes();
        const std::size_t gets = Gets().size();
        bool largeur = false, nombre = false;
        const QString r = chargement.ChargeNBoitesDansGripper(2, {premier, second}, {1, 1}, largeur, nombre);
        EXPECT_TRUE(r.startsWith(QStringLiteral("Err:X98-erreur base de données ("))) << r.toStdString();
        EXPECT_TRUE(r.contains(QStringLiteral("mise a jour refusee"))) << r.toStdString();
        EXPECT_TRUE(chargement.DerniereErreur.failed());
        // The refusal comes after the gripper has answered: the GET was sent exactly once,
        // although no row shows it.
        EXPECT_EQ(Gets().size(), gets + 1);
        EXPECT_EQ(Lignes(), avant);
        // Nothing is held: the next statement is not inside a forgotten transaction.
        EXPECT_FALSE(st().BaseDAO.inTransaction());
    }
    Exec(QStringLiteral("DROP TRIGGER refus"));
}

} // namespace chargement_gripper_test
