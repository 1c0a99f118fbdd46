#include "platform/db/Database.h"

#include "tests/support/QtPrinters.h"
#include "tests/support/TestBases.h"

#include <gtest/gtest.h>

#include <libpq-fe.h>

#include <map>
#include <memory>

#include <QVariant>

namespace connection_text_test {

using platform::Database;
using platform::DbError;

namespace {

// Every secret below is spelled with "Sekr": nothing shown may hold it.
constexpr const char* kSecret = "Sekr";

struct Spelling {
    const char* text;
    const char* refused; // a piece of the reason, or nullptr when the text is taken
    const char* shown;
    const char* host = "";
    int port = -1;
    const char* database = "";
    const char* user = "";
};

// The spellings the server's library accepts, read as that library reads them.
const Spelling kSpellings[] = {
    // Taken.
    {"postgresql://db.pharmacie/stock?user=ulmix", nullptr, "postgresql://ulmix@db.pharmacie/stock", "db.pharmacie", -1,
     "stock", "ulmix"},
    {"postgres://10.0.0.5:6543/stock", nullptr, "postgresql://10.0.0.5:6543/stock", "10.0.0.5", 6543, "stock"},
    {"postgresql://%2Frun%2Fpostgresql/stock?user=u", nullptr, "postgresql://u@%2Frun%2Fpostgresql/stock",
     "/run/postgresql", -1, "stock", "u"},
    {"postgresql:///stock?host=/tmp/s&port=5433", nullptr, "postgresql://%2Ftmp%2Fs:5433/stock", "/tmp/s", 5433, "stock"},
    {"postgresql://[::1]:5432/b", nullptr, "postgresql://[::1]:5432/b", "::1", 5432, "b"},
    {"host=h dbname=b user=ulmix port=5433 sslmode=require", nullptr, "postgresql://ulmix@h:5433/b?sslmode=require", "h",
     5433, "b", "ulmix"},
    {"host='/run/postgresql' dbname='ma base'", nullptr, "postgresql://%2Frun%2Fpostgresql/ma%20base", "/run/postgresql",
     -1, "ma base"},
    // A value ending in '\' is that value: the option after it is not swallowed.
    {"postgresql://h/b?application_name=st1%5C&sslmode=require", nullptr,
     "postgresql://h/b?application_name=st1%5C&sslmode=require", "h", -1, "b"},
    {"postgresql://h/b?application_name=l%27autre%20poste", nullptr, "postgresql://h/b?application_name=l%27autre%20poste",
     "h", -1, "b"},
    // Blanks and a byte-order mark around a text are no part of it.
    {" \xEF\xBB\xBF\tpostgresql://h/b\t ", nullptr, "postgresql://h/b", "h", -1, "b"},
    // A password, wherever the library finds it: a text refused shows nothing of what the
    // library read, since the tail of a password holding '@' or '/' is read as the host, the
    // port or the base.
    {"postgresql://ulmix:Sekr?3tA6@host/brelith", "mot de passe", "postgresql://…"},
    {"postgresql://u:Sekr3t@h/b?user=u", "mot de passe", "postgresql://…"},
    {"postgresql://h/b?password=Sekr3t", "mot de passe", "postgresql://…"},
    {"host=h dbname=b password=Sekr3t", "mot de passe", "postgresql://…"},
    {"host=h\tdbname=b\tpassword='Sekr 3t'", "mot de passe", "postgresql://…"},
    {"dbname=b sslpassword=Sekr3t", "mot de passe", "postgresql://…"},
    {"postgresql://station:Qv9@Sekr4Xp8Tz@db.example.org/stock", "mot de passe", "postgresql://…"},
    {"postgresql://u:ab@Sekr@h/d", "mot de passe", "postgresql://…"},
    {"\xEF\xBB\xBFpostgresql://u:Sekr3t@h/b", "mot de passe", "postgresql://…"},
    {"\tpostgresql://u:Sekr3t@h/b", "mot de passe", "postgresql://…"},
    // A raw '/' ends the user part: the library reads another host, port and database.
    {"postgresql://ulmix:Sekr/3t@host/db", "port invalide", "postgresql://…"},
    {"postgresql://u:Hn2/Sekr:Cy5Rd@h", "port invalide", "postgresql://…"},
    // ... or the rest of the password as the base, the host or the user: a '@' after the user
    // part is never a value's (a value's is written %40).
    {"postgresql://station:2024/Sekr7x@db.example.org", "« @ »", "postgresql://…"},
    {"postgresql://ulmix:5432/Sekr7x@db.example.org?sslmode=require", "« @ »", "postgresql://…"},
    {"postgresql://u:12/Sekr?user=x@h", "« @ »", "postgresql://…"},
    {"postgresql://u:12/c?host=Sekr@h&dbname=d", "« @ »", "postgresql://…"},
    {"postgresql://u@h/Sekr@d", "« @ »", "postgresql://…"},
    {"postgresql://u@h/b%40c", nullptr, "postgresql://u@h/b%40c", "h", -1, "b@c", "u"},
    // Meant as a server's text, however mistyped: refused as one, never taken as a file path.
    {"postgresql:/ulmix:Sekr7Wx@/brelith", "illisible", "postgresql://…"},
    {"postgresql//ulmix:Sekr7Wx@h/brelith", "illisible", "postgresql://…"},
    {"Postgres:ulmix:Sekr7Wx@h/brelith", "illisible", "postgresql://…"},
    {"pgsql://ulmix:Sekr7Wx@h/brelith", "illisible", "postgresql://…"},
    {"'host'=h password=Sekr3t", "illisible", "postgresql://…"},
    {"host-addr=h password=Sekr3t", "illisible", "postgresql://…"},
    {"/base/stock.db password=Sekr3t", "illisible", "postgresql://…"},
    // A server text whose scheme was forgotten, read as a file path were it not for its password
    // item or its user part with a password.
    {"db.example.org:5432/stock?user=u&password=Sekr3t", "sans « postgresql:// »", "postgresql://…"},
    {"h/stock?sslpassword=Sekr3t", "sans « postgresql:// »", "postgresql://…"},
    {"/base/stock.db?PassWord=Sekr3t", "sans « postgresql:// »", "postgresql://…"},
    {"u:Sekr3t@h/stock", "sans « postgresql:// »", "postgresql://…"},
    {"station:2024/Sekr7x@db.example.org", "sans « postgresql:// »", "postgresql://…"},
    {"ulmix:Sekr:7@h:5432/stock", "sans « postgresql:// »", "postgresql://…"},
    // ... or whose scheme was cut to its "//", or ended by a '@' in place of its "://".
    {"//ulmix:Sekr7Wx@server-pc/brelith", "sans « postgresql:// »", "postgresql://…"},
    {"//ulmix:Sekr/7Wx@server-pc:5432/brelith", "sans « postgresql:// »", "postgresql://…"},
    {"//poste1@pharmacie:Sekr7Wx@server-pc/brelith", "sans « postgresql:// »", "postgresql://…"},
    {"postgresql@u:Sekr@h/d", "sans « postgresql:// »", "postgresql://…"},
    // ... with a password that begins with '/', or with no user name before the password.
    {"//ulmix:/Sekr7Wx@server-pc/brelith", "sans « postgresql:// »", "postgresql://…"},
    {"postgresql@ulmix:/Sekr7Wx@server-pc/brelith", "sans « postgresql:// »", "postgresql://…"},
    {"ulmix:/Sekr7Wx@host/db", "sans « postgresql:// »", "postgresql://…"},
    {":Sekr7Qx2Wp9Rt4@db.example.org/stock", "sans « postgresql:// »", "postgresql://…"},
    {"postgresql@:Sekr7Qx2Wp9Rt4@db.example.org/stock", "sans « postgresql:// »", "postgresql://…"},
    {"postgres@ulmix:Sekr/7@server-pc/brelith?sslmode=require", "sans « postgresql:// »", "postgresql://…"},
    // Texts the library cannot read: nothing of them is shown.
    {"postgresql://h/db?password=Sekr&3t", "illisible", "postgresql://…"},
    {"postgresql://h/b?sslmode=prefer%09password=Sekr3t", "illisible", "postgresql://…"},
    {"postgresql://h/b?sslmode=prefer\tpassword=Sekr3t", "illisible", "postgresql://…"},
    {"postgresql://h/b?password%20=Sekr3t", "illisible", "postgresql://…"},
    {"postgresql://h/b? password=Sekr3t", "illisible", "postgresql://…"},
    {"postgresql://h/b?user=ulmix?password=Sekr3tC1", "illisible", "postgresql://…"},
    {"postgresql://h/b?Pass%77ord=Sekr3t", "illisible", "postgresql://…"},
    {"postgresql://h/b?SSLMODE=require", "illisible", "postgresql://…"},
    {"POSTGRESQL://h/b", "illisible", "postgresql://…"},
    {"host=h dbname='b password=Sekr3t", "illisible", "postgresql://…"},
    {"postgresql://h/b?%zz=1", "illisible", "postgresql://…"},
    // Values this layer cannot hand on as they are, and items it does not take: left out.
    {"postgresql://h/b?application_name=st%0Apassword%3DSekr3t", "valeur de 'application_name'", "postgresql://…"},
    {"postgresql://h/b?sslmode=require%3Bhost%3Dx", "valeur de 'sslmode'", "postgresql://…"},
    {"postgresql://h/b?connect_timeout=5%0Adisable", "valeur de 'connect_timeout'", "postgresql://…"},
    {"postgresql://h/b?options=-c%20x", "option 'options' non admise", "postgresql://…"},
    {"postgresql://h:99999/b", "port invalide", "postgresql://…"},
    {"postgresql://h/", "aucune base", "postgresql://…"},
    // Bytes that are no UTF-8 would reach the driver as other characters.
    {"postgresql://h%FF/b", "valeur de 'host'", "postgresql://…"},
    {"host=h dbname=b%FF user=u", nullptr, "postgresql://u@h/b%25FF", "h", -1, "b%FF", "u"},
};

} // namespace

TEST(ServerText, ReadAsTheServersLibraryReadsItAndNeverShownAsWritten)
{
    for (const Spelling& c : kSpellings) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        EXPECT_TRUE(platform::IsServerText(text));
        platform::ServerAddress a;
        QString reason;
        const bool taken = platform::ParseServerText(text, a, reason);
        EXPECT_EQ(taken, c.refused == nullptr) << reason.toStdString();
        if (c.refused) {
            EXPECT_TRUE(reason.contains(QString::fromUtf8(c.refused))) << reason.toStdString();
        }
        const QString shown = platform::ShownBaseText(text);
        EXPECT_EQ(shown, QString::fromUtf8(c.shown));
        for (const QString& out : {reason, shown})
            EXPECT_FALSE(out.contains(kSecret)) << out.toStdString();
        // The installer's reasons say the same in its language, and as little.
        platform::ServerAddress b;
        QString english;
        EXPECT_EQ(platform::ParseServerText(text, b, english, platform::TextLanguage::English), taken);
        EXPECT_FALSE(english.contains(kSecret)) << english.toStdString();
        if (!taken) {
            Database db;
            const DbError e = db.open(text);
            EXPECT_EQ(e.number, platform::DbFileNotFound);
            EXPECT_FALSE(e.text.contains(kSecret)) << e.text.toStdString();
            continue;
        }
        EXPECT_EQ(a.host, c.host);
        EXPECT_EQ(a.port, c.port);
        EXPECT_EQ(a.database, c.database);
        EXPECT_EQ(a.user, c.user);
        // The text shown is read back as the same base.
        platform::ServerAddress again;
        ASSERT_TRUE(platform::ParseServerText(shown, again, reason)) << reason.toStdString();
        EXPECT_EQ(again.host, a.host);
        EXPECT_EQ(again.port, a.port);
        EXPECT_EQ(again.database, a.database);
        EXPECT_EQ(again.user, a.user);
        EXPECT_EQ(again.options, a.options);
    }
    // Each option value goes to the driver quoted, so that none can start another.
    platform::ServerAddress a;
    QString reason;
    ASSERT_TRUE(platform::ParseServerText("postgresql://h/b?application_name=st1%5C&sslmode=require", a, reason));
    EXPECT_EQ(a.options, "connect_timeout='5';application_name='st1\\\\';sslmode='require'");
    ASSERT_TRUE(platform::ParseServerText("host=h dbname=b connect_timeout=2 application_name=\"l'un\"", a, reason));
    EXPECT_EQ(a.options, "connect_timeout='2';application_name='\"l\\'un\"'");

    // A file path is a path, shown as it is, even with a '=', a '@', a ':' or "password" inside;
    // a '@' after a user part (no '/' before its ':', no path after the ':') or a password item
    // after '?' or '&' make a server's text.
    for (const char* path : {"/var/lib/brelith/basefic.db", "C:\\brelith\\a=b.db", "/a/b=c.db",
                             "/var/lib/brelith/base@2.db", "ulmix@h/stock.db", "/srv/a:b@c.db", "~/x:y@z.db",
                             "data/2024:01@x.db", "C:\\brelith\\ulmix@pharmacie.mdb", "C:/data/a:b@c.db",
                             "file:/data/x@y.db", "/srv/stock?user=u.db", "/srv/password=1.db", "/srv/my-password=1.db",
                             "/srv/motdepasse?password.db", "base:1.db", "a@b:c.db", "//srv/partage/a:b@c.db",
                             "//srv/stock@2.db", "ulmix@srv/a:b@c.db", "copie@2024/x:y@z.db", "/srv/u@h:1@x.db",
                             "C:/brelith/a@b.db", "/path/a@b.db", "c:/x@y.db", "FILE:/data/x@y.db"}) {
        EXPECT_FALSE(platform::IsServerText(path)) << path;
        EXPECT_EQ(platform::ShownBaseText(path), path);
    }
    EXPECT_TRUE(platform::IsServerText("base=1.db/../x.db"));

    // Another database of the same server, whatever the form that named the first.
    for (const char* text : {"postgresql://h/?dbname=b&user=u", "host=h user=u", "host=h dbname=b user=u"}) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(platform::ParseServerText(platform::WithDatabase(text, "autre"), a, reason)) << reason.toStdString();
        EXPECT_EQ(a.database, "autre");
        EXPECT_EQ(a.user, "u");
        EXPECT_EQ(a.host, "h");
    }
}

namespace {

// Every item the server's library reads in a text, by keyword; empty when it cannot read it.
std::map<std::string, std::string> LibraryItems(const QString& text)
{
    char* error = nullptr;
    std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> items(PQconninfoParse(text.toUtf8().constData(), &error),
                                                                        &PQconninfoFree);
    PQfreemem(error);
    std::map<std::string, std::string> out;
    for (const PQconninfoOption* o = items.get(); o && o->keyword; ++o)
        if (o->val)
            out[o->keyword] = o->val;
    return out;
}

} // namespace

// A text taken is shown, and passed on for another base, in a form the library reads back item
// by item as the same host, port, base, user and options, whatever the values hold.
TEST(ServerText, ShownTextReadsBackAsTheSameBase)
{
    const char* const texts[] = {
        "postgresql://[fe80::1%25eth0]/stock",
        "postgresql://u@[::1]:5433/stock?sslmode=require",
        "host='a:b@c' dbname=d",
        "host='a]b:c' dbname=d user=u",
        "host='x]y@z' dbname=d",
        "host='[::1]' dbname=d",
        "host='a:b,c' dbname=d",
        "host='/tmp/s:1' dbname='b?d#e%f&g' user='u@v:w/x'",
        "host=h\xC3\xB4te.example dbname=d application_name='\xC3\xA9 \xC3\xBC&=?#%'",
        "postgresql://%2Frun%2Fpostgresql:5433/stock?user=u&connect_timeout=3",
    };
    for (const char* t : texts) {
        const QString text = QString::fromUtf8(t);
        SCOPED_TRACE(t);
        platform::ServerAddress a;
        QString reason;
        ASSERT_TRUE(platform::ParseServerText(text, a, reason)) << reason.toStdString();
        const auto read = LibraryItems(text);
        ASSERT_FALSE(read.empty());
        const QString shown = platform::ShownBaseText(text);
        EXPECT_EQ(LibraryItems(shown), read) << shown.toStdString();
        // The same server, another base.
        auto other = read;
        other["dbname"] = "autre";
        const QString moved = platform::WithDatabase(text, "autre");
        EXPECT_EQ(LibraryItems(moved), other) << moved.toStdString();
        platform::ServerAddress b;
        ASSERT_TRUE(platform::ParseServerText(moved, b, reason)) << reason.toStdString();
        EXPECT_EQ(b.host, a.host);
        EXPECT_EQ(b.user, a.user);
        EXPECT_EQ(b.port, a.port);
        EXPECT_EQ(b.options, a.options);
    }
}

// The driver gets each value as written: a quote or a backslash in one changes nothing of the
// others, and no value swallows the option after it.
TEST(ServerBase, OptionValuesReachTheServerAsWritten)
{
    if (!testbases::OnServer())
        GTEST_SKIP() << "needs the test server";
    QString error;
    const QString base = testbases::NewBase({}, "options", error);
    ASSERT_FALSE(base.isEmpty()) << error.toStdString();
    const std::pair<const char*, const char*> cases[] = {
        {"application_name=l%27un%5C%20sslmode%3Drequire", "l'un\\ sslmode=require"},
        {"application_name=st1%5C&sslmode=disable", "st1\\"},
    };
    for (const auto& [query, name] : cases) {
        SCOPED_TRACE(query);
        Database db;
        const DbError e = db.open(base + (base.contains('?') ? "&" : "?") + query);
        ASSERT_TRUE(e.ok()) << e.text.toStdString();
        QVariant v;
        ASSERT_TRUE(db.value("SHOW application_name", {}, v).ok());
        EXPECT_EQ(v.toString(), name);
    }
    testbases::DropBase(base);
}

} // namespace connection_text_test
