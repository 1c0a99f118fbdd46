/*
 * Checks the station's error list and its journals by running them against a test database and
 * reading back the rows, the display lines and the operator messages. Some tests insert error rows
 * directly, call the list, then compare its lines, tab title and tab signal; others go through the
 * station's own AjoutErreur. The journal tests use the same fixture under a second name and read
 * the journal tables back with SQL. What recurs is the cutting of texts to their columns, the
 * separation of one station's rows from another's, and what is reported to the operator.
 */
#include "station/stock/Journaux.h"
#include "tests/support/StockFixture.h"

#include <QSignalSpy>

namespace erreurs_journaux_test {

namespace {

// Gives each test a station with the error list and journals attached, plus short ways to insert
// an error row and read rows back. Erreur bypasses AjoutErreur, so a test can choose the station,
// date and read flag of its rows.
class ErreursTest : public StockTest {
protected:
    ErreursTest()
    {
        // Has to come before the tests use the station: they call s().AjoutErreur and
        // s().NoteModifProduitsParams and expect them to reach the tables.
        BrancheErreursEtJournaux(s());
        // The list appends its count to this title, so one unread error gives "Err. (1)".
        s().Erreurs().SetTitreOnglet(QStringLiteral("Err."));
    }
    ListeErreurs& liste() { return s().Erreurs(); }

    // Inserts an unread error of station 1 dated now. A key given in autres replaces the default
    // of the same name, so {"lue", 1} makes a read row. The returned value serves as the row's
    // ID_erreur.
    QVariant Erreur(const QString& lieu, const QVariantMap& autres = {})
    {
        QVariantMap c{{"CodeChargeur", 1}, {"Lieu", lieu}, {"PosX", 0}, {"Cip", "111"}, {"Fonction", "GET"},
                      {"Msg", "Err: Gripper (get)"}, {"CodeErreur", 7}, {"lue", 0},
                      {"DateErreur", platform::SqlDateTime(QDateTime::currentDateTime())}};
        // Inserting a whole map overwrites the keys already present, which is why the defaults are
        // filled in first.
        c.insert(autres);
        return Insere("ULX_ListeErreurs", c);
    }
    // The two heading lines are included, so a caller that wants only the errors skips them with
    // mid(2).
    QStringList Textes()
    {
        QStringList t;
        for (const LigneErreur& l : liste().Lignes())
            t << l.texte;
        return t;
    }
    // Collects the first column in the order the query gives it, so a caller that compares order
    // needs an ORDER BY in its statement. A failed statement fails the test without stopping it.
    QStringList Lieux(const QString& sql)
    {
        QStringList lieux;
        EXPECT_TRUE(db().forEachRow(sql, {}, [&](const QSqlRecord& r) {
                            lieux << r.value(0).toString();
                            return true;
                        }).ok());
        return lieux;
    }
};

// With an X of 0, the number after the dash becomes the X: "A0102-350" is stored as A0102 and 350,
// and "34.6" is rounded to 35. With an X already given, 120, the place stays whole. "M-POUB-01"
// has no number right after its dash, so only M is kept and X stays 0. Twelve letters are cut to
// ten.
TEST_F(ErreursTest, AddedRowSplitsAPlaceWithItsXAndCutsEveryTextToItsField)
{
    // Ten characters more than the 50 expected in the row, so the cut shows. It is set before the
    // rows are added because each row stores the version.
    s().VersionsStation.Grevon = QString(60, QLatin1Char('v'));
    struct Cas {
        const char* lieu;
        int posX;
        const char* lieuStocke;
        int posXStockee;
    };
    const Cas cas[] = {
        {"A0102-350", 0, "A0102", 350},
        {"A0102-350", 120, "A0102-350", 120},
        {"A0102-34.6", 0, "A0102", 35},
        {"M-POUB-01", 0, "M", 0},
        {"ABCDEFGHIJKL", 0, "ABCDEFGHIJ", 0},
        {"", 0, "", 0},
    };
    for (const Cas& c : cas) {
        // Leaves the row of the current case as the only one, since the read below takes the first
        // row without a filter.
        Execute("DELETE FROM ULX_ListeErreurs");
        s().AjoutErreur(42, QString(25, QLatin1Char('7')), c.lieu, c.posX, "IDENTIFYPACK", -6, QString(150, 'm'));
        const QSqlRecord r = [&] {
            QList<QSqlRecord> rows;
            EXPECT_TRUE(db().rows("SELECT * FROM ULX_ListeErreurs", {}, rows).ok());
            // value(0) gives an empty record when there is no row, so the checks below fail
            // instead of reading out of range.
            return rows.value(0);
        }();
        SCOPED_TRACE(c.lieu);
        EXPECT_EQ(r.value("Lieu").toString(), c.lieuStocke);
        EXPECT_EQ(r.value("PosX").toInt(), c.posXStockee);
        EXPECT_EQ(r.value("indexBoite").toInt(), 42);
        EXPECT_EQ(r.value("CodeChargeur").toInt(), 1);
        // Each text is passed longer than its field: 25 characters for 20 here, then 12 for 10,
        // and 150 for 100.
        EXPECT_EQ(r.value("Cip").toString(), QString(20, QLatin1Char('7')));
        EXPECT_EQ(r.value("Fonction").toString(), "IDENTIFYPA");
        EXPECT_EQ(r.value("Msg").toString().size(), 100);
        EXPECT_EQ(r.value("CodeErreur").toInt(), -6);
        EXPECT_FALSE(r.value("lue").toBool());
        EXPECT_EQ(r.value("VersionGrevon").toString().size(), 50);
    }
}

// AjoutErreur refreshes the list by itself: the tab, its title and its lines are right without a
// call to AfficheListeErreurs.
TEST_F(ErreursTest, AddedRowShowsTheErrorTab)
{
    // Built before the error is added, otherwise the signal would be missed.
    QSignalSpy onglets(&liste(), &ListeErreurs::SelectionneOnglet);
    s().AjoutErreur(0, QString(), "A0102-350", 0, "GET", 0, "Avt: boite dépasse du gripper (3 ticks)");
    EXPECT_TRUE(liste().OngletVisible());
    EXPECT_EQ(liste().TitreOnglet(), "Err. (1)");
    ASSERT_EQ(onglets.size(), 1);
    // 1 asks for the error tab; the signal carries 0 when the list empties.
    EXPECT_EQ(onglets.at(0).at(0).toInt(), 1);
    // Two heading lines and the new error.
    ASSERT_EQ(liste().Lignes().size(), 3);
    EXPECT_GT(liste().Lignes().at(2).id, 0);
}

// The fields have fixed widths of 8, 13, 9, 4, 43 and 6 characters, each followed by one
// separator: 83 + 6 = 89. The separator tells the state, '|' for unread and '®' for read. The time
// keeps day, hour and minute, so 5 March 07:08:09 becomes "05/07:08". An X of 350 is joined to A01
// but not to A0102, and an X of 0 is not shown.
TEST_F(ErreursTest, DisplayLineColumns)
{
    const QDateTime d(QDate(2024, 3, 5), QTime(7, 8, 9));
    struct Cas {
        const char* lieu;
        int posX;
        bool lue;
        const char* attendu;
    };
    const Cas cas[] = {
        {"A01", 350, false,
         "05/07:08|DOLIPRANE 500|A01-350  |GET |Err: Gripper (get)                         |-6    |"},
        {"A0102", 350, false,
         "05/07:08|DOLIPRANE 500|A0102    |GET |Err: Gripper (get)                         |-6    |"},
        {"A01", 0, true,
         "05/07:08®DOLIPRANE 500®A01      ®GET ®Err: Gripper (get)                         ®-6    ®"},
    };
    for (const Cas& c : cas) {
        const QString ligne =
            LigneListeErreurs(d, "DOLIPRANE 500 MG", c.lieu, c.posX, "GET", "Err: Gripper (get)", -6, c.lue);
        // The decoding matters for the length too: '®' takes two bytes in UTF-8 but counts as one
        // character in the line.
        EXPECT_EQ(ligne, QString::fromUtf8(c.attendu));
        EXPECT_EQ(ligne.size(), 89);
    }
    // The heading has the same width as the lines, so its columns stay above theirs.
    EXPECT_EQ(ListeErreurs::EnTete().size(), 89);
}

// The limit applies to the lines and not to the count in the title: of 1200 unread errors, ids
// 1200 down to 201 are shown, yet the title says 1200.
TEST_F(ErreursTest, ListShowsTheThousandNewestAndCountsThemAll)
{
    // The rows all carry one date, so the expected order from 1200 down cannot come from the date.
    // They go in as one statement rather than 1200 calls.
    Execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1200) "
            "INSERT INTO ULX_ListeErreurs (CodeChargeur, Lieu, PosX, Cip, Fonction, Msg, CodeErreur, lue, DateErreur) "
            "SELECT 1, 'A01', i, '111', 'GET', 'Err: x', 0, 0, '2024-03-05 10:00:00' FROM n");
    // These two rows must stay out of the first display: one is already read, the other belongs to
    // station 2.
    Erreur("A02", {{"lue", 1}});
    Erreur("A02", {{"CodeChargeur", 2}});

    ASSERT_TRUE(liste().AfficheListeErreurs(false).ok());
    // 1000 errors after the two heading lines.
    ASSERT_EQ(liste().Lignes().size(), 1002);
    EXPECT_EQ(liste().Lignes().at(0).texte, ListeErreurs::EnTete());
    EXPECT_EQ(liste().Lignes().at(1).texte, QString(89, QLatin1Char('-')));
    // Heading lines have id 0, which MarqueErreurLue ignores.
    EXPECT_EQ(liste().Lignes().at(0).id, 0);
    EXPECT_EQ(liste().Lignes().at(2).id, 1200);
    EXPECT_EQ(liste().Lignes().last().id, 201);
    EXPECT_EQ(liste().TitreOnglet(), "Err. (1200)");
    EXPECT_EQ(liste().CouleurFond(), ListeErreurs::kRougeClair);

    // Forced: the read row of this station too, never the other station's.
    s().Options().SetValue("Chk_ForceAffErreur", true);
    ASSERT_TRUE(liste().AfficheListeErreurs(false).ok());
    EXPECT_EQ(liste().TitreOnglet(), "Err. (1201)");
    // The read row was inserted after the 1200 others, so it comes first below the headings.
    EXPECT_TRUE(liste().Lignes().at(2).texte.contains(QStringLiteral("®")));
    // The forced display has its own colour, even though 1200 unread errors are still in the list.
    EXPECT_EQ(liste().CouleurFond(), ListeErreurs::kJaune);
}

// Passing true flips the product column between label and code and then displays; passing false
// displays in the current mode. The second call with false therefore still shows codes, and the
// second true returns to labels. A product with a blank label, or none at all, shows its code in
// both modes.
TEST_F(ErreursTest, LayoutToggleSwitchesLabelsAndCodes)
{
    Insere("PRODUITS", {{"CIP", "3400930000001"}, {"LIBELLE", "DOLIPRANE"}});
    Insere("PRODUITS", {{"CIP", "3400930000002"}, {"LIBELLE", ""}});
    Erreur("A01", {{"Cip", "3400930000001"}});
    Erreur("A01", {{"Cip", "3400930000002"}});
    Erreur("A01", {{"Cip", "3400930000003"}});  // no product at all
    const auto colonne = [this] {
        QStringList c;
        // Skips the 8 characters of the time and one separator, then takes the 13 of the product
        // column. This goes with the widths checked in DisplayLineColumns.
        for (const QString& l : Textes().mid(2))
            c << l.mid(9, 13).trimmed();
        return c;
    };
    // The newest error comes first, so the codes run opposite to the order of insertion.
    const QStringList libelles{"3400930000003", "3400930000002", "DOLIPRANE"};
    const QStringList codes{"3400930000003", "3400930000002", "3400930000001"};
    ASSERT_TRUE(liste().AfficheListeErreurs(false).ok());
    EXPECT_EQ(colonne(), libelles);
    ASSERT_TRUE(liste().AfficheListeErreurs(true).ok());
    EXPECT_EQ(colonne(), codes);
    ASSERT_TRUE(liste().AfficheListeErreurs(false).ok());
    EXPECT_EQ(colonne(), codes);
    ASSERT_TRUE(liste().AfficheListeErreurs(true).ok());
    EXPECT_EQ(colonne(), libelles);
}

// Marking a row as read updates the table and redraws the list in the same call. When the last
// unread error goes, only the two heading lines remain, the tab is hidden and the signal carries
// 0.
TEST_F(ErreursTest, EmptyListHidesTheTabAndMarkingOneRowRefreshes)
{
    const int id = Erreur("A01").toInt();
    ASSERT_TRUE(liste().AfficheListeErreurs(false).ok());
    EXPECT_TRUE(liste().OngletVisible());

    // A header line marks nothing.
    ASSERT_TRUE(liste().MarqueErreurLue(0).ok());
    EXPECT_EQ(liste().Lignes().size(), 3);

    // Created after the first display, whose own signal would otherwise be counted.
    QSignalSpy onglets(&liste(), &ListeErreurs::SelectionneOnglet);
    ASSERT_TRUE(liste().MarqueErreurLue(id).ok());
    EXPECT_EQ(liste().Lignes().size(), 2);
    EXPECT_FALSE(liste().OngletVisible());
    ASSERT_EQ(onglets.size(), 1);
    EXPECT_EQ(onglets.at(0).at(0).toInt(), 0);
    EXPECT_EQ(Valeur("SELECT lue FROM ULX_ListeErreurs").toInt(), 1);
}

// The whole-station run marks the four errors of station 1. The zone-only run marks those whose
// place lies in the station's cabinet of type T, so with cabinet B only B0101 is marked. Without
// such a cabinet, B0101 stays unread too. The row of station 2 is untouched in each case.
TEST_F(ErreursTest, MarkAllReadWholeStationOrLoadingZoneOnly)
{
    struct Cas {
        bool zoneSeule;
        const char* meubleT; // the station's loading-zone cabinet, empty for none
        QStringList nonLues;
        const char* message;
    };
    const Cas cas[] = {
        {false, "B", {"A-2"}, "4 messages marqués comme lus"},
        {true, "B", {"A0101", "", "C01", "A-2"}, "1 messages marqués comme lus"},
        {true, "", {"A0101", "B0101", "C01", "A-2"}, "1 messages marqués comme lus"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.message);
        Execute("DELETE FROM ULX_ListeErreurs");
        Execute("DELETE FROM ULX_DescMeubles");
        // The operator messages are compared as a whole list below, so those of the previous case
        // must go.
        t.op.zone.clear();
        Insere("ULX_DescMeubles", {{"NomMeuble", "Z"}, {"typeMeuble", "E"}, {"CodeChargeur", 1}});
        // A type T cabinet of another station: if it were taken for this station's, A0101 would be
        // marked.
        Insere("ULX_DescMeubles", {{"NomMeuble", "A"}, {"typeMeuble", "T"}, {"CodeChargeur", 2}});
        if (*c.meubleT)
            Insere("ULX_DescMeubles", {{"NomMeuble", c.meubleT}, {"typeMeuble", "T"}, {"CodeChargeur", 1}});
        for (const char* lieu : {"A0101", "B0101", "", "C01"})
            Erreur(lieu);
        Erreur("A-2", {{"CodeChargeur", 2}});

        ASSERT_TRUE(liste().MarqueErreursLues(c.zoneSeule).ok());
        EXPECT_EQ(Lieux("SELECT Lieu FROM ULX_ListeErreurs WHERE lue = 0 ORDER BY ID_erreur"), c.nonLues);
        // The message gives the option as True or False and the number of rows actually marked.
        EXPECT_EQ(LignesZone(),
                  (QStringList{QStringLiteral("  <t> Marque tous les messages d'erreurs comme lus (") +
                               (c.zoneSeule ? "True" : "False") + ") ...   " + QString::fromUtf8(c.message)}));
    }
}

// Rows of 61 and 59 days lie one day on either side of the limit of 60, so the time the test takes
// cannot change the result. The row of station 2 is kept although it is 90 days old.
TEST_F(ErreursTest, PurgeDeletesOnlyThisStationsOldRows)
{
    const auto ilYA = [](int jours) {
        return platform::SqlDateTime(QDateTime::currentDateTime().addDays(-jours));
    };
    Erreur("OLD", {{"DateErreur", ilYA(61)}});
    Erreur("NEW", {{"DateErreur", ilYA(59)}});
    Erreur("OTH", {{"DateErreur", ilYA(90)}, {"CodeChargeur", 2}});
    // The second pass finds nothing left to delete and must give the same rows and the same
    // message.
    for (int passe = 0; passe < 2; ++passe) {
        t.op.zone.clear();
        ASSERT_TRUE(liste().PurgeErreurs(60).ok());
        EXPECT_EQ(Lieux("SELECT Lieu FROM ULX_ListeErreurs ORDER BY ID_erreur"), (QStringList{"NEW", "OTH"}));
        // Written even when there is nothing left to delete.
        EXPECT_EQ(LignesZone(), QStringList{". <t> Efface de la base toutes les erreurs > 60 jour(s)"});
    }
}

using JournauxTest = ErreursTest;

// Only 'n', in either case, stops the journal; 'o' or a missing parameter row lets it write. The
// call returns true in both situations, so true does not mean that a row was written.
TEST_F(JournauxTest, StockJournalFollowsTheGeneralParameter)
{
    struct Cas {
        const char* valeur; // nullptr: no parameter row at all
        int lignes;
    };
    for (const Cas& c : {Cas{"n", 0}, Cas{"N", 0}, Cas{"o", 1}, Cas{"", 1}, Cas{nullptr, 1}}) {
        SCOPED_TRACE(c.valeur ? c.valeur : "(none)");
        Execute("DELETE FROM ParamInitBRECOM");
        Execute("DELETE FROM MemoModifQStock");
        if (c.valeur)
            Insere("ParamInitBRECOM", {{"Categorie", "TRACE"}, {"CodeVariable", "MemoMvtStock"}, {"Valeur", c.valeur}});
        // The table has just been changed behind the station, so the parameters are read again
        // before the journal is used.
        ASSERT_TRUE(s().Params().LectureParametres().ok());
        Journaux j(s());
        EXPECT_TRUE(j.NoteModifQStock(QString(25, QLatin1Char('3')), "A010203", 4, 5, "ULX-inventaire", "+1 box here"));
        EXPECT_EQ(Valeur("SELECT count(*) FROM MemoModifQStock").toInt(), c.lignes);
    }
    // Reads the row left by the last case of the loop, so that case has to be one that writes.
    QList<QSqlRecord> r;
    ASSERT_TRUE(db().rows("SELECT Cip, Goulotte, QstAvant, QstApres, SourceModif, DetailModif FROM MemoModifQStock", {}, r).ok());
    ASSERT_EQ(r.size(), 1);
    // The cuts are to 20 characters for the code, 5 for the chute ("A010203" gives "A0102") and 10
    // for the source and the detail.
    EXPECT_EQ(r[0].value(0).toString(), QString(20, QLatin1Char('3')));
    EXPECT_EQ(r[0].value(1).toString(), "A0102");
    EXPECT_EQ(r[0].value(2).toInt(), 4);
    EXPECT_EQ(r[0].value(3).toInt(), 5);
    EXPECT_EQ(r[0].value(4).toString(), "ULX-invent");
    EXPECT_EQ(r[0].value(5).toString(), "+1 box her");
}

// The generic author UlmixU gives way to the service user when one is set. A blank author becomes
// "Ulmix" and the station number, so station 2 gives "Ulmix2", and the service user is not used
// then. Other authors are trimmed and cut to ten characters.
TEST_F(JournauxTest, ProductsAndParametersJournalAuthorAndTrimmedTexts)
{
    struct Cas {
        const char* qui;
        const char* utilisateurSav;
        int station;
        const char* quiModif;
    };
    const Cas cas[] = {
        {"UlmixU", "", 1, "UlmixU"},
        {"UlmixU", "TECHNICIEN", 1, "TECHNICIEN"},
        {"", "TECHNICIEN", 3, "Ulmix3"},
        {"   ", "", 2, "Ulmix2"},
        {"  gripperG  ", "", 1, "gripperG"},
        {"QuelquUnDeLong", "", 1, "QuelquUnDe"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.quiModif);
        Execute("DELETE FROM MemoModifProduitsParams");
        // Both are set before the call because the author is worked out from them.
        s().UtilisateurSav = c.utilisateurSav;
        s().NumChargeur = c.station;
        s().NoteModifProduitsParams("  ErrCycleAuto ", "  " + QString(35, QLatin1Char('e')),
                                    " " + QString(110, QLatin1Char('d')), c.qui);
        QList<QSqlRecord> r;
        ASSERT_TRUE(db().rows("SELECT QuiModif, QuoiModif, ElementModif, DetailModif, DateModif FROM "
                              "MemoModifProduitsParams", {}, r).ok());
        ASSERT_EQ(r.size(), 1);
        EXPECT_EQ(r[0].value(0).toString(), c.quiModif);
        // Trimming comes before cutting: "  ErrCycleAuto " gives "ErrCycleAu", whereas cutting to
        // ten first would leave "ErrCycle".
        EXPECT_EQ(r[0].value(1).toString(), "ErrCycleAu");
        EXPECT_EQ(r[0].value(2).toString(), QString(30, QLatin1Char('e')));
        EXPECT_EQ(r[0].value(3).toString(), QString(100, QLatin1Char('d')));
        EXPECT_FALSE(r[0].value(4).toString().isEmpty());
    }
}

// Unlike the products and parameters journal, this one does not trim: leading and trailing blanks
// are stored and count towards the width.
TEST_F(JournauxTest, ReceptionJournalKeepsBlanksAndFallsBackToTheServiceUser)
{
    s().UtilisateurSav = "TECHNICIEN";
    Journaux j(s());
    EXPECT_TRUE(j.NoteReception("Ulmix1R", " BL-0000000012345", QString(25, QLatin1Char('3')), " code lu ", "5-O",
                                3, 1, "detail", QString(50, QLatin1Char('h')), ""));
    EXPECT_TRUE(j.NoteReception("Ulmix1R", "BL1", "111", "111", "5-O", 1, 0, "", "", "DUPONT"));
    QList<QSqlRecord> r;
    // Ordre restores the order of the two calls, on which r[0] and r[1] rely. The indexes below
    // follow the order of the columns named here.
    ASSERT_TRUE(db().rows("SELECT Source, nBL, Cip, CodeLu, TypeReception, QtotRecu, Qautomate, DetailRgt, MsgHost, "
                          "CodeUser FROM JnlReceptionProduits ORDER BY Ordre", {}, r).ok());
    ASSERT_EQ(r.size(), 2);
    // The leading blank is one of the 12 characters kept, so the digits after the eight zeros are
    // lost.
    EXPECT_EQ(r[0].value(1).toString(), " BL-00000000");
    EXPECT_EQ(r[0].value(2).toString(), QString(20, QLatin1Char('3')));
    EXPECT_EQ(r[0].value(3).toString(), " code lu ");
    EXPECT_EQ(r[0].value(5).toInt(), 3);
    EXPECT_EQ(r[0].value(6).toInt(), 1);
    EXPECT_EQ(r[0].value(8).toString(), QString(40, QLatin1Char('h')));
    EXPECT_EQ(r[0].value(9).toString(), "TECHNICIEN");
    EXPECT_EQ(r[1].value(9).toString(), "DUPONT");
}

// The two calls return nothing, so a failure can only be seen in the operator messages, which must
// name the function that failed.
TEST_F(JournauxTest, HookFailuresAreReportedNotSwallowed)
{
    // With their tables gone, both inserts are bound to fail.
    Execute("DROP TABLE MemoModifProduitsParams");
    Execute("DROP TABLE ULX_ListeErreurs");
    s().NoteModifProduitsParams("ProdDIM", "111", "l=0065", "");
    s().AjoutErreur(0, "111", "A01", 0, "GET", 0, "Err: x");
    const QString zone = LignesZone().join('\n');
    EXPECT_TRUE(zone.contains("Erreur d'execution dans: NoteModifProduitsParams")) << zone.toStdString();
    EXPECT_TRUE(zone.contains("Erreur d'execution dans: AjoutErreur")) << zone.toStdString();
    EXPECT_TRUE(zone.contains("numero 3078")) << zone.toStdString();
    // No row was stored, so the tab must not appear.
    EXPECT_FALSE(liste().OngletVisible());
}

} // namespace

} // namespace erreurs_journaux_test
