// How the thumbnail view copes with a long folder of photos.
//
//   thumbnail_bench [--photos N] [--size WxH]
//   thumbnail_bench --large ...   (full-size photos against vipsthumbnail and
//                                  gdk-pixbuf-thumbnailer: thumbnail_bench_large.cpp)
//
// Makes N small JPEG photos (10,000 of 640 x 480 by default) in a temporary
// folder, with a thumbnail cache of its own (XDG_CACHE_HOME), shows the
// folder in the thumbnail view and
//   1. times the first screen of thumbnails, made fresh;
//   2. scrolls through the whole folder a screen at a time, waiting at each
//      for the screen's thumbnails: the time per screen, and the process's
//      resident size before, after and at its peak (it should stay flat:
//      the store keeps a budget, not every picture seen);
//   3. leaves the folder and comes back: the first screen again, now read
//      from the cache.
// Side by side, the references, each the median of its rounds: the same
// screen of thumbnails decoded one after another on one thread (what a
// maker without workers would take), and the resident size of the report
// view scrolled through the same rows (what the rows alone cost).
// Throughout, a 10 ms timer measures the window's longest gap.
#include "BenchStats.h"
#include "BenchWait.h"
#include "BenchWindow.h"
#include "ui/app/TForm1.h"
#include "ui/listing/FileListView.h"
#include "ui/listing/FolderView.h"
#include "ui/listing/ThumbnailView.h"
#include "ui/preview/ThumbnailStore.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <unistd.h>
#include <vector>

namespace {

// The process's resident size in MiB (statm's second field, in pages).
double residentMiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1 << 20) : 0;
}

} // namespace

int runLargeBench(int argc, char **argv);

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "--large") == 0)
            return runLargeBench(argc, argv);
    QTemporaryDir config;
    useBenchScreen(config.path());
    // A cache of the benchmark's own, empty at the start.
    QTemporaryDir cache(QDir::tempPath() + QStringLiteral("/zelk-thumbcache-XXXXXX"));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    QApplication app(argc, argv);
    int count = 10000;
    QSize size(640, 480);
    photoArguments(argc, argv, count, size);

    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/zelk-thumbs-XXXXXX"));
    QTemporaryDir elsewhere(QDir::tempPath() + QStringLiteral("/zelk-thumbs-XXXXXX"));
    const QString folder = dir.path() + u'/';
    std::printf("Making %d photos of %d x %d...\n", count, size.width(), size.height());
    std::fflush(stdout);
    const std::vector<QByteArray> kinds = jpegPhotos(size, 8, 85, PhotoLook{});
    const auto nameOf = [](int i) { return QStringLiteral("IMG_%1.jpg").arg(i, 5, 10, QLatin1Char('0')); };
    for (int i = 0; i < count; ++i) {
        QFile f(folder + nameOf(i));
        f.open(QIODevice::WriteOnly);
        f.write(kinds[size_t(i) % kinds.size()]);
    }

    zelk::TForm1 form(QCoreApplication::applicationFilePath());
    form.resize(1200, 800);
    form.show();
    waitUntil([&] { return !form.folderView()->isListing(); }, 20000);
    form.ShowFolder(folder, QStringLiteral("*.*"));
    waitUntil([&] { return !form.folderView()->isListing(); }, 120000);
    zelk::FolderView *view = form.folderView();
    zelk::ThumbnailView *grid = view->view()->thumbnailView();
    zelk::FileListView *list = view->view();
    const auto screenDone = [&] { return thumbnailsOnScreen(form, folder); };

    // The reference for memory: the rows alone, scrolled in the report view.
    const double rssRows = residentMiB();
    {
        QScrollBar *bar = list->reportView()->verticalScrollBar();
        for (int v = 0; v <= bar->maximum(); v += std::max(1, bar->pageStep())) {
            bar->setValue(v);
            QCoreApplication::processEvents();
        }
        bar->setValue(0);
    }
    const double rssReport = residentMiB();

    LoopProbe probe(10);
    probe.start();
    const double rssBefore = residentMiB();
    QElapsedTimer first;
    first.start();
    form.ThumbnailBtn->click();
    waitUntil(screenDone, 60000);
    const double firstFresh = double(first.nsecsElapsed()) / 1e6;
    const double gapSwitch = probe.stop();
    const double workSwitch = probe.worstWork();
    probe.start();
    const auto [top, bottom] = grid->shownRows();
    const int perScreen = bottom - top + 1;

    // Scrolling a screen at a time, waiting for each screen.
    std::vector<double> perScreenMs;
    double rssPeak = residentMiB();
    std::vector<double> rssAlong;
    QScrollBar *bar = grid->verticalScrollBar();
    const int step = std::max(1, bar->pageStep());
    for (int v = step; v <= bar->maximum() + step - 1; v += step) {
        QElapsedTimer t;
        t.start();
        bar->setValue(std::min(v, bar->maximum()));
        if (!waitUntil(screenDone, 60000)) {
            std::printf("  screen at %d: thumbnails missing after 60 s\n", v);
            break;
        }
        perScreenMs.push_back(double(t.nsecsElapsed()) / 1e6);
        const double rss = residentMiB();
        rssPeak = std::max(rssPeak, rss);
        // Where the size stands along the way: it should stop growing once
        // the store's budget is full.
        const int quarter = 4 * std::min(v, bar->maximum()) / std::max(1, bar->maximum());
        if (quarter > int(rssAlong.size()) - 1 || rssAlong.empty())
            rssAlong.push_back(rss);
    }
    const double gapScrolling = probe.stop();
    const double workScrolling = probe.worstWork();
    const double rssAfter = residentMiB();
    const double storeMiB = double(view->thumbnailStore()->usedBytes()) / (1 << 20);

    // Away and back: the first screen from the cache.
    form.ShowFolder(elsewhere.path() + u'/', QStringLiteral("*.*"));
    waitUntil([&] { return !form.folderView()->isListing(); }, 20000);
    probe.start();
    QElapsedTimer again;
    again.start();
    form.ShowFolder(folder, QStringLiteral("*.*"));
    waitUntil([&] { return !form.folderView()->isListing(); }, 120000);
    grid->scrollToTop();
    waitUntil(screenDone, 60000);
    const double firstCached = double(again.nsecsElapsed()) / 1e6;
    const double gapCached = probe.stop();
    const double workCached = probe.worstWork();

    // The reference for time: one screen's photos decoded in turn on one
    // thread at the thumbnail's size, as a maker without workers would.
    std::vector<double> serial;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < perScreen; ++i) {
            QImageReader reader(folder + nameOf((round * perScreen + i) % count));
            const QSize full = reader.size();
            reader.setScaledSize(full.scaled(128, 128, Qt::KeepAspectRatio));
            const QImage image = reader.read();
            if (image.isNull())
                std::printf("  reference decode failed\n");
        }
        serial.push_back(double(t.nsecsElapsed()) / 1e6);
    }

    std::printf("\n%d photos, %d cells a screen, %zu screens scrolled, %d workers\n", count, perScreen,
                perScreenMs.size() + 1, view->thumbnailStore()->queue().workers());
    std::printf("  first screen made fresh          %8.1f ms\n", firstFresh);
    std::printf("  each further screen made fresh   median %8.1f ms   max %8.1f ms\n", spreadOf(perScreenMs).median,
                spreadOf(perScreenMs).max);
    std::printf("  reference: a screen decoded on one thread  median %8.1f ms\n", spreadOf(serial).median);
    std::printf("  first screen from the cache      %8.1f ms\n", firstCached);
    std::printf("  resident size: rows listed %.1f MiB, report view scrolled %.1f MiB (reference)\n", rssRows,
                rssReport);
    std::printf("  resident size: thumbnails before %.1f MiB, after %.1f MiB, peak %.1f MiB; store %.1f of %.0f MiB\n",
                rssBefore, rssAfter, rssPeak, storeMiB, double(view->thumbnailStore()->budgetBytes()) / (1 << 20));
    std::printf("  resident size along the way (each quarter of the folder):");
    for (double rss : rssAlong)
        std::printf(" %.1f", rss);
    std::printf(" MiB\n");
    std::printf("  longest gap of the 10 ms timer: switching to the view %.1f ms, scrolling %.1f ms, from the cache "
                "%.1f ms\n",
                gapSwitch, gapScrolling, gapCached);
    std::printf("  longest piece of work on the window's thread (its CPU time): switching %.1f ms, scrolling %.1f ms, "
                "from the cache %.1f ms\n",
                workSwitch, workScrolling, workCached);
    return 0;
}
