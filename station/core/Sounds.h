#pragma once

#include <QString>
#include <QStringList>

class Station;

// Plays RepertoireSons/name asynchronously (".wav" added when the path holds no point);
// a missing file is reported in the message zone. Always true: callers never wait on sound.
bool JoueSon(Station& station, const QString& name);
// The file JoueSon plays for a name.
QString CheminSon(const QString& repertoireSons, const QString& name);
// The sound files of a folder, names only, in alphabetical order without regard to case;
// empty when the folder is missing or holds no file.
QStringList ListeSons(const QString& repertoireSons);
