#include "station/learning/ApprentissageGeometrie.h"

#include "platform/settings/SettingsStore.h"
#include "tests/station/learning/BancLasers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace apprentissage_test {

namespace {

using Appels = std::vector<std::string>;

// The learning run over steps that only note their calls ("coins A", "plateaux A 0",
// "canaux C 13", "goulottes A05 1") with the count of "all lasers off" orders the board had
// received by then, "/off=n". Station 1's cabinets: 0 (E), 1 (A, trays 122 to 124), 5 (T),
// A (A, trays A01 to A12), B (E), C (T); station 2's D (A, tray D01).
struct BancApprentissage {
    BancApprentissage()
    {
        for (const auto& [nom, type, station] : std::vector<std::tuple<const char*, const char*, int>>{
                 {"0", "E", 1}, {"1", "a", 1}, {"5", "T", 1}, {"A", "A", 1}, {"B", "E", 1}, {"C", "T", 1}, {"D", "A", 2}})
            b.exec("INSERT INTO ULX_DescMeubles (NomMeuble, typeMeuble, Face, CodeChargeur) VALUES (?, ?, 1, ?)",
                   {nom, type, station});
        QStringList plateaux{"122", "123", "124", "D01"};
        for (int i = 1; i <= 12; ++i)
            plateaux << QStringLiteral("A%1").arg(i, 2, 10, QLatin1Char('0'));
        for (const QString& p : plateaux)
            b.exec("INSERT INTO ULX_DescPlateaux (CodePlateau) VALUES (?)", {p});
    }

    ApprentissageGeometrie::Etapes etapes()
    {
        const auto note = [this](const QString& appel) {
            appels.push_back((appel + QStringLiteral("/off=") + QString::number(off())).toStdString());
            const QString r = resultats.value(appel, QStringLiteral("Ok"));
            if (appel == arretApres)
                b.s.ArretDemande = true;
            return r;
        };
        return {[note](const QString& m, bool e) { return note("coins " + m + (e ? "" : " !")); },
                [note](const QString& m, qint32 n, bool e) { return note("plateaux " + m + " " + QString::number(n) + (e ? "" : " !")); },
                [note](const QString& m, qint32 o) { return note("canaux " + m + " " + QString::number(o)); },
                [note](const QString& p, bool s, bool e) {
                    return note("goulottes " + p + " " + (s ? "1" : "0") + (e ? " !" : ""));
                }};
    }
    int off() const { return static_cast<int>(b.commandes().count(QStringLiteral("X$1000"))); }
    void coche(std::initializer_list<const char*> options)
    {
        for (const char* o : options)
            b.s.Options().SetValue(QString::fromLatin1(o), true);
    }
    void saisies(const QStringList& l) { b.t.op.inputAnswers.append(l); }
    // Another long function running.
    void occupe(FonctionLongue f) { enCours.emplace(b.s.Fonctions(), f); }
    void reponses(const QList<MsgAnswer>& l) { b.t.op.boxAnswers.append(l); }
    void clic()
    {
        b.t.op.zone.clear();
        driver.Bt_Exec_Reconnaissance_Click();
    }
    // The message zone's lines without the steps' own.
    QStringList lignes() const { return b.lignes(); }

    BancLasers b;
    Appels appels;
    QHash<QString, QString> resultats; // a step's answer other than "Ok", by its call
    QString arretApres;                // the call after which the operator cancels
    ApprentissageGeometrie driver{b.s, b.lasers, etapes()};
    std::optional<FonctionsEnCours::Garde> enCours;
};

const char* kCoins = "Chk_Reco_X_meubles";
const char* kPlateaux = "Chk_Reco_XZ_plateaux";
const char* kReprise = "Chk_ReprisePlateauEnZ";
const char* kCanaux = "Chk_Reco_Creat_goul_Tampon";
const char* kGoulottes = "Chk_Reco_X_Goul_Automate";

Appels Goulottes(const char* premier, int de, int a, const char* suffixe)
{
    Appels l;
    for (int i = de; i <= a; ++i)
        l.push_back(QStringLiteral("goulottes %1%2 %3").arg(QLatin1String(premier)).arg(i, 2, 10, QLatin1Char('0')).arg(QLatin1String(suffixe)).toStdString());
    return l;
}

} // namespace

// What is treated for the technician's answers: trays of this station's machine cabinets by
// range or by cabinet, cabinets letter by letter, never another station's.
TEST(ApprentissageGeometrie, Selections)
{
    struct Cas {
        const char* nom;
        std::vector<const char*> options;
        QStringList saisies;
        QList<MsgAnswer> reponses;
        Appels appels; // each without its "/off=" part
        bool fin;
    };
    const auto concat = [](Appels a, const Appels& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const Cas cas[] = {
        {"tray range", {kGoulottes}, {"A05", "a09"}, {MsgAnswer::No}, Goulottes("A", 5, 9, "0"), true},
        {"a machine cabinet", {kGoulottes}, {"a"}, {MsgAnswer::Yes}, Goulottes("A", 1, 12, "1"), true},
        {"a tray code of digits", {kGoulottes}, {"123", "124"}, {MsgAnswer::No}, {"goulottes 123 0", "goulottes 124 0"}, true},
        {"a maximum that is no tray code", {kGoulottes}, {"A05", "A1"}, {}, {}, false},
        {"no maximum", {kGoulottes}, {"A05", ""}, {}, {}, false},
        {"cancel on the delete question", {kGoulottes}, {"A05", "A09"}, {MsgAnswer::Cancel}, {}, false},
        {"no answer", {kCoins}, {""}, {}, {}, false},
        {"cabinets letter by letter", {kCoins, kGoulottes}, {"A05"}, {MsgAnswer::No},
         concat({"coins 0", "coins 5", "coins A"}, Goulottes("A", 1, 12, "0")), true},
        // "*" stands for the letters and the digits 1 to 9.
        {"every cabinet", {kCoins}, {"*"}, {}, {"coins 1", "coins 5", "coins A", "coins B", "coins C"}, true},
        {"another station's cabinet", {kCoins, kGoulottes}, {"D"}, {MsgAnswer::No}, {}, true},
        {"loading-zone cabinets only", {kCanaux}, {"*", "0"}, {}, {"canaux 5 0", "canaux C 0"}, true},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        BancApprentissage t;
        for (const char* o : c.options)
            t.coche({o});
        t.b.t.op.inputAnswers.append(c.saisies);
        t.b.t.op.boxAnswers.append(c.reponses);
        t.clic();
        Appels appels;
        for (const std::string& a : t.appels)
            appels.push_back(a.substr(0, a.find("/off=")));
        EXPECT_EQ(appels, c.appels);
        EXPECT_EQ(t.b.t.op.unanswered, 0);
        EXPECT_EQ(t.lignes().contains("  Fin apprentissage"), c.fin) << t.lignes().join('\n').toStdString();
    }
}

// The questions as asked: the maximum tray offers the minimum, the delete question has Yes,
// No and Cancel.
TEST(ApprentissageGeometrie, Questions)
{
    BancApprentissage t;
    t.coche({kGoulottes});
    t.saisies({"123", "123"});
    t.reponses({MsgAnswer::No});
    t.clic();
    const auto& p = t.b.t.op.prompts;
    ASSERT_EQ(p.size(), 3);
    EXPECT_EQ(p[0].text, "Nom du plateau mini (MRR) à apprendre OU nom du/des meubles (* pour tous)");
    EXPECT_EQ(p[1].text, "nom du plateau Maxi à apprendre (MRR)");
    EXPECT_EQ(p[1].defaultText, "123");
    EXPECT_EQ(p[2].text, "Voulez-vous supprimer toutes les goulottes avant l'apprentissage des goulottes automate");
    EXPECT_EQ(p[2].buttons, MsgButtons::YesNoCancel);
}

// The steps in their order, each over the chosen cabinets, all lasers off after the corners,
// the trays and the machine's chutes and once more at the end, and each step's closing line.
TEST(ApprentissageGeometrie, StepsAndLasersOff)
{
    BancApprentissage t;
    t.coche({kCoins, kPlateaux, kCanaux, kGoulottes});
    t.saisies({"AC", "0"});
    t.reponses({MsgAnswer::No});
    t.clic();
    Appels attendu{"coins A/off=0", "coins C/off=0", "plateaux A 0/off=1", "plateaux C 0/off=1", "canaux C 0/off=2"};
    for (const std::string& g : Goulottes("A", 1, 12, "0"))
        attendu.push_back(g + "/off=2");
    EXPECT_EQ(t.appels, attendu);
    EXPECT_EQ(t.off(), 4);
    QStringList fins = t.lignes();
    fins.removeIf([](const QString& l) { return l.contains("<t>"); });
    EXPECT_EQ(fins, (QStringList{"  FIN DE RECHERCHE POSITION INITIALE DES MEUBLES", "  FIN DE RECHERCHE POSITION INITIALE DES PLATEAUX",
                                 "  FIN CREATION des canaux de la zone de chargement",
                                 "  FIN RECONNAISSANCE goulottes automate", "  Fin apprentissage"}));
    EXPECT_TRUE(t.lignes().contains("  <t> ---  recherche positions poteaux sur meuble: A"));
    EXPECT_TRUE(t.lignes().contains("  <t> ---  recherche positions goulottes sur plateau: A05"));
}

// An error or a cancel ends the run with the closing lines: after the corner or tray step the
// later steps are skipped; in the chute step the error follows "ABANDON sur erreur: ".
TEST(ApprentissageGeometrie, ErrorsAndCancel)
{
    struct Cas {
        const char* nom;
        QString erreur;   // the call that answers an error
        QString arret;    // the call after which the operator cancels
        Appels appels;
        QStringList lignes; // lines without a time stamp
    };
    const Cas cas[] = {
        {"corner error at the second cabinet", "coins C", "", {"coins A", "coins C"},
         {"  Err:G99-inconnu", "  FIN DE RECHERCHE POSITION INITIALE DES MEUBLES", "  Fin apprentissage"}},
        {"tray error", "plateaux A 0", "", {"coins A", "coins C", "plateaux A 0"},
         {"  FIN DE RECHERCHE POSITION INITIALE DES MEUBLES", "  Err:G99-inconnu",
          "  FIN DE RECHERCHE POSITION INITIALE DES PLATEAUX", "  Fin apprentissage"}},
        {"cancel between cabinets", "", "coins A", {"coins A"},
         {"  FIN DE RECHERCHE POSITION INITIALE DES MEUBLES", "  Fin apprentissage"}},
        {"chute error", "goulottes A02 0", "", {"coins A", "coins C", "plateaux A 0", "plateaux C 0", "goulottes A01 0", "goulottes A02 0"},
         {"  FIN DE RECHERCHE POSITION INITIALE DES MEUBLES", "  FIN DE RECHERCHE POSITION INITIALE DES PLATEAUX",
          "  ABANDON sur erreur: Err:G99-inconnu", "  FIN RECONNAISSANCE goulottes automate", "  Fin apprentissage"}},
        {"cancel between trays", "", "goulottes A01 0",
         {"coins A", "coins C", "plateaux A 0", "plateaux C 0", "goulottes A01 0"},
         {"  FIN DE RECHERCHE POSITION INITIALE DES MEUBLES", "  FIN DE RECHERCHE POSITION INITIALE DES PLATEAUX",
          "  FIN RECONNAISSANCE goulottes automate", "  Fin apprentissage"}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        BancApprentissage t;
        t.coche({kCoins, kPlateaux, kGoulottes});
        if (!c.erreur.isEmpty())
            t.resultats[c.erreur] = "Err:G99-inconnu";
        t.arretApres = c.arret;
        t.saisies({"AC"});
        t.reponses({MsgAnswer::No});
        t.clic();
        Appels appels;
        for (const std::string& a : t.appels)
            appels.push_back(a.substr(0, a.find("/off=")));
        EXPECT_EQ(appels, c.appels);
        QStringList l = t.lignes();
        l.removeIf([](const QString& x) { return x.contains("<t>"); });
        EXPECT_EQ(l, c.lignes);
        EXPECT_EQ(t.off() > 0, true);
    }
}

// The resume question per cabinet (default "0"): a number rounded to a whole one, text that is
// no number 0; no answer ends the tray step, the loading-zone chutes still made.
TEST(ApprentissageGeometrie, ResumeAnswers)
{
    BancApprentissage t;
    t.coche({kPlateaux, kReprise, kCanaux});
    t.saisies({"5AC", "2.5", "abc", "", "7"});
    t.clic();
    EXPECT_EQ(t.appels, (Appels{"plateaux 5 2/off=0", "plateaux A 0/off=0", "canaux 5 7/off=1", "canaux C 7/off=1"}));
    const auto& p = t.b.t.op.prompts;
    ASSERT_GE(p.size(), 2);
    EXPECT_EQ(p[1].text, "Reprendre la reconnaissance vertical du meuble 5 après quel n° de plateau (ou étagère)");
    EXPECT_EQ(p[1].defaultText, "0");
}

// The X offset of the loading zone's trays: offered from the setting, rounded, written back;
// no number skips the chutes of the loading zone and of the machine.
TEST(ApprentissageGeometrie, OffsetAnswers)
{
    struct Cas {
        const char* reponse;
        const char* selection;
        Appels appels;
        const char* reglage;
    };
    const Cas cas[] = {
        {"12.6", "C", {"canaux C 13"}, "13"},
        {"-4", "C", {"canaux C -4"}, "-4"},
        {" 7 ", "C", {"canaux C 7"}, "7"},
        {"abc", "C", {}, "5"},
        {"", "C", {}, "5"},
        {"3", "AB", {}, "3"}, // no loading-zone cabinet chosen
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.reponse);
        BancApprentissage t;
        ASSERT_TRUE(platform::SettingsStore::SaveSetting("VBulmix", "PARAMETRES", "OffsetXEtgZoneChg", "5"));
        t.coche({kCanaux, kGoulottes});
        t.saisies({QString::fromLatin1(c.selection), QString::fromLatin1(c.reponse)});
        t.reponses({MsgAnswer::No});
        t.clic();
        Appels appels;
        for (const std::string& a : t.appels)
            if (a.rfind("canaux", 0) == 0)
                appels.push_back(a.substr(0, a.find("/off=")));
        EXPECT_EQ(appels, c.appels);
        EXPECT_EQ(platform::SettingsStore::GetSetting("VBulmix", "PARAMETRES", "OffsetXEtgZoneChg"), c.reglage);
        EXPECT_EQ(t.b.t.op.prompts[2].defaultText, "5");
        const bool nombre = QString::fromLatin1(c.reponse).trimmed().toDouble() != 0;
        QStringList l = t.lignes();
        EXPECT_EQ(l.contains("  FIN CREATION des canaux de la zone de chargement"), nombre);
        // Without an offset, the machine's chutes are not learnt either.
        EXPECT_EQ(std::any_of(t.appels.begin(), t.appels.end(), [](const std::string& a) { return a.rfind("goulottes", 0) == 0; }),
                  nombre && std::string(c.selection).find('A') != std::string::npos);
        EXPECT_TRUE(l.contains("  Fin apprentissage"));
        if (nombre) {
            EXPECT_TRUE(l.contains(QStringLiteral("  <t> Offset X de décalage des plateaux Tampon = ") + c.reglage + " mm"));
        }
    }
}

// A run does not start beside a gripper function (its line and sound), the cycle, a move or
// another laser function: one line, nothing asked, nothing run.
TEST(ApprentissageGeometrie, Refusals)
{
    struct Cas {
        const char* nom;
        std::function<void(BancApprentissage&)> prepare;
        const char* ligne;
    };
    const Cas cas[] = {
        {"gripper function", [](BancApprentissage& t) { t.b.s.FonctionGripperEnCours = true; },
         "  <t> fonction impossible à démarrer car une fonction Gripper est en cours *-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*-*"},
        {"cycle", [](BancApprentissage& t) { t.occupe(FonctionLongue::CycleAutomatique); },
         "  <t> apprentissage impossible: le cycle automatique est en cours"},
        {"move", [](BancApprentissage& t) { t.b.s.Params().ParamXZ.DeplacementEnCours = true; },
         "  <t> apprentissage impossible: un déplacement est déjà en cours"},
        {"another laser function", [](BancApprentissage& t) { t.occupe(FonctionLongue::Laser); },
         "  <t> apprentissage impossible: une fonction laser est déjà en cours"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        BancApprentissage t;
        t.coche({kCoins});
        c.prepare(t);
        t.saisies({"A"});
        t.clic();
        EXPECT_TRUE(t.b.t.op.prompts.isEmpty());
        EXPECT_TRUE(t.appels.empty());
        ASSERT_FALSE(t.lignes().isEmpty());
        EXPECT_EQ(t.lignes().front(), QString::fromUtf8(c.ligne));
        EXPECT_EQ(t.off(), 0);
    }
}

// While the emergency stop waits for its acknowledgement the technician confirms the restart
// (No the default): No runs nothing and keeps the request, Yes clears it and runs.
TEST(ApprentissageGeometrie, EmergencyStopConfirmation)
{
    for (const MsgAnswer a : {MsgAnswer::No, MsgAnswer::Yes}) {
        SCOPED_TRACE(static_cast<int>(a));
        BancApprentissage t;
        t.coche({kCoins});
        t.b.s.ArretUrgenceDemande = true;
        t.reponses({a});
        t.saisies({"A"});
        t.clic();
        ASSERT_FALSE(t.b.t.op.prompts.isEmpty());
        EXPECT_EQ(t.b.t.op.prompts[0].buttons, MsgButtons::YesNo);
        EXPECT_EQ(t.b.t.op.prompts[0].defaultButton, 1);
        EXPECT_EQ(t.b.s.ArretUrgenceDemande, a == MsgAnswer::No);
        EXPECT_EQ(t.appels, a == MsgAnswer::Yes ? Appels{"coins A/off=0"} : Appels{});
    }
    // A run cleared by nothing else: its entry is gone after it.
    BancApprentissage t;
    t.coche({kCoins});
    t.saisies({"A"});
    t.clic();
    EXPECT_FALSE(t.b.s.Fonctions().Courante());
}

} // namespace apprentissage_test
