// The trash as a place of the window: reached from the drive list and by its
// typed address, showing every trash's items with where they came from.
#include "ui/listing/FileListModel.h"
#include "ui/navigation/TrashPlace.h"
#include "ui/listing/FileListView.h"
#include "ui/listing/FolderView.h"
#include "ui/listing/TrashRowSource.h"
#include "core/app/CommandLine.h"
#include "ui/navigation/SmartPath.h"
#include "support/core/FaultyFileOps.h"
#include "support/core/ScopedEnvironment.h"
#include "support/ui/Fixtures.h"
#include "support/core/TrashFiles.h"

#include "core/base/TaskRunner.h"
#include "core/platform/DirectoryReader.h"
#include "ui/listing/DropEvents.h"

#include <QDir>
#include <QFile>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <sys/vfs.h>
#include <unistd.h>

using namespace zelk;
using zelk::test::FixtureDir;
using zelk::test::Window;

namespace {

QString uidText()
{
    return QString::number(::geteuid());
}

using zelk::test::makeDir;
using zelk::test::write;

// Whether `path` lies on a tmpfs (a volume other programs keep no trash on).
bool onTmpfs(const QString &path)
{
    struct statfs fs = {};
    return ::statfs(QFile::encodeName(path).constData(), &fs) == 0 && fs.f_type == 0x01021994;
}

// A home of the test's own with its data folder (the home trash), and a
// second volume: a folder in /dev/shm when that is a tmpfs, else one in the
// fixture standing for a volume.
class TrashPlaceWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = QDir(dir.path()).canonicalPath();
        makeDir(root + "/home");
        makeDir(root + "/data");
        makeDir(root + "/src");
        if (onTmpfs(QStringLiteral("/dev/shm")) && shm.isValid()) {
            volume = QDir(shm.path()).canonicalPath();
            volumeType = "tmpfs";
        } else {
            volume = root + "/vol";
            makeDir(volume);
            volumeType = "ext4";
        }
        env.set("HOME", QFile::encodeName(root + "/home"));
        env.set("XDG_DATA_HOME", QFile::encodeName(root + "/data"));
        makeTrash(homeTrash());
        makeTrash(volumeTrash());
        w.trashSources = [this] {
            TrashScanSource home;
            home.home = true;
            home.dataHome = QFile::encodeName(root + "/data");
            TrashScanSource vol;
            vol.volume.top = QFile::encodeName(volume);
            vol.volume.fsType = volumeType;
            vol.volume.othersLook = platform::othersLookAt(vol.volume.top, vol.volume.fsType);
            return std::vector<TrashScanSource>{home, vol};
        };
    }

    QString homeTrash() const { return root + "/data/Trash"; }
    QString volumeTrash() const { return volume + "/.Trash-" + uidText(); }
    static void makeTrash(const QString &trash)
    {
        makeDir(trash + "/files");
        makeDir(trash + "/info");
    }
    // An item in `trash` as a trash puts it there: the item in files/, its
    // info naming where it came from.
    static void trashed(const QString &trash, const QString &name, const QString &originalPath,
                        const QByteArray &bytes = "x", const QByteArray &date = "2026-03-04T05:06:07")
    {
        write(trash + "/files/" + name, bytes);
        write(trash + "/info/" + name + ".trashinfo",
              "[Trash Info]\nPath=" + QUrl::toPercentEncoding(originalPath, "/") + "\nDeletionDate=" + date + "\n");
    }

    bool showPlace()
    {
        bool found = false;
        auto c = QObject::connect(w.form.get(), &TForm1::folderShown, [&found](bool f) { found = f; });
        QTreeWidgetItem *item = trashDriveItem();
        if (!item)
            return false;
        w.form->DriveListView->setCurrentItem(item);
        w.form->DriveListViewClick();
        const bool done = w.settle();
        QObject::disconnect(c);
        return done && found;
    }
    QTreeWidgetItem *trashDriveItem() const
    {
        QTreeWidget *drives = w.form->DriveListView;
        for (int i = 0; i < drives->topLevelItemCount(); ++i)
            if (drives->topLevelItem(i)->text(0) == QStringLiteral("ゴミ箱"))
                return drives->topLevelItem(i);
        return nullptr;
    }
    QString cell(const QString &name, int column) const
    {
        const int row = w.rowOf(name);
        return row < 0 ? QStringLiteral("<none>") : w.form->folderView()->model()->cellText(row, column);
    }

    // Runs the desktop's own `gio` with the test's home; its exit code.
    int gio(const QStringList &args)
    {
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("XDG_DATA_HOME"), root + "/data");
        e.insert(QStringLiteral("HOME"), root + "/home");
        p.setProcessEnvironment(e);
        p.start(QStandardPaths::findExecutable(QStringLiteral("gio")), args);
        EXPECT_TRUE(p.waitForFinished(60000));
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    bool haveGio() const { return !QStandardPaths::findExecutable(QStringLiteral("gio")).isEmpty(); }

    FixtureDir dir;
    QTemporaryDir shm{QStringLiteral("/dev/shm/zelk-trash-XXXXXX")};
    QString root, volume;
    QByteArray volumeType;
    test::ScopedEnvironment env;
    Window w;
};

TEST_F(TrashPlaceWindowTest, TheDrivesEntryAndTheTypedAddressShowEveryTrash)
{
    trashed(homeTrash(), "a.txt", root + "/src/a.txt", "12345");
    trashed(volumeTrash(), "v.txt", volume + "/docs/v.txt");
    // The same name from another folder: a row of its own.
    trashed(volumeTrash(), "a.txt", volume + "/a.txt");
    // A folder whose size is not cached: counted on a worker.
    makeDir(homeTrash() + "/files/d");
    write(homeTrash() + "/files/d/one", QByteArray(10, 'a'));
    write(homeTrash() + "/files/d/two", QByteArray(30, 'b'));
    write(homeTrash() + "/info/d.trashinfo",
          "[Trash Info]\nPath=" + QFile::encodeName(root) + "/src/d\nDeletionDate=2025-01-02T03:04:05\n");
    // An info whose item is gone: shown, dimmed, said to be broken.
    write(homeTrash() + "/info/gone.txt.trashinfo",
          "[Trash Info]\nPath=/x/gone.txt\nDeletionDate=2026-01-01T00:00:00\n");
    w.restart();

    // The drive list keeps its volumes and has the place below them.
    ASSERT_EQ(w.form->DriveListView->topLevelItemCount(), int(w.form->DriveList.size()) + 1);
    ASSERT_EQ(trashDriveItem(), w.form->DriveListView->topLevelItem(w.form->DriveListView->topLevelItemCount() - 1));
    ASSERT_FALSE(trashDriveItem()->icon(0).isNull());

    // Before the place was ever listed the icon says the trash holds something.
    EXPECT_TRUE(QTest::qWaitFor([&] { return trashDriveItem()->data(0, Qt::UserRole).toBool(); }, 20000));

    const QString start = root + "/src/";
    ASSERT_TRUE(w.show(start));
    ASSERT_TRUE(showPlace());
    EXPECT_EQ(w.form->BasePath, trashPlacePath());
    QStringList names = w.rowNames();
    names.sort();
    EXPECT_EQ(names, (QStringList{"a (2).txt", "a.txt", "d", "gone.txt", "v.txt"}));
    EXPECT_EQ(w.form->rkSmartPath1->segmentTexts(), QStringList{QStringLiteral("ゴミ箱")});
    // The deletion date in the date column, the size of a file.
    EXPECT_TRUE(cell("a.txt", FileListModel::colDate).startsWith(QStringLiteral("2026/03/04")))
        << cell("a.txt", FileListModel::colDate).toStdString();
    EXPECT_EQ(w.form->FileList[size_t(w.rowOf("a.txt"))].size + w.form->FileList[size_t(w.rowOf("a (2).txt"))].size, 6);
    // The folder's size arrives once counted.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return w.rowOf("d") >= 0 && w.form->FileList[size_t(w.rowOf("d"))].size == 40; }, 20000));
    EXPECT_TRUE(w.form->FileList[size_t(w.rowOf("gone.txt"))].FileAttrib & platform::faHidden);
    EXPECT_TRUE(trashDriveItem()->data(0, Qt::UserRole).toBool()) << "the full trash's icon";

    // The original folder of the selection: the status bar and the caption.
    const platform::TrashEntry *first = w.form->trashPlace()->entryOfRow(w.rowOf("a.txt"));
    ASSERT_NE(first, nullptr);
    const QString homeA = first->originalFolder() == root + "/src" ? "a.txt" : "a (2).txt";
    // A column of the place's own says where each item came from.
    ASSERT_EQ(w.form->folderView()->model()->columnCount(), FileListModel::colCount + 1);
    EXPECT_EQ(
        w.form->folderView()->model()->headerData(FileListModel::colCount, Qt::Horizontal, Qt::DisplayRole).toString(),
        QStringLiteral("元の場所"));
    EXPECT_EQ(cell(homeA, FileListModel::colCount), root + "/src");
    EXPECT_TRUE(cell("v.txt", FileListModel::colCount).startsWith(volume + "/docs"));
    if (volumeType == "tmpfs")
        EXPECT_TRUE(
            cell("v.txt", FileListModel::colCount).contains(QStringLiteral("他のプログラムには表示されません")));
    EXPECT_TRUE(cell("gone.txt", FileListModel::colCount).contains(QStringLiteral("壊れた項目")));
    w.selectNames({homeA});
    EXPECT_TRUE(w.form->StatusMessage->text().contains(root + "/src")) << w.form->StatusMessage->text().toStdString();
    EXPECT_TRUE(w.form->windowTitle().contains(root + "/src"));
    w.selectNames({"v.txt"});
    EXPECT_TRUE(w.form->StatusMessage->text().contains(volume + "/docs"));
    if (volumeType == "tmpfs")
        EXPECT_TRUE(w.form->StatusMessage->text().contains(QStringLiteral("他のプログラムには表示されません")));
    w.selectNames({"gone.txt"});
    EXPECT_TRUE(w.form->StatusMessage->text().contains(QStringLiteral("壊れた項目")));

    // History knows the place: back to the folder, forward to the place.
    w.form->BackBtnClick();
    ASSERT_TRUE(w.settle());
    EXPECT_EQ(w.form->BasePath, start);
    EXPECT_EQ(w.form->folderView()->model()->columnCount(), FileListModel::colCount) << "a folder has no such column";
    w.form->ForwardBtnClick();
    ASSERT_TRUE(w.settle());
    EXPECT_EQ(w.form->BasePath, trashPlacePath());

    // Typed addresses of the place.
    for (const QString &typed : {QStringLiteral("trash:///"), QStringLiteral("trash:"), QStringLiteral(" TRASH:/ ")}) {
        ASSERT_TRUE(w.show(start));
        w.form->rkSmartPath1PathEntered(typed);
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.form->BasePath == trashPlacePath(); }, 20000))
            << typed.toStdString();
        ASSERT_TRUE(w.settle());
        EXPECT_EQ(w.rowNames().size(), 5);
    }
    EXPECT_TRUE(w.dialogs->messages.isEmpty()) << w.dialogs->messages.join('\n').toStdString();
    EXPECT_EQ(trashPlaceAddressOf(QStringLiteral("trash:///x")), QString());
    EXPECT_EQ(trashPlaceAddressOf(QStringLiteral("/trash")), QString());
}

TEST_F(TrashPlaceWindowTest, WhatWouldChangeAFolderIsOffThereAndNothingDropsIn)
{
    trashed(homeTrash(), "a.txt", root + "/src/a.txt");
    w.restart();
    ASSERT_TRUE(showPlace());
    w.selectNames({"a.txt"});
    w.dialogs->inputAnswer = QStringLiteral("new");
    w.form->ReNameCmdExecute();
    w.form->MakeFolderCmdExecute();
    w.form->MoveTrashCmdExecute();
    w.form->DelCmdExecute();
    w.form->CutCmdExecute();
    w.form->PasteCmdExecute();
    ASSERT_TRUE(w.settleWorkers());
    EXPECT_TRUE(w.dialogs->inputs.isEmpty());
    // Trash and delete ask to remove for good (answered no here); nothing else asks.
    EXPECT_EQ(w.dialogs->fileQuestions.size(), 2);
    for (const FileOpQuestion &q : w.dialogs->fileQuestions)
        EXPECT_EQ(q.kind, FileOpQuestion::ConfirmDelete);
    EXPECT_FALSE(w.form->MakeFolderCmd->isEnabled());
    EXPECT_FALSE(w.form->ReNameCmd->isEnabled());
    EXPECT_FALSE(w.form->PasteCmd->isEnabled());
    EXPECT_TRUE(w.form->CopyCmd->isEnabled());
    EXPECT_TRUE(QFile::exists(homeTrash() + "/files/a.txt"));
    EXPECT_FALSE(QFile::exists(QDir::currentPath() + "/trash:"));
    Qt::DropActions effect = Qt::CopyAction;
    w.form->DropFileTarget1Drop({root + "/src"}, QPoint(1, 1), effect);
    EXPECT_EQ(effect, Qt::IgnoreAction);
    ASSERT_TRUE(w.settleWorkers());
    EXPECT_EQ(w.rowNames(), QStringList{"a.txt"});

    // A copy out takes the item from the trash.
    const QString out = root + "/out/";
    makeDir(out);
    w.form->CopyCmdExecute();
    ASSERT_EQ(w.form->SelectList, QStringList{homeTrash() + "/files/a.txt"});
    ASSERT_TRUE(w.show(out));
    EXPECT_TRUE(w.form->PasteCmd->isEnabled()) << "a folder again";
    w.form->PasteCmdExecute();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(out + "a.txt"); }, 20000));
    EXPECT_TRUE(QFile::exists(homeTrash() + "/files/a.txt"));
}

TEST_F(TrashPlaceWindowTest, AnotherProgramsTrashingShowsWithoutAUserAction)
{
    if (!haveGio())
        GTEST_SKIP() << "no gio here (libglib2.0-bin)";
    trashed(homeTrash(), "a.txt", root + "/src/a.txt");
    write(root + "/src/by gio.txt", "from gio");
    w.restart();
    ASSERT_TRUE(showPlace());
    ASSERT_EQ(w.rowNames(), QStringList{"a.txt"});
    // The place's watches are made on workers: wait until they are in.
    ASSERT_TRUE(w.settleWorkers());
    ASSERT_EQ(gio({QStringLiteral("trash"), root + "/src/by gio.txt"}), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.rowOf("by gio.txt") >= 0; }, 20000))
        << w.rowNames().join(',').toStdString();
    EXPECT_EQ(w.form->BasePath, trashPlacePath());
}

// The items of the trash folder, files/ and info/ (without ".trashinfo").
QStringList trashNames(const QString &trash, const char *sub)
{
    QStringList names = QDir(trash + '/' + sub).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (QString &n : names)
        if (n.endsWith(QStringLiteral(".trashinfo")))
            n.chop(10);
    names.sort();
    return names;
}

TEST_F(TrashPlaceWindowTest, RestorePutsBackMakesTheFolderAgainAndUndoTrashesAgain)
{
    trashed(homeTrash(), "a.txt", root + "/src/a.txt", "aaa");
    trashed(homeTrash(), "c.txt", root + "/src/gone/deeper/c.txt", "ccc");
    trashed(volumeTrash(), "v.txt", root + "/src/v.txt", "vvv"); // across volumes
    // A volume trash's Path= is relative to its top.
    write(volumeTrash() + "/info/v.txt.trashinfo", "[Trash Info]\nPath=v.txt\nDeletionDate=2026-03-04T05:06:07\n");
    w.restart();
    ASSERT_TRUE(showPlace());
    // Across volumes first, on its own: its undo would trash it into the
    // real volume's trash, outside the fixture.
    w.selectNames({"v.txt"});
    w.form->trashPlace()->restoreSelection();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.form->runningFileOperations() == 0; }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.rowOf("v.txt") < 0; }, 20000));
    w.selectNames({"a.txt", "c.txt"});
    w.form->trashPlace()->restoreSelection();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.form->runningFileOperations() == 0; }, 20000));
    EXPECT_EQ(test::readFile(root + "/src/a.txt"), "aaa");
    EXPECT_EQ(test::readFile(root + "/src/gone/deeper/c.txt"), "ccc");
    EXPECT_EQ(test::readFile(volume + "/v.txt"), "vvv");
    EXPECT_EQ(trashNames(homeTrash(), "files"), QStringList());
    EXPECT_EQ(trashNames(homeTrash(), "info"), QStringList());
    EXPECT_TRUE(w.dialogs->fileQuestions.isEmpty());
    // The place shows what is left, by itself.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.rowNames().isEmpty(); }, 20000)) << w.rowNames().join(',').toStdString();

    // Undo trashes them again (the last restore: a.txt and c.txt).
    ASSERT_EQ(w.form->fileCommands()->undoLabel(), QStringLiteral("ゴミ箱から元に戻す (2 個の項目)"));
    w.form->UndoCmdExecute();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.form->runningFileOperations() == 0; }, 20000));
    EXPECT_FALSE(QFile::exists(root + "/src/a.txt"));
    EXPECT_FALSE(QFile::exists(root + "/src/gone/deeper/c.txt"));
    EXPECT_TRUE(trashNames(homeTrash(), "files").contains("a.txt"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.rowOf("a.txt") >= 0 && w.rowOf("c.txt") >= 0; }, 20000))
        << w.rowNames().join(',').toStdString();
}

TEST_F(TrashPlaceWindowTest, ATakenPlaceAsksAndEachAnswerDoesWhatItSays)
{
    struct Case
    {
        const char *name;
        FileOpAnswer::Choice answer;
        QStringList inSrc;     // the names in the source folder after
        QByteArray atOriginal; // what the original name holds after
        bool stillInTrash;
        bool replacedInTrash; // the entry that stood there went to the trash
    };
    const Case cases[] = {
        {"skip", FileOpAnswer::Skip, {"b.txt"}, "there", true, false},
        {"cancel", FileOpAnswer::Cancel, {"b.txt"}, "there", true, false},
        {"keep both", FileOpAnswer::KeepBoth, {"b (2).txt", "b.txt"}, "there", false, false},
        {"replace", FileOpAnswer::Replace, {"b.txt"}, "trashed", false, true},
        {"another folder", FileOpAnswer::OtherFolder, {"b.txt"}, "there", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(root + "/src").removeRecursively();
        QDir(homeTrash()).removeRecursively();
        makeDir(root + "/src");
        makeTrash(homeTrash());
        write(root + "/src/b.txt", "there");
        trashed(homeTrash(), "b.txt", root + "/src/b.txt", "trashed");
        w.restart();
        ASSERT_TRUE(showPlace());
        w.dialogs->fileQuestions.clear();
        const QString other = root + "/other";
        QDir(other).removeRecursively();
        makeDir(other);
        w.dialogs->fileAnswers = {FileOpAnswer{c.answer, false, other}};
        w.selectNames({"b.txt"});
        w.form->trashPlace()->restoreSelection();
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.form->runningFileOperations() == 0; }, 20000));
        ASSERT_EQ(w.dialogs->fileQuestions.size(), 1);
        const FileOpQuestion &q = w.dialogs->fileQuestions.front();
        EXPECT_EQ(q.kind, FileOpQuestion::Conflict);
        EXPECT_EQ(q.target, root + "/src/b.txt");
        EXPECT_EQ(q.keepBothName, QStringLiteral("b (2).txt"));
        QStringList inSrc = QDir(root + "/src").entryList(QDir::Files);
        inSrc.sort();
        EXPECT_EQ(inSrc, c.inSrc);
        EXPECT_EQ(test::readFile(root + "/src/b.txt"), c.atOriginal);
        if (c.answer == FileOpAnswer::KeepBoth)
            EXPECT_EQ(test::readFile(root + "/src/b (2).txt"), "trashed");
        EXPECT_EQ(test::readFile(other + "/b.txt"), c.answer == FileOpAnswer::OtherFolder ? "trashed" : "<missing>");
        EXPECT_TRUE(q.restoring);
        const QStringList files = trashNames(homeTrash(), "files");
        EXPECT_EQ(files, trashNames(homeTrash(), "info")) << "files/ and info/ pair up";
        EXPECT_EQ(files.size(), (c.stillInTrash || c.replacedInTrash) ? 1 : 0);
        if (c.replacedInTrash)
            EXPECT_EQ(test::readFile(homeTrash() + "/files/" + files.value(0)), "there") << "nothing is lost";
    }
}

TEST_F(TrashPlaceWindowTest, PermanentDeleteAndEmptyRemoveExactlyWhatWasListed)
{
    trashed(homeTrash(), "x.txt", root + "/src/x.txt");
    trashed(homeTrash(), "y.txt", root + "/src/y.txt");
    trashed(volumeTrash(), "z.txt", volume + "/z.txt");
    makeDir(homeTrash() + "/files/folder");
    write(homeTrash() + "/files/folder/inner", "in");
    write(homeTrash() + "/info/folder.trashinfo", "[Trash Info]\nPath=/x/folder\nDeletionDate=2026-03-04T05:06:07\n");
    // Broken: an info without its item, an item without its info.
    write(homeTrash() + "/info/gone.txt.trashinfo",
          "[Trash Info]\nPath=/x/gone.txt\nDeletionDate=2026-03-04T05:06:07\n");
    write(homeTrash() + "/files/stray.txt", "s");
    w.restart();
    ASSERT_TRUE(showPlace());

    // Delete asks first; No leaves everything.
    w.selectNames({"x.txt", "gone.txt", "stray.txt"});
    w.dialogs->fileAnswer = FileOpAnswer{FileOpAnswer::Cancel};
    w.form->DelCmdExecute();
    ASSERT_TRUE(w.settleWorkers());
    ASSERT_EQ(w.dialogs->fileQuestions.size(), 1);
    EXPECT_EQ(w.dialogs->fileQuestions.front().kind, FileOpQuestion::ConfirmDelete);
    EXPECT_EQ(w.dialogs->fileQuestions.front().count, 3);
    EXPECT_EQ(trashNames(homeTrash(), "files"), (QStringList{"folder", "stray.txt", "x.txt", "y.txt"}));

    w.dialogs->fileAnswer = FileOpAnswer{FileOpAnswer::Delete};
    w.form->DelCmdExecute();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return w.form->runningFileOperations() == 0 && !QFile::exists(homeTrash() + "/files/x.txt"); }, 20000));
    EXPECT_EQ(trashNames(homeTrash(), "files"), (QStringList{"folder", "y.txt"}));
    EXPECT_EQ(trashNames(homeTrash(), "info"), (QStringList{"folder", "y.txt"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.rowNames().size() == 3; }, 20000))
        << w.rowNames().join(',').toStdString();
    EXPECT_FALSE(w.form->fileCommands()->canUndo());

    // Empty: everything listed, in both trashes; it says how many went.
    w.dialogs->fileQuestions.clear();
    w.form->trashPlace()->empty();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return w.form->runningFileOperations() == 0 && trashNames(volumeTrash(), "files").isEmpty(); }, 20000));
    ASSERT_EQ(w.dialogs->fileQuestions.size(), 1);
    EXPECT_EQ(w.dialogs->fileQuestions.front().kind, FileOpQuestion::ConfirmDelete);
    EXPECT_EQ(trashNames(homeTrash(), "files"), QStringList());
    EXPECT_EQ(trashNames(homeTrash(), "info"), QStringList());
    EXPECT_EQ(trashNames(volumeTrash(), "info"), QStringList());
    EXPECT_TRUE(w.form->StatusMessage->text().contains(QStringLiteral("3 個の項目を削除しました")))
        << w.form->StatusMessage->text().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.rowNames().isEmpty(); }, 20000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !trashDriveItem()->data(0, Qt::UserRole).toBool(); }, 20000))
        << "the empty trash's icon";
}

TEST_F(TrashPlaceWindowTest, TheMenuHasThePlacesCommandsOnlyAndADragOutRestoresIntoTheFolder)
{
    trashed(homeTrash(), "a.txt", root + "/src/a.txt", "aaa");
    trashed(homeTrash(), "b.txt", root + "/src/b.txt", "bbb");
    w.restart();
    ASSERT_TRUE(showPlace());
    w.selectNames({"a.txt"});
    w.form->trashPlace()->showMenu(QPoint(10, 10));
    QMenu *menu = w.form->findChild<QMenu *>(QStringLiteral("TrashMenu"));
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    for (QAction *a : menu->actions())
        if (!a->isSeparator())
            texts << a->text();
    EXPECT_EQ(texts,
              (QStringList{QStringLiteral("元に戻す"), QStringLiteral("コピー"), QStringLiteral("完全に削除"),
                           QStringLiteral("ゴミ箱を空にする")}));
    menu->close();

    const QString out = root + "/out/";
    makeDir(out);
    // A copy (Ctrl) is no restore; a plain drag is.
    EXPECT_FALSE(w.form->trashPlace()->restoreDropped({homeTrash() + "/files/a.txt"}, out, Qt::CopyAction));
    EXPECT_FALSE(w.form->trashPlace()->restoreDropped({root + "/src"}, out, kCopyOrMove)) << "not an item of the place";
    ASSERT_TRUE(w.form->trashPlace()->restoreDropped({homeTrash() + "/files/a.txt"}, out, kCopyOrMove));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.form->runningFileOperations() == 0; }, 20000));
    EXPECT_EQ(test::readFile(out + "a.txt"), "aaa");
    EXPECT_EQ(trashNames(homeTrash(), "files"), QStringList{"b.txt"});
    EXPECT_EQ(trashNames(homeTrash(), "info"), QStringList{"b.txt"});
}

// A drag out names items by their paths in the trash: of two items of one
// name in two trashes the dragged one goes, and a drag that names anything
// that is no item of the place restores nothing.
TEST_F(TrashPlaceWindowTest, ADragOutRestoresTheItemsItNamesOrNone)
{
    trashed(homeTrash(), "same.txt", root + "/src/same.txt", "home");
    trashed(volumeTrash(), "same.txt", volume + "/same.txt", "volume");
    write(volumeTrash() + "/info/same.txt.trashinfo",
          "[Trash Info]\nPath=same.txt\nDeletionDate=2026-03-04T05:06:07\n");
    trashed(homeTrash(), "b.txt", root + "/src/b.txt", "bbb");
    w.restart();
    ASSERT_TRUE(showPlace());
    const QString out = root + "/out/";
    makeDir(out);

    EXPECT_FALSE(w.form->trashPlace()->restoreDropped({homeTrash() + "/files/b.txt", homeTrash() + "/files/none.txt"},
                                                      out, kCopyOrMove));
    EXPECT_FALSE(w.form->trashPlace()->restoreDropped({homeTrash() + "/files/b.txt", root + "/src"}, out, kCopyOrMove));
    ASSERT_TRUE(w.form->trashPlace()->restoreDropped({volumeTrash() + "/files/same.txt"}, out, kCopyOrMove));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.form->runningFileOperations() == 0; }, 20000));
    EXPECT_EQ(test::readFile(out + "same.txt"), "volume");
    EXPECT_FALSE(QFile::exists(out + "b.txt")) << "a refused drag restored nothing";
    EXPECT_EQ(trashNames(volumeTrash(), "files"), QStringList());
    EXPECT_EQ(trashNames(homeTrash(), "files"), (QStringList{"b.txt", "same.txt"}));
    EXPECT_EQ(test::readFile(homeTrash() + "/files/same.txt"), "home");
}

// A copy out of the place (copy, then paste in a folder) takes the item's
// original name, not its name in the trash; a name taken there asks as any
// copy asks.
TEST_F(TrashPlaceWindowTest, ACopyOutOfThePlaceTakesTheOriginalName)
{
    trashed(homeTrash(), "memo.2.txt", root + "/src/memo.txt", "second memo");
    w.restart();
    ASSERT_TRUE(showPlace());
    w.selectNames({"memo.txt"});
    w.form->CopyCmdExecute();
    const QString out = root + "/out/";
    makeDir(out);
    ASSERT_TRUE(w.show(out));
    w.form->PasteCmdExecute();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.form->runningFileOperations() == 0; }, 20000));
    EXPECT_EQ(test::readFile(out + "memo.txt"), "second memo");
    EXPECT_FALSE(QFile::exists(out + "memo.2.txt"));
    EXPECT_EQ(trashNames(homeTrash(), "files"), QStringList{"memo.2.txt"}) << "a copy leaves the item in the trash";

    // Again: the name is taken now.
    w.dialogs->fileQuestions.clear();
    w.dialogs->fileAnswer = FileOpAnswer{FileOpAnswer::Cancel};
    w.form->PasteCmdExecute();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.form->runningFileOperations() == 0; }, 20000));
    ASSERT_EQ(w.dialogs->fileQuestions.size(), 1);
    EXPECT_EQ(w.dialogs->fileQuestions.front().kind, FileOpQuestion::Conflict);
    EXPECT_EQ(test::readFile(out + "memo.txt"), "second memo");
}

TEST_F(TrashPlaceWindowTest, AnItemTrashedByGioIsListedAndRestored)
{
    if (!haveGio())
        GTEST_SKIP() << "no gio here (libglib2.0-bin)";
    write(root + "/src/g.txt", "from gio");
    ASSERT_EQ(gio({QStringLiteral("trash"), root + "/src/g.txt"}), 0);
    ASSERT_FALSE(QFile::exists(root + "/src/g.txt"));
    w.restart();
    ASSERT_TRUE(showPlace());
    ASSERT_GE(w.rowOf("g.txt"), 0);
    w.selectNames({"g.txt"});
    w.form->trashPlace()->restoreSelection();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.form->runningFileOperations() == 0; }, 20000));
    EXPECT_EQ(test::readFile(root + "/src/g.txt"), "from gio");
    EXPECT_EQ(trashNames(homeTrash(), "info"), QStringList());
}

TEST_F(TrashPlaceWindowTest, AHungVolumeHoldsUpOnlyItsOwnItems)
{
    trashed(homeTrash(), "home.txt", root + "/src/home.txt");
    const QString hung = root + "/hungvol";
    makeTrash(hung + "/.Trash-" + uidText());
    trashed(hung + "/.Trash-" + uidText(), "late.txt", hung + "/late.txt");
    auto sys = std::make_shared<test::FaultyFileOps>();
    sys->blockOn(test::FaultyFileOps::Open, "hungvol");
    Window hw(platform::systemDirectoryReader(), sys);
    hw.trashSources = [this, hung] {
        TrashScanSource home;
        home.home = true;
        home.dataHome = QFile::encodeName(root + "/data");
        TrashScanSource vol;
        vol.volume.top = QFile::encodeName(hung);
        vol.volume.fsType = "nfs4";
        return std::vector<TrashScanSource>{home, vol};
    };
    hw.restart();
    QTreeWidget *drives = hw.form->DriveListView;
    QTreeWidgetItem *place = drives->topLevelItem(drives->topLevelItemCount() - 1);
    ASSERT_EQ(place->text(0), QStringLiteral("ゴミ箱"));
    drives->setCurrentItem(place);
    hw.form->DriveListViewClick();
    // The place is shown with what has come, the hung volume's part not.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !hw.form->folderView()->isListing() && hw.rowOf("home.txt") >= 0; }, 20000));
    EXPECT_TRUE(sys->waitUntilBlocked());
    EXPECT_LT(hw.rowOf("late.txt"), 0);
    // The volume answers again: its items come by themselves.
    sys->release();
    EXPECT_TRUE(QTest::qWaitFor([&] { return hw.rowOf("late.txt") >= 0; }, 20000))
        << hw.rowNames().join(',').toStdString();
    EXPECT_GE(hw.rowOf("home.txt"), 0);
}

TEST_F(TrashPlaceWindowTest, TenThousandTrashedItemsList)
{
    for (int i = 0; i < 10000; ++i)
        trashed(homeTrash(), QStringLiteral("f%1.txt").arg(i), root + QStringLiteral("/src/f%1.txt").arg(i));
    w.restart();
    ASSERT_TRUE(showPlace());
    // A part that takes longer than the first answer waits comes after it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.rowNames().size() == 10000; }, 60000)) << w.rowNames().size();
    EXPECT_GE(w.rowOf("f9999.txt"), 0);
}

} // namespace

namespace {

// An empty removes item after item and the watches see every removal; the
// place is not read again for them while the empty runs, but once, when it
// has ended.
TEST_F(TrashPlaceWindowTest, AnEmptyListsThePlaceOnceWhenItEnds)
{
    constexpr int kItems = 20;
    for (int i = 0; i < kItems; ++i)
        trashed(homeTrash(), QStringLiteral("e%1.txt").arg(i), root + QStringLiteral("/src/e%1.txt").arg(i));
    auto sys = std::make_shared<test::FaultyFileOps>();
    Window ew(platform::systemDirectoryReader(), sys);
    ew.trashSources = w.trashSources;
    ew.restart();
    ASSERT_TRUE(ew.show(trashPlacePath()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ew.rowNames().size() == kItems; }, 20000));
    ASSERT_TRUE(ew.settleWorkers()); // the watches are made
    const int readsBefore = sys->calls(test::FaultyFileOps::Read);

    // A few items go, then the empty holds.
    sys->blockOn(test::FaultyFileOps::Remove, {}, 6);
    int changes = 0;
    QObject::connect(ew.form->trashPlace()->source(), &TrashRowSource::changed, [&changes] { ++changes; });
    ew.dialogs->fileAnswer = FileOpAnswer{FileOpAnswer::Delete};
    ew.form->trashPlace()->empty();
    ASSERT_TRUE(sys->waitUntilBlocked());
    // The watches told of the removals, and whatever listing that brought
    // is through.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return changes > 0 && !ew.form->Timer1->isActive() && !ew.form->folderView()->isListing()
                && ew.form->taskRunner()->activeWithPrefix(QStringLiteral("trash-")) == 0;
        },
        20000));
    EXPECT_EQ(sys->calls(test::FaultyFileOps::Read), readsBefore) << "the trash was read again during the empty";

    sys->release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ew.form->runningFileOperations() == 0; }, 20000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return ew.rowNames().isEmpty(); }, 20000)) << ew.rowNames().size();
    EXPECT_EQ(trashNames(homeTrash(), "files"), QStringList());
}

} // namespace
