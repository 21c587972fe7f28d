#include "core/fileops/FileJob.h"

// The helper threads of a job: small files are copied (and removed, for a
// permanent delete) two at a time, for most of their time is spent waiting
// for the disk. Only the job's own thread talks to the host; what a task is
// and what its end means is the job's own (runTask, finishTask, taskDone).

namespace zelk::engine {

void Job::dispatch(Task task)
{
    if (m_helpers.empty()) {
        for (int i = 0; i < kHelpers; ++i)
            m_helpers.emplace_back([this] { helperLoop(); });
    }
    while (m_inFlight >= kMaxInFlight)
        collect();
    {
        std::lock_guard lock(m_mutex);
        m_todo.push_back(std::move(task));
    }
    ++m_inFlight;
    m_work.notify_one();
}

// Takes in what the helpers finished (waiting for at least one), asking the
// questions their failures raise. Cancel and progress keep working meanwhile.
void Job::collect()
{
    std::deque<Task> done;
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            if (m_finishedOne.wait_for(lock, std::chrono::milliseconds(100), [&] { return !m_finished.empty(); })) {
                done.swap(m_finished);
                break;
            }
        }
        isCancelled();
        report(m_progress.currentItem);
    }
    for (Task &t : done) {
        --m_inFlight;
        // A failure answered with Retry runs again here, on the job's thread.
        Outcome o;
        while ((o = finishTask(t)) == Outcome::Retry)
            t.result = runTask(t, m_buffer, [this] { return isCancelled(); });
        t.folder->failed |= o == Outcome::Failed;
        if (o == Outcome::Done)
            taskDone(t);
    }
}

void Job::drain()
{
    while (m_inFlight > 0)
        collect();
}

void Job::helperLoop()
{
    std::unique_ptr<char[]> buffer;
    for (;;) {
        Task t;
        {
            std::unique_lock lock(m_mutex);
            m_work.wait(lock, [&] { return m_quit || !m_todo.empty(); });
            if (m_todo.empty())
                return;
            t = std::move(m_todo.front());
            m_todo.pop_front();
        }
        if (m_shared.stop)
            t.result.outcome = Outcome::Cancelled;
        else
            t.result = runTask(t, buffer, [this] { return m_shared.stop.load() || m_host.cancelled(); });
        {
            std::lock_guard lock(m_mutex);
            m_finished.push_back(std::move(t));
        }
        m_finishedOne.notify_one();
    }
}

void Job::stopHelpers()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_work.notify_all();
    for (std::thread &t : m_helpers)
        t.join();
    m_helpers.clear();
}

} // namespace zelk::engine
