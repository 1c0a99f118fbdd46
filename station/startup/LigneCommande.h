#pragma once

#include <QString>
#include <QStringList>

// The station program's command line: CHG=<n> and PARAM=, in any letter case, each one
// argument (the start reads them, see Demarrage::Chargement), and --help.

// The usage `PrjUlmix --help` prints.
QString AideLigneCommande();
// Whether the arguments ask for the usage.
bool AideDemandee(const QStringList& arguments);
// The first argument the program does not take, or an empty text: the arguments are those
// left once Qt has taken its own (-platform ...).
QString ArgumentInconnu(const QStringList& arguments);
