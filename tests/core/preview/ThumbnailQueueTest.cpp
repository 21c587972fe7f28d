/*
 * Tests in which order a ThumbnailQueue starts its jobs, how many run at once, and what happens to
 * them when the wanted rows change. RecordingWork takes the place of real thumbnail making: it
 * notes each job as it starts and can hold it at a latch. A typical test holds a path, calls want,
 * waits until the latch has a waiter, changes the queue and then opens the latch. It then compares
 * the jobs that started with those the finished signal delivered, which differ when a running job
 * was cancelled.
 */
#include "core/base/TaskRunner.h"
#include "core/preview/ThumbnailQueue.h"
#include "support/core/Latch.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>

using namespace zelk;

namespace {

// Events are processed while this polls, so signals queued for the test's thread can arrive during
// the wait. It returns false once the time is up.
bool waitFor(const std::function<bool()> &condition, int ms = 20000)
{
    return QTest::qWaitFor(condition, ms);
}

// Work that records which files it was given, in order, and holds the
// files the test names at a latch until it opens them.
struct RecordingWork
{
    // Jobs run on worker threads and take this lock whenever they touch the fields below.
    std::mutex mutex;
    QStringList started;
    // Jobs between their start and their end, by path. A finished path stays in the map with 0,
    // which adds nothing to the sum.
    std::map<QString, int> running;
    int mostAtOnce = 0;
    int mostOfOneFile = 0;
    std::map<QString, std::shared_ptr<test::Latch>> held;

    // Call this before the path is wanted: a job looks for its latch once, at its start, and one
    // added later would not hold it.
    std::shared_ptr<test::Latch> hold(const QString &path)
    {
        std::lock_guard lock(mutex);
        return held[path] = std::make_shared<test::Latch>();
    }
    ThumbnailWork work()
    {
        // The function keeps a pointer to this object, so the recording has to outlive the jobs
        // that use it.
        return [this](const ThumbnailJob &job, TaskContext &) {
            std::shared_ptr<test::Latch> latch;
            {
                std::lock_guard lock(mutex);
                // An explicit request is marked with "!", so "/f/a!" can be told from a job that
                // only came from want.
                started.append(job.path + (job.explicitRequest ? QStringLiteral("!") : QStringLiteral("")));
                mostOfOneFile = std::max(mostOfOneFile, ++running[job.path]);
                int total = 0;
                for (const auto &[path, n] : running)
                    total += n;
                mostAtOnce = std::max(mostAtOnce, total);
                if (const auto it = held.find(job.path); it != held.end())
                    latch = it->second;
            }
            // The wait happens outside the lock. Under it, one held job would block the other
            // workers as well as startedSoFar and hold on the test's thread.
            if (latch)
                latch->wait();
            std::lock_guard lock(mutex);
            --running[job.path];
            return QVariant(job.path);
        };
    }
    QStringList startedSoFar()
    {
        std::lock_guard lock(mutex);
        return started;
    }
};

// The first argument of finished is the path; the tests below read the size at index 1 and the
// work's value at index 2.
QStringList paths(const QList<QList<QVariant>> &signals_)
{
    QStringList out;
    for (const QList<QVariant> &args : signals_)
        out.append(args.at(0).toString());
    return out;
}

TEST(ThumbnailQueue, VisibleRowsComeFirstThenTheMarginInOrder)
{
    TaskRunner runner;
    RecordingWork recording;
    ThumbnailQueue queue(runner, recording.work(), 1);
    QSignalSpy finished(&queue, &ThumbnailQueue::finished);
    // "/f/4" is in both lists but runs once, hence four jobs and not five. The margin keeps the
    // order given, 5 before 2, and the single worker makes the order of starts exact.
    queue.want({"/f/3", "/f/4"}, {"/f/5", "/f/2", "/f/4"}, ThumbnailSize::Normal);
    ASSERT_TRUE(waitFor([&] { return finished.size() == 4; }));
    EXPECT_EQ(recording.startedSoFar(), (QStringList{"/f/3", "/f/4", "/f/5", "/f/2"}));
    EXPECT_EQ(paths(finished), recording.startedSoFar());
    EXPECT_EQ(finished.at(0).at(2).toString(), QStringLiteral("/f/3")); // the work's own value
    EXPECT_EQ(recording.mostAtOnce, 1);
}

TEST(ThumbnailQueue, RowsThatScrolledAwayAreCancelledRunningOrWaiting)
{
    TaskRunner runner;
    RecordingWork recording;
    const auto a = recording.hold("/f/a");
    ThumbnailQueue queue(runner, recording.work(), 1);
    QSignalSpy finished(&queue, &ThumbnailQueue::finished);
    queue.want({"/f/a", "/f/b"}, {"/f/c"}, ThumbnailSize::Normal);
    // A waiter at the latch proves that a is running. Without this wait the next call could find
    // it still queued, which is the other case.
    ASSERT_TRUE(waitFor([&] { return a->waiting() == 1; }));
    // Scrolled: only d and c are wanted now.
    queue.want({"/f/d"}, {"/f/c"}, ThumbnailSize::Normal);
    EXPECT_EQ(queue.running(), 1); // a's worker is left to end; d took its place
    a->open();
    ASSERT_TRUE(waitFor([&] { return finished.size() == 2; }));
    // Once a's thread has ended too, pending events are processed, so a result wrongly delivered
    // for a would be in the list by now.
    ASSERT_TRUE(waitFor([&] { return runner.liveThreads() == 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(paths(finished), (QStringList{"/f/d", "/f/c"}));
    EXPECT_EQ(recording.startedSoFar(), (QStringList{"/f/a", "/f/d", "/f/c"}));
}

TEST(ThumbnailQueue, OneJobPerFileAtATime)
{
    TaskRunner runner;
    RecordingWork recording;
    const auto a = recording.hold("/f/a");
    // With four workers there is room for a second job on a, so only the rule of one job per file
    // can keep it waiting.
    ThumbnailQueue queue(runner, recording.work(), 4);
    QSignalSpy finished(&queue, &ThumbnailQueue::finished);
    queue.want({"/f/a"}, {}, ThumbnailSize::Normal);
    ASSERT_TRUE(waitFor([&] { return a->waiting() == 1; }));
    // Asked again at the same size: the running job serves it.
    queue.want({"/f/a", "/f/b"}, {}, ThumbnailSize::Normal);
    // At another size: waits for the running one.
    queue.want({"/f/a"}, {}, ThumbnailSize::Large);
    // The request joins the Large job already waiting, so the count stays 1, and that job later
    // starts as an explicit one, "/f/a!".
    queue.request(QStringLiteral("/f/a"), ThumbnailSize::Large);
    EXPECT_EQ(queue.waiting(), 1);
    a->open();
    ASSERT_TRUE(waitFor([&] { return finished.size() >= 2; }));
    ASSERT_TRUE(waitFor([&] { return runner.liveThreads() == 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(recording.mostOfOneFile, 1);
    // b started beside a and was cancelled once it scrolled away.
    EXPECT_EQ(recording.startedSoFar(), (QStringList{"/f/a", "/f/b", "/f/a!"}));
    ASSERT_EQ(finished.size(), 2);
    // A change of size does not cancel the run in progress: both runs of a deliver their result,
    // the Large one last.
    EXPECT_EQ(paths(finished), (QStringList{"/f/a", "/f/a"}));
    EXPECT_EQ(finished.at(1).at(1).value<ThumbnailSize>(), ThumbnailSize::Large);
}

TEST(ThumbnailQueue, WorkersRunSideBySideUpToTheirNumber)
{
    TaskRunner runner;
    RecordingWork recording;
    std::vector<std::shared_ptr<test::Latch>> latches;
    QStringList files;
    for (int i = 0; i < 6; ++i) {
        files.append(QStringLiteral("/f/%1").arg(i));
        latches.push_back(recording.hold(files.back()));
    }
    ThumbnailQueue queue(runner, recording.work(), 3);
    QSignalSpy finished(&queue, &ThumbnailQueue::finished);
    queue.want(files, {}, ThumbnailSize::Normal);
    // Each latch belongs to one file and so has at most one waiter; a sum of 3 means the first
    // three files are all running, whichever came first.
    ASSERT_TRUE(waitFor([&] { return latches[0]->waiting() + latches[1]->waiting() + latches[2]->waiting() == 3; }));
    EXPECT_EQ(queue.running(), 3);
    EXPECT_EQ(queue.waiting(), 3);
    // This also opens the latches of the three files still queued, so their jobs can end once they
    // get a worker.
    for (const auto &latch : latches)
        latch->open();
    ASSERT_TRUE(waitFor([&] { return finished.size() == 6; }));
    EXPECT_EQ(recording.mostAtOnce, 3);
}

TEST(ThumbnailQueue, AFolderChangeLeavesNoJobRunning)
{
    TaskRunner runner;
    RecordingWork recording;
    const auto held = recording.hold("/f/0");
    ThumbnailQueue queue(runner, recording.work(), 2);
    QSignalSpy finished(&queue, &ThumbnailQueue::finished);
    queue.want({"/f/0", "/f/1", "/f/2"}, {"/f/3"}, ThumbnailSize::Normal);
    ASSERT_TRUE(waitFor([&] { return held->waiting() == 1; }));
    // Both counts drop to 0 at once although a thread still stands at the latch: they count jobs
    // the queue still follows, not threads.
    queue.clear();
    EXPECT_EQ(queue.running(), 0);
    EXPECT_EQ(queue.waiting(), 0);
    EXPECT_EQ(runner.activeWithPrefix(queue.keyPrefix()), 0);
    held->open();
    ASSERT_TRUE(waitFor([&] { return runner.liveThreads() == 0; }));
    // Anything still queued is delivered now, so a late result for the held file would reach the
    // spy before it is read.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // Whatever had started before the change is dropped, not delivered.
    for (const QString &path : paths(finished))
        EXPECT_NE(path, QStringLiteral("/f/0"));
    EXPECT_FALSE(recording.startedSoFar().contains(QStringLiteral("/f/3")));
}

} // namespace
