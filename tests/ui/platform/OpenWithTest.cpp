// Which applications open a type, and starting one: the real GIO against
// desktop entries and mimeapps.list files of the test's own. GIO reads the
// XDG folders once per process and keeps what it found, so the folders are
// made, and the environment pointed at them, before any test runs, and no
// test changes them afterwards.
#include "core/platform/FileNames.h"
#include "ui/platform/OpenWith.h"
#include "support/ui/Fixtures.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace zelk;
using platform::AppEntry;

namespace {

// Every type here is one of the test's own, so what the machine has
// installed for real types never joins in.
const QString kTypeA = QStringLiteral("application/x-zelk-a");
const QString kTypeB = QStringLiteral("application/x-zelk-b");
const QString kTypeD = QStringLiteral("application/x-zelk-d");
const QString kTypeE = QStringLiteral("application/x-zelk-e");
const QString kTypeNone = QStringLiteral("application/x-zelk-none");

class XdgFolders final : public ::testing::Environment
{
public:
    static XdgFolders *instance;

    QByteArray root() const { return QFile::encodeName(m_dir.path()); }
    QByteArray dataHome() const { return root() + "/data-home"; }
    QByteArray dataDir() const { return root() + "/data-dir"; }
    QByteArray out() const { return root() + "/out"; }
    QByteArray script() const { return root() + "/record.sh"; }
    QByteArray icon() const { return root() + "/beta.png"; }

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        for (const char *name : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"})
            m_saved.push_back({name, qgetenv(name), qEnvironmentVariableIsSet(name)});

        QDir().mkpath(QString::fromUtf8(dataHome() + "/applications/kde"));
        QDir().mkpath(QString::fromUtf8(dataDir() + "/applications"));
        QDir().mkpath(QString::fromUtf8(root() + "/config-home"));
        QDir().mkpath(QString::fromUtf8(root() + "/config-dir"));

        // The stand-in program: its working folder, then each argument,
        // NUL-terminated, written under a temporary name and renamed so a
        // reader never sees half.
        write(script(),
              "#!/bin/sh\n{ pwd; printf '\\0'; for a in \"$@\"; do printf '%s\\0' \"$a\"; done; } > '" + out()
                  + ".tmp' && mv '" + out() + ".tmp' '" + out() + "'\n");
        ASSERT_EQ(::chmod(script().constData(), 0755), 0);
        write(icon(), "");

        const QByteArray home = dataHome() + "/applications/";
        const QByteArray dir = dataDir() + "/applications/";
        write(home + "zelk-beta.desktop", entry("Beta", "MimeType=application/x-zelk-a;\nIcon=" + icon()));
        write(home + "zelk-override.desktop", entry("Override Home", ""));
        write(home + "kde/zelk-sub.desktop", entry("Sub", "MimeType=application/x-zelk-c;"));
        write(home + "zelk-recorder.desktop",
              "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + script()
                  + " --files %F\nMimeType=application/x-zelk-launch;\n");
        write(home + "zelk-recorder-uris.desktop",
              "[Desktop Entry]\nType=Application\nName=Recorder URIs\nExec=" + script() + " %U\n");
        write(home + "zelk-recorder-own.desktop",
              "[Desktop Entry]\nType=Application\nName=Recorder Own\nPath=/\nExec=" + script() + " %f\n");
        write(dir + "zelk-alpha.desktop",
              entry("alpha", "MimeType=application/x-zelk-a;application/x-zelk-b;\nIcon=accessories-text-editor"));
        write(dir + "zelk-delta.desktop", entry("Delta", "MimeType=application/x-zelk-a;"));
        write(dir + "zelk-nodisplay.desktop", entry("Quiet helper", "MimeType=application/x-zelk-a;\nNoDisplay=true"));
        write(dir + "zelk-hidden.desktop", entry("Gone", "MimeType=application/x-zelk-a;\nHidden=true"));
        write(dir + "zelk-elsewhere.desktop", entry("Elsewhere", "OnlyShowIn=NoSuchDesktop;"));
        write(dir + "zelk-gamma.desktop", entry("Gamma", "MimeType=application/x-zelk-c;"));
        write(dir + "zelk-override.desktop", entry("Override Dir", ""));

        // Which entry declares which type, as update-desktop-database
        // writes it beside the entries: GIO finds a folder's MimeType=
        // lines through this index.
        write(home + "mimeinfo.cache",
              "[MIME Cache]\n"
              "application/x-zelk-a=zelk-beta.desktop;\n"
              "application/x-zelk-c=kde-zelk-sub.desktop;\n"
              "application/x-zelk-launch=zelk-recorder.desktop;\n");
        write(dir + "mimeinfo.cache",
              "[MIME Cache]\n"
              "application/x-zelk-a=zelk-alpha.desktop;zelk-delta.desktop;zelk-nodisplay.desktop;zelk-hidden.desktop;\n"
              "application/x-zelk-b=zelk-alpha.desktop;\n"
              "application/x-zelk-c=zelk-gamma.desktop;\n");

        // The user's own choices outrank the system's.
        write(root() + "/config-home/mimeapps.list",
              "[Default Applications]\n"
              "application/x-zelk-a=zelk-beta.desktop\n"
              "application/x-zelk-d=zelk-gamma.desktop\n"
              "[Added Associations]\n"
              "application/x-zelk-b=zelk-gamma.desktop;\n"
              "[Removed Associations]\n"
              "application/x-zelk-a=zelk-delta.desktop;\n");
        write(root() + "/config-dir/mimeapps.list",
              "[Default Applications]\n"
              "application/x-zelk-a=zelk-alpha.desktop\n"
              "application/x-zelk-e=zelk-alpha.desktop\n");

        const QByteArray systemData = qEnvironmentVariableIsEmpty("XDG_DATA_DIRS")
            ? QByteArray("/usr/local/share:/usr/share")
            : qgetenv("XDG_DATA_DIRS");
        qputenv("XDG_DATA_HOME", dataHome());
        // The system's folders stay after the test's, for the MIME database.
        qputenv("XDG_DATA_DIRS", dataDir() + ':' + systemData);
        qputenv("XDG_CONFIG_HOME", root() + "/config-home");
        qputenv("XDG_CONFIG_DIRS", root() + "/config-dir");
        instance = this;
    }

    void TearDown() override
    {
        for (const Saved &s : m_saved) {
            if (s.was)
                qputenv(s.name, s.value);
            else
                qunsetenv(s.name);
        }
        instance = nullptr;
    }

private:
    static QByteArray entry(const QByteArray &name, const QByteArray &more)
    {
        return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=true %F\n" + more + '\n';
    }
    static void write(const QByteArray &path, const QByteArray &content)
    {
        QFile f(QString::fromUtf8(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.constData();
        f.write(content);
    }

    struct Saved
    {
        const char *name;
        QByteArray value;
        bool was;
    };
    QTemporaryDir m_dir;
    std::vector<Saved> m_saved;
};

XdgFolders *XdgFolders::instance = nullptr;
[[maybe_unused]] ::testing::Environment *const kXdgFolders = ::testing::AddGlobalTestEnvironment(new XdgFolders);

QStringList idsOf(const QList<AppEntry> &apps)
{
    QStringList ids;
    for (const AppEntry &a : apps)
        ids << a.id;
    return ids;
}

class OpenWithTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_NE(XdgFolders::instance, nullptr); }
    const XdgFolders &xdg() const { return *XdgFolders::instance; }

    // The working folder and the arguments the stand-in was started with.
    std::pair<QByteArray, QList<QByteArray>> recorded()
    {
        QFile f(QString::fromUtf8(xdg().out()));
        EXPECT_TRUE(QTest::qWaitFor([&] { return f.exists(); }, 10000)) << "the program did not start";
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QList<QByteArray> parts = f.readAll().split('\0');
        f.close();
        f.remove();
        if (parts.isEmpty())
            return {};
        parts.removeLast(); // after the last terminator
        const QByteArray cwd = parts.takeFirst().trimmed();
        return {cwd, parts};
    }

    std::shared_ptr<platform::Applications> apps = platform::systemApplications();
};

TEST_F(OpenWithTest, ForTypePutsTheDefaultFirstAndKeepsEachOnce)
{
    const struct
    {
        QString type;
        QStringList ids;
    } cases[] = {
        // The user's default beats the system configuration's; the
        // association the user removed is gone; a helper hidden from menus
        // stays; an entry marked Hidden counts as deleted; then the nearer
        // data folder before the farther.
        {kTypeA, {"zelk-beta.desktop", "zelk-alpha.desktop", "zelk-nodisplay.desktop"}},
        // An association the user added comes before those declared.
        {kTypeB, {"zelk-gamma.desktop", "zelk-alpha.desktop"}},
        // No default set: the nearer folder's entry comes first (an entry
        // in a subfolder has the subfolder in its id).
        {QStringLiteral("application/x-zelk-c"), {"kde-zelk-sub.desktop", "zelk-gamma.desktop"}},
        // A default that does not declare the type is still the default.
        {kTypeD, {"zelk-gamma.desktop"}},
        // A default set in the system's configuration.
        {kTypeE, {"zelk-alpha.desktop"}},
        {kTypeNone, {}},
        {QString(), {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(idsOf(apps->forType(c.type)), c.ids) << qPrintable(c.type);
}

TEST_F(OpenWithTest, DefaultForNamesTheDefaultOrNothing)
{
    const struct
    {
        QString type;
        QString id;
    } cases[] = {
        {kTypeA, "zelk-beta.desktop"},
        {kTypeD, "zelk-gamma.desktop"},
        {kTypeE, "zelk-alpha.desktop"},
        {kTypeNone, ""},
        {QString(), ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(apps->defaultFor(c.type), c.id) << qPrintable(c.type);
}

TEST_F(OpenWithTest, EntriesCarryNameIconAndFile)
{
    const QList<AppEntry> a = apps->forType(kTypeA);
    ASSERT_GE(a.size(), 2);
    EXPECT_EQ(a[0],
              (AppEntry{"zelk-beta.desktop", "Beta", QString::fromUtf8(xdg().icon()),
                        QString::fromUtf8(xdg().dataHome() + "/applications/zelk-beta.desktop")}));
    const QList<AppEntry> e = apps->forType(kTypeE);
    ASSERT_EQ(e.size(), 1);
    EXPECT_EQ(e[0],
              (AppEntry{"zelk-alpha.desktop", "alpha", "accessories-text-editor",
                        QString::fromUtf8(xdg().dataDir() + "/applications/zelk-alpha.desktop")}));
}

TEST_F(OpenWithTest, AllShowsWhatMenusShowSortedByName)
{
    const QList<AppEntry> all = apps->all();
    const QStringList ids = idsOf(all);
    for (const char *shown : {"zelk-alpha.desktop", "zelk-beta.desktop", "zelk-delta.desktop", "zelk-gamma.desktop",
                              "zelk-override.desktop", "kde-zelk-sub.desktop", "zelk-recorder.desktop"})
        EXPECT_TRUE(ids.contains(QLatin1String(shown))) << shown;
    for (const char *notShown : {"zelk-nodisplay.desktop", "zelk-hidden.desktop", "zelk-elsewhere.desktop"})
        EXPECT_FALSE(ids.contains(QLatin1String(notShown))) << notShown;
    EXPECT_EQ(ids.count(QStringLiteral("zelk-override.desktop")), 1);
    for (const AppEntry &a : all) {
        // The user's own entry hides the system's of the same id.
        if (a.id == u"zelk-override.desktop") {
            EXPECT_EQ(a.name, QStringLiteral("Override Home"));
            EXPECT_EQ(a.desktopFile, QString::fromUtf8(xdg().dataHome() + "/applications/zelk-override.desktop"));
        }
    }
    for (qsizetype i = 1; i < all.size(); ++i)
        EXPECT_LE(all[i - 1].name.compare(all[i].name, Qt::CaseInsensitive), 0)
            << qPrintable(all[i - 1].name) << " before " << qPrintable(all[i].name);
    // "alpha" sorts with the capitals, not after them.
    EXPECT_LT(ids.indexOf(QStringLiteral("zelk-alpha.desktop")), ids.indexOf(QStringLiteral("zelk-beta.desktop")));
}

TEST_F(OpenWithTest, LaunchHandsEachPathOverAsOneArgument)
{
    zelk::test::FixtureDir files;
    files.dir("work dir");
    const QByteArray spaced = files.nativePath() + "two words.txt";
    const QByteArray quoted = files.nativePath() + "it's a \"test\" $(touch pwned) `id`;|&.txt";
    const QByteArray raw = files.nativePath() + "caf\xe9 na\xefve.txt";
    const QStringList paths = {QString::fromUtf8(spaced), QString::fromUtf8(quoted), platform::decodeFileName(raw)};

    ASSERT_TRUE(apps->launch(QStringLiteral("zelk-recorder.desktop"), paths, files.path() + "work dir/"));
    auto [cwd, got] = recorded();
    EXPECT_EQ(cwd, files.nativePath() + "work dir");
    EXPECT_EQ(got, (QList<QByteArray>{"--files", spaced, quoted, raw}));

    // A URL field code gets file: URLs that name the same bytes.
    ASSERT_TRUE(apps->launch(QStringLiteral("zelk-recorder-uris.desktop"), paths));
    std::tie(cwd, got) = recorded();
    QList<QByteArray> named;
    for (const QByteArray &arg : got)
        named << (arg.startsWith("file://") ? QByteArray::fromPercentEncoding(arg.mid(7)) : arg);
    EXPECT_EQ(named, (QList<QByteArray>{spaced, quoted, raw}));

    // An entry with a folder of its own starts there, whatever it is given.
    ASSERT_TRUE(apps->launch(QStringLiteral("zelk-recorder-own.desktop"), {paths[0]}, files.path()));
    std::tie(cwd, got) = recorded();
    EXPECT_EQ(cwd, QByteArray("/"));
    EXPECT_EQ(got, QList<QByteArray>{spaced});

    // Nothing was run through a shell.
    EXPECT_FALSE(QFile::exists(files.path() + "pwned"));
    EXPECT_FALSE(QFile::exists(files.path() + "work dir/pwned"));
}

TEST_F(OpenWithTest, LaunchOfAnUnknownApplicationFails)
{
    for (const char *id : {"", "zelk-no-such.desktop", "zelk-hidden.desktop", "../zelk-beta.desktop"})
        EXPECT_FALSE(apps->launch(QLatin1String(id), {QStringLiteral("/tmp/x")})) << id;
    EXPECT_FALSE(QFile::exists(QString::fromUtf8(xdg().out())));
}

TEST(MimeTypeOfName, DecidesByTheNameAlone)
{
    const struct
    {
        QByteArray name;
        bool isDir;
        const char *type;
    } cases[] = {
        {"notes.txt", false, "text/plain"},
        {"PHOTO.JPG", false, "image/jpeg"},
        {"backup.tar.gz", false, "application/x-compressed-tar"},
        {"caf\xe9.txt", false, "text/plain"},
        {"no-extension", false, "application/octet-stream"},
        // The name says nothing about a folder.
        {"pictures.jpg", true, "inode/directory"},
        // Not a real file: nothing is opened to guess.
        {"/no/such/folder/readme.md", false, "text/markdown"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(platform::mimeTypeOfName(platform::decodeFileName(c.name), c.isDir), QLatin1String(c.type))
            << c.name.constData();
}

} // namespace
