// Back, Forward, Up, the breadcrumb bar, refresh and the mask row.
#include "ui/app/TForm1.h"
#include "ui/listing/FolderView.h"
#include "core/app/CommandLine.h"

#include "core/base/Paths.h"
#include "ui/platform/Dialogs.h"
#include "ui/listing/FileListView.h"
#include "ui/navigation/SmartPath.h"

#include "core/base/TaskRunner.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QShortcut>
#include <QToolButton>

namespace zelk {

namespace {

// Sees the presses of every widget of the application before they do.
class PressFilter final : public QObject
{
public:
    PressFilter(QObject *parent, std::function<bool(QObject *, QEvent *)> filter)
        : QObject(parent), m_filter(std::move(filter))
    {}
    bool eventFilter(QObject *watched, QEvent *event) override { return m_filter(watched, event); }

private:
    std::function<bool(QObject *, QEvent *)> m_filter;
};

} // namespace

void TForm1::BackBtnClick()
{
    if (Navi->Count < 1)
        return;
    NaviIndex = std::max(NaviIndex - 1, 0);
    const QString entry = Navi->Read(NaviIndex);
    isNavi = true;
    ForwardBtn->setEnabled(true);
    ShowFolder(entry, MaskEdit->text());
}

void TForm1::ForwardBtnClick()
{
    ++NaviIndex;
    if (Navi->Count <= NaviIndex) {
        NaviIndex = Navi->Count - 1;
        ForwardBtn->setEnabled(false);
    }
    const QString entry = Navi->Read(NaviIndex);
    isNavi = true;
    BackBtn->setEnabled(true);
    ShowFolder(entry, MaskEdit->text());
}

void TForm1::UPDirCmdExecute()
{
    if (BasePath.size() <= 1 || inTrashPlace()) // "/" has no parent; a mount point does; the trash none
        return;
    const QString parent = paths::parentFolder(BasePath);
    if (parent.isEmpty())
        return;
    const QString folderLeft = paths::lastComponent(BasePath);
    isNavi = false;
    ShowFolder(parent, MaskEdit->text());
    m_folderView->selectAfterListing(folderLeft);
}

void TForm1::rkSmartPath1Click(const QString &path)
{
    ShowFolder(path, MaskEdit->text());
}

void TForm1::rkSmartPath1PathEntered(const QString &text)
{
    QString path = text.trimmed();
    if (path.isEmpty())
        return;
    // The trash place has an address of its own.
    if (const QString place = trashPlaceAddressOf(path); !place.isEmpty()) {
        rkSmartPath1Click(place);
        return;
    }
    if (path == u'~' || path.startsWith(QStringLiteral("~/")))
        path = QDir::homePath() + path.mid(1);
    if (!path.startsWith(u'/')) {
        m_services.dialogs->message(this, QStringLiteral("フォルダーが見つかりません: %1").arg(text));
        return;
    }
    path = paths::withSlash(QDir::cleanPath(path));
    // Whether it is a folder is asked away from the window, like every
    // other question to the file system.
    TaskOptions options;
    options.resource = path;
    m_runner->start(
        QStringLiteral("typed-path"), [path](TaskContext &) { return QFileInfo(path).isDir(); },
        [this, path, text](bool isFolder) {
            if (isFolder)
                rkSmartPath1Click(path);
            else
                m_services.dialogs->message(this, QStringLiteral("フォルダーが見つかりません: %1").arg(text));
        },
        std::move(options));
}

void TForm1::buildShortcuts()
{
    // Keys people expect of a file manager, beside the list's own key table
    // (none of them is one the table uses).
    const auto shortcut = [this](QKeySequence keys, const char *name, auto slot) {
        auto *s = new QShortcut(keys, this);
        s->setObjectName(QLatin1String(name));
        connect(s, &QShortcut::activated, this, slot);
    };
    shortcut(QKeySequence(Qt::ALT | Qt::Key_Left), "BackKey", [this] {
        if (BackBtn->isEnabled())
            BackBtnClick();
    });
    shortcut(QKeySequence(Qt::ALT | Qt::Key_Right), "ForwardKey", [this] {
        if (ForwardBtn->isEnabled())
            ForwardBtnClick();
    });
    shortcut(QKeySequence(Qt::ALT | Qt::Key_Up), "UpKey", [this] { UPDirCmd->trigger(); });
    // A line being typed in keeps its Backspace: the edit takes the key
    // before any shortcut sees it.
    shortcut(QKeySequence(Qt::Key_Backspace), "UpByBackspaceKey", [this] { UPDirCmd->trigger(); });
    shortcut(QKeySequence(Qt::Key_F5), "RefreshKey", [this] { RefreshBtnClick(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_L), "EditPathKey", [this] { rkSmartPath1->startEditing(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_T), "ThumbnailKey", [this] { ThumbnailBtn->click(); });
    connect(MaskEdit, &QLineEdit::returnPressed, this, &TForm1::SearchSpBtnClick);
    connect(rkSmartPath1, &SmartPath::pathEntered, this, &TForm1::rkSmartPath1PathEntered);
    // The mouse's back and forward buttons, wherever the pointer is in the window.
    m_pressFilter =
        new PressFilter(this, [this](QObject *watched, QEvent *event) { return mouseNavigation(watched, event); });
    qApp->installEventFilter(m_pressFilter);
}

bool TForm1::mouseNavigation(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::MouseButtonPress)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != this)
        return false;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() == Qt::BackButton) {
        if (BackBtn->isEnabled())
            BackBtnClick();
        return true;
    }
    if (mouse->button() == Qt::ForwardButton) {
        if (ForwardBtn->isEnabled())
            ForwardBtnClick();
        return true;
    }
    return false;
}

void TForm1::RefreshBtnClick()
{
    ShowFolder(BasePath, MaskEdit->text());
    if (!inTrashPlace())
        BuildFolderTree(platform::mountPointOf(BasePath));
    StatusPanels[1]->clear();
}

void TForm1::SearchBtnClick()
{
    if (SearchBtn->isChecked()) {
        MaskRow->setVisible(true);
    } else {
        MaskRow->setVisible(false);
        MaskEdit->setText(QStringLiteral("*.*"));
        RefreshBtnClick();
    }
}

void TForm1::SearchSpBtnClick()
{
    ShowFolder(BasePath, MaskEdit->text());
}

} // namespace zelk
