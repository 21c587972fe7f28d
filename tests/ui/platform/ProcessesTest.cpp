// The real process starts: a small script stands in for the program and
// writes down the arguments it got and the folder it started in.
#include "core/platform/FileNames.h"
#include "ui/platform/Processes.h"
#include "support/ui/Fixtures.h"

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace zelk;
using zelk::test::FixtureDir;

namespace {

// Starts real child processes through platform::Processes and checks what reached them: argument
// bytes, working folder, desktop entry expansion and PATH lookup. The fixture writes a shell
// script that records its start in the file `out`. A test starts the script and then calls
// recorded(), which waits for that file, parses it and deletes it, so each start has to be read
// back before the next one. The URL test at the end needs neither the script nor the fixture.
class ProcessesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        out = dir.nativePath() + "out";
        script = dir.nativePath() + "record.sh";
        // Each argument NUL-terminated after the working folder; written
        // under a temporary name and renamed, so a reader never sees half.
        QFile f(QString::fromUtf8(script));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Started in /w with a and b, the script leaves "/w\n", NUL, "a", NUL, "b", NUL. The path
        // of `out` stands between single quotes in the script, so it must not contain one itself.
        f.write("#!/bin/sh\n{ pwd; printf '\\0'; for a in \"$@\"; do printf '%s\\0' \"$a\"; done; } > '" + out
                + ".tmp' && mv '" + out + ".tmp' '" + out + "'\n");
        // Closed before any start: this flushes the text, and Linux refuses to execute a file that
        // is still open for writing.
        f.close();
        ASSERT_EQ(::chmod(script.constData(), 0755), 0);
    }

    // The working folder and the arguments the script was started with.
    std::pair<QByteArray, QList<QByteArray>> recorded()
    {
        QFile f(QString::fromUtf8(out));
        // The start does not wait for the script to finish, so the file is polled for up to ten
        // seconds. On a timeout the test goes on, and the failed open below returns an empty pair.
        EXPECT_TRUE(QTest::qWaitFor([&] { return f.exists(); }, 10000)) << "the program did not start";
        if (!f.open(QIODevice::ReadOnly))
            return {};
        // "/w\n", "a", "b" and an empty tail come out of the example above. The tail is dropped,
        // and trimming takes the newline of pwd off the folder. An empty argument would survive as
        // an empty part.
        QList<QByteArray> parts = f.readAll().split('\0');
        f.close();
        // All starts in a test share this one name. A file left behind would satisfy the next wait
        // at once with old data.
        f.remove();
        if (parts.isEmpty())
            return {};
        parts.removeLast(); // after the last terminator
        const QByteArray cwd = parts.takeFirst().trimmed();
        return {cwd, parts};
    }

    FixtureDir dir;
    QByteArray out, script;
    std::shared_ptr<platform::Processes> processes = platform::systemProcesses();
};

TEST_F(ProcessesTest, ArgumentsArriveOneByOneUnchanged)
{
    dir.dir("work dir");
    const QString folder = dir.path() + QStringLiteral("work dir/");
    const QList<QByteArray> args = {"/x/two words.txt", "say \"hi\" 'there'", "$(touch pwned)", "-rf",
                                    "`id`;|&<>*?",      "back\\slash",        "tab\tnew\nline"};
    QStringList texts;
    for (const QByteArray &a : args)
        texts << QString::fromUtf8(a);
    ASSERT_TRUE(processes->startDetached(QString::fromUtf8(script), texts, folder));
    const auto [cwd, got] = recorded();
    EXPECT_EQ(cwd, dir.nativePath() + "work dir");
    EXPECT_EQ(got, args);
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("pwned")));
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("pwned")));
}

TEST_F(ProcessesTest, NamesThatAreNotUtf8KeepTheirBytes)
{
    // A lone 0xE9 byte is not valid UTF-8. The name has to survive decodeFileName() and the way
    // back to bytes when the child starts. The file itself is not created, as only its name is
    // passed.
    const QByteArray rawFolder = dir.nativePath() + "caf\xe9";
    ASSERT_EQ(::mkdir(rawFolder.constData(), 0755), 0);
    const QString folder = platform::decodeFileName(rawFolder + '/');
    const QByteArray rawFile = rawFolder + "/na\xefve.txt";
    ASSERT_TRUE(processes->startDetached(QString::fromUtf8(script), {platform::decodeFileName(rawFile)}, folder));
    const auto [cwd, got] = recorded();
    EXPECT_EQ(cwd, rawFolder);
    EXPECT_EQ(got, QList<QByteArray>{rawFile});
    // QTemporaryDir cannot name it to remove it.
    ::rmdir(rawFolder.constData());
}

TEST_F(ProcessesTest, DesktopEntryStartsItsExecLineWithTheFile)
{
    dir.dir("some \"quoted\" folder");
    const QString folder = dir.path() + QStringLiteral("some \"quoted\" folder/");
    const QByteArray file = dir.nativePath() + "some \"quoted\" folder/it's a \"test\" $(x).txt";
    QFile(QString::fromUtf8(file)).open(QIODevice::WriteOnly);

    const struct
    {
        const char *exec;
        QList<QByteArray> expected;
    } cases[] = {
        {"%f", {file}},
        {"--open %F", {"--open", file}},
        // A URL field code: compared below by what it names.
        {"\"with space arg\" %u", {"with space arg", file}},
    };
    int n = 0;
    for (const auto &c : cases) {
        const QString entry = dir.path() + QStringLiteral("editor %1.desktop").arg(++n);
        QFile f(entry);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + script + " " + c.exec + "\n");
        f.close();
        ASSERT_TRUE(processes->launchDesktopEntry(entry, {QString::fromUtf8(file)}, folder)) << c.exec;
        const auto [cwd, got] = recorded();
        EXPECT_EQ(cwd, dir.nativePath() + "some \"quoted\" folder") << c.exec;
        QList<QByteArray> decoded = got;
        // GIO may give a local file to %u as its path or as a file: URL.
        if (QByteArray(c.exec).endsWith("%u") && decoded.size() == 2 && decoded[1].startsWith("file://"))
            decoded[1] = QByteArray::fromPercentEncoding(decoded[1].mid(7));
        EXPECT_EQ(decoded, c.expected) << c.exec;
    }

    // Nothing selected: the program alone; an entry that names its own
    // folder starts there.
    const QString entry = dir.path() + QStringLiteral("own.desktop");
    QFile f(entry);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Desktop Entry]\nType=Application\nName=Own\nPath=/\nExec=" + script + " %F\n");
    f.close();
    ASSERT_TRUE(processes->launchDesktopEntry(entry, {}, folder));
    const auto [cwd, got] = recorded();
    EXPECT_EQ(cwd, QByteArray("/"));
    EXPECT_TRUE(got.isEmpty());

    // What is not a desktop entry starts nothing.
    EXPECT_FALSE(processes->launchDesktopEntry(dir.path() + QStringLiteral("missing.desktop"), {}, folder));
    EXPECT_FALSE(processes->launchDesktopEntry(QString::fromUtf8(file), {}, folder));
}

TEST_F(ProcessesTest, FindProgramLooksOnlyInAbsolutePathFolders)
{
    // PATH belongs to the whole test process, so it is put back before the last check.
    const QByteArray savedPath = qgetenv("PATH");
    dir.dir("bin");
    const QByteArray tool = dir.nativePath() + "bin/zelk-test-tool";
    QFile::copy(QString::fromUtf8(script), QString::fromUtf8(tool));
    ASSERT_EQ(::chmod(tool.constData(), 0755), 0);

    qputenv("PATH", "relative/bin:" + dir.nativePath() + "bin");
    EXPECT_EQ(processes->findProgram(QStringLiteral("zelk-test-tool")), QString::fromUtf8(tool));
    EXPECT_EQ(processes->findProgram(QString::fromUtf8(tool)), QString::fromUtf8(tool));
    EXPECT_TRUE(processes->findProgram(QStringLiteral("zelk-no-such-tool")).isEmpty());

    // "." and empty entries would mean the current folder: never searched.
    ASSERT_EQ(::chmod(tool.constData(), 0644), 0);
    // The name is still in a searched folder, but without execute permission it does not count as
    // a program.
    EXPECT_TRUE(processes->findProgram(QStringLiteral("zelk-test-tool")).isEmpty());
    // The third entry, "bin", is relative too, so nothing is left to search. The check after PATH
    // is restored shows that sh can be found otherwise.
    qputenv("PATH", ".::bin");
    EXPECT_TRUE(processes->findProgram(QStringLiteral("sh")).isEmpty());
    qputenv("PATH", savedPath);
    EXPECT_FALSE(processes->findProgram(QStringLiteral("sh")).isEmpty());
}

TEST(LocalFileUrl, KeepsEveryByte)
{
    const struct
    {
        QByteArray path;
        const char *url;
    } cases[] = {
        {"/home/u/My Files/", "file:///home/u/My%20Files/"},
        {"/tmp/a#b?c%d", "file:///tmp/a%23b%3Fc%25d"},
        {"/tmp/caf\xe9", "file:///tmp/caf%E9"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(platform::localFileUrl(platform::decodeFileName(c.path)).toEncoded(), QByteArray(c.url)) << c.url;
}

TEST(LocalFilePath, NamesOnlyAFileTheUrlCanName)
{
    const struct
    {
        const char *url;
        QByteArray path; // empty: no file
    } cases[] = {
        {"file:///home/u/My%20Files/", "/home/u/My Files/"},
        {"file:///tmp/a%23b%3Fc%25d", "/tmp/a#b?c%d"},
        {"file:///tmp/caf%E9", "/tmp/caf\xe9"},
        {"file:///tmp/a%252Fb", "/tmp/a%2Fb"},
        {"file://localhost/etc/hosts", "/etc/hosts"},
        {"file:///", "/"},
        // A NUL would end the path early: "a%00b" is no "a".
        {"file:///dir/a%00b", ""},
        {"file:///dir/%00/b", ""},
        // A "/" inside a name would make two names of one.
        {"file:///dir/a%2Fb", ""},
        {"file:///dir/a%2fb/c", ""},
        {"file://otherhost/etc/hosts", ""},
        {"https://example.org/a", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        const QString path = platform::localFilePath(QUrl::fromEncoded(c.url));
        EXPECT_EQ(path, c.path.isEmpty() ? QString() : platform::decodeFileName(c.path));
        if (!c.path.isEmpty())
            EXPECT_EQ(platform::localFilePath(platform::localFileUrl(path)), path) << "and back";
    }
    // The list keeps the good ones, in order.
    EXPECT_EQ(platform::localFilePaths(
                  {QUrl::fromEncoded("file:///b"), QUrl::fromEncoded("file:///x%00y"), QUrl::fromEncoded("file:///a")}),
              (QStringList{"/b", "/a"}));
}

} // namespace
