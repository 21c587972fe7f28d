// ShowFolder of 100,000 entries with a screen reader listening and without,
// side by side (see listing_bench.cpp). "Listening" is what the program sees
// of one: the platform's accessibility on, a reader that has read the rows in
// view, and every event read as a bridge to the reader reads it (the object
// it names, its name and state).
#include "ListingBench.h"

#include "ui/listing/FileListView.h"
#include "ui/listing/ReportView.h"

#include <QAccessible>
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>

#include <algorithm>
#include <cstdio>

namespace listingbench {

namespace {

size_t g_events = 0;

void readEvent(QAccessibleEvent *event)
{
    ++g_events;
    if (QAccessibleInterface *iface = event->accessibleInterface(); iface && iface->isValid()) {
        (void)iface->text(QAccessible::Name);
        (void)iface->state();
    }
}

void setListening(bool on)
{
    if (QPlatformAccessibility *platform = QGuiApplicationPrivate::platformIntegration()->accessibility())
        platform->setActive(on);
    QAccessible::installUpdateHandler(on ? readEvent : nullptr);
}

// What a reader has read of the window before: the table and its rows in view.
void readRowsInView(zelk::TForm1 &form)
{
    zelk::ReportView *view = form.folderView()->view()->reportView();
    QAccessibleInterface *table = QAccessible::queryAccessibleInterface(view);
    QAccessibleTableInterface *cells = table ? table->tableInterface() : nullptr;
    if (!cells)
        return;
    const int first = std::max(0, view->indexAt(QPoint(1, 1)).row());
    for (int row = first; row < std::min(cells->rowCount(), first + 40); ++row)
        for (int column = 0; column < cells->columnCount(); ++column)
            (void)cells->cellAt(row, column)->text(QAccessible::Name);
}

} // namespace

int accessibleComparison(int rounds)
{
    printWhatRuns();
    const std::string dir = folderOf(100000);
    bareLoop(dir); // warm the caches for everybody
    const auto listening = [&] {
        setListening(true);
        readRowsInView(benchForm());
        const double ms = freshShow(dir);
        readRowsInView(benchForm());
        setListening(false);
        return ms;
    };
    const std::vector<Contender> contenders = {
        {"ShowFolder, accessibility off", [&] { return freshShow(dir); }},
        {"ShowFolder, accessibility on", listening},
    };
    std::printf("\n100000 entries on the local disk, %d rounds, with and without a screen reader listening:\n", rounds);
    const Runs runs = interleave(contenders, rounds);
    printRuns(runs, {"ShowFolder, accessibility off", "ShowFolder, accessibility on"});
    printRatio(runs, "ShowFolder, accessibility on", "ShowFolder, accessibility off", "<= 1.1x");
    std::printf("  events read while on: %zu\n", g_events);
    return 0;
}

} // namespace listingbench
