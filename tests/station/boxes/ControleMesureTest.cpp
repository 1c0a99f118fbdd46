// The size check of a box on the gripper against the scripted gripper peer (measured sizes
// and statuses as scripted), the carriage simulated: what it writes into the product's record,
// its journal and the product's boxes, what goes to the bin and what is put back on the belt,
// and the measurement text it records and reads back.

#include "station/boxes/ControleMesure.h"

#include "station/boxes/ManipulationBoites.h"
#include "station/stock/Journaux.h"
#include "tests/support/FixtureBoites.h"

#include <QSqlRecord>

#include <vector>

namespace controle_mesure_test {

using peers::GripperReply;
namespace Op = gripper::GripperOp;

namespace {

// Checks the decision taken on each measure: accept and average, reject and remember, confirm a
// new size, or discard as incoherent. Prepare rewrites the tables, a scripted IDENTIFY_P reply
// supplies the measured size, and MesureBoiteGripper runs on an entry holding the recorded one.
// The outcome is then read from the returned issue, the entry, the operations the peer received,
// the message zone and the database. A rejection leaves a dated text in the product's row, and
// that text decides what the next measure means, so its format is tested by itself at the end.
const QString kCip = QStringLiteral("3400930000001");
const QString kAutreCip = QStringLiteral("3400930000002");
// A fixed control date put in the product's row beforehand; any other value afterwards means the
// check stamped a new one.
const QString kDateControle = QStringLiteral("2026-11-01 08:00:00");
// The column the box came from, as the error rows name it.
const QString kColonne = QStringLiteral("B0101-250");

// A box row: zone, place, PosY, station, product.
struct Rangee {
    // An empty lieu is used for the box on the gripper, which lies in no chute or shelf.
    QString zone, lieu;
    qint32 posY = 0, station = 1;
    QString cip = kCip;
};

class ControleMesureTest : public FixtureBoites {
protected:
    ControleMesureTest() : FixtureBoites("mes")
    {
        BrancheErreursEtJournaux(st());
        Parametres& p = st().Params();
        // Both faces get the same belt values, so a case does not depend on which face's
        // parameters are read.
        for (std::size_t face : {1u, 2u}) {
            ParamGripper& g = p.TabGripper[face];
            g.LongTapis = 400;
            g.DeltaWmax = 160;
        }
        Portee();
    }

    // Rebuilds the same starting state for each case. The product is stored under kCip whatever
    // cipBoite says, so passing kAutreCip gives a measured box whose product has no row. With
    // poubelle false no bin chute is declared, and the emptying has no position to go to.
    void Prepare(const QString& cipBoite, qint32 largeur, qint32 longueur, qint32 largBoite, qint32 longBoite,
                 const QString& erreur, bool poubelle = true)
    {
        for (const char* table : {"ULX_ListeProduits", "PRODUITS", "ULX_ListeErreurs", "MemoModifProduitsParams",
                                  "ULX_DescMeubles", "ULX_DescGoulottes"})
            Exec(QStringLiteral("DELETE FROM ") + QLatin1String(table));
        Exec(QStringLiteral("INSERT INTO ULX_DescMeubles (NomMeuble, typeMeuble, Face, CodeChargeur) VALUES ('A', 'A', 1, 1)"));
        if (poubelle)
            Exec(QStringLiteral("INSERT INTO ULX_DescGoulottes (CodeGoulotte, PosX, PosZ, Largeur, Hauteur) "
                                "VALUES ('A-POUB-01', 1500, 1000, 300, 100)"));
        Exec(QStringLiteral("INSERT INTO PRODUITS (CIP, LIBELLE, LargBoite, LongBoite, HautBoite, PoidsBoite, "
                            "DateControlMesureBoite, ErreurControlMesureBoite, ModeModif) "
                            "VALUES (?, 'DOLIPRANE', ?, ?, 20, 50, ?, ?, 'CréatULMIX')"),
             {kCip, largBoite, longBoite, kDateControle, erreur});
        // The box measured, then the product's boxes in two loading-zone chutes, another
        // station's and another product's.
        const std::vector<Rangee> rangees{
            {QStringLiteral("G"), QString(), 100, 1, cipBoite},
            {QStringLiteral("T"), QStringLiteral("B0101"), 0},
            {QStringLiteral("T"), QStringLiteral("B0101"), 200},
            {QStringLiteral("T"), QStringLiteral("B0101"), 100},
            {QStringLiteral("T"), QStringLiteral("B0102"), 50},
            {QStringLiteral("T"), QStringLiteral("B0103"), 50, 2},
            {QStringLiteral("T"), QStringLiteral("B0104"), 50, 1, kAutreCip},
            {QStringLiteral("E"), QStringLiteral("A01"), 50},
        };
        index.clear();
        // All rows get the same size, so a changed size afterwards shows which boxes were
        // rewritten. Their indexes are kept in insertion order, which makes index[0] the box on
        // the gripper.
        for (const Rangee& r : rangees) {
            QVariant id;
            const platform::DbError e = st().BaseDAO.exec(
                QStringLiteral("INSERT INTO ULX_ListeProduits (Cip, Largeur, Longueur, Hauteur, CodeChargeur, Zone, Lieu, "
                               "PosX, PosZ, Face, PosY) VALUES (?, ?, ?, 20, ?, ?, ?, 0, 0, 1, ?)"),
                {r.cip, largeur, longueur, r.station, r.zone, r.lieu, r.posY}, nullptr, &id);
            ASSERT_TRUE(e.ok()) << e.text.toStdString();
            index.push_back(id.toInt());
        }
    }

    // With no row found this gives an empty record, whose values read as 0 or an empty string. The
    // count and max queries below still return one row on an empty table.
    QSqlRecord Une(const QString& sql, const QVariantList& params = {})
    {
        QList<QSqlRecord> r;
        EXPECT_TRUE(st().BaseDAO.rows(sql, params, r).ok());
        return r.value(0);
    }
    // Largeur, Longueur and PosY of every box row, in the order written.
    std::vector<std::vector<qint32>> Boites()
    {
        std::vector<std::vector<qint32>> b;
        EXPECT_TRUE(st().BaseDAO
                        .forEachRow(QStringLiteral("SELECT Largeur, Longueur, PosY FROM ULX_ListeProduits ORDER BY \"index\""),
                                    {},
                                    [&](const QSqlRecord& r) {
                                        b.push_back({r.value(0).toInt(), r.value(1).toInt(), r.value(2).toInt()});
                                        return true;
                                    })
                        .ok());
        return b;
    }

    std::vector<qint32> index;
    // controle keeps working through boites and robot, so boites must be declared before it.
    ManipulationBoites boites{robot};
    ControleMesure controle{robot, boites};
};

// A pending rejection of 64 x 139 dated the given number of days back. It lies 1 mm from the 65 x
// 140 measured in the cases that try to confirm it.
QString Jour(qint64 joursAvant)
{
    return ControleMesure::TexteErreurControlMesure(QDateTime::currentDateTime().addDays(-joursAvant), 64, 0, 139);
}

} // namespace

TEST_F(ControleMesureTest, MeasureRecordedConfirmedOrRejected)
{
    // Built once and reused, since the text carries the time to the second and one case expects it
    // back unchanged.
    const QString hier = Jour(1);
    // Same length as the later measure but a width of 70 against 65: one size out of tolerance is
    // enough to refuse the confirmation.
    const QString proche = ControleMesure::TexteErreurControlMesure(QDateTime::currentDateTime().addDays(-1), 70, 0, 140);
    // The defaults describe a box measured exactly as recorded, and each case names just what
    // differs. The box's recorded size and the product's are deliberately unequal, 60 x 100
    // against 58 x 99, to show which of the two the measure is compared and averaged with.
    struct Cas {
        const char* nom;
        QString cipBoite = kCip;
        qint32 largeur = 60, longueur = 100;     // the box's recorded size
        qint32 largBoite = 58, longBoite = 99;   // the product's
        QString erreur{};                        // the product's pending text
        qint32 mesureL = 60, mesureLong = 100;   // measured
        // Expected.
        qint32 largApres = 58, longApres = 99;
        const char* erreurApres = "";            // "" none, "=" as before, else the text's end
        bool dateChangee = false;
        const char* erreurListe = "";            // the error row's text, "" none
        const char* son = "";
        // An accepted measure needs two operations: the identification, then the move that brings
        // the box back.
        std::vector<std::int32_t> operations{Op::IDENTIFY_P, Op::MOVE_UNTIL};
        qint32 entreeL = 60, entreeLong = 100;   // the filling's entry afterwards
        bool modifie = false;                    // the product's size and boxes changed
        bool videe = false, repositionnee = true;
        bool poubelle = true;
        const char* fin = "";
    };
    // The first MOVE_UNTIL belongs to the emptying and the second is the repositioning; the
    // incoherent case, which empties without putting back, stops after the first.
    const std::vector<std::int32_t> videEtRepositionne{Op::IDENTIFY_P, Op::EMPTY, Op::MOVE_UNTIL, Op::MOVE_UNTIL};
    // Differences are taken from the box's recorded size: 62 against 60 is accepted and gives 61,
    // 63 is rejected. A half goes to the recorded side, so 100 then 101 gives 100, while 102 then
    // 101 gives 102. A size measured as recorded leaves the product's own 58 or 99 alone. A
    // pending text confirms nothing when it is some 39 years old or one character short, yet the
    // rejection still counts as the second. An incoherent size leaves the pending text as it was.
    const Cas cas[] = {
        {.nom = "2 mm off in both: correct, averaged", .mesureL = 62, .mesureLong = 102, .largApres = 61, .longApres = 101,
         .dateChangee = true, .entreeL = 61, .entreeLong = 101},
        {.nom = "100 then 101: the half towards the record", .mesureLong = 101, .longApres = 100, .dateChangee = true},
        {.nom = "102 then 101", .longueur = 102, .mesureLong = 101, .longApres = 102, .dateChangee = true,
         .entreeLong = 102},
        {.nom = "as recorded: product sizes untouched, pending text cleared", .erreur = hier, .dateChangee = true},
        {.nom = "3 mm off: first rejection", .mesureL = 63, .erreurApres = " l=063 h=000 L=100",
         .erreurListe = "Avt: Dim. Incorrecte (1) dLarg=3 dLong=0mm", .son = "TdimensionsIncorrectes",
         .operations = videEtRepositionne, .videe = true},
        {.nom = "second within 2 mm of the first: new size", .erreur = hier, .mesureL = 65, .mesureLong = 140,
         .largApres = 65, .longApres = 140, .dateChangee = true, .entreeL = 65, .entreeLong = 140, .modifie = true},
        {.nom = "second further off: replaces the text", .erreur = proche, .mesureL = 65, .mesureLong = 140,
         .erreurApres = " l=065 h=000 L=140", .erreurListe = "Avt: Dim. Incorrecte (2) dLarg=5 dLong=40mm",
         .son = "TdimensionsIncorrectes", .operations = videEtRepositionne, .videe = true},
        {.nom = "pending text 14400 days old", .erreur = Jour(14400), .mesureL = 65, .mesureLong = 140,
         .erreurApres = " l=065 h=000 L=140", .erreurListe = "Avt: Dim. Incorrecte (2) dLarg=5 dLong=40mm",
         .son = "TdimensionsIncorrectes", .operations = videEtRepositionne, .videe = true},
        {.nom = "pending text of 36 characters", .erreur = hier.left(36), .mesureL = 64, .mesureLong = 139,
         .erreurApres = " l=064 h=000 L=139", .erreurListe = "Avt: Dim. Incorrecte (2) dLarg=4 dLong=39mm",
         .son = "TdimensionsIncorrectes", .operations = videEtRepositionne, .videe = true},
        {.nom = "incoherent: bin, nothing recorded, not put back", .erreur = hier, .mesureL = 150, .mesureLong = 140,
         .erreurApres = "=", .erreurListe = "Avt: Dimension Incohérente l=150 h=20 L=140", .son = "TDimensionIncoherente",
         .operations = {Op::IDENTIFY_P, Op::EMPTY, Op::MOVE_UNTIL}, .videe = true, .repositionnee = false},
        {.nom = "incoherent without a bin", .mesureL = 10, .mesureLong = 140,
         .erreurListe = "Avt: Dimension Incohérente l=10 h=20 L=140", .son = "TDimensionIncoherente",
         .operations = {Op::IDENTIFY_P}, .repositionnee = false, .poubelle = false,
         .fin = "Err:X51-vidage gripper (Err:P01-Position poubelle  non déclarée)"},
        {.nom = "rejected without a bin", .mesureL = 63, .erreurApres = " l=063 h=000 L=100",
         .erreurListe = "Avt: Dim. Incorrecte (1) dLarg=3 dLong=0mm", .son = "TdimensionsIncorrectes",
         .operations = {Op::IDENTIFY_P}, .repositionnee = false, .poubelle = false,
         .fin = "Err:X51-vidage gripper (Err:P01-Position poubelle  non déclarée)"},
        {.nom = "product unknown: measured and put back only", .cipBoite = kAutreCip, .mesureL = 65,
         .mesureLong = 140},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        Prepare(c.cipBoite, c.largeur, c.longueur, c.largBoite, c.longBoite, c.erreur, c.poubelle);
        const auto boitesAvant = Boites();
        // The peer's list of operations grows over the whole test, so this case's own operations
        // start at this offset.
        const auto dejaVues = static_cast<std::ptrdiff_t>(peer->RequestedOpCodes().size());
        // The status comes first, then width and length; 0 lets the measure be judged.
        peer->ScriptOnce(Op::IDENTIFY_P, {GripperReply::Measured(0, c.mesureL, c.mesureLong, 0)});
        // Emptied so that the sound messages looked for below can come from this case alone.
        ts.op.zone.clear();

        // Starts with the box's recorded size and is changed by the call, which is why its width
        // and length are checked afterwards.
        BoiteAMesurer b{index[0], c.cipBoite, c.largeur, 20, c.longueur};
        const IssueMesure issue = controle.MesureBoiteGripper(b, kColonne, 2);

        EXPECT_EQ(issue.Fin, QString::fromUtf8(c.fin));
        EXPECT_EQ(issue.Repositionnee, c.repositionnee);
        EXPECT_EQ(issue.VideeDansPoubelle, c.videe);
        const std::vector<std::int32_t> operations = peer->RequestedOpCodes();
        EXPECT_EQ(std::vector<std::int32_t>(operations.begin() + dejaVues, operations.end()), c.operations);
        EXPECT_EQ(b.Largeur, c.entreeL);
        EXPECT_EQ(b.Longueur, c.entreeLong);
        // The last request is then the repositioning move. Its opening is the entry's width after
        // the check plus 5: 66 for the averaged 61, 70 for the confirmed 65.
        if (c.repositionnee) {
            const gripper::T_Gripper_Operation r = peer->Requests().back().Record;
            EXPECT_EQ(r.FingerWidth, static_cast<float>(c.entreeL + 5));
            EXPECT_EQ(r.FingerPos, 500.f); // from face 2
        }

        const QSqlRecord p = Une(QStringLiteral("SELECT LargBoite, LongBoite, ErreurControlMesureBoite, "
                                                "DateControlMesureBoite, ModeModif, DateModif FROM PRODUITS"));
        EXPECT_EQ(p.value(0).toInt(), c.largApres);
        EXPECT_EQ(p.value(1).toInt(), c.longApres);
        const QString erreur = p.value(2).toString();
        if (QLatin1String(c.erreurApres) == QLatin1String("=")) {
            EXPECT_EQ(erreur, c.erreur);
        } else if (*c.erreurApres == '\0') {
            EXPECT_EQ(erreur, QString());
        } else {
            // The date and time come from the clock during the call, so just the fixed length of
            // 37, the prefix and the three sizes are compared.
            EXPECT_TRUE(erreur.size() == 37 && erreur.startsWith(QStringLiteral("D=")) &&
                        erreur.endsWith(QString::fromUtf8(c.erreurApres)))
                << erreur.toStdString();
        }
        // The date moves on when a measure is accepted or confirmed; a rejected or incoherent one
        // keeps the old date.
        EXPECT_EQ(p.value(3).toString() != kDateControle, c.dateChangee);
        EXPECT_EQ(p.value(4).toString(), c.modifie ? QStringLiteral("Modif dim.") : QStringLiteral("CréatULMIX"));

        // At most one error row is expected, so max() simply reads its columns, and Lieu and PosX
        // joined by a dash must give back the column passed in.
        const QSqlRecord e = Une(QStringLiteral("SELECT count(*), max(Msg), max(Fonction), max(Lieu) || '-' || max(PosX), max(indexBoite), "
                                                "max(CodeErreur) FROM ULX_ListeErreurs"));
        EXPECT_EQ(e.value(0).toInt(), *c.erreurListe ? 1 : 0);
        if (*c.erreurListe) {
            EXPECT_EQ(e.value(1).toString(), QString::fromUtf8(c.erreurListe));
            EXPECT_EQ(e.value(2).toString(), QStringLiteral("IDPK"));
            EXPECT_EQ(e.value(3).toString(), kColonne);
            EXPECT_EQ(e.value(4).toInt(), index[0]);
        }
        // The sound itself cannot be heard here: the message that its file is missing, with the
        // file's name, is the evidence that it was asked for.
        EXPECT_EQ(ts.op.zone.contains(QStringLiteral("il manque le fichier son")), *c.son != '\0');
        if (*c.son) {
            EXPECT_TRUE(ts.op.zone.contains(QString::fromUtf8(c.son) + QStringLiteral(".wav")));
        }

        const QSqlRecord j = Une(QStringLiteral("SELECT count(*), max(QuoiModif), max(ElementModif), max(DetailModif) "
                                                "FROM MemoModifProduitsParams"));
        // The journal gets a row when a new size is confirmed, not when a correct measure is
        // averaged in.
        EXPECT_EQ(j.value(0).toInt(), c.modifie ? 1 : 0);
        // Expected rows start as a copy of those before the call, so a box changed without reason
        // fails the comparison.
        auto boitesApres = boitesAvant;
        // Emptying into the bin also deletes the measured box's row, which is the first one.
        if (c.videe)
            boitesApres.erase(boitesApres.begin());
        if (c.modifie) {
            EXPECT_EQ(j.value(1).toString(), QStringLiteral("ProdDIM"));
            EXPECT_EQ(j.value(2).toString(), kCip);
            EXPECT_EQ(j.value(3).toString(), QStringLiteral("l=0065;H=0020;L=0140;P=00050"));
            // The modification date is stored as a day without a time.
            EXPECT_EQ(p.value(5).toString(), QDate::currentDate().toString(Qt::ISODate));
            // The gripper's box and the loading zone's: new sizes; in each chute, from the
            // back, moved by 1, 2, 3 x (99 - 140).
            boitesApres[0] = {65, 140, 100};
            // The shift is 41, the new length 140 less the product's 99, not the box's 100. In
            // B0101 the boxes at 200, 100 and 0 go to 159, 18 and -123, so a negative PosY is an
            // expected result. B0102 counts afresh, 50 to 9. The rows of the other station, the
            // other product and the shelf stay as they were.
            boitesApres[1] = {65, 140, 0 - 3 * 41};
            boitesApres[2] = {65, 140, 200 - 41};
            boitesApres[3] = {65, 140, 100 - 2 * 41};
            boitesApres[4] = {65, 140, 50 - 41};
        }
        EXPECT_EQ(Boites(), boitesApres);
    }
}

// A failing identification ends the filling at once; a failing repositioning after a
// correct measure keeps what the measure recorded.
TEST_F(ControleMesureTest, GripperFailuresEndTheFilling)
{
    // op is the operation that fails and status its answer, which must come back unchanged in the
    // issue and in the error row.
    struct Cas {
        std::int32_t op;
        std::int32_t status;
        const char* fin;
        const char* fonction;
        const char* texte;
        std::vector<std::int32_t> operations;
    };
    // The list of operations shows where the filling stops: after the identification when that
    // fails, after the move when the box could not be brought back.
    const Cas cas[] = {
        {Op::IDENTIFY_P, gripper::GripperResult::IDENTIFY_NO_PACK, "Err:X08-défaut gripper(IdentifyPack) status=-5", "IDPK", "Err: Gripper (mesure)",
         {Op::IDENTIFY_P}},
        {Op::MOVE_UNTIL, gripper::GripperResult::PUT_NOPACK_MU, "Err:X08-défaut gripper(MoveUntil) status=-14", "MOVU", "Err: Gripper (move Until)",
         {Op::IDENTIFY_P, Op::MOVE_UNTIL}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.fonction);
        Prepare(kCip, 60, 100, 60, 100, QString());
        const auto dejaVues = static_cast<std::ptrdiff_t>(peer->RequestedOpCodes().size());
        // To reach a failing move the identification must succeed with an acceptable size: 61 x
        // 101 is 1 mm off the recorded 60 x 100.
        if (c.op == Op::IDENTIFY_P) {
            peer->ScriptOnce(Op::IDENTIFY_P, {GripperReply::Measured(c.status, 0, 0, 0)});
        } else {
            peer->ScriptOnce(Op::IDENTIFY_P, {GripperReply::Measured(0, 61, 101, 0)});
            peer->ScriptOnce(Op::MOVE_UNTIL, {GripperReply::Measured(c.status, 0, 0, 0)});
        }

        BoiteAMesurer b{index[0], kCip, 60, 20, 100};
        const IssueMesure issue = controle.MesureBoiteGripper(b, kColonne, 1);

        EXPECT_EQ(issue.Fin, QString::fromUtf8(c.fin));
        EXPECT_EQ(issue.Status, c.status);
        EXPECT_FALSE(issue.Repositionnee);
        const std::vector<std::int32_t> operations = peer->RequestedOpCodes();
        EXPECT_EQ(std::vector<std::int32_t>(operations.begin() + dejaVues, operations.end()), c.operations);
        const QSqlRecord e = Une(QStringLiteral("SELECT count(*), max(Fonction), max(Msg), max(CodeErreur), max(indexBoite) "
                                                "FROM ULX_ListeErreurs"));
        // One failure writes one error row, so the max() columns all belong to it.
        EXPECT_EQ(e.value(0).toInt(), 1);
        EXPECT_EQ(e.value(1).toString(), QString::fromUtf8(c.fonction));
        EXPECT_EQ(e.value(2).toString(), QString::fromUtf8(c.texte));
        EXPECT_EQ(e.value(3).toInt(), c.status);
        EXPECT_EQ(e.value(4).toInt(), index[0]);
        // The correct measure was recorded before the repositioning failed.
        const QSqlRecord p = Une(QStringLiteral("SELECT DateControlMesureBoite FROM PRODUITS"));
        // Holds in both directions: the date must change when the move failed and must not when
        // the identification did.
        EXPECT_EQ(p.value(0).toString() != kDateControle, c.op == Op::MOVE_UNTIL);
    }
}

// A confirmed size whose boxes cannot be rewritten changes nothing: not the product, not
// its journal, not a box; the filling ends with the engine's text.
TEST_F(ControleMesureTest, ConfirmedSizeChangesAllOrNothing)
{
    // One reading of the clock: a second boundary between two would make the texts differ.
    const QString hier = Jour(1);
    Prepare(kCip, 60, 100, 60, 100, hier);
    const auto boitesAvant = Boites();
    // The trigger refuses position updates of loading-zone rows alone. Writes to the product, the
    // journal or the gripper's box are not blocked by it, so finding them unchanged as well shows
    // that they stand or fall with the chute boxes.
    Exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE OF PosY ON ULX_ListeProduits WHEN NEW.Zone = 'T' "
                        "BEGIN SELECT RAISE(ABORT, 'refus de test'); END"));
    // 65 x 140 is within 1 mm of the pending 64 x 139, so the new size is confirmed and the
    // rewriting starts.
    peer->ScriptOnce(Op::IDENTIFY_P, {GripperReply::Measured(0, 65, 140, 0)});

    BoiteAMesurer b{index[0], kCip, 60, 20, 100};
    const IssueMesure issue = controle.MesureBoiteGripper(b, kColonne, 1);

    EXPECT_TRUE(issue.Fin.startsWith(QStringLiteral("Err:X98-"))) << issue.Fin.toStdString();
    EXPECT_TRUE(issue.Fin.contains(QStringLiteral("refus de test")));
    // The database error also ends the sequence before the box is put back.
    EXPECT_FALSE(issue.Repositionnee);
    const QSqlRecord p = Une(QStringLiteral("SELECT LargBoite, LongBoite, ErreurControlMesureBoite, ModeModif FROM PRODUITS"));
    EXPECT_EQ(p.value(0).toInt(), 60);
    EXPECT_EQ(p.value(1).toInt(), 100);
    // The pending text survives, so the first rejection is not lost with the failed update.
    EXPECT_EQ(p.value(2).toString(), hier);
    EXPECT_EQ(p.value(3).toString(), QStringLiteral("CréatULMIX"));
    EXPECT_EQ(Une(QStringLiteral("SELECT count(*) FROM MemoModifProduitsParams")).value(0).toInt(), 0);
    EXPECT_EQ(Boites(), boitesAvant);
    // The refusal must not leave a transaction open on the station's connection.
    EXPECT_FALSE(st().BaseDAO.inTransaction());
}

// Writing and reading share one fixed layout of 37 characters, with two-digit years and three
// digits for each size.
TEST(TexteErreurControlMesure, WrittenAndReadBack)
{
    // Single-digit minutes and seconds show the padding with zeros.
    const QDateTime moment(QDate(2026, 12, 13), QTime(14, 5, 9));
    EXPECT_EQ(ControleMesure::TexteErreurControlMesure(moment, 65, 0, 140),
              QStringLiteral("D=13/12/26 14:05:09 l=065 h=000 L=140"));
    // Just the last three digits are written, 1005 as 005, which keeps the length at 37; a size of
    // 1000 or more therefore does not read back as itself.
    EXPECT_EQ(ControleMesure::TexteErreurControlMesure(moment, 1005, 7, 99),
              QStringLiteral("D=13/12/26 14:05:09 l=005 h=007 L=099"));

    // A date that none of the texts contains, preset before each decoding to show whether the
    // decoder wrote anything.
    const QDateTime avant(QDate(2000, 1, 2), QTime(3, 4, 5));
    struct Cas {
        QString texte;
        QDateTime date;
        qint32 largeur, hauteur, longueur;
    };
    // Two texts decode and the others must leave the presets alone: one digit too few or too many,
    // a wrong first letter, 31 February, a letter inside a number, and an empty text. Year 26
    // reads as 2026 but 30 as 1930. In that second case the sizes equal the presets, so the date
    // alone shows that it was decoded.
    const Cas cas[] = {
        {QStringLiteral("D=13/12/26 14:05:09 l=065 h=000 L=140"), moment, 65, 0, 140},
        {QStringLiteral("D=01/02/30 00:00:00 l=001 h=002 L=003"), QDateTime(QDate(1930, 2, 1), QTime(0, 0)), 1, 2, 3},
        {QStringLiteral("D=13/12/26 14:05:09 l=065 h=000 L=14"), avant, 1, 2, 3},
        {QStringLiteral("D=13/12/26 14:05:09 l=065 h=000 L=1400"), avant, 1, 2, 3},
        {QStringLiteral("X=13/12/26 14:05:09 l=065 h=000 L=140"), avant, 1, 2, 3},
        {QStringLiteral("D=31/02/26 14:05:09 l=065 h=000 L=140"), avant, 1, 2, 3},
        {QStringLiteral("D=13/12/26 14:05:09 l=0x5 h=000 L=140"), avant, 1, 2, 3},
        {QString(), avant, 1, 2, 3},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.texte.toStdString());
        // The decoder writes through its arguments, so the presets are set again for each text;
        // otherwise a rejected text would show the values of the one before.
        QDateTime date = avant;
        qint32 largeur = 1, hauteur = 2, longueur = 3;
        ControleMesure::DecodeErreurControlMesure(c.texte, date, largeur, hauteur, longueur);
        EXPECT_EQ(date, c.date);
        EXPECT_EQ(largeur, c.largeur);
        EXPECT_EQ(hauteur, c.hauteur);
        EXPECT_EQ(longueur, c.longueur);
    }
}

} // namespace controle_mesure_test
