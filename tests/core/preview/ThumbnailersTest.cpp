/*
 * Follows a thumbnailer from its key file to the PNG that an outside program makes. An Exec line
 * is split into arguments, an entry is chosen by MIME type, the field codes are filled in, and the
 * program is run with a time limit and a cancel flag. The tests that run something write small
 * shell scripts into a fixture folder and then read what those left there, such as their pid or
 * the arguments they were given. The outcome tells whether a PNG was obtained and whether the
 * program had to be killed.
 */
#include "core/platform/FileNames.h"
#include "core/platform/ProcessRun.h"
#include "core/preview/Thumbnailers.h"
#include "support/core/FixtureDir.h"
#include "support/core/ScopedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>

using namespace zelk;

namespace {

TEST(Thumbnailers, ExecIsSplitByTheDesktopEntryRules)
{
    struct Case
    {
        QString exec;
        // No value means the whole line is refused, which differs from a list holding an empty
        // argument, as "thumb \"\"" gives.
        std::optional<QStringList> args;
    };
    // Splitting leaves field codes as they are. Quoted text joins what touches it, so pre"quoted
    // part"post is one argument. Within quotes a backslash may stand before a quote, a backslash,
    // a dollar sign or a backtick, but not before n. Outside quotes, characters with a meaning to
    // a shell refuse the line, since no shell is there to interpret them.
    const Case cases[] = {
        {QStringLiteral("/usr/bin/thumb -s %s %u %o"), QStringList{"/usr/bin/thumb", "-s", "%s", "%u", "%o"}},
        {QStringLiteral("  thumb   %i  "), QStringList{"thumb", "%i"}},
        {QStringLiteral("thumb \"two words\" %i"), QStringList{"thumb", "two words", "%i"}},
        {QStringLiteral("thumb \"a\\\"b\" \"c\\\\d\" \"\\$e\" \"\\`f\""),
         QStringList{"thumb", "a\"b", "c\\d", "$e", "`f"}},
        {QStringLiteral("thumb \"\""), QStringList{"thumb", ""}},
        {QStringLiteral("thumb pre\"quoted part\"post"), QStringList{"thumb", "prequoted partpost"}},
        {QStringLiteral("thumb \"open"), std::nullopt},
        {QStringLiteral("thumb \"bad \\n escape\""), std::nullopt},
        {QStringLiteral("thumb \"bare $ inside\""), std::nullopt},
        {QStringLiteral("thumb %i; rm -rf ~"), std::nullopt},
        {QStringLiteral("thumb %i | sh"), std::nullopt},
        {QStringLiteral("thumb $(id)"), std::nullopt},
        {QStringLiteral("thumb 'single'"), std::nullopt},
        {QStringLiteral("thumb a\\ b"), std::nullopt},
        {QStringLiteral("   "), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.exec.toStdString());
        EXPECT_EQ(splitExec(c.exec), c.args);
    }
}

TEST(Thumbnailers, FieldCodesBecomePartOfTheirOwnArgumentOnly)
{
    // The name holds blanks, quotes, shell text and even a "%o". It must arrive as one argument
    // with all of that intact, so inserted text is neither split nor searched for codes again.
    const QString input = QStringLiteral("/p/a b; rm -rf ~ \"$(id)\" %o.mkv");
    const QString output = QStringLiteral("/c/.out.png");
    const QByteArray uri = "file:///p/a%20b;%20rm";
    struct Case
    {
        QStringList exec;
        std::optional<QStringList> args;
    };
    // "%%" becomes one percent sign and is not read a second time: "%%s" ends as "%s" and not as
    // "256". An unknown code or a lone percent sign at the end refuses the whole list.
    const Case cases[] = {
        {{"t", "-s", "%s", "%u", "%o"}, QStringList{"t", "-s", "256", QString::fromLatin1(uri), output}},
        {{"t", "%i"}, QStringList{"t", input}},
        {{"t", "--size=%s", "in:%i"}, QStringList{"t", "--size=256", "in:" + input}},
        {{"t", "100%%", "%%s"}, QStringList{"t", "100%", "%s"}},
        {{"t", "%f"}, std::nullopt},
        {{"t", "50%"}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.exec.join(u' ').toStdString());
        EXPECT_EQ(expandThumbnailerArgs(c.exec, input, output, 256, uri), c.args);
    }
}

class ThumbnailerFiles : public ::testing::Test
{
protected:
    test::FixtureDir dir;

    // An executable script in the fixture.
    QString script(const QByteArray &name, const QByteArray &body)
    {
        test::writeFile(dir.path() + QString::fromLatin1(name), "#!/bin/sh\n" + body);
        // The script's path is started directly as a program, so it needs the execute permission.
        dir.chmod(name, 0755);
        return dir.path() + QString::fromLatin1(name);
    }
    void entry(const QByteArray &folder, const QByteArray &name, const QByteArray &content)
    {
        if (!QDir(dir.path() + QString::fromLatin1(folder)).exists())
            dir.dir(folder);
        test::writeFile(dir.path() + QString::fromLatin1(folder + '/' + name), content);
    }
};

TEST_F(ThumbnailerFiles, KeyFilesAreReadFirstFolderFirst)
{
    const QString program = script("thumb.sh", "exit 0\n");
    const QByteArray exec = program.toUtf8();
    // Folder "a" is listed first, so this file hides the one of the same name in "b" completely;
    // the types are not merged, and video/hidden finds nothing below. The Exec under [Other] does
    // not count.
    entry("a", "video.thumbnailer",
          "# comment\n[Other]\nExec=ignored\n[Thumbnailer Entry]\nTryExec=" + exec + "\nExec=" + exec
              + " -s %s \"%u\" %o\nMimeType=video/mp4;video/x-matroska;\n");
    entry("b", "video.thumbnailer", "[Thumbnailer Entry]\nExec=/bin/true %i\nMimeType=video/hidden;\n");
    // The file contains "\s", the key file escape for a blank. It is undone before the line is
    // split, which makes "--space" an argument of its own. The last MIME type needs no closing
    // semicolon.
    entry("b", "doc.thumbnailer", "[Thumbnailer Entry]\nExec=" + exec + "\\s--space %i %o\nMimeType=application/pdf\n");
    // This entry and the three after it are each dropped for one reason: the TryExec program does
    // not exist, Exec is absent, Exec holds a shell character, or the program is given by a
    // relative path. That leaves two of the seven files.
    entry("b", "missing.thumbnailer", "[Thumbnailer Entry]\nTryExec=/no/such/program\nExec=/bin/true\nMimeType=a/b;\n");
    entry("b", "noexec.thumbnailer", "[Thumbnailer Entry]\nMimeType=a/b;\n");
    entry("b", "shell.thumbnailer", "[Thumbnailer Entry]\nExec=/bin/true %i; rm x\nMimeType=a/b;\n");
    entry("b", "relative.thumbnailer", "[Thumbnailer Entry]\nExec=bin/true %i\nMimeType=a/b;\n");

    const QList<Thumbnailer> found =
        loadThumbnailers({dir.path() + QStringLiteral("a/"), dir.path() + QStringLiteral("b/")});
    ASSERT_EQ(found.size(), 2);
    const Thumbnailer *video = thumbnailerFor(found, {QStringLiteral("video/x-matroska")});
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->program, program);
    EXPECT_EQ(video->exec, (QStringList{program, "-s", "%s", "%u", "%o"}));
    EXPECT_EQ(video->mimeTypes, (QStringList{"video/mp4", "video/x-matroska"}));
    EXPECT_EQ(thumbnailerFor(found, {QStringLiteral("video/hidden")}), nullptr);
    // The types are alternatives: nothing handles text/plain, so the entry for application/pdf
    // answers.
    const Thumbnailer *doc = thumbnailerFor(found, {QStringLiteral("text/plain"), QStringLiteral("application/pdf")});
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->exec, (QStringList{program, "--space", "%i", "%o"}));
}

TEST_F(ThumbnailerFiles, TheSystemsThumbnailerFoldersComeFromTheDataDirs)
{
    test::ScopedEnvironment env;
    env.set("XDG_DATA_HOME", "/home/u/data");
    // One directory ends in a slash and the other does not, yet both results have exactly one
    // before "thumbnailers". The data home comes first, so with the rule that the first folder
    // wins, a user's entry hides the system's.
    env.set("XDG_DATA_DIRS", "/opt/share/:/usr/share");
    EXPECT_EQ(thumbnailerFolders(),
              (QStringList{"/home/u/data/thumbnailers/", "/opt/share/thumbnailers/", "/usr/share/thumbnailers/"}));
    env.unset("XDG_DATA_DIRS");
    env.unset("XDG_DATA_HOME");
    env.set("HOME", "/home/u");
    EXPECT_EQ(thumbnailerFolders(),
              (QStringList{"/home/u/.local/share/thumbnailers/", "/usr/local/share/thumbnailers/",
                           "/usr/share/thumbnailers/"}));
}

// True once the process is gone (or only its exit status is left).
bool processGone(const QByteArray &pid)
{
    // The pid was written by echo and ends in a newline, which must go before it becomes part of
    // the path.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(pid.trimmed())));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    // The program's name stands in parentheses and may itself contain blanks or parentheses, so
    // the state is looked for after the last one. In "12 (sh) Z 1" that is index 6, and the letter
    // at index 8 is Z, a process that has ended but was not yet reaped.
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && line.mid(close + 2, 1) == "Z";
}

TEST_F(ThumbnailerFiles, OneThatHangsIsKilledWithWhatItStarted)
{
    // It records its pid and its child's, then waits for ever.
    const QString program = script("hang.sh",
                                   "dir=$(dirname \"$0\")\nsleep 100000 &\necho $! > \"$dir/child.tmp\"\n"
                                   "mv \"$dir/child.tmp\" \"$dir/child\"\necho $$ > \"$dir/pid\"\nwait\n");
    dir.file("movie.mkv", 10);
    const ThumbnailSource source = thumbnailSource(dir.path() + QStringLiteral("movie.mkv")).value();
    const Thumbnailer thumbnailer{
        QStringLiteral("hang.thumbnailer"), program, {program, "%i", "%o"}, {"video/x-matroska"}};
    // This flag stays false, so only the limit of 1500 ms can end the run.
    const std::atomic_bool never{false};
    const ThumbnailerOutcome outcome = runThumbnailer(
        thumbnailer, source, 128, dir.path() + QStringLiteral("cache/normal/"), std::chrono::milliseconds(1500), never);
    EXPECT_TRUE(outcome.killed);
    EXPECT_FALSE(outcome.ok);
    // The script (reaped) and the program it started are gone, nothing was left
    // in the cache's folder.
    const QByteArray pid = test::readFile(dir.path() + QStringLiteral("pid"));
    // The script writes the child's pid to a temporary file and renames it, so this file is either
    // complete or absent.
    const QByteArray child = test::readFile(dir.path() + QStringLiteral("child"));
    // On a slow machine the kill may come before the script wrote its pid; then there is no
    // process to look for.
    if (pid != "<missing>") {
        EXPECT_TRUE(processGone(pid));
    }
    if (child != "<missing>") {
        // The kill reaches it at once, its end comes a moment later.
        EXPECT_TRUE(QTest::qWaitFor([&] { return processGone(child); }, 20000));
    }
    // Hidden files are listed as well because the program's output file has a name that begins
    // with a dot.
    EXPECT_TRUE(QDir(dir.path() + QStringLiteral("cache/normal/")).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(ThumbnailerFiles, ACancelledOneIsKilledToo)
{
    // With exec, sleep takes the place of the shell, so there is a single process to kill.
    const QString program = script("wait.sh", "exec sleep 100000\n");
    // The flag is set before the start, and still the program is started and then killed. The
    // limit of an hour rules out time as the cause, and an end by a kill does not count as exited.
    std::atomic_bool cancel{true};
    const platform::ProcessOutcome outcome = platform::runProcess({program}, std::chrono::hours(1), cancel);
    EXPECT_TRUE(outcome.started);
    EXPECT_TRUE(outcome.killed);
    EXPECT_FALSE(outcome.exited);
}

TEST_F(ThumbnailerFiles, ArgumentsReachTheProgramAsGivenAndItsPngIsTaken)
{
    // Writes its arguments one per line beside itself, and copies a PNG
    // to the output.
    const QByteArray png = emptyPngWithText({{"Made", "yes"}});
    test::writeFile(dir.path() + QStringLiteral("made.png"), png);
    const QString program = script("ok.sh",
                                   "dir=$(dirname \"$0\")\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done "
                                   "> \"$dir/args\"\ncp \"$dir/made.png\" \"$3\"\n");
    // If a shell came between, this name would be split at its blank and semicolon, and "$(x)"
    // would be run.
    dir.file("a b; $(x) \"q\".mp4", 10);
    const QString input = dir.path() + QStringLiteral("a b; $(x) \"q\".mp4");
    const ThumbnailSource source = thumbnailSource(input).value();
    // After the program come "-s", the size and the output, so the script finds the output path in
    // "$3".
    const Thumbnailer thumbnailer{
        QStringLiteral("ok.thumbnailer"), program, {program, "-s", "%s", "%o", "%i", "%u"}, {}};
    const std::atomic_bool never{false};
    const ThumbnailerOutcome outcome = runThumbnailer(
        thumbnailer, source, 256, dir.path() + QStringLiteral("cache/large/"), std::chrono::minutes(5), never);
    EXPECT_FALSE(outcome.killed);
    ASSERT_TRUE(outcome.ok);
    // The outcome carries the bytes themselves; as the last check shows, the output file is gone
    // from the cache's folder by then.
    EXPECT_EQ(outcome.png, png);
    const QList<QByteArray> args = test::readFile(dir.path() + QStringLiteral("args")).split('\n');
    // Each argument ends in a newline, so five arguments split into six pieces, the last one
    // empty. The check covers the indexes 0 to 4 used below.
    ASSERT_GE(args.size(), 5);
    EXPECT_EQ(args[0], "-s");
    EXPECT_EQ(args[1], "256");
    EXPECT_TRUE(args[2].startsWith(QFile::encodeName(dir.path() + QStringLiteral("cache/large/.zelk-thumbnailer-"))));
    // The comparison is made on encoded bytes, the form in which a program receives its arguments.
    EXPECT_EQ(args[3], QFile::encodeName(input));
    EXPECT_EQ(args[4], platform::fileUri(input));
    EXPECT_TRUE(QDir(dir.path() + QStringLiteral("cache/large/")).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(ThumbnailerFiles, OutputThatIsNotAPngIsRefused)
{
    struct Case
    {
        const char *what;
        QByteArray body;
    };
    // The first two exit with 0, so the output itself must be examined. The third copies a valid
    // PNG but exits with 1, so a good file does not make up for a failed program.
    const Case cases[] = {
        {"writes nothing", "exit 0\n"},
        {"writes text", "echo hello > \"$1\"\n"},
        {"fails", "cp \"$(dirname \"$0\")/made.png\" \"$1\"\nexit 1\n"},
    };
    test::writeFile(dir.path() + QStringLiteral("made.png"), emptyPngWithText({}));
    dir.file("in.mp4", 10);
    const ThumbnailSource source = thumbnailSource(dir.path() + QStringLiteral("in.mp4")).value();
    const std::atomic_bool never{false};
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The counter gives each round a script of its own, t0.sh to t2.sh. "%o" is the only
        // argument, so the output is "$1".
        const QString program = script("t" + QByteArray::number(n++) + ".sh", c.body);
        const Thumbnailer thumbnailer{QStringLiteral("t"), program, {program, "%o"}, {}};
        const ThumbnailerOutcome outcome = runThumbnailer(
            thumbnailer, source, 128, dir.path() + QStringLiteral("cache/normal/"), std::chrono::minutes(5), never);
        EXPECT_FALSE(outcome.ok);
        // The refusal has to come from the result and not from the time limit.
        EXPECT_FALSE(outcome.killed);
    }
}

} // namespace
