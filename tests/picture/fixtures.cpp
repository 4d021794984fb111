#include "tests/picture/fixtures.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QtEndian>

#include <algorithm>

namespace mirvane::testing {

namespace {

void appendLe16(QByteArray &bytes, int value)
{
    bytes.append(char(value & 0xff));
    bytes.append(char((value >> 8) & 0xff));
}

void appendLe32(QByteArray &bytes, quint32 value)
{
    appendLe16(bytes, int(value & 0xffff));
    appendLe16(bytes, int(value >> 16));
}

void appendBe32(QByteArray &bytes, quint32 value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.append(char((value >> shift) & 0xff));
}

quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xffffffffu;
    for (char byte : bytes) {
        crc ^= quint8(byte);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

} // namespace

QByteArray encoded(const QImage &image, const char *format, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (!writer.write(image))
        qFatal("cannot write a %s fixture: %s", format, qPrintable(writer.errorString()));
    return bytes;
}

// Every code is 9 bits wide: a clear code is sent often enough that the code table never grows
// into 10-bit codes, which keeps the LZW stream trivial.
QByteArray gifBytes(const QImage &picture)
{
    const QImage indexed = picture.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
    QByteArray gif("GIF89a");
    appendLe16(gif, indexed.width());
    appendLe16(gif, indexed.height());
    gif.append(char(0xf7)); // a global table of 256 colours
    gif.append(char(0));
    gif.append(char(0));
    for (int i = 0; i < 256; ++i) {
        const QRgb rgb = i < indexed.colorCount() ? indexed.color(i) : 0;
        gif.append(char(qRed(rgb)));
        gif.append(char(qGreen(rgb)));
        gif.append(char(qBlue(rgb)));
    }
    gif.append(char(0x2c));
    appendLe16(gif, 0);
    appendLe16(gif, 0);
    appendLe16(gif, indexed.width());
    appendLe16(gif, indexed.height());
    gif.append(char(0));
    gif.append(char(8)); // LZW minimum code size

    QByteArray data;
    quint32 bits = 0;
    int bitCount = 0;
    const auto put = [&](int code) {
        bits |= quint32(code) << bitCount;
        bitCount += 9;
        while (bitCount >= 8) {
            data.append(char(bits & 0xff));
            bits >>= 8;
            bitCount -= 8;
        }
    };
    int sinceClear = 0;
    put(256);
    for (int y = 0; y < indexed.height(); ++y) {
        for (int x = 0; x < indexed.width(); ++x) {
            if (sinceClear == 200) {
                put(256);
                sinceClear = 0;
            }
            put(indexed.pixelIndex(x, y));
            ++sinceClear;
        }
    }
    put(257);
    if (bitCount > 0)
        data.append(char(bits & 0xff));
    for (qsizetype at = 0; at < data.size(); at += 255) {
        const QByteArray block = data.mid(at, 255);
        gif.append(char(block.size()));
        gif.append(block);
    }
    gif.append(char(0));
    gif.append(char(0x3b));
    return gif;
}

// Qt writes one size per icon file; two of its files are joined into one.
QByteArray icoWithTwoSizes(const QImage &first, const QImage &second)
{
    const QByteArray a = encoded(first, "ico");
    const QByteArray b = encoded(second, "ico");
    const auto imageData = [](const QByteArray &ico) {
        const quint32 offset = qFromLittleEndian<quint32>(ico.constData() + 6 + 12);
        return ico.mid(offset);
    };
    const QByteArray dataA = imageData(a);
    const QByteArray dataB = imageData(b);
    QByteArray ico;
    appendLe16(ico, 0);
    appendLe16(ico, 1);
    appendLe16(ico, 2);
    QByteArray entryA = a.mid(6, 16);
    QByteArray entryB = b.mid(6, 16);
    const quint32 offsetA = 6 + 2 * 16;
    const quint32 offsetB = offsetA + quint32(dataA.size());
    qToLittleEndian<quint32>(offsetA, entryA.data() + 12);
    qToLittleEndian<quint32>(offsetB, entryB.data() + 12);
    return ico + entryA + entryB + dataA + dataB;
}

QByteArray shortPaletteBmp(const QColor &first, const QColor &second)
{
    constexpr int width = 30;
    constexpr int height = 10;
    constexpr int stride = 32;
    constexpr int tableSize = 2 * 4;
    QByteArray bmp("BM");
    appendLe32(bmp, 14 + 40 + tableSize + stride * height);
    appendLe32(bmp, 0);
    appendLe32(bmp, 14 + 40 + tableSize);
    appendLe32(bmp, 40);
    appendLe32(bmp, width);
    appendLe32(bmp, height);
    appendLe16(bmp, 1);
    appendLe16(bmp, 8);
    appendLe32(bmp, 0);
    appendLe32(bmp, stride * height);
    appendLe32(bmp, 2835);
    appendLe32(bmp, 2835);
    appendLe32(bmp, 2); // colours used
    appendLe32(bmp, 0);
    for (const QColor &colour : {first, second}) {
        bmp.append(char(colour.blue()));
        bmp.append(char(colour.green()));
        bmp.append(char(colour.red()));
        bmp.append(char(0));
    }
    for (int y = 0; y < height; ++y) {
        bmp.append(QByteArray(10, char(0)));
        bmp.append(QByteArray(10, char(1)));
        bmp.append(QByteArray(10, char(200)));
        bmp.append(QByteArray(stride - width, char(0)));
    }
    return bmp;
}

QByteArray bmp32(int width, int height, bool topDown, const std::function<QRgb(int, int)> &pixel)
{
    const quint32 pixelBytes = quint32(width) * quint32(height) * 4;
    QByteArray bmp("BM");
    appendLe32(bmp, 14 + 40 + pixelBytes);
    appendLe32(bmp, 0);
    appendLe32(bmp, 14 + 40);
    appendLe32(bmp, 40);
    appendLe32(bmp, quint32(width));
    appendLe32(bmp, quint32(topDown ? -height : height));
    appendLe16(bmp, 1);
    appendLe16(bmp, 32);
    appendLe32(bmp, 0); // BI_RGB: no bit fields
    appendLe32(bmp, pixelBytes);
    appendLe32(bmp, 2835);
    appendLe32(bmp, 2835);
    appendLe32(bmp, 0);
    appendLe32(bmp, 0);
    for (int row = 0; row < height; ++row) {
        const int y = topDown ? row : height - 1 - row;
        for (int x = 0; x < width; ++x) {
            const QRgb colour = pixel(x, y);
            bmp.append(char(qBlue(colour)));
            bmp.append(char(qGreen(colour)));
            bmp.append(char(qRed(colour)));
            bmp.append(char(qAlpha(colour)));
        }
    }
    return bmp;
}

QByteArray exifJpeg(const QImage &picture, int orientation, int type, bool bigEndian)
{
    const auto put16 = [bigEndian](QByteArray &bytes, quint32 value) {
        const char high = char((value >> 8) & 0xff);
        const char low = char(value & 0xff);
        bytes.append(bigEndian ? high : low);
        bytes.append(bigEndian ? low : high);
    };
    const auto put32 = [&](QByteArray &bytes, quint32 value) {
        put16(bytes, bigEndian ? value >> 16 : value & 0xffff);
        put16(bytes, bigEndian ? value & 0xffff : value >> 16);
    };
    QByteArray tiff(bigEndian ? "MM" : "II", 2);
    put16(tiff, 42);
    put32(tiff, 8); // offset of the first directory
    put16(tiff, 1); // one entry
    put16(tiff, 0x0112);
    put16(tiff, quint32(type));
    put32(tiff, 1);
    if (type == 3) {
        put16(tiff, quint32(orientation));
        put16(tiff, 0);
    } else {
        put32(tiff, quint32(orientation));
    }
    put32(tiff, 0); // no next directory
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;

    QByteArray segment("\xff\xe1", 2);
    segment.append(char((payload.size() + 2) >> 8));
    segment.append(char((payload.size() + 2) & 0xff));
    segment.append(payload);
    QByteArray jpeg = encoded(picture, "jpeg", 95);
    jpeg.insert(2, segment); // right after the start-of-image marker
    return jpeg;
}

QByteArray rle8Bmp(int width, int height, const std::array<QColor, 4> &colours)
{
    QByteArray pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; x += 10) {
            pixels.append(char(std::min(10, width - x)));
            pixels.append(char((x / 10 + y / 5) % 4));
        }
        pixels.append(2, char(0)); // end of line
    }
    pixels.append(char(0));
    pixels.append(char(1)); // end of bitmap
    const int tableSize = 4 * 4;
    QByteArray bmp("BM");
    appendLe32(bmp, quint32(14 + 40 + tableSize + pixels.size()));
    appendLe32(bmp, 0);
    appendLe32(bmp, 14 + 40 + tableSize);
    appendLe32(bmp, 40);
    appendLe32(bmp, quint32(width));
    appendLe32(bmp, quint32(height));
    appendLe16(bmp, 1);
    appendLe16(bmp, 8);
    appendLe32(bmp, 1); // BI_RLE8
    appendLe32(bmp, quint32(pixels.size()));
    appendLe32(bmp, 2835);
    appendLe32(bmp, 2835);
    appendLe32(bmp, 4);
    appendLe32(bmp, 0);
    for (const QColor &colour : colours) {
        bmp.append(char(colour.blue()));
        bmp.append(char(colour.green()));
        bmp.append(char(colour.red()));
        bmp.append(char(0));
    }
    return bmp + pixels;
}

QByteArray pngFile(quint32 width, quint32 height, const QByteArray &zlibData, PngKind kind,
                   const PngChunks &extraChunks)
{
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    const auto chunk = [&png](const QByteArray &type, const QByteArray &data) {
        appendBe32(png, quint32(data.size()));
        png.append(type + data);
        appendBe32(png, crc32(type + data));
    };
    QByteArray header;
    appendBe32(header, width);
    appendBe32(header, height);
    header.append(char(kind.bitDepth));
    header.append(char(kind.colourType));
    header.append(2, char(0)); // deflate, adaptive filtering
    header.append(char(kind.interlaced ? 1 : 0));
    chunk("IHDR", header);
    for (const auto &[type, data] : extraChunks)
        chunk(type, data);
    if (!zlibData.isEmpty())
        chunk("IDAT", zlibData);
    chunk("IEND", QByteArray());
    return png;
}

QByteArray pngOf(int width, int height, PngKind kind, int channels,
                 const std::function<quint32(int, int, int)> &sample, const PngChunks &extraChunks)
{
    struct Pass
    {
        int x0, y0, dx, dy;
    };
    const QList<Pass> passes =
        kind.interlaced ? QList<Pass>{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                      {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}
                        : QList<Pass>{{0, 0, 1, 1}};
    QByteArray raw;
    for (const Pass &pass : passes) {
        if (pass.x0 >= width || pass.y0 >= height)
            continue;
        for (int y = pass.y0; y < height; y += pass.dy) {
            raw.append(char(0)); // no filter
            quint32 bits = 0;
            int bitCount = 0;
            for (int x = pass.x0; x < width; x += pass.dx) {
                for (int channel = 0; channel < channels; ++channel) {
                    bits = (bits << kind.bitDepth) | sample(x, y, channel);
                    bitCount += kind.bitDepth;
                    while (bitCount >= 8) {
                        raw.append(char((bits >> (bitCount - 8)) & 0xff));
                        bitCount -= 8;
                    }
                }
            }
            if (bitCount > 0)
                raw.append(char((bits << (8 - bitCount)) & 0xff));
        }
    }
    // qCompress puts the length in front of the zlib stream.
    return pngFile(quint32(width), quint32(height), qCompress(raw).mid(4), kind, extraChunks);
}

QByteArray pngHeaderOnly(quint32 width, quint32 height)
{
    return pngFile(width, height, QByteArray());
}

// One fixed-Huffman block of "copy 258 bytes from 1 back" codes, 13 bits for each 258 bytes.
QByteArray blackPngBomb(quint32 width, quint32 height)
{
    const quint64 rawSize = quint64(height) * (1 + quint64(width) * 3); // filter byte + RGB
    QByteArray zlib("\x78\x01", 2);
    quint64 bits = 0;
    int bitCount = 0;
    const auto putBits = [&](quint32 value, int count) { // least significant bit first
        bits |= quint64(value) << bitCount;
        bitCount += count;
        while (bitCount >= 8) {
            zlib.append(char(bits & 0xff));
            bits >>= 8;
            bitCount -= 8;
        }
    };
    const auto putCode = [&](quint32 code, int length) { // Huffman codes go most significant first
        quint32 reversed = 0;
        for (int i = 0; i < length; ++i)
            reversed |= ((code >> i) & 1u) << (length - 1 - i);
        putBits(reversed, length);
    };
    putBits(1, 1);    // the final block
    putBits(1, 2);    // fixed Huffman codes
    putCode(0x30, 8); // literal 0
    const quint64 copies = (rawSize - 1) / 258;
    for (quint64 i = 0; i < copies; ++i) {
        putCode(0xc5, 8); // length 258
        putCode(0, 5);    // distance 1
    }
    for (quint64 i = 0; i < (rawSize - 1) % 258; ++i)
        putCode(0x30, 8);
    putCode(0, 7); // end of block
    if (bitCount > 0)
        putBits(0, 8 - bitCount);
    appendBe32(zlib, quint32((rawSize % 65521) << 16 | 1)); // Adler-32 of zeros
    return pngFile(width, height, zlib);
}

QString writeFixture(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write the fixture %s", qPrintable(path));
    return path;
}

QImage gradientStart()
{
    QImage image(351, 270, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 255 / 350, y * 255 / 269, 77));
    return image;
}

} // namespace mirvane::testing
