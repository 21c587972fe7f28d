// Zip files made of a selection, on the real file system: what goes in,
// names that are taken, a full disk, a cancel, sources that cannot be read,
// and undo and redo.
#include "ArchiveFixture.h"

using namespace zelk;
using namespace zelk::test;

namespace {

TEST_F(ArchiveTest, AZipHoldsFilesFoldersLinksModesAndTimesUnderUtf8Names)
{
    put(src() + "/a.txt", "alpha", 0640, 1500000000);
    put(src() + "/日本語の名前.txt", "にほんご", 0600, 1600000000);
    mkdirs(src() + "/dir", 0750);
    put(src() + "/dir/inner.bin", noise(300000, 1), 0755, 1400000000);
    ASSERT_EQ(::symlink("inner.bin", (src() + "/dir/link").constData()), 0);
    mkdirs(src() + "/dir/empty");
    // A name that is not UTF-8 cannot be named in a UTF-8 zip: it stays out, and says so.
    put(src() + "/bad\xff\xfe.txt", "bytes");
    const auto before = below(src());

    const CommandRecord done = run(compress({"a.txt", "日本語の名前.txt", "dir", "bad\xff\xfe.txt"}, "pack.zip"));
    ASSERT_EQ(done.outcome.items.size(), 1);
    EXPECT_EQ(done.outcome.items[0].target, at(src() + "/pack.zip"));
    EXPECT_EQ(failedPaths(done.outcome), QStringList{at(src() + "/bad\xff\xfe.txt")});
    EXPECT_EQ(reasonFor(done.outcome, at(src() + "/bad\xff\xfe.txt")),
              QStringLiteral("名前が UTF-8 ではないため ZIP に入れられません"));
    EXPECT_TRUE(canUndo(done));
    EXPECT_EQ(host.last.bytesDone, 5 + QByteArray("にほんご").size() + 300000);

    const auto zip = readArchive(src() + "/pack.zip");
    std::map<QByteArray, Item> want;
    for (const Item &i : std::vector<Item>{{"a.txt", 'f', "alpha", 0640, 1500000000},
                                           {"日本語の名前.txt", 'f', "にほんご", 0600, 1600000000},
                                           {"dir", 'd', {}, 0750, 0},
                                           {"dir/inner.bin", 'f', noise(300000, 1), 0755, 1400000000},
                                           {"dir/link", 'l', "inner.bin", 0777, 0},
                                           {"dir/empty", 'd', {}, 0755, 0}})
        want[i.name] = i;
    // Folders' and links' times are whatever the file system gave them.
    for (auto &[name, item] : want)
        if (item.type != 'f') {
            struct stat st = {};
            ::lstat((src() + "/" + name).constData(), &st);
            item.mtime = st.st_mtime;
            item.mode = st.st_mode & 07777;
        }
    EXPECT_EQ(zip, want);
    // Names other than ASCII carry the UTF-8 flag (bit 11).
    const auto flags = zipFlags(src() + "/pack.zip");
    ASSERT_TRUE(flags.count("日本語の名前.txt"));
    EXPECT_TRUE(flags.at("日本語の名前.txt") & 0x0800);
    // The sources are as they were.
    auto after = below(src());
    after.erase("pack.zip");
    EXPECT_EQ(after, before);
}

TEST_F(ArchiveTest, ATakenZipNameGetsANumberAndIsNeverReplaced)
{
    put(src() + "/a.txt", "alpha");
    put(src() + "/x.zip", "mine");
    FileCommand c = compress({"a.txt"}, "x.zip");
    const CommandRecord first = run(c);
    ASSERT_EQ(first.outcome.items.size(), 1);
    EXPECT_EQ(first.outcome.items[0].source, at(src() + "/x.zip"));
    EXPECT_EQ(first.outcome.items[0].target, at(src() + "/x (2).zip"));
    const CommandRecord second = run(c);
    ASSERT_EQ(second.outcome.items.size(), 1);
    EXPECT_EQ(second.outcome.items[0].target, at(src() + "/x (3).zip"));
    EXPECT_EQ(content(src() + "/x.zip"), "mine");
    EXPECT_EQ(readArchive(src() + "/x (3).zip").at("a.txt").data, "alpha");
}

// A full disk and a cancel in the middle of the zip, written as an unnamed
// file or (where there are none) as a hidden part file: no zip and no part
// file afterwards, and the sources as they were.
TEST_F(ArchiveTest, AFullDiskOrACancelLeavesNoZipAndNoPartFile)
{
    put(src() + "/big.bin", noise(3 << 20, 7));
    put(src() + "/small.txt", "small");
    const auto before = below(src());
    struct Case
    {
        const char *what;
        bool unnamed;
        bool full;
    };
    for (const Case &k : {Case{"full disk, unnamed file", true, true}, Case{"full disk, part file", false, true},
                          Case{"cancel, unnamed file", true, false}, Case{"cancel, part file", false, false}}) {
        SCOPED_TRACE(k.what);
        FaultyFileOps faulty;
        if (!k.unnamed)
            faulty.failOn(FaultyFileOps::TempFile, {}, EOPNOTSUPP);
        ScriptedHost local;
        if (k.full) {
            faulty.fullAfter(1 << 20);
        } else {
            local.onProgress = [&](const FileOpProgress &p) {
                if (p.phase == FileOpProgress::Working && p.bytesDone > (1 << 20))
                    local.cancel = true;
            };
        }
        const CommandOutcome out = runFileCommand(compress({"big.bin", "small.txt"}, "z.zip"), local, faulty);
        EXPECT_TRUE(out.items.isEmpty());
        EXPECT_TRUE(out.cancelled);
        if (k.full) {
            ASSERT_EQ(local.asked(FileOpQuestion::Error).size(), 1);
            EXPECT_EQ(local.asked(FileOpQuestion::Error)[0].path, at(src() + "/"));
            EXPECT_EQ(local.asked(FileOpQuestion::Error)[0].reason,
                      QStringLiteral("圧縮先のフォルダー「%1」に書き込めません: ディスクの空き容量が不足しています")
                          .arg(at(src() + "/")));
        }
        EXPECT_EQ(below(src()), before);
        EXPECT_TRUE(noTemporaries(src()));
    }
}

TEST_F(ArchiveTest, AFullDiskAnsweredWithSkipOrRetry)
{
    put(src() + "/big.bin", noise(2 << 20, 3));
    {
        // Skip: no zip, and the zip is reported as not made.
        FaultyFileOps faulty;
        faulty.fullAfter(1 << 20);
        ScriptedHost local;
        local.answers[FileOpQuestion::Error] = {answer(FileOpAnswer::Skip)};
        const CommandOutcome out = runFileCommand(compress({"big.bin"}, "z.zip"), local, faulty);
        EXPECT_FALSE(out.cancelled);
        EXPECT_TRUE(out.items.isEmpty());
        EXPECT_EQ(failedPaths(out), QStringList{at(src() + "/z.zip")});
        EXPECT_EQ(namesIn(src()), QList<QByteArray>{"big.bin"});
    }
    {
        // Retry once there is room again: the zip is begun anew and is whole.
        FaultyFileOps faulty;
        faulty.fullAfter(1 << 20);
        ScriptedHost local;
        local.answers[FileOpQuestion::Error] = {answer(FileOpAnswer::Retry)};
        local.onProgress = [&](const FileOpProgress &) {
            if (!local.questions.isEmpty())
                faulty.fullAfter(-1);
        };
        const CommandOutcome out = runFileCommand(compress({"big.bin"}, "z.zip"), local, faulty);
        ASSERT_EQ(out.items.size(), 1);
        EXPECT_TRUE(out.failed.isEmpty());
        EXPECT_EQ(readArchive(src() + "/z.zip").at("big.bin").data, noise(2 << 20, 3));
        EXPECT_TRUE(noTemporaries(src()));
    }
}

// A source that cannot be read is asked about as a copy asks: Skip leaves it
// out, Retry reads it again, Cancel leaves no zip. A failure in the middle of
// a file's data begins the zip anew, with or without it.
TEST_F(ArchiveTest, AnUnreadableSourceIsAskedAbout)
{
    put(src() + "/a.txt", "alpha");
    put(src() + "/b.txt", "beta");
    put(src() + "/c.bin", noise(600000, 5));
    struct Case
    {
        const char *what;
        FaultyFileOps::Call call;
        QByteArray name;
        FileOpAnswer::Choice reply;
        QList<QByteArray> inZip; // empty: no zip
    };
    const Case cases[] = {
        {"open refused, skipped", FaultyFileOps::Open, "b.txt", FileOpAnswer::Skip, {"a.txt", "c.bin"}},
        {"open refused, retried", FaultyFileOps::Open, "b.txt", FileOpAnswer::Retry, {"a.txt", "b.txt", "c.bin"}},
        {"open refused, cancelled", FaultyFileOps::Open, "b.txt", FileOpAnswer::Cancel, {}},
        {"read fails mid-file, skipped", FaultyFileOps::Read, "c.bin", FileOpAnswer::Skip, {"a.txt", "b.txt"}},
        {"read fails mid-file, retried",
         FaultyFileOps::Read,
         "c.bin",
         FileOpAnswer::Retry,
         {"a.txt", "b.txt", "c.bin"}},
        {"read fails mid-file, cancelled", FaultyFileOps::Read, "c.bin", FileOpAnswer::Cancel, {}},
    };
    int n = 0;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        const QByteArray zipName = "z" + QByteArray::number(++n) + ".zip";
        FaultyFileOps faulty;
        faulty.failOn(k.call, k.name, EIO, 1);
        ScriptedHost local;
        local.answers[FileOpQuestion::Error] = {answer(k.reply)};
        const CommandOutcome out = runFileCommand(compress({"a.txt", "b.txt", "c.bin"}, zipName), local, faulty);
        ASSERT_EQ(local.asked(FileOpQuestion::Error).size(), 1);
        EXPECT_EQ(local.asked(FileOpQuestion::Error)[0].path, at(src() + "/" + k.name));
        EXPECT_EQ(local.asked(FileOpQuestion::Error)[0].reason,
                  QStringLiteral("圧縮元「%1」を読み取れません: %2").arg(at(src() + "/" + k.name), errorReason(EIO)));
        EXPECT_EQ(out.cancelled, k.reply == FileOpAnswer::Cancel);
        if (k.inZip.isEmpty()) {
            EXPECT_TRUE(out.items.isEmpty());
            EXPECT_FALSE(exists(src() + "/" + zipName));
        } else {
            ASSERT_EQ(out.items.size(), 1);
            QList<QByteArray> names;
            for (const auto &[name, item] : readArchive(src() + "/" + zipName))
                names << name;
            EXPECT_EQ(names, k.inZip);
            if (k.inZip.contains("c.bin")) {
                EXPECT_EQ(readArchive(src() + "/" + zipName).at("c.bin").data, noise(600000, 5));
            }
            EXPECT_EQ(out.failed.isEmpty(), k.reply == FileOpAnswer::Retry);
        }
        EXPECT_TRUE(noTemporaries(src()));
        removeAll(src() + "/" + zipName);
    }
}

TEST_F(ArchiveTest, UndoTrashesAnUnchangedZipKeepsAChangedOneAndRedoMakesItAgain)
{
    put(src() + "/a.txt", "alpha");
    const CommandRecord done = run(compress({"a.txt"}, "a.zip"));
    ASSERT_EQ(done.outcome.items.size(), 1);
    const CommandRecord undone = undo(done);
    EXPECT_TRUE(undone.outcome.left.isEmpty());
    EXPECT_FALSE(exists(src() + "/a.zip"));
    EXPECT_TRUE(exists(root() + "/data/Trash/files/a.zip"));
    EXPECT_EQ(content(src() + "/a.txt"), "alpha");

    const CommandRecord again = redo(undone);
    ASSERT_EQ(again.outcome.items.size(), 1);
    EXPECT_EQ(again.outcome.items[0].target, at(src() + "/a.zip"));
    EXPECT_EQ(readArchive(src() + "/a.zip").at("a.txt").data, "alpha");

    // Changed since: the user's now, kept and said so.
    const int fd = ::open((src() + "/a.zip").constData(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "x", 1), 1);
    ::close(fd);
    const CommandRecord kept = undo(again);
    ASSERT_EQ(kept.outcome.left.size(), 1);
    EXPECT_EQ(kept.outcome.left[0].path, at(src() + "/a.zip"));
    EXPECT_EQ(kept.outcome.left[0].reason, QStringLiteral("作成後に変更されたため残しました"));
    EXPECT_TRUE(exists(src() + "/a.zip"));
}

} // namespace
