// The settings pane: what each option changes, at once or when the pane closes.
#include "ui/app/TForm1.h"
#include "ui/listing/FolderView.h"

#include "ui/listing/FileListModel.h"
#include "ui/listing/FileListView.h"
#include "ui/navigation/SmartPath.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <iterator>

namespace zelk {

namespace {

constexpr int kPresets[] = {96, 120, 144, 168, 192};

} // namespace

void TForm1::SetBtnClick()
{
    if (!SplitView1->isHidden()) {
        SplitView1->setVisible(false);
        SetBtn->setChecked(false);
        SplitView1Closed();
        DateStr = DateEdit->text();
        m_folderView->model()->setDatePattern(DateStr);
    } else {
        SplitView1->setVisible(true);
        SetBtn->setChecked(true);
        // The pane widens the window; it stays on the screen.
        if (layout())
            layout()->activate();
        if (screen() && !screen()->availableGeometry().contains(frameGeometry()))
            resizeWithinScreen(size());
    }
}

void TForm1::SplitView1Closed()
{
    IconCheckClick();
}

void TForm1::IconCheckClick()
{
    m_folderView->setSystemIcons(IconCheck->isChecked());
    ShowFolder(BasePath, MaskEdit->text());
}

void TForm1::LargeThumbCheckClick()
{
    m_folderView->setThumbnailLayout(LargeThumbCheck->isChecked(), ScaleValue / 96.0);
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
    FileAttr = AllFileCheck->isChecked() ? 511 : 505;
    BuildFolderTree(platform::mountPointOf(BasePath));
}

void TForm1::ComboBox1Select(int index)
{
    if (index < 0)
        return;
    applyStyleByName(ComboBox1->itemText(index));
    rkSmartPath1->setColors(QApplication::palette().color(QPalette::Window),
                            QApplication::palette().color(QPalette::WindowText));
    m_folderView->setRowTint(ColorRowCheck->isChecked());
    // The rows come back with the next listing, at the latest when the pane closes.
    m_folderView->model()->setHidden(true);
}

void TForm1::selectFontClick()
{
    const auto choice =
        m_services.dialogs->chooseFont(this, ListView1->font(), QApplication::palette().color(QPalette::WindowText));
    if (!choice)
        return;
    const QFont &chosen = choice->font;
    // The size chosen is the size the lists show now, at the window's scale.
    for (QWidget *w : QList<QWidget *>{ListView1, TreeView1, FavListBox, PageControl1, rkSmartPath1}) {
        QFont f = w->font();
        f.setFamily(chosen.family());
        if (chosen.pointSizeF() > 0)
            f.setPointSizeF(chosen.pointSizeF());
        w->setFont(f);
    }
    for (QWidget *w :
         QList<QWidget *>{ListView1, TreeView1, FavListBox, PageControl1, rkSmartPath1, SplitView1, LauncherBtn}) {
        QFont f = w->font();
        f.setBold(chosen.bold());
        f.setItalic(chosen.italic());
        f.setUnderline(chosen.underline());
        f.setStrikeOut(chosen.strikeOut());
        w->setFont(f);
    }
    DriveListView->setFont(chosen);
    QPalette drivePalette = DriveListView->palette();
    drivePalette.setColor(QPalette::Text, choice->color);
    DriveListView->setPalette(drivePalette);
    rkSmartPath1->setColors(QApplication::palette().color(QPalette::Window),
                            QApplication::palette().color(QPalette::WindowText));
    // A larger size needs a taller breadcrumb bar and wider cells in list mode.
    rkSmartPath1->setFixedHeight(std::max(int(25 * ScaleValue / 96.0 + 0.5), rkSmartPath1->fontMetrics().height() + 6));
    m_folderView->fitListItems();
}

void TForm1::comboChooseScaleRatioSelect(int index)
{
    if (index < 0 || index >= int(std::size(kPresets)))
        return;
    applyScale(kPresets[index]);
    SpinEdit1->setValue(kPresets[index]);
}

void TForm1::SpinEdit1Change(int value)
{
    if (value > 192)
        return;
    applyScale(std::max(value, 96));
}

void TForm1::setPageControlWidth(int width)
{
    // The tab control fills its panel, so the layout takes any width back.
    PageControl1->resize(width, PageControl1->height());
}

} // namespace zelk
