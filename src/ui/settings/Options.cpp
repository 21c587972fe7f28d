// The settings pane: what each option changes, at once or when the pane closes.
#include "ui/app/TForm1.h"

#include "ui/app/Glyphs.h"
#include "ui/listing/FileListModel.h"
#include "ui/listing/FileListView.h"
#include "core/base/DateTimeValue.h"
#include "core/text/DateFormat.h"
#include "ui/navigation/SmartPath.h"
#include "ui/settings/Styles.h"

#include <QApplication>
#include <QLayout>
#include <QScreen>
#include <QStyle>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include <algorithm>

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
        m_model->setDatePattern(DateStr);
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
    // The size chosen is the size the lists show now, at the window's scale.
    for (QWidget *w : QList<QWidget *>{ListView1, TreeView1, FavListBox, PageControl1, rkSmartPath1}) {
        QFont f = w->font();
        f.setFamily(chosen.family());
        if (chosen.pointSizeF() > 0)
            f.setPointSizeF(chosen.pointSizeF());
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
    DriveListView->setFont(chosen);
    QPalette drivePalette = DriveListView->palette();
    drivePalette.setColor(QPalette::Text, choice->color);
    DriveListView->setPalette(drivePalette);
    rkSmartPath1->setColors(QApplication::palette().color(QPalette::Window),
                            QApplication::palette().color(QPalette::WindowText));
    // A larger size needs a taller breadcrumb bar and wider cells in list mode.
    rkSmartPath1->setFixedHeight(std::max(int(25 * ScaleValue / 96.0 + 0.5), rkSmartPath1->fontMetrics().height() + 6));
    fitListItems();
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

namespace {

// A length the user can change as well (the window's size, a column): its
// base is its length at 96. One that still has the length the last scaling
// gave it keeps its base, so 96 -> 144 -> 192 -> 96 ends exactly where it
// began; one changed since gets its base from what it is now.
int rescaled(ScaledLength &length, int current, double from, double to)
{
    if (length.applied != current)
        length.base = current / from;
    length.applied = int(length.base * to + 0.5);
    return length.applied;
}

} // namespace

void TForm1::applyFixedSizes(double s)
{
    const auto px = [s](int designed) { return int(designed * s + 0.5); };
    Panel2->setFixedHeight(px(72));
    ToolBar1->setFixedHeight(px(44));
    ToolBar1->setIconSize(QSize(px(24), px(24)));
    for (QToolButton *b : ToolBar1->findChildren<QToolButton *>()) {
        if (b->objectName().isEmpty())
            continue; // the toolbar's own extension button
        b->setIconSize(QSize(px(24), px(24)));
        b->setFixedSize(px(b->menu() ? 49 : 37), px(40));
    }
    for (const char *gap : {"ToolButton1", "ToolButton2", "ToolButton3", "ToolButton4", "ToolButton6"})
        if (QWidget *w = ToolBar1->findChild<QWidget *>(QLatin1String(gap)))
            w->setFixedWidth(px(8));
    // Every button in view: the toolbar's overflow menu cannot hold the
    // buttons (they are widgets of their own), so the window keeps room for
    // all of them.
    ToolBar1->setMinimumWidth(0);
    ToolBar1->setMinimumWidth(ToolBar1->sizeHint().width());
    for (QToolButton *b : {BackBtn, ForwardBtn, UPDirBut, RefreshBtn}) {
        b->setFixedSize(px(36), px(36));
        b->setIconSize(QSize(px(20), px(20)));
    }
    LauncherBtn->setFixedSize(px(153), px(36));
    LauncherBtn->setIconSize(QSize(px(16), px(16)));
    Panel4->findChild<QWidget *>(QStringLiteral("NavigationStrip"))->setFixedHeight(px(41));
    MaskEdit->setMaximumWidth(px(220));
    SearchSpBtn->setFixedSize(px(28), px(26));
    SearchSpBtn->setIconSize(QSize(px(18), px(18)));
    rkSmartPath1->setFixedHeight(std::max(px(25), rkSmartPath1->fontMetrics().height() + 6));
    StatusBar1->setFixedHeight(std::max(px(19), StatusBar1->fontMetrics().height() + 4));
    SplitView1->setFixedWidth(px(375));
    // The tab pages may be cut rather than push the window past the screen
    // (the serial-number page alone wants 190 pixels at 96).
    PageControl1->setMinimumWidth(px(100));
    const int panelWidths[4] = {110, 140, 200, 150};
    for (int i = 0; i < 4; ++i) {
        StatusPanels[i]->setProperty("panelWidth", px(panelWidths[i]));
        StatusPanels[i]->updateGeometry();
    }
    AppListBox->setMaximumHeight(px(90));
    RecFavListBox->setMaximumHeight(px(90));
    for (QAbstractItemView *view : {static_cast<QAbstractItemView *>(ListView1->reportView()),
                                    static_cast<QAbstractItemView *>(ListView1->listView()),
                                    static_cast<QAbstractItemView *>(TreeView1),
                                    static_cast<QAbstractItemView *>(DriveListView)})
        view->setIconSize(QSize(px(16), px(16)));
    TreeView1->setIndentation(px(19));
}

void TForm1::applyScale(int dpi)
{
    if (dpi == ScaleValue)
        return;
    const double from = ScaleValue / 96.0;
    const double s = dpi / 96.0;
    ScaleValue = dpi;

    // Check boxes, radio buttons, spin buttons, tree arrows, scroll bars.
    setStyleScale(s);

    // Fonts: each from its size at 96, once. Every widget that carries a
    // font of its own (a family from the settings, the font dialog's choice)
    // gets its size set here; the others follow the window's. The sizes are
    // read before any is set, since a parent's new font reaches its children
    // at once.
    std::vector<std::pair<QWidget *, double>> own;
    for (QWidget *w : findChildren<QWidget *>())
        if (w->testAttribute(Qt::WA_SetFont) && w->font().pointSizeF() > 0)
            own.emplace_back(w, w->font().pointSizeF());
    QFont windowFont = font();
    windowFont.setPointSizeF(m_designedPointSize * s);
    setFont(windowFont);
    for (const auto &[w, current] : own) {
        ScaledFont &scaled = m_scaledFonts[w];
        if (scaled.applied != current)
            scaled.base = current / from;
        QFont f = w->font();
        f.setPointSizeF(scaled.base * s);
        w->setFont(f);
        scaled.applied = w->font().pointSizeF();
    }

    applyFixedSizes(s);

    for (int c = 0; c < 4; ++c)
        ListView1->setColumnWidth(c, rescaled(m_scaledColumns[c], ListView1->columnWidth(c), from, s));
    fitColumnsToText();
    fitListItems();

    // The splitters' lengths are read before the window changes size (which
    // moves them), and set once it has its new size.
    // A window never shown has no lengths yet to read: its design's hold.
    const bool shown = isVisible();
    const QList<int> split = Splitter2->sizes();
    const QList<int> drives = Splitter1->sizes();
    const int left = rescaled(m_scaledSplit, shown ? split.value(0) : m_scaledSplit.applied, from, s);
    const int top = rescaled(m_scaledDrives, shown ? drives.value(0) : m_scaledDrives.applied, from, s);

    const int width = rescaled(m_scaledWidth, this->width(), from, s);
    const int height = rescaled(m_scaledHeight, this->height(), from, s);
    if (layout())
        layout()->activate();
    resizeWithinScreen(QSize(width, height));
    if (layout())
        layout()->activate();
    m_scaledWidth.applied = this->width();
    m_scaledHeight.applied = this->height();

    m_pendingSplits = {left, top};
    // A window not shown yet has no room laid out to share: its splitters
    // take their lengths when it is shown.
    if (isVisible())
        applySplitLengths();
}

void TForm1::applySplitLengths()
{
    if (!m_pendingSplits)
        return;
    const auto [left, top] = *m_pendingSplits;
    m_pendingSplits.reset();
    const QList<int> split = Splitter2->sizes();
    if (split.size() == 2 && left > 0) {
        Splitter2->setSizes({left, std::max(0, split[0] + split[1] - left)});
        m_scaledSplit.applied = Splitter2->sizes().value(0);
    }
    const QList<int> drives = Splitter1->sizes();
    if (drives.size() == 2 && top > 0) {
        Splitter1->setSizes({top, std::max(0, drives[0] + drives[1] - top)});
        m_scaledDrives.applied = Splitter1->sizes().value(0);
    }
}

void TForm1::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (layout())
        layout()->activate();
    applySplitLengths();
}

void TForm1::resizeWithinScreen(QSize size, bool keepPlace)
{
    // Never past the screen's free area: the status bar and the scale
    // control must stay reachable. The base length stays as it was, so a
    // smaller scale gives the window back its own size.
    const QScreen *where = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!where) {
        resize(size);
        return;
    }
    const QRect area = where->availableGeometry();
    const QSize frame = frameGeometry().size() - geometry().size();
    size = size.boundedTo(area.size() - frame);
    // A window moved to fit earlier goes back to where it was once it fits
    // there again; one the user moved since stays where the user put it.
    if (m_placeBeforeFit && pos() != m_fittedPlace)
        m_placeBeforeFit.reset();
    resize(size);
    if (keepPlace)
        return;
    if (m_placeBeforeFit) {
        const QRect there(*m_placeBeforeFit, frameGeometry().size());
        if (area.contains(there)) {
            move(*m_placeBeforeFit);
            m_placeBeforeFit.reset();
            return;
        }
    }
    QRect outer = frameGeometry();
    if (!area.contains(outer)) {
        if (!m_placeBeforeFit)
            m_placeBeforeFit = pos();
        outer.moveLeft(std::clamp(outer.left(), area.left(), std::max(area.left(), area.right() + 1 - outer.width())));
        outer.moveTop(std::clamp(outer.top(), area.top(), std::max(area.top(), area.bottom() + 1 - outer.height())));
        move(outer.topLeft());
        m_fittedPlace = pos();
    }
}

void TForm1::fitColumnsToText()
{
    // The date and the size never show cut at a scale above 96 (at 96 the
    // design's widths hold them, and a column the user narrowed stays so).
    if (ScaleValue == 96)
        return;
    // Never wider than the screen, whatever the font's size.
    const QScreen *where = screen() ? screen() : QGuiApplication::primaryScreen();
    const int widest = where ? where->availableGeometry().width() : columnTextWidth(FileListModel::colDate);
    for (int c : {int(FileListModel::colSize), int(FileListModel::colDate)}) {
        const int width = std::max(ListView1->columnWidth(c), std::min(columnTextWidth(c), widest));
        if (width != ListView1->columnWidth(c)) {
            ListView1->setColumnWidth(c, width);
            // Widened for the text, not by the user: the base stays.
            m_scaledColumns[c].applied = width;
        }
    }
}

int TForm1::columnTextWidth(int column) const
{
    // The widest text the column shows for a usual entry, with the room the
    // view keeps around a cell's text.
    const QFontMetrics metrics(ListView1->reportView()->font());
    const int padding = 2 * (ListView1->reportView()->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 4);
    QString sample;
    if (column == FileListModel::colDate)
        sample = formatDateText(DateStr.isEmpty() ? QStringLiteral("yyyy/mm/dd hh:nn (aaa)") : DateStr,
                                encodeDateTime(2000, 12, 28, 23, 58, 58, 888), QLocale());
    else
        sample = QStringLiteral("999 Bytes");
    return metrics.horizontalAdvance(sample) + padding;
}

void TForm1::setPageControlWidth(int width)
{
    // The tab control fills its panel, so the layout takes any width back.
    PageControl1->resize(width, PageControl1->height());
}

} // namespace zelk
