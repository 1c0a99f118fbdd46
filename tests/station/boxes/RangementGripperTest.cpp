// Storing the gripper's boxes against the scripted gripper peer (exact statuses) with the
// carriage simulated: the face and the group, where the group goes for each destination, the
// put request, the rows afterwards, what each outcome leaves, and one transaction for the
// stored rows, the boxes left aboard and the chute's stock.

#include "station/boxes/RangementGripper.h"

#include "station/boxes/ManipulationBoites.h"
#include "station/stock/Journaux.h"
#include "tests/support/FixtureBoites.h"

#include <QDateTime>
#include <QTimer>

#include <algorithm>
#include <string>
#include <vector>

namespace rangement_gripper_test {

using peers::GripperReply;
using peers::GripperRequest;
namespace Op = gripper::GripperOp;

namespace {

const QString kA = QStringLiteral("3400930000001");
const QString kB = QStringLiteral("3400930000002");

// Gripper geometry of both faces (mm).
using Geo = GeometrieRangement;
constexpr qint32 kDistDoigt = Geo::DistDoigt, kEntre = Geo::Entre, kDoigtPUTA = Geo::DoigtPUTA,
                 kOffsetA = Geo::OffsetA, kOffsetE = Geo::OffsetE;

// Station 1: shelves E (face 1) and F (face 2), 500 deep; the loading zone T on face 2, 400
// deep; the dispensing machine's cabinets B (face 1) and C (face 2), 600 deep; eject
// positions Y-EJEC-01 (face 1, X 2100) and X-EJEC-02 (face 2, X 2200); a bin Z-POUB-01 on
// face 1 at X 2500.
class RangementGripperTest : public FixtureBoites {
protected:
    RangementGripperTest() : FixtureBoites("rg")
    {
        BrancheErreursEtJournaux(st());
        GeometrieGripper();
        Portee();
        st().SurAfficheContenuTampon = [this] { ++tampon; };
        st().SurInventaireGoulotteLaser = [](const QString&, const QString&, bool) {
            return QStringLiteral("Err:I99-inventaire non prévu");
        };
        for (const char* m : {"E1E500", "F2E500", "T2T400", "B1A600", "C2A600", "Y1S0", "X2S0", "Z1S0"}) {
            const QString d = QString::fromLatin1(m);
            magasin.Meuble(d.left(1), d.mid(2, 1), d.mid(1, 1).toInt(), d.mid(3).toInt());
        }
        Position(QStringLiteral("Y-EJEC-01"), 2100, 700);
        Position(QStringLiteral("X-EJEC-02"), 2200, 700);
        Position(QStringLiteral("Z-POUB-01"), 2500, 900, 400);
        Produit(kA);
    }

    void Position(const QString& code, int x, int z, int largeur = 300, int hauteur = 100)
    {
        Exec(QStringLiteral("INSERT OR REPLACE INTO ULX_DescGoulottes (CodeGoulotte, PosX, PosZ, Largeur, Hauteur) "
                            "VALUES (?, ?, ?, ?, ?)"),
             {code, x, z, largeur, hauteur});
    }
    void Produit(const QString& cip)
    {
        magasin.Produit(cip, 60, 30, 100);
    }
    // A chute of the dispensing machine for kA, its stock counted a moment ago; its posauto number.
    qint32 Goulotte(const QString& meuble, int stock, int largeur = 70)
    {
        QVariant id;
        EXPECT_TRUE(st().BaseDAO
                        .exec(QStringLiteral("INSERT INTO posauto (CIP, Meuble, Rail, Colonne, ORDRE, Stock, StockMaxi, "
                                             "DateInventaire) VALUES (?, ?, 3, 12, 1, ?, 0, ?)"),
                              {kA, meuble, stock, platform::SqlDateTime(QDateTime::currentDateTime())}, nullptr, &id)
                        .ok());
        Position(meuble + QStringLiteral("0312"), 1500, 800, largeur, 40);
        return id.toInt();
    }
    // A box aboard; its index.
    qint32 Aboard(const QString& cip, qint32 largeur, qint32 longueur, qint32 posY, qint32 face = 0,
                  const QString& histo = QString())
    {
        QVariant id;
        const platform::DbError e = st().BaseDAO.exec(
            QStringLiteral("INSERT INTO ULX_ListeProduits (Cip, Largeur, Longueur, Hauteur, CodeChargeur, Zone, Lieu, "
                           "PosX, PosZ, Face, PosY, histodepl) VALUES (?, ?, ?, 30, 1, 'G', '', 0, 0, ?, ?, ?)"),
            {cip, largeur, longueur, face, posY, histo}, nullptr, &id);
        EXPECT_TRUE(e.ok()) << e.text.toStdString();
        return id.toInt();
    }
    // A box of kA standing on a shelf, its front face at posY.
    void SurEtagere(const QString& lieu, qint32 face, qint32 posY, qint32 largeur = 80)
    {
        Exec(QStringLiteral("INSERT INTO ULX_ListeProduits (Cip, Largeur, Longueur, Hauteur, CodeChargeur, Zone, Lieu, "
                            "PosX, PosZ, Face, PosY) VALUES (?, ?, 100, 40, 1, 'E', ?, 1200, 1020, ?, ?)"),
             {kA, largeur, lieu, face, posY});
    }
    // An empty chute T0101 of the loading zone.
    void ZoneChargement()
    {
        Exec(QStringLiteral("INSERT INTO ULX_DescPlateaux (CodePlateau, posXgauche, posXdroit, posZgauche, posZdroit, "
                            "HauteurUtile, PrioriteNonBrelith, OrdrePlateau) VALUES ('T01', 1000, 2000, 900, 900, 60, 0, 1)"));
        Position(QStringLiteral("T0101"), 1100, 900, 90, 60);
    }

    struct Issue {
        QString resultat, destination;
    };
    Issue Range(const char* destination)
    {
        Issue i;
        i.destination = QString::fromUtf8(destination);
        QString exclus;
        i.resultat = rangement.Range1BoiteDuGripper(i.destination, exclus);
        return i;
    }
    std::vector<GripperRequest> Puts() const
    {
        std::vector<GripperRequest> puts;
        for (const auto& r : peer->Requests())
            if (r.Record.OpCode == Op::TEST_PUTS || r.Record.OpCode == Op::TEST_PUTA || r.Record.OpCode == Op::PUTA)
                puts.push_back(r);
        return puts;
    }
    QStringList Boites() { return Lignes(QStringLiteral("SELECT * FROM ULX_ListeProduits ORDER BY \"index\"")); }
    // index|PosY of the boxes still aboard.
    QStringList Gripper()
    {
        return Lignes(QStringLiteral("SELECT \"index\", PosY FROM ULX_ListeProduits WHERE Zone = 'G' ORDER BY \"index\""));
    }
    QStringList Erreurs()
    {
        return Lignes(QStringLiteral("SELECT indexBoite, Lieu, Fonction, CodeErreur, Msg FROM ULX_ListeErreurs "
                                     "ORDER BY ID_erreur"));
    }
    static QString L(std::initializer_list<qint32> champs)
    {
        QStringList l;
        for (qint32 c : champs)
            l << QString::number(c);
        return l.join(QLatin1Char('|'));
    }
    void Efface()
    {
        Exec(QStringLiteral("DELETE FROM ULX_ListeProduits"));
        Exec(QStringLiteral("DELETE FROM ULX_ListeErreurs"));
        ts.op.zone.clear();
        Chariot(1000, 1000);
    }

    ManipulationBoites boites{robot};
    RangementGripper rangement{robot, boites};
    int tampon = 0;
};

} // namespace

// The widest box leaves first, by the face it is nearest to; boxes all as wide leave by the
// face of the product's machine chute, else of the last row, else of the loading zone. The
// eject destination shows the face: its first eject position of that face, whatever number
// was typed.
TEST_F(RangementGripperTest, TheFaceFollowsTheWidestBoxOrElseTheChuteTheRowOrTheLoadingZone)
{
    struct Boite {
        const char* cip;
        qint32 largeur, posY, face;
    };
    struct Cas {
        const char* nom;
        std::vector<Boite> aboard;
        bool goulotteFace2;
        qint32 face;
        std::vector<int> partent; // the boxes stored, by rank above
        std::vector<qint32> restent; // PosY of the others afterwards
        bool deuxFaces;
    };
    const Cas cas[] = {
        {"widest nearer face 1", {{"1", 80, 120, 0}, {"2", 60, 300, 0}}, false, 1, {0}, {300 - 100 - kEntre}, false},
        {"widest nearer face 2", {{"1", 80, 120, 0}, {"2", 60, 50, 0}}, false, 2, {0}, {50 + 100 + kEntre}, false},
        {"equal widths: the chute", {{"1", 70, 100, 1}, {"1", 70, 220, 1}}, true, 2, {0, 1}, {}, true},
        {"equal widths: the last row", {{"1", 70, 100, 2}, {"1", 70, 220, 1}}, false, 1, {0, 1}, {}, true},
        {"equal widths: the loading zone", {{"1", 70, 100, 1}, {"1", 70, 220, 0}}, false, 2, {0, 1}, {}, true},
        // A face the gripper has no geometry for counts as none.
        {"a row of face 3", {{"1", 70, 100, 1}, {"1", 70, 220, 3}}, false, 2, {0, 1}, {}, true},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        Efface();
        Exec(QStringLiteral("DELETE FROM posauto"));
        if (c.goulotteFace2)
            Goulotte(QStringLiteral("C"), 0);
        std::vector<qint32> index;
        for (const Boite& b : c.aboard)
            index.push_back(Aboard(b.cip[0] == '1' ? kA : kB, b.largeur, 100, b.posY, b.face));
        const std::size_t avant = Puts().size();

        const Issue i = Range("J2");
        EXPECT_EQ(i.resultat, "Ok") << zone().toStdString();
        EXPECT_EQ(i.destination, "J2");
        EXPECT_EQ(X(), c.face == 1 ? 2100 : 2200);
        EXPECT_EQ(Z(), 700 + kOffsetA);
        const auto puts = Puts();
        ASSERT_EQ(puts.size(), avant + 1);
        const gripper::T_Gripper_Operation& put = puts.back().Record;
        EXPECT_EQ(put.OpCode, Op::TEST_PUTA);
        EXPECT_EQ(put.Pack_List.Nactive, static_cast<std::int32_t>(c.partent.size()));
        EXPECT_EQ(put.FingerPos, (c.face == 1 ? -1.0f : 1.0f) * (kDistDoigt - kDoigtPUTA));
        // Not a chute: the clamp opens W + 4.
        EXPECT_EQ(put.FingerWidth, static_cast<float>(c.aboard[static_cast<std::size_t>(c.partent[0])].largeur + 4));
        Voit(QStringLiteral(" vide gripper par la face = ") + QString::number(c.face));
        Voit(QStringLiteral("  (avec possibilité de vider par l'autre face)"), c.deuxFaces);
        // Stored where the station keeps no rows: updated, then deleted.
        QStringList restent;
        for (std::size_t k = 0; k < index.size(); ++k)
            if (std::find(c.partent.begin(), c.partent.end(), static_cast<int>(k)) == c.partent.end())
                restent << L({index[k], c.restent.at(restent.size())});
        EXPECT_EQ(Gripper(), restent);
        EXPECT_EQ(Boites().size(), restent.size());
        for (int k : c.partent)
            Voit(QStringLiteral(" - supprime le produit ") + (c.aboard[static_cast<std::size_t>(k)].cip[0] == '1' ? kA : kB) +
                 QStringLiteral(" (") + QString::number(index[static_cast<std::size_t>(k)]) +
                 QStringLiteral(") de la base ULMIX"));
        EXPECT_EQ(st().LieuEnCoursGripper, c.face == 1 ? "Y-EJEC-01" : "X-EJEC-02");
    }
}

// From the exit end A, A, A, then B: towards a shelf a B less than 10 mm narrower cuts the
// group to one box; 15 mm narrower keeps A, A, A, which a PUTE must then put one by one.
// Into a machine chute the rule applies only with the option of the old PUTA.
TEST_F(RangementGripperTest, TheGroupStopsAtAnotherProductAndAPuteSeparatesItsBoxes)
{
    Goulotte(QStringLiteral("B"), 0);
    struct Cas {
        const char* nom;
        const char* destination;
        qint32 largeurB;
        bool puta3;
        std::int32_t op, n;
        bool separation;
    };
    const Cas cas[] = {
        {"shelf, B 5 mm narrower", "E", 55, false, Op::TEST_PUTS, 1, false},
        {"shelf, B 15 mm narrower", "E", 45, false, Op::TEST_PUTS, 1, true},
        {"chute, no rule", "", 55, false, Op::TEST_PUTA, 3, false},
        {"chute, the old PUTA's rule", "", 55, true, Op::PUTA, 1, false},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        Efface();
        SurEtagere(QStringLiteral("E01"), 1, 400);
        for (qint32 y : {60, 120, 180})
            Aboard(kA, 60, 50, y);
        Aboard(kB, c.largeurB, 50, 240);
        st().Options().SetValue(QStringLiteral("Chk_UsePUTA3"), c.puta3);

        EXPECT_EQ(Range(c.destination).resultat, "Ok") << zone().toStdString();
        const auto puts = Puts();
        ASSERT_FALSE(puts.empty());
        EXPECT_EQ(puts.back().Record.OpCode, c.op);
        EXPECT_EQ(puts.back().Record.Pack_List.Nactive, c.n);
        Voit(QStringLiteral(" pour un PUTE on doit faire la séparation boite/boite"), c.separation);
        EXPECT_EQ(Gripper().size(), 4 - c.n);
    }
}

// What the put asks of the gripper and what the rows become: a PUTE reaches PosYRangement +
// L + DistDoigtEtagere - 5 deep and opens W + 5; a PUTA into a chute opens to the chute's
// width within W + 4 .. W + 8. The stored rows take their place and a history "/G" + the
// belt PosY; the boxes left aboard move by what left, towards the exit face.
TEST_F(RangementGripperTest, PutParametersStoredRowsAndTheShiftOfTheRest)
{
    struct Cas {
        const char* nom;
        const char* destination;
        qint32 faceSortie;
        qint32 largeurGoulotte;
        std::vector<qint32> posY; // the group's boxes, 100 long, 60 wide
        float deltaL, deltaW;
        qint32 z;
        qint32 reste; // PosY of the narrower box left aboard, before and after
        qint32 resteApres;
    };
    const Cas cas[] = {
        // The shelf's box of the product stands at 400: 400 - 5 - 100 = 295 deep.
        {"PUTE face 1", "E", 1, 0, {5}, 295 + 100 + kDistDoigt - 5, 65, 1020 + kOffsetE, 300, 300 - 120},
        {"PUTE face 2", "E", 2, 0, {300}, 295 + 100 + kDistDoigt - 5, 65, 1020 + kOffsetE, 120, 120 + 120},
        {"PUTA of two through face 1", "", 1, 70, {5, 120}, kDistDoigt - kDoigtPUTA, 68, 800 + kOffsetA, 300, 300 - 240},
        {"PUTA of two through face 2", "", 2, 64, {300, 180}, kDistDoigt - kDoigtPUTA, 64, 800 + kOffsetA, 50, 50 + 240},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        Efface();
        Exec(QStringLiteral("DELETE FROM posauto"));
        const bool puta = c.largeurGoulotte > 0;
        qint32 numero = 0;
        if (puta)
            numero = Goulotte(c.faceSortie == 1 ? QStringLiteral("B") : QStringLiteral("C"), 1, c.largeurGoulotte);
        else
            SurEtagere(c.faceSortie == 1 ? QStringLiteral("E01") : QStringLiteral("F01"), c.faceSortie, 400);
        std::vector<qint32> index;
        for (qint32 y : c.posY)
            index.push_back(Aboard(kA, 60, 100, y, c.faceSortie, QStringLiteral("/TB0102")));
        const qint32 reste = Aboard(kB, 40, 100, c.reste);

        EXPECT_EQ(Range(c.destination).resultat, "Ok") << zone().toStdString();
        const auto puts = Puts();
        ASSERT_FALSE(puts.empty());
        const gripper::T_Gripper_Operation& put = puts.back().Record;
        EXPECT_EQ(put.OpCode, puta ? Op::TEST_PUTA : Op::TEST_PUTS);
        EXPECT_EQ(put.FingerPos, c.faceSortie == 1 ? -c.deltaL : c.deltaL);
        EXPECT_EQ(put.FingerWidth, c.deltaW);
        EXPECT_EQ(put.Pack_List.Nactive, static_cast<std::int32_t>(c.posY.size()));
        EXPECT_EQ(Z(), c.z);
        EXPECT_EQ(Gripper(), QStringList{L({reste, c.resteApres})});
        if (puta) {
            // Deleted, the chute's stock raised with its journal row, the mouth checked.
            EXPECT_EQ(Boites().size(), 1);
            EXPECT_EQ(Lignes(QStringLiteral("SELECT Stock FROM posauto WHERE nPosAuto = ?"), {numero}),
                      QStringList{QString::number(1 + static_cast<qint32>(c.posY.size()))});
            EXPECT_EQ(Lignes(QStringLiteral("SELECT QstAvant, QstApres, SourceModif, DetailModif FROM MemoModifQStock "
                                            "ORDER BY rowid DESC LIMIT 1")),
                      QStringList{QStringLiteral("1|3|ULX-chg|+2")});
            EXPECT_EQ(peer->RequestedOpCodes().back(), Op::SLOT_CHECK);
        } else {
            const QString lieu = c.faceSortie == 1 ? QStringLiteral("E01") : QStringLiteral("F01");
            EXPECT_EQ(Lignes(QStringLiteral("SELECT Zone, Lieu, Face, PosX, PosZ, PosY, usermodif, histodepl "
                                            "FROM ULX_ListeProduits WHERE \"index\" = ?"),
                             {index[0]}),
                      QStringList{QStringLiteral("E|") + lieu + QStringLiteral("|") + QString::number(c.faceSortie) +
                                  QStringLiteral("|1200|1020|295|gripperP|/TB0102/G") +
                                  QStringLiteral("%1").arg(c.posY[0], 5, 10, QLatin1Char('0'))});
            EXPECT_EQ(st().LieuEnCoursGripper, lieu);
        }
    }
}

// A group with nowhere to go: the retries with fewer boxes and by the other face, then, for
// the automatic destination, back to the loading zone while the box's history is short (the
// caller's destination becoming "T"), else an "RGT" error row and the bin. Every other
// destination ends in the bin.
TEST_F(RangementGripperTest, WithoutAPlaceTheGroupGoesBackToTheLoadingZoneOrIntoTheBin)
{
    ZoneChargement();
    struct Cas {
        const char* nom;
        const char* destination;
        qint32 histo;
        const char* destinationApres;
        bool tampon;
        bool rgt;
    };
    const Cas cas[] = {
        {"history of 30", "", 30, "T", true, false},
        {"history of 31", "", 31, "", false, true},
        {"shelf", "E", 31, "E", false, false},
        {"machine chute", "A", 0, "A", false, false},
        {"anything else", "Q", 0, "Q", false, false},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        Efface();
        tampon = 0;
        // Two of a kind as wide: either face, both tried.
        Aboard(kA, 60, 100, 100, 1, QString(c.histo, QLatin1Char('x')));
        // The box at the face-2 end, where the last try forms the group.
        const qint32 dernier = Aboard(kA, 60, 100, 220, 1, QString(c.histo, QLatin1Char('x')));

        const Issue i = Range(c.destination);
        EXPECT_EQ(i.resultat, "Ok") << zone().toStdString();
        EXPECT_EQ(i.destination, c.destinationApres);
        Voit(QStringLiteral(" Impossible de ranger ce produit sur cette face, essaye par l'autre face du gripper (2)"));
        Voit(QStringLiteral(" repose la boite sur la zone de chargement"), c.tampon);
        EXPECT_EQ(tampon, c.tampon ? 1 : 0);
        const auto puts = Puts();
        ASSERT_FALSE(puts.empty());
        EXPECT_EQ(puts.back().Record.Pack_List.Nactive, c.tampon ? 2 : 1);
        if (c.tampon) {
            // The loading zone's face and its empty chute, 400 - 5 - 100 deep: both boxes in one PUTE.
            EXPECT_EQ(puts.back().Record.OpCode, Op::TEST_PUTS);
            EXPECT_EQ(X(), 1100);
            EXPECT_EQ(Lignes(QStringLiteral("SELECT Zone, Lieu, Face, PosY FROM ULX_ListeProduits ORDER BY PosY")),
                      (QStringList{QStringLiteral("T|T0101|2|190"), QStringLiteral("T|T0101|2|295")}));
        } else {
            EXPECT_EQ(puts.back().Record.OpCode, Op::TEST_PUTA);
            EXPECT_EQ(X(), 2500);
            EXPECT_EQ(Z(), 900 + kOffsetA);
            Voit(QStringLiteral(" Dépose cette boite dans la poubelle: Z-POUB-01 face = 1"));
            EXPECT_EQ(Boites().size(), 1);
        }
        EXPECT_EQ(Erreurs(), c.rgt ? QStringList{QString::number(dernier) + QStringLiteral("|POUB|RGT|0|Avt: ") +
                                                 st().Traduction().Message(39)}
                                   : QStringList{});
    }
}

// "P": only fewer boxes are tried, never the other face; the bin gives its own face.
TEST_F(RangementGripperTest, BinDestinationTriesNoOtherFaceAndPutsByTheBinsFace)
{
    Exec(QStringLiteral("UPDATE ULX_DescMeubles SET Face = 2 WHERE NomMeuble = 'Z'"));
    Aboard(kA, 60, 100, 100, 1);
    Aboard(kA, 60, 100, 220, 1);
    const Issue i = Range("P");
    EXPECT_EQ(i.resultat, "Ok") << zone().toStdString();
    Voit(QStringLiteral("essaye par l'autre face"), false);
    Voit(QStringLiteral(" vide gripper par la face = 1"));
    Voit(QStringLiteral(" Dépose cette boite dans la poubelle: Z-POUB-01 face = 2"));
    const auto puts = Puts();
    ASSERT_EQ(puts.size(), 1u);
    EXPECT_EQ(puts[0].Record.Pack_List.Nactive, 1);
    EXPECT_GT(puts[0].Record.FingerPos, 0.0f);
    EXPECT_EQ(Gripper().size(), 1);
}

// What each answer of the put leaves: -15 is a success; a refusal or a failed move changes no
// row; an error answer writes the put's error row; a box past the rear sensor empties the
// whole gripper into the bin.
TEST_F(RangementGripperTest, OutcomesOfThePut)
{
    struct Cas {
        const char* nom;
        std::int32_t status;
        bool simulation;
        const char* resultat;
        bool change; // the rows changed
        bool erreur; // the put's error row
        qint32 puts;
    };
    const Cas cas[] = {
        {"put, next box not grabbed", -15, true, "Ok", true, false, 1},
        {"slot occupied", -2, true, "Err:R02-defaut gripper (-2)", false, false, 1},
        {"error answer", -5, true, "Err:R02-defaut gripper (-5)", false, true, 1},
        {"separation fault", -10, true, "Avt:R22-gripper vide", true, false, 1},
        {"move fails", 0, false, "Err:R01-Err:D25-défaut réponse sur lecture registre", false, false, 0},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        Efface();
        const qint32 index = Aboard(kA, 60, 100, 100);
        Aboard(kB, 50, 100, 300);
        peer->ScriptOnce(Op::TEST_PUTA, {GripperReply::WithStatus(c.status)});
        Simulation(c.simulation);
        const QStringList avant = Boites();
        const std::size_t puts = Puts().size();

        EXPECT_EQ(Range("J").resultat, QString::fromUtf8(c.resultat)) << zone().toStdString();
        Simulation(true);
        EXPECT_EQ(Puts().size(), puts + static_cast<std::size_t>(c.puts));
        EXPECT_EQ(Boites() != avant, c.change);
        EXPECT_EQ(Erreurs(), c.erreur ? QStringList{QString::number(index) +
                                                    QStringLiteral("|Y-EJEC-01|PUTA|-5|Err: Gripper (PUTA)")}
                                      : QStringList{});
        if (c.status == -10) {
            EXPECT_TRUE(Boites().isEmpty());
        }
    }
}

// Nothing aboard: no move, no message of a face. No usable bin: the whole gripper is
// emptied, which fails here too (no bin, or a bin cabinet without a gripper face).
TEST_F(RangementGripperTest, EmptyGripperAndNoUsableBin)
{
    EXPECT_EQ(Range("").resultat, "Avt:R22-gripper vide");
    EXPECT_EQ(X(), 1000);
    EXPECT_TRUE(peer->Requests().empty());
    Voit(QStringLiteral("vide gripper par la face"), false);

    Goulotte(QStringLiteral("B"), 6); // full
    struct Cas {
        const char* nom;
        const char* sql;
    };
    const Cas cas[] = {
        {"no bin", "DELETE FROM ULX_DescGoulottes WHERE CodeGoulotte = 'Z-POUB-01'"},
        {"bin cabinet of face 3", "UPDATE ULX_DescMeubles SET Face = 3 WHERE NomMeuble = 'Z'"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        Efface();
        Position(QStringLiteral("Z-POUB-01"), 2500, 900, 400);
        Exec(QStringLiteral("UPDATE ULX_DescMeubles SET Face = 1 WHERE NomMeuble = 'Z'"));
        Exec(QString::fromLatin1(c.sql));
        Aboard(kA, 60, 100, 100, 1, QString(40, QLatin1Char('x')));
        EXPECT_EQ(Range("A").resultat, "Err:R05-defaut Vidage Complet de la poubelle") << zone().toStdString();
        Voit(QStringLiteral(" il n' a pas de POUBELLE déclarée pour la face : "));
        EXPECT_TRUE(Puts().empty());
        EXPECT_EQ(Gripper().size(), 1);
    }
}

// The most boxes per PUT: the option's number, never below 1 nor above what a record carries.
TEST_F(RangementGripperTest, BoxesPerPutAreHeldWithinOneToFive)
{
    struct Cas {
        const char* texte;
        std::int32_t n;
    };
    const Cas cas[] = {{"3", 3}, {"0", 1}, {"abc", 1}, {"", 1}, {"12", 5}, {"8", 5}, {"2.5", 2}, {"3.5", 4}};
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.texte);
        Efface();
        for (qint32 k = 0; k < 5; ++k)
            Aboard(kA, 60, 50, 10 + 60 * k, 1);
        st().Options().SetText(QStringLiteral("Txt_NbBMaxParPUTGripper"), QString::fromLatin1(c.texte));
        EXPECT_EQ(Range("J").resultat, "Ok") << zone().toStdString();
        EXPECT_EQ(Puts().back().Record.Pack_List.Nactive, c.n);
        EXPECT_EQ(Gripper().size(), 5 - c.n);
    }
}

// A statement refused midway (a stored row, the shift of the rest, the chute's stock or its
// journal row) undoes the others: every row as it was, the engine's text in the answer, and
// no check of the chute.
TEST_F(RangementGripperTest, AFailingStatementLeavesEveryRowAsItWas)
{
    const qint32 numero = Goulotte(QStringLiteral("B"), 1);
    struct Cas {
        const char* nom;
        const char* declencheur;
    };
    const Cas cas[] = {
        {"second stored row", "BEFORE UPDATE ON ULX_ListeProduits WHEN old.PosY = 150"},
        {"deletion of the second", "BEFORE DELETE ON ULX_ListeProduits WHEN old.PosY = 2"},
        {"shift of the rest", "BEFORE UPDATE ON ULX_ListeProduits WHEN old.Cip = '3400930000002'"},
        {"chute stock", "BEFORE UPDATE ON posauto"},
        {"journal row", "BEFORE INSERT ON MemoModifQStock"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        Efface();
        Exec(QStringLiteral("UPDATE posauto SET Stock = 1"));
        Aboard(kA, 60, 100, 30, 1);
        Aboard(kA, 60, 100, 150, 1);
        Aboard(kB, 50, 100, 300, 1);
        Exec(QStringLiteral("CREATE TRIGGER refus ") + QLatin1String(c.declencheur) +
             QStringLiteral(" BEGIN SELECT RAISE(ABORT, 'mise a jour refusee'); END"));
        const QStringList avant = Boites();
        const QStringList journal = Lignes(QStringLiteral("SELECT * FROM MemoModifQStock"));

        const QString r = Range("").resultat;
        EXPECT_TRUE(r.startsWith(QStringLiteral("Err:R98-erreur base de données ("))) << r.toStdString();
        EXPECT_TRUE(r.contains(QStringLiteral("mise a jour refusee"))) << r.toStdString();
        EXPECT_TRUE(rangement.DerniereErreur.failed());
        EXPECT_EQ(Boites(), avant);
        EXPECT_EQ(Lignes(QStringLiteral("SELECT Stock FROM posauto WHERE nPosAuto = ?"), {numero}), QStringList{"1"});
        EXPECT_EQ(Lignes(QStringLiteral("SELECT * FROM MemoModifQStock")), journal);
        EXPECT_FALSE(st().BaseDAO.inTransaction());
        EXPECT_EQ(peer->RequestedOpCodes().back(), Op::TEST_PUTA);
        // Refused at both attempts: the boxes in the chute are named for the operator.
        EXPECT_EQ(zone().count(QStringLiteral(" Erreur d'execution dans: Range1BoiteDuGripper")), 1);
        EXPECT_TRUE(zone().contains(QStringLiteral(" Err: base non mise à jour après le PUTA, à vérifier: B0312 "
                                                   "boite(s) ") +
                                    avant.value(0).section(QLatin1Char('|'), 0, 0) + QStringLiteral(", ") +
                                    avant.value(1).section(QLatin1Char('|'), 0, 0)))
            << zone().toStdString();
        Exec(QStringLiteral("DROP TRIGGER refus"));
    }
}

// The box is on the shelf once the PUTE has answered, whatever the base does next: a refused
// write is reported and written again; refused again, the box's row stays aboard, and the
// place and the box to check are named.
TEST_F(RangementGripperTest, ARefusedWriteAfterAPuteIsWrittenAgainOrTheBoxNamed)
{
    for (const bool toujours : {false, true}) {
        SCOPED_TRACE(toujours ? "refused every time" : "refused once");
        Efface();
        SurEtagere(QStringLiteral("F01"), 2, 400);
        const qint32 boite = Aboard(kA, 60, 100, 300, 2);
        Exec(QStringLiteral("CREATE TRIGGER refus BEFORE UPDATE ON ULX_ListeProduits WHEN new.Zone = 'E' "
                            "BEGIN SELECT RAISE(ABORT, 'disque plein'); END"));
        QTimer leve;
        if (!toujours) {
            LeveRefusApresPremier(leve);
        }

        const QString r = Range("E").resultat;
        EXPECT_EQ(Puts().back().Record.OpCode, Op::TEST_PUTS);
        EXPECT_EQ(zone().count(QStringLiteral(" Erreur d'execution dans: Range1BoiteDuGripper")), 1)
            << zone().toStdString();
        const QString ligne = Lignes(QStringLiteral("SELECT Zone, Lieu FROM ULX_ListeProduits WHERE \"index\" = ?"),
                                     {boite})
                                  .value(0);
        if (!toujours) {
            EXPECT_EQ(r, "Ok") << zone().toStdString();
            EXPECT_EQ(ligne, "E|F01");
            // Written on its retry, the refusal is no error of the storing's.
            EXPECT_TRUE(rangement.DerniereErreur.ok());
            continue;
        }
        EXPECT_TRUE(r.startsWith(QStringLiteral("Err:R98-"))) << r.toStdString();
        EXPECT_TRUE(rangement.DerniereErreur.failed());
        EXPECT_EQ(ligne, "G|");
        EXPECT_TRUE(zone().contains(QStringLiteral(" Err: base non mise à jour après le PUTE, à vérifier: F01 boite(s) ") +
                                    QString::number(boite) + QStringLiteral(" (la base les voit sur le gripper)")))
            << zone().toStdString();
        Exec(QStringLiteral("DROP TRIGGER refus"));
    }
}

// With the option, a PUTE is followed by a CHECK of the place: occupied is R07, the rows
// stored all the same (the box is on the shelf).
TEST_F(RangementGripperTest, TheCheckAfterAPuteWithTheOption)
{
    struct Cas {
        const char* nom;
        bool option;
        std::int32_t check;
        const char* resultat;
        std::size_t checks;
    };
    const Cas cas[] = {
        {"place free", true, 0, "Ok", 1},
        {"place occupied", true, -2, "Err:R07-defaut après le PUTE (boite coincée)", 1},
        {"check refused", true, -5, "Err:R02-defaut gripper (-5)", 1},
        {"without the option", false, -2, "Ok", 0},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        Efface();
        SurEtagere(QStringLiteral("E01"), 1, 400);
        const qint32 index = Aboard(kA, 60, 100, 5);
        st().Options().SetValue(QStringLiteral("Chk_ChechAferPUTE"), c.option);
        peer->ScriptOnce(Op::SLOT_CHECK, {GripperReply::WithStatus(c.check)});
        const std::size_t avant = peer->Requests().size();

        EXPECT_EQ(Range("E").resultat, QString::fromUtf8(c.resultat)) << zone().toStdString();
        const auto requetes = peer->Requests();
        const auto checks = std::count_if(requetes.begin() + static_cast<std::ptrdiff_t>(avant), requetes.end(),
                                          [](const GripperRequest& r) { return r.Record.OpCode == Op::SLOT_CHECK; });
        EXPECT_EQ(static_cast<std::size_t>(checks), c.checks);
        EXPECT_EQ(Lignes(QStringLiteral("SELECT Zone, Lieu FROM ULX_ListeProduits WHERE \"index\" = ?"), {index}),
                  QStringList{QStringLiteral("E|E01")});
    }
}

// An eject destination without an eject position of the group's face: the operator is told
// to declare one, and the group, able to leave by either face, tries the other one.
TEST_F(RangementGripperTest, WithoutAnEjectPositionOfTheFaceTheOperatorIsToldAndTheOtherFaceTried)
{
    Exec(QStringLiteral("DELETE FROM ULX_DescGoulottes WHERE CodeGoulotte = 'X-EJEC-02'"));
    Aboard(kA, 60, 100, 100, 2);
    EXPECT_EQ(Range("J").resultat, "Ok") << zone().toStdString();
    ASSERT_EQ(ts.op.prompts.size(), 1);
    EXPECT_EQ(ts.op.prompts[0].text,
              "Vous devez obligatoirement déclarer une goulotte d'éjection pour la face 2 sous la forme: meuble-EJEC-xx");
    EXPECT_EQ(X(), 2100);
    EXPECT_TRUE(Boites().isEmpty());
}

} // namespace rangement_gripper_test
