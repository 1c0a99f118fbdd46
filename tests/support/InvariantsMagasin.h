#pragma once

// What must hold on a whole store after any sequence of work, failures and kills, once the
// station is at rest (no exchange with the gripper program in flight): the station's base and
// the store world's boxes agree, and every order line was served at most once. Shared by the
// whole-store runs, the crash tests and the long run by hand; each check returns a readable
// list of what is wrong, empty when all holds.

#include "peers/world/StoreWorld.h"
#include "platform/db/Database.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>

namespace invariants_magasin {

// Every violation, one line each:
// - the base is whole (PRAGMA integrity_check; a server's base is taken as whole);
// - each of the station's box rows stands on a tray of a shelf cabinet (Zone 'E'), in a chute
//   of the loading zone (Zone 'T') or aboard (Zone 'G');
// - each row's box is where the row says in the world (the same place, within the world's
//   tolerance in X on a shelf; aboard when the row is), and it is the row's product; no row
//   for a box the world has in a bin or at an exit;
// - no box standing in the store or aboard without its row, but in a chute of the dispensing
//   machine (the station keeps no rows there), where the boxes of each product are as many as
//   the stock of that chute's place, on each of this station's machine chutes (the machine's
//   stock is raised once per box put, and the world knows no box there when it begins: a run
//   starts with those chutes' stock at 0);
// - each order line served at most once (what is left to serve and what was served add up to
//   the quantity asked), and the boxes at each exit, product by product, are what the lines
//   say this station served there (another station of the base has exits of its own), or up
//   to as many more as its lines still taken ("00", LigAtraiterPar this station) that it
//   named to check (aVerifier: each line with the boxes named with it) have left to serve,
//   each line for the boxes named with it that stand at its exit, a box named with several
//   lines for one of them only: whether those boxes left is the operator's to check;
// - no two rows of one place overlap (X around PosX by the width, Y from PosY by the length).
// Rows and boxes are matched by number: a box's number is its row's index. A box in
// boitesAVerifier (named to check by the station, which could not tell where a move left it)
// may stand elsewhere than its row says, or have left the store with its row still there: the
// base and the world need not agree on it, every other check holds.
QStringList Violations(const platform::Database& base, int station, const QList<peers::WorldBox>& monde,
                       const QMap<qint64, QSet<int>>& aVerifier = {}, const QSet<int>& boitesAVerifier = {});

// The order lines a station's messages (its trace, its message zone) name "à vérifier", each
// with the boxes named with it.
QMap<qint64, QSet<int>> LignesAVerifier(const QString& messages);

// The boxes a station's messages name "à vérifier" (each "boite(s) ..." of such a message).
QSet<int> BoitesAVerifier(const QString& messages);

// The station's box rows and the world's boxes as a text that changes whenever a box or a row
// moves, and the count of rows still in the loading zone or aboard: a store is at rest once
// that count is 0 and the text stays the same a while.
QString Empreinte(const platform::Database& base, int station, const QList<peers::WorldBox>& monde, int& enCours);

// Waits (real time) until the stations given, each by its number and its store world's port,
// are at rest on the base: nothing in a loading zone or aboard, and no row or box moved for
// three seconds. False when they did not come to rest within the limit.
bool AttendRepos(const QString& base, const QList<QPair<int, quint16>>& stations, std::chrono::seconds limite);

// The figures of a run.
struct Chiffres {
    int boitesEntrees = 0;  // boxes the world has learnt of since the run began
    int lignesBoites = 0;   // the station's box rows
    int enZoneChargement = 0, surEtageres = 0, aBord = 0;
    int auxSorties = 0;     // boxes the world has at an exit
    int alaPoubelle = 0;    // boxes the world has in a bin
    int lignesServies = 0;  // order lines with a box served
    int boitesServies = 0;  // boxes the order lines say were served
    int lignesCommande = 0; // order lines written
};

// premierNouveau: the first box number of the run (the base's highest index + 1 when it began).
Chiffres Compte(const platform::Database& base, int station, const QList<peers::WorldBox>& monde, int premierNouveau);
QString Texte(const Chiffres& c);

} // namespace invariants_magasin
