#pragma once

// An event handled while the station waits for the scripted gripper's answer: for tests of
// what the operator, a signal or a sibling may ask for during a gripper command's wait.
// Header only, for test programs that link peers_gripper.

#include "peers/gripper/ScriptedGripper.h"

#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <functional>

// Runs the action once, from the first window event the station handles after the scripted
// gripper has taken a request with this operation code beyond those it had when armed (the
// station then waits for the answer; script it late enough). Fired() tells whether it ran.
class PendantAttenteGripper {
public:
    PendantAttenteGripper(const peers::ScriptedGripper& peer, std::int32_t opCode, std::function<void()> action)
        : peer_(peer), opCode_(opCode), avant_(Compte()), action_(std::move(action))
    {
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (fired_ || Compte() == avant_)
                return;
            fired_ = true;
            timer_.stop();
            action_();
        });
        timer_.start();
    }
    PendantAttenteGripper(const PendantAttenteGripper&) = delete;
    PendantAttenteGripper& operator=(const PendantAttenteGripper&) = delete;

    [[nodiscard]] bool Fired() const { return fired_; }

private:
    std::size_t Compte() const
    {
        const auto codes = peer_.RequestedOpCodes();
        return static_cast<std::size_t>(std::count(codes.begin(), codes.end(), opCode_));
    }

    const peers::ScriptedGripper& peer_;
    std::int32_t opCode_;
    std::size_t avant_;
    std::function<void()> action_;
    bool fired_ = false;
    QTimer timer_;
};
