// What an archive command reads from: a FIFO, a socket or a device among
// the sources is refused without waiting on it (a test's open that would
// wait fails the test instead of hanging it), and a cancel reaches a worker
// inside the archive library at its next read.
#include "ArchiveFixture.h"

#include <sys/socket.h>
#include <sys/un.h>

using namespace zelk;
using namespace zelk::test;

namespace {

void makeSocket(const QByteArray &path)
{
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    struct sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(size_t(path.size()), sizeof addr.sun_path);
    memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    EXPECT_EQ(::bind(s, reinterpret_cast<const struct sockaddr *>(&addr), sizeof addr), 0) << strerror(errno);
    ::close(s);
}

TEST_F(ArchiveTest, AnArchiveThatIsNoRegularFileIsRefusedWithoutOpeningIt)
{
    ASSERT_EQ(::mkfifo((src() + "/pipe.zip").constData(), 0644), 0);
    makeSocket(src() + "/sock.zip");
    ASSERT_EQ(::symlink("/dev/null", (src() + "/null.zip").constData()), 0);
    ASSERT_EQ(::symlink("pipe.zip", (src() + "/to-pipe.zip").constData()), 0);
    writeArchive(src() + "/good.zip", "zip", nullptr, {{"in.txt", 'f', "in"}});
    const auto before = below(src());

    WatchedFileOps watched;
    const QList<QByteArray> refused = {"pipe.zip", "sock.zip", "null.zip", "to-pipe.zip"};
    const CommandRecord done = run(extract(refused + QList<QByteArray>{"good.zip"}), watched);
    ASSERT_EQ(done.outcome.items.size(), 1);
    EXPECT_EQ(done.outcome.items[0].target, at(src() + "/good"));
    EXPECT_FALSE(done.outcome.cancelled);
    EXPECT_TRUE(host.questions.isEmpty());
    QStringList paths;
    for (const QByteArray &name : refused) {
        const QString path = at(src() + "/" + name);
        paths << path;
        EXPECT_EQ(reasonFor(done.outcome, path),
                  QStringLiteral("展開元「%1」は通常のファイルではないため展開できません").arg(path));
    }
    EXPECT_EQ(failedPaths(done.outcome), paths);
    EXPECT_EQ(content(src() + "/good/in.txt"), "in");
    removeAll(src() + "/good");
    EXPECT_EQ(below(src()), before);
}

// A source of a zip that turns into a FIFO between the look at it and its
// open is left out; the open never waits for a writer.
TEST_F(ArchiveTest, AFifoAmongTheSourcesOfAZipIsLeftOutWithoutWaiting)
{
    put(src() + "/a.txt", "alpha");
    put(src() + "/swapped.txt", "soon a FIFO");
    ASSERT_EQ(::mkfifo((src() + "/pipe").constData(), 0644), 0);
    WatchedFileOps watched;
    bool swapped = false;
    watched.beforeOpen = [&](int, const QByteArray &name, int flags) {
        if (name == "swapped.txt" && !(flags & O_DIRECTORY) && !swapped) {
            swapped = true;
            EXPECT_EQ(::unlink((src() + "/swapped.txt").constData()), 0);
            EXPECT_EQ(::mkfifo((src() + "/swapped.txt").constData(), 0644), 0);
        }
        return 0;
    };
    const CommandRecord done = run(compress({"a.txt", "pipe", "swapped.txt"}, "out.zip"), watched);
    EXPECT_TRUE(swapped);
    ASSERT_EQ(done.outcome.items.size(), 1);
    EXPECT_FALSE(done.outcome.cancelled);
    EXPECT_EQ(failedPaths(done.outcome), (QStringList{at(src() + "/pipe"), at(src() + "/swapped.txt")}));
    for (const QByteArray &name : {QByteArray("pipe"), QByteArray("swapped.txt")})
        EXPECT_EQ(reasonFor(done.outcome, at(src() + "/" + name)),
                  QStringLiteral("この種類の項目は ZIP に入れられません"));
    const auto entries = readArchive(src() + "/out.zip");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries.begin()->second.data, "alpha");
}

// libarchive skips the data of a refused entry by reading through it (a
// compressed stream cannot be sought in); a cancel meanwhile stops it at the
// next read, and the hidden folder goes.
TEST_F(ArchiveTest, ACancelReachesAReadInsideTheArchiveLibrary)
{
    writeArchive(src() + "/skip.tar.gz", "pax", "gzip",
                 {{"first.txt", 'f', "first"}, {"../outside.bin", 'f', noise(6 << 20, 3)}, {"last.txt", 'f', "last"}});
    const auto before = below(src());
    WatchedFileOps watched;
    int reads = 0;
    int readsAfterCancel = 0;
    watched.beforeRead = [&](const QByteArray &name) {
        if (name != "skip.tar.gz")
            return;
        if (host.cancel)
            ++readsAfterCancel;
        // The first reads bring in the first entries; the later ones are
        // libarchive going through the refused entry's data.
        if (++reads == 3)
            host.cancel = true;
    };
    const CommandRecord done = run(extract({"skip.tar.gz"}), watched);
    EXPECT_TRUE(host.cancel);
    EXPECT_TRUE(done.outcome.cancelled);
    EXPECT_TRUE(done.outcome.items.isEmpty());
    EXPECT_EQ(readsAfterCancel, 0);
    EXPECT_EQ(below(src()), before);
}

} // namespace
