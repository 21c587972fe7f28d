#pragma once

#include "core/preview/ThumbnailNames.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <deque>
#include <functional>
#include <map>

namespace zelk {

class TaskContext;
class TaskRunner;

// One thumbnail to find or make.
struct ThumbnailJob
{
    QString path;
    ThumbnailSize size = ThumbnailSize::Normal;
    // Asked for by the user: made even where files are only read from the
    // cache (a network share).
    bool explicitRequest = false;
};

// What a worker does with a job; its value reaches finished() as it is.
using ThumbnailWork = std::function<QVariant(const ThumbnailJob &, TaskContext &)>;

// Orders the thumbnails a view wants and runs them through the task
// runner, a few at a time: the rows on screen first, then the margin
// around them, each in the order given. At most one job per file runs at
// a time; a file asked for at another size waits for it. Rows no longer
// wanted are cancelled, running or waiting. Lives on the window's thread.
class ThumbnailQueue final : public QObject
{
    Q_OBJECT

public:
    // `workers` jobs run at once at most; 0 takes the cores this process
    // may run on.
    ThumbnailQueue(TaskRunner &runner, ThumbnailWork work, int workers = 0, QObject *parent = nullptr);
    ~ThumbnailQueue() override;

    // The rows wanted now, replacing what was wanted before: every job of
    // a file in neither list is cancelled (explicit requests too, once they
    // scrolled away). Files already running at that size keep running.
    void want(const QStringList &visible, const QStringList &margin, ThumbnailSize size);
    // A file the user asked for: ahead of everything else.
    void request(const QString &path, ThumbnailSize size);
    // Everything dropped: the folder changed.
    void clear();

    int waiting() const { return int(m_waiting.size()); }
    int running() const { return int(m_running.size()); }
    int workers() const { return m_workers; }
    // The task runner's keys of this queue's jobs start with this.
    QString keyPrefix() const { return m_prefix; }

signals:
    // A job ended (not cancelled): the worker's value.
    void finished(const QString &path, zelk::ThumbnailSize size, const QVariant &result);

private:
    struct Running
    {
        ThumbnailSize size;
        quint64 id;
    };
    void pump();
    void start(const ThumbnailJob &job);
    void cancelRunning(const QString &path);

    TaskRunner &m_runner;
    ThumbnailWork m_work;
    int m_workers;
    QString m_prefix;
    std::deque<ThumbnailJob> m_waiting;
    std::map<QString, Running> m_running;
    quint64 m_nextId = 1;
};

} // namespace zelk
