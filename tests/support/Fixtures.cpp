/*
 * Gives the tests temporary folders with files, links, modes and times of their choosing, and a
 * Window that runs the main form on services the test supplies. The form works asynchronously, so
 * a test starts something, lets one of the settle functions run the event loop until the form or
 * its workers are idle, and then reads rows or the selection. Rows are found by name in FileList,
 * whose index is also used as the model's row.
 */
#include "support/Fixtures.h"

#include "core/TaskRunner.h"
#include "folderview/FileListModel.h"
#include "folderview/FileListView.h"

#include <QItemSelectionModel>

#include <QCoreApplication>

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

namespace zelk::test {

FixtureDir::FixtureDir()
{
    EXPECT_TRUE(m_dir.isValid());
}

FixtureDir::~FixtureDir()
{
    if (!m_dir.isValid())
        return;
    // The removal is done by hand below, so the temporary folder's own clean-up is switched off
    // first.
    m_dir.setAutoRemove(false);
    const QByteArray top = QFile::encodeName(m_dir.path());
    // First open every folder up (a test may have taken its rights away),
    // then remove bottom-up by the bytes of each name.
    nftw(
        top.constData(),
        [](const char *path, const struct stat *, int type, struct FTW *) {
            if (type == FTW_D || type == FTW_DNR)
                ::chmod(path, 0700);
            return 0;
        },
        32, FTW_PHYS);
    // FTW_DEPTH reports a folder after its contents, so they have had their turn when remove()
    // reaches it; FTW_PHYS makes a link itself go, not what it points to. The callback returns 0
    // even when a removal fails, since another value would end the walk.
    nftw(
        top.constData(),
        [](const char *path, const struct stat *, int, struct FTW *) { return ::remove(path) == 0 ? 0 : 0; }, 32,
        FTW_PHYS | FTW_DEPTH);
}

QString FixtureDir::path() const
{
    return m_dir.path() + u'/';
}

QByteArray FixtureDir::nativePath() const
{
    return QFile::encodeName(m_dir.path()) + '/';
}

void FixtureDir::file(const QByteArray &relative, qint64 size)
{
    const QByteArray full = nativePath() + relative;
    const int fd = ::open(full.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << full.constData();
    // ftruncate() extends the empty file without writing data, so a large size costs little; the
    // contents read as zeros.
    if (size > 0) {
        ASSERT_EQ(ftruncate(fd, size), 0);
    }
    ::close(fd);
}

void FixtureDir::dir(const QByteArray &relative)
{
    const QByteArray full = nativePath() + relative;
    ASSERT_EQ(::mkdir(full.constData(), 0755), 0) << full.constData();
}

void FixtureDir::symlink(const QByteArray &target, const QByteArray &relative)
{
    const QByteArray full = nativePath() + relative;
    ASSERT_EQ(::symlink(target.constData(), full.constData()), 0);
}

void FixtureDir::setMTime(const QByteArray &relative, qint64 secondsSinceEpoch)
{
    const QByteArray full = nativePath() + relative;
    // UTIME_OMIT leaves the access time alone, and AT_SYMLINK_NOFOLLOW dates a link itself instead
    // of its target.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(secondsSinceEpoch), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, full.constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

void FixtureDir::chmod(const QByteArray &relative, int mode)
{
    const QByteArray full = nativePath() + relative;
    ASSERT_EQ(::chmod(full.constData(), mode_t(mode)), 0);
}

Window::Window(std::shared_ptr<platform::DirectoryReader> reader, std::shared_ptr<platform::FileOpsSystem> fileOps)
    : m_reader(std::move(reader))
    , m_fileOps(std::move(fileOps))
{
    restart();
}

void Window::restart()
{
    if (form)
        settle();
    // Destroys the old form before the new one is built; the assignment below alone would build
    // the new one first, with both alive at once. The same reader and file operations are handed
    // over again, so their state outlasts the restart.
    form.reset();
    PlatformServices services;
    services.reader = m_reader;
    services.desktop = desktop;
    services.dialogs = dialogs;
    services.questions = dialogs;
    services.volumes = volumes;
    services.processes = processes;
    services.applications = applications;
    services.fileOps = m_fileOps;
    form = std::make_unique<TForm1>(programDir.path() + QStringLiteral("Zelk"), services);
}

Window::~Window() = default;

bool Window::settle(int timeoutMs)
{
    return QTest::qWaitFor([this] { return !form->isListing(); }, timeoutMs);
}

bool Window::settleWorkers(int timeoutMs)
{
    // A worker posts its result before it counts itself out, so once none
    // is counted every result is waiting in the queue; handing them over
    // may start further work (a drop's look at the file systems starts the
    // copy), which has to end too.
    return QTest::qWaitFor(
        [this] {
            // Taken before the events are delivered: zero here means every result is already
            // queued. The second look catches work that the delivered events have started.
            const bool idle = form->taskRunner()->liveThreads() == 0;
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            return idle && form->taskRunner()->liveThreads() == 0;
        },
        timeoutMs);
}

bool Window::settleTree(int timeoutMs)
{
    return QTest::qWaitFor([this] { return !form->isTreeLoading(); }, timeoutMs);
}

bool Window::show(const QString &path, const QString &mask)
{
    bool found = false;
    // Connected before ShowFolder() so that a signal sent during the call is caught. The lambda
    // refers to a local, so the connection must end before this function returns.
    auto connection = QObject::connect(form.get(), &TForm1::folderShown, [&found](bool f) { found = f; });
    form->ShowFolder(path, mask);
    const bool done = settle();
    QObject::disconnect(connection);
    EXPECT_TRUE(done) << "the listing did not finish";
    return done && found;
}

QStringList Window::rowNames() const
{
    QStringList names;
    for (const TFileRec &rec : form->FileList)
        names << rec.name;
    return names;
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(content), content.size());
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // The text "<missing>" keeps a file that cannot be opened apart from an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// An unset TZ and an empty one both read as an empty value, so m_had records which it was. tzset()
// makes the C library take up the change.
TimeZoneScope::TimeZoneScope(const char *zone)
    : m_old(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ"))
{
    qputenv("TZ", zone);
    tzset();
}

TimeZoneScope::~TimeZoneScope()
{
    if (m_had)
        qputenv("TZ", m_old);
    else
        qunsetenv("TZ");
    tzset();
}

QStringList items(const QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

int Window::rowOf(const QString &name) const
{
    for (size_t i = 0; i < form->FileList.size(); ++i)
        if (form->FileList[i].name == name)
            return int(i);
    return -1;
}

void Window::selectNames(const QStringList &names)
{
    QItemSelectionModel *selection = form->fileListView()->selectionModel();
    selection->clearSelection();
    for (const QString &name : names) {
        const int row = rowOf(name);
        // An unknown name ends the function here, with the names before it left selected.
        ASSERT_GE(row, 0) << name.toStdString();
        selection->select(form->fileListModel()->index(row, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

QStringList Window::selectedNames() const
{
    QStringList names;
    for (int row : form->fileListView()->selectedRows())
        names << form->FileList[size_t(row)].name;
    return names;
}

} // namespace zelk::test
