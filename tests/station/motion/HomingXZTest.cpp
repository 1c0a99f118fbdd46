#include "platform/settings/SettingsStore.h"
#include "tests/station/motion/BancXZ.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <functional>

namespace homing_xz_test {

using peers::Reponse;
using peers::XzControllerSimulator;
using Genre = XzControllerSimulator::Genre;
using Cde = XzControllerSimulator::Commande;
namespace R = ResultatsXZ;

namespace {

const QString kPrompt = QStringLiteral("Taper votre mot de passe pour valider ces nouvelles coordonnées");

// A PLC whose homing finds, on X (0.5 mm per step): minimum 950 mm, maximum 3000 mm, a turn
// of 480 steps (240 mm) and the top zero at 1000 mm, so 20% of a turn; on Z (0.25 mm per
// step): 550 and 1500 mm, 960 steps (240 mm), top zero 600 mm. The station's stored limits
// are the ones these give (10 mm inside), and the keys exist in its parameter table.
struct BancHoming : BancXZ {
    BancHoming() : BancXZ(Genre::Automate)
    {
        ParamDeplXZ& p = s.Params().ParamXZ;
        p.XpasCodeur = 480;
        p.XoffsetZero = 1000;
        p.ZpasCodeur = 960;
        p.ZoffsetZero = 600;
        p.TempsMaxRechPOM = 300;
        for (const char* cle : {"XpositionMin", "XpositionMAX", "ZpositionMin", "ZpositionMAX"})
            s.Params().LitParamChargeur("Deplacement", cle, "0", QString(), true);
        limitesMemorisees(960, 2990, 560, 1490);
        trouve('X', 950, 3000);
        trouve('Z', 550, 1500);
        s.UtilisateurSav = "technicien";
        s.Traduction().InitMessages();
    }
    void limitesMemorisees(qint32 xMin, qint32 xMax, qint32 zMin, qint32 zMax)
    {
        ParamDeplXZ& p = s.Params().ParamXZ;
        p.XpositionMin = xMin;
        p.XpositionMAX = xMax;
        p.ZpositionMin = zMin;
        p.ZpositionMAX = zMax;
    }
    // Travel found by the homing of an axis, in mm.
    void trouve(char axe, qint32 minMm, qint32 maxMm)
    {
        const int pasParMm = axe == 'X' ? 2 : 4;
        const int base = axe == 'X' ? 5055 : 5083;
        const quint32 max = static_cast<quint32>(maxMm * pasParMm);
        sim.fixeRegistre(base, static_cast<quint16>(minMm * pasParMm));
        sim.fixeRegistre(base + 1, static_cast<quint16>(max & 0xFFFF));
        sim.fixeRegistre(base + 2, static_cast<quint16>(max >> 16));
    }
    // The PLC reports the homing of each axis done after that many reads of its status
    // (the supervision's first look included); -1: never.
    void homingApres(int lecturesX, int lecturesZ)
    {
        sim.fixeAvantLecture([lecturesX, lecturesZ, nx = 0, nz = 0](int r, QHash<int, quint16>& regs) mutable {
            if (r == 5014 && lecturesX >= 0 && ++nx > lecturesX)
                regs[5014] |= 0x80;
            if (r == 5015 && lecturesZ >= 0 && ++nz > lecturesZ)
                regs[5015] |= 0x80;
        });
    }
    QString parametre(const char* cle)
    {
        return s.Params().LitParamChargeur("Deplacement", cle, "?", QString(), false);
    }
    bool homingCommande() const
    {
        for (const QString& c : recues())
            if (c.startsWith(cde("Z@")))
                return true;
        return false;
    }
    bool arretDesAxes() const { return recues().contains(cde("M@*S")); }
};

} // namespace

// ------------------------------------------------------------------ homing command

TEST(HomingXZDemande, CommandsRepliesAndPendingStops)
{
    struct Case {
        const char* axes;
        bool enDeplacement, arret, urgence;
        Reponse reponse;
        QString resultat;
        const char* commande; // nullptr: nothing sent
        bool arretApres;       // the cancel request afterwards
    };
    const Case cases[] = {
        {"x", false, false, false, {}, "Ok", "Z@X", false},
        {"Y", false, false, false, {}, "Ok", "Z@Y", false},
        {"z", false, false, false, {}, "Ok", "Z@Y", false},
        {"XZ", false, false, false, {}, "Ok", "Z@*", false},
        {"*", false, false, false, {"Err2"}, R::D18, "Z@*", false},
        {"*", false, false, false, {"", Reponse::Muette}, R::D10, "Z@*", false},
        {"Q", false, false, false, {}, "", nullptr, false},
        // A cancel left from earlier work does not stop a homing asked outside a move...
        {"X", false, true, false, {}, "Ok", "Z@X", false},
        // ...but inside a move it is the move's, kept for it, and nothing starts.
        {"X", true, true, false, {}, R::D02Annulation, nullptr, true},
        // An emergency request is never cleared, and no axis starts while it is pending.
        {"*", false, false, true, {}, R::D01, nullptr, false},
        {"*", true, true, true, {}, R::D01, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.axes) + (c.enDeplacement ? " in a move" : "") + (c.arret ? " cancel" : "") +
                     (c.urgence ? " emergency" : ""));
        BancXZ b(Genre::Automate);
        b.sim.fixeDefaut(Cde::Homing, c.reponse);
        b.s.Params().ParamXZ.DeplacementEnCours = c.enDeplacement;
        b.s.ArretDemande = c.arret;
        b.s.ArretUrgenceDemande = c.urgence;
        const QString r = b.robot.Homing.DemandeHoming(c.axes);
        if (c.resultat.isEmpty()) {
            EXPECT_TRUE(r.startsWith("Err:D99-")) << r.toStdString();
        } else {
            EXPECT_EQ(r, c.resultat);
        }
        EXPECT_EQ(b.recues().value(0), c.commande ? cde(c.commande) : QString());
        EXPECT_EQ(b.s.ArretDemande, c.arretApres);
        EXPECT_EQ(b.s.ArretUrgenceDemande, c.urgence);
        EXPECT_TRUE(b.zone().contains(" demande de HOMING sur axe: " + QString(c.axes)));
    }
}

// The board homes on command, but has no homing status to clear or follow.
TEST(HomingXZDemande, BoardAndSimulation)
{
    BancXZ carte(Genre::Carte);
    EXPECT_EQ(carte.robot.Homing.SupprimeHoming("*"), "Ok");
    EXPECT_EQ(carte.robot.Homing.ControleHoming("*"), "Ok");
    EXPECT_TRUE(carte.recues().isEmpty());
    EXPECT_EQ(carte.robot.Homing.DemandeHoming("*"), "Ok");
    EXPECT_EQ(carte.recues(), cdes({"Z@*"}));

    BancXZ simul(Genre::Automate);
    simul.s.Options().SetValue("ChkSimulDeplXZ", true);
    EXPECT_EQ(simul.robot.Homing.ControleHoming("*"), "Ok");
    EXPECT_TRUE(simul.s.Params().ParamXZ.HomingXFait && simul.s.Params().ParamXZ.HomingZFait);
    EXPECT_EQ(simul.robot.Homing.SupprimeHoming("x"), "Ok");
    EXPECT_TRUE(simul.recues().isEmpty());
}

TEST(HomingXZSupprime, ClearsTheRequestedAxes)
{
    struct Case {
        const char* axes;
        QStringList commandes;
        bool xFait, zFait;
    };
    const Case cases[] = {
        {"x", cdes({"S@R05100", "S@W051000017"}), false, true},
        {"Z", cdes({"S@R05100", "S@W05100001B"}), true, false},
        {"*", cdes({"S@R05100", "S@W051000017", "S@R05100", "S@W05100001B"}), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.axes);
        BancXZ b(Genre::Automate);
        // Flags 0, 1 and 4 stay as they were.
        b.sim.fixeRegistre(5100, 0x13);
        b.s.Params().ParamXZ.HomingXFait = b.s.Params().ParamXZ.HomingZFait = true;
        EXPECT_EQ(b.robot.Homing.SupprimeHoming(c.axes), "Ok");
        EXPECT_EQ(b.recues(), c.commandes);
        EXPECT_EQ(b.s.Params().ParamXZ.HomingXFait, c.xFait);
        EXPECT_EQ(b.s.Params().ParamXZ.HomingZFait, c.zFait);
    }
    BancXZ b(Genre::Automate);
    b.sim.fixeDefaut(Cde::LectureRegistre, {"NOK"}, 5100);
    EXPECT_EQ(b.robot.Homing.SupprimeHoming("*"), R::D25);
    EXPECT_EQ(b.recues(), cdes({"S@R05100"}));
    EXPECT_TRUE(b.zone().endsWith(" supprime le HOMING de l'automate sur axe: * ..." + R::D25 + "\r\n"));
}

// ------------------------------------------------------------------ supervision

TEST(HomingXZControle, NothingToHome)
{
    struct Case {
        const char* axes;
        quint16 x, z;
    };
    const Case cases[] = {{"*", 0x80, 0x80}, {"x", 0x80, 0}, {"Z", 0, 0x80}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.axes);
        BancHoming b;
        b.sim.fixeRegistre(5014, c.x);
        b.sim.fixeRegistre(5015, c.z);
        EXPECT_EQ(b.robot.Homing.ControleHoming(c.axes), "Ok");
        EXPECT_EQ(b.recues(), cdes({"S@R05014", "S@R05015"}));
        EXPECT_EQ(b.s.Params().ParamXZ.HomingXFait, c.x != 0);
        EXPECT_EQ(b.s.Params().ParamXZ.HomingZFait, c.z != 0);
    }
}

TEST(HomingXZControle, HomesWhatIsMissingAndStoresTheLimits)
{
    struct Case {
        const char* axes;
        quint16 x, z;        // status before
        const char* commande;
    };
    const Case cases[] = {{"*", 0, 0, "Z@*"}, {"*", 0, 0x80, "Z@X"}, {"*", 0x80, 0, "Z@Y"}, {"X", 0, 0, "Z@X"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.axes) + " " + c.commande);
        BancHoming b;
        b.sim.fixeRegistre(5014, c.x);
        b.sim.fixeRegistre(5015, c.z);
        b.homingApres(3, 2);
        // Limits 2 mm away from the stored ones are taken without a question.
        b.limitesMemorisees(962, 2988, 558, 1492);
        EXPECT_EQ(b.robot.Homing.ControleHoming(c.axes), "Ok");
        EXPECT_TRUE(b.recues().contains(cde(c.commande)));
        EXPECT_TRUE(b.t.op.prompts.isEmpty());
        const ParamDeplXZ& p = b.s.Params().ParamXZ;
        EXPECT_EQ(p.XpositionMin, 960);
        EXPECT_EQ(p.XpositionMAX, 2990);
        EXPECT_EQ(b.parametre("XpositionMin"), "960");
        EXPECT_EQ(b.parametre("XpositionMAX"), "2990");
        const bool z = QString(c.axes) == "*";
        EXPECT_EQ(b.parametre("ZpositionMin"), z ? "560" : "0");
        EXPECT_EQ(b.parametre("ZpositionMAX"), z ? "1490" : "0");
        // The progress word is shown when it changes, not at every look.
        EXPECT_EQ(b.zone().count("X0 "), c.x ? 0 : 1);
        EXPECT_EQ(b.zone().contains("POM-X ok "), c.x == 0);
        EXPECT_TRUE(b.zone().contains(" plageBrutX=2050mm TopX=20%"));
        EXPECT_TRUE(b.zone().contains(" HOMING X Ok et mémorisé: Pmin=960mm  Pmax=2990mm  plageUtileX=2030mm"));
        EXPECT_EQ(b.zone().contains(" HOMING Z OK et mémorisé: Pmin=560mm  Pmax=1490mm  plageUtileZ=930mm"), z);
        EXPECT_FALSE(b.arretDesAxes());
    }
}

// The top zero must lie between 20% and 80% of a turn (240 mm) above the minimum found.
TEST(HomingXZControle, EncoderTopZero)
{
    struct Case {
        qint32 xMin;
        QString resultat;
        const char* texte;
    };
    const Case cases[] = {
        {950, "Ok", " TopX=20%"},   // 50 mm, 48 at least
        {960, R::D14, "ERREUR: le codeur X est mal positionné, le top zéro est à 16%, il devrait etre entre 20% et 80%"},
        {800, R::D14, "le top zéro est à 83%"}, // 200 mm, 192 at most
        {1010, R::D14, "le top zéro est à -4%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xMin);
        BancHoming b;
        b.homingApres(1, 1);
        b.trouve('X', c.xMin, 3000);
        b.limitesMemorisees(c.xMin + 10, 2990, 560, 1490);
        EXPECT_EQ(b.robot.Homing.ControleHoming("*"), c.resultat);
        EXPECT_TRUE(b.zone().contains(c.texte));
        const bool refuse = c.resultat == R::D14;
        ASSERT_EQ(b.t.op.prompts.size(), refuse ? 1 : 0);
        if (refuse) {
            EXPECT_EQ(b.t.op.prompts[0].icon, MsgIcon::Critical);
            EXPECT_TRUE(b.t.op.prompts[0].text.startsWith("ERREUR: le codeur X est mal positionné"));
            // Both homings cleared in the PLC, nothing stored.
            EXPECT_EQ(b.recues().mid(b.recues().size() - 4), cdes({"S@R05100", "S@W051000004", "S@R05100",
                                                                     "S@W051000008"}));
            EXPECT_FALSE(b.s.Params().ParamXZ.HomingXFait);
            EXPECT_EQ(b.parametre("XpositionMin"), "0");
        }
    }
}

// Limits that moved by more than 3 mm are taken only with the access code, which comes from
// the settings and is never shown.
TEST(HomingXZControle, MovedLimitsNeedTheAccessCode)
{
    struct Case {
        const char* nom;
        const char* reglage; // the code in the settings, nullptr: none
        const char* reponse;
        bool accepte;
    };
    const Case cases[] = {
        {"default code", nullptr, "pw73q", true},
        {"wrong code", nullptr, "PW73", false},
        {"box cancelled", nullptr, "", false},
        {"code of the installation", "ZX9", "zx9", true},
        {"default no longer valid", "ZX9", "PW73Q", false},
        {"emptied setting", "", "", false},
        {"emptied setting, default code", "", "PW73Q", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nom);
        BancHoming b;
        if (c.reglage) {
            ASSERT_TRUE(platform::SettingsStore::SaveSetting("VBulmix", "HOMING", "CodeAccesLimites", c.reglage));
        }
        b.homingApres(1, 1);
        b.limitesMemorisees(964, 2990, 560, 1490);
        b.t.op.inputAnswers.enqueue(c.reponse);
        EXPECT_EQ(b.robot.Homing.ControleHoming("X"), c.accepte ? "Ok" : R::D15);
        ASSERT_EQ(b.t.op.prompts.size(), 1);
        const QString texte = "ERREUR: la position XMin ou XMax est différente de la position mémorisée. "
                              "Pmin=960mm (memo=964)      Pmax=2990mm (memo=2990)";
        EXPECT_EQ(b.t.op.prompts[0].kind, ScriptedOperator::Prompt::Input);
        EXPECT_EQ(b.t.op.prompts[0].text, texte + "\r\r" + kPrompt);
        EXPECT_TRUE(b.t.op.prompts[0].title.isEmpty() && b.t.op.prompts[0].defaultText.isEmpty());
        EXPECT_TRUE(b.zone().contains(texte));
        for (const QString& code : {QString("PW73Q"), QString("ZX9")})
            EXPECT_FALSE(b.zone().contains(code, Qt::CaseInsensitive) || b.t.op.prompts[0].text.contains(code));
        const ParamDeplXZ& p = b.s.Params().ParamXZ;
        if (c.accepte) {
            EXPECT_TRUE(b.zone().contains(" Nouvelles valeurs de HOMING X acceptees par l'utlisateur: technicien"));
            EXPECT_EQ(p.XpositionMin, 960);
            EXPECT_EQ(b.parametre("XpositionMin"), "960");
            EXPECT_EQ(b.parametre("XpositionMax"), "2990");
        } else {
            EXPECT_EQ(p.XpositionMin, 964);
            EXPECT_EQ(b.parametre("XpositionMin"), "0");
            EXPECT_FALSE(p.HomingXFait);
            EXPECT_EQ(b.sim.registre(5014), 0);
            EXPECT_EQ(b.recues().mid(b.recues().size() - 4), cdes({"S@R05100", "S@W051000004", "S@R05100",
                                                                     "S@W051000008"}));
        }
    }
}

// The maximum found is one 32-bit step count in two words: the low word unsigned, the high
// word carrying the sign.
TEST(HomingXZControle, MaximumFromTwoWords)
{
    struct Case {
        quint16 haut, bas;
        qint32 maxMm; // 0.5 mm per step, rounded
    };
    const Case cases[] = {
        {0x0000, 0x8000, 16384},  // 32768 steps, not -32768
        {0x0001, 0x0000, 32768},  // 65536 steps
        {0x0001, 0xFFFF, 65536},  // 131071 steps
        {0xFFFF, 0xFFF6, -4},     // -10 steps
        {0x8000, 0x0000, -1073741823}, // the lowest count
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxMm);
        BancHoming b;
        b.homingApres(1, 1);
        b.sim.fixeRegistre(5056, c.bas);
        b.sim.fixeRegistre(5057, c.haut);
        b.limitesMemorisees(960, c.maxMm - 10, 560, 1490);
        EXPECT_EQ(b.robot.Homing.ControleHoming("X"), "Ok");
        EXPECT_TRUE(b.zone().contains(QString(" plageBrutX=%1mm").arg(qint64(c.maxMm) - 950)));
        EXPECT_EQ(b.s.Params().ParamXZ.XpositionMAX, c.maxMm - 10);
    }
}

// Once the homing runs, every end but success stops both axes.
TEST(HomingXZControle, EndsOfTheSupervision)
{
    struct Case {
        const char* nom;
        const char* axes;
        std::function<void(BancHoming&)> prepare;
        QString resultat;
        bool arret;
    };
    // Raises a request on the station's thread once the X progress word has been read twice.
    const auto demandeApres = [](BancHoming& b, bool Station::*drapeau) {
        Station* s = &b.s;
        b.sim.fixeAvantLecture([s, drapeau, n = 0](int r, QHash<int, quint16>&) mutable {
            if (r == 5016 && ++n == 2)
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(), [s, drapeau] { s->*drapeau = true; }, Qt::QueuedConnection);
        });
    };
    const Case cases[] = {
        {"cancel", "*", [&](BancHoming& b) { demandeApres(b, &Station::ArretDemande); }, R::D02Annulation, true},
        {"emergency", "*", [&](BancHoming& b) { demandeApres(b, &Station::ArretUrgenceDemande); }, R::D01, true},
        {"time limit", "*",
         [](BancHoming& b) {
             b.homingApres(-1, -1);
             b.s.Params().ParamXZ.TempsMaxRechPOM = 3;
         },
         "Err:D16-Temps de HOMING depasse (>3s)", true},
        {"X detection fault", "*",
         [](BancHoming& b) {
             b.sim.fixeRegistre(5016, 0x8003);
             b.sim.fixeRegistre(5105, 0x12);
         },
         "Err:D19-Homing X detect n° 0012", true},
        {"Z detection fault", "Z",
         [](BancHoming& b) {
             b.sim.fixeRegistre(5017, 0x4000);
             b.sim.fixeRegistre(5106, 0x7);
         },
         "Err:D19-Homing Z detect n° 0007", true},
        {"Z fault while homing X", "X",
         [](BancHoming& b) {
             b.homingApres(2, -1);
             b.sim.fixeRegistre(5017, 0x4000);
         },
         "Ok", false},
        {"progress unreadable", "X",
         [](BancHoming& b) {
             b.sim.fixeDefaut(Cde::LectureRegistre, {"NOK"}, 5016);
             b.sim.fixeRegistre(5105, 0x3);
         },
         "Err:D19-Homing X detect n° 0003", true},
        {"status unreadable", "X",
         [](BancHoming& b) { b.sim.fixeDefaut(Cde::LectureRegistre, {"NOK"}, 5014); }, R::D25, false},
        {"homing refused", "*", [](BancHoming& b) { b.sim.fixeDefaut(Cde::Homing, {"Err2"}); }, R::D18, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nom);
        BancHoming b;
        c.prepare(b);
        EXPECT_EQ(b.robot.Homing.ControleHoming(c.axes), c.resultat);
        EXPECT_EQ(b.arretDesAxes(), c.arret);
        if (c.arret) {
            EXPECT_EQ(b.recues().last(), cde("M@*S")); // nothing after the stop but the result
        }
        EXPECT_TRUE(b.zone().endsWith(c.resultat + "\r\n") || c.resultat == "Ok");
    }
}

// A cancel raised during a move that was answered "POM NOk" survives the move's homing: the
// homing does not start and its result ends the move.
TEST(HomingXZControle, ACancelInsideAMoveStartsNoHoming)
{
    BancHoming b;
    b.s.Params().ParamXZ.DeplacementEnCours = true;
    b.s.ArretDemande = true;
    EXPECT_EQ(b.robot.Homing.ControleHoming("*"), R::D02Annulation);
    EXPECT_FALSE(b.homingCommande());
    EXPECT_TRUE(b.s.ArretDemande);
}

} // namespace homing_xz_test
