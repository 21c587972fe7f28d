// Scaling the window: fonts, the sizes its design fixes, the lengths the
// user can change as well, and keeping the window on the screen.
#include "ui/settings/Scaling.h"

#include "ui/app/TForm1.h"
#include "ui/listing/FolderView.h"
#include "core/base/DateTimeValue.h"
#include "core/text/DateFormat.h"
#include "ui/listing/FileListModel.h"
#include "ui/listing/FileListView.h"
#include "ui/navigation/SmartPath.h"
#include "ui/settings/SettingsPane.h"
#include "ui/settings/Styles.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>

namespace zelk {

int rescaled(ScaledLength &length, int current, double from, double to)
{
    if (length.applied != current)
        length.base = current / from;
    length.applied = int(length.base * to + 0.5);
    return length.applied;
}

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
    SplitView1->setFixedWidth(px(SettingsPane::kWidth));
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
    for (QAbstractItemView *view :
         {static_cast<QAbstractItemView *>(ListView1->reportView()),
          static_cast<QAbstractItemView *>(ListView1->listView()), static_cast<QAbstractItemView *>(TreeView1),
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
    windowFont.setPointSizeF(m_scaling.designedPointSize * s);
    setFont(windowFont);
    for (const auto &[w, current] : own) {
        ScaledFont &scaled = m_scaling.fonts[w];
        if (scaled.applied != current)
            scaled.base = current / from;
        QFont f = w->font();
        f.setPointSizeF(scaled.base * s);
        w->setFont(f);
        scaled.applied = w->font().pointSizeF();
    }

    applyFixedSizes(s);

    for (int c = 0; c < 4; ++c)
        ListView1->setColumnWidth(c, rescaled(m_scaling.columns[c], ListView1->columnWidth(c), from, s));
    fitColumnsToText();
    m_folderView->fitListItems();
    m_folderView->setThumbnailLayout(LargeThumbCheck->isChecked(), s);

    // The splitters' lengths are read before the window changes size (which
    // moves them), and set once it has its new size.
    // A window never shown has no lengths yet to read: its design's hold.
    const bool shown = isVisible();
    const QList<int> split = Splitter2->sizes();
    const QList<int> drives = Splitter1->sizes();
    const int left = rescaled(m_scaling.split, shown ? split.value(0) : m_scaling.split.applied, from, s);
    const int top = rescaled(m_scaling.drives, shown ? drives.value(0) : m_scaling.drives.applied, from, s);

    const int width = rescaled(m_scaling.width, this->width(), from, s);
    const int height = rescaled(m_scaling.height, this->height(), from, s);
    if (layout())
        layout()->activate();
    resizeWithinScreen(QSize(width, height));
    if (layout())
        layout()->activate();
    m_scaling.width.applied = this->width();
    m_scaling.height.applied = this->height();

    m_scaling.pendingSplits = {left, top};
    // A window not shown yet has no room laid out to share: its splitters
    // take their lengths when it is shown.
    if (isVisible())
        applySplitLengths();
}

void TForm1::applySplitLengths()
{
    if (!m_scaling.pendingSplits)
        return;
    const auto [left, top] = *m_scaling.pendingSplits;
    m_scaling.pendingSplits.reset();
    const QList<int> split = Splitter2->sizes();
    if (split.size() == 2 && left > 0) {
        Splitter2->setSizes({left, std::max(0, split[0] + split[1] - left)});
        m_scaling.split.applied = Splitter2->sizes().value(0);
    }
    const QList<int> drives = Splitter1->sizes();
    if (drives.size() == 2 && top > 0) {
        Splitter1->setSizes({top, std::max(0, drives[0] + drives[1] - top)});
        m_scaling.drives.applied = Splitter1->sizes().value(0);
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
    if (m_scaling.placeBeforeFit && pos() != m_scaling.fittedPlace)
        m_scaling.placeBeforeFit.reset();
    resize(size);
    if (keepPlace)
        return;
    if (m_scaling.placeBeforeFit) {
        const QRect there(*m_scaling.placeBeforeFit, frameGeometry().size());
        if (area.contains(there)) {
            move(*m_scaling.placeBeforeFit);
            m_scaling.placeBeforeFit.reset();
            return;
        }
    }
    QRect outer = frameGeometry();
    if (!area.contains(outer)) {
        if (!m_scaling.placeBeforeFit)
            m_scaling.placeBeforeFit = pos();
        outer.moveLeft(std::clamp(outer.left(), area.left(), std::max(area.left(), area.right() + 1 - outer.width())));
        outer.moveTop(std::clamp(outer.top(), area.top(), std::max(area.top(), area.bottom() + 1 - outer.height())));
        move(outer.topLeft());
        m_scaling.fittedPlace = pos();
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
            m_scaling.columns[c].applied = width;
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

} // namespace zelk
