// The settings pane: what each option changes, at once or when the pane closes.
#include "app/TForm1.h"

#include "app/Glyphs.h"
#include "folderview/FileListModel.h"
#include "folderview/FileListView.h"
#include "navigation/SmartPath.h"
#include "settings/Styles.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

namespace zelk {

namespace {

// comboChooseScaleRatioSelect uses the row number of its combo box as an index here, so the order
// has to match the rows of that box. In applyScale 96 gives a factor of 1.0, 144 gives 1.5 and 192
// gives 2.0.
constexpr int kPresets[] = {96, 120, 144, 168, 192};

} // namespace

void TForm1::SetBtnClick()
{
    // isHidden tells whether the pane itself was hidden, so the toggle does not depend on the
    // window being on screen. The date pattern is read from its edit box in this closing branch,
    // not in the opening one.
    if (!SplitView1->isHidden()) {
        SplitView1->setVisible(false);
        SetBtn->setChecked(false);
        SplitView1Closed();
        DateStr = DateEdit->text();
        m_model->setDatePattern(DateStr);
    } else {
        SplitView1->setVisible(true);
        SetBtn->setChecked(true);
    }
}

// Borrows the icon checkbox's handler because that lists the folder again, which brings back the
// rows ComboBox1Select has hidden.
void TForm1::SplitView1Closed()
{
    IconCheckClick();
}

void TForm1::IconCheckClick()
{
    applySmallIcons();
    ShowFolder(BasePath, MaskEdit->text());
}

void TForm1::MultiCheckClick()
{
    setMultiLineTabs(MultiCheck->isChecked());
}

void TForm1::setMultiLineTabs(bool on)
{
    // Qt's tabs do not wrap into rows; "several rows" becomes "all tabs in
    // view": no scroll arrows, texts shortened to fit.
    m_multiLineTabs = on;
    PageControl1->setUsesScrollButtons(!on);
    PageControl1->setElideMode(on ? Qt::ElideRight : Qt::ElideNone);
    PageControl1->tabBar()->setExpanding(on);
}

void TForm1::AllFileCheckClick()
{
    // The two masks differ by 6, that is by the bits 2 and 4, which are set only while the box is
    // checked. SaveSettings stores the mask itself, not the state of the box.
    FileAttr = AllFileCheck->isChecked() ? 511 : 505;
    BuildFolderTree(platform::mountPointOf(BasePath));
}

void TForm1::ComboBox1Select(int index)
{
    if (index < 0)
        return;
    applyStyleByName(ComboBox1->itemText(index));
    // The path bar is handed its colours explicitly, so this has to follow the style change;
    // before it, the bar would get the old palette's colours.
    rkSmartPath1->setColors(QApplication::palette().color(QPalette::Window),
                            QApplication::palette().color(QPalette::WindowText));
    applyRowTint();
    // The rows come back with the next listing, at the latest when the pane closes.
    m_model->setHidden(true);
}

void TForm1::selectFontClick()
{
    const auto choice = m_services.dialogs->chooseFont(this, ListView1->font(),
                                                       QApplication::palette().color(QPalette::WindowText));
    if (!choice)
        return;
    const QFont &chosen = choice->font;
    // Each font starts from the widget's own, so the chosen size is not taken over here. The pane
    // and the launcher button are only in the second loop: they get the chosen bold, italic,
    // underline and strike-out, but not the family.
    for (QWidget *w : QList<QWidget *>{ListView1, TreeView1, FavListBox, PageControl1, rkSmartPath1}) {
        QFont f = w->font();
        f.setFamily(chosen.family());
        w->setFont(f);
    }
    for (QWidget *w : QList<QWidget *>{ListView1, TreeView1, FavListBox, PageControl1, rkSmartPath1, SplitView1,
                                       LauncherBtn}) {
        QFont f = w->font();
        f.setBold(chosen.bold());
        f.setItalic(chosen.italic());
        f.setUnderline(chosen.underline());
        f.setStrikeOut(chosen.strikeOut());
        w->setFont(f);
    }
    // The drive list takes the whole font, size included, and is the only widget here to get the
    // chosen colour.
    DriveListView->setFont(chosen);
    QPalette drivePalette = DriveListView->palette();
    drivePalette.setColor(QPalette::Text, choice->color);
    DriveListView->setPalette(drivePalette);
    rkSmartPath1->setColors(QApplication::palette().color(QPalette::Window),
                            QApplication::palette().color(QPalette::WindowText));
}

void TForm1::comboChooseScaleRatioSelect(int index)
{
    if (index < 0 || index >= int(std::size(kPresets)))
        return;
    // Scaling comes before the box is updated, so a change signal for the same value finds dpi
    // equal to ScaleValue in applyScale and ends there.
    applyScale(kPresets[index]);
    SpinEdit1->setValue(kPresets[index]);
}

void TForm1::SpinEdit1Change(int value)
{
    // Values above 192 are ignored and low ones count as 96, so typing 144 digit by digit asks for
    // 96 at "1" and "14", then for 144.
    if (value > 192)
        return;
    applyScale(std::max(value, 96));
}

void TForm1::applyScale(int dpi)
{
    if (dpi == ScaleValue)
        return;
    // Taken before ScaleValue is overwritten, since it is the step from the old scale to the new
    // one: 96 to 144 gives 1.5. Sizes the user can change are multiplied by it; designed sizes go
    // through px, which counts from 96.
    const double ratio = double(dpi) / ScaleValue;
    ScaleValue = dpi;
    const double s = dpi / 96.0;
    const auto px = [s](int designed) { return int(designed * s + 0.5); };

    // Fonts: every widget that carries its own font, and the window's.
    for (QWidget *w : findChildren<QWidget *>()) {
        // A widget without its own font inherits one, so only explicit fonts are scaled. A font
        // set in pixels reports a point size of -1 and keeps its size.
        if (!w->testAttribute(Qt::WA_SetFont))
            continue;
        QFont f = w->font();
        if (f.pointSizeF() > 0)
            f.setPointSizeF(f.pointSizeF() * ratio);
        w->setFont(f);
    }
    // findChildren does not return the window itself. Its font is computed from the designed size,
    // so repeated changes add no rounding error.
    QFont own = font();
    own.setPointSizeF(m_designedPointSize * s);
    setFont(own);

    Panel2->setFixedHeight(px(72));
    ToolBar1->setFixedHeight(px(44));
    ToolBar1->setIconSize(QSize(px(24), px(24)));
    for (QToolButton *b : ToolBar1->findChildren<QToolButton *>()) {
        const bool dropDown = b->menu() != nullptr;
        if (b->objectName().isEmpty())
            continue;
        b->setIconSize(QSize(px(24), px(24)));
        b->setFixedSize(px(dropDown ? 49 : 37), px(40));
    }
    for (QToolButton *b : {BackBtn, ForwardBtn, UPDirBut, RefreshBtn}) {
        b->setFixedSize(px(36), px(36));
        b->setIconSize(QSize(px(20), px(20)));
    }
    LauncherBtn->setFixedSize(px(153), px(36));
    // Found by object name, so renaming that widget must be matched here.
    Panel4->findChild<QWidget *>(QStringLiteral("NavigationStrip"))->setFixedHeight(px(41));
    rkSmartPath1->setFixedHeight(px(25));
    StatusBar1->setFixedHeight(px(19));
    const int widths[4] = {110, 140, 200, 150};
    for (int i = 0; i < 4; ++i)
        StatusPanels[i]->setMinimumWidth(px(widths[i]));
    SplitView1->setFixedWidth(px(375));
    ListView1->reportView()->setIconSize(QSize(px(16), px(16)));
    ListView1->listView()->setIconSize(QSize(px(16), px(16)));
    TreeView1->setIconSize(QSize(px(16), px(16)));
    DriveListView->setIconSize(QSize(px(16), px(16)));
    // Column widths and the window size may have been changed by the user, so the current values
    // are scaled: a column of 80 going from 96 to 120 dpi becomes 100.
    for (int c = 0; c < 4; ++c)
        ListView1->setColumnWidth(c, int(ListView1->columnWidth(c) * ratio + 0.5));
    resize(int(width() * ratio + 0.5), int(height() * ratio + 0.5));
}

void TForm1::setPageControlWidth(int width)
{
    // The tab control fills its panel, so the layout takes any width back.
    PageControl1->resize(width, PageControl1->height());
}

} // namespace zelk
