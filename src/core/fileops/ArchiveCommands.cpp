#include "core/fileops/ArchiveCommands.h"

#include "core/base/Paths.h"
#include "core/platform/Fd.h"
#include "core/platform/FileNames.h"
#include "core/platform/FileOpsSystem.h"
#include "core/platform/SafeWrite.h"

#include <QSet>
#include <QStringDecoder>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>

namespace zelk::commands {

using platform::decodeFileName;
using platform::displayFileName;
using platform::encodeFileName;
using platform::Fd;
using platform::FileStatus;
using platform::FolderItem;

namespace {

constexpr size_t kBlock = size_t(256) << 10;  // read and written at a time; Cancel is looked at in between
constexpr int kOpenFolder = O_RDONLY | O_DIRECTORY | O_NOFOLLOW;

// libarchive converts names between the charset of the thread's locale and
// the one an archive keeps them in. A name here is the file system's bytes,
// UTF-8 whatever the user's locale says, so while an archive is open the
// thread's character type is UTF-8.
class Utf8Thread
{
public:
    Utf8Thread()
    {
        for (const char *name : {"C.UTF-8", "en_US.UTF-8"}) {
            locale_t base = duplocale(uselocale(locale_t(0)));
            if (!base)
                return;
            m_locale = newlocale(LC_CTYPE_MASK, name, base);
            if (m_locale) {
                m_previous = uselocale(m_locale);
                return;
            }
            freelocale(base);
        }
    }
    ~Utf8Thread()
    {
        if (m_locale) {
            uselocale(m_previous);
            freelocale(m_locale);
        }
    }
    Utf8Thread(const Utf8Thread &) = delete;
    Utf8Thread &operator=(const Utf8Thread &) = delete;

private:
    locale_t m_locale = locale_t(0);
    locale_t m_previous = locale_t(0);
};

bool isUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder(bytes);
    return !decoder.hasError();
}

QString shown(const QString &path)
{
    return displayFileName(path);
}

int errnoOf(int error)
{
    return error < 0 ? -error : error;
}

// A full disk and its kin end the whole archive; other refusals concern one name.
bool endsTheWork(int error)
{
    return error == -ENOSPC || error == -EDQUOT || error == -EIO || error == -EROFS || error == -ENOMEM
        || error == -EMFILE || error == -ENFILE || error == -EFBIG;
}

// The error questions of one command: Retry, Skip (for all), Cancel.
class Asker
{
public:
    explicit Asker(FileOpHost &host) : m_host(host) {}

    FileOpAnswer::Choice ask(const QString &path, const QString &item, const QString &text)
    {
        if (m_host.cancelled())
            return FileOpAnswer::Cancel;
        if (m_skipAll)
            return FileOpAnswer::Skip;
        FileOpQuestion q;
        q.kind = FileOpQuestion::Error;
        q.operation = FileOpKind::Copy;
        q.path = path;
        q.item = item;
        q.reason = text;
        const FileOpAnswer a = m_host.ask(q);
        if (a.choice == FileOpAnswer::Retry)
            return a.choice;
        if (a.choice == FileOpAnswer::Skip) {
            m_skipAll |= a.forAll;
            return a.choice;
        }
        return FileOpAnswer::Cancel;
    }

private:
    FileOpHost &m_host;
    bool m_skipAll = false;
};

struct ArchiveFree {
    void operator()(struct archive *a) const { archive_write_free(a); }
};
struct ReaderFree {
    void operator()(struct archive *a) const { archive_read_free(a); }
};
struct EntryFree {
    void operator()(struct archive_entry *e) const { archive_entry_free(e); }
};
using Writer = std::unique_ptr<struct archive, ArchiveFree>;
using Reader = std::unique_ptr<struct archive, ReaderFree>;
using Entry = std::unique_ptr<struct archive_entry, EntryFree>;

// ================================================================ compress

// Where libarchive's output goes: the unnamed zip file, through the
// file-operation calls. Its first error is kept, and from then on (as once
// the work is given up) the output is thrown away: a failure that reached
// libarchive would leave the entry's compressor unfreed, so it never learns
// of one and the zipper looks at `error` after every call instead.
struct ZipOutput {
    FileOpsSystem *sys = nullptr;
    int fd = -1;
    int error = 0;
    bool abandoned = false;
};

la_ssize_t writeZip(struct archive *, void *data, const void *buffer, size_t length)
{
    auto *out = static_cast<ZipOutput *>(data);
    if (out->abandoned || out->error)
        return la_ssize_t(length);
    const char *p = static_cast<const char *>(buffer);
    for (size_t done = 0; done < length;) {
        const qint64 n = out->sys->write(out->fd, p + done, length - done);
        if (n <= 0) {
            out->error = n < 0 ? int(n) : -ENOSPC;
            break;
        }
        done += size_t(n);
    }
    return la_ssize_t(length);
}

class Zipper
{
public:
    Zipper(const FileCommand &c, FileOpHost &host, FileOpsSystem &sys) : m_c(c), m_host(host), m_sys(sys), m_asker(host)
    {
    }

    CommandOutcome run();

private:
    // What the work does next.
    enum class Step {
        Go,       // on to the next entry
        Restart,  // the zip begins again (an entry half written could not be finished)
        Stop,     // no zip: it cannot be written
        Cancel,
    };
    enum class Reply { Retry, Skip, Cancel, Done };
    // Runs `read` (0 or -errno) until it succeeds (Done), asking after each
    // failure whether to try again; Skip or Cancel as the user answered.
    Reply untilRead(const QString &path, const std::function<int()> &read);

    void count(int dirFd, const QByteArray &name, int depth);
    Step attempt();
    bool place();
    void abandon();
    Step addEntry(int dirFd, const QByteArray &name, const QByteArray &relative, const QString &path);
    Step addFile(int dirFd, const QByteArray &name, const QByteArray &relative, const QString &path);
    int header(const QByteArray &relative, const FileStatus &st, const QByteArray *linkTarget);
    Reply askSource(const QString &path, const QString &text, int error);
    Step halfWritten(const QString &path, const QString &text, int error);
    Step zipFailed();
    void report(const QString &current)
    {
        m_progress.currentItem = current;
        m_host.progress(m_progress);
    }
    QString readText(const QString &path, int error) const
    {
        if (error == -ENOENT)
            return QStringLiteral("圧縮元「%1」が見つかりません").arg(shown(path));
        return QStringLiteral("圧縮元「%1」を読み取れません: %2").arg(shown(path), errorReason(error));
    }
    QString changedText(const QString &path) const
    {
        return QStringLiteral("圧縮中に圧縮元「%1」が変更されました").arg(shown(path));
    }

    const FileCommand &m_c;
    FileOpHost &m_host;
    FileOpsSystem &m_sys;
    Asker m_asker;
    CommandOutcome m_out;
    FileOpProgress m_progress;
    QSet<QString> m_left;          // sources left out after a question or for good
    QString m_destFolder;          // with a trailing "/"
    QString m_destName;
    Fd m_destDir;
    std::unique_ptr<char[]> m_buffer;

    // One attempt at the zip.
    Writer m_writer;
    ZipOutput m_output;
    Fd m_file;
    QByteArray m_partName;         // the hidden part file where there are no unnamed files
    FileStatus m_fileStatus;
    int m_entries = 0;
    QString m_made;
};

CommandOutcome Zipper::run()
{
    if (m_c.sources.isEmpty())
        return m_out;
    m_destFolder = paths::parentFolder(m_c.destination);
    m_destName = paths::lastComponent(m_c.destination);
    m_destDir = Fd(m_sys, m_sys.openAt(AT_FDCWD, encodeFileName(m_destFolder), O_RDONLY | O_DIRECTORY));
    if (m_destName.isEmpty() || !m_destDir.ok()) {
        const int e = m_destName.isEmpty() ? -EINVAL : m_destDir.get();
        m_out.error = e;
        m_out.failed.push_back({m_c.destination, errorReason(e), errnoOf(e)});
        return m_out;
    }

    // What there is to do, for the progress: the entries and the bytes of their files.
    m_progress.phase = FileOpProgress::Counting;
    for (const QString &source : m_c.sources) {
        if (m_host.cancelled()) {
            m_out.cancelled = true;
            return m_out;
        }
        Fd folder(m_sys, m_sys.openAt(AT_FDCWD, encodeFileName(paths::parentFolder(source)), O_RDONLY | O_DIRECTORY));
        if (folder.ok())
            count(folder.get(), encodeFileName(paths::lastComponent(source)), 0);
    }

    Utf8Thread utf8;
    m_buffer.reset(new char[kBlock]);
    for (;;) {
        m_progress.phase = FileOpProgress::Working;
        m_progress.itemsDone = 0;
        m_progress.bytesDone = 0;
        report(QString());
        const Step step = attempt();
        if (step == Step::Go && place())
            break;
        abandon();
        if (step == Step::Restart)
            continue;
        m_out.cancelled = step == Step::Cancel;
        break;
    }
    m_writer.reset();
    return m_out;
}

void Zipper::count(int dirFd, const QByteArray &name, int depth)
{
    FileStatus st;
    if (m_sys.statAt(dirFd, name, st, false) < 0)
        return;
    ++m_progress.itemsTotal;
    if (S_ISREG(st.mode))
        m_progress.bytesTotal += st.size;
    if (!S_ISDIR(st.mode) || depth > 1000 || m_host.cancelled())
        return;
    Fd dir(m_sys, m_sys.openAt(dirFd, name, kOpenFolder));
    std::vector<FolderItem> items;
    if (!dir.ok() || m_sys.listFolder(dir.get(), items) < 0)
        return;
    for (const FolderItem &item : items)
        count(dir.get(), item.name, depth + 1);
}

// Opens a new unnamed zip file and writes every source into it.
Zipper::Step Zipper::attempt()
{
    m_entries = 0;
    m_partName.clear();
    m_output = ZipOutput{};
    int fd = m_sys.openTempFile(m_destDir.get(), 0666);
    if (fd < 0 && (fd == -EOPNOTSUPP || fd == -EISDIR || fd == -EINVAL || fd == -ENOENT || fd == -ENOSYS)) {
        // No unnamed files here: a hidden part file, removed on every way out.
        fd = -EEXIST;
        for (int i = 0; i < 100 && fd == -EEXIST; ++i) {
            m_partName = platform::partFileName(encodeFileName(m_destName));
            fd = m_sys.openAt(m_destDir.get(), m_partName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
        }
        if (fd < 0)
            m_partName.clear();
    }
    m_file = Fd(m_sys, fd);
    if (!m_file.ok()) {
        m_output.error = fd;
        return zipFailed();
    }
    m_sys.stat(m_file.get(), m_fileStatus);
    m_output.sys = &m_sys;
    m_output.fd = m_file.get();

    m_writer.reset(archive_write_new());
    struct archive *a = m_writer.get();
    if (!a || archive_write_set_format_zip(a) != ARCHIVE_OK
        || archive_write_set_format_option(a, "zip", "hdrcharset", "UTF-8") != ARCHIVE_OK
        || archive_write_set_bytes_per_block(a, int(kBlock)) != ARCHIVE_OK
        || archive_write_set_bytes_in_last_block(a, 1) != ARCHIVE_OK
        || archive_write_open(a, &m_output, nullptr, writeZip, nullptr) != ARCHIVE_OK)
        return zipFailed();

    for (const QString &source : m_c.sources) {
        if (m_host.cancelled())
            return Step::Cancel;
        const QString path = paths::withoutSlash(source);
        Fd folder;
        for (;;) {
            folder = Fd(m_sys, m_sys.openAt(AT_FDCWD, encodeFileName(paths::parentFolder(path)), O_RDONLY | O_DIRECTORY));
            if (folder.ok() || m_left.contains(path))
                break;
            const Reply reply = askSource(path, readText(path, folder.get()), folder.get());
            if (reply == Reply::Cancel)
                return Step::Cancel;
            if (reply == Reply::Skip)
                break;
        }
        if (!folder.ok())
            continue;
        const QByteArray name = encodeFileName(paths::lastComponent(path));
        const Step step = addEntry(folder.get(), name, name, path);
        if (step != Step::Go)
            return step;
    }
    if (m_entries == 0)
        return Step::Stop; // nothing could go in: no empty zip either
    if (archive_write_close(a) != ARCHIVE_OK || m_output.error)
        return zipFailed();
    if (const int r = m_sys.fsync(m_file.get()); r < 0) {
        m_output.error = r;
        return zipFailed();
    }
    return Step::Go;
}

// The complete zip takes its name: the one asked for, or "<name> (2).zip" ...
bool Zipper::place()
{
    int r = -EEXIST;
    QString name;
    for (int n = 1; n < 10000 && r == -EEXIST; ++n) {
        name = n == 1 ? m_destName : keepBothName(m_destName, n, false);
        const QByteArray native = encodeFileName(name);
        r = m_partName.isEmpty() ? m_sys.linkTempFile(m_file.get(), m_destDir.get(), native)
                                 : m_sys.renameNoReplace(m_destDir.get(), m_partName, m_destDir.get(), native);
    }
    if (r == 0) {
        m_partName.clear();
        const QByteArray native = encodeFileName(name);
        FileStatus st;
        r = m_sys.stat(m_file.get(), st);
        if (r == 0)
            r = m_file.reset();
        if (r == 0) {
            ItemRecord item;
            item.source = m_c.destination;
            item.target = m_destFolder + name;
            item.stamps = {FileStamp{QString(), st.size, qint64(st.modified.tv_sec), long(st.modified.tv_nsec)}};
            m_out.items.push_back(item);
            ++m_progress.itemsDone;
            report(item.target);
            return true;
        }
        // A delayed write error: what has the name is not whole.
        m_sys.removeAt(m_destDir.get(), native, false);
    }
    m_out.failed.push_back({m_c.destination,
                            QStringLiteral("圧縮先のフォルダー「%1」に書き込めません: %2").arg(shown(m_destFolder), errorReason(r)),
                            errnoOf(r)});
    return false;
}

void Zipper::abandon()
{
    m_output.abandoned = true;
    m_writer.reset();
    m_file.reset();
    if (!m_partName.isEmpty())
        m_sys.removeAt(m_destDir.get(), m_partName, false);
    m_partName.clear();
}

Zipper::Reply Zipper::untilRead(const QString &path, const std::function<int()> &read)
{
    for (;;) {
        const int r = read();
        if (r == 0)
            return Reply::Done;
        const Reply reply = askSource(path, readText(path, r), r);
        if (reply != Reply::Retry)
            return reply;
    }
}

Zipper::Reply Zipper::askSource(const QString &path, const QString &text, int error)
{
    const FileOpAnswer::Choice choice = m_asker.ask(path, path, text);
    if (choice == FileOpAnswer::Retry)
        return Reply::Retry;
    m_out.failed.push_back({path, text, errnoOf(error)});
    m_left.insert(path);
    return choice == FileOpAnswer::Skip ? Reply::Skip : Reply::Cancel;
}

// A source failed after its entry was begun: the entry cannot be taken out
// of the zip again, so the zip begins anew, with the source (Retry) or
// without it (Skip).
Zipper::Step Zipper::halfWritten(const QString &path, const QString &text, int error)
{
    const Reply reply = askSource(path, text, error);
    if (reply == Reply::Retry)
        return Step::Restart;
    return reply == Reply::Skip ? Step::Restart : Step::Cancel;
}

// The zip itself could not be written: Retry begins it anew.
Zipper::Step Zipper::zipFailed()
{
    if (m_host.cancelled())
        return Step::Cancel;
    const int e = m_output.error ? m_output.error : -EIO;
    const QString text = m_output.error
        ? QStringLiteral("圧縮先のフォルダー「%1」に書き込めません: %2").arg(shown(m_destFolder), errorReason(e))
        : QStringLiteral("ZIP ファイル「%1」を作れませんでした").arg(shown(m_destName));
    const FileOpAnswer::Choice choice = m_asker.ask(m_destFolder, m_c.destination, text);
    if (choice == FileOpAnswer::Retry)
        return Step::Restart;
    m_out.failed.push_back({m_c.destination, text, errnoOf(e)});
    return choice == FileOpAnswer::Skip ? Step::Stop : Step::Cancel;
}

int Zipper::header(const QByteArray &relative, const FileStatus &st, const QByteArray *linkTarget)
{
    Entry entry(archive_entry_new());
    struct archive_entry *e = entry.get();
    archive_entry_copy_pathname(e, relative.constData());
    archive_entry_set_filetype(e, S_ISDIR(st.mode) ? AE_IFDIR : S_ISLNK(st.mode) ? AE_IFLNK : AE_IFREG);
    archive_entry_set_perm(e, st.mode & 07777);
    archive_entry_set_mtime(e, st.modified.tv_sec, st.modified.tv_nsec);
    if (S_ISREG(st.mode))
        archive_entry_set_size(e, st.size);
    else
        archive_entry_set_size(e, 0);
    if (linkTarget)
        archive_entry_copy_symlink(e, linkTarget->constData());
    const int r = archive_write_header(m_writer.get(), e);
    return m_output.error ? ARCHIVE_FATAL : r;
}

Zipper::Step Zipper::addEntry(int dirFd, const QByteArray &name, const QByteArray &relative, const QString &path)
{
    if (m_left.contains(path))
        return Step::Go;
    if (m_host.cancelled())
        return Step::Cancel;
    report(path);
    FileStatus st;
    if (const Reply r = untilRead(path, [&] { return m_sys.statAt(dirFd, name, st, false); }); r != Reply::Done)
        return r == Reply::Cancel ? Step::Cancel : Step::Go;
    if (st.device == m_fileStatus.device && st.inode == m_fileStatus.inode)
        return Step::Go; // the zip being written, met in its own folder
    // The zip says its names are UTF-8; a name that is not cannot be
    // written as it is, and two such names could come out the same.
    if (!isUtf8(name)) {
        m_out.failed.push_back({path, QStringLiteral("名前が UTF-8 ではないため ZIP に入れられません"), 0});
        m_left.insert(path);
        return Step::Go;
    }

    if (S_ISREG(st.mode))
        return addFile(dirFd, name, relative, path);

    if (S_ISLNK(st.mode)) {
        QByteArray target;
        if (const Reply r = untilRead(path, [&] { return m_sys.readLinkAt(dirFd, name, target); }); r != Reply::Done)
            return r == Reply::Cancel ? Step::Cancel : Step::Go;
        const int h = header(relative, st, &target);
        if (h == ARCHIVE_FATAL)
            return zipFailed();
        if (h == ARCHIVE_OK || h == ARCHIVE_WARN)
            ++m_entries;
        ++m_progress.itemsDone;
        return Step::Go;
    }

    if (!S_ISDIR(st.mode)) {
        m_out.failed.push_back({path, QStringLiteral("この種類の項目は ZIP に入れられません"), 0});
        m_left.insert(path);
        return Step::Go;
    }

    Fd dir;
    std::vector<FolderItem> items;
    const Reply listed = untilRead(path, [&] {
        items.clear();
        dir = Fd(m_sys, m_sys.openAt(dirFd, name, kOpenFolder));
        return dir.ok() ? m_sys.listFolder(dir.get(), items) : dir.get();
    });
    if (listed != Reply::Done)
        return listed == Reply::Cancel ? Step::Cancel : Step::Go;
    const int h = header(relative, st, nullptr);
    if (h == ARCHIVE_FATAL)
        return zipFailed();
    if (h == ARCHIVE_OK || h == ARCHIVE_WARN)
        ++m_entries;
    ++m_progress.itemsDone;
    std::sort(items.begin(), items.end(), [](const FolderItem &a, const FolderItem &b) { return a.name < b.name; });
    for (const FolderItem &item : items) {
        const Step step = addEntry(dir.get(), item.name, relative + '/' + item.name,
                                   path + u'/' + decodeFileName(item.name));
        if (step != Step::Go)
            return step;
    }
    return Step::Go;
}

Zipper::Step Zipper::addFile(int dirFd, const QByteArray &name, const QByteArray &relative, const QString &path)
{
    Fd in;
    FileStatus before;
    const Reply opened = untilRead(path, [&] {
        in = Fd(m_sys, m_sys.openAt(dirFd, name, O_RDONLY | O_NOFOLLOW));
        return in.ok() ? m_sys.stat(in.get(), before) : in.get();
    });
    if (opened != Reply::Done)
        return opened == Reply::Cancel ? Step::Cancel : Step::Go;
    const int h = header(relative, before, nullptr);
    if (h == ARCHIVE_FATAL)
        return zipFailed();
    if (h != ARCHIVE_OK && h != ARCHIVE_WARN) {
        m_out.failed.push_back({path, QStringLiteral("この項目は ZIP に入れられません"), 0});
        m_left.insert(path);
        return Step::Go;
    }
    ++m_entries;
    for (qint64 done = 0; done < before.size;) {
        if (m_host.cancelled())
            return Step::Cancel;
        const qint64 n = m_sys.read(in.get(), m_buffer.get(), size_t(qMin<qint64>(qint64(kBlock), before.size - done)));
        if (n < 0)
            return halfWritten(path, readText(path, int(n)), int(n));
        if (n == 0)
            return halfWritten(path, changedText(path), 0); // it was cut meanwhile
        if (archive_write_data(m_writer.get(), m_buffer.get(), size_t(n)) != n || m_output.error)
            return zipFailed();
        done += n;
        m_progress.bytesDone += n;
        report(path);
    }
    // Written to while it was read: the zip would hold a mixture.
    FileStatus after;
    if (m_sys.stat(in.get(), after) < 0 || after.size != before.size || after.modified.tv_sec != before.modified.tv_sec
        || after.modified.tv_nsec != before.modified.tv_nsec)
        return halfWritten(path, changedText(path), 0);
    ++m_progress.itemsDone;
    return Step::Go;
}

// ================================================================ extract

// Where libarchive reads an archive from: the archive file, through the
// file-operation calls. The first error of the system is kept.
struct ArchiveInput {
    FileOpsSystem *sys = nullptr;
    int fd = -1;
    int error = 0;
    std::unique_ptr<char[]> buffer;
};

la_ssize_t readArchive(struct archive *a, void *data, const void **buffer)
{
    auto *in = static_cast<ArchiveInput *>(data);
    const qint64 n = in->sys->read(in->fd, in->buffer.get(), kBlock);
    if (n < 0) {
        in->error = int(n);
        archive_set_error(a, errnoOf(int(n)), "read failed");
        return -1;
    }
    *buffer = in->buffer.get();
    return la_ssize_t(n);
}

la_int64_t seekArchive(struct archive *a, void *data, la_int64_t offset, int whence)
{
    auto *in = static_cast<ArchiveInput *>(data);
    const qint64 r = in->sys->seek(in->fd, offset, whence);
    if (r < 0) {
        in->error = int(r);
        archive_set_error(a, errnoOf(int(r)), "seek failed");
        return ARCHIVE_FATAL;
    }
    return r;
}

la_int64_t skipArchive(struct archive *, void *data, la_int64_t request)
{
    auto *in = static_cast<ArchiveInput *>(data);
    const qint64 at = in->sys->seek(in->fd, 0, SEEK_CUR);
    if (at < 0)
        return 0; // libarchive reads over it instead
    const qint64 to = in->sys->seek(in->fd, request, SEEK_CUR);
    return to < 0 ? 0 : to - at;
}

// The formats and filters the program reads. A filter that libarchive
// would run as an outside program (its library missing) is left out: an
// archive is only ever read in this process.
Reader newReader()
{
    using Support = int (*)(struct archive *);
    static const std::vector<Support> filters = [] {
        std::vector<Support> ok;
        for (const Support s : {archive_read_support_filter_gzip, archive_read_support_filter_bzip2,
                                archive_read_support_filter_xz, archive_read_support_filter_lzma,
                                archive_read_support_filter_zstd}) {
            Reader probe(archive_read_new());
            if (probe && s(probe.get()) == ARCHIVE_OK)
                ok.push_back(s);
        }
        return ok;
    }();
    Reader reader(archive_read_new());
    if (!reader)
        return reader;
    archive_read_support_format_zip(reader.get());
    archive_read_support_format_tar(reader.get());
    archive_read_support_format_7zip(reader.get());
    for (const Support s : filters)
        s(reader.get());
    return reader;
}

const QString kAbsolute = QStringLiteral("絶対パスで示されているため展開しませんでした");
const QString kOutside = QStringLiteral("展開先の外を指すため展開しませんでした");
const QString kThroughLink = QStringLiteral("シンボリックリンクを経由するため展開しませんでした");
const QString kNotFolder = QStringLiteral("途中にフォルダーでない項目があるため展開しませんでした");
const QString kLinkOutside = QStringLiteral("リンク先が展開先の外を指すため展開しませんでした");
const QString kLinkMissing = QStringLiteral("リンク先の項目がないため展開しませんでした");
const QString kSpecial = QStringLiteral("特殊なファイルのため展開しませんでした");
const QString kFolderInTheWay = QStringLiteral("同じ名前のフォルダーがあるため展開しませんでした");
const QString kNoName = QStringLiteral("名前を読み取れないため展開しませんでした");
const QString kEncrypted = QStringLiteral("暗号化されているため展開できませんでした");
const QString kUnsupported = QStringLiteral("対応していない形式のため展開できませんでした");
const QString kBroken = QStringLiteral("壊れているか、対応していない形式のため展開できません");

// An entry's name as components below the new folder; empty components
// and "." dropped. `refusal` says why the name cannot be taken.
QList<QByteArray> entryParts(const QByteArray &raw, QString &refusal, bool link = false)
{
    QList<QByteArray> parts;
    if (raw.startsWith('/')) {
        refusal = link ? kLinkOutside : kAbsolute;
        return {};
    }
    for (const QByteArray &part : raw.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..") {
            refusal = link ? kLinkOutside : kOutside;
            return {};
        }
        parts << part;
    }
    return parts;
}

// Whether a symbolic link `depth` folders below the new folder, pointing at
// `target`, stays inside it however the names on its way turn out: no
// absolute path, and ".." only at its start and no more often than there
// are folders above the link. After the first name the way only goes down,
// into folders or links that themselves stay inside.
bool linkStaysInside(const QByteArray &target, qsizetype depth)
{
    if (target.isEmpty() || target.startsWith('/'))
        return false;
    bool named = false;
    qsizetype up = 0;
    for (const QByteArray &part : target.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..") {
            if (named || ++up > depth)
                return false;
            continue;
        }
        named = true;
    }
    return true;
}

class Unpacker
{
public:
    Unpacker(FileOpHost &host, FileOpsSystem &sys, CommandOutcome &out) : m_host(host), m_sys(sys), m_asker(host), m_out(out)
    {
    }

    // Unpacks every archive; the outcome says what came of each.
    void run(const QStringList &archives);

private:
    enum class Step { Done, Restart, Failed, Cancel };
    // A folder whose mode and time are set once everything is in it.
    struct FolderFix {
        mode_t mode = 0;
        bool timed = false;
        struct timespec modified {};
    };

    Step attempt(const QString &archive);
    Step entries(struct archive *a, const QString &archive);
    // One entry; Done also when it was refused (then noted in m_refused).
    Step entry(struct archive *a, struct archive_entry *e, const QString &archive);
    Step writeData(struct archive *a, struct archive_entry *e, int fd, const QString &archive, const QString &where,
                   bool &refused);
    void fixFolders();
    bool place(const QString &archive);
    void removeTemporary();
    Step sourceFailed(const QString &archive, int error);
    Step destinationFailed(const QString &archive, int error);
    Step broken(const QString &archive);

    // The folder of `parts[0..count)` below the new folder, never through a
    // link; missing folders are made when `make`. The descriptor (owned by
    // the cache when `make`), or -errno with `refusal` set when the way
    // passes through a link or a file.
    int openWay(const QList<QByteArray> &parts, qsizetype count, bool make, Fd &owned, QString &refusal);
    int makeName(int dirFd, const QByteArray &leaf, const std::function<int()> &make, QString &refusal);
    void refuse(const QString &archive, const QByteArray &raw, const QString &reason)
    {
        m_refused.push_back({archive + u'/' + decodeFileName(raw), reason, 0});
    }
    void report()
    {
        m_host.progress(m_progress);
    }

    FileOpHost &m_host;
    FileOpsSystem &m_sys;
    Asker m_asker;
    CommandOutcome &m_out;
    FileOpProgress m_progress;
    qint64 m_bytesBefore = 0;      // the sizes of the archives done before this one

    // One archive.
    Fd m_parent;
    QString m_parentPath;
    QByteArray m_tempName;
    Fd m_root;
    ArchiveInput m_input;
    bool m_zip = false;
    QList<FileOpFailure> m_refused;
    std::map<QByteArray, FolderFix> m_folders;
    QByteArray m_wayKey;
    Fd m_way;
    QString m_made;
};

void Unpacker::run(const QStringList &archives)
{
    m_progress.phase = FileOpProgress::Counting;
    m_progress.itemsTotal = archives.size();
    for (const QString &archive : archives) {
        FileStatus st;
        if (m_sys.statAt(AT_FDCWD, encodeFileName(paths::withoutSlash(archive)), st, true) == 0)
            m_progress.bytesTotal += st.size;
    }
    m_progress.phase = FileOpProgress::Working;
    Utf8Thread utf8;
    for (const QString &raw : archives) {
        const QString archive = paths::withoutSlash(raw);
        m_progress.currentItem = archive;
        report();
        Step step;
        do {
            m_refused.clear();
            m_folders.clear();
            step = attempt(archive);
            m_way = Fd();
            m_wayKey.clear();
            m_root = Fd();
            if (step != Step::Done)
                removeTemporary();
        } while (step == Step::Restart);
        if (step == Step::Done) {
            m_out.failed += m_refused;
            ItemRecord item;
            item.source = archive;
            item.target = m_made;
            m_out.items.push_back(item);
        }
        FileStatus st;
        if (m_sys.statAt(AT_FDCWD, encodeFileName(archive), st, true) == 0)
            m_bytesBefore += st.size;
        m_progress.bytesDone = m_bytesBefore;
        ++m_progress.itemsDone;
        report();
        if (step == Step::Cancel) {
            m_out.cancelled = true;
            return;
        }
    }
}

Unpacker::Step Unpacker::sourceFailed(const QString &archive, int error)
{
    const QString text = error == -ENOENT ? QStringLiteral("展開元「%1」が見つかりません").arg(shown(archive))
                                          : QStringLiteral("展開元「%1」を読み取れません: %2").arg(shown(archive), errorReason(error));
    const FileOpAnswer::Choice choice = m_asker.ask(archive, archive, text);
    if (choice == FileOpAnswer::Retry)
        return Step::Restart;
    m_out.failed.push_back({archive, text, errnoOf(error)});
    return choice == FileOpAnswer::Skip ? Step::Failed : Step::Cancel;
}

Unpacker::Step Unpacker::destinationFailed(const QString &archive, int error)
{
    const QString text =
        QStringLiteral("展開先のフォルダー「%1」に書き込めません: %2").arg(shown(m_parentPath), errorReason(error));
    const FileOpAnswer::Choice choice = m_asker.ask(m_parentPath, archive, text);
    if (choice == FileOpAnswer::Retry)
        return Step::Restart;
    m_out.failed.push_back({archive, text, errnoOf(error)});
    return choice == FileOpAnswer::Skip ? Step::Failed : Step::Cancel;
}

// An error of libarchive's own: the archive is broken (or of a kind not
// read here), unless reading the file failed.
Unpacker::Step Unpacker::broken(const QString &archive)
{
    if (m_host.cancelled())
        return Step::Cancel;
    if (m_input.error)
        return sourceFailed(archive, m_input.error);
    m_out.failed.push_back({archive, kBroken, 0});
    return Step::Failed;
}

Unpacker::Step Unpacker::attempt(const QString &archive)
{
    m_parentPath = paths::parentFolder(archive);
    const QByteArray name = encodeFileName(paths::lastComponent(archive));
    m_parent = Fd(m_sys, m_sys.openAt(AT_FDCWD, encodeFileName(m_parentPath), O_RDONLY | O_DIRECTORY));
    if (!m_parent.ok())
        return sourceFailed(archive, m_parent.get());
    Fd file(m_sys, m_sys.openAt(m_parent.get(), name, O_RDONLY));
    if (!file.ok())
        return sourceFailed(archive, file.get());

    // Everything goes into a hidden folder first, which takes the final
    // name only once complete.
    const QString base = extractFolderName(decodeFileName(name));
    int r = -EEXIST;
    for (int i = 0; i < 100 && r == -EEXIST; ++i) {
        m_tempName = platform::partFileName(encodeFileName(base));
        r = m_sys.makeFolderAt(m_parent.get(), m_tempName, 0777);
    }
    if (r < 0) {
        m_tempName.clear();
        return destinationFailed(archive, r);
    }
    m_root = Fd(m_sys, m_sys.openAt(m_parent.get(), m_tempName, kOpenFolder));
    if (!m_root.ok())
        return destinationFailed(archive, m_root.get());

    m_input = ArchiveInput{};
    m_input.sys = &m_sys;
    m_input.fd = file.get();
    m_input.buffer.reset(new char[kBlock]);
    Reader reader = newReader();
    struct archive *a = reader.get();
    if (!a)
        return destinationFailed(archive, -ENOMEM);
    archive_read_set_read_callback(a, readArchive);
    archive_read_set_seek_callback(a, seekArchive);
    archive_read_set_skip_callback(a, skipArchive);
    archive_read_set_callback_data(a, &m_input);
    if (archive_read_open1(a) != ARCHIVE_OK)
        return broken(archive);

    const Step step = entries(a, archive);
    if (step != Step::Done)
        return step;
    reader.reset();
    file.reset();
    fixFolders();
    m_way = Fd();
    m_wayKey.clear();
    m_root = Fd();
    while (!place(archive)) {
        const Step again = destinationFailed(archive, m_input.error);
        if (again != Step::Restart)
            return again;
    }
    return Step::Done;
}

Unpacker::Step Unpacker::entries(struct archive *a, const QString &archive)
{
    int retries = 0;
    for (;;) {
        if (m_host.cancelled())
            return Step::Cancel;
        struct archive_entry *e = nullptr;
        const int r = archive_read_next_header(a, &e);
        if (r == ARCHIVE_EOF)
            return Step::Done;
        if (r == ARCHIVE_RETRY && ++retries < 100)
            continue;
        if (r == ARCHIVE_FAILED && e && ++retries < 100) {
            // This entry's header is of a kind not read here; the next may be.
            const char *name = archive_entry_pathname(e);
            refuse(archive, name ? QByteArray(name) : QByteArray(), kUnsupported);
            continue;
        }
        if (r < ARCHIVE_WARN)
            return broken(archive);
        retries = 0;
        m_zip = (archive_format(a) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_ZIP;
        const Step step = entry(a, e, archive);
        if (step != Step::Done)
            return step;
        m_progress.bytesDone = m_bytesBefore + archive_filter_bytes(a, -1);
        report();
    }
}

int Unpacker::openWay(const QList<QByteArray> &parts, qsizetype count, bool make, Fd &owned, QString &refusal)
{
    QByteArray key;
    for (qsizetype i = 0; i < count; ++i)
        key += parts[i] + '/';
    if (make && m_way.ok() && key == m_wayKey)
        return m_way.get();
    Fd cur(m_sys, m_sys.openAt(m_root.get(), ".", O_RDONLY | O_DIRECTORY));
    for (qsizetype i = 0; i < count && cur.ok(); ++i) {
        int fd = m_sys.openAt(cur.get(), parts[i], kOpenFolder);
        if (fd == -ENOENT && make) {
            const int made = m_sys.makeFolderAt(cur.get(), parts[i], 0777);
            if (made < 0 && made != -EEXIST)
                return made;
            fd = m_sys.openAt(cur.get(), parts[i], kOpenFolder);
        }
        if (fd == -ELOOP || fd == -ENOTDIR) {
            FileStatus st;
            const bool link = m_sys.statAt(cur.get(), parts[i], st, false) == 0 && S_ISLNK(st.mode);
            refusal = link ? kThroughLink : kNotFolder;
            return fd;
        }
        if (fd < 0)
            return fd;
        cur = Fd(m_sys, fd);
    }
    if (!cur.ok())
        return cur.get();
    if (make) {
        m_way = std::move(cur);
        m_wayKey = key;
        return m_way.get();
    }
    owned = std::move(cur);
    return owned.get();
}

// Makes a name with `make`; an earlier entry of the same name that is not a
// folder gives way (the later one wins, as tar has it). Only what this
// extraction made is ever in the new folder, so nothing else goes.
int Unpacker::makeName(int dirFd, const QByteArray &leaf, const std::function<int()> &make, QString &refusal)
{
    int r = make();
    if (r != -EEXIST)
        return r;
    FileStatus st;
    if (m_sys.statAt(dirFd, leaf, st, false) == 0 && S_ISDIR(st.mode)) {
        refusal = kFolderInTheWay;
        return r;
    }
    m_sys.removeAt(dirFd, leaf, false);
    return make();
}

Unpacker::Step Unpacker::entry(struct archive *a, struct archive_entry *e, const QString &archive)
{
    const char *pathname = archive_entry_pathname(e);
    if (!pathname) {
        refuse(archive, QByteArray(), kNoName);
        return Step::Done;
    }
    QByteArray raw(pathname);
    // A zip from Windows without the UTF-8 flag has its names in the code
    // page of its maker; for a Japanese one that is CP932.
    auto fromCodePage = [this](QByteArray &bytes) {
        if (!m_zip || isUtf8(bytes))
            return;
        QStringDecoder cp932("windows-31j", QStringConverter::Flag::Stateless);
        const QString text = cp932(bytes);
        if (cp932.isValid() && !cp932.hasError() && !text.contains(QChar::ReplacementCharacter))
            bytes = text.toUtf8();
    };
    fromCodePage(raw);

    QString refusal;
    const QList<QByteArray> parts = entryParts(raw, refusal);
    if (!refusal.isEmpty()) {
        refuse(archive, raw, refusal);
        return Step::Done;
    }
    if (parts.isEmpty())
        return Step::Done; // "./": the new folder itself
    const mode_t type = archive_entry_filetype(e);
    const char *hardlink = archive_entry_hardlink(e);
    if (!hardlink && type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK) {
        refuse(archive, raw, kSpecial);
        return Step::Done;
    }
    // A link that would lead outside is refused before anything is made.
    QByteArray linkTarget;
    if (!hardlink && type == AE_IFLNK) {
        const char *t = archive_entry_symlink(e);
        linkTarget = t ? QByteArray(t) : QByteArray();
        fromCodePage(linkTarget);
        if (!linkStaysInside(linkTarget, parts.size() - 1)) {
            refuse(archive, raw, kLinkOutside);
            return Step::Done;
        }
    }
    QList<QByteArray> linkParts;
    if (hardlink) {
        QByteArray to(hardlink);
        fromCodePage(to);
        linkParts = entryParts(to, refusal, true);
        if (!refusal.isEmpty() || linkParts.isEmpty()) {
            refuse(archive, raw, kLinkOutside);
            return Step::Done;
        }
    }

    Fd unused;
    const int dirFd = openWay(parts, parts.size() - 1, true, unused, refusal);
    if (dirFd < 0) {
        if (refusal.isEmpty() && endsTheWork(dirFd))
            return destinationFailed(archive, dirFd);
        refuse(archive, raw, refusal.isEmpty() ? errorReason(dirFd) : refusal);
        return Step::Done;
    }
    const QByteArray &leaf = parts.back();

    if (hardlink) {
        Fd holder;
        QString way;
        const int from = openWay(linkParts, linkParts.size() - 1, false, holder, way);
        Fd target(m_sys, from < 0 ? from : m_sys.openAt(from, linkParts.back(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK));
        FileStatus st;
        if (!way.isEmpty() || target.get() == -ELOOP) {
            refuse(archive, raw, kThroughLink);
            return Step::Done;
        }
        if (!target.ok() || m_sys.stat(target.get(), st) < 0 || !S_ISREG(st.mode)) {
            refuse(archive, raw, kLinkMissing);
            return Step::Done;
        }
        const int r = makeName(dirFd, leaf, [&] { return m_sys.linkTempFile(target.get(), dirFd, leaf); }, refusal);
        if (r < 0) {
            if (refusal.isEmpty() && endsTheWork(r))
                return destinationFailed(archive, r);
            refuse(archive, raw, refusal.isEmpty() ? errorReason(r) : refusal);
        }
        return Step::Done;
    }

    if (type == AE_IFDIR) {
        const int r = makeName(dirFd, leaf, [&] { return m_sys.makeFolderAt(dirFd, leaf, 0777); }, refusal);
        if (r < 0 && !(r == -EEXIST && refusal == kFolderInTheWay)) {
            if (refusal.isEmpty() && endsTheWork(r))
                return destinationFailed(archive, r);
            refuse(archive, raw, refusal.isEmpty() ? errorReason(r) : refusal);
            return Step::Done;
        }
        // Mode and time once its contents are in: writing them changes the time.
        FolderFix fix;
        fix.mode = archive_entry_perm(e) & 0777;
        fix.timed = archive_entry_mtime_is_set(e);
        fix.modified = {time_t(archive_entry_mtime(e)), long(archive_entry_mtime_nsec(e))};
        QByteArray key;
        for (const QByteArray &part : parts)
            key += part + '/';
        m_folders[key] = fix;
        return Step::Done;
    }

    if (type == AE_IFLNK) {
        const int r = makeName(dirFd, leaf, [&] { return m_sys.symlinkAt(linkTarget, dirFd, leaf); }, refusal);
        if (r < 0) {
            if (refusal.isEmpty() && endsTheWork(r))
                return destinationFailed(archive, r);
            refuse(archive, raw, refusal.isEmpty() ? errorReason(r) : refusal);
            return Step::Done;
        }
        if (archive_entry_mtime_is_set(e)) {
            const struct timespec times[2] = {{0, UTIME_OMIT},
                                              {time_t(archive_entry_mtime(e)), long(archive_entry_mtime_nsec(e))}};
            m_sys.setTimesAt(dirFd, leaf, times);
        }
        return Step::Done;
    }

    // A regular file, owner-only while it is written.
    int fd = -1;
    const int r = makeName(dirFd, leaf, [&] {
        fd = m_sys.openAt(dirFd, leaf, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
        return fd < 0 ? fd : 0;
    }, refusal);
    if (r < 0) {
        if (refusal.isEmpty() && endsTheWork(r))
            return destinationFailed(archive, r);
        refuse(archive, raw, refusal.isEmpty() ? errorReason(r) : refusal);
        return Step::Done;
    }
    Fd out(m_sys, fd);
    bool refused = false;
    const Step step = writeData(a, e, out.get(), archive, archive + u'/' + decodeFileName(raw), refused);
    if (step == Step::Done && !refused) {
        // Modes as the archive has them, but never set-id bits.
        m_sys.changeMode(out.get(), archive_entry_perm(e) & 0777);
        if (archive_entry_mtime_is_set(e)) {
            const struct timespec times[2] = {{0, UTIME_OMIT},
                                              {time_t(archive_entry_mtime(e)), long(archive_entry_mtime_nsec(e))}};
            m_sys.setTimes(out.get(), times);
        }
        if (const int closed = out.reset(); closed < 0)
            return destinationFailed(archive, closed);
        return Step::Done;
    }
    out.reset();
    if (refused)
        m_sys.removeAt(dirFd, leaf, false);
    return step;
}

Unpacker::Step Unpacker::writeData(struct archive *a, struct archive_entry *e, int fd, const QString &archive,
                                   const QString &where, bool &refused)
{
    qint64 at = 0;
    for (;;) {
        if (m_host.cancelled())
            return Step::Cancel;
        const void *block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        const int r = archive_read_data_block(a, &block, &size, &offset);
        if (r == ARCHIVE_EOF)
            break;
        if (r == ARCHIVE_FAILED) {
            // This entry cannot be read (encrypted, an unknown method); the rest can.
            refused = true;
            m_refused.push_back({where, archive_entry_is_encrypted(e) ? kEncrypted : kUnsupported, 0});
            return Step::Done;
        }
        if (r < ARCHIVE_WARN)
            return broken(archive);
        if (offset != at) {
            // A hole of a sparse file stays a hole.
            if (const qint64 s = m_sys.seek(fd, offset, SEEK_SET); s < 0)
                return destinationFailed(archive, int(s));
            at = offset;
        }
        const char *p = static_cast<const char *>(block);
        for (size_t done = 0; done < size;) {
            const qint64 n = m_sys.write(fd, p + done, size - done);
            if (n <= 0)
                return destinationFailed(archive, n < 0 ? int(n) : -ENOSPC);
            done += size_t(n);
        }
        at += qint64(size);
        m_progress.bytesDone = m_bytesBefore + archive_filter_bytes(a, -1);
        report();
    }
    if (archive_entry_size_is_set(e) && archive_entry_size(e) > at) {
        if (const int t = m_sys.truncate(fd, archive_entry_size(e)); t < 0)
            return destinationFailed(archive, t);
    }
    return Step::Done;
}

// The folders' own modes and times, the deepest first: nothing is written
// into a folder after its time is set, and a folder without write
// permission is set only once its contents are in.
void Unpacker::fixFolders()
{
    std::vector<std::pair<QList<QByteArray>, FolderFix>> list;
    for (const auto &[key, fix] : m_folders)
        list.push_back({key.chopped(1).split('/'), fix});
    std::stable_sort(list.begin(), list.end(), [](const auto &a, const auto &b) { return a.first.size() > b.first.size(); });
    for (const auto &[parts, fix] : list) {
        Fd holder;
        QString refusal;
        const int parent = openWay(parts, parts.size() - 1, false, holder, refusal);
        if (parent < 0)
            continue;
        Fd folder(m_sys, m_sys.openAt(parent, parts.back(), kOpenFolder));
        if (!folder.ok())
            continue;
        m_sys.changeMode(folder.get(), fix.mode);
        if (fix.timed) {
            const struct timespec times[2] = {{0, UTIME_OMIT}, fix.modified};
            m_sys.setTimes(folder.get(), times);
        }
    }
}

// The complete folder takes its name beside the archive, never one that is taken.
bool Unpacker::place(const QString &archive)
{
    const QString base = extractFolderName(paths::lastComponent(archive));
    int r = -EEXIST;
    for (int n = 1; n < 10000 && r == -EEXIST; ++n) {
        const QString name = n == 1 ? base : keepBothName(base, n, true);
        r = m_sys.renameNoReplace(m_parent.get(), m_tempName, m_parent.get(), encodeFileName(name));
        if (r == 0) {
            m_tempName.clear();
            m_made = m_parentPath + name;
            return true;
        }
    }
    m_input.error = r;
    return false;
}

// Removes the hidden folder and all that was put in it, never following a
// link (only this extraction's own entries are in it).
void Unpacker::removeTemporary()
{
    if (m_tempName.isEmpty() || !m_parent.ok())
        return;
    std::function<void(int, const QByteArray &, int)> remove = [&](int dirFd, const QByteArray &name, int depth) {
        FileStatus st;
        if (m_sys.statAt(dirFd, name, st, false) < 0)
            return;
        if (S_ISDIR(st.mode) && depth < 4096) {
            Fd dir(m_sys, m_sys.openAt(dirFd, name, kOpenFolder));
            if (!dir.ok() && m_sys.changeModeAt(dirFd, name, 0700) == 0)
                dir = Fd(m_sys, m_sys.openAt(dirFd, name, kOpenFolder));
            if (dir.ok()) {
                m_sys.changeMode(dir.get(), 0700);
                std::vector<FolderItem> items;
                m_sys.listFolder(dir.get(), items);
                for (const FolderItem &item : items)
                    remove(dir.get(), item.name, depth + 1);
            }
        }
        m_sys.removeAt(dirFd, name, S_ISDIR(st.mode));
    };
    remove(m_parent.get(), m_tempName, 0);
    m_tempName.clear();
}

} // namespace

namespace {

// The archive's extension by which it is known; 0 when the name has none of them.
qsizetype archiveSuffixLength(const QString &name)
{
    static const char *const suffixes[] = {".tar.gz", ".tar.bz2", ".tar.xz", ".tar.zst", ".tgz", ".tbz2",
                                           ".txz",    ".tzst",    ".zip",    ".tar",     ".7z"};
    for (const char *suffix : suffixes) {
        const QString s = QString::fromLatin1(suffix);
        if (name.size() > s.size() && name.endsWith(s, Qt::CaseInsensitive))
            return s.size();
    }
    return 0;
}

} // namespace

bool isArchiveName(const QString &name)
{
    return archiveSuffixLength(paths::lastComponent(name)) > 0;
}

QString extractFolderName(const QString &archiveName)
{
    if (const qsizetype length = archiveSuffixLength(archiveName))
        return archiveName.chopped(length);
    const qsizetype dot = archiveName.lastIndexOf(u'.');
    return dot > 0 ? archiveName.left(dot) : archiveName;
}

CommandOutcome compress(const FileCommand &command, FileOpHost &host, FileOpsSystem &sys)
{
    return Zipper(command, host, sys).run();
}

CommandOutcome extract(const FileCommand &command, FileOpHost &host, FileOpsSystem &sys)
{
    CommandOutcome out;
    Unpacker(host, sys, out).run(command.sources);
    return out;
}

} // namespace zelk::commands
