/*
 * Loads the descriptions of external thumbnail programs, picks one by MIME type and runs it to get
 * a PNG. thumbnailerFolders() feeds loadThumbnailers(), which keeps what parseThumbnailer()
 * accepts; thumbnailerFor() returns a pointer into that list, so the list must stay alive and
 * unchanged while the pointer is used. An Exec value loses its string escapes first, then its
 * quoting, and gets its field codes filled in only at each run. Failures come back as an empty
 * optional, a null pointer or `ok` left false.
 */
#include "core/preview/Thumbnailers.h"

#include "core/platform/FileNames.h"
#include "core/platform/FileRead.h"
#include "core/platform/ProcessRun.h"
#include "core/platform/ThumbnailFiles.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

namespace zelk {

namespace {

// A key file's string escapes: \s \n \t \r \\ (and \; in a list, kept for
// the list split). Nothing for another one.
std::optional<QString> unescapeValue(const QString &raw, bool list)
{
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw[i];
        if (c != u'\\') {
            out += c;
            continue;
        }
        if (++i >= raw.size())
            return std::nullopt;
        switch (raw[i].unicode()) {
        case 's': out += u' '; break;
        case 'n': out += u'\n'; break;
        case 't': out += u'\t'; break;
        case 'r': out += u'\r'; break;
        // In a list an escaped backslash stays doubled so that splitList() can tell `a\\;b`, which
        // splits into `a\` and `b`, from `a\;b`, which is the single item `a;b`.
        case '\\': out += list ? QStringLiteral("\\\\") : QStringLiteral("\\"); break;
        case ';':
            if (!list)
                return std::nullopt;
            out += QStringLiteral("\\;");
            break;
        default: return std::nullopt;
        }
    }
    return out;
}

// Undoes the escapes unescapeValue() left in place while it splits. Empty items are dropped, so
// "video/mp4;video/webm;" gives two items and ";;" gives none.
QStringList splitList(const QString &value)
{
    QStringList items;
    QString item;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == u'\\' && i + 1 < value.size()) {
            item += value[++i];
        } else if (value[i] == u';') {
            if (!item.isEmpty())
                items.append(item);
            item.clear();
        } else {
            item += value[i];
        }
    }
    if (!item.isEmpty())
        items.append(item);
    return items;
}

// Returns an empty string when nothing executable is found, which parseThumbnailer() takes as a
// reason to refuse the entry.
QString findProgram(const QString &name)
{
    if (name.startsWith(u'/')) {
        const QFileInfo info(name);
        return info.isFile() && info.isExecutable() ? name : QString();
    }
    if (name.contains(u'/'))
        return {}; // a relative path would depend on the current folder
    return QStandardPaths::findExecutable(name);
}

} // namespace

std::optional<QStringList> splitExec(const QString &exec)
{
    static const QString kReserved = QStringLiteral("\t\n\"'\\><~|&;$*?#()`");
    QStringList args;
    QString arg;
    // Tells an empty quoted argument from none at all: `prog "" x` gives three arguments, while
    // extra spaces between words add nothing.
    bool inArg = false;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            // The closing quote ends only the quoting, not the argument: `a"b c"d` becomes the one
            // argument `ab cd`.
            if (c == u'"') {
                quoted = false;
            } else if (c == u'\\') {
                if (++i >= exec.size())
                    return std::nullopt;
                const QChar e = exec[i];
                if (e != u'"' && e != u'`' && e != u'$' && e != u'\\')
                    return std::nullopt;
                arg += e;
            } else if (c == u'"' || c == u'`' || c == u'$') {
                return std::nullopt;
            } else {
                arg += c;
            }
            continue;
        }
        if (c == u' ') {
            if (inArg)
                args.append(arg);
            arg.clear();
            inArg = false;
        } else if (c == u'"') {
            quoted = true;
            inArg = true;
        } else if (kReserved.contains(c)) {
            return std::nullopt;
        } else {
            arg += c;
            inArg = true;
        }
    }
    if (quoted)
        return std::nullopt;
    if (inArg)
        args.append(arg);
    // A returned list has at least one argument; parseThumbnailer() calls first() on it without a
    // check, and runThumbnailer() writes to element 0.
    if (args.isEmpty())
        return std::nullopt;
    return args;
}

std::optional<QStringList> expandThumbnailerArgs(const QStringList &exec, const QString &input, const QString &output,
                                                 int size, const QByteArray &uri)
{
    QStringList out;
    out.reserve(exec.size());
    // One argument out for each one in. Values go straight to `expanded` and are not scanned
    // again, so a '%' in a file name stays as it is. With size 256, "%sx%s" becomes "256x256", and
    // "%%i" becomes the plain text "%i".
    for (const QString &arg : exec) {
        QString expanded;
        for (qsizetype i = 0; i < arg.size(); ++i) {
            if (arg[i] != u'%') {
                expanded += arg[i];
                continue;
            }
            if (++i >= arg.size())
                return std::nullopt;
            switch (arg[i].unicode()) {
            case 'i': expanded += input; break;
            case 'o': expanded += output; break;
            case 's': expanded += QString::number(size); break;
            case 'u': expanded += QString::fromLatin1(uri); break;
            case '%': expanded += u'%'; break;
            default: return std::nullopt;
            }
        }
        out.append(expanded);
    }
    return out;
}

std::optional<Thumbnailer> parseThumbnailer(const QByteArray &content, const QString &file)
{
    const QStringList lines = QString::fromUtf8(content).split(u'\n');
    bool inGroup = false;
    std::optional<QString> tryExec, exec, mimeTypes;
    for (QString line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u'#'))
            continue;
        if (trimmed.startsWith(u'[')) {
            // Any other group header ends the entry, so keys of the same name in other groups are
            // ignored.
            inGroup = trimmed == u"[Thumbnailer Entry]";
            continue;
        }
        if (!inGroup)
            continue;
        // Splits at the first '=' only, so "Exec=prog --size=%s" keeps the second one in its
        // value.
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString raw = line.mid(eq + 1).trimmed();
        // A key given twice takes its last value, as each assignment replaces the one before.
        if (key == u"TryExec")
            tryExec = unescapeValue(raw, false);
        else if (key == u"Exec")
            exec = unescapeValue(raw, false);
        else if (key == u"MimeType")
            mimeTypes = unescapeValue(raw, true);
        else
            continue;
        // Looks only at the key just read, since the others may simply not have come yet. One
        // broken escape refuses the whole file, even if an earlier line gave that key a good
        // value.
        if ((key == u"TryExec" && !tryExec) || (key == u"Exec" && !exec) || (key == u"MimeType" && !mimeTypes))
            return std::nullopt; // a value with a broken escape
    }
    if (!exec || !mimeTypes)
        return std::nullopt;
    std::optional<QStringList> args = splitExec(*exec);
    if (!args)
        return std::nullopt;
    // An empty TryExec counts as not given. It is only a test for presence; the program that runs
    // comes from Exec.
    if (tryExec && !tryExec->isEmpty() && findProgram(*tryExec).isEmpty())
        return std::nullopt;
    Thumbnailer thumbnailer;
    thumbnailer.file = file;
    // Looked up before `args` is moved from below. The first argument is taken as written, before
    // field codes are expanded.
    thumbnailer.program = findProgram(args->first());
    if (thumbnailer.program.isEmpty())
        return std::nullopt;
    thumbnailer.exec = std::move(*args);
    thumbnailer.mimeTypes = splitList(*mimeTypes);
    if (thumbnailer.mimeTypes.isEmpty())
        return std::nullopt;
    return thumbnailer;
}

QStringList thumbnailerFolders()
{
    QStringList folders;
    const QString dataHome = platform::decodeFileName(qgetenv("XDG_DATA_HOME"));
    const QString home = platform::decodeFileName(qgetenv("HOME"));
    if (dataHome.startsWith(u'/'))
        folders.append(dataHome);
    else if (home.startsWith(u'/'))
        folders.append(home + QStringLiteral("/.local/share"));
    QString dirs = platform::decodeFileName(qgetenv("XDG_DATA_DIRS"));
    // Unset and empty both take the default; a value holding only relative paths adds no folder.
    if (dirs.isEmpty())
        dirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString &dir : dirs.split(u':', Qt::SkipEmptyParts))
        if (dir.startsWith(u'/'))
            folders.append(dir);
    for (QString &folder : folders) {
        // Without trimming, "/usr/share" and "/usr/share/" would differ as strings and
        // removeDuplicates() would keep both. It keeps the first of equal entries, so the order of
        // precedence stands.
        while (folder.size() > 1 && folder.endsWith(u'/'))
            folder.chop(1);
        folder += QStringLiteral("/thumbnailers/");
    }
    folders.removeDuplicates();
    return folders;
}

QList<Thumbnailer> loadThumbnailers(const QStringList &folders)
{
    QList<Thumbnailer> thumbnailers;
    QSet<QString> seen;
    // The read takes a cancel flag; this one stays false, so loading cannot be cancelled part way.
    const std::atomic_bool never{false};
    for (const QString &folder : folders) {
        // Sorting by name fixes the order within a folder, and with it which of two thumbnailers
        // for the same type thumbnailerFor() meets first.
        const QStringList names =
            QDir(folder).entryList({QStringLiteral("*.thumbnailer")}, QDir::Files | QDir::Readable, QDir::Name);
        for (const QString &name : names) {
            if (seen.contains(name))
                continue;
            // Marked before the file is read and parsed, so an entry that turns out unusable still
            // hides its namesakes in later folders.
            seen.insert(name);
            const QString path = QDir(folder).filePath(name);
            const std::optional<QByteArray> content = platform::readRegularFile(path, 64 * 1024, never);
            if (!content)
                continue;
            if (std::optional<Thumbnailer> thumbnailer = parseThumbnailer(*content, path))
                thumbnailers.append(std::move(*thumbnailer));
        }
    }
    return thumbnailers;
}

const Thumbnailer *thumbnailerFor(const QList<Thumbnailer> &thumbnailers, const QStringList &mimeTypes)
{
    // The order of the types outweighs the order of the thumbnailers: for types A then B, a
    // thumbnailer naming A wins even if one naming B stands earlier in the list.
    for (const QString &type : mimeTypes)
        for (const Thumbnailer &thumbnailer : thumbnailers)
            if (thumbnailer.mimeTypes.contains(type, Qt::CaseInsensitive))
                return &thumbnailer;
    return nullptr;
}

ThumbnailerOutcome runThumbnailer(const Thumbnailer &thumbnailer, const ThumbnailSource &source, int pixels,
                                  const QString &tempFolder, std::chrono::milliseconds limit,
                                  const std::atomic_bool &cancel, qint64 maxBytes)
{
    ThumbnailerOutcome outcome;
    // Made before the arguments are expanded because its path is what %o stands for. Failing here
    // returns the default outcome, with nothing to remove.
    const std::optional<QString> output = platform::makeCacheTempFile(tempFolder, ".png");
    if (!output)
        return outcome;
    std::optional<QStringList> argv = expandThumbnailerArgs(thumbnailer.exec, source.path, *output, pixels, source.uri);
    // Argument 0 is replaced by the path found when the entry was parsed, so the program is not
    // searched for again under its short name.
    if (argv) {
        (*argv)[0] = thumbnailer.program;
        const platform::ProcessOutcome run = platform::runProcess(*argv, limit, cancel);
        outcome.killed = run.killed;
        // A normal exit with code 0 is needed before the output is looked at; after anything else
        // the file is removed unread.
        if (run.exited && run.exitCode == 0) {
            std::optional<QByteArray> png = platform::readRegularFile(*output, maxBytes, cancel);
            if (png) {
                QBuffer buffer(&*png);
                buffer.open(QIODevice::ReadOnly);
                // Used here only as a check of the format: the text it returns is dropped, and the
                // bytes are moved out after this last read.
                if (readPngText(buffer)) {
                    outcome.ok = true;
                    outcome.png = std::move(*png);
                }
            }
        }
    }
    // Every path that created the temporary file comes through here, whether the run succeeded,
    // failed or never started.
    platform::removeCacheFile(*output);
    return outcome;
}

} // namespace zelk
