/*
 * Builds named events, mutexes, semaphores and memory blocks that processes share, each in a POSIX
 * shared memory object. An open object keeps a shared flock on its descriptor, so an exclusive
 * lock that succeeds proves that nobody else holds it. That test decides at opening who
 * initialises the object and at closing who removes its name. Creators of the three
 * synchronisation kinds write a marker last, and other openers wait for it before they use the
 * rest. In the waits, a negative timeout means no limit and 0 means a single try.
 */
#include "gripper/mailbox/KernelObjects.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <semaphore.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace gripper {

namespace {

constexpr std::uint32_t kMutexMarker = 0x5854554D; // "MUTX"
constexpr std::uint32_t kEventMarker = 0x544E5645; // "EVNT"
constexpr std::uint32_t kSemaMarker = 0x414D4553;  // "SEMA"

// These offsets are a contract between processes: all that open the same name must use the same
// layout, since each applies its own constants to the shared bytes.
constexpr std::size_t kMutexSize = 128;
constexpr std::size_t kMutexMarkerAt = 64;
constexpr std::size_t kEventSize = 192;
constexpr std::size_t kEventCondAt = 64;
constexpr std::size_t kEventStateAt = 128;
constexpr std::size_t kEventMarkerAt = 132;
constexpr std::size_t kEventManualAt = 136;
constexpr std::size_t kSemaSize = 64;
constexpr std::size_t kSemaMaxAt = 32;
constexpr std::size_t kSemaMarkerAt = 36;

static_assert(sizeof(pthread_mutex_t) <= kMutexMarkerAt, "mutex must fit before its marker");
static_assert(sizeof(pthread_cond_t) <= kEventStateAt - kEventCondAt, "condition must fit");
static_assert(sizeof(sem_t) <= kSemaMaxAt, "semaphore must fit before its maximum");

std::string lastError()
{
    // Reads errno, so it has to run before a cleanup call such as close, which may change errno.
    return std::to_string(errno) + " (" + std::strerror(errno) + ")";
}

// The result is an absolute time on the monotonic clock, so setting the wall clock neither
// stretches nor cuts a wait.
timespec deadlineIn(std::int32_t ms)
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    ts.tv_sec += ms / 1000;
    ts.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    // Example: 1500 ms from 10.7 s gives 11 s and 1,200,000,000 ns, carried over to 12 s and
    // 200,000,000 ns. A nanosecond part of a full second would be rejected as invalid.
    if (ts.tv_nsec >= 1000000000L) {
        ts.tv_sec += 1;
        ts.tv_nsec -= 1000000000L;
    }
    return ts;
}

// Serialises every open and close of named objects on this machine, so that the test
// "is anybody else holding this object?" and the creation or removal that follows it are
// one step. The kernel drops the lock of a process that dies.
class OpenLock {
public:
    OpenLock()
    {
        // One lock file per user, kept: removing it could let two openers lock two files.
        const std::string name = "/brelith_openlock_" + std::to_string(getuid());
        fd_ = shm_open(name.c_str(), O_RDWR | O_CREAT, 0600);
        if (fd_ >= 0)
            while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~OpenLock()
    {
        if (fd_ >= 0) {
            flock(fd_, LOCK_UN);
            close(fd_);
        }
    }
    OpenLock(const OpenLock&) = delete;
    OpenLock& operator=(const OpenLock&) = delete;

private:
    int fd_ = -1;
};

template <class T>
T* at(void* base, std::size_t offset)
{
    return reinterpret_cast<T*>(static_cast<char*>(base) + offset);
}

pthread_mutex_t* mutexOf(void* map)
{
    return at<pthread_mutex_t>(map, 0);
}

// Shared lets other processes use the mutex, and robust hands it to the next locker when its owner
// dies. Error checking makes a second lock by the owner, or an unlock by any other thread, return
// an error.
void initRobustMutex(pthread_mutex_t* m)
{
    pthread_mutexattr_t a;
    pthread_mutexattr_init(&a);
    pthread_mutexattr_setpshared(&a, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&a, PTHREAD_MUTEX_ROBUST);
    pthread_mutexattr_settype(&a, PTHREAD_MUTEX_ERRORCHECK);
    pthread_mutex_init(m, &a);
    pthread_mutexattr_destroy(&a);
}

// Locks a robust mutex; an owner that died is forgiven (the protected state is a flag).
int lockRobust(pthread_mutex_t* m)
{
    int rc = pthread_mutex_lock(m);
    // With EOWNERDEAD the caller already holds the lock. It must be marked consistent before the
    // unlock, or the mutex becomes unusable for everybody.
    if (rc == EOWNERDEAD) {
        pthread_mutex_consistent(m);
        rc = 0;
    }
    return rc;
}

} // namespace

std::string IpcPrefix()
{
    const char* p = std::getenv("BRELITH_IPC_PREFIX");
    return p ? std::string(p) : std::string();
}

std::string PosixName(const std::string& name)
{
    return "/" + IpcPrefix() + name;
}

std::int32_t SecondsToMs(float seconds)
{
    // Written as a negation so that NaN gives 0 too. A negative time also gives 0 and so cannot
    // turn into the negative value that means waiting without limit.
    if (!(seconds > 0.0f))
        return 0;
    // 1.5 s gives 1500 and 0.0004 s rounds to 0. 3,000,000 s would be 3,000,000,000 ms and is held
    // at the largest int32, which the cast could not exceed.
    const double ms = std::nearbyint(static_cast<double>(seconds) * 1000.0);
    return ms > 2147483647.0 ? 2147483647 : static_cast<std::int32_t>(ms);
}

// ---------------------------------------------------------------- T_HandledObject

T_HandledObject::~T_HandledObject()
{
    Destroy();
}

bool T_HandledObject::OpenNamed(const std::string& name, std::size_t size, const char* diagnosticPrefix)
{
    posixName_ = PosixName(name);
    OpenLock lock;
    const int fd = shm_open(posixName_.c_str(), O_RDWR | O_CREAT, 0600);
    if (fd < 0)
        throw SilentAbort(std::string(diagnosticPrefix) + name + " : LastError=" + lastError());
    // Nobody else holds it: a new object, or one left by a process that died.
    const bool fresh = flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (fresh) {
        // Cutting to 0 first throws away what a dead process left; growing again yields zeros, so
        // an old marker cannot pass for a new one.
        if (ftruncate(fd, 0) != 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
            const std::string why = lastError();
            close(fd);
            throw SilentAbort(std::string(diagnosticPrefix) + name + ", Size=" + std::to_string(size) +
                              " : LastError=" + why);
        }
    } else {
        flock(fd, LOCK_SH);
        struct stat st {};
        // Touching a mapping beyond the end of its object raises SIGBUS, so a smaller object is
        // refused. A larger one is accepted, and only the first size bytes are mapped.
        if (fstat(fd, &st) != 0 || static_cast<std::size_t>(st.st_size) < size) {
            flock(fd, LOCK_UN);
            close(fd);
            throw SilentAbort(std::string(diagnosticPrefix) + name + ", Size=" + std::to_string(size) +
                              " : the existing object is smaller (" + std::to_string(st.st_size) + ")");
        }
    }
    void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
        const std::string why = lastError();
        flock(fd, LOCK_UN);
        close(fd);
        throw SilentAbort(std::string(diagnosticPrefix) + "MapViewOfFile=nil : " + name + ", Size=" +
                          std::to_string(size) + " : LastError=" + why);
    }
    if (fresh)
        flock(fd, LOCK_SH); // safe to downgrade: every opener waits for the open lock
    Handle = fd;
    map_ = map;
    mapSize_ = size;
    return fresh;
}

bool T_HandledObject::WaitReady(std::size_t markerOffset, std::uint32_t marker) const
{
    // The open lock ends with OpenNamed, before the creator has initialised anything, so another
    // opener can see zeros for a while. It looks up to 300 times with pauses of 1 ms, then gives
    // up.
    const auto* m = at<const std::uint32_t>(map_, markerOffset);
    for (int i = 0; i < 300; ++i) {
        if (__atomic_load_n(m, __ATOMIC_ACQUIRE) == marker)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

void T_HandledObject::Publish(std::size_t markerOffset, std::uint32_t marker)
{
    // Release pairs with the acquire load in WaitReady: whoever sees the marker also sees the
    // fields written before it. This must therefore be the last step of the initialisation.
    __atomic_store_n(at<std::uint32_t>(map_, markerOffset), marker, __ATOMIC_RELEASE);
}

// A second call does nothing, since Handle is -1 by then. The mutex, condition or semaphore in the
// map is not destroyed, as other processes may still be using it.
void T_HandledObject::Destroy()
{
    if (Handle < 0)
        return;
    OpenLock lock;
    if (map_)
        munmap(map_, mapSize_);
    map_ = nullptr;
    // The last handle anywhere removes the name, as the system does with named objects.
    if (flock(Handle, LOCK_EX | LOCK_NB) == 0) {
        struct stat mine {}, named {};
        // Opened without O_CREAT, so that looking up the name cannot create it. The inode
        // comparison makes sure that the name still stands for this object and not for another one
        // of the same name.
        const int byName = shm_open(posixName_.c_str(), O_RDWR, 0600);
        if (byName >= 0) {
            if (fstat(Handle, &mine) == 0 && fstat(byName, &named) == 0 && mine.st_ino == named.st_ino)
                shm_unlink(posixName_.c_str());
            close(byName);
        }
    }
    close(Handle);
    Handle = -1;
}

// ---------------------------------------------------------------- T_Event

T_Event::T_Event(const std::string& name, bool manualReset, bool initiallySignalled)
    : Name(name), ManualReset(manualReset)
{
    if (OpenNamed(name, kEventSize, "T_Event.Create : ")) {
        initRobustMutex(mutexOf(map_));
        pthread_condattr_t ca;
        pthread_condattr_init(&ca);
        pthread_condattr_setpshared(&ca, PTHREAD_PROCESS_SHARED);
        // Must be the clock that deadlineIn reads, otherwise timed waits would compare unrelated
        // times.
        pthread_condattr_setclock(&ca, CLOCK_MONOTONIC);
        pthread_cond_init(at<pthread_cond_t>(map_, kEventCondAt), &ca);
        pthread_condattr_destroy(&ca);
        *at<std::int32_t>(map_, kEventStateAt) = initiallySignalled ? 1 : 0;
        *at<std::int32_t>(map_, kEventManualAt) = manualReset ? 1 : 0;
        Publish(kEventMarkerAt, kEventMarker);
    } else if (!WaitReady(kEventMarkerAt, kEventMarker)) {
        Destroy();
        throw SilentAbort("T_Event.Create : " + name + " : not initialised by its creator");
    } else {
        ManualReset = *at<std::int32_t>(map_, kEventManualAt) != 0; // the creator decides
    }
}

T_Event::~T_Event() = default;

bool T_Event::Signal()
{
    if (!map_ || lockRobust(mutexOf(map_)) != 0)
        return false;
    // Changed under the mutex, so a waiter cannot miss it between testing the state and going to
    // sleep. The broadcast wakes all waiters; without manual reset the first to get the mutex
    // clears the state and the rest sleep on.
    __atomic_store_n(at<std::int32_t>(map_, kEventStateAt), 1, __ATOMIC_RELEASE);
    pthread_cond_broadcast(at<pthread_cond_t>(map_, kEventCondAt));
    pthread_mutex_unlock(mutexOf(map_));
    return true;
}

bool T_Event::Reset()
{
    if (!map_ || lockRobust(mutexOf(map_)) != 0)
        return false;
    __atomic_store_n(at<std::int32_t>(map_, kEventStateAt), 0, __ATOMIC_RELEASE);
    pthread_mutex_unlock(mutexOf(map_));
    return true;
}

bool T_Event::IsSignalled() const
{
    return map_ && __atomic_load_n(at<std::int32_t>(map_, kEventStateAt), __ATOMIC_ACQUIRE) != 0;
}

bool T_Event::Wait(std::int32_t timeoutMs)
{
    if (!map_ || lockRobust(mutexOf(map_)) != 0)
        return false;
    auto* state = at<std::int32_t>(map_, kEventStateAt);
    auto* cond = at<pthread_cond_t>(map_, kEventCondAt);
    const timespec deadline = deadlineIn(timeoutMs < 0 ? 0 : timeoutMs);
    bool ok = true;
    // Tested again after each wake-up, because a wake-up may be spurious or another waiter may
    // have taken the signal. The deadline is absolute, so going round again does not lengthen the
    // wait.
    while (__atomic_load_n(state, __ATOMIC_ACQUIRE) == 0) {
        int rc;
        if (timeoutMs < 0)
            rc = pthread_cond_wait(cond, mutexOf(map_));
        else if (timeoutMs == 0)
            rc = ETIMEDOUT;
        else
            rc = pthread_cond_timedwait(cond, mutexOf(map_), &deadline);
        if (rc == EOWNERDEAD) {
            pthread_mutex_consistent(mutexOf(map_));
        } else if (rc == ETIMEDOUT) {
            ok = false;
            break;
        }
    }
    // Cleared under the same mutex, so one signal lets one waiter through. Signals do not add up:
    // two in a row before a wait still release only one.
    if (ok && !ManualReset)
        __atomic_store_n(state, 0, __ATOMIC_RELEASE);
    pthread_mutex_unlock(mutexOf(map_));
    return ok;
}

// ---------------------------------------------------------------- T_Mutex

T_Mutex::T_Mutex(const std::string& name) : Name(name)
{
    if (OpenNamed(name, kMutexSize, "T_Mutex.Create : ")) {
        initRobustMutex(mutexOf(map_));
        Publish(kMutexMarkerAt, kMutexMarker);
    } else if (!WaitReady(kMutexMarkerAt, kMutexMarker)) {
        Destroy();
        throw SilentAbort("T_Mutex.Create : " + name + " : not initialised by its creator");
    }
}

T_Mutex::~T_Mutex() = default;

T_Mutex::Result T_Mutex::WaitEx(std::int32_t timeoutMs)
{
    if (!map_)
        return Result::Failed;
    pthread_mutex_t* m = mutexOf(map_);
    int rc;
    if (timeoutMs < 0) {
        rc = pthread_mutex_lock(m);
    } else if (timeoutMs == 0) {
        rc = pthread_mutex_trylock(m);
    } else {
        const timespec deadline = deadlineIn(timeoutMs);
        // The plain timed lock measures against the wall clock, which would not fit this deadline.
        rc = pthread_mutex_clocklock(m, CLOCK_MONOTONIC, &deadline);
    }
    if (rc == 0)
        return Result::Taken;
    if (rc == EOWNERDEAD) {
        // Its owner died holding it: usable again, but the caller is told.
        pthread_mutex_consistent(m);
        // The caller owns the mutex here just as with Taken and has to release it, but the data it
        // guards may be half changed.
        return Result::Abandoned;
    }
    return Result::Failed;
}

bool T_Mutex::Wait(std::int32_t timeoutMs)
{
    return WaitEx(timeoutMs) == Result::Taken;
}

bool T_Mutex::Release()
{
    return map_ && pthread_mutex_unlock(mutexOf(map_)) == 0;
}

// ---------------------------------------------------------------- T_Semaphore

T_Semaphore::T_Semaphore(const std::string& name, std::int32_t initialCount, std::int32_t maximumCount)
    : Name(name)
{
    // Checked before anything is opened, so a bad call leaves no object behind. When the object
    // already exists, the counts given here go unused and the creator's stay in force.
    if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount)
        throw SilentAbort("T_Semaphore.Create : " + name + " : counts " + std::to_string(initialCount) + "/" +
                          std::to_string(maximumCount));
    if (OpenNamed(name, kSemaSize, "T_Semaphore.Create : ")) {
        sem_init(at<sem_t>(map_, 0), 1, static_cast<unsigned>(initialCount));
        *at<std::int32_t>(map_, kSemaMaxAt) = maximumCount;
        Publish(kSemaMarkerAt, kSemaMarker);
    } else if (!WaitReady(kSemaMarkerAt, kSemaMarker)) {
        Destroy();
        throw SilentAbort("T_Semaphore.Create : " + name + " : not initialised by its creator");
    }
}

T_Semaphore::~T_Semaphore() = default;

bool T_Semaphore::Wait(std::int32_t timeoutMs)
{
    if (!map_)
        return false;
    sem_t* s = at<sem_t>(map_, 0);
    if (timeoutMs == 0)
        return sem_trywait(s) == 0;
    if (timeoutMs < 0) {
        while (sem_wait(s) != 0)
            if (errno != EINTR)
                return false;
        return true;
    }
    const timespec deadline = deadlineIn(timeoutMs);
    // A signal handler can interrupt the wait; the retry keeps the same absolute deadline, so the
    // total time does not grow.
    while (sem_clockwait(s, CLOCK_MONOTONIC, &deadline) != 0)
        if (errno != EINTR)
            return false;
    return true;
}

bool T_Semaphore::Release()
{
    if (!map_)
        return false;
    if (Value() >= Maximum())
        return false;
    return sem_post(at<sem_t>(map_, 0)) == 0;
}

std::int32_t T_Semaphore::Value() const
{
    int v = 0;
    // -1 stands for a failure, since 0 is a valid count.
    if (!map_ || sem_getvalue(at<sem_t>(map_, 0), &v) != 0)
        return -1;
    return v;
}

std::int32_t T_Semaphore::Maximum() const
{
    return map_ ? *at<std::int32_t>(map_, kSemaMaxAt) : 0;
}

// ---------------------------------------------------------------- T_SharedMem

T_SharedMem::T_SharedMem(const std::string& name, std::int32_t size, const std::string& owner)
    : Owner(owner.substr(0, 255)), Name(name.substr(0, 255)), Size(size)
{
    // Tested while still signed: cast to size_t, -1 would become an enormous size.
    if (size <= 0)
        throw SilentAbort("T_SharedMem.Create : CreateFileMapping : " + name + ", Size=" + std::to_string(size));
    CreatedNew = OpenNamed(name, static_cast<std::size_t>(size), "T_SharedMem.Create : CreateFileMapping : ");
    View = map_;
}

T_SharedMem::~T_SharedMem()
{
    // Cleared ahead of the base destructor, which unmaps the memory it points to.
    View = nullptr;
}

} // namespace gripper
