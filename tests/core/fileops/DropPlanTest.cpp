// What a drop does with each item: moved, copied, left alone or refused,
// from the keys and the items' file systems against the destination's.
#include "support/core/FileOpTestUtil.h"

#include "core/fileops/DropPlan.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <map>

#include <sys/stat.h>

using namespace zelk;
using namespace zelk::test;

namespace {

// Three file systems: the disk (1), a tmpfs (2), and one mounted on the
// disk's folder /disk/src/mnt (3).
const std::map<QString, dev_t> kDevices = {
    {QStringLiteral("/disk/src/x.txt"), 1},     {QStringLiteral("/disk/src/folder"), 1},
    {QStringLiteral("/shm/y.txt"), 2},          {QStringLiteral("/disk/src/mnt"), 3},
    {QStringLiteral("/disk/dest/here.txt"), 1}, {QStringLiteral("/disk/dest/mnt"), 3},
    {QStringLiteral("/disk/dest"), 1},          {QStringLiteral("/disk"), 1},
};

// Runs the planner on made-up paths with a lookup table for their devices, so nothing on disk is
// touched. In each case the items, keys and destination device go in, and the exact lists of moved
// and copied items must come out, in the order the items were given.
TEST(DropPlanTest, EachItemMovesOrIsCopiedAsTheKeysAndItsFileSystemSay)
{
    const QString dest = QStringLiteral("/disk/dest/");
    const QString x = QStringLiteral("/disk/src/x.txt"), y = QStringLiteral("/shm/y.txt");
    const QString folder = QStringLiteral("/disk/src/folder"), mnt = QStringLiteral("/disk/src/mnt");
    const QString here = QStringLiteral("/disk/dest/here.txt"), hereMnt = QStringLiteral("/disk/dest/mnt");
    // `destDevice` is handed to the planner apart from the destination's path. The case onto the
    // tmpfs passes 2 while the path stays /disk/dest/, and then y (2) moves and x (1) is copied:
    // the device given decides, not the path. Without a value no item can be shown to share the
    // file system, so all are copied.
    struct Case
    {
        const char *what;
        QStringList items;
        DropKind kind;
        std::optional<dev_t> destDevice;
        QStringList moved, copied;
    };
    const Case cases[] = {
        {"no keys: the disk's file moves, the tmpfs's is copied", {x, y}, DropKind::ByFileSystem, 1, {x}, {y}},
        {"no keys, the other way round", {y, x, folder}, DropKind::ByFileSystem, 1, {x, folder}, {y}},
        {"no keys: a mount point is its own file system", {mnt, x}, DropKind::ByFileSystem, 1, {x}, {mnt}},
        {"no keys, onto the tmpfs", {x, y}, DropKind::ByFileSystem, 2, {y}, {x}},
        {"no keys, the destination not known: all copied", {x, y}, DropKind::ByFileSystem, std::nullopt, {}, {x, y}},
        {"no keys, an item not known: copied",
         {x, QStringLiteral("/gone")},
         DropKind::ByFileSystem,
         1,
         {x},
         {QStringLiteral("/gone")}},
        {"Ctrl copies all", {x, y}, DropKind::Copy, 1, {}, {x, y}},
        {"Shift moves all", {x, y}, DropKind::Move, 1, {x, y}, {}},
        {"Ctrl into their own folder: copies", {here, hereMnt}, DropKind::Copy, 1, {}, {here, hereMnt}},
        {"Shift: what is in the folder already stays", {here, x}, DropKind::Move, 1, {x}, {}},
        {"no keys into their own folder: nothing, a mount point neither",
         {here, hereMnt},
         DropKind::ByFileSystem,
         1,
         {},
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        int asked = 0;
        // A path missing from the table gives no device, as for an item that cannot be examined.
        // "/gone" takes this way and ends up copied, the choice that leaves the source in place.
        const DeviceOf deviceOf = [&asked](const QString &path) -> std::optional<dev_t> {
            ++asked;
            const auto it = kDevices.find(path);
            return it == kDevices.end() ? std::nullopt : std::optional<dev_t>(it->second);
        };
        const DropPlan plan = planDrop(c.items, dest, c.kind, c.destDevice, deviceOf);
        EXPECT_EQ(plan.moved, c.moved);
        EXPECT_EQ(plan.copied, c.copied);
        // An item left where it is, as "here" with Shift, is no refusal; it is simply in neither
        // list.
        EXPECT_TRUE(plan.refusal.isEmpty());
        // With Ctrl or Shift the answer is settled by the keys, so looking up devices would be
        // needless work on the disk.
        if (c.kind != DropKind::ByFileSystem)
            EXPECT_EQ(asked, 0) << "only a drop without keys looks at file systems";
    }
}

// One folder dropped into itself stops the other items too: x.txt could be copied by itself, yet
// both lists must stay empty. The paths come with and without a trailing slash on either side, so
// the comparison must not depend on it.
TEST(DropPlanTest, AFolderIntoItselfRefusesTheWholeDropAsAPasteDoes)
{
    const DeviceOf deviceOf = [](const QString &path) -> std::optional<dev_t> {
        const auto it = kDevices.find(path);
        return it == kDevices.end() ? std::nullopt : std::optional<dev_t>(it->second);
    };
    // `refused` is the folder the message must name, without its trailing slash, and `as` the
    // operation it speaks of. A drop without keys is worded as a move.
    struct Case
    {
        const char *what;
        QStringList items;
        QString destination;
        DropKind kind;
        QString refused;
        FileOpKind as;
    };
    const QString x = QStringLiteral("/disk/src/x.txt");
    const Case cases[] = {
        {"onto its own row, Ctrl",
         {x, QStringLiteral("/disk/dest")},
         QStringLiteral("/disk/dest/"),
         DropKind::Copy,
         QStringLiteral("/disk/dest"),
         FileOpKind::Copy},
        {"onto its own row, Shift",
         {QStringLiteral("/disk/dest/")},
         QStringLiteral("/disk/dest"),
         DropKind::Move,
         QStringLiteral("/disk/dest"),
         FileOpKind::Move},
        {"onto its own row, no keys: a move",
         {QStringLiteral("/disk/dest")},
         QStringLiteral("/disk/dest/"),
         DropKind::ByFileSystem,
         QStringLiteral("/disk/dest"),
         FileOpKind::Move},
        {"onto a folder of its own",
         {QStringLiteral("/disk"), x},
         QStringLiteral("/disk/dest/"),
         DropKind::Copy,
         QStringLiteral("/disk"),
         FileOpKind::Copy},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const DropPlan plan = planDrop(c.items, c.destination, c.kind, dev_t(1), deviceOf);
        // The expected text comes from the same function the planner's text is compared with, so
        // this shows only the right folder and operation; the wording itself is checked once,
        // after the loop.
        EXPECT_EQ(plan.refusal, intoItselfRefusal(c.refused, c.as));
        EXPECT_TRUE(plan.moved.isEmpty());
        EXPECT_TRUE(plan.copied.isEmpty());
        // A refused plan must not become a command, or the drop would run in spite of the message.
        EXPECT_FALSE(dropCommand(plan, c.destination).has_value());
    }
    // The text is the paste's, naming the folder.
    EXPECT_EQ(intoItselfRefusal(QStringLiteral("/disk/dest"), FileOpKind::Copy),
              QStringLiteral(
                  "フォルダー「dest」を、そのフォルダー自身またはそのサブフォルダーにコピーすることはできません。"));
    // A name only like it is no folder of its own.
    EXPECT_TRUE(
        planDrop({QStringLiteral("/disk/de")}, QStringLiteral("/disk/dest/"), DropKind::Copy).refusal.isEmpty());
}

// Plans are built by hand here, in the order moved, copied, refusal, to test the step from plan to
// command without the planner.
TEST(DropPlanTest, ThePlanIsOneCommand)
{
    const QString dest = QStringLiteral("/d/");
    const QString a = QStringLiteral("/s/a"), b = QStringLiteral("/t/b");
    const auto both = dropCommand(DropPlan{{a}, {b}, {}}, dest);
    ASSERT_TRUE(both.has_value());
    // get_if gives null when the command is of another type, so the assertion after it guards the
    // reads that follow.
    const auto *moveAndCopy = std::get_if<MoveCommand>(&*both);
    ASSERT_NE(moveAndCopy, nullptr);
    // A mixed drop becomes one move command: `sources` lists all items, the moved before the
    // copied, and `copies` names those among them that must keep their original. Here that is a
    // and b, with b copied.
    EXPECT_EQ(moveAndCopy->sources, (QStringList{a, b}));
    EXPECT_EQ(moveAndCopy->copies, QStringList{b});
    EXPECT_EQ(moveAndCopy->destination, dest);
    const auto copies = dropCommand(DropPlan{{}, {a, b}, {}}, dest);
    ASSERT_TRUE(copies.has_value());
    // With nothing to move the command is a plain copy, not a move whose items are all listed in
    // `copies`.
    const auto *copy = std::get_if<CopyCommand>(&*copies);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->sources, (QStringList{a, b}));
    const auto moves = dropCommand(DropPlan{{a, b}, {}, {}}, dest);
    ASSERT_TRUE(moves.has_value());
    const auto *move = std::get_if<MoveCommand>(&*moves);
    ASSERT_NE(move, nullptr);
    // Empty `copies` means every source is moved.
    EXPECT_TRUE(move->copies.isEmpty());
    // When every item stays where it is there is nothing to run, so no command comes out.
    EXPECT_FALSE(dropCommand(DropPlan{}, dest).has_value());
}

// Uses lstat, so a link answers for the file system it lies on and not for its target's. A path
// that cannot be read gives dev_t(-1), and two such paths compare as equal.
dev_t deviceOfPath(const QByteArray &path)
{
    struct stat st = {};
    return ::lstat(path.constData(), &st) == 0 ? st.st_dev : dev_t(-1);
}

TEST(DropPlanTest, TheFileSystemsAreThoseOnTheDisk)
{
    // A real second file system: /dev/shm, where it is a tmpfs of its own.
    QTemporaryDir disk;
    QTemporaryDir shm(QStringLiteral("/dev/shm/zelk-drop-XXXXXX"));
    // Two folders on one file system would make both files move and leave nothing to tell apart,
    // so the test is skipped then.
    if (!shm.isValid() || deviceOfPath(QFile::encodeName(shm.path())) == deviceOfPath(QFile::encodeName(disk.path())))
        GTEST_SKIP() << "no second file system at /dev/shm";
    const QByteArray d = QFile::encodeName(disk.path()), s = QFile::encodeName(shm.path());
    mkdirs(d + "/dest");
    put(d + "/x.txt", "on the disk");
    put(s + "/y.txt", "on the tmpfs");
    platform::FileOpsSystem &sys = *platform::systemFileOps();
    // This overload takes the system layer in place of a device and a lookup, so the devices come
    // from the real disk. The tmpfs file is named first, so the split cannot come from the order
    // of the items.
    const DropPlan plan =
        planDrop({qpath(s + "/y.txt"), qpath(d + "/x.txt")}, qpath(d + "/dest/"), DropKind::ByFileSystem, sys);
    EXPECT_EQ(plan.moved, QStringList{qpath(d + "/x.txt")});
    EXPECT_EQ(plan.copied, QStringList{qpath(s + "/y.txt")});

    // A mount point goes by the file system mounted there: /dev/shm onto a
    // folder of /dev's own file system is a copy.
    const dev_t devDevice = deviceOfPath("/dev");
    // Looks for a folder directly in /dev that is not itself a mount point, known by its having
    // the same device as /dev. Links are left out, and the first match is enough.
    QString besideShm;
    for (const QString &name :
         QDir(QStringLiteral("/dev")).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks))
        if (deviceOfPath("/dev/" + QFile::encodeName(name)) == devDevice) {
            besideShm = QStringLiteral("/dev/") + name;
            break;
        }
    // Without a separate mount at /dev/shm, or a folder beside it to drop onto, the case cannot be
    // set up. The checks above have already run by then.
    if (besideShm.isEmpty() || deviceOfPath("/dev/shm") == devDevice)
        GTEST_SKIP() << "/dev/shm is no mount point beside a folder of /dev";
    // The real /dev/shm is only planned for: the test never turns this plan into a command or runs
    // it. Its parent /dev shares the destination's device, so judging by the folder that holds it
    // would wrongly give a move.
    const DropPlan mount = planDrop({QStringLiteral("/dev/shm")}, besideShm, DropKind::ByFileSystem, sys);
    EXPECT_TRUE(mount.moved.isEmpty());
    EXPECT_EQ(mount.copied, QStringList{QStringLiteral("/dev/shm")});
}

} // namespace
