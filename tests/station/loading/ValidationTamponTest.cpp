#include "station/loading/ValidationTampon.h"

#include "platform/settings/SettingsStore.h"
#include "tests/station/loading/FixtureTampon.h"
#include "tests/support/ChangementTenu.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSqlRecord>

namespace validation_tampon_test {

namespace {

const QString kCip = "3400002";       // a product of the dispensing machine
const QString kUlmixSeul = "3400005"; // a product only the robot holds

// Station 1: the loading zone T (400 deep), the dispensing machine's cabinet A.
class ValidationTamponTest : public FixtureTampon {
protected:
    ValidationTamponTest()
    {
        magasin.Meuble("T", "T", 1, 400);
        magasin.MeubleAutomate("A", 1, 600);
        magasin.Produit(kCip, 50, 30, 100, "SIROP");
        magasin.PosAuto(kCip, "A", 1, 1, 0, -1, 0, "2000-01-01 00:00:00");
        EXPECT_TRUE(platform::SettingsStore::SaveSetting("VBbrecom", "GENERAL", "StockMiniReserve", "4"));
        s().Params().CptBoitesEntrees = 10;
        s().SurAfficheCompteurs = [this] { ++compteurs; };
    }

    // A pending batch of boxes 100 mm long of one product, in the places given.
    void EnAttente(const QStringList& lieux, const QString& cip = kCip, qint32 accepte = 0)
    {
        s().InitListeAttente();
        for (int i = 1; i <= lieux.size(); ++i) {
            BoiteEnAttenteTampon& b = s().TabAttenteTampon[static_cast<size_t>(i)];
            b.Cip = cip;
            b.Libelle = "SIROP DE FRAISE POUR LA TOUX";
            b.Largeur = 50;
            b.Longueur = 100;
            b.Hauteur = 30;
            b.ComplInfo = "CODE" + cip;
            b.DatePeremption = QDate(2027, 5, 31);
            b.Lieu = lieux[i - 1];
            b.Face = 1;
            b.PosX = 600;
            b.PosZ = 450;
            b.histodepl = "BA";
            b.NumBL = "B1";
            b.TypeLivraison = "RI";
        }
        s().NbBoitesAttente = static_cast<qint32>(lieux.size());
        s().QteAccepteeHost = accepte ? accepte : s().NbBoitesAttente;
        s().ListeGoulAttenteValidation = "T0101(" + QString::number(lieux.size()) + ")-";
    }
    // The zone 'T' rows of a chute: PosY, oldest first.
    QList<int> PosY(const QString& lieu)
    {
        QList<int> l;
        (void)s().BaseDAO.forEachRow("SELECT PosY FROM ULX_ListeProduits WHERE Zone = 'T' AND Lieu = ? ORDER BY \"index\"",
                                     {lieu}, [&](const QSqlRecord& r) {
                                         l << r.value(0).toInt();
                                         return true;
                                     });
        return l;
    }

    int compteurs = 0;
};

TEST_F(ValidationTamponTest, EachBoxGoesToTheBackOfItsChuteAndTheOthersMoveForward)
{
    magasin.Boite({{"Lieu", "T0102"}, {"Zone", "T"}, {"PosY", 40}, {"Cip", kCip}});
    magasin.Boite({{"Lieu", "T0101"}, {"Zone", "T"}, {"PosY", 300}, {"Cip", kCip}, {"CodeChargeur", 2}});
    EnAttente({"T0101"});
    EXPECT_EQ(validation.ValideAttenteTampon(), "");
    EXPECT_EQ(PosY("T0101"), (QList<int>{300, 300})); // the other station's box stays
    EnAttente({"T0101"});
    EXPECT_EQ(validation.ValideAttenteTampon(), "");
    EXPECT_EQ(PosY("T0101"), (QList<int>{300, 200, 300}));
    EnAttente({"T0101", "T0102"});
    EXPECT_EQ(validation.ValideAttenteTampon(), "");
    EXPECT_EQ(PosY("T0101"), (QList<int>{300, 100, 200, 300}));
    EXPECT_EQ(PosY("T0102"), (QList<int>{0, 300}));
    EXPECT_EQ(validation.NbCommits(), 2);

    // The row as written.
    QList<QSqlRecord> r;
    ASSERT_TRUE(s().BaseDAO.rows("SELECT * FROM ULX_ListeProduits WHERE Lieu = 'T0102' AND usermodif = 'Tampon'", {}, r).ok());
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0].value("Libelle").toString(), "SIROP DE FRAISE POUR LA TOUX");
    EXPECT_EQ(r[0].value("ComplInfo").toString(), "CODE" + kCip);
    EXPECT_EQ(r[0].value("CodeChargeur").toInt(), 1);
    EXPECT_EQ(r[0].value("Zone").toString(), "T");
    EXPECT_EQ(r[0].value("PosX").toInt(), 600);
    EXPECT_EQ(r[0].value("Face").toInt(), 1);
    EXPECT_EQ(r[0].value("NumBL").toString(), "B1");
    EXPECT_EQ(r[0].value("TypeLivraison").toString(), "RI");
    EXPECT_TRUE(r[0].value("DatePeremption").toString().startsWith("2027-05-31"));

    // Without the HOST: one journal row per validation, no request.
    EXPECT_TRUE(brecom.requetesRecues().isEmpty());
    QList<QSqlRecord> j;
    ASSERT_TRUE(s().BaseDAO.rows("SELECT Source, nBL, Cip, CodeLu, TypeReception, QtotRecu, Qautomate "
                                 "FROM JnlReceptionProduits ORDER BY Ordre",
                                 {}, j)
                    .ok());
    ASSERT_EQ(j.size(), 3);
    EXPECT_EQ(j[2].value(0).toString(), "Ulmix1R");
    EXPECT_EQ(j[2].value(2).toString(), kCip);
    EXPECT_EQ(j[2].value(3).toString(), "CODE" + kCip);
    EXPECT_EQ(j[2].value(4).toString(), "5-O");
    EXPECT_EQ(j[2].value(5).toInt(), 2);
    EXPECT_EQ(j[2].value(6).toInt(), 2);

    // The state after: nothing pending, the note's frame, the last box in green.
    EXPECT_EQ(s().NbBoitesAttente, 0);
    EXPECT_EQ(s().QteAccepteeHost, 0);
    EXPECT_TRUE(s().ListeGoulAttenteValidation.isEmpty());
    EXPECT_TRUE(s().TabAttenteTampon[0].Cip.isEmpty());
    EXPECT_TRUE(panneaux.SaisieBLVisible());
    EXPECT_EQ(panneaux.MsgTampon(), "T0102 " + kCip + " SIROP DE FRAISE POUR " + Message(19));
    EXPECT_EQ(panneaux.CouleurMsgTampon(), PanneauxTampon::kVert);
    EXPECT_EQ(s().Params().CptBoitesEntrees, 14);
    EXPECT_EQ(compteurs, 3);
    EXPECT_EQ(contenu.NbBoites(), "5");
    EXPECT_TRUE(Zone().contains("T <t> T0102 " + kCip + " SIROP DE FRAISE POUR  DateP=31/05/2027 validé dans la zone Tampon (i=" +
                                QString::number(Compte("SELECT max(\"index\") FROM ULX_ListeProduits")) + ")"));
    EXPECT_EQ(Zone().last(), "L <t> Simulation Eteint toutes les leds de chargement");
}

// The boxes already in the chute move forward by the new box's length, never past the front:
// a place another program stored as a fraction moves by the same length, one stored as text
// that is no number (the file engine keeps it) counts as the front. The server's column takes
// whole numbers only.
TEST_F(ValidationTamponTest, TheShiftReadsEveryStoredPlaceAsANumber)
{
    const struct {
        QVariant posY;
        bool fichierSeul;
        const char* apres;
    } cas[] = {
        {300, false, "200"},   {100, false, "0"},      {40, false, "0"},      {QVariant(), false, "0"},
        {150.5, true, "50.5"}, {"", true, "0"},        {"abc", true, "0"},    {"150abc", true, "50"},
    };
    for (const auto& c : cas) {
        if (c.fichierSeul && testbases::OnServer())
            continue;
        SCOPED_TRACE(c.posY.toString().toStdString());
        const qint32 index = magasin.Boite({{"Lieu", "T0104"}, {"Zone", "T"}, {"PosY", c.posY}, {"Cip", kCip}});
        EnAttente({"T0104"});
        EXPECT_EQ(validation.ValideAttenteTampon(), "");
        QVariant apres;
        ASSERT_TRUE(s().BaseDAO.value("SELECT PosY FROM ULX_ListeProduits WHERE \"index\" = ?", {index}, apres).ok());
        EXPECT_EQ(apres.toString(), c.apres);
        ASSERT_TRUE(s().BaseDAO.exec("DELETE FROM ULX_ListeProduits WHERE Lieu = 'T0104'").ok());
    }
}

TEST_F(ValidationTamponTest, TheHostIsToldWhenTheNoteIsOpenThereAfterTheReserveIsOn)
{
    OuvreSurHost(BonsLivraison::kRetour);
    EnAttente({"T0101", "T0101", "T0102"}, kCip, 5);
    EXPECT_EQ(validation.ValideAttenteTampon(), "");
    EXPECT_EQ(brecom.requetesRecues(), QStringList{"SR" + kCip + "@+5@CODE" + kCip + "@B1@3@Ulmix1"});
    QVariant mini;
    ASSERT_TRUE(s().BaseDAO.value("SELECT StockMini FROM posauto WHERE CIP = ?", {kCip}, mini).ok());
    EXPECT_EQ(mini.toInt(), 4);
    EXPECT_EQ(Compte("SELECT count(*) FROM JnlReceptionProduits"), 0);
    EXPECT_TRUE(Zone().contains("T <t> demande validation sur HOST: SR" + kCip + "@+5@CODE" + kCip + "@B1@3@Ulmix1"));
    EXPECT_TRUE(Zone().contains("T <t> réponse à la validation: OK "));

    // An order reception: "SV". A product without a chute of the machine: the reserve is refused
    // with message 61, tag "64", and the validation goes on. The HOST refuses: the label says so
    // in red, the box is validated all the same.
    OuvreSurHost(BonsLivraison::kReception);
    brecom.regle("", {"Err:refus HOST"});
    EnAttente({"T0103"}, kUlmixSeul, 2);
    EXPECT_EQ(validation.ValideAttenteTampon(), "");
    EXPECT_EQ(brecom.requetesRecues().last(), "SV" + kUlmixSeul + "@+2@CODE" + kUlmixSeul + "@B1@1@Ulmix1");
    EXPECT_TRUE(Zone().contains("6 <t> " + kUlmixSeul + " " + Message(61)));
    EXPECT_EQ(panneaux.MsgTampon(), "Err:refus HOST");
    EXPECT_EQ(panneaux.CouleurMsgTampon(), PanneauxTampon::kRouge);
    EXPECT_EQ(PosY("T0103"), QList<int>{300});
}

TEST_F(ValidationTamponTest, BoxesWithoutPlaceAreSkippedButCountedAndNothingPendingWritesNothing)
{
    EXPECT_EQ(validation.ValideAttenteTampon(), "Err: aucun produit à valider");
    EXPECT_TRUE(t.op.zone.isEmpty());
    EXPECT_TRUE(panneaux.MsgTampon().isEmpty());

    EnAttente({"T0101", "", "T0101"});
    EXPECT_EQ(validation.ValideAttenteTampon(), "");
    EXPECT_EQ(PosY("T0101"), (QList<int>{200, 300}));
    EXPECT_EQ(Compte("SELECT count(*) FROM ULX_ListeProduits"), 2);
    EXPECT_EQ(s().Params().CptBoitesEntrees, 13);
}

TEST_F(ValidationTamponTest, ConfirmationLightsEachRunOfAChuteOnce)
{
    s().Options().SetValue("Chk_ConfirmeValidationClgRapide", true);
    EnAttente({"T0101", "T0101", "T0102", "T0101"});
    EXPECT_EQ(validation.ValideAttenteTampon(), "");
    QStringList lumieres;
    for (const QString& l : Zone())
        if (l.startsWith("L "))
            lumieres << l.mid(6);
    EXPECT_EQ(lumieres, (QStringList{"Simulation Eteint toutes les leds de chargement",
                                     "Simulation allumage led T0101    [mode Rapide]",
                                     "Simulation allumage led T0102    [mode Rapide]",
                                     "Simulation allumage led T0101    [mode Rapide]",
                                     "Simulation Eteint toutes les leds de chargement"}));
}

TEST_F(ValidationTamponTest, AFailedWriteEndsTheValidationAndLeavesTheRestPending)
{
    Refuse("NEW.Libelle = 'REFUS'", "boite refusée");
    EnAttente({"T0101", "T0101", "T0102", "T0103"});
    s().TabAttenteTampon[3].Libelle = "REFUS";
    t.op.zone.clear();
    const QString r = validation.ValideAttenteTampon();
    EXPECT_TRUE(r.startsWith("Err:") && r.contains("boite refusée")) << r.toStdString();
    EXPECT_EQ(panneaux.MsgTampon(), r);
    EXPECT_EQ(panneaux.CouleurMsgTampon(), PanneauxTampon::kRouge);
    EXPECT_EQ(s().ErreurValidationTampon, r);
    EXPECT_EQ(PosY("T0101"), (QList<int>{200, 300}));
    EXPECT_EQ(PosY("T0102"), QList<int>{}); // the third box's shift went back with it
    EXPECT_EQ(s().NbBoitesAttente, 2);
    EXPECT_EQ(s().TabAttenteTampon[1].Libelle, "REFUS");
    EXPECT_EQ(s().TabAttenteTampon[2].Lieu, "T0103");
    // Only the chutes of the boxes still pending are named and lit.
    EXPECT_EQ(s().ListeGoulAttenteValidation, "T0102(1)-T0103(1)-");
    QStringList lumieres;
    for (const QString& l : Zone())
        if (l.startsWith("L "))
            lumieres << l.mid(6);
    EXPECT_EQ(lumieres, (QStringList{"Simulation Eteint toutes les leds de chargement",
                                     "Simulation allumage led T0102    [mode Normal]",
                                     "Simulation allumage led T0103    [mode Normal]"}));
    // The written boxes are counted and journalled once.
    EXPECT_EQ(s().Params().CptBoitesEntrees, 12);
    EXPECT_EQ(Compte("SELECT QtotRecu FROM JnlReceptionProduits"), 2);

    Accepte();
    EXPECT_EQ(validation.ValideAttenteTampon(), "");
    EXPECT_EQ(PosY("T0101"), (QList<int>{200, 300}));
    EXPECT_EQ(PosY("T0102"), QList<int>{300});
    EXPECT_EQ(PosY("T0103"), QList<int>{300});
    EXPECT_EQ(s().Params().CptBoitesEntrees, 14);
    EXPECT_TRUE(s().ErreurValidationTampon.isEmpty());
}

// Another station holds for 3 s what a validation needs: a row the validation moves forward (a
// box of its chute), or on a server a whole table (a LOCK or a change of its form): the box's
// rows, or the reception journal, which it writes after the box's row got its number. The
// validation waits, told, keeping what it wrote, and goes through once the other lets go.
TEST_F(ValidationTamponTest, AValidationWaitsForWhatAnotherStationHoldsAndGoesThrough)
{
    const bool serveur = s().BaseDAO.engine() == platform::DbEngine::Server;
    struct Tenue {
        const char* nom;
        const char* sql;
        bool serveurSeul;
    };
    const Tenue tenues[] = {
        {"a box of the chute", "UPDATE ULX_ListeProduits SET PosY = PosY WHERE Lieu = 'T0101'", false},
        {"the boxes' table", "LOCK TABLE ulx_listeproduits IN ACCESS EXCLUSIVE MODE", true},
        {"the reception journal", "LOCK TABLE jnlreceptionproduits IN ACCESS EXCLUSIVE MODE", true},
    };
    int boites = 1;
    magasin.Boite({{"Lieu", "T0101"}, {"Zone", "T"}, {"PosY", 300}, {"Cip", kCip}});
    for (const Tenue& tenue : tenues) {
        if (tenue.serveurSeul && !serveur)
            continue;
        SCOPED_TRACE(tenue.nom);
        EnAttente({"T0101"});
        ChangementTenu autre(s().BaseDAO.path(), QString::fromUtf8(tenue.sql), {}, 3000);
        ASSERT_TRUE(autre.Tenu());
        const QString r = validation.ValideAttenteTampon();
        EXPECT_EQ(r, "");
        EXPECT_EQ(autre.Fin(), QString());
        ++boites;
        EXPECT_EQ(Compte("SELECT count(*) FROM ULX_ListeProduits WHERE Lieu = 'T0101'"), boites);
        EXPECT_EQ(s().NbBoitesAttente, 0);
        EXPECT_TRUE(Zone().join('\n').contains("attente de")) << Zone().join('\n').toStdString();
    }
}

// A batch of three refused at one box, then validated again: what the HOST is told, the
// journal's rows and the reserve, each box once over both validations.
TEST_F(ValidationTamponTest, EachBoxIsReportedOnceAcrossARetry)
{
    Refuse("NEW.Libelle = 'REFUS'", "boite refusée");
    const QString m = "@CODE" + kCip + "@B1@";
    const struct {
        bool host;
        int accepte; // 0: the boxes placed
        int refusee; // the box refused in the first validation
        QStringList messages;
        QList<int> journal;  // QtotRecu of the journal's rows
        QList<int> reserve;  // StockMini after each validation (put back to -1 between)
        QList<int> compteur; // CptBoitesEntrees after each validation
    } cas[] = {
        {false, 0, 2, {}, {1, 2}, {-1, -1}, {11, 13}},
        {false, 0, 1, {}, {3}, {-1, -1}, {10, 13}},
        {true, 0, 2, {"SR" + kCip + "@+1" + m + "1@Ulmix1", "SR" + kCip + "@+2" + m + "2@Ulmix1"}, {}, {-1, -1}, {11, 13}},
        {true, 5, 2, {"SR" + kCip + "@+3" + m + "1@Ulmix1", "SR" + kCip + "@+2" + m + "2@Ulmix1"}, {}, {4, -1}, {11, 13}},
        {true, 5, 1, {"SR" + kCip + "@+5" + m + "3@Ulmix1"}, {}, {-1, 4}, {10, 13}},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(std::to_string(c.host) + " " + std::to_string(c.accepte) + " " + std::to_string(c.refusee));
        ASSERT_TRUE(s().BaseDAO.exec("DELETE FROM JnlReceptionProduits").ok());
        ASSERT_TRUE(s().BaseDAO.exec("UPDATE posauto SET StockMini = -1").ok());
        s().Params().CptBoitesEntrees = 10;
        if (c.host)
            OuvreSurHost(BonsLivraison::kRetour);
        else
            s().Options().SetValue("Chk_BLversHOST", false);
        const auto avant = brecom.requetesRecues().size();
        EnAttente({"T0101", "T0101", "T0102"}, kCip, c.accepte);
        s().TabAttenteTampon[static_cast<size_t>(c.refusee)].Libelle = "REFUS";
        QList<int> reserve, compteur;
        const auto mini = [&] {
            QVariant v;
            EXPECT_TRUE(s().BaseDAO.value("SELECT StockMini FROM posauto WHERE CIP = ?", {kCip}, v).ok());
            reserve << v.toInt();
            EXPECT_TRUE(s().BaseDAO.exec("UPDATE posauto SET StockMini = -1").ok());
            compteur << s().Params().CptBoitesEntrees;
        };
        EXPECT_TRUE(validation.ValideAttenteTampon().startsWith("Err:"));
        mini();
        s().TabAttenteTampon[1].Libelle = "SIROP"; // the refused box is now the first pending
        EXPECT_EQ(validation.ValideAttenteTampon(), "");
        mini();
        EXPECT_EQ(brecom.requetesRecues().mid(avant), c.messages);
        QList<int> journal;
        (void)s().BaseDAO.forEachRow("SELECT QtotRecu, Qautomate FROM JnlReceptionProduits ORDER BY Ordre", {},
                                     [&](const QSqlRecord& r) {
                                         journal << r.value(0).toInt();
                                         EXPECT_EQ(r.value(1).toInt(), r.value(0).toInt());
                                         return true;
                                     });
        EXPECT_EQ(journal, c.journal);
        EXPECT_EQ(reserve, c.reserve);
        EXPECT_EQ(compteur, c.compteur);
        ASSERT_TRUE(s().BaseDAO.exec("DELETE FROM ULX_ListeProduits").ok());
    }
}

} // namespace

} // namespace validation_tampon_test
