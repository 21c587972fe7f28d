// thumbnail_bench --large: thumbnails of full-size photos, side by side with
// the desktop's own makers.
//
//   thumbnail_bench --large [--photos N] [--photo-dir DIR] [--rounds R] [--workers W]
//
// Makes N JPEG photos of 4000 x 3000 (500 by default; gradients, shapes and
// grain, quality 90, so the decoder has real work) once into a kept folder
// (/var/tmp/zelk-bench-photos-12mp unless told), then in interleaved rounds,
// each contender starting from an empty cache folder, times until every
// 128 px thumbnail is written:
//   - Zelk: the thumbnail store and maker the view uses, on its workers;
//   - vipsthumbnail -s 128, the same files on as many processes at once,
//     each single-threaded (--vips-concurrency=1), a few files a process;
//   - gdk-pixbuf-thumbnailer -s 128, one file a process (it takes one),
//     as many processes at once.
// The references run at the workers' nice value (10 above the window's).
// Then, in rounds of their own, the window: from switching to the
// thumbnail view on that folder until the first screen's thumbnails show,
// made fresh and from the cache, with a 10 ms timer's longest gap.
#include "BenchStats.h"
#include "BenchWait.h"
#include "BenchWindow.h"
#include "core/base/TaskRunner.h"
#include "ui/app/TForm1.h"
#include "ui/listing/FileListView.h"
#include "ui/listing/FolderView.h"
#include "ui/listing/ThumbnailView.h"
#include "ui/preview/ThumbnailMaker.h"
#include "ui/preview/ThumbnailStore.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>

#include <atomic>
#include <cstdio>
#include <deque>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A photo-like picture: a sky of two colours, a few hundred soft shapes and
// grain on every pixel, so no block of the JPEG is flat.
QImage largePhoto(QSize size, int seed)
{
    QImage image(size, QImage::Format_RGB32);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        paintSky(p, size, seed);
        QRandomGenerator random(quint32(seed + 1));
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 300; ++i) {
            QRadialGradient g(QPointF(random.bounded(size.width()), random.bounded(size.height())),
                              random.bounded(20, size.width() / 6));
            g.setColorAt(0,
                         QColor::fromHsv(random.bounded(360), random.bounded(80, 255), random.bounded(60, 255),
                                         random.bounded(60, 220)));
            g.setColorAt(1, Qt::transparent);
            p.setBrush(g);
            p.drawEllipse(g.center(), g.radius(), g.radius());
        }
    }
    quint32 x = quint32(seed) * 2654435761u + 1;
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int i = 0; i < size.width(); ++i) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            const int d = int(x & 31) - 16;
            const QRgb c = line[i];
            line[i] = qRgb(std::clamp(qRed(c) + d, 0, 255), std::clamp(qGreen(c) + d, 0, 255),
                           std::clamp(qBlue(c) + d, 0, 255));
        }
    }
    return image;
}

QString photoName(int i)
{
    return QStringLiteral("DSC_%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
}

// The photos missing from the kept folder are made, on a few threads; each
// written under a temporary name and renamed, so a run cut short leaves
// no half photo behind to be taken as whole next time.
void makePhotos(const QString &folder, int count, QSize size)
{
    QDir().mkpath(folder);
    std::vector<int> missing;
    for (int i = 0; i < count; ++i)
        if (!QFile::exists(folder + photoName(i)))
            missing.push_back(i);
    if (missing.empty())
        return;
    std::printf("Making %zu photos of %d x %d in %s...\n", missing.size(), size.width(), size.height(),
                qPrintable(folder));
    std::fflush(stdout);
    std::atomic<size_t> next{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&] {
            for (size_t k; (k = next++) < missing.size();) {
                const int i = missing[k];
                const QString temp = folder + QStringLiteral(".making-") + photoName(i);
                QImageWriter writer(temp, "jpeg");
                writer.setQuality(90);
                if (writer.write(largePhoto(size, i)))
                    QFile::rename(temp, folder + photoName(i));
                else
                    std::printf("  could not write %s\n", qPrintable(temp));
            }
        });
    for (std::thread &t : threads)
        t.join();
}

int filesIn(const QString &folder)
{
    return int(QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot).size());
}

// Runs the commands, `parallel` at a time, each started with its argv (no
// shell), and returns the milliseconds until the last has ended.
double runAll(const QString &program, const std::vector<QStringList> &commands, int parallel, int &failures)
{
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    std::deque<QStringList> waiting(commands.begin(), commands.end());
    int running = 0;
    std::function<void()> startNext = [&] {
        while (running < parallel && !waiting.empty()) {
            auto *process = new QProcess;
            process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            process->setStandardOutputFile(QProcess::nullDevice());
            // At the nice value the store's workers run at (10 above the
            // window's), so on a machine busy with other work neither side
            // gets a larger share of it than the other.
            process->setChildProcessModifier([] { (void)::nice(10); });
            // It ended, or never started: the next one takes its place.
            const auto ended = [&, process](bool failed) {
                if (failed)
                    ++failures;
                process->deleteLater();
                --running;
                startNext();
                if (running == 0 && waiting.empty())
                    loop.quit();
            };
            QObject::connect(process, &QProcess::finished, [ended](int code, QProcess::ExitStatus status) {
                ended(code != 0 || status != QProcess::NormalExit);
            });
            QObject::connect(process, &QProcess::errorOccurred, [ended](QProcess::ProcessError error) {
                if (error == QProcess::FailedToStart)
                    ended(true);
            });
            ++running;
            process->start(program, waiting.front());
            waiting.pop_front();
        }
    };
    startNext();
    if (running > 0)
        loop.exec();
    return double(clock.nsecsElapsed()) / 1e6;
}

} // namespace

int runLargeBench(int argc, char **argv)
{
    QTemporaryDir config;
    useBenchScreen(config.path());
    // The window's own cache, emptied before each fresh round.
    QTemporaryDir windowCache(QDir::tempPath() + QStringLiteral("/zelk-thumbcache-XXXXXX"));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(windowCache.path()));
    QApplication app(argc, argv);

    int count = 500, rounds = 3, workers = 0;
    QString folder = QStringLiteral("/var/tmp/zelk-bench-photos-12mp/");
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "--photos") == 0)
            count = std::max(2, atoi(argv[++i]));
        else if (qstrcmp(argv[i], "--rounds") == 0)
            rounds = std::max(1, atoi(argv[++i]));
        else if (qstrcmp(argv[i], "--workers") == 0)
            workers = std::max(0, atoi(argv[++i]));
        else if (qstrcmp(argv[i], "--photo-dir") == 0) {
            folder = QFile::decodeName(argv[++i]);
            if (!folder.endsWith(u'/'))
                folder += u'/';
        }
    }
    makePhotos(folder, count, QSize(4000, 3000));
    QStringList paths;
    for (int i = 0; i < count; ++i)
        paths.append(folder + photoName(i));

    // Where one thumbnail's time goes, on this thread: the JPEG decoder asked
    // for the thumbnail's size (it decodes at 1/8 directly), against a full
    // decode scaled afterwards, and the PNG written to the cache.
    {
        std::vector<double> scaled, full, png;
        for (int i = 0; i < std::min(count, 9); ++i) {
            QElapsedTimer t;
            t.start();
            QImageReader reader(paths[i]);
            reader.setScaledSize(reader.size().scaled(128, 128, Qt::KeepAspectRatio));
            const QImage small = reader.read();
            scaled.push_back(double(t.nsecsElapsed()) / 1e6);
            t.restart();
            QImageReader whole(paths[i]);
            const QImage big = whole.read().scaled(small.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            full.push_back(double(t.nsecsElapsed()) / 1e6);
            t.restart();
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            QImageWriter writer(&buffer, "png");
            writer.setQuality(50); // as the maker writes them
            writer.write(small);
            png.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        const Spread a = spreadOf(scaled), b = spreadOf(full), c = spreadOf(png);
        std::printf("\nOne photo on one thread: decoded at the thumbnail's size median %.1f ms (%.1f-%.1f), decoded "
                    "whole and scaled %.1f ms (%.1f-%.1f), PNG written %.2f ms\n",
                    a.median, a.min, a.max, b.median, b.min, b.max, c.median);
    }

    const QString vips = QStandardPaths::findExecutable(QStringLiteral("vipsthumbnail"));
    const QString pixbuf = QStandardPaths::findExecutable(QStringLiteral("gdk-pixbuf-thumbnailer"));

    zelk::TaskRunner runner;
    int threads = 0;
    {
        zelk::ThumbnailStore probe(runner, std::make_shared<zelk::ThumbnailMaker>(),
                                   zelk::ThumbnailStore::kDefaultBudgetBytes, workers);
        threads = probe.queue().workers();
    }
    std::printf("\n%d photos of 4000 x 3000 in %s; %d threads each (the thumbnail store's workers)\n", count,
                qPrintable(folder), threads);

    const int vipsBatch = std::max(1, std::min(8, count / (threads * 4)));
    std::vector<Contender> contenders;
    contenders.push_back({"Zelk (store and maker)", [&] {
                              QTemporaryDir cache(QDir::tempPath() + QStringLiteral("/zelk-thumbcache-XXXXXX"));
                              zelk::ThumbnailMakerOptions options;
                              options.cacheRoot = cache.path() + QStringLiteral("/thumbnails/");
                              options.useThumbnailers = false;
                              zelk::ThumbnailStore store(runner, std::make_shared<zelk::ThumbnailMaker>(options),
                                                         zelk::ThumbnailStore::kDefaultBudgetBytes, workers);
                              int done = 0;
                              QObject::connect(&store.queue(), &zelk::ThumbnailQueue::finished, [&] { ++done; });
                              QElapsedTimer clock;
                              clock.start();
                              store.setVisible(paths, {}, zelk::ThumbnailSize::Normal);
                              waitUntil([&] { return done == count; }, 600000);
                              const double ms = double(clock.nsecsElapsed()) / 1e6;
                              const int written = filesIn(options.cacheRoot + QStringLiteral("normal"));
                              if (written != count)
                                  std::printf("  Zelk wrote %d of %d thumbnails\n", written, count);
                              return ms;
                          }});
    if (!vips.isEmpty())
        contenders.push_back({"vipsthumbnail -s 128", [&] {
                                  QTemporaryDir cache(QDir::tempPath() + QStringLiteral("/zelk-vipscache-XXXXXX"));
                                  std::vector<QStringList> commands;
                                  for (int i = 0; i < count; i += vipsBatch) {
                                      QStringList args{QStringLiteral("--vips-concurrency=1"),
                                                       QStringLiteral("-s"),
                                                       QStringLiteral("128"),
                                                       QStringLiteral("-o"),
                                                       cache.path() + QStringLiteral("/%s.png"),
                                                       QStringLiteral("--")};
                                      for (int k = i; k < std::min(count, i + vipsBatch); ++k)
                                          args.append(paths[k]);
                                      commands.push_back(args);
                                  }
                                  int failures = 0;
                                  const double ms = runAll(vips, commands, threads, failures);
                                  const int written = filesIn(cache.path());
                                  if (failures || written != count)
                                      std::printf("  vipsthumbnail: %d failed, %d of %d written\n", failures, written,
                                                  count);
                                  return ms;
                              }});
    if (!pixbuf.isEmpty())
        contenders.push_back({"gdk-pixbuf-thumbnailer -s 128", [&] {
                                  QTemporaryDir cache(QDir::tempPath() + QStringLiteral("/zelk-pixbufcache-XXXXXX"));
                                  std::vector<QStringList> commands;
                                  for (int i = 0; i < count; ++i)
                                      commands.push_back({QStringLiteral("-s"), QStringLiteral("128"), paths[i],
                                                          cache.path() + QStringLiteral("/%1.png").arg(i)});
                                  int failures = 0;
                                  const double ms = runAll(pixbuf, commands, threads, failures);
                                  const int written = filesIn(cache.path());
                                  if (failures || written != count)
                                      std::printf("  gdk-pixbuf-thumbnailer: %d failed, %d of %d written\n", failures,
                                                  written, count);
                                  return ms;
                              }});
    if (vips.isEmpty() || pixbuf.isEmpty())
        std::printf("  (vipsthumbnail or gdk-pixbuf-thumbnailer missing: scripts/install-deps.sh bench)\n");

    std::printf("\nEvery thumbnail written, from an empty cache, %d interleaved rounds (vipsthumbnail: %d files a "
                "process)\n",
                rounds, vipsBatch);
    std::fflush(stdout);
    const Runs runs = interleave(contenders, rounds);
    printRuns(runs, {"Zelk (store and maker)", "vipsthumbnail -s 128", "gdk-pixbuf-thumbnailer -s 128"});
    if (!vips.isEmpty())
        printRatio(runs, "Zelk (store and maker)", "vipsthumbnail -s 128", "<= 1.20x");
    if (!pixbuf.isEmpty())
        printRatio(runs, "Zelk (store and maker)", "gdk-pixbuf-thumbnailer -s 128", "< 1.00x");
    std::fflush(stdout);

    // The window: the first screen of the same folder, made fresh and from
    // the cache, a round of each in turn.
    QTemporaryDir elsewhere(QDir::tempPath() + QStringLiteral("/zelk-thumbs-XXXXXX"));
    zelk::TForm1 form(QCoreApplication::applicationFilePath());
    form.resize(1200, 800);
    form.show();
    waitUntil([&] { return !form.folderView()->isListing(); }, 20000);
    zelk::FolderView *view = form.folderView();
    zelk::ThumbnailView *grid = view->view()->thumbnailView();
    const auto screenDone = [&] { return thumbnailsOnScreen(form, folder); };
    const auto visit = [&](const QString &where) {
        form.ShowFolder(where, QStringLiteral("*.*"));
        waitUntil([&] { return !form.folderView()->isListing(); }, 60000);
    };
    // From the report view on the folder, listed: the click on the
    // thumbnail button until the screen is whole.
    TickProbe probe;
    TickProbe::Gap worstFresh, worstCached;
    const auto firstScreen = [&](double &gap, TickProbe::Gap &worst) {
        visit(elsewhere.path() + u'/');
        visit(folder);
        probe.start();
        QElapsedTimer clock;
        clock.start();
        form.ThumbnailBtn->click();
        waitUntil(screenDone, 120000);
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        gap = probe.stop();
        if (probe.worstGap().ms > worst.ms)
            worst = probe.worstGap();
        form.ThumbnailBtn->click(); // back to the report view
        return ms;
    };
    std::vector<double> fresh, cached, gapFresh, gapCached;
    int cells = 0;
    for (int round = 0; round < rounds; ++round) {
        visit(elsewhere.path() + u'/');
        QDir(windowCache.path() + QStringLiteral("/thumbnails")).removeRecursively();
        double gap = 0;
        fresh.push_back(firstScreen(gap, worstFresh));
        gapFresh.push_back(gap);
        {
            const auto [first, last] = grid->shownRows();
            cells = last - first + 1;
        }
        // Whatever of the margin was still being made finishes before the
        // cached round reads the screen back.
        cached.push_back(firstScreen(gap, worstCached));
        gapCached.push_back(gap);
    }
    const Spread f = spreadOf(fresh), c = spreadOf(cached), gf = spreadOf(gapFresh), gc = spreadOf(gapCached);
    std::printf("\nThe window, 1200 x 800, %d cells a screen, %d rounds\n", cells, rounds);
    std::printf("  first screen made fresh     median %8.1f ms (min %8.1f, max %8.1f)   goal <= 1500 ms\n", f.median,
                f.min, f.max);
    std::printf("  first screen from the cache median %8.1f ms (min %8.1f, max %8.1f)   goal <= 300 ms\n", c.median,
                c.min, c.max);
    std::printf("  longest gap between two ticks of the 10 ms timer: made fresh median %.1f ms (max %.1f), "
                "from the cache median %.1f ms (max %.1f)   goal <= 16 ms\n",
                gf.median, gf.max, gc.median, gc.max);
    std::printf("  the longest gap's time (made fresh / from the cache): window's CPU %.1f / %.1f ms, waiting for a "
                "core %.1f / %.1f ms\n",
                worstFresh.cpu, worstCached.cpu, worstFresh.waitForCore, worstCached.waitForCore);
    return 0;
}
