/*
 * Frees discarded row lists on a worker, one run at a time. dispose queues lists, startFreeing
 * hands the whole queue to a task through a shared Work, and the task's end callback takes back
 * what is left and starts again if more has come in. pause only asks the worker to stop, so it can
 * still be freeing its current slice after pause returns.
 */
#include "core/listing/RowDisposal.h"

#include "core/base/TaskRunner.h"

#include <algorithm>

namespace zelk {

namespace {

size_t rowsIn(const std::vector<TFileList> &lists)
{
    size_t n = 0;
    for (const TFileList &rows : lists)
        n += rows.size();
    return n;
}

} // namespace

RowDisposal::RowDisposal(TaskRunner *runner) : m_runner(runner)
{}

RowDisposal::~RowDisposal()
{
    // The worker's lists go with it; what still waits is freed here.
    if (m_work) {
        // The task shares ownership of Work, so it can outlive this object. The null owner tells
        // the end callback to touch nothing here.
        m_work->stop = true;
        m_work->owner = nullptr;
    }
}

void RowDisposal::dispose(TFileList rows)
{
    if (rows.empty())
        return;
    m_waiting.push_back(std::move(rows));
    startFreeing();
}

void RowDisposal::pause()
{
    m_paused = true;
    if (m_work)
        m_work->stop = true;
}

void RowDisposal::resume()
{
    m_paused = false;
    // If the stopped worker has not reported back yet, this does nothing, and its end callback
    // starts the next run.
    startFreeing();
}

size_t RowDisposal::pendingRows() const
{
    return rowsIn(m_waiting) + (m_work ? m_work->left.load() : 0);
}

void RowDisposal::startFreeing()
{
    if (m_paused || m_running || m_waiting.empty())
        return;
    auto work = std::make_shared<Work>();
    work->lists.swap(m_waiting);
    // Counted before the task starts, so pendingRows includes these rows from the first moment.
    work->left = rowsIn(work->lists);
    work->owner = this;
    m_work = work;
    m_running = true;
    m_runner->start(
        QStringLiteral("free-rows"),
        [work](TaskContext &task) {
            std::vector<TFileList> &lists = work->lists;
            while (!lists.empty() && !work->stop.load(std::memory_order_relaxed) && !task.cancelled()) {
                TFileList &rows = lists.back();
                const size_t n = std::min(rows.size(), kSliceRows);
                // Erasing from the end moves no other rows. A list of 10000 goes in slices of
                // 4096, 4096 and 1808, with a look at the stop flag before each.
                rows.erase(rows.end() - qptrdiff(n), rows.end());
                work->left -= n;
                if (rows.empty()) {
                    TFileList().swap(rows);
                    lists.pop_back();
                }
            }
            return work;
        },
        [](const std::shared_ptr<Work> &work) {
            RowDisposal *self = work->owner;
            if (!self)
                return;
            // Stopped for a listing: the rest waits for the next turn.
            for (TFileList &rows : work->lists)
                self->m_waiting.push_back(std::move(rows));
            work->lists.clear();
            work->left = 0;
            self->m_work.reset();
            // Must be cleared before startFreeing, which returns at once while a run is marked as
            // going on.
            self->m_running = false;
            self->startFreeing();
        },
        [] {
            // Its rows must come back even if the runner is told to drop
            // what its workers found.
            TaskOptions options;
            options.deliverWhenCancelled = true;
            return options;
        }());
}

} // namespace zelk
