// The ejection of an order line end to end: a sibling's order in the shared tables, the
// station's queue and choice, then the box taken from the loading zone and emptied at the
// exit by the real gripper program over the simulated drives, the carriage on the simulated
// PLC cabinet. A move failing after the load leaves the box recorded on the gripper and the
// line released, as the sibling programs expect.

#include "peers/siblings/RedacteurCommandes.h"
#include "station/cycle/ChoixEjection.h"
#include "station/cycle/EjectionLigne.h"
#include "station/cycle/ListeEjections.h"
#include "tests/support/DeclencheurRefus.h"
#include "tests/support/FixtureReelle.h"

namespace ejection_reelle_test {

namespace {

const QString kCip = QStringLiteral("3400930000001");

// Station 1: the loading zone B on face 2 with its chute B0102, exit 01 at Y-EJEC-01 on
// face 2; one box of the product in the chute and one order line for it from a sibling.
class EjectionReelleTest : public FixtureReelle {
protected:
    void Installe() override
    {
        GeometrieGripper();
        magasin.ZoneChargement();
        magasin.Sortie();
        magasin.Produit(kCip, 50, 30, 100);
        boite = magasin.Boite({{"Cip", kCip}, {"Libelle", "DOLIPRANE"}, {"Largeur", 50}, {"Longueur", 100},
                               {"Hauteur", 30}, {"Zone", "T"}, {"Lieu", "B0102"}, {"PosX", 600}, {"PosZ", 450},
                               {"Face", 2}, {"PosY", 10}, {"DatePeremption", "2099-12-31"}});
        ASSERT_NE(boite, 0);
        programme.PutShelfBox({50, 30, 100, 0}, +1, 10);
        ASSERT_TRUE(freres.ouvre(ts.databasePath).ok());
        peers::EnteteFrere entete;
        entete.sortie = QStringLiteral("S1");
        ligne = freres.ajouteCommande(entete, {kCip, 1, 1, QStringLiteral("01"), QString()});
        ASSERT_NE(ligne, 0);
        Prepare();
    }

    // The station's look for its next ejection, then the ejection it asks for.
    QString EjecteSuivante()
    {
        qint32 indexDetail = 0, quantite = 0, nb = 0;
        QString sortie, libelle, colonne;
        const qint32 index = choix.rechSiEject(indexDetail, sortie, libelle, colonne, quantite, nb);
        EXPECT_EQ(index, boite);
        EXPECT_EQ(indexDetail, ligne);
        EXPECT_EQ(sortie, QStringLiteral("01"));
        EXPECT_EQ(nb, 1);
        return ejection.EjecteBoite(index, nb, sortie, indexDetail);
    }
    QStringList EtatLigne()
    {
        return Lignes(QStringLiteral("SELECT StatusLigneDetail, LigAtraiterPar, QaSortirUlmix, QsortieUlmix, "
                                     "ZoneAttenteProduit, ZoneGeoInterne FROM CdeZdetails WHERE IndexDetail = ?"),
                      {ligne});
    }

    peers::RedacteurCommandes freres;
    ListeEjections liste{st()};
    ChoixEjection choix{st(), liste};
    EjectionLigne ejection{robot, liste};
    qint32 boite = 0;
    qint64 ligne = 0;
};

} // namespace

TEST_F(EjectionReelleTest, ALineFromASiblingEjectedThroughTheGripper)
{
    EXPECT_EQ(EjecteSuivante(), "Ok") << zone().toStdString();
    EXPECT_TRUE(programme.OnBelt().empty());
    EXPECT_EQ(st().Position().X(), 900);
    EXPECT_TRUE(Lignes(QStringLiteral("SELECT * FROM ULX_ListeProduits")).isEmpty());
    EXPECT_EQ(EtatLigne(), QStringList{QStringLiteral("01|0|0|1|1T01|B0102-600 ")});

    // Served: nothing more to eject.
    qint32 indexDetail = 0, quantite = 0, nb = 0;
    QString sortie, libelle, colonne;
    EXPECT_EQ(choix.rechSiEject(indexDetail, sortie, libelle, colonne, quantite, nb), 0);
}

TEST_F(EjectionReelleTest, AnEmergencyAfterTheLoadLeavesTheBoxOnTheGripperAndReleasesTheLine)
{
    // The emergency comes once the box has left the loading zone, before the move to the exit.
    st().SurAfficheContenuTampon = [this] { st().ArretUrgenceDemande = true; };

    const QString r = EjecteSuivante();
    EXPECT_TRUE(r.startsWith(QStringLiteral("Err:E03-defaut vide gripper (Err:R01-défaut dépl: Err:D01-")))
        << r.toStdString();
    EXPECT_EQ(programme.OnBelt().size(), 1u);
    EXPECT_EQ(Lignes(QStringLiteral("SELECT Zone FROM ULX_ListeProduits WHERE \"index\" = ?"), {boite}),
              QStringList{QStringLiteral("G")});
    EXPECT_EQ(EtatLigne(), QStringList{QStringLiteral("00|0|1|0||")});
    EXPECT_EQ(Lignes(QStringLiteral("SELECT EtatDemande FROM CdeZdetails")), QStringList{r.left(50)});
}

// The boxes emptied at the exit whose rows the base refuses to delete: the ejection's end
// carries that database error, so the cycle stops instead of a restart whose bin emptying
// would throw away the rows of boxes that left through the exit.
TEST_F(EjectionReelleTest, ARefusedDeleteAfterTheEmptyingIsADatabaseError)
{
    for (const QString& sql : testbases::RefusalTrigger(QStringLiteral("refus"),
                                                        QStringLiteral("BEFORE DELETE ON ULX_ListeProduits"),
                                                        QStringLiteral("disque plein")))
        Exec(sql);
    const QString r = EjecteSuivante();
    EXPECT_TRUE(r.startsWith(QStringLiteral("Err:"))) << r.toStdString();
    EXPECT_TRUE(ejection.DerniereErreur.failed()) << r.toStdString();
    EXPECT_TRUE(ejection.DerniereErreur.text.contains(QStringLiteral("disque plein")))
        << ejection.DerniereErreur.text.toStdString();
}

} // namespace ejection_reelle_test
