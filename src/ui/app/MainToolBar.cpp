/*
 * Builds the toolbar from left to right: each helper lambda makes one widget and appends it, so
 * the order of the calls is the order on screen. Buttons come in three kinds: those bound to an
 * action, those that open a menu, and checkable ones that carry no action. The actions and menus
 * must already exist, as the constructor reads their pointers at once.
 */
#include "ui/app/MainToolBar.h"

#include "ui/app/Glyphs.h"
#include "ui/app/MainActions.h"
#include "ui/common/Named.h"

#include <QToolButton>

namespace zelk {

MainToolBar::MainToolBar(const MainActions &actions, QWidget *parent) : QToolBar(parent)
{
    setObjectName(QStringLiteral("ToolBar1"));
    // Leaves 4 pixels of height beyond the 40 pixel buttons.
    setFixedHeight(44);
    setIconSize(QSize(24, 24));
    setMovable(false);
    setFloatable(false);
    const QSize size(37, 40);

    auto separator = [this](const char *name, int width) {
        auto *gap = named(new QWidget(this), name);
        gap->setFixedWidth(width);
        addWidget(gap);
    };
    // These buttons are 12 pixels wider than the others, 49 by 40. InstantPopup opens the menu on
    // the press itself, so the button needs no click handler.
    auto dropDown = [&](const char *name, char32_t glyph, const QString &hint, QMenu *menu) {
        auto *button = glyphButton(this, name, glyph, hint, QSize(size.width() + 12, size.height()));
        button->setMenu(menu);
        button->setPopupMode(QToolButton::InstantPopup);
        addWidget(button);
        return button;
    };
    // Qt flips a checkable button before it emits clicked, so a click handler already reads the
    // new state.
    auto check = [&](const char *name, char32_t glyph, const QString &hint) {
        auto *button = glyphButton(this, name, glyph, hint, size);
        button->setCheckable(true);
        addWidget(button);
        return button;
    };
    // The glyph and hint passed here are for the button and may differ from the action's: CopyCmd
    // is made with 0xE923, its button with 0xE16F.
    auto act = [&](const char *name, QAction *action, char32_t glyph, const QString &hint) {
        auto *button = actionButton(this, name, action, glyph, hint, size);
        addWidget(button);
        return button;
    };

    MakeDirBtn = act("MakeDirBtn", actions.MakeFolderCmd, 0xE1DA, QStringLiteral("フォルダー作成"));
    ToolButton5 = act("ToolButton5", actions.ReNameCmd, 0xE104, QStringLiteral("ファイル名変更"));
    separator("ToolButton1", 8);
    CutBtn = act("CutBtn", actions.CutCmd, 0xE16B, QStringLiteral("カット"));
    CopyBtn = act("CopyBtn", actions.CopyCmd, 0xE16F, QStringLiteral("コピー"));
    PasteBtn = act("PasteBtn", actions.PasteCmd, 0xE77F, QStringLiteral("貼り付け"));
    TargetBtn = dropDown("TargetBtn", 0xE8DE, QStringLiteral("ターゲットフォルダー"), actions.TargetMenu);
    separator("ToolButton3", 8);
    TrashBtn = act("TrashBtn", actions.MoveTrashCmd, 0xE107, QStringLiteral("ゴミ箱"));
    DelBtn = act("DelBtn", actions.DelCmd, 0xE10A, QStringLiteral("完全削除"));
    separator("ToolButton2", 8);
    ShellBtn = dropDown("ShellBtn", 0xE7F4, QStringLiteral("シェル起動"), actions.ShellMenu);
    NameCopyBtn = dropDown("NameCopyBtn", 0xF0E3, QStringLiteral("ファイル名コピー"), actions.NameCopyMenu);
    separator("ToolButton4", 8);
    ShowListBtn = check("ShowListBtn", 0xE75F, QStringLiteral("リスト  / レポート切り替え"));
    ThumbnailBtn = check("ThumbnailBtn", 0xE8B9, QStringLiteral("縮小版"));
    IsolationBtn = check("IsolationBtn", 0xEA61, QStringLiteral("左右独立動作"));
    SearchBtn = check("SearchBtn", 0xE094, QStringLiteral("検索"));
    separator("ToolButton6", 8);
    SetBtn = check("SetBtn", 0xE713, QStringLiteral("設定"));

    setAccessibleName(QStringLiteral("ツールバー"));
    // The toolbar's own button for what does not fit a narrow window.
    if (auto *more = findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button")))
        more->setAccessibleName(QStringLiteral("その他のボタン"));
}

} // namespace zelk
