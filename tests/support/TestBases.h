#pragma once

// The bases the tests use, on the engine the run is for: files by default; databases of the
// throwaway server that scripts/test starts when the test runs with BRELITH_TEST_ENGINE=server
// (its connection text in BRELITH_TEST_SERVER). Test code names a base by what `open` takes,
// a path or a connection text, and never needs to know which.

#include <QString>

namespace testbases {

// True when this run is for the server engine.
bool OnServer();

// A new empty base: a file named stem in folder, or a new database on the server, made as the
// stations need it (platform::CreateServerDatabaseSql), or with the locale serverLocale when
// one is given. Empty, with the reason in error, when it cannot be made.
QString NewBase(const QString& folder, const QString& stem, QString& error, const QString& serverLocale = {});

// A new base holding a copy of source, a base made by NewBase (for the server: no connection
// may be open on source while it is copied).
QString CopyBase(const QString& source, const QString& folder, const QString& stem, QString& error);

// The text of a server base made above under a new role of its own that holds only the rights
// a station's role needs, the statements the README gives the pharmacy: CONNECT on the base,
// USAGE on its schema, SELECT, INSERT, UPDATE and DELETE on its tables and views (the rows'
// numbers come with the tables), granted on what the base holds now; the base's schema is
// closed to everyone else, as a new server makes it. Empty, with the reason in error, when it
// cannot be made. Every role made is dropped when the test program ends.
QString StationRole(const QString& base, QString& error);

// Drops a server database made above (files go with their folder). Every one left is dropped
// when the test program ends.
void DropBase(const QString& base);

// Called by the test main: databases left at the end are dropped. False, after saying why, on
// the server engine without a server: then no test runs and the program reports a skip.
bool InstallEnvironment();

} // namespace testbases
