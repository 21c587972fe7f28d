/*
 * Runs tasks on detached threads and brings progress, questions, results and errors back to the
 * runner's thread as queued calls. startErased() launches a task or parks it under its resource;
 * the worker answers through RunnerShared::post(), and finished() does the bookkeeping, starts
 * parked tasks and calls the handlers. The task maps belong to the runner's thread and have no
 * lock. What crosses threads sits in RunnerShared and TaskState, whose two mutexes are not held
 * together.
 */
#include "core/base/TaskRunner.h"

#include <QMetaObject>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace zelk {

namespace detail {

// What the runner's workers share with it. Outlives the runner when a
// worker is stuck: such a worker then finds no receiver and posts nothing.
struct RunnerShared
{
    std::mutex mutex;
    std::condition_variable ended; // a worker ended
    QObject *receiver = nullptr;   // the runner; null once it shut down
    int live = 0;

    // Runs `call` with the runner on its thread, unless the runner is gone.
    // A call queued on a runner that is then destroyed is dropped with it.
    template<typename F>
    void post(F &&call)
    {
        // Held across the check and the queueing, so that shutdown() cannot clear `receiver`
        // between the two.
        std::lock_guard lock(mutex);
        if (receiver) {
            auto *runner = static_cast<TaskRunner *>(receiver);
            QMetaObject::invokeMethod(
                receiver, [runner, call = std::forward<F>(call)]() mutable { call(runner); }, Qt::QueuedConnection);
        }
    }
};

// Shared by the worker and the runner. The id, key, resource and interval are set before the
// thread starts and only read afterwards; the answer and progress fields are touched under
// `mutex`.
struct TaskState
{
    quint64 id = 0;
    QString key;
    QString resource;
    TaskOptions options; // used on the runner's thread only
    int progressIntervalMs = 100;
    std::atomic_bool cancelled{false};

    std::mutex mutex;
    std::condition_variable answered;
    bool waitingForAnswer = false;
    bool hasAnswer = false;
    QVariant answer;

    // progress: the newest value, and whether a hand-over is on its way
    QVariant progress;
    bool progressFresh = false;  // the newest value has not been shown
    bool progressPosted = false; // a hand-over is queued
    bool progressShown = false;  // a value has been handed over already
    std::chrono::steady_clock::time_point lastProgress{};

    void cancel()
    {
        // With the lock taken after the flag is set, a worker in ask() either sees the flag when
        // it tests its condition or is already waiting when the notify comes. Without it the
        // wake-up could fall between the two and be lost.
        cancelled.store(true);
        std::lock_guard lock(mutex);
        answered.notify_all();
    }
};

} // namespace detail

using detail::RunnerShared;
using detail::TaskState;

void runInParallel(int count, const std::function<void(int index)> &body)
{
    std::mutex errorMutex;
    std::exception_ptr error;
    // An exception leaving a thread's function would end the process, and one leaving body(0)
    // would unwind past threads not joined yet.
    const auto guarded = [&](int index) {
        try {
            body(index);
        } catch (...) {
            std::lock_guard lock(errorMutex);
            if (!error)
                error = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    // A reallocation failing later would throw past the catch below and destroy threads still
    // joinable, which ends the process.
    threads.reserve(size_t(std::max(count - 1, 0)));
    for (int index = 1; index < count; ++index) {
        try {
            threads.emplace_back(guarded, index);
        } catch (const std::system_error &) {
            break; // no more threads to be had: the ones started do the work
        }
    }
    guarded(0);
    for (std::thread &thread : threads)
        thread.join();
    if (error)
        std::rethrow_exception(error);
}

void forEachSlice(size_t count, int threads, const std::function<void(size_t from, size_t to)> &body, size_t slice)
{
    slice = std::max<size_t>(slice, 1);
    std::atomic<size_t> next{0};
    // Rounded up: 10000 items in slices of 4096 make (10000 + 4095) / 4096 = 3, the last being
    // [8192, 10000), so 8 threads asked for become 3. With count 0 one loop still runs and calls
    // nothing.
    const size_t slices = (count + slice - 1) / slice;
    runInParallel(int(std::min<size_t>(size_t(std::max(threads, 1)), std::max<size_t>(slices, 1))), [&](int) {
        for (size_t from = next.fetch_add(slice); from < count; from = next.fetch_add(slice))
            body(from, std::min(count, from + slice));
    });
}

WorkerGroup::~WorkerGroup()
{
    try {
        join();
    } catch (...) {
        // Thrown again by an explicit join() only; here it has nowhere to go.
    }
}

bool WorkerGroup::add(std::function<void()> body)
{
    try {
        m_threads.emplace_back([this, body = std::move(body)] {
            try {
                body();
            } catch (...) {
                std::lock_guard lock(m_errorMutex);
                if (!m_error)
                    m_error = std::current_exception();
            }
        });
    } catch (const std::system_error &) {
        return false;
    }
    return true;
}

void WorkerGroup::join()
{
    for (std::thread &thread : m_threads)
        thread.join();
    m_threads.clear();
    // Taken out of the member, so a second join() does not throw the same error again.
    std::exception_ptr error;
    {
        std::lock_guard lock(m_errorMutex);
        std::swap(error, m_error);
    }
    if (error)
        std::rethrow_exception(error);
}

void TaskContext::parallel(int count, const std::function<void(int index)> &body)
{
    runInParallel(count, body);
}

bool TaskContext::cancelled() const
{
    return m_state->cancelled.load(std::memory_order_relaxed);
}

const std::atomic_bool &TaskContext::cancelFlag() const
{
    return m_state->cancelled;
}

// Stores the value each time but queues a hand-over only when none is queued and the interval has
// passed. At 100 ms, values at 0, 30, 60 and 120 ms queue calls at 0 and 120, if the first has run
// by then; had the task ended after 60, finished() would show that value.
void TaskContext::progress(const QVariant &value)
{
    const auto now = std::chrono::steady_clock::now();
    {
        std::lock_guard lock(m_state->mutex);
        m_state->progress = value;
        m_state->progressFresh = true;
        // The first value goes at once, whatever the clock says (the
        // steady clock starts near zero when the machine starts).
        if (m_state->progressPosted
            || (m_state->progressShown
                && now - m_state->lastProgress < std::chrono::milliseconds(m_state->progressIntervalMs)))
            return;
        m_state->progressPosted = true;
        m_state->progressShown = true;
        m_state->lastProgress = now;
    }
    // The runner reads the newest value when the hand-over runs.
    m_shared->post([id = m_state->id](TaskRunner *runner) { runner->progressArrived(id); });
}

QVariant TaskContext::ask(const QVariant &question)
{
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->cancelled.load())
            return {};
        // Reset before the question is posted, since the answer may arrive before the wait below
        // begins; the condition is then true at once.
        m_state->hasAnswer = false;
        m_state->answer = QVariant();
    }
    m_shared->post([id = m_state->id, question](TaskRunner *runner) { runner->questionArrived(id, question); });
    std::unique_lock lock(m_state->mutex);
    // shutdown() cancels every task before it clears the receiver, so a question that post()
    // dropped does not wait forever. An answer already given wins over a cancel.
    m_state->answered.wait(lock, [&] { return m_state->hasAnswer || m_state->cancelled.load(); });
    return m_state->hasAnswer ? m_state->answer : QVariant();
}

TaskRunner::TaskRunner(QObject *parent) : QObject(parent), m_shared(std::make_shared<RunnerShared>())
{
    m_shared->receiver = this;
}

TaskRunner::~TaskRunner()
{
    shutdown(1000);
}

void TaskRunner::startErased(const QString &key, Body body, TaskOptions options)
{
    if (m_shutDown)
        return;
    // Afterwards the key is in neither m_byKey nor m_waiting, and it then enters just one of them,
    // so activeWithPrefix() counts no task twice.
    cancel(key);
    Pending pending{key, std::move(body), std::move(options)};
    const QString resource = pending.options.resource;
    // Cancelled threads count until finished() runs for them: starting one key three times on a
    // stuck resource launches two threads and parks the third request.
    if (!resource.isEmpty() && m_resourceThreads[resource] >= kMaxThreadsPerResource) {
        // Readers of this resource are stuck; one more would only join them.
        m_waiting[resource][key] = std::move(pending);
        emit taskWaiting(key, resource);
        return;
    }
    launch(std::move(pending));
}

void TaskRunner::launch(Pending pending)
{
    auto state = std::make_shared<TaskState>();
    // Ids are not reused, so a queued call of a replaced task cannot reach the newer one under its
    // key.
    state->id = m_nextId++;
    state->key = pending.key;
    state->resource = pending.options.resource;
    state->progressIntervalMs = pending.options.progressIntervalMs;
    state->options = std::move(pending.options);
    m_tasks[state->id] = state;
    m_byKey[state->key] = state->id;
    if (!state->resource.isEmpty())
        ++m_resourceThreads[state->resource];
    {
        std::lock_guard lock(m_shared->mutex);
        ++m_shared->live;
    }

    // Detached, because joining a stuck worker would block the runner; its copies of `shared` and
    // `state` keep alive what it still touches afterwards.
    std::thread([shared = m_shared, state, body = std::move(pending.body)]() mutable {
        TaskContext context(shared, state);
        std::function<void()> deliver;
        QString error;
        try {
            deliver = body(context);
        } catch (const std::exception &e) {
            error = QString::fromLocal8Bit(e.what());
        } catch (...) {
            error = QStringLiteral("unknown error");
        }
        // The work's own values (and whatever it captured) go on this
        // thread unless they are handed over.
        body = nullptr;
        shared->post([id = state->id, deliver = std::move(deliver), error](TaskRunner *runner) {
            runner->finished(id, deliver, error);
        });
        // Counted down after the last post, so once shutdown() sees 0 no worker has anything left
        // to queue.
        std::lock_guard lock(shared->mutex);
        --shared->live;
        shared->ended.notify_all();
    }).detach();
}

void TaskRunner::finished(quint64 id, const std::function<void()> &deliver, const QString &error)
{
    const auto it = m_tasks.find(id);
    if (it == m_tasks.end())
        return;
    // This reference keeps the state alive once its entry is erased. The maps are in order before
    // the handlers run, so a handler may start a task under the same key.
    const std::shared_ptr<TaskState> state = it->second;
    m_tasks.erase(it);
    const auto key = m_byKey.find(state->key);
    if (key != m_byKey.end() && key->second == id)
        m_byKey.erase(key);
    if (!state->resource.isEmpty()) {
        if (--m_resourceThreads[state->resource] <= 0)
            m_resourceThreads.erase(state->resource);
        // The freed place goes to a parked task even when this one was cancelled, so this comes
        // before the returns below.
        startWaiting(state->resource);
    }

    if (state->cancelled.load() && !state->options.deliverWhenCancelled)
        return;
    if (!error.isEmpty()) {
        if (state->options.onError)
            state->options.onError(error);
        return;
    }
    if (state->options.onProgress) {
        std::unique_lock lock(state->mutex);
        if (state->progressFresh) { // held back by the throttle: the newest comes before the result
            state->progressFresh = false;
            const QVariant value = state->progress;
            lock.unlock();
            state->options.onProgress(value);
        }
    }
    if (deliver)
        deliver();
}

void TaskRunner::progressArrived(quint64 id)
{
    const auto it = m_tasks.find(id);
    if (it == m_tasks.end())
        return;
    const std::shared_ptr<TaskState> state = it->second;
    QVariant value;
    {
        std::lock_guard lock(state->mutex);
        state->progressPosted = false;
        if (!state->progressFresh)
            return;
        state->progressFresh = false;
        value = state->progress;
    }
    if (state->cancelled.load() || !state->options.onProgress)
        return;
    // Called without the state's mutex, since a handler that cancels this task takes it in
    // cancel().
    state->options.onProgress(value);
}

void TaskRunner::questionArrived(quint64 id, const QVariant &question)
{
    const auto it = m_tasks.find(id);
    if (it == m_tasks.end())
        return;
    const std::shared_ptr<TaskState> state = it->second;
    if (state->cancelled.load())
        return; // its ask() has returned already
    // The handler may keep the answer function after the task ended; once the state is gone,
    // calling it does nothing.
    std::weak_ptr<TaskState> weak = state;
    auto answer = [weak](const QVariant &value) {
        if (const auto s = weak.lock()) {
            std::lock_guard lock(s->mutex);
            s->answer = value;
            s->hasAnswer = true;
            s->answered.notify_all();
        }
    };
    // Without a handler an invalid answer goes back at once, or the worker would wait until
    // cancelled.
    if (state->options.onAsk)
        state->options.onAsk(question, std::move(answer));
    else
        answer(QVariant());
}

void TaskRunner::startWaiting(const QString &resource)
{
    const auto it = m_waiting.find(resource);
    if (it == m_waiting.end())
        return;
    // launch() raises the count each time round, which ends the loop at the limit. Requests leave
    // in the order of their keys, not of their arrival.
    while (!it->second.empty() && m_resourceThreads[resource] < kMaxThreadsPerResource) {
        Pending pending = std::move(it->second.begin()->second);
        it->second.erase(it->second.begin());
        launch(std::move(pending));
    }
    if (it->second.empty())
        m_waiting.erase(it);
    if (m_resourceThreads[resource] == 0)
        m_resourceThreads.erase(resource);
}

void TaskRunner::cancel(const QString &key)
{
    // May leave an empty map under a resource; startWaiting() removes it when a thread of that
    // resource has finished.
    for (auto &[resource, byKey] : m_waiting)
        byKey.erase(key);
    const auto it = m_byKey.find(key);
    if (it == m_byKey.end())
        return;
    if (const auto task = m_tasks.find(it->second); task != m_tasks.end())
        task->second->cancel();
    m_byKey.erase(it);
}

void TaskRunner::cancelAll()
{
    m_waiting.clear();
    for (auto &[id, state] : m_tasks)
        state->cancel();
    m_byKey.clear();
}

void TaskRunner::cancelWithPrefix(const QString &prefix)
{
    // Collected first, because cancel() erases from both maps walked here.
    std::vector<QString> keys;
    for (const auto &[key, id] : m_byKey)
        if (key.startsWith(prefix))
            keys.push_back(key);
    for (const auto &[resource, byKey] : m_waiting)
        for (const auto &[key, pending] : byKey)
            if (key.startsWith(prefix))
                keys.push_back(key);
    for (const QString &key : keys)
        cancel(key);
}

int TaskRunner::activeWithPrefix(const QString &prefix) const
{
    int count = 0;
    for (const auto &[key, id] : m_byKey)
        if (key.startsWith(prefix))
            ++count;
    for (const auto &[resource, byKey] : m_waiting)
        for (const auto &[key, pending] : byKey)
            if (key.startsWith(prefix))
                ++count;
    return count;
}

bool TaskRunner::isActive(const QString &key) const
{
    if (m_byKey.count(key))
        return true;
    for (const auto &[resource, byKey] : m_waiting)
        if (byKey.count(key))
            return true;
    return false;
}

bool TaskRunner::shutdown(int waitMs)
{
    if (m_shutDown)
        return liveThreads() == 0;
    m_shutDown = true;
    cancelAll();
    std::unique_lock lock(m_shared->mutex);
    // The wait releases the mutex, which workers need to post and to count themselves out.
    m_shared->ended.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return m_shared->live == 0; });
    // From here on no worker reaches this object.
    m_shared->receiver = nullptr;
    return m_shared->live == 0;
}

int TaskRunner::liveThreads() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->live;
}

int TaskRunner::stuckThreads() const
{
    int cancelled = 0;
    for (const auto &[id, state] : m_tasks)
        if (state->cancelled.load())
            ++cancelled;
    // A cancelled task stays in m_tasks until finished() runs, perhaps after its thread ended, so
    // the threads alive cap the count.
    return std::min(cancelled, liveThreads());
}

int TaskRunner::waitingTasks() const
{
    int count = 0;
    for (const auto &[resource, byKey] : m_waiting)
        count += int(byKey.size());
    return count;
}

} // namespace zelk
