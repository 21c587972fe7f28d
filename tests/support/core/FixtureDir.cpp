/*
 * Gives each test a temporary folder that it can fill with files, folders, links, times and
 * rights, and that is removed when the object dies. The building methods put nativePath() before
 * the relative name and call the system with bytes. Also here are whole-file helpers for QString
 * paths and a scope that switches the process's time zone and puts it back.
 */
#include "support/core/FixtureDir.h"

#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

namespace zelk::test {

FixtureDir::FixtureDir()
{
    // EXPECT rather than ASSERT, which returns from the function and cannot be used in a
    // constructor.
    EXPECT_TRUE(m_dir.isValid());
}

FixtureDir::~FixtureDir()
{
    if (!m_dir.isValid())
        return;
    // Otherwise the destructor of m_dir, which runs after this body, would try to remove the
    // folder again.
    m_dir.setAutoRemove(false);
    const QByteArray top = QFile::encodeName(m_dir.path());
    // First open every folder up (a test may have taken its rights away),
    // then remove bottom-up by the bytes of each name.
    nftw(
        top.constData(),
        [](const char *path, const struct stat *, int type, struct FTW *) {
            // With FTW_PHYS a link is reported as a link, so the rights of its target are not
            // touched.
            if (type == FTW_D || type == FTW_DNR)
                ::chmod(path, 0700);
            return 0;
        },
        32, FTW_PHYS);
    // FTW_DEPTH visits a folder after its contents, as it must be empty to be removed. The
    // callback gives 0 even on failure, because any other value would end the walk.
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
    if (size > 0) {
        // Sets the length without writing data; the content reads as zero bytes.
        ASSERT_EQ(ftruncate(fd, size), 0);
    }
    ::close(fd);
}

void FixtureDir::write(const QByteArray &relative, const QByteArray &bytes)
{
    const QByteArray full = nativePath() + relative;
    const int fd = ::open(full.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << full.constData();
    const ssize_t written = ::write(fd, bytes.constData(), size_t(bytes.size()));
    ::close(fd);
    // Checked after the close, so a failed check does not leave the descriptor open.
    ASSERT_EQ(written, bytes.size()) << full.constData();
}

void FixtureDir::dir(const QByteArray &relative)
{
    const QByteArray full = nativePath() + relative;
    ASSERT_EQ(::mkdir(full.constData(), 0755), 0) << full.constData();
}

void FixtureDir::symlink(const QByteArray &target, const QByteArray &relative)
{
    const QByteArray full = nativePath() + relative;
    // The target is stored as given, without the folder in front, so it may be relative or
    // missing.
    ASSERT_EQ(::symlink(target.constData(), full.constData()), 0);
}

void FixtureDir::setMTime(const QByteArray &relative, qint64 secondsSinceEpoch)
{
    const QByteArray full = nativePath() + relative;
    // UTIME_OMIT keeps the access time, and the flag below changes a link itself instead of its
    // target.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(secondsSinceEpoch), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, full.constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

void FixtureDir::chmod(const QByteArray &relative, int mode)
{
    const QByteArray full = nativePath() + relative;
    ASSERT_EQ(::chmod(full.constData(), mode_t(mode)), 0);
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
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// m_had tells an unset TZ from an empty one, which the old value alone cannot show.
TimeZoneScope::TimeZoneScope(const char *zone) : m_old(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ"))
{
    qputenv("TZ", zone);
    // Makes the C library read the changed TZ. The zone belongs to the whole process, so nested
    // scopes must end in reverse order.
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

} // namespace zelk::test
