#include "station/core/Evenements.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// The routines' waits on this thread's stack.
thread_local int tAttentes = 0;
// The modal loops among them, innermost last, with what ends each.
thread_local std::vector<const std::function<void()>*> tModales;
thread_local bool tFinDemandee = false;

} // namespace

Evenements::Boucle::Boucle()
{
    ++tAttentes;
}

Evenements::Boucle::Boucle(std::function<void()> fin) : fin_(std::move(fin))
{
    ++tAttentes;
    if (fin_)
        tModales.push_back(&fin_);
}

Evenements::Boucle::~Boucle()
{
    --tAttentes;
    if (fin_)
        std::erase(tModales, &fin_);
}

void Evenements::DemandeFin()
{
    tFinDemandee = true;
    // Innermost first: an outer box's loop ends once the inner one has returned. A loop that
    // ends goes from the list meanwhile, so each is ended from a copy.
    const std::vector<const std::function<void()>*> ouvertes = tModales;
    for (auto i = ouvertes.rbegin(); i != ouvertes.rend(); ++i)
        if (std::find(tModales.begin(), tModales.end(), *i) != tModales.end())
            (**i)();
}

bool Evenements::FinDemandee()
{
    return tFinDemandee;
}

void Evenements::OublieFin()
{
    tFinDemandee = false;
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

int Evenements::Profondeur()
{
    return tAttentes;
}
