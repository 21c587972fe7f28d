// The desktop's list of recent files: what an add writes into the bookmark
// file, that every other program's entry stays as it was, and that a list
// this cannot read, or may not write, is left alone.
#include "core/platform/RecentFiles.h"
#include "core/platform/FileNames.h"
#include "support/core/FaultyFileOps.h"
#include "support/core/FixtureDir.h"
#include "support/core/ScopedEnvironment.h"

#include <QDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <map>

#include <sys/stat.h>
#include <unistd.h>

using namespace zelk;
using namespace zelk::platform;
using namespace zelk::test;

namespace {

const QString kBookmarkNs = QStringLiteral("http://www.freedesktop.org/standards/desktop-bookmarks");
const QString kMimeNs = QStringLiteral("http://www.freedesktop.org/standards/shared-mime-info");

// A list as GTK writes it, with one entry of another program.
const QByteArray kGtkList =
    QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<xbel version=\"1.0\"\n"
                      "      xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\"\n"
                      "      xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\"\n"
                      ">\n"
                      "  <bookmark href=\"file:///home/u/a&amp;b&apos;s.txt\" added=\"2026-12-31T21:03:12.066371Z\" "
                      "modified=\"2026-12-31T21:03:12.066376Z\" visited=\"2026-12-31T21:03:12.066372Z\">\n"
                      "    <info>\n"
                      "      <metadata owner=\"http://freedesktop.org\">\n"
                      "        <mime:mime-type type=\"text/plain\"/>\n"
                      "        <bookmark:applications>\n"
                      "          <bookmark:application name=\"My App\" exec=\"&apos;/opt/my app/x %u&apos;\" "
                      "modified=\"2026-12-31T21:03:12.066374Z\" count=\"1\"/>\n"
                      "        </bookmark:applications>\n"
                      "      </metadata>\n"
                      "    </info>\n"
                      "  </bookmark>\n"
                      "</xbel>");

struct App
{
    QString exec, modified;
    int count = 0;
};
struct Entry
{
    QString added, modified, visited, mime;
    std::map<QString, App> apps;
};

// The entries of a list, read with namespaces as any reader of the format
// does; nothing when it is not well-formed.
std::optional<std::map<QString, Entry>> entries(const QByteArray &document)
{
    std::map<QString, Entry> found;
    QXmlStreamReader reader(document);
    Entry *current = nullptr;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes a = reader.attributes();
        if (reader.name() == u"bookmark" && reader.namespaceUri().isEmpty()) {
            current = &found[a.value(QStringLiteral("href")).toString()];
            current->added = a.value(QStringLiteral("added")).toString();
            current->modified = a.value(QStringLiteral("modified")).toString();
            current->visited = a.value(QStringLiteral("visited")).toString();
        } else if (current && reader.namespaceUri() == kMimeNs && reader.name() == u"mime-type") {
            current->mime = a.value(QStringLiteral("type")).toString();
        } else if (current && reader.namespaceUri() == kBookmarkNs && reader.name() == u"application") {
            App &app = current->apps[a.value(QStringLiteral("name")).toString()];
            app.exec = a.value(QStringLiteral("exec")).toString();
            app.modified = a.value(QStringLiteral("modified")).toString();
            app.count = a.value(QStringLiteral("count")).toInt();
        }
    }
    if (reader.hasError())
        return {};
    return found;
}

RecentUse use(const QString &path, const QString &mime = QStringLiteral("text/plain"))
{
    RecentUse u;
    u.path = path;
    u.mimeType = mime;
    u.appName = QStringLiteral("Zelk");
    u.appExec = QStringLiteral("/opt/zelk/Zelk %u");
    u.time = QDateTime(QDate(2027, 3, 4), QTime(5, 6, 7, 890), Qt::UTC);
    return u;
}

const QString kStamp = QStringLiteral("2027-03-04T05:06:07.890000Z");

TEST(RecentFiles, ANewListHoldsTheUseAsTheFormatSays)
{
    const std::optional<QByteArray> written = addRecentUse({}, use(QStringLiteral("/home/u/notes one.txt")));
    ASSERT_TRUE(written);
    const auto list = entries(*written);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 1u);
    const Entry &e = list->at(QStringLiteral("file:///home/u/notes%20one.txt"));
    EXPECT_EQ(e.added, kStamp);
    EXPECT_EQ(e.modified, kStamp);
    EXPECT_EQ(e.visited, kStamp);
    EXPECT_EQ(e.mime, QStringLiteral("text/plain"));
    ASSERT_EQ(e.apps.size(), 1u);
    const App &app = e.apps.at(QStringLiteral("Zelk"));
    // The command line is kept shell-quoted, as GLib keeps it.
    EXPECT_EQ(app.exec, QStringLiteral("'/opt/zelk/Zelk %u'"));
    EXPECT_EQ(app.count, 1);
    EXPECT_EQ(app.modified, kStamp);
}

TEST(RecentFiles, AnotherProgramsEntryStaysByteForByte)
{
    // A list with a comment and an element no desktop writes, beside GTK's entry.
    QByteArray document = kGtkList;
    const QByteArray extra =
        "  <!-- kept -->\n  <bookmark href=\"file:///x\"><title>T</title><odd a=\"1\"/></bookmark>\n";
    document.insert(document.indexOf("</xbel>"), extra);
    const QByteArray gtkEntry =
        kGtkList.mid(kGtkList.indexOf("  <bookmark"), kGtkList.indexOf("</xbel>") - kGtkList.indexOf("  <bookmark"));

    const std::optional<QByteArray> written =
        addRecentUse(document, use(QStringLiteral("/home/u/b.png"), QStringLiteral("image/png")));
    ASSERT_TRUE(written);
    // Everything that was there is still there as it was written: the
    // header, both entries, the comment.
    EXPECT_TRUE(written->startsWith(document.left(document.indexOf("  <bookmark"))));
    EXPECT_TRUE(written->contains(gtkEntry));
    EXPECT_TRUE(written->contains(extra));
    const auto list = entries(*written);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->size(), 3u);
    EXPECT_EQ(list->at(QStringLiteral("file:///home/u/b.png")).mime, QStringLiteral("image/png"));
    EXPECT_EQ(list->at(QStringLiteral("file:///home/u/a&b's.txt")).apps.count(QStringLiteral("My App")), 1u);
}

TEST(RecentFiles, TheSameFileAgainUpdatesItsEntryAndKeepsTheOtherProgram)
{
    const QString path = QStringLiteral("/home/u/a&b's.txt");
    std::optional<QByteArray> written = addRecentUse(kGtkList, use(path, QStringLiteral("text/x-other")));
    ASSERT_TRUE(written);
    written = addRecentUse(*written, use(path));
    ASSERT_TRUE(written);
    // The other program's own line is untouched.
    EXPECT_TRUE(written->contains("<bookmark:application name=\"My App\" exec=\"&apos;/opt/my app/x %u&apos;\" "
                                  "modified=\"2026-12-31T21:03:12.066374Z\" count=\"1\"/>"));
    const auto list = entries(*written);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 1u);
    const Entry &e = list->begin()->second;
    EXPECT_EQ(list->begin()->first, QStringLiteral("file:///home/u/a&b's.txt"));
    EXPECT_EQ(e.added, QStringLiteral("2026-12-31T21:03:12.066371Z"));
    EXPECT_EQ(e.modified, kStamp);
    EXPECT_EQ(e.visited, kStamp);
    // The type the entry had stays: the program that made it knew the file.
    EXPECT_EQ(e.mime, QStringLiteral("text/plain"));
    ASSERT_EQ(e.apps.size(), 2u);
    EXPECT_EQ(e.apps.at(QStringLiteral("Zelk")).count, 2);
    EXPECT_EQ(e.apps.at(QStringLiteral("My App")).count, 1);
}

TEST(RecentFiles, AnEntryMissingPartsGetsThem)
{
    // Lists other writers make: an entry with parts missing or written
    // empty, a root with no namespaces declared, another prefix.
    const QByteArray head = "<?xml version=\"1.0\"?>\n<xbel version=\"1.0\" xmlns:bookmark=\"" + kBookmarkNs.toUtf8()
        + "\" xmlns:mime=\"" + kMimeNs.toUtf8() + "\">\n";
    const QByteArray b = "<bookmark href=\"file:///f.txt\" added=\"2020-01-01T00:00:00Z\"";
    const QList<QByteArray> documents{
        "<xbel version=\"1.0\"/>",
        "<xbel version=\"1.0\">" + b + "/></xbel>",
        head + b + "/></xbel>",
        head + b + "><info/></bookmark></xbel>",
        head + b + "><info><metadata owner=\"http://freedesktop.org\"/></info></bookmark></xbel>",
        head + b + "><info><metadata owner=\"other\"><x/></metadata></info></bookmark></xbel>",
        head + b
            + "><info><metadata owner=\"http://freedesktop.org\"><mime:mime-type type=\"text/plain\"/>"
              "<bookmark:applications/></metadata></info></bookmark></xbel>",
        "<xbel xmlns:b=\"" + kBookmarkNs.toUtf8() + "\" xmlns:mime=\"urn:other\">" + b
            + "><info><metadata owner=\"http://freedesktop.org\"><b:applications><b:application name=\"o\" "
              "exec=\"o\" count=\"4\"/></b:applications></metadata></info></bookmark></xbel>",
    };
    for (const QByteArray &document : documents) {
        SCOPED_TRACE(document.toStdString());
        const std::optional<QByteArray> written = addRecentUse(document, use(QStringLiteral("/f.txt")));
        ASSERT_TRUE(written);
        const auto list = entries(*written);
        ASSERT_TRUE(list) << written->toStdString();
        ASSERT_EQ(list->size(), 1u) << written->toStdString();
        const Entry &e = list->at(QStringLiteral("file:///f.txt"));
        EXPECT_EQ(e.mime, QStringLiteral("text/plain"));
        ASSERT_EQ(e.apps.count(QStringLiteral("Zelk")), 1u) << written->toStdString();
        EXPECT_EQ(e.apps.at(QStringLiteral("Zelk")).count, 1);
        EXPECT_EQ(e.visited, kStamp);
        if (document.contains("name=\"o\"")) {
            EXPECT_EQ(e.apps.at(QStringLiteral("o")).count, 4);
        }
    }
}

TEST(RecentFiles, AListThatCannotBeReadGetsNothing)
{
    const QList<QByteArray> documents{
        "not a list",
        "<xbel version=\"1.0\"><bookmark href=\"file:///a\">",
        "<xbel></xbel><xbel/>",
        "<other/>",
        "<xbel>\xE9t\xE9</xbel>", // Latin-1, not UTF-8
        "<xbel><bookmark href=\"file:///a\"/></xbel",
    };
    for (const QByteArray &document : documents) {
        SCOPED_TRACE(document.toStdString());
        EXPECT_FALSE(addRecentUse(document, use(QStringLiteral("/f.txt"))));
    }
}

TEST(RecentFiles, TheUriIsSpeltAsGLibSpellsIt)
{
    // GLib's g_filename_to_uri for the same paths.
    const struct
    {
        QByteArray path;
        QByteArray uri;
    } cases[] = {
        {"/tmp/a b", "file:///tmp/a%20b"},
        {"/tmp/x&y=z", "file:///tmp/x&y=z"},
        {"/tmp/caf\xC3\xA9", "file:///tmp/caf%C3%A9"},
        {"/tmp/#?%;[]{}|~!$'()*+,-._:@", "file:///tmp/%23%3F%25%3B%5B%5D%7B%7D%7C~!$'()*+,-._:@"},
        {"/tmp/\x01\x7F\xFF", "file:///tmp/%01%7F%FF"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(fileUri(decodeFileName(c.path)), c.uri) << c.path.toStdString();
}

class RecentStore : public ::testing::Test
{
protected:
    void SetUp() override { env.set("XDG_DATA_HOME", (dir.path() + QStringLiteral("data/share")).toUtf8()); }
    QString listPath() const { return dir.path() + QStringLiteral("data/share/recently-used.xbel"); }
    QStringList namesInData() const
    {
        return QDir(dir.path() + QStringLiteral("data/share"))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    FixtureDir dir;
    ScopedEnvironment env;
};

TEST_F(RecentStore, TheListIsMadeForTheUserAlone)
{
    ASSERT_TRUE(systemRecentFiles()->add(use(QStringLiteral("/f.txt"))));
    ASSERT_TRUE(systemRecentFiles()->add(use(QStringLiteral("/g.txt"))));
    struct stat st = {};
    ASSERT_EQ(::stat(QFile::encodeName(listPath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(dir.path() + QStringLiteral("data/share")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    const auto list = entries(readFile(listPath()));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->size(), 2u);
    EXPECT_EQ(namesInData(), QStringList{QStringLiteral("recently-used.xbel")});
}

TEST_F(RecentStore, AListThatIsNotOneToRewriteIsLeftAsItIs)
{
    dir.dir("data");
    dir.dir("data/share");
    dir.file("data/other.xbel");
    writeFile(dir.path() + QStringLiteral("data/other.xbel"), kGtkList);
    const struct
    {
        const char *what;
        std::function<void()> make;
    } cases[] = {
        {"not a list", [&] { writeFile(listPath(), "garbage <"); }},
        {"read-only",
         [&] {
             writeFile(listPath(), kGtkList);
             dir.chmod("data/share/recently-used.xbel", 0400);
         }},
        {"a link", [&] { dir.symlink("../other.xbel", "data/share/recently-used.xbel"); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink(QFile::encodeName(listPath()).constData());
        c.make();
        const QByteArray before = readFile(listPath());
        EXPECT_FALSE(systemRecentFiles()->add(use(QStringLiteral("/f.txt"))));
        EXPECT_EQ(readFile(listPath()), before);
        EXPECT_EQ(namesInData(), QStringList{QStringLiteral("recently-used.xbel")});
    }
    EXPECT_EQ(readFile(dir.path() + QStringLiteral("data/other.xbel")), kGtkList);
}

TEST_F(RecentStore, AFailedWriteKeepsTheOldList)
{
    dir.dir("data");
    dir.dir("data/share");
    writeFile(listPath(), kGtkList);
    for (const auto call : {FaultyFileOps::Write, FaultyFileOps::Fsync, FaultyFileOps::RenameReplace}) {
        SCOPED_TRACE(int(call));
        auto faulty = std::make_shared<FaultyFileOps>();
        faulty->failOn(call, call == FaultyFileOps::RenameReplace ? QByteArray() : QByteArray(".recently-used.xbel*"),
                       ENOSPC);
        EXPECT_FALSE(systemRecentFiles(faulty)->add(use(QStringLiteral("/f.txt"))));
        EXPECT_EQ(readFile(listPath()), kGtkList);
        EXPECT_EQ(namesInData(), QStringList{QStringLiteral("recently-used.xbel")});
    }
}

} // namespace
