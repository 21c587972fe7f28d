// Loading and saving every setting through the settings file.
#include "ui/app/TForm1.h"
#include "ui/listing/FolderView.h"

#include "ui/listing/FileListModel.h"
#include "ui/listing/FileListView.h"
#include "core/listing/Sorting.h"
#include "ui/navigation/SmartPath.h"
#include "ui/settings/ExIniFile.h"
#include "core/settings/SaneValues.h"
#include "ui/settings/Styles.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QTimer>
#include <QHeaderView>
#include <QListWidget>
#include <QScreen>
#include <QSpinBox>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>

namespace zelk {

namespace {

const QString kLoadError = QStringLiteral("Zelk.INI 設定ファイル読み込みエラー！ INIファイル削除か修正が必要です");

constexpr int kMinScale = 96;
constexpr int kMaxScale = 192;
// The largest size the font dialog offers.
constexpr int kMaxListFontPoints = 72;

} // namespace

QRect TForm1::savedScreenArea() const
{
    // The screen under the middle of the saved window; one saved where no
    // screen is now comes to the main screen.
    const QPoint middle(clampTo(qint64(hleft) + hwidth / 2, -kMaxWindowCoordinate, kMaxWindowCoordinate),
                        clampTo(qint64(htop) + hheight / 2, -kMaxWindowCoordinate, kMaxWindowCoordinate));
    QScreen *screen = QGuiApplication::screenAt(middle);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

void TForm1::fitSavedGeometry()
{
    const QSize minimum = minimumSizeHint().expandedTo(minimumSize());
    const int titleBar = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    const QRect fitted = fitWindowGeometry(hleft, htop, hwidth, hheight, savedScreenArea(), minimum, titleBar);
    hleft = fitted.left();
    htop = fitted.top();
    hwidth = fitted.width();
    hheight = fitted.height();
}

void TForm1::applyStyleByName(const QString &name)
{
    if (!applyStyle(name))
        m_services.dialogs->error(this, QStringLiteral("スタイル '%1' が見つかりません").arg(name));
}

void TForm1::LoadSettings()
{
    // A folder in the settings file's place, or a file that could not be
    // read: the window starts with the defaults and says so; the file is
    // left as it is.
    if (Ini->readFailed())
        m_services.dialogs->message(this, kLoadError);
    try {
        const QFont defaults = QApplication::font();

        applyStyleByName(Ini->ReadString(QStringLiteral("Style"), QStringLiteral("Name"), QStringLiteral("Glow")));

        const QString form = QStringLiteral("ZelkFORM");
        htop = Ini->ReadInteger(form, QStringLiteral("TOP"), 100);
        hleft = Ini->ReadInteger(form, QStringLiteral("LEFT"), 100);
        hwidth = Ini->ReadInteger(form, QStringLiteral("FORMWIDTH"), 940);
        hheight = Ini->ReadInteger(form, QStringLiteral("FORMHEIGHT"), 650);
        // Every number from here on is brought into its range before use:
        // the file may hold anything.
        fitSavedGeometry();
        // A column as wide as the screen at most, and never narrower than
        // the header lets the user drag it.
        const int widestColumn = savedScreenArea().width();
        const int narrowestColumn = ListView1->reportView()->header()->minimumSectionSize();
        auto columnWidth = [&](const QString &section, const QString &key, int fallback) {
            return clampTo(Ini->ReadInteger(section, key, fallback), narrowestColumn, widestColumn);
        };
        // The left pane and the drive list stay inside the window.
        setPageControlWidth(clampTo(Ini->ReadInteger(form, QStringLiteral("Split"), 200), 0, hwidth));
        ListView1->setColumnWidth(0, columnWidth(form, QStringLiteral("Name"), 200));
        ListView1->setColumnWidth(1, columnWidth(form, QStringLiteral("Ext"), 80));
        ListView1->setColumnWidth(2, columnWidth(form, QStringLiteral("Size"), 80));
        ListView1->setColumnWidth(3, columnWidth(form, QStringLiteral("Date"), 200));
        setPageControlWidth(clampTo(Ini->ReadInteger(form, QStringLiteral("Split1"), 200), 0, hwidth));
        const SplitterSizes drives =
            splitterSizes(Splitter1->height(), Ini->ReadInteger(form, QStringLiteral("Split2"), 75), hheight, 100);
        Splitter1->setSizes({drives.first, drives.second});
        SpinEdit1->setValue(clampTo(Ini->ReadInteger(form, QStringLiteral("ScalePos"), 96), kMinScale, kMaxScale));
        // A larger scale makes the window's smallest size larger too.
        fitSavedGeometry();

        // The one read that can fail: a colour that is not hexadecimal.
        QFont font = defaults;
        QColor color = QApplication::palette().color(QPalette::WindowText);
        Ini->ReadFont(QStringLiteral("ListView"), QStringLiteral("Font"), font, color);
        QFont listFont = ListView1->font();
        listFont.setFamily(font.family());
        listFont.setBold(font.bold());
        listFont.setItalic(font.italic());
        listFont.setUnderline(font.underline());
        listFont.setStrikeOut(font.strikeOut());
        // The size is kept as at 100 % (the scale read above is applied
        // already); one equal to the list's own leaves the designed size.
        const double scale = ScaleValue / 96.0;
        const int points = std::min(font.pointSize(), kMaxListFontPoints);
        const bool ownSize = points > 0 && points != qRound(listFont.pointSizeF() / scale);
        if (ownSize)
            listFont.setPointSizeF(points * scale);
        ListView1->setFont(listFont);

        const QString list = QStringLiteral("ListView");
        ColorRowCheck->setChecked(Ini->ReadBool(list, QStringLiteral("RowColor"), true));
        ShowListBtn->setChecked(Ini->ReadBool(list, QStringLiteral("List"), false));
        // Only the nine attribute bits mean anything to the listing.
        FileAttr = Ini->ReadInteger(list, QStringLiteral("FileAttr"), 511) & 511;
        ListView1->setColumnWidth(0, columnWidth(list, QStringLiteral("NameWidth"), 200));
        ListView1->setColumnWidth(1, columnWidth(list, QStringLiteral("KindWidth"), 80));
        ListView1->setColumnWidth(2, columnWidth(list, QStringLiteral("SizeWidth"), 80));
        ListView1->setColumnWidth(3, columnWidth(list, QStringLiteral("DateWidth"), 200));
        DateStr = Ini->ReadString(list, QStringLiteral("Date"), QStringLiteral("yyyy/mm/dd hh:nn (aaa)"));
        m_folderView->model()->setDatePattern(DateStr);

        setMultiLineTabs(Ini->ReadBool(QStringLiteral("Page"), QStringLiteral("MultiLine"), false));
        MultiCheck->setChecked(m_multiLineTabs);

        Ini->ReadList(QStringLiteral("Favorite"), QStringLiteral("List"), FavList);
        Ini->ReadList(QStringLiteral("Launch"), QStringLiteral("List"), LaunchList);
        // An index of a registered program, or -1 for none (an empty list
        // receives one default program).
        LauncherSelection = Ini->ReadInteger(QStringLiteral("Launch"), QStringLiteral("Selection"), -1);
        if (LauncherSelection < -1 || LauncherSelection >= std::max<qsizetype>(LaunchList.size(), 1))
            LauncherSelection = -1;
        IconCheck->setChecked(Ini->ReadBool(QStringLiteral("IconShow"), QStringLiteral("Show"), true));
        SortNo = Ini->ReadInteger(QStringLiteral("Sort"), QStringLiteral("Kind"), 1);
        if (!isValidSortNo(SortNo))
            SortNo = 1;
        isDoubleClick = Ini->ReadBool(QStringLiteral("Tree"), QStringLiteral("Double"), true);
        RecentCheck->setChecked(Ini->ReadBool(QStringLiteral("Recent"), QStringLiteral("Record"), true));
        // The thumbnail view, kept apart from the list button's own key,
        // which keeps saying report or list.
        ThumbnailBtn->setChecked(Ini->ReadBool(QStringLiteral("Thumbnail"), QStringLiteral("Show"), false));
        LargeThumbCheck->setChecked(Ini->ReadBool(QStringLiteral("Thumbnail"), QStringLiteral("Large"), false));

        const QList<QWidget *> followers{TreeView1,    this,         DriveListView, FavListBox,
                                         PageControl1, rkSmartPath1, SplitView1,    LauncherBtn};
        for (QWidget *w : followers) {
            QFont f = w->font();
            f.setFamily(listFont.family());
            w->setFont(f);
        }
        // The lists that take the font dialog's size.
        if (ownSize)
            for (QWidget *w : QList<QWidget *>{TreeView1, FavListBox, PageControl1, rkSmartPath1}) {
                QFont f = w->font();
                f.setPointSizeF(listFont.pointSizeF());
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

void TForm1::SaveSettings()
{
    // One rewrite of the file at the end instead of one per key; a file that
    // cannot be written still receives none of the values.
    const bool autoUpdate = Ini->AutoUpdate();
    Ini->setAutoUpdate(false);
    struct Restore
    {
        TExIniFile *ini;
        bool value;
        ~Restore() { ini->setAutoUpdate(value); }
    } restore{Ini, autoUpdate};

    Ini->WriteString(QStringLiteral("Style"), QStringLiteral("Name"), activeStyleName());
    const QString form = QStringLiteral("ZelkFORM");
    // The outer corner, as the start moves the window there, and the size
    // below the title bar, as the start sizes it: a window comes back where
    // it was and does not creep down by its title bar at every start.
    const QPoint corner = pos();
    const QSize size = this->size();
    Ini->WriteInteger(form, QStringLiteral("TOP"), corner.y());
    Ini->WriteInteger(form, QStringLiteral("LEFT"), corner.x());
    Ini->WriteInteger(form, QStringLiteral("FORMWIDTH"), size.width());
    Ini->WriteInteger(form, QStringLiteral("FORMHEIGHT"), size.height());
    Ini->WriteInteger(form, QStringLiteral("Split"), PageControl1->width());
    Ini->WriteInteger(form, QStringLiteral("Name"), ListView1->columnWidth(0));
    Ini->WriteInteger(form, QStringLiteral("Ext"), ListView1->columnWidth(1));
    Ini->WriteInteger(form, QStringLiteral("Size"), ListView1->columnWidth(2));
    Ini->WriteInteger(form, QStringLiteral("Date"), ListView1->columnWidth(3));
    Ini->WriteInteger(form, QStringLiteral("Split1"), PageControl1->width());
    Ini->WriteInteger(form, QStringLiteral("Split2"), DriveListView->height());
    Ini->WriteInteger(form, QStringLiteral("ScalePos"), SpinEdit1->value());

    const QString list = QStringLiteral("ListView");
    // The size as at 100 %: the scale comes back by itself.
    QFont listFont = ListView1->font();
    listFont.setPointSize(std::max(1, qRound(listFont.pointSizeF() * 96.0 / ScaleValue)));
    Ini->WriteFont(list, QStringLiteral("Font"), listFont, QApplication::palette().color(QPalette::WindowText));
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
    Ini->WriteBool(QStringLiteral("Recent"), QStringLiteral("Record"), RecentCheck->isChecked());
    Ini->WriteBool(QStringLiteral("Thumbnail"), QStringLiteral("Show"), ThumbnailBtn->isChecked());
    Ini->WriteBool(QStringLiteral("Thumbnail"), QStringLiteral("Large"), LargeThumbCheck->isChecked());
    Ini->UpdateFile();
}

bool TForm1::saveSettingsReporting()
{
    try {
        SaveSettings();
        return true;
    } catch (const IniFileError &e) {
        m_services.dialogs->error(this, e.message());
        return false;
    } catch (const std::exception &e) {
        m_services.dialogs->error(this, QString::fromUtf8(e.what()));
        return false;
    }
}

bool TForm1::FormCloseQuery()
{
    if (m_closingOnSignal) {
        // Asked to end from outside (a logout, `kill`): whoever sent it may
        // not be there to read a box, and the end comes either way.
        try {
            SaveSettings();
        } catch (...) {}
        return true;
    }
    // A folder that stays read-only must not keep the user from quitting.
    return saveSettingsReporting()
        || m_services.dialogs->question(this, QStringLiteral("設定を保存できませんでした。保存せずに終了しますか？"));
}

void TForm1::closeOnSignal()
{
    if (m_closingOnSignal)
        return;
    m_closingOnSignal = true;
    // As a close with "中止して終了" for an answer: running commands stop,
    // each cleaning up after itself, and the window closes once they have.
    if (m_commands->running() > 0) {
        stopCommandsAndClose();
        return;
    }
    close();
}

void TForm1::stopCommandsAndClose()
{
    if (m_commandsStopping)
        return;
    m_commandsStopping = true;
    m_closeWhenIdle = true;
    m_commands->cancelAll();
    // A command stuck in a file system that stopped answering does not hold
    // the window for longer than the shutdown would.
    QTimer::singleShot(kShutdownWaitMs, this, [this] {
        m_closeForced = true;
        closeWhenIdle();
    });
    closeWhenIdle();
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // Files are being worked on: the user decides whether they stop or the
    // window waits for them.
    if (!m_closeAnswered && !m_closeForced && m_commands->running() > 0) {
        event->ignore();
        if (m_closingOnSignal) {
            stopCommandsAndClose();
            return;
        }
        if (m_closeAsked)
            return;
        m_closeAsked = true;
        m_services.questions->askClose(this, [this](bool stop) {
            if (stop) {
                stopCommandsAndClose();
                return;
            }
            m_closeWhenIdle = true;
            closeWhenIdle();
        });
        return;
    }
    if (m_closeAnswered || FormCloseQuery()) {
        m_closeAnswered = true;
        event->accept();
    } else {
        event->ignore();
    }
}

void TForm1::closeWhenIdle()
{
    if (!m_closeWhenIdle || (!m_closeForced && m_commands->running() > 0))
        return;
    m_closeWhenIdle = false;
    // Not from inside the handler that reported the last command's end.
    QTimer::singleShot(0, this, [this] {
        if (!close()) {
            // The settings question kept it open: ask again next time.
            m_closeAsked = false;
            m_commandsStopping = false;
        }
    });
}

bool TForm1::WMQueryEndSession()
{
    return saveSettingsReporting();
}

} // namespace zelk
