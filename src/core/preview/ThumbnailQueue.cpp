/*
 * Keeps a deque of waiting jobs and a map of running ones, keyed by path, and moves jobs from the
 * first to the second as worker slots come free. want() and request() edit the deque and then call
 * pump(), which hands jobs to start(); each accepted result frees its slot and pumps again. No
 * lock guards this state, so calls and result callbacks must come on one thread.
 */
#include "core/preview/ThumbnailQueue.h"

#include "core/base/TaskRunner.h"
#include "core/platform/ProcessLimits.h"

#include <QSet>

#include <algorithm>
#include <atomic>

namespace zelk {

namespace {

QString nextPrefix()
{
    // Each queue its own keys, so that two views never cancel each other.
    static std::atomic<int> next{1};
    // The closing '/' matters for cancelling by prefix: without it "thumbnail/1" would also match
    // the keys of "thumbnail/12/".
    return QStringLiteral("thumbnail/%1/").arg(next.fetch_add(1));
}

} // namespace

ThumbnailQueue::ThumbnailQueue(TaskRunner &runner, ThumbnailWork work, int workers, QObject *parent)
    : QObject(parent),
      m_runner(runner),
      m_work(std::move(work)),
      m_workers(workers > 0 ? workers : std::max(1, platform::usableCores())),
      m_prefix(nextPrefix())
{}

ThumbnailQueue::~ThumbnailQueue()
{
    // The result callbacks hold `this`, so the tasks are cancelled before the members go.
    m_runner.cancelWithPrefix(m_prefix);
}

void ThumbnailQueue::want(const QStringList &visible, const QStringList &margin, ThumbnailSize size)
{
    QSet<QString> wanted;
    for (const QString &path : visible)
        wanted.insert(path);
    for (const QString &path : margin)
        wanted.insert(path);

    std::deque<ThumbnailJob> waiting;
    // Explicit requests still in view stay first.
    for (const ThumbnailJob &job : m_waiting)
        if (job.explicitRequest && wanted.contains(job.path))
            waiting.push_back(job);
    // Holds each path once: a file in both lists keeps its visible place, and a kept explicit
    // request keeps its own size.
    QSet<QString> queued;
    for (const ThumbnailJob &job : waiting)
        queued.insert(job.path);
    for (const QStringList *list : {&visible, &margin}) {
        for (const QString &path : *list) {
            if (queued.contains(path))
                continue;
            queued.insert(path);
            const auto running = m_running.find(path);
            if (running != m_running.end() && running->second.size == size)
                continue;
            waiting.push_back(ThumbnailJob{path, size, false});
        }
    }
    m_waiting = std::move(waiting);

    // Collected first, because cancelRunning() erases from the map this loop walks.
    std::vector<QString> gone;
    for (const auto &[path, running] : m_running)
        if (!wanted.contains(path))
            gone.push_back(path);
    for (const QString &path : gone)
        cancelRunning(path);
    pump();
}

void ThumbnailQueue::request(const QString &path, ThumbnailSize size)
{
    std::erase_if(m_waiting, [&](const ThumbnailJob &job) { return job.path == path; });
    m_waiting.push_front(ThumbnailJob{path, size, true});
    pump();
}

void ThumbnailQueue::clear()
{
    m_waiting.clear();
    m_running.clear();
    m_runner.cancelWithPrefix(m_prefix);
}

void ThumbnailQueue::cancelRunning(const QString &path)
{
    m_runner.cancel(m_prefix + path);
    m_running.erase(path);
}

void ThumbnailQueue::pump()
{
    for (auto it = m_waiting.begin(); it != m_waiting.end() && int(m_running.size()) < m_workers;) {
        // A blocked job is passed over, not waited for, so files behind it can still take the free
        // slots.
        if (m_running.count(it->path)) {
            ++it; // its file has a job already: after that one
            continue;
        }
        const ThumbnailJob job = *it;
        it = m_waiting.erase(it);
        start(job);
    }
}

void ThumbnailQueue::start(const ThumbnailJob &job)
{
    const quint64 id = m_nextId++;
    // Entered before the task starts, so the callback finds it however soon the result comes.
    m_running[job.path] = Running{job.size, id};
    ThumbnailWork work = m_work;
    m_runner.start(
        m_prefix + job.path, [work, job](TaskContext &context) { return work(job, context); },
        [this, job, id](const QVariant &result) {
            // A path may have been cancelled and started again: a late result of id 5 finds id 6
            // here and is dropped.
            const auto it = m_running.find(job.path);
            if (it == m_running.end() || it->second.id != id)
                return;
            // The slot is freed before the signal, so a receiver calling want() or request()
            // already sees it free.
            m_running.erase(it);
            emit finished(job.path, job.size, result);
            pump();
        });
}

} // namespace zelk
