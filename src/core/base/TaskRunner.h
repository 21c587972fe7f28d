#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include <atomic>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace zelk {

namespace detail {
struct RunnerShared;
struct TaskState;
} // namespace detail

// Runs body(0) .. body(count - 1) at the same time: body(0) on the calling
// thread, the others on threads of their own, and returns once every one of
// them has returned. When the system refuses a thread, the bodies not
// started are skipped, so a body must not count on the others running.
// The first exception a body throws is thrown again here, after the join.
void runInParallel(int count, const std::function<void(int index)> &body);

// Calls body(from, to) over [0, count) in slices of `slice`, on up to
// `threads` threads. The slices are taken as threads come free and the
// calling thread takes part, so that a thread the system refused leaves no
// slice undone; slices may run in any order.
void forEachSlice(size_t count, int threads, const std::function<void(size_t from, size_t to)> &body,
                  size_t slice = 4096);

// Threads one call starts for its own work, as that work turns out to need
// them, and joins before it returns: the pool of a listing that grows while
// the folder's names come in. join() (or the end of the group's scope)
// waits for every one; the first exception a body threw is thrown again by
// join(). Used by one thread only; the bodies share whatever they share
// under their own locks.
class WorkerGroup
{
public:
    WorkerGroup() = default;
    WorkerGroup(const WorkerGroup &) = delete;
    WorkerGroup &operator=(const WorkerGroup &) = delete;
    ~WorkerGroup();

    // Starts `body` on a thread of its own; false when the system refuses
    // one (the caller then does the work with the threads it has).
    bool add(std::function<void()> body);
    // Threads started and not joined yet.
    int size() const { return int(m_threads.size()); }
    void join();

private:
    std::vector<std::thread> m_threads;
    std::mutex m_errorMutex;
    std::exception_ptr m_error;
};

// What a worker sees of its task.
class TaskContext
{
public:
    // True once the task was cancelled, replaced by a newer one of its key,
    // or the runner shuts down. Workers check it between steps.
    bool cancelled() const;
    // The same, for the functions that take a flag.
    const std::atomic_bool &cancelFlag() const;
    // Hands a value to the task's progress handler on the window's thread.
    // Throttled: values that come faster than the handler can show are
    // replaced by the newest.
    void progress(const QVariant &value);
    // Asks the window and waits for its answer. An invalid QVariant when the
    // task is cancelled or the window goes away before it answers.
    QVariant ask(const QVariant &question);
    // Spreads the task's work over `count` threads with runInParallel: the
    // task's own and count - 1 more, all joined before this returns, so the
    // task ends (and the runner counts it live) only when all of them have.
    // Each body checks cancelled() itself.
    void parallel(int count, const std::function<void(int index)> &body);

private:
    friend class TaskRunner;
    TaskContext(std::shared_ptr<detail::RunnerShared> shared, std::shared_ptr<detail::TaskState> state)
        : m_shared(std::move(shared)), m_state(std::move(state))
    {}
    std::shared_ptr<detail::RunnerShared> m_shared;
    std::shared_ptr<detail::TaskState> m_state;
};

struct TaskOptions
{
    // What the task reads, a folder usually. Threads stuck on one resource
    // (a share that stopped answering) are limited: beyond
    // TaskRunner::kMaxThreadsPerResource live ones, a new task of it waits
    // until one of them ends.
    QString resource;
    // Runs on the window's thread with the newest progress value.
    std::function<void(const QVariant &)> onProgress;
    // Runs on the window's thread for each ask(); the answer may be given
    // at once or later (a dialog), exactly once.
    std::function<void(const QVariant &question, std::function<void(const QVariant &)> answer)> onAsk;
    // Runs on the window's thread when the work threw instead of returning.
    std::function<void(const QString &what)> onError;
    // A cancelled task's result is normally dropped; some (a file
    // operation that reports what it did) want it anyway.
    bool deliverWhenCancelled = false;
    int progressIntervalMs = 100;
};

// Owns every worker of the window. Lives on the window's thread; every
// handler it is given runs there. A task is started under a key; starting
// another under the same key cancels the first, whose result is then dropped.
class TaskRunner final : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMaxThreadsPerResource = 2;

    explicit TaskRunner(QObject *parent = nullptr);
    ~TaskRunner() override;

    // `work(TaskContext &)` runs on a thread of its own and returns a value;
    // `done(value)` then runs here, unless the task was cancelled meanwhile.
    template<typename Work, typename Done>
    void start(const QString &key, Work work, Done done, TaskOptions options = {})
    {
        using Result = std::invoke_result_t<Work &, TaskContext &>;
        auto body = [work = std::move(work),
                     done = std::move(done)](TaskContext &context) mutable -> std::function<void()> {
            auto result = std::make_shared<Result>(work(context));
            return [done, result]() mutable { done(std::move(*result)); };
        };
        startErased(key, std::move(body), std::move(options));
    }

    // Cancels the task of the key, running or waiting.
    void cancel(const QString &key);
    void cancelAll();
    // Cancels every task whose key starts with `prefix`.
    void cancelWithPrefix(const QString &prefix);
    // Tasks running or waiting whose key starts with `prefix`.
    int activeWithPrefix(const QString &prefix) const;
    // Running or waiting for its resource.
    bool isActive(const QString &key) const;

    // Cancels everything, wakes every question, and waits up to `waitMs` for
    // the workers to end. Workers still stuck then (in a call that does not
    // return) are left behind, counted, and can reach nothing of the window.
    // Returns true when every worker ended. Nothing starts afterwards.
    bool shutdown(int waitMs);

    // Workers whose work has not returned yet.
    int liveThreads() const;
    // Of those, the ones already cancelled: stuck or about to end.
    int stuckThreads() const;
    // Tasks waiting for a stuck resource.
    int waitingTasks() const;

signals:
    // A task of the key had to wait: its resource has too many stuck readers.
    void taskWaiting(const QString &key, const QString &resource);

private:
    friend class TaskContext;
    using Body = std::function<std::function<void()>(TaskContext &)>;
    struct Pending
    {
        QString key;
        Body body;
        TaskOptions options;
    };
    void startErased(const QString &key, Body body, TaskOptions options);
    void launch(Pending pending);
    void finished(quint64 id, const std::function<void()> &deliver, const QString &error);
    void progressArrived(quint64 id);
    void questionArrived(quint64 id, const QVariant &question);
    void startWaiting(const QString &resource);

    std::shared_ptr<detail::RunnerShared> m_shared;
    std::map<quint64, std::shared_ptr<detail::TaskState>> m_tasks; // started, not finished
    std::map<QString, quint64> m_byKey;                            // key -> newest task
    std::map<QString, int> m_resourceThreads;                      // live threads per resource
    std::map<QString, std::map<QString, Pending>> m_waiting;       // resource -> key -> newest request
    quint64 m_nextId = 1;
    bool m_shutDown = false;
};

} // namespace zelk
