/*
 * Feeds the intake one text line at a time, as a scanner or the keypad would, and checks what it
 * becomes. A line is a cancel or validation code, an expiry date, a quantity or a product code,
 * and the same text can change meaning once boxes are pending. A product goes through lookup,
 * shelf allowance, host permission and chute choice before it joins the pending batch; only a
 * validation writes rows. The batch lives in the station and outlasts a call, so tests reset it,
 * cancel it or build it with EnAttente before the next input.
 */
#include "station/loading/IntroductionTampon.h"

#include "platform/db/schema/Schema.h"
#include "platform/settings/SettingsStore.h"
#include "tests/station/loading/FixtureTampon.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSqlRecord>

namespace introduction_tampon_test {

namespace {

const QString kA = "3400002";     // a product only the robot holds: 25 x 20 x 30 mm
const QString kAuto = "3400003";  // a product of the dispensing machine: 50 x 30 x 60 mm
// Refusals are compared as whole strings, so a change of wording breaks these tests.
const QString kInconnu = "Err: PRODUIT INCONNU de l'ULMIX et de l'BRELITH";
const QString kRefusQ = "Err: Q à charger <=0 ou > max";

// Station 1: the loading zone T (400 deep, face 1), its tray T01 and three chutes 60 wide and
// 100 high; the dispensing machine's cabinet A.
class IntroductionTamponTest : public FixtureTampon {
protected:
    IntroductionTamponTest()
    {
        magasin.Meuble("T", "T", 1, 400);
        magasin.Plateau("T01", 0, 1000, 400, 120, 1);
        // The first pair is spelled out so that the list's element type can be deduced from it.
        for (const auto& [code, x] : {std::pair{"T0101", 100}, {"T0102", 200}, {"T0103", 300}})
            magasin.Goulotte(code, x, 400, 60, 100);
        magasin.MeubleAutomate("A", 1, 600);
        magasin.Produit(kA, 25, 20, 30, "SIROP DE FRAISE POUR LA TOUX");
        magasin.Produit("5", 25, 20, 30, "CINQ");
        magasin.Produit(kAuto, 50, 30, 60, "COMPRIMES");
        // A chute 400 deep would take 13 boxes of 30 mm, so this limit is what stops at 10.
        s().Params().NbBoitesMaxGoulTampon = 10;
        // Freezes the day at 15/06/2025, otherwise the near and past expiry dates of the tests
        // would drift with the calendar.
        intro.Aujourdhui = [] { return QDate(2025, 6, 15); };
    }
    QString Ajout(const QString& e) { return intro.Ajout1ProdEnAttenteTampon(e); }

    // A pending batch of n boxes of a product (kA by default) in T0101, as an intake leaves it.
    void EnAttente(int n, const QString& cip = kA)
    {
        // Fills the station directly, without an intake: nothing is asked of the host and no LED
        // is lit. Slot 0 is the product's description, and slots 1 to n are copies of it that also
        // carry a chute.
        s().InitListeAttente();
        BoiteEnAttenteTampon& m = s().TabAttenteTampon[0];
        m.Cip = cip;
        m.Libelle = "SIROP DE FRAISE POUR LA TOUX";
        // These dimensions stay those of kA even when another product code is passed.
        m.Largeur = 25;
        m.Hauteur = 20;
        m.Longueur = 30;
        m.ComplInfo = cip;
        m.DatePeremption = QDate(2027, 5, 31);
        for (int i = 1; i <= n; ++i) {
            s().TabAttenteTampon[static_cast<size_t>(i)] = m;
            s().TabAttenteTampon[static_cast<size_t>(i)].Lieu = "T0101";
        }
        // The count, the filled slots and the chute list describe the same batch and must agree:
        // three boxes give 3, slots 1 to 3 and "T0101(3)-".
        s().NbBoitesAttente = n;
        s().ListeGoulAttenteValidation = ElementGoulAttente("T0101", n);
    }
    bool ZoneContient(const QString& texte) const { return t.op.zone.contains(texte); }

    // Boxes of a product held on the shelves.
    void Tenues(const QString& cip, int n)
    {
        // Adds to the boxes already held. A test that needs an exact count deletes the rows of
        // ULX_ListeProduits first.
        for (int i = 0; i < n; ++i)
            magasin.Boite({{"Zone", "E"}, {"Lieu", "E01"}, {"Cip", cip}});
    }
    // kAuto's chute A0204 of the machine, full (its capacity maxi boxes), valid for this station.
    void ChuteMachine(int maxi, int ordre = 1)
    {
        // Two rows are needed for one chute: its content in the machine, and its description
        // A0204, without which no chute is valid for the station and the product is refused.
        magasin.PosAuto(kAuto, "A", 2, 4, maxi, -1, maxi, "2025-01-01 00:00:00", ordre);
        magasin.Goulotte("A0204", 500, 500, 60, 40);
    }
    QStringList RequetesSD() const { return brecom.requetesRecues().filter(QRegularExpression("^SD")); }
};

TEST(IntroductionTamponNombres, WhatReadsAsAQuantity)
{
    // Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and 12,5 gives 12. A comma is a
    // decimal point, outer blanks and leading zeros are dropped, and a sign needs digits after it.
    // Exponents, slashes, a second point and digits outside ASCII are not numbers. No range is
    // applied: -5 and 1000 are values here, and the intake refuses them later.
    const struct {
        const char* entree;
        std::optional<double> valeur;
    } cas[] = {
        {"2.5", 2},   {"3.5", 4},    {"12,5", 12},         {" 7 ", 7},          {"-5", -5},
        {"0000123", 123}, {"1000", 1000}, {"1e2", std::nullopt}, {"12/25", std::nullopt}, {"", std::nullopt},
        {"+", std::nullopt}, {"1.2.3", std::nullopt}, {"٣", std::nullopt},
    };
    for (const auto& c : cas)
        EXPECT_EQ(IntroductionTampon::ValeurNumerique(QString::fromUtf8(c.entree)), c.valeur) << c.entree;
}

// Every input the intake classifies, idle (0 pending) or with 3 boxes of kA pending (expiry
// 31/05/2027): the result, the boxes pending after, the expiry of the first, the quantity.
TEST_F(IntroductionTamponTest, InputsByStateOfTheZone)
{
    // The state decides the meaning: "5" is a quantity over three pending boxes but the product of
    // code 5 when idle, and "12/25" is a date or an unknown product. A bad date leaves the batch
    // and its 31/05/2027 alone, whereas a refused quantity drops the batch. A near or past date is
    // reported yet applied, as the first day of its month.
    const struct {
        int attente;
        const char* entree;
        // Empty does not mean that boxes were placed: a bad date and a cancel return it too.
        QString resultat;
        int nbApres;
        QDate date;
        QString cip;
        // Null where the message zone is not checked.
        const char* trace;
    } cas[] = {
        {3, "12/25", "", 3, QDate(2025, 12, 1), kA, "Change date Peremption pour 3x3400002 SIROP DE FRAISE POUR LA TOUX DateP=01/12/2025"},
        {3, "08/2025", "", 3, QDate(2025, 8, 1), kA, "Date de péremption très proche"},
        {3, "05/25", "", 3, QDate(2025, 5, 1), kA, "Date de péremption périmée"},
        {3, "13/2025", "", 3, QDate(2027, 5, 31), kA, "n'est pas valide (MM/AAAA ou MM/AA) = 13/2025"},
        {3, "05/1999", "", 3, QDate(2027, 5, 31), kA, "n'est pas valide (MM/AAAA ou MM/AA) = 05/1999"},
        {0, "12/25", kInconnu, 0, {}, "", nullptr},
        {3, "1000", kRefusQ, 0, {}, "", "La Quantité à charger doit être compris entre 1 et 100"},
        {0, "1001", kInconnu, 0, {}, "", nullptr},
        {3, "0", kRefusQ, 0, {}, "", "La Quantité à charger doit être compris entre 1 et 100"},
        {3, "-5", kRefusQ, 0, {}, "", nullptr},
        {3, "0000123", kRefusQ, 0, {}, "", nullptr},
        {3, "5", "", 5, QDate(2027, 5, 31), kA, "T0101(5)- 5x 3400002"},
        {3, "2.5", "", 2, QDate(2027, 5, 31), kA, nullptr},
        {3, "3.5", "", 4, QDate(2027, 5, 31), kA, nullptr},
        {3, " 7 ", "", 7, QDate(2027, 5, 31), kA, nullptr},
        {3, "12,5", "", 10, QDate(2027, 5, 31), kA, "T0101(0)- 10x"}, // 10 fit in a chute
        {0, "5", "", 5, QDate(2099, 12, 31), "5", "référencé SEULEMENT dans l'ULMIX"},
        {0, "1e2", kInconnu, 0, {}, "", nullptr},
        {0, "9999921", "", 0, {}, "", "Simulation Eteint toutes les leds de chargement"},
        {3, "9999920", "", 0, {}, "", nullptr},
        {0, "", "", 0, {}, "", nullptr},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.entree);
        t.op.zone.clear();
        // A case that starts idle would otherwise inherit the boxes of the case before, and its
        // input would be read as a quantity.
        s().InitListeAttente();
        if (c.attente)
            EnAttente(c.attente);
        EXPECT_EQ(Ajout(QString::fromUtf8(c.entree)), c.resultat);
        // The flag must come down on refusals as well as on success, or later lines would be
        // turned away.
        EXPECT_FALSE(s().SaisieTamponEnCours);
        EXPECT_EQ(s().NbBoitesAttente, c.nbApres);
        // Slot 1 means something only while boxes are pending.
        if (c.nbApres) {
            EXPECT_EQ(s().TabAttenteTampon[1].DatePeremption, c.date);
            EXPECT_EQ(s().TabAttenteTampon[1].Cip, c.cip);
        }
        if (c.trace) {
            EXPECT_TRUE(ZoneContient(QString::fromUtf8(c.trace))) << t.op.zone.toStdString();
        }
    }
    // Nothing was validated: every batch was dated, dropped or cancelled.
    EXPECT_EQ(Compte("SELECT count(*) FROM ULX_ListeProduits"), 0);
}

TEST_F(IntroductionTamponTest, QuantityWhilePendingEntersTheProductAgain)
{
    EnAttente(3);
    // The new quantity replaces the old one: three pending boxes and "5" give five, not eight.
    EXPECT_EQ(Ajout("5"), "");
    EXPECT_EQ(s().CodeProduitEnCours, kA);
    EXPECT_EQ(s().QteSaisie, 5);
    EXPECT_EQ(s().ListeGoulAttenteValidation, "T0101(5)-");
    EXPECT_EQ(panneaux.CouleurMsgTampon(), PanneauxTampon::kJaune);
    EXPECT_TRUE(panneaux.ClavierVisible());
    EXPECT_EQ(Compte("SELECT count(*) FROM ULX_ListeProduits"), 0);
    // A product code while pending validates the batch first, then places its own box.
    EXPECT_EQ(Ajout(kA), "");
    EXPECT_EQ(Compte("SELECT count(*) FROM ULX_ListeProduits WHERE Zone = 'T' AND Lieu = 'T0101'"), 5);
    EXPECT_EQ(s().NbBoitesAttente, 1);
    // T0101 now stores five boxes of this product and may take ten, so the new box joins them
    // rather than opening an empty chute.
    EXPECT_EQ(s().ListeGoulAttenteValidation, "T0101(1)-");
}

// The validation before a new product refused at its write: the intake ends with its error
// in red, the boxes stay pending and lit, and a new product waits for a validation or a cancel.
TEST_F(IntroductionTamponTest, AFailedValidationKeepsTheBatchAndRefusesANewProduct)
{
    // With a note open on the host a successful validation would send a report, which gives the
    // check that none is sent its meaning.
    OuvreSurHost();
    Refuse("NEW.Zone = 'T'", "zone T refusée");
    const QString autre = kAuto;
    // Both inputs lead to a validation: the product code because the pending batch must be written
    // before its own box is placed, the other because it is the validation code.
    for (const QString& entree : {kAuto, QString("9999921")}) {
        SCOPED_TRACE(entree.toStdString());
        EnAttente(2);
        t.op.zone.clear();
        // Counted after the note was opened, so that only requests caused by the intake can change
        // it.
        const auto requetes = brecom.requetesRecues().size();
        const QString r = Ajout(entree);
        EXPECT_TRUE(r.startsWith("Err:") && r.contains("zone T refusée")) << r.toStdString();
        EXPECT_EQ(panneaux.MsgTampon(), r);
        EXPECT_EQ(panneaux.CouleurMsgTampon(), PanneauxTampon::kRouge);
        EXPECT_EQ(s().NbBoitesAttente, 2);
        EXPECT_EQ(s().TabAttenteTampon[1].Cip, kA);
        EXPECT_FALSE(ZoneContient("SUPPRIME attente VALIDATION"));
        EXPECT_FALSE(ZoneContient("Eteint toutes les leds"));
        // Nothing reported for boxes not written.
        EXPECT_EQ(brecom.requetesRecues().size(), requetes);
        EXPECT_EQ(Compte("SELECT count(*) FROM JnlReceptionProduits"), 0);

        // Another product: refused with the same text, nothing placed or asked.
        EXPECT_EQ(Ajout(autre), r);
        EXPECT_EQ(panneaux.MsgTampon(), r);
        EXPECT_EQ(panneaux.CouleurMsgTampon(), PanneauxTampon::kRouge);
        EXPECT_EQ(s().NbBoitesAttente, 2);
        EXPECT_EQ(s().TabAttenteTampon[1].Cip, kA);
        EXPECT_EQ(brecom.requetesRecues().size(), requetes);
        EXPECT_TRUE(ZoneContient(" 3400003 refusé: ")) << t.op.zone.toStdString();
        // A quantity would enter the product again over boxes already written: refused too.
        EXPECT_EQ(Ajout("3"), r);
        EXPECT_EQ(s().NbBoitesAttente, 2);
        EXPECT_EQ(s().TabAttenteTampon[1].Cip, kA);
        EXPECT_TRUE(ZoneContient(" 3 refusé: ")) << t.op.zone.toStdString();
    }
    // The cancel frees the zone for the other product.
    EXPECT_EQ(Ajout("9999920"), "");
    // The trigger is still in place, but a pending box is not a row, so placing one succeeds.
    EXPECT_EQ(Ajout(autre), "");
    EXPECT_EQ(s().TabAttenteTampon[1].Cip, autre);
    // Validated again once the base takes the rows.
    Accepte();
    EnAttente(2);
    Refuse("NEW.Zone = 'T'", "zone T refusée");
    // The failure is provoked again on a fresh batch, then the cause is removed, to show that the
    // same boxes can be validated without being scanned again.
    EXPECT_TRUE(Ajout("9999921").startsWith("Err:"));
    Accepte();
    EXPECT_EQ(Ajout("9999921"), "");
    EXPECT_EQ(Compte("SELECT count(*) FROM ULX_ListeProduits WHERE Zone = 'T' AND Cip = '3400002'"), 2);
    EXPECT_EQ(s().NbBoitesAttente, 0);
    // A successful validation lifts the block just as the cancel did.
    EXPECT_EQ(Ajout(autre), "");
    EXPECT_EQ(s().NbBoitesAttente, 1);
}

// The product base cannot be read: a refusal, red, with its prompt.
TEST_F(IntroductionTamponTest, AFailingProductLookupIsARefusal)
{
    // Renaming the table makes the lookup fail instead of finding nothing, which must not pass for
    // an unknown product.
    ASSERT_TRUE(s().BaseDAO.exec("ALTER TABLE posauto RENAME TO posauto_ailleurs").ok());
    const QString r = Ajout(kA);
    EXPECT_TRUE(r.startsWith("Err: ")) << r.toStdString();
    EXPECT_EQ(panneaux.CouleurMsgTampon(), PanneauxTampon::kRouge);
    EXPECT_TRUE(panneaux.MsgTampon().startsWith(kA + " Err:")) << panneaux.MsgTampon().toStdString();
    // The sound file is absent in the tests, so the complaint about it is the proof that the
    // prompt was requested.
    EXPECT_TRUE(ZoneContient("il manque le fichier son: ") && ZoneContient("TrefInconnue")) << t.op.zone.toStdString();
    EXPECT_EQ(s().NbBoitesAttente, 0);
}

TEST_F(IntroductionTamponTest, ALineDuringAnIntakeIsTracedAndLost)
{
    EnAttente(2);
    // Raised by hand to stand for an intake still running, since the call itself would return only
    // once finished.
    s().SaisieTamponEnCours = true;
    EXPECT_FALSE(Ajout("9999920").isEmpty());
    EXPECT_EQ(s().NbBoitesAttente, 2);
    EXPECT_TRUE(s().SaisieTamponEnCours); // the running intake keeps its flag
    EXPECT_TRUE(ZoneContient(" refuse 'Ajout1ProdEnAttenteTampon' car déjà en cours"));
}

TEST_F(IntroductionTamponTest, RequestSeparatorsAndLineEndsAreRefusedAsUnknown)
{
    // An @ separates the fields of a host request and a line end closes it, so a code holding one
    // could not be sent as a single field. The null character is added on its own because a string
    // literal would stop there.
    for (const QString& e : {QString("34@00002"), QString("3400\r002"), QString("3400\n002"), QString("34") + QChar(0) + "1"}) {
        t.op.zone.clear();
        EXPECT_EQ(Ajout(e), kInconnu);
        EXPECT_EQ(s().NbBoitesAttente, 0);
        EXPECT_TRUE(ZoneContient("caractère non admis")) << t.op.zone.toStdString();
        EXPECT_EQ(panneaux.CouleurMsgTampon(), PanneauxTampon::kRouge);
    }
    EXPECT_TRUE(brecom.requetesRecues().isEmpty());
}

TEST_F(IntroductionTamponTest, IdentificationNamesTheLowestOrderChuteOrNone)
{
    // The chute of order 2 is inserted first, so naming A-02-04 proves that the order number
    // decides and not the order of the rows.
    magasin.PosAuto(kAuto, "A", 3, 5, 0, -1, 0, "2025-01-01 00:00:00", 2);
    magasin.PosAuto(kAuto, "A", 2, 4, 0, -1, 0, "2025-01-01 00:00:00", 1);
    // No valid chute for this station: refused, but identified first.
    EXPECT_EQ(Ajout(kAuto), "Err: Aucune Goulotte Automate Valide");
    EXPECT_TRUE(ZoneContient(" 3400003 référencé dans l'automate (A-02-04) et autorisé au rangement"));
    EXPECT_TRUE(ZoneContient("3400003 (comprimes) produit dans Automate mais NON CHARGEABLE par ULMIX"));
    EXPECT_EQ(panneaux.MsgTampon(), "3400003 (comprimes) " + Message(23));
    EXPECT_EQ(Ajout(kA), "");
    EXPECT_TRUE(ZoneContient(" 3400002 référencé SEULEMENT dans l'ULMIX et autorisé au rangement"));
}

TEST_F(IntroductionTamponTest, AProductNotToLoadIsRefusedAndCanBeForced)
{
    magasin.PosAuto(kAuto, "A", 2, 4, 0, -1, 0, "2025-01-01 00:00:00");
    ASSERT_TRUE(s().BaseDAO.exec("UPDATE PRODUITS SET aCharger = 0 WHERE CIP = ?", {kAuto}).ok());
    s().Options().SetValue("Chk_BLversHOST", false);
    for (const bool dl : {false, true}) {
        s().Options().SetValue("Chk_AllumeLedsARbrelithSiPasUlmix", dl);
        EXPECT_EQ(Ajout(kAuto), "Err: PRODUIT PAS à CHARGER");
        EXPECT_TRUE(panneaux.BtForceRgtProduitVisible());
        EXPECT_EQ(panneaux.MsgTampon(), "3400003 (COMPRIMES [A-02-04]) " + Message(21));
        EXPECT_EQ(brecom.requetesRecues().filter("DL").size(), dl ? 1 : 0);
    }
    EXPECT_TRUE(ZoneContient(" 3400003 !!! produit référencé dans l'automate mais pas à charger !!!"));
    // The next input hides the button again.
    EXPECT_EQ(Ajout(kA), "");
    EXPECT_FALSE(panneaux.BtForceRgtProduitVisible());
}

TEST_F(IntroductionTamponTest, CallCodeIsLookedUpOnce)
{
    ASSERT_TRUE(s().BaseDAO.exec("UPDATE PRODUITS SET CodeAppel2 = 'APPEL42' WHERE CIP = ?", {kA}).ok());
    // The resolved code goes into Cip, while ComplInfo keeps what was entered. With no date given,
    // the expiry is the far 31/12/2099.
    EXPECT_EQ(Ajout("APPEL42"), "");
    EXPECT_EQ(s().TabAttenteTampon[1].Cip, kA);
    EXPECT_EQ(s().TabAttenteTampon[1].ComplInfo, "APPEL42");
    EXPECT_EQ(s().TabAttenteTampon[1].DatePeremption, QDate(2099, 12, 31));
    EXPECT_TRUE(s().TabAttenteTampon[1].LotCode.isEmpty());
    // A call code naming a CIP the product base does not hold as such: found nowhere, once.
    magasin.Produit("3400009 ", 25, 20, 30, "BLANC");
    ASSERT_TRUE(s().BaseDAO.exec("UPDATE PRODUITS SET CodeAppel2 = 'APPEL43' WHERE CIP = '3400009 '").ok());
    EXPECT_EQ(Ajout("APPEL43"), kInconnu);
    EXPECT_EQ(panneaux.MsgTampon(), "3400009 " + Message(22));
}

TEST_F(IntroductionTamponTest, ShelfAllowanceOfTheProduct)
{
    // QmaxEtagereULMIX: below -1 counts as automatic (10 without a machine chute); 0 and up as is.
    const struct {
        QVariant qmax;
        int tenues;
        QString resultat;
    } cas[] = {
        {-5, 9, ""}, {QVariant(), 9, ""}, {-5, 10, "Err: Q max sur étagère atteint"},
        {0, 0, "Err: Q max sur étagère atteint"}, {2, 1, ""}, {2, 2, "Err: Q max sur étagère atteint"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.qmax.toString().toStdString() + " " + std::to_string(c.tenues));
        ASSERT_TRUE(s().BaseDAO.exec("DELETE FROM ULX_ListeProduits").ok());
        ASSERT_TRUE(s().BaseDAO.exec("UPDATE PRODUITS SET QmaxEtagereULMIX = ? WHERE CIP = ?", {c.qmax, kA}).ok());
        Tenues(kA, c.tenues);
        s().InitListeAttente();
        EXPECT_EQ(Ajout(kA), c.resultat);
        EXPECT_EQ(s().NbBoitesAttente, c.resultat.isEmpty() ? 1 : 0);
    }
    // The label comes from the last case, whose allowance is 2. The product name is in lower case
    // and cut to 10 characters.
    EXPECT_EQ(panneaux.MsgTampon(), "3400002 (sirop de f) " + Message(24) + " (2) ");
    EXPECT_TRUE(ZoneContient("3400002 (sirop de f) QUANTITE MAXI POUR ETAGERE DEJA ATTEINTE (2)"));
}

TEST_F(IntroductionTamponTest, AutomaticAllowanceFromTheMachineCapacity)
{
    // Machine chutes 1000 long (16 boxes of 60 mm), full: the capacity is the chute's maximum.
    ASSERT_TRUE(s().BaseDAO.exec("UPDATE [base MEUBLES] SET LongGoulotteMeuble = 1000").ok());
    // The shelves may hold half the machine's capacity, rounded up: 5 gives 3, 7 gives 4 and 12
    // gives 6. Without the reserve option they may hold none.
    const struct {
        int capacite;
        bool reserve;
        int allocation;
    } cas[] = {{5, true, 3}, {7, true, 4}, {12, true, 6}, {12, false, 0}};
    for (const auto& c : cas) {
        SCOPED_TRACE(c.capacite);
        ASSERT_TRUE(s().BaseDAO.exec("DELETE FROM ULX_ListeProduits").ok());
        ASSERT_TRUE(s().BaseDAO.exec("DELETE FROM posauto").ok());
        ASSERT_TRUE(s().BaseDAO.exec("DELETE FROM ULX_DescGoulottes WHERE CodeGoulotte = 'A0204'").ok());
        ChuteMachine(c.capacite);
        s().Options().SetValue("Chk_AutoriseReserveBrelith", c.reserve);
        // Holding exactly the allowance puts the next box one over. For a capacity of 5, three
        // held is refused, then two held is accepted once a row is deleted.
        Tenues(kAuto, c.allocation);
        EXPECT_EQ(Ajout(kAuto), "Err: Q max sur étagère atteint");
        EXPECT_TRUE(panneaux.MsgTampon().endsWith(" (" + QString::number(c.allocation) + ") ")) << panneaux.MsgTampon().toStdString();
        if (c.allocation) {
            ASSERT_TRUE(s().BaseDAO.exec("DELETE FROM ULX_ListeProduits WHERE \"index\" = (SELECT max(\"index\") FROM ULX_ListeProduits)").ok());
            EXPECT_EQ(Ajout(kAuto), "");
            // The machine chute is full, so it has 0 places available.
            EXPECT_TRUE(panneaux.MsgTampon().contains("[dispoA=0 F1]")) << panneaux.MsgTampon().toStdString();
            // Without the cancel, the product code of the next case would first validate this box
            // into the table.
            EXPECT_EQ(Ajout("9999920"), "");
        }
    }
    // Machine chutes but none valid for this station; the option unticked lets it through.
    ASSERT_TRUE(s().BaseDAO.exec("DELETE FROM ULX_DescGoulottes WHERE CodeGoulotte = 'A0204'").ok());
    ASSERT_TRUE(s().BaseDAO.exec("DELETE FROM ULX_ListeProduits").ok());
    s().Options().SetValue("Chk_AutoriseReserveBrelith", true);
    EXPECT_EQ(Ajout(kAuto), "Err: Aucune Goulotte Automate Valide");
    s().Options().SetValue("Chk_RefusRefAucuneGoulValide", false);
    EXPECT_EQ(Ajout(kAuto), "");
}

TEST_F(IntroductionTamponTest, FewerBoxesThanAskedAreTheOnesTheShelvesMayStillTake)
{
    // Ten are allowed without a machine chute, so eight held leave room for two.
    Tenues(kA, 8);
    // A pending box is needed for the "5" that follows to be read as a quantity and not as the
    // product of that code.
    EnAttente(1);
    EXPECT_EQ(Ajout("5"), "");
    EXPECT_EQ(s().NbBoitesAttente, 2);
    // The quantity asked is kept beside the two boxes placed; their difference is what magenta
    // announces.
    EXPECT_EQ(s().QteSaisie, 5);
    EXPECT_EQ(panneaux.CouleurMsgTampon(), PanneauxTampon::kMagenta);
    EXPECT_EQ(panneaux.MsgTampon(), "2 " + Message(28) + " T0101(2)-\r3400002 sirop de fraise pour [Ulmix seule] " + Message(29));
    EXPECT_TRUE(ZoneContient("il manque le fichier son: ") && ZoneContient("TQuantiteModifiee"));
}

TEST_F(IntroductionTamponTest, ChutesHoldingTheProductAreFilledFirst)
{
    s().Params().NbBoitesMaxGoulTampon = 4;
    const struct {
        // PosY of the foremost box gives the room in front of it. From 100, 70 are usable, so two
        // boxes of 30 go in and a third does not; from 59, 29 would be left, one short of a box.
        // The count limits too: three boxes out of four leave one place, and five out of four
        // leave none rather than minus one.
        QList<int> posY; // boxes of kA already in T0102, front first
        int demande;
        QString liste;
    } cas[] = {
        {{100}, 2, "T0102(2)-"},          // 70 mm free: 2 of 30
        {{100}, 3, "T0102(2)-"},          // the third found no empty chute the 1 left fills
        {{59}, 2, "T0101(2)-"},           // too little in front: an empty chute
        {{300, 330, 360}, 2, "T0102(1)-"},  // 3 of at most 4
        {{300, 310, 320, 330, 340}, 1, "T0101(1)-"}, // over the maximum: none, never fewer
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.liste.toStdString());
        // Both chutes must be free of earlier boxes, or the positions given would not be the only
        // ones measured.
        ASSERT_TRUE(s().BaseDAO.exec("DELETE FROM ULX_ListeProduits").ok());
        for (int y : c.posY)
            magasin.Boite({{"Zone", "T"}, {"Lieu", "T0102"}, {"PosY", y}, {"Cip", kA}});
        EnAttente(1);
        EXPECT_EQ(Ajout(QString::number(c.demande)), "");
        EXPECT_EQ(s().ListeGoulAttenteValidation, c.liste);
        // Character 6 of "T0102(2)-" is the count, which holds as long as it has a single digit.
        EXPECT_EQ(s().NbBoitesAttente, c.liste.mid(6, 1).toInt());
        EXPECT_EQ(Ajout("9999920"), "");
    }
}

TEST_F(IntroductionTamponTest, EmptyChutesNarrowestFirstThenTrayOrderHeightCode)
{
    // With one box per chute a chute is full at once, so the list shows the order in which the
    // chutes were taken.
    s().Params().NbBoitesMaxGoulTampon = 1; // one box per chute shows the order
    // T02 is given 0 where T01 has 1, so at equal width its chutes come first although its code is
    // higher.
    magasin.Plateau("T02", 0, 1000, 600, 120, 0);
    // At 35 wide it is the narrowest chute that still takes the box, which needs 25 + 5 = 30.
    magasin.Goulotte("T0104", 400, 400, 35, 100);
    // Wide enough at exactly 30, so its height alone rules it out: 20 for a box of 20.
    magasin.Goulotte("T0105", 500, 400, 30, 20);  // not higher than the box
    magasin.Goulotte("T0106", 600, 400, 29, 100); // narrower than the box + 5
    magasin.Goulotte("T0202", 100, 600, 60, 80);
    // Its height of 50 puts it before T0202, which is 80 high; the heights are compared before the
    // codes.
    magasin.Goulotte("T0201", 200, 600, 60, 50);
    magasin.Goulotte("T0203", 300, 600, 60, 50);
    magasin.Goulotte("T02099", 300, 600, 60, 50); // not a chute code
    const QString erreur = "T0203";
    // An unread error of this station takes T0203 out of the choice.
    ASSERT_TRUE(s().BaseDAO.exec("INSERT INTO ULX_ListeErreurs (CodeChargeur, Lieu, PosX, Msg, lue) "
                                 "VALUES (1, ?, 0, 'Err:G12-boite coincee', 0)", {erreur}).ok());
    // The chute the gripper is working at is left out, which is why T0102 appears in neither list.
    s().LieuEnCoursGripper = "T0102";
    const struct {
        bool droite;
        QString liste;
    } cas[] = {
        {false, "T0104(1)-T0201(1)-T0202(1)-T0101(1)-T0103(1)-"},
        {true, "T0104(1)-T0201(1)-T0202(1)-T0103(1)-T0101(1)-"},
    };
    for (const auto& c : cas) {
        s().Options().SetValue("Chk_Sens_Intro_ZoneTampon", c.droite);
        EnAttente(1);
        t.op.zone.clear();
        // Nine are asked but five chutes are usable, so the whole order is exposed and five boxes
        // are placed.
        EXPECT_EQ(Ajout("9"), "");
        EXPECT_EQ(s().ListeGoulAttenteValidation, c.liste);
        EXPECT_TRUE(ZoneContient(" T0203 emplacement non utilisable car en erreur"));
        // The chutes lit, after every LED off.
        EXPECT_TRUE(ZoneContient("Simulation allumage led T0104"));
        EXPECT_EQ(Ajout("9999920"), "");
    }
}

TEST_F(IntroductionTamponTest, EmptyChutesOnceBoxesArePendingTakeTheirWholeCapacityOrStop)
{
    magasin.Produit("3400004", 25, 20, 60, "LONGUE");
    s().Params().NbBoitesMaxGoulTampon = 4;
    EnAttente(1, "3400004");
    // The first empty chute takes what it can; a further one is opened only if the remainder fills
    // it. With 4 per chute, 10 gives 4, then 4 out of the 6 left, and the last 2 are not placed
    // since they would not fill a third chute.
    EXPECT_EQ(Ajout("10"), "");
    EXPECT_EQ(s().ListeGoulAttenteValidation, "T0101(4)-T0102(4)-");
    EXPECT_EQ(s().NbBoitesAttente, 8);
    EXPECT_EQ(panneaux.CouleurMsgTampon(), PanneauxTampon::kMagenta);
    EnAttente(1, "3400004");
    // Three do not fill a chute either, but nothing is placed yet, so the first chute accepts
    // them.
    EXPECT_EQ(Ajout("3"), "");
    EXPECT_EQ(s().ListeGoulAttenteValidation, "T0101(3)-");
    EXPECT_EQ(panneaux.CouleurMsgTampon(), PanneauxTampon::kJaune);
}

TEST_F(IntroductionTamponTest, HostPermissionByTheTenthCharacter)
{
    OuvreSurHost();
    // The tenth character of the reply decides: O allows, while 5, 4 and 1 refuse, and X counts as
    // no reply. "Err:V02" has no tenth character and lets the box through, so a host error does
    // not stop the loading.
    const struct {
        QString reponse;
        QString resultat;
        int nb;
    } cas[] = {
        {"123456789OK", "", 1},
        {"1234567895", "Err: ne doit etre stocker dans l'automate (de la part du HOST)", 0},
        {"1234567894", "Err: ne doit etre stocker dans l'automate (de la part du HOST)", 0},
        {"1234567891", "Err: ne doit etre stocker dans l'automate (de la part du HOST)", 0},
        {"123456789X", "Err: Pas de reponse du HOST sur demande de rangement", 0},
        {"Err:V02", "", 1},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.reponse.toStdString());
        brecom.regle("SD", {c.reponse});
        s().InitListeAttente();
        t.op.zone.clear();
        EXPECT_EQ(Ajout(kA), c.resultat);
        EXPECT_EQ(s().NbBoitesAttente, c.nb);
        // The request carries the quantity after the plus sign and ends with the delivery note.
        EXPECT_EQ(RequetesSD().last(), "SD3400002@+1@3400002@B1");
        EXPECT_TRUE(ZoneContient(" demande autorisation rgt sur HOST: SD3400002@+1@3400002@B1"));
        EXPECT_EQ(panneaux.ClavierVisible(), c.nb > 0);
        if (c.nb) {
            // Cancelled so that the next case starts idle and does not validate this box first.
            EXPECT_EQ(Ajout("9999920"), "");
        }
    }
    // Without a note on the HOST nothing is asked.
    s().Options().SetValue("Chk_BLversHOST", false);
    const auto avant = RequetesSD().size();
    // Set to 0 beforehand because the earlier cases left their own quantity, which would hide
    // whether this intake changes it.
    s().QteAccepteeHost = 0;
    EXPECT_EQ(Ajout(kA), "");
    EXPECT_EQ(RequetesSD().size(), avant);
    EXPECT_EQ(s().QteAccepteeHost, 0);
}

TEST_F(IntroductionTamponTest, ExternalReserveKeyOnlyWhenFewerArePlaced)
{
    OuvreSurHost();
    // Eight held leave room for two, so three of the five asked are left over; this is the 3 in
    // the caption.
    Tenues(kA, 8);
    EnAttente(1);
    EXPECT_EQ(Ajout("5"), "");
    EXPECT_EQ(s().QteAccepteeHost, 2);
    EXPECT_EQ(RequetesSD().last(), "SD3400002@+2@3400002@B1");
    EXPECT_TRUE(panneaux.ToucheReserveVisible());
    EXPECT_TRUE(panneaux.ToucheReserveActive());
    EXPECT_EQ(panneaux.ToucheReserveLegende(), PanneauxTampon::LegendeToucheReserveInitiale() + " (Qr= 3)");
    // The tag keeps the bare caption, from which the next one is built.
    EXPECT_EQ(panneaux.ToucheReserveTag(), PanneauxTampon::LegendeToucheReserveInitiale());
    // The caption is rebuilt from the tag, not stacked; a full placement hides the key.
    EnAttente(1);
    EXPECT_EQ(Ajout("4"), "");
    EXPECT_EQ(panneaux.ToucheReserveLegende(), PanneauxTampon::LegendeToucheReserveInitiale() + " (Qr= 2)");
    // With the shelves empty the two boxes asked are both placed, so there is nothing to put in an
    // outside reserve.
    ASSERT_TRUE(s().BaseDAO.exec("DELETE FROM ULX_ListeProduits").ok());
    EnAttente(1);
    EXPECT_EQ(Ajout("2"), "");
    EXPECT_FALSE(panneaux.ToucheReserveVisible());
    // Without the option: hidden.
    s().Options().SetValue("Chk_AutoriseReserveExterne", false);
    // The rows were deleted above; without these boxes all five would fit and the key would be
    // hidden for that reason instead of the option.
    Tenues(kA, 8);
    EnAttente(1);
    EXPECT_EQ(Ajout("5"), "");
    EXPECT_FALSE(panneaux.ToucheReserveVisible());
}

TEST_F(IntroductionTamponTest, KeypadSendsTensPlusUnits)
{
    // Keys 10, 11 and 12 hold the tens 10, 20 and 30 without sending anything, and the last one
    // pressed wins: 10, 11, 3 sends 23. A digit key adds its units and sends. Keys 15 and 16 send
    // the cancel and validation codes.
    const struct {
        QList<int> touches;
        QString envoye;
    } cas[] = {
        {{11, 0}, "20"}, {{5}, "5"}, {{10, 11, 3}, "23"}, {{12, 7}, "37"}, {{0}, "0"}, {{15}, "9999920"}, {{16}, "9999921"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.envoye.toStdString());
        t.op.zone.clear();
        // The batch is not reset between cases, so "5" places a product and "23" is then its
        // quantity. Only the text sent is checked, not what the intake makes of it.
        for (int k : c.touches)
            intro.Bt_KeyTampon_Click(k);
        EXPECT_TRUE(ZoneContient(" valeur taper au clavier virtuel: " + c.envoye + "\r\n")) << t.op.zone.toStdString();
        EXPECT_EQ(t.op.zone.count("valeur taper"), 1);
        // The tens must not survive a sending, or they would be added to the next number.
        EXPECT_EQ(panneaux.DizaineSelectionnee(), 0);
    }
    intro.Bt_KeyTampon_Click(13);
    EXPECT_EQ(panneaux.DizaineSelectionnee(), 13);
    intro.RazDizainesClavierTampon();
    EXPECT_EQ(panneaux.DizaineSelectionnee(), 0);
    // 0 is refused as a quantity.
    EnAttente(2);
    intro.Bt_KeyTampon_Click(0);
    EXPECT_EQ(s().NbBoitesAttente, 0);
    EXPECT_TRUE(ZoneContient(" La Quantité à charger doit être compris entre 1 et 100"));
    // Enter in an empty code box validates (an empty input).
    EnAttente(1);
    // An empty input does nothing when idle; with a box pending it validates.
    intro.Txt_CodeCipAintroduire_Entree("");
    EXPECT_EQ(Compte("SELECT count(*) FROM ULX_ListeProduits WHERE Zone = 'T'"), 1);
    EXPECT_EQ(s().NbBoitesAttente, 0);
}

TEST_F(IntroductionTamponTest, ExternalReserveKeyAsksTheHostForTheWholeQuantity)
{
    OuvreSurHost();
    Tenues(kA, 8);
    EnAttente(1);
    EXPECT_EQ(Ajout("5"), "");
    // Kept to show that the key extends this label instead of replacing it.
    const QString label = panneaux.MsgTampon();
    // This longer rule answers the request for five only; the one for two was already answered.
    brecom.regle("SD3400002@+5", {"123456789X"});
    intro.Bt_KeyTampon_Click(17);
    EXPECT_EQ(RequetesSD().last(), "SD3400002@+5@3400002@B1");
    // A refusal changes nothing: the key stays usable for another try and the host's quantity
    // remains 2.
    EXPECT_TRUE(panneaux.ToucheReserveActive());
    EXPECT_EQ(s().QteAccepteeHost, 2);
    EXPECT_TRUE(ZoneContient(" 3400002 sirop de f pas de réponse du HOST ou ne doit pas etre stocker sur demande modif Quantité"));
    brecom.regle("SD3400002@+5", {"123456789OK"});
    intro.Bt_KeyTampon_Click(17);
    EXPECT_FALSE(panneaux.ToucheReserveActive());
    EXPECT_EQ(s().QteAccepteeHost, 5);
    EXPECT_EQ(panneaux.MsgTampon(), label + " QréserveExt=3 Qhost=5");
    EXPECT_TRUE(ZoneContient(" Autorise réserve externe= 0   Qhost= 2   QaPoser= 2"));
    // The validation then tells the HOST the whole quantity.
    intro.Bt_KeyTampon_Click(16);
    // Two boxes are pending, yet five are reported, since the host has accepted the other three as
    // outside reserve. The plus is escaped because it is an operator in a regular expression.
    EXPECT_TRUE(brecom.requetesRecues().filter(QRegularExpression("^SV3400002@\\+5@")).size() == 1)
        << brecom.requetesRecues().join("|").toStdString();
}

// The outside reference base: an SQLite file of its own, at CheminBaseReference.
class BaseReferenceTest : public IntroductionTamponTest {
protected:
    // The base is created and given its tables before a row is inserted. EXPECT is used because
    // the ASSERT macros return, which a constructor does not allow.
    BaseReferenceTest()
    {
        const QString chemin = t.env.path("reference.db");
        EXPECT_TRUE(reference.createNew(chemin).ok());
        EXPECT_TRUE(platform::ApplySchema(reference, platform::SchemaKind::Reference).ok());
        // Stored so that tests can check that this value never reaches the message zone, even when
        // the base cannot be opened.
        EXPECT_TRUE(platform::SettingsStore::SaveSetting("VBulmix", "BASE", "MotDePasseBaseReference", "QEBROW72864KD"));
        s().Params().CheminBaseReference = chemin;
        s().Params().PaysClient = "FR";
        Reference("3400077", "NOUVEAU PRODUIT DE LA BASE DES REFERENCES", 25, 30, 20);
    }
    // Takes width, length, height, whereas Magasin's Produit takes width, height, length. The
    // dimensions are stored as text, and Cip2 is padded with blanks that the copy must trim.
    void Reference(const QString& cip, const QString& libelle, int largeur, int longueur, int hauteur)
    {
        InsereLigne(reference, "produittramelix",
                    {{"cip ocp", cip}, {"libelle ocp", libelle}, {"Largeur ocp", QString::number(largeur)},
                     {"Longueur ocp", QString::number(longueur)}, {"Hauteur ocp", QString::number(hauteur)},
                     {"poids ocp", ""}, {"Cip2", " C2 "}});
    }
    platform::Database reference;
};

TEST_F(BaseReferenceTest, ANewReferenceIsCreatedAfterTheOperatorsYes)
{
    t.op.boxAnswers.enqueue(MsgAnswer::No);
    // A No from the operator is a choice and not an error, so the result is empty; no product is
    // created and no batch is begun.
    EXPECT_EQ(Ajout("3400077"), "");
    ASSERT_EQ(t.op.prompts.size(), 1);
    EXPECT_EQ(t.op.prompts[0].text, "NOUVEAU PRODUIT DE LA BASE DES REFERENCES (3400077) " + Message(34) +
                                        "\r\n dimensions: l=25 h=20 L=30\r\n\r\n" + Message(33));
    EXPECT_EQ(t.op.prompts[0].defaultButton, 1);
    EXPECT_TRUE(s().TabAttenteTampon[0].Cip.isEmpty());
    EXPECT_EQ(Compte("SELECT count(*) FROM PRODUITS WHERE CIP = '3400077'"), 0);
    EXPECT_TRUE(ZoneContient(" L'utilisateur REFUSE d'ajouter cette nouvelle référence 3400077"));

    t.op.boxAnswers.enqueue(MsgAnswer::Yes);
    EXPECT_EQ(Ajout("3400077"), "");
    EXPECT_EQ(s().NbBoitesAttente, 1);
    EXPECT_EQ(s().TabAttenteTampon[1].histodepl, "BR");
    QList<QSqlRecord> r;
    ASSERT_TRUE(s().BaseDAO.rows("SELECT * FROM PRODUITS WHERE CIP = '3400077'", {}, r).ok());
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0].value("LIBELLE").toString(), "NOUVEAU PRODUIT DE LA BASE DES"); // 30 characters
    EXPECT_EQ(r[0].value("ModeModif").toString(), "CréatULMIX");
    EXPECT_EQ(r[0].value("CodePays").toString(), "FR");
    EXPECT_EQ(r[0].value("Cip2").toString(), "C2");
    // -1 gives the new product the automatic allowance.
    EXPECT_EQ(r[0].value("QmaxEtagereULMIX").toInt(), -1);
    EXPECT_EQ(r[0].value("Mode").toString(), "PRE");
    EXPECT_EQ(Compte("SELECT count(*) FROM MemoModifProduitsParams WHERE QuoiModif = 'ProdCREAT' AND ElementModif = '3400077'"), 1);
    EXPECT_FALSE(t.op.zone.contains("QEBROW72864KD"));

    // Unticked option: no question.
    Reference("3400078", "AUTRE", 25, 30, 20);
    s().Options().SetValue("Chk_Confirm_Creat_New_Ref", false);
    EXPECT_EQ(Ajout("3400078"), "");
    // Still the two questions asked above: the creation went ahead without one.
    EXPECT_EQ(t.op.prompts.size(), 2);
    EXPECT_EQ(Compte("SELECT count(*) FROM PRODUITS WHERE CIP = '3400078'"), 1);
}

TEST_F(BaseReferenceTest, ACreatedProductRefusedForItsSizeStays)
{
    s().Options().SetValue("Chk_Confirm_Creat_New_Ref", false);
    // Width 10, length 15, height 10: only the length under 20 breaks the rule.
    Reference("3400079", "COURTE", 10, 15, 10);
    EXPECT_EQ(Ajout("3400079"), "Err: DIMENSION(S) INCOHERENTE(S) (L<20 ou l>L ou H>l)");
    // The product is created before its size is checked, and the refusal does not undo the
    // creation.
    EXPECT_EQ(Compte("SELECT count(*) FROM PRODUITS WHERE CIP = '3400079'"), 1);
    EXPECT_TRUE(s().TabAttenteTampon[0].Cip.isEmpty());
    // Known in PRODUITS but not to load: the reference base is not asked.
    Reference(kAuto, "COMPRIMES", 50, 60, 30);
    ASSERT_TRUE(s().BaseDAO.exec("UPDATE PRODUITS SET aCharger = 0 WHERE CIP = ?", {kAuto}).ok());
    EXPECT_EQ(Ajout(kAuto), "Err: PRODUIT PAS à CHARGER");
}

TEST_F(BaseReferenceTest, QuotesAndWildcardsMatchNothingElse)
{
    // Without the question, a code that matched 3400077 by accident would create a product at
    // once, which the final count would reveal.
    s().Options().SetValue("Chk_Confirm_Creat_New_Ref", false);
    for (const QString& code : {QString("3400'077"), QString("3400%"), QString("%"), QString("' OR '1'='1")}) {
        t.op.zone.clear();
        EXPECT_EQ(Ajout(code), kInconnu) << code.toStdString();
        // A quote that broke the query would leave an error here, so this tells a clean "not
        // found" from a failed search.
        EXPECT_FALSE(t.op.zone.contains("Err")) << t.op.zone.toStdString();
    }
    // The three products of the fixture and no more.
    EXPECT_EQ(Compte("SELECT count(*) FROM PRODUITS"), 3);
}

TEST_F(BaseReferenceTest, AMissingBaseIsTracedAndTheProductFoundNowhere)
{
    s().Params().CheminBaseReference = t.env.path("absente.db");
    // Losing the outside base ends as an unknown product, unlike a failure of the station's own
    // base, which is returned as an error of its own.
    EXPECT_EQ(Ajout("3400077"), kInconnu);
    EXPECT_TRUE(ZoneContient("absente.db inaccessible: ")) << t.op.zone.toStdString();
    EXPECT_FALSE(t.op.zone.contains("QEBROW72864KD"));
}

} // namespace

} // namespace introduction_tampon_test
