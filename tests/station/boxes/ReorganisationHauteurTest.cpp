// The reorganisation by height against the scripted gripper peer (exact statuses) with the
// carriage simulated: which columns are listed, when a column moves and to where, the retries
// with fewer boxes, the list kept between calls and where a stopped run goes on, boxes the
// gripper did not find, and each failing step's result.

#include "station/boxes/ReorganisationHauteur.h"

#include "station/boxes/ManipulationBoites.h"
#include "station/stock/Journaux.h"
#include "tests/support/FixtureBoites.h"
#include "tests/support/CasLimitesGripper.h"

#include <QTimer>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace reorganisation_hauteur_test {

using peers::GripperReply;
namespace Op = gripper::GripperOp;

namespace {

const QString kA = QStringLiteral("3400930000001");
const QString kB = QStringLiteral("3400930000002");

// Station 1: the shelf cabinet E on face 1, 500 deep, and the shallow shelf cabinet G on face 1,
// 130 deep (one box of 100 mm fits, two do not); a bin Z-POUB-01 on face 1.
class ReorganisationHauteurTest : public FixtureBoites {
protected:
    ReorganisationHauteurTest() : FixtureBoites("reorg")
    {
        BrancheErreursEtJournaux(st());
        GeometrieGripper();
        Portee();
        // The free trays are ordered around this X; no eject position is looked up.
        st().XPointEjection = 1500;
        magasin.Meuble(QStringLiteral("E"), QStringLiteral("E"), 1, 500);
        magasin.Meuble(QStringLiteral("G"), QStringLiteral("E"), 1, 130);
        magasin.Meuble(QStringLiteral("Z"), QStringLiteral("S"), 1, 0);
        magasin.Goulotte(QStringLiteral("Z-POUB-01"), 2500, 900, 400, 100);
        for (const char* o : {"ChkCycleAuto", "Chk_AutoReorganisation"})
            st().Options().SetValue(QString::fromLatin1(o), true);
    }

    // A tray from X 1000 to xDroit at Z z.
    void Plateau(const QString& code, qint32 hauteurUtile, qint32 z, qint32 xDroit = 2000)
    {
        magasin.Plateau(code, 1000, xDroit, z, hauteurUtile, 1);
    }
    // A shelf box, its front face at posY; its index.
    qint32 Boite(const QString& cip, const QString& lieu, qint32 x, qint32 posY, qint32 hauteur, qint32 station = 1)
    {
        QVariant id;
        const platform::DbError e = st().BaseDAO.exec(
            QStringLiteral("INSERT INTO ULX_ListeProduits (Cip, Largeur, Longueur, Hauteur, CodeChargeur, Zone, Lieu, "
                           "PosX, PosZ, Face, PosY) VALUES (?, 60, 100, ?, ?, 'E', ?, ?, 500, 1, ?)"),
            {cip, hauteur, station, lieu, x, posY}, nullptr, &id);
        EXPECT_TRUE(e.ok()) << e.text.toStdString();
        return id.toInt();
    }
    // A column of n boxes 25 high at X 1200 of a tray, front box 10 mm in.
    void Colonne(const QString& cip, const QString& lieu, int n, qint32 x = 1200)
    {
        for (int j = 0; j < n; ++j)
            Boite(cip, lieu, x, 10 + 105 * j, 25);
    }

    struct Appel {
        QString resultat;
        qint32 deplacees = -1;
    };
    Appel Optimise(qint32 gain = 50, bool simulation = false, bool relance = false)
    {
        Appel a;
        a.resultat = reorg.OptimiseRangementHauteur(gain, simulation, relance, a.deplacees);
        return a;
    }
    // The list as "Lieu-PosX/usable height/lowest box" per entry, a done entry as "-".
    QStringList Liste() const
    {
        QStringList l;
        for (const auto& p : reorg.ListeReorganisation())
            l << (p.Lieu.isEmpty() ? QStringLiteral("-")
                                   : p.Lieu + QLatin1Char('-') + QString::number(p.PosX) + QLatin1Char('/') +
                                         QString::number(p.MinDeHauteurUtile) + QLatin1Char('/') +
                                         QString::number(p.MinDehauteur));
        return l;
    }
    // Cip|Lieu|PosX|PosY of the boxes, by index.
    QStringList Boites()
    {
        return Lignes(QStringLiteral("SELECT Cip, Zone, Lieu, PosX, PosY FROM ULX_ListeProduits ORDER BY \"index\""));
    }

    ManipulationBoites boites{robot};
    ReorganisationHauteur reorg{robot, boites};
};

} // namespace

// A column is listed when its tray is gain + 22 mm high or more and its lowest box leaves at
// least the gain below the tray; the lowest trays first; only this station's boxes.
TEST_F(ReorganisationHauteurTest, ListsTheColumnsThatWouldGainTheLowestTraysFirst)
{
    Plateau(QStringLiteral("E01"), 80, 500);
    Colonne(kA, QStringLiteral("E01"), 2);                         // 80 >= 72, 80 - 25 >= 50
    Plateau(QStringLiteral("E02"), 70, 700);
    Colonne(kA, QStringLiteral("E02"), 2);                         // 70 < 72
    Plateau(QStringLiteral("E03"), 120, 900);
    Boite(kA, QStringLiteral("E03"), 1200, 10, 80);                // 120 - 80 < 50
    Boite(kB, QStringLiteral("E03"), 1500, 10, 80);
    Boite(kB, QStringLiteral("E03"), 1500, 115, 25);               // the column's lowest box counts
    Plateau(QStringLiteral("E04"), 72, 1100);
    Boite(kA, QStringLiteral("E04"), 1200, 10, 22);                // 72 >= 72, 72 - 22 >= 50
    Plateau(QStringLiteral("E05"), 200, 1300);
    Boite(kA, QStringLiteral("E05"), 1200, 10, 25, 2);             // another station's

    st().Options().SetValue(QStringLiteral("ChkCycleAuto"), false);
    const Appel a = Optimise(50);
    EXPECT_EQ(a.resultat, "Avt:B15-Optimise(plus de cycle auto)");
    EXPECT_EQ(a.deplacees, 0);
    EXPECT_EQ(Liste(), (QStringList{QStringLiteral("E04-1200/72/22"), QStringLiteral("E01-1200/80/25"),
                                    QStringLiteral("E03-1500/120/25")}));
    EXPECT_EQ(reorg.GainReorganisation(), 50);
    EXPECT_EQ(reorg.IndexReorganisation(), 0);
    Voit(QStringLiteral(" lance Optimisation pour un gain minimum de 50 mm"));
    Voit(QStringLiteral(" generation de la liste des produits en facade..."));
    Voit(QStringLiteral(" 0 boites déplacées en "));

    // A negative gain counts as 0, in the caller's variable too.
    qint32 gain = -3, deplacees = 0;
    (void)reorg.OptimiseRangementHauteur(gain, true, false, deplacees);
    EXPECT_EQ(gain, 0);
}

// A column moves only to a tray lower by the gain: a 40 mm tray for boxes on an 80 mm one
// gains 40, the column stays and the entry is done.
TEST_F(ReorganisationHauteurTest, ATargetThatGainsLessThanTheGainLeavesTheColumn)
{
    Plateau(QStringLiteral("E01"), 80, 500);
    Colonne(kA, QStringLiteral("E01"), 2);
    Plateau(QStringLiteral("E07"), 40, 300);
    const QStringList avant = Boites();

    const Appel a = Optimise(50);
    EXPECT_EQ(a.resultat, "Ok");
    EXPECT_EQ(a.deplacees, 0);
    Voit(QStringLiteral(" 1/1 test 2x ") + kA + QStringLiteral(" E01-1200 (d=55) ... pas de meilleur place (G=40mm)\r\n"));
    EXPECT_EQ(Boites(), avant);
    EXPECT_EQ(Requetes(Op::TEST_GET), 0);
    EXPECT_TRUE(reorg.ListeReorganisation().empty());
}

// No place for three boxes: the search is tried with two, then one; the front box alone
// moves, in one GET and one PUT, to the shallow tray, the others stay.
TEST_F(ReorganisationHauteurTest, NoPlaceForTheColumnTriesWithFewerBoxes)
{
    // A tray just wide enough for its column: no free gap beside it.
    Plateau(QStringLiteral("E01"), 80, 500, 1150);
    Colonne(kA, QStringLiteral("E01"), 3, 1075);
    // Room for one column only.
    Plateau(QStringLiteral("G01"), 30, 300, 1150);
    st().Options().SetValue(QStringLiteral("Chk_Trace_Detaillee"), true);

    const Appel a = Optimise(50);
    EXPECT_EQ(a.resultat, "Ok") << zone().toStdString();
    EXPECT_EQ(a.deplacees, 1);
    Voit(QStringLiteral(" 1/1 test 3x ") + kA +
         QStringLiteral(" E01-1075 (d=55) ... pas d'autre place essaye avec 2... pas d'autre place essaye avec 1... "
                        "Mouvement de 1 bte(s) h=25 E01(80mm) --> G01(30mm)"));
    Voit(QStringLiteral(" Rangement de boite(s) contenu sur le gripper"));
    Voit(QStringLiteral("\r\n  reponse du rangement: Ok\r\n  reponse du rangement: Avt:R22-gripper vide\r\n"));
    Voit(QStringLiteral(" Status de fin fonction Optimisation= Ok\r\n"));
    EXPECT_EQ(Requetes(Op::TEST_GET), 1);
    EXPECT_EQ(Requetes(Op::TEST_PUTS), 1);
    EXPECT_EQ(Boites(), (QStringList{kA + QStringLiteral("|E|G01|1065|25"), kA + QStringLiteral("|E|E01|1075|115"),
                                     kA + QStringLiteral("|E|E01|1075|220")}));

    // With no place even for one box the entry is done all the same.
    const Appel b = Optimise(50, false, true);
    EXPECT_EQ(b.resultat, "Ok");
    EXPECT_EQ(b.deplacees, 0);
    Voit(QStringLiteral("essaye avec 1... pas d'autre place\r\n"));
}

// With simulation nothing is loaded or stored: the boxes that would move are counted and
// every entry is done.
TEST_F(ReorganisationHauteurTest, SimulationOnlyCounts)
{
    Plateau(QStringLiteral("E01"), 80, 500);
    Colonne(kA, QStringLiteral("E01"), 2);
    Plateau(QStringLiteral("E02"), 90, 700);
    Colonne(kB, QStringLiteral("E02"), 3);
    Plateau(QStringLiteral("E09"), 30, 300);
    const QStringList avant = Boites();

    const Appel a = Optimise(50, true);
    EXPECT_EQ(a.resultat, "Ok");
    EXPECT_EQ(a.deplacees, 5);
    Voit(QStringLiteral(" Simulation Rangement initial du gripper"));
    Voit(QStringLiteral(" 2/2 test 3x ") + kB +
         QStringLiteral(" E02-1200 (d=65) ... Mouvement de 3 bte(s) h=25 E02(90mm) --> E09(30mm) (Simulation)\r\n"));
    EXPECT_EQ(Boites(), avant);
    EXPECT_TRUE(peer->Requests().empty());
    EXPECT_TRUE(reorg.ListeReorganisation().empty());
}

// The list is kept between calls with the same gain; another gain, or a restart, lists the
// shelves again.
TEST_F(ReorganisationHauteurTest, ANewGainOrARestartRebuildsTheList)
{
    Plateau(QStringLiteral("E01"), 80, 500);
    Colonne(kA, QStringLiteral("E01"), 1);
    st().Options().SetValue(QStringLiteral("ChkCycleAuto"), false);
    ASSERT_EQ(Optimise(50).resultat, "Avt:B15-Optimise(plus de cycle auto)");
    Plateau(QStringLiteral("E02"), 90, 700);
    Colonne(kB, QStringLiteral("E02"), 1);

    // Same gain: kept; another gain: rebuilt, E02 with it.
    const QString e01 = QStringLiteral("E01-1200/80/25"), e02 = QStringLiteral("E02-1200/90/25");
    for (const auto& [gain, liste] : {std::pair{50, QStringList{e01}}, std::pair{40, QStringList{e01, e02}}}) {
        (void)Optimise(gain);
        EXPECT_EQ(Liste(), liste) << gain;
    }
    // Kept with the same gain though E01 has gone; a restart rebuilds it.
    Exec(QStringLiteral("DELETE FROM ULX_ListeProduits WHERE Lieu = 'E01'"));
    (void)Optimise(40);
    EXPECT_EQ(Liste(), (QStringList{e01, e02}));
    (void)Optimise(40, false, true);
    EXPECT_EQ(Liste(), QStringList{e02});
    EXPECT_EQ(reorg.GainReorganisation(), 40);
}

// The stops are tested before each entry, in this order; each leaves that entry for the next
// call, which goes on with it. Here they all arise while the first column moves.
TEST_F(ReorganisationHauteurTest, StopsBeforeAnEntryInTheirOrderAndTheNextCallGoesOn)
{
    Plateau(QStringLiteral("E01"), 80, 500);
    Colonne(kA, QStringLiteral("E01"), 2);
    Plateau(QStringLiteral("E02"), 90, 700);
    Colonne(kB, QStringLiteral("E02"), 1);
    Plateau(QStringLiteral("E09"), 30, 300);

    OptionsModel& o = st().Options();
    // The first column's second move is its put: nothing tests the stops until it is stored.
    int deplacements = 0;
    st().SurAfficheCompteurs = [&] {
        if (++deplacements != 2)
            return;
        st().ArretDemande = true;
        o.SetValue(QStringLiteral("ChkCycleAuto"), false);
        st().EjectionAfaire = true;
        o.SetValue(QStringLiteral("ChkAutoExeCdeExt"), true);
        o.SetValue(QStringLiteral("ChkAutoRangeBoiteDuTampon"), true);
        Exec(QStringLiteral("INSERT INTO ULX_ListeProduits (Cip, CodeChargeur, Zone, Lieu) VALUES (?, 1, 'T', 'T0101')"),
             {kB});
        o.SetValue(QStringLiteral("Chk_AutoReorganisation"), false);
    };
    const Appel premier = Optimise(50);
    EXPECT_EQ(premier.resultat, "Avt:B11-Optimise(Annul. demandée)") << zone().toStdString();
    EXPECT_EQ(premier.deplacees, 2);

    struct Cas {
        const char* resultat;
        std::function<void()> leve; // lifts this stop for the next call
    };
    const Cas cas[] = {
        {"Avt:B15-Optimise(plus de cycle auto)", [&] { o.SetValue(QStringLiteral("ChkCycleAuto"), true); }},
        {"Avt:B12-Optimise(Ejection A faire)", [&] { st().EjectionAfaire = false; }},
        {"Avt:B13-Optimise(Rgt A faire)", [&] { Exec(QStringLiteral("DELETE FROM ULX_ListeProduits WHERE Zone = 'T'")); }},
        {"Avt:B14-Organise(fonction décoché)", [&] { o.SetValue(QStringLiteral("Chk_AutoReorganisation"), true); }},
    };
    const QString e02 = QStringLiteral("E02-1200/90/25");
    for (const Cas& c : cas) {
        const Appel a = Optimise(50);
        EXPECT_EQ(a.resultat, c.resultat);
        EXPECT_EQ(a.deplacees, 0);
        EXPECT_EQ(Liste(), (QStringList{QStringLiteral("-"), e02})) << c.resultat;
        EXPECT_EQ(reorg.IndexReorganisation(), 1);
        c.leve();
    }
    EXPECT_EQ(Requetes(Op::TEST_GET), 1);
    const Appel fin = Optimise(50);
    EXPECT_EQ(fin.resultat, "Ok") << zone().toStdString();
    EXPECT_EQ(fin.deplacees, 1);
    EXPECT_EQ(Requetes(Op::TEST_GET), 2);
    Voit(QStringLiteral(" 2/2 test 1x ") + kB + QStringLiteral(" E02-1200 (d=65) ... Mouvement de 1 bte(s)"));
    EXPECT_EQ(Lignes(QStringLiteral("SELECT DISTINCT Lieu FROM ULX_ListeProduits")), QStringList{QStringLiteral("E09")});
    EXPECT_TRUE(reorg.ListeReorganisation().empty());
}

// A cancel left from before is cleared at the start, so the run goes through; an emergency
// is never cleared here.
TEST_F(ReorganisationHauteurTest, ClearsTheCancelButNeverTheEmergency)
{
    Plateau(QStringLiteral("E01"), 80, 500);
    Colonne(kA, QStringLiteral("E01"), 1);
    Plateau(QStringLiteral("E09"), 30, 300);

    st().ArretUrgenceDemande = true;
    st().ArretDemande = true;
    EXPECT_EQ(Optimise(50, true).resultat, "Ok");
    EXPECT_TRUE(st().ArretUrgenceDemande);
    EXPECT_FALSE(st().ArretDemande);
}

// The gripper finds no box: the boxes of that GET go (the load has noted them), the gripper
// is emptied into the bin and the run goes on; a box behind them, not in the GET, stays.
TEST_F(ReorganisationHauteurTest, BoxesTheGripperDidNotFindAreDeletedAndTheGripperBinned)
{
    Plateau(QStringLiteral("E01"), 80, 500);
    Colonne(kA, QStringLiteral("E01"), 3);
    Plateau(QStringLiteral("E09"), 30, 300);
    st().Options().SetText(QStringLiteral("Txt_NbBMaxParGetGripper"), QStringLiteral("2"));
    peer->Script(Op::TEST_GET, {GripperReply::Measured(-6, 0, 0, 0)});

    const Appel a = Optimise(50);
    EXPECT_EQ(a.resultat, "Ok") << zone().toStdString();
    EXPECT_EQ(a.deplacees, 0);
    EXPECT_EQ(Boites(), QStringList{kA + QStringLiteral("|E|E01|1200|220")});
    EXPECT_EQ(Lignes(QStringLiteral("SELECT count(*) FROM ULX_ListeErreurs WHERE Fonction = 'GET'")),
              QStringList{QStringLiteral("2")});
    Voit(QStringLiteral(" car absent sur l'étagere"));
    EXPECT_EQ(Requetes(Op::EMPTY), 1);
    EXPECT_TRUE(reorg.ListeReorganisation().empty());
}

// Every text of the limits: a column of eight moves to a lower tray, deep enough for five,
// by one GET of as many boxes as the limit reads, and that many are counted and said; when
// the gripper finds nothing, those rows go and the boxes behind stay. With 0 the front box
// alone is tried and the load refuses it.
TEST_F(ReorganisationHauteurTest, OneGetOfTheLimitMovedCountedOrDeleted)
{
    Exec(QStringLiteral("INSERT INTO ULX_DescMeubles (NomMeuble, Face, typeMeuble, profondeur, CodeChargeur) "
                        "VALUES ('D', 1, 'E', 1000, 1)"));
    Plateau(QStringLiteral("E01"), 80, 500);
    Plateau(QStringLiteral("D01"), 30, 300);
    const auto compte = [this](const char* lieu) {
        return Lignes(QStringLiteral("SELECT count(*) FROM ULX_ListeProduits WHERE Lieu = ?"), {QString::fromLatin1(lieu)})
            .join(QString())
            .toInt();
    };
    for (const CasLimiteGripper& c : kCasLimitesGripper) {
        for (const std::int32_t status : {0, -6}) {
            SCOPED_TRACE(std::string("\"") + c.texte + "\" status " + std::to_string(status));
            Exec(QStringLiteral("DELETE FROM ULX_ListeProduits"));
            Exec(QStringLiteral("DELETE FROM ULX_ListeErreurs"));
            ts.op.zone.clear();
            Colonne(kA, QStringLiteral("E01"), 8);
            TexteLimitesGripper(st().Options(), c.texte);
            peer->Script(Op::TEST_GET, {GripperReply::Measured(status, 0, 0, 0)});
            const std::size_t avant = peer->Requests().size();

            const Appel a = Optimise(50, false, true);
            EXPECT_EQ(PaquetsGet(avant),
                      c.limite == 0 ? std::vector<std::int32_t>{} : std::vector<std::int32_t>{c.limite});

            if (c.limite == 0) {
                EXPECT_EQ(a.resultat, "Err:B02-Optimise(Charg.) Avt:X20-plus de place dans gripper (nb Max)");
                EXPECT_EQ(a.deplacees, 0);
                EXPECT_EQ(compte("E01"), 8);
                continue;
            }
            EXPECT_EQ(a.resultat, "Ok") << zone().toStdString();
            Voit(QStringLiteral(" 1/1 test ") + QString::number(c.limite) + QStringLiteral("x ") + kA);
            Voit(QStringLiteral(" Mouvement de ") + QString::number(c.limite) + QStringLiteral(" bte(s) h=25"));
            EXPECT_EQ(a.deplacees, status == 0 ? c.limite : 0);
            EXPECT_EQ(compte("D01"), status == 0 ? c.limite : 0);
            EXPECT_EQ(compte("E01"), 8 - c.limite);
            EXPECT_EQ(Lignes(QStringLiteral("SELECT count(*) FROM ULX_ListeErreurs WHERE Fonction = 'GET'")),
                      QStringList{QString::number(status == 0 ? 0 : c.limite)});
        }
    }
}

// The gripper's limit lowered once the column is read (while a place is searched for it):
// the GET carries the new limit, and only its boxes move and count.
TEST_F(ReorganisationHauteurTest, ALimitLoweredAfterTheColumnIsReadCountsOnlyTheGetsBoxes)
{
    Exec(QStringLiteral("INSERT INTO ULX_DescMeubles (NomMeuble, Face, typeMeuble, profondeur, CodeChargeur) "
                        "VALUES ('D', 1, 'E', 1000, 1)"));
    Plateau(QStringLiteral("E01"), 80, 500);
    Plateau(QStringLiteral("D01"), 30, 300);
    Colonne(kA, QStringLiteral("E01"), 5);
    // Looks at every round of events until the column's line is written.
    QObject contexte;
    bool abaisse = false;
    std::function<void()> guette = [&] {
        if (zone().contains(QStringLiteral(" 1/1 test 5x "))) {
            st().Options().SetText(QStringLiteral("Txt_NbBMaxSurGripper"), QStringLiteral("2"));
            abaisse = true;
        } else {
            QTimer::singleShot(0, &contexte, guette);
        }
    };
    QTimer::singleShot(0, &contexte, guette);

    const Appel a = Optimise(50);
    ASSERT_TRUE(abaisse);
    EXPECT_EQ(a.resultat, "Ok") << zone().toStdString();
    EXPECT_EQ(a.deplacees, 2);
    ASSERT_EQ(Requetes(Op::TEST_GET), 1);
    EXPECT_EQ(peer->Requests().front().Record.Pack_List.Nactive, 2);
    EXPECT_EQ(Lignes(QStringLiteral("SELECT Lieu, count(*) FROM ULX_ListeProduits GROUP BY Lieu ORDER BY Lieu")),
              (QStringList{QStringLiteral("D01|2"), QStringLiteral("E01|3")}));
    Voit(QStringLiteral(" 2 boites déplacées en "));
}

// Each failing step ends the call with its error and the step's answer; the entry stays for
// the next call (a failed initial storing comes before the list is made).
TEST_F(ReorganisationHauteurTest, AFailingStepEndsTheCallWithItsError)
{
    Plateau(QStringLiteral("E01"), 80, 500);
    Plateau(QStringLiteral("E09"), 30, 300);

    struct Cas {
        const char* debut;
        std::function<void()> prepare;
    };
    const Cas cas[] = {
        {"Err:B01-Optimise(Range initial) Err:R02-",
         [&] {
             Exec(QStringLiteral("INSERT INTO ULX_ListeProduits (Cip, Largeur, Longueur, Hauteur, CodeChargeur, Zone, "
                                 "Lieu, PosX, PosZ, Face, PosY) VALUES (?, 60, 100, 25, 1, 'G', '', 0, 0, 1, 100)"),
                  {kB});
             peer->ScriptOnce(Op::TEST_PUTS, {GripperReply::Measured(-1, 0, 0, 0)});
         }},
        {"Err:B02-Optimise(Charg.) Err:X08-défaut gripper (status=-1)",
         [&] { peer->ScriptOnce(Op::TEST_GET, {GripperReply::Measured(-1, 0, 0, 0)}); }},
        {"Err:B03-Optimise(Range) Err:R02-", [&] { peer->ScriptOnce(Op::TEST_PUTS, {GripperReply::Measured(-1, 0, 0, 0)}); }},
        {"Err:B04-Optimise(vide) Err:P01-",
         [&] {
             peer->ScriptOnce(Op::TEST_GET, {GripperReply::Measured(-6, 0, 0, 0)});
             Exec(QStringLiteral("DELETE FROM ULX_DescGoulottes"));
         }},
    };
    for (const Cas& c : cas) {
        // A failed put leaves an error on its place, which no search would take again.
        Exec(QStringLiteral("DELETE FROM ULX_ListeErreurs"));
        Exec(QStringLiteral("DELETE FROM ULX_ListeProduits"));
        Colonne(kA, QStringLiteral("E01"), 1);
        c.prepare();
        const Appel a = Optimise(50);
        EXPECT_TRUE(a.resultat.startsWith(QString::fromUtf8(c.debut))) << c.debut << "\n" << a.resultat.toStdString();
        EXPECT_EQ(a.deplacees, 0);
        const bool faite = std::string(c.debut).starts_with("Err:B01");
        EXPECT_EQ(Liste(), faite ? QStringList{} : QStringList{QStringLiteral("E01-1200/80/25")}) << c.debut;
        EXPECT_EQ(reorg.IndexReorganisation(), 0);
        EXPECT_TRUE(reorg.DerniereErreur.ok()) << c.debut;
    }
}

namespace {

// A write the base refuses in the reorganisation's own loading (the GET's rows) or storing
// (the PUT's row).
struct Refus {
    const char* nom;
    const char* quand; // the trigger's condition on the box row's update
    const char* debut; // the start of the call's result
};

class RefusReorganisationTest : public ReorganisationHauteurTest, public ::testing::WithParamInterface<Refus> {};

const Refus kRefus[] = {
    {"Get", "new.Zone = 'G' AND old.Zone = 'E'", "Err:B02-Optimise(Charg.) Err:X98-"},
    {"Put", "new.Zone = 'E' AND old.Zone = 'G'", "Err:B03-Optimise(Range) Err:R98-"},
};

} // namespace

// The step's failed statement is kept beside the call's result, so that the cycle ends as on
// a database error rather than restart and empty the gripper into the bin.
TEST_P(RefusReorganisationTest, ARefusedWriteOfItsLoadingOrStoringIsKeptAsTheBasesError)
{
    Plateau(QStringLiteral("E01"), 80, 500);
    Plateau(QStringLiteral("E09"), 30, 300);
    Colonne(kA, QStringLiteral("E01"), 1);
    Exec(QStringLiteral("CREATE TRIGGER refus BEFORE UPDATE ON ULX_ListeProduits WHEN ") +
         QLatin1String(GetParam().quand) + QStringLiteral(" BEGIN SELECT RAISE(ABORT, 'disque plein'); END"));

    const Appel a = Optimise(50);

    EXPECT_TRUE(a.resultat.startsWith(QLatin1String(GetParam().debut))) << a.resultat.toStdString();
    EXPECT_TRUE(reorg.DerniereErreur.failed());
    EXPECT_TRUE(reorg.DerniereErreur.text.contains(QStringLiteral("disque plein"))) << a.resultat.toStdString();
    EXPECT_EQ(a.deplacees, 0);
}

INSTANTIATE_TEST_SUITE_P(Etapes, RefusReorganisationTest, ::testing::ValuesIn(kRefus),
                         [](const ::testing::TestParamInfo<Refus>& i) { return std::string(i.param.nom); });

// A failing statement ends the call with "Err:B98-" and the engine's text, never "Ok": here
// the list's query, then the deletion of boxes the gripper did not find (the gripper is then
// not emptied and the entry stays).
TEST_F(ReorganisationHauteurTest, AFailingStatementEndsTheCallWithTheEnginesText)
{
    Plateau(QStringLiteral("E01"), 80, 500);
    Colonne(kA, QStringLiteral("E01"), 1);
    Plateau(QStringLiteral("E09"), 30, 300);

    Exec(QStringLiteral("ALTER TABLE ULX_DescPlateaux RENAME TO Plateaux"));
    Appel a = Optimise(50);
    EXPECT_TRUE(a.resultat.startsWith(QStringLiteral("Err:B98-erreur base de données ("))) << a.resultat.toStdString();
    EXPECT_TRUE(a.resultat.contains(QStringLiteral("ULX_DescPlateaux"))) << a.resultat.toStdString();
    EXPECT_TRUE(reorg.ListeReorganisation().empty());
    Exec(QStringLiteral("ALTER TABLE Plateaux RENAME TO ULX_DescPlateaux"));

    const QStringList avant = Boites();
    Exec(QStringLiteral("CREATE TRIGGER interdit BEFORE DELETE ON ULX_ListeProduits "
                        "BEGIN SELECT RAISE(ABORT, 'suppression interdite'); END"));
    peer->Script(Op::TEST_GET, {GripperReply::Measured(-6, 0, 0, 0)});
    a = Optimise(50);
    EXPECT_TRUE(a.resultat.startsWith(QStringLiteral("Err:B98-"))) << a.resultat.toStdString();
    EXPECT_TRUE(a.resultat.contains(QStringLiteral("suppression interdite"))) << a.resultat.toStdString();
    EXPECT_EQ(Boites(), avant);
    EXPECT_EQ(Requetes(Op::EMPTY), 0);
    EXPECT_EQ(Liste(), QStringList{QStringLiteral("E01-1200/80/25")});
}

} // namespace reorganisation_hauteur_test
