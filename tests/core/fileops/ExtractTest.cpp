// Archives unpacked into a folder, on the real file system: each format,
// names that are taken, archives built to escape their folder, a broken
// archive, a cancel, a full disk, and undo and redo.
#include "ArchiveFixture.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <sys/resource.h>

using namespace zelk;
using namespace zelk::test;

namespace {

TEST_F(ArchiveTest, FolderNamesOfArchives)
{
    const struct
    {
        const char *archive;
        const char *folder;
    } cases[] = {
        {"a.zip", "a"},        {"a.tar", "a"},         {"a.tar.gz", "a"},  {"a.tgz", "a"},
        {"a.tar.bz2", "a"},    {"a.tbz2", "a"},        {"a.tar.xz", "a"},  {"a.txz", "a"},
        {"a.tar.zst", "a"},    {"a.tzst", "a"},        {"a.7z", "a"},      {"A.B.ZIP", "A.B"},
        {"x.y.tar.gz", "x.y"}, {"other.jar", "other"}, {"noext", "noext"}, {".zip", ".zip"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(commands::extractFolderName(QString::fromUtf8(c.archive)), QString::fromUtf8(c.folder)) << c.archive;
}

// What the test's own writer puts in comes out byte for byte, with modes
// and times, whatever the format.
TEST_F(ArchiveTest, ArchivesOfEachFormatComeOutAsTheyWent)
{
    const std::vector<Item> items = {
        {"top.txt", 'f', "top", 0640, 1500000000},
        {"日本語.txt", 'f', "和文", 0600, 1500000100},
        {"sub", 'd', {}, 0750, 1400000000},
        {"sub/data.bin", 'f', noise(700000, 9), 0755, 1300000000},
        {"sub/deeper", 'd', {}, 0700, 1200000000},
        {"sub/deeper/empty.txt", 'f', {}, 0644, 1100000000},
        {"sub/link", 'l', "data.bin", 0777, 1000000000},
        {"uplink", 'l', "sub/deeper", 0777, 1000000000},
        {"setuid", 'f', "s", 04755, 1500000000},
    };
    const struct
    {
        const char *file;
        const char *format;
        const char *filter;
        bool links;
    } formats[] = {
        {"p.zip", "zip", nullptr, true},    {"p.tar", "pax", nullptr, true},     {"p.tar.gz", "pax", "gzip", true},
        {"p.tgz", "ustar", "gzip", true},   {"p.tar.bz2", "pax", "bzip2", true}, {"p.tar.xz", "pax", "xz", true},
        {"p.tar.zst", "pax", "zstd", true}, {"p.7z", "7zip", nullptr, false},
    };
    for (const auto &f : formats) {
        SCOPED_TRACE(f.file);
        std::vector<Item> in;
        for (const Item &i : items)
            if (i.type != 'l' || f.links)
                in.push_back(i);
        writeArchive(src() + "/" + f.file, f.format, f.filter, in);
        const CommandRecord done = run(extract({f.file}));
        ASSERT_EQ(done.outcome.items.size(), 1);
        EXPECT_TRUE(done.outcome.failed.isEmpty()) << failedPaths(done.outcome).join(u' ').toStdString();
        EXPECT_EQ(done.outcome.items[0].source, at(src() + "/" + f.file));
        EXPECT_EQ(done.outcome.items[0].target, at(src() + "/p"));
        for (const Item &i : in) {
            SCOPED_TRACE(i.name.toStdString());
            const QByteArray path = src() + "/p/" + i.name;
            struct stat st = {};
            ASSERT_EQ(::lstat(path.constData(), &st), 0);
            if (i.type == 'f') {
                EXPECT_TRUE(S_ISREG(st.st_mode));
                EXPECT_EQ(content(path), i.data);
                // No set-id bits come out of an archive.
                EXPECT_EQ(st.st_mode & 07777, i.mode & 0777);
            } else if (i.type == 'd') {
                EXPECT_TRUE(S_ISDIR(st.st_mode));
                EXPECT_EQ(st.st_mode & 07777, i.mode);
            } else {
                char target[256] = {};
                ASSERT_GT(::readlink(path.constData(), target, sizeof target), 0);
                EXPECT_EQ(QByteArray(target), i.data);
            }
            EXPECT_EQ(st.st_mtime, i.mtime);
        }
        EXPECT_EQ(namesIn(src() + "/p").size(), f.links ? 5 : 4);
        removeAll(src() + "/p");
        EXPECT_TRUE(noTemporaries(src()));
    }
}

TEST_F(ArchiveTest, ATakenFolderNameGetsANumberAndUndoAndRedoWork)
{
    // The archive's folder name, "p", is already used by a folder with a file of the user's. The
    // new folder must go beside it under a number and must not be merged into it.
    writeArchive(src() + "/p.zip", "zip", nullptr, {{"a.txt", 'f', "alpha"}});
    mkdirs(src() + "/p");
    put(src() + "/p/mine.txt", "mine");
    const CommandRecord done = run(extract({"p.zip"}));
    ASSERT_EQ(done.outcome.items.size(), 1);
    EXPECT_EQ(done.outcome.items[0].target, at(src() + "/p (2)"));
    EXPECT_EQ(content(src() + "/p (2)/a.txt"), "alpha");
    EXPECT_EQ(namesIn(src() + "/p"), QList<QByteArray>{"mine.txt"});
    EXPECT_EQ(commandLabel(done.command), QStringLiteral("展開「p.zip」"));

    // Undo moves the new folder to the trash under its numbered name and leaves the user's "p"
    // alone.
    const CommandRecord undone = undo(done);
    EXPECT_TRUE(undone.outcome.left.isEmpty());
    EXPECT_FALSE(exists(src() + "/p (2)"));
    EXPECT_EQ(content(root() + "/data/Trash/files/p (2)/a.txt"), "alpha");
    EXPECT_EQ(content(src() + "/p/mine.txt"), "mine");

    // Redo is given the record of the undo, not the first one. "p" is still taken, so the search
    // for a free name ends at "p (2)" once more.
    const CommandRecord again = redo(undone);
    ASSERT_EQ(again.outcome.items.size(), 1);
    EXPECT_EQ(content(src() + "/p (2)/a.txt"), "alpha");
}

// Archives built to write outside their folder: nothing lands outside, the
// refused entries are listed with the reason, the rest is there.
TEST_F(ArchiveTest, NothingIsCreatedOutsideTheNewFolder)
{
    mkdirs(src() + "/victim");
    put(src() + "/victim/keep.txt", "untouched");
    const QByteArray absolute = src() + "/abs-evil";
    const QByteArray victim = src() + "/victim";
    struct Refused
    {
        QByteArray name;
        QString reason;
    };
    const std::vector<Refused> refused = {
        {"../evil", QStringLiteral("展開先の外を指すため展開しませんでした")},
        {"a/../../evil2", QStringLiteral("展開先の外を指すため展開しませんでした")},
        {absolute, QStringLiteral("絶対パスで示されているため展開しませんでした")},
        {"out", QStringLiteral("リンク先が展開先の外を指すため展開しませんでした")},
        {"up", QStringLiteral("リンク先が展開先の外を指すため展開しませんでした")},
        {"sub/sneaky", QStringLiteral("リンク先が展開先の外を指すため展開しませんでした")},
        {"in/y", QStringLiteral("シンボリックリンクを経由するため展開しませんでした")},
        {"hard", QStringLiteral("リンク先が展開先の外を指すため展開しませんでした")},
        {"hard-abs", QStringLiteral("リンク先が展開先の外を指すため展開しませんでした")},
        {"device", QStringLiteral("特殊なファイルのため展開しませんでした")},
    };
    const std::vector<Item> items = {
        {"safe.txt", 'f', "safe"},
        {"../evil", 'f', "evil"},
        {"a/../../evil2", 'f', "evil"},
        {absolute, 'f', "evil"},
        {"out", 'l', victim}, // an absolute target
        {"out/y", 'f', "evil"},
        {"up", 'l', "../../x"}, // relative, but above the new folder
        {"up/y", 'f', "evil"},
        {"sub/ok.txt", 'f', "ok"},
        {"sub/sneaky", 'l', "ok.txt/../../.."}, // ".." after a name could pass through a link
        {"sub/rel", 'l', "../safe.txt"},        // inside: kept
        {"in", 'l', "sub"},                     // inside: kept, but nothing is written through it
        {"in/y", 'f', "through"},
        {"hard", 'h', "../x"},
        {"hard-abs", 'h', src() + "/victim/keep.txt"},
        {"hard-ok", 'h', "safe.txt"},
        {"device", 'c', {}},
    };
    for (const char *format : {"pax", "zip"}) {
        SCOPED_TRACE(format);
        const QByteArray file = QByteArray("trap.") + (strcmp(format, "zip") == 0 ? "zip" : "tar");
        std::vector<Item> in;
        for (const Item &i : items)
            if (strcmp(format, "zip") != 0 || (i.type != 'h' && i.type != 'c'))
                in.push_back(i);
        writeArchive(src() + "/" + file, format, nullptr, in);
        const auto parentBefore = namesIn(src());
        const auto victimBefore = snapshot(victim);

        const CommandRecord done = run(extract({file}));
        ASSERT_EQ(done.outcome.items.size(), 1);
        const QByteArray made = src() + "/trap";
        EXPECT_EQ(done.outcome.items[0].target, at(made));
        // Outside: only the new folder appeared; the victim is as it was.
        auto parentAfter = namesIn(src());
        parentAfter.removeOne("trap");
        EXPECT_EQ(parentAfter, parentBefore);
        EXPECT_EQ(snapshot(victim), victimBefore);
        EXPECT_FALSE(exists(absolute));
        EXPECT_FALSE(exists(root() + "/x"));
        EXPECT_FALSE(exists(root() + "/evil2"));
        EXPECT_FALSE(exists(src() + "/evil"));

        for (const Refused &r : refused) {
            const bool inFormat = std::any_of(in.begin(), in.end(), [&](const Item &i) { return i.name == r.name; });
            if (!inFormat)
                continue;
            SCOPED_TRACE(r.name.toStdString());
            EXPECT_EQ(reasonFor(done.outcome, at(src() + "/" + file) + u'/' + at(r.name)), r.reason);
        }
        // Inside: the safe entries, the links that stay inside.
        EXPECT_EQ(content(made + "/safe.txt"), "safe");
        EXPECT_EQ(content(made + "/sub/ok.txt"), "ok");
        EXPECT_EQ(content(made + "/sub/rel"), "safe");
        char target[64] = {};
        EXPECT_GT(::readlink((made + "/in").constData(), target, sizeof target), 0);
        EXPECT_STREQ(target, "sub");
        EXPECT_FALSE(exists(made + "/sub/y"));
        // "out" and "up" were refused as links; what was meant to go through
        // them lands in plain folders of the same names, inside.
        struct stat st = {};
        ASSERT_EQ(::lstat((made + "/out").constData(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(content(made + "/out/y"), "evil");
        EXPECT_FALSE(exists(made + "/sub/sneaky"));
        if (strcmp(format, "pax") == 0) {
            EXPECT_EQ(content(made + "/hard-ok"), "safe");
            EXPECT_FALSE(exists(made + "/hard"));
            EXPECT_FALSE(exists(made + "/device"));
        }
        removeAll(made);
        removeAll(src() + "/" + file);
        EXPECT_TRUE(noTemporaries(src()));
    }
}

// A broken archive, a cancel and a full disk leave no folder, finished or
// hidden, and the archive as it was.
TEST_F(ArchiveTest, ABrokenArchiveACancelOrAFullDiskLeaveNoFolder)
{
    const std::vector<Item> items = {
        {"first.txt", 'f', "first"}, {"big.bin", 'f', noise(4 << 20, 2)}, {"last.txt", 'f', "last"}};
    writeArchive(src() + "/whole.tar", "pax", nullptr, items);
    // Cut in the middle of the big file.
    QByteArray cut = content(src() + "/whole.tar");
    cut.truncate(cut.size() / 2);
    put(src() + "/cut.tar", cut);
    writeArchive(src() + "/whole.zip", "zip", nullptr, items);
    QByteArray cutZip = content(src() + "/whole.zip");
    put(src() + "/cut.zip", cutZip.left(cutZip.size() / 2));
    put(src() + "/garbage.zip", noise(5000, 4));
    const auto before = below(src());

    struct Case
    {
        const char *what;
        QByteArray archive;
        bool cancel;
        bool full;
    };
    for (const Case &k : {Case{"cut tar", "cut.tar", false, false}, Case{"cut zip", "cut.zip", false, false},
                          Case{"not an archive", "garbage.zip", false, false}, Case{"cancel", "whole.tar", true, false},
                          Case{"full disk", "whole.zip", false, true}}) {
        SCOPED_TRACE(k.what);
        FaultyFileOps faulty;
        ScriptedHost local;
        if (k.cancel)
            local.onProgress = [&](const FileOpProgress &p) {
                if (p.phase == FileOpProgress::Working && p.bytesDone > (1 << 20))
                    local.cancel = true;
            };
        if (k.full)
            faulty.fullAfter(1 << 20);
        const CommandOutcome out = runFileCommand(extract({k.archive}), local, faulty);
        EXPECT_TRUE(out.items.isEmpty());
        EXPECT_EQ(out.cancelled, k.cancel || k.full);
        if (!k.cancel && !k.full) {
            EXPECT_EQ(failedPaths(out), QStringList{at(src() + "/" + k.archive)});
            EXPECT_EQ(out.failed[0].reason, QStringLiteral("壊れているか、対応していない形式のため展開できません"));
        }
        if (k.full) {
            EXPECT_EQ(local.asked(FileOpQuestion::Error).size(), 1);
        }
        EXPECT_EQ(below(src()), before);
    }
}

TEST_F(ArchiveTest, EachArchiveOfTheListGoesIntoItsOwnFolder)
{
    writeArchive(src() + "/one.zip", "zip", nullptr, {{"1.txt", 'f', "one"}});
    // The broken archive stands in the middle, so the third one shows that the list goes on after
    // a failure.
    put(src() + "/broken.zip", "not a zip at all");
    writeArchive(src() + "/two.tar.gz", "pax", "gzip", {{"2.txt", 'f', "two"}});
    const CommandRecord done = run(extract({"one.zip", "broken.zip", "two.tar.gz"}));
    // Failed archives take no place among the items, so items[1] belongs to the third source.
    ASSERT_EQ(done.outcome.items.size(), 2);
    EXPECT_EQ(done.outcome.items[0].target, at(src() + "/one"));
    EXPECT_EQ(done.outcome.items[1].target, at(src() + "/two"));
    EXPECT_EQ(failedPaths(done.outcome), QStringList{at(src() + "/broken.zip")});
    EXPECT_EQ(content(src() + "/one/1.txt"), "one");
    EXPECT_EQ(content(src() + "/two/2.txt"), "two");
    // Progress counts archives dealt with, the broken one included: 3, though only 2 made a
    // folder.
    EXPECT_EQ(host.last.itemsDone, 3);
}

// A zip made on a Japanese Windows without the UTF-8 flag names its entries
// in CP932; they come out under their Japanese names.
TEST_F(ArchiveTest, NamesOfAZipWithoutTheUtf8FlagAreReadAsCp932)
{
    // "資料.txt" in CP932, written raw under the C locale (no flag).
    const QByteArray cp932("\x8e\x91\x97\xbf.txt");
    writeArchive(src() + "/win.zip", "zip", nullptr, {{cp932, 'f', "data"}}, false);
    const auto flags = zipFlags(src() + "/win.zip");
    // Checks the test's own zip first: the raw name must be in it and bit 0x0800, which marks a
    // UTF-8 name, must be clear. Otherwise the extraction would pass without reading CP932 at all.
    // count comes first because at throws on a missing name.
    ASSERT_TRUE(flags.count(cp932));
    ASSERT_FALSE(flags.at(cp932) & 0x0800);
    const CommandRecord done = run(extract({"win.zip"}));
    ASSERT_EQ(done.outcome.items.size(), 1);
    EXPECT_EQ(content(src() + "/win/資料.txt"), "data");
}

TEST_F(ArchiveTest, ZipsOfTheProgramExtractBackToTheSameTree)
{
    mkdirs(src() + "/tree");
    put(src() + "/tree/名前.txt", "和", 0600, 1500000000);
    mkdirs(src() + "/tree/d");
    put(src() + "/tree/d/f.bin", noise(100000, 11), 0751, 1400000000);
    ASSERT_EQ(::symlink("d/f.bin", (src() + "/tree/l").constData()), 0);
    // Taken before the tree is packed, as the state the round trip has to give back: names,
    // contents, modes, times and the link.
    const auto tree = snapshot(src() + "/tree");
    ASSERT_EQ(run(compress({"tree"}, "tree.zip")).outcome.items.size(), 1);
    // Moves the tree out of the way. If "tree" were still there, the archive would unpack to "tree
    // (2)".
    ASSERT_EQ(::rename((src() + "/tree").constData(), (src() + "/original").constData()), 0);
    const CommandRecord done = run(extract({"tree.zip"}));
    ASSERT_EQ(done.outcome.items.size(), 1);
    // The zip held the folder "tree" itself: it comes out inside the new folder.
    auto back = snapshot(src() + "/tree/tree");
    auto want = tree;
    // The zip keeps times in whole seconds.
    const QRegularExpression fraction(QStringLiteral("( t=\\d+)\\.\\d+"));
    // Cuts the fraction off the times on both sides, so " t=1500000000.5" becomes " t=1500000000".
    // The rest of each description is still compared exactly.
    for (auto *m : {&back, &want})
        for (auto &[name, d] : *m)
            d = QString::fromStdString(d).replace(fraction, QStringLiteral("\\1")).toStdString();
    EXPECT_EQ(back, want);
}

} // namespace

namespace {

// An entry whose data end before its declared size, or run past it, or do
// not match their checksum, is broken: it is listed as such, nothing of it
// stays, and the others come out.
TEST_F(ArchiveTest, AnEntryWhoseDataDoNotMatchItsSizeIsBrokenAndTheOthersComeOut)
{
    const struct
    {
        const char *what;
        qint64 declared;
        QByteArray data;
        bool wrongCrc;
    } cases[] = {
        {"a tebibyte declared, one byte held", qint64(1) << 40, "x", false},
        {"four gibibytes and one declared, one byte held", (qint64(1) << 32) + 1, "x", false},
        {"five bytes declared, ten held", 5, "0123456789", false},
        {"the size right, the checksum wrong", -1, "0123456789", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        put(src() + "/bad.zip",
            storedZip({{"before.txt", "before"},
                       {"sub/bad.bin", c.data, c.declared, false, c.wrongCrc},
                       {"after.txt", "after"}}));
        const CommandRecord done = run(extract({"bad.zip"}));
        ASSERT_EQ(done.outcome.items.size(), 1);
        EXPECT_EQ(failedPaths(done.outcome), QStringList{at(src() + "/bad.zip/sub/bad.bin")});
        EXPECT_EQ(reasonFor(done.outcome, at(src() + "/bad.zip/sub/bad.bin")),
                  QStringLiteral("壊れているため展開できませんでした"));
        EXPECT_FALSE(exists(src() + "/bad/sub/bad.bin"));
        EXPECT_EQ(content(src() + "/bad/before.txt"), "before");
        EXPECT_EQ(content(src() + "/bad/after.txt"), "after");
        removeAll(src() + "/bad");
        EXPECT_TRUE(noTemporaries(src()));
    }
}

// A sparse file keeps its declared size with its holes, a last hole too:
// holes are data that match the header, not data that end early.
TEST_F(ArchiveTest, ASparseFileComesOutWithItsHolesAndItsSize)
{
    const qint64 size = qint64(8) << 20;
    const QByteArray head = noise(65536, 5);
    const QByteArray middle = noise(65536, 6);
    QByteArray whole(size, '\0');
    {
        Utf8Locale locale;
        struct archive *a = archive_write_new();
        ASSERT_EQ(archive_write_set_format_pax(a), ARCHIVE_OK);
        ASSERT_EQ(archive_write_open_filename(a, (src() + "/holes.tar").constData()), ARCHIVE_OK);
        struct archive_entry *e = archive_entry_new();
        archive_entry_copy_pathname(e, "holes.img");
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        archive_entry_set_size(e, size);
        archive_entry_sparse_add_entry(e, 0, head.size());
        archive_entry_sparse_add_entry(e, 4 << 20, middle.size());
        ASSERT_EQ(archive_write_header(a, e), ARCHIVE_OK) << archive_error_string(a);
        // The writer takes the whole file, holes as zeros, and keeps only the data.
        whole.replace(0, head.size(), head);
        whole.replace(4 << 20, middle.size(), middle);
        EXPECT_EQ(archive_write_data(a, whole.constData(), size_t(whole.size())), whole.size());
        archive_entry_free(e);
        EXPECT_EQ(archive_write_close(a), ARCHIVE_OK);
        archive_write_free(a);
    }
    ASSERT_LT(QFileInfo(QString::fromUtf8(src() + "/holes.tar")).size(), 1 << 20);
    const CommandRecord done = run(extract({"holes.tar"}));
    ASSERT_EQ(done.outcome.items.size(), 1);
    EXPECT_TRUE(done.outcome.failed.isEmpty()) << done.outcome.failed.value(0).reason.toStdString();
    EXPECT_EQ(content(src() + "/holes/holes.img"), whole);
}

// The hidden folder of an extraction that breaks off goes however deep the
// archive made it: below the depth where a walk could hold a descriptor
// for each folder, and with fewer descriptors allowed than there are folders.
TEST_F(ArchiveTest, TheHiddenFolderGoesAtAnyDepth)
{
    struct Case
    {
        const char *what;
        int depth;
        bool cancel;
        rlim_t descriptors; // 0: as they are
    };
    for (const Case &k : {Case{"deep and broken", 5000, false, 0}, Case{"deep and cancelled", 5000, true, 0},
                          Case{"deeper than descriptors allowed", 1100, false, 1024}}) {
        SCOPED_TRACE(k.what);
        QByteArray deep;
        for (int i = 0; i < k.depth; ++i)
            deep += "d/";
        writeArchive(src() + "/deep.tar", "pax", nullptr,
                     {{deep + "deep.txt", 'f', "deep"}, {"tail.bin", 'f', noise(1 << 20, 8)}});
        QByteArray tar = content(src() + "/deep.tar");
        if (!k.cancel)
            put(src() + "/deep.tar", tar.left(tar.size() / 2)); // cut inside the tail

        struct rlimit before = {};
        ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
        if (k.descriptors) {
            ASSERT_GE(before.rlim_max, k.descriptors);
            struct rlimit fewer = before;
            fewer.rlim_cur = k.descriptors;
            ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &fewer), 0);
        }
        ScriptedHost local;
        local.onProgress = [&](const FileOpProgress &p) {
            if (k.cancel && p.phase == FileOpProgress::Working && p.bytesDone > 0)
                local.cancel = true;
        };
        const CommandOutcome out = runFileCommand(extract({"deep.tar"}), local, sys);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &before), 0);

        EXPECT_TRUE(out.items.isEmpty());
        EXPECT_EQ(out.cancelled, k.cancel);
        if (!k.cancel) {
            EXPECT_EQ(out.failed.value(0).reason,
                      QStringLiteral("壊れているか、対応していない形式のため展開できません"));
        }
        EXPECT_EQ(QString::fromUtf8(namesIn(src()).join(' ')), QStringLiteral("deep.tar"));
    }
}

// When the complete folder cannot take its name, its folders already have
// the archive's modes, read-only or closed ones too: the hidden folder goes
// all the same.
TEST_F(ArchiveTest, TheHiddenFolderGoesWhenItCannotTakeItsName)
{
    writeArchive(src() + "/locked.tar", "pax", nullptr,
                 {{"ro", 'd', {}, 0500},
                  {"ro/f.txt", 'f', "f", 0400},
                  {"shut", 'd', {}, 0},
                  {"shut/inner", 'd', {}, 0},
                  {"shut/inner/g.txt", 'f', "g", 0},
                  {"link", 'l', "ro/f.txt", 0777}});
    FaultyFileOps faulty;
    faulty.failOn(FaultyFileOps::RenameNoReplace, ".locked.zelk-part-*", EIO);
    const CommandOutcome out = runFileCommand(extract({"locked.tar"}), host, faulty);
    EXPECT_TRUE(out.items.isEmpty());
    EXPECT_EQ(host.asked(FileOpQuestion::Error).size(), 1);
    EXPECT_EQ(QString::fromUtf8(namesIn(src()).join(' ')), QStringLiteral("locked.tar"));
}

// Modes come out as any file this user makes would have them: less what
// the umask takes, with no set-id bit; a folder keeps its sticky bit while
// others can write in it.
TEST_F(ArchiveTest, ModesFollowTheUmaskWithoutSetIdBits)
{
    struct Mode
    {
        Item item;
        mode_t under022, under000, under002;
    };
    const std::vector<Mode> modes = {
        {{"rw.txt", 'f', "rw", 0666}, 0644, 0666, 0664},  {{"run", 'f', "run", 0777}, 0755, 0777, 0775},
        {{"setid", 'f', "s", 06755}, 0755, 0755, 0755},   {{"sticky.txt", 'f', "t", 01666}, 0644, 0666, 0664},
        {{"shared", 'd', {}, 01777}, 0755, 01777, 01775}, {{"team", 'd', {}, 01770}, 0750, 01770, 01770},
        {{"inherit", 'd', {}, 02775}, 0755, 0775, 0775},
    };
    std::vector<Item> items;
    for (const Mode &m : modes)
        items.push_back(m.item);
    writeArchive(src() + "/modes.tar", "pax", nullptr, items);
    for (const mode_t mask : {mode_t(022), mode_t(0), mode_t(002)}) {
        SCOPED_TRACE(QString::number(mask, 8).toStdString());
        const mode_t previous = ::umask(mask);
        const CommandRecord done = run(extract({"modes.tar"}));
        ::umask(previous);
        ASSERT_EQ(done.outcome.items.size(), 1);
        EXPECT_TRUE(done.outcome.failed.isEmpty());
        for (const Mode &m : modes) {
            SCOPED_TRACE(m.item.name.toStdString());
            struct stat st = {};
            ASSERT_EQ(::lstat((src() + "/modes/" + m.item.name).constData(), &st), 0);
            const mode_t want = mask == 022 ? m.under022 : mask == 0 ? m.under000 : m.under002;
            EXPECT_EQ(QString::number(st.st_mode & 07777, 8), QString::number(want, 8));
        }
        removeAll(src() + "/modes");
    }
}

// Writes a zip of entries encrypted with a password.
void writeEncryptedZip(const QByteArray &path, const std::vector<Item> &items)
{
    Utf8Locale locale;
    struct archive *a = archive_write_new();
    ASSERT_EQ(archive_write_set_format_zip(a), ARCHIVE_OK);
    ASSERT_EQ(archive_write_set_format_option(a, "zip", "encryption", "zipcrypt"), ARCHIVE_OK)
        << archive_error_string(a);
    ASSERT_EQ(archive_write_set_passphrase(a, "secret"), ARCHIVE_OK);
    ASSERT_EQ(archive_write_open_filename(a, path.constData()), ARCHIVE_OK);
    for (const Item &item : items) {
        struct archive_entry *e = archive_entry_new();
        archive_entry_copy_pathname(e, item.name.constData());
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, item.mode);
        archive_entry_set_size(e, item.data.size());
        EXPECT_EQ(archive_write_header(a, e), ARCHIVE_OK) << archive_error_string(a);
        EXPECT_EQ(archive_write_data(a, item.data.constData(), size_t(item.data.size())), item.data.size());
        archive_entry_free(e);
    }
    EXPECT_EQ(archive_write_close(a), ARCHIVE_OK);
    archive_write_free(a);
}

// Encrypted entries are refused before a folder on their way is made; an
// archive of nothing else is reported encrypted and leaves no folder.
TEST_F(ArchiveTest, EncryptedEntriesAreRefusedAndLeaveNoEmptyFolder)
{
    const QString encrypted = QStringLiteral("暗号化されているため展開できませんでした");
    writeEncryptedZip(src() + "/secret.zip", {{"secret.txt", 'f', "one"}, {"sub/hidden.txt", 'f', "two"}});
    put(src() + "/mixed.zip", storedZip({{"plain.txt", "plain"}, {"sub/hidden.txt", noise(40, 1), -1, true}}));

    const CommandRecord secret = run(extract({"secret.zip"}));
    EXPECT_TRUE(secret.outcome.items.isEmpty());
    EXPECT_EQ(failedPaths(secret.outcome), QStringList{at(src() + "/secret.zip")});
    EXPECT_EQ(reasonFor(secret.outcome, at(src() + "/secret.zip")), encrypted);
    EXPECT_EQ(QString::fromUtf8(namesIn(src()).join(' ')), QStringLiteral("mixed.zip secret.zip"));

    const CommandRecord mixed = run(extract({"mixed.zip"}));
    ASSERT_EQ(mixed.outcome.items.size(), 1);
    EXPECT_EQ(failedPaths(mixed.outcome), QStringList{at(src() + "/mixed.zip/sub/hidden.txt")});
    EXPECT_EQ(reasonFor(mixed.outcome, at(src() + "/mixed.zip/sub/hidden.txt")), encrypted);
    EXPECT_EQ(QString::fromUtf8(namesIn(src() + "/mixed").join(' ')), QStringLiteral("plain.txt"));
    EXPECT_EQ(content(src() + "/mixed/plain.txt"), "plain");
    EXPECT_TRUE(noTemporaries(src()));
}

} // namespace
