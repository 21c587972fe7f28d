#pragma once

// Picture files for the preview tests, made in the test.
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

#include <vector>

namespace zelk::test {

// A picture whose four quarters have their own colours, so a test can tell
// stretched from cut and top-left from the rest.
inline QImage quarters(QSize size, QColor topLeft = Qt::red, QColor topRight = Qt::green, QColor bottomLeft = Qt::blue,
                       QColor bottomRight = Qt::yellow)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    const int w = size.width(), h = size.height();
    p.fillRect(0, 0, w / 2, h / 2, topLeft);
    p.fillRect(w / 2, 0, w - w / 2, h / 2, topRight);
    p.fillRect(0, h / 2, w / 2, h - h / 2, bottomLeft);
    p.fillRect(w / 2, h / 2, w - w / 2, h - h / 2, bottomRight);
    return image;
}

inline QByteArray encoded(const QImage &image, const char *format, int quality = -1)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    writer.write(image);
    return data;
}

// An animated GIF (Qt writes none): one solid frame per colour, at most
// four colours. Every pixel is coded as a literal after a clear code, which
// keeps the LZW codes three bits wide.
inline QByteArray animatedGif(QSize size, const std::vector<QColor> &frames)
{
    QByteArray gif("GIF89a");
    auto u16 = [&gif](int v) {
        gif.append(char(v & 0xff));
        gif.append(char((v >> 8) & 0xff));
    };
    u16(size.width());
    u16(size.height());
    gif.append(char(0x91)); // global table of 4 colours, 2 bits per primary
    gif.append('\0');
    gif.append('\0');
    for (int i = 0; i < 4; ++i) {
        const QColor c = i < int(frames.size()) ? frames[size_t(i)] : QColor(Qt::black);
        gif.append(char(c.red()));
        gif.append(char(c.green()));
        gif.append(char(c.blue()));
    }
    // Loop for ever: the animation extension.
    gif.append(QByteArray::fromHex("21FF0B") + "NETSCAPE2.0" + QByteArray::fromHex("0301000000"));
    for (size_t frame = 0; frame < frames.size(); ++frame) {
        gif.append(QByteArray::fromHex("21F904000A000000"));
        gif.append(char(0x2c));
        u16(0);
        u16(0);
        u16(size.width());
        u16(size.height());
        gif.append('\0');
        gif.append(char(2)); // LZW minimum code size

        QByteArray bits;
        quint32 acc = 0;
        int count = 0;
        auto put = [&](int code) {
            acc |= quint32(code) << count;
            count += 3;
            while (count >= 8) {
                bits.append(char(acc & 0xff));
                acc >>= 8;
                count -= 8;
            }
        };
        for (int i = 0; i < size.width() * size.height(); ++i) {
            put(4);          // clear
            put(int(frame)); // the pixel
        }
        put(5); // end of information
        if (count > 0)
            bits.append(char(acc & 0xff));
        for (qsizetype at = 0; at < bits.size(); at += 255) {
            const QByteArray block = bits.mid(at, 255);
            gif.append(char(block.size()));
            gif.append(block);
        }
        gif.append('\0');
    }
    gif.append(char(0x3b));
    return gif;
}

inline QByteArray svgPicture(QColor fill = Qt::blue)
{
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"20\" viewBox=\"0 0 40 20\">"
           "<rect x=\"0\" y=\"0\" width=\"40\" height=\"20\" fill=\""
        + fill.name().toLatin1() + "\"/></svg>";
}

} // namespace zelk::test
