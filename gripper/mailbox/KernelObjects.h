#pragma once

// Named kernel objects shared between threads and processes: an event, a mutex, a
// semaphore and a shared-memory block, each found by name so that every creator under the
// same name (another thread, or another process such as the station's gripper library)
// works on the same object.
//
// Every object is a POSIX shared-memory file "/" + prefix + name (prefix: environment
// variable BRELITH_IPC_PREFIX, empty when unset), mode 0600 so that only the same user can
// attach. Each open handle holds a shared lock on its file; the object is removed when its
// last handle closes, and an opener that finds an object nobody holds any more (left by a
// crashed process) starts it afresh, as a newly created object.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace gripper {

// Thrown by the constructors when a kernel object cannot be created or mapped; the code
// that opens a mailbox lets it propagate.
class SilentAbort : public std::runtime_error {
public:
    explicit SilentAbort(const std::string& diagnostic) : std::runtime_error(diagnostic) {}
};

// The prefix put before every object name.
std::string IpcPrefix();
// The POSIX name of a named object.
std::string PosixName(const std::string& name);

// One handle on a named shared-memory file, with its liveness lock.
class T_HandledObject {
public:
    T_HandledObject() = default;
    virtual ~T_HandledObject();
    T_HandledObject(const T_HandledObject&) = delete;
    T_HandledObject& operator=(const T_HandledObject&) = delete;

    // Closes the handle (-1 afterwards); the last handle anywhere removes the object.
    void Destroy();
    int Handle = -1;

protected:
    // Opens or creates the file of `name` with `size` bytes and maps it. Returns true when
    // this opener starts the object afresh (nobody else holds it): the contents are zeros
    // and the caller must initialise them before calling Publish().
    [[nodiscard]] bool OpenNamed(const std::string& name, std::size_t size, const char* diagnosticPrefix);
    // Waits (bounded) until the creator has written the ready marker at `markerOffset`.
    [[nodiscard]] bool WaitReady(std::size_t markerOffset, std::uint32_t marker) const;
    void Publish(std::size_t markerOffset, std::uint32_t marker);

    std::string posixName_;
    void* map_ = nullptr;
    std::size_t mapSize_ = 0;
};

// A manual- or auto-reset event.
class T_Event : public T_HandledObject {
public:
    T_Event(const std::string& name, bool manualReset, bool initiallySignalled);
    ~T_Event() override;
    bool Signal();
    bool Reset();
    // Waits until the event is signalled (ms; -1 without limit). An auto-reset event is
    // cleared by the wait that sees it.
    [[nodiscard]] bool Wait(std::int32_t timeoutMs);
    bool IsSignalled() const;

    std::string Name;
    bool ManualReset;
};

// A mutex that is not owned by its creator. An owner that dies holding it leaves it
// "abandoned": the next Wait takes it, makes it usable again and answers false.
class T_Mutex : public T_HandledObject {
public:
    explicit T_Mutex(const std::string& name);
    ~T_Mutex() override;
    enum class Result { Taken, Abandoned, Failed };
    // ms, -1 waits without limit. After Abandoned the caller holds the mutex and must
    // release it.
    [[nodiscard]] Result WaitEx(std::int32_t timeoutMs);
    // True only when the mutex was taken normally.
    [[nodiscard]] bool Wait(std::int32_t timeoutMs);
    bool Release();

    std::string Name;
};

// A counting semaphore with a maximum count. A later opener of an existing semaphore gets
// it with its current count and maximum, whatever it asks for.
class T_Semaphore : public T_HandledObject {
public:
    T_Semaphore(const std::string& name, std::int32_t initialCount, std::int32_t maximumCount);
    ~T_Semaphore() override;
    // True when a unit was taken; ms, 0 tries once, -1 waits without limit.
    [[nodiscard]] bool Wait(std::int32_t timeoutMs);
    // Returns one unit; false (nothing changed) when the count is at its maximum.
    bool Release();
    std::int32_t Value() const;
    std::int32_t Maximum() const;

    std::string Name;
};

// A named shared-memory block mapped in full.
class T_SharedMem : public T_HandledObject {
public:
    // A block that exists already keeps its size; a caller asking for more than it holds
    // is refused (SilentAbort), never mapped past its end.
    T_SharedMem(const std::string& name, std::int32_t size, const std::string& owner);
    ~T_SharedMem() override;

    std::string Owner; // at most 255 characters
    std::string Name;  // at most 255 characters
    std::int32_t Size = 0;
    bool CreatedNew = false;
    void* View = nullptr;
};

// Milliseconds of a time-out in seconds: rounded, 0 for zero and negative values.
std::int32_t SecondsToMs(float seconds);

} // namespace gripper
