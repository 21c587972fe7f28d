// The entries of one archive, one by one: each name checked so that
// nothing is made outside the new folder, then the folder, file or link it
// stands for made there.
#include "core/fileops/ArchiveUnpacker.h"

#include "core/platform/FileNames.h"

#include <QStringDecoder>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>

namespace zelk::commands::archive {

using platform::decodeFileName;
using platform::Fd;
using platform::FileStatus;

namespace {

const QString kAbsolute = QStringLiteral("絶対パスで示されているため展開しませんでした");
const QString kOutside = QStringLiteral("展開先の外を指すため展開しませんでした");
const QString kThroughLink = QStringLiteral("シンボリックリンクを経由するため展開しませんでした");
const QString kNotFolder = QStringLiteral("途中にフォルダーでない項目があるため展開しませんでした");
const QString kLinkOutside = QStringLiteral("リンク先が展開先の外を指すため展開しませんでした");
const QString kLinkMissing = QStringLiteral("リンク先の項目がないため展開しませんでした");
const QString kSpecial = QStringLiteral("特殊なファイルのため展開しませんでした");
const QString kFolderInTheWay = QStringLiteral("同じ名前のフォルダーがあるため展開しませんでした");
const QString kNoName = QStringLiteral("名前を読み取れないため展開しませんでした");
const QString kUnsupported = QStringLiteral("対応していない形式のため展開できませんでした");
const QString kBrokenEntry = QStringLiteral("壊れているため展開できませんでした");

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

} // namespace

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
    // Data that cannot be read without a password are refused before a
    // folder on their way is made.
    if (type != AE_IFDIR && archive_entry_is_data_encrypted(e)) {
        refuseEncrypted(archive + u'/' + decodeFileName(raw));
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
        const int r = makeName(
            dirFd, leaf, [&] { return m_sys.linkTempFile(target.get(), dirFd, leaf); }, refusal);
        if (r < 0) {
            if (refusal.isEmpty() && endsTheWork(r))
                return destinationFailed(archive, r);
            refuse(archive, raw, refusal.isEmpty() ? errorReason(r) : refusal);
            return Step::Done;
        }
        ++m_extracted;
        return Step::Done;
    }

    if (type == AE_IFDIR) {
        const int r = makeName(
            dirFd, leaf, [&] { return m_sys.makeFolderAt(dirFd, leaf, 0777); }, refusal);
        if (r < 0 && !(r == -EEXIST && refusal == kFolderInTheWay)) {
            if (refusal.isEmpty() && endsTheWork(r))
                return destinationFailed(archive, r);
            refuse(archive, raw, refusal.isEmpty() ? errorReason(r) : refusal);
            return Step::Done;
        }
        // Mode and time once its contents are in: writing them changes the time.
        FolderFix fix;
        fix.mode = modeOf(e, true);
        fix.timed = archive_entry_mtime_is_set(e);
        fix.modified = {time_t(archive_entry_mtime(e)), long(archive_entry_mtime_nsec(e))};
        QByteArray key;
        for (const QByteArray &part : parts)
            key += part + '/';
        m_folders[key] = fix;
        ++m_extracted;
        return Step::Done;
    }

    if (type == AE_IFLNK) {
        const int r = makeName(
            dirFd, leaf, [&] { return m_sys.symlinkAt(linkTarget, dirFd, leaf); }, refusal);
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
        ++m_extracted;
        return Step::Done;
    }

    // A regular file, owner-only while it is written.
    int fd = -1;
    const int r = makeName(
        dirFd, leaf,
        [&] {
            fd = m_sys.openAt(dirFd, leaf, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
            return fd < 0 ? fd : 0;
        },
        refusal);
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
        m_sys.changeMode(out.get(), modeOf(e, false));
        if (archive_entry_mtime_is_set(e)) {
            const struct timespec times[2] = {{0, UTIME_OMIT},
                                              {time_t(archive_entry_mtime(e)), long(archive_entry_mtime_nsec(e))}};
            m_sys.setTimes(out.get(), times);
        }
        if (const int closed = out.reset(); closed < 0)
            return destinationFailed(archive, closed);
        ++m_extracted;
        return Step::Done;
    }
    out.reset();
    if (refused)
        m_sys.removeAt(dirFd, leaf, false);
    return step;
}

// The archive's mode less what the umask takes, as for any file this user
// makes, and never a set-id bit: an archive must not leave a program behind
// that runs with this user's rights for whoever starts it. A folder keeps
// its sticky bit while others may still write in it, so that each of them
// can remove only his own names there.
mode_t Unpacker::modeOf(struct archive_entry *e, bool folder) const
{
    const mode_t perm = archive_entry_perm(e);
    mode_t mode = perm & 0777 & ~m_umask;
    if (folder && (perm & S_ISVTX) && (mode & 0022))
        mode |= S_ISVTX;
    return mode;
}

Unpacker::Step Unpacker::writeData(struct archive *a, struct archive_entry *e, int fd, const QString &archive,
                                   const QString &where, bool &refused)
{
    // The entry's data must fill exactly the size its header declares: data
    // that end early would otherwise leave a file padded with a hole up to
    // any size the header claims, and data that run on would write past it.
    const bool sized = archive_entry_size_is_set(e);
    const qint64 declared = sized ? qint64(archive_entry_size(e)) : 0;
    auto brokenEntry = [&] {
        refused = true;
        m_refused.push_back({where, kBrokenEntry, 0});
        return Step::Done;
    };
    qint64 at = 0;
    qint64 end = 0; // how far the data reached, holes included
    for (;;) {
        if (m_host.cancelled())
            return Step::Cancel;
        const void *block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        const int r = archive_read_data_block(a, &block, &size, &offset);
        if (r == ARCHIVE_EOF) {
            // At the end the offset is where the data ends: a sparse file's
            // last hole reaches up to it.
            end = qMax(end, qint64(offset));
            break;
        }
        if (r == ARCHIVE_FAILED) {
            // This entry cannot be read (encrypted, an unknown method); the rest can.
            refused = true;
            if (archive_entry_is_encrypted(e))
                refuseEncrypted(where);
            else
                m_refused.push_back({where, kUnsupported, 0});
            return Step::Done;
        }
        if (r < ARCHIVE_WARN)
            return broken(archive);
        // A warning on data is libarchive finding them not what the header
        // says (their size or checksum): the entry is broken, the archive
        // goes on.
        if (r == ARCHIVE_WARN)
            return brokenEntry();
        if (offset < 0 || (sized && (offset > declared || qint64(size) > declared - offset)))
            return brokenEntry();
        if (offset != at) {
            // A hole of a sparse file stays a hole.
            if (const qint64 s = m_sys.seek(fd, offset, SEEK_SET); s < 0)
                return destinationFailed(archive, int(s));
            at = offset;
        }
        if (const int w = platform::writeAll(m_sys, fd, block, size); w < 0)
            return destinationFailed(archive, w);
        at += qint64(size);
        end = qMax(end, at);
        m_progress.bytesDone = m_bytesBefore + archive_filter_bytes(a, -1);
        report();
    }
    if (sized && end != declared)
        return brokenEntry();
    if (sized && declared > at) {
        if (const int t = m_sys.truncate(fd, declared); t < 0)
            return destinationFailed(archive, t);
    }
    return Step::Done;
}

} // namespace zelk::commands::archive
