#pragma once

#include <QString>

class Station;

// Plays RepertoireSons/name asynchronously (".wav" added when the path holds no point);
// a missing file is reported in the message zone. Always true: callers never wait on sound.
bool JoueSon(Station& station, const QString& name);
// The file JoueSon plays for a name.
QString CheminSon(const QString& repertoireSons, const QString& name);
