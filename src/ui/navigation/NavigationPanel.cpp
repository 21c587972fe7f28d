/*
 * Lays out two stacked rows of controls in one constructor: a strip of navigation buttons and,
 * below it, a row with a file mask. The finished widgets stay reachable through the public
 * members, which all point at children owned by the Qt parent chain. Apart from the action and the
 * menu handed in, the code here attaches no behaviour to the buttons.
 */
#include "ui/navigation/NavigationPanel.h"

#include "ui/app/Glyphs.h"
#include "ui/common/Named.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelk {

NavigationPanel::NavigationPanel(QAction *upDir, QMenu *launchers, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Panel4"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The row of buttons, the strip's visible 41 pixels.
    auto *strip = named(new QWidget(this), "NavigationStrip");
    // A 36 pixel button and the margins of 2 above and below make 40, so the strip has one pixel
    // to spare.
    strip->setFixedHeight(41);
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(2);
    const QSize navSize(36, 36);
    BackBtn = glyphButton(strip, "BackBtn", 0xE973, QStringLiteral("戻る"), navSize);
    ForwardBtn = glyphButton(strip, "ForwardBtn", 0xE974, QStringLiteral("進む"), navSize);
    ForwardBtn->setEnabled(false);
    UPDirBut = actionButton(strip, "UPDirBut", upDir, 0xE197, QStringLiteral("フォルダーアップ"), navSize);
    LauncherBtn = named(new QToolButton(strip), "LauncherBtn");
    LauncherBtn->setFixedSize(153, 36);
    LauncherBtn->setToolTip(QStringLiteral("アプリ起動"));
    // Its text is the program it starts; what it is, is its hint.
    LauncherBtn->setAccessibleName(QStringLiteral("アプリ起動"));
    // Splits the button in two: a click on its face triggers the button, a click on its arrow
    // opens the menu.
    LauncherBtn->setPopupMode(QToolButton::MenuButtonPopup);
    // A tool button does not take ownership of its menu, so the caller stays responsible for its
    // lifetime.
    LauncherBtn->setMenu(launchers);
    LauncherBtn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    RefreshBtn = glyphButton(strip, "RefreshBtn", 0xE895, QStringLiteral("更新"), navSize);
    for (QWidget *w : {static_cast<QWidget *>(BackBtn), static_cast<QWidget *>(ForwardBtn),
                       static_cast<QWidget *>(UPDirBut), static_cast<QWidget *>(LauncherBtn)})
        row->addWidget(w);
    row->addStretch(1);
    row->addWidget(RefreshBtn); // kept at the right edge
    column->addWidget(strip);

    // The mask row shows only while the search button is down.
    MaskRow = named(new QWidget(this), "MaskRow");
    auto *maskLayout = new QHBoxLayout(MaskRow);
    maskLayout->setContentsMargins(2, 0, 2, 2);
    MaskEdit = named(new QLineEdit(QStringLiteral("*.*"), MaskRow), "MaskEdit");
    MaskEdit->setToolTip(QStringLiteral("マスク"));
    MaskEdit->setAccessibleName(QStringLiteral("マスク"));
    MaskEdit->setMaximumWidth(220);
    SearchSpBtn = glyphButton(MaskRow, "SearchSpBtn", 0xE094, QStringLiteral("更新"), QSize(28, 26));
    maskLayout->addWidget(MaskEdit);
    maskLayout->addWidget(SearchSpBtn);
    maskLayout->addStretch(1);
    // A hidden widget takes no room in a box layout, so the panel needs just the strip's 41 pixels
    // until this row is shown.
    MaskRow->setVisible(false);
    column->addWidget(MaskRow);
}

} // namespace zelk
