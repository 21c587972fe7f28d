#include "core/base/TaskRunner.h"
#include "support/core/Latch.h"

#include <QTest>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>

using namespace zelk;

namespace {

using test::Latch;

bool waitFor(const std::function<bool()> &condition, int ms = 20000)
{
    return QTest::qWaitFor(condition, ms);
}

// Once no worker is live, whatever the workers handed over is queued here:
// this delivers it, so that a result that should have been dropped would be
// seen now (a worker posts its result before it counts itself out).
void deliverHandedOver()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

} // namespace

TEST(TaskRunner, ANewTaskUnderAKeyCancelsTheOldOneAndDropsItsResult)
{
    TaskRunner runner;
    auto latch = std::make_shared<Latch>();
    QStringList delivered;
    bool oldSawCancel = false;
    runner.start(
        QStringLiteral("listing"),
        [latch, &oldSawCancel](TaskContext &task) {
            latch->wait();
            oldSawCancel = task.cancelled();
            return QStringLiteral("old");
        },
        [&](QString v) { delivered << v; });
    ASSERT_TRUE(waitFor([&] { return latch->waiting() == 1; }));
    runner.start(
        QStringLiteral("listing"), [](TaskContext &) { return QStringLiteral("new"); },
        [&](QString v) { delivered << v; });
    // Another key is not touched.
    runner.start(
        QStringLiteral("other"), [](TaskContext &) { return QStringLiteral("other"); },
        [&](QString v) { delivered << v; });
    ASSERT_TRUE(waitFor([&] { return delivered.size() == 2; }));
    latch->open();
    ASSERT_TRUE(waitFor([&] { return runner.liveThreads() == 0; }));
    deliverHandedOver(); // a wrongly delivered result arrives now, if any
    EXPECT_TRUE(oldSawCancel);
    EXPECT_EQ(delivered.size(), 2);
    EXPECT_TRUE(delivered.contains(QStringLiteral("new")));
    EXPECT_TRUE(delivered.contains(QStringLiteral("other")));
    EXPECT_FALSE(runner.isActive(QStringLiteral("listing")));
}

TEST(TaskRunner, CancelledTaskIsDeliveredOnlyWhenItAsksForIt)
{
    TaskRunner runner;
    auto latch = std::make_shared<Latch>();
    int plain = 0, reporting = 0;
    TaskOptions options;
    options.deliverWhenCancelled = true;
    runner.start(
        QStringLiteral("a"),
        [latch](TaskContext &) {
            latch->wait();
            return 1;
        },
        [&](int) { ++plain; });
    runner.start(
        QStringLiteral("b"),
        [latch](TaskContext &) {
            latch->wait();
            return 1;
        },
        [&](int) { ++reporting; }, options);
    ASSERT_TRUE(waitFor([&] { return latch->waiting() == 2; }));
    runner.cancelAll();
    latch->open();
    ASSERT_TRUE(waitFor([&] { return reporting == 1; }));
    ASSERT_TRUE(waitFor([&] { return runner.liveThreads() == 0; }));
    deliverHandedOver();
    EXPECT_EQ(plain, 0);
}

TEST(TaskRunner, ProgressIsThrottledAndTheNewestArrivesBeforeTheResult)
{
    TaskRunner runner;
    QList<int> seen;
    bool done = false;
    int lastBeforeDone = -1;
    TaskOptions options;
    // Only the first value passes the throttle, however long the loop takes
    // on a busy machine (an hour would be long even there).
    options.progressIntervalMs = 3600 * 1000;
    options.onProgress = [&](const QVariant &v) { seen << v.toInt(); };
    runner.start(
        QStringLiteral("copy"),
        [](TaskContext &task) {
            for (int i = 1; i <= 10000; ++i)
                task.progress(i);
            return 0;
        },
        [&](int) {
            done = true;
            lastBeforeDone = seen.isEmpty() ? -1 : seen.back();
        },
        options);
    ASSERT_TRUE(waitFor([&] { return done; }));
    // One hand-over while the work runs (of the newest value when it is
    // shown), then the newest, held back by the throttle, before the result.
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_LE(seen.size(), 2);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(lastBeforeDone, 10000);
}

TEST(TaskRunner, AskWaitsForTheWindowsAnswer)
{
    TaskRunner runner;
    QVariant questionSeen;
    TaskOptions options;
    options.onAsk = [&](const QVariant &question, std::function<void(const QVariant &)> answer) {
        questionSeen = question;
        // Answered later, as a dialog would be.
        QTimer::singleShot(30, [answer] { answer(QStringLiteral("replace")); });
    };
    QString result;
    runner.start(
        QStringLiteral("copy"), [](TaskContext &task) { return task.ask(QStringLiteral("a.txt exists")).toString(); },
        [&](QString v) { result = v; }, options);
    ASSERT_TRUE(waitFor([&] { return !result.isEmpty(); }));
    EXPECT_EQ(questionSeen.toString(), QStringLiteral("a.txt exists"));
    EXPECT_EQ(result, QStringLiteral("replace"));
}

TEST(TaskRunner, AQuestionNobodyAnswersIsAbandonedAtShutdown)
{
    bool asked = false;
    std::atomic_bool gotInvalid{false};
    std::function<void(const QVariant &)> keptAnswer;
    {
        TaskRunner runner;
        TaskOptions options;
        options.onAsk = [&](const QVariant &, std::function<void(const QVariant &)> answer) {
            asked = true;
            keptAnswer = std::move(answer); // never called before shutdown
        };
        runner.start(
            QStringLiteral("copy"),
            [&gotInvalid](TaskContext &task) {
                gotInvalid = !task.ask(QStringLiteral("replace?")).isValid();
                return 0;
            },
            [](int) {}, options);
        ASSERT_TRUE(waitFor([&] { return asked; }));
        // Every worker ends: the one asking was woken (left to wait for its
        // answer, it would never end and the wait would run out).
        EXPECT_TRUE(runner.shutdown(20000));
        EXPECT_EQ(runner.liveThreads(), 0);
    }
    EXPECT_TRUE(gotInvalid);
    keptAnswer(QStringLiteral("late")); // an answer after the task is gone goes nowhere
}

TEST(TaskRunner, ShutdownLeavesOnlyTheStuckWorkersBehindAndReturnsInTime)
{
    auto latch = std::make_shared<Latch>();
    bool delivered = false;
    // Held by the hung task's result handler: gone once nothing of that task
    // is left anywhere, delivered or dropped.
    auto handlerAlive = std::make_shared<int>(0);
    const std::weak_ptr<int> handlerGone = handlerAlive;
    {
        TaskRunner runner;
        runner.start(
            QStringLiteral("hung"),
            [latch](TaskContext &) {
                latch->wait();
                return 1;
            },
            [&delivered, handlerAlive](int) { delivered = true; });
        handlerAlive.reset();
        runner.start(
            QStringLiteral("polite"),
            [](TaskContext &task) {
                while (!task.cancelled())
                    QThread::msleep(1);
                return 1;
            },
            [&](int) { delivered = true; });
        ASSERT_TRUE(waitFor([&] { return latch->waiting() == 1; }));
        // It returns while the hung worker is still in its call: it does not
        // wait for what does not end.
        EXPECT_FALSE(runner.shutdown(300));
        EXPECT_EQ(latch->waiting(), 1);
        // The polite worker ends on its cancel, when the machine gets round
        // to it; the one stuck in its call stays counted.
        EXPECT_TRUE(waitFor([&] { return runner.liveThreads() == 1; }));
        EXPECT_EQ(runner.liveThreads(), 1);
        EXPECT_EQ(runner.stuckThreads(), 1);
        // Nothing starts after shutdown.
        runner.start(
            QStringLiteral("late"), [](TaskContext &) { return 1; }, [&](int) { delivered = true; });
        EXPECT_FALSE(runner.isActive(QStringLiteral("late")));
    }
    // The runner is gone; the stuck worker ends later and reaches nothing.
    latch->open();
    EXPECT_TRUE(waitFor([&] { return handlerGone.expired(); }));
    deliverHandedOver();
    EXPECT_FALSE(delivered);
}

TEST(TaskRunner, StuckThreadsOfOneResourceAreLimitedAndTheNewestRequestWaits)
{
    TaskRunner runner;
    auto latch = std::make_shared<Latch>();
    QList<int> delivered;
    int waitingSignals = 0;
    QObject::connect(&runner, &TaskRunner::taskWaiting, [&] { ++waitingSignals; });
    TaskOptions options;
    options.resource = QStringLiteral("/mnt/share/");
    // Back, Refresh, Back, ... on a share that stopped answering.
    for (int i = 1; i <= 20; ++i)
        runner.start(
            QStringLiteral("listing"),
            [latch, i](TaskContext &) {
                latch->wait();
                return i;
            },
            [&](int v) { delivered << v; }, options);
    ASSERT_TRUE(waitFor([&] { return latch->waiting() == TaskRunner::kMaxThreadsPerResource; }));
    EXPECT_EQ(runner.liveThreads(), TaskRunner::kMaxThreadsPerResource);
    EXPECT_EQ(runner.waitingTasks(), 1);
    EXPECT_GE(waitingSignals, 1);
    EXPECT_TRUE(runner.isActive(QStringLiteral("listing")));

    // Another folder is not held up.
    TaskOptions elsewhere;
    elsewhere.resource = QStringLiteral("/home/");
    runner.start(
        QStringLiteral("tree"), [](TaskContext &) { return 99; }, [&](int v) { delivered << v; }, elsewhere);
    ASSERT_TRUE(waitFor([&] { return delivered.contains(99); }));

    // When the share answers again, only the newest request runs and is shown.
    latch->open();
    ASSERT_TRUE(waitFor([&] { return delivered.contains(20); }));
    ASSERT_TRUE(waitFor([&] { return runner.liveThreads() == 0; }));
    deliverHandedOver();
    EXPECT_EQ(delivered, (QList<int>{99, 20}));
    EXPECT_EQ(runner.waitingTasks(), 0);
}

TEST(TaskRunner, AnExceptionComesBackAsAnErrorValue)
{
    TaskRunner runner;
    QString error;
    bool done = false;
    TaskOptions options;
    options.onError = [&](const QString &what) { error = what; };
    runner.start(
        QStringLiteral("x"), [](TaskContext &) -> int { throw std::runtime_error("disk on fire"); },
        [&](int) { done = true; }, options);
    ASSERT_TRUE(waitFor([&] { return !error.isEmpty(); }));
    EXPECT_EQ(error, QStringLiteral("disk on fire"));
    EXPECT_FALSE(done);
}

// What a task saw of its parallel bodies.
struct ParallelSeen
{
    bool allAtOnce = false;         // every body was inside at the same time
    bool firstOnTaskThread = false; // body 0 ran on the task's own thread
    int threads = 0;                // distinct threads that ran a body
    std::vector<int> indices;       // the indices run
    int endedBeforeReturn = 0;      // bodies that had returned when parallel() did
};

TEST(TaskRunner, ParallelRunsEveryBodyAtOnceAndJoinsThemBeforeTheTaskEnds)
{
    TaskRunner runner;
    std::optional<ParallelSeen> result;
    runner.start(
        QStringLiteral("spread"),
        [](TaskContext &task) {
            constexpr int count = 3;
            ParallelSeen seen;
            std::mutex mutex;
            std::condition_variable changed;
            std::set<std::thread::id> ids;
            int inside = 0, ended = 0;
            const std::thread::id own = std::this_thread::get_id();
            task.parallel(count, [&](int index) {
                std::unique_lock lock(mutex);
                ids.insert(std::this_thread::get_id());
                seen.indices.push_back(index);
                if (index == 0)
                    seen.firstOnTaskThread = std::this_thread::get_id() == own;
                ++inside;
                changed.notify_all();
                // Every body waits for all the others: only bodies that run
                // at the same time get past this.
                const bool all = changed.wait_for(lock, std::chrono::seconds(20), [&] { return inside == count; });
                if (index == 0)
                    seen.allAtOnce = all;
                // The others end a little later than body 0.
                lock.unlock();
                if (index != 0)
                    std::this_thread::yield();
                lock.lock();
                ++ended;
            });
            std::lock_guard lock(mutex);
            seen.endedBeforeReturn = ended;
            seen.threads = int(ids.size());
            std::sort(seen.indices.begin(), seen.indices.end());
            return seen;
        },
        [&](ParallelSeen seen) { result = seen; });
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }, 30000));
    EXPECT_TRUE(result->allAtOnce);
    EXPECT_TRUE(result->firstOnTaskThread);
    EXPECT_EQ(result->threads, 3);
    EXPECT_EQ(result->indices, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(result->endedBeforeReturn, 3);
    EXPECT_TRUE(waitFor([&] { return runner.liveThreads() == 0; }));
}

TEST(TaskRunner, AnExceptionOfAParallelBodyComesBackAsTheTasksError)
{
    TaskRunner runner;
    QString error;
    std::atomic_int bodies{0};
    TaskOptions options;
    options.onError = [&](const QString &what) { error = what; };
    runner.start(
        QStringLiteral("spread"),
        [&bodies](TaskContext &task) {
            task.parallel(2, [&bodies](int index) {
                ++bodies;
                if (index == 1)
                    throw std::runtime_error("helper failed");
            });
            return 0;
        },
        [](int) {}, options);
    ASSERT_TRUE(waitFor([&] { return !error.isEmpty(); }));
    EXPECT_EQ(error, QStringLiteral("helper failed"));
    EXPECT_EQ(bodies.load(), 2); // the other body still ran to its end
}
