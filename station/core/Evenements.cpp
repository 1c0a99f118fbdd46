#include "station/core/Evenements.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QTimer>

#include <algorithm>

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

bool Evenements::Attend(int ms)
{
    if (!QCoreApplication::instance() || !QAbstractEventDispatcher::instance())
        return false;
    const Boucle attente;
    // The wake-up at the deadline is an event too: the wait blocks for one event at most.
    QTimer reveil;
    reveil.setSingleShot(true);
    reveil.setTimerType(Qt::PreciseTimer);
    reveil.start(std::max(ms, 0));
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return true;
}

bool Evenements::RoutineEnAttente()
{
    return tAttentes > 0;
}
