#pragma once

// What the benchmarks that drive a window wait for, and the photos they
// make.

#include "ui/app/TForm1.h"
#include "ui/listing/FileListView.h"
#include "ui/listing/FolderView.h"
#include "ui/listing/ThumbnailView.h"
#include "ui/preview/ThumbnailStore.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QEventLoop>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>
#include <QSize>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <vector>

// Waits, without spinning, until the window's listing is in.
inline void waitForListing(zelk::TForm1 &form)
{
    while (form.folderView()->isListing()) {
        QEventLoop loop;
        QObject::connect(&form, &zelk::TForm1::folderShown, &loop, &QEventLoop::quit);
        QTimer::singleShot(200, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

// Whether every row the thumbnail grid shows of `folder` has its thumbnail,
// or is known to have none.
inline bool thumbnailsOnScreen(zelk::TForm1 &form, const QString &folder)
{
    zelk::FolderView *view = form.folderView();
    zelk::ThumbnailStore *store = view->thumbnailStore();
    const auto [first, last] = view->view()->thumbnailView()->shownRows();
    if (!store || first < 0)
        return false;
    for (int row = first; row <= last; ++row) {
        const QString path = folder + form.FileList[size_t(row)].name;
        if (store->thumbnail(path, view->thumbnailSize()).isNull() && !store->unavailable(path, view->thumbnailSize()))
            return false;
    }
    return true;
}

// How a made-up photo looks: soft shapes on a sky of two colours, and with
// `grain` noise on every pixel, so that the JPEG has the size and the
// decoding cost of a real one.
struct PhotoLook
{
    int shapes = 200;
    int smallestRadius = 5;
    bool grain = false;
};

// A photo's sky: a gradient of two colours the seed picks, corner to corner.
inline void paintSky(QPainter &p, QSize size, int seed)
{
    QLinearGradient sky(0, 0, size.width(), size.height());
    sky.setColorAt(0, QColor::fromHsv((seed * 47) % 360, 120, 230));
    sky.setColorAt(1, QColor::fromHsv((seed * 47 + 120) % 360, 160, 90));
    p.fillRect(QRect(QPoint(0, 0), size), sky);
}

inline QImage photo(QSize size, int seed, const PhotoLook &look)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    paintSky(p, size, seed);
    QRandomGenerator random(quint32(seed + 1));
    p.setPen(Qt::NoPen);
    for (int i = 0; i < look.shapes; ++i) {
        p.setBrush(QColor::fromHsv(random.bounded(360), random.bounded(80, 255), random.bounded(60, 255),
                                   random.bounded(40, 200)));
        const int r = random.bounded(look.smallestRadius, size.width() / 8);
        p.drawEllipse(QPoint(random.bounded(size.width()), random.bounded(size.height())), r, r);
    }
    p.end();
    if (look.grain) {
        for (int y = 0; y < size.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < size.width(); ++x) {
                const int g = int(random.bounded(24)) - 12;
                const QRgb c = line[x];
                line[x] = qRgb(std::clamp(qRed(c) + g, 0, 255), std::clamp(qGreen(c) + g, 0, 255),
                               std::clamp(qBlue(c) + g, 0, 255));
            }
        }
    }
    return image;
}

// `kinds` different photos as JPEG files' contents: a folder of many photos
// writes these again and again (the decoding costs the same, the making is
// much faster).
inline std::vector<QByteArray> jpegPhotos(QSize size, int kinds, int quality, const PhotoLook &look)
{
    std::vector<QByteArray> out;
    for (int k = 0; k < kinds; ++k) {
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(quality);
        writer.write(photo(size, k, look));
        out.push_back(data);
    }
    return out;
}

// "--photos N" and "--size WxH" from the command line, where given.
inline void photoArguments(int argc, char **argv, int &count, QSize &size)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "--photos") == 0) {
            count = std::max(2, std::atoi(argv[++i]));
        } else if (qstrcmp(argv[i], "--size") == 0) {
            const QList<QByteArray> wh = QByteArray(argv[++i]).split('x');
            if (wh.size() == 2)
                size = QSize(wh[0].toInt(), wh[1].toInt());
        }
    }
}
