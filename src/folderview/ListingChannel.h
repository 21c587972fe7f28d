#pragma once

#include <QMetaObject>
#include <QMutex>
#include <QObject>

#include <memory>
#include <thread>
#include <utility>

namespace zelk {

// Hands the work of a worker thread to the window's thread, and to nothing
// once the window is gone: the worker may outlive it (a hung file system).
class ListingChannel
{
public:
    explicit ListingChannel(QObject *receiver) : m_receiver(receiver) {}

    void detach()
    {
        QMutexLocker lock(&m_mutex);
        m_receiver = nullptr;
    }

    // Runs `call` on the receiver's thread, unless the receiver is gone.
    template<typename F>
    void post(F &&call)
    {
        QMutexLocker lock(&m_mutex);
        if (m_receiver)
            QMetaObject::invokeMethod(m_receiver, std::forward<F>(call), Qt::QueuedConnection);
    }

private:
    QMutex m_mutex;
    QObject *m_receiver;
};

// Runs `work` on a thread of its own and hands its result to `done` on the
// receiver's thread; `done` never runs once the receiver is gone. A worker
// that hangs (a dead network share) holds only its own thread.
template<typename Work, typename Done>
void runInBackground(const std::shared_ptr<ListingChannel> &channel, Work work, Done done)
{
    std::thread([channel, work = std::move(work), done = std::move(done)]() mutable {
        auto result = std::make_shared<decltype(work())>(work());
        channel->post([done = std::move(done), result]() mutable { done(std::move(*result)); });
    }).detach();
}

} // namespace zelk
