// The file list's right-click menu in a real window: the items it offers
// for what is selected, and what the window does around the commands.
#include "ui/listing/FileListModel.h"
#include "ui/listing/FileListView.h"
#include "ui/shell/AppChooserDialog.h"
#include "ui/shell/PropertiesDialog.h"
#include "ui/shell/plContextMenu.h"
#include "ui/shell/ZelkMenuShell.h"
#include "support/ui/Fixtures.h"
#include "support/ui/MenuDriver.h"

#include <QCheckBox>
#include <QClipboard>
#include <QListWidget>
#include <QPushButton>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace zelk;
using namespace zelk::test;

namespace {

// The menu for plain files. ItemsFollowWhatIsSelected inserts further items by index, so a change
// here can shift its positions.
const QStringList kFileItems{"開く(&O)",
                             "プログラムから開く(&H)",
                             "-",
                             "切り取り(&T)",
                             "コピー(&C)",
                             "-",
                             "ショートカットの作成(&S)",
                             "ゴミ箱に移動(&D)",
                             "名前の変更(&M)",
                             "-",
                             "ZIP ファイルに圧縮(&Z)",
                             "-",
                             "端末をここで開く(&E)",
                             "-",
                             "プロパティ(&R)"};

// Runs a real window on a temporary folder holding one subfolder and three files, and reads the
// results from the menu, the form and the disk.
class ContextMenuWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Moves the user's data folder, and the trash with it, into a temporary folder, so
        // deleting in a test does not fill the real trash.
        qputenv("XDG_DATA_HOME", (dataHome.path() + "data").toLocal8Bit());
        dataHome.dir("data");
        dir.dir("Docs");
        dir.file("a.txt", 10);
        dir.file("b.txt", 20);
        dir.file("c.tar.gz", 30);
        // A fatal failure in SetUp keeps the test body from running, so no test works on a window
        // that shows nothing. TearDown still runs.
        ASSERT_TRUE(w.show(dir.path()));
    }
    // The temporary folder goes away with the fixture, so the variable must not go on pointing to
    // it.
    void TearDown() override { qunsetenv("XDG_DATA_HOME"); }

    TplContextMenu *menu() const { return w.form->plContextMenu1; }

    // Pops the menu up over what is selected and returns its items; `act`
    // (when given) then acts on it, else it is dismissed.
    QStringList popup(std::function<void(QMenu *)> act = {})
    {
        QStringList shown;
        whenMenuOpens([&](QMenu *m) {
            shown = captions(m);
            if (act)
                act(m);
            else
                dismiss(m);
        });
        // Returns only after the menu has closed, so the step above may refer to the locals of
        // this function and shown is complete afterwards.
        menu()->Popup(0, 0);
        return shown;
    }
    void chooseItem(const QString &caption)
    {
        popup([&](QMenu *m) {
            QAction *item = findItem(m, caption);
            ASSERT_NE(item, nullptr) << caption.toStdString();
            choose(m, item);
        });
    }
    // The count is looked at first because wait() takes notice only of a new signal: a command
    // that finished earlier would otherwise run into the timeout.
    bool waitCommand(QSignalSpy &done) { return done.count() > 0 || done.wait(10000); }

    // Declared first and so removed last, after the window that may use it.
    FixtureDir dataHome;
    Window w;
    FixtureDir dir;
};

} // namespace

TEST_F(ContextMenuWindowTest, ItemsFollowWhatIsSelected)
{
    // Index 5 is right behind the copy item, and index 11 right behind the zip item.
    QStringList withPaste = kFileItems;
    withPaste.insert(5, QStringLiteral("貼り付け(&P)"));
    QStringList withExtract = kFileItems;
    withExtract.insert(11, QStringLiteral("ここに展開(&X)"));
    struct Case
    {
        QStringList selected;
        QStringList files;
        QStringList shown;
    };
    // A single folder adds pasting and an archive adds extracting. With nothing selected the menu
    // is that of the shown folder, and that one alone has undo, redo and the submenu for new
    // files.
    const Case cases[] = {
        {{"a.txt"}, {"a.txt"}, kFileItems},
        {{"b.txt", "a.txt"}, {"a.txt", "b.txt"}, kFileItems},
        {{"Docs"}, {"Docs"}, withPaste},
        {{"c.tar.gz"}, {"c.tar.gz"}, withExtract},
        {{},
         {},
         {"貼り付け(&P)", "-", "元に戻す(&U)", "やり直し(&Y)", "-", "端末をここで開く(&E)", "-", "プロパティ(&R)", "-",
          "新規作成(&W)"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.selected.join(u',').toStdString());
        w.selectNames(c.selected);
        // The menu keeps its Files and Directory after closing, so they can still be read below.
        EXPECT_EQ(popup(), c.shown);
        // The names of the selected rows, in the list's order, relative to the shown folder.
        EXPECT_EQ(menu()->Files, c.files);
        EXPECT_EQ(menu()->Directory, dir.path());
    }
}

TEST_F(ContextMenuWindowTest, TheNewSubmenuOffersAFolderAndATextFile)
{
    // With a row selected the submenu would not be there at all.
    w.selectNames({});
    QStringList inNew;
    popup([&](QMenu *m) {
        // The submenu shows after this call has returned: the menu is kept
        // by value, its parameter is gone by then.
        openSubmenu(m, findItem(m, QStringLiteral("新規作成(&W)")), [&, m](QMenu *sub) {
            inNew = captions(sub);
            // Both menus have to be closed: Popup does not return while the outer one is open.
            dismiss(sub);
            dismiss(m);
        });
    });
    // More entries may follow; only the first two are fixed. The size is checked first so that a
    // failure shows as a missing entry.
    ASSERT_GE(inNew.size(), 2);
    EXPECT_EQ(inNew.mid(0, 2), (QStringList{"フォルダー(&F)", "テキスト ドキュメント(&T)"}));
}

TEST_F(ContextMenuWindowTest, APathHoldingTwoColonsHasNoNewSubmenu)
{
    dir.dir("a::b");
    ASSERT_TRUE(w.show(dir.path() + "a::b/"));
    const QStringList shown = popup();
    EXPECT_FALSE(shown.contains(QStringLiteral("新規作成(&W)")));
    // Shows that the rest of the folder's menu came up and only the submenu is left out.
    EXPECT_TRUE(shown.contains(QStringLiteral("プロパティ(&R)")));
}

TEST_F(ContextMenuWindowTest, RenameStartsAfterTheMenuClosed)
{
    w.selectNames({"a.txt"});
    // Set before the command is chosen, because the question is answered from here without a real
    // dialog.
    w.dialogs->inputAnswer = QStringLiteral("renamed.txt");
    QSignalSpy done(w.form.get(), &TForm1::fileCommandDone);
    chooseItem(QStringLiteral("名前の変更(&M)"));
    EXPECT_EQ(menu()->VerbNameStr(), QStringLiteral("rename"));
    ASSERT_EQ(w.dialogs->inputs.size(), 1);
    // The recorded strings are the title, the prompt and the name offered for editing.
    EXPECT_EQ(w.dialogs->inputs[0], (QStringList{"ファイル名変更", "ファイル名を入力してください", "a.txt"}));
    // The file is renamed after the menu call has returned, so the disk is looked at only when the
    // command reports that it is done.
    ASSERT_TRUE(waitCommand(done));
    EXPECT_TRUE(QFileInfo::exists(dir.path() + "renamed.txt"));
}

TEST_F(ContextMenuWindowTest, DeleteTrashesAndSelectsTheRememberedRow)
{
    w.selectNames({"b.txt"});
    // The row is noted before the delete; afterwards there is no such name left to find it by.
    const int line = w.form->LineNo;
    ASSERT_EQ(line, w.rowOf("b.txt"));
    QSignalSpy done(w.form.get(), &TForm1::fileCommandDone);
    chooseItem(QStringLiteral("ゴミ箱に移動(&D)"));
    EXPECT_EQ(menu()->VerbNameStr(), QStringLiteral("delete"));
    // Selected again at once, by its row.
    EXPECT_EQ(w.form->folderView()->view()->firstSelectedRow(), line);
    ASSERT_TRUE(waitCommand(done));
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "b.txt"));
    // Trash/files below the data folder is where the desktop trash keeps its contents, so the file
    // was moved and not erased.
    EXPECT_TRUE(QFileInfo::exists(dataHome.path() + "data/Trash/files/b.txt"));
}

TEST_F(ContextMenuWindowTest, ZipAndLinkSetTheNameToSelectNext)
{
    w.selectNames({"Docs"});
    QSignalSpy done(w.form.get(), &TForm1::fileCommandDone);
    chooseItem(QStringLiteral("ZIP ファイルに圧縮(&Z)"));
    // The zip item has offset 32 and the menu has no items of its own, so ids start at 1 and it
    // gets 33.
    EXPECT_EQ(menu()->VerbCmdID(), 33);
    EXPECT_EQ(menu()->VerbNameStr(), QStringLiteral("compress"));
    // Set when the command starts: the test has not yet waited for the zip to be written.
    EXPECT_EQ(w.form->FocusNameExtStr, QStringLiteral("Docs.zip"));
    ASSERT_TRUE(waitCommand(done));
    EXPECT_TRUE(QFileInfo::exists(dir.path() + "Docs.zip"));

    // Zipped again: the name is taken, the new zip is selected by its own name.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return w.rowOf(QStringLiteral("Docs.zip")) >= 0 && !w.form->folderView()->isListing(); }, 20000));
    w.selectNames({"Docs"});
    // The spy still holds the first command's signal, and waitCommand would return at once on it.
    done.clear();
    chooseItem(QStringLiteral("ZIP ファイルに圧縮(&Z)"));
    ASSERT_TRUE(waitCommand(done));
    EXPECT_TRUE(QFileInfo::exists(dir.path() + "Docs (2).zip"));
    EXPECT_EQ(w.form->FocusNameExtStr, QStringLiteral("Docs (2).zip"));

    w.selectNames({"a.txt"});
    done.clear();
    chooseItem(QStringLiteral("ショートカットの作成(&S)"));
    EXPECT_EQ(menu()->VerbNameStr(), QStringLiteral("link"));
    // Here the full path is kept, while FocusNameExtStr above holds the bare name. The addition
    // goes before the extension: "a.txt" becomes "a - ショートカット.txt".
    EXPECT_EQ(w.form->FocusNameStr, dir.path() + "a - ショートカット.txt");
    ASSERT_TRUE(waitCommand(done));
    const QFileInfo link(dir.path() + "a - ショートカット.txt");
    EXPECT_TRUE(link.isSymLink());
    // Both sides are resolved, so the comparison also holds when the temporary folder is itself
    // reached through a link.
    EXPECT_EQ(link.canonicalFilePath(), QFileInfo(dir.path() + "a.txt").canonicalFilePath());
}

TEST_F(ContextMenuWindowTest, EscapeChangesNothing)
{
    w.selectNames({"a.txt", "b.txt"});
    const QString focus = w.form->FocusNameStr;
    popup(); // dismissed
    EXPECT_TRUE(menu()->VerbNameStr().isEmpty());
    // Ids start at 1, so 0 can only mean that no item was chosen.
    EXPECT_EQ(menu()->VerbCmdID(), 0);
    EXPECT_EQ(w.selectedNames(), (QStringList{"a.txt", "b.txt"}));
    EXPECT_EQ(w.form->FocusNameStr, focus);
    EXPECT_TRUE(w.dialogs->inputs.isEmpty());
    EXPECT_EQ(w.form->runningFileOperations(), 0);
}

TEST_F(ContextMenuWindowTest, VerbsRunWithoutAMenu)
{
    // Without a popup nothing fills these two from the selection, so they are set by hand.
    menu()->Files = QStringList{QStringLiteral("a.txt")};
    menu()->Directory = dir.path();
    EXPECT_TRUE(menu()->InvokeCommand(600));
    // Opening is done by a worker, so the record is read only after the workers have come to rest.
    EXPECT_TRUE(w.settleWorkers());
    EXPECT_EQ(w.desktop->opened, QStringList{dir.path() + "a.txt"});
    EXPECT_FALSE(menu()->InvokeCommand(505));
    EXPECT_FALSE(menu()->InvokeCommand(520)) << "printing is not offered";
}

TEST_F(ContextMenuWindowTest, CopyAndPasteGoThroughTheSystemClipboard)
{
    FixtureDir other;
    w.selectNames({"a.txt", "Docs"});
    chooseItem(QStringLiteral("コピー(&C)"));
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    // The addresses follow the order of the list, where the folder comes first, not the order in
    // which the names were selected.
    EXPECT_EQ(data->urls(),
              (QList<QUrl>{QUrl::fromLocalFile(dir.path() + "Docs"), QUrl::fromLocalFile(dir.path() + "a.txt")}));
    // The clipboard format shared by GNOME-style file managers: the first line says copy or cut,
    // and the addresses follow.
    EXPECT_TRUE(data->data(QStringLiteral("x-special/gnome-copied-files")).startsWith("copy\n"));

    // Pasted into another folder from its own menu.
    ASSERT_TRUE(w.show(other.path()));
    // With nothing selected the menu is that of the folder itself, so the paste goes into it.
    w.selectNames({});
    QSignalSpy done(w.form.get(), &TForm1::fileCommandDone);
    chooseItem(QStringLiteral("貼り付け(&P)"));
    ASSERT_TRUE(waitCommand(done));
    EXPECT_TRUE(QFileInfo(other.path() + "a.txt").isFile());
    EXPECT_TRUE(QFileInfo(other.path() + "Docs").isDir());
    EXPECT_TRUE(QFileInfo(dir.path() + "a.txt").isFile()) << "a copy leaves the source";
}

TEST_F(ContextMenuWindowTest, OpenWithListsTheApplicationsOfTheTypeDefaultFirst)
{
    // The list is given in the order the menu should show it, with the default application first.
    w.applications->byType[QStringLiteral("text/plain")] = {
        {QStringLiteral("editor.desktop"), QStringLiteral("Text & Editor"), {}, {}},
        {QStringLiteral("viewer.desktop"), QStringLiteral("Viewer"), {}, {}},
    };
    w.selectNames({"a.txt", "b.txt"});
    QStringList inOpenWith;
    popup([&](QMenu *m) {
        openSubmenu(m, findItem(m, QStringLiteral("プログラムから開く(&H)")), [&, m](QMenu *sub) {
            // The list comes from a worker while the submenu is open.
            whenShown([sub] { return findItem(sub, QStringLiteral("読み込み中…")) ? nullptr : sub; },
                      [&inOpenWith, m](QMenu *loaded) {
                          inOpenWith = captions(loaded);
                          QAction *viewer = findItem(loaded, QStringLiteral("Viewer"));
                          // If the entry is missing, the outer menu is closed instead, so Popup
                          // returns and the checks below report the failure.
                          if (viewer)
                              choose(loaded, viewer);
                          else
                              dismiss(m);
                      });
        });
    });
    // A single & in a caption would mark a mnemonic, so the one in the name is doubled to be shown
    // as it is.
    EXPECT_EQ(inOpenWith, (QStringList{"Text && Editor", "Viewer", "-", "別のアプリケーションを選択(&C)…"}));
    EXPECT_EQ(menu()->VerbNameStr(), QStringLiteral("openas"));
    ASSERT_TRUE(w.settleWorkers());
    const auto launches = w.applications->launches();
    // Both files go to the application in one launch, not in one launch for each file.
    ASSERT_EQ(launches.size(), 1);
    EXPECT_EQ(launches[0].appId, QStringLiteral("viewer.desktop"));
    EXPECT_EQ(launches[0].paths, (QStringList{dir.path() + "a.txt", dir.path() + "b.txt"}));
    EXPECT_EQ(launches[0].workingFolder, dir.path());
}

TEST_F(ContextMenuWindowTest, AFileNoApplicationOpensAsksWhichOne)
{
    // Takes away the default for text files, so the double-click has nothing to open the file
    // with.
    w.applications->noDefault.insert(QStringLiteral("text/plain"));
    w.applications->installed = {{QStringLiteral("viewer.desktop"), QStringLiteral("Viewer"), {}, {}}};
    w.selectNames({"a.txt"});
    w.form->ListView1DblClick();
    AppChooserDialog *chooser = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Looked up again on each round, since the chooser appears some time after the
            // double-click and its list later still.
            chooser = w.form->findChild<AppChooserDialog *>();
            return chooser && chooser->isVisible() && chooser->isLoaded();
        },
        20000));
    // The file was not also handed to the desktop while the question is open.
    EXPECT_TRUE(w.desktop->opened.isEmpty());
    auto *list = chooser->findChild<QListWidget *>(QStringLiteral("AppList"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 1);
    list->setCurrentRow(0);
    chooser->findChild<QPushButton *>(QStringLiteral("AppOpenButton"))->click();
    // The launch does not have to have happened when click() returns, so the record is polled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.applications->launches().isEmpty(); }, 20000));
    EXPECT_EQ(w.applications->launches()[0].appId, QStringLiteral("viewer.desktop"));
    EXPECT_EQ(w.applications->launches()[0].paths, QStringList{dir.path() + "a.txt"});
}

TEST_F(ContextMenuWindowTest, PropertiesChangePermissionsAsAFileCommand)
{
    // Fixes the starting mode whatever the umask is. Group write is off, so the one click below
    // turns it on.
    dir.chmod("a.txt", 0644);
    w.selectNames({"a.txt"});
    chooseItem(QStringLiteral("プロパティ(&R)"));
    EXPECT_EQ(menu()->VerbNameStr(), QStringLiteral("properties"));
    PropertiesDialog *props = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            props = w.form->findChild<PropertiesDialog *>();
            // The details are filled in after the dialog shows, and a click on the box before that
            // would not start from the file's real mode.
            return props && props->isVisible() && props->detailsShown();
        },
        20000));
    auto *groupWrite = props->findChild<QCheckBox *>(QStringLiteral("groupWrite"));
    ASSERT_NE(groupWrite, nullptr);
    groupWrite->click();
    QSignalSpy done(w.form.get(), &TForm1::fileCommandDone);
    props->findChild<QPushButton *>(QStringLiteral("okButton"))->click();
    ASSERT_TRUE(waitCommand(done));
    EXPECT_EQ(QFileInfo(dir.path() + "a.txt").permissions() & QFileDevice::WriteGroup, QFileDevice::WriteGroup);
    // Undone like any other command.
    done.clear();
    w.form->UndoCmdExecute();
    ASSERT_TRUE(waitCommand(done));
    // A new QFileInfo is made for each look because an existing one may answer from its cache. The
    // mask leaves just the group write bit, and the undo has to clear it again.
    EXPECT_EQ(QFileInfo(dir.path() + "a.txt").permissions() & QFileDevice::WriteGroup, QFileDevice::Permissions());
}
