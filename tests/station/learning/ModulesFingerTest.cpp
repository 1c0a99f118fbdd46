#include "station/learning/ModulesFinger.h"
#include "station/learning/ReglageFinger.h"

#include "tests/station/learning/BancLasers.h"

namespace modules_finger_test {

using peers::LaserBoardSimulator;
using peers::Reponse;
using C = LaserBoardSimulator::Commande;

namespace {

struct BancFingers : BancLasers {
    ModulesFinger m{s};
    QStringList journal() const { return sansHorodatage(m.Journal); }
};

} // namespace

TEST(ModulesFinger, SetpointsAreReadAsDecimalFieldsAndAShortReplyLeavesTheMissingOnes0)
{
    BancFingers b;
    b.carte.device().regle(QStringLiteral("L%1C02"), {QStringLiteral("0040000201000010")});
    b.m.ConsigneCImax[2][1] = 77;
    ASSERT_TRUE(b.m.LitConsignesBarrieres(1));
    EXPECT_EQ(b.commandes().mid(0, 2), (QStringList{"L%1C01", "L%1C02"}));
    EXPECT_EQ(b.m.ConsigneCourantIR[2][1], 40);
    EXPECT_EQ(b.m.ConsigneRecepMin[2][1], 2);
    EXPECT_EQ(b.m.ConsigneRecepMax[2][1], 100);
    EXPECT_EQ(b.m.ConsigneCImin[2][1], 10);
    EXPECT_EQ(b.m.ConsigneCImax[2][1], 0);
    // The simulated module's own setpoints for the others.
    EXPECT_EQ(b.m.ConsigneRecepMax[6][1], 900);
    EXPECT_TRUE(b.journal().contains(QStringLiteral("consignes B2  finger1  0040000201000010")));
}

TEST(ModulesFinger, WriteFramesCarryTheSideTheEepromFlagAndFourHexDigits)
{
    EXPECT_EQ(ModulesFinger::TrameEcritureEmetteur(2, true, 3, 40, 10, 60), QStringLiteral("H%2E1030028000A003C"));
    EXPECT_EQ(ModulesFinger::TrameEcritureRecepteur(1, false, 4, 200, 1023), QStringLiteral("H%1R00400C803FF"));
    EXPECT_EQ(ModulesFinger::TrameEcritureEmetteur(1, false, 6, 0x12345, -1, 0), QStringLiteral("H%1E0062345FFFF0000"));

    // The module takes them; only with the EEPROM flag do they outlive its restart.
    BancFingers b;
    EXPECT_EQ(b.m.Envoie(ModulesFinger::TrameEcritureEmetteur(2, true, 3, 40, 10, 60)), QStringLiteral("OK"));
    EXPECT_EQ(b.m.Envoie(ModulesFinger::TrameEcritureRecepteur(2, false, 3, 250, 800)), QStringLiteral("OK"));
    b.carte.redemarreFinger(2);
    const LaserBoardSimulator::Consignes c = b.carte.fingerConsignes(2, 3);
    EXPECT_EQ(c.courant, 40);
    EXPECT_EQ(c.controleMin, 10);
    EXPECT_EQ(c.controleMax, 60);
    EXPECT_EQ(c.recepMin, 200); // back to the EEPROM's
    EXPECT_EQ(c.recepMax, 900);
}

TEST(ModulesFinger, FlagAndStateRepliesStoreTenPositionsAndLogEveryCharacter)
{
    BancFingers b;
    b.m.FlagErreur[8][1] = 5;
    b.carte.fixeFingerDrapeaux(1, QStringLiteral("0000001"));
    ASSERT_TRUE(b.m.LitFlagsErreurs(1));
    EXPECT_EQ(b.journal().value(0),
              QStringLiteral("flags erreurs finger1  RS1=0 RS2=0 LSI=0 LSO=0 FS1virtuel=0 FS2virtuel=0 SYNC=1 "));
    for (int p = 1; p <= 6; ++p)
        EXPECT_EQ(b.m.FlagErreur[static_cast<std::size_t>(p)][1], 0) << p;
    EXPECT_EQ(b.m.FlagErreur[7][1], 1);
    EXPECT_EQ(b.m.FlagErreur[8][1], 5); // not reported: kept

    // Twelve characters: ten stored, all logged; an empty payload stores nothing.
    b.m.EffaceJournal();
    b.carte.fixeFingerEtats(2, QStringLiteral("010011001123"));
    ASSERT_TRUE(b.m.LitEtatLogique(2));
    EXPECT_EQ(b.journal().value(0), QStringLiteral("etat logique  finger2  RS1=0 RS2=1 LSI=0 LSO=0 FS1virtuel=1 "
                                                   "FS2virtuel=1 ErrFinger=0 FS=0 OK=1 =1 =2 =3 "));
    EXPECT_EQ(b.m.EtatLogique[10][2], 1);
    b.carte.fixeFingerEtats(2, QString());
    ASSERT_TRUE(b.m.LitEtatLogique(2));
    EXPECT_EQ(b.m.EtatLogique[2][2], 1);
}

// One digit per position, or the read fails: a reply of other characters sets no flag and
// no state, and stops the finger like a reply the port reported as failed.
TEST(ModulesFinger, AFlagOrStateReplyOfNonDigitsIsThatReadsError)
{
    BancFingers b;
    b.m.EffaceTablesFinger();
    b.m.EtatLogique[3][2] = 1;
    b.carte.fixeFingerDrapeaux(1, QStringLiteral("??X?!#&"));
    b.carte.fixeFingerEtats(2, QStringLiteral("01A"));
    EXPECT_FALSE(b.m.LitFlagsErreurs(1));
    EXPECT_FALSE(b.m.LitEtatLogique(2));
    for (std::size_t p = 1; p <= 10; ++p)
        EXPECT_EQ(b.m.FlagErreur[p][1], 1) << p;
    EXPECT_EQ(b.m.EtatLogique[1][2], 0);
    EXPECT_EQ(b.m.EtatLogique[3][2], 1);
    EXPECT_EQ(b.journal().mid(0, 2), (QStringList{"flags erreurs finger1  Err: réponse non numérique (??X?!#&)",
                                        "etat logique  finger2  Err: réponse non numérique (01A)"}));
}

TEST(ModulesFinger, AFailedReadStopsThatFingerAndTheFullReadGoesOnAsTheModulesAllow)
{
    BancFingers b;
    // Finger 1's flags fail twice (the port's retry): the finger is skipped after one line.
    b.carte.fixeDefautFinger(1, C::FingerDrapeaux, {QString(), Reponse::Muette});
    // Finger 2's barrier 3 fails: 3 to 6 keep their values, the read goes on with B and I.
    b.carte.fixeDefautFinger(2, C::FingerConsignes, {QString(), Reponse::CheckSumFaux}, -1, 2);
    b.m.EffaceTablesFinger();
    b.m.ConsigneCourantIR[4][2] = 11;
    b.m.LectureComplete(1);
    b.m.LectureComplete(2);
    const QStringList j = b.journal();
    EXPECT_EQ(j.value(0), QStringLiteral("flags erreurs finger1  Err: Time Out"));
    EXPECT_EQ(b.m.VersionFinger[1], QStringLiteral("ABSENT"));
    EXPECT_EQ(b.m.FlagErreur[1][1], 1);
    EXPECT_EQ(b.m.VersionFinger[2], QStringLiteral("FINGER2 V1.4"));
    EXPECT_TRUE(j.contains(QStringLiteral("consignes B3  finger2  Err: check sum incorrecte"))) << j.join('\n').toStdString();
    EXPECT_EQ(b.m.ConsigneCourantIR[2][2], 40);
    EXPECT_EQ(b.m.ConsigneCourantIR[3][2], 0);
    EXPECT_EQ(b.m.ConsigneCourantIR[4][2], 11);
    EXPECT_EQ(b.m.ValeurRecep[1][2], 650);
    EXPECT_EQ(b.m.ValeurCourantIR[6][2], 300);
    const QStringList cmds = b.commandes();
    EXPECT_FALSE(cmds.contains(QStringLiteral("L%1B")));
    EXPECT_FALSE(cmds.contains(QStringLiteral("L%2C04")));
    EXPECT_TRUE(cmds.contains(QStringLiteral("L%2E")));
}

TEST(ModulesFinger, NoCurrentIsAskedAfterAFailedReceiverReadAndHexFieldsAreShownAndStored)
{
    BancFingers b;
    b.carte.fixeDefautFinger(1, C::FingerRecepteurs, {QStringLiteral("Err: module")});
    b.m.ValeurCourantIR[1][1] = 9;
    EXPECT_FALSE(b.m.LitValeursRecepCourant(1));
    EXPECT_FALSE(b.commandes().contains(QStringLiteral("L%1I")));
    EXPECT_EQ(b.m.ValeurCourantIR[1][1], 9);
    EXPECT_EQ(b.journal().value(0), QStringLiteral("valeurs Recep finger1  Err: module"));

    // Seven calibration fields: six stored, seven logged.
    b.m.EffaceJournal();
    b.carte.device().regle(QStringLiteral("L%23"), {QStringLiteral("0032003300340035003600370038")});
    ASSERT_TRUE(b.m.LitValeurCalibrate(2));
    EXPECT_EQ(b.m.ValeurCalibrate[1][2], 50);
    EXPECT_EQ(b.m.ValeurCalibrate[6][2], 55);
    EXPECT_EQ(b.journal().value(0), QStringLiteral("T Vcalibrate  finger2     50    51    52    53    54    55    56 "));

    // Readings above the converter's range are stored as read; a box lowers the crossing ones.
    b.carte.fixeFingerLectures(1, 3, 1500, 300, 50);
    b.carte.effaceDefauts();
    b.carte.fixeBoiteEntreDoigts(true);
    ASSERT_TRUE(b.m.LitValeursRecepCourant(1));
    EXPECT_EQ(b.m.ValeurRecep[1][1], 650);
    EXPECT_EQ(b.m.ValeurRecep[3][1], 1500 / 8);
}

namespace {

struct BancReglage : BancLasers {
    ReglageFinger r{s};
    int affichages = 0;
    BancReglage()
    {
        r.AfficheBarrieres = [this] { ++affichages; };
    }
    int nbCommandes(const QString& debut) const
    {
        int n = 0;
        for (const QString& c : commandes())
            n += c.startsWith(debut) ? 1 : 0;
        return n;
    }
};

} // namespace

TEST(ReglageFinger, PositionTextsFollowTheTickedModules)
{
    BancReglage b;
    b.r.Chargement();
    EXPECT_TRUE(b.r.TimerActif());
    EXPECT_TRUE(b.r.MajAuto);
    EXPECT_TRUE(b.r.Modules.Journal.endsWith(QStringLiteral("aff infos\r\n")));
    // The full read asks no calibration value; the refresh does.
    EXPECT_EQ(b.r.AfficheInfoBarriere(4), QStringLiteral("E=40-10/60 (300=33mA)\rR=200/900 (650-0=650)"));
    b.r.Timer1_Timer();
    // The simulated modules' setpoints 40, 10/60 and 200/900, readings 300 and 650, calibration 50.
    EXPECT_EQ(b.r.AfficheInfoBarriere(4), QStringLiteral("E=40-10/60 (300=33mA)\rR=200/900 (650-50=600)"));
    b.r.Finger2 = false;
    EXPECT_EQ(b.r.AfficheInfoBarriere(4), QStringLiteral("E=40-10/60 (300=33mA)\r"));
    EXPECT_EQ(b.r.AfficheInfoBarriere(5), QStringLiteral("R=200/900 (650-50=600)"));
    EXPECT_EQ(ReglageFinger::Milliamperes(1023), 114);
}

TEST(ReglageFinger, ButtonColoursFollowTheEmitterModulesFlagsThenStates)
{
    BancReglage b;
    ModulesFinger& m = b.r.Modules;
    for (int p = 1; p <= 10; ++p)
        for (int f = 1; f <= 2; ++f)
            m.FlagErreur[static_cast<std::size_t>(p)][static_cast<std::size_t>(f)] = 0;
    struct Cas {
        int position;
        std::size_t indice, finger;
        bool drapeau; // FlagErreur, else EtatLogique
        qint32 valeur;
        quint32 couleur;
    };
    const Cas cas[] = {
        {0, 1, 1, false, 0, 0x00FF00},  {0, 1, 1, false, 1, 0xFFFF00}, // RS1: green at 0
        {8, 5, 1, false, 1, 0x00FF00},  {8, 5, 1, false, 0, 0xFFFF00}, // FS1: green at 1
        {6, 4, 2, true, 1, 0xFF0000},   // LSO - takes finger 2's flag of barrier 4
        {6, 7, 2, true, 1, 0xFF00FF},   // SYNC before everything
        {7, 4, 1, false, 0, 0x00FF00},  // LSO + is finger 1's
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.position);
        (c.drapeau ? m.FlagErreur : m.EtatLogique)[c.indice][c.finger] = c.valeur;
        EXPECT_EQ(b.r.CouleurBoutonBarriere(c.position), c.couleur);
    }
}

TEST(ReglageFinger, EditingAPositionTakesEachSideFromItsModuleAndWritesOnlyTheSidesItHas)
{
    BancReglage b;
    b.carte.fixeFingerConsignes(2, 4, {21, 110, 910, 11, 61});
    b.carte.fixeFingerConsignes(1, 4, {22, 120, 920, 12, 62});
    b.carte.fixeFingerLectures(1, 4, 1500, 301, 50); // a reading above the bar's range
    b.r.Chargement();
    b.r.Bt_Barr_Click(6); // "LSO -": emitter finger 2, receiver finger 1, barrier 4
    EXPECT_FALSE(b.r.MajAuto);
    const ReglageFinger::Edition& c = b.r.Cadre;
    EXPECT_TRUE(c.visible);
    EXPECT_EQ(c.nom, QStringLiteral("LSO -"));
    EXPECT_EQ(c.courant, 21);
    EXPECT_EQ(c.controleMin, 11);
    EXPECT_EQ(c.controleMax, 61);
    EXPECT_EQ(c.recepMin, 120);
    EXPECT_EQ(c.recepMax, 920);
    EXPECT_EQ(c.barreRecep, 1023);

    // Sliders kept uncrossed: 700 over 650 raises the maximum.
    b.r.Cadre.controleMin = 700;
    b.r.Cadre.controleMax = 650;
    b.r.Slider_CImin_Click();
    EXPECT_EQ(b.r.Cadre.controleMax, 700);
    b.r.Cadre.recepMax = 100;
    b.r.Slider_Recep_Max_Click();
    EXPECT_EQ(b.r.Cadre.recepMin, 100);

    // EEPROM off: both frames carry "0"; then the full read and the refresh back on.
    b.r.MemoE2P = false;
    b.r.Bt_enregistreModifConsigne_Click();
    EXPECT_TRUE(b.commandes().contains(QStringLiteral("H%2E004001502BC02BC")));
    EXPECT_TRUE(b.commandes().contains(QStringLiteral("H%1R00400640064")));
    EXPECT_FALSE(b.r.Cadre.visible);
    EXPECT_TRUE(b.r.MajAuto);
    EXPECT_EQ(b.r.Modules.ConsigneCImax[4][2], 700);

    // A side whose setpoint is 0 is hidden and not written.
    b.carte.fixeFingerConsignes(1, 3, {0, 200, 900, 10, 60});
    b.r.Bt_lect_Complet_Click();
    b.r.Bt_Barr_Click(4); // "LSI -": emitter finger 1 (current 0), receiver finger 2
    EXPECT_FALSE(b.r.Cadre.emetteurVisible);
    EXPECT_TRUE(b.r.Cadre.recepteurVisible);
    const int ecritures = b.nbCommandes(QStringLiteral("H%"));
    b.r.Bt_enregistreModifConsigne_Click();
    EXPECT_EQ(b.nbCommandes(QStringLiteral("H%")), ecritures + 1);
    EXPECT_TRUE(b.commandes().contains(QStringLiteral("H%2R00300C80384")));
}

TEST(ReglageFinger, AnAbsentModuleShowsMagentaZerosAndAbsent)
{
    BancReglage b;
    b.carte.fixeFingerPresent(1, false);
    b.r.Chargement();
    EXPECT_EQ(b.r.Modules.VersionFinger[1], QStringLiteral("ABSENT"));
    EXPECT_EQ(b.r.Modules.VersionFinger[2], QStringLiteral("FINGER2 V1.4"));
    EXPECT_EQ(b.r.CouleurBoutonBarriere(0), 0xFF00FFu);
    EXPECT_EQ(b.r.CouleurBoutonBarriere(5), 0x00FF00u); // emitted by finger 2
    EXPECT_EQ(b.r.AfficheInfoBarriere(0), QStringLiteral("E=0-0/0 (0=0mA)\rR=0/0 (0-0=0)"));
}

TEST(ReglageFinger, FlagsOfNonDigitsLeaveTheModuleShownAsFaulty)
{
    BancReglage b;
    b.carte.fixeFingerDrapeaux(1, QStringLiteral("??X?!#&"));
    b.r.Chargement();
    EXPECT_EQ(b.r.CouleurBoutonBarriere(0), 0xFF00FFu);
    EXPECT_EQ(b.r.Modules.VersionFinger[1], QStringLiteral("ABSENT"));
}

TEST(ReglageFinger, ATickOrAClickDuringAnExchangeOnThePortStartsNothing)
{
    BancReglage b;
    b.r.Chargement();
    // A tick during the refresh's own exchanges, and a full read clicked there, are held back.
    const int flags = b.nbCommandes(QStringLiteral("L%12"));
    bool fait = false;
    b.quand([&] { return b.s.Ports().EchangeEnCours(0) && !fait; },
            [&] {
                fait = true;
                b.r.Timer1_Timer();
                b.r.Bt_lect_Complet_Click();
                EXPECT_FALSE(b.r.Bt_Fin_Click());
            });
    b.r.Timer1_Timer();
    EXPECT_TRUE(fait);
    EXPECT_EQ(b.nbCommandes(QStringLiteral("L%12")), flags + 1);
    EXPECT_TRUE(b.r.Bt_Fin_Click());

    // Another user of the port (the laser board) holds it: the tick waits for the next one.
    fait = false;
    b.quand([&] { return b.s.Ports().EchangeEnCours(0) && !fait; },
            [&] {
                fait = true;
                b.r.Timer1_Timer();
            });
    (void)b.lasers.CommandeLaser(1, QStringLiteral("ON"));
    EXPECT_TRUE(fait);
    EXPECT_EQ(b.nbCommandes(QStringLiteral("L%12")), flags + 1);

    // Unticked, a tick reads nothing; unloaded, the timer is off.
    b.r.MajAuto = false;
    b.r.Timer1_Timer();
    EXPECT_EQ(b.nbCommandes(QStringLiteral("L%12")), flags + 1);
    b.r.Dechargement();
    EXPECT_FALSE(b.r.TimerActif());
}

TEST(ReglageFinger, AFailedWriteIsToldAndTheOtherSideIsStillWritten)
{
    BancReglage b;
    b.r.Chargement();
    b.carte.fixeDefautFinger(1, C::FingerEcriture, {QStringLiteral("Err: refus")});
    b.r.Bt_Barr_Click(4); // "LSI -": emitter finger 1, receiver finger 2
    b.r.Cadre.recepMax = 800;
    b.r.Bt_enregistreModifConsigne_Click();
    ASSERT_EQ(b.t.op.prompts.size(), 1);
    EXPECT_EQ(b.t.op.prompts[0].text, QStringLiteral("erreur d'ecriture vers emetteur finger1"));
    EXPECT_EQ(b.t.op.prompts[0].buttons, MsgButtons::OkOnly);
    EXPECT_TRUE(b.commandes().contains(QStringLiteral("H%2R10300C80320")));
    // The full read after it shows what the modules hold.
    EXPECT_EQ(b.r.Modules.ConsigneRecepMax[3][2], 800);
    EXPECT_TRUE(b.r.Modules.Journal.contains(QStringLiteral("consignes B3  finger2  00400200080000100060")));
}

} // namespace modules_finger_test
