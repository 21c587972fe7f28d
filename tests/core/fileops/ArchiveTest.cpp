// Zip files made of a selection and archives unpacked into a folder, on the
// real file system: what goes in and comes out, names that are taken, a full
// disk, a cancel, a broken archive, archives built to escape their folder,
// and undo and redo.
#include "CommandFixture.h"

#include "core/fileops/ArchiveCommands.h"
#include "core/fileops/FileCommand.h"

#include <QRegularExpression>

#include <archive.h>
#include <archive_entry.h>

#include <locale.h>
#include <sys/sysmacros.h>

using namespace zelk;
using namespace zelk::test;

namespace {

// libarchive takes names in the thread's character set; the tests, like the
// program, speak UTF-8 whatever the machine's locale.
class Utf8Locale
{
public:
    // Copies the thread's current locale and swaps only its LC_CTYPE part, so number and message
    // formatting stay as they were. On success newlocale takes over `base`, so `base` is freed
    // here only when the call fails. For a locale name the machine lacks, the thread's locale is
    // left alone and m_locale stays null, which turns the destructor into a no-op.
    explicit Utf8Locale(const char *name = "C.UTF-8")
    {
        locale_t base = duplocale(uselocale(locale_t(0)));
        m_locale = newlocale(LC_CTYPE_MASK, name, base);
        if (!m_locale)
            freelocale(base);
        else
            m_previous = uselocale(m_locale);
    }
    // Puts the thread's former locale back before freeing the other, because a locale must not be
    // freed while a thread still uses it.
    ~Utf8Locale()
    {
        if (m_locale) {
            uselocale(m_previous);
            freelocale(m_locale);
        }
    }

private:
    // Null until the constructor has really switched the locale.
    locale_t m_locale = locale_t(0);
    locale_t m_previous = locale_t(0);
};

// An entry of an archive a test writes or reads back.
struct Item {
    // Raw bytes rather than a QString, so that a test can hold a name that is not UTF-8, such as
    // the CP932 one further down.
    QByteArray name;
    // readArchive gives back only f, d and l: whatever is neither a folder nor a symbolic link is
    // read as f.
    char type = 'f';        // f file, d folder, l symbolic link, h hard link, c device
    QByteArray data;        // a file's bytes, a link's target
    // Permission and set-id bits only; the kind of entry is carried by `type`.
    mode_t mode = 0644;
    // Whole seconds at a fixed moment in the past, so that a file which merely got its creation
    // time would not match by accident.
    time_t mtime = 1500000000;
};

// Compares all the fields, so a map of items matches only when modes and times agree too. Expected
// folders and links therefore need their real times filled in before they are compared.
bool operator==(const Item &a, const Item &b)
{
    return a.name == b.name && a.type == b.type && a.data == b.data && a.mode == b.mode && a.mtime == b.mtime;
}

// GoogleTest finds this by argument-dependent lookup when a comparison fails. A file shows its
// size instead of its bytes, which keeps 300000 bytes of noise out of the message, and std::dec is
// set again because std::oct would stick to the stream.
void PrintTo(const Item &i, std::ostream *os)
{
    *os << "{" << i.name.toStdString() << " " << i.type << " " << std::oct << i.mode << std::dec << " t=" << i.mtime
        << " " << (i.type == 'f' ? std::to_string(i.data.size()) + " bytes" : i.data.toStdString()) << "}";
}

// Writes an archive with libarchive's own writer: "zip", "7zip", "pax",
// "ustar"..., with a filter ("gzip", "bzip2", "xz", "zstd") or none.
void writeArchive(const QByteArray &path, const char *format, const char *filter, const std::vector<Item> &items,
                  bool utf8 = true)
{
    // Under the C locale a zip gets its names as raw bytes without the UTF-8 flag.
    Utf8Locale locale(utf8 ? "C.UTF-8" : "C");
    // The format and filter have to be chosen before the archive is opened, and the locale above
    // has to live until the headers are written, since names are converted under it.
    struct archive *a = archive_write_new();
    // A failing ASSERT returns from this function only, not from the test that called it.
    // GoogleTest allows it just in functions returning void.
    ASSERT_EQ(archive_write_set_format_by_name(a, format), ARCHIVE_OK) << format;
    // Null for zip and 7zip, whose compression is part of the format; the tar formats name their
    // outer compression here.
    if (filter) {
        ASSERT_EQ(archive_write_add_filter_by_name(a, filter), ARCHIVE_OK) << filter;
    }
    ASSERT_EQ(archive_write_open_filename(a, path.constData()), ARCHIVE_OK);
    for (const Item &item : items) {
        struct archive_entry *e = archive_entry_new();
        archive_entry_copy_pathname(e, item.name.constData());
        archive_entry_set_perm(e, item.mode);
        archive_entry_set_mtime(e, item.mtime, 0);
        switch (item.type) {
        case 'f':
            archive_entry_set_filetype(e, AE_IFREG);
            // The size goes into the header, so it must be set before any data is written.
            archive_entry_set_size(e, item.data.size());
            break;
        case 'd':
            archive_entry_set_filetype(e, AE_IFDIR);
            break;
        case 'l':
            archive_entry_set_filetype(e, AE_IFLNK);
            archive_entry_copy_symlink(e, item.data.constData());
            break;
        case 'h':
            // A hard link is a regular entry that names another entry as its target and carries no
            // data. The items are written in list order, so a target such as safe.txt has to come
            // before its link.
            archive_entry_set_filetype(e, AE_IFREG);
            archive_entry_copy_hardlink(e, item.data.constData());
            break;
        case 'c':
            archive_entry_set_filetype(e, AE_IFCHR);
            archive_entry_set_rdev(e, makedev(1, 3));
            break;
        }
        // libarchive's codes get lower as they get worse, so this accepts success and warnings and
        // rejects entries that could not be written.
        EXPECT_GE(archive_write_header(a, e), ARCHIVE_WARN) << archive_error_string(a);
        // archive_write_data returns the number of bytes it took, so a short write fails the test
        // as well as an error does.
        if (item.type == 'f' && !item.data.isEmpty()) {
            EXPECT_EQ(archive_write_data(a, item.data.constData(), size_t(item.data.size())), item.data.size());
        }
        archive_entry_free(e);
    }
    // Closing writes what belongs at the end, such as a zip's central directory, so an error here
    // means an incomplete archive and has to be checked.
    EXPECT_EQ(archive_write_close(a), ARCHIVE_OK);
    archive_write_free(a);
}

// Every entry of an archive, by name as stored (a folder's without its "/").
std::map<QByteArray, Item> readArchive(const QByteArray &path)
{
    // Without a UTF-8 character set libarchive could not hand out names such as 日本語の名前.txt as
    // UTF-8 bytes.
    Utf8Locale locale;
    std::map<QByteArray, Item> out;
    struct archive *a = archive_read_new();
    archive_read_support_format_all(a);
    archive_read_support_filter_all(a);
    // EXPECT rather than ASSERT, because this function returns a value. An archive that does not
    // open gives a recorded failure and an empty map.
    EXPECT_EQ(archive_read_open_filename(a, path.constData(), 65536), ARCHIVE_OK) << path.constData();
    struct archive_entry *e = nullptr;
    // Stops at the end of the archive and equally at an error or a warning, so a damaged archive
    // shows up as missing entries when the map is compared.
    while (archive_read_next_header(a, &e) == ARCHIVE_OK) {
        Item item;
        item.name = archive_entry_pathname(e);
        // Archives store folders as "dir/"; without the slash a test can look them up as "dir".
        if (item.name.endsWith('/'))
            item.name.chop(1);
        item.mode = archive_entry_perm(e);
        item.mtime = archive_entry_mtime(e);
        const mode_t type = archive_entry_filetype(e);
        item.type = type == AE_IFDIR ? 'd' : type == AE_IFLNK ? 'l' : 'f';
        if (type == AE_IFLNK) {
            item.data = archive_entry_symlink(e);
        } else if (type == AE_IFREG) {
            char buf[65536];
            // Zero means the end of the data and a negative value an error. Both end the loop, so
            // an entry that breaks off comes back short and fails the comparison of its data.
            for (la_ssize_t n; (n = archive_read_data(a, buf, sizeof buf)) > 0;)
                item.data.append(buf, n);
        }
        // A name stored twice keeps its last entry. The map is ordered by the bytes of the names,
        // which tests that collect the names into a list rely on.
        out[item.name] = item;
    }
    archive_read_free(a);
    return out;
}

// The general-purpose flags of each name in a zip's central directory.
std::map<QByteArray, quint16> zipFlags(const QByteArray &zip)
{
    // Reads the zip's bytes directly, going from the end record to the central directory and then
    // from header to header.
    std::map<QByteArray, quint16> out;
    const QByteArray b = content(zip);
    // The end record sits at the tail of the file, so the search runs backwards; the same four
    // bytes could turn up by chance in the data before it.
    const qsizetype end = b.lastIndexOf(QByteArray("PK\x05\x06", 4));
    // Without an end record the map is empty, and the callers' ASSERT_TRUE on count() reports it.
    if (end < 0)
        return out;
    // Zip numbers are little-endian: the bytes 00 08 give 0x0800. The cast to uchar keeps bytes of
    // 0x80 and above from being sign-extended.
    auto u16 = [&](qsizetype at) { return quint16(uchar(b[at]) | uchar(b[at + 1]) << 8); };
    auto u32 = [&](qsizetype at) { return quint32(u16(at) | quint32(u16(at + 2)) << 16); };
    // The end record holds the directory's offset at byte 16 and the number of entries at byte 10.
    qsizetype p = u32(end + 16);
    // 46 bytes is the fixed part of a directory header. The bound and the signature check below
    // end the walk early when the directory is cut short or the offset is wrong.
    for (int i = 0, count = u16(end + 10); i < count && p + 46 <= b.size(); ++i) {
        if (b.mid(p, 4) != QByteArray("PK\x01\x02", 4))
            break;
        QByteArray name = b.mid(p + 46, u16(p + 28));
        if (name.endsWith('/'))
            name.chop(1);
        out[name] = u16(p + 8);
        // The name, extra field and comment follow the fixed part, with their lengths at 28, 30
        // and 32. A header for "a.txt" with neither of the other two takes 46 + 5 = 51 bytes.
        p += 46 + u16(p + 28) + u16(p + 30) + u16(p + 32);
    }
    return out;
}

// Pseudo-random bytes from a xorshift generator. The same size and seed give the same bytes, so a
// test can call it again for the expected content instead of keeping a copy. The bytes hardly
// compress, so a zip of them grows about as large as its source and reaches the disk limits set
// below. The + 1 keeps seed 0 away from state 0, which would produce nothing but zeros.
QByteArray noise(qsizetype size, uint seed)
{
    QByteArray out(size, Qt::Uninitialized);
    quint32 x = seed * 2654435761u + 1;
    for (qsizetype i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        out[i] = char(x);
    }
    return out;
}

// Everything below `folder` but the folder itself, whose time changes with
// any name made and removed in it.
std::map<std::string, std::string> below(const QByteArray &folder)
{
    auto out = snapshot(folder);
    out.erase("");
    return out;
}

// The names in a folder, sorted.
QList<QByteArray> namesIn(const QByteArray &folder)
{
    // A folder that cannot be opened gives an empty list, just like an empty one. Hidden names are
    // included, so a part file left behind would show.
    QList<QByteArray> out;
    if (DIR *d = ::opendir(folder.constData())) {
        while (const dirent *e = ::readdir(d))
            if (strcmp(e->d_name, ".") && strcmp(e->d_name, ".."))
                out << QByteArray(e->d_name);
        ::closedir(d);
    }
    // readdir returns names in no particular order, and callers compare whole lists.
    std::sort(out.begin(), out.end());
    return out;
}

// Builds compress and extract commands from plain names in src() and picks failures out of an
// outcome, so each test states only names and expectations. Running, undoing and redoing come from
// the base fixture.
class ArchiveTest : public CommandFixture
{
protected:
    // The destination is the wished name only: when it is taken the zip gets another one, so tests
    // look for the real path in the outcome's target.
    FileCommand compress(const QList<QByteArray> &names, const QByteArray &zip) const
    {
        FileCommand c;
        c.kind = CommandKind::Compress;
        for (const QByteArray &n : names)
            c.sources << at(src() + "/" + n);
        c.destination = at(src() + "/" + zip);
        return c;
    }
    // Sets no destination. The tests expect a new folder beside each archive, named after it.
    FileCommand extract(const QList<QByteArray> &archives) const
    {
        FileCommand c;
        c.kind = CommandKind::Extract;
        for (const QByteArray &n : archives)
            c.sources << at(src() + "/" + n);
        return c;
    }
    // Keeps the order of the outcome. Comparing the whole list also shows that nothing else
    // failed.
    static QStringList failedPaths(const CommandOutcome &o)
    {
        QStringList out;
        for (const FileOpFailure &f : o.failed)
            out << f.path;
        return out;
    }
    // Returns the first failure recorded for the path. The placeholder text makes a missing
    // failure readable in the message, where an empty string would look like a failure without a
    // reason.
    static QString reasonFor(const CommandOutcome &o, const QString &path)
    {
        for (const FileOpFailure &f : o.failed)
            if (f.path == path)
                return f.reason;
        return QStringLiteral("<not failed>");
    }
};

// ---------------------------------------------------------------- compress

TEST_F(ArchiveTest, AZipHoldsFilesFoldersLinksModesAndTimesUnderUtf8Names)
{
    // Modes and times are given explicitly and differ from file to file, so a value that was
    // defaulted or mixed up between entries shows.
    put(src() + "/a.txt", "alpha", 0640, 1500000000);
    put(src() + "/日本語の名前.txt", "にほんご", 0600, 1600000000);
    mkdirs(src() + "/dir", 0750);
    put(src() + "/dir/inner.bin", noise(300000, 1), 0755, 1400000000);
    ASSERT_EQ(::symlink("inner.bin", (src() + "/dir/link").constData()), 0);
    mkdirs(src() + "/dir/empty");
    // A name that is not UTF-8 cannot be named in a UTF-8 zip: it stays out, and says so.
    put(src() + "/bad\xff\xfe.txt", "bytes");
    // Taken once all the sources exist and before the zip is made, for the comparison at the end.
    const auto before = below(src());

    // Only "dir" is named for the folder; its contents have to come along by themselves.
    const CommandRecord done = run(compress({"a.txt", "日本語の名前.txt", "dir", "bad\xff\xfe.txt"}, "pack.zip"));
    // ASSERT, because the next line reads items[0].
    ASSERT_EQ(done.outcome.items.size(), 1);
    EXPECT_EQ(done.outcome.items[0].target, at(src() + "/pack.zip"));
    EXPECT_EQ(failedPaths(done.outcome), QStringList{at(src() + "/bad\xff\xfe.txt")});
    EXPECT_EQ(reasonFor(done.outcome, at(src() + "/bad\xff\xfe.txt")),
              QStringLiteral("名前が UTF-8 ではないため ZIP に入れられません"));
    EXPECT_TRUE(canUndo(done));
    // Counts the bytes of the files that went in: 5 for "alpha", 12 for the four kana in UTF-8 and
    // 300000, so 300017. Neither the refused file nor the link's target is counted.
    EXPECT_EQ(host.last.bytesDone, 5 + QByteArray("にほんご").size() + 300000);

    const auto zip = readArchive(src() + "/pack.zip");
    // The times of 0 in the folder and link rows are placeholders, overwritten below with what is
    // on disk.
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
            // lstat, because stat would follow dir/link and give the time and mode of inner.bin.
            struct stat st {};
            ::lstat((src() + "/" + name).constData(), &st);
            item.mtime = st.st_mtime;
            item.mode = st.st_mode & 07777;
        }
    // Comparing whole maps also proves that there is nothing extra, such as an entry for the name
    // that is not UTF-8.
    EXPECT_EQ(zip, want);
    // Names other than ASCII carry the UTF-8 flag (bit 11).
    const auto flags = zipFlags(src() + "/pack.zip");
    // ASSERT, because at() below throws for a missing name.
    ASSERT_TRUE(flags.count("日本語の名前.txt"));
    EXPECT_TRUE(flags.at("日本語の名前.txt") & 0x0800);
    // The sources are as they were.
    auto after = below(src());
    // The zip was made among its own sources, so it is the one new name to take out before
    // comparing.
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
    // `source` is the name asked for and `target` the one used. The number goes before the
    // extension and starts at 2, so running the same command again gives "x (3).zip".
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
    // Three times the 1 MiB at which the cases below break off, so each stops in the middle of
    // this file's data.
    put(src() + "/big.bin", noise(3 << 20, 7));
    put(src() + "/small.txt", "small");
    const auto before = below(src());
    struct Case {
        const char *what;
        bool unnamed;
        bool full;
    };
    // Both ways of failing are tried with both ways of writing the zip, since each way of writing
    // has its own clean-up.
    for (const Case &k : {Case{"full disk, unnamed file", true, true}, Case{"full disk, part file", false, true},
                          Case{"cancel, unnamed file", true, false}, Case{"cancel, part file", false, false}}) {
        SCOPED_TRACE(k.what);
        FaultyFileOps faulty;
        // EOPNOTSUPP is the answer of a file system without unnamed temporary files; it drives the
        // command to the hidden part file.
        if (!k.unnamed)
            faulty.failOn(FaultyFileOps::TempFile, {}, EOPNOTSUPP);
        ScriptedHost local;
        if (k.full) {
            faulty.fullAfter(1 << 20);
        } else {
            // Cancels only after more than 1 MiB has been processed, so that there is something
            // half-written to clean up.
            local.onProgress = [&](const FileOpProgress &p) {
                if (p.phase == FileOpProgress::Working && p.bytesDone > (1 << 20))
                    local.cancel = true;
            };
        }
        const CommandOutcome out = runFileCommand(compress({"big.bin", "small.txt"}, "z.zip"), local, faulty);
        EXPECT_TRUE(out.items.isEmpty());
        // Holds for the full disk too: no answer is scripted for its question, and the command is
        // expected to end as cancelled.
        EXPECT_TRUE(out.cancelled);
        if (k.full) {
            ASSERT_EQ(local.asked(FileOpQuestion::Error).size(), 1);
            // The question names the destination folder, not the source being read at that moment,
            // because it is the writing that failed.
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
        // The failure is listed under the zip that was not made, not under big.bin, which was read
        // without trouble.
        EXPECT_EQ(failedPaths(out), QStringList{at(src() + "/z.zip")});
        EXPECT_EQ(namesIn(src()), QList<QByteArray>{"big.bin"});
    }
    {
        // Retry once there is room again: the zip is begun anew and is whole.
        FaultyFileOps faulty;
        faulty.fullAfter(1 << 20);
        ScriptedHost local;
        local.answers[FileOpQuestion::Error] = {answer(FileOpAnswer::Retry)};
        // Makes room at the first progress report after the question was asked. Lifting the limit
        // earlier would let the first attempt succeed and leave Retry untested.
        local.onProgress = [&](const FileOpProgress &) {
            if (!local.questions.isEmpty())
                faulty.fullAfter(-1);
        };
        const CommandOutcome out = runFileCommand(compress({"big.bin"}, "z.zip"), local, faulty);
        ASSERT_EQ(out.items.size(), 1);
        EXPECT_TRUE(out.failed.isEmpty());
        // Equal to the source byte for byte, so nothing from the first, broken attempt is left in
        // the zip.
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
    // One fault, the file it hits, the user's reply and what the zip must then hold. `inZip` is
    // listed in byte order, the order in which readArchive's map gives the names.
    struct Case {
        const char *what;
        FaultyFileOps::Call call;
        QByteArray name;
        FileOpAnswer::Choice reply;
        QList<QByteArray> inZip;   // empty: no zip
    };
    // A refused open fails before any of the file's data is in the zip, a failed read after its
    // entry has been begun. Each is tried with all three replies.
    const Case cases[] = {
        {"open refused, skipped", FaultyFileOps::Open, "b.txt", FileOpAnswer::Skip, {"a.txt", "c.bin"}},
        {"open refused, retried", FaultyFileOps::Open, "b.txt", FileOpAnswer::Retry, {"a.txt", "b.txt", "c.bin"}},
        {"open refused, cancelled", FaultyFileOps::Open, "b.txt", FileOpAnswer::Cancel, {}},
        {"read fails mid-file, skipped", FaultyFileOps::Read, "c.bin", FileOpAnswer::Skip, {"a.txt", "b.txt"}},
        {"read fails mid-file, retried", FaultyFileOps::Read, "c.bin", FileOpAnswer::Retry, {"a.txt", "b.txt", "c.bin"}},
        {"read fails mid-file, cancelled", FaultyFileOps::Read, "c.bin", FileOpAnswer::Cancel, {}},
    };
    int n = 0;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        const QByteArray zipName = "z" + QByteArray::number(++n) + ".zip";
        FaultyFileOps faulty;
        // The Retry rows need the fault not to come back: they expect the file in the zip after
        // exactly one question.
        faulty.failOn(k.call, k.name, EIO, 1);
        ScriptedHost local;
        local.answers[FileOpQuestion::Error] = {answer(k.reply)};
        const CommandOutcome out = runFileCommand(compress({"a.txt", "b.txt", "c.bin"}, zipName), local, faulty);
        // ASSERT, because the lines below read the first question.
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
            // Left out when c.bin was skipped, since at() would throw. After a retry the data must
            // be whole, with no doubled or missing part from the first read.
            if (k.inZip.contains("c.bin")) {
                EXPECT_EQ(readArchive(src() + "/" + zipName).at("c.bin").data, noise(600000, 5));
            }
            // Only Skip and Retry get here, the cancelled rows having no zip. A skipped file is
            // listed as failed, a retried one is not.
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
    // Each step works on the record returned by the one before: run, undo, redo, then undo again.
    const CommandRecord undone = undo(done);
    EXPECT_TRUE(undone.outcome.left.isEmpty());
    EXPECT_FALSE(exists(src() + "/a.zip"));
    // The zip is moved to the trash, not deleted, so it can still be got back by hand.
    EXPECT_TRUE(exists(root() + "/data/Trash/files/a.zip"));
    EXPECT_EQ(content(src() + "/a.txt"), "alpha");

    const CommandRecord again = redo(undone);
    ASSERT_EQ(again.outcome.items.size(), 1);
    // The undo freed the name, so the new zip needs no number.
    EXPECT_EQ(again.outcome.items[0].target, at(src() + "/a.zip"));
    EXPECT_EQ(readArchive(src() + "/a.zip").at("a.txt").data, "alpha");

    // Changed since: the user's now, kept and said so.
    const int fd = ::open((src() + "/a.zip").constData(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    // One appended byte is enough to make the file differ from what the redo recorded.
    ASSERT_EQ(::write(fd, "x", 1), 1);
    ::close(fd);
    const CommandRecord kept = undo(again);
    ASSERT_EQ(kept.outcome.left.size(), 1);
    EXPECT_EQ(kept.outcome.left[0].path, at(src() + "/a.zip"));
    EXPECT_EQ(kept.outcome.left[0].reason, QStringLiteral("作成後に変更されたため残しました"));
    EXPECT_TRUE(exists(src() + "/a.zip"));
}

// ---------------------------------------------------------------- extract

TEST_F(ArchiveTest, FolderNamesOfArchives)
{
    // Calls the naming function directly, without any file. Double endings such as .tar.gz go in
    // one piece, and case does not matter: A.B.ZIP gives A.B. Other extensions like .jar are
    // dropped too, while ".zip" stays whole, as dropping its ending would leave no name.
    const struct {
        const char *archive;
        const char *folder;
    } cases[] = {
        {"a.zip", "a"},       {"a.tar", "a"},       {"a.tar.gz", "a"},  {"a.tgz", "a"},
        {"a.tar.bz2", "a"},   {"a.tbz2", "a"},      {"a.tar.xz", "a"},  {"a.txz", "a"},
        {"a.tar.zst", "a"},   {"a.tzst", "a"},      {"a.7z", "a"},      {"A.B.ZIP", "A.B"},
        {"x.y.tar.gz", "x.y"}, {"other.jar", "other"}, {"noext", "noext"}, {".zip", ".zip"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(commands::extractFolderName(QString::fromUtf8(c.archive)), QString::fromUtf8(c.folder)) << c.archive;
}

// What the test's own writer puts in comes out byte for byte, with modes
// and times, whatever the format.
TEST_F(ArchiveTest, ArchivesOfEachFormatComeOutAsTheyWent)
{
    // Every entry has its own time, folders included, and an empty file, nested folders and a link
    // to a folder are among them. "setuid" goes in as 04755 and must come out as 0755.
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
    // With `links` false, the two symbolic links are left out of that archive.
    const struct {
        const char *file;
        const char *format;
        const char *filter;
        bool links;
    } formats[] = {
        {"p.zip", "zip", nullptr, true},     {"p.tar", "pax", nullptr, true},
        {"p.tar.gz", "pax", "gzip", true},   {"p.tgz", "ustar", "gzip", true},
        {"p.tar.bz2", "pax", "bzip2", true}, {"p.tar.xz", "pax", "xz", true},
        {"p.tar.zst", "pax", "zstd", true},  {"p.7z", "7zip", nullptr, false},
    };
    for (const auto &f : formats) {
        SCOPED_TRACE(f.file);
        std::vector<Item> in;
        for (const Item &i : items)
            if (i.type != 'l' || f.links)
                in.push_back(i);
        writeArchive(src() + "/" + f.file, f.format, f.filter, in);
        // All the archives are called p.something and so unpack to "p". The folder is removed at
        // the end of each round, or the next one would get "p (2)".
        const CommandRecord done = run(extract({f.file}));
        ASSERT_EQ(done.outcome.items.size(), 1);
        EXPECT_TRUE(done.outcome.failed.isEmpty()) << failedPaths(done.outcome).join(u' ').toStdString();
        EXPECT_EQ(done.outcome.items[0].source, at(src() + "/" + f.file));
        EXPECT_EQ(done.outcome.items[0].target, at(src() + "/p"));
        for (const Item &i : in) {
            SCOPED_TRACE(i.name.toStdString());
            const QByteArray path = src() + "/p/" + i.name;
            struct stat st {};
            // lstat, so that a link is examined itself and not the file it points to.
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
                // readlink adds no terminator; the zeroed buffer supplies it for these short
                // targets.
                char target[256] = {};
                ASSERT_GT(::readlink(path.constData(), target, sizeof target), 0);
                EXPECT_EQ(QByteArray(target), i.data);
            }
            // For folders this holds only if their times are set after their contents are in
            // place, because creating a name inside a folder updates the folder's time.
            EXPECT_EQ(st.st_mtime, i.mtime);
        }
        // Top level only: top.txt, 日本語.txt, sub, uplink and setuid make 5, and 4 without uplink.
        // sub/link lies deeper and does not count.
        EXPECT_EQ(namesIn(src() + "/p").size(), f.links ? 5 : 4);
        removeAll(src() + "/p");
        EXPECT_TRUE(noTemporaries(src()));
    }
}

TEST_F(ArchiveTest, ATakenFolderNameGetsANumberAndUndoAndRedoWork)
{
    writeArchive(src() + "/p.zip", "zip", nullptr, {{"a.txt", 'f', "alpha"}});
    mkdirs(src() + "/p");
    put(src() + "/p/mine.txt", "mine");
    const CommandRecord done = run(extract({"p.zip"}));
    ASSERT_EQ(done.outcome.items.size(), 1);
    EXPECT_EQ(done.outcome.items[0].target, at(src() + "/p (2)"));
    EXPECT_EQ(content(src() + "/p (2)/a.txt"), "alpha");
    // The archive was not merged into the folder that already had the name.
    EXPECT_EQ(namesIn(src() + "/p"), QList<QByteArray>{"mine.txt"});
    EXPECT_EQ(commandLabel(done.command), QStringLiteral("展開「p.zip」"));

    const CommandRecord undone = undo(done);
    EXPECT_TRUE(undone.outcome.left.isEmpty());
    EXPECT_FALSE(exists(src() + "/p (2)"));
    // The extracted folder goes to the trash as one item, with its contents.
    EXPECT_EQ(content(root() + "/data/Trash/files/p (2)/a.txt"), "alpha");
    EXPECT_EQ(content(src() + "/p/mine.txt"), "mine");

    const CommandRecord again = redo(undone);
    ASSERT_EQ(again.outcome.items.size(), 1);
    // "p" is still taken and the undo freed "p (2)", so the redo arrives at the same name.
    EXPECT_EQ(content(src() + "/p (2)/a.txt"), "alpha");
}

// Archives built to write outside their folder: nothing lands outside, the
// refused entries are listed with the reason, the rest is there.
TEST_F(ArchiveTest, NothingIsCreatedOutsideTheNewFolder)
{
    mkdirs(src() + "/victim");
    put(src() + "/victim/keep.txt", "untouched");
    // An absolute path that still lies within the fixture's own folder, so an entry that did get
    // out would be noticed there.
    const QByteArray absolute = src() + "/abs-evil";
    const QByteArray victim = src() + "/victim";
    struct Refused {
        QByteArray name;
        QString reason;
    };
    // The reason expected for each entry that must not be created under its stored name or kind.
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
    // The order is part of the trap: a link such as "out" or "in" comes before the entry that
    // would be written through it, and safe.txt before the hard link to it.
    const std::vector<Item> items = {
        {"safe.txt", 'f', "safe"},
        {"../evil", 'f', "evil"},
        {"a/../../evil2", 'f', "evil"},
        {absolute, 'f', "evil"},
        {"out", 'l', victim},             // an absolute target
        {"out/y", 'f', "evil"},
        {"up", 'l', "../../x"},           // relative, but above the new folder
        {"up/y", 'f', "evil"},
        {"sub/ok.txt", 'f', "ok"},
        {"sub/sneaky", 'l', "ok.txt/../../.."}, // ".." after a name could pass through a link
        {"sub/rel", 'l', "../safe.txt"},  // inside: kept
        {"in", 'l', "sub"},               // inside: kept, but nothing is written through it
        {"in/y", 'f', "through"},
        {"hard", 'h', "../x"},
        {"hard-abs", 'h', src() + "/victim/keep.txt"},
        {"hard-ok", 'h', "safe.txt"},
        {"device", 'c', {}},
    };
    for (const char *format : {"pax", "zip"}) {
        SCOPED_TRACE(format);
        // trap.tar and trap.zip both unpack to a folder called "trap".
        const QByteArray file = QByteArray("trap.") + (strcmp(format, "zip") == 0 ? "zip" : "tar");
        std::vector<Item> in;
        // Hard links and devices go into the tar only, so the zip round leaves them out.
        for (const Item &i : items)
            if (strcmp(format, "zip") != 0 || (i.type != 'h' && i.type != 'c'))
                in.push_back(i);
        writeArchive(src() + "/" + file, format, nullptr, in);
        // Taken after the archive was written, so that the new folder is the only name to be
        // added.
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
            // The refused hard links and the device are not in the zip, so there is no failure to
            // look for in that round.
            const bool inFormat = std::any_of(in.begin(), in.end(), [&](const Item &i) { return i.name == r.name; });
            if (!inFormat)
                continue;
            SCOPED_TRACE(r.name.toStdString());
            // A refused entry is reported under the archive's path, a slash and its name as
            // stored, for example ".../trap.zip/../evil". The path is a label and is not resolved.
            EXPECT_EQ(reasonFor(done.outcome, at(src() + "/" + file) + u'/' + at(r.name)), r.reason);
        }
        // Inside: the safe entries, the links that stay inside.
        EXPECT_EQ(content(made + "/safe.txt"), "safe");
        EXPECT_EQ(content(made + "/sub/ok.txt"), "ok");
        // Reads through the kept link: sub/rel leads to ../safe.txt, so its content is "safe".
        EXPECT_EQ(content(made + "/sub/rel"), "safe");
        char target[64] = {};
        EXPECT_GT(::readlink((made + "/in").constData(), target, sizeof target), 0);
        EXPECT_STREQ(target, "sub");
        // "in" points to sub, so an "in/y" written through the link would have appeared here.
        EXPECT_FALSE(exists(made + "/sub/y"));
        // "out" and "up" were refused as links; what was meant to go through
        // them lands in plain folders of the same names, inside.
        struct stat st {};
        // lstat, because stat would accept a link that leads to a folder.
        ASSERT_EQ(::lstat((made + "/out").constData(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(content(made + "/out/y"), "evil");
        EXPECT_FALSE(exists(made + "/sub/sneaky"));
        if (strcmp(format, "pax") == 0) {
            EXPECT_EQ(content(made + "/hard-ok"), "safe");
            EXPECT_FALSE(exists(made + "/hard"));
            EXPECT_FALSE(exists(made + "/device"));
        }
        // Clears the way for the next format, whose folder has the same name.
        removeAll(made);
        removeAll(src() + "/" + file);
        EXPECT_TRUE(noTemporaries(src()));
    }
}

// A broken archive, a cancel and a full disk leave no folder, finished or
// hidden, and the archive as it was.
TEST_F(ArchiveTest, ABrokenArchiveACancelOrAFullDiskLeaveNoFolder)
{
    // By the time anything goes wrong in the 4 MiB file, first.txt can already have been unpacked,
    // so there is something to clean up.
    const std::vector<Item> items = {{"first.txt", 'f', "first"},
                                     {"big.bin", 'f', noise(4 << 20, 2)},
                                     {"last.txt", 'f', "last"}};
    writeArchive(src() + "/whole.tar", "pax", nullptr, items);
    // Cut in the middle of the big file.
    QByteArray cut = content(src() + "/whole.tar");
    // The two small files take up next to nothing, so half of the tar ends well inside big.bin.
    cut.truncate(cut.size() / 2);
    put(src() + "/cut.tar", cut);
    writeArchive(src() + "/whole.zip", "zip", nullptr, items);
    QByteArray cutZip = content(src() + "/whole.zip");
    // Half a zip has also lost its central directory, which stands at the end.
    put(src() + "/cut.zip", cutZip.left(cutZip.size() / 2));
    put(src() + "/garbage.zip", noise(5000, 4));
    const auto before = below(src());

    struct Case {
        const char *what;
        QByteArray archive;
        bool cancel;
        bool full;
    };
    for (const Case &k : {Case{"cut tar", "cut.tar", false, false}, Case{"cut zip", "cut.zip", false, false},
                          Case{"not an archive", "garbage.zip", false, false},
                          Case{"cancel", "whole.tar", true, false}, Case{"full disk", "whole.zip", false, true}}) {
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
        // As with compressing, a full disk whose question has no scripted answer ends as
        // cancelled; a broken archive is a failure instead.
        EXPECT_EQ(out.cancelled, k.cancel || k.full);
        if (!k.cancel && !k.full) {
            EXPECT_EQ(failedPaths(out), QStringList{at(src() + "/" + k.archive)});
            EXPECT_EQ(out.failed[0].reason, QStringLiteral("壊れているか、対応していない形式のため展開できません"));
        }
        if (k.full) {
            EXPECT_EQ(local.asked(FileOpQuestion::Error).size(), 1);
        }
        // Covers hidden names too, so a half-filled temporary folder would be found.
        EXPECT_EQ(below(src()), before);
    }
}

TEST_F(ArchiveTest, EachArchiveOfTheListGoesIntoItsOwnFolder)
{
    writeArchive(src() + "/one.zip", "zip", nullptr, {{"1.txt", 'f', "one"}});
    put(src() + "/broken.zip", "not a zip at all");
    writeArchive(src() + "/two.tar.gz", "pax", "gzip", {{"2.txt", 'f', "two"}});
    // The broken archive stands in the middle to show that its failure does not stop the one after
    // it.
    const CommandRecord done = run(extract({"one.zip", "broken.zip", "two.tar.gz"}));
    ASSERT_EQ(done.outcome.items.size(), 2);
    EXPECT_EQ(done.outcome.items[0].target, at(src() + "/one"));
    // items holds only the successes, so the third archive is at index 1.
    EXPECT_EQ(done.outcome.items[1].target, at(src() + "/two"));
    EXPECT_EQ(failedPaths(done.outcome), QStringList{at(src() + "/broken.zip")});
    EXPECT_EQ(content(src() + "/one/1.txt"), "one");
    EXPECT_EQ(content(src() + "/two/2.txt"), "two");
    // The broken archive counts as done as well, so progress reaches 3 of 3.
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
    // Checks the premise first: if the writer had set the UTF-8 flag or changed the name, the
    // extraction below would say nothing about CP932.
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
    // Taken before the rename, and of the folder itself as well as what is below it.
    const auto tree = snapshot(src() + "/tree");
    ASSERT_EQ(run(compress({"tree"}, "tree.zip")).outcome.items.size(), 1);
    // Moves the original away to free the name; otherwise the archive would unpack to "tree (2)".
    ASSERT_EQ(::rename((src() + "/tree").constData(), (src() + "/original").constData()), 0);
    const CommandRecord done = run(extract({"tree.zip"}));
    ASSERT_EQ(done.outcome.items.size(), 1);
    // The zip held the folder "tree" itself: it comes out inside the new folder.
    auto back = snapshot(src() + "/tree/tree");
    auto want = tree;
    // The zip keeps times in whole seconds.
    const QRegularExpression fraction(QStringLiteral("( t=\\d+)\\.\\d+"));
    // Cuts the fraction off the times on both sides, so " t=1500000000.25" becomes "
    // t=1500000000". Entries without explicit times, such as the folders, would otherwise differ
    // by less than a second.
    for (auto *m : {&back, &want})
        for (auto &[name, d] : *m)
            d = QString::fromStdString(d).replace(fraction, QStringLiteral("\\1")).toStdString();
    EXPECT_EQ(back, want);
}

} // namespace
