/*
 * Parses the info files of a trash and keeps its "directorysizes" cache up to date. parseTrashInfo
 * turns an info's bytes into a path and a date through percentDecode and parseDate; it judges the
 * form only, not where the path leads. The cache makes a round trip: readSmallFile fetches it,
 * parseDirectorySizes makes a map, updateDirectorySizes edits that map, and formatDirectorySizes
 * writes it back as lines. countTrashedBytes walks a folder for its size and leaves storing the
 * sum to its caller. File access goes through FileOpsSystem, relative to a folder descriptor the
 * caller keeps open, and no state is held between calls.
 */
#include "core/platform/TrashInfo.h"

#include "core/platform/Fd.h"
#include "core/platform/FileOpsSystem.h"
#include "core/platform/SafeWrite.h"

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace zelk::platform {

const QByteArray kTrashInfoSuffix(".trashinfo");

namespace {

// A cache above 16 MiB counts as unreadable: readDirectorySizes then gives an empty map, and
// updateDirectorySizes gives -EIO and leaves the file as it is.
constexpr qint64 kLargestCache = 16 * 1024 * 1024;
// Bounds the recursion of countBelow, which holds one open descriptor and one listing for each
// level it is down.
constexpr int kDeepestFolder = 4096;

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The value of `count` digits at `at`; -1 unless all are digits.
int digitsAt(QByteArrayView text, qsizetype at, int count)
{
    // There is no bounds check here: the caller must know that at + count lies within the text.
    // Signs and blanks are refused, unlike in a general number parse.
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char c = text[at + i];
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

QDateTime parseDate(QByteArrayView value)
{
    // The form the desktops write, "2004-08-31T22:32:08", and the compact
    // date of the old examples, "20040831T22:32:08"; local time both. Read
    // by hand: a trash of many items reads as many dates, and a parse
    // through a format string costs more than reading the info file does.
    // Kept as the clock read it, without a zone: the list shows the date and
    // time of day, and a conversion to local time takes the time-zone lock,
    // which would make the threads reading a large trash take turns.
    const QByteArrayView text = value.trimmed();
    qsizetype at = 0;
    int year = -1, month = -1, day = -1;
    // The length picks the form and also keeps every index below in range: with 19 characters the
    // time starts at 10 and its last digit is at 18, with 17 it starts at 8 and ends at 16. A zone
    // suffix or fractions change the length and so give an invalid date.
    if (text.size() == 19 && text[4] == '-' && text[7] == '-') {
        year = digitsAt(text, 0, 4);
        month = digitsAt(text, 5, 2);
        day = digitsAt(text, 8, 2);
        at = 10;
    } else if (text.size() == 17) {
        year = digitsAt(text, 0, 4);
        month = digitsAt(text, 4, 2);
        day = digitsAt(text, 6, 2);
        at = 8;
    } else {
        return {};
    }
    if (text[at] != 'T' || text[at + 3] != ':' || text[at + 6] != ':')
        return {};
    const int hour = digitsAt(text, at + 1, 2), minute = digitsAt(text, at + 4, 2), second = digitsAt(text, at + 7, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return {};
    // digitsAt lets through any digits, so month 13 or hour 25 is caught only here.
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, Qt::UTC);
}

// Sums the sizes of what lies below an open folder, the folders' own sizes left out. What cannot
// be listed, examined or opened adds nothing, so the sum may be too low but is no error; a
// cancelled walk returns what it has so far.
qint64 countBelow(FileOpsSystem &sys, int dirFd, int depth, const std::atomic_bool *cancel)
{
    std::vector<FolderItem> items;
    if (sys.listFolder(dirFd, items) < 0)
        return 0;
    qint64 total = 0;
    for (const FolderItem &item : items) {
        if (cancel && cancel->load())
            break;
        FileStatus st;
        // Links are not followed: one adds its own size, not its target's, and cannot lead the
        // walk out of the trash or round in a circle.
        if (sys.statAt(dirFd, item.name, st, false) < 0)
            continue;
        if (!S_ISDIR(st.mode)) {
            total += st.size;
            continue;
        }
        if (depth >= kDeepestFolder)
            continue;
        Fd sub(sys, sys.openAt(dirFd, item.name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
        if (sub.ok())
            total += countBelow(sys, sub.get(), depth + 1, cancel);
    }
    return total;
}

} // namespace

QByteArray trashInfoName(const QByteArray &name)
{
    return name + kTrashInfoSuffix;
}

// Decodes into `out`, which is left empty on failure. "a%20b" gives "a b"; "%4", "%zz" and "%00"
// fail, as does a raw NUL, since a path holding one would be cut short in a system call.
bool percentDecode(const QByteArray &encoded, QByteArray &out)
{
    out.clear();
    out.reserve(encoded.size());
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        const char c = encoded[i];
        if (c == '\0') {
            out.clear();
            return false;
        }
        if (c != '%') {
            out += c;
            continue;
        }
        // A "%" needs two more bytes: in "%41", i is 0 and i + 2 is 2, just below the size of 3.
        const int high = i + 2 < encoded.size() ? hexValue(encoded[i + 1]) : -1;
        const int low = i + 2 < encoded.size() ? hexValue(encoded[i + 2]) : -1;
        if (high < 0 || low < 0 || (high == 0 && low == 0)) {
            out.clear();
            return false;
        }
        out += char(high * 16 + low);
        i += 2;
    }
    return true;
}

ParsedTrashInfo parseTrashInfo(const QByteArray &bytes)
{
    // Line by line over views of the bytes: a trash of many items parses as
    // many infos, and copies of every line cost more than the parse.
    ParsedTrashInfo parsed;
    bool inGroup = false, seenGroup = false, seenPath = false, seenDate = false;
    const QByteArrayView all(bytes);
    for (qsizetype at = 0; at <= all.size();) {
        qsizetype end = all.indexOf('\n', at);
        if (end < 0)
            end = all.size();
        QByteArrayView line = all.sliced(at, end - at);
        at = end + 1;
        if (line.endsWith('\r'))
            line.chop(1);
        const QByteArrayView trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith('#'))
            continue;
        if (trimmed.startsWith('[')) {
            // The next group header after [Trash Info] ends the parse; groups before it are
            // skipped.
            if (seenGroup && inGroup)
                break;
            inGroup = trimmed == QByteArrayView("[Trash Info]");
            seenGroup = true;
            continue;
        }
        if (!seenGroup)
            return {};
        if (!inGroup)
            continue;
        // The first Path= wins, even an empty one. The untrimmed line is tested, so an indented
        // key does not count and blanks at the end of a path stay part of it.
        if (!seenPath && line.startsWith("Path=")) {
            seenPath = true;
            parsed.rawPath = line.sliced(5).toByteArray();
        } else if (!seenDate && line.startsWith("DeletionDate=")) {
            seenDate = true;
            parsed.deletionDate = parseDate(line.sliced(13));
        }
    }
    // A missing or bad date does not stop this from being a trash info; a missing or empty Path=
    // does.
    parsed.isInfo = seenPath && !parsed.rawPath.isEmpty();
    if (parsed.isInfo)
        parsed.decodable = percentDecode(parsed.rawPath, parsed.path) && !parsed.path.isEmpty();
    return parsed;
}

std::map<QByteArray, DirectorySize> parseDirectorySizes(const QByteArray &bytes)
{
    std::map<QByteArray, DirectorySize> sizes;
    for (const QByteArray &line : bytes.split('\n')) {
        // A line is size, info time and encoded name: "4096 120 a%20b" gives "a b" with 4096 bytes
        // and time 120. A malformed line is skipped alone, and the last of several lines for a
        // name wins.
        const QList<QByteArray> fields = line.trimmed().split(' ');
        if (fields.size() != 3)
            continue;
        bool sizeOk = false, timeOk = false;
        const qint64 size = fields[0].toLongLong(&sizeOk);
        const qint64 mtime = fields[1].toLongLong(&timeOk);
        QByteArray name;
        if (!sizeOk || !timeOk || size < 0 || !percentDecode(fields[2], name) || name.isEmpty() || name.contains('/'))
            continue;
        sizes[name] = {size, mtime};
    }
    return sizes;
}

QByteArray formatDirectorySizes(const std::map<QByteArray, DirectorySize> &sizes)
{
    QByteArray out;
    // Encoding the name turns blanks and line breaks into escapes, so it stays one field on one
    // line for parseDirectorySizes.
    for (const auto &[name, size] : sizes)
        out += QByteArray::number(size.bytes) + ' ' + QByteArray::number(size.infoMtime) + ' '
            + name.toPercentEncoding() + '\n';
    return out;
}

bool readSmallFile(FileOpsSystem &sys, int dirFd, const QByteArray &name, qint64 limit, QByteArray &out, qint64 *mtime)
{
    out.clear();
    // O_NONBLOCK keeps the open from hanging on a FIFO and O_NOFOLLOW refuses a link. The type and
    // size are then taken from the open descriptor, so they belong to the file that is read.
    Fd in(sys, sys.openAt(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (!in.ok())
        return false;
    FileStatus st;
    if (sys.stat(in.get(), st) < 0 || !S_ISREG(st.mode) || st.size > limit)
        return false;
    if (mtime)
        *mtime = st.modified.tv_sec;
    // The size from the status bounds the read: bytes appended meanwhile are left out, and a file
    // that shrank gives what was there.
    out.resize(qsizetype(st.size));
    qsizetype done = 0;
    while (done < out.size()) {
        const qint64 n = sys.read(in.get(), out.data() + done, size_t(out.size() - done));
        if (n < 0)
            return false;
        if (n == 0)
            break;
        done += qsizetype(n);
    }
    out.truncate(done);
    return true;
}

bool readListedPlainFile(FileOpsSystem &sys, int dirFd, const QByteArray &name, qint64 limit, QByteArray &out)
{
    out.clear();
    Fd in(sys, sys.openAt(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (!in.ok())
        return false;
    // An info is a few hundred bytes: one read of a small buffer takes it.
    char first[4096];
    // One byte more than the limit is asked for, so that a file over the limit can be told from
    // one that just fits.
    const qint64 want = qMin<qint64>(qint64(sizeof first), limit + 1);
    qint64 n = sys.read(in.get(), first, size_t(want));
    if (n < 0)
        return false;
    out.append(first, qsizetype(n));
    // A short read ending in a line break is taken as the whole file, which saves the second read
    // that would confirm the end.
    if (n == 0 || (n < want && first[n - 1] == '\n'))
        return true;
    // Longer, or cut inside a line: on until the end or past the limit.
    for (;;) {
        if (out.size() > limit)
            return false;
        const qsizetype at = out.size();
        // `at` is at most the limit here, so there is room for at least one byte and a read of 0
        // can only mean the end of the file.
        out.resize(qsizetype(qMin<qint64>(limit + 1, at + 16384)));
        n = sys.read(in.get(), out.data() + at, size_t(out.size() - at));
        if (n < 0)
            return false;
        out.truncate(at + qsizetype(n));
        if (n == 0)
            return out.size() <= limit;
    }
}

std::map<QByteArray, DirectorySize> readDirectorySizes(FileOpsSystem &sys, int trashFd)
{
    QByteArray bytes;
    if (!readSmallFile(sys, trashFd, "directorysizes", kLargestCache, bytes))
        return {};
    return parseDirectorySizes(bytes);
}

// Returns 0 without writing when nothing changed, a negative errno when the old cache cannot be
// used, else the result of the write.
int updateDirectorySizes(FileOpsSystem &sys, int trashFd, const QList<QByteArray> &remove,
                         const std::map<QByteArray, DirectorySize> &add)
{
    QByteArray old;
    FileStatus oldStatus;
    const bool had = sys.statAt(trashFd, "directorysizes", oldStatus, false) == 0;
    if (had && !S_ISREG(oldStatus.mode))
        return -EPERM; // not ours to replace
    if (had && !readSmallFile(sys, trashFd, "directorysizes", kLargestCache, old))
        return -EIO;
    std::map<QByteArray, DirectorySize> sizes = parseDirectorySizes(old);
    bool changed = false;
    // Lines of folders that left the trash some other way (an undo, another
    // program that keeps no cache) go with the next rewrite.
    Fd files(sys, sys.openAt(trashFd, "files", O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
    if (files.ok()) {
        for (auto it = sizes.begin(); it != sizes.end();) {
            FileStatus st;
            // Only -ENOENT drops a line; after any other error the folder may still be there, so
            // its size is kept.
            if (sys.statAt(files.get(), it->first, st, false) == -ENOENT) {
                it = sizes.erase(it);
                changed = true;
            } else {
                ++it;
            }
        }
    }
    // Removals come before additions, so a name in both ends up with its new size.
    for (const QByteArray &name : remove)
        changed |= sizes.erase(name) > 0;
    for (const auto &[name, size] : add) {
        sizes[name] = size;
        changed = true;
    }
    if (!changed)
        return 0;
    SafeWrite how;
    how.old = had ? &oldStatus : nullptr;
    how.newMode = 0600;
    return writeBesideAndRename(sys, trashFd, "directorysizes", formatDirectorySizes(sizes), how);
}

// Gives -1 only when the folder itself cannot be opened, as when `name` is a plain file or a link.
qint64 countTrashedBytes(FileOpsSystem &sys, int dirFd, const QByteArray &name, const std::atomic_bool *cancel)
{
    Fd folder(sys, sys.openAt(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
    if (!folder.ok())
        return -1;
    return countBelow(sys, folder.get(), 0, cancel);
}

} // namespace zelk::platform
