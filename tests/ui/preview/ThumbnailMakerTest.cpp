// Thumbnails made, read and kept as the shared cache's rules say, checked
// against GdkPixbuf, the reader of the desktop's other programs; no window.
#include "Pictures.h"
#include "core/base/TaskRunner.h"
#include "core/preview/ThumbnailCache.h"
#include "support/core/FixtureDir.h"
#include "ui/preview/ThumbnailMaker.h"
#include "ui/preview/ThumbnailStore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <zlib.h>

using namespace zelk;
using namespace zelk::test;

namespace {

// GdkPixbuf through the system's Python: reads a PNG's size and keys as
// the desktop's other programs do, and writes a thumbnail as they would.
class Pixbuf
{
public:
    // Looks for Python in /usr/bin alone, since another one on the PATH may lack the system's gi
    // bindings. When they cannot be imported the script prints a reason and still exits with 0, so
    // only the exact answer "ok" counts as available.
    Pixbuf()
    {
        m_python = QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
        if (!m_python.isEmpty())
            m_available = run({QStringLiteral("probe")}).trimmed() == "ok";
    }
    bool available() const { return m_available; }
    // Starts a new interpreter for each call, with the whole script after -c; args become
    // sys.argv[1] onwards, the mode first.
    QByteArray run(const QStringList &args) const
    {
        QProcess python;
        // Errors go to the test's own error output: a traceback stays visible and does not mix
        // with the answer that is parsed.
        python.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        python.start(m_python, QStringList{QStringLiteral("-c"), QString::fromUtf8(kScript)} + args);
        // After a minute this text is returned instead. It matches neither "ok" nor "written" and
        // has no tabs, so the callers' checks fail.
        if (!python.waitForFinished(60000))
            return "python did not finish";
        return python.readAll();
    }
    // "width height uri mtime size software" of a PNG, "-" for a missing key.
    QList<QByteArray> read(const QString &png) const
    {
        // A missing key is printed as "-", so a readable PNG gives six fields. A failed run gives
        // fewer, which is why the tests check the size before they index.
        return run({QStringLiteral("read"), png}).trimmed().split('\t');
    }
    // GLib's own spelling of the URI, so the tests do not check the cache's escaping against
    // itself.
    QByteArray uri(const QString &path) const { return run({QStringLiteral("uri"), path}).trimmed(); }
    // Writes a w x h thumbnail with the keys another program would give it.
    bool write(const QString &png, int w, int h, const QByteArray &uri, qint64 mtime) const
    {
        return run({QStringLiteral("write"), png, QString::number(w), QString::number(h), QString::fromLatin1(uri),
                    QString::number(mtime)})
                   .trimmed()
            == "written";
    }

private:
    // One script with a mode for each method above. The thumbnail it writes is filled with
    // 0x00ff00ff, opaque green in RGBA order, a colour the tests can tell from the red corner of
    // their own pictures.
    static constexpr const char *kScript = R"PY(
import sys, os
try:
    import gi
    gi.require_version('GdkPixbuf', '2.0')
    from gi.repository import GdkPixbuf, GLib
except Exception as e:
    print('unavailable:', e)
    sys.exit(0)
mode = sys.argv[1]
if mode == 'probe':
    print('ok')
elif mode == 'uri':
    print(GLib.filename_to_uri(sys.argv[2], None))
elif mode == 'read':
    p = GdkPixbuf.Pixbuf.new_from_file(sys.argv[2])
    keys = [p.get_option('tEXt::Thumb::' + k) for k in ('URI', 'MTime', 'Size')] + [p.get_option('tEXt::Software')]
    print('\t'.join([str(p.get_width()), str(p.get_height())] + [k if k is not None else '-' for k in keys]))
elif mode == 'write':
    path, w, h, uri, mtime = sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5], sys.argv[6]
    p = GdkPixbuf.Pixbuf.new(GdkPixbuf.Colorspace.RGB, True, 8, w, h)
    p.fill(0x00ff00ff)
    os.makedirs(os.path.dirname(path), mode=0o700, exist_ok=True)
    p.savev(path, 'png', ['tEXt::Thumb::URI', 'tEXt::Thumb::MTime'], [uri, mtime])
    print('written')
)PY";
    QString m_python;
    bool m_available = false;
};

// Tells whether a file was touched: replacing it by a rename changes the inode, and writing in
// place changes the time.
struct FileId
{
    dev_t dev = 0;
    ino_t ino = 0;
    timespec mtime{};
    mode_t mode = 0;
    bool operator==(const FileId &o) const
    {
        // Nanoseconds count, since a rewrite may fall within the same second. The mode is left
        // out; tests check it by itself.
        return dev == o.dev && ino == o.ino && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
    }
};

// Empty when stat fails, for instance because the file does not exist, so a test can check for the
// file and its identity together.
std::optional<FileId> idOf(const QString &path)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    // The mask drops the file type and keeps the permission bits, so the value compares directly
    // with 0600 or 0700.
    return FileId{st.st_dev, st.st_ino, st.st_mtim, mode_t(st.st_mode & 07777)};
}

// Whole seconds, the unit in which a thumbnail's MTime key is written.
qint64 mtimeOf(const QString &path)
{
    struct stat st = {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return qint64(st.st_mtim.tv_sec);
}

// Every file under the cache, hidden ones included.
QStringList cacheFiles(const QString &root)
{
    QStringList files;
    // Hidden files are included so that a temporary file with a leading dot would be counted as
    // well.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    // Directory order is not defined, and the tests compare whole lists.
    files.sort();
    return files;
}

// Gives each test its own cache under its own fixture folder, so neither the user's thumbnails nor
// those of another test can answer a request.
class ThumbnailMakerTest : public ::testing::Test
{
protected:
    FixtureDir dir;
    // Built from dir, which therefore has to be declared first. The trailing slash is needed,
    // because folder names are appended directly.
    QString root = dir.path() + QStringLiteral("cache/thumbnails/");
    // The cancel flag handed to the maker; nothing sets it.
    std::atomic_bool never{false};

    ThumbnailMakerOptions options() const
    {
        ThumbnailMakerOptions o;
        o.cacheRoot = root;
        // Points into the fixture, so programs registered on the machine do not take part. The
        // folder has an entry only in the test of the hanging thumbnailer.
        o.thumbnailerFolders = {dir.path() + QStringLiteral("thumbnailers/")};
        return o;
    }
    QString picture(const QByteArray &name, const QByteArray &bytes)
    {
        const QString path = dir.path() + QString::fromUtf8(name);
        writeFile(path, bytes);
        return path;
    }
    ThumbnailResult make(const ThumbnailMaker &maker, const QString &path, ThumbnailSize size = ThumbnailSize::Normal)
    {
        // The false says that the user did not ask for this file, which matters for files on a
        // share.
        return maker.make(ThumbnailJob{path, size, false}, never);
    }
};

TEST_F(ThumbnailMakerTest, AThumbnailWrittenHereIsValidByTheStandard)
{
    const Pixbuf pixbuf;
    ASSERT_TRUE(pixbuf.available()) << "GdkPixbuf cannot be read here (python3-gi, gir1.2-gdkpixbuf-2.0)";
    // Characters outside ASCII, a space, # and % all have to be escaped in the URI. One escape
    // done differently gives another MD5 and so another file name.
    const QString photo = picture("写真 #1 100%.jpg", encoded(quarters({1600, 1200}), "jpeg", 90));
    const ThumbnailMaker maker(options());
    for (ThumbnailSize size : {ThumbnailSize::Normal, ThumbnailSize::Large}) {
        const int edge = thumbnailPixels(size);
        SCOPED_TRACE(edge);
        const ThumbnailResult made = make(maker, photo, size);
        EXPECT_EQ(made.outcome, ThumbnailResult::Outcome::Made);
        // 1600 x 1200 is 4:3, so the edges 128 and 256 give 128 x 96 and 256 x 192.
        EXPECT_EQ(made.image.size(), QSize(edge, edge * 3 / 4));

        const QString folder = root + QString::fromLatin1(thumbnailFolderName(size)) + u'/';
        const QByteArray uri = pixbuf.uri(photo);
        // The name is worked out here from GLib's URI and not with thumbnailPath(), so a wrong
        // rule in the cache code cannot confirm itself.
        const QString file = folder
            + QString::fromLatin1(QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex())
            + QStringLiteral(".png");
        ASSERT_TRUE(QFile::exists(file)) << file.toStdString();
        const QList<QByteArray> read = pixbuf.read(file);
        ASSERT_EQ(read.size(), 6) << read.join(' ').constData();
        EXPECT_EQ(read[0], QByteArray::number(edge));
        EXPECT_EQ(read[1], QByteArray::number(edge * 3 / 4));
        EXPECT_EQ(read[2], uri);
        EXPECT_EQ(read[3], QByteArray::number(mtimeOf(photo)));
        EXPECT_EQ(read[4], QByteArray::number(QFileInfo(photo).size()));
        EXPECT_TRUE(read[5].startsWith("Zelk ")) << read[5].constData();
        // The cache is private to the user: 0600 for files, 0700 for the folders the maker
        // creates.
        EXPECT_EQ(idOf(file)->mode, 0600u);
        for (const QString &f : {root, folder})
            EXPECT_EQ(idOf(f)->mode, 0700u) << f.toStdString();
    }
    // Nothing else was left in the cache: no temporary name survived.
    EXPECT_EQ(cacheFiles(root).size(), 2);
}

TEST_F(ThumbnailMakerTest, ASecondRequestReadsTheCacheAndWritesNothing)
{
    const QString photo = picture("a.png", encoded(quarters({600, 300}), "png"));
    const ThumbnailMaker maker(options());
    ASSERT_EQ(make(maker, photo).outcome, ThumbnailResult::Outcome::Made);
    const QStringList files = cacheFiles(root);
    ASSERT_EQ(files.size(), 1);
    const std::optional<FileId> before = idOf(files.first());

    const ThumbnailResult again = make(maker, photo);
    EXPECT_EQ(again.outcome, ThumbnailResult::Outcome::FromCache);
    // 600 x 300 fitted into 128 x 128.
    EXPECT_EQ(again.image.size(), QSize(128, 64));
    // Exact, since both the picture and its thumbnail are PNG; (5, 5) lies deep in the red
    // quarter, which is 64 x 32 here.
    EXPECT_EQ(again.image.pixelColor(5, 5), QColor(Qt::red));
    EXPECT_EQ(cacheFiles(root), files);
    // Same inode and same time: the file was neither replaced nor written in place.
    EXPECT_EQ(idOf(files.first()), before);
}

TEST_F(ThumbnailMakerTest, AThumbnailAnotherProgramWroteIsUsedAndAStaleOneIsRemade)
{
    const Pixbuf pixbuf;
    ASSERT_TRUE(pixbuf.available()) << "GdkPixbuf cannot be written here (python3-gi, gir1.2-gdkpixbuf-2.0)";
    const QString photo = picture("b c.png", encoded(quarters({400, 400}), "png"));
    const QString file = thumbnailPath(root, ThumbnailSize::Normal, photo);
    const ThumbnailMaker maker(options());

    // Another program's, with the keys it must have: taken as it is.
    ASSERT_TRUE(pixbuf.write(file, 100, 20, pixbuf.uri(photo), mtimeOf(photo)));
    const std::optional<FileId> theirs = idOf(file);
    const ThumbnailResult used = make(maker, photo);
    EXPECT_EQ(used.outcome, ThumbnailResult::Outcome::FromCache);
    EXPECT_EQ(used.image.size(), QSize(100, 20));
    // The script's green; a thumbnail of the photo itself would be red at this place.
    EXPECT_EQ(used.image.pixelColor(50, 10), QColor(Qt::green));
    EXPECT_EQ(idOf(file), theirs);

    // The file changed since: made again, over the stale one.
    ASSERT_TRUE(pixbuf.write(file, 100, 20, pixbuf.uri(photo), mtimeOf(photo) - 10));
    const ThumbnailResult remade = make(maker, photo);
    EXPECT_EQ(remade.outcome, ThumbnailResult::Outcome::Made);
    EXPECT_EQ(remade.image.size(), QSize(128, 128));
    // Read back from the file, to see that the stale thumbnail was replaced on disk and not only
    // in the result.
    const QList<QByteArray> read = pixbuf.read(file);
    ASSERT_EQ(read.size(), 6);
    EXPECT_EQ(read[0], "128");
    EXPECT_EQ(read[3], QByteArray::number(mtimeOf(photo)));
}

TEST_F(ThumbnailMakerTest, EveryFormatQtReadsIsMadeSmall)
{
    struct Case
    {
        QByteArray name;
        QByteArray bytes;
        QSize expected;
    };
    // The long side becomes 128 and the other follows: 3000 x 2000 gives 85.3, cut to 85. Raster
    // pictures that already fit keep their size, while the 40 x 20 SVG is drawn up to 128 x 64.
    // The PNG named .txt is made as well, so here the content decides and not the extension.
    std::vector<Case> cases = {
        {"photo.jpg", encoded(quarters({3000, 2000}), "jpeg"), {128, 85}},
        {"plain.png", encoded(quarters({256, 512}), "png"), {64, 128}},
        {"small.png", encoded(quarters({40, 30}), "png"), {40, 30}}, // never scaled up
        {"anim.gif", animatedGif({300, 150}, {Qt::red, Qt::blue}), {128, 64}},
        {"bitmap.bmp", encoded(quarters({300, 300}), "bmp"), {128, 128}},
        {"icon.ico", encoded(quarters({64, 64}), "ico"), {64, 64}},
        {"drawing.svg", svgPicture(), {128, 64}},
        {"named wrong.txt", encoded(quarters({200, 100}), "png"), {128, 64}},
    };
    // WebP support is an optional Qt plugin, so the case is added only where it can also be
    // written.
    if (QImageWriter::supportedImageFormats().contains("webp"))
        cases.push_back({"web.webp", encoded(quarters({500, 250}), "webp"), {128, 64}});
    const ThumbnailMaker maker(options());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.constData());
        const ThumbnailResult made = make(maker, picture(c.name, c.bytes));
        EXPECT_EQ(made.outcome, ThumbnailResult::Outcome::Made);
        EXPECT_EQ(made.image.size(), c.expected);
    }
    // The first frame of the animation.
    const ThumbnailResult gif = make(maker, dir.path() + QStringLiteral("anim.gif"));
    EXPECT_EQ(gif.image.pixelColor(10, 10), QColor(Qt::red));
    // A file that is no picture has none, and no failure is recorded.
    EXPECT_EQ(make(maker, picture("notes.txt", "just some text\n")).outcome, ThumbnailResult::Outcome::NotMade);
    // Text is no broken picture: the outcome is NotMade and not Failed, and the cache gets no
    // record.
    EXPECT_FALSE(QFile::exists(thumbnailFailPath(root, dir.path() + QStringLiteral("notes.txt"))));
}

TEST_F(ThumbnailMakerTest, ABrokenPictureGoesToFailOnceUntilItChanges)
{
    const QByteArray good = encoded(quarters({300, 200}), "png");
    QByteArray broken = good;
    // A PNG's signature and IHDR chunk fill the first 33 bytes, so the size can still be read. The
    // maker therefore sees a picture and fails while decoding, which is a different case from a
    // file that is no picture.
    for (qsizetype i = 60; i < broken.size() - 20; ++i)
        broken[i] = char(broken[i] ^ 0x5a); // the picture's data, its header kept
    const QString path = picture("broken.png", broken);
    const ThumbnailMaker maker(options());
    const ThumbnailResult first = make(maker, path);
    EXPECT_EQ(first.outcome, ThumbnailResult::Outcome::Failed);
    // Tells this failure from a refusal because of the declared size.
    EXPECT_FALSE(first.tooLarge);
    EXPECT_TRUE(first.image.isNull());
    const QString record = thumbnailFailPath(root, path);
    const std::optional<FileId> recorded = idOf(record);
    ASSERT_TRUE(recorded.has_value());
    EXPECT_EQ(recorded->mode, 0600u);
    // The record is the one file in the cache; no half-made thumbnail stays beside it.
    EXPECT_EQ(cacheFiles(root), QStringList{record});

    EXPECT_EQ(make(maker, path).outcome, ThumbnailResult::Outcome::Failed);
    EXPECT_EQ(idOf(record), recorded); // read, not written again

    // Repaired: tried again and made.
    writeFile(path, good);
    // Both writes may fall within the same second, and then a time in whole seconds would look
    // unchanged. Moving it by 100 makes the repair visible.
    dir.setMTime("broken.png", mtimeOf(path) + 100);
    EXPECT_EQ(make(maker, path).outcome, ThumbnailResult::Outcome::Made);
}

// A PNG header declaring a picture of w x h and nothing worth decoding.
QByteArray declaredPng(quint32 w, quint32 h)
{
    QByteArray png = encoded(quarters({2, 2}), "png");
    // PNG stores its numbers with the high byte first.
    auto put = [&](qsizetype at, quint32 v) {
        png[at] = char(v >> 24);
        png[at + 1] = char(v >> 16);
        png[at + 2] = char(v >> 8);
        png[at + 3] = char(v);
    };
    // The IHDR data starts at byte 16, after 8 bytes of signature, 4 of length and 4 of type: the
    // width is there and the height at 20.
    put(16, w);
    put(20, h);
    // The checksum covers the type and the 13 data bytes, 17 in all from byte 12, and is stored at
    // 29. Left as it was, it would mark the header as damaged, and the declared size would not be
    // what gets tested.
    put(29, quint32(crc32(0, reinterpret_cast<const Bytef *>(png.constData() + 12), 17)));
    return png;
}

TEST_F(ThumbnailMakerTest, AHugeDeclaredPictureIsRefusedBeforeItIsDecoded)
{
    // Qt's own guard off: only the maker's check stands between this
    // header and a 40 GB image.
    const int limit = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(0);
    const ThumbnailMaker maker(options());
    const QString huge = picture("huge.png", declaredPng(100000, 100000));
    // Only 2 million pixels, so it takes the limit on a side to refuse this one; the picture above
    // has 10,000 million pixels.
    const QString wide = picture("wide.png", declaredPng(200000, 10));
    for (const QString &path : {huge, wide}) {
        SCOPED_TRACE(path.toStdString());
        const ThumbnailResult result = make(maker, path);
        EXPECT_EQ(result.outcome, ThumbnailResult::Outcome::Failed);
        EXPECT_TRUE(result.tooLarge);
        EXPECT_TRUE(QFile::exists(thumbnailFailPath(root, path)));
    }
    // The limit holds for the whole process, so later tests need it back. The loop uses EXPECT and
    // not ASSERT, so a failed check still reaches this line.
    QImageReader::setAllocationLimit(limit);

    // The bounds are the maker's: at them a picture is made, past them not.
    ThumbnailMakerOptions small = options();
    small.maxDeclaredPixels = 10000;
    small.maxDeclaredSide = 150;
    const ThumbnailMaker strict(small);
    struct Case
    {
        QByteArray name;
        QSize size;
        bool tooLarge;
    };
    // 100 x 100 is exactly 10000 pixels and passes, 101 x 100 is 10100 and does not. The narrow
    // pair stays far below that count and tests the side limit: 150 passes, 151 does not.
    const Case cases[] = {
        {"square.png", {100, 100}, false},
        {"pixels.png", {101, 100}, true},
        {"side.png", {150, 10}, false},
        {"longer.png", {151, 10}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.constData());
        const ThumbnailResult result = make(strict, picture(c.name, encoded(quarters(c.size), "png")));
        EXPECT_EQ(result.tooLarge, c.tooLarge);
        EXPECT_EQ(result.outcome, c.tooLarge ? ThumbnailResult::Outcome::Failed : ThumbnailResult::Outcome::Made);
    }
}

TEST_F(ThumbnailMakerTest, AThumbnailerThatHangsIsKilledAndTheRowKeepsItsIcon)
{
    dir.dir("thumbnailers");
    const QString program = dir.path() + QStringLiteral("hang.sh");
    // exec replaces the shell with sleep, so killing the started process ends the sleep itself and
    // leaves no child behind.
    writeFile(program, "#!/bin/sh\nexec sleep 100000\n");
    dir.chmod("hang.sh", 0755);
    // The entry ties the script to the Matroska type; %i, %o and %s stand for the input, the
    // output file and the size.
    writeFile(dir.path() + QStringLiteral("thumbnailers/hang.thumbnailer"),
              "[Thumbnailer Entry]\nExec=" + QFile::encodeName(program) + " %i %o %s\nMimeType=video/x-matroska;\n");
    ThumbnailMakerOptions o = options();
    // Half a second, so the test does not wait long for the kill.
    o.thumbnailerLimit = std::chrono::milliseconds(500);
    const ThumbnailMaker maker(o);
    // Matroska files begin with these four bytes, so the content agrees with the name.
    const QString movie = picture("movie.mkv", QByteArray::fromHex("1A45DFA3") + QByteArray(200, '\0'));
    const ThumbnailResult result = make(maker, movie);
    EXPECT_EQ(result.outcome, ThumbnailResult::Outcome::Failed);
    EXPECT_TRUE(result.image.isNull());
    EXPECT_TRUE(QFile::exists(thumbnailFailPath(root, movie)));
    // Its output file went with it.
    EXPECT_EQ(cacheFiles(root), QStringList{thumbnailFailPath(root, movie)});
}

TEST_F(ThumbnailMakerTest, AFolderChangeLeavesNoJobRunning)
{
    QStringList photos;
    for (int i = 0; i < 40; ++i)
        photos.append(picture("p" + QByteArray::number(i) + ".jpg", encoded(quarters({1200, 900}), "jpeg")));
    // Declared before the store and so destroyed after it, since the store is given a reference to
    // it.
    TaskRunner runner;
    ThumbnailStore store(runner, std::make_shared<ThumbnailMaker>(options()));
    QSignalSpy ready(&store, &ThumbnailStore::thumbnailReady);
    store.setVisible(photos.mid(0, 20), photos.mid(20), ThumbnailSize::Normal);
    // Returns at the first thumbnail, when others of the forty may still be running or waiting,
    // which is the state clear() has to deal with.
    ASSERT_TRUE(ready.wait(60000));
    store.clear();
    // Checked right after clear(), with no wait between: the counts must already be zero when it
    // returns.
    EXPECT_EQ(runner.activeWithPrefix(store.queue().keyPrefix()), 0);
    EXPECT_EQ(store.queue().running(), 0);
    EXPECT_EQ(store.queue().waiting(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return runner.liveThreads() == 0; }, 60000));
    const qsizetype before = ready.size();
    // Delivers whatever a worker had posted before its thread ended; a late result would raise the
    // count here.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(ready.size(), before); // nothing of the old folder arrives
    for (const QString &photo : photos)
        EXPECT_TRUE(store.thumbnail(photo, ThumbnailSize::Normal).isNull());
}

TEST_F(ThumbnailMakerTest, TheStoreKeepsItsBudgetAndSaysWhatIsReady)
{
    QStringList photos;
    for (int i = 0; i < 12; ++i)
        photos.append(picture("q" + QByteArray::number(i) + ".png", encoded(quarters({256, 256}), "png")));
    photos.append(picture("text.txt", "not a picture"));
    TaskRunner runner;
    // Room for four 128 x 128 pictures of 4 bytes a pixel.
    const qint64 budget = 4 * 128 * 128 * 4;
    ThumbnailStore store(runner, std::make_shared<ThumbnailMaker>(options()), budget, 2);
    QSignalSpy ready(&store, &ThumbnailStore::thumbnailReady);
    store.setVisible(photos, {}, ThumbnailSize::Normal);
    // The text file brings no signal, so the count of 12 does not cover it; running() has to fall
    // to 0 as well before its result can be checked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ready.size() == 12 && store.queue().running() == 0; }, 60000));
    EXPECT_LE(store.usedBytes(), budget);
    const QPixmap last = store.thumbnail(photos[11], ThumbnailSize::Normal);
    EXPECT_EQ(last.size(), QSize(128, 128));
    EXPECT_TRUE(store.unavailable(photos.last(), ThumbnailSize::Normal));
    EXPECT_TRUE(store.thumbnail(photos.last(), ThumbnailSize::Normal).isNull());
    // Asked again, what the budget let go comes back from the cache.
    const auto dropped = std::find_if(photos.begin(), photos.end() - 1, [&](const QString &photo) {
        return store.thumbnail(photo, ThumbnailSize::Normal).isNull();
    });
    // With room for four of the twelve, at least one must have been dropped.
    ASSERT_NE(dropped, photos.end() - 1);
    // A new spy, because the first already holds twelve signals and this one has to wait for the
    // next.
    QSignalSpy again(&store, &ThumbnailStore::thumbnailReady);
    store.setVisible({*dropped}, {}, ThumbnailSize::Normal);
    ASSERT_TRUE(again.wait(60000));
    EXPECT_FALSE(store.thumbnail(*dropped, ThumbnailSize::Normal).isNull());
}

} // namespace

namespace {

TEST_F(ThumbnailMakerTest, FilesOnAShareComeFromTheCacheOrOnRequestOnly)
{
    const Pixbuf pixbuf;
    ASSERT_TRUE(pixbuf.available()) << "GdkPixbuf cannot be written here (python3-gi, gir1.2-gdkpixbuf-2.0)";
    ThumbnailMakerOptions o = options();
    const QString share = dir.path() + QStringLiteral("share/");
    // A path prefix plays the part of the network share. The string is captured by value because
    // the function is kept in the maker's options.
    o.isRemote = [share](const QString &path) { return path.startsWith(share); };
    const ThumbnailMaker maker(o);
    dir.dir("share");
    const QString seen = picture("share/seen.png", encoded(quarters({300, 300}), "png"));
    const QString unseen = picture("share/unseen.png", encoded(quarters({300, 300}), "png"));
    // 90 x 90 is not a size the maker would choose for a 300 x 300 picture, so it marks the cached
    // thumbnail.
    ASSERT_TRUE(
        pixbuf.write(thumbnailPath(root, ThumbnailSize::Normal, seen), 90, 90, pixbuf.uri(seen), mtimeOf(seen)));

    EXPECT_EQ(make(maker, seen).outcome, ThumbnailResult::Outcome::FromCache);
    // A larger one serves a smaller size, scaled down.
    ASSERT_TRUE(
        pixbuf.write(thumbnailPath(root, ThumbnailSize::Large, seen), 256, 128, pixbuf.uri(seen), mtimeOf(seen)));
    const ThumbnailResult smaller = make(maker, seen, ThumbnailSize::Normal);
    EXPECT_EQ(smaller.outcome, ThumbnailResult::Outcome::FromCache);
    EXPECT_EQ(smaller.image.size(), QSize(90, 90)); // the normal one first
    QFile::remove(thumbnailPath(root, ThumbnailSize::Normal, seen));
    const ThumbnailResult fromLarge = make(maker, seen, ThumbnailSize::Normal);
    EXPECT_EQ(fromLarge.outcome, ThumbnailResult::Outcome::FromCache);
    // 256 x 128 halved, which shows that the large thumbnail was used: the square picture itself
    // would give 128 x 128.
    EXPECT_EQ(fromLarge.image.size(), QSize(128, 64));
    // The reduced copy is for this answer only and is not stored as a normal thumbnail.
    EXPECT_FALSE(QFile::exists(thumbnailPath(root, ThumbnailSize::Normal, seen)));
    // Nothing in the cache and nobody asked, so the picture is left unread, and this does not
    // count as a failure.
    EXPECT_EQ(make(maker, unseen).outcome, ThumbnailResult::Outcome::NotMade);
    EXPECT_FALSE(QFile::exists(thumbnailPath(root, ThumbnailSize::Normal, unseen)));
    // The user asked for it: read from the share and made.
    const ThumbnailResult asked = maker.make(ThumbnailJob{unseen, ThumbnailSize::Normal, true}, never);
    EXPECT_EQ(asked.outcome, ThumbnailResult::Outcome::Made);
    EXPECT_TRUE(QFile::exists(thumbnailPath(root, ThumbnailSize::Normal, unseen)));
}

} // namespace
