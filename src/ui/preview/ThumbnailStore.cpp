/*
 * Keeps decoded thumbnails in a cache limited by bytes and hands the missing ones to a job queue.
 * setVisible() leaves out keys whose answer is known; the queue's finished signal brings a result
 * to arrived(), which stores a pixmap or marks the key unavailable. The cache and the set use the
 * same keys.
 */
#include "ui/preview/ThumbnailStore.h"

namespace zelk {

ThumbnailStore::ThumbnailStore(TaskRunner &runner, std::shared_ptr<const ThumbnailMaker> maker, qint64 budgetBytes,
                               int workers, QObject *parent)
    : QObject(parent),
      m_maker(std::move(maker)),
      m_queue(runner, ThumbnailMaker::work(m_maker), workers),
      m_pixmaps(budgetBytes)
{
    connect(&m_queue, &ThumbnailQueue::finished, this, &ThumbnailStore::arrived);
}

ThumbnailStore::~ThumbnailStore()
{
    m_queue.clear();
}

// The number holds no newline, so the first newline ends the size and two different pairs cannot
// share a key, even when a path contains newlines.
QString ThumbnailStore::keyOf(const QString &path, ThumbnailSize size)
{
    return QString::number(int(size)) + u'\n' + path;
}

QPixmap ThumbnailStore::thumbnail(const QString &path, ThumbnailSize size) const
{
    const QPixmap *pixmap = m_pixmaps.object(keyOf(path, size));
    return pixmap ? *pixmap : QPixmap();
}

bool ThumbnailStore::unavailable(const QString &path, ThumbnailSize size) const
{
    return m_unavailable.contains(keyOf(path, size));
}

void ThumbnailStore::setVisible(const QStringList &visible, const QStringList &margin, ThumbnailSize size)
{
    const auto missing = [&](const QStringList &paths) {
        QStringList out;
        for (const QString &path : paths) {
            const QString key = keyOf(path, size);
            if (!m_pixmaps.contains(key) && !m_unavailable.contains(key))
                out.append(path);
        }
        return out;
    };
    m_queue.want(missing(visible), missing(margin), size);
}

void ThumbnailStore::request(const QString &path, ThumbnailSize size)
{
    // Otherwise unavailable() would go on saying true while the new job runs.
    m_unavailable.remove(keyOf(path, size));
    m_queue.request(path, size);
}

void ThumbnailStore::clear()
{
    m_queue.clear();
    m_pixmaps.clear();
    m_unavailable.clear();
}

void ThumbnailStore::forget(const QString &path)
{
    for (ThumbnailSize size :
         {ThumbnailSize::Normal, ThumbnailSize::Large, ThumbnailSize::XLarge, ThumbnailSize::XXLarge}) {
        m_pixmaps.remove(keyOf(path, size));
        m_unavailable.remove(keyOf(path, size));
    }
}

void ThumbnailStore::arrived(const QString &path, ThumbnailSize size, const QVariant &result)
{
    const ThumbnailResult thumbnail = result.value<ThumbnailResult>();
    const QString key = keyOf(path, size);
    if (thumbnail.image.isNull()) {
        m_unavailable.insert(key);
        return;
    }
    auto *pixmap = new QPixmap(QPixmap::fromImage(thumbnail.image));
    // The bytes held: 128 x 128 at 32 bits is 65536, so the default budget has room for 768 of
    // them. Worked out before insert(), which takes ownership and deletes a pixmap that alone
    // exceeds the budget.
    const qint64 cost =
        std::max<qint64>(1, qint64(pixmap->width()) * pixmap->height() * std::max(1, pixmap->depth()) / 8);
    m_pixmaps.insert(key, pixmap, cost);
    emit thumbnailReady(path);
}

} // namespace zelk
