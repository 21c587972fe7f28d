#pragma once

// The fixture of the archive tests: archives written and read back through
// libarchive in the tests' own code, and commands that compress or extract
// in the fixture's folder.

#include "CommandFixture.h"

#include "core/fileops/ArchiveCommands.h"
#include "core/fileops/FileCommand.h"

#include <archive.h>
#include <archive_entry.h>

#include <dirent.h>
#include <locale.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace zelk::test {

// libarchive takes names in the thread's character set; the tests, like the
// program, speak UTF-8 whatever the machine's locale.
class Utf8Locale
{
public:
    explicit Utf8Locale(const char *name = "C.UTF-8")
    {
        locale_t base = duplocale(uselocale(locale_t(0)));
        m_locale = newlocale(LC_CTYPE_MASK, name, base);
        if (!m_locale)
            freelocale(base);
        else
            m_previous = uselocale(m_locale);
    }
    ~Utf8Locale()
    {
        if (m_locale) {
            uselocale(m_previous);
            freelocale(m_locale);
        }
    }

private:
    locale_t m_locale = locale_t(0);
    locale_t m_previous = locale_t(0);
};

// An entry of an archive a test writes or reads back.
struct Item
{
    QByteArray name;
    char type = 'f'; // f file, d folder, l symbolic link, h hard link, c device
    QByteArray data; // a file's bytes, a link's target
    mode_t mode = 0644;
    time_t mtime = 1500000000;
};

inline bool operator==(const Item &a, const Item &b)
{
    return a.name == b.name && a.type == b.type && a.data == b.data && a.mode == b.mode && a.mtime == b.mtime;
}

inline void PrintTo(const Item &i, std::ostream *os)
{
    *os << "{" << i.name.toStdString() << " " << i.type << " " << std::oct << i.mode << std::dec << " t=" << i.mtime
        << " " << (i.type == 'f' ? std::to_string(i.data.size()) + " bytes" : i.data.toStdString()) << "}";
}

// Writes an archive with libarchive's own writer: "zip", "7zip", "pax",
// "ustar"..., with a filter ("gzip", "bzip2", "xz", "zstd") or none.
inline void writeArchive(const QByteArray &path, const char *format, const char *filter, const std::vector<Item> &items,
                         bool utf8 = true)
{
    // Under the C locale a zip gets its names as raw bytes without the UTF-8 flag.
    Utf8Locale locale(utf8 ? "C.UTF-8" : "C");
    struct archive *a = archive_write_new();
    ASSERT_EQ(archive_write_set_format_by_name(a, format), ARCHIVE_OK) << format;
    if (filter) {
        ASSERT_EQ(archive_write_add_filter_by_name(a, filter), ARCHIVE_OK) << filter;
    }
    ASSERT_EQ(archive_write_open_filename(a, path.constData()), ARCHIVE_OK);
    for (const Item &item : items) {
        struct archive_entry *e = archive_entry_new();
        archive_entry_copy_pathname(e, item.name.constData());
        archive_entry_set_perm(e, item.mode);
        archive_entry_set_mtime(e, item.mtime, 0);
        switch (item.type) {
        case 'f':
            archive_entry_set_filetype(e, AE_IFREG);
            archive_entry_set_size(e, item.data.size());
            break;
        case 'd': archive_entry_set_filetype(e, AE_IFDIR); break;
        case 'l':
            archive_entry_set_filetype(e, AE_IFLNK);
            archive_entry_copy_symlink(e, item.data.constData());
            break;
        case 'h':
            archive_entry_set_filetype(e, AE_IFREG);
            archive_entry_copy_hardlink(e, item.data.constData());
            break;
        case 'c':
            archive_entry_set_filetype(e, AE_IFCHR);
            archive_entry_set_rdev(e, makedev(1, 3));
            break;
        }
        EXPECT_GE(archive_write_header(a, e), ARCHIVE_WARN) << archive_error_string(a);
        if (item.type == 'f' && !item.data.isEmpty()) {
            EXPECT_EQ(archive_write_data(a, item.data.constData(), size_t(item.data.size())), item.data.size());
        }
        archive_entry_free(e);
    }
    EXPECT_EQ(archive_write_close(a), ARCHIVE_OK);
    archive_write_free(a);
}

// A stored (uncompressed) zip entry written byte by byte: `declared` is the
// size its headers give, which need not be the length of `data` (-1: the
// length). Sizes beyond 32 bits go in a zip64 field.
struct StoredEntry
{
    QByteArray name;
    QByteArray data;
    qint64 declared = -1;
    bool encrypted = false; // marked encrypted in its flags (its data are not)
    bool wrongCrc = false;  // a checksum that is not the data's
};

inline quint32 crc32Of(const QByteArray &bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char c : bytes) {
        crc ^= uchar(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline QByteArray storedZip(const std::vector<StoredEntry> &entries)
{
    auto u16 = [](QByteArray &b, quint64 v) { b.append(char(v & 0xff)).append(char(v >> 8 & 0xff)); };
    auto u32 = [&](QByteArray &b, quint64 v) {
        u16(b, v & 0xffff);
        u16(b, v >> 16 & 0xffff);
    };
    auto u64 = [&](QByteArray &b, quint64 v) {
        u32(b, v & 0xffffffffu);
        u32(b, v >> 32);
    };
    QByteArray out, central;
    for (const StoredEntry &e : entries) {
        const quint64 size = quint64(e.declared < 0 ? e.data.size() : e.declared);
        const quint64 stored = quint64(e.data.size());
        const bool wide = size >= 0xffffffffu;
        QByteArray extra;
        if (wide) {
            u16(extra, 0x0001);
            u16(extra, 16);
            u64(extra, size);
            u64(extra, stored);
        }
        const quint32 crc = crc32Of(e.data) ^ (e.wrongCrc ? 1u : 0u);
        auto common = [&](QByteArray &b) {
            u16(b, wide ? 45 : 10);                 // version needed
            u16(b, 0x0800 | (e.encrypted ? 1 : 0)); // UTF-8 names, encrypted
            u16(b, 0);                              // stored
            u16(b, 0);                              // time
            u16(b, 0x21);                           // date: 1980-01-01
            u32(b, crc);
            u32(b, wide ? 0xffffffffu : stored);
            u32(b, wide ? 0xffffffffu : size);
            u16(b, quint64(e.name.size()));
            u16(b, quint64(extra.size()));
        };
        const quint64 at = quint64(out.size());
        u32(out, 0x04034b50);
        common(out);
        out += e.name + extra + e.data;
        u32(central, 0x02014b50);
        u16(central, 0x031e); // made on Unix
        common(central);
        u16(central, 0); // comment
        u16(central, 0); // disk
        u16(central, 0); // internal attributes
        u32(central, quint64(0100644) << 16);
        u32(central, at);
        central += e.name + extra;
    }
    const quint64 centralAt = quint64(out.size());
    out += central;
    u32(out, 0x06054b50);
    u16(out, 0);
    u16(out, 0);
    u16(out, entries.size());
    u16(out, entries.size());
    u32(out, quint64(central.size()));
    u32(out, centralAt);
    u16(out, 0);
    return out;
}

// Every entry of an archive, by name as stored (a folder's without its "/").
inline std::map<QByteArray, Item> readArchive(const QByteArray &path)
{
    Utf8Locale locale;
    std::map<QByteArray, Item> out;
    struct archive *a = archive_read_new();
    archive_read_support_format_all(a);
    archive_read_support_filter_all(a);
    EXPECT_EQ(archive_read_open_filename(a, path.constData(), 65536), ARCHIVE_OK) << path.constData();
    struct archive_entry *e = nullptr;
    while (archive_read_next_header(a, &e) == ARCHIVE_OK) {
        Item item;
        item.name = archive_entry_pathname(e);
        if (item.name.endsWith('/'))
            item.name.chop(1);
        item.mode = archive_entry_perm(e);
        item.mtime = archive_entry_mtime(e);
        const mode_t type = archive_entry_filetype(e);
        item.type = type == AE_IFDIR ? 'd' : type == AE_IFLNK ? 'l' : 'f';
        if (type == AE_IFLNK) {
            item.data = archive_entry_symlink(e);
        } else if (type == AE_IFREG) {
            char buf[65536];
            for (la_ssize_t n; (n = archive_read_data(a, buf, sizeof buf)) > 0;)
                item.data.append(buf, n);
        }
        out[item.name] = item;
    }
    archive_read_free(a);
    return out;
}

// The general-purpose flags of each name in a zip's central directory.
inline std::map<QByteArray, quint16> zipFlags(const QByteArray &zip)
{
    std::map<QByteArray, quint16> out;
    const QByteArray b = content(zip);
    const qsizetype end = b.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (end < 0)
        return out;
    auto u16 = [&](qsizetype at) { return quint16(uchar(b[at]) | uchar(b[at + 1]) << 8); };
    auto u32 = [&](qsizetype at) { return quint32(u16(at) | quint32(u16(at + 2)) << 16); };
    qsizetype p = u32(end + 16);
    for (int i = 0, count = u16(end + 10); i < count && p + 46 <= b.size(); ++i) {
        if (b.mid(p, 4) != QByteArray("PK\x01\x02", 4))
            break;
        QByteArray name = b.mid(p + 46, u16(p + 28));
        if (name.endsWith('/'))
            name.chop(1);
        out[name] = u16(p + 8);
        p += 46 + u16(p + 28) + u16(p + 30) + u16(p + 32);
    }
    return out;
}

inline QByteArray noise(qsizetype size, uint seed)
{
    QByteArray out(size, Qt::Uninitialized);
    quint32 x = seed * 2654435761u + 1;
    for (qsizetype i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        out[i] = char(x);
    }
    return out;
}

// Everything below `folder` but the folder itself, whose time changes with
// any name made and removed in it.
inline std::map<std::string, std::string> below(const QByteArray &folder)
{
    auto out = snapshot(folder);
    out.erase("");
    return out;
}

// The names in a folder, sorted.
inline QList<QByteArray> namesIn(const QByteArray &folder)
{
    QList<QByteArray> out;
    if (DIR *d = ::opendir(folder.constData())) {
        while (const dirent *e = ::readdir(d))
            if (strcmp(e->d_name, ".") && strcmp(e->d_name, ".."))
                out << QByteArray(e->d_name);
        ::closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The real file-operation calls with a look at the opens and reads: what a
// test wants done just before an open (an error to give instead, or 0 to
// let it through), and a count of the reads of each name. An open that
// would wait on a FIFO, or open a device, is a failure of the test and
// never reaches the system: a regression fails instead of hanging.
class WatchedFileOps final : public platform::FileOpsSystem
{
public:
    std::function<int(int dirFd, const QByteArray &name, int flags)> beforeOpen;
    std::function<void(const QByteArray &name)> beforeRead;

    int openAt(int dirFd, const QByteArray &name, int flags, mode_t mode) override
    {
        if (beforeOpen)
            if (const int e = beforeOpen(dirFd, name, flags))
                return e;
        struct stat st = {};
        if (::fstatat(dirFd, name.constData(), &st, (flags & O_NOFOLLOW) ? AT_SYMLINK_NOFOLLOW : 0) == 0
            && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode)) {
            if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || !(flags & O_NONBLOCK)) {
                ADD_FAILURE() << "an open of " << name.constData() << " that could block or act on a device";
                return -EWOULDBLOCK;
            }
        }
        const int fd = real().openAt(dirFd, name, flags, mode);
        if (fd >= 0) {
            std::lock_guard lock(m_mutex);
            m_names[fd] = name.mid(name.lastIndexOf('/') + 1);
        }
        return fd;
    }
    int close(int fd) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_names.erase(fd);
        }
        return real().close(fd);
    }
    qint64 read(int fd, void *buffer, size_t length) override
    {
        QByteArray name;
        {
            std::lock_guard lock(m_mutex);
            const auto it = m_names.find(fd);
            if (it != m_names.end())
                name = it->second;
        }
        if (beforeRead)
            beforeRead(name);
        return real().read(fd, buffer, length);
    }

    int statAt(int d, const QByteArray &n, platform::FileStatus &s, bool f) override
    {
        return real().statAt(d, n, s, f);
    }
    int stat(int fd, platform::FileStatus &s) override { return real().stat(fd, s); }
    int listFolder(int d, std::vector<platform::FolderItem> &items) override { return real().listFolder(d, items); }
    int cloneFile(int s, int d) override { return real().cloneFile(s, d); }
    qint64 copyFileRange(int s, int d, size_t l) override { return real().copyFileRange(s, d, l); }
    qint64 write(int fd, const void *b, size_t l) override { return real().write(fd, b, l); }
    int fsync(int fd) override { return real().fsync(fd); }
    qint64 seek(int fd, qint64 o, int w) override { return real().seek(fd, o, w); }
    int truncate(int fd, qint64 s) override { return real().truncate(fd, s); }
    int syncFileSystem(int fd) override { return real().syncFileSystem(fd); }
    int makeFolderAt(int d, const QByteArray &n, mode_t m) override { return real().makeFolderAt(d, n, m); }
    int symlinkAt(const QByteArray &t, int d, const QByteArray &n) override { return real().symlinkAt(t, d, n); }
    int readLinkAt(int d, const QByteArray &n, QByteArray &t) override { return real().readLinkAt(d, n, t); }
    int makeNodeAt(int d, const QByteArray &n, mode_t m, dev_t v) override { return real().makeNodeAt(d, n, m, v); }
    int changeMode(int fd, mode_t m) override { return real().changeMode(fd, m); }
    int changeOwner(int fd, uid_t o, gid_t g) override { return real().changeOwner(fd, o, g); }
    int changeModeAt(int d, const QByteArray &n, mode_t m) override { return real().changeModeAt(d, n, m); }
    int setTimes(int fd, const struct timespec t[2]) override { return real().setTimes(fd, t); }
    int setTimesAt(int d, const QByteArray &n, const struct timespec t[2]) override
    {
        return real().setTimesAt(d, n, t);
    }
    int setTimesOfTarget(int d, const QByteArray &n, const struct timespec t[2]) override
    {
        return real().setTimesOfTarget(d, n, t);
    }
    int renameNoReplace(int od, const QByteArray &on, int nd, const QByteArray &nn) override
    {
        return real().renameNoReplace(od, on, nd, nn);
    }
    int renameReplace(int od, const QByteArray &on, int nd, const QByteArray &nn) override
    {
        return real().renameReplace(od, on, nd, nn);
    }
    int removeAt(int d, const QByteArray &n, bool f) override { return real().removeAt(d, n, f); }
    int checkAccess(int d, const QByteArray &n, int m) override { return real().checkAccess(d, n, m); }
    int openTempFile(int d, mode_t m) override { return real().openTempFile(d, m); }
    int linkTempFile(int fd, int d, const QByteArray &n) override { return real().linkTempFile(fd, d, n); }
    int moveToTrash(const QString &p, QString &r, QString &t) override { return real().moveToTrash(p, r, t); }
    int restoreFromTrash(const QString &t, const QString &d) override { return real().restoreFromTrash(t, d); }

private:
    static platform::FileOpsSystem &real() { return *platform::systemFileOps(); }

    std::mutex m_mutex;
    std::map<int, QByteArray> m_names;
};

class ArchiveTest : public CommandFixture
{
protected:
    // Extracted modes depend on the umask: the tests' own, whatever the
    // shell that started them had.
    void SetUp() override
    {
        m_umask = ::umask(022);
        CommandFixture::SetUp();
    }
    void TearDown() override
    {
        CommandFixture::TearDown();
        ::umask(m_umask);
    }
    FileCommand compress(const QList<QByteArray> &names, const QByteArray &zip) const
    {
        CompressCommand c{.sources = {}, .destination = at(src() + "/" + zip)};
        for (const QByteArray &n : names)
            c.sources << at(src() + "/" + n);
        return c;
    }
    FileCommand extract(const QList<QByteArray> &archives) const
    {
        ExtractCommand c;
        for (const QByteArray &n : archives)
            c.sources << at(src() + "/" + n);
        return c;
    }
    static QStringList failedPaths(const CommandOutcome &o)
    {
        QStringList out;
        for (const FileOpFailure &f : o.failed)
            out << f.path;
        return out;
    }
    static QString reasonFor(const CommandOutcome &o, const QString &path)
    {
        for (const FileOpFailure &f : o.failed)
            if (f.path == path)
                return f.reason;
        return QStringLiteral("<not failed>");
    }

    mode_t m_umask = 022;
};

} // namespace zelk::test
