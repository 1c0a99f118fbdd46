#include "station/core/Evenements.h"

#include <QCoreApplication>

namespace {

// The routines' waits on this thread's stack.
thread_local int tAttentes = 0;

} // namespace

Evenements::Boucle::Boucle()
{
    ++tAttentes;
}

Evenements::Boucle::~Boucle()
{
    --tAttentes;
}

void Evenements::Traite()
{
    if (!QCoreApplication::instance())
        return;
    const Boucle attente;
    QCoreApplication::processEvents();
}

bool Evenements::RoutineEnAttente()
{
    return tAttentes > 0;
}
