/*
 * Checks how the motion layer brings its travel parameters into the XZ controller, against a
 * simulated board and a simulated PLC. Each test builds a fresh bench, fills the local parameters,
 * scripts faults or registers on the simulator, calls the configuration code, then compares the
 * returned text, the validity flag and the exact list of commands received. The board is judged by
 * a mark in a memory cell, the PLC by a checksum over its registers, and a mismatch leads to a
 * full transfer. The expected transfers come from the helpers below, so a change to their order or
 * values reaches several tests.
 */
#include "tests/station/motion/BancXZ.h"

#include <functional>

namespace configuration_xz_test {

using peers::Reponse;
using peers::XzControllerSimulator;
using Genre = XzControllerSimulator::Genre;
using Cde = XzControllerSimulator::Commande;
namespace R = ResultatsXZ;

namespace {

// Parameters that fit every field of the board's commands (coefficients of the bench: X 0.5,
// Z 0.25 mm per step).
void parametresCarte(ParamDeplXZ& p)
{
    p.XdistanceArret = 50;
    p.ZdistanceArret = 40;
    p.XvitesseMin_frw = 10;
    p.XvitesseMAX = 800;
    p.ZvitesseMin_frw = 12;
    p.ZvitesseMAX = 600;
    p.XanticipationArret_frw = 5;
    p.ZanticipationArret_frw = 6;
    // Offsets and travel limits are held in mm but sent in steps, so they are divided by the
    // coefficients: the X offset 100 / 0.5 and the Z offset 50 / 0.25 both become 00200 in the
    // expected commands.
    p.XoffsetZero = 100;
    p.ZoffsetZero = 50;
    p.XpositionMin = 10;
    p.XpositionMAX = 2000;
    p.ZpositionMin = 5;
    p.ZpositionMAX = 1000;
    p.XpasCodeur = 480;
    p.ZpasCodeur = 960;
    // The learning and scan speeds appear in no transfer command; only the speed profiles use
    // them.
    p.XvitesseApprenti = 100;
    p.ZvitesseApprenti = 80;
    p.XvitesseScanEtg = 150;
}

// The complete board transfer for parametresCarte, in sending order. On the wire the Z axis is
// called Y, and numbers are zero-padded to fixed widths: XV holds minimum then maximum speed on
// three digits each (010, 800), XB the two limits in steps on five digits each (10 / 0.5 = 00020,
// 2000 / 0.5 = 04000). The last command writes 66 into cell 1, the mark that the validity test
// reads first, so a transfer cut short never sends it.
const QStringList& transfertCarte()
{
    static const QStringList c = cdes({"R@XP050", "R@YP040", "R@XV010800", "R@YV012600", "R@XT005", "R@YT006",
                                       "R@XO00200", "R@YO00200", "R@XB0002004000", "R@YB0002004000", "R@XC00480",
                                       "R@YC00960", "S@W001066"});
    return c;
}

// PLC parameters: register, field of ParamDeplXZ and value, in the order of the transfer. One
// value is negative: the PLC holds its 16-bit word, and the checksum is taken on that word.
struct ParamAutomate {
    int registre;
    // A pointer to member lets one table serve both to fill the local parameters and to work out
    // the words expected in the registers.
    qint32 ParamDeplXZ::*champ;
    qint32 valeur;
};
// The order matters: the tests cut the expected writes by position, for instance register 5039 is
// sixth, so a refusal there must leave exactly six writes.
const ParamAutomate kAutomate[] = {
    {5034, &ParamDeplXZ::XvitesseMAX, 8000},          {5046, &ParamDeplXZ::XvitesseMin_frw, 100},
    {5047, &ParamDeplXZ::XvitesseMin_rev, 110},       {5040, &ParamDeplXZ::XvitessePOM, 500},
    {5037, &ParamDeplXZ::XdistanceArret, 5000},       {5039, &ParamDeplXZ::XtolerancePosition, 4},
    {5042, &ParamDeplXZ::XoffsetZero, 1000},          {5035, &ParamDeplXZ::XanticipationArret_frw, 30},
    {5036, &ParamDeplXZ::XanticipationArret_rev, -5}, {5062, &ParamDeplXZ::ZvitesseMAX, 5000},
    {5074, &ParamDeplXZ::ZvitesseMin_frw, 120},       {5075, &ParamDeplXZ::ZvitesseMin_rev, 130},
    {5068, &ParamDeplXZ::ZvitessePOM, 400},           {5065, &ParamDeplXZ::ZdistanceArret, 3000},
    {5067, &ParamDeplXZ::ZtolerancePosition, 3},      {5070, &ParamDeplXZ::ZoffsetZero, 600},
    {5063, &ParamDeplXZ::ZanticipationArret_frw, 20}, {5064, &ParamDeplXZ::ZanticipationArret_rev, 25},
};

// Offsets go to the PLC in steps (bench coefficients X 0.5, Z 0.25).
quint16 motAutomate(const ParamAutomate& a)
{
    qint32 v = a.valeur;
    if (a.registre == 5042)
        v *= 2;
    else if (a.registre == 5070)
        v *= 4;
    // The cast keeps the low 16 bits, so -5 becomes FFFB (65531), while the X offset 1000 has
    // already become 2000 and the Z offset 600 has become 2400.
    return static_cast<quint16>(v);
}

void parametresAutomate(BancXZ& b)
{
    for (const ParamAutomate& a : kAutomate)
        b.s.Params().ParamXZ.*(a.champ) = a.valeur;
    // These values have no row in kAutomate, so they take no part in the transfer; the learning
    // and scan speeds show up only in the speed profiles.
    b.s.Params().ParamXZ.XvitesseApprenti = 1000;
    b.s.Params().ParamXZ.ZvitesseApprenti = 800;
    b.s.Params().ParamXZ.XvitesseScanEtg = 1500;
    b.s.Params().ParamXZ.TempsMaxRechPOM = 300;
}

// The PLC holding the station's parameters already.
void automateAJour(BancXZ& b)
{
    // Registers are set directly in the simulator, without any command, so the list of received
    // commands stays empty and the checksum agrees with the local parameters.
    for (const ParamAutomate& a : kAutomate)
        b.sim.fixeRegistre(a.registre, motAutomate(a));
}

QStringList ecrituresTransfert()
{
    QStringList l;
    // Each write is the register on five decimal digits followed by the word on four upper-case
    // hexadecimal digits: 8000 for register 5034 gives S@W050341F40.
    for (const ParamAutomate& a : kAutomate)
        l << cde("S@W") + QString::number(a.registre).rightJustified(5, '0') +
                 QStringLiteral("%1").arg(motAutomate(a), 4, 16, QLatin1Char('0')).toUpper();
    return l;
}

// Register 5100 is read before each of its two writes. The value 0004 goes with the homing word
// 5014 and 0008 with 5015, which is how the validity test below tells which one must be cleared.
const QStringList& effacementHomings()
{
    static const QStringList c = cdes({"S@R05100", "S@W051000004", "S@R05100", "S@W051000008"});
    return c;
}

} // namespace

// ------------------------------------------------------------------ board

TEST(ConfigurationXZCarte, ValidityAndTransfer)
{
    struct Case {
        const char* nom;
        std::function<void(XzControllerSimulator&)> prepare;
        QString resultat;
        bool valide;
        QStringList commandes; // after the cell read
    };
    const QStringList statut = cdes({"C@"});
    // A cell holding 66 ends the test at once; otherwise the status decides between a transfer and
    // a refusal. A silent command is sent twice before it counts as lost, which is why the last
    // command appears doubled in the cases without a reply, whereas a NOK is not repeated.
    const Case cases[] = {
        {"user parameters stored", [](auto& sim) { sim.fixeCelluleE2prom(1, 66); }, "Ok", true, {}},
        {"no mechanical zero", [](auto&) {}, "Ok", true, statut + transfertCarte()},
        {"mechanical zero made", [](auto& sim) { sim.fixeStatut(4); }, R::D99Validite, false, statut},
        {"cell read unanswered", [](auto& sim) { sim.fixeDefaut(Cde::LectureE2prom, {"", Reponse::Muette}); },
         R::D12, false, cdes({"S@R001"})},
        {"board absent", [](auto& sim) { sim.fixeDefaut(Cde::Parametre, {"", Reponse::Muette}); }, R::D13, false,
         statut + cdes({"R@XP050", "R@XP050"})},
        // In the middle of a transfer only a lost reply counts; the mark at its end is judged.
        {"a parameter lost", [](auto& sim) { sim.device().regle(cde("R@XV010800"), {"", Reponse::Muette}); },
         R::D13, false, statut + cdes({"R@XP050", "R@YP040", "R@XV010800", "R@XV010800"})},
        {"mark refused", [](auto& sim) { sim.fixeDefaut(Cde::EcritureE2prom, {"NOK"}); }, R::D13, false,
         statut + transfertCarte()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nom);
        BancXZ b(Genre::Carte);
        parametresCarte(b.s.Params().ParamXZ);
        c.prepare(b.sim);
        // The flag starts at the opposite of the expected value, so a call that leaves it
        // untouched fails the check.
        b.s.Params().ParamXZ.ConfigXZValidee = !c.valide;
        EXPECT_EQ(b.robot.Config.TestValiditeParamDepl(), c.resultat);
        EXPECT_EQ(b.s.Params().ParamXZ.ConfigXZValidee, c.valide);
        const QStringList recues = b.recues();
        // With an answered cell read, the first command is dropped and the rest compared. For D12
        // the read itself is the silent command, so the whole list must be that read sent twice.
        if (c.resultat != R::D12) {
            EXPECT_EQ(recues.mid(1), c.commandes);
        } else {
            EXPECT_EQ(recues, c.commandes + c.commandes);
        }
    }
}

TEST(ConfigurationXZCarte, MessagesOfATransfer)
{
    BancXZ b(Genre::Carte);
    parametresCarte(b.s.Params().ParamXZ);
    EXPECT_EQ(b.robot.Config.EnvoiConfigCarteDeplacements(false), "Ok");
    EXPECT_EQ(b.sim.celluleE2prom(1), 66);
    // The twelve dots match the twelve R@ commands of the transfer; the final mark adds none.
    EXPECT_TRUE(b.zone().contains(" Transmet au chargeur les paramètres de déplacement ..." + QString(12, '.') +
                                  "-transmission terminés\r\n"));
    b.sim.fixeDefaut(Cde::Parametre, {"", Reponse::Muette});
    EXPECT_EQ(b.robot.Config.EnvoiConfigCarteDeplacements(false), R::D13);
    EXPECT_TRUE(b.zone().endsWith("------> CHARGEUR NON DISPONIBLE <------ \r\n"));
}

// A number too long for its field is never cut (8000 would go as 000, a speed of nothing):
// the transfer and the profile are refused before anything is sent.
TEST(ConfigurationXZCarte, ANumberTooLongRefusesEverything)
{
    struct Case {
        const char* nom;
        qint32 ParamDeplXZ::*champ;
        qint32 valeur;
        const char* profil; // a profile that uses the value too, or nullptr
    };
    // Speeds have three digits and step values five. The limit 50000 fits as a number of mm, but
    // 50000 / 0.5 = 100000 steps needs six digits, so the width must be checked after the
    // conversion.
    const Case cases[] = {
        {"maximum speed", &ParamDeplXZ::XvitesseMAX, 8000, "NORMALE"},
        {"learning speed", &ParamDeplXZ::XvitesseApprenti, 1000, "APPRENTI"},
        {"encoder steps", &ParamDeplXZ::ZpasCodeur, 100000, nullptr},
        {"limit in steps", &ParamDeplXZ::XpositionMAX, 50000, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nom);
        BancXZ b(Genre::Carte);
        parametresCarte(b.s.Params().ParamXZ);
        b.s.Params().ParamXZ.*(c.champ) = c.valeur;
        // The learning speed is not part of the transfer, so only its profile can refuse it.
        if (c.champ != &ParamDeplXZ::XvitesseApprenti) {
            b.s.Params().ParamXZ.ConfigXZValidee = true;
            EXPECT_TRUE(b.robot.Config.EnvoiConfigCarteDeplacements(true).startsWith("Err:D27-"));
            EXPECT_FALSE(b.s.Params().ParamXZ.ConfigXZValidee);
            // The validity test that finds no mechanical zero refuses the same way.
            EXPECT_TRUE(b.robot.Config.TestValiditeParamDepl().startsWith("Err:D27-"));
            EXPECT_FALSE(b.s.Params().ParamXZ.ConfigXZValidee);
            // Both commands come from the validity test, which reads the cell and the status
            // before it tries to transfer. The direct transfer before it sent nothing, and neither
            // attempt let an R@ command through.
            EXPECT_EQ(b.recues(), cdes({"S@R001", "C@"}));
        }
        if (c.profil) {
            EXPECT_TRUE(b.robot.Config.RegleVitesseDeplacement(c.profil).startsWith("Err:D27-"));
            EXPECT_FALSE(b.recues().join("").contains(cde("R@XV")));
        }
    }
}

TEST(ConfigurationXZCarte, SpeedProfiles)
{
    struct Case {
        const char* profil;
        QStringList commandes;
    };
    // Each command carries the unchanged minimum speed, then the profile's speed: REDUITE takes
    // 0.6 of the maximum (800 gives 480, 600 gives 360), and ScanEtg changes X only, Z keeping the
    // learning speed 80. Letter case does not matter, and an unknown name such as LENTE returns Ok
    // without sending anything.
    const Case cases[] = {
        {"APPRENTI", cdes({"R@XV010100T", "R@YV012080T"})},
        {"ScanEtg", cdes({"R@XV010150T", "R@YV012080T"})},
        {"REDUITE", cdes({"R@XV010480T", "R@YV012360T"})},
        {"normale", cdes({"R@XV010800T", "R@YV012600T"})},
        {"LENTE", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profil);
        BancXZ b(Genre::Carte);
        parametresCarte(b.s.Params().ParamXZ);
        EXPECT_EQ(b.robot.Config.RegleVitesseDeplacement(c.profil), "Ok");
        EXPECT_EQ(b.recues(), c.commandes);
    }
    // Either speed lost leaves the axes at different profiles: D06.
    for (const char* perdue : {"R@XV", "R@YV"}) {
        SCOPED_TRACE(perdue);
        BancXZ b(Genre::Carte);
        parametresCarte(b.s.Params().ParamXZ);
        // The rule must match the full command text, so the third character of the prefix selects
        // the REDUITE speeds of that axis.
        b.sim.device().regle(cde(perdue) + (perdue[2] == 'X' ? "010480T" : "012360T"), {"", Reponse::Muette});
        EXPECT_EQ(b.robot.Config.RegleVitesseDeplacement("REDUITE"), R::D06);
    }
    BancXZ simul(Genre::Carte);
    simul.s.Options().SetValue("ChkSimulDeplXZ", true);
    EXPECT_EQ(simul.robot.Config.RegleVitesseDeplacement("apprenti"), "Ok");
    EXPECT_TRUE(simul.zone().contains("Simul: règle vitesse déplacement = apprenti"));
    EXPECT_TRUE(simul.recues().isEmpty());
}

// ------------------------------------------------------------------ PLC

TEST(ConfigurationXZAutomate, ValidityByChecksum)
{
    struct Case {
        const char* nom;
        std::function<void(BancXZ&)> prepare;
        QString resultat;
        bool valide;
        QStringList commandes; // after the checksum read
    };
    const QStringList transfert = ecrituresTransfert();
    // The checksum is read before anything else, and a value above 65535 is refused before the
    // first write. A refusal of the first write returns D26 with the PLC's answer, a later one
    // D13. In the homing case the transfer itself has gone through, yet the result is still an
    // error and the flag false.
    const Case cases[] = {
        {"same checksum", automateAJour, "Ok", true, {}},
        {"other checksum", [](BancXZ&) {}, "Ok", true, transfert + effacementHomings()},
        {"first write refused",
         [](BancXZ& b) { b.sim.fixeDefaut(Cde::EcritureRegistre, {"NOK"}, 5034); },
         R::PrefixeD26 + "NOK)", false, transfert.mid(0, 1)},
        {"later write refused",
         [](BancXZ& b) { b.sim.fixeDefaut(Cde::EcritureRegistre, {"NOK"}, 5039); },
         R::D13, false, transfert.mid(0, 6)},
        {"homing clearing fails",
         [](BancXZ& b) { b.sim.fixeDefaut(Cde::EcritureRegistre, {"NOK"}, 5100); },
         R::PrefixeD26 + "NOK)", false, transfert + effacementHomings().mid(0, 2)},
        {"value too big", [](BancXZ& b) { b.s.Params().ParamXZ.XvitessePOM = 70000; }, "", false, {}},
        {"checksum unreadable",
         [](BancXZ& b) { b.sim.fixeDefaut(Cde::LectureRegistre, {"NOK"}, 5099); }, R::D25, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nom);
        BancXZ b(Genre::Automate);
        parametresAutomate(b);
        // Both homing words start non-zero, so the checks at the end can tell a clearing from
        // words that were never set.
        b.sim.fixeRegistre(5014, 0x80);
        b.sim.fixeRegistre(5015, 0x80);
        c.prepare(b);
        b.s.Params().ParamXZ.ConfigXZValidee = !c.valide;
        const QString r = b.robot.Config.TestValiditeParamDepl();
        if (c.resultat.isEmpty()) {
            EXPECT_TRUE(r.startsWith("Err:D27-")) << r.toStdString();
        } else {
            EXPECT_EQ(r, c.resultat);
        }
        EXPECT_EQ(b.s.Params().ParamXZ.ConfigXZValidee, c.valide);
        EXPECT_EQ(b.recues(), cdes({"S@R05099"}) + c.commandes);
        // A transfer made clears both homings in the PLC, so the next move homes again.
        EXPECT_EQ(b.sim.registre(5014), c.commandes.contains(cde("S@W051000004")) ? 0 : 0x80);
        EXPECT_EQ(b.sim.registre(5015), c.commandes.contains(cde("S@W051000008")) ? 0 : 0x80);
    }
}

TEST(ConfigurationXZAutomate, MessagesOfTheTest)
{
    BancXZ b(Genre::Automate);
    parametresAutomate(b);
    automateAJour(b);
    EXPECT_EQ(b.robot.Config.TestValiditeParamDepl(), "Ok");
    EXPECT_TRUE(b.zone().contains(" Test config armoire OMRON...   checksum correct"));
    // The checksum combines the words by exclusive or, so zeroing the register that held 8000
    // changes it by exactly 8000. The local value in the message is therefore the PLC's value ^
    // 8000, and the transfer that follows brings the PLC back to it.
    b.sim.fixeRegistre(5034, 0);
    const quint16 automate = b.sim.registre(5099);
    EXPECT_EQ(b.robot.Config.TestValiditeParamDepl(), "Ok");
    EXPECT_TRUE(b.zone().contains(QString("checksum incorrect  OMRON=%1 param local=%2")
                                      .arg(automate)
                                      .arg(automate ^ 8000)));
    EXPECT_EQ(b.sim.registre(5099), automate ^ 8000);
    // A transfer asked without the clearing leaves the homings.
    b.sim.fixeRegistre(5014, 0x80);
    EXPECT_EQ(b.robot.Config.EnvoiConfigCarteDeplacements(false), "Ok");
    EXPECT_EQ(b.sim.registre(5014), 0x80);
}

TEST(ConfigurationXZAutomate, SpeedProfiles)
{
    struct Case {
        const char* profil;
        QStringList ecritures;
    };
    // X speed 5034, Z speed 5062, X stop distance 5037, Z stop distance 5065.
    const Case cases[] = {
        // 8000 x 0.6 (single precision) is 4800.0002: 4800, 12C0; 5000 x 0.6 gives 3000.
        {"REDUITE", cdes({"S@W0503412C0", "S@W050620BB8", "S@W050370BB8", "S@W050650708"})},
        // 5000 x 0.1 is 500, 3000 x 0.1 is 300.
        {"APPRENTI", cdes({"S@W0503403E8", "S@W050620320", "S@W0503701F4", "S@W05065012C"})},
        {"SCANETG", cdes({"S@W0503405DC", "S@W050620320", "S@W0503701F4", "S@W05065012C"})},
        {"normale", cdes({"S@W050341F40", "S@W050621388", "S@W050371388", "S@W050650BB8"})},
        {"LENTE", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profil);
        BancXZ b(Genre::Automate);
        parametresAutomate(b);
        EXPECT_EQ(b.robot.Config.RegleVitesseDeplacement(c.profil), "Ok");
        EXPECT_EQ(b.recues(), c.ecritures);
    }
    BancXZ b(Genre::Automate);
    parametresAutomate(b);
    b.sim.fixeDefaut(Cde::EcritureRegistre, {"", Reponse::Muette}, 5062);
    EXPECT_EQ(b.robot.Config.RegleVitesseDeplacement("REDUITE"), R::D22);
    // The silent Z speed write is sent twice, then the profile stops: the X speed has already been
    // written and neither stop distance is sent.
    EXPECT_EQ(b.recues(), cdes({"S@W0503412C0", "S@W050620BB8", "S@W050620BB8"}));
}

} // namespace configuration_xz_test
