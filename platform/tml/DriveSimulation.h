#pragma once

// The library's side of the simulated drives: the channel and axis selection, each call's
// checks and errors, injected faults, and the lazy advance of the simulation to the clock's
// now. One mutex guards everything, so the library may be called from any thread.

#include "platform/tml/MotionProgram.h"
#include "platform/tml/Rig.h"
#include "platform/tml/SimulatedDrives.h"
#include "platform/tml/WorldLink.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform::tml {

class DriveSimulation {
public:
    DriveSimulation(Clock& clock, const WorldGeometry& geometry, const DriveTiming& timing);

    // Time one exchange on the link takes; the library sleeps it on the clock, outside the lock.
    void linkDelay(Call call)
    {
        std::int64_t held = held_[static_cast<std::size_t>(call)].load();
        if (const std::int64_t once = takeHoldOnce(call); once > 0)
            held = once;
        clock_.sleepMs(held > 0 ? held : timing_.linkMs);
    }
    void hold(Call call, std::int64_t ms) { held_[static_cast<std::size_t>(call)] = ms; }
    // The first call of this kind made while `when` holds (always, when empty) keeps its
    // caller ms; later ones take the link's time again.
    void holdOnce(Call call, std::int64_t ms, std::function<bool()> when)
    {
        std::lock_guard lock(onceMutex_);
        once_ = Once{true, call, ms, std::move(when)};
    }

    // Library calls: false, or -1, with error set when they fail.
    int openChannel(const char* device, std::uint8_t type, std::string& error);
    bool closeChannel(int channel, std::string& error);
    int loadSetup(const char* path, std::string& error);
    bool setupAxis(int axis, int setup, std::string& error);
    bool selectAxis(int axis, std::string& error);
    bool setupBroadcast(int setup, std::string& error);
    bool selectBroadcast(std::string& error);
    bool reset(std::string& error);
    bool execute(const char* text, std::string& error);
    bool getBuffer(std::uint16_t address, std::uint16_t* words, int count, std::string& error);
    bool setBuffer(std::uint16_t address, const std::uint16_t* words, int count, std::string& error);
    bool readStatus(int selector, std::uint16_t* value, std::string& error);
    bool getInputs(const char* name, std::uint16_t* value, std::string& error);
    bool setPosition(std::int32_t counts, std::string& error);
    bool setTargetToActual(std::string& error);
    bool download(const char* path, std::string& error);

    // Script side: f runs under the lock with the simulation brought up to now.
    template <class F>
    decltype(auto) locked(F&& f)
    {
        std::lock_guard lock(mutex_);
        advance();
        return f(rig_, program_);
    }
    void addFault(Call call, int axis, int times); // times < 0: always
    void clearFaults();
    // The store world that fills the places in front of the belt at each command and takes
    // back the boxes leaving the belt (see WorldLink.h).
    void linkWorld(std::unique_ptr<WorldLink> world);

private:
    struct Fault {
        Call call;
        int axis;
        int remaining;
    };

    void advance();
    bool injected(Call call, int axis, std::string& error);
    // The drives a call addresses: one, or all five with broadcast (needOne refuses that).
    bool addressed(Call call, bool needOne, std::vector<int>& axes, std::string& error);
    // A call to the drives: f gets the addressed drives and gives back what went wrong, if anything.
    template <class F>
    bool onDrives(Call call, bool needOne, std::string& error, F&& f);
    // A call the library answers by itself once a channel is open.
    template <class F>
    bool declare(Call call, int axis, std::string& error, F&& f);
    bool loaded(int setup) const;
    void run(int axis, const std::string& statement);
    static std::string outsideMemory(std::uint16_t address, int count);

    Clock& clock_;
    DriveTiming timing_;
    std::array<std::atomic<std::int64_t>, static_cast<std::size_t>(Call::DownloadSwFile) + 1> held_{};
    struct Once {
        bool armed = false;
        Call call = Call::OpenChannel;
        std::int64_t ms = 0;
        std::function<bool()> when;
    };
    // The one-shot hold's time when this call takes it, else 0. `when` runs outside every
    // lock of the simulation, so it may look at the drives and boxes.
    std::int64_t takeHoldOnce(Call call)
    {
        std::function<bool()> when;
        {
            std::lock_guard lock(onceMutex_);
            if (!once_.armed || once_.call != call)
                return 0;
            when = once_.when;
        }
        if (when && !when())
            return 0;
        std::lock_guard lock(onceMutex_);
        if (!once_.armed || once_.call != call)
            return 0;
        once_.armed = false;
        return once_.ms;
    }
    std::mutex onceMutex_;
    Once once_;
    std::mutex mutex_;
    Rig rig_;
    MotionProgram program_;
    std::vector<Fault> faults_;
    std::unique_ptr<WorldLink> world_;

    bool open_ = false;
    int handle_ = -1;
    int nextHandle_ = 0;
    std::vector<std::string> setups_;
    std::array<int, AxisCount + 1> axisSetup_{-1, -1, -1, -1, -1, -1};
    int selected_ = 0;
    bool broadcastReady_ = false;
    bool broadcast_ = false;
};

// The drives TML_lib reaches: the latest attached simulation, else a default one on the real
// clock, made on first use.
std::shared_ptr<DriveSimulation> currentSimulation();
void attachSimulation(const std::shared_ptr<DriveSimulation>& simulation);
void detachSimulation(const DriveSimulation* simulation);

const char* callName(Call call);

} // namespace platform::tml
