/*
 * Creates the window's commands and drop-down menus and gives each an object name to be found by.
 * makeAction builds the actions as children of this object, and the menus then list those actions
 * by pointer, so the actions come first in the constructor. Triggering one runs nothing by itself:
 * the window connects the triggered signals to its handlers, and the toolbar binds its buttons to
 * the same actions and menus.
 */
#include "ui/app/MainActions.h"

#include "ui/app/Glyphs.h"
#include "ui/common/Named.h"

#include <QAction>
#include <QMenu>

namespace zelk {

namespace {

// An empty hint leaves the tooltip unset, and Qt then shows one derived from the caption. A glyph
// of 0 leaves the action without an icon.
QAction *makeAction(QObject *owner, const char *name, const QString &caption, const QString &hint, char32_t glyph = 0)
{
    auto *action = named(new QAction(owner), name);
    action->setText(caption);
    if (!hint.isEmpty())
        action->setToolTip(hint);
    if (glyph)
        action->setIcon(glyphIcon(glyph));
    return action;
}

} // namespace

MainActions::MainActions(QWidget *window) : QObject(window)
{
    setObjectName(QStringLiteral("ActionList1"));
    UPDirCmd = makeAction(this, "UPDirCmd", QStringLiteral("フォルダーアップ"), {}, 0xE00F);
    MakeFolderCmd =
        makeAction(this, "MakeFolderCmd", QStringLiteral("フォルダー作成"), QStringLiteral("フォルダー作成"), 0xEC51);
    DelCmd = makeAction(this, "DelCmd", QStringLiteral("完全削除"), QStringLiteral("完全削除"), 0xE10A);
    CopyCmd = makeAction(this, "CopyCmd", QStringLiteral("コピー"), QStringLiteral("コピー"), 0xE923);
    CutCmd = makeAction(this, "CutCmd", QStringLiteral("カット"), QStringLiteral("カット"), 0xE16B);
    PasteCmd = makeAction(this, "PasteCmd", QStringLiteral("貼り付け"), QStringLiteral("貼り付け"), 0xE77F);
    MoveTrashCmd = makeAction(this, "MoveTrashCmd", QStringLiteral("ゴミ箱"), QStringLiteral("ゴミ箱"), 0xE107);
    ShellCmd = makeAction(this, "ShellCmd", QStringLiteral("エクスプローラー"), {});
    ConsoleCmd = makeAction(this, "ConsoleCmd", QStringLiteral("コンソール"), {});
    PShellCmd = makeAction(this, "PShellCmd", QStringLiteral("パワーシェル"), {});
    GetAllFileNameCmd = makeAction(this, "GetAllFileNameCmd", QStringLiteral("全ファイル名コピー"), {});
    GetAllFileNameExtCmd =
        makeAction(this, "GetAllFileNameExtCmd", QStringLiteral("全ファイル名コピー（拡張子付き）"), {});
    GetFilerNameCmd = makeAction(this, "GetFilerNameCmd", QStringLiteral("ファイル名コピー"), {});
    GetFillnameExtCmd = makeAction(this, "GetFillnameExtCmd", QStringLiteral("ファイル名コピー（拡張子付き）"), {});
    GetPathNameCmd = makeAction(this, "GetPathNameCmd", QStringLiteral("パス名コピー"), {});
    GetFilenameFullCmd = makeAction(this, "GetFilenameFullCmd", QStringLiteral("ファイル名コピー（パス付）"), {});
    ReNameCmd =
        makeAction(this, "ReNameCmd", QStringLiteral("ファイル名変更"), QStringLiteral("ファイル名変更"), 0xE104);
    // Not on the toolbar: the file list's keys and its menu reach them.
    UndoCmd = makeAction(this, "UndoCmd", QStringLiteral("元に戻す"), {});
    RedoCmd = makeAction(this, "RedoCmd", QStringLiteral("やり直し"), {});

    // addActions only lists the actions and takes no ownership: they stay children of this object,
    // while the menu is a child of the window.
    ShellMenu = named(new QMenu(window), "ShellMenu");
    ShellMenu->addActions({ShellCmd, ConsoleCmd, PShellCmd});

    NameCopyMenu = named(new QMenu(window), "NameCopyMenu");
    NameCopyMenu->addActions({GetFilerNameCmd, GetFillnameExtCmd, GetFilenameFullCmd});
    NameCopyMenu->addSeparator();
    NameCopyMenu->addActions({GetAllFileNameCmd, GetAllFileNameExtCmd});
    NameCopyMenu->addSeparator();
    NameCopyMenu->addAction(GetPathNameCmd);

    TargetMenu = named(new QMenu(window), "TargetMenu");
    // The menu itself makes these three entries, and no member points to them. The window connects
    // them by their position in the menu, where the separator counts too: 0, 2 and 3. An entry put
    // in between would shift the handlers onto the wrong commands.
    TargetMenu->addAction(QStringLiteral("ターゲットフォルダーに設定"))->setObjectName(QStringLiteral("SetTargetCmd"));
    TargetMenu->addSeparator();
    TargetMenu->addAction(QStringLiteral("コピー"))->setObjectName(QStringLiteral("CopyTargetCmd"));
    TargetMenu->addAction(QStringLiteral("移動"))->setObjectName(QStringLiteral("MoveTargetCmd"));

    // Starts out empty; its entries are not known yet at this point.
    LauncherPopup = named(new QMenu(window), "LauncherPopup");
}

} // namespace zelk
