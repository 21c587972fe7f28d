/*
 * Sends real files through the whole trash operation and back again, then compares what lies on
 * disk with what the result object says. Most tests follow the same path: make an item under
 * src(), run it through trash() with a ScriptedHost that supplies the answers, find the trashed
 * item from trashedTo, read its ".trashinfo", and in several tests call restoreFromTrash. The
 * fixture points HOME into a temporary folder before anything is trashed, so the home trash starts
 * out absent and the code under test has to make it. Faults are injected by passing a
 * FaultyFileOps in place of the real system, and the cases that need another user or another mount
 * run only as root.
 */
#include "support/core/FileOpTestUtil.h"
#include "support/core/ScopedEnvironment.h"

#include "core/platform/Trash.h"

#include <QDateTime>
#include <QRegularExpression>

#include <sys/mount.h>

#include <cstdlib>
#include <iostream>
#include <memory>

using namespace zelk;
using namespace zelk::test;

namespace {

// Resolves links in the path, so that places built from it can be compared as plain text with the
// places the trash reports. Called with a null buffer, realpath allocates the answer itself, hence
// the free as deleter. A path that does not exist gives an empty array.
QByteArray realPath(const QByteArray &path)
{
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.constData(), nullptr), &std::free);
    return real ? QByteArray(real.get()) : QByteArray();
}

// With no slash lastIndexOf gives -1, so mid(0) returns the whole name; "/t/files/a" gives "a".
QByteArray lastPart(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

// The values of a ".trashinfo", by key.
std::map<QByteArray, QByteArray> infoValues(const QByteArray &path)
{
    // Duplicate keys would leave the last value, as each line overwrites the one before.
    std::map<QByteArray, QByteArray> values;
    const QList<QByteArray> lines = content(path).split('\n');
    // An EXPECT is used since the ASSERT macros return without a value and do not compile in a
    // function that returns one.
    EXPECT_EQ(lines.value(0), "[Trash Info]");
    for (const QByteArray &line : lines) {
        // The split is at the first '=', so a value may hold more of them: "Path=/x=y" gives
        // "/x=y". The header and blank lines have none (-1), and a line that starts with '=' has
        // no key (0); both are passed over.
        const qsizetype eq = line.indexOf('=');
        if (eq > 0)
            values[line.left(eq)] = line.mid(eq + 1);
    }
    return values;
}

// A home of its own for each test, so the home trash is the test's.
class DesktopTrash : public ::testing::Test
{
protected:
    // Worked out anew on each call, so it holds only while the folder exists. Were it empty, src()
    // would become "/src" on the real disk, which is why SetUp asserts that the folder is valid
    // before it builds any path.
    QByteArray root() const { return realPath(QFile::encodeName(m_dir.path())); }
    QByteArray src() const { return root() + "/src"; }
    QByteArray home() const { return root() + "/home"; }
    QByteArray homeTrash() const { return home() + "/.local/share/Trash"; }

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        mkdirs(src());
        mkdirs(home());
        // HOME must be set before the first trash() call, or the items would land in the trash of
        // whoever runs the tests.
        m_env.set("HOME", home());
        // XDG_DATA_HOME takes precedence over $HOME/.local/share, so a value inherited from the
        // session would lead away from homeTrash().
        m_env.unset("XDG_DATA_HOME");
    }
    void TearDown() override
    {
        m_env.restore();
        // The path is resolved before the removal starts, while the folder is still there to
        // resolve.
        removeAll(root());
    }

    // Goes through runFileOperation and not straight to the system layer, so questions, skips and
    // the result lists are covered as well. No destination is set for this kind. Tests that need
    // faults pass their own `sys`.
    FileOpResult trash(const QList<QByteArray> &paths, ScriptedHost &host,
                       platform::FileOpsSystem &sys = *platform::systemFileOps())
    {
        FileOpRequest r;
        r.kind = FileOpKind::Trash;
        for (const QByteArray &p : paths)
            r.sources << qpath(p);
        return runFileOperation(r, host, sys);
    }

    QTemporaryDir m_dir;
    ScopedEnvironment m_env;
};

// Names up to the longest a file system takes, and names that are not
// UTF-8, go to the trash and come back byte for byte. The longest ones do
// not fit "<name>.trashinfo" and are shortened in the trash; the same name
// twice gets two places.
TEST_F(DesktopTrash, NamesOfEveryLengthGoAndComeBackExactly)
{
    const QByteArray a3(3, 'a');
    // The lengths sit around the limit of 255 bytes. ".trashinfo" adds 10, so a name of 245 bytes
    // just fits (255) and one of 246 no longer does (256). The limit counts bytes and not
    // characters: 85 Japanese letters of three bytes are already 255.
    const struct
    {
        const char *label;
        QByteArray name;
    } cases[] = {
        {"short", "plain.txt"},
        {"245_bytes", QByteArray(241, 'n') + ".txt"},
        {"246_bytes", QByteArray(242, 'n') + ".txt"},
        {"250_bytes", QByteArray(250, 'n')},
        {"255_bytes", QByteArray(251, 'n') + ".txt"},
        {"255_bytes_japanese", QString(85, QChar(0x3042)).toUtf8()}, // "あ" is three bytes
        {"not_utf8", "caf\xE9 \xFF%41.txt"},
        {"255_bytes_not_utf8", QByteArray(250, '\xE9') + ".\xFF\xFE\xFD\xFC"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_LE(c.name.size(), 255);
        const QByteArray original = src() + '/' + c.name;
        QStringList places;
        // Each name is trashed twice while the first one is still in the trash, so the second must
        // find another place. The content carries the round number, which tells the two apart
        // later.
        for (int round = 0; round < 2; ++round) {
            put(original, "content " + QByteArray::number(round), 0640, 1500000000 + round);
            ScriptedHost host;
            const FileOpResult r = trash({original}, host);
            // A name too long for its info file must be shortened silently, not turned into a
            // question for the user.
            EXPECT_TRUE(host.questions.isEmpty());
            ASSERT_EQ(r.done, QStringList{qpath(original)});
            ASSERT_EQ(r.trashedTo.size(), 1);
            places << r.trashedTo[0];
            EXPECT_FALSE(exists(original));
        }
        ASSERT_NE(places[0], places[1]);
        // Runs backwards so that the second item returns first, while the first still waits in the
        // trash. That gives the check on a taken name below something to restore.
        for (int round = 1; round >= 0; --round) {
            const QByteArray inTrash = platform::encodeFileName(places[round]);
            EXPECT_TRUE(inTrash.startsWith(homeTrash() + "/files/")) << inTrash.constData();
            // The 10 is the length of ".trashinfo": the name in the trash, shortened or not, must
            // leave room for it.
            EXPECT_LE(lastPart(inTrash).size() + 10, 255);
            const QByteArray info = homeTrash() + "/info/" + lastPart(inTrash) + ".trashinfo";
            // Decoding must give the exact bytes back. The name with a literal "%41" shows why the
            // percent sign itself has to be encoded: left as it is, it would decode to "A".
            EXPECT_EQ(QByteArray::fromPercentEncoding(infoValues(info)["Path"]), original);
            EXPECT_EQ(content(inTrash), "content " + QByteArray::number(round));

            auto &sys = *platform::systemFileOps();
            ASSERT_EQ(sys.restoreFromTrash(places[round], qpath(original)), 0);
            EXPECT_EQ(content(original), "content " + QByteArray::number(round));
            EXPECT_FALSE(exists(inTrash));
            // A restore takes the info away together with the item, so no entry is left for
            // something no longer in the trash.
            EXPECT_FALSE(exists(info));
            // Both came from the same name: the second back finds it taken.
            if (round == 1) {
                // The refused restore must leave the item in the trash, since the next round
                // restores the same place once the name is free.
                EXPECT_EQ(sys.restoreFromTrash(places[0], qpath(original)), -EEXIST);
                EXPECT_EQ(content(original), "content 1");
                ::unlink(original.constData());
            }
        }
        EXPECT_EQ(content(original), "content 0");
        ::unlink(original.constData());
    }
}

// What the info says: the original path percent-encoded byte by byte, and
// the local time of the deletion; the trash folders are the user's alone.
TEST_F(DesktopTrash, InfoHoldsTheEncodedPathAndTheLocalTime)
{
    const QByteArray base = src();
    // The expected Path below joins this base unencoded with the encoded name, so a character in
    // it that needs encoding would fail every case.
    ASSERT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9/._~-]+$")).match(QString::fromLatin1(base)).hasMatch())
        << "the fixture's own path should need no encoding";
    const struct
    {
        QByteArray name;
        QByteArray encoded;
    } cases[] = {
        {"a b%#&?.txt", "a%20b%25%23%26%3F.txt"},
        {"\xC3\xA9t\xC3\xA9", "%C3%A9t%C3%A9"}, // UTF-8 "été"
        {"caf\xE9\xFF", "caf%E9%FF"},           // not UTF-8
        {"new\nline", "new%0Aline"},
        {"folder", "folder"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.encoded.constData());
        const QByteArray path = base + '/' + c.name;
        // A folder has to hold something, so that it is trashed as a tree and not just as an empty
        // entry.
        if (c.name == "folder") {
            mkdirs(path);
            put(path + "/inside", "i");
        } else {
            put(path, "x");
        }
        // A second of slack on either side keeps the check from failing when the clock ticks over
        // between the two readings.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        ScriptedHost host;
        const FileOpResult r = trash({path}, host);
        const QDateTime after = QDateTime::currentDateTime().addSecs(1);
        ASSERT_EQ(r.trashedTo.size(), 1);
        const QByteArray info =
            homeTrash() + "/info/" + lastPart(platform::encodeFileName(r.trashedTo[0])) + ".trashinfo";
        auto values = infoValues(info);
        EXPECT_EQ(values["Path"], base + '/' + c.encoded);
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d$"))
                        .match(QString::fromLatin1(values["DeletionDate"]))
                        .hasMatch());
        // The text has no zone, so Qt reads it as local time; a date written in UTC would miss the
        // window wherever local time differs.
        const QDateTime deleted = QDateTime::fromString(QString::fromLatin1(values["DeletionDate"]), Qt::ISODate);
        // The info holds whole seconds, so the lower bound drops its milliseconds. With a start at
        // 12:00:05.700, `before` is 12:00:04.700 and the bound 12:00:04.000.
        EXPECT_TRUE(deleted >= before.addMSecs(-before.time().msec()) && deleted <= after)
            << values["DeletionDate"].constData();
        struct stat st = {};
        ASSERT_EQ(::stat(info.constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    for (const QByteArray &folder : {homeTrash(), homeTrash() + "/files", homeTrash() + "/info"}) {
        struct stat st = {};
        ASSERT_EQ(::lstat(folder.constData(), &st), 0);
        // The wider mask takes in the setuid, setgid and sticky bits too, so the mode must be 0700
        // and nothing more.
        EXPECT_EQ(st.st_mode & 07777, 0700u) << folder.constData();
    }
}

// A home trash that is a link (to a real folder, or dangling), or that is
// not the user's, or has such a folder inside, takes nothing: the user is
// asked, and with "no" every item stays where it was.
TEST_F(DesktopTrash, ATrashThatIsALinkOrAnotherUsersIsRefused)
{
    // Each case builds a home trash with one thing wrong with it. `make` gets the path where the
    // trash belongs and a real folder elsewhere for links to point at; `reason` is the exact text
    // the user is shown.
    const struct
    {
        const char *label;
        std::function<void(const QByteArray &trash, const QByteArray &elsewhere)> make;
        bool needsRoot;
        const char *reason;
    } cases[] = {
        {"trash_is_a_link", [](const QByteArray &t, const QByteArray &e) { ::symlink(e.constData(), t.constData()); },
         false, "ゴミ箱のフォルダーがシンボリックリンクのため使えません"},
        {"files_is_a_link",
         [](const QByteArray &t, const QByteArray &e) {
             // The trash and its "info" are sound here, so that only the link at "files" can be
             // the cause of the refusal.
             mkdirs(t, 0700);
             mkdirs(t + "/info", 0700);
             ::symlink(e.constData(), (t + "/files").constData());
         },
         false, "ゴミ箱のフォルダーがシンボリックリンクのため使えません"},
        {"trash_of_another_user",
         [](const QByteArray &t, const QByteArray &) {
             mkdirs(t, 0700);
             ASSERT_EQ(::chown(t.constData(), 12345, 12345), 0);
         },
         true, "ゴミ箱のフォルダーが別のユーザーのものです"},
        {"info_of_another_user",
         [](const QByteArray &t, const QByteArray &) {
             mkdirs(t, 0700);
             mkdirs(t + "/files", 0700);
             mkdirs(t + "/info", 0700);
             ASSERT_EQ(::chown((t + "/info").constData(), 12345, 12345), 0);
         },
         true, "ゴミ箱のフォルダーが別のユーザーのものです"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // Leaves out just this case, where GTEST_SKIP would end the test and lose the link cases
        // that need no root.
        if (c.needsRoot && ::geteuid() != 0) {
            std::cout << "skipped " << c.label << ": giving a folder to another user needs root\n";
            continue;
        }
        // The trash of the case before goes first, link or folder, and homeTrash() itself is left
        // absent, because `make` has to create it.
        removeAll(home() + "/.local");
        removeAll(root() + "/elsewhere");
        mkdirs(home() + "/.local");
        mkdirs(home() + "/.local/share");
        mkdirs(root() + "/elsewhere");
        c.make(homeTrash(), root() + "/elsewhere");
        put(src() + "/a", "a");
        mkdirs(src() + "/b");
        put(src() + "/b/x", "x");
        // Taken after `make`, and over the whole root, so it covers the odd trash and the folder
        // the links point at. A single file written through a link would show as a difference.
        const auto before = snapshot(root());

        ScriptedHost host;
        // One answer for each of the two items, since every item that cannot be trashed asks its
        // own question.
        host.answers[FileOpQuestion::CannotTrash] = {answer(FileOpAnswer::Skip), answer(FileOpAnswer::Skip)};
        const FileOpResult r = trash({src() + "/a", src() + "/b"}, host);
        ASSERT_EQ(host.questions.size(), 2);
        EXPECT_EQ(host.questions[0].kind, FileOpQuestion::CannotTrash);
        EXPECT_EQ(host.questions[0].path, qpath(src() + "/a"));
        EXPECT_EQ(host.questions[0].reason, QString::fromUtf8(c.reason));
        EXPECT_EQ(r.skipped.size(), 2);
        EXPECT_TRUE(r.done.isEmpty());
        EXPECT_TRUE(r.trashedTo.isEmpty());
        EXPECT_EQ(snapshot(root()), before);
        removeAll(src() + "/a");
        removeAll(src() + "/b");
    }
}

// Restore gives back only what the trash still holds as ours: the info must
// still be there and be one, the item must still be in "files", and no name
// is ever replaced.
TEST_F(DesktopTrash, RestoreRefusesWhatTheInfoNoLongerNames)
{
    // `change` runs between the trashing and the restore, and `result` is what the restore must
    // then return: 0 or a negative errno.
    const struct
    {
        const char *label;
        std::function<void(const QByteArray &item, const QByteArray &info, const QByteArray &original)> change;
        int result;
    } cases[] = {
        {"untouched", [](const QByteArray &, const QByteArray &, const QByteArray &) {}, 0},
        {"info_removed",
         [](const QByteArray &, const QByteArray &info, const QByteArray &) { ::unlink(info.constData()); }, -ENOENT},
        {"info_not_an_info",
         [](const QByteArray &, const QByteArray &info, const QByteArray &) { put(info, "something else\n"); },
         -ENOENT},
        {"info_a_link",
         [](const QByteArray &, const QByteArray &info, const QByteArray &) {
             // Read through the link the info is still complete and correct, so the refusal can
             // only come from its being a link.
             const QByteArray moved = info + ".moved";
             ::rename(info.constData(), moved.constData());
             ::symlink(moved.constData(), info.constData());
         },
         -ENOENT},
        {"item_gone",
         [](const QByteArray &item, const QByteArray &, const QByteArray &) { ::unlink(item.constData()); }, -ENOENT},
        {"place_taken",
         [](const QByteArray &, const QByteArray &, const QByteArray &original) { put(original, "newer"); }, -EEXIST},
    };
    auto &sys = *platform::systemFileOps();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const QByteArray original = src() + "/doc.txt";
        put(original, "mine");
        ScriptedHost host;
        const FileOpResult r = trash({original}, host);
        ASSERT_EQ(r.trashedTo.size(), 1);
        const QByteArray item = platform::encodeFileName(r.trashedTo[0]);
        const QByteArray info = homeTrash() + "/info/" + lastPart(item) + ".trashinfo";
        c.change(item, info, original);
        // Taken after the change, so it compares the state the restore found with the state it
        // left.
        const auto before = snapshot(root());
        EXPECT_EQ(sys.restoreFromTrash(r.trashedTo[0], qpath(original)), c.result);
        if (c.result == 0) {
            EXPECT_EQ(content(original), "mine");
            EXPECT_FALSE(exists(item));
            EXPECT_FALSE(exists(info));
        } else {
            EXPECT_EQ(snapshot(root()), before); // nothing moved, nothing removed
        }
        // An emptied trash lets the next case start afresh; after a refusal the item or its info
        // may still be there.
        removeAll(homeTrash());
        ::unlink(original.constData());
    }
}

// The fault layer's trash fault holds for the way back too.
TEST_F(DesktopTrash, TrashFaultCoversRestore)
{
    put(src() + "/f", "f");
    FaultyFileOps sys;
    ScriptedHost host;
    const FileOpResult r = trash({src() + "/f"}, host, sys);
    ASSERT_EQ(r.trashedTo.size(), 1);
    // The fault is set only now, so that the way in succeeds. It goes by the item's name in the
    // trash, which is what the restore works on.
    sys.failOn(FaultyFileOps::Trash, lastPart(platform::encodeFileName(r.trashedTo[0])), EIO);
    EXPECT_EQ(sys.restoreFromTrash(r.trashedTo[0], qpath(src() + "/f")), -EIO);
    EXPECT_FALSE(exists(src() + "/f"));
    // The trashing and the restore count as the same kind of call, and the one that failed is
    // counted too.
    EXPECT_EQ(sys.calls(FaultyFileOps::Trash), 2);
}

// The result says where each trashed item went, in the order of `done`; an
// item the trash refused and the user had deleted for good has an empty place.
TEST_F(DesktopTrash, ResultSaysWhereEachItemWent)
{
    put(src() + "/a", "a");
    put(src() + "/refused", "r");
    put(src() + "/c", "c");
    FaultyFileOps sys;
    // The refused item stands in the middle, so a result that dropped its place instead of leaving
    // it empty would move "c" to index 1.
    sys.failOn(FaultyFileOps::Trash, "refused", EPERM);
    ScriptedHost host;
    host.answers[FileOpQuestion::CannotTrash] = {answer(FileOpAnswer::Delete)};
    const FileOpResult r = trash({src() + "/a", src() + "/refused", src() + "/c"}, host, sys);
    // The item deleted for good counts as done, just like the trashed ones.
    ASSERT_EQ(r.done, (QStringList{qpath(src() + "/a"), qpath(src() + "/refused"), qpath(src() + "/c")}));
    ASSERT_EQ(r.trashedTo.size(), 3);
    EXPECT_EQ(r.trashedTo[0], qpath(homeTrash() + "/files/a"));
    EXPECT_EQ(r.trashedTo[1], QString());
    EXPECT_EQ(r.trashedTo[2], qpath(homeTrash() + "/files/c"));
    EXPECT_EQ(content(homeTrash() + "/files/c"), "c");
    EXPECT_FALSE(exists(src() + "/refused"));
}

// An item on another file system goes to the trash at the top of that file
// system: the administrator's .Trash/$uid when it is a real sticky folder,
// else .Trash-$uid; Path= is relative to the top there.
TEST_F(DesktopTrash, AnotherFileSystemHasItsOwnTrash)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a tmpfs needs root";
    const QByteArray mnt = root() + "/mnt";
    mkdirs(mnt);
    if (::mount("tmpfs", mnt.constData(), "tmpfs", 0, "size=4m") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << strerror(errno);
    // Unmounts on every way out of the test, a failed ASSERT included. It runs when the body ends,
    // so before TearDown removes the folder that holds the mount point.
    struct Unmount
    {
        QByteArray at;
        ~Unmount() { ::umount2(at.constData(), MNT_DETACH); }
    } unmount{mnt};

    // Always "0" past the root check above, which is why the cleanup in the loop can name
    // "/.Trash-0" outright.
    const QByteArray uid = QByteArray::number(::geteuid());
    // The cases differ in what stands at ".Trash" before the item is trashed; `trash` is the
    // folder that must be chosen for it.
    const struct
    {
        const char *label;
        std::function<void()> prepare;
        QByteArray trash;
    } cases[] = {
        {"own_trash_made", [] {}, mnt + "/.Trash-" + uid},
        {"administrators_trash",
         [&] {
             mkdirs(mnt + "/.Trash");
             ::chmod((mnt + "/.Trash").constData(), 01777);
         },
         mnt + "/.Trash/" + uid},
        {"administrators_trash_without_sticky_bit",
         [&] {
             // Differs from the case before only in the sticky bit, 0777 against 01777, so that
             // bit alone decides.
             mkdirs(mnt + "/.Trash");
             ::chmod((mnt + "/.Trash").constData(), 0777);
         },
         mnt + "/.Trash-" + uid},
        {"administrators_trash_a_link",
         [&] {
             // The link's target is a proper sticky folder, so only the link itself can rule it
             // out.
             mkdirs(mnt + "/real");
             ::chmod((mnt + "/real").constData(), 01777);
             ::symlink("real", (mnt + "/.Trash").constData());
         },
         mnt + "/.Trash-" + uid},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        for (const char *n : {"/.Trash", "/.Trash-0", "/real", "/sub"})
            removeAll(mnt + n);
        c.prepare();
        mkdirs(mnt + "/sub");
        put(mnt + "/sub/x y", "on tmpfs");
        ScriptedHost host;
        const FileOpResult r = trash({mnt + "/sub/x y"}, host);
        EXPECT_TRUE(host.questions.isEmpty());
        ASSERT_EQ(r.trashedTo, QStringList{qpath(c.trash + "/files/x y")});
        EXPECT_EQ(content(c.trash + "/files/x y"), "on tmpfs");
        // The item at mnt/sub/x y is written without the mount's path and without a leading slash.
        EXPECT_EQ(infoValues(c.trash + "/info/x y.trashinfo")["Path"], "sub/x%20y");
        struct stat st = {};
        ASSERT_EQ(::lstat(c.trash.constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        // Falling back to the home trash would mean copying the data across file systems.
        EXPECT_FALSE(exists(homeTrash() + "/files/x y"));
        ASSERT_EQ(platform::systemFileOps()->restoreFromTrash(r.trashedTo[0], qpath(mnt + "/sub/x y")), 0);
        EXPECT_EQ(content(mnt + "/sub/x y"), "on tmpfs");
    }
}

} // namespace
