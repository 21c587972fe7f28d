#pragma once

#include "core/preview/ThumbnailQueue.h"
#include "ui/preview/ThumbnailMaker.h"

#include <QCache>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

namespace zelk {

class TaskRunner;

// The thumbnails a view shows, decoded, within a memory budget: what a row
// draws is asked of thumbnail(); the rows on screen and a margin are given
// to setVisible(), which has the missing ones found or made on workers.
// Pictures arrive here as images and become pixmaps on the window's
// thread; the least recently used go when the budget is passed. Lives on
// the window's thread and never touches a file itself.
class ThumbnailStore final : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 kDefaultBudgetBytes = 48 << 20;

    ThumbnailStore(TaskRunner &runner, std::shared_ptr<const ThumbnailMaker> maker,
                   qint64 budgetBytes = kDefaultBudgetBytes, int workers = 0, QObject *parent = nullptr);
    ~ThumbnailStore() override;

    // The thumbnail of the file at the size; a null pixmap while there is
    // none (not made yet, or none to be had: the row keeps its icon).
    QPixmap thumbnail(const QString &path, ThumbnailSize size) const;
    // True when the file has no thumbnail to give (not a picture, failed,
    // or read only from the cache and not there): the view stops waiting.
    bool unavailable(const QString &path, ThumbnailSize size) const;

    // The rows on screen and the margin around them, in the order they
    // are to come; the ones known already are not asked for again.
    void setVisible(const QStringList &visible, const QStringList &margin, ThumbnailSize size);
    // The user asked for this file's thumbnail (on a share too).
    void request(const QString &path, ThumbnailSize size);
    // The folder changed: every job is cancelled and what was known dropped.
    void clear();
    // The file changed: its thumbnails are found or made again when asked.
    void forget(const QString &path);

    qint64 usedBytes() const { return m_pixmaps.totalCost(); }
    qint64 budgetBytes() const { return m_pixmaps.maxCost(); }
    ThumbnailQueue &queue() { return m_queue; }

signals:
    void thumbnailReady(const QString &path);

private:
    static QString keyOf(const QString &path, ThumbnailSize size);
    void arrived(const QString &path, ThumbnailSize size, const QVariant &result);

    std::shared_ptr<const ThumbnailMaker> m_maker;
    ThumbnailQueue m_queue;
    QCache<QString, QPixmap> m_pixmaps;
    QSet<QString> m_unavailable;
};

} // namespace zelk
