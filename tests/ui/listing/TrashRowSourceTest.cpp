// The trash place's rows as the list asks for them: what a first visit
// reads, and what the window's thread does with an answer.
#include "ui/listing/TrashRowSource.h"

#include "support/core/FaultyFileOps.h"
#include "support/core/FixtureDir.h"
#include "support/core/TrashFiles.h"

#include "core/base/TaskRunner.h"
#include "core/platform/FileOpsSystem.h"
#include "core/platform/Inotify.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <unistd.h>

// Allocations made on the window's thread while a test counts them: the
// work the window's thread does per item shows as allocations per item.
// Counted through the sanitizer's allocation hooks (Qt's containers take
// their memory from malloc itself); without them the test is skipped.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc)(const volatile void *, std::size_t),
                                                         void (*free)(const volatile void *)) __attribute__((weak));

namespace {
std::atomic_bool g_counting{false};
std::atomic_long g_allocations{0};
std::thread::id g_windowThread;

void countAllocation(const volatile void *, std::size_t)
{
    if (g_counting.load(std::memory_order_relaxed) && std::this_thread::get_id() == g_windowThread)
        g_allocations.fetch_add(1, std::memory_order_relaxed);
}
void ignoreFree(const volatile void *)
{}

bool canCountAllocations()
{
    static const bool installed = __sanitizer_install_malloc_and_free_hooks
        && __sanitizer_install_malloc_and_free_hooks(countAllocation, ignoreFree) != 0;
    return installed;
}
} // namespace

using namespace zelk;
using zelk::test::FaultyFileOps;

namespace {

using zelk::test::makeDir;
using zelk::test::write;

// `count` files trashed into `trash` (files/ and info/ made), named with
// `prefix`.
void fillTrash(const QString &trash, const QString &prefix, int count)
{
    makeDir(trash + "/files");
    makeDir(trash + "/info");
    for (int i = 0; i < count; ++i) {
        const QString name = prefix + QString::number(i) + QStringLiteral(".txt");
        write(trash + "/files/" + name, QByteArray::number(i));
        write(trash + "/info/" + name + ".trashinfo",
              "[Trash Info]\nPath=" + QUrl::toPercentEncoding("/nowhere/" + name, "/")
                  + "\nDeletionDate=2026-03-04T05:06:07\n");
    }
}

// The place as the list asks for it: a request, and another whenever the
// source says something came, until `rows` rows are shown. Returns the
// rows of the last answer.
size_t listUntil(TrashRowSource &source, size_t rows, const std::function<void()> &afterFirst = {})
{
    RowRequest request;
    request.listing.path = trashPlacePath();
    size_t shown = 0;
    bool first = true;
    bool timedOut = false;
    QTimer guard; // a hang, not a slow machine, ends here
    guard.setSingleShot(true);
    guard.start(120000);
    QObject::connect(&guard, &QTimer::timeout, [&] { timedOut = true; });
    for (;;) {
        QEventLoop answered;
        auto a = QObject::connect(&source, &TrashRowSource::answered, &answered, &QEventLoop::quit);
        auto g = QObject::connect(&guard, &QTimer::timeout, &answered, &QEventLoop::quit);
        source.request(request, [&shown](FolderSnapshot snapshot) { shown = snapshot.listing.files.size(); });
        answered.exec();
        QObject::disconnect(a);
        QObject::disconnect(g);
        if (timedOut || shown == rows)
            return shown;
        if (first && afterFirst)
            afterFirst();
        first = false;
        QEventLoop changed;
        a = QObject::connect(&source, &TrashRowSource::changed, &changed, &QEventLoop::quit);
        g = QObject::connect(&guard, &QTimer::timeout, &changed, &QEventLoop::quit);
        changed.exec();
        QObject::disconnect(a);
        QObject::disconnect(g);
        if (timedOut)
            return shown;
    }
}

class TrashRowSourceTest : public ::testing::Test
{
protected:
    TrashScanSource home() const
    {
        TrashScanSource s;
        s.home = true;
        s.dataHome = QFile::encodeName(dir.path() + QStringLiteral("data"));
        return s;
    }
    QString homeTrash() const { return dir.path() + QStringLiteral("data/Trash"); }

    test::FixtureDir dir;
};

// A volume that answers after the first answer: its part comes into the
// list by itself, and nothing is read twice for it.
TEST_F(TrashRowSourceTest, ALateVolumeIsMergedWithoutReadingTheTrashAgain)
{
    constexpr int kHome = 3, kLate = 4;
    fillTrash(homeTrash(), QStringLiteral("home"), kHome);
    const QString late = dir.path() + QStringLiteral("latevol");
    fillTrash(late + QStringLiteral("/.Trash-") + QString::number(::geteuid()), QStringLiteral("late"), kLate);
    auto sys = std::make_shared<FaultyFileOps>();
    sys->blockOn(FaultyFileOps::Open, "latevol");
    TaskRunner runner;
    {
        TrashScanSource volume;
        volume.volume.top = QFile::encodeName(late);
        volume.volume.fsType = "nfs4";
        TrashRowSource source(&runner, sys, [this, volume] { return std::vector<TrashScanSource>{home(), volume}; });
        // The first answer comes without the volume; then it answers.
        const size_t rows = listUntil(source, kHome + kLate, [&] {
            EXPECT_TRUE(sys->waitUntilBlocked());
            EXPECT_EQ(source.entries().size(), size_t(kHome));
            sys->release();
        });
        EXPECT_EQ(rows, size_t(kHome + kLate));
        // Every info was read once: the late part was merged, not read
        // again with everything else.
        EXPECT_EQ(sys->calls(FaultyFileOps::Read), kHome + kLate);
        EXPECT_NE(source.entry(QStringLiteral("late0.txt")), nullptr);
        EXPECT_NE(source.entry(QStringLiteral("home0.txt")), nullptr);
    }
    EXPECT_TRUE(runner.shutdown(60000));
}

// What the window's thread does with an answer does not grow with the
// items: the rows, their lookup and the comparison with the last answer
// come ready from a worker. Counted as the allocations the window's thread
// makes from the request until every row is shown, for a trash and one
// twice as large.
TEST_F(TrashRowSourceTest, TheWindowsPartOfAnAnswerDoesNotGrowWithTheItems)
{
    if (!canCountAllocations())
        GTEST_SKIP() << "no allocation hooks in this build (the sanitizer build has them)";
    const auto allocationsFor = [this](int items) {
        test::FixtureDir data;
        const QString trash = data.path() + QStringLiteral("data/Trash");
        fillTrash(trash, QStringLiteral("item"), items);
        TrashScanSource s;
        s.home = true;
        s.dataHome = QFile::encodeName(data.path() + QStringLiteral("data"));
        TaskRunner runner;
        long made = 0;
        {
            TrashRowSource source(&runner, platform::systemFileOps(), [s] { return std::vector<TrashScanSource>{s}; });
            g_windowThread = std::this_thread::get_id();
            g_allocations = 0;
            g_counting = true;
            EXPECT_EQ(listUntil(source, size_t(items)), size_t(items));
            g_counting = false;
            made = g_allocations.load();
        }
        EXPECT_TRUE(runner.shutdown(60000));
        return made;
    };
    constexpr int kItems = 3000;
    const long small = allocationsFor(kItems);
    const long large = allocationsFor(2 * kItems);
    // Before, the window's thread made several per item (a signature of
    // every path, a copy of every entry): thousands more for the larger.
    EXPECT_LT(large - small, kItems / 10) << "small " << small << ", large " << large;
}

} // namespace

// The rows' names: each found by its text whatever hash it shares with
// others, past the count reserved, and nothing found that was not added.
TEST(TrashRowNames, FindsEachNameByItsTextPastWhatWasReserved)
{
    using zelk::TrashRowNames;
    TrashRowNames names;
    names.reserve(4);
    constexpr size_t kNames = 5000;
    for (size_t i = 0; i < kNames; ++i) {
        const QString name = QStringLiteral("item %1").arg(i);
        // Every tenth shares one hash: told apart by the text alone.
        const size_t hash = i % 10 == 0 ? 42 : qHash(name);
        ASSERT_EQ(names.find(name, hash), TrashRowNames::npos);
        names.add(name, hash, i * 3);
    }
    EXPECT_EQ(names.size(), kNames);
    for (size_t i = 0; i < kNames; ++i) {
        const QString name = QStringLiteral("item %1").arg(i);
        EXPECT_EQ(names.find(name, i % 10 == 0 ? 42 : qHash(name)), i * 3) << name.toStdString();
    }
    EXPECT_EQ(names.find(QStringLiteral("item 5000")), TrashRowNames::npos);
    EXPECT_EQ(names.find(QStringLiteral("item 1"), 42), TrashRowNames::npos) << "a hash of other names, no match";
    EXPECT_EQ(names.find(QStringLiteral("item 7")), 21u);
    EXPECT_EQ(TrashRowNames().find(QStringLiteral("item 7")), TrashRowNames::npos);
}

namespace {

// Watches refused, as when other programs used up the user's inotify
// limits, so that the trash folders are checked instead; a check of a
// folder ending in `held` waits while the test holds it.
class HoldingInotify final : public zelk::platform::InotifySystem
{
public:
    int addWatch(int, const QByteArray &, quint32) override
    {
        errno = ENOSPC;
        return -1;
    }
    zelk::platform::FolderStamp stamp(const QString &folder) override
    {
        std::unique_lock lock(mutex);
        ++checks[folder.section(u'/', -1)];
        changed.notify_all();
        if (!held.isEmpty() && folder.endsWith(held)) {
            holding = true;
            changed.notify_all();
            changed.wait(lock, [this] { return held.isEmpty(); });
            holding = false;
        }
        lock.unlock();
        return zelk::platform::InotifySystem::stamp(folder);
    }
    int checksOf(const QString &name)
    {
        std::lock_guard lock(mutex);
        return checks.value(name);
    }
    void hold(const QString &name)
    {
        std::lock_guard lock(mutex);
        held = name;
    }
    bool isHolding()
    {
        std::lock_guard lock(mutex);
        return holding;
    }
    void release()
    {
        std::lock_guard lock(mutex);
        held.clear();
        changed.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    QHash<QString, int> checks;
    QString held;
    bool holding = false;
};

} // namespace

// The trash folders checked instead of watched: a check of one folder still
// under way when the other's starts is not dropped, and that folder is
// checked on and its change seen.
TEST_F(TrashRowSourceTest, ACheckedFolderGoesOnBeingCheckedBesideTheOther)
{
    fillTrash(homeTrash(), QStringLiteral("a"), 2);
    auto inotify = std::make_shared<HoldingInotify>();
    TaskRunner runner;
    {
        TrashRowSource source(&runner, zelk::platform::systemFileOps(),
                              [this] { return std::vector<TrashScanSource>{home()}; });
        source.setInotifySystem(inotify);
        ASSERT_EQ(listUntil(source, 2), 2u);
        // Both folders are checked by now (the first check sets the mark).
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return inotify->checksOf(QStringLiteral("files")) > 0 && inotify->checksOf(QStringLiteral("info")) > 0;
            },
            60000));
        // The next check of files/ is held until info/ was checked after it.
        inotify->hold(QStringLiteral("/files"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return inotify->isHolding(); }, 60000));
        const int infoChecks = inotify->checksOf(QStringLiteral("info"));
        const bool infoCheckedMeanwhile =
            QTest::qWaitFor([&] { return inotify->checksOf(QStringLiteral("info")) > infoChecks; }, 60000);
        inotify->release();
        ASSERT_TRUE(infoCheckedMeanwhile);

        bool changed = false;
        QObject::connect(&source, &TrashRowSource::changed, [&changed] { changed = true; });
        write(homeTrash() + QStringLiteral("/files/came.txt"), "new");
        EXPECT_TRUE(QTest::qWaitFor([&] { return changed; }, 60000))
            << "files/ is checked no more once its check was dropped";
    }
    inotify->release();
    EXPECT_TRUE(runner.shutdown(60000));
}
