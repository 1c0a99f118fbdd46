/*
 * Checks the station's batch of waiting boxes and the text list of places kept beside it. One test
 * builds such a list item by item and reads the places back. The other fills entries of the batch,
 * resets it and expects every entry blank, while the input in progress survives.
 */
#include "station/core/AttenteTampon.h"
#include "station/core/Station.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace attente_tampon_test {

namespace {

// Each field AttendVide checks gets a value other than its blank one, except Lieu, which the
// caller chooses, so a field the reset misses fails the test.
void RemplitBoite(BoiteEnAttenteTampon& b, const QString& lieu)
{
    b.Cip = "3400930000011";
    b.Libelle = "COMPRIMES 500";
    b.Largeur = 20, b.Longueur = 90, b.Hauteur = 40;
    b.ComplInfo = "code", b.SNcode = "SN", b.LotCode = "LOT";
    b.prixV = 2.5F;
    b.DatePeremption = QDate(2027, 5, 31);
    b.Lieu = lieu;
    b.Face = 2, b.PosX = 1200, b.PosZ = 300;
    b.histodepl = "BA", b.PoidsBoite = 35, b.NumBL = "BL1", b.TypeLivraison = "RP";
    b.FgAutomate = true;
    b.CodePays = "FR", b.Cip2 = "C2", b.CodeAppel2 = "A2";
}

void AttendVide(const BoiteEnAttenteTampon& b)
{
    for (const QString* texte : {&b.Cip, &b.Libelle, &b.ComplInfo, &b.SNcode, &b.LotCode, &b.Lieu, &b.histodepl,
                                 &b.NumBL, &b.TypeLivraison, &b.CodePays, &b.Cip2, &b.CodeAppel2})
        EXPECT_TRUE(texte->isEmpty());
    for (qint32 v : {b.Largeur, b.Longueur, b.Hauteur, b.Face, b.PosX, b.PosZ, b.PoidsBoite})
        EXPECT_EQ(v, 0);
    EXPECT_EQ(b.prixV, 0.0F);
    // A blank box carries this far-off date, so a null QDate would fail here.
    EXPECT_EQ(b.DatePeremption, QDate(2099, 12, 31));
    EXPECT_FALSE(b.FgAutomate);
}

} // namespace

TEST(AttenteTampon, PlacesOfABatchNineCharactersEach)
{
    QString liste = ElementGoulAttente("A0204", 3) + ElementGoulAttente("A0305", 2);
    EXPECT_EQ(liste, "A0204(3)-A0305(2)-");
    // Only the last digit of a count is kept, so every item stays nine characters long.
    liste += ElementGoulAttente("B0101", 12);
    EXPECT_EQ(liste, "A0204(3)-A0305(2)-B0101(2)-");
    // The 27 characters hold three items of nine, a five-character place then "(n)-"; the counts
    // are dropped.
    EXPECT_EQ(LieuxGoulAttente(liste), (QStringList{"A0204", "A0305", "B0101"}));
    EXPECT_TRUE(LieuxGoulAttente(QString()).isEmpty());
}

TEST(AttenteTampon, InitListeAttenteEmptiesTheBatchButKeepsTheInput)
{
    TestStation t;
    Station& s = *t.station;
    RemplitBoite(s.TabAttenteTampon[0], QString());
    RemplitBoite(s.TabAttenteTampon[1], "A0204");
    // This index lies beyond the count of 2 set below, so clearing only the counted boxes would
    // not pass.
    RemplitBoite(s.TabAttenteTampon[kMaxBoitesAttente], "A0305");
    s.NbBoitesAttente = 2;
    s.QteSaisie = 5;
    s.QteAccepteeHost = 2;
    s.CodeProduitEnCours = "3400930000011";
    s.SaisieTamponEnCours = true;
    s.ListeGoulAttenteValidation = "A0204(1)-A0305(1)-";

    s.InitListeAttente();

    for (const BoiteEnAttenteTampon& b : s.TabAttenteTampon)
        AttendVide(b);
    EXPECT_EQ(s.NbBoitesAttente, 0);
    EXPECT_EQ(s.QteAccepteeHost, 0);
    EXPECT_TRUE(s.ListeGoulAttenteValidation.isEmpty());
    EXPECT_EQ(s.QteSaisie, 5);
    EXPECT_EQ(s.CodeProduitEnCours, "3400930000011");
    EXPECT_TRUE(s.SaisieTamponEnCours);
}

} // namespace attente_tampon_test
