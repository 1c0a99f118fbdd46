// Two stations on one base, each through its own connection: an order line is taken by one of
// them only, and a machine chute's stock moves by what each adds, whatever the other does at
// the same moment. The other side holds its change in an open transaction on its own thread
// while this station writes, so that this station's statement meets it half done.

#include "station/boxes/GoulottesAutomate.h"
#include "station/boxes/ManipulationBoites.h"
#include "station/motion/Robot.h"
#include "station/stock/Commandes.h"
#include "tests/support/ChangementTenu.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

class PrisesConcurrentes : public ::testing::Test {
protected:
    PrisesConcurrentes()
    {
        deux.NumChargeur = 2;
        deux.CheminBaseDonnees = t.databasePath;
        const platform::DbError e = deux.BaseDAO.open(t.databasePath);
        EXPECT_TRUE(e.ok()) << e.text.toStdString();
    }

    Station& un() { return *t.station; }

    void Exec(const QString& sql, const QVariantList& params = {})
    {
        const platform::DbError e = un().BaseDAO.exec(sql, params);
        ASSERT_TRUE(e.ok()) << e.text.toStdString();
    }
    QString Texte(const QString& sql, const QVariantList& params = {})
    {
        QVariant v;
        const platform::DbError e = un().BaseDAO.value(sql, params, v);
        EXPECT_TRUE(e.ok()) << e.text.toStdString();
        return v.toString();
    }

    // An order line waiting for the station; its IndexDetail.
    qint64 Ligne(int station)
    {
        QVariant ref, id;
        EXPECT_TRUE(un().BaseDAO
                        .value(QStringLiteral("INSERT INTO CdeZentete (Priorite, NomSortieUtilise, StatusCde) "
                                              "VALUES ('1', 'S1', '01') RETURNING RefCdeInterne"),
                               {}, ref)
                        .ok());
        EXPECT_TRUE(un().BaseDAO
                        .value(QStringLiteral("INSERT INTO CdeZdetails (RefCdeInterne, Cip, QteD, QaSortirUlmix, "
                                              "QsortieUlmix, LigAtraiterPar, StatusLigneDetail, EtatDemande) "
                                              "VALUES (?, '3400930000017', 1, 1, 0, ?, '01', '') RETURNING IndexDetail"),
                               {ref, station}, id)
                        .ok());
        return id.toLongLong();
    }
    QString EtatLigne(qint64 ligne)
    {
        return Texte(QStringLiteral("SELECT StatusLigneDetail || '|' || CAST(LigAtraiterPar AS TEXT) || '|' || "
                                    "EtatDemande FROM CdeZdetails WHERE IndexDetail = ?"),
                     {ligne});
    }

    // Another program's change held while `pendant` runs (see PendantChangementTenu).
    void PendantAutre(const QString& sql, const QVariantList& params, const std::function<void()>& pendant)
    {
        EXPECT_EQ(PendantChangementTenu(t.databasePath, sql, params, pendant), QString());
    }

    TestStation t;
    ScriptedOperator op2;
    Station deux{op2, t.clock, t.env.baseFolder()};
};

// A line is taken only by the station it waits for, once: the other station, a second take
// and a line no longer waiting are refused without a write; a line gone counts as taken
// (nothing to leave to anyone). Only the station it waits for releases it.
TEST_F(PrisesConcurrentes, ALineIsTakenOnceByItsOwnStation)
{
    const qint64 ligne = Ligne(1);
    Commandes cmdUn(un()), cmdDeux(deux);
    bool prise = true;

    ASSERT_TRUE(cmdDeux.PrendLigne(ligne, QStringLiteral("en cours de traitement par l'ulmix 2"), prise));
    EXPECT_FALSE(prise);
    EXPECT_EQ(EtatLigne(ligne), QStringLiteral("01|1|"));
    // Nor can it release a line it does not hold.
    ASSERT_TRUE(cmdDeux.LibereLigne(ligne, QStringLiteral("Err: produit absent de l'ULMIX")));
    EXPECT_EQ(EtatLigne(ligne), QStringLiteral("01|1|"));

    ASSERT_TRUE(cmdUn.PrendLigne(ligne, QStringLiteral("en cours de traitement par l'ulmix 1"), prise));
    EXPECT_TRUE(prise);
    EXPECT_EQ(EtatLigne(ligne), QStringLiteral("00|1|en cours de traitement par l'ulmix 1"));

    ASSERT_TRUE(cmdUn.PrendLigne(ligne, QStringLiteral("encore"), prise));
    EXPECT_FALSE(prise);
    EXPECT_EQ(EtatLigne(ligne), QStringLiteral("00|1|en cours de traitement par l'ulmix 1"));

    // Released by the station: not its own any more.
    const qint64 liberee = Ligne(1);
    Exec(QStringLiteral("UPDATE CdeZdetails SET LigAtraiterPar = 0 WHERE IndexDetail = ?"), {liberee});
    ASSERT_TRUE(cmdUn.PrendLigne(liberee, QStringLiteral("x"), prise));
    EXPECT_FALSE(prise);
    EXPECT_EQ(EtatLigne(liberee), QStringLiteral("01|0|"));

    ASSERT_TRUE(cmdUn.PrendLigne(99999, QStringLiteral("x"), prise));
    EXPECT_TRUE(prise);
}

// The line is given to station 2 (or taken by another program) while station 1 takes it: the
// take waits for that change, then finds the line no longer its own and writes nothing.
TEST_F(PrisesConcurrentes, ATakeMeetingAnotherHalfDoneLosesWithoutAWrite)
{
    const struct {
        const char* quoi;
        const char* sql;
        const char* apres;
    } cas[] = {
        {"given to station 2", "UPDATE CdeZdetails SET LigAtraiterPar = 2 WHERE IndexDetail = ?", "01|2|"},
        {"taken elsewhere",
         "UPDATE CdeZdetails SET StatusLigneDetail = '00', EtatDemande = 'ailleurs' WHERE IndexDetail = ?",
         "00|1|ailleurs"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.quoi);
        const qint64 ligne = Ligne(1);
        Commandes commandes(un());
        bool prise = true;
        bool ok = false;
        PendantAutre(QString::fromLatin1(c.sql), {ligne}, [&] {
            ok = commandes.PrendLigne(ligne, QStringLiteral("en cours de traitement par l'ulmix 1"), prise);
        });
        EXPECT_TRUE(ok) << commandes.DerniereErreur.text.toStdString();
        EXPECT_FALSE(prise);
        EXPECT_EQ(EtatLigne(ligne), QString::fromLatin1(c.apres));
    }
}

// Two stations fill the same chute of the machine at once: each adds its boxes to what the
// other left, and each journal row tells the stock before and after its own boxes.
TEST_F(PrisesConcurrentes, ChuteStockAddsUpWhenTwoStationsFillItAtOnce)
{
    un().Traduction().InitMessages();
    ASSERT_TRUE(un().Params().LectureParametres().ok());
    un().Params().OptionMemoMvtStock = QStringLiteral("O");
    QVariant id;
    ASSERT_TRUE(un().BaseDAO
                    .value(QStringLiteral("INSERT INTO posauto (CIP, Meuble, Rail, Colonne, ORDRE, Stock, StockMaxi) "
                                          "VALUES ('3400930000017', 'B', 3, 12, 1, 3, 0) RETURNING nPosAuto"),
                           {}, id)
                    .ok());
    const qint32 numero = id.toInt();
    Robot robot{un()};
    ManipulationBoites boites{robot};
    GoulottesAutomate chutes{robot, boites};

    qint32 ancien = -1;
    QString resultat;
    PendantAutre(QStringLiteral("UPDATE posauto SET Stock = Stock + 4 WHERE nPosAuto = ?"), {numero},
                 [&] { resultat = chutes.AjoutStockGoulotte(2, numero, ancien); });
    EXPECT_EQ(resultat, QStringLiteral("Ok")) << chutes.DerniereErreur.text.toStdString();
    EXPECT_EQ(ancien, 7);
    EXPECT_EQ(Texte(QStringLiteral("SELECT CAST(Stock AS TEXT) FROM posauto WHERE nPosAuto = ?"), {numero}),
              QStringLiteral("9"));
    EXPECT_EQ(Texte(QStringLiteral("SELECT CAST(QstAvant AS TEXT) || '>' || CAST(QstApres AS TEXT) FROM MemoModifQStock")),
              QStringLiteral("7>9"));
}

} // namespace
