#pragma once

// Message zone lines as the tests compare them. Header only.

#include <QStringList>

// The lines without the two blanks a message of the empty tag starts with.
inline QStringList SansTagVide(QStringList lignes)
{
    for (QString& ligne : lignes)
        if (ligne.startsWith(QLatin1String("  ")))
            ligne.remove(0, 2);
    return lignes;
}
