// The internal restock end to end: the station's motion layer on the simulated PLC cabinet
// (its axes in real time, fast), its laser board simulated on port 0, and the real gripper
// program in the test process over the simulated drives and their pack world. Two boxes of a
// shelf column are taken in one GET, the machine chute is counted with the laser before the
// put, and both go into it with one PUT: the chute's stock and journal follow.

#include "station/cycle/ReassortInterne.h"
#include "tests/support/FixtureReelle.h"

namespace reassort_reel_test {

namespace {

const QString kCip = QStringLiteral("3400930000001");

// Station 1: the shelf cabinet F on face 2, the dispensing machine's cabinet C on face 2 with
// the product's chute C0312, 600 long for the machine and the station: five boxes of 100 mm.
class ReassortReelTest : public FixtureReelleLasers {
protected:
    void Installe() override
    {
        GeometrieGripper();
        RelieLasers();
        Laser4Face2();
        magasin.Etagere();
        magasin.Automate();
        magasin.Produit(kCip, 50, 30, 100, QStringLiteral("DOLIPRANE"));
        // The machine believes the chute holds one box, counted long ago.
        magasin.PosAuto(kCip, QStringLiteral("C"), 3, 12, 1, -1, 0, QStringLiteral("2000-01-01 00:00:00"));
        for (const char* o : {"ChkCycleAuto", "ChkAutoReassortInterneAutomate"})
            st().Options().SetValue(QString::fromLatin1(o), true);
    }

    Reassort reassort{robot};
};

} // namespace

TEST_F(ReassortReelTest, TwoBoxesFromAShelfIntoAMachineChuteCountedBeforeThePut)
{
    ASSERT_NO_FATAL_FAILURE(Prepare());
    // The column of two in front of the belt's face-2 end.
    for (const int posY : {10, 115}) {
        Exec(QStringLiteral("INSERT INTO ULX_ListeProduits (Cip, Libelle, Largeur, Longueur, Hauteur, CodeChargeur, "
                            "Zone, Lieu, PosX, PosZ, Face, PosY) VALUES (?, 'DOLIPRANE', 50, 100, 30, 1, 'E', 'F01', "
                            "900, 450, 2, ?)"),
             {kCip, posY});
        programme.PutShelfBox({50, 30, 100, 0}, +1, posY);
    }
    // The chute really holds two: 200 mm filled, the nearest box 615 mm from the laser.
    carte.fixeValeur(4, 615);

    qint32 nb = 0;
    EXPECT_EQ(reassort.ReassortInterne(false, false, false, nb), "Ok") << zone().toStdString();
    EXPECT_EQ(nb, 1);
    EXPECT_TRUE(zone().contains(QStringLiteral(" demande le Reassort (1/1) de 2 boite(s) ") + kCip +
                                QStringLiteral(" DOLIPRANE prise(s) sur F01-900 pour C0312")))
        << zone().toStdString();
    EXPECT_TRUE(programme.OnBelt().empty());
    EXPECT_EQ(st().Position().X(), 800);
    EXPECT_TRUE(Lignes(QStringLiteral("SELECT * FROM ULX_ListeProduits")).isEmpty());
    // Counted 2 with the laser of face 2, then 2 more put.
    EXPECT_EQ(Lignes(QStringLiteral("SELECT Stock, MsgInv FROM posauto")), QStringList{QStringLiteral("4|Ok Ulmix")});
    const QStringList journal = Lignes(QStringLiteral("SELECT Goulotte, QstAvant, QstApres, SourceModif, DetailModif "
                                                      "FROM MemoModifQStock ORDER BY rowid"));
    ASSERT_EQ(journal.size(), 2);
    EXPECT_TRUE(journal[0].startsWith(QStringLiteral("C0312|1|2|"))) << journal[0].toStdString();
    EXPECT_EQ(journal[1], QStringLiteral("C0312|2|4|ULX-chg|+2"));
    EXPECT_TRUE(zone().contains(QStringLiteral(" inventaire: C0312 ") + kCip)) << zone().toStdString();
    EXPECT_TRUE(carte.allume(4));
    EXPECT_TRUE(reassort.TabReassort().empty());
}

} // namespace reassort_reel_test
