#include "core/platform/RecentFiles.h"

#include "core/platform/Fd.h"
#include "core/platform/FileNames.h"
#include "core/platform/FileOpsSystem.h"
#include "core/platform/FileRead.h"
#include "core/platform/SafeWrite.h"
#include "core/platform/SpecialFolders.h"

#include "core/base/Paths.h"

#include <QHash>
#include <QSet>
#include <QMimeDatabase>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelk::platform {

namespace {

const QString kBookmarkNamespace = QStringLiteral("http://www.freedesktop.org/standards/desktop-bookmarks");
const QString kMimeNamespace = QStringLiteral("http://www.freedesktop.org/standards/shared-mime-info");
const QString kFreedesktopOwner = QStringLiteral("http://freedesktop.org");
const QByteArray kListName = QByteArrayLiteral("recently-used.xbel");
const QByteArray kUtf8Bom = QByteArrayLiteral("\xEF\xBB\xBF");
// Larger than any list a desktop keeps; past it the file is not this list.
constexpr qint64 kLargestList = 64 * 1024 * 1024;
// Another program that rewrites the list between this read and this write
// makes the add start again, a few times.
constexpr int kAttempts = 4;

// One element of the file as it is written there: where its tags begin and
// end in the text, so that everything this does not change is copied as it
// stands, byte for byte.
struct Element
{
    QString qualifiedName;
    QString namespaceUri;
    QString name;
    QXmlStreamAttributes attributes;
    QXmlStreamNamespaceDeclarations declarations;
    qsizetype start = 0;        // its "<"
    qsizetype contentStart = 0; // just after its start tag
    qsizetype contentEnd = 0;   // the "<" of its end tag; contentStart for "<x/>"
    qsizetype end = 0;          // just after its end tag
    bool empty = false;         // written as "<x/>"
    int depth = 0;
    std::vector<int> children;
};

struct Document
{
    QString text;
    std::vector<Element> elements; // [0] is the root
    // The prefixes the root gives the namespaces; new elements use them.
    QHash<QString, QString> prefixOf;
    QSet<QString> prefixesTaken;
};

std::optional<Document> parse(const QString &text)
{
    Document doc;
    doc.text = text;
    QXmlStreamReader reader(text);
    std::vector<int> open;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        // In characters of the text; the reader has read the whole token.
        const qsizetype offset = reader.characterOffset();
        if (token == QXmlStreamReader::StartElement) {
            if (open.empty() && !doc.elements.empty())
                return {};
            Element e;
            e.qualifiedName = reader.qualifiedName().toString();
            e.namespaceUri = reader.namespaceUri().toString();
            e.name = reader.name().toString();
            e.attributes = reader.attributes();
            e.declarations = reader.namespaceDeclarations();
            // A start tag holds one "<" (attribute values cannot), and a
            // "/" just before its ">" only when the element is empty.
            e.start = text.lastIndexOf(u'<', offset - 1);
            e.contentStart = offset;
            e.empty = offset >= 2 && text[offset - 2] == u'/';
            e.depth = int(open.size());
            const int index = int(doc.elements.size());
            if (open.empty()) {
                for (const QXmlStreamNamespaceDeclaration &d : e.declarations) {
                    const QString uri = d.namespaceUri().toString();
                    if (!doc.prefixOf.contains(uri))
                        doc.prefixOf.insert(uri, d.prefix().toString());
                    doc.prefixesTaken.insert(d.prefix().toString());
                }
            } else {
                doc.elements[size_t(open.back())].children.push_back(index);
            }
            doc.elements.push_back(std::move(e));
            open.push_back(index);
        } else if (token == QXmlStreamReader::EndElement) {
            if (open.empty())
                return {};
            Element &e = doc.elements[size_t(open.back())];
            e.contentEnd = e.empty ? e.contentStart : text.lastIndexOf(u'<', offset - 1);
            e.end = offset;
            open.pop_back();
        }
    }
    if (reader.hasError() || doc.elements.empty() || !open.empty())
        return {};
    const Element &root = doc.elements.front();
    if (root.name != u"xbel" || root.namespaceUri == kBookmarkNamespace || root.namespaceUri == kMimeNamespace)
        return {};
    return doc;
}

// The bookmark file's own elements (xbel, bookmark, info, metadata) carry
// the root's namespace, usually none.
bool isXbel(const Document &doc, const Element &e, QStringView name)
{
    return e.name == name && e.namespaceUri == doc.elements.front().namespaceUri;
}

int childOf(const Document &doc, int parent, const std::function<bool(const Element &)> &matches)
{
    for (int child : doc.elements[size_t(parent)].children)
        if (matches(doc.elements[size_t(child)]))
            return child;
    return -1;
}

QString escaped(QStringView value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\'': out += QLatin1String("&apos;"); break;
        case '\t': out += QLatin1String("&#9;"); break;
        case '\n': out += QLatin1String("&#10;"); break;
        case '\r': out += QLatin1String("&#13;"); break;
        default: out += c;
        }
    }
    return out;
}

QString attribute(const QString &name, const QString &value)
{
    return u' ' + name + QLatin1String("=\"") + escaped(value) + u'"';
}

QString indent(int depth)
{
    return QString(2 * depth, u' ');
}

// As the desktop bookmark files write times: UTC, with the fraction.
QString stampOf(const QDateTime &time)
{
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1String("000Z");
}

// GLib keeps an application's command line shell-quoted in the file and
// unquotes it when read.
QString shellQuoted(const QString &text)
{
    QString out = QStringLiteral("'");
    for (const QChar c : text) {
        if (c == u'\'')
            out += QLatin1String("'\\''");
        else
            out += c;
    }
    return out + u'\'';
}

void setAttribute(QXmlStreamAttributes &attributes, const QString &name, const QString &value)
{
    for (QXmlStreamAttribute &a : attributes) {
        if (a.qualifiedName() == name) {
            a = QXmlStreamAttribute(name, value);
            return;
        }
    }
    attributes.append(name, value);
}

// The names new elements are written with: the root's prefixes for the two
// namespaces, or prefixes of their own declared where they are used.
struct Names
{
    QString bookmark, mime;
    QString bookmarkDeclaration, mimeDeclaration; // empty when the root declares them

    explicit Names(const Document *doc)
    {
        resolve(doc, kBookmarkNamespace, QStringLiteral("bookmark"), bookmark, bookmarkDeclaration);
        resolve(doc, kMimeNamespace, QStringLiteral("mime"), mime, mimeDeclaration);
    }

private:
    static void resolve(const Document *doc, const QString &uri, const QString &preferred, QString &prefix,
                        QString &declaration)
    {
        if (doc && doc->prefixOf.contains(uri) && !doc->prefixOf.value(uri).isEmpty()) {
            prefix = doc->prefixOf.value(uri) + u':';
            return;
        }
        QString name = preferred;
        for (int n = 1; doc && doc->prefixesTaken.contains(name); ++n)
            name = preferred + QString::number(n);
        prefix = name + u':';
        declaration = doc ? attribute(QLatin1String("xmlns:") + name, uri) : QString();
    }
};

// The texts of new elements, GLib's layout: each begins at its "<" and
// ends with its end tag, its inner lines indented one step below `depth`.
struct NewElements
{
    const RecentUse &use;
    const Names &names;
    QString uri, stamp;

    QString application(int) const
    {
        return u'<' + names.bookmark + QLatin1String("application") + names.bookmarkDeclaration
            + attribute(QStringLiteral("name"), use.appName)
            + attribute(QStringLiteral("exec"), shellQuoted(use.appExec)) + attribute(QStringLiteral("modified"), stamp)
            + attribute(QStringLiteral("count"), QStringLiteral("1")) + QLatin1String("/>");
    }
    QString applications(int depth) const
    {
        const QString tag = names.bookmark + QLatin1String("applications");
        return u'<' + tag + names.bookmarkDeclaration + QLatin1String(">\n") + indent(depth + 1)
            + application(depth + 1) + u'\n' + indent(depth) + QLatin1String("</") + tag + u'>';
    }
    QString mimeType(int) const
    {
        return u'<' + names.mime + QLatin1String("mime-type") + names.mimeDeclaration
            + attribute(QStringLiteral("type"), use.mimeType) + QLatin1String("/>");
    }
    QString metadata(int depth) const
    {
        return QLatin1String("<metadata") + attribute(QStringLiteral("owner"), kFreedesktopOwner) + QLatin1String(">\n")
            + indent(depth + 1) + mimeType(depth + 1) + u'\n' + indent(depth + 1) + applications(depth + 1) + u'\n'
            + indent(depth) + QLatin1String("</metadata>");
    }
    QString info(int depth) const
    {
        return QLatin1String("<info>\n") + indent(depth + 1) + metadata(depth + 1) + u'\n' + indent(depth)
            + QLatin1String("</info>");
    }
    QString bookmark(int depth) const
    {
        return QLatin1String("<bookmark") + attribute(QStringLiteral("href"), uri)
            + attribute(QStringLiteral("added"), stamp) + attribute(QStringLiteral("modified"), stamp)
            + attribute(QStringLiteral("visited"), stamp) + QLatin1String(">\n") + indent(depth + 1) + info(depth + 1)
            + u'\n' + indent(depth) + QLatin1String("</bookmark>");
    }
};

// An element written again: its start tag as it stands, or with
// `attributes` when given; its content as it stands except the children in
// `replaced`; and `inserted` (a child of its own, on a line of its own)
// after its last child.
QString rewritten(const Document &doc, int index, const std::optional<QXmlStreamAttributes> &attributes,
                  const std::map<int, QString> &replaced = {}, const QString &inserted = {})
{
    const Element &e = doc.elements[size_t(index)];
    const QString &text = doc.text;
    const QString child = inserted.isEmpty() ? QString() : u'\n' + indent(e.depth + 1) + inserted;
    QString out;
    if (attributes) {
        out = u'<' + e.qualifiedName;
        for (const QXmlStreamNamespaceDeclaration &d : e.declarations)
            out += attribute(d.prefix().isEmpty() ? QStringLiteral("xmlns")
                                                  : QLatin1String("xmlns:") + d.prefix().toString(),
                             d.namespaceUri().toString());
        for (const QXmlStreamAttribute &a : *attributes)
            if (!a.isDefault())
                out += attribute(a.qualifiedName().toString(), a.value().toString());
        out += e.empty && child.isEmpty() ? QLatin1String("/>") : QLatin1String(">");
    } else {
        out = text.mid(e.start, e.contentStart - e.start);
        if (e.empty && !child.isEmpty())
            out = out.chopped(2) + u'>'; // "<x .../>" opened up
    }
    if (e.empty) {
        if (child.isEmpty())
            return out;
        return out + child + u'\n' + indent(e.depth) + QLatin1String("</") + e.qualifiedName + u'>';
    }
    qsizetype at = e.contentStart;
    for (int c : e.children) {
        const auto it = replaced.find(c);
        if (it == replaced.end())
            continue;
        const Element &ce = doc.elements[size_t(c)];
        out += text.mid(at, ce.start - at) + it->second;
        at = ce.end;
    }
    const qsizetype insertAt = e.children.empty() ? e.contentStart : doc.elements[size_t(e.children.back())].end;
    out += text.mid(at, insertAt - at) + child + text.mid(insertAt, e.contentEnd - insertAt);
    return out + text.mid(e.contentEnd, e.end - e.contentEnd);
}

// The entry of the file already listed, with this use added.
QString updatedBookmark(const Document &doc, int bookmark, const NewElements &fresh)
{
    const Element &b = doc.elements[size_t(bookmark)];
    QXmlStreamAttributes attributes = b.attributes;
    if (!attributes.hasAttribute(QStringLiteral("added")))
        setAttribute(attributes, QStringLiteral("added"), fresh.stamp);
    setAttribute(attributes, QStringLiteral("modified"), fresh.stamp);
    setAttribute(attributes, QStringLiteral("visited"), fresh.stamp);

    const int info = childOf(doc, bookmark, [&](const Element &e) { return isXbel(doc, e, u"info"); });
    if (info < 0)
        return rewritten(doc, bookmark, attributes, {}, fresh.info(b.depth + 1));
    const Element &i = doc.elements[size_t(info)];
    const int metadata = childOf(doc, info, [&](const Element &e) {
        return isXbel(doc, e, u"metadata") && e.attributes.value(QStringLiteral("owner")) == kFreedesktopOwner;
    });
    if (metadata < 0)
        return rewritten(doc, bookmark, attributes,
                         {{info, rewritten(doc, info, std::nullopt, {}, fresh.metadata(i.depth + 1))}});
    const Element &m = doc.elements[size_t(metadata)];

    std::map<int, QString> inMetadata;
    QString added;
    // A type another program gave the entry stays.
    const bool typed =
        childOf(doc, metadata,
                [](const Element &e) { return e.namespaceUri == kMimeNamespace && e.name == u"mime-type"; })
        >= 0;
    if (!typed)
        added = fresh.mimeType(m.depth + 1);
    const int applications = childOf(doc, metadata, [](const Element &e) {
        return e.namespaceUri == kBookmarkNamespace && e.name == u"applications";
    });
    auto addChild = [&](const QString &text) {
        // Two new children of one element: the second on a line of its own.
        added = added.isEmpty() ? text : added + u'\n' + indent(m.depth + 1) + text;
    };
    if (applications < 0) {
        addChild(fresh.applications(m.depth + 1));
    } else {
        const Element &a = doc.elements[size_t(applications)];
        const int own = childOf(doc, applications, [&](const Element &e) {
            return e.namespaceUri == kBookmarkNamespace && e.name == u"application"
                && e.attributes.value(QStringLiteral("name")) == fresh.use.appName;
        });
        if (own < 0) {
            inMetadata[applications] = rewritten(doc, applications, std::nullopt, {}, fresh.application(a.depth + 1));
        } else {
            const Element &o = doc.elements[size_t(own)];
            QXmlStreamAttributes app = o.attributes;
            bool counted = false;
            const int count = app.value(QStringLiteral("count")).toInt(&counted);
            setAttribute(app, QStringLiteral("exec"), shellQuoted(fresh.use.appExec));
            setAttribute(app, QStringLiteral("modified"), fresh.stamp);
            // The older form of the same time, in seconds, where it is the one used.
            if (app.hasAttribute(QStringLiteral("timestamp")))
                setAttribute(app, QStringLiteral("timestamp"), QString::number(fresh.use.time.toSecsSinceEpoch()));
            setAttribute(app, QStringLiteral("count"), QString::number(counted && count > 0 ? count + 1 : 1));
            inMetadata[applications] = rewritten(doc, applications, std::nullopt, {{own, rewritten(doc, own, app)}});
        }
    }
    const QString newMetadata = rewritten(doc, metadata, std::nullopt, inMetadata, added);
    return rewritten(doc, bookmark, attributes,
                     {{info, rewritten(doc, info, std::nullopt, {{metadata, newMetadata}})}});
}

// A-Z a-z 0-9 and these stay as they are in a path of GLib's file: URIs;
// every other byte is written %XX.
class SystemRecentFiles final : public RecentFiles
{
public:
    explicit SystemRecentFiles(std::shared_ptr<FileOpsSystem> sys) : m_sys(std::move(sys)) {}

    bool add(const RecentUse &use) override
    {
        FileOpsSystem &sys = *m_sys;
        const QByteArray folder = dataHomeFolder();
        if (folder.isEmpty())
            return false;
        Fd dir(sys, openFolder(folder));
        if (!dir.ok())
            return false;
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            FileStatus before;
            const int there = sys.statAt(dir.get(), kListName, before, false);
            if (there < 0 && there != -ENOENT)
                return false;
            const bool exists = there == 0;
            QByteArray bytes;
            if (exists) {
                // A link, a FIFO or anything else that is not a plain file is
                // not a list this rewrites, nor is one its owner made
                // read-only (both are ways people turn the list off).
                if (!S_ISREG(before.mode) || (before.mode & S_IWUSR) == 0 || before.size > kLargestList
                    || !read(dir.get(), before, bytes))
                    return false;
            }
            const std::optional<QByteArray> updated = addRecentUse(bytes, use);
            if (!updated)
                return false;
            // Another program wrote the list since it was read: its entry
            // would be lost, so read again.
            FileStatus now;
            const int still = sys.statAt(dir.get(), kListName, now, false);
            if (exists != (still == 0) || (exists && !same(before, now)))
                continue;
            SafeWrite how;
            how.old = exists ? &before : nullptr;
            how.newMode = S_IRUSR | S_IWUSR; // what a user opened is the user's own business
            how.replace = exists;
            const int r = writeBesideAndRename(sys, dir.get(), kListName, *updated, how);
            if (r == -EEXIST && !exists)
                continue; // one appeared meanwhile: add to that one
            return r == 0;
        }
        return false;
    }

private:
    static bool same(const FileStatus &a, const FileStatus &b)
    {
        return a.device == b.device && a.inode == b.inode && a.size == b.size && a.modified.tv_sec == b.modified.tv_sec
            && a.modified.tv_nsec == b.modified.tv_nsec;
    }

    // The data folder, made (for the user alone, as the desktop makes it)
    // when it is not there yet.
    int openFolder(const QByteArray &folder)
    {
        const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
        const int fd = m_sys->openAt(AT_FDCWD, folder, flags);
        if (fd != -ENOENT)
            return fd;
        for (qsizetype slash = folder.indexOf('/', 1);; slash = folder.indexOf('/', slash + 1)) {
            const int r = m_sys->makeFolderAt(AT_FDCWD, slash < 0 ? folder : folder.left(slash), S_IRWXU);
            if (r < 0 && r != -EEXIST)
                return r;
            if (slash < 0)
                break;
        }
        return m_sys->openAt(AT_FDCWD, folder, flags);
    }

    bool read(int dirFd, const FileStatus &status, QByteArray &bytes)
    {
        Fd file(*m_sys, m_sys->openAt(dirFd, kListName, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
        FileStatus opened;
        if (!file.ok() || m_sys->stat(file.get(), opened) != 0 || !S_ISREG(opened.mode) || opened.inode != status.inode)
            return false;
        char buffer[65536];
        for (;;) {
            const qint64 n = m_sys->read(file.get(), buffer, sizeof buffer);
            if (n < 0)
                return false;
            if (n == 0)
                return true;
            bytes.append(buffer, qsizetype(n));
            if (bytes.size() > kLargestList)
                return false;
        }
    }

    std::shared_ptr<FileOpsSystem> m_sys;
};

} // namespace

std::shared_ptr<RecentFiles> systemRecentFiles(std::shared_ptr<FileOpsSystem> sys)
{
    return std::make_shared<SystemRecentFiles>(sys ? std::move(sys) : systemFileOps());
}

QString recentMimeType(const QString &path)
{
    const QMimeDatabase db;
    const QString name = paths::lastComponent(path);
    // openRegularFile refuses a FIFO or a device instead of waiting on it.
    Fd file(openRegularFile(path));
    QByteArray head;
    if (file.ok()) {
        head.resize(4096);
        const ssize_t n = ::read(file.get(), head.data(), size_t(head.size()));
        head.resize(n > 0 ? qsizetype(n) : 0);
        return db.mimeTypeForFileNameAndData(name, head).name();
    }
    return db.mimeTypeForFile(name, QMimeDatabase::MatchExtension).name();
}

std::optional<QByteArray> addRecentUse(const QByteArray &document, const RecentUse &use)
{
    const QByteArray uri = fileUri(use.path);
    const QString stamp = stampOf(use.time);
    if (document.trimmed().isEmpty()) {
        const Names names(nullptr);
        const NewElements fresh{use, names, QString::fromLatin1(uri), stamp};
        const QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                            "<xbel version=\"1.0\"\n"
                                            "      xmlns:bookmark=\"%1\"\n"
                                            "      xmlns:mime=\"%2\"\n"
                                            ">\n")
                                 .arg(kBookmarkNamespace, kMimeNamespace)
            + indent(1) + fresh.bookmark(1) + QLatin1String("\n</xbel>\n");
        return text.toUtf8();
    }

    const bool bom = document.startsWith(kUtf8Bom);
    QStringDecoder decoder(QStringConverter::Utf8);
    const QString text = decoder(bom ? document.mid(kUtf8Bom.size()) : document);
    if (decoder.hasError())
        return {};
    const std::optional<Document> doc = parse(text);
    if (!doc)
        return {};
    const Names names(&*doc);
    const NewElements fresh{use, names, QString::fromLatin1(uri), stamp};

    const Element &root = doc->elements.front();
    const int listed = childOf(*doc, 0, [&](const Element &e) {
        return isXbel(*doc, e, u"bookmark") && e.attributes.value(QStringLiteral("href")) == fresh.uri;
    });
    QString out;
    if (listed < 0) {
        out = text.left(root.start) + rewritten(*doc, 0, std::nullopt, {}, fresh.bookmark(root.depth + 1))
            + text.mid(root.end);
    } else {
        const Element &b = doc->elements[size_t(listed)];
        out = text.left(b.start) + updatedBookmark(*doc, listed, fresh) + text.mid(b.end);
    }
    return (bom ? kUtf8Bom : QByteArray()) + out.toUtf8();
}

} // namespace zelk::platform
