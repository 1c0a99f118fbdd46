/*
 * Runs passes of the automatic cycle against scripted answers and checks what comes out. A test
 * ticks the options of the duties it wants, queues answers per operation in passe.reponses and
 * calls Passe, then compares the result text, the journal of operations, the captions, the zone
 * lines or the kind of end. Two hooks reach into a running pass: pendant receives the operation's
 * name and can change options, flags or the event list midway, and arret ends the pass by turn
 * number or clock time. State carries over between passes of one test, so later ones reset what
 * they depend on.
 */
#include "station/cycle/CycleAutomatique.h"

#include "tests/station/cycle/PasseScriptee.h"

namespace cycle_automatique_test {

// ------------------------------------------------------------------ opening and end

TEST_F(CycleAutomatiqueTest, OpeningStepsEndThePassWithTheirOwnErrors)
{
    // refaire puts RESET and REF ahead of the bin, as the journals with and without it show.
    // reponse is queued for operation alone; the steps before it run on their default answers.
    struct Cas {
        bool refaire, vider;
        QString operation, reponse;
        QString resultat;
        QStringList journal;
    };
    // RESET fails on true|3 as well as on false|0, so it needs both a true answer and a good
    // status. The bin is just as strict: the warning Avt:M01 ends the pass as F02, whereas a
    // warning from an ejection lets the pass go on. Whichever step fails, the later ones are
    // missing from the journal and the lasers are still switched off last.
    const Cas cas[] = {
        {true, true, "RESET", "true|3", "Err:F12-sur REF  status= 3", {"RESET", "lasers off"}},
        {true, true, "RESET", "false|0", "Err:F12-sur REF  status= 0", {"RESET", "lasers off"}},
        {true, true, "REF", "false|7", "Err:F01-sur REF  status= 7", {"RESET", "REF", "lasers off"}},
        {true, true, "poubelle", "Err:G11-bac", "Err:F02-vidage gripper (Err:G11-bac)",
         {"RESET", "REF", "poubelle", "lasers off"}},
        {false, true, "poubelle", "Avt:M01-rien", "Err:F02-vidage gripper (Avt:M01-rien)", {"poubelle", "lasers off"}},
    };
    for (const Cas& c : cas) {
        passe.journal.clear();
        t.op.zone.clear();
        passe.reponses[c.operation] = {c.reponse};
        Coche("ChkCycleAuto");
        s().LieuEnCoursGripper = "E0101";
        EXPECT_EQ(Passe(c.refaire, c.vider), c.resultat);
        EXPECT_EQ(passe.journal, c.journal) << c.resultat.toStdString();
        // A failed opening must leave the same resting state as a finished pass: the cycle
        // unticked, the gripper's place forgotten and the status light red. The sound is what sets
        // it apart from a normal stop.
        EXPECT_FALSE(s().Options().Value("ChkCycleAuto"));
        EXPECT_TRUE(Son());
        EXPECT_TRUE(s().LieuEnCoursGripper.isEmpty());
        EXPECT_EQ(passe.CouleurStatus(), CycleAuto::kRougeClair);
        passe.reponses.clear();
    }
    EXPECT_EQ(captions.first(), "Auto");
    EXPECT_EQ(captions.last(), "ARRET");
}

TEST_F(CycleAutomatiqueTest, ResetThenReferenceThenBinBeforeTheFirstTurn)
{
    const qint64 debut = Maintenant();
    passe.pendant = [&](const QString& op) {
        // The second after the reference.
        if (op == "poubelle") {
            EXPECT_GE(Maintenant() - debut, 1000);
        }
    };
    EXPECT_EQ(Passe(true, true), "Ok");
    // The list is cut to the three opening operations and version, the first operation of the
    // first turn; what that turn does next does not matter here.
    EXPECT_EQ(passe.journal.mid(0, 4), (QStringList{"RESET", "REF", "poubelle", "version"}));
    EXPECT_FALSE(Son());
}

TEST_F(CycleAutomatiqueTest, StopEndsThePassWithOkLasersOffAndNoSound)
{
    // Unticked during the restock: the pass stops at its next check, before the inventory.
    Coche("ChkAutoReassortInterneAutomate");
    Coche("ChkAutoInventaireAutomate");
    // With arret answering false, the unticking below is what ends the pass. If the box were
    // looked at only between turns, the inventory would still run after the restock and show up in
    // the journal.
    passe.arret = [](int) { return false; };
    passe.pendant = [&](const QString& op) {
        if (op == "reassort")
            Coche("ChkCycleAuto", false);
    };
    s().LieuEnCoursGripper = "E0101";
    EXPECT_EQ(Passe(), "Ok");
    EXPECT_EQ(Operations({"reassort", "inventaire", "lasers"}), (QStringList{"reassort", "lasers off"}));
    EXPECT_FALSE(Son());
    EXPECT_TRUE(s().LieuEnCoursGripper.isEmpty());
    EXPECT_EQ(captions, (QStringList{"Auto", "ARRET"}));
    EXPECT_EQ(passe.CouleurStatus(), CycleAuto::kRougeClair);
    EXPECT_TRUE(passe.ControleSurligne().isEmpty());
}

// version opens a turn, so the flag is raised at the start of the first one. A count of 1 shows
// that the second turn stopped on the flag before it asked for the version again.
TEST_F(CycleAutomatiqueTest, CancelFlagStopsAtTheHeadOfTheTurn)
{
    passe.arret = [](int) { return false; };
    passe.pendant = [&](const QString& op) {
        if (op == "version")
            s().ArretDemande = true;
    };
    EXPECT_EQ(Passe(), "Ok");
    EXPECT_EQ(passe.journal.count("version"), 1);
}

TEST_F(CycleAutomatiqueTest, FailedSearchStatementEndsThePassWithTheEngineText)
{
    Coche("ChkAutoExeCdeExt");
    // The db: prefix scripts a failed database statement. The text after it comes back behind F99
    // without the prefix.
    passe.reponses["rech"] = {"db:no such table: ULX_DetailCommandes"};
    EXPECT_EQ(Passe(), "Err:F99-no such table: ULX_DetailCommandes");
    EXPECT_TRUE(Son());
}

// ------------------------------------------------------------------ turns

TEST_F(CycleAutomatiqueTest, EjectionsComeFirstEachAfterItsHighlight)
{
    Coche("ChkAutoExeCdeExt");
    Coche("ChkAutoRangeBoiteDuTampon");
    // Two boxes to eject, then 0 for nothing waiting. After an ejection the pass searches again
    // instead of moving on to other duties, so charge T appears only once the search has answered
    // 0.
    passe.reponses["rech"] = {"12", "13", "0"};
    s().NbRelancesCycle = 2;
    QList<qint32> relances;
    passe.pendant = [&](const QString& op) {
        if (op.startsWith("ejecte"))
            relances << s().NbRelancesCycle;
    };
    EXPECT_EQ(Passe(), "Ok");
    EXPECT_EQ(Operations({"[", "rech", "ejecte", "charge"}).mid(0, 9),
              (QStringList{"[ChkAutoExeCdeExt]", "rech", "ejecte 12", "[ChkAutoExeCdeExt]", "rech", "ejecte 13",
                           "[ChkAutoExeCdeExt]", "rech", "charge T"}));
    // Cleared after each ejection, not before.
    EXPECT_EQ(relances, (QList<qint32>{2, 0}));
    EXPECT_TRUE(LignesZone().contains(
        "C <t> charge le gripper avec 2/3 boite(s) à éjecter (E0101-300 i=12 LIB)"));
}

TEST_F(CycleAutomatiqueTest, FailedEjectionEndsThePass)
{
    Coche("ChkAutoExeCdeExt");
    passe.reponses["rech"] = {"12"};
    // The ejection's text already wraps the device's D03; F03 takes it whole between its brackets,
    // so the innermost cause can still be read in the result.
    passe.reponses["ejecte 12"] = {"Err:E05-chute (Err:D03-bloque)"};
    EXPECT_EQ(Passe(), "Err:F03-Ej. boite (Err:E05-chute (Err:D03-bloque))");
    // A warning does not.
    passe.journal.clear();
    Coche("ChkCycleAuto");
    passe.reponses["rech"] = {"12"};
    passe.reponses["ejecte 12"] = {"Avt:E20-moins"};
    EXPECT_EQ(Passe(), "Ok");
}

TEST_F(CycleAutomatiqueTest, OneEventPerTurnWithASearchBetween)
{
    Coche("ChkAutoExeCdeExt");
    Coche("ChkAutoEventsExceptionnel");
    Coche("ChkAutoReassortInterneAutomate");
    // An event uses up its turn, and the next turn searches for ejections first, so an order waits
    // for one event at most. The restock gets its chance in the fourth turn, when the list is
    // empty. Err:XXX is not a code that holds the cycle: its item leaves the list like the others
    // and the pass goes on.
    evenements = {"Inven. A", "Err. bidon", "PositAbs. 02000/02000"};
    passe.reponses["event Err. bidon"] = {"Err:XXX inconnue"};
    passe.arret = [](int tour) { return tour > 4; };
    EXPECT_EQ(Passe(), "Ok");
    EXPECT_EQ(Operations({"rech", "event", "reassort"}),
              (QStringList{"rech", "event Inven. A", "rech", "event Err. bidon", "rech", "event PositAbs. 02000/02000",
                           "rech", "reassort", "rech"}));
    EXPECT_TRUE(evenements.isEmpty());
}

TEST_F(CycleAutomatiqueTest, EventFailuresThatHoldTheCycleKeepTheItem)
{
    Coche("ChkAutoEventsExceptionnel");
    // These codes end the pass and leave both items in place, so the same event is still at the
    // head when the cycle is started again. An error outside this list, such as the unknown event
    // of the previous test, loses its item instead.
    for (const QString code : {"I99", "I04", "I03", "G99", "G05", "G04", "G02", "G01"}) {
        Coche("ChkCycleAuto");
        evenements = {"Inven. A", "Inven. B"};
        const QString r = "Err:" + code + "-laser";
        passe.reponses["event Inven. A"] = {r};
        EXPECT_EQ(Passe(), "Err:F07-Inv. (" + r + ")");
        EXPECT_EQ(evenements, (QStringList{"Inven. A", "Inven. B"}));
    }
    // A failed statement behind the result holds it too, whatever the code.
    Coche("ChkCycleAuto");
    passe.reponses["event Inven. A"] = {"db:Err:I98-x"};
    EXPECT_EQ(Passe(), "Err:F07-Inv. (Err:I98-x)");
    EXPECT_EQ(evenements, (QStringList{"Inven. A", "Inven. B"}));
}

// The first item is removed from the list while its own event is running. If the pass then dropped
// the head without checking that it is still the item it ran, Inven. B would be lost without
// having been run.
TEST_F(CycleAutomatiqueTest, EventDeletedWhileRunningLeavesItsSuccessor)
{
    Coche("ChkAutoEventsExceptionnel");
    evenements = {"Inven. A", "Inven. B"};
    passe.pendant = [&](const QString& op) {
        if (op == "event Inven. A")
            evenements.removeFirst();
    };
    passe.arret = [](int tour) { return tour > 1; };
    EXPECT_EQ(Passe(), "Ok");
    EXPECT_EQ(evenements, QStringList{"Inven. B"});
}

TEST_F(CycleAutomatiqueTest, LoadingZoneLoadStoresThenGoesBackToTheHead)
{
    Coche("ChkAutoRangeBoiteDuTampon");
    Coche("ChkAutoReassortInterneAutomate");
    struct Cas {
        QString charge;
        QStringList apres;
    };
    // Ok and Avt:X61 both mean there is something in the gripper to store, so storing repeats
    // until it no longer answers Ok, and the pass then returns to the head of the turn without a
    // restock. Avt:X60 means nothing was loaded, and the same turn goes on to the restock.
    const Cas cas[] = {
        {"Ok", {"charge T", "range ", "range ", "version"}},
        {"Avt:X61-plus de place", {"charge T", "range ", "range ", "version"}},
        {"Avt:X60-rien", {"charge T", "reassort", "version"}},
    };
    for (const Cas& c : cas) {
        Coche("ChkCycleAuto");
        passe.journal.clear();
        // Back to 0 so that the restock is due in each case. Otherwise the 90 s interval could
        // hide it, and its absence after a load would prove nothing.
        s().TempsDernierReassort = 0;
        passe.reponses["charge T"] = {c.charge};
        passe.reponses["range "] = {"Ok"};
        EXPECT_EQ(Passe(), "Ok");
        EXPECT_EQ(Operations({"charge", "range", "reassort", "version"}).mid(1, c.apres.size()), c.apres)
            << c.charge.toStdString();
    }
    // A storing that fails ends the pass.
    Coche("ChkCycleAuto");
    passe.reponses["charge T"] = {"Ok"};
    // The first storing succeeds and the second fails, so the error here comes from a repeat and
    // not from the first attempt.
    passe.reponses["range "] = {"Ok", "Err:R05-plein"};
    EXPECT_EQ(Passe(), "Err:F05-Rg boite (Err:R05-plein)");
    Coche("ChkCycleAuto");
    passe.reponses["charge T"] = {"Err:X02-get"};
    EXPECT_EQ(Passe(), "Err:F04-Chg boite (Err:X02-get)");
}

TEST_F(CycleAutomatiqueTest, LoadingZoneStoringThatFailsEndsThePassEvenWhenUnticked)
{
    // The operator unticks the cycle while the storing runs: its failure still ends the pass,
    // it is not taken for a stop.
    Coche("ChkAutoRangeBoiteDuTampon");
    passe.reponses["charge T"] = {"Ok"};
    passe.reponses["range "] = {"Err:R05-plein"};
    passe.pendant = [&](const QString& op) {
        if (op.startsWith("range"))
            Coche("ChkCycleAuto", false);
    };
    EXPECT_EQ(Passe(), "Err:F05-Rg boite (Err:R05-plein)");
    EXPECT_EQ(Operations({"charge", "range"}), (QStringList{"charge T", "range "}));
}

// ------------------------------------------------------------------ intervals

TEST_F(CycleAutomatiqueTest, RestockRunsInTheFirstIdleTurnThenEvery90s)
{
    Coche("ChkAutoReassortInterneAutomate");
    QList<qint64> debuts;
    passe.pendant = [&](const QString& op) {
        if (op == "reassort")
            debuts << Maintenant();
    };
    // The limit leaves room for exactly three restocks: one in the first second, one after a
    // little more than 90 s and one after a little more than 180 s. A fourth could not start
    // before 270 s.
    passe.arret = [&](int) { return Maintenant() > 200000; };
    EXPECT_EQ(Passe(), "Ok");
    ASSERT_EQ(debuts.size(), 3);
    EXPECT_LT(debuts[0], 1000);
    for (int i = 1; i < debuts.size(); ++i) {
        EXPECT_GT(debuts[i] - debuts[i - 1], 90000);
        // The next turn after the interval: a turn takes a little more than 2 s.
        EXPECT_LT(debuts[i] - debuts[i - 1], 90000 + 3000);
    }
    EXPECT_TRUE(LignesZone().filter("fin mode réassort interne Status=Ok   t=").size() == 3);
}

// The low 32 bits of 2^32 are zero. A time cut down to 32 bits would read as almost 0, the restock
// would look long overdue in each turn, and five turns of about 2 s would give five restocks
// instead of one.
TEST_F(CycleAutomatiqueTest, RestockTimeIsKeptOnA64BitClock)
{
    // Past 2^31 ms the time of the last restock must still hold it back.
    t.clock.advance(qint64(1) << 32);
    Coche("ChkAutoReassortInterneAutomate");
    passe.arret = [](int tour) { return tour > 5; };
    EXPECT_EQ(Passe(), "Ok");
    EXPECT_EQ(Operations({"reassort"}).size(), 1);
    EXPECT_GT(s().TempsDernierReassort, qint64(1) << 32);
}

TEST_F(CycleAutomatiqueTest, RestockErrorAndCountOfWork)
{
    Coche("ChkAutoReassortInterneAutomate");
    passe.reponses["reassort"] = {"Err:H04-get (Err:X02)"};
    EXPECT_EQ(Passe(), "Err:F10-reassort (Err:H04-get (Err:X02))");
}

TEST_F(CycleAutomatiqueTest, ReorganisationGainTextIsBoundedAndEachChangeMakesItDue)
{
    Coche("Chk_AutoReorganisation");
    struct Cas {
        const char* texte;
        const char* apres;
        const char* operation;
    };
    // The gain is held between 5 and 200: 3 rises to 5, 500 drops to 200 and 40 stays. A text that
    // is not a number ends at the lower bound. The bounded value is written back to the option and
    // is also the one passed to the operation.
    const Cas cas[] = {
        {"3", "5", "reorganise 5"},
        {"500", "200", "reorganise 200"},
        {"abc", "5", "reorganise 5"},
        {"40", "40", "reorganise 40"},
    };
    for (const Cas& c : cas) {
        Coche("ChkCycleAuto");
        passe.journal.clear();
        // Cleared so that the run of the previous case cannot hold this one back.
        s().TempsDerniereReorganisation = 0;
        s().Options().SetText("Txt_ParamAutoReorganisation", c.texte);
        EXPECT_EQ(Passe(), "Ok");
        EXPECT_EQ(s().Options().Text("Txt_ParamAutoReorganisation"), c.apres);
        EXPECT_EQ(Operations({"reorganise"}), QStringList{c.operation}) << c.texte;
    }
    // Bounded also while the duty is unticked.
    Coche("Chk_AutoReorganisation", false);
    Coche("ChkCycleAuto");
    s().Options().SetText("Txt_ParamAutoReorganisation", "1");
    EXPECT_EQ(Passe(), "Ok");
    EXPECT_EQ(s().Options().Text("Txt_ParamAutoReorganisation"), "5");
}

TEST_F(CycleAutomatiqueTest, ReorganisationWarningIsRetriedInTheNextIdleTurn)
{
    Coche("Chk_AutoReorganisation");
    // The warning leaves the duty due, so the second turn asks again. The Ok it gets there settles
    // it, and the third turn runs without a reorganisation.
    passe.reponses["reorganise 20"] = {"Avt:B11-ejection", "Ok"};
    passe.arret = [](int tour) { return tour > 3; };
    EXPECT_EQ(Passe(), "Ok");
    EXPECT_EQ(Operations({"reorganise"}), (QStringList{"reorganise 20", "reorganise 20"}));
    EXPECT_TRUE(LignesZone().contains("  <t> fin de la fonction d'optimisation (Hauteur)  status= Avt:B11-ejection"));
    Coche("ChkCycleAuto");
    passe.reponses["reorganise 20"] = {"Err:B05-put"};
    s().TempsDerniereReorganisation = 0;
    EXPECT_EQ(Passe(), "Err:F10-reorganisation (Err:B05-put)");
}

// One rest move is made after 30 s without work, and it is not repeated until work has been done
// again. Here the moves fall just after 30 s and about 30 s after the ejection that follows the
// first minute; the time left up to 150 s would show a third one if the move were repeated.
TEST_F(CycleAutomatiqueTest, OneRestMoveThirtySecondsAfterWork)
{
    Coche("ChkAutoPositionRepos");
    Coche("ChkAutoExeCdeExt");
    QList<qint64> repos;
    qint64 travail = 0;
    passe.pendant = [&](const QString& op) {
        if (op == "repos")
            repos << Maintenant();
        // The time also serves as the guard below: once it is no longer 0, the search is given no
        // further box, and the idle time can run out.
        if (op.startsWith("ejecte"))
            travail = Maintenant();
        // Work once, a minute after the start.
        if (op == "rech" && travail == 0 && Maintenant() > 60000)
            passe.reponses["rech"] = {"12"};
    };
    passe.arret = [&](int) { return Maintenant() > 150000; };
    EXPECT_EQ(Passe(), "Ok");
    ASSERT_EQ(repos.size(), 2);
    EXPECT_GT(repos[0], 30000);
    EXPECT_LT(repos[0], 30000 + 3000);
    EXPECT_GT(repos[1] - travail, 30000);
    EXPECT_LT(repos[1] - travail, 30000 + 3000);

    Coche("ChkCycleAuto");
    passe.reponses["repos"] = {"Err:M07-repos"};
    // The clock moves past the 30 s, and the limit of 300 s leaves over 100 s more, so the rest
    // move falls due whether idle time counts from the last work or from the start of this pass.
    t.clock.advance(40000);
    passe.arret = [&](int) { return Maintenant() > 300000; };
    EXPECT_EQ(Passe(), "Err:F09-repos (Err:M07-repos)");
}

TEST_F(CycleAutomatiqueTest, RandomMovesWithinTheLimitsWithoutPause)
{
    ParamDeplXZ& p = s().Params().ParamXZ;
    p.XpositionMin = 50;
    p.XpositionMAX = 3000;
    p.ZpositionMin = 30;
    p.ZpositionMAX = 2020;
    Coche("ChkDemoDeplAleatoire");
    // Draws are used in pairs, X first and then Z, so six draws give three targets. The values sit
    // near 0 and 1 on purpose, to push the targets towards the limits.
    const QList<double> tirages{0.0, 0.99999, 0.5, 0.123, 0.999, 0.0001};
    int n = 0;
    passe.Aleatoire = [&] { return tirages[n++ % tirages.size()]; };
    passe.arret = [](int tour) { return tour > 3; };
    const qint64 debut = Maintenant();
    EXPECT_EQ(Passe(), "Ok");
    // No 2 s pause: three turns with their step highlights only.
    EXPECT_LT(Maintenant() - debut, 2000);
    // Targets are whole hundreds kept inside the limits: a draw of 0.0 gives X 100 where the
    // minimum is 50, and 0.99999 gives Z 1900 where the maximum is 2020.
    const QList<QPair<qint32, qint32>> attendues{{100, 1900}, {1500, 300}, {2800, 100}};
    EXPECT_EQ(passe.cibles, attendues);
    for (const auto& c : passe.cibles) {
        EXPECT_GE(c.first, p.XpositionMin);
        EXPECT_LE(c.first, p.XpositionMAX);
        EXPECT_GE(c.second, p.ZpositionMin);
        EXPECT_LE(c.second, p.ZpositionMAX);
    }
    Coche("ChkCycleAuto");
    passe.reponses["depl"] = {"Err:D03-bloque"};
    EXPECT_EQ(Passe(), "Err:Fxx-depl (Err:D03-bloque)");
}

TEST_F(CycleAutomatiqueTest, DemonstrationLoadsAsManyTimesAsItsCount)
{
    Coche("ChkAutoDemoEtagVersTampon");
    s().Options().SetText("Txt_NbCycleDemo", "10");
    // Ten loads succeed and an eleventh would answer that nothing is left. Since arret allows a
    // single turn and exactly ten loads are expected, it is the count that ends the demonstration,
    // within that turn, and not the warning.
    passe.reponses["charge ET"] = QStringList(10, "Ok") << "Avt:X60-rien";
    passe.arret = [](int tour) { return tour > 1; };
    EXPECT_EQ(Passe(), "Ok");
    EXPECT_EQ(Operations({"charge ET"}).size(), 10);
    EXPECT_EQ(Operations({"range T"}).size(), 10);

    Coche("ChkCycleAuto");
    passe.reponses["charge ET"] = {"Err:X09-demo"};
    EXPECT_EQ(Passe(), "Err:F08-Demo (Err:X09-demo)");
}

TEST_F(CycleAutomatiqueTest, InventoryDutyAndItsError)
{
    Coche("ChkAutoInventaireAutomate");
    // After an Ok the inventory is asked for again within the three turns allowed, and its second
    // answer ends the pass. The inner F07 comes from the count itself, the outer one from the
    // duty.
    passe.reponses["inventaire"] = {"Ok|2", "Err:F07-Inv. (Err:I04-laser)"};
    passe.arret = [](int tour) { return tour > 3; };
    EXPECT_EQ(Passe(), "Err:F07-inv.Auto (Err:F07-Inv. (Err:I04-laser))");
    // An empty days text skips the count.
    Coche("ChkCycleAuto");
    passe.journal.clear();
    s().Options().SetText("Txt_NbJoursInventaireAutomate", "");
    EXPECT_EQ(Passe(), "Ok");
    EXPECT_TRUE(Operations({"inventaire"}).isEmpty());
}

// Unlike the duties, these two checks do not end the pass even when the answer starts with Err:
// their text goes to the operator's zone and the turn continues.
TEST_F(CycleAutomatiqueTest, LinkChecksAreReportedAndDoNotHoldThePass)
{
    passe.reponses["version"] = {"Err:L01-pas de reponse"};
    passe.reponses["securite"] = {"AU arret urgence"};
    EXPECT_EQ(Passe(), "Ok");
    const QStringList lignes = LignesZone();
    EXPECT_TRUE(lignes.contains("C <t> Err:L01-pas de reponse"));
    EXPECT_TRUE(lignes.contains("C <t> AU arret urgence"));
}

TEST_F(CycleAutomatiqueTest, StepHighlightsItsControl)
{
    Coche("ChkCycleAuto");
    passe.AfficheEtapeCycle("reas");
    EXPECT_EQ(passe.ControleSurligne(), "ChkAutoReassortInterneAutomate");
    EXPECT_TRUE(passe.CycleSurligne());
    EXPECT_FALSE(passe.TempoVisible());
    // The waiting step is the one that shows the delay indicator; the restock step above leaves it
    // hidden, and the end step hides it again.
    passe.AfficheEtapeCycle("ATTEND");
    EXPECT_TRUE(passe.TempoVisible());
    Coche("ChkCycleAuto", false);
    passe.AfficheEtapeCycle("FIN");
    EXPECT_TRUE(passe.ControleSurligne().isEmpty());
    EXPECT_FALSE(passe.TempoVisible());
    EXPECT_FALSE(passe.CycleSurligne());
}

// The kind of the pass's end comes from the step, never from its text: a failed statement
// behind any step's error makes it a database end however the text wraps it; the same text
// without one is a device end, and the keys' flags name theirs.
TEST_F(CycleAutomatiqueTest, TheEndsKindComesWithTheStepsResult)
{
    struct Cas {
        const char* nom;
        const char* coche;
        const char* operation;
        const char* reponse;
        NatureFin nature;
    };
    const Cas cas[] = {
        {"restock, a store refused", "ChkAutoReassortInterneAutomate", "reassort",
         "db:Err:H03-Reassort(Range) Err:R98-x", NatureFin::Base},
        {"restock, a device", "ChkAutoReassortInterneAutomate", "reassort", "Err:H03-Reassort(Range) Err:R02-x",
         NatureFin::Appareil},
        {"inventory", "ChkAutoInventaireAutomate", "inventaire", "db:Err:F07-Inv. (Err:I98-x)", NatureFin::Base},
        {"loading zone", "ChkAutoRangeBoiteDuTampon", "charge T", "db:Err:X50- (Err:X98-x)", NatureFin::Base},
        {"storing", "ChkAutoRangeBoiteDuTampon", "range ", "db:Err:R98-x", NatureFin::Base},
        {"reorganisation", "Chk_AutoReorganisation", "reorganise 20", "db:Err:B98-x", NatureFin::Base},
        {"event, a count refused", "ChkAutoEventsExceptionnel", "event Inven. A", "db:Err:I98-x", NatureFin::Base},
        {"event, a device", "ChkAutoEventsExceptionnel", "event Inven. A", "Err:I04-x", NatureFin::Appareil},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        // Options stay ticked from one case to the next, so the duties are unticked first; a duty
        // left over from an earlier case could otherwise run ahead of the one under test.
        for (const char* nom : {"ChkAutoReassortInterneAutomate", "ChkAutoInventaireAutomate",
                                "ChkAutoRangeBoiteDuTampon", "Chk_AutoReorganisation", "ChkAutoEventsExceptionnel"})
            Coche(nom, false);
        Coche(c.coche);
        // Refilled for each case, because an event either stays in the list or leaves it depending
        // on how the previous pass ended.
        evenements = {"Inven. A"};
        passe.reponses.clear();
        // The storing case needs a successful load before it, or the pass would not reach range.
        // The case's own answer must be set after this one, since the loading zone case uses the
        // same key and has to replace the Ok.
        passe.reponses["charge T"] = {"Ok"};
        passe.reponses[c.operation] = {c.reponse};
        s().TempsDernierReassort = 0;
        s().TempsDerniereReorganisation = 0;
        EXPECT_TRUE(Passe().startsWith("Err:F"));
        EXPECT_EQ(nature, c.nature);
    }
    // A stop is no failure; the keys are told by their flags whatever the sequence answered.
    passe.reponses.clear();
    Coche("ChkAutoInventaireAutomate");
    EXPECT_EQ(Passe(), "Ok");
    EXPECT_EQ(nature, NatureFin::Aucune);
    // The inventory answers with a device error both times, yet the flags decide the kind. With
    // both flags set, the emergency stop takes precedence over the cancellation.
    for (const bool urgence : {false, true}) {
        passe.reponses["inventaire"] = {"Err:F07-Inv. (Err:I04-x)"};
        passe.pendant = [this, urgence](const QString& op) {
            if (op == "inventaire") {
                s().ArretDemande = true;
                s().ArretUrgenceDemande = urgence;
            }
        };
        EXPECT_TRUE(Passe().startsWith("Err:F"));
        EXPECT_EQ(nature, urgence ? NatureFin::Urgence : NatureFin::Annulation);
        passe.pendant = nullptr;
        // The flags are lowered by hand before the next round: a stop request still standing would
        // end that pass at the head of its turn, before the inventory runs.
        s().ArretDemande = false;
        s().ArretUrgenceDemande = false;
    }
}

} // namespace cycle_automatique_test
