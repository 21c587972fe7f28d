#pragma once

#include <QFile>

#include <atomic>

namespace zelk {

// A file whose reads fail once `cancel` is set, so that an image decoder
// working through it gives up on a picture nobody will see instead of
// finishing it.
class CancellableFile final : public QFile
{
public:
    explicit CancellableFile(const std::atomic_bool &cancel) : m_cancel(cancel) {}

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (m_cancel.load(std::memory_order_relaxed))
            return -1;
        return QFile::readData(data, maxSize);
    }

private:
    const std::atomic_bool &m_cancel;
};

} // namespace zelk
