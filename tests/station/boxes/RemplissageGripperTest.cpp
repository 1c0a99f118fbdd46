// Filling the gripper against the scripted gripper peer (exact statuses and measures), the
// carriage simulated: which boxes each GET selects, the faces they are given, what stops a
// filling, what a GET read back wrong or not found does, and the one-box-per-GET variant.

#include "station/boxes/RemplissageGripper.h"

#include "station/boxes/ManipulationBoites.h"
#include "station/stock/Journaux.h"
#include "tests/support/FixtureBoites.h"
#include "tests/support/CasLimitesGripper.h"

#include <QRegularExpression>
#include <QTimer>

#include <deque>
#include <string>
#include <vector>

namespace remplissage_gripper_test {

using peers::GripperReply;
namespace Op = gripper::GripperOp;

namespace {

const QString kA = QStringLiteral("3400930000001");
const QString kB = QStringLiteral("3400930000002");

// A box row: its place (a loading-zone chute "B01.." or a shelf "E.."), depth, size, product.
struct B {
    QString lieu = QStringLiteral("B0101");
    qint32 posY = 0;
    qint32 largeur = 60;
    QString cip = kA;
    qint32 face = 1;
    QString zone = QStringLiteral("T");
    qint32 longueur = 100;
};

using Gets = std::vector<std::vector<qint32>>;

class RemplissageGripperTest : public FixtureBoites {
protected:
    RemplissageGripperTest() : FixtureBoites("rmp")
    {
        BrancheErreursEtJournaux(st());
        GripperDeRemplissage();
        Portee();
        // A bin in cabinet A, the loading zone's cabinet B on face 2, shelves E.
        Exec(QStringLiteral("INSERT INTO ULX_DescMeubles (NomMeuble, typeMeuble, Face, CodeChargeur) "
                            "VALUES ('A', 'A', 1, 1), ('B', 'T', 2, 1), ('E', 'E', 1, 1)"));
        Exec(QStringLiteral("INSERT INTO ULX_DescGoulottes (CodeGoulotte, PosX, PosZ, Largeur, Hauteur) "
                            "VALUES ('A-POUB-01', 1500, 1000, 300, 100)"));
        for (int k = 1; k <= 6; ++k)
            Exec(QStringLiteral("INSERT INTO ULX_DescGoulottes (CodeGoulotte, PosX, PosZ, Largeur, Hauteur) "
                                "VALUES (?, 100, 500, 120, 100)"),
                 {QStringLiteral("B010%1").arg(k)});
        OptionsModel& o = st().Options();
        o.SetValue(QStringLiteral("Chk_Control_dim_Boites"), false);
        o.SetValue(QStringLiteral("Chk_ControlNbBoitesSurGET"), false);
        o.SetValue(QStringLiteral("Chk_Trace_Detaillee"), true);
        st().SurAfficheContenuTampon = [this] { ++tampon; };
        // The machine takes every product from face 1, so that no face is drawn at random.
        st().SurCalculPlacesDispoAutomate = [](const QString&, qint32& face) {
            face = 1;
            return 100;
        };
        // Nothing measured: no read-back check unless a test scripts one.
        peer->Script(Op::TEST_GET, {GripperReply::Measured(0, 0, 0, 0)});
        remplissage.Aleatoire = [this] {
            if (tirages.empty())
                return 0.0;
            const double t = tirages.front();
            tirages.pop_front();
            return t;
        };
    }

    qint32 Boite(const B& b)
    {
        QVariant id;
        const platform::DbError e = st().BaseDAO.exec(
            QStringLiteral("INSERT INTO ULX_ListeProduits (Cip, Largeur, Longueur, Hauteur, CodeChargeur, Zone, Lieu, "
                           "PosX, PosZ, Face, PosY) VALUES (?, ?, ?, 20, 1, ?, ?, 100, 500, ?, ?)"),
            {b.cip, b.largeur, b.longueur, b.zone, b.lieu, b.face, b.posY}, nullptr, &id);
        EXPECT_TRUE(e.ok()) << e.text.toStdString();
        return id.toInt();
    }
    // A column of boxes one behind the other, front first.
    std::vector<qint32> Colonne(B b, int n)
    {
        std::vector<qint32> index;
        for (int k = 0; k < n; ++k, b.posY += 110)
            index.push_back(Boite(b));
        return index;
    }
    qint32 Aboard(qint32 posY, qint32 largeur, qint32 face = 1, const QString& cip = kA)
    {
        B b;
        b.zone = QStringLiteral("G");
        b.lieu.clear();
        b.posY = posY;
        b.largeur = largeur;
        b.face = face;
        b.cip = cip;
        return Boite(b);
    }
    // The boxes aboard, by their index.
    std::vector<qint32> Gripper()
    {
        std::vector<qint32> g;
        for (const QString& l : LignesBase(st().BaseDAO, QStringLiteral("SELECT \"index\" FROM ULX_ListeProduits "
                                                                        "WHERE Zone = 'G' ORDER BY \"index\"")))
            g.push_back(l.toInt());
        return g;
    }
    // The boxes each GET asked for, from the message zone.
    Gets Demandes() const
    {
        Gets gets;
        static const QRegularExpression id(QStringLiteral("\\(id=(\\d+) "));
        for (const QString& ligne : zone().split(QLatin1Char('\n'))) {
            if (!ligne.contains(QStringLiteral("dem. charg. sur gripper: lieu=")))
                continue;
            gets.emplace_back();
            for (const auto& m : id.globalMatch(ligne))
                gets.back().push_back(m.captured(1).toInt());
        }
        return gets;
    }
    std::vector<std::int32_t> Operations() const { return peer->RequestedOpCodes(); }
    // A filling that is not a loading cycle of wide boxes.
    QString Remplit(const QString& source = QStringLiteral("T"), bool reassort = false,
                    const QString& destination = QString())
    {
        st().CompteurCyclesChargement = 0;
        return remplissage.ChargeGripperCompletMB(source, reassort, destination);
    }
    void Texte(const char* nom, const char* valeur)
    {
        st().Options().SetText(QString::fromLatin1(nom), QString::fromLatin1(valeur));
    }
    void Option(const char* nom, bool coche) { st().Options().SetValue(QString::fromLatin1(nom), coche); }

    ManipulationBoites boites{robot};
    RemplissageGripper remplissage{robot, boites};
    std::deque<double> tirages;
    int tampon = 0;
};

} // namespace

// The loading-cycle counter runs 1, 2, 3, 1 over fillings that end with boxes aboard; a
// filling that leaves the gripper empty sets it to 0.
TEST_F(RemplissageGripperTest, CycleCounterRunsOneToThreeAndEmptyResets)
{
    const qint32 aboard = Aboard(100, 60);
    for (qint32 attendu : {1, 2, 3, 1}) {
        EXPECT_EQ(remplissage.ChargeGripperCompletMB(QStringLiteral("T"), false, QString()), QStringLiteral("Ok"));
        EXPECT_EQ(st().CompteurCyclesChargement, attendu);
    }
    EXPECT_TRUE(zone().contains(QStringLiteral(" Il y a déjà 1 boite(s) sur le gripper largMax=60mm")));
    Exec(QStringLiteral("DELETE FROM ULX_ListeProduits WHERE \"index\" = ?"), {aboard});
    EXPECT_EQ(remplissage.ChargeGripperCompletMB(QStringLiteral("T"), false, QString()),
              QStringLiteral("Avt:X60-Gripper Vide"));
    EXPECT_EQ(st().CompteurCyclesChargement, 0);
    EXPECT_TRUE(Operations().empty());
}

// The third filling of an empty gripper takes no box narrower than 65 or 83 mm (a draw of
// 0.5 still gives 65); each GET then takes boxes at least as wide as the last.
TEST_F(RemplissageGripperTest, ThirdCallTakesOnlyWideBoxes)
{
    struct Cas {
        const char* nom;
        qint32 compteurAvant;
        double tirage;
        std::vector<int> pris; // positions in 60, 70, 90
        const char* resultat = "Ok";
    };
    const Cas cas[] = {
        {"first call", 0, 0.9, {0, 1, 2}},
        {"third, draw 0.5", 2, 0.5, {1, 2}},
        {"third, draw 0.51", 2, 0.51, {2}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        Exec(QStringLiteral("DELETE FROM ULX_ListeProduits"));
        ts.op.zone.clear();
        std::vector<qint32> index;
        int k = 1;
        for (qint32 largeur : {60, 70, 90}) {
            B b;
            b.lieu = QStringLiteral("B010%1").arg(k++);
            b.largeur = largeur;
            index.push_back(Boite(b));
        }
        st().CompteurCyclesChargement = c.compteurAvant;
        tirages = {c.tirage};
        EXPECT_EQ(remplissage.ChargeGripperCompletMB(QStringLiteral("T"), false, QString()),
                  QString::fromLatin1(c.resultat));
        Gets attendus;
        for (int p : c.pris)
            attendus.push_back({index[static_cast<std::size_t>(p)]});
        EXPECT_EQ(Demandes(), attendus);
        EXPECT_EQ(zone().contains(QStringLiteral(" cycle de chargement avec largeur mini de ")), c.compteurAvant == 2);
    }
}

// Limits reached before any GET, and how many GETs a filling makes.
TEST_F(RemplissageGripperTest, CapacityAndGetCountLimitTheGets)
{
    struct Cas {
        const char* nom;
        int aboard;
        const char* nbMax;
        const char* nbGet;
        size_t gets;
        const char* ligne;
    };
    const Cas cas[] = {
        {"gripper full", 2, "2", "5", 0, " Nb de boites maxi atteint pour ce gripper"},
        {"boxes aboard count as one GET", 1, "5", "1", 0, " Nb de GET maxi atteint pour ce gripper"},
        {"two GETs allowed", 0, "5", "2", 2, " Nb de GET maxi atteint pour ce gripper"},
        {"capacity reached by the GETs", 0, "2", "5", 2, " Nb de boites maxi atteint pour ce gripper"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        Exec(QStringLiteral("DELETE FROM ULX_ListeProduits"));
        ts.op.zone.clear();
        for (int k = 0; k < c.aboard; ++k)
            Aboard(100 + 100 * k, 50);
        for (int k = 1; k <= 3; ++k) {
            B b;
            b.lieu = QStringLiteral("B010%1").arg(k);
            b.largeur = 60 + k;
            Boite(b);
        }
        Texte("Txt_NbBMaxSurGripper", c.nbMax);
        Texte("Txt_NbGETmaxGripper", c.nbGet);
        EXPECT_EQ(Remplit(), QStringLiteral("Ok"));
        EXPECT_EQ(Demandes().size(), c.gets);
        EXPECT_TRUE(zone().contains(QString::fromUtf8(c.ligne))) << zone().toStdString();
    }
}

// What one GET selects: a column from its front box, the boxes right behind it of the same
// product and width, no more than the limit per GET, never more than five aboard.
TEST_F(RemplissageGripperTest, OneGetTakesTheFrontOfAColumnAndWhatMatchesBehind)
{
    struct Cas {
        const char* nom;
        std::vector<B> colonne; // front first, 110 apart
        const char* parGet;
        std::vector<int> pris;  // positions in the column
        const char* attente = "";
    };
    B a;
    B autreCip = a;
    autreCip.cip = kB;
    B plusLarge = a;
    plusLarge.largeur = 62;
    B etroit = a;
    etroit.largeur = 50; // below the gripper's widest box (55): the column is not started
    const Cas cas[] = {
        {"another product ends it", {a, a, a, autreCip}, "5", {0, 1, 2}},
        {"another width ends it", {a, a, plusLarge, a}, "5", {0, 1}},
        {"limit 2", {a, a, a}, "2", {0, 1}},
        {"limit 1: front alone", {a, a, a}, "1", {0}},
        {"limit 0: front alone", {a, a, a}, "0", {0}},
        {"front box refused: nothing behind it", {etroit, a, a}, "5", {}},
        {"front box of another product", {autreCip, a}, "5", {}},
        {"place waiting for validation", {a, a}, "5", {}, "B0101(2)-"},
        {"five aboard at most: four beside the box aboard", std::vector<B>(12, a), "20", {0, 1, 2, 3}},
    };
    Texte("Txt_NbGETmaxGripper", "2");
    Texte("Txt_NbBMaxSurGripper", "20");
    Option("Chk_AutoriseMultiCipSurGripper", false);
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        Exec(QStringLiteral("DELETE FROM ULX_ListeProduits"));
        ts.op.zone.clear();
        Aboard(100, 55); // one GET already: the filling makes one more
        std::vector<qint32> index;
        qint32 y = 0;
        for (B b : c.colonne) {
            b.posY = y;
            y += 110;
            index.push_back(Boite(b));
        }
        Texte("Txt_NbBMaxParGetGripper", c.parGet);
        st().ListeGoulAttenteValidation = QString::fromLatin1(c.attente);
        EXPECT_EQ(Remplit(), QStringLiteral("Ok"));
        std::vector<qint32> pris;
        for (int p : c.pris)
            pris.push_back(index[static_cast<std::size_t>(p)]);
        EXPECT_EQ(Demandes(), pris.empty() ? Gets{} : Gets{pris});
    }
}

// The restock filter: only products the machine takes from this station, no more than its
// free places; unticking the restock during a call stops the scan at the next row, the
// boxes already selected are still loaded.
TEST_F(RemplissageGripperTest, RestockFilterFollowsTheMachinesPlaces)
{
    struct Cas {
        const char* nom;
        bool branche;
        qint32 places, face;
        bool decoche;
        Gets gets; // positions in the column of 4
    };
    const Cas cas[] = {
        {"no machine face: never", false, 0, 0, false, {}},
        {"face 0: never", true, 10, 0, false, {}},
        {"two free places", true, 2, 2, false, {{0, 1}}},
        {"unticked mid-call", true, 10, 2, true, {{0}}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        Exec(QStringLiteral("DELETE FROM ULX_ListeProduits"));
        ts.op.zone.clear();
        Option("ChkAutoReassortInterneAutomate", true);
        const std::vector<qint32> index = Colonne(B{}, 4);
        st().SurCalculPlacesDispoAutomate = nullptr;
        if (c.branche)
            st().SurCalculPlacesDispoAutomate = [this, c](const QString& cip, qint32& face) {
                EXPECT_EQ(cip, kA);
                face = c.face;
                if (c.decoche)
                    Option("ChkAutoReassortInterneAutomate", false);
                return c.places;
            };
        Remplit(QStringLiteral("T"), true);
        Gets attendus;
        for (const auto& g : c.gets) {
            attendus.emplace_back();
            for (int p : g)
                attendus.back().push_back(index[static_cast<std::size_t>(p)]);
        }
        EXPECT_EQ(Demandes(), attendus);
    }
}

// The presumed storing face a column's boxes get: the machine's, the face of most of the
// product's shelf boxes (ties: the lower face), a random one, or the loading zone's for the
// destination "T".
TEST_F(RemplissageGripperTest, PresumedFaceOfAColumn)
{
    struct Cas {
        const char* nom;
        qint32 faceAutomate;
        std::vector<qint32> etagere; // faces of the product's other shelf boxes
        double tirage;
        const char* destination;
        qint32 face;
    };
    const Cas cas[] = {
        {"machine face", 2, {1, 1}, 0, "", 2},
        {"shelf majority", 0, {2, 2, 1}, 0, "", 2},
        {"tie: the lower face", 0, {2, 1}, 0.9, "", 1},
        {"random 0.49", 0, {}, 0.49, "", 1},
        {"random 0.5", 0, {}, 0.5, "", 2},
        {"destination T: the loading zone's", 2, {1}, 0, "T", 2},
        {"destination T over the machine's", 1, {}, 0, "T", 2},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        Exec(QStringLiteral("DELETE FROM ULX_ListeProduits"));
        ts.op.zone.clear();
        const qint32 i = Boite(B{});
        qint32 y = 0;
        for (qint32 f : c.etagere) {
            B e;
            e.zone = QStringLiteral("E");
            e.lieu = QStringLiteral("E0%1").arg(y / 100 + 1);
            e.face = f;
            e.posY = y;
            y += 100;
            Boite(e);
        }
        st().SurCalculPlacesDispoAutomate = [&c](const QString&, qint32& face) {
            face = c.faceAutomate;
            return 10;
        };
        tirages = {c.tirage};
        EXPECT_EQ(Remplit(QStringLiteral("T"), false, QString::fromLatin1(c.destination)), QStringLiteral("Ok"));
        EXPECT_EQ(LignesBase(st().BaseDAO, QStringLiteral("SELECT \"index\", Face FROM ULX_ListeProduits WHERE Zone = 'G'")),
                  QStringList{QString::number(i) + QLatin1Char('|') + QString::number(c.face)});
    }
}

// The face rule: a box joins the gripper only when it can leave before the boxes loaded
// after it. Ends as (face, width) of the belt's face-1 and face-2 boxes.
TEST(FaceCompatible, FourBeltEndCases)
{
    using E = RemplissageGripper::Extremite;
    struct Cas {
        E fin1, fin2;
        qint32 face, presumee, largeur;
        bool accepte;
    };
    const Cas cas[] = {
        {{0, 0}, {0, 0}, 2, 1, 60, true},
        {{0, 60}, {2, 60}, 1, 2, 70, true},
        // Both ends for face 1.
        {{1, 60}, {1, 60}, 1, 1, 70, true},
        {{1, 60}, {1, 60}, 1, 2, 60, false},
        {{1, 60}, {1, 60}, 2, 2, 70, true},
        {{1, 60}, {1, 60}, 2, 1, 60, true},
        {{1, 60}, {1, 70}, 2, 1, 60, false},
        {{1, 60}, {1, 60}, 2, 1, 61, false},
        // Both for face 2.
        {{2, 60}, {2, 60}, 2, 2, 70, true},
        {{2, 60}, {2, 60}, 2, 1, 60, false},
        {{2, 60}, {2, 60}, 1, 1, 70, true},
        {{2, 60}, {2, 60}, 1, 2, 60, true},
        {{2, 70}, {2, 60}, 1, 2, 60, false},
        // Face 2 at end 1, face 1 at end 2: nothing more.
        {{2, 60}, {1, 60}, 1, 1, 60, false},
        {{2, 60}, {1, 60}, 2, 2, 60, false},
        // Face 1 at end 1, face 2 at end 2: the box leaves by its place's face.
        {{1, 60}, {2, 60}, 1, 1, 90, true},
        {{1, 60}, {2, 60}, 2, 2, 90, true},
        {{1, 60}, {2, 60}, 1, 2, 60, false},
        {{1, 60}, {2, 60}, 2, 1, 60, false},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(testing::Message() << c.fin1.Face << "/" << c.fin1.Largeur << " " << c.fin2.Face << "/"
                                        << c.fin2.Largeur << " box " << c.face << " p " << c.presumee << " l "
                                        << c.largeur);
        EXPECT_EQ(RemplissageGripper::FaceCompatible(c.fin1, c.fin2, c.face, c.presumee, c.largeur), c.accepte);
    }
}

// The ends come from the gripper as the base holds it: with face 2 at the face-1 end and
// face 1 at the other, nothing more is taken.
TEST_F(RemplissageGripperTest, BeltEndsReadFromTheGripper)
{
    Aboard(100, 50, 2);
    Aboard(300, 50, 1);
    Boite(B{});
    EXPECT_EQ(Remplit(), QStringLiteral("Ok"));
    EXPECT_TRUE(Demandes().empty());
    EXPECT_TRUE(zone().contains(QStringLiteral(" ne prend pas cette boite de facade ") + kA +
                                QStringLiteral(" de la face 1 car on ne pourra pas la vider sur la face 1")))
        << zone().toStdString();
}

// A waiting ejection stops the filling of the loading zone before a pass and during a scan;
// the shelves are filled anyway.
TEST_F(RemplissageGripperTest, WaitingEjectionStopsTheLoadingZone)
{
    struct Cas {
        const char* nom;
        const char* source;
        bool avant;
        bool automatique;
        size_t gets;
        const char* ligne;
    };
    const Cas cas[] = {
        {"before a pass", "T", true, true, 0, " Ejection à faire --> interromp le chg. en cours"},
        {"during a scan", "T", false, true, 0, " Ejection à faire --> interromp le chg. en cours (de 1 boite(s))"},
        {"not in the automatic cycle", "T", true, false, 1, ""},
        {"shelves", "E", true, true, 1, ""},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        Exec(QStringLiteral("DELETE FROM ULX_ListeProduits"));
        ts.op.zone.clear();
        B b;
        b.zone = QString::fromLatin1(c.source);
        b.lieu = b.zone == QStringLiteral("E") ? QStringLiteral("E01") : QStringLiteral("B0101");
        Boite(b);
        Option("ChkCycleAuto", c.automatique);
        Option("ChkAutoExeCdeExt", true);
        st().EjectionAfaire = c.avant;
        st().SurCalculPlacesDispoAutomate = [this](const QString&, qint32&) {
            st().EjectionAfaire = true;
            return 0;
        };
        EXPECT_EQ(Remplit(QString::fromLatin1(c.source)),
                  c.gets ? QStringLiteral("Ok") : QStringLiteral("Avt:X60-Gripper Vide"));
        EXPECT_EQ(Demandes().size(), c.gets);
        if (*c.ligne) {
            EXPECT_TRUE(zone().contains(QString::fromUtf8(c.ligne))) << zone().toStdString();
        }
    }
}

// A box due for a size check is taken alone, onto an empty gripper only, measured and put
// back; the boxes behind it follow once it is measured.
TEST_F(RemplissageGripperTest, DueBoxIsMeasuredAloneOnAnEmptyGripper)
{
    Option("Chk_Control_dim_Boites", true);
    Exec(QStringLiteral("INSERT INTO PRODUITS (CIP, LIBELLE, LargBoite, LongBoite, HautBoite) "
                        "VALUES (?, 'DOLIPRANE', 60, 100, 20)"),
         {kA});
    const std::vector<qint32> index = Colonne(B{}, 3);
    peer->ScriptOnce(Op::IDENTIFY_P, {GripperReply::Measured(0, 60, 100, 0)});

    EXPECT_EQ(Remplit(), QStringLiteral("Ok"));
    EXPECT_EQ(Demandes(), (Gets{{index[0]}, {index[1], index[2]}}));
    EXPECT_EQ(Operations(), (std::vector<std::int32_t>{Op::TEST_GET, Op::IDENTIFY_P, Op::MOVE_UNTIL, Op::TEST_GET}));

    // With a box aboard, a due product is passed over.
    Exec(QStringLiteral("DELETE FROM ULX_ListeProduits"));
    Exec(QStringLiteral("UPDATE PRODUITS SET DateControlMesureBoite = NULL"));
    ts.op.zone.clear();
    Aboard(900, 50);
    Colonne(B{}, 2);
    EXPECT_EQ(Remplit(), QStringLiteral("Ok"));
    EXPECT_TRUE(Demandes().empty());
}

// A loading-zone GET read back wrong: a wrong width always bins the gripper, a wrong count
// only with its option; the products aboard become due. The next pass starts from the
// emptied gripper and goes on while GETs are allowed.
TEST_F(RemplissageGripperTest, WrongGetBinsTheGripperAndTheFillingGoesOn)
{
    struct Cas {
        const char* nom;
        float largeurLue, longueurLue;
        bool controle;
        const char* nbGet;
        bool poubelle;
        const char* erreur;       // the error row's text, "" none
        const char* resultat;
        bool suivante;            // the narrow box of another product loaded next
    };
    const Cas cas[] = {
        {"right", 85, 100, true, "5", false, "", "Ok", false},
        {"wrong width, no count check", 95, 100, false, "5", true, "Avt: largeur de boite prise incorrecte", "Ok", true},
        {"wrong count unchecked", 85, 150, false, "5", false, "", "Ok", false},
        {"wrong count checked", 85, 150, true, "5", true, "Avt: Nombre de boite(s) prise(s) incorrect", "Ok", true},
        {"no GET left after the bin", 95, 100, true, "2", true, "Avt: largeur de boite prise incorrecte",
         "Avt:X60-Gripper Vide", false},
    };
    Option("Chk_AutoriseMultiCipSurGripper", false);
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        for (const char* t : {"ULX_ListeProduits", "PRODUITS", "ULX_ListeErreurs"})
            Exec(QStringLiteral("DELETE FROM ") + QLatin1String(t));
        ts.op.zone.clear();
        Exec(QStringLiteral("INSERT INTO PRODUITS (CIP, LIBELLE, DateControlMesureBoite, ErreurControlMesureBoite) "
                            "VALUES (?, 'A', '2026-12-01 08:00:00', 'x'), (?, 'B', '2026-12-01 08:00:00', 'x')"),
             {kA, kB});
        const qint32 aboard = Aboard(100, 80);
        B large;
        large.largeur = 85;
        const qint32 pris = Boite(large);
        B autre;
        autre.lieu = QStringLiteral("B0102");
        autre.cip = kB;
        const qint32 etroit = Boite(autre);
        Option("Chk_ControlNbBoitesSurGET", c.controle);
        Texte("Txt_NbGETmaxGripper", c.nbGet);
        peer->ScriptOnce(Op::TEST_GET, {GripperReply::Measured(0, c.largeurLue, c.longueurLue, 0)});
        const auto avant = static_cast<std::ptrdiff_t>(Operations().size());

        EXPECT_EQ(Remplit(), QString::fromLatin1(c.resultat));
        const auto ops = Operations();
        EXPECT_EQ(std::count(ops.begin() + avant, ops.end(), Op::EMPTY), c.poubelle ? 1 : 0);
        EXPECT_EQ(Demandes(), c.suivante ? (Gets{{pris}, {etroit}}) : Gets{{pris}});
        std::vector<qint32> gripper = c.poubelle ? std::vector<qint32>{} : std::vector<qint32>{aboard, pris};
        if (c.suivante)
            gripper = {etroit};
        EXPECT_EQ(Gripper(), gripper);
        EXPECT_EQ(LignesBase(st().BaseDAO, QStringLiteral("SELECT Msg, Fonction, indexBoite, Lieu, CodeErreur "
                                                          "FROM ULX_ListeErreurs")),
                  *c.erreur ? QStringList{QString::fromUtf8(c.erreur) + QStringLiteral("|GET|") + QString::number(pris) +
                                          QStringLiteral("|B0101|0")}
                            : QStringList{});
        // Product A was aboard when the gripper was binned: due again; B was not.
        EXPECT_EQ(LignesBase(st().BaseDAO, QStringLiteral("SELECT CIP, DateControlMesureBoite IS NULL, "
                                                          "ErreurControlMesureBoite FROM PRODUITS ORDER BY CIP")),
                  c.poubelle ? (QStringList{kA + QStringLiteral("|1|"), kB + QStringLiteral("|0|x")})
                             : (QStringList{kA + QStringLiteral("|0|x"), kB + QStringLiteral("|0|x")}));
        EXPECT_EQ(zone().contains(QStringLiteral(" pas de controle du nb de boite prise")), !c.controle);
    }
}

// What the filling makes of the load's result.
TEST_F(RemplissageGripperTest, LoadResults)
{
    struct Cas {
        const char* nom;
        std::int32_t status;
        bool plein;        // a long box aboard: no room on the belt
        bool poubelle = true;
        const char* resultat;
        bool supprimees;
    };
    const Cas cas[] = {
        {"no box at the place", gripper::GripperResult::GET_NOPACK, false, true, "Avt:X61-Pas de boite(s) à l'emplacement spécifié", true},
        {"gripper error", -1, false, true, "Err:X50- (Err:X08-défaut gripper (status=-1))", false},
        {"no room: written, the filling ends", 0, true, true, "Ok", false},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        Exec(QStringLiteral("DELETE FROM ULX_ListeProduits"));
        ts.op.zone.clear();
        tampon = 0;
        if (c.plein)
            Aboard(960, 50);
        const std::vector<qint32> colonne = Colonne(B{}, 2);
        B autre;
        autre.lieu = QStringLiteral("B0102");
        autre.largeur = 70;
        const qint32 reste = Boite(autre);
        if (c.status != 0)
            peer->ScriptOnce(Op::TEST_GET, {GripperReply::Measured(c.status, 0, 0, 0)});
        EXPECT_EQ(Remplit(), QString::fromUtf8(c.resultat));
        const QStringList restent = LignesBase(st().BaseDAO, QStringLiteral("SELECT \"index\" FROM ULX_ListeProduits "
                                                                            "WHERE Zone = 'T' ORDER BY \"index\""));
        EXPECT_EQ(restent, c.supprimees ? QStringList{QString::number(reste)}
                                        : (QStringList{QString::number(colonne[0]), QString::number(colonne[1]),
                                                       QString::number(reste)}));
        EXPECT_EQ(tampon > 0, c.supprimees);
        if (c.plein) {
            EXPECT_TRUE(zone().contains(QStringLiteral("Avt:X21-plus de place dans gripper (dim)")));
        }
    }
}

// Every text of the limits: a loading-zone column of eight is taken by one GET of as many
// boxes as the limit reads (none for 0); when the gripper finds nothing, only those rows go,
// the boxes behind them stay in the chute.
TEST_F(RemplissageGripperTest, OneGetOfTheLimitMovedOrDeletedWhole)
{
    for (const CasLimiteGripper& c : kCasLimitesGripper) {
        for (const std::int32_t status : {0, -6}) {
            SCOPED_TRACE(std::string("\"") + c.texte + "\" status " + std::to_string(status));
            Exec(QStringLiteral("DELETE FROM ULX_ListeProduits"));
            ts.op.zone.clear();
            const std::vector<qint32> colonne = Colonne(B{}, 8);
            TexteLimitesGripper(st().Options(), c.texte);
            peer->Script(Op::TEST_GET, {GripperReply::Measured(status, 0, 0, 0)});
            const std::size_t avant = peer->Requests().size();

            const QString r = Remplit();
            EXPECT_EQ(PaquetsGet(avant),
                      c.limite == 0 ? std::vector<std::int32_t>{} : std::vector<std::int32_t>{c.limite});

            const auto limite = static_cast<std::ptrdiff_t>(c.limite);
            const std::vector<qint32> pris(colonne.begin(), colonne.begin() + limite);
            const std::vector<qint32> derriere(colonne.begin() + limite, colonne.end());
            std::vector<qint32> restent;
            for (const QString& l : LignesBase(st().BaseDAO, QStringLiteral("SELECT \"index\" FROM ULX_ListeProduits "
                                                                            "WHERE Zone = 'T' ORDER BY \"index\"")))
                restent.push_back(l.toInt());
            if (c.limite == 0) {
                EXPECT_EQ(r, QStringLiteral("Avt:X60-Gripper Vide"));
                EXPECT_EQ(restent, colonne);
            } else if (status == 0) {
                EXPECT_EQ(r, QStringLiteral("Ok"));
                EXPECT_EQ(Gripper(), pris);
                EXPECT_EQ(restent, derriere);
            } else {
                EXPECT_EQ(r, QStringLiteral("Avt:X61-Pas de boite(s) à l'emplacement spécifié"));
                EXPECT_TRUE(Gripper().empty());
                EXPECT_EQ(restent, derriere);
            }
        }
    }
}

// The gripper's limit lowered while a column is selected (the capacity stays what the call
// read first): the GET carries the new limit, and only its boxes go when the gripper finds
// nothing there.
TEST_F(RemplissageGripperTest, ALimitLoweredDuringTheSelectionDeletesOnlyTheGetsBoxes)
{
    const std::vector<qint32> colonne = Colonne(B{}, 5);
    peer->Script(Op::TEST_GET, {GripperReply::Measured(-6, 0, 0, 0)});
    QObject contexte;
    QTimer::singleShot(0, &contexte, [this] { Texte("Txt_NbBMaxSurGripper", "2"); });

    EXPECT_EQ(Remplit(), QStringLiteral("Avt:X61-Pas de boite(s) à l'emplacement spécifié"));
    EXPECT_EQ(Demandes(), Gets{colonne});
    ASSERT_EQ(Operations(), (std::vector<std::int32_t>{Op::TEST_GET}));
    EXPECT_EQ(peer->Requests().front().Record.Pack_List.Nactive, 2);
    EXPECT_EQ(LignesBase(st().BaseDAO, QStringLiteral("SELECT \"index\" FROM ULX_ListeProduits ORDER BY \"index\"")),
              (QStringList{QString::number(colonne[2]), QString::number(colonne[3]), QString::number(colonne[4])}));
}

// One box per GET: narrowest first, each strictly wider than every box aboard, one try per
// column; "no more room" warnings end the scan, others do not; an error ends the call.
TEST_F(RemplissageGripperTest, OneBoxPerGet)
{
    struct Cas {
        const char* nom;
        qint32 aboard;           // width of a box aboard, 0 none
        std::vector<qint32> largeurs; // one box per chute
        const char* nbMax;
        std::int32_t statusPremier;
        std::vector<int> essais; // positions tried
        std::vector<int> pris;   // positions loaded
        const char* resultat;
    };
    const Cas cas[] = {
        {"equal widths: only the first", 0, {60, 60, 70}, "5", 0, {0, 2}, {0, 2}, "Ok"},
        {"a 70 mm box aboard", 70, {60, 70, 75}, "5", 0, {2}, {2}, "Ok"},
        {"nothing wider", 70, {60, 70}, "5", 0, {}, {}, "Ok"},
        {"empty", 0, {}, "5", 0, {}, {}, "Avt:X60-Gripper Vide"},
        {"no more room by number", 0, {60, 65, 70}, "1", 0, {0, 1}, {0}, "Ok"},
        {"box absent: the scan goes on", 0, {60, 65}, "5", gripper::GripperResult::GET_NOPACK, {0, 1}, {1}, "Ok"},
        {"error", 0, {60, 65}, "5", -1, {0}, {}, "Err:X50- (Err:X08-défaut gripper (status=-1))"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        Exec(QStringLiteral("DELETE FROM ULX_ListeProduits"));
        ts.op.zone.clear();
        std::vector<qint32> aboard;
        if (c.aboard)
            aboard.push_back(Aboard(100, c.aboard));
        std::vector<qint32> index;
        int k = 1;
        for (qint32 l : c.largeurs) {
            B b;
            b.lieu = QStringLiteral("B010%1").arg(k++);
            b.largeur = l;
            index.push_back(Boite(b));
        }
        Texte("Txt_NbBMaxSurGripper", c.nbMax);
        if (c.statusPremier != 0)
            peer->ScriptOnce(Op::TEST_GET, {GripperReply::Measured(c.statusPremier, 0, 0, 0)});
        EXPECT_EQ(remplissage.ChargeGripperComplet(QStringLiteral("T")), QString::fromUtf8(c.resultat));
        QString essais;
        for (int p : c.essais)
            essais += QStringLiteral("dem. chargement (index=") + QString::number(index[static_cast<std::size_t>(p)]) +
                      QLatin1Char(' ');
        QString vus;
        static const QRegularExpression ligne(QStringLiteral("dem\\. chargement \\(index=\\d+ "));
        for (const auto& m : ligne.globalMatch(zone()))
            vus += m.captured(0);
        EXPECT_EQ(vus, essais);
        std::vector<qint32> gripper = aboard;
        for (int p : c.pris)
            gripper.push_back(index[static_cast<std::size_t>(p)]);
        std::sort(gripper.begin(), gripper.end());
        EXPECT_EQ(Gripper(), gripper);
    }
}

// A box too wide for the belt's remaining length ends the one-box scan.
TEST_F(RemplissageGripperTest, OneBoxPerGetStopsWhenTheBeltIsFull)
{
    Aboard(900, 50);
    B b;
    b.largeur = 60;
    Boite(b);
    b.lieu = QStringLiteral("B0102");
    b.largeur = 65;
    Boite(b);
    EXPECT_EQ(remplissage.ChargeGripperComplet(QStringLiteral("T")), QStringLiteral("Ok"));
    EXPECT_EQ(zone().count(QStringLiteral("dem. chargement (index=")), 1);
    EXPECT_TRUE(zone().contains(QStringLiteral("Avt:X21-plus de place dans gripper (dim)")));
}

// Marking the products aboard due is one statement: when it fails no product changes, the
// gripper is not binned and the filling ends with the engine's text.
TEST_F(RemplissageGripperTest, ProductsMadeDueAllOrNothing)
{
    Exec(QStringLiteral("INSERT INTO PRODUITS (CIP, LIBELLE, DateControlMesureBoite, ErreurControlMesureBoite) "
                        "VALUES (?, 'A', '2026-12-01 08:00:00', 'x'), (?, 'B', '2026-12-01 08:00:00', 'x')"),
         {kA, kB});
    Aboard(100, 50, 1, kB);
    const qint32 pris = Boite(B{});
    Exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON PRODUITS WHEN NEW.CIP = '3400930000001' "
                        "BEGIN SELECT RAISE(ABORT, 'refus de test'); END"));
    peer->ScriptOnce(Op::TEST_GET, {GripperReply::Measured(0, 95, 100, 0)});

    const QString r = Remplit();
    EXPECT_TRUE(r.startsWith(QStringLiteral("Err:X98-")) && r.contains(QStringLiteral("refus de test"))) << r.toStdString();
    EXPECT_EQ(LignesBase(st().BaseDAO, QStringLiteral("SELECT CIP, DateControlMesureBoite IS NULL, "
                                                      "ErreurControlMesureBoite FROM PRODUITS ORDER BY CIP")),
              (QStringList{kA + QStringLiteral("|0|x"), kB + QStringLiteral("|0|x")}));
    const auto ops = Operations();
    EXPECT_EQ(std::count(ops.begin(), ops.end(), Op::EMPTY), 0);
    EXPECT_EQ(Gripper().size(), 2u);
    EXPECT_EQ(Gripper().back(), pris);
    EXPECT_FALSE(st().BaseDAO.inTransaction());
}

} // namespace remplissage_gripper_test
