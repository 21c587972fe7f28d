#pragma once

// The least work the kernel asks for a listing, as bare loops with no
// program around them: what a benchmark's contenders are measured against
// besides each other. Header-only; each returns its time in milliseconds.

#include "core/base/TaskRunner.h"
#include "core/platform/Fd.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace benchfloors {

struct BareRecord
{
    long long size = 0, mtime = 0;
    unsigned mode = 0;
};

// Every name of the open folder, as getdents gives them; `buffers` holds
// the names' bytes.
inline std::vector<const char *> bareNames(int fd, std::vector<std::unique_ptr<char[]>> &buffers)
{
    constexpr size_t kBuffer = 1 << 16;
    std::vector<const char *> names;
    for (;;) {
        buffers.emplace_back(new char[kBuffer]);
        char *buf = buffers.back().get();
        const long n = syscall(SYS_getdents64, fd, buf, kBuffer);
        if (n <= 0)
            break;
        for (long off = 0; off < n;) {
            auto *d = reinterpret_cast<struct dirent64 *>(buf + off);
            off += d->d_reclen;
            if (std::strcmp(d->d_name, ".") != 0 && std::strcmp(d->d_name, "..") != 0)
                names.push_back(d->d_name);
        }
    }
    return names;
}

// Runs body(i) for every i below `count` on `threads` threads, the calling
// one among them, in shares taken as threads come free. With `ownTables`
// the helpers take descriptor tables of their own holding `keep`.
template<typename Body>
void bareShares(size_t count, int threads, Body body, bool ownTables = false, std::initializer_list<int> keep = {})
{
    constexpr size_t kShare = 64;
    std::atomic<size_t> next{0};
    zelk::runInParallel(std::max(threads, 1), [&](int index) {
        if (ownTables && index > 0)
            zelk::platform::keepOwnDescriptors(keep);
        for (;;) {
            const size_t from = next.fetch_add(kShare, std::memory_order_relaxed);
            if (from >= count)
                return;
            for (size_t i = from; i < std::min(count, from + kShare); ++i)
                body(i);
        }
    });
}

inline double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// A folder's listing spread as the listing spreads it: one thread reads the
// names, then every thread takes shares of them and reads their data into
// one vector of records.
inline double bareLoopThreads(const std::string &dir, int threads)
{
    const auto start = std::chrono::steady_clock::now();
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::vector<std::unique_ptr<char[]>> buffers;
    const std::vector<const char *> names = bareNames(fd, buffers);
    std::vector<BareRecord> records(names.size());
    bareShares(names.size(), threads, [&](size_t i) {
        struct statx sx;
        if (statx(fd, names[i], 0, STATX_BASIC_STATS, &sx) == 0)
            records[i] = {(long long)sx.stx_size, (long long)sx.stx_mtime.tv_sec, sx.stx_mode};
    });
    close(fd);
    const double ms = msSince(start);
    long long total = 0;
    for (const BareRecord &r : records)
        total += r.size + r.mtime + r.mode;
    if (records.empty() || total == 42)
        std::printf("?");
    return ms;
}

// A trash folder's read at its least: "files" and "info" listed at once,
// then on `threads` threads each info opened, read and closed and its
// item's data read (the helpers with descriptor tables of their own, as
// the place reads). No parsing, no pairing beyond the name.
inline double bareTrashRead(const std::string &trash, int threads)
{
    const auto start = std::chrono::steady_clock::now();
    const int files = open((trash + "/files").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int info = open((trash + "/info").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::vector<std::unique_ptr<char[]>> fileBuffers, infoBuffers;
    std::vector<const char *> fileNames, infoNames;
    zelk::runInParallel(2, [&](int index) {
        if (index == 0)
            fileNames = bareNames(files, fileBuffers);
        else
            infoNames = bareNames(info, infoBuffers);
    });
    std::vector<BareRecord> records(infoNames.size());
    std::vector<long long> read(infoNames.size());
    bareShares(infoNames.size(), threads,
               [&](size_t i) {
                   char buf[4096];
                   const int fd = openat(info, infoNames[i], O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
                   if (fd >= 0) {
                       read[i] = ::read(fd, buf, sizeof buf);
                       close(fd);
                   }
                   const size_t length = std::strlen(infoNames[i]);
                   if (length <= 10)
                       return;
                   const std::string item(infoNames[i], length - 10); // without ".trashinfo"
                   struct statx sx;
                   if (statx(files, item.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &sx) == 0)
                       records[i] = {(long long)sx.stx_size, (long long)sx.stx_mtime.tv_sec, sx.stx_mode};
               },
               true, {files, info});
    close(files);
    close(info);
    const double ms = msSince(start);
    long long total = 0;
    for (size_t i = 0; i < records.size(); ++i)
        total += records[i].size + read[i];
    if (records.empty() || fileNames.empty() || total == 42)
        std::printf("?");
    return ms;
}

} // namespace benchfloors
