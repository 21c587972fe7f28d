// Saving the settings file: when it is written, and that a save that fails
// or must not happen leaves the old file whole, with its links, owner and
// mode.

#include "core/settings/IniFixture.h"

#include "core/platform/SettingsLocation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zelk;
using zelk::test::entriesOf;
using zelk::test::IniTest;
using zelk::test::permissionsHold;

namespace {

// --------------------------------------------------------------- saving -----

TEST_F(IniTest, AutoUpdateOffWritesOnlyOnUpdateFile)
{
    {
        auto ini = open();
        // open() leaves auto-update at its default, under which a change saves at once; with it
        // off, the three changes below touch memory alone.
        ini->setAutoUpdate(false);
        ini->WriteString("S", "k", "v");
        ini->WriteList("S", "L", {"a"});
        ini->EraseSection("Nothing");
        EXPECT_FALSE(QFile::exists(path()));
        ini->UpdateFile();
        // A list is stored as a count and numbered entries, here L.Count=1 and L.0=a. Lines end in
        // CR LF and a blank line closes the section.
        EXPECT_EQ(test::readFile(path()), QByteArray("[S]\r\nk=v\r\nL.Count=1\r\nL.0=a\r\n\r\n"));
        // This change exists in memory only; if the destructor saved, the last check would find
        // k=unsaved.
        ini->WriteString("S", "k", "unsaved");
    } // destroyed: nothing written
    EXPECT_EQ(test::readFile(path()), QByteArray("[S]\r\nk=v\r\nL.Count=1\r\nL.0=a\r\n\r\n"));
}

TEST_F(IniTest, ChangingTheNameDropsUnsavedChanges)
{
    test::writeFile(path("b.ini"), "[B]\nk=b\n");
    auto ini = open("a.ini");
    ini->setAutoUpdate(false);
    ini->WriteString("A", "k", "a");
    // Naming another file loads that file in place of the document in memory, so A/k=a is
    // discarded rather than saved to a.ini or carried over into b.ini.
    ini->setFileName(path("b.ini"));
    EXPECT_FALSE(ini->SectionExists("A"));
    EXPECT_EQ(ini->ReadString("B", "k", ""), "b");
    ini->setFileName(path("a.ini"));
    EXPECT_FALSE(ini->SectionExists("A"));
    EXPECT_FALSE(QFile::exists(path("a.ini")));
}

TEST_F(IniTest, EraseSectionAndDeleteKeySaveAtOnce)
{
    // Auto-update is on here, so each call saves. The input has LF line ends; the output has the
    // store's own layout, as the whole document is written anew.
    auto ini = openWith("[A]\nx=1\ny=2\n[B]\nz=3\n");
    // Section and key names match without regard to case: "a" and "X" find x=1 under [A].
    ini->DeleteKey("a", "X");
    EXPECT_EQ(test::readFile(path()), QByteArray("[A]\r\ny=2\r\n\r\n[B]\r\nz=3\r\n\r\n"));
    ini->EraseSection("A");
    EXPECT_EQ(test::readFile(path()), QByteArray("[B]\r\nz=3\r\n\r\n"));
    ini->DeleteKey("B", "z");
    EXPECT_EQ(test::readFile(path()), QByteArray("[B]\r\n\r\n"));
    EXPECT_TRUE(ini->SectionExists("B"));
}

TEST_F(IniTest, SavingKeepsPermissionsAndSymbolicLinks)
{
    test::writeFile(path("real.ini"), "[S]\nk=1\n");
    QFile::setPermissions(path("real.ini"), QFile::ReadOwner | QFile::WriteOwner);
    ASSERT_TRUE(QFile::link(path("real.ini"), path("link.ini")));
    auto ini = open("link.ini");
    ini->WriteInteger("S", "k", 2);
    // A rename onto link.ini itself would turn the link into a plain file and leave real.ini at
    // k=1; the save has to resolve the link first and replace its target.
    EXPECT_TRUE(QFileInfo(path("link.ini")).isSymLink());
    EXPECT_EQ(test::readFile(path("real.ini")), QByteArray("[S]\r\nk=2\r\n\r\n"));
    const QFile::Permissions others =
        QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    // QFile::permissions also reports ReadUser, WriteUser and ExeUser flags for the current user;
    // the mask leaves only the owner, group and other bits to compare.
    EXPECT_EQ(QFile::permissions(path("real.ini")) & (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | others),
              QFile::ReadOwner | QFile::WriteOwner);
}

TEST_F(IniTest, ASaveIntoAReadOnlyFolderFailsLoudlyAndLeavesTheFile)
{
    dir.dir("locked");
    const QString folder = dir.path() + QStringLiteral("locked/");
    const QString file = folder + QStringLiteral("Zelk.ini");
    test::writeFile(file, "[S]\nk=old\n");
    dir.chmod("locked", 0555);
    const bool enforced = permissionsHold(folder);
    if (!enforced) {
        // The macro below leaves the test on each of its paths, so the mode has to be restored
        // before it.
        dir.chmod("locked", 0755);
        RERUN_UNPRIVILEGED_OR_SKIP("this user writes into read-only folders");
    }
    IniStore ini;
    ini.setFileName(file);
    try {
        ini.WriteString("S", "k", "new");
        ADD_FAILURE() << "the save did not fail";
    } catch (const IniWriteError &e) {
        EXPECT_EQ(e.path(), file);
        EXPECT_NE(std::string(e.what()).find(file.toStdString()), std::string::npos) << e.what();
        EXPECT_TRUE(e.message().contains(QStringLiteral("アクセスが拒否されました"))) << e.what();
    }
    EXPECT_EQ(ini.ReadString("S", "k", ""), "new"); // memory changed first
    // The failed change is still pending: an explicit save tries again and meets the same refusal.
    EXPECT_THROW(ini.UpdateFile(), IniWriteError);
    EXPECT_EQ(test::readFile(file), QByteArray("[S]\nk=old\n"));
    EXPECT_EQ(entriesOf(folder), QStringList{"Zelk.ini"});
    dir.chmod("locked", 0755);
}

// Read-only is the owner's write bit, and it holds for root too.
TEST_F(IniTest, AReadOnlyFileIsNotWrittenByAnyone)
{
    // 0466 lets group and others write while the owner's bit is clear, so it shows that the
    // owner's bit alone decides.
    for (const int mode : {0444, 0400, 0466}) {
        test::writeFile(path(), "[S]\nk=old\n");
        dir.chmod("Zelk.ini", mode);
        auto ini = open();
        try {
            ini->WriteString("S", "k", "new");
            ADD_FAILURE() << "the save did not fail, mode " << std::oct << mode;
        } catch (const IniWriteError &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("ファイルは読み取り専用です"))) << e.what();
            EXPECT_TRUE(e.message().contains(path())) << e.what();
        }
        EXPECT_EQ(test::readFile(path()), QByteArray("[S]\nk=old\n"));
        EXPECT_EQ(entriesOf(dir.path()), QStringList{"Zelk.ini"});
        struct stat st;
        ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &st), 0);
        EXPECT_EQ(int(st.st_mode & 07777), mode);
        dir.chmod("Zelk.ini", 0644);
        QFile::remove(path());
    }
}

TEST_F(IniTest, AFailedSaveLeavesNeitherAHalfFileNorLeftovers)
{
    // A file size limit below the new text: writing the temporary file fails
    // part of the way through, whoever runs the test.
    test::writeFile(path(), "[S]\nk=old\n");
    auto ini = open();
    // The large value goes into memory unsaved while the limit is not yet set. Turning auto-update
    // back on must not save by itself, or the old bytes expected at the end would be gone.
    ini->setAutoUpdate(false);
    ini->WriteString("S", "Large", QString(2000, u'a'));
    ini->setAutoUpdate(true);
    struct rlimit old;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Only the soft limit goes down, to 1024 bytes against a value of 2000 characters. The hard
    // limit stays as it was, because an unprivileged process cannot raise it again.
    const struct rlimit small
    {
        1024, old.rlim_max
    };
    // A write past the limit raises SIGXFSZ, whose default action ends the process; with the
    // signal ignored the write fails with EFBIG instead, which the store can report.
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    try {
        // The first step of a list write is List.Count=2, and saving it already writes the whole
        // document, large value included, so the exception comes before the first element.
        ini->WriteList("S", "List", {QStringLiteral("a"), QStringLiteral("b")});
        ADD_FAILURE() << "the save did not fail";
    } catch (const IniWriteError &e) {
        EXPECT_TRUE(e.message().contains(path())) << e.what();
        EXPECT_TRUE(e.message().contains(QStringLiteral("ファイルが大きすぎます"))) << e.what();
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    // Limit and handler belong to the whole process, so both are put back before the checks; later
    // tests and their output files could run into them otherwise.
    std::signal(SIGXFSZ, oldSignal);
    EXPECT_EQ(test::readFile(path()), QByteArray("[S]\nk=old\n"));
    EXPECT_EQ(entriesOf(dir.path()), QStringList{"Zelk.ini"});
    // The first write failed, so the elements were never written.
    EXPECT_EQ(ini->ReadInteger("S", "List.Count", -1), 2);
    EXPECT_FALSE(ini->ValueExists("S", "List.0"));
}

TEST_F(IniTest, ANameTooLongForATemporaryBesideItStillSaves)
{
    // 250 characters fit the 255-byte name limit of common Linux file systems, but leave only five
    // bytes for a suffix. The save needs another way than a longer name beside the file.
    const QString name = QString(250, u'z');
    test::writeFile(path(name), "[S]\nk=old\n");
    auto ini = open(name);
    ini->WriteString("S", "k", "new");
    EXPECT_EQ(test::readFile(path(name)), QByteArray("[S]\r\nk=new\r\n\r\n"));
    EXPECT_EQ(entriesOf(dir.path()), QStringList{name});
}

TEST_F(IniTest, ASaveIntoAMissingFolderFails)
{
    // Naming a file in a folder that does not exist is no read failure; it is treated like a first
    // start, and only the save throws.
    auto ini = open(QStringLiteral("gone/Zelk.ini"));
    EXPECT_THROW(ini->WriteBool("S", "b", true), IniWriteError);
    EXPECT_TRUE(ini->ReadBool("S", "b", false));
}

TEST_F(IniTest, AFileThatCannotBeReadFailsWhenNamed)
{
    test::writeFile(path(), "[S]\nk=v\n");
    dir.chmod("Zelk.ini", 0);
    // Opening the file is the test for privileges: root reads it in spite of mode 0, and
    // setFileName would then have nothing to fail on.
    QFile probe(path());
    if (probe.open(QIODevice::ReadOnly)) {
        dir.chmod("Zelk.ini", 0644);
        RERUN_UNPRIVILEGED_OR_SKIP("this user reads unreadable files");
    }
    IniStore ini;
    EXPECT_THROW(ini.setFileName(path()), IniReadError);
    EXPECT_FALSE(ini.SectionExists("S"));
    dir.chmod("Zelk.ini", 0644);
}

// ------------------------------------------------------ links and owners ----

struct stat statOf(const QString &file)
{
    // lstat describes a link itself and not its target. The struct is zeroed because the
    // expectation does not end the function: after a failed call the caller still gets defined
    // values.
    struct stat st = {};
    EXPECT_EQ(::lstat(QFile::encodeName(file).constData(), &st), 0) << file.toStdString();
    return st;
}

constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

// A dotfiles setup: links of the user's own, to a file of the user's own,
// are written through, relative and absolute, one after the other.
TEST_F(IniTest, OwnLinksToOwnFilesAreWrittenThrough)
{
    dir.dir("dotfiles");
    dir.dir("real");
    test::writeFile(path("real/Zelk.ini"), "[S]\nk=1\n");
    // A relative target is resolved from the folder that holds the link:
    // dotfiles/../real/Zelk.ini. The chain then runs from Zelk.ini by an absolute link to
    // dotfiles/zelk.ini and on to real/Zelk.ini.
    dir.symlink("../real/Zelk.ini", "dotfiles/zelk.ini");
    dir.symlink(dir.nativePath() + "dotfiles/zelk.ini", "Zelk.ini");
    auto ini = open();
    EXPECT_EQ(ini->ReadInteger("S", "k", 0), 1);
    ini->WriteInteger("S", "k", 2);
    EXPECT_EQ(test::readFile(path("real/Zelk.ini")), QByteArray("[S]\r\nk=2\r\n\r\n"));
    EXPECT_TRUE(QFileInfo(path()).isSymLink());
    EXPECT_TRUE(QFileInfo(path("dotfiles/zelk.ini")).isSymLink());
    EXPECT_EQ(entriesOf(path("real")), QStringList{"Zelk.ini"});
    EXPECT_EQ(entriesOf(path("dotfiles")), QStringList{"zelk.ini"});
}

TEST_F(IniTest, ALinkThatLeadsNowhereIsNotFollowed)
{
    dir.dir("elsewhere");
    // The target's folder exists, so creating the file through the link would be possible; the
    // test shows that the store declines to do it.
    dir.symlink(dir.nativePath() + "elsewhere/Zelk.ini", "Zelk.ini");
    auto ini = open(); // nothing to read: a first start
    EXPECT_FALSE(ini->readFailed());
    try {
        ini->WriteString("S", "k", "v");
        ADD_FAILURE() << "the save did not fail";
    } catch (const IniWriteError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("シンボリックリンクの先にファイルがありません"))) << e.what();
    }
    EXPECT_TRUE(entriesOf(path("elsewhere")).isEmpty());
    EXPECT_TRUE(QFileInfo(path()).isSymLink());
}

// The attack: a link beside the program, put there by another user, that
// leads to a file of the user running the program (/etc/passwd for root).
// Neither that link nor a link of one's own to another user's file is ever
// written through.
TEST_F(IniTest, LinksOfOtherUsersAreNeverWrittenThrough)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "files and links of another owner can only be made as root (chown); run as root to test";
    struct Case
    {
        const char *name;
        bool linkOfOther;
        bool fileOfOther;
    };
    const Case cases[] = {
        {"another user's link to this user's file", true, false},
        {"this user's link to another user's file", false, true},
        {"another user's link to another user's file", true, true},
    };
    int n = 0;
    for (const Case &c : cases) {
        const QByteArray folder = "case" + QByteArray::number(n++);
        dir.dir(folder);
        const QString target = path(QString::fromLatin1(folder + "/passwd"));
        const QString link = path(QString::fromLatin1(folder + "/Zelk.ini"));
        test::writeFile(target, "root:x:0:0:root:/root:/bin/bash\n");
        dir.symlink(QFile::encodeName(target), folder + "/Zelk.ini");
        const QByteArray nativeLink = QFile::encodeName(link);
        if (c.fileOfOther) {
            ASSERT_EQ(::chown(QFile::encodeName(target).constData(), kNobody, kNoGroup), 0);
        }
        // lchown changes the link itself; chown would follow it and give away the target, turning
        // this case into the other one.
        if (c.linkOfOther) {
            ASSERT_EQ(::lchown(nativeLink.constData(), kNobody, kNoGroup), 0);
        }
        const struct stat before = statOf(target);

        IniStore ini;
        ini.setFileName(link);
        try {
            ini.WriteString("S", "k", "v");
            ADD_FAILURE() << c.name << ": the save did not fail";
        } catch (const IniWriteError &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("別のユーザー"))) << c.name << ": " << e.what();
        }
        EXPECT_EQ(test::readFile(target), QByteArray("root:x:0:0:root:/root:/bin/bash\n")) << c.name;
        const struct stat after = statOf(target);
        EXPECT_EQ(after.st_ino, before.st_ino) << c.name;
        EXPECT_EQ(after.st_uid, before.st_uid) << c.name;
        EXPECT_EQ(after.st_mode, before.st_mode) << c.name;
        EXPECT_TRUE(QFileInfo(link).isSymLink()) << c.name;
        EXPECT_EQ(QFileInfo(link).symLinkTarget(), target) << c.name;
        EXPECT_EQ(entriesOf(path(QString::fromLatin1(folder))), (QStringList{"Zelk.ini", "passwd"})) << c.name;
    }
}

TEST_F(IniTest, TheReplaceKeepsModeOwnerAndGroup)
{
    test::writeFile(path(), "[S]\nk=0\n");
    // Root gives the file away to show that the owner stays; anyone else
    // can only show their own.
    const bool root = ::geteuid() == 0;
    const uid_t owner = root ? kNobody : ::geteuid();
    const gid_t group = root ? kNoGroup : ::getegid();
    if (root) {
        ASSERT_EQ(::chown(QFile::encodeName(path()).constData(), owner, group), 0);
    }
    // 0664 and 0660 grant group write, which a usual umask of 022 would strip from a new file, so
    // the mode has to be set explicitly on the replacement.
    for (const int mode : {0640, 0600, 0664, 0604, 0660}) {
        dir.chmod("Zelk.ini", mode);
        const ino_t before = statOf(path()).st_ino;
        auto ini = open();
        // The mode doubles as the value, written in decimal: 0640 gives k=416. It differs in each
        // round, so each save has something to change.
        ini->WriteInteger("S", "k", mode);
        const struct stat st = statOf(path());
        // Old and new file exist side by side until the rename, so their inodes cannot be equal by
        // chance.
        EXPECT_NE(st.st_ino, before) << "replaced, not rewritten in place";
        EXPECT_EQ(int(st.st_mode & 07777), mode);
        EXPECT_EQ(st.st_uid, owner);
        EXPECT_EQ(st.st_gid, group);
        EXPECT_EQ(test::readFile(path()), "[S]\r\nk=" + QByteArray::number(mode) + "\r\n\r\n");
    }
}

// A folder, a FIFO or a file too large to be settings where the file should
// be: the read says so without waiting, the document stays empty, and no
// save replaces what the program could not read.
TEST_F(IniTest, WhatCannotBeReadIsReportedAndNeverReplaced)
{
    struct Case
    {
        const char *name;
        std::function<void()> make;
        const char *readReason;
        const char *writeReason;
    };
    // Opening a FIFO that has no writer blocks a plain read, so the store has to notice the file
    // type first. Folder and FIFO are refused again by type when saving. The oversized file, one
    // byte past the limit, is a regular file; its save is refused because the earlier read failed.
    const Case cases[] = {
        {"folder", [&] { dir.dir("Zelk.ini"); }, "同じ名前のフォルダーがあります", "同じ名前のフォルダーがあります"},
        {"fifo", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(path()).constData(), 0644), 0); },
         "通常のファイルではありません", "通常のファイルではありません"},
        {"too large", [&] { dir.file("Zelk.ini", platform::kMaxSettingsFileSize + 1); }, "ファイルが大きすぎます",
         "読み込めなかったファイルは上書きしません"},
    };
    for (const Case &c : cases) {
        c.make();
        const struct stat before = statOf(path());
        IniStore ini;
        try {
            ini.setFileName(path());
            ADD_FAILURE() << c.name << ": the read did not fail";
        } catch (const IniReadError &e) {
            EXPECT_TRUE(e.message().contains(path())) << c.name << ": " << e.what();
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.readReason))) << c.name << ": " << e.what();
        }
        EXPECT_TRUE(ini.readFailed()) << c.name;
        QStringList sections;
        ini.ReadSections(sections);
        EXPECT_TRUE(sections.isEmpty()) << c.name;
        try {
            ini.WriteString("S", "k", "v");
            ADD_FAILURE() << c.name << ": the save did not fail";
        } catch (const IniWriteError &e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.writeReason))) << c.name << ": " << e.what();
        }
        const struct stat after = statOf(path());
        EXPECT_EQ(after.st_ino, before.st_ino) << c.name;
        EXPECT_EQ(after.st_size, before.st_size) << c.name;
        EXPECT_EQ(entriesOf(dir.path()), QStringList{"Zelk.ini"}) << c.name;

        // Once the obstacle is gone, the save goes through.
        ASSERT_TRUE(QDir(path()).exists() ? QDir(path()).removeRecursively() : QFile::remove(path())) << c.name;
        // No new setFileName is needed: UpdateFile finds the path free, writes the document held
        // in memory and clears the read failure.
        ini.UpdateFile();
        EXPECT_FALSE(ini.readFailed()) << c.name;
        EXPECT_EQ(test::readFile(path()), QByteArray("[S]\r\nk=v\r\n\r\n")) << c.name;
        // The next case makes its own obstacle at the same path; mkfifo, for one, fails if the
        // name is taken.
        QFile::remove(path());
    }
}

} // namespace
