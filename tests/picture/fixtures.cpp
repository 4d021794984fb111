#include "tests/picture/fixtures.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QtEndian>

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

QByteArray exifJpeg(const QImage &picture, int orientation)
{
    QByteArray tiff("MM", 2);
    tiff.append(char(0));
    tiff.append(char(0x2a));
    appendBe32(tiff, 8); // offset of the first directory
    tiff.append(char(0));
    tiff.append(char(1));               // one entry
    tiff.append("\x01\x12\x00\x03", 4); // Orientation, SHORT
    appendBe32(tiff, 1);
    tiff.append(char(0));
    tiff.append(char(orientation));
    tiff.append(2, char(0));
    appendBe32(tiff, 0); // no next directory
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;

    QByteArray segment("\xff\xe1", 2);
    segment.append(char((payload.size() + 2) >> 8));
    segment.append(char((payload.size() + 2) & 0xff));
    segment.append(payload);
    QByteArray jpeg = encoded(picture, "jpeg", 95);
    jpeg.insert(2, segment); // right after the start-of-image marker
    return jpeg;
}

QByteArray pngFile(quint32 width, quint32 height, const QByteArray &zlibData)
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
    header.append("\x08\x02\x00\x00\x00", 5); // 8-bit RGB
    chunk("IHDR", header);
    if (!zlibData.isEmpty())
        chunk("IDAT", zlibData);
    chunk("IEND", QByteArray());
    return png;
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

} // namespace mirvane::testing
