// The store world alone: what it takes from the station's base, what it says stands in front
// of the carriage, the hand at the loading zone, where boxes leaving the belt land, and the
// requests it refuses.

#include "peers/world/WorldClient.h"
#include "platform/db/schema/Schema.h"
#include "platform/settings/SettingsStore.h"
#include "tests/peers/WorldTestSupport.h"
#include "tests/support/TestBases.h"

#include <QNetworkInterface>

#include <array>

namespace store_world_test {

using peers::WorldBox;

namespace {

// The base is filled before Start(), since the world takes the boxes already there when it starts.
// Each case then moves the carriage and compares the whole FRONT reply, so the count, the order of
// the lines and the number format all matter.
TEST_F(WorldTest, StartsFromTheStationsBoxesAndTellsWhatStandsInFrontOfTheCarriage)
{
    Store();
    // These two share one column. The first box takes depths 0 to 100 and the second starts at
    // 110, so a carriage there is told of both, each with its own gap. The face 1 box below has
    // the same x and z but is reached from the other side.
    const qint32 shelf = BoxRow(QStringLiteral("E"), QStringLiteral("F01"), 1200, 700, 0, 2);
    const qint32 behind = BoxRow(QStringLiteral("E"), QStringLiteral("F01"), 1200, 700, 110, 2);
    const qint32 chute = BoxRow(QStringLiteral("T"), QStringLiteral("B0102"), 600, 450, 30, 2);
    const qint32 faceOne = BoxRow(QStringLiteral("E"), QStringLiteral("G01"), 1200, 700, 5, 1);
    // Zone G makes this a box already in the gripper. It counts in boxes() but must not appear in
    // a FRONT reply.
    const qint32 aboard = BoxRow(QStringLiteral("G"), QString(), 0, 0, 100, 0);
    BoxRow(QStringLiteral("E"), QStringLiteral("F01"), 1200, 700, 220, 2, 2); // another station's
    Start();

    // Six rows were written; the one carrying station number 2 is not this world's, which leaves
    // five.
    ASSERT_EQ(world->boxes().size(), 5);
    EXPECT_EQ(world->box(aboard)->where, WorldBox::Where::Gripper);
    EXPECT_EQ(world->box(chute)->place, QStringLiteral("B0102"));

    // A reply line gives number, side, width, height, length and gap. Face 2 is told as side 1 and
    // face 1 as side -1. In the pattern %3.0 the gap fills %3 and the .0 stays as text, so 110
    // becomes 110.0.
    const auto box = [](qint32 id, int side, int gap) {
        return QStringLiteral("BOX %1 %2 50.0 30.0 100.0 %3.0").arg(id).arg(side).arg(gap);
    };
    // The carriage need not stand exactly at the box: 9 off in x and 4 below still finds the
    // column, 12 off in x does not. The lines are not sorted by gap, as the face 1 box with gap 5
    // comes after the one with 110.
    const struct {
        double x, z;
        QStringList reply;
    } cases[] = {
        {1200, 700, {QStringLiteral("OK 3"), box(shelf, 1, 0), box(behind, 1, 110), box(faceOne, -1, 5)}},
        {1209, 696, {QStringLiteral("OK 3"), box(shelf, 1, 0), box(behind, 1, 110), box(faceOne, -1, 5)}},
        {600, 446, {QStringLiteral("OK 1"), box(chute, 1, 30)}},
        {1212, 700, {QStringLiteral("OK 0")}}, // beside the column
        {1200, 730, {QStringLiteral("OK 0")}}, // above the tray
    };
    LineClient client(port);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "/" << c.z);
        CarriageAt(c.x, c.z);
        EXPECT_EQ(client.Front(), c.reply);
    }
}

// This test plays the station by writing loading zone rows while the world runs, and checks that
// each row becomes one box, whether a FRONT request or runHand() comes upon it first.
TEST_F(WorldTest, TheHandPutsEachNewLoadingZoneBoxIntoItsChuteOnce)
{
    Store();
    Start();
    CarriageAt(600, 446);
    LineClient client(port);
    ASSERT_EQ(client.Front(), QStringList{QStringLiteral("OK 0")});

    // Validated while the carriage is on its way: the box is there before the gripper looks.
    const qint32 first = BoxRow(QStringLiteral("T"), QStringLiteral("B0102"), 600, 450, 300, 2);
    // No runHand() comes before this, so FRONT itself has to notice the new row. value(1) is the
    // first line after the status and gives an empty string when the reply is shorter, so a
    // missing box fails the comparison without reading past the list.
    EXPECT_EQ(client.Front().value(1), QStringLiteral("BOX %1 1 50.0 30.0 100.0 300.0").arg(first));
    world->runHand();
    EXPECT_EQ(world->boxes().size(), 1) << "put in once";

    // The next one goes in behind it and pushes it forward by its length, as the station
    // counts them.
    ASSERT_TRUE(t.station->BaseDAO.exec(QStringLiteral("UPDATE ULX_ListeProduits SET PosY = 200 WHERE \"index\" = ?"),
                                        {first})
                    .ok());
    // The first box was moved from 300 to 200, its length of 100, so it now ends at 300, just
    // where this one starts.
    const qint32 second = BoxRow(QStringLiteral("T"), QStringLiteral("B0102"), 600, 450, 300, 2);
    EXPECT_EQ(client.Front(), (QStringList{QStringLiteral("OK 2"),
                                           QStringLiteral("BOX %1 1 50.0 30.0 100.0 200.0").arg(first),
                                           QStringLiteral("BOX %1 1 50.0 30.0 100.0 300.0").arg(second)}));

    world->runHand();
    EXPECT_EQ(world->boxes().size(), 2);

    // With the hand off the test puts the boxes: rows written meanwhile stay without a box,
    // even once the hand is back.
    world->setHand(false);
    // The order matters here: the row is written and runHand() is called while the hand is off.
    // Switching the hand on again must not catch up on rows it passed over.
    const qint32 passedOver = BoxRow(QStringLiteral("T"), QStringLiteral("B0102"), 600, 450, 110, 2);
    world->runHand();
    world->setHand(true);
    world->runHand();
    EXPECT_FALSE(world->box(passedOver));
    WorldBox own;
    own.width = 40;
    own.height = 20;
    own.length = 90;
    own.x = 600;
    own.z = 450;
    own.face = 2;
    own.depth = 110;
    // place() returns the number of the new box, or 0 when it refuses. No number was set on this
    // one, so the world picks it; placing the same box again with that number filled in is
    // refused.
    const int ownId = world->place(own);
    ASSERT_NE(ownId, 0);
    EXPECT_EQ(world->place(*world->box(ownId)), 0) << "a number is one box";
    EXPECT_EQ(client.Front().value(3), QStringLiteral("BOX %1 1 40.0 20.0 90.0 110.0").arg(ownId));
}

// Each case places a new box, takes it aboard and lets it leave the belt at one carriage position.
// The answer, the state of the box and leftAt() must agree on where it went.
TEST_F(WorldTest, ABoxLeavingTheBeltLandsWhereTheCarriageStandsOrLeavesAtAnExitOrBin)
{
    Store();
    // Side decides between two trays at one position: 1500/702 gives F01 on side 1 and G01 on side
    // -1. Where no place matches, the reply is a dash and the box stays in the store with an empty
    // place name, so it is not lost.
    const struct {
        const char* name;
        double x, z;
        int side;
        QString reply;
        WorldBox::Where where;
        QString place;
    } cases[] = {
        {"exit, off its middle and above its floor", 1020, 430, 1, QStringLiteral("OK Y-EJEC-01"), WorldBox::Where::Gone,
         QStringLiteral("Y-EJEC-01")},
        {"bin", 2380, 900, 1, QStringLiteral("OK Z-POUB-01"), WorldBox::Where::Gone, QStringLiteral("Z-POUB-01")},
        {"tray of face 2", 1500, 702, 1, QStringLiteral("OK F01"), WorldBox::Where::Store, QStringLiteral("F01")},
        {"tray of face 1 at the same place", 1500, 702, -1, QStringLiteral("OK G01"), WorldBox::Where::Store,
         QStringLiteral("G01")},
        {"chute", 604, 454, 1, QStringLiteral("OK B0102"), WorldBox::Where::Store, QStringLiteral("B0102")},
        {"above the exit's mouth", 1020, 530, 1, QStringLiteral("OK -"), WorldBox::Where::Store, QString()},
        {"no place", 300, 300, 1, QStringLiteral("OK -"), WorldBox::Where::Store, QString()},
    };
    Start();
    LineClient client(port);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the size is set, not a position. TAKE below still succeeds with the carriage
        // elsewhere, so it does not require the box to be in front.
        WorldBox b;
        b.width = 50;
        b.height = 30;
        b.length = 100;
        const int id = world->place(b);
        CarriageAt(c.x, c.z);
        EXPECT_EQ(client.Send(QStringLiteral("TAKE %1\n").arg(id).toLatin1()), QStringList{QStringLiteral("OK")});
        EXPECT_EQ(world->box(id)->where, WorldBox::Where::Gripper);
        // LEFT carries the box number, the side and the gap beyond the belt end. The gap of 42.5
        // must come back as the depth, fraction included.
        EXPECT_EQ(client.Send(QStringLiteral("LEFT %1 %2 42.5\n").arg(id).arg(c.side).toLatin1()), QStringList{c.reply});
        const WorldBox now = *world->box(id);
        EXPECT_EQ(now.where, c.where);
        EXPECT_EQ(now.place, c.place);
        // leftAt() names a place only for a box that is gone; for one still in the store it is
        // empty, even when that box has a place.
        EXPECT_EQ(world->leftAt(id), c.where == WorldBox::Where::Gone ? c.place : QString());
        if (c.where == WorldBox::Where::Store) {
            EXPECT_EQ(now.face, c.side < 0 ? 1 : 2);
            // The box takes the carriage's own position, not the nominal one of its place: in the
            // chute it stays at 604/454.
            EXPECT_DOUBLE_EQ(now.x, c.x);
            EXPECT_DOUBLE_EQ(now.z, c.z);
            EXPECT_DOUBLE_EQ(now.depth, 42.5);
        }
    }

    // Put into a column where a box already stands at the front, a box shoves it (and what
    // stands behind it) deeper in: boxes never overlap in a place.
    WorldBox front;
    // The same variable serves for two boxes in one column: the first takes 0 to 100, the second,
    // 80 long, starts at 150. That leaves a space of 50 between them.
    front.length = 100;
    front.x = 1600;
    front.z = 702;
    front.face = 2;
    const int pushed = world->place(front);
    front.length = 80;
    front.depth = 150;
    const int far = world->place(front);
    WorldBox put;
    put.length = 120;
    const int id = world->place(put);
    CarriageAt(1600, 702);
    // The new box is 120 long and takes 0 to 120. The front one moves to 120 and ends at 220,
    // which pushes the far one from 150 to 220. Each box moves only as far as it must; shifting
    // both by 120 would put the far one at 270. LEFT also works here without a TAKE before it.
    ASSERT_EQ(client.Send(QStringLiteral("LEFT %1 1 0\n").arg(id).toLatin1()), QStringList{QStringLiteral("OK F01")});
    EXPECT_DOUBLE_EQ(world->box(pushed)->depth, 120);
    EXPECT_DOUBLE_EQ(world->box(far)->depth, 220);
}

// One box is sent out through the exit and another kept in the store, so the cases can tell a box
// that is gone from one that never existed, and can check that a refused request leaves the kept
// one alone.
TEST_F(WorldTest, WrongRequestsAreRefusedAndTheWorldGoesOn)
{
    Store();
    Start();
    WorldBox b;
    b.length = 100;
    const int id = world->place(b);
    CarriageAt(1000, 404);
    {
        LineClient gone(port);
        ASSERT_EQ(gone.Send(QStringLiteral("LEFT %1 1 0\n").arg(id).toLatin1()), QStringList{QStringLiteral("OK Y-EJEC-01")});
    }
    const int stays = world->place(b);

    // A known word with the wrong number of arguments is refused as an unknown request. The nan
    // case needs its own check, because every ordered comparison with nan is false and a plain
    // test for a negative gap lets it through. PLACE gives number, width, height, length, x, z,
    // face and depth, so the first two PLACE lines fail on face 3 and length -1.
    const struct {
        QByteArray line;
        QString reply;
    } cases[] = {
        {"\n", QStringLiteral("ERR empty line")},
        {"HELLO\n", QStringLiteral("ERR unknown request: HELLO")},
        {"FRONT 2\n", QStringLiteral("ERR unknown request: FRONT 2")},
        {"TAKE\n", QStringLiteral("ERR unknown request: TAKE")},
        {"TAKE x\n", QStringLiteral("ERR not a box number: x")},
        {"TAKE 999\n", QStringLiteral("ERR unknown box 999")},
        {QStringLiteral("TAKE %1\n").arg(id).toLatin1(), QStringLiteral("ERR box %1 has left the store at Y-EJEC-01").arg(id)},
        {QStringLiteral("LEFT %1 0 5\n").arg(stays).toLatin1(), QStringLiteral("ERR bad side or gap: LEFT %1 0 5").arg(stays)},
        {QStringLiteral("LEFT %1 1 -3\n").arg(stays).toLatin1(), QStringLiteral("ERR bad side or gap: LEFT %1 1 -3").arg(stays)},
        {QStringLiteral("LEFT %1 1 nan\n").arg(stays).toLatin1(), QStringLiteral("ERR bad side or gap: LEFT %1 1 nan").arg(stays)},
        {"WHERE x\n", QStringLiteral("ERR unknown box x")},
        {"HAND MAYBE\n", QStringLiteral("ERR unknown request: HAND MAYBE")},
        {"PLACE 0 50 30 100 600 450 3 0\n", QStringLiteral("ERR bad box: PLACE 0 50 30 100 600 450 3 0")},
        {"PLACE 0 50 30 -1 600 450 2 0\n", QStringLiteral("ERR bad box: PLACE 0 50 30 -1 600 450 2 0")},
        {QStringLiteral("PLACE %1 50 30 100 600 450 2 0\n").arg(stays).toLatin1(), QStringLiteral("ERR box %1 exists").arg(stays)},
    };
    // One client sends all the bad lines and is used again at the end of the test, so a refusal
    // must not end its service.
    LineClient client(port);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        EXPECT_EQ(client.Send(c.line), QStringList{c.reply});
    }
    EXPECT_EQ(world->box(stays)->where, WorldBox::Where::Store) << "refused requests move nothing";

    // A client that closes in the middle of a request, and one whose line never ends: the
    // world drops them and still serves the others.
    {
        // TAK has no line end, so the world holds an unfinished request when this client goes away
        // at the end of the block.
        LineClient half(port);
        half.Send("TAK", 0);
    }
    LineClient endless(port);
    // The 300 bytes contain no line end either. The world has to answer and close once the line
    // grows too long, without waiting for its end.
    EXPECT_EQ(endless.Send(QByteArray(300, 'A'), 1), QStringList{QStringLiteral("ERR line too long")});
    EXPECT_TRUE(endless.Closed());
    CarriageAt(600, 446);
    EXPECT_EQ(client.Front(), QStringList{QStringLiteral("OK 0")});
}

// The same world is used through WorldClient and through raw request lines on a second connection.
// What one changes the other must see at once, as the boxes belong to the world and not to a
// connection.
TEST_F(WorldTest, ATestInAnotherProcessPutsBoxesSwitchesTheHandAndAsksWhereABoxIs)
{
    Store();
    const qint32 shelf = BoxRow(QStringLiteral("E"), QStringLiteral("F01"), 1200, 700, 10, 2);
    Start();
    peers::WorldClient remote(port);
    // The hand goes off before the row is written; otherwise the world would put the box in itself
    // and the place() below would be refused.
    ASSERT_TRUE(remote.setHand(false));
    const qint32 row = BoxRow(QStringLiteral("T"), QStringLiteral("B0102"), 600, 450, 300, 2);
    world->runHand();
    EXPECT_FALSE(remote.where(row));
    EXPECT_EQ(remote.lastError(), QStringLiteral("ERR unknown box %1").arg(row));

    WorldBox b;
    // The box gets the number of its row, so the base and the world speak of the same box.
    b.id = row;
    b.width = 50;
    b.height = 30;
    b.length = 100;
    b.x = 600;
    b.z = 450;
    b.face = 2;
    b.depth = 300;
    ASSERT_EQ(remote.place(b), row);
    EXPECT_EQ(remote.place(b), 0) << "a number is one box";
    auto seen = remote.where(row);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->where, WorldBox::Where::Store);
    EXPECT_EQ(seen->place, QStringLiteral("B0102"));
    EXPECT_EQ((std::array{seen->x, seen->z, seen->depth}), (std::array{600.0, 450.0, 300.0}));
    EXPECT_EQ(seen->face, 2);

    LineClient drives(port);
    ASSERT_EQ(drives.Send(QStringLiteral("TAKE %1\n").arg(row).toLatin1()), QStringList{QStringLiteral("OK")});
    EXPECT_EQ(remote.where(row)->where, WorldBox::Where::Gripper);
    CarriageAt(2500, 900);
    ASSERT_EQ(drives.Send(QStringLiteral("LEFT %1 1 0\n").arg(row).toLatin1()), QStringList{QStringLiteral("OK Z-POUB-01")});
    seen = remote.where(row);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->where, WorldBox::Where::Gone);
    EXPECT_EQ(seen->place, QStringLiteral("Z-POUB-01"));

    // The whole world at once, as the checks of a whole store read it: a box standing on its
    // tray from the base, the box gone into the bin, one aboard.
    const int aboard = remote.place({0, {}, 40, 20, 90, WorldBox::Where::Store, {}, 600, 450, 2, 0});
    ASSERT_NE(aboard, 0);
    ASSERT_EQ(drives.Send(QStringLiteral("TAKE %1\n").arg(aboard).toLatin1()), QStringList{QStringLiteral("OK")});
    const auto all = remote.boxes();
    ASSERT_TRUE(all) << remote.lastError().toStdString();
    // The three texts go into one arg() call, which fills them in a single pass, so a percent sign
    // inside one is not taken for a marker. An empty text leaves two spaces in a row, which the
    // expected lines below contain. Depth is left out.
    const auto text = [](const WorldBox& b) {
        return QStringLiteral("%1 %2 %3 %4 %5/%6 %7 %8x%9x%10")
            .arg(b.id)
            .arg(b.cip, QString::number(static_cast<int>(b.where)), b.place)
            .arg(b.x)
            .arg(b.z)
            .arg(b.face)
            .arg(b.width)
            .arg(b.height)
            .arg(b.length);
    };
    QStringList seenAll;
    for (const WorldBox& b : *all)
        seenAll << text(b);
    // The state is printed as a number: 0 in the store, 1 in the gripper, 2 gone. The box in the
    // bin still shows 600/450, its last position in the store, although the carriage stood at
    // 2500/900 when it left; the one aboard keeps its position too.
    EXPECT_EQ(seenAll, (QStringList{QStringLiteral("%1 %2 0 F01 1200/700 2 50x30x100").arg(shelf).arg(Magasin::kCip),
                                    QStringLiteral("%1  2 Z-POUB-01 600/450 2 50x30x100").arg(row),
                                    QStringLiteral("%1  1  600/450 2 40x20x90").arg(aboard)}));
}

// The test tries the world's port on each of the machine's other IPv4 addresses. A world listening
// on all interfaces would accept there.
TEST_F(WorldTest, TheWorldListensOnLoopbackOnly)
{
    Start();
    int tried = 0;
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        if (address.isLoopback() || address.protocol() != QAbstractSocket::IPv4Protocol)
            continue;
        // Counting the attempts keeps a machine without such an address from passing with nothing
        // tested; it reports a skip instead.
        ++tried;
        QTcpSocket outside;
        outside.connectToHost(address, port);
        EXPECT_FALSE(outside.waitForConnected(3000)) << address.toString().toStdString();
    }
    if (tried == 0)
        GTEST_SKIP() << "this machine has no address but loopback";
}

// The world is built with no path while the setting is empty, then the setting is filled in. It
// has to look the setting up again later, not only when it is built.
TEST_F(WorldTest, AWorldStartedBeforeItsInstallationFindsTheBaseOnceTheSettingsNameIt)
{
    const qint32 shelf = BoxRow(QStringLiteral("E"), QStringLiteral("F01"), 1200, 700, 0, 2);
    ASSERT_TRUE(platform::SettingsStore::SaveSetting(QStringLiteral("VBbrecom"), QStringLiteral("GENERAL"),
                                                     QStringLiteral("BaseFicDefaut"), QString()));
    peers::StoreWorld early(QString(), 1, {});
    EXPECT_NE(early.problem(), QString());
    EXPECT_TRUE(early.boxes().isEmpty());

    ASSERT_TRUE(platform::SettingsStore::SaveSetting(QStringLiteral("VBbrecom"), QStringLiteral("GENERAL"),
                                                     QStringLiteral("BaseFicDefaut"), t.databasePath));
    // runHand() is also where a world without its base tries again. Success clears problem() and
    // brings in the shelf box written before the world was built, not just new loading zone rows.
    early.runHand();
    EXPECT_EQ(early.problem(), QString());
    ASSERT_TRUE(early.box(shelf));
    EXPECT_EQ(early.box(shelf)->place, QStringLiteral("F01"));
}

// Without a base the world has no boxes or places of its own, but it still listens and handles
// those a test places.
TEST_F(WorldTest, AWorldWithoutItsBaseSaysSoAndServesWhatItIsGiven)
{
    // A file that is not there, or a database the server does not have.
    const QString nowhere = testbases::OnServer()
                                ? platform::WithDatabase(qEnvironmentVariable("BRELITH_TEST_SERVER"),
                                                         QStringLiteral("nowhere"))
                                : t.env.path(QStringLiteral("nowhere.db"));
    peers::StoreWorld lost(nowhere, 1, {});
    EXPECT_NE(lost.problem(), QString());
    const quint16 p = lost.listen();
    ASSERT_NE(p, 0);
    WorldBox b;
    b.length = 80;
    b.face = 1;
    const int id = lost.place(b);
    LineClient client(p);
    // The box was given only a length and a face, so its width, height and position are told as
    // 0.0, and face 1 as side -1.
    EXPECT_EQ(client.Front(), (QStringList{QStringLiteral("OK 1"), QStringLiteral("BOX %1 -1 0.0 0.0 80.0 0.0").arg(id)}));
    // No places were read from a base, so the box leaves the belt at no named place and the reply
    // is a dash.
    EXPECT_EQ(client.Send(QStringLiteral("LEFT %1 1 7\n").arg(id).toLatin1()), QStringList{QStringLiteral("OK -")});
}

// A world started over the installation's base while the installation writes it (a test's
// peers listen before they know the base's ports are taken): the base is there before its
// tables; the world says so and reads the boxes once they are written.
TEST_F(WorldTest, AWorldThatFindsItsBaseBeforeItsTablesReadsTheBoxesOnceTheyAreWritten)
{
    QString erreur;
    const QString path = testbases::NewBase(t.env.root(), QStringLiteral("en-cours"), erreur);
    ASSERT_FALSE(path.isEmpty()) << erreur.toStdString();
    // The database exists but has no tables yet. Building the world must survive that and report
    // it through problem().
    peers::StoreWorld early(path, 1, {});
    EXPECT_NE(early.problem(), QString());

    platform::Database base;
    ASSERT_TRUE(base.open(path).ok());
    ASSERT_TRUE(platform::ApplySchema(base, platform::SchemaKind::Station).ok());
    // CodeChargeur 1 here and in the box row matches the station number given to the world; a box
    // row with another number would not be its own.
    InsereLigne(base, QStringLiteral("ULX_ParamChargeurs"),
                {{QStringLiteral("CodeChargeur"), 1}, {QStringLiteral("CodeVariable"), QStringLiteral("ComChargeur")},
                 {QStringLiteral("Valeur"), QString()}});
    const qint32 shelf = InsereLigne(base, QStringLiteral("ULX_ListeProduits"),
                                     {{QStringLiteral("Cip"), Magasin::kCip},
                                      {QStringLiteral("Largeur"), 50},
                                      {QStringLiteral("Hauteur"), 30},
                                      {QStringLiteral("Longueur"), 100},
                                      {QStringLiteral("Zone"), QStringLiteral("E")},
                                      {QStringLiteral("Lieu"), QStringLiteral("F01")},
                                      {QStringLiteral("PosX"), 1200},
                                      {QStringLiteral("PosZ"), 700},
                                      {QStringLiteral("PosY"), 10},
                                      {QStringLiteral("Face"), 2},
                                      {QStringLiteral("CodeChargeur"), 1}})
                             .toInt();
    ASSERT_NE(shelf, 0);
    // A single call has to find the new tables and read the box; the world is neither rebuilt nor
    // told of the change.
    early.runHand();
    EXPECT_EQ(early.problem(), QString());
    const std::optional<WorldBox> b = early.box(shelf);
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(b->where, WorldBox::Where::Store);
    EXPECT_EQ(b->place, QStringLiteral("F01"));
}

// The world of a station joining a base that other stations share, started while the station's
// installation writes it (the settings name the base a moment before the installation commits):
// the base is there with the other stations' rows; the world reads the station's boxes once the
// station is installed, not before.
TEST_F(WorldTest, AWorldOfAJoiningStationReadsItsBoxesOnceTheStationIsInstalled)
{
    // This row belongs to station 1. The base therefore has its tables and some rows but nothing
    // for station 2, and finding tables must not be enough for the world to count itself ready.
    BoxRow(QStringLiteral("E"), QStringLiteral("F01"), 1200, 700, 0, 2);
    peers::StoreWorld early(t.databasePath, 2, {});
    EXPECT_NE(early.problem(), QString());

    // The installation of station 2: its rows and its boxes, committed together.
    platform::Database& base = t.station->BaseDAO;
    // Inside the transaction other connections do not see the station's rows; the commit shows
    // them together, so the world cannot read a half-installed station.
    ASSERT_TRUE(base.begin().ok());
    InsereLigne(base, QStringLiteral("ULX_ParamChargeurs"),
                {{QStringLiteral("CodeChargeur"), 2}, {QStringLiteral("CodeVariable"), QStringLiteral("ComChargeur")},
                 {QStringLiteral("Valeur"), QString()}});
    const qint32 shelf = BoxRow(QStringLiteral("E"), QStringLiteral("F01"), 1300, 700, 0, 2, 2);
    ASSERT_TRUE(base.commit().ok());
    early.runHand();
    EXPECT_EQ(early.problem(), QString());
    const std::optional<WorldBox> b = early.box(shelf);
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(b->where, WorldBox::Where::Store);
}

} // namespace

} // namespace store_world_test
