#pragma once

#include <QObject>
#include <QThread>

#include <functional>

namespace peers {

// Runs a peer's worker object in a thread of its own, so that the peer answers while the
// station blocks in a read. The worker is created by the caller and owned from then on.
class PeerThread {
public:
    PeerThread(const QString& name, QObject* worker) : worker_(worker)
    {
        thread_.setObjectName(name);
        worker_->moveToThread(&thread_);
        thread_.start();
    }
    ~PeerThread()
    {
        // The worker's sockets and timers belong to its thread: delete it there.
        run([this] { delete worker_; });
        thread_.quit();
        thread_.wait();
    }
    PeerThread(const PeerThread&) = delete;
    PeerThread& operator=(const PeerThread&) = delete;

    // Runs f in the peer's thread and waits until it has returned.
    void run(const std::function<void()>& f) const
    {
        QMetaObject::invokeMethod(worker_, f, Qt::BlockingQueuedConnection);
    }
    // Runs f in the peer's thread, waits, and gives back what it returned.
    template <class F>
    auto call(F f) const
    {
        decltype(f()) result{};
        run([&] { result = f(); });
        return result;
    }
    // Runs f in the peer's thread later, without waiting.
    void post(std::function<void()> f) const { QMetaObject::invokeMethod(worker_, std::move(f), Qt::QueuedConnection); }

private:
    QThread thread_;
    QObject* worker_;
};

} // namespace peers
