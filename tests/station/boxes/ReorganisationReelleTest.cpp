// The reorganisation by height end to end: the station's motion layer on the simulated PLC
// cabinet (its axes in real time, fast) and the real gripper program in the test process over
// the simulated drives and their pack world. A column of two boxes on a high tray is taken in
// one GET and put with one PUT onto a lower tray; the run stops before the next column and
// the next call moves that one.

#include "station/boxes/ReorganisationHauteur.h"

#include "station/boxes/ManipulationBoites.h"
#include "tests/support/FixtureReelle.h"

namespace reorganisation_reelle_test {

namespace {

const QString kA = QStringLiteral("3400930000001");
const QString kB = QStringLiteral("3400930000002");

// Station 1: the shelf cabinet E on face 1, 250 deep; the trays E01 and E02 (80 mm high) hold
// the columns, E09 (30 mm) is free.
class ReorganisationReelleTest : public FixtureReelle {
protected:
    void Installe() override
    {
        GeometrieGripper();
        st().XPointEjection = 800;
        magasin.Meuble(QStringLiteral("E"), QStringLiteral("E"), 1, 250);
        magasin.Plateau(QStringLiteral("E01"), 700, 1400, 500, 80, 1);
        magasin.Plateau(QStringLiteral("E02"), 700, 1400, 550, 80, 2);
        magasin.Plateau(QStringLiteral("E09"), 700, 1400, 450, 30, 3);
        for (const char* o : {"ChkCycleAuto", "Chk_AutoReorganisation"})
            st().Options().SetValue(QString::fromLatin1(o), true);
    }
    void Boite(const QString& cip, const QString& lieu, qint32 z, qint32 posY)
    {
        Exec(QStringLiteral("INSERT INTO ULX_ListeProduits (Cip, Largeur, Longueur, Hauteur, CodeChargeur, Zone, Lieu, "
                            "PosX, PosZ, Face, PosY) VALUES (?, 50, 80, 30, 1, 'E', ?, 900, ?, 1, ?)"),
             {cip, lieu, z, posY});
    }
    QString Optimise(qint32& deplacees)
    {
        qint32 gain = 50;
        return reorg.OptimiseRangementHauteur(gain, false, false, deplacees);
    }
    QStringList Rangees()
    {
        return Lignes(QStringLiteral("SELECT Cip, Zone, Lieu, PosX, PosZ, PosY FROM ULX_ListeProduits "
                                     "ORDER BY \"index\""));
    }

    ManipulationBoites boites{robot};
    ReorganisationHauteur reorg{robot, boites};
};

} // namespace

TEST_F(ReorganisationReelleTest, AColumnMovesToALowerTrayAndTheRunGoesOnAfterAStop)
{
    ASSERT_NO_FATAL_FAILURE(Prepare());
    // The column of two in front of the belt's face-1 end; the other column's box comes later.
    Boite(kA, QStringLiteral("E01"), 500, 10);
    Boite(kA, QStringLiteral("E01"), 500, 95);
    Boite(kB, QStringLiteral("E02"), 550, 10);
    programme.PutShelfBox({50, 30, 80, 0}, -1, 10);
    programme.PutShelfBox({50, 30, 80, 0}, -1, 95);

    // The option is unticked once the first column's put has been moved to: the run stops
    // before the second column.
    int deplacements = 0;
    st().SurAfficheCompteurs = [&] {
        if (++deplacements == 2)
            st().Options().SetValue(QStringLiteral("Chk_AutoReorganisation"), false);
    };
    qint32 deplacees = 0;
    EXPECT_EQ(Optimise(deplacees), "Avt:B14-Organise(fonction décoché)") << zone().toStdString();
    EXPECT_EQ(deplacees, 2);
    EXPECT_TRUE(programme.OnBelt().empty());
    EXPECT_EQ(st().Position().Z(), 450 + 12);
    // At the back of E09, the front box still in front.
    const QStringList colonne{kA + QStringLiteral("|E|E09|760|450|80"), kA + QStringLiteral("|E|E09|760|450|165")};
    EXPECT_EQ(Rangees(), colonne + QStringList{kB + QStringLiteral("|E|E02|900|550|10")});

    ASSERT_TRUE(programme.WaitUntilIdle());
    // The pack world has no places: the column put onto E09 does not stand in front of the
    // belt at E02, where the other column's box is put now (a hook reaching for it would
    // take them along).
    programme.Drives().removeBoxes();
    programme.PutShelfBox({50, 30, 80, 0}, -1, 10);
    st().Options().SetValue(QStringLiteral("Chk_AutoReorganisation"), true);
    EXPECT_EQ(Optimise(deplacees), "Ok") << zone().toStdString();
    EXPECT_EQ(deplacees, 1);
    EXPECT_TRUE(programme.OnBelt().empty());
    const QStringList apres = Rangees();
    ASSERT_EQ(apres.size(), 3);
    EXPECT_EQ(apres.mid(0, 2), colonne);
    EXPECT_TRUE(apres[2].startsWith(kB + QStringLiteral("|E|E09|"))) << apres[2].toStdString();
    EXPECT_TRUE(reorg.ListeReorganisation().empty());
}

} // namespace reorganisation_reelle_test
