#include "core/fileops/ArchiveUnpacker.h"

#include "core/base/Paths.h"
#include "core/fileops/ArchiveCommands.h"
#include "core/platform/FileNames.h"
#include "core/platform/FileSystem.h"
#include "core/platform/SafeWrite.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace zelk::commands {

using platform::decodeFileName;
using platform::encodeFileName;
using platform::Fd;
using platform::FileOpsSystem;
using platform::FileStatus;
using platform::FolderItem;

namespace archive {

namespace {

// A cancel fails the read: libarchive gives up with a fatal error, which
// the unpacker takes for the cancel it is.
bool cancelledRead(struct archive *a, ArchiveInput *in)
{
    if (!in->host->cancelled())
        return false;
    in->error = -ECANCELED;
    archive_set_error(a, ECANCELED, "cancelled");
    return true;
}

la_ssize_t readArchive(struct archive *a, void *data, const void **buffer)
{
    auto *in = static_cast<ArchiveInput *>(data);
    if (cancelledRead(a, in))
        return -1;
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
    if (cancelledRead(a, in))
        return ARCHIVE_FATAL;
    const qint64 r = in->sys->seek(in->fd, offset, whence);
    if (r < 0) {
        in->error = int(r);
        archive_set_error(a, errnoOf(int(r)), "seek failed");
        return ARCHIVE_FATAL;
    }
    return r;
}

// Returns how far the file position really moved: at 1000 with a request of 500 the second seek
// gives 1500, so the answer is 500. A failed seek answers 0 and is not stored as an error, because
// libarchive can still get past the data by reading.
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
        for (const Support s :
             {archive_read_support_filter_gzip, archive_read_support_filter_bzip2, archive_read_support_filter_xz,
              archive_read_support_filter_lzma, archive_read_support_filter_zstd}) {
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

// One folder on the way down a tree being removed: how it is known again
// on the way back up, and the folders in it still to go into.
struct Level
{
    dev_t device = 0;
    ino_t inode = 0;
    QByteArray name;
    std::vector<QByteArray> folders;
};

Fd openToRemove(FileOpsSystem &sys, int dirFd, const QByteArray &name)
{
    Fd dir(sys, sys.openAt(dirFd, name, kOpenFolder));
    // A folder without read permission for its owner, from the archive:
    // only this extraction's own folders are met, in a folder that only
    // the owner can change by then.
    if (dir.get() == -EACCES && sys.changeModeAt(dirFd, name, 0700) == 0)
        dir = Fd(sys, sys.openAt(dirFd, name, kOpenFolder));
    return dir;
}

// Removes the folder `name` in `dirFd` with all in it, at any depth, with
// no more than a few descriptors open: the walk holds the folder it is in
// alone, goes down by name and comes back up through "..", which must be the
// very folder it came from (else it stops: nothing outside the tree is ever
// touched). Links are removed, never followed; another file system mounted
// inside is not gone into.
void removeTree(FileOpsSystem &sys, int dirFd, const QByteArray &name)
{
    std::vector<Level> way;
    // Lists the folder just gone into, removes all in it but its folders
    // and keeps those to go into next. Owner-only first: from then on no
    // one else can put or move a name in it.
    auto enter = [&](const Fd &folder, const FileStatus &st, const QByteArray &leaf) {
        sys.changeMode(folder.get(), 0700);
        Level level{st.device, st.inode, leaf, {}};
        std::vector<FolderItem> items;
        sys.listFolder(folder.get(), items);
        for (const FolderItem &item : items) {
            bool isFolder = item.type == DT_DIR;
            if (item.type == DT_UNKNOWN) {
                FileStatus is;
                isFolder = sys.statAt(folder.get(), item.name, is, false) == 0 && S_ISDIR(is.mode);
            }
            if (isFolder)
                level.folders.push_back(item.name);
            else
                sys.removeAt(folder.get(), item.name, false);
        }
        way.push_back(std::move(level));
    };

    Fd here = openToRemove(sys, dirFd, name);
    FileStatus st;
    if (!here.ok() || sys.stat(here.get(), st) < 0) {
        here.reset();
        sys.removeAt(dirFd, name, true);
        return;
    }
    enter(here, st, name);
    while (!way.empty()) {
        Level &level = way.back();
        if (!level.folders.empty()) {
            const QByteArray child = std::move(level.folders.back());
            level.folders.pop_back();
            Fd down = openToRemove(sys, here.get(), child);
            FileStatus inside;
            if (!down.ok() || sys.stat(down.get(), inside) < 0 || inside.device != way.front().device) {
                down.reset();
                sys.removeAt(here.get(), child, true); // an empty one goes all the same
                continue;
            }
            here = std::move(down);
            enter(here, inside, child);
            continue;
        }
        // All in this folder is gone (or cannot go): up, and it goes.
        const QByteArray leaf = level.name;
        way.pop_back();
        if (way.empty()) {
            here.reset();
            sys.removeAt(dirFd, leaf, true);
            return;
        }
        Fd up(sys, sys.openAt(here.get(), "..", O_RDONLY | O_DIRECTORY));
        FileStatus above;
        if (!up.ok() || sys.stat(up.get(), above) < 0 || above.device != way.back().device
            || above.inode != way.back().inode)
            return;
        here = std::move(up);
        sys.removeAt(here.get(), leaf, true);
    }
}

const QString kBroken = QStringLiteral("壊れているか、対応していない形式のため展開できません");
const QString kNotAFile = QStringLiteral("展開元「%1」は通常のファイルではないため展開できません");

} // namespace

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
    m_umask = platform::processUmask();
    Utf8Thread utf8;
    for (const QString &raw : archives) {
        const QString archive = paths::withoutSlash(raw);
        m_progress.currentItem = archive;
        report();
        Step step;
        do {
            m_refused.clear();
            m_folders.clear();
            m_extracted = 0;
            m_encrypted = 0;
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
    const QString text = error == -ENOENT
        ? QStringLiteral("展開元「%1」が見つかりません").arg(shown(archive))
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
    // Cancelling is checked first, so that an extraction stopped by the user is not recorded as a
    // broken archive.
    if (m_host.cancelled())
        return Step::Cancel;
    if (m_input.error)
        return sourceFailed(archive, m_input.error);
    m_out.failed.push_back({archive, kBroken, 0});
    return Step::Failed;
}

// A FIFO, a socket or a device is no archive: nothing is read from it,
// and asking again would not make it one.
Unpacker::Step Unpacker::notAFile(const QString &archive)
{
    m_out.failed.push_back({archive, kNotAFile.arg(shown(archive)), 0});
    return Step::Failed;
}

Unpacker::Step Unpacker::attempt(const QString &archive)
{
    m_parentPath = paths::parentFolder(archive);
    const QByteArray name = encodeFileName(paths::lastComponent(archive));
    m_parent = Fd(m_sys, m_sys.openAt(AT_FDCWD, encodeFileName(m_parentPath), O_RDONLY | O_DIRECTORY));
    if (!m_parent.ok())
        return sourceFailed(archive, m_parent.get());
    // The type is looked at before the archive is opened: opening a FIFO
    // waits for a writer that may never come, opening a device can act on
    // it. The open itself does not wait either, should the name have become
    // something else meanwhile, and what it opened is looked at again. A
    // regular file, once open, never makes a read wait for anyone.
    FileStatus st;
    if (const int looked = m_sys.statAt(m_parent.get(), name, st, true); looked < 0)
        return sourceFailed(archive, looked);
    if (!S_ISREG(st.mode))
        return notAFile(archive);
    Fd file(m_sys, m_sys.openAt(m_parent.get(), name, O_RDONLY | O_NONBLOCK));
    if (!file.ok())
        return sourceFailed(archive, file.get());
    if (const int looked = m_sys.stat(file.get(), st); looked < 0)
        return sourceFailed(archive, looked);
    if (!S_ISREG(st.mode))
        return notAFile(archive);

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
    m_input.host = &m_host;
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
    if (m_extracted == 0 && !m_refused.isEmpty()) {
        // Nothing came out: no empty folder stands for the archive. When
        // every entry wanted a password, that is what the archive is.
        if (m_encrypted == m_refused.size())
            m_out.failed.push_back({archive, encryptedText(), 0});
        else
            m_out.failed += m_refused;
        return Step::Failed;
    }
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

// The folders' own modes and times, the deepest first: nothing is written
// into a folder after its time is set, and a folder without write
// permission is set only once its contents are in.
void Unpacker::fixFolders()
{
    std::vector<std::pair<QList<QByteArray>, FolderFix>> list;
    for (const auto &[key, fix] : m_folders)
        list.push_back({key.chopped(1).split('/'), fix});
    std::stable_sort(list.begin(), list.end(),
                     [](const auto &a, const auto &b) { return a.first.size() > b.first.size(); });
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
    // Tries the plain name, then numbered ones from 2. The rename itself refuses a taken name, so
    // nothing can slip in between a check and the move. Success clears m_tempName, which leaves
    // removeTemporary nothing to remove.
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

// Removes the hidden folder and all that was put in it.
void Unpacker::removeTemporary()
{
    if (m_tempName.isEmpty() || !m_parent.ok())
        return;
    removeTree(m_sys, m_parent.get(), m_tempName);
    m_tempName.clear();
}

} // namespace archive

CommandOutcome extract(const ExtractCommand &command, FileOpHost &host, FileOpsSystem &sys)
{
    CommandOutcome out;
    archive::Unpacker(host, sys, out).run(command.sources);
    return out;
}

} // namespace zelk::commands
