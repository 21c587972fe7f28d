/*
 * Starts the main window with different settings files and checks what it shows, what it writes on
 * closing and what it asks when reading or saving fails. A test puts a file in place, restarts the
 * window to have it read, lets it settle and then compares the controls with the fields behind
 * them; closing the window is what saves. The window's dialogs are recorded as messages, errors
 * and questions, and a preset answer decides whether a close without saving goes on. The form is
 * fetched again after a restart instead of using an earlier reference.
 */
#include "ui/listing/FileListModel.h"
#include "ui/listing/FileListView.h"
#include "ui/navigation/Bookmarks.h"
#include "core/platform/FileNames.h"
#include "core/platform/SpecialFolders.h"
#include "ui/settings/ExIniFile.h"
#include "ui/settings/Styles.h"
#include "support/ui/Fixtures.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QRadioButton>
#include <QDir>
#include <QHeaderView>
#include <QScreen>
#include <QSplitter>
#include <QStyle>

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace zelk;
using zelk::test::FixtureDir;
using zelk::test::items;
using zelk::test::readFile;
using zelk::test::Window;
using zelk::test::writeFile;

namespace {

// The active style belongs to the application and not to the window, so a test that loads or
// chooses another one would pass it on to the next test without this TearDown.
class SettingsWindowTest : public ::testing::Test
{
protected:
    void TearDown() override { applyStyle(QStringLiteral("Glow")); }
};

TEST_F(SettingsWindowTest, FirstStartTakesTheDefaults)
{
    // No settings file has been written here, so the values below are the program's own defaults.
    Window w;
    ASSERT_TRUE(w.settle());
    TForm1 &f = *w.form;
    EXPECT_EQ(activeStyleName(), QStringLiteral("Glow"));
    EXPECT_EQ(f.pos(), QPoint(100, 100));
    EXPECT_EQ(f.size(), QSize(940, 650));
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(f.folderView()->view()->columnWidth(c), (std::array{200, 80, 80, 200})[c]);
    EXPECT_EQ(f.DateStr, QStringLiteral("yyyy/mm/dd hh:nn (aaa)"));
    EXPECT_TRUE(f.ColorRowCheck->isChecked());
    EXPECT_FALSE(f.ShowListBtn->isChecked());
    // 511 is the value with hidden files shown. Clearing the hidden-files box gives 505, which is
    // 511 without the bits 2 and 4.
    EXPECT_EQ(f.FileAttr, 511);
    EXPECT_FALSE(f.MultiCheck->isChecked());
    EXPECT_TRUE(f.IconCheck->isChecked());
    EXPECT_EQ(f.SortNo, 1);
    EXPECT_TRUE(f.isDoubleClick);
    EXPECT_TRUE(f.RecentCheck->isChecked());
    // -1 means that no launcher entry is selected; 0 would be the first one.
    EXPECT_EQ(f.LauncherSelection, -1);
    EXPECT_EQ(f.TreeView1->font().family(), QApplication::font().family());
    // A settings file that is not there yet is no error and brings up no message.
    EXPECT_TRUE(w.dialogs->messages.isEmpty());

    EXPECT_EQ(items(f.FavListBox), (QStringList{"Documents", "Desktop", "Picture", "Video", "Music", "DownLoad"}));
    EXPECT_EQ(items(f.RecFavListBox), items(f.FavListBox));
    // An entry holds the name and the path in one string. The sixth default is the download
    // folder, and its path ends in a slash.
    EXPECT_EQ(splitBookmark(f.FavList[5]).value(1),
              platform::GetSpecialFolderPath(platform::SpecialFolder::Downloads) + u'/');

    QStringList styles;
    for (int i = 0; i < f.ComboBox1->count(); ++i)
        styles << f.ComboBox1->itemText(i);
    EXPECT_EQ(styles, styleNames());
    // The count is fixed on purpose beside the comparison with styleNames(): a style missing from
    // both lists would otherwise go unnoticed.
    EXPECT_EQ(styles.size(), 24);
    EXPECT_EQ(f.ComboBox1->currentText(), QStringLiteral("Glow"));
}

TEST_F(SettingsWindowTest, CloseWritesEveryKeyInOrder)
{
    Window w;
    ASSERT_TRUE(w.settle());
    ASSERT_TRUE(w.form->close());
    // The file is read after the close, because the close is what writes it.
    const QByteArray text = readFile(w.settingsFile());
    QStringList keys;
    // Section lines are kept with their brackets and key lines are cut at the first equals sign.
    // Numbered entries are left out, as their number depends on the list: List.0 has a digit at
    // index 5 and is dropped, List.Count has a C there and stays. The size test comes before the
    // access to index 5.
    for (const QByteArray &line : text.split('\n')) {
        const QByteArray l = line.trimmed();
        if (l.startsWith('['))
            keys << QString::fromUtf8(l);
        else if (l.contains('=') && !(l.startsWith("List.") && l.size() > 5 && l[5] >= '0' && l[5] <= '9'))
            keys << QString::fromUtf8(l.left(l.indexOf('=')));
    }
    // Names such as Name, Date and Show occur in more than one section, so the comparison needs
    // the order and the section lines, not just the set of keys.
    EXPECT_EQ(keys, (QStringList{"[Style]",    "Name",        "[ZelkFORM]", "TOP",        "LEFT",      "FORMWIDTH",
                                 "FORMHEIGHT", "Split",       "Name",       "Ext",        "Size",      "Date",
                                 "Split1",     "Split2",      "ScalePos",   "[ListView]", "Font.Name", "Font.Size",
                                 "Font.Style", "Font.Color",  "RowColor",   "List",       "FileAttr",  "NameWidth",
                                 "KindWidth",  "SizeWidth",   "DateWidth",  "Date",       "[Page]",    "MultiLine",
                                 "[Favorite]", "List.Count",  "[Launch]",   "List.Count", "Selection", "[IconShow]",
                                 "Show",       "[Sort]",      "Kind",       "[Tree]",     "Double",    "[Recent]",
                                 "Record",     "[Thumbnail]", "Show",       "Large"}))
        << text.constData();
}

TEST_F(SettingsWindowTest, EveryKeySurvivesARestart)
{
    // The values set below differ from the defaults, so a key that was not saved or not read shows
    // up as a default after the restart.
    Window w;
    ASSERT_TRUE(w.settle());
    {
        TForm1 &f = *w.form;
        f.ComboBox1->setCurrentText(QStringLiteral("Carbon"));
        // Qt sends activated only for a choice made by the user and not for setCurrentText; the
        // test calls the selection handler itself.
        f.ComboBox1Select(f.ComboBox1->findText(QStringLiteral("Carbon")));
        f.SpinEdit1->setValue(120); // scales the window, the widths set below stay
        f.move(140, 120);
        f.resize(1000, 700);
        f.folderView()->view()->setColumnWidth(0, 250);
        f.folderView()->view()->setColumnWidth(3, 150);
        QFont font = f.folderView()->view()->font();
        font.setFamily(QStringLiteral("Noto Sans CJK JP"));
        font.setBold(true);
        // Colour and font travel together in one choice. The tree takes the family from it too,
        // which is checked after the restart.
        w.dialogs->font = platform::Dialogs::FontChoice{font, Qt::red};
        f.selectFontClick();
        f.ColorRowCheck->setChecked(false);
        // click() also sends the clicked signal, which setChecked() would not.
        f.ShowListBtn->click();
        f.AllFileCheck->setChecked(false);
        f.DateEdit->setText(QStringLiteral("yy-mm-dd"));
        f.SetBtnClick(); // open
        f.SetBtnClick(); // close: the date pattern takes effect
        f.MultiCheck->setChecked(true);
        // The commas in the name and in the path are part of the text. They must not be taken for
        // the separator between the two fields when the file is read.
        f.FavList = QStringList{joinBookmark(QStringLiteral("Work, old"), QStringLiteral("/tmp/a,b/"))};
        f.LaunchList = QStringList{QStringLiteral("/usr/bin/true")};
        f.LauncherSelection = 0;
        f.IconCheck->setChecked(false);
        // The sign is part of the sort setting, so -3 has to come back as -3 and not as 3.
        f.SortNo = -3;
        f.TreeModeSingle->setChecked(true);
        f.RecentCheck->setChecked(false);
        ASSERT_TRUE(w.settle());
        ASSERT_TRUE(f.close());
    }
    // Carbon is still the application's style at this point. Going back to Glow first makes sure
    // that the Carbon seen after the restart came from the file.
    applyStyle(QStringLiteral("Glow"));
    w.restart();
    ASSERT_TRUE(w.settle());
    TForm1 &f = *w.form;
    EXPECT_EQ(activeStyleName(), QStringLiteral("Carbon"));
    EXPECT_EQ(f.ComboBox1->currentText(), QStringLiteral("Carbon"));
    EXPECT_EQ(f.SpinEdit1->value(), 120);
    EXPECT_EQ(f.ScaleValue, 120);
    EXPECT_EQ(f.pos(), QPoint(140, 120));
    EXPECT_EQ(f.folderView()->view()->columnWidth(0), 250);
    EXPECT_EQ(f.folderView()->view()->columnWidth(3), 150);
    EXPECT_EQ(f.folderView()->view()->font().family(), QStringLiteral("Noto Sans CJK JP"));
    EXPECT_TRUE(f.folderView()->view()->font().bold());
    EXPECT_EQ(f.TreeView1->font().family(), QStringLiteral("Noto Sans CJK JP"));
    EXPECT_FALSE(f.ColorRowCheck->isChecked());
    EXPECT_TRUE(f.ShowListBtn->isChecked());
    EXPECT_TRUE(f.folderView()->view()->isListMode());
    EXPECT_EQ(f.FileAttr, 505);
    EXPECT_FALSE(f.AllFileCheck->isChecked());
    EXPECT_EQ(f.DateStr, QStringLiteral("yy-mm-dd"));
    EXPECT_EQ(f.DateEdit->text(), QStringLiteral("yy-mm-dd"));
    EXPECT_TRUE(f.MultiCheck->isChecked());
    EXPECT_EQ(items(f.FavListBox), QStringList{"Work, old"});
    EXPECT_EQ(splitBookmark(f.FavList[0]).value(1), QStringLiteral("/tmp/a,b/"));
    EXPECT_EQ(f.LaunchList, QStringList{"/usr/bin/true"});
    EXPECT_EQ(f.LauncherSelection, 0);
    EXPECT_FALSE(f.IconCheck->isChecked());
    EXPECT_EQ(f.SortNo, -3);
    EXPECT_FALSE(f.isDoubleClick);
    EXPECT_TRUE(f.TreeModeSingle->isChecked());
    EXPECT_FALSE(f.RecentCheck->isChecked());
    EXPECT_TRUE(w.dialogs->messages.isEmpty());
}

TEST_F(SettingsWindowTest, ABadColourStopsTheLoadThere)
{
    Window w;
    // The empty Font.Color is the bad value. TOP and LEFT are read before it; the date pattern,
    // the sort order and the bookmark are well formed but come later in the load and must not show
    // up.
    writeFile(w.settingsFile(),
              "[ZelkFORM]\nTOP=60\nLEFT=70\n[ListView]\nFont.Color=\nFileAttr=511\n"
              "Date=yyyy\n[Sort]\nKind=3\n[Favorite]\nList.Count=1\nList.0=Keep,/keep/\n");
    w.restart();
    ASSERT_TRUE(w.settle());
    TForm1 &f = *w.form;
    EXPECT_EQ(w.dialogs->messages,
              QStringList{"Zelk.INI 設定ファイル読み込みエラー！ INIファイル削除か修正が必要です"});
    EXPECT_EQ(f.pos(), QPoint(70, 60)); // read before the colour
    EXPECT_EQ(f.SortNo, 0);             // never read
    EXPECT_TRUE(f.DateStr.isEmpty());
    EXPECT_FALSE(f.isDoubleClick);
    EXPECT_EQ(f.FileAttr, 505); // 0 for the first listing, then the hidden-files box turns it into 505
    EXPECT_FALSE(f.AllFileCheck->isChecked());
    EXPECT_EQ(items(f.FavListBox).size(), 6); // defaults, the stored list was never read
    // The failed load leaves the file as it was, with the empty colour still in it, so the user
    // can repair it by hand.
    EXPECT_EQ(readFile(w.settingsFile()).count("Font.Color="), 1);
}

TEST_F(SettingsWindowTest, UnknownStyleKeepsGlow)
{
    Window w;
    // The unknown style stands before the position, so TOP=80 arriving in the window shows that
    // the load went on after the error.
    writeFile(w.settingsFile(), "[Style]\nName=Nope\n[ZelkFORM]\nTOP=80\n");
    w.restart();
    ASSERT_TRUE(w.settle());
    // A missing style is reported as an error with its name, not with the message used for an
    // unreadable settings file.
    EXPECT_EQ(w.dialogs->errors, QStringList{"スタイル 'Nope' が見つかりません"});
    EXPECT_EQ(activeStyleName(), QStringLiteral("Glow"));
    EXPECT_EQ(w.form->pos().y(), 80);
}

TEST_F(SettingsWindowTest, ASaveThatFailsAsksBeforeClosingWithoutIt)
{
    Window w;
    ASSERT_TRUE(w.settle());
    // A folder where the file should go: no rename can replace it, not even root's.
    ASSERT_TRUE(QDir().mkpath(w.settingsFile()));
    w.form->show();
    // false is the answer No to closing without saving, so close() must be refused and the window
    // must stay.
    w.dialogs->answer = false;
    EXPECT_FALSE(w.form->close());
    EXPECT_TRUE(w.form->isVisible());
    ASSERT_EQ(w.dialogs->errors.size(), 1);
    EXPECT_TRUE(w.dialogs->errors[0].contains(w.settingsFile())) << w.dialogs->errors[0].toStdString();
    EXPECT_TRUE(w.dialogs->errors[0].contains(QStringLiteral("を作成できません。同じ名前のフォルダーがあります")))
        << w.dialogs->errors[0].toStdString();
    EXPECT_EQ(w.dialogs->questions, QStringList{"設定を保存できませんでした。保存せずに終了しますか？"});

    // Nothing was repaired in between: the second close fails to save again and asks again, but
    // this time the answer lets it through. That makes two questions in all.
    w.dialogs->answer = true;
    EXPECT_TRUE(w.form->close());
    EXPECT_FALSE(w.form->isVisible());
    EXPECT_EQ(w.dialogs->questions.size(), 2);
    // The folder is still in the way, and the session query returns false although the preset
    // answer is yes.
    EXPECT_FALSE(w.form->WMQueryEndSession());
}

TEST_F(SettingsWindowTest, SettingsPaneOptions)
{
    Window w;
    ASSERT_TRUE(w.settle());
    FixtureDir dir;
    dir.file("shown.txt");
    dir.file(".hidden.txt");
    ASSERT_TRUE(w.show(dir.path()));
    TForm1 &f = *w.form;

    // Hidden files go at once from the tree, from the list when the pane closes.
    f.SetBtnClick();
    // isHidden() tells whether the pane itself was hidden. isVisible() would also need the window
    // around it to be on the screen.
    EXPECT_FALSE(f.SplitView1->isHidden());
    f.AllFileCheck->setChecked(false);
    EXPECT_EQ(f.FileAttr, 505);
    // The attribute has changed already, but the list keeps both rows until the pane closes and
    // the folder is listed again.
    EXPECT_EQ(w.rowNames().size(), 2);
    f.DateEdit->setText(QStringLiteral("yyyy"));
    f.SetBtnClick();
    ASSERT_TRUE(w.settle());
    EXPECT_EQ(w.rowNames(), QStringList{"shown.txt"});
    EXPECT_EQ(f.DateStr, QStringLiteral("yyyy"));
    // Column 3 is the date. With the pattern yyyy its text is the year alone, four characters.
    EXPECT_EQ(f.folderView()->model()->cellText(0, 3).size(), 4);

    // A style choice empties the list until the next listing.
    f.ComboBox1Select(f.ComboBox1->findText(QStringLiteral("Luna")));
    EXPECT_EQ(activeStyleName(), QStringLiteral("Luna"));
    EXPECT_EQ(f.folderView()->model()->rowCount(), 0);
    // The entry stays in FileList while the model shows no rows, so the two counts differ until
    // the folder is listed again.
    EXPECT_EQ(f.FileList.size(), 1u);
    ASSERT_TRUE(w.show(dir.path()));
    EXPECT_EQ(f.folderView()->model()->rowCount(), 1);

    // Scale presets.
    f.comboChooseScaleRatioSelect(2);
    EXPECT_EQ(f.SpinEdit1->value(), 144);
    EXPECT_EQ(f.ScaleValue, 144);
    // 375 * 1.5 is 562.5, rounded to 563. Going back has to give 375 exactly.
    EXPECT_EQ(f.SplitView1->width(), 563);
    f.comboChooseScaleRatioSelect(0);
    EXPECT_EQ(f.ScaleValue, 96);
    EXPECT_EQ(f.SplitView1->width(), 375);

    // A cancelled font dialog changes nothing.
    const QFont before = f.folderView()->view()->font();
    // An empty choice is how the dialog reports that it was cancelled.
    w.dialogs->font.reset();
    f.selectFontClick();
    EXPECT_EQ(f.folderView()->view()->font(), before);
}

TEST_F(SettingsWindowTest, Bookmarks)
{
    Window w;
    ASSERT_TRUE(w.settle());
    TForm1 &f = *w.form;
    FixtureDir dir;
    dir.dir("My Files");
    dir.dir("Photos.2020");
    // Folder paths end in a slash, and BasePath is compared with this string further down.
    const QString myFiles = dir.path() + QStringLiteral("My Files/");

    ASSERT_TRUE(w.show(myFiles));
    f.AddFevDirBtnClick();
    ASSERT_TRUE(w.show(dir.path() + QStringLiteral("Photos.2020/")));
    f.AddFevDirBtnClick();
    // A text in the name field replaces the name taken from the folder, so the same folder is
    // bookmarked a second time as Temp. The field keeps its text afterwards.
    f.FavNameEdit->setText(QStringLiteral("Temp"));
    f.AddFevDirBtnClick();
    EXPECT_EQ(f.FavNameEdit->text(), QStringLiteral("Temp"));
    // mid(6) skips the six defaults. Without a text in the field the name comes from the folder,
    // and what follows the dot is dropped: Photos.2020 becomes Photos.
    EXPECT_EQ(items(f.FavListBox).mid(6), (QStringList{"My Files", "Photos", "Temp"}));
    EXPECT_EQ(items(f.RecFavListBox), items(f.FavListBox));

    // Opening one records it in the history.
    f.isNavi = true;
    // Rows 0 to 5 are the defaults, so row 6 is My Files. Making a row current is enough to open
    // the folder.
    f.FavListBox->setCurrentRow(6);
    ASSERT_TRUE(w.settle());
    EXPECT_EQ(f.BasePath, myFiles);
    EXPECT_FALSE(f.isNavi);

    // Deleting the second leaves the others in order.
    f.RecFavListBox->setCurrentRow(1);
    // Row 1 is Desktop. Nine entries become eight, Picture moves up to index 1, and both list
    // boxes and FavList have to stay in step.
    f.DelFavBtnClick();
    EXPECT_EQ(items(f.FavListBox).size(), 8);
    EXPECT_EQ(items(f.FavListBox)[1], QStringLiteral("Picture"));
    EXPECT_EQ(f.FavList.size(), 8);

    // All gone: the defaults come back at the next start.
    while (f.RecFavListBox->count() > 0) {
        // Row 0 is taken each time because the rows below move up. The loop ends only if every
        // deletion lowers the count.
        f.RecFavListBox->setCurrentRow(0);
        f.DelFavBtnClick();
    }
    ASSERT_TRUE(f.close());
    w.restart();
    ASSERT_TRUE(w.settle());
    // The empty list was saved, and the start treats it like a missing one and fills in the six
    // defaults.
    EXPECT_EQ(items(w.form->FavListBox).size(), 6);
}

// These texts are compared in full, so a change of the wording in the program has to be made here
// and in the tests above that spell them out.
const QString kLoadError = QStringLiteral("Zelk.INI 設定ファイル読み込みエラー！ INIファイル削除か修正が必要です");
const QString kQuitQuestion = QStringLiteral("設定を保存できませんでした。保存せずに終了しますか？");

// A folder where the settings file should be: the start says that the file
// could not be read and goes on with the defaults; the close cannot save and
// asks, in Japanese, and the folder stays.
TEST_F(SettingsWindowTest, AFolderInPlaceOfTheSettingsFile)
{
    Window w;
    // mkpath makes the folder and another one inside it. A folder that is not empty cannot be
    // removed by a plain rmdir, and its content shows later whether it was left alone.
    ASSERT_TRUE(QDir().mkpath(w.settingsFile() + QStringLiteral("/inside")));
    w.restart();
    ASSERT_TRUE(w.settle());
    TForm1 &f = *w.form;
    EXPECT_EQ(w.dialogs->messages, QStringList{kLoadError});
    // Nothing could be read, so the defaults apply in full, unlike after a bad colour, where the
    // load stops halfway and the sort order stays 0.
    EXPECT_EQ(f.pos(), QPoint(100, 100));
    EXPECT_EQ(f.size(), QSize(940, 650));
    EXPECT_EQ(f.SortNo, 1);
    EXPECT_EQ(f.FileAttr, 511);
    EXPECT_EQ(items(f.FavListBox).size(), 6);

    f.show();
    w.dialogs->answer = false;
    EXPECT_FALSE(f.close());
    ASSERT_EQ(w.dialogs->errors.size(), 1);
    EXPECT_EQ(
        w.dialogs->errors[0],
        QStringLiteral("ファイル \"%1\" を作成できません。同じ名前のフォルダーがあります。").arg(w.settingsFile()));
    EXPECT_EQ(w.dialogs->questions, QStringList{kQuitQuestion});
    w.dialogs->answer = true;
    EXPECT_TRUE(f.close());
    EXPECT_TRUE(QFileInfo(w.settingsFile() + QStringLiteral("/inside")).isDir());
    // The message from the start is still the only one: the failed save is reported among the
    // errors.
    EXPECT_EQ(w.dialogs->messages.size(), 1);
}

// The settings file is a link that another user put beside the program, to
// a file of the user running it: the close does not write through it, says
// why and asks.
TEST_F(SettingsWindowTest, ALinkOfAnotherUserIsNotWrittenThrough)
{
    // Giving a link to another user needs root, so for other users the test is skipped instead of
    // failing.
    if (::geteuid() != 0)
        GTEST_SKIP() << "a link of another owner can only be made as root (lchown); run as root to test";
    Window w;
    FixtureDir elsewhere;
    const QString target = elsewhere.path() + QStringLiteral("passwd");
    writeFile(target, "[ZelkFORM]\nTOP=90\n");
    // Making a link fails if the name is taken, so this has to come before anything saves the
    // settings.
    ASSERT_TRUE(QFile::link(target, w.settingsFile()));
    // lchown changes the owner of the link itself; chown would follow it and change the target.
    ASSERT_EQ(::lchown(QFile::encodeName(w.settingsFile()).constData(), 65534, 65534), 0);
    w.restart();
    ASSERT_TRUE(w.settle());
    EXPECT_EQ(w.form->pos().y(), 90); // reading through it is harmless
    w.form->show();
    w.dialogs->answer = false;
    EXPECT_FALSE(w.form->close());
    ASSERT_EQ(w.dialogs->errors.size(), 1);
    EXPECT_TRUE(w.dialogs->errors[0].contains(QStringLiteral("シンボリックリンクが別のユーザーのものです")))
        << w.dialogs->errors[0].toStdString();
    EXPECT_EQ(w.dialogs->questions, QStringList{kQuitQuestion});
    // The target keeps its bytes and the link is still a link: the save neither wrote through it
    // nor put a new file in its place.
    EXPECT_EQ(readFile(target), QByteArray("[ZelkFORM]\nTOP=90\n"));
    EXPECT_TRUE(QFileInfo(w.settingsFile()).isSymLink());
    w.dialogs->answer = true;
    EXPECT_TRUE(w.form->close());
}

// A folder whose name is not UTF-8, bookmarked, opens after a restart.
TEST_F(SettingsWindowTest, ABookmarkOfAFolderNamedInBytesSurvivesARestart)
{
    // In UTF-8, E9 opens a sequence of three bytes, but a hyphen follows, so the name cannot be
    // decoded as UTF-8. The hyphen also ends the hexadecimal escape in the literal.
    const QByteArray name = "caf\xE9-\x9E\x80";
    FixtureDir data;
    data.dir(name);
    data.file(name + "/inside.txt");
    // decodeFileName has to keep enough of the name for encodeFileName to give back the same
    // bytes, which is checked at the end.
    const QString folder = data.path() + platform::decodeFileName(name) + u'/';

    Window w;
    ASSERT_TRUE(w.settle());
    ASSERT_TRUE(w.show(folder));
    w.form->AddFevDirBtnClick();
    const QString entry = w.form->FavList.last();
    ASSERT_TRUE(w.form->close());
    // UTF-8 bookmarks stay as they were; this one is kept in its bytes.
    const QByteArray file = readFile(w.settingsFile());
    EXPECT_TRUE(file.contains("@Bytes(")) << file.constData();
    EXPECT_TRUE(file.contains("List.0=Documents,")) << file.constData();

    w.restart();
    ASSERT_TRUE(w.settle());
    TForm1 &f = *w.form;
    // Six defaults and the new one, which is therefore in row 6.
    ASSERT_EQ(f.FavList.size(), 7);
    EXPECT_EQ(f.FavList.last(), entry);
    f.FavListBox->setCurrentRow(6);
    ASSERT_TRUE(w.settle());
    // The comparison is made in bytes, since two different names in bytes could look the same once
    // decoded with replacement characters.
    EXPECT_EQ(platform::encodeFileName(f.BasePath), data.nativePath() + name + '/');
    EXPECT_EQ(w.rowNames(), QStringList{"inside.txt"});
}

// Every number of the file at each hostile value: the window opens on the
// screen, everything inside its range, and the sanitizers see nothing.
TEST_F(SettingsWindowTest, HostileNumbersAreBroughtIntoRange)
{
    const char *const numberKeys[][2] = {
        {"ZelkFORM", "TOP"},       {"ZelkFORM", "LEFT"},       {"ZelkFORM", "FORMWIDTH"},  {"ZelkFORM", "FORMHEIGHT"},
        {"ZelkFORM", "Split"},     {"ZelkFORM", "Name"},       {"ZelkFORM", "Ext"},        {"ZelkFORM", "Size"},
        {"ZelkFORM", "Date"},      {"ZelkFORM", "Split1"},     {"ZelkFORM", "Split2"},     {"ZelkFORM", "ScalePos"},
        {"ListView", "Font.Size"}, {"ListView", "Font.Style"}, {"ListView", "RowColor"},   {"ListView", "List"},
        {"ListView", "FileAttr"},  {"ListView", "NameWidth"},  {"ListView", "KindWidth"},  {"ListView", "SizeWidth"},
        {"ListView", "DateWidth"}, {"Page", "MultiLine"},      {"Favorite", "List.Count"}, {"Launch", "List.Count"},
        {"Launch", "Selection"},   {"IconShow", "Show"},       {"Sort", "Kind"},           {"Tree", "Double"},
    };
    // The ends of the int range, small and large values of both signs, a hexadecimal number just
    // above INT_MAX and one that does not fit into 64 bits.
    const QByteArray values[] = {
        QByteArray::number(INT_MIN), QByteArray::number(INT_MAX), "-1", "-100000", "100000", "0x80000000",
        "99999999999999999999"};
    for (const QByteArray &value : values) {
        // Keys are gathered by section so that each section appears once in the text. The map
        // sorts the sections by name, which is not the order the program writes.
        QMap<QByteArray, QByteArray> sections;
        for (const auto &key : numberKeys)
            sections[key[0]] += QByteArray(key[1]) + '=' + value + '\n';
        // The colour is hexadecimal: the same number in that form.
        bool ok = false;
        // Base 0 lets the prefix decide, so 0x80000000 is read as hexadecimal. The cast keeps the
        // low 32 bits: -1 becomes ffffffff and -100000 becomes fffe7960. The twenty digits do not
        // fit, ok is false, and ffffffff is used.
        const qint64 number = value.toLongLong(&ok, 0);
        sections["ListView"] += "Font.Color=0x" + QByteArray::number(ok ? quint32(number) : 0xFFFFFFFFu, 16) + '\n';
        QByteArray text;
        for (auto it = sections.cbegin(); it != sections.cend(); ++it)
            text += '[' + it.key() + "]\n" + it.value();

        Window w;
        writeFile(w.settingsFile(), text);
        w.restart();
        ASSERT_TRUE(w.settle()) << value.constData();
        TForm1 &f = *w.form;
        // A number out of range is corrected without a word; the message is for files that cannot
        // be read.
        EXPECT_TRUE(w.dialogs->messages.isEmpty()) << value.constData();

        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        // height() does not include the title bar, while pos() is the corner of the frame, so the
        // bar's height is added before the window is compared with the screen.
        const int bar = f.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &f);
        EXPECT_TRUE(area.contains(QRect(f.pos(), QSize(f.width(), f.height() + bar))))
            << value.constData() << ": " << f.x() << "," << f.y() << " " << f.width() << "x" << f.height();
        // The window should not be smaller than its content allows, but where the content needs
        // more than the screen has, the screen sets the limit.
        EXPECT_GE(f.width(), std::min(f.minimumSizeHint().width(), area.width())) << value.constData();
        EXPECT_GE(f.height(), std::min(f.minimumSizeHint().height(), area.height() - bar)) << value.constData();
        // The header's own minimum is the lower limit for a column, so even a stored width of -1
        // leaves a column that can be seen and dragged.
        const int narrowest = f.folderView()->view()->reportView()->header()->minimumSectionSize();
        for (int c = 0; c < 4; ++c) {
            EXPECT_GE(f.folderView()->view()->columnWidth(c), narrowest) << value.constData() << " column " << c;
            EXPECT_LE(f.folderView()->view()->columnWidth(c), area.width()) << value.constData() << " column " << c;
        }
        EXPECT_LE(f.PageControl1->width(), f.width()) << value.constData();
        EXPECT_LE(f.Splitter1->sizes().value(0), f.height()) << value.constData();
        EXPECT_GE(f.Splitter1->sizes().value(0), 0) << value.constData();
        EXPECT_GE(f.SpinEdit1->value(), 96) << value.constData();
        EXPECT_LE(f.SpinEdit1->value(), 192) << value.constData();
        EXPECT_EQ(f.ScaleValue, f.SpinEdit1->value()) << value.constData();
        // 1 to 4 are the columns and a minus sign turns the order round; 0 names no column and
        // must not be left standing.
        EXPECT_TRUE(f.SortNo != 0 && f.SortNo >= -4 && f.SortNo <= 4) << value.constData() << ": " << f.SortNo;
        EXPECT_GE(f.LauncherSelection, -1) << value.constData();
        // With an empty list the limit is 1, so both -1 and 0 pass. With three entries the
        // selection has to be below 3.
        EXPECT_LT(f.LauncherSelection, std::max<qsizetype>(f.LaunchList.size(), 1)) << value.constData();
        // The stored count is INT_MAX in one of the rounds. The limit keeps the lists from growing
        // with it.
        EXPECT_LE(f.FavList.size(), kMaxIniListCount) << value.constData();
        EXPECT_LE(f.LaunchList.size(), kMaxIniListCount) << value.constData();
        // Anything but 511 is 505 once the first listing is in.
        EXPECT_TRUE(f.FileAttr == 511 || f.FileAttr == 505) << value.constData() << ": " << f.FileAttr;

        // What the close writes back is as sane as what the window shows.
        ASSERT_TRUE(f.close()) << value.constData();
        TExIniFile saved;
        saved.setFileName(w.settingsFile());
        // The fallbacks cannot equal a width or position accepted above, so a key that was not
        // written fails the comparison instead of passing by chance.
        EXPECT_EQ(saved.ReadInteger("ZelkFORM", "FORMWIDTH", -1), f.width()) << value.constData();
        EXPECT_EQ(saved.ReadInteger("ZelkFORM", "FORMHEIGHT", -1), f.height()) << value.constData();
        EXPECT_EQ(saved.ReadInteger("ZelkFORM", "TOP", INT_MIN), f.y()) << value.constData();
        EXPECT_EQ(saved.ReadInteger("ZelkFORM", "LEFT", INT_MIN), f.x()) << value.constData();
    }
}

TEST(BookmarkEntries, SplitAndJoin)
{
    struct Case
    {
        const char *entry;
        QStringList fields;
    };
    // Quotes around a field protect its commas, and a doubled quote inside stands for one: "say
    // ""hi""" gives say "hi". An empty name stays as an empty field, and an entry without a comma
    // gives a single field.
    const Case cases[] = {
        {"Documents,/home/u/Documents/", {"Documents", "/home/u/Documents/"}},
        {"My Files,/w/My Files/", {"My Files", "/w/My Files/"}},
        {",/", {"", "/"}},
        {"\"a,b\",\"/x,y/\"", {"a,b", "/x,y/"}},
        {"\"say \"\"hi\"\"\",/p/", {"say \"hi\"", "/p/"}},
        {"NoPath", {"NoPath"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(splitBookmark(QString::fromUtf8(c.entry)), c.fields) << c.entry;
    // A plain name and path are joined without quotes, so simple entries look the same in the file
    // as the defaults do.
    EXPECT_EQ(joinBookmark(QStringLiteral("Documents"), QStringLiteral("/d/")), QStringLiteral("Documents,/d/"));
    // What join writes, split has to take apart again, even with a comma and a quote in the same
    // name.
    EXPECT_EQ(splitBookmark(joinBookmark(QStringLiteral("x,\"y"), QStringLiteral("/a,b/"))),
              (QStringList{"x,\"y", "/a,b/"}));
}

} // namespace
