/*
 * Helpers that build files and folders for file-operation tests, read them back and compare whole
 * trees. They call the system directly with byte paths, so names that are not valid UTF-8 work
 * too. A test typically fills a tree with put(), putBig() and mkdirs(), takes a snapshot(), runs
 * the operation and compares a second snapshot with the first. The ASSERT checks in the helpers
 * end only the helper itself, so the calling test goes on after a failure.
 */
#pragma once

#include "core/fileops/FileOperation.h"
#include "core/platform/FileNames.h"
#include "core/platform/FileOpsSystem.h"
#include "support/core/FaultyFileOps.h"
#include "support/core/QtPrinters.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelk::test {

// Paths in these tests are bytes, as the file system keeps them.
inline QString qpath(const QByteArray &bytes)
{
    return platform::decodeFileName(bytes);
}

inline void put(const QByteArray &path, const QByteArray &content, mode_t mode = 0644, time_t mtime = 0)
{
    // The umask cuts the mode given to open, and a file that already exists keeps its old one, so
    // fchmod sets the exact bits afterwards.
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC, mode);
    ASSERT_GE(fd, 0) << path.constData();
    ASSERT_EQ(::write(fd, content.constData(), size_t(content.size())), content.size());
    ::fchmod(fd, mode);
    if (mtime) {
        // Set after the write, which would change the time again. The part below a second shows
        // whether a copy keeps nanoseconds; an `mtime` of 0 leaves the times alone.
        const struct timespec times[2] = {{mtime - 100, 0}, {mtime, 123456789}};
        ::futimens(fd, times);
    }
    ::close(fd);
}

inline void putBig(const QByteArray &path, qint64 size)
{
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    QByteArray block(1 << 16, Qt::Uninitialized);
    for (qint64 done = 0; done < size;) {
        // For a size of 100000 the blocks are 65536 and 34464 bytes; a size of 0 leaves an empty
        // file.
        const qint64 n = qMin<qint64>(block.size(), size - done);
        for (int i = 0; i < n; ++i)
            block[i] = char(quint64(done + i) * 2654435761u >> 13); // differs with the position
        ASSERT_EQ(::write(fd, block.constData(), size_t(n)), n);
        done += n;
    }
    ::close(fd);
}

inline QByteArray content(const QByteArray &path)
{
    QByteArray out;
    const int fd = ::open(path.constData(), O_RDONLY);
    // Lets a test tell a file that cannot be opened from an empty one.
    if (fd < 0)
        return "<missing>";
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        out.append(buf, n);
    }
    ::close(fd);
    return out;
}

inline bool exists(const QByteArray &path)
{
    struct stat st = {};
    // lstat does not follow links, so a link whose target is gone still exists.
    return ::lstat(path.constData(), &st) == 0;
}

inline void mkdirs(const QByteArray &path, mode_t mode = 0755)
{
    // Makes one level only: the parent must be there and the folder must not. The umask applies to
    // `mode`.
    ASSERT_EQ(::mkdir(path.constData(), mode), 0) << path.constData();
}

// Everything below `root` (itself included as ""): type, permissions,
// last-write time, size and a hash of the content, or a link's target.
inline std::map<std::string, std::string> snapshot(const QByteArray &root, bool withTimes = true)
{
    std::map<std::string, std::string> out;
    // A std::function, because the lambda has to call itself by name.
    std::function<void(const QByteArray &, const QByteArray &)> walk = [&](const QByteArray &path,
                                                                           const QByteArray &rel) {
        // Links are described, not followed, so a link to a parent folder cannot cause an endless
        // walk.
        struct stat st = {};
        if (::lstat(path.constData(), &st) != 0)
            return;
        std::string d;
        char perm[32];
        // Octal, with the set-id and sticky bits: a plain file may read "file 644 t=1000.123456789
        // size=3" and its hash.
        snprintf(perm, sizeof perm, "%o", unsigned(st.st_mode & 07777));
        const std::string time =
            withTimes ? " t=" + std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) : "";
        if (S_ISDIR(st.st_mode)) {
            d = "dir " + std::string(perm) + time;
            DIR *dir = ::opendir(path.constData());
            if (dir) {
                while (const dirent *e = ::readdir(dir)) {
                    const QByteArray n(e->d_name);
                    if (n != "." && n != "..")
                        walk(path + '/' + n, rel.isEmpty() ? n : rel + '/' + n);
                }
                ::closedir(dir);
            }
        } else if (S_ISLNK(st.st_mode)) {
            char target[4096];
            const ssize_t n = ::readlink(path.constData(), target, sizeof target);
            // readlink adds no ending zero, so the length is passed along; a failure (-1) gives an
            // empty target.
            d = "link -> " + std::string(target, size_t(qMax<ssize_t>(n, 0)));
        } else if (S_ISREG(st.st_mode)) {
            d = "file " + std::string(perm) + time + " size=" + std::to_string(st.st_size) + " "
                + QCryptographicHash::hash(content(path), QCryptographicHash::Sha1).toHex().toStdString();
        } else if (S_ISFIFO(st.st_mode)) {
            d = "fifo " + std::string(perm);
        } else {
            d = "other";
        }
        // The map sorts by path, so the order in which readdir lists names does not matter.
        out[rel.toStdString()] = d;
    };
    walk(root, {});
    return out;
}

// Removes a tree by its bytes (QDir cannot reach names that are not UTF-8).
inline void removeAll(const QByteArray &path)
{
    struct stat st = {};
    if (::lstat(path.constData(), &st) != 0)
        return;
    // The type comes from lstat, so a link to a folder is unlinked and its target stays. A real
    // folder first gets its rights back, so that it can be listed and emptied.
    if (S_ISDIR(st.st_mode)) {
        ::chmod(path.constData(), 0700);
        if (DIR *dir = ::opendir(path.constData())) {
            // The names are collected and the folder is closed before going deeper, so nothing is
            // removed during the listing and only one folder is open at a time.
            std::vector<QByteArray> names;
            while (const dirent *e = ::readdir(dir))
                if (strcmp(e->d_name, ".") && strcmp(e->d_name, ".."))
                    names.push_back(e->d_name);
            ::closedir(dir);
            for (const QByteArray &n : names)
                removeAll(path + '/' + n);
        }
        ::rmdir(path.constData());
    } else {
        ::unlink(path.constData());
    }
}

// True when no temporary of the engine is left anywhere below `root`.
inline bool noTemporaries(const QByteArray &root)
{
    for (const auto &[rel, d] : snapshot(root, false))
        if (rel.find(".zelk-part-") != std::string::npos)
            return false;
    return true;
}

inline FileOpAnswer answer(FileOpAnswer::Choice c, bool forAll = false)
{
    return {c, forAll};
}

} // namespace zelk::test
