// Loading and saving every setting through the settings file.
#include "app/TForm1.h"

#include "folderview/FileListModel.h"
#include "folderview/FileListView.h"
#include "navigation/SmartPath.h"
#include "settings/ExIniFile.h"
#include "settings/Styles.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

namespace zelk {

namespace {

const QString kLoadError = QStringLiteral("Zelk.INI 設定ファイル読み込みエラー！ INIファイル削除か修正が必要です");

} // namespace

// An unknown name is reported and the style in use stays, because applyStyle changes nothing when
// it returns false.
void TForm1::applyStyleByName(const QString &name)
{
    if (!applyStyle(name))
        m_services.dialogs->error(this, QStringLiteral("スタイル '%1' が見つかりません").arg(name));
}

// Fills the widgets and members from the settings file, with a default for each missing key. The
// order matters: some values are set twice and the later one wins. An exception ends the loading
// at that point, so what was applied before it stays and everything after it keeps its earlier
// value.
void TForm1::LoadSettings()
{
    try {
        const QFont defaults = QApplication::font();

        // Comes first because the text colour read further down starts from the application
        // palette, which the style replaces.
        applyStyleByName(Ini->ReadString(QStringLiteral("Style"), QStringLiteral("Name"), QStringLiteral("Glow")));

        const QString form = QStringLiteral("ZelkFORM");
        // The window's position and size are only kept in members here; this method does not move
        // or resize the window.
        htop = Ini->ReadInteger(form, QStringLiteral("TOP"), 100);
        hleft = Ini->ReadInteger(form, QStringLiteral("LEFT"), 100);
        hwidth = Ini->ReadInteger(form, QStringLiteral("FORMWIDTH"), 940);
        hheight = Ini->ReadInteger(form, QStringLiteral("FORMHEIGHT"), 650);
        setPageControlWidth(Ini->ReadInteger(form, QStringLiteral("Split"), 200));
        ListView1->setColumnWidth(0, Ini->ReadInteger(form, QStringLiteral("Name"), 200));
        ListView1->setColumnWidth(1, Ini->ReadInteger(form, QStringLiteral("Ext"), 80));
        ListView1->setColumnWidth(2, Ini->ReadInteger(form, QStringLiteral("Size"), 80));
        ListView1->setColumnWidth(3, Ini->ReadInteger(form, QStringLiteral("Date"), 200));
        // Overrides the width set from "Split" above. SaveSettings writes the same width under
        // both keys, so they differ only if the file was changed in another way.
        setPageControlWidth(Ini->ReadInteger(form, QStringLiteral("Split1"), 200));
        const int driveHeight = Ini->ReadInteger(form, QStringLiteral("Split2"), 75);
        // The second part gets what the first leaves, but at least 100: with a height of 600 and a
        // stored 75 the parts are 75 and 525, and with a height of 120 they are 75 and 100.
        // QSplitter then fits the sizes to the space it has.
        Splitter1->setSizes({driveHeight, std::max(100, Splitter1->height() - driveHeight)});
        SpinEdit1->setValue(Ini->ReadInteger(form, QStringLiteral("ScalePos"), 96));

        // The one read that can fail: a colour that is not hexadecimal.
        QFont font = defaults;
        QColor color = QApplication::palette().color(QPalette::WindowText);
        Ini->ReadFont(QStringLiteral("ListView"), QStringLiteral("Font"), font, color);
        // Starting from the list's own font keeps its point size; only the family and the four
        // style flags come from the file.
        QFont listFont = ListView1->font();
        listFont.setFamily(font.family());
        listFont.setBold(font.bold());
        listFont.setItalic(font.italic());
        listFont.setUnderline(font.underline());
        listFont.setStrikeOut(font.strikeOut());
        ListView1->setFont(listFont);

        const QString list = QStringLiteral("ListView");
        ColorRowCheck->setChecked(Ini->ReadBool(list, QStringLiteral("RowColor"), true));
        ShowListBtn->setChecked(Ini->ReadBool(list, QStringLiteral("List"), false));
        FileAttr = Ini->ReadInteger(list, QStringLiteral("FileAttr"), 511);
        // Replaces the column widths set from the form section. If setting the scale box above has
        // led to applyScale, which multiplies the widths, this also puts the saved ones back: 300
        // scaled by 1.5 to 450 becomes 300 again.
        ListView1->setColumnWidth(0, Ini->ReadInteger(list, QStringLiteral("NameWidth"), 200));
        ListView1->setColumnWidth(1, Ini->ReadInteger(list, QStringLiteral("KindWidth"), 80));
        ListView1->setColumnWidth(2, Ini->ReadInteger(list, QStringLiteral("SizeWidth"), 80));
        ListView1->setColumnWidth(3, Ini->ReadInteger(list, QStringLiteral("DateWidth"), 200));
        DateStr = Ini->ReadString(list, QStringLiteral("Date"), QStringLiteral("yyyy/mm/dd hh:nn (aaa)"));
        m_model->setDatePattern(DateStr);

        setMultiLineTabs(Ini->ReadBool(QStringLiteral("Page"), QStringLiteral("MultiLine"), false));
        // The box is set after the member, so a toggle signal that reaches MultiCheckClick only
        // applies the same value again.
        MultiCheck->setChecked(m_multiLineTabs);

        Ini->ReadList(QStringLiteral("Favorite"), QStringLiteral("List"), FavList);
        Ini->ReadList(QStringLiteral("Launch"), QStringLiteral("List"), LaunchList);
        LauncherSelection = Ini->ReadInteger(QStringLiteral("Launch"), QStringLiteral("Selection"), -1);
        IconCheck->setChecked(Ini->ReadBool(QStringLiteral("IconShow"), QStringLiteral("Show"), true));
        SortNo = Ini->ReadInteger(QStringLiteral("Sort"), QStringLiteral("Kind"), 1);
        isDoubleClick = Ini->ReadBool(QStringLiteral("Tree"), QStringLiteral("Double"), true);

        // These widgets follow the list's family and style flags, while each keeps its own size.
        // The window is among them, so children without a font of their own inherit the change.
        const QList<QWidget *> followers{TreeView1, this, DriveListView, FavListBox,
                                         PageControl1, rkSmartPath1, SplitView1, LauncherBtn};
        for (QWidget *w : followers) {
            QFont f = w->font();
            f.setFamily(listFont.family());
            w->setFont(f);
        }
        for (QWidget *w : followers) {
            QFont f = w->font();
            f.setBold(listFont.bold());
            f.setItalic(listFont.italic());
            f.setUnderline(listFont.underline());
            f.setStrikeOut(listFont.strikeOut());
            w->setFont(f);
        }
    } catch (const std::exception &) {
        m_services.dialogs->message(this, kLoadError);
    }
}

// Writes what LoadSettings reads, under the same sections and keys. Failures leave as exceptions,
// which saveSettingsReporting turns into a message, so call it through that method where nothing
// else catches them.
void TForm1::SaveSettings()
{
    // One rewrite of the file at the end instead of one per key; a file that
    // cannot be written still receives none of the values.
    const bool autoUpdate = Ini->AutoUpdate();
    Ini->setAutoUpdate(false);
    // The destructor puts the earlier mode back on every way out, including an exception from one
    // of the writes. On the normal path it runs after UpdateFile, so the single rewrite happens
    // while automatic updating is still off.
    struct Restore {
        TExIniFile *ini;
        bool value;
        ~Restore() { ini->setAutoUpdate(value); }
    } restore{Ini, autoUpdate};

    // The name comes from the style in use, not from the combo box, so a name that applyStyle
    // refused is not stored.
    Ini->WriteString(QStringLiteral("Style"), QStringLiteral("Name"), activeStyleName());
    const QString form = QStringLiteral("ZelkFORM");
    // geometry() leaves out the window frame, so these are the position and size of the inner
    // area.
    const QRect bounds = geometry();
    Ini->WriteInteger(form, QStringLiteral("TOP"), bounds.top());
    Ini->WriteInteger(form, QStringLiteral("LEFT"), bounds.left());
    Ini->WriteInteger(form, QStringLiteral("FORMWIDTH"), bounds.width());
    Ini->WriteInteger(form, QStringLiteral("FORMHEIGHT"), bounds.height());
    Ini->WriteInteger(form, QStringLiteral("Split"), PageControl1->width());
    Ini->WriteInteger(form, QStringLiteral("Name"), ListView1->columnWidth(0));
    Ini->WriteInteger(form, QStringLiteral("Ext"), ListView1->columnWidth(1));
    Ini->WriteInteger(form, QStringLiteral("Size"), ListView1->columnWidth(2));
    Ini->WriteInteger(form, QStringLiteral("Date"), ListView1->columnWidth(3));
    Ini->WriteInteger(form, QStringLiteral("Split1"), PageControl1->width());
    // Read back as the size of the first part of Splitter1.
    Ini->WriteInteger(form, QStringLiteral("Split2"), DriveListView->height());
    Ini->WriteInteger(form, QStringLiteral("ScalePos"), SpinEdit1->value());

    const QString list = QStringLiteral("ListView");
    Ini->WriteFont(list, QStringLiteral("Font"), ListView1->font(), QApplication::palette().color(QPalette::WindowText));
    Ini->WriteBool(list, QStringLiteral("RowColor"), ColorRowCheck->isChecked());
    Ini->WriteBool(list, QStringLiteral("List"), ShowListBtn->isChecked());
    Ini->WriteInteger(list, QStringLiteral("FileAttr"), FileAttr);
    Ini->WriteInteger(list, QStringLiteral("NameWidth"), ListView1->columnWidth(0));
    Ini->WriteInteger(list, QStringLiteral("KindWidth"), ListView1->columnWidth(1));
    Ini->WriteInteger(list, QStringLiteral("SizeWidth"), ListView1->columnWidth(2));
    Ini->WriteInteger(list, QStringLiteral("DateWidth"), ListView1->columnWidth(3));
    Ini->WriteString(list, QStringLiteral("Date"), DateStr);
    Ini->WriteBool(QStringLiteral("Page"), QStringLiteral("MultiLine"), m_multiLineTabs);
    Ini->WriteList(QStringLiteral("Favorite"), QStringLiteral("List"), FavList);
    Ini->WriteList(QStringLiteral("Launch"), QStringLiteral("List"), LaunchList);
    Ini->WriteInteger(QStringLiteral("Launch"), QStringLiteral("Selection"), LauncherSelection);
    Ini->WriteBool(QStringLiteral("IconShow"), QStringLiteral("Show"), IconCheck->isChecked());
    Ini->WriteInteger(QStringLiteral("Sort"), QStringLiteral("Kind"), SortNo);
    Ini->WriteBool(QStringLiteral("Tree"), QStringLiteral("Double"), isDoubleClick);
    Ini->UpdateFile();
}

// Returns true only if the whole save ran without an exception. Otherwise the user has already
// seen the error text when the caller gets false.
bool TForm1::saveSettingsReporting()
{
    try {
        SaveSettings();
        return true;
    } catch (const std::exception &e) {
        m_services.dialogs->error(this, QString::fromLocal8Bit(e.what()));
        return false;
    }
}

// After a failed save the user sees two dialogs, first the error and then this question. Answering
// yes closes the window without the settings, while no keeps it open.
bool TForm1::FormCloseQuery()
{
    // A folder that stays read-only must not keep the user from quitting.
    return saveSettingsReporting()
        || m_services.dialogs->question(this, QStringLiteral("設定を保存できませんでした。保存せずに終了しますか？"));
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // Once a close has been accepted, further close events skip both the save and the question. A
    // refused close leaves the flag unset, so the next attempt saves again.
    if (m_closeAnswered || FormCloseQuery()) {
        m_closeAnswered = true;
        event->accept();
    } else {
        event->ignore();
    }
}

// Unlike FormCloseQuery it asks nothing after a failed save: the error is shown and false is
// returned.
bool TForm1::WMQueryEndSession()
{
    return saveSettingsReporting();
}

} // namespace zelk
