/*
 * Checks how a command word becomes a binary record for the gripper program, and how the replies
 * become a return value, a status, measures, log text and counters. A scripted gripper at the far
 * end of the mailboxes notes the requests and plays prepared answers, on the same virtual clock
 * the tests use to measure waits. Answers have to be prepared before the command is called,
 * because the call blocks until it is answered or times out. A few tests do without that peer, to
 * fill a mailbox, hold one with another slot size or read the database alone. The station's busy
 * flag, its box counter and the message zone are the shared state checked after a command.
 */
#include "station/motion/LienGripper.h"

#include "gripper/mailbox/ProcessMailbox.h"
#include "gripper/records/HostMailboxes.h"
#include "peers/gripper/ScriptedGripper.h"
#include "tests/support/PendantAttenteGripper.h"
#include "tests/support/PrefixeMailbox.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSqlRecord>

#include <deque>
#include <functional>
#include <memory>
#include <string>

namespace lien_gripper_test {

using gripper::T_GSM;
using gripper::T_Gripper_Operation;
using gripper::T_PackList;
using peers::GripperReply;
using peers::GripperRequest;
using peers::ScriptedGripper;
namespace Op = gripper::GripperOp;

namespace {

// Thirteen characters, so in a record it takes a length byte of 13, the digits and ten blanks.
constexpr const char* kCode = "3400930000001";

// One call of CdeGripper, with the arguments a box handling sequence would pass.
struct Appel {
    // The first three fields are filled by position in the tests' braces, as in {word, face,
    // count}, so their order matters. A travel of 30 goes out as -30 with the default face 1 and
    // as +30 with face 2.
    QString mot;
    qint32 face = 1;
    qint32 count = 1;
    double deltaL = 30;
    QString code = QString::fromLatin1(kCode);
};

// Outputs start at zero, so a measure the command does not write reads as 0 in the expectations.
struct Resultat {
    bool ok = false;
    qint32 status = 0;
    qint32 first = 0, second = 0, third = 0;
};

// Gives each test its own station, link and mailbox prefix. The scripted gripper is not started
// here, because some tests need the requests to stay untaken.
class LienGripperTest : public ::testing::Test {
protected:
    LienGripperTest()
    {
        st().Traduction().InitMessages();
        // EXPECT is used because the ASSERT macros return from the function, which a constructor
        // does not allow. A failed load is therefore reported, but the test body still runs.
        EXPECT_TRUE(st().Params().LectureParametres().ok());
    }
    ~LienGripperTest() override
    {
        // The peer has to go before the link is closed. Left to the member destructors it would
        // still be alive during Close_GripperLink, since those run after this body.
        peer.reset();
        gripperlink::Close_GripperLink();
    }

    Station& st() { return *ts.station; }
    // Returns a copy of the text at the time of the call. A test that must tell one case's text
    // from an earlier case's clears ts.op.zone first.
    QString zone() const { return ts.op.zone; }
    // Called again, it replaces the peer by a new one whose request list starts empty. The peer
    // gets the station's clock, so its reply delays and the link's time-outs run on the same
    // virtual time.
    void DemarrePeer() { peer = std::make_unique<ScriptedGripper>(&ts.clock); }

    // Sends a box of 120 x 40 x 30 mm with a width travel of 45. The status starts at 4321, which
    // no reply in these tests uses, so finding 4321 afterwards proves that the command left the
    // caller's status alone.
    Resultat Cde(const Appel& a, qint32 statusAvant = 4321)
    {
        Resultat r;
        r.status = statusAvant;
        r.ok = lien.CdeGripper(a.code, 120, 40, 30, a.mot, a.deltaL, 45, a.count, a.face, r.status, r.first,
                               r.second, r.third);
        return r;
    }

    // Writes one product row, which counts as being on the gripper when the zone is "G"; "E" puts
    // it on a shelf. The height is fixed at 25, unlike the 30 that Cde sends, so a record shows
    // whether a pack came from a row or from the command's arguments.
    void BoiteSurGripper(int station, const QString& cip, int posY, int face = 1, const char* zone = "G",
                         int largeur = 40, int longueur = 120)
    {
        // A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_TRUE(st().BaseDAO
                        .exec(QStringLiteral("INSERT INTO ULX_ListeProduits (Cip, Libelle, Largeur, Longueur, Hauteur, "
                                             "CodeChargeur, Zone, Lieu, PosX, PosZ, Face, PosY) "
                                             "VALUES (?, ?, ?, ?, 25, ?, ?, '', 0, 0, ?, ?)"),
                              {cip, QStringLiteral("DOLIPRANE ") + cip, largeur, longueur, station,
                               QString::fromLatin1(zone), face, posY})
                        .ok());
    }

    // Declared first, so it is built before the station, the link and the peer, and destroyed
    // after them.
    PrefixeMailbox prefixe{"lg"};
    TestStation ts;
    LienGripper lien{st()};
    std::unique_ptr<ScriptedGripper> peer;
};

// Builds a reply whose code field holds raw text, with a length byte chosen apart from the text's
// real length. This lets a test give a length that contradicts the text, or none at all.
GripperReply Version(const std::string& texte, std::optional<std::uint8_t> octetLongueur)
{
    GripperReply r;
    r.RawCode = texte;
    r.RawCodeLengthByte = octetLongueur;
    return r;
}

// The 24 bytes of a pack's code in a request as sent.
std::string CodeBrut(const T_Gripper_Operation::Bytes& bytes, bool surGripper, int pack)
{
    // Packs are numbered from 1 here, so pack 1 adds no offset. The code is read from the encoded
    // bytes because the decoded record would not show how the unused positions are filled.
    const std::size_t at = (surGripper ? T_Gripper_Operation::OffPacksOnGripper : T_Gripper_Operation::OffPackList) +
                           T_PackList::OffPacks + static_cast<std::size_t>(pack - 1) * gripper::T_Pack::Size;
    return std::string(reinterpret_cast<const char*>(bytes.data() + at), gripper::T_Barcode::Size);
}

// Gives the 24 bytes expected for a code: "ABC" would become a byte 3, the three letters and 20
// blanks. The code may have at most 23 characters, because the unsigned subtraction would wrap
// with a longer one.
std::string BlancsA23(const std::string& code)
{
    return std::string(1, static_cast<char>(code.size())) + code + std::string(23 - code.size(), ' ');
}

} // namespace

// One command is sent per row, and both the decoded record and its raw bytes are compared. The
// rows pair faces 1 and 2 to show the sign change of the finger travel, and PUTA with its option
// on and off to show the two operation codes behind one word.
TEST_F(LienGripperTest, TheRecordCarriesFingerTravelBoxesAndTheWordsCode)
{
    DemarrePeer();
    struct Cas {
        const char* mot;
        qint32 face;
        qint32 count;
        bool puta3;
        std::int32_t opCode;
        float fingerPos;
        const char* log;
    };
    // Expected positions come from the default travel of 30: face 1 gives -30 and face 2 gives
    // +30. The log shows the value after the sign change, hence deltaL=-30mm in the first row.
    const Cas cas[] = {
        {"GET", 1, 2, false, Op::TEST_GET, -30.0f, " GRIPPER: GET 2x boite(s): cip=3400930000001 L=120mm l=40mm "
                                                   "h=30mm  deltaL=-30mm  deltaW=45mm face=1"},
        {"GET", 2, 1, false, Op::TEST_GET, 30.0f, "deltaL=30mm  deltaW=45mm face=2"},
        {"EMPTY", 1, 0, false, Op::EMPTY, -30.0f, " GRIPPER: EMPTY 0x boite(s)"},
        {"PUTA", 2, 1, true, Op::PUTA, 30.0f, " GRIPPER: PUTA(3) 1x boite(s)"},
        {"PUTA", 2, 1, false, Op::TEST_PUTA, 30.0f, " GRIPPER: PUTA(17) 1x boite(s)"},
        {"PUSH-PUTA", 2, 1, false, Op::SLOT_PUSH, 30.0f, " GRIPPER: PUSH-PUTA 1x"},
        {"IDENTIFYPACK", 2, 1, false, Op::IDENTIFY_P, 30.0f, " GRIPPER: IDENTIFYPACK 1x"},
    };
    std::size_t n = 0;
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.log);
        // Set for each row, since the option would otherwise keep the value of the row before and
        // PUTA would go out under the wrong code.
        st().Options().SetValue(QStringLiteral("Chk_UsePUTA3"), c.puta3);
        EXPECT_TRUE(Cde({QString::fromLatin1(c.mot), c.face, c.count}).ok);
        const auto requetes = peer->Requests();
        // The running count proves that one command makes one request. It stops the test on
        // failure, because the lines below read the last request.
        ASSERT_EQ(requetes.size(), ++n);
        const T_Gripper_Operation& r = requetes.back().Record;
        EXPECT_EQ(r.OpCode, c.opCode);
        // The caller's status of 4321 must not leak into the request, which goes out with 0.
        EXPECT_EQ(r.Status, 0);
        EXPECT_EQ(r.FingerPos, c.fingerPos);
        EXPECT_EQ(r.FingerWidth, 45.0f);
        ASSERT_EQ(r.Pack_List.Nactive, c.count);
        // The loop covers all the slots, not just the active ones, so leftovers of an earlier
        // command with more boxes would be seen. The first row sends two boxes and the next ones
        // at most one.
        for (int k = 0; k < T_PackList::MaxPacks; ++k) {
            const gripper::T_Pack& p = r.Pack_List.Packs[static_cast<std::size_t>(k)];
            if (k < c.count) {
                // The pack holds width, height, length in that order, while CdeGripper takes
                // length, width, height. The values 40, 30, 120 differ so that a swap shows.
                EXPECT_EQ(p, (gripper::T_Pack{kCode, 40, 30, 120, 0}));
                // Blank-padded over the 23 positions, the length byte the code's own.
                EXPECT_EQ(CodeBrut(requetes.back().Bytes, false, k + 1), BlancsA23(kCode));
            } else {
                EXPECT_EQ(p, gripper::T_Pack{}) << k;
                // An unused slot is 24 zero bytes, not a length of 0 followed by blanks.
                EXPECT_EQ(CodeBrut(requetes.back().Bytes, false, k + 1), std::string(24, '\0'));
            }
        }
        EXPECT_TRUE(zone().contains(QString::fromUtf8(c.log))) << zone().toStdString();
    }
}

// The rows are inserted with PosY 200 before PosY 50, and their sizes differ, so the expected
// order can come from the sort on PosY alone. One row of station 2 and one in zone E must stay out
// of the list.
TEST_F(LienGripperTest, BoxesOnTheGripperAreThisStationsGripperRowsByPosYButNotForClose)
{
    DemarrePeer();
    BoiteSurGripper(1, QStringLiteral("3400930000200"), 200, 1, "G", 41, 121);
    BoiteSurGripper(1, QStringLiteral("3400930000050"), 50, 2, "G", 42, 122);
    BoiteSurGripper(2, QStringLiteral("3400930000099"), 100);      // another station's gripper
    BoiteSurGripper(1, QStringLiteral("3400930000100"), 100, 1, "E"); // on a shelf

    EXPECT_TRUE(Cde({QStringLiteral("NOP")}).ok);
    // The request is copied because the next line keeps a reference into it.
    const GripperRequest envoi = peer->Requests().back();
    const T_PackList& g = envoi.Record.Packs_OnGripper;
    ASSERT_EQ(g.Nactive, 2);
    EXPECT_EQ(g.Packs[0], (gripper::T_Pack{"3400930000050", 42, 25, 122, 0}));
    EXPECT_EQ(g.Packs[1], (gripper::T_Pack{"3400930000200", 41, 25, 121, 0}));
    EXPECT_EQ(CodeBrut(envoi.Bytes, true, 2), BlancsA23("3400930000200"));
    EXPECT_EQ(g.Packs[2], gripper::T_Pack{});

    EXPECT_TRUE(Cde({QStringLiteral("CLOSE-GREVON"), 1, 0}).ok);
    EXPECT_EQ(peer->Requests().back().Record.OpCode, Op::CLOSE);
    // The rows are still in the database at this point, so the empty list comes from the word
    // CLOSE-GREVON and not from an empty gripper.
    EXPECT_EQ(peer->Requests().back().Record.Packs_OnGripper, T_PackList{});
}

// The same status can be a success for one word and a failure for another: -10 is accepted for
// PUTE and refused for NOP, and -2 is accepted for CHECK and refused for NOP. The status reaches
// the caller in both cases, so a caller has to look at the return value too.
TEST_F(LienGripperTest, AnswersAreJudgedByTheWordsRule)
{
    DemarrePeer();
    struct Cas {
        const char* mot;
        std::vector<GripperReply> reponses;
        bool ok;
        qint32 status;
        const char* log;
        std::int64_t attenteMin; // virtual ms the call must have taken
    };
    GripperReply tardive = GripperReply::WithStatus(0);
    // A reply 1500 ms late is still inside the NOP wait, so the command must wait for it and
    // succeed.
    tardive.DelayMs = 1500;
    // An empty reply list makes the gripper stay silent, which ends in status -99. The waits
    // differ by word: NOP and REF have constants of their own, and ACQUIRE gives up after 5000 ms.
    const Cas cas[] = {
        {"NOP", {GripperReply::WithStatus(0)}, true, 0, "reponse=OK", 0},
        {"NOP", {GripperReply::WithStatus(-15)}, true, -15, "PUTA: le PUTA est OK, mais il manquera la boite suivante pour le prochain PUT",
         0},
        {"PUTE", {GripperReply::WithStatus(-10)}, true, -10, "reponse=DefautSeparation", 0},
        {"NOP", {GripperReply::WithStatus(-10)}, false, -10, " Err: reponse gripper: DefautSeparation", 0},
        {"CHECK", {GripperReply::WithStatus(-2)}, true, -2, "reponse=NoEmpty", 0},
        {"NOP", {GripperReply::WithStatus(-2)}, false, -2, " Err: reponse gripper: NoEmpty", 0},
        {"PUTE", {GripperReply::WithStatus(-13)}, false, -13, " Err: reponse gripper: Err NOK (-13)", 0},
        {"REF", {GripperReply::WithStatus(-3)}, false, -3, " Err: reponse gripper: Err NOK (-3)", 0}, // no REF for a REF
        {"NOP", {tardive}, true, 0, "reponse=OK", 1500},
        {"NOP", {}, false, -99, " Err: reponse gripper: Err TimeOut", LienGripper::AttenteNOP},
        {"REF", {}, false, -99, " Err: reponse gripper: Err TimeOut", LienGripper::AttenteREF},
        {"ACQUIRE", {}, false, -99, "reponse=Err TimeOut", 5000},
    };
    std::size_t n = 0;
    for (const Cas& c : cas) {
        SCOPED_TRACE(std::string(c.mot) + " " + c.log);
        // Several rows expect the same text, such as "reponse=OK", so text left by an earlier row
        // would make a later check pass wrongly.
        ts.op.zone.clear();
        const QString mot = QString::fromLatin1(c.mot);
        // The answers are scripted under the operation code the word will send. The chain ends in
        // ACQUIRE, so a new word in the table needs its own branch here, or its answers would wait
        // under a code that is not requested.
        const std::int32_t code = mot == QLatin1String("NOP")     ? Op::IDLE
                                  : mot == QLatin1String("PUTE")  ? Op::TEST_PUTS
                                  : mot == QLatin1String("CHECK") ? Op::SLOT_CHECK
                                  : mot == QLatin1String("REF")   ? Op::REF
                                                                  : Op::ACQUIRE;
        peer->ScriptOnce(code, c.reponses);
        // Time is read from the virtual clock, so a wait of several seconds can be checked without
        // depending on real time.
        const std::int64_t avant = ts.clock.nowMs();
        const Resultat r = Cde({mot});
        const std::int64_t duree = ts.clock.nowMs() - avant;
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(peer->Requests().size(), ++n); // one request, nothing sent again
        EXPECT_TRUE(zone().contains(QString::fromUtf8(c.log))) << zone().toStdString();
        EXPECT_GE(duree, c.attenteMin);
        // For ACQUIRE this gives a range from 5000 up to but not including 6000 ms.
        if (c.status == -99) { // a wait ends within one library wait of its time-out
            EXPECT_LT(duree, c.attenteMin + 1000);
        }
    }
}

// Two ways for a wrong reply to reach a command are tried: one already waiting in the mailbox, and
// one arriving during the wait under another code. The first carries NOP's own code, so the code
// check alone could not reject it; it has to be removed before the request is sent.
TEST_F(LienGripperTest, AStaleReplyIsDrainedAndAReplyOfAnotherOperationIsDropped)
{
    DemarrePeer();
    T_Gripper_Operation ancienne;
    ancienne.OpCode = Op::IDLE;
    // With -10 a NOP fails, so taking this old reply for the answer would show at once in the
    // result.
    ancienne.Status = -10;
    peer->PutStaleReply(ancienne);
    // Two old replies are put, so removing just one of them would not be enough.
    peer->PutStaleReply(ancienne);
    // The gripper's answer to NOP comes after a reply under another code.
    GripperReply autre = GripperReply::WithStatus(-2);
    autre.OpCode = Op::EMPTY;
    // The foreign reply comes first and the real answer second, both for one request. The link
    // must go on waiting after it drops the first.
    peer->ScriptOnce(Op::IDLE, {autre, GripperReply::WithStatus(0)});

    const Resultat r = Cde({QStringLiteral("NOP")});
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(zone().contains(QStringLiteral(" reponse gripper ignorée: OpCode 5 (status -2) au lieu de 0")))
        << zone().toStdString();

    // A reply of another operation alone does not pass for the answer: the wait runs out.
    peer->ScriptOnce(Op::IDLE, {autre});
    // After the foreign reply nothing else comes, so the command must end with the time-out status
    // -99 and not with the dropped reply's -2.
    EXPECT_EQ(Cde({QStringLiteral("NOP")}).status, -99);
}

// The reply a request meets before its own answer, drained before it is sent or of another
// operation during its wait, is kept (the last one) for whoever settles what an earlier command
// did, and given once.
TEST_F(LienGripperTest, AnEarlierReplyIsKeptAndGivenOnce)
{
    DemarrePeer();
    // Before any command there is nothing to give, which shows as an empty optional.
    EXPECT_FALSE(lien.PrendReponseAnterieure().has_value());
    T_Gripper_Operation vide;
    vide.OpCode = Op::EMPTY;
    vide.Status = -2;
    T_Gripper_Operation get;
    get.OpCode = Op::TEST_GET;
    get.Status = -6;
    get.Packs_OnGripper.Nactive = 1;
    // Measures are rounded to whole mm when they are kept: 120.4 becomes 120 and 41.6 becomes 42.
    get.Packs_OnGripper.Packs[0].Length = 120.4f;
    get.Packs_OnGripper.Packs[0].Width = 41.6f;
    // Measured takes the status, then the width, then the length. This one is expected back as
    // length 130 and width 50.
    GripperReply pendant = GripperReply::Measured(-12, 50, 130, 0);
    pendant.OpCode = Op::TEST_GET;
    // The first case leaves replies in the mailbox before the command; the second scripts a
    // foreign reply ahead of the answer. Both run through the same checks, because the caller
    // should not need to know which way the reply came.
    const struct {
        const char* nom;
        std::function<void()> prepare;
        LienGripper::ReponseAnterieure attendue;
    } cas[] = {
        {"drained before the request, the last of two",
         [&] {
             peer->PutStaleReply(vide);
             // Put after the EMPTY reply, so this GET reply is the one expected back.
             peer->PutStaleReply(get);
         },
         {Op::TEST_GET, -6, 120, 42}},
        {"of another operation during the wait", [&] { peer->ScriptOnce(Op::IDLE, {pendant, GripperReply{}}); },
         {Op::TEST_GET, -12, 130, 50}},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        // Has to run before the NOP below, which is the command that meets the prepared replies.
        c.prepare();
        EXPECT_TRUE(Cde({QStringLiteral("NOP")}).ok) << zone().toStdString();
        const auto r = lien.PrendReponseAnterieure();
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->OpCode, c.attendue.OpCode);
        EXPECT_EQ(r->Status, c.attendue.Status);
        EXPECT_EQ(r->Longueur, c.attendue.Longueur);
        EXPECT_EQ(r->Largeur, c.attendue.Largeur);
        // The first call took the reply away, so a second one without a command between them finds
        // nothing.
        EXPECT_FALSE(lien.PrendReponseAnterieure().has_value());
        // A command answered with nothing before its answer leaves none.
        EXPECT_TRUE(Cde({QStringLiteral("NOP")}).ok);
        EXPECT_FALSE(lien.PrendReponseAnterieure().has_value());
    }
}

// Status -3 makes the link reference the gripper by itself and try the command once more. If the
// second try gets -3 as well, the link sends another REF but no third GET, and the call fails. The
// gripper is thus left referenced for the caller's next command.
TEST_F(LienGripperTest, NotReferencedMeansOneRefAfterEachRefusalAndTheCommandAtMostTwice)
{
    struct Cas {
        std::deque<std::int32_t> reponsesGET;
        std::vector<std::int32_t> requetes;
        bool ok;
    };
    // The first row gives GET, REF, GET and success. The second gives GET, REF, GET, REF and
    // failure, so the number of requests is bounded even when the gripper keeps answering -3.
    const Cas cas[] = {
        {{-3, 0}, {Op::TEST_GET, Op::REF, Op::TEST_GET}, true},
        {{-3, -3}, {Op::TEST_GET, Op::REF, Op::TEST_GET, Op::REF}, false},
    };
    for (const Cas& c : cas) {
        // A new peer is needed for each row, because RequestedOpCodes is compared as a whole and
        // must not hold the previous row's requests.
        DemarrePeer();
        // Each status is queued as a separate one-time script, so the first GET gets the first and
        // the repeated GET the second.
        for (std::int32_t s : c.reponsesGET)
            peer->ScriptOnce(Op::TEST_GET, {GripperReply::WithStatus(s)});
        std::vector<bool> drapeaux;
        // The counter refresh runs once per GET attempt and serves here as a probe inside the
        // command. The second value is read after the link's own REF, so it shows that this inner
        // command did not clear the busy flag.
        st().SurAfficheCompteurs = [&] { drapeaux.push_back(st().FonctionGripperEnCours); };
        const qint32 avant = st().Params().CptBoitesGET;

        // Three boxes are asked for and two attempts are made in both rows, hence the 6 added to
        // the counter below.
        const Resultat r = Cde({QStringLiteral("GET"), 1, 3});
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(peer->RequestedOpCodes(), c.requetes);
        // Counted at each attempt, and stored at once.
        EXPECT_EQ(st().Params().CptBoitesGET, avant + 6);
        QVariant stocke;
        // The value is read from the table itself, since the counter in memory would look right
        // even if nothing had been stored.
        ASSERT_TRUE(st().BaseDAO
                        .value(QStringLiteral("SELECT Valeur FROM ULX_ParamChargeurs WHERE CodeChargeur = 1 AND "
                                              "CodeVariable = 'NbTotalBoites'"),
                               {}, stocke)
                        .ok());
        EXPECT_EQ(stocke.toString(), QString::number(avant + 6));
        // The gripper stays busy through its own REF, up to the command's return.
        EXPECT_EQ(drapeaux, std::vector<bool>({true, true}));
        EXPECT_FALSE(st().FonctionGripperEnCours);
        EXPECT_TRUE(zone().contains(QStringLiteral(" demande REF du gripper car non fait")));
        EXPECT_TRUE(zone().contains(QStringLiteral(" rep=True  status= 0")));
    }
}

// The GET's count of boxes taken is a usage counter: a failure to store it is told in the
// message zone and the trace, and the command goes on with the count kept in memory.
TEST_F(LienGripperTest, AGetCountThatCannotBeStoredIsReported)
{
    DemarrePeer();
    // The trigger aborts the update of this one variable, so the rest of the station's database
    // keeps working. Its message must come through to the operator's text below.
    ASSERT_TRUE(st().BaseDAO
                    .exec(QStringLiteral("CREATE TRIGGER refus BEFORE UPDATE ON ULX_ParamChargeurs WHEN "
                                         "NEW.CodeVariable = 'NbTotalBoites' BEGIN SELECT RAISE(ABORT, 'disque plein'); END"))
                    .ok());
    // Both the option and the switch on the next line are set before the command, so that the
    // message can be looked for in the file as well as in the message zone.
    st().Options().SetValue(QStringLiteral("Chk_MemoTraceFichier"), true);
    st().Messages().BasculeTrace(true);
    const qint32 avant = st().Params().CptBoitesGET;
    EXPECT_TRUE(Cde({QStringLiteral("GET"), 1, 2}).ok);
    EXPECT_EQ(st().Params().CptBoitesGET, avant + 2);
    const QString ligne = QStringLiteral(" ***** ERREUR sauvegarde des compteurs (NbTotalBoites): erreur n° ");
    EXPECT_TRUE(zone().contains(ligne)) << zone().toStdString();
    EXPECT_TRUE(zone().contains(QStringLiteral("disque plein")));
    st().Messages().BasculeTrace(false);
    QFile trace(st().Messages().CheminTrace());
    ASSERT_TRUE(trace.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(trace.readAll()).contains(ligne));
}

// The second command is started from inside the first, through the counter refresh, as an event
// handler could do. It must be refused before it sends anything, and the refusal must leave the
// first command's state as it was.
TEST_F(LienGripperTest, ACommandStartedWhileAnotherRunsIsRefused)
{
    DemarrePeer();
    bool refusee = true;
    // Starts false, so the test fails if the callback never runs; the flag above starts true and
    // could not show that.
    bool toujoursOccupe = false;
    // An event handled during the GET (here its counter refresh) asks for another command.
    st().SurAfficheCompteurs = [&] {
        Resultat r{};
        // A refused command must not write to the caller's status, and 77 still being there proves
        // it.
        r.status = 77;
        refusee = !lien.CdeGripper(QString(), 0, 0, 0, QStringLiteral("NOP"), 0, 0, 0, 1, r.status, r.first,
                                   r.second, r.third) &&
                  r.status == 77;
        // Read after the refusal: the refused command must not release the busy flag, which
        // belongs to the GET still running.
        toujoursOccupe = st().FonctionGripperEnCours;
    };
    EXPECT_TRUE(Cde({QStringLiteral("GET")}).ok);
    EXPECT_TRUE(refusee);
    EXPECT_TRUE(toujoursOccupe);
    EXPECT_FALSE(st().FonctionGripperEnCours);
    EXPECT_EQ(peer->RequestedOpCodes(), std::vector<std::int32_t>{Op::TEST_GET});
    EXPECT_TRUE(zone().contains(
        QStringLiteral(" GRIPPER: cde 'NOP' impossible à démarrer car une fonction Gripper est en cours")));
}

// Every routine that talks to the gripper program, asked for by an event handled while a GET
// waits for its answer (the request taken, the answer not yet given), is refused as a second
// command is: run, it would take the GET's answer for its own or drop it, and the GET would
// end in a time-out although the gripper took the box.
TEST_F(LienGripperTest, AGripperExchangeAskedForDuringACommandsWaitIsRefused)
{
    DemarrePeer();
    GripperReply get = GripperReply::Measured(0, 40, 120, 0);
    // The delay opens a gap of 1000 virtual ms between taking the request and answering it, and
    // the routine under test is called in that gap.
    get.DelayMs = 1000;
    // The answer is set once and serves the GET of each round of the loop, unlike the one-time
    // scripts of other tests.
    peer->Script(Op::TEST_GET, {get});
    peer->Script(Op::SW_VERSION, {Version("Ver 1.367", std::nullopt)});
    const QString occupe = QStringLiteral("Err: une fonction Gripper est en cours");
    struct Cas {
        const char* nom;
        std::function<bool()> refusee; // runs the routine; true when it answered as refused
    };
    // Values AttendReponseGripper could overwrite. They are checked after the refusal, so taking
    // over the GET's answer would show.
    qint32 s = 55, a = 1, b = 2, c = 3;
    const Cas cas[] = {
        {"LireVersionGripper", [&] { return lien.LireVersionGripper(1000) == occupe; }},
        {"LireStatusModulesGripper", [&] { return lien.LireStatusModulesGripper(1000) == occupe; }},
        {"LireStatusGripper", [&] { return lien.LireStatusGripper(1000) == occupe; }},
        {"VideBufferReceptionGripper", [&] { return !lien.VideBufferReceptionGripper(); }},
        {"EnvoiMessageGripper", [&] { return !lien.EnvoiMessageGripper(T_Gripper_Operation{}); }},
        {"AttendReponseGripper",
         [&] { return lien.AttendReponseGripper(1000, s, a, b, c) == occupe && s == 55 && a == 1; }},
        {"AfficheContenuGripper",
         [&] {
             lien.AfficheContenuGripper();
             // No box was put in the table, so an empty list here means that not even the two
             // heading lines were written.
             return st().Gripper().Lignes().isEmpty();
         }},
    };
    for (const Cas& k : cas) {
        SCOPED_TRACE(k.nom);
        const auto avant = peer->Requests().size();
        // State reads are counted apart from requests, so this second counter is needed to show
        // that a refused LireStatusGripper asked nothing.
        const int etatsAvant = peer->StateAnswersPut();
        ts.op.zone.clear();
        bool refusee = false, occupeDedans = false;
        // Lives for one round of the loop, so the next round installs its own call in its place.
        const PendantAttenteGripper pendant(*peer, Op::TEST_GET, [&] {
            refusee = k.refusee();
            occupeDedans = st().FonctionGripperEnCours;
        });
        const Resultat r = Cde({QStringLiteral("GET")});
        // Without this check a hook that never ran would be harder to tell from a routine that was
        // not refused.
        EXPECT_TRUE(pendant.Fired());
        EXPECT_TRUE(refusee);
        EXPECT_TRUE(occupeDedans);
        EXPECT_TRUE(r.ok) << zone().toStdString();
        EXPECT_EQ(r.status, 0);
        // The GET must still receive its own measured length of 120, so the refused routine did
        // not consume the reply.
        EXPECT_EQ(r.first, 120);
        EXPECT_FALSE(st().FonctionGripperEnCours);
        EXPECT_EQ(peer->Requests().size(), avant + 1);
        EXPECT_EQ(peer->Requests().back().Record.OpCode, Op::TEST_GET);
        EXPECT_EQ(peer->StateAnswersPut(), etatsAvant);
        EXPECT_FALSE(zone().contains(QStringLiteral("reponse gripper ignorée"))) << zone().toStdString();
        EXPECT_TRUE(zone().contains(QStringLiteral(" GRIPPER: cde '") + QLatin1String(k.nom) +
                                    QStringLiteral("' impossible à démarrer car une fonction Gripper est en cours")))
            << zone().toStdString();
    }
    // Outside a command the version is read again.
    EXPECT_EQ(lien.LireVersionGripper(1000), QStringLiteral("Ver 1.367"));
}

// For this code a reply of status 0 is not enough: the link then reads the gripper's state and
// fails the put if it shows an error. The caller's status is 0 in all four rows, so success can be
// told from the return value alone.
TEST_F(LienGripperTest, APutWithCodeThreeSucceedsOnlyWhenTheGripperIsNotInError)
{
    DemarrePeer();
    st().Options().SetValue(QStringLiteral("Chk_UsePUTA3"), true);
    struct Cas {
        std::int32_t etat;
        std::int32_t erreur;
        bool muet;
        bool ok;
        const char* log;
    };
    // The rows cover the error state, an error flag with another state, a state that cannot be
    // read, and a normal idle gripper. An unreadable state counts as failure, since nothing then
    // confirms the put.
    const Cas cas[] = {
        {Op::ERROR, 1, false, false, " Err: PUTA(3): le gripper est en ERREUR (Gripper_STATE= -2"},
        // Read right after the reply, the state may still be the drive reset's; the error
        // flag is already set.
        {Op::RESET, 1, false, false, " Err: PUTA(3): le gripper est en ERREUR (Gripper_STATE= 14"},
        {Op::ERROR, 1, true, false, " Err: PUTA(3): état du gripper illisible"},
        {Op::IDLE, 0, false, true, "reponse=OK"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.log);
        T_GSM etat;
        etat.State = c.etat;
        etat.ErrorSinceRef = c.erreur;
        // The last argument makes the gripper leave the state request unanswered, while it still
        // answers commands.
        peer->SetState(etat, 0, c.muet);
        const Resultat r = Cde({QStringLiteral("PUTA")});
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(peer->Requests().back().Record.OpCode, Op::PUTA);
        EXPECT_TRUE(zone().contains(QString::fromUtf8(c.log))) << zone().toStdString();
    }
}

// Unlike -3, this refusal must not start an automatic REF. The gripper wants a RESET first, and
// that decision stays with the caller.
TEST_F(LienGripperTest, AGripperInErrorIsReportedWithItsStatusAndNotReferencedAgain)
{
    DemarrePeer();
    for (const char* mot : {"NOP", "GET", "PUTE"}) {
        SCOPED_TRACE(mot);
        // The three answers cover the codes of the three words, so the loop needs no mapping from
        // word to code.
        peer->Script(Op::IDLE, {GripperReply::WithStatus(gripper::GripperResult::REFUSED_IN_ERROR)});
        peer->Script(Op::TEST_GET, {GripperReply::WithStatus(gripper::GripperResult::REFUSED_IN_ERROR)});
        peer->Script(Op::TEST_PUTS, {GripperReply::WithStatus(gripper::GripperResult::REFUSED_IN_ERROR)});
        const auto avant = peer->Requests().size();
        const Resultat r = Cde({QString::fromLatin1(mot)});
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.status, -32033);
        // One more request and no other: neither a REF nor a second try of the command.
        EXPECT_EQ(peer->Requests().size(), avant + 1);
    }
    EXPECT_TRUE(zone().contains(QStringLiteral(" Err: reponse gripper: Err NOK (-32033)")));
    EXPECT_TRUE(zone().contains(QStringLiteral(" gripper en ERREUR: il refuse toute commande avant un RESET puis un REF")));
}

// Bad arguments are refused before sending, with the status and the box counter untouched. Too
// many boxes on the gripper are treated by word: GET, PUTE and PUTA are refused, while EMPTY and
// NOP go out with the first five.
TEST_F(LienGripperTest, RecordsNeverHoldMoreThanFivePacksOrCodesLongerThan23Characters)
{
    DemarrePeer();
    // The codes end in their own PosY, from 60 down to 10, so the order in the record can be read
    // from the codes themselves.
    for (int y = 60; y >= 10; y -= 10) // six boxes, inserted against their order on the belt
        BoiteSurGripper(1, QStringLiteral("34009300000%1").arg(y), y);
    struct Cas {
        const char* mot;
        qint32 count;
        int longueurCode;
        bool envoye;
        const char* log;
    };
    // The limits are met from both sides: 6 and -1 boxes are refused and 5 accepted, a code of 24
    // characters is refused and one of 23 accepted. NOP carries no box, so its code of 30
    // characters is not sent and does not stop it.
    const Cas cas[] = {
        {"GET", 6, 13, false, "' non envoyée au gripper: nombre de boites 6 incorrect (0 à 5)"},
        {"PUTE", -1, 13, false, "' non envoyée au gripper: nombre de boites -1 incorrect (0 à 5)"},
        {"PUTE", 1, 24, false, "' non envoyée au gripper: code '"},
        {"GET", 1, 13, false, "Err: cde 'GET' non envoyée au gripper: 6 boites sur le gripper (5 au maximum)"},
        {"PUTE", 1, 13, false, "Err: cde 'PUTE' non envoyée au gripper: 6 boites sur le gripper (5 au maximum)"},
        {"PUTA", 1, 13, false, "Err: cde 'PUTA' non envoyée au gripper: 6 boites sur le gripper (5 au maximum)"},
        {"EMPTY", 5, 23, true, " 6 boites sur le gripper: seules les 5 premières sont envoyées"},
        {"NOP", 0, 30, true, " 6 boites sur le gripper: seules les 5 premières sont envoyées"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.log);
        ts.op.zone.clear();
        const auto avant = peer->Requests().size();
        // Kept to show that a refused GET is not counted as boxes taken.
        const qint32 compteur = st().Params().CptBoitesGET;
        // The brace sets word, face and count; the travel keeps its default and the code is
        // replaced on the next line.
        Appel a{QString::fromLatin1(c.mot), 1, c.count};
        a.code = QString(c.longueurCode, QLatin1Char('7'));
        const Resultat r = Cde(a);
        EXPECT_EQ(r.ok, c.envoye);
        // A sent command returns the gripper's 0, and a refused one leaves the starting 4321.
        EXPECT_EQ(r.status, c.envoye ? 0 : 4321);
        EXPECT_EQ(st().Params().CptBoitesGET, compteur);
        EXPECT_FALSE(st().FonctionGripperEnCours);
        EXPECT_TRUE(zone().contains(QString::fromUtf8(c.log))) << zone().toStdString();
        ASSERT_EQ(peer->Requests().size(), avant + (c.envoye ? 1 : 0));
        if (!c.envoye)
            continue;
        const GripperRequest envoi = peer->Requests().back();
        const T_PackList& g = envoi.Record.Packs_OnGripper;
        ASSERT_EQ(g.Nactive, 5);
        // The expected codes end in 10, 20, 30, 40 and 50, so the box left out is the one with the
        // highest PosY, 60.
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ(g.Packs[static_cast<std::size_t>(k)].Barcode.Text(), "34009300000" + std::to_string(10 * (k + 1)));
        // A code of 23 characters fills the field without a blank. With a count of 0 the slot
        // stays all zero.
        EXPECT_EQ(CodeBrut(envoi.Bytes, false, 1), c.count ? BlancsA23(std::string(23, '7')) : std::string(24, '\0'));
    }
}

// Measures arrive as fractions and are rounded to the nearest whole number, an exact half going to
// the even one: 2.5 gives 2 and 3.5 gives 4. The first result is the length and the second the
// width, the reverse of their order in Measured.
TEST_F(LienGripperTest, GetGivesBackItsMeasuresHalvesToEvenAndReportsABoxStickingOut)
{
    DemarrePeer();
    struct Erreur {
        qint32 index, posX, code;
        QString cip, lieu, fonction, msg;
    };
    std::vector<Erreur> erreurs;
    // Records the calls to the station's error list, so the test can check both that an entry was
    // made and that none was made.
    st().SurAjoutErreur = [&](qint32 index, const QString& cip, const QString& lieu, qint32 posX,
                              const QString& fonction, qint32 code, const QString& msg) {
        erreurs.push_back({index, posX, code, cip, lieu, fonction, msg});
    };
    struct Cas {
        GripperReply reponse;
        bool ok;
        qint32 first, second;
        const char* log;
        bool erreurListe;
    };
    // The last number of Measured is how far a box sticks out: 0.4 rounds to 0 and reports
    // nothing, 1.5 rounds to 2 ticks and makes an entry. The third row fails with -6, yet its
    // measures, 119.6 and 38, are still given back as 120 and 38.
    const Cas cas[] = {
        {GripperReply::Measured(0, 2.5f, 3.5f, 0.4f), true, 4, 2, "reponse=OK", false},
        {GripperReply::Measured(0, 3.5f, 2.5f, 1.5f), true, 2, 4,
         " une boite à dépasser à l'arrière lors du GET de 2 ticks", true},
        {GripperReply::Measured(-6, 38.0f, 119.6f, 0), false, 120, 38, "LargeurLu=38  LongueurLu=120 mm", false},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.log);
        erreurs.clear();
        peer->ScriptOnce(Op::TEST_GET, {c.reponse});
        const Resultat r = Cde({QStringLiteral("GET")}, 0);
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.first, c.first);
        EXPECT_EQ(r.second, c.second);
        // The overhang goes to the log and the error list, not to the third result, which stays 0
        // even in the second row.
        EXPECT_EQ(r.third, 0);
        EXPECT_TRUE(zone().contains(QString::fromUtf8(c.log))) << zone().toStdString();
        // Has to stop the test on a mismatch, because front() below needs an entry.
        ASSERT_EQ(erreurs.size(), c.erreurListe ? 1u : 0u);
        if (c.erreurListe) {
            const Erreur& e = erreurs.front();
            EXPECT_EQ(e.index, 0);
            EXPECT_EQ(e.cip, QString());
            EXPECT_EQ(e.lieu, QString());
            EXPECT_EQ(e.posX, 0);
            EXPECT_EQ(e.fonction, QStringLiteral("GET"));
            EXPECT_EQ(e.code, 0);
            EXPECT_EQ(e.msg, QStringLiteral("Avt: boite dépasse du gripper (2 ticks)"));
        }
    }
}

// The same reply fields mean different things from word to word, and not all of them come back to
// the caller. EMPTY gives one length and IDENTIFYPACK a length and a width, while PACKMOVEUNTIL
// and PUTE just log theirs.
TEST_F(LienGripperTest, WordResultsOfEmptyIdentifyAndBeltMove)
{
    DemarrePeer();
    struct Cas {
        const char* mot;
        std::int32_t opCode;
        GripperReply reponse;
        qint32 first, second;
        const char* log;
    };
    // For PACKMOVEUNTIL the width field tells whether a box was seen, 0 or 1, and the length field
    // how far the belt turned. For IDENTIFYPACK a width of 41.5 becomes 42, the even neighbour.
    const Cas cas[] = {
        {"EMPTY", Op::EMPTY, GripperReply::Measured(0, 0, 250.4f, 0), 250, 0,
         " --> 250 mm de boite(s) vue(s) par la fonction EMPTY"},
        {"IDENTIFYPACK", Op::IDENTIFY_P, GripperReply::Measured(0, 41.5f, 118, 0), 118, 42, "reponse=OK"},
        {"PACKMOVEUNTIL", Op::MOVE_UNTIL, GripperReply::Measured(0, 0, 300, 0), 0, 0,
         " --> Aucune boite détectée      le tapis a tourné sur 300 mm"},
        {"PACKMOVEUNTIL", Op::MOVE_UNTIL, GripperReply::Measured(0, 1, 120, 0), 0, 0,
         " -->  boite détectée      le tapis a tourné sur 120 mm"},
        {"PUTE", Op::TEST_PUTS, GripperReply::Measured(-10, 40, 121, 0), 0, 0, " LargLuPUT=40  LongLuPUT=121 mm"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.log);
        peer->ScriptOnce(c.opCode, {c.reponse});
        // The starting status is 0 here; the PUTE row still succeeds because its reply of -10 is
        // accepted for that word.
        const Resultat r = Cde({QString::fromLatin1(c.mot)}, 0);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.first, c.first);
        EXPECT_EQ(r.second, c.second);
        EXPECT_TRUE(zone().contains(QString::fromUtf8(c.log))) << zone().toStdString();
    }
}

// DEMO is a known word that succeeds after a wait of one second, without the gripper. Words are
// case-sensitive, so "get" is unknown: it is logged like a command, then fails with the status
// left as it was.
TEST_F(LienGripperTest, UnknownWordsAndDemoSendNothing)
{
    DemarrePeer();
    const std::int64_t avant = ts.clock.nowMs();
    EXPECT_TRUE(Cde({QStringLiteral("DEMO")}).ok);
    EXPECT_GE(ts.clock.nowMs() - avant, 1000);
    EXPECT_TRUE(zone().contains(QStringLiteral("tempo 1s")));
    const Resultat r = Cde({QStringLiteral("get")});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.status, 4321);
    EXPECT_TRUE(zone().contains(QStringLiteral(" GRIPPER: get 1x boite(s)")));
    EXPECT_TRUE(peer->Requests().empty());
    EXPECT_FALSE(st().FonctionGripperEnCours);
}

// In simulation the results come from the arguments and the ticked switches. The peer runs all the
// same, so a request sent by mistake would be seen in its list.
TEST_F(LienGripperTest, SimulationAnswersWithoutTheGripperProgram)
{
    DemarrePeer();
    std::deque<double> tirages;
    // The random source is replaced by a queue of chosen draws. front() needs a value in the
    // queue, so a case that makes the link draw must have pushed one before.
    lien.SetAleatoire([&] {
        const double t = tirages.front();
        tirages.pop_front();
        return t;
    });
    struct Cas {
        const char* mot;
        std::vector<const char*> cases; // switches ticked besides ChkSimulGripper
        double tirage;
        bool ok;
        qint32 status, first, second;
    };
    // A draw of 0.0, 0.5 or 0.999 picks -6, -7 or -12 for a missing box; -1 marks a row that
    // pushes no draw. With two boxes of 120 a simulated GET gives 240, while IDENTIFYPACK gives
    // the length of one. Where no fault is simulated the status keeps its 4321.
    const Cas cas[] = {
        {"GET", {"ChkSimulGetNoBox"}, 0.0, false, -6, 0, 0},
        {"GET", {"ChkSimulGetNoBox"}, 0.5, false, -7, 0, 0},
        {"GET", {"ChkSimulGetNoBox"}, 0.999, false, -12, 0, 0},
        {"GET", {}, -1, true, 4321, 240, 40},
        {"GET", {"ChkSimulErreurMesure"}, -1, true, 4321, 33, 22},
        {"IDENTIFYPACK", {}, -1, true, 4321, 120, 40},
        {"IDENTIFYPACK", {"ChkSimulErreurMesure"}, -1, true, 4321, 30, 20},
        {"PUTE", {"ChkSimulPUTerreurSeparation"}, -1, true, -10, 0, 0},
        {"PUTA", {"ChkSimulPUTerreurSeparation"}, -1, true, -10, 0, 0},
        {"PUTA", {}, -1, true, 4321, 0, 0},
        {"EMPTY", {}, -1, true, 4321, 100, 0},
        {"RANGE", {}, -1, true, 4321, 0, 0},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.mot);
        // All the switches are cleared first, otherwise a fault ticked for one row would still act
        // in the next.
        for (const QString& s : OptionsModel::SimulationSwitches())
            st().Options().SetValue(s, false);
        st().Options().SetValue(QStringLiteral("ChkSimulGripper"), true);
        for (const char* s : c.cases)
            st().Options().SetValue(QString::fromLatin1(s), true);
        if (c.tirage >= 0)
            tirages.push_back(c.tirage);
        const Resultat r = Cde({QString::fromLatin1(c.mot), 1, 2});
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.first, c.first);
        EXPECT_EQ(r.second, c.second);
        EXPECT_FALSE(st().FonctionGripperEnCours);
    }
    // An empty queue proves that each of the three pushed draws was used.
    EXPECT_TRUE(tirages.empty());
    EXPECT_TRUE(peer->Requests().empty());
    EXPECT_TRUE(zone().contains(QStringLiteral("simul ")));
}

// The text is taken up to its NUL, whatever the length byte says: 0, 200 and 3 all give a usable
// version. The result stops at 23 characters, so the third text, which has 24, loses its final
// "e".
TEST_F(LienGripperTest, VersionIsReadFromPackOnesCodeUpToItsNul)
{
    DemarrePeer();
    GripperReply autre = Version("Ver 9.999", std::nullopt);
    autre.OpCode = Op::IDLE;
    struct Cas {
        std::vector<GripperReply> reponses;
        const char* resultat;
        bool sansReponse = false;
    };
    // An empty version and a silent gripper return the same text, so the flag is what tells them
    // apart. A refusal has a text of its own, and a reply of another operation is skipped.
    const Cas cas[] = {
        {{Version("Ver 1.367", 0)}, "Ver 1.367"},
        {{Version("Ver 1.367", 200)}, "Ver 1.367"},
        {{Version("2010-05-21 0140 et suite", 3)}, "2010-05-21 0140 et suit"},
        {{autre, Version("Ver 1.367", 9)}, "Ver 1.367"},
        {{Version("", 0)}, "Err: version grevon inconnue"},
        {{GripperReply::WithStatus(gripper::GripperResult::REFUSED_IN_INIT)}, "Err: fonction version grevon non reconnue"},
        {{}, "Err: version grevon inconnue", true},
    };
    // Everything but the operation code keeps its default, and the request is compared with this
    // as a whole.
    T_Gripper_Operation demande;
    demande.OpCode = Op::SW_VERSION;
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.resultat);
        peer->ScriptOnce(Op::SW_VERSION, c.reponses);
        // Starts as the opposite of the expected value, so the check fails if the call does not
        // write the flag.
        bool sansReponse = !c.sansReponse;
        EXPECT_EQ(lien.LireVersionGripper(1000, &sansReponse), QString::fromLatin1(c.resultat));
        EXPECT_EQ(sansReponse, c.sansReponse);
        EXPECT_EQ(peer->Requests().back().Record, demande);
    }
}

// A pack list is used here to carry readings of five modules, one per slot. The width field holds
// the position, the height field the current, and the last two numbers the values logged as C- and
// C+.
TEST_F(LienGripperTest, ModuleStatusIsLoggedPerModule)
{
    DemarrePeer();
    GripperReply modules;
    T_PackList packs;
    packs.Nactive = 5;
    // Each slot gets different numbers, so a mixed-up module or field would show. The positions
    // are logged with two decimals: 10.126 becomes 10.13 and 20.252 becomes 20.25.
    for (int k = 0; k < 5; ++k)
        packs.Packs[static_cast<std::size_t>(k)] = {"", 10.126f * float(k + 1), 0.5f + float(k), float(k), 1.0f};
    modules.Packs = packs;
    GripperReply autre = modules;
    autre.OpCode = Op::SW_VERSION;
    // The first reply has the same contents under another code. If it were logged too, the count
    // of position lines below would exceed five.
    peer->ScriptOnce(Op::IO_STATUS, {autre, modules});

    EXPECT_EQ(lien.LireStatusModulesGripper(1000), QStringLiteral("Ok"));
    const T_Gripper_Operation demande = peer->Requests().back().Record;
    EXPECT_EQ(demande.OpCode, Op::IO_STATUS);
    EXPECT_EQ(demande.FingerPos, 1.0f);
    for (const char* ligne : {" module FB  Pos=10.13 mm   I =0.5 A  C-=0  C+=1", " module F1  Pos=20.25 mm   I =1.5 A  C-=1  C+=1",
                              " module B2  Pos=50.63 mm   I =4.5 A  C-=4  C+=1", " t lecture status module = "})
        EXPECT_TRUE(zone().contains(QString::fromLatin1(ligne))) << ligne << "\n" << zone().toStdString();
    EXPECT_EQ(zone().count(QStringLiteral("  Pos=")), 5);

    // A refusal and a silent gripper give different texts, so the operator can tell a gripper that
    // does not know the function from one that does not answer.
    const std::pair<std::vector<GripperReply>, const char*> erreurs[] = {
        {{GripperReply::WithStatus(-32033)}, "Err: fonction lect status modules gripper non reconnue"},
        {{}, "Err: status module gripper inconnue"},
    };
    for (const auto& [reponses, texte] : erreurs) {
        peer->ScriptOnce(Op::IO_STATUS, reponses);
        EXPECT_EQ(lien.LireStatusModulesGripper(1000), QString::fromLatin1(texte));
    }
}

// The requests mailbox is filled by hand and no peer empties it, so a command cannot be placed. It
// must then give up, release the busy flag and leave the caller's status alone.
TEST_F(LienGripperTest, NothingGoesOutWhileTheRequestMailboxStaysFull)
{
    // No gripper program takes the requests: two wait already.
    gripper::T_ProcessMailbox cmd(gripper::TaskCmdMBName, gripper::TaskMBSlots,
                                  static_cast<std::int32_t>(T_Gripper_Operation::Size), false, nullptr, "test");
    const auto octets = T_Gripper_Operation{}.Encode();
    for (int i = 0; i < 2; ++i) {
        bool ok = false;
        // A wait of 0 makes the put return at once, and the flag tells whether the record found a
        // slot.
        cmd.PutTimed(octets.data(), static_cast<std::int32_t>(octets.size()), 0.0f, ok);
        ASSERT_TRUE(ok);
    }
    const Resultat r = Cde({QStringLiteral("PUSH-PUTA")});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.status, 4321);
    EXPECT_TRUE(zone().contains(QStringLiteral("Err: impossible envoi cde 'Push' vers gripper")));
    EXPECT_FALSE(st().FonctionGripperEnCours);
    bool sansReponse = false;
    // A request that could not be sent also counts as no reply, though its text differs from that
    // of a request left unanswered.
    EXPECT_EQ(lien.LireVersionGripper(1000, &sansReponse), QStringLiteral("Err: TimeOut version grevon"));
    EXPECT_TRUE(sansReponse);
    EXPECT_EQ(lien.LireStatusModulesGripper(1000), QStringLiteral("Err: TimeOut status modules gripper"));
}

// The reply mailbox is taken with slots of 100 bytes before the first command, because the link
// opens its mailboxes at that moment. The failure ends the station program after a critical
// message, and the command itself returns false with the busy flag released.
TEST_F(LienGripperTest, AnUnusableGripperLibraryEndsTheProgram)
{
    // Another program holds the reply mailbox with another slot size.
    gripper::T_ProcessMailbox squatter(gripper::TaskMsgMBName, gripper::TaskMBSlots, 100, false, nullptr, "other");
    const Resultat r = Cde({QStringLiteral("NOP")});
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(st().FonctionGripperEnCours);
    // Stops the test when there is no prompt, because front() below needs one.
    ASSERT_EQ(ts.op.prompts.size(), 1);
    const ScriptedOperator::Prompt& p = ts.op.prompts.front();
    EXPECT_EQ(p.icon, MsgIcon::Critical);
    EXPECT_TRUE(p.text.startsWith(QStringLiteral("Erreur n°48 mailbox MB_Grevon_Gripper_TaskMsg")))
        << p.text.toStdString();
    EXPECT_TRUE(p.text.endsWith(QStringLiteral("\r\rCe fichier est obligatoire pour le fonctionnement du gripper")));
    EXPECT_TRUE(ts.op.ended);
    EXPECT_TRUE(st().FinProgrammeDemandee());
}

// A state answer that arrives after its time-out stays behind and must not be taken for the answer
// to the next request. Taken by mistake, it would log step 99 and the error state instead of step
// 4 and state 0.
TEST_F(LienGripperTest, StateRecordIsLoggedAndALateAnswerIsNotTakenNextTime)
{
    DemarrePeer();
    T_GSM tardif;
    tardif.State = Op::ERROR;
    tardif.Step = 99;
    // The answer comes after 500 ms and the read below waits 200, so the time-out is certain.
    peer->SetState(tardif, 500);
    EXPECT_EQ(lien.LireStatusGripper(200), QStringLiteral("Err TimeOut"));
    // The gripper program answers after all, once its time has come.
    ASSERT_TRUE(ScriptedGripper::WaitFor([&] {
        // Time is moved on in the test, since no call of the link is waiting any more to let it
        // pass.
        ts.clock.advance(100);
        return peer->StateAnswersPut() == 1;
    }));

    // The cycle count exceeds 32 bits, so a narrower conversion on the way to the log would change
    // it. The two error counters differ, because the log names RECV before SEND while the record
    // holds them the other way round.
    peer->SetState(T_GSM{.State = Op::IDLE,
                         .Step = 4,
                         .Referenced = 1,
                         .ErrorSinceRef = 0,
                         .Acquired = 1,
                         .CommOK = 1,
                         .COMM_CycleCount = 5000000000LL,
                         .Send_CommError = 2,
                         .Recv_CommError = 3});
    ts.op.zone.clear();
    EXPECT_EQ(lien.LireStatusGripper(2000), QStringLiteral("Ok"));
    EXPECT_TRUE(zone().contains(QStringLiteral(
        " contenu status Grevon:  compteur de cycle= 5000000000  compteur d'erreur RECV= 3  compteur d'erreur SEND= 2"
        "  connexion COM= 1  erreur gripper= 0  REF OK= 1  remote control= 1  Gripper_STATE= 0  Gripper_STEP= 4")))
        << zone().toStdString();
}

// Both the list and the drawing are built from the database rows, so no gripper is started. Rows
// are inserted with the higher PosY first and must come out by PosY, without the box in zone E.
TEST_F(LienGripperTest, GripperContentsListAndDrawing)
{
    BoiteSurGripper(1, QStringLiteral("3400930000200"), 200, 2, "G", 40, 120);
    BoiteSurGripper(1, QStringLiteral("3400930000050"), 50, 1, "G", 30, 100);
    BoiteSurGripper(1, QStringLiteral("3400930000100"), 100, 1, "E");
    QVariant i1, i2;
    // The index is assigned by the database, so it is read back to build the expected lines.
    ASSERT_TRUE(st().BaseDAO.value(QStringLiteral("SELECT \"index\" FROM ULX_ListeProduits WHERE PosY = 50"), {}, i1).ok());
    ASSERT_TRUE(st().BaseDAO.value(QStringLiteral("SELECT \"index\" FROM ULX_ListeProduits WHERE PosY = 200"), {}, i2).ok());
    int signaux = 0;
    QObject::connect(&st().Gripper(), &ContenuGripper::Changed, [&] { ++signaux; });

    lien.AfficheContenuGripper();
    // The whole refresh gives one signal, not one per box or per line.
    EXPECT_EQ(signaux, 1);
    const QStringList lignes = st().Gripper().Lignes();
    // Two heading lines and one line for each of the two boxes on the gripper.
    ASSERT_EQ(lignes.size(), 4);
    EXPECT_EQ(lignes[0], QStringLiteral(" y  F index    cip         libelle"));
    EXPECT_EQ(lignes[1], QString(49, QLatin1Char('-')));
    // Columns have fixed widths: PosY is padded to 3, the index to 6 and the label to 30, which
    // leaves seven blanks after its 23 characters.
    EXPECT_EQ(lignes[2], QStringLiteral("50  1 %1 3400930000050 DOLIPRANE 3400930000050       ")
                             .arg(i1.toString().leftJustified(6)));
    EXPECT_EQ(lignes[3], QStringLiteral("200 2 %1 3400930000200 DOLIPRANE 3400930000200       ")
                             .arg(i2.toString().leftJustified(6)));

    const QList<FormeGripper> d = st().Gripper().Dessin();
    // Three shapes per box, in the order rectangle, mark, text, so the second box starts at entry
    // 3.
    ASSERT_EQ(d.size(), 6);
    // Face 1, 30 x 100 at PosY 50: top at 3.5 x (50 + 400 - 100) = 1225.
    EXPECT_EQ(d[0].type, FormeGripper::Rectangle);
    // The scale is 3.5 per mm: a width of 30 gives 105 and a length of 100 gives 350. The
    // rectangle is centred on 10800.
    EXPECT_EQ(d[0].zone, QRect(10748, 1225, 105, 350)); // 10800 - 52.5 = 10747.5, to even
    EXPECT_EQ(d[0].couleur, 0xFFFFu);
    EXPECT_EQ(d[1].type, FormeGripper::Marque);
    EXPECT_EQ(d[1].zone, QRect(10580, 1225, 1, 1));
    EXPECT_EQ(d[1].couleur, 0xFFFFu);
    EXPECT_EQ(d[2].type, FormeGripper::Texte);
    EXPECT_EQ(d[2].zone.topLeft(), QPoint(10580, 1225));
    // The drawing has room for the last five characters of the index, while the list shows it
    // whole.
    EXPECT_EQ(d[2].texte, i1.toString().right(5));
    // Face 2, 40 x 120 at PosY 200: top at 3.5 x 480 = 1680.
    EXPECT_EQ(d[3].zone, QRect(10730, 1680, 140, 420));
    // The colour follows the face, and this second box has face 2. Its rectangle is 40 x 3.5 = 140
    // wide, so it starts at 10800 - 70 = 10730 with no rounding needed.
    EXPECT_EQ(d[3].couleur, 0xFFFF00u);
    EXPECT_EQ(d[4].zone, QRect(10580, 1680, 1, 1));
}

} // namespace lien_gripper_test
