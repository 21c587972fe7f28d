// Attributes and last-write times: the logic over the real file system (and
// one that fails on purpose), and the "属性" tab of a real window.
#include "core/base/DateTimeValue.h"
#include "core/fileops/Attributes.h"
#include "core/platform/LocalTime.h"
#include "support/core/FaultyFileOps.h"
#include "support/ui/Fixtures.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTimeEdit>

#include <gtest/gtest.h>

#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>

using namespace zelk;
using zelk::test::FaultyFileOps;
using zelk::test::FixtureDir;
using zelk::test::Window;

namespace {

// Keeps only the permission bits: the mask drops the file type, so a folder and a file with the
// same rights compare equal, 040555 giving 0555. A failed stat is recorded as a failure but does
// not end the test, and the zeroed struct then yields 0.
mode_t modeOf(const QString &path)
{
    struct stat st = {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 07777;
}

// Follows links, so a link's path gives its target's times. The result is a full copy, which lets
// a test hold one from before a command and compare it with one from after.
struct stat statOf(const QString &path)
{
    struct stat st = {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st;
}

// Seconds since 1970 of a UTC date-time, worked out without the local zone.
qint64 utcSeconds(int y, int mo, int d, int h, int mi, int s)
{
    struct tm t = {};
    // struct tm counts years from 1900 and months from 0, so July 2024 goes in as 124 and 6.
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    return qint64(timegm(&t));
}

platform::FileOpsSystem &realSystem()
{
    return *platform::systemFileOps();
}

} // namespace

TEST(SetFileAttribute, BothClearedMakeAReadOnlyHiddenFileWritableAndShown)
{
    FixtureDir dir;
    dir.file("doc.txt");
    // Read-only for all, and listed in the .hidden file below: clearing both attributes has two
    // separate things to undo.
    dir.chmod("doc.txt", 0444);
    // Other names keep their lines exactly, a CR LF line and an unended last one included.
    test::writeFile(dir.path() + ".hidden", "other\r\ndoc.txt\nmore");
    // The attribute argument 0 asks for neither read-only nor hidden. A result of 0 means that no
    // path failed.
    EXPECT_EQ(SetFileAttribute({dir.path() + "doc.txt"}, 0, {}, realSystem()), 0);
    // Only the owner's write bit comes back: 0444 becomes 0644, not 0666.
    EXPECT_EQ(modeOf(dir.path() + "doc.txt"), mode_t(0644));
    // The line of doc.txt is gone and the CR stays with "other", while "more" gains the line feed
    // it lacked.
    EXPECT_EQ(test::readFile(dir.path() + ".hidden"), QByteArray("other\r\nmore\n"));
}

TEST(SetFileAttribute, BothSetTakeEveryWriteBitAndListTheNameOnce)
{
    FixtureDir dir;
    dir.file("a.txt");
    // Starts with write bits for group and others too, so 0444 below shows that all three are
    // taken and not just the owner's.
    dir.chmod("a.txt", 0666);
    dir.dir("sub");
    // The folder is passed with a trailing slash, but has to be listed as plain "sub".
    const QStringList paths{dir.path() + "a.txt", dir.path() + "sub/"};
    EXPECT_EQ(SetFileAttribute(paths, kAttributeReadOnly | kAttributeHidden, {}, realSystem()), 0);
    EXPECT_EQ(modeOf(dir.path() + "a.txt"), mode_t(0444));
    EXPECT_EQ(modeOf(dir.path() + "sub"), mode_t(0555));
    EXPECT_EQ(test::readFile(dir.path() + ".hidden"), QByteArray("a.txt\nsub\n"));
    // The list is written while read-only is being applied, yet keeps its own write bit; otherwise
    // later changes to it would be hindered.
    EXPECT_EQ(modeOf(dir.path() + ".hidden"), mode_t(0644));
    // Again: nothing is listed twice.
    EXPECT_EQ(SetFileAttribute(paths, kAttributeHidden, {}, realSystem()), 0);
    EXPECT_EQ(test::readFile(dir.path() + ".hidden"), QByteArray("a.txt\nsub\n"));
    // The second call passed hidden alone, and that made the file writable again: the argument is
    // the whole wanted state, not a set of bits to add.
    EXPECT_EQ(modeOf(dir.path() + "a.txt"), mode_t(0644));
    dir.chmod("sub", 0755);
}

// A leading dot already hides a name by Unix convention. Hiding such a file therefore succeeds
// without creating a list, and showing it reports success although the name, and so its hidden
// look, stays.
TEST(SetFileAttribute, ADotNameIsHiddenWithoutTheList)
{
    FixtureDir dir;
    dir.file(".profile");
    EXPECT_EQ(SetFileAttribute({dir.path() + ".profile"}, kAttributeHidden, {}, realSystem()), 0);
    EXPECT_FALSE(QFile::exists(dir.path() + ".hidden"));
    // Clearing it renames nothing.
    EXPECT_EQ(SetFileAttribute({dir.path() + ".profile"}, 0, {}, realSystem()), 0);
    EXPECT_TRUE(QFile::exists(dir.path() + ".profile"));
}

TEST(SetFileAttribute, LeavesTheProgramAndItsSettingsAlone)
{
    // Two folders keep the program and its settings file apart, so that protection by full path
    // can be told from protection by name beside the program.
    FixtureDir dir, config;
    for (const char *name : {"Zelk", "Zelk.ini", "Zelk.log", "Zelkx.txt", "plain.txt"})
        dir.file(name);
    config.file("Zelk.ini");
    // Only two paths are handed over, yet Zelk.ini and Zelk.log next to the program are spared as
    // well. Zelkx.txt merely begins with the same letters and must be changed like an ordinary
    // file.
    const ProgramFiles own{dir.path() + "Zelk", config.path() + "Zelk.ini"};
    const QStringList paths{dir.path() + "Zelk",      dir.path() + "Zelk.ini",    dir.path() + "Zelk.log",
                            dir.path() + "Zelkx.txt", config.path() + "Zelk.ini", dir.path() + "plain.txt"};
    // The result is not checked: this test fixes what happens to the entries, not how skipped ones
    // are counted.
    SetFileAttribute(paths, kAttributeReadOnly | kAttributeHidden, own, realSystem());
    for (const char *name : {"Zelk", "Zelk.ini", "Zelk.log"})
        EXPECT_EQ(modeOf(dir.path() + name), mode_t(0644)) << name;
    EXPECT_EQ(modeOf(config.path() + "Zelk.ini"), mode_t(0644));
    // The only path given in this folder was skipped, so no list may appear here either.
    EXPECT_FALSE(QFile::exists(config.path() + ".hidden"));
    EXPECT_EQ(modeOf(dir.path() + "Zelkx.txt"), mode_t(0444));
    EXPECT_EQ(modeOf(dir.path() + "plain.txt"), mode_t(0444));
    // The names stand in the order in which the paths were passed.
    EXPECT_EQ(test::readFile(dir.path() + ".hidden"), QByteArray("Zelkx.txt\nplain.txt\n"));
}

TEST(SetFileAttribute, AFullDiskLeavesTheOldListWhole)
{
    FixtureDir dir;
    dir.file("a.txt");
    dir.file("b.txt");
    // b.txt is listed and a.txt is not, so showing both requires a shorter list to be written, and
    // that is the write that has to fail.
    test::writeFile(dir.path() + ".hidden", "keep\nb.txt\n");
    FaultyFileOps faulty;
    faulty.fullAfter(3);
    const int failed = SetFileAttribute({dir.path() + "a.txt", dir.path() + "b.txt"}, 0, {}, faulty);
    EXPECT_GT(failed, 0);
    // Both names survive, b.txt included: a write that fails halfway must not have touched the
    // list that was there before.
    EXPECT_EQ(test::readFile(dir.path() + ".hidden"), QByteArray("keep\nb.txt\n"));
    // No part file is left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{".hidden", "a.txt", "b.txt"}));
}

// The list is a link to a file in another folder. Hiding has to count as failed, and must neither
// put a regular file in place of the link nor write through it, so the target stays empty.
TEST(SetFileAttribute, AListThatIsALinkIsNotReplaced)
{
    FixtureDir dir, elsewhere;
    dir.file("a.txt");
    elsewhere.file("names");
    dir.symlink(elsewhere.nativePath() + "names", ".hidden");
    EXPECT_GT(SetFileAttribute({dir.path() + "a.txt"}, kAttributeHidden, {}, realSystem()), 0);
    EXPECT_TRUE(QFileInfo(dir.path() + ".hidden").isSymLink());
    EXPECT_EQ(test::readFile(elsewhere.path() + "names"), QByteArray());
}

// The result counts the paths that failed, here 1 of 2. The missing one comes first, so the
// changed mode of b.txt shows that the loop went on after it.
TEST(SetFileAttribute, AGoneEntryFailsAndTheRestGoOn)
{
    FixtureDir dir;
    dir.file("b.txt");
    EXPECT_EQ(SetFileAttribute({dir.path() + "gone.txt", dir.path() + "b.txt"}, kAttributeReadOnly, {}, realSystem()),
              1);
    EXPECT_EQ(modeOf(dir.path() + "b.txt"), mode_t(0444));
}

TEST(LocalToFileTime, UsesTheOffsetOfThatDate)
{
    test::TimeZoneScope zone("Europe/Berlin");
    struct Case
    {
        int month;
        int utcHour; // of 12:00 local
    };
    // Berlin is one hour ahead of UTC in winter and two in summer: local noon is 11:00 UTC in
    // January and December but 10:00 in July. One fixed offset for all dates would miss at least
    // one case.
    for (const Case c : {Case{1, 11}, Case{7, 10}, Case{12, 11}}) {
        qint64 seconds = 0;
        long ns = 0;
        ASSERT_TRUE(platform::localToFileTime(2026, c.month, 15, 12, 0, 0, 250, seconds, ns));
        EXPECT_EQ(seconds, utcSeconds(2026, c.month, 15, c.utcHour, 0, 0)) << "month " << c.month;
        // The 250 milliseconds come back as nanoseconds, apart from the whole seconds.
        EXPECT_EQ(ns, 250000000L);
    }
}

TEST(SetLastWriteTime, SetsTheWriteTimeAndKeepsTheAccessTime)
{
    test::TimeZoneScope zone("Europe/Berlin");
    FixtureDir dir;
    dir.file("a.txt");
    // utimensat takes the access time first and the write time second. Both start at the same old
    // value, so afterwards it is plain which of the two moved.
    const struct timespec before[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir.nativePath() + "a.txt").constData(), before, 0), 0);
    // A summer date set in any season gets the summer offset.
    qint64 seconds = 0;
    long ns = 0;
    ASSERT_TRUE(platform::localToFileTime(2024, 7, 1, 12, 34, 56, 0, seconds, ns));
    EXPECT_EQ(setLastWriteTime(dir.path() + "a.txt", seconds, ns, realSystem()), TimeStampResult::Set);
    const struct stat st = statOf(dir.path() + "a.txt");
    // 12:34:56 in Berlin's summer is 10:34:56 UTC.
    EXPECT_EQ(qint64(st.st_mtim.tv_sec), utcSeconds(2024, 7, 1, 10, 34, 56));
    EXPECT_EQ(qint64(st.st_atim.tv_sec), 1000000000);
    // Read back as the list shows it: the same local time.
    EXPECT_EQ(platform::fileTimeToDate(st.st_mtim.tv_sec, st.st_mtim.tv_nsec),
              encodeDateTime(2024, 7, 1, 12, 34, 56, 0));
}

TEST(SetLastWriteTime, WhatItDoesWithEachKindOfEntry)
{
    FixtureDir dir;
    dir.file("file");
    dir.file("readonly");
    dir.chmod("readonly", 0444);
    // A known old time, against which the test can later see that Kept really left the file alone.
    // An owner may set the times of a file that has no write permission, so this works after the
    // chmod.
    dir.setMTime("readonly", 1000000000);
    dir.dir("folder");
    dir.file("target");
    dir.symlink("target", "link");
    dir.symlink("nowhere", "dangling");
    dir.symlink("folder", "folderlink");
    struct Case
    {
        const char *name;
        TimeStampResult result;
    };
    // Links are judged by what they lead to: one to a file is Set, one to a folder counts as a
    // folder. A missing name and a dangling link get the same result as a folder.
    const Case cases[] = {
        {"file", TimeStampResult::Set},
        {"readonly", TimeStampResult::Kept},
        {"folder", TimeStampResult::NotAFile},
        {"missing", TimeStampResult::NotAFile},
        {"link", TimeStampResult::Set},
        {"dangling", TimeStampResult::NotAFile},
        {"folderlink", TimeStampResult::NotAFile},
    };
    const qint64 when = utcSeconds(2020, 2, 2, 2, 2, 2);
    for (const Case &c : cases)
        EXPECT_EQ(setLastWriteTime(dir.path() + c.name, when, 0, realSystem()), c.result) << c.name;
    EXPECT_EQ(qint64(statOf(dir.path() + "readonly").st_mtim.tv_sec), 1000000000);
    // A link's target takes the time.
    EXPECT_EQ(qint64(statOf(dir.path() + "target").st_mtim.tv_sec), when);
}

namespace {

// Gives each test a window of its own and a separate folder to work in. Members are destroyed in
// reverse order, so the folder goes before the window.
class AttributeTabTest : public ::testing::Test
{
protected:
    // Runs a command that does its work after returning, and blocks until the form reports the
    // end. A failed assertion leaves only this helper; the calling test continues.
    template<typename F>
    void runAndWait(F command)
    {
        // The spy has to exist before the command runs, because the signal may already come during
        // the call. For the same reason the count is looked at before waiting: wait() only sees
        // signals that are still to come.
        QSignalSpy done(w.form.get(), &TForm1::fileCommandDone);
        command();
        ASSERT_TRUE(done.count() > 0 || done.wait(10000)) << "the command's work did not end";
    }

    Window w;
    FixtureDir dir;
};

} // namespace

TEST_F(AttributeTabTest, ChangeAttributesOfTheSelectionButNotOfTheProgram)
{
    // The window shows the folder it was started from.
    const QString folder = w.programDir.path();
    w.programDir.file("Zelk");
    w.programDir.file("Zelk.ini");
    w.programDir.file("x.txt");
    // x.txt begins read-only and listed as hidden, y.txt begins as neither, so both directions of
    // the change can be seen.
    w.programDir.chmod("x.txt", 0444);
    test::writeFile(folder + ".hidden", "x.txt\n");
    w.programDir.file("y.txt");
    ASSERT_TRUE(w.show(folder));
    w.selectNames({"Zelk", "Zelk.ini", "x.txt", "y.txt"});

    // Both boxes cleared: x.txt becomes writable and shown.
    runAndWait([&] { QTest::mouseClick(w.form->ChangeAtr, Qt::LeftButton); });
    EXPECT_EQ(modeOf(folder + "x.txt"), mode_t(0644));
    // x.txt was the only name in the list, so nothing remains in it.
    EXPECT_EQ(test::readFile(folder + ".hidden"), QByteArray());
    // Both set: the program file and its settings stay as they are.
    w.form->ReadonlyCheck->setChecked(true);
    w.form->HiddenCheck->setChecked(true);
    runAndWait([&] { QTest::mouseClick(w.form->ChangeAtr, Qt::LeftButton); });
    EXPECT_EQ(modeOf(folder + "x.txt"), mode_t(0444));
    EXPECT_EQ(modeOf(folder + "y.txt"), mode_t(0444));
    EXPECT_EQ(modeOf(folder + "Zelk"), mode_t(0644));
    EXPECT_EQ(modeOf(folder + "Zelk.ini"), mode_t(0644));
    EXPECT_EQ(test::readFile(folder + ".hidden"), QByteArray("x.txt\ny.txt\n"));
    // The command also gathered the paste list.
    EXPECT_EQ(w.form->SelectList.size(), 4);
}

TEST_F(AttributeTabTest, LastWriteTimeSetsEveryFileAndSelectsTheLast)
{
    test::TimeZoneScope zone("Europe/Berlin");
    dir.file("a.txt");
    dir.file("b.txt");
    dir.file("c.txt");
    ASSERT_TRUE(w.show(dir.path()));
    w.selectNames({"a.txt", "b.txt"});
    // The date comes from one picker and the time of day from the other; the command joins them
    // into one local time.
    w.form->DateTimePicker1->setDate(QDate(2024, 7, 1));
    w.form->DateTimePicker2->setTime(QTime(12, 34, 56));
    // Created before the click, since the reload of the folder can finish before or after the
    // command reports its end.
    QSignalSpy shown(w.form.get(), &TForm1::folderShown);
    runAndWait([&] { QTest::mouseClick(w.form->ChangeLastDate, Qt::LeftButton); });
    ASSERT_TRUE(shown.count() > 0 || shown.wait(10000));
    for (const char *name : {"a.txt", "b.txt"})
        EXPECT_EQ(qint64(statOf(dir.path() + name).st_mtim.tv_sec), utcSeconds(2024, 7, 1, 10, 34, 56)) << name;
    EXPECT_NE(qint64(statOf(dir.path() + "c.txt").st_mtim.tv_sec), utcSeconds(2024, 7, 1, 10, 34, 56));
    EXPECT_EQ(w.selectedNames(), QStringList{"b.txt"});
    // The row is checked before it is used: a negative one cast to size_t would become a huge
    // index.
    const int row = w.rowOf("b.txt");
    ASSERT_GE(row, 0);
    // The reloaded list holds local time again, 12:34:56, where stat gave 10:34:56 UTC.
    EXPECT_EQ(w.form->FileList[size_t(row)].date, encodeDateTime(2024, 7, 1, 12, 34, 56, 0));
    EXPECT_TRUE(w.dialogs->errors.isEmpty());
}

TEST_F(AttributeTabTest, LastWriteTimeStopsAtAMissingFileWithoutReloading)
{
    dir.file("a.txt");
    dir.file("b.txt");
    dir.file("c.txt");
    for (const char *name : {"a.txt", "b.txt", "c.txt"})
        dir.setMTime(name, 1000000000);
    ASSERT_TRUE(w.show(dir.path()));
    w.selectNames({"a.txt", "b.txt", "c.txt"});
    w.form->DateTimePicker1->setDate(QDate(2021, 3, 3));
    // Gone before the window could hear of it.
    ASSERT_TRUE(QFile::remove(dir.path() + "b.txt"));
    QSignalSpy shown(w.form.get(), &TForm1::folderShown);
    runAndWait([&] { QTest::mouseClick(w.form->ChangeLastDate, Qt::LeftButton); });
    // Only a difference is checked, because the time of day comes from the second picker, which
    // this test does not set.
    EXPECT_NE(qint64(statOf(dir.path() + "a.txt").st_mtim.tv_sec), 1000000000);
    EXPECT_EQ(qint64(statOf(dir.path() + "c.txt").st_mtim.tv_sec), 1000000000);
    ASSERT_EQ(w.dialogs->errors.size(), 1);
    EXPECT_TRUE(w.dialogs->errors[0].contains(dir.path() + "b.txt"));
    // Not listing now and no folderShown since the click together show that no reload was started.
    EXPECT_FALSE(w.form->folderView()->isListing());
    EXPECT_EQ(shown.count(), 0);
}

// The folder is reached before a.txt. It ends the run with an error that names it, so the file
// behind it keeps its time.
TEST_F(AttributeTabTest, LastWriteTimeStopsAtAFolder)
{
    dir.dir("sub");
    dir.file("a.txt");
    dir.setMTime("a.txt", 1000000000);
    ASSERT_TRUE(w.show(dir.path()));
    w.selectNames({"sub", "a.txt"});
    runAndWait([&] { QTest::mouseClick(w.form->ChangeLastDate, Qt::LeftButton); });
    EXPECT_EQ(qint64(statOf(dir.path() + "a.txt").st_mtim.tv_sec), 1000000000);
    ASSERT_EQ(w.dialogs->errors.size(), 1);
    EXPECT_TRUE(w.dialogs->errors[0].contains(dir.path() + "sub"));
}

TEST_F(AttributeTabTest, CreationTimeCannotBeSetHereAndSaysSo)
{
    dir.file("a.txt");
    dir.setMTime("a.txt", 1000000000);
    ASSERT_TRUE(w.show(dir.path()));
    w.selectNames({"a.txt"});
    // The status change time moves whenever a file's times or mode are set, even to the same
    // values. Finding it equal to the nanosecond shows that the file was not touched at all.
    const struct stat before = statOf(dir.path() + "a.txt");
    QTest::mouseClick(w.form->ChangeCreateDate, Qt::LeftButton);
    EXPECT_EQ(w.dialogs->messages, QStringList{"作成日時はこの環境では変更できません"});
    const struct stat after = statOf(dir.path() + "a.txt");
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_ctim.tv_sec, before.st_ctim.tv_sec);
    EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
}

TEST_F(AttributeTabTest, OpeningTheTabResetsThePickersToNow)
{
    w.form->DateTimePicker1->setDate(QDate(2001, 1, 1));
    w.form->DateTimePicker2->setTime(QTime(1, 2, 3));
    w.form->PageControl1->setCurrentWidget(w.form->TabSheet5);
    EXPECT_EQ(w.form->DateTimePicker1->date(), QDate::currentDate());
    // Two seconds of slack, as the clock runs on between the reset and this check.
    EXPECT_LE(qAbs(w.form->DateTimePicker2->time().secsTo(QTime::currentTime())), 2);
    // Again after an edit and another tab.
    w.form->DateTimePicker1->setDate(QDate(2001, 1, 1));
    // Another tab has to come in between: selecting the tab that is already current changes
    // nothing, and so would not trigger the reset.
    w.form->PageControl1->setCurrentWidget(w.form->TabSheet2);
    w.form->PageControl1->setCurrentWidget(w.form->TabSheet5);
    EXPECT_EQ(w.form->DateTimePicker1->date(), QDate::currentDate());
}
