/*
 * Runs the carriage commands of a station against a simulated controller and judges them by the
 * text returned, the exact list of commands the controller received, and the state left in the
 * station. A test that talks to the controller builds its own bench, sets registers, positions or
 * faulty replies on the simulator, then makes the call under test. A scripted fault keeps
 * answering until it is cleared, so retries meet it too. The stop tests act from a callback that
 * fires while the operation is still running, and count what was sent after it. The command lists
 * fix the order as well as the content, so an extra poll or a swapped write fails a test.
 */
#include "platform/settings/SettingsStore.h"
#include "tests/station/motion/BancXZ.h"
#include "tests/support/QuandEvenement.h"

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace commandes_x_z_test {

using peers::DeviceSimulator;
using peers::Reponse;
using peers::XzControllerSimulator;
using Genre = XzControllerSimulator::Genre;
using Cde = XzControllerSimulator::Commande;
namespace R = ResultatsXZ;

// ------------------------------------------------------------------ number fields

// Numbers are never cut to fit a field: what does not fit is refused with a D27 text, and a
// negative register value goes as the 16-bit word the PLC reads back as that number.
TEST(CommandesXZChamps, NumbersFitTheirFieldOrAreRefused)
{
    // One number, the width of the field it must fill, and the text expected there.
    struct Decimal {
        qint64 valeur;
        int n;
        const char* champ; // nullptr: refused
    };
    // The sign takes one place of the width and the zeros go in front of it: -5 in three places
    // gives "0-5". That is why -100 is refused in three places although 100 would fit.
    const Decimal decimaux[] = {
        {5101, 5, "05101"}, {1234, 5, "01234"}, {25, 3, "025"}, {-5, 3, "0-5"},
        {99999, 5, "99999"}, {123456, 5, nullptr}, {1000, 3, nullptr}, {-100, 3, nullptr},
    };
    for (const Decimal& c : decimaux) {
        const CommandesXZ::Champ r = CommandesXZ::ChampDecimal(c.valeur, c.n);
        // The three checks tie the parts of the answer together: an accepted number has a text and
        // no D27 error, a refused one has the error and an empty text, so a caller cannot send a
        // half-made field.
        EXPECT_EQ(r.ok(), c.champ != nullptr) << c.valeur;
        EXPECT_EQ(r.texte, c.champ ? QString(c.champ) : QString()) << c.valeur;
        EXPECT_EQ(r.erreur.startsWith("Err:D27-"), !r.ok()) << c.valeur;
    }
    struct Hexa {
        const char* texte;
        const char* champ;
    };
    // The accepted range is -32768 to 65535. A text of eight digits is read as a signed 32-bit
    // number: "FFFF8000" is -32768 and goes as "8000", while "FFFF7FFF" is -32769 and is refused.
    // Leading zeros do not count against the four places, so "0000FFFF" passes and "10000" does
    // not.
    const Hexa hexas[] = {
        {"C8", "00C8"}, {"c8", "00C8"}, {"FFFF", "FFFF"}, {"0000FFFF", "FFFF"},
        {"FFFFFF38", "FF38"},   // Hex(-200)
        {"FFFF8000", "8000"},   // -32768
        {"12345", nullptr},     // five digits: refused, not cut to 2345
        {"10000", nullptr}, {"FFFF7FFF", nullptr}, {"123456789", nullptr},
        {"", nullptr}, {"G1", nullptr}, {"-5", nullptr},
    };
    for (const Hexa& c : hexas) {
        const CommandesXZ::Champ r = CommandesXZ::ChampHexa(QString(c.texte));
        EXPECT_EQ(r.texte, c.champ ? QString(c.champ) : QString()) << c.texte;
        EXPECT_EQ(r.erreur.startsWith("Err:D27-"), c.champ == nullptr) << c.texte;
    }
    EXPECT_EQ(CommandesXZ::Hex(-200), "FFFFFF38");
    EXPECT_EQ(CommandesXZ::Hex(1000), "3E8");
    // The overload that takes a number keeps the same range as the one that takes a text: -1
    // becomes the word FFFF, and the first values beyond either end, 65536 and -32769, are
    // refused.
    EXPECT_EQ(CommandesXZ::ChampHexa(-1).texte, "FFFF");
    EXPECT_FALSE(CommandesXZ::ChampHexa(65536).ok());
    EXPECT_FALSE(CommandesXZ::ChampHexa(-32769).ok());
}

// A refused number sends nothing at all, not even the version request that would come first.
TEST(CommandesXZChamps, ARefusedNumberSendsNothing)
{
    // With an empty version the first command to go out would be the version request, so an empty
    // list of received commands shows that the numbers are checked before anything else happens.
    BancXZ b(Genre::Automate, "");
    // The value has five hexadecimal digits for a field of four. The next two calls fail on the
    // register number instead: six digits for a field of five, then a character that is not a
    // digit.
    EXPECT_TRUE(b.xz.EcritRegistreAutomate("5100", "12345").startsWith("Err:D27-"));
    EXPECT_TRUE(b.xz.EcritRegistreAutomate("105100", "1").startsWith("Err:D27-"));
    EXPECT_TRUE(b.xz.LitRegistreAutomate("51x0").startsWith("Err:D27-"));
    EXPECT_TRUE(b.recues().isEmpty());
    // A drive request whose value or numbers the PLC would not take is not begun: neither the
    // drive nor the register number goes out ahead of the refusal.
    EXPECT_TRUE(b.xz.EcritRegistreVariateur(2, 0x31, "1FFFF").startsWith("Err:D27-"));
    EXPECT_TRUE(b.xz.EcritRegistreVariateur(1, 2, "12345").startsWith("Err:D27-"));
    EXPECT_TRUE(b.xz.EcritRegistreVariateur(1, 2, "G1").startsWith("Err:D27-"));
    // Drive and register numbers travel as register values, so they obey the 16-bit limit too:
    // 70000 is above 65535.
    EXPECT_TRUE(b.xz.EcritRegistreVariateur(70000, 2, "1").startsWith("Err:D27-"));
    EXPECT_TRUE(b.xz.LitRegistreVariateur(1, 70000).startsWith("Err:D27-"));
    EXPECT_TRUE(b.recues().isEmpty());
    // The board takes the jog speed inside the jog command, in three digits, so 1000 has no room
    // there.
    BancXZ carte(Genre::Carte);
    EXPECT_TRUE(carte.xz.DeplManuelAxe("X", "F", 1000).startsWith("Err:D27-"));
    EXPECT_TRUE(carte.recues().isEmpty());
}

// ------------------------------------------------------------------ PLC registers

TEST(CommandesXZRegistres, SyntaxFollowsTheVersionAskedOnce)
{
    // A version the controller answers with, and the write and read commands expected once it is
    // known.
    struct Case {
        const char* version;
        const char* ecriture;
        const char* lecture;
    };
    // The write is the register in five decimal digits followed by the value in four hexadecimal
    // ones: 5101 and C8 give 05101 and 00C8. The XZ-V1.0 and XZ-V1.3 controllers get it without an
    // address; the other version gets the address after the S.
    const Case cases[] = {
        {"XZ-V1.0", "SW0510100C8", "SR05101"},
        {" XZ-V1.3 ", "SW0510100C8", "SR05101"}, // the answer is kept trimmed
        {"PLC-XZ 2.4", "S@W0510100C8", "S@R05101"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        BancXZ b(Genre::Automate, "");
        b.sim.fixeVersion(c.version);
        EXPECT_EQ(b.xz.EcritRegistreAutomate("5101", "C8"), "Ok");
        EXPECT_EQ(b.xz.LitRegistreAutomate("5101"), "00C8");
        // Two operations but a single version request, sent first: the answer is kept in
        // VersionsStation.ctrlDepl and the read finds it there. In these lists '@' stands for the
        // address byte, which the next test spells out as 0xF0.
        EXPECT_EQ(b.recues(), cdes({"V@", c.ecriture, c.lecture}));
        EXPECT_EQ(b.s.VersionsStation.ctrlDepl, QString(c.version).trimmed());
    }
}

// A controller that does not tell its version still gets the addressed syntax; the address is
// the one byte 240 on the line.
TEST(CommandesXZRegistres, ASilentVersionLeavesTheAddressedSyntax)
{
    BancXZ b(Genre::Automate, "");
    b.sim.fixeDefaut(Cde::Version, {"", Reponse::Muette});
    EXPECT_EQ(b.xz.EcritRegistreAutomate("5101", "C8"), "Ok");
    // The version is asked a second time before the write gives up on it and goes on. The address
    // byte is written out here rather than through cdes, so the test also pins the real character.
    EXPECT_EQ(b.recues(), (QStringList{QString("V") + QChar(0xF0), QString("V") + QChar(0xF0),
                                       QString("S") + QChar(0xF0) + "W0510100C8"}));
    // The silence is not recorded as a version: the field stays empty.
    EXPECT_EQ(b.s.VersionsStation.ctrlDepl, "");
    EXPECT_EQ(b.sim.registre(5101), 0xC8);
}

TEST(CommandesXZRegistres, RepliesOfReadsAndWrites)
{
    // Serves both tables below: the last member is the expected result of the call, whether it
    // reads or writes.
    struct Case {
        const char* version;
        Reponse reponse;
        const char* lecture;
    };
    // The expected prefix follows the syntax in use: "SR" with the address, "R" without, and the
    // other one's prefix is a D25 fault. Short values are filled to four digits and put in
    // capitals, so "ab" comes back as "00AB". Silence has its own text, D21, which names the
    // register.
    const Case lectures[] = {
        {"PLC-XZ 2.4", {"SR12AB"}, "12AB"},
        {"PLC-XZ 2.4", {"SRab"}, "00AB"},
        {"XZ-V1.0", {"R12"}, "0012"},
        {"PLC-XZ 2.4", {"R12"}, "Err:D25-défaut réponse sur lecture registre"},
        {"XZ-V1.0", {"SR12"}, "Err:D25-défaut réponse sur lecture registre"},
        {"PLC-XZ 2.4", {"SRx1"}, "Err:D25-défaut réponse sur lecture registre"}, // not a value
        {"PLC-XZ 2.4", {"", Reponse::Brute}, "Err:D25-défaut réponse sur lecture registre"},
        {"PLC-XZ 2.4", {"", Reponse::SurReessai}, "0000"},
        {"PLC-XZ 2.4", {"", Reponse::Muette}, "Err:D21-pas réponse automate OMRON (lecture du registre 5097)"},
    };
    for (const Case& c : lectures) {
        SCOPED_TRACE(c.reponse.texte.toStdString() + " " + std::to_string(c.reponse.mode));
        BancXZ b(Genre::Automate, c.version);
        b.sim.fixeDefaut(Cde::LectureRegistre, c.reponse);
        EXPECT_EQ(b.xz.LitRegistreAutomate("5097"), QString(c.lecture));
    }
    // The same rule holds for writes: the addressed syntax wants "SWOK", and that same reply is a
    // fault for XZ-V1.3. The error quotes the reply received, or the reason it was not accepted as
    // one. A late but correct reply still counts as "Ok".
    const Case ecritures[] = {
        {"PLC-XZ 2.4", {"NOK"}, "Err:D26-La réponse sur modification d'un registre n'est pas 'WOK' (=NOK)"},
        {"XZ-V1.3", {"SWOK"}, "Err:D26-La réponse sur modification d'un registre n'est pas 'WOK' (=SWOK)"},
        {"PLC-XZ 2.4", {"", Reponse::Brute},
         "Err:D26-La réponse sur modification d'un registre n'est pas 'WOK' (=Err: ne commence pas par ESC)"},
        {"PLC-XZ 2.4", {"SWOK", Reponse::Tardive, 200}, "Ok"},
        {"PLC-XZ 2.4", {"", Reponse::Muette}, "Err:D22-pas réponse automate OMRON (modification d'un registre)"},
    };
    for (const Case& c : ecritures) {
        SCOPED_TRACE(c.reponse.texte.toStdString() + " " + std::to_string(c.reponse.mode));
        BancXZ b(Genre::Automate, c.version);
        b.sim.fixeDefaut(Cde::EcritureRegistre, c.reponse);
        EXPECT_EQ(b.xz.EcritRegistreAutomate("5044", "3E8"), QString(c.lecture));
    }
}

// ------------------------------------------------------------------ drive registers

TEST(CommandesXZVariateurs, ReadAndWriteThroughThePlc)
{
    // The PLC relays the request through its own registers: 5101 takes the drive, 5102 the drive's
    // register and 5103 the request, 1 for a read. Polling 5103 until it reads "0000" tells that
    // the exchange is over, and only then does 5104 hold the value. The request must be written
    // last, since it acts on the two numbers before it.
    BancXZ b(Genre::Automate);
    b.sim.fixeRegistreVariateur(2, 0x31, 0x1234);
    EXPECT_EQ(b.xz.LitRegistreVariateur(2, 0x31), "1234");
    // One poll on "0000", then one read of the value.
    EXPECT_EQ(b.recues(), cdes({"S@W051010002", "S@W051020031", "S@W051030001", "S@R05103", "S@R05104"}));

    EXPECT_EQ(b.xz.EcritRegistreVariateur(2, 0x31, "BEEF"), "Ok");
    EXPECT_EQ(b.sim.registreVariateur(2, 0x31), 0xBEEF);
    // A write ends on the poll that finds the request finished; 5104 is not read afterwards, as it
    // would be for a value or an error code.
    EXPECT_EQ(b.recues().last(), cde("S@R05103"));
}

TEST(CommandesXZVariateurs, ErrorNeverAndCancel)
{
    // Counts the reads of the request register over the bench's whole life, so a second operation
    // on the same bench adds to the count of the first.
    const auto polls = [](const BancXZ& b) { return b.recues().count(cde("S@R05103")); };
    {
        BancXZ b(Genre::Automate);
        b.sim.fixeIssueVariateur(XzControllerSimulator::IssueVariateur::Erreur, 0x42);
        EXPECT_EQ(b.xz.LitRegistreVariateur(1, 7), "Err:D34-erreur lecture registre variateur(e=0042)");
        EXPECT_EQ(b.xz.EcritRegistreVariateur(1, 7, "5"), "Err:D34-erreur ecriture registre variateur (e=0042)");
        // One poll for each of the two operations: a reported error ends the wait at once. The
        // code 0x42 appears as four digits in the text.
        EXPECT_EQ(polls(b), 2);
    }
    {
        BancXZ b(Genre::Automate);
        b.sim.fixeIssueVariateur(XzControllerSimulator::IssueVariateur::Jamais);
        EXPECT_EQ(b.xz.LitRegistreVariateur(1, 7), "Err:D35-time out lecture registre variateur");
        // The wait is bounded by a number of polls, 101 for one operation. The write that follows
        // brings the total to 202, so it has the same bound.
        EXPECT_EQ(polls(b), 101);
        EXPECT_EQ(b.xz.EcritRegistreVariateur(1, 7, "5"), "Err:D35-T.O. ecriture registre variateur");
        EXPECT_EQ(polls(b), 202);
        // The operator sees the wait progress as dots: an unbroken run of 101, as many as the
        // polls of one operation.
        EXPECT_TRUE(b.zone().contains(QString(101, QLatin1Char('.'))));
    }
    {
        BancXZ b(Genre::Automate);
        b.sim.fixeIssueVariateur(XzControllerSimulator::IssueVariateur::Jamais);
        // The flag is up before the operation starts, yet the request goes out and is polled once:
        // a raised flag is looked at after the first poll. The operation leaves it raised, so
        // whoever raised it remains in charge of lowering it.
        b.s.ArretDemande = true;
        EXPECT_EQ(b.xz.LitRegistreVariateur(1, 7), R::D02Annulation);
        EXPECT_EQ(polls(b), 1);
        EXPECT_TRUE(b.s.ArretDemande);
    }
    {
        // A poll that fails ends the wait with its text.
        BancXZ b(Genre::Automate);
        b.sim.fixeIssueVariateur(XzControllerSimulator::IssueVariateur::Jamais);
        // The last argument limits the fault to register 5103, so the writes that prepare the
        // request still succeed and the failure falls on the poll.
        b.sim.fixeDefaut(Cde::LectureRegistre, {"NOK"}, 5103);
        EXPECT_EQ(b.xz.LitRegistreVariateur(1, 7), "Err: (Err:D25-défaut réponse sur lecture registre)");
        EXPECT_EQ(b.xz.EcritRegistreVariateur(1, 7, "5"), "Err:");
        // One poll each, not 101: a read that fails is not taken for a drive that is still busy.
        EXPECT_EQ(polls(b), 2);
    }
    {
        BancXZ b(Genre::Automate);
        b.sim.fixeDefaut(Cde::EcritureRegistre, {"NOK"}, 5102);
        EXPECT_EQ(b.xz.LitRegistreVariateur(1, 7), "Err:D31-defaut ecriture num registre variateur");
        // The request is not written once the register number has been refused. Otherwise the PLC
        // would act on whatever number 5102 held before.
        EXPECT_FALSE(b.recues().contains(cde("S@W051030001")));
    }
}

// ------------------------------------------------------------------ stops

// Whichever exchange of a PLC operation a stop cuts, or the pause between the drive request's
// polls it lands in, the operation answers the stop's own result as every other operation of
// the carriage does (D02 for the cancel, D01 for the emergency key), never a wrapped text, a
// bare "Err:" or a controller fault, and sends nothing more.
TEST(CommandesXZArrets, EveryOperationCutByAStopAnswersTheStopsResult)
{
    using Issue = XzControllerSimulator::IssueVariateur;
    // One operation and the point at which a stop cuts it.
    struct Case {
        const char* nom;
        Genre genre;
        Issue issue;
        // The command kind (and register, for the PLC's) that stays silent, so that the stop
        // lands while its read waits; none: the stop lands in the pause after the first poll.
        std::optional<std::pair<Cde, int>> muette;
        const char* coupee; // the start of that command
        std::function<QString(BancXZ&)> operation;
    };
    // The operations under test, wrapped to one signature so that the table can pair them with
    // different cut points. The flag of the transfer chooses whether homing follows.
    const auto transfert = [](BancXZ& b) { return b.robot.Config.EnvoiConfigCarteDeplacements(false); };
    const auto transfertEtHoming = [](BancXZ& b) { return b.robot.Config.EnvoiConfigCarteDeplacements(true); };
    const auto lecture = [](BancXZ& b) { return b.xz.LitRegistreVariateur(1, 7); };
    const auto ecriture = [](BancXZ& b) { return b.xz.EcritRegistreVariateur(1, 7, "5"); };
    // Register 5103 is the one polled for the end of a drive request; 5104 then holds the value,
    // or the error code if the drive refused.
    const std::pair<Cde, int> poll{Cde::LectureRegistre, 5103};
    const std::pair<Cde, int> valeur{Cde::LectureRegistre, 5104};
    // The issue decides how far an operation gets. Terminee or Erreur lets it reach the read of
    // 5104, while Jamais keeps it polling, which is what makes a pause between polls available to
    // land in. The board's parameter command has no register, hence -1.
    const Case cases[] = {
        {"PLC transfer, a later write", Genre::Automate, Issue::Terminee, {{Cde::EcritureRegistre, 5046}}, "S@W05046",
         transfert},
        {"PLC transfer, the homing flags", Genre::Automate, Issue::Terminee, {{Cde::LectureRegistre, 5100}}, "S@R05100",
         transfertEtHoming},
        {"board transfer", Genre::Carte, Issue::Terminee, {{Cde::Parametre, -1}}, "R@", transfert},
        {"drive read, a request write", Genre::Automate, Issue::Terminee, {{Cde::EcritureRegistre, 5103}}, "S@W05103",
         lecture},
        {"drive read, the poll", Genre::Automate, Issue::Jamais, poll, "S@R05103", lecture},
        {"drive read, between polls", Genre::Automate, Issue::Jamais, std::nullopt, "", lecture},
        {"drive read, the value", Genre::Automate, Issue::Terminee, valeur, "S@R05104", lecture},
        {"drive write, the poll", Genre::Automate, Issue::Jamais, poll, "S@R05103", ecriture},
        {"drive write, between polls", Genre::Automate, Issue::Jamais, std::nullopt, "", ecriture},
        {"drive write, the error code", Genre::Automate, Issue::Erreur, valeur, "S@R05104", ecriture},
    };
    for (const Case& c : cases) {
        // Both kinds of stop are tried at the same cut point on a fresh bench, since a stop leaves
        // its flags raised.
        for (const bool urgence : {false, true}) {
            SCOPED_TRACE(std::string(c.nom) + (urgence ? ", emergency key" : ", cancel"));
            BancXZ b(c.genre);
            // The simulator follows the bench's virtual clock, so its delays and the station's
            // waits advance on the same time.
            b.sim.device().fixeHorloge(b.t.clock);
            b.sim.fixeIssueVariateur(c.issue, 0x42);
            if (c.muette)
                b.sim.fixeDefaut(c.muette->first, {"", Reponse::Muette}, c.muette->second);
            const auto polls = [&b] { return b.recues().count(cde("S@R05103")); };
            std::function<bool()> moment;
            // With a silent command, the moment is when the simulator has received it and port 3
            // is still in an exchange: the read is then waiting for a reply that will not come.
            // Checking only the last command would not tell the wait from what follows it.
            if (c.muette)
                moment = [&b, &c] {
                    const QStringList r = b.recues();
                    return b.s.Ports().EchangeEnCours(3) && !r.isEmpty() && r.last().startsWith(cde(c.coupee));
                };
            else
                moment = [&b, &polls] { return polls() > 0 && !b.s.Ports().EchangeEnCours(3); };
            // Written by the callback while the operation runs. As a count cannot be negative, -1
            // means the callback was not called.
            qsizetype avant = -1;
            // As the emergency key's handler raises both flags.
            QuandEvenement(&b.s.Position(), moment, [&b, &avant, urgence] {
                // Counted before the flags go up, so the command being cut belongs to what came
                // before the stop, and whatever is received later is a fault.
                avant = b.recues().size();
                b.s.ArretDemande = true;
                b.s.ArretUrgenceDemande = urgence;
            });
            const QString resultat = c.operation(b);
            // Without this check a stop that did not land would let the operation run to its own
            // end and be judged on the wrong result.
            ASSERT_GE(avant, 0) << "the stop never landed";
            // With both flags raised the emergency result wins over the cancel.
            EXPECT_EQ(resultat, urgence ? R::D01 : R::D02Annulation);
            // Nothing more includes a repeat of the silent command: the stop ends the retries as
            // well as the steps that remain.
            EXPECT_EQ(b.recuesDepuis(avant), QStringList());
        }
    }
}

// A stop that raises no flag (a jog key's release), asked between two exchanges of an operation
// (handled in the comm trace's line of the first one's read, once that exchange is over): the
// operation ends there with the stop's result, and nothing of it goes out after the stop.
TEST(CommandesXZArrets, AStopBetweenTwoExchangesEndsTheOperation)
{
    // An operation made of several exchanges, to be stopped between two of them.
    struct Case {
        const char* nom;
        Genre genre;
        std::function<QString(BancXZ&)> operation;
    };
    const Case cases[] = {
        {"PLC transfer", Genre::Automate, [](BancXZ& b) { return b.robot.Config.EnvoiConfigCarteDeplacements(false); }},
        {"board transfer", Genre::Carte, [](BancXZ& b) { return b.robot.Config.EnvoiConfigCarteDeplacements(false); }},
        {"drive register read", Genre::Automate, [](BancXZ& b) { return b.xz.LitRegistreVariateur(1, 7); }},
        {"drive register write", Genre::Automate, [](BancXZ& b) { return b.xz.EcritRegistreVariateur(1, 7, "5"); }},
        {"PLC flag change", Genre::Automate, [](BancXZ& b) { return b.xz.ChangeMultiPositionnement(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nom);
        BancXZ b(c.genre);
        b.sim.device().fixeHorloge(b.t.clock);
        // The trace must be on: the watch below recognises the end of an exchange by the line the
        // trace writes in the message zone.
        b.s.Options().SetValue(QStringLiteral("Chk_TraceCOMM"), true);
        // Taken after the set-up, so that only commands of the operation itself can trigger the
        // stop.
        const qsizetype debut = b.recues().size();
        qsizetype avant = -1;
        QuandEvenement(
            &b.s.Position(),
            [&b, debut] {
                // Both conditions are needed: a command of this operation has gone out, and the
                // newest line of the zone is a received reply. The zone is trimmed first because a
                // trailing line break would make its last section empty.
                return b.recues().size() > debut && b.zone().trimmed().section('\n', -1).contains(QStringLiteral("ms <- "));
            },
            [&b, &avant] {
                // The count comes before the request because the request itself sends a command,
                // the stop of the axes, which the last check expects to find.
                avant = b.recues().size();
                (void)b.s.DemandeArret(Station::Arret::Axes);
            });
        const QString resultat = c.operation(b);
        ASSERT_GE(avant, 0) << "the stop never landed";
        // The cancel's result comes back although neither stop flag was raised here, so the
        // operation cannot rely on the flags alone to learn that it was stopped.
        EXPECT_EQ(resultat, R::D02Annulation);
        // The stop command is the only one allowed after the stop: a remaining write would reach
        // the controller behind it.
        EXPECT_EQ(b.recuesDepuis(avant), QStringList{cde("M@*S")});
    }
}

// ------------------------------------------------------------------ position

TEST(CommandesXZPosition, BoardAndPlcReplies)
{
    struct Case {
        Genre genre;
        qint32 x, z;
        const char* brut;
        const char* mmX;
        const char* mmZ;
        qint32 codeurX;
    };
    // Coefficients of 0.5 for X and 0.25 for Z come from the bench: 12000 steps give 6000 and 800
    // give 200. The raw reply is the two counts, filled with zeros to the controller's width, then
    // the state letter.
    const Case cases[] = {
        {Genre::Carte, 12000, 800, "1200000800c", "6000", "200", 0},          // 11 characters
        {Genre::Automate, 3000000, 4000, "0300000000004000c", "1500000", "1000", 3000000}, // 17
    };
    for (const Case& c : cases) {
        BancXZ b(c.genre);
        b.sim.fixePosition(c.x, c.z, QLatin1Char('c'));
        EXPECT_EQ(b.xz.LecturePositionsXZ(), "Ok");
        const PositionChariot& p = b.s.Position();
        EXPECT_EQ(p.PositionX(), c.mmX);
        EXPECT_EQ(p.PositionZ(), c.mmZ);
        EXPECT_EQ(p.EtatDepl(), "c");
        EXPECT_EQ(p.repPosition(), c.brut);
        // Only the PLC's reply gives the raw step counts.
        EXPECT_EQ(b.xz.PosCodeurX, c.codeurX);
        EXPECT_EQ(b.xz.PosCodeurZ, c.genre == Genre::Automate ? c.z : 0);
        EXPECT_EQ(b.recues(), cdes({"P@"}));
    }
}

// A read that fails must not leave the previous position on show, as it could be taken for the
// current one.
TEST(CommandesXZPosition, FailedReadsLeaveDashesInTheStore)
{
    struct Case {
        Reponse reponse;
        const char* resultat;
        const char* rep;
    };
    // Two kinds of failure: no usable reply at all gives D04 and "Time Out", while a reply that
    // arrived but cannot be read as a position gives D99 and "Time Out 'P'".
    const Case cases[] = {
        {{"", Reponse::Muette}, "Err:D04-T.O. lect posit codeurs (cde 'P')", "Time Out"},
        {{"", Reponse::Brute}, "Err:D04-T.O. lect posit codeurs (cde 'P')", "Time Out"}, // no ESC
        {{"12A4500000a"}, "Err:D99-inconnue (aff. positions)", "Time Out 'P'"},
        {{"123"}, "Err:D99-inconnue (aff. positions)", "Time Out 'P'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reponse.texte.toStdString());
        BancXZ b(Genre::Automate);
        // A good read comes first, so that the dashes checked below are seen to replace real
        // values.
        b.sim.fixePosition(2000, 2000);
        ASSERT_EQ(b.xz.LecturePositionsXZ(), "Ok");
        // A mark that neither a reset nor the position just read would give, so finding it again
        // proves the failed read did not touch the count.
        b.xz.PosCodeurX = 77;
        b.sim.fixeDefaut(Cde::Position, c.reponse);
        EXPECT_EQ(b.xz.LecturePositionsXZ(), c.resultat);
        const PositionChariot& p = b.s.Position();
        EXPECT_EQ(p.PositionX(), "-");
        EXPECT_EQ(p.PositionZ(), "-");
        EXPECT_EQ(p.EtatDepl(), "-");
        EXPECT_EQ(p.repPosition(), c.rep);
        EXPECT_EQ(b.xz.PosCodeurX, 77);
        EXPECT_TRUE(b.zone().contains(" erreur lecture position: "));
    }
}

// A reply is a position only with the shape of one: board 5 + 5 digits and a letter (11
// characters), PLC 8 + 8 digits and a letter (17), a count below zero signed in its field's
// first place. Any other reply is the unreadable reply's
// D99, with the store emptied as for any failed read and the PLC's step counts kept.
TEST(CommandesXZPosition, OnlyRepliesOfThePositionsShapeAreRead)
{
    // A reply and whether it must be read as a position. The step counts default to 200 and 400,
    // those of most readable replies, and are compared for the PLC only.
    struct Case {
        Reponse reponse;
        bool lue;
        const char* mmX = nullptr;
        const char* mmZ = nullptr;
        const char* etat = nullptr;
        qint32 codeurX = 200;
        qint32 codeurZ = 400;
    };
    struct Controleur {
        Genre genre;
        std::vector<Case> cases;
    };
    // The same kinds of damage are tried at both widths: a sign out of place, a letter or a
    // missing digit, one character too many. A sign uses one place of its own field, so "-0020" is
    // still five characters. In the plain replies 200 x 0.5 and 400 x 0.25 both give 100.
    const Controleur controleurs[] = {
        {Genre::Carte,
         {
             {{"0020000400a"}, true, "100", "100", "a"},
             {{"0020000400k"}, true, "100", "100", "k"}, // a letter the station does not know
             {{"-002000400a"}, true, "-9", "100", "a"},   // below zero, signed in its field
             {{"00-2000400a"}, false},                     // a sign inside a count
             {{"--02000400a"}, false},
             {{"002000040"}, false},                      // one digit short
             {{"0020000400a7"}, false},                   // one character too many
             {{"00200O0400a"}, false},                    // a letter among the digits
             {{" 0200000400a"}, false},                   // a blank among the digits
             {{"00200004000"}, false},                    // a digit in place of the letter
             {{"0000000000"}, false},                     // an edge reply
             {{"", Reponse::Vide}, false},
         }},
        {Genre::Automate,
         {
             {{"0000020000000400c"}, true, "100", "100", "c"},
             {{"0020000400"}, false},
             {{"000002000000040c"}, false},
             {{"0000020000000400cc"}, false},
             {{"00000200000004O0c"}, false},
             {{"-000002000000400c"}, true, "-9", "100", "c", -20, 400},
             {{"00000200-0000400c"}, true, "100", "-99", "c", 200, -400},
             {{"000-020000000400c"}, false},
             {{"", Reponse::Vide}, false},
         }},
    };
    for (const Controleur& k : controleurs) {
        BancXZ b(k.genre);
        for (const Case& c : k.cases) {
            SCOPED_TRACE((k.genre == Genre::Carte ? "board '" : "PLC '") + c.reponse.texte.toStdString() + "'");
            // The bench is shared by the cases of one controller, so the previous case's scripted
            // reply has to go before the good read below can succeed.
            b.sim.effaceDefauts();
            b.sim.fixePosition(2000, 2000);
            ASSERT_EQ(b.xz.LecturePositionsXZ(), "Ok");
            b.xz.PosCodeurX = b.xz.PosCodeurZ = 77;
            // Emptied so that the error text looked for at the end can only come from this case.
            b.t.op.zone.clear();
            b.sim.fixeDefaut(Cde::Position, c.reponse);
            const PositionChariot& p = b.s.Position();
            if (c.lue) {
                EXPECT_EQ(b.xz.LecturePositionsXZ(), "Ok");
                EXPECT_EQ(p.PositionX(), c.mmX);
                EXPECT_EQ(p.PositionZ(), c.mmZ);
                EXPECT_EQ(p.EtatDepl(), c.etat);
                EXPECT_EQ(p.repPosition(), c.reponse.texte);
                // The board's reply leaves the step counts alone, so the mark of 77 survives even
                // a successful read.
                EXPECT_EQ(b.xz.PosCodeurX, k.genre == Genre::Automate ? c.codeurX : 77);
                EXPECT_EQ(b.xz.PosCodeurZ, k.genre == Genre::Automate ? c.codeurZ : 77);
                continue;
            }
            EXPECT_EQ(b.xz.LecturePositionsXZ(), R::D99Positions);
            EXPECT_EQ(p.PositionX(), "-");
            EXPECT_EQ(p.PositionZ(), "-");
            EXPECT_EQ(p.EtatDepl(), "-");
            EXPECT_EQ(p.repPosition(), "Time Out 'P'");
            EXPECT_EQ(b.xz.PosCodeurX, 77);
            EXPECT_EQ(b.xz.PosCodeurZ, 77);
            // The message quotes the refused reply as it was received, which lets the operator see
            // what was wrong with it.
            EXPECT_TRUE(b.zone().contains(" erreur lecture position: " + c.reponse.texte));
        }
    }
}

// The same position read over a serial line instead of TCP. The bench is built without its usual
// link, and the test opens the port itself.
TEST(CommandesXZPosition, OverAPseudoTerminal)
{
    BancXZ b(Genre::Carte, "XZ-V1.0", false);
    const QString tty = b.sim.ouvrePty();
    ASSERT_FALSE(tty.isEmpty());
    // The port is described as number 6, and the COM6 setting gives the device that stands behind
    // that number. Both must be in place before the port is opened.
    ASSERT_TRUE(platform::SettingsStore::SaveSetting("VBulmix", "PORTS", "COM6", tty));
    b.s.Ports().TabPorts[CommandesXZ::PortXZ].Parametres = "6:9600,n,8,1";
    ASSERT_EQ(b.s.Ports().OuvrePort(CommandesXZ::PortXZ), "Ok");
    // 400 x 0.5 gives 200 and 40 x 0.25 gives 10.
    b.sim.fixePosition(400, 40, QLatin1Char('a'));
    EXPECT_EQ(b.xz.LecturePositionsXZ(), "Ok");
    EXPECT_EQ(b.s.Position().PositionX(), "200");
    EXPECT_EQ(b.s.Position().PositionZ(), "10");
    EXPECT_EQ(b.recues(), cdes({"P@"}));
}

// ------------------------------------------------------------------ safety status

TEST(CommandesXZSecurite, StatusCodesAndTexts)
{
    const QString sg = " [en secu Gripper (boite coincée ou doigts sorties)]";
    const QString au = " [en Arrêt Urgence ou Porte ouverte]";
    const QString nr = " [non Réarmé (appuyer sur le bouton vert)]";
    struct Case {
        quint16 registre;
        bool sur;
        QString codes;
        QString texte;
    };
    // Three bits decide, and a bit at zero is the alarm: 0x0200 for AU, 0x0100 for NR, 0x0080 for
    // SG. 0x0380 has the three set and is safe; 0x0180 lacks 0x0200 and gives AU. AU hides NR, so
    // 0x0000 reports "SG AU" without NR, while SG is always added when its bit is missing. The
    // other bits are ignored, as 0xFFFF shows.
    const Case cases[] = {
        {0x0380, true, "", ""},   {0x0180, false, "AU", au},      {0x0280, false, "NR", nr},
        {0x0300, false, "SG", sg}, {0x0000, false, "SG AU", sg + au}, {0x0200, false, "SG NR", sg + nr},
        {0xFFFF, true, "", ""},
    };
    BancXZ b(Genre::Automate);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.registre);
        b.sim.fixeRegistre(5097, c.registre);
        b.t.op.zone.clear();
        // Filled beforehand to check that a safe status empties both texts instead of leaving old
        // ones in place.
        QString texte = "x", codes = "x";
        EXPECT_EQ(b.xz.EtatSecuriteAutomate(true, texte, codes), c.sur);
        EXPECT_EQ(codes, c.codes);
        EXPECT_EQ(texte, c.texte);
        // An unsafe status shows its text in the message zone. For a safe one the text is empty,
        // so the check is that no bracket appears at all.
        EXPECT_EQ(b.zone().contains(c.texte.isEmpty() ? "[" : c.texte), !c.sur);
    }
    // A status that cannot be read is unsafe.
    b.sim.fixeDefaut(Cde::LectureRegistre, {"NOK"}, 5097);
    QString texte, codes;
    EXPECT_FALSE(b.xz.EtatSecuriteAutomate(false, texte, codes));
    EXPECT_EQ(codes, "DL");
    EXPECT_EQ(texte, " Défaut de lecture des capteurs de déplacements OMRON");
    // Simulation answers safe even though the faulty reply is still set on register 5097, and
    // clears the code left by the failed read.
    b.s.Options().SetValue("ChkSimulDeplXZ", true);
    EXPECT_TRUE(b.xz.EtatSecuriteAutomate(false, texte, codes));
    EXPECT_EQ(codes, "");
}

// ------------------------------------------------------------------ stop and jog

TEST(CommandesXZManuel, ImmediateStop)
{
    BancXZ b(Genre::Carte);
    // The axis may be given in lower case, and Z goes out under the letter Y; '*' stops the axes
    // together.
    EXPECT_EQ(b.xz.ArretImmediatAxe("z"), "Ok");
    EXPECT_EQ(b.xz.ArretImmediatAxe("*"), "Ok");
    EXPECT_EQ(b.recues(), cdes({"M@YS", "M@*S"}));
    b.sim.fixeDefaut(Cde::Manuel, {"NOK"});
    EXPECT_EQ(b.xz.ArretImmediatAxe("X"), "Err-D07-NOK");
    // A stop that is refused is sent three times in all before the call gives up, unlike the jog
    // below, which is sent once.
    EXPECT_EQ(b.recuesDepuis(2), cdes({"M@XS", "M@XS", "M@XS"}));
}

// Each robot withdraws the stop it registered on its station, whatever the order robots go
// in: the one left sends the stops, and once none is left a request sends nothing.
TEST(CommandesXZManuel, EachRobotWithdrawsItsOwnStop)
{
    BancXZ b(Genre::Carte);
    // The bench's own robot is there as well and outlives these two, so a robot remains to send
    // the stop after each removal. Two are still registered at the first request, yet a single
    // command goes out.
    auto premier = std::make_unique<Robot>(b.s);
    auto second = std::make_unique<Robot>(b.s);
    premier.reset();
    EXPECT_EQ(b.s.DemandeArret(Station::Arret::Axes), "Ok");
    EXPECT_EQ(b.recues(), cdes({"M@*S"}));
    second.reset();
    EXPECT_EQ(b.s.DemandeArret(Station::Arret::Axes), "Ok");
    EXPECT_EQ(b.recues(), cdes({"M@*S", "M@*S"}));
}

// The board takes axis, direction and speed in one command; the PLC needs the speed in its
// registers before the jog command starts the movement.
TEST(CommandesXZManuel, JogOnBoardAndPlc)
{
    {
        BancXZ b(Genre::Carte);
        EXPECT_EQ(b.xz.DeplManuelAxe("x", "R", 25), "Ok");
        EXPECT_EQ(b.recues(), cdes({"M@XR025"}));
        b.sim.fixeDefaut(Cde::Manuel, {"NOK"});
        EXPECT_EQ(b.xz.DeplManuelAxe("Z", "F", 7), "Err-D08-NOK");
        EXPECT_EQ(b.recues().size(), 2); // the jog is sent once
    }
    BancXZ b(Genre::Automate);
    EXPECT_EQ(b.xz.DeplManuelAxe("X", "F", 25), "Ok");
    EXPECT_EQ(b.xz.DeplManuelAxe("z", "R", 25), "Ok");
    // The speed is written to 5044 and 5072 as 40 x 25 = 1000, or 03E8. The second jog has the
    // same speed and goes straight to its movement command, whatever the axis.
    EXPECT_EQ(b.recues(), cdes({"S@W0504403E8", "S@W0507203E8", "M@XF", "M@YR"}));
    // The remembered speed is four times the one asked: 25 gives 100.
    EXPECT_EQ(b.xz.DerniereVitesseManuelle, 100);
    EXPECT_EQ(b.sim.registre(5072), 1000);
}

// A jog speed the PLC did not take starts no jog and is not remembered: the next jog at the
// same speed writes it again instead of running at the old one.
TEST(CommandesXZManuel, AFailedJogSpeedWriteStartsNoJog)
{
    BancXZ b(Genre::Automate);
    // Sets a known remembered speed, 10 x 4 = 40, for the failures below to leave in place.
    ASSERT_EQ(b.xz.DeplManuelAxe("X", "F", 10), "Ok");
    const qsizetype avant = b.recues().size();
    // Only the second of the two speed writes fails, so the PLC ends up with one register changed.
    // The speed must then count as not written.
    b.sim.fixeDefaut(Cde::EcritureRegistre, {"NOK"}, 5072);
    EXPECT_EQ(b.xz.DeplManuelAxe("X", "F", 25),
              "Err:D26-La réponse sur modification d'un registre n'est pas 'WOK' (=NOK)");
    EXPECT_EQ(b.xz.DerniereVitesseManuelle, 40);
    // 40 x 2000 does not fit a register word: refused before anything is sent.
    EXPECT_TRUE(b.xz.DeplManuelAxe("Y", "F", 2000).startsWith("Err:D27-"));
    EXPECT_EQ(b.xz.DerniereVitesseManuelle, 40);
    // Two refused jogs leave just the two writes of the first: no movement command went out, and
    // the second was refused before sending.
    EXPECT_EQ(b.recuesDepuis(avant), cdes({"S@W0504403E8", "S@W0507203E8"}));
    b.sim.effaceDefauts();
    EXPECT_EQ(b.xz.DeplManuelAxe("X", "F", 25), "Ok");
    // Both registers are written again, including 5044, which had accepted the value the first
    // time.
    EXPECT_EQ(b.recuesDepuis(avant + 2), cdes({"S@W0504403E8", "S@W0507203E8", "M@XF"}));
    EXPECT_EQ(b.xz.DerniereVitesseManuelle, 100);
}

// In simulation the calls answer as if they had worked and leave a line in the message zone in
// place of the command.
TEST(CommandesXZManuel, SimulationSendsNothing)
{
    BancXZ b(Genre::Automate);
    b.s.Options().SetValue("ChkSimulDeplXZ", true);
    EXPECT_EQ(b.xz.ArretImmediatAxe("X"), "Ok");
    EXPECT_EQ(b.xz.DeplManuelAxe("X", "F", 25), "Ok");
    EXPECT_EQ(b.xz.VersionFirmwareXZ(), "XY-version mode simulation");
    EXPECT_TRUE(b.recues().isEmpty());
    EXPECT_TRUE(b.zone().contains("simul demande arret immédiat axe: X"));
    EXPECT_TRUE(b.zone().contains("simul demande deplacement manuel axe=X  sens=F  vitesse=25"));
    // The simulated jog is not remembered: no register was given its speed.
    EXPECT_EQ(b.xz.DerniereVitesseManuelle, 0);
}

// ------------------------------------------------------------------ PLC flags

TEST(CommandesXZFlags, RegisterToBoxesAndBack)
{
    // A value of register 5100, the boxes before the update, and what both must be afterwards.
    struct Case {
        quint16 registre;
        bool cochesAvant;
        bool multi, maintient;
        QStringList ecritures; // writes of 5100 made by the boxes' handlers
    };
    // A flag is two bits and counts as active only with both set: 0x0003 for multi, 0x0030 for
    // maintient. With 0x0013 the second has one bit of two, so its box is cleared and its handler
    // writes 0x0003. A box that changes makes its handler write the register once; boxes already
    // right write nothing, which is why the last case has an empty list.
    const Case cases[] = {
        {0x0033, false, true, true, cdes({"S@W051000033", "S@W051000033"})},
        {0x0001, true, false, false, cdes({"S@W051000000", "S@W051000000"})},
        {0x0013, true, true, false, cdes({"S@W051000003"})},
        {0x0033, true, true, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.registre);
        BancXZ b(Genre::Automate);
        // The boxes' handlers write this register when a box changes, so the boxes are set first
        // and the value under test is put in afterwards. The count of commands is taken last, to
        // leave these writes out.
        b.sim.fixeRegistre(5100, 0);
        b.s.Options().SetValue("Chk_AutoriseMultiPositionnement", c.cochesAvant);
        b.s.Options().SetValue("Chk_AutoriseMaintientPositions", c.cochesAvant);
        b.sim.fixeRegistre(5100, c.registre);
        const qsizetype avant = b.recues().size();
        EXPECT_EQ(b.xz.MajEtatFlagsAutomate(), "Ok");
        EXPECT_EQ(b.s.Options().Value("Chk_AutoriseMultiPositionnement"), c.multi);
        EXPECT_EQ(b.s.Options().Value("Chk_AutoriseMaintientPositions"), c.maintient);
        QStringList ecritures;
        // The update also reads 5100, so only the writes are kept for comparison.
        for (const QString& r : b.recuesDepuis(avant))
            if (r.startsWith(cde("S@W05100")))
                ecritures << r;
        EXPECT_EQ(ecritures, c.ecritures);
        EXPECT_TRUE(b.zone().contains("lect registre 5100 (avant) = " +
                                      QString::number(c.registre, 2).rightJustified(16, '0')));
        EXPECT_TRUE(b.zone().contains("lect registre 5100 (apres) = "));
    }
}

// Changing a flag reads the register, alters the flag's own two bits and writes the result back.
TEST(CommandesXZFlags, FlagChangeOnPlcBoardAndSimulation)
{
    BancXZ b(Genre::Automate);
    // The starting value has bits outside the change to be made: adding 0x0003 gives 0x0113, then
    // removing 0x0030 gives 0x0103. The bit 0x0100 belongs to neither flag and must survive both.
    b.sim.fixeRegistre(5100, 0x0110);
    EXPECT_EQ(b.xz.ChangeMultiPositionnement(true), "Ok");
    EXPECT_EQ(b.sim.registre(5100), 0x0113);
    EXPECT_EQ(b.xz.ChangeMaintientPositions(false), "Ok");
    EXPECT_EQ(b.sim.registre(5100), 0x0103);
    EXPECT_TRUE(b.zone().contains(" change etat 'Maintient Positions' = inactif  Ok"));
    // A failed read is the result, in the message zone too, and nothing is written.
    b.sim.fixeDefaut(Cde::LectureRegistre, {"NOK"}, 5100);
    const qsizetype avant = b.recues().size();
    EXPECT_EQ(b.xz.ChangeMultiPositionnement(false), R::D25);
    // Without the value read there is nothing sound to alter, and a write would overwrite the
    // other bits.
    EXPECT_EQ(b.recuesDepuis(avant), cdes({"S@R05100"}));
    EXPECT_TRUE(b.zone().endsWith(R::D25 + "\r\n"));
    EXPECT_EQ(b.xz.MajEtatFlagsAutomate(), R::D25);

    // The board has no such register: the change is reported in the zone and answers "Ok" without
    // sending, and the update does not even leave its trace there.
    BancXZ carte(Genre::Carte);
    carte.s.Options().SetValue("Chk_AutoriseMultiPositionnement", false); // ticked as drawn
    carte.s.Options().SetValue("Chk_AutoriseMultiPositionnement", true);  // the operator's click
    EXPECT_EQ(carte.xz.ChangeMaintientPositions(true), "Ok");
    EXPECT_EQ(carte.xz.MajEtatFlagsAutomate(), "Ok");
    EXPECT_TRUE(carte.recues().isEmpty());
    EXPECT_TRUE(carte.zone().contains(" change etat 'multi-positionnment' = actif  "));
    EXPECT_FALSE(carte.zone().contains("MAJ etat flags"));

    BancXZ simul(Genre::Automate);
    simul.s.Options().SetValue("ChkSimulDeplXZ", true);
    EXPECT_EQ(simul.xz.ChangeMultiPositionnement(true), "Ok");
    EXPECT_EQ(simul.xz.MajEtatFlagsAutomate(), "Ok");
    EXPECT_TRUE(simul.recues().isEmpty());
    // One message for the change and one for the update.
    EXPECT_EQ(simul.zone().count("Mode SIMULATION Ok"), 2);
}

// ------------------------------------------------------------------ module versions

TEST(CommandesXZModules, VersionsOnTheLaserPort)
{
    // The module versions travel on a port of their own, so a second simulator answers for it and
    // the carriage's controller is not involved.
    BancXZ b(Genre::Automate);
    DeviceSimulator lasers("2");
    DescPort& e = b.s.Ports().TabPorts[CommandesXZ::PortLasers];
    e.Libelle = "control Lasers";
    e.ModeReception = "M";
    e.AdresseIP = "127.0.0.1";
    // The simulator must already be listening, as the port number it returns goes into the
    // description that OuvrePort then uses.
    e.PortIP = QString::number(lasers.ecouteTcp());
    ASSERT_EQ(b.s.Ports().OuvrePort(CommandesXZ::PortLasers), "Ok");
    // The address of the laser board ends its version request, "V$1"; a finger module is asked by
    // its own number, as in "V%2".
    b.s.Params().AdresseCarteLasers = 1;
    lasers.regle("V$1", {"CTRL-LASER V2.3"});
    lasers.regle("V%2", {"FINGER V1.1"});
    lasers.regle("V%1", {"FINGER V1.0", Reponse::CheckSumFaux});
    EXPECT_EQ(b.xz.VersionModuleLaser(), "CTRL-LASER V2.3");
    EXPECT_EQ(b.xz.VersionModuleFinger(2), "FINGER V1.1");
    EXPECT_EQ(b.xz.VersionModuleFinger(1), "Err: check sum incorrecte");
    // The reply with a wrong checksum is asked for once more before the error is returned, hence
    // "V%1" twice.
    EXPECT_EQ(lasers.commandesRecues(), (QStringList{"V$1", "V%2", "V%1", "V%1"}));

    b.s.Options().SetValue("ChkSimulLaser", true);
    EXPECT_EQ(b.xz.VersionModuleLaser(), "module laser Simulation");
    EXPECT_EQ(b.xz.VersionModuleFinger(2), "module finger 2 Simulation");
    // Still the four commands from before: the simulated answers are made without the port.
    EXPECT_EQ(lasers.commandesRecues().size(), 4);
    // The finger module's request leaves the same message as the laser's, so the text is found
    // twice.
    EXPECT_EQ(b.zone().count(" simulation demande version module Control Laser"), 2);
}

} // namespace commandes_x_z_test
