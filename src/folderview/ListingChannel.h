#pragma once

#include <QMetaObject>
#include <QMutex>
#include <QObject>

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

} // namespace zelk
