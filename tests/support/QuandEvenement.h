#pragma once

// An operator's click, or any event, that lands while the station waits or exchanges: for
// tests of what a cancel or a second click does in the middle of a sequence. Header only.

#include <QObject>
#include <QTimer>

#include <functional>

// Runs action once, at the first processing of window events where condition holds. The
// timer belongs to parent and goes with it.
inline void QuandEvenement(QObject* parent, std::function<bool()> condition, std::function<void()> action)
{
    auto* minuterie = new QTimer(parent);
    minuterie->setInterval(0);
    QObject::connect(minuterie, &QTimer::timeout, minuterie,
                     [minuterie, condition = std::move(condition), action = std::move(action)] {
                         if (!condition())
                             return;
                         minuterie->stop();
                         action();
                     });
    minuterie->start();
}
