// How the image tab copes with large photos.
//
//   preview_bench [--photos N] [--size WxH]
//
// Makes N JPEG photos (200 of 6000 x 4000 by default) in a temporary folder,
// shows the folder in a window with the image tab active and
//   1. selects the photos one after another, waiting for each preview: the
//      time from the selection to the preview on the tab, per photo;
//   2. selects them as a held-down arrow key does, one row every 30 ms
//      without waiting: how many previews are decoded and shown, and how
//      soon the last one is there.
// Throughout, a 5 ms timer measures how long the window's event loop went
// without answering. Side by side, the reference: decoding the same photo
// whole on the calling thread, which is how long loading inside the click
// would hold the window per photo.
#include "BenchStats.h"
#include "BenchWait.h"
#include "BenchWindow.h"
#include "ui/app/TForm1.h"
#include "ui/listing/FileListView.h"
#include "ui/preview/PreviewWidgets.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QLoggingCategory>
#include <QPainter>
#include <QRandomGenerator>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <vector>

namespace {

struct Stats
{
    double median = 0, p95 = 0, max = 0;
};
Stats stats(std::vector<double> v)
{
    if (v.empty())
        return {};
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v[std::min(v.size() - 1, v.size() * 95 / 100)], v.back()};
}

} // namespace

int main(int argc, char **argv)
{
    // Off screen by default, on a screen the size of a common desktop one:
    // the preview is decoded for the screen it could fill.
    QTemporaryDir config;
    useBenchScreen(config.path());
    QApplication app(argc, argv);
    // A decode cut short because a newer photo was asked for complains of
    // the missing end of its data: expected here, not worth a line each.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.gui.imageio.jpeg.warning=false"));
    int count = 200;
    QSize size(6000, 4000);
    photoArguments(argc, argv, count, size);

    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/zelk-preview-XXXXXX"));
    const QString folder = dir.path() + u'/';
    std::printf("Making %d photos of %d x %d...\n", count, size.width(), size.height());
    std::fflush(stdout);
    const std::vector<QByteArray> kinds =
        jpegPhotos(size, 4, 90, PhotoLook{.shapes = 400, .smallestRadius = 20, .grain = true});
    qint64 bytes = 0;
    for (int i = 0; i < count; ++i) {
        QFile f(folder + QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
        f.open(QIODevice::WriteOnly);
        bytes += f.write(kinds[size_t(i) % kinds.size()]);
    }
    std::printf("  %.1f MB each on average\n", double(bytes) / count / 1e6);

    // Reference: the whole photo decoded where the click handler runs.
    std::vector<double> reference;
    for (int i = 0; i < std::min(count, 8); ++i) {
        QElapsedTimer t;
        t.start();
        QImageReader reader(folder + QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
        const QImage whole = reader.read();
        reference.push_back(double(t.nsecsElapsed()) / 1e6);
        if (whole.isNull())
            std::printf("  reference decode failed\n");
    }

    zelk::TForm1 form(QCoreApplication::applicationFilePath());
    form.resize(1200, 800);
    form.show();
    waitUntil([&] { return !form.folderView()->isListing(); }, 20000);
    form.ShowFolder(folder, QStringLiteral("*.*"));
    waitUntil([&] { return !form.folderView()->isListing(); }, 60000);
    form.PageControl1->setCurrentIndex(3);
    const QSize screen = form.screen()->availableGeometry().size() * form.devicePixelRatioF();
    std::printf("  %zu rows; preview area %d x %d, screen %d x %d\n", form.FileList.size(), form.Panel6->width(),
                form.Panel6->height(), screen.width(), screen.height());

    int shown = 0, failed = 0;
    QObject::connect(&form, &zelk::TForm1::previewFinished, [&](bool ok) { (ok ? shown : failed) += 1; });
    LoopProbe probe(5);

    // The machine's own noise: the same probe with the window idle.
    probe.start();
    waitUntil([] { return false; }, 3000);
    const double gapIdle = probe.stop();
    const double workIdle = probe.worstWork();
    // The window's own share: how long a selection's handling takes.
    double worstSelection = 0;
    auto selectRow = [&](int row) {
        QElapsedTimer t;
        t.start();
        form.folderView()->view()->selectOnlyRow(row);
        worstSelection = std::max(worstSelection, double(t.nsecsElapsed()) / 1e6);
    };

    // 1. One photo at a time.
    std::vector<double> perPhoto;
    probe.start();
    for (int row = 0; row < int(form.FileList.size()); ++row) {
        const int before = shown + failed;
        QElapsedTimer t;
        t.start();
        selectRow(row);
        if (!waitUntil([&] { return shown + failed > before; }, 30000)) {
            std::printf("  row %d: no preview within 30 s\n", row);
            break;
        }
        perPhoto.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    const double gapStepping = probe.stop();
    const double workStepping = probe.worstWork();

    // 2. As a held-down arrow key: a row every 30 ms.
    shown = failed = 0;
    probe.start();
    QElapsedTimer scroll;
    scroll.start();
    int row = 0;
    QTimer key;
    key.setInterval(30);
    QObject::connect(&key, &QTimer::timeout, [&] {
        const int next = int(form.FileList.size()) - 1 - row; // upwards, so every row is a new selection
        selectRow(next);
        if (++row >= int(form.FileList.size()))
            key.stop();
    });
    key.start();
    waitUntil([&] { return !key.isActive(); }, 600000);
    QElapsedTimer last;
    last.start();
    waitUntil([&] { return !form.isPreviewLoading(); }, 60000);
    const double lastMs = double(last.nsecsElapsed()) / 1e6;
    const double scrollMs = double(scroll.nsecsElapsed()) / 1e6;
    const double gapScrolling = probe.stop();
    const double workScrolling = probe.worstWork();

    const Stats p = stats(perPhoto);
    const Stats r = stats(reference);
    std::printf("\nSelecting %zu photos one at a time, waiting for each preview:\n", perPhoto.size());
    std::printf("  time to the shown preview  median %7.1f ms   p95 %7.1f ms   max %7.1f ms\n", p.median, p.p95, p.max);
    std::printf("  reference: whole decode on the window's thread  median %7.1f ms   max %7.1f ms\n", r.median, r.max);
    std::printf("  longest the event loop did not answer: %.1f ms (reference would stall %.1f ms per photo)\n",
                gapStepping, r.median);
    std::printf("  longest piece of work on the window's thread: %.1f ms of its CPU time\n", workStepping);
    std::printf("\nHolding the arrow key (a row every 30 ms, %d rows in %.0f ms):\n", row, scrollMs);
    std::printf("  previews shown %d, failed %d; the last one %.1f ms after the last key\n", shown, failed, lastMs);
    std::printf("  longest the event loop did not answer: %.1f ms\n", gapScrolling);
    std::printf("  longest piece of work on the window's thread: %.1f ms of its CPU time\n", workScrolling);
    std::printf("\nFor comparison, the idle window: the event loop did not answer for up to %.1f ms, its\n"
                "longest piece of work %.1f ms; a selection's handling took at most %.1f ms (wall)\n",
                gapIdle, workIdle, worstSelection);
    std::printf("\nwindow answered within 50 ms throughout: %s\n",
                gapStepping <= 50 && gapScrolling <= 50 ? "yes" : "NO");
    return 0;
}
