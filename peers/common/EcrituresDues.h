#pragma once

#include "platform/clock/Clock.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

namespace peers {

// The writes a peer makes later (a late answer, the pieces of a cut one), in its worker's
// thread. Without a clock they wait in real time; on a clock (normally the station's virtual
// clock) each is written once that clock has reached its time, so that it comes at a known
// point of the station's own waits. Header only.
class EcrituresDues {
public:
    // `ecrit` writes bytes on the peer's link; `proprietaire` is the worker, whose thread runs
    // the writes.
    EcrituresDues(QObject* proprietaire, std::function<void(const QByteArray&)> ecrit)
        : proprietaire_(proprietaire), ecrit_(std::move(ecrit))
    {
    }

    // The clock of the delays (none: real time); set in the worker's thread.
    platform::Clock* horloge = nullptr;

    // Writes data delaiMs from now, on the clock of the delays.
    void dans(int delaiMs, const QByteArray& data)
    {
        if (!horloge) {
            QTimer::singleShot(delaiMs, proprietaire_, [this, data] { ecrit_(data); });
            return;
        }
        const std::int64_t ms = horloge->nowMs() + delaiMs;
        echeances_.insert(std::upper_bound(echeances_.begin(), echeances_.end(), ms,
                                           [](std::int64_t t, const Echeance& e) { return t < e.ms; }),
                          {ms, data});
        prochaine_ = echeances_.front().ms;
        if (!minuterie_) {
            minuterie_ = new QTimer(proprietaire_);
            minuterie_->setInterval(1);
            QObject::connect(minuterie_, &QTimer::timeout, proprietaire_, [this] { ecritEchues(); });
        }
        minuterie_->start();
    }

    // A write due at the clock's present time and not yet done; from any thread.
    bool enRetard() const { return horloge && prochaine_.load() <= horloge->nowMs(); }

private:
    struct Echeance {
        std::int64_t ms;
        QByteArray octets;
    };

    void ecritEchues()
    {
        const std::int64_t maintenant = horloge->nowMs();
        std::vector<Echeance> restent;
        for (Echeance& e : echeances_) {
            if (e.ms <= maintenant)
                ecrit_(e.octets);
            else
                restent.push_back(std::move(e));
        }
        echeances_ = std::move(restent);
        prochaine_ = echeances_.empty() ? std::numeric_limits<std::int64_t>::max() : echeances_.front().ms;
        if (echeances_.empty())
            minuterie_->stop();
    }

    QObject* proprietaire_;
    std::function<void(const QByteArray&)> ecrit_;
    // In the order of their times (of their making for the same time).
    std::vector<Echeance> echeances_;
    std::atomic<std::int64_t> prochaine_{std::numeric_limits<std::int64_t>::max()};
    QTimer* minuterie_ = nullptr;
};

} // namespace peers
