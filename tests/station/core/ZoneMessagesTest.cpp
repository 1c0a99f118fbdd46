/*
 * Drives the click and mouse handlers of the message zone on a test station and checks what they
 * leave behind: rows in the station's base, the text of the zone, the trace file with its copy,
 * and the calls recorded by the test operator. Each test builds its own Fixture, so no rows or
 * prompts pass from one test to another. Answers to question boxes must be queued before the
 * handler is called, because the handler asks and acts within that one call.
 */
#include "station/core/ZoneMessages.h"
#include "tests/support/MagasinTest.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace zone_messages_test {

namespace {

QString U(const char* text) { return QString::fromUtf8(text); }

struct Fixture {
    // The message texts must be loaded before a handler shows one of them. The Traces folder is
    // created here because the trace tests read and write files in it.
    Fixture()
    {
        t.station->Traduction().InitMessages();
        t.station->RepertoireBase = t.env.baseFolder();
        QDir().mkpath(t.env.baseFolder() + QStringLiteral("Traces"));
    }
    Station& st() { return *t.station; }
    void Journal(const QString& date, const QString& qui, const QString& quoi, const QString& element,
                 const QString& detail)
    {
        InsereLigne(st().BaseDAO, QStringLiteral("MemoModifProduitsParams"),
                    {{QStringLiteral("DateModif"), date}, {QStringLiteral("QuiModif"), qui},
                     {QStringLiteral("QuoiModif"), quoi}, {QStringLiteral("ElementModif"), element},
                     {QStringLiteral("DetailModif"), detail}});
    }
    // Only the place and the read flag vary, since the tests tell errors apart by place. The other
    // columns get fixed values.
    void Erreur(const QString& lieu, bool lue = false)
    {
        InsereLigne(st().BaseDAO, QStringLiteral("ULX_ListeErreurs"),
                    {{QStringLiteral("CodeChargeur"), 1}, {QStringLiteral("DateErreur"), QStringLiteral("2026-12-15 08:00:00")},
                     {QStringLiteral("Lieu"), lieu}, {QStringLiteral("Msg"), QStringLiteral("m")},
                     {QStringLiteral("lue"), lue ? 1 : 0}});
    }
    // Sorted by place, so expected lists do not depend on the order of insertion. A row missing
    // from the result may have been marked as read or deleted; this query does not distinguish the
    // two.
    QStringList NonLues()
    {
        return LignesBase(st().BaseDAO, QStringLiteral("SELECT Lieu FROM ULX_ListeErreurs WHERE lue = 0 ORDER BY Lieu"));
    }
    TestStation t;
    // Must stay below t: members are built in order of declaration, and this one takes the station
    // that t creates.
    ZoneMessages zone{*t.station};
};

} // namespace

TEST(ZoneMessages, ClearButtonActsByTheSelectedTab)
{
    Fixture f;
    Magasin(f.st().BaseDAO).Meuble(QStringLiteral("T"), QStringLiteral("T"), 1, 0);
    // With tracing on, the line shown next also goes to the trace file. This lets the test check
    // that clearing the zone empties the display but keeps the earlier line in the file.
    f.st().Options().SetValue(QStringLiteral("Chk_MemoTraceFichier"), true);
    f.st().Messages().AfficheMessage(QStringLiteral("ligne d'avant"), QString());

    f.zone.Bt_Efface_ZoneMessage_Click(0);
    EXPECT_TRUE(f.t.op.zone.isEmpty());
    QFile trace(f.st().Messages().CheminTrace());
    ASSERT_TRUE(trace.open(QIODevice::ReadOnly));
    const QString lignes = QString::fromUtf8(trace.readAll());
    EXPECT_TRUE(lignes.contains(QStringLiteral("ligne d'avant")));
    EXPECT_TRUE(lignes.contains(QStringLiteral(" Clear zone message")));

    struct Cas {
        MsgAnswer reponse;
        QStringList nonLues;
    };
    // On the error tab the answer sets the extent. Yes clears the loading zone only, so T0101 goes
    // and A0101 stays unread; No clears both.
    for (const Cas& k : {Cas{MsgAnswer::Yes, {QStringLiteral("A0101")}}, Cas{MsgAnswer::No, {}}}) {
        ASSERT_TRUE(f.st().BaseDAO.exec(QStringLiteral("DELETE FROM ULX_ListeErreurs")).ok());
        f.Erreur(QStringLiteral("T0101"));
        f.Erreur(QStringLiteral("A0101"));
        f.t.op.prompts.clear();
        f.t.op.boxAnswers.enqueue(k.reponse);
        f.zone.Bt_Efface_ZoneMessage_Click(1);
        ASSERT_EQ(f.t.op.prompts.size(), 1);
        EXPECT_EQ(f.t.op.prompts[0].text, U("Voulez-vous seulement supprimer les erreurs de la zone de chargement ?"));
        EXPECT_EQ(f.t.op.prompts[0].buttons, MsgButtons::YesNo);
        EXPECT_TRUE(f.t.op.prompts[0].title.isEmpty());
        EXPECT_EQ(f.NonLues(), k.nonLues);
    }

    // Tab 2 has nothing to clear. The zone text and the unread error are put in place first, so
    // that an action on either would show.
    f.Erreur(QStringLiteral("T0102"));
    f.t.op.prompts.clear();
    f.t.op.zone = QStringLiteral("reste");
    f.zone.Bt_Efface_ZoneMessage_Click(2);
    EXPECT_TRUE(f.t.op.prompts.isEmpty());
    EXPECT_EQ(f.t.op.zone, "reste");
    EXPECT_EQ(f.NonLues(), QStringList{QStringLiteral("T0102")});
}

TEST(ZoneMessages, ErrorListDoubleClickAndHeaderPress)
{
    Fixture f;
    f.Erreur(QStringLiteral("A0101"));
    // The table numbers its rows itself, so the identifier of the one error is read back for the
    // double click.
    QVariant dernier;
    ASSERT_TRUE(f.st().BaseDAO.value(QStringLiteral("SELECT max(ID_erreur) FROM ULX_ListeErreurs"), {}, dernier).ok());

    // The click needs both a selected line and an identifier other than 0. Each of these two calls
    // lacks one of them and must leave the error unread.
    f.zone.Lst_Msgs_Erreurs_DblClick(false, dernier.toInt()); // no line selected
    f.zone.Lst_Msgs_Erreurs_DblClick(true, 0);                // a header line
    EXPECT_EQ(f.NonLues().size(), 1);
    f.zone.Lst_Msgs_Erreurs_DblClick(true, dernier.toInt());
    EXPECT_TRUE(f.NonLues().isEmpty());

    struct Cas {
        int x, y;
        bool bascule;
    };
    // The header reacts from x 915 to 2385 and from y 0 to 150, limits included. The cases lie on
    // each limit and one unit beyond it, except for the last one, which is far to the left.
    const Cas cas[] = {{915, 0, true},    {2385, 0, true},  {915, 150, true},  {1500, 75, true},
                       {914, 0, false},   {2386, 0, false}, {1500, 151, false}, {1500, -1, false},
                       {0, 0, false}};
    for (const Cas& k : cas) {
        // A press inside the area switches the mode, so it is set back to "L" before each case;
        // otherwise one case would decide the start of the next.
        f.st().Erreurs().ModeListeErreurs = QStringLiteral("L");
        f.zone.Lst_Msgs_Erreurs_MouseDown(k.x, k.y);
        EXPECT_EQ(f.st().Erreurs().ModeListeErreurs, k.bascule ? "C" : "L") << k.x << "," << k.y;
    }
}

TEST(ZoneMessages, JournalExtracts)
{
    Fixture f;
    {
        // One transaction for the more than 700 inserts, which avoids a commit for each row. It
        // must be committed before the handlers read the journal.
        platform::Transaction tr(f.st().BaseDAO);
        for (int i = 0; i < 500; ++i)
            f.Journal(QStringLiteral("2026-12-14 10:11:12"), i % 2 ? QStringLiteral("ULMIX1") : QStringLiteral("Ulmix1"),
                      i % 3 ? QStringLiteral("ErrDepl") : QStringLiteral("AvtChg"), QStringLiteral("E%1").arg(i),
                      QStringLiteral("detail"));
        for (int i = 0; i < 200; ++i)
            f.Journal(QStringLiteral("2026-12-15 07:08:09"), QStringLiteral("ULMIX1"), QStringLiteral("ErrChgBoit"),
                      QStringLiteral("B%1").arg(i), QStringLiteral("absente au GET"));
        // These three rows are newer than the 200 above, so they would head the list if they were
        // let through. Each fails one condition: another station, a user instead of a station, and
        // a type that is not an error.
        f.Journal(QStringLiteral("2026-12-15 09:00:00"), QStringLiteral("ULMIX2"), QStringLiteral("ErrChgBoit"),
                  QStringLiteral("autre station"), QString());
        f.Journal(QStringLiteral("2026-12-15 09:00:00"), QStringLiteral("MARTIN"), QStringLiteral("ErrDepl"),
                  QStringLiteral("utilisateur"), QString());
        f.Journal(QStringLiteral("2026-12-15 09:00:00"), QStringLiteral("ULMIX1"), QStringLiteral("ProdLIB"),
                  QStringLiteral("pas une erreur"), QString());
        ASSERT_TRUE(tr.commit().ok());
    }

    f.zone.Bt_ListErrMemo_Click();
    EXPECT_EQ(f.t.op.listeAffichee, 1);
    QStringList lignes = f.t.op.liste.split(QStringLiteral("\r\n"));
    // Each line ends with CR LF, so the split leaves an empty last element, which is removed
    // before counting.
    ASSERT_EQ(lignes.takeLast(), QString());
    // Every "ErrChgBoit" row is an error too: 200 of them first, then the older ones.
    ASSERT_EQ(lignes.size(), 301);
    EXPECT_EQ(lignes.first(), "151226 07:08:09 ErrChgBoit B199 absente au GET");
    // The extract stops at 301 lines: 200 rows B199 to B0, then 101 older ones from E499 down to
    // E399. Since 399 is divisible by 3, that row is an "AvtChg". Older rows alternate between
    // "ULMIX1" and "Ulmix1", so reaching E399 at this point also shows that case is ignored in the
    // station name.
    EXPECT_EQ(lignes.last(), "141226 10:11:12 AvtChg     E399 detail");
    EXPECT_FALSE(f.t.op.liste.contains(QStringLiteral("autre station")));
    EXPECT_FALSE(f.t.op.liste.contains(QStringLiteral("utilisateur")));
    EXPECT_FALSE(f.t.op.liste.contains(QStringLiteral("pas une erreur")));

    f.zone.Bt_Aff_Liste_BoitesSupprimees_Click();
    EXPECT_EQ(f.t.op.listeAffichee, 2);
    lignes = f.t.op.liste.split(QStringLiteral("\r\n"));
    lignes.removeLast();
    // This list stops at 101 lines, B199 down to B99, and shows the time without seconds.
    ASSERT_EQ(lignes.size(), 101);
    EXPECT_EQ(lignes.first(), "151226 07:08 ErrChgBoit B199 absente au GET");
    EXPECT_EQ(lignes.last(), "151226 07:08 ErrChgBoit B99 absente au GET");
    EXPECT_FALSE(f.t.op.liste.contains(QStringLiteral("autre station")));
}

TEST(ZoneMessages, FailingExtractIsAMessageLine)
{
    Fixture f;
    // Without its table each extract fails in the query. The handler must then write a line with
    // its name to the zone, open no list and let the program go on.
    ASSERT_TRUE(f.st().BaseDAO.exec(QStringLiteral("DROP TABLE MemoModifProduitsParams")).ok());
    f.t.op.zone.clear();
    f.zone.Bt_ListErrMemo_Click();
    f.zone.Bt_Aff_Liste_BoitesSupprimees_Click();
    EXPECT_EQ(f.t.op.listeAffichee, 0);
    EXPECT_TRUE(f.t.op.zone.contains(QStringLiteral("Bt_ListErrMemo_Click")));
    // The name in the message has an accent that the method name does not have, so the two must
    // not be aligned by a search and replace.
    EXPECT_TRUE(f.t.op.zone.contains(U("Bt_Aff_Liste_BoitesSupprimées_Click")));
    EXPECT_FALSE(f.t.op.ended);
}

TEST(ZoneMessages, TraceViewerCopiesTheTraceUpToTheClick)
{
    Fixture f;
    const QString copie = f.t.env.baseFolder() + QStringLiteral("Traces/TracUlmix.sav");
    f.zone.Bt_VisuTrace_Click(); // no trace file: nothing
    EXPECT_TRUE(f.t.op.documentsOuverts.isEmpty());
    EXPECT_FALSE(QFile::exists(copie));

    f.st().Options().SetValue(QStringLiteral("Chk_MemoTraceFichier"), true);
    f.st().Messages().AfficheMessage(QStringLiteral("derniere ligne avant le clic"), QString());
    // The trace is closed, copied and opened again. The copy therefore ends with the closing line,
    // while tracing goes on afterwards with its option unchanged.
    f.zone.Bt_VisuTrace_Click();
    EXPECT_EQ(f.t.op.documentsOuverts, QStringList{copie});
    EXPECT_TRUE(f.st().Messages().TraceOuverte());
    EXPECT_TRUE(f.st().Options().Value(QStringLiteral("Chk_MemoTraceFichier")));
    QFile sav(copie);
    ASSERT_TRUE(sav.open(QIODevice::ReadOnly));
    const QString texte = QString::fromUtf8(sav.readAll());
    EXPECT_TRUE(texte.contains(QStringLiteral("derniere ligne avant le clic")));
    EXPECT_TRUE(texte.contains(QStringLiteral("FERMETURE DE LA TRACE"))); // closed before the copy
    sav.close();

    // Tracing off: only the copy, replacing the last one.
    f.st().Options().SetValue(QStringLiteral("Chk_MemoTraceFichier"), false);
    f.zone.Bt_VisuTrace_Click();
    EXPECT_EQ(f.t.op.documentsOuverts.size(), 2);
    EXPECT_FALSE(f.st().Messages().TraceOuverte());

    // A viewer that does not start, a copy that cannot be written: a line each.
    f.t.op.documentEchoue = true;
    f.t.op.zone.clear();
    f.zone.Bt_VisuTrace_Click();
    EXPECT_TRUE(f.t.op.zone.contains(QStringLiteral(" impossible d'afficher la trace ")));
    f.t.op.documentEchoue = false;
    ASSERT_TRUE(QFile::remove(copie));
    // A folder that is not empty now stands where the copy should go, so the file can neither be
    // replaced nor created. The earlier copy had to be removed first, because a folder cannot be
    // made over a file.
    ASSERT_TRUE(QDir().mkpath(copie + QStringLiteral("/dossier")));
    f.t.op.zone.clear();
    f.zone.Bt_VisuTrace_Click();
    EXPECT_TRUE(f.t.op.zone.contains(QStringLiteral(" impossible de copier la trace vers ")));
    // One for each of the first two views and one for the viewer that failed to start, which the
    // test operator records too. The failed copy adds none, so no viewer is started on a missing
    // copy.
    EXPECT_EQ(f.t.op.documentsOuverts.size(), 3);
    EXPECT_FALSE(f.t.op.ended);
}

TEST(ZoneMessages, LaserDetectionsGoOnlyAfterYes)
{
    Fixture f;
    // Three families of objects, so the counts show that the deletion does not depend on the
    // family: No keeps all 3 rows, Yes leaves 0.
    for (const char* famille : {"G", "E", "P"})
        InsereLigne(f.st().BaseDAO, QStringLiteral("ULX_MemoDetect"),
                    {{QStringLiteral("familleObjet"), QString::fromLatin1(famille)}, {QStringLiteral("PosX"), 10}});
    const QString compte = QStringLiteral("SELECT count(*) FROM ULX_MemoDetect");
    f.t.op.boxAnswers.enqueue(MsgAnswer::No);
    f.zone.Bt_EffaceTraceDetectLasers_Click();
    ASSERT_EQ(f.t.op.prompts.size(), 1);
    EXPECT_EQ(f.t.op.prompts[0].text,
              U("Voulez-vous bien supprimer la mémorisation de toutes les détections lasers dans la base ?"));
    EXPECT_EQ(f.t.op.prompts[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(LignesBase(f.st().BaseDAO, compte), QStringList{QStringLiteral("3")});

    f.t.op.zone.clear();
    f.t.op.boxAnswers.enqueue(MsgAnswer::Yes);
    f.zone.Bt_EffaceTraceDetectLasers_Click();
    EXPECT_EQ(LignesBase(f.st().BaseDAO, compte), QStringList{QStringLiteral("0")});
    // The report has to be the last thing in the zone, complete with its line ending.
    EXPECT_TRUE(f.t.op.zone.endsWith(U(" Suppression de toutes les traces de détections lasers memorisées\r\n")));
}

} // namespace zone_messages_test
