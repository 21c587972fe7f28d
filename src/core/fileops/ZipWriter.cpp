// Compress: the selection into one zip file, written unnamed and named only
// once complete (core/fileops/ArchiveCommands.h says what it promises).
#include "core/fileops/ArchiveCommands.h"
#include "core/fileops/ArchiveSupport.h"

#include "core/base/Paths.h"
#include "core/platform/Fd.h"
#include "core/platform/FileNames.h"
#include "core/platform/FileOpsSystem.h"
#include "core/platform/SafeWrite.h"

#include <QSet>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace zelk::commands {

using platform::decodeFileName;
using platform::encodeFileName;
using platform::Fd;
using platform::FileOpsSystem;
using platform::FileStatus;
using platform::FolderItem;
using namespace archive;

namespace {

// Where libarchive's output goes: the unnamed zip file, through the
// file-operation calls. Its first error is kept, and from then on (as once
// the work is given up) the output is thrown away: a failure that reached
// libarchive would leave the entry's compressor unfreed, so it never learns
// of one and the zipper looks at `error` after every call instead.
struct ZipOutput
{
    FileOpsSystem *sys = nullptr;
    int fd = -1;
    int error = 0;
    bool abandoned = false;
};

const QString kNotZipped = QStringLiteral("この種類の項目は ZIP に入れられません");

la_ssize_t writeZip(struct archive *, void *data, const void *buffer, size_t length)
{
    auto *out = static_cast<ZipOutput *>(data);
    if (out->abandoned || out->error)
        return la_ssize_t(length);
    out->error = platform::writeAll(*out->sys, out->fd, buffer, length);
    return la_ssize_t(length);
}

class Zipper
{
public:
    Zipper(const CompressCommand &c, FileOpHost &host, FileOpsSystem &sys)
        : m_c(c), m_host(host), m_sys(sys), m_asker(host)
    {}

    CommandOutcome run();

private:
    // What the work does next.
    enum class Step {
        Go,      // on to the next entry
        Restart, // the zip begins again (an entry half written could not be finished)
        Stop,    // no zip: it cannot be written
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

    const CompressCommand &m_c;
    FileOpHost &m_host;
    FileOpsSystem &m_sys;
    Asker m_asker;
    CommandOutcome m_out;
    FileOpProgress m_progress;
    QSet<QString> m_left; // sources left out after a question or for good
    QString m_destFolder; // with a trailing "/"
    QString m_destName;
    Fd m_destDir;
    std::unique_ptr<char[]> m_buffer;

    // One attempt at the zip.
    Writer m_writer;
    ZipOutput m_output;
    Fd m_file;
    QByteArray m_partName; // the hidden part file where there are no unnamed files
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
            folder =
                Fd(m_sys, m_sys.openAt(AT_FDCWD, encodeFileName(paths::parentFolder(path)), O_RDONLY | O_DIRECTORY));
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
    m_out.failed.push_back(
        {m_c.destination,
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
        m_out.failed.push_back({path, kNotZipped, 0});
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
        const Step step =
            addEntry(dir.get(), item.name, relative + '/' + item.name, path + u'/' + decodeFileName(item.name));
        if (step != Step::Go)
            return step;
    }
    return Step::Go;
}

Zipper::Step Zipper::addFile(int dirFd, const QByteArray &name, const QByteArray &relative, const QString &path)
{
    // It was a regular file when looked at, but the name may have become a
    // FIFO since: the open does not wait for a writer, and what it opened
    // is looked at again before anything of it goes in.
    Fd in;
    FileStatus before;
    const Reply opened = untilRead(path, [&] {
        in = Fd(m_sys, m_sys.openAt(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK));
        return in.ok() ? m_sys.stat(in.get(), before) : in.get();
    });
    if (opened != Reply::Done)
        return opened == Reply::Cancel ? Step::Cancel : Step::Go;
    if (!S_ISREG(before.mode)) {
        m_out.failed.push_back({path, kNotZipped, 0});
        m_left.insert(path);
        return Step::Go;
    }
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

} // namespace

CommandOutcome compress(const CompressCommand &command, FileOpHost &host, FileOpsSystem &sys)
{
    return Zipper(command, host, sys).run();
}

} // namespace zelk::commands
