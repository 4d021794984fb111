#pragma once

// Small hand-made picture files whose decoding is far more work than their size and their
// pictures' size suggest. The tests write them small; the open must refuse them or show them
// within its bound.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QtEndian>

#include <algorithm>
#include <vector>

namespace mirvane::testing::hostile {

// The picture as a progressive JPEG whose last scan comes again count times: each repeat takes a
// few bytes and is a pass of the decoder over the whole image.
inline QByteArray jpegRepeatingAScan(const QImage &picture, int count)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    writer.write(picture);
    const qsizetype end = jpeg.lastIndexOf("\xff\xd9");
    const qsizetype last = jpeg.lastIndexOf("\xff\xda");
    const QByteArray scan = jpeg.mid(last, end - last);
    jpeg.truncate(end);
    for (int i = 0; i < count; ++i)
        jpeg += scan;
    return jpeg + "\xff\xd9";
}

// A GIF of side x side pixels of one colour whose codes, after building the longest string
// the code table holds (4,091 pixels), repeat it `repeats` times, 12 bits each: a decoder
// works through all those pixels whatever the image's size.
inline QByteArray gifCodingPast(int side, int repeats)
{
    QByteArray codes;
    quint32 bits = 0;
    int bitCount = 0;
    const auto put = [&](quint32 code, int size) {
        bits |= code << bitCount;
        bitCount += size;
        for (; bitCount >= 8; bitCount -= 8, bits >>= 8)
            codes += static_cast<char>(bits & 0xff);
    };
    constexpr int kMinimumSize = 2;
    constexpr quint32 kClear = 1u << kMinimumSize;
    int size = kMinimumSize + 1;
    put(kClear, size);
    put(0, size);
    for (quint32 next = kClear + 2; next < 4096;) { // each code the one the decoder adds now
        put(next++, size);
        if (next == (1u << size) && size < 12)
            ++size;
    }
    for (int i = 0; i < repeats; ++i)
        put(4095, 12);
    put(kClear + 1, 12);
    if (bitCount > 0)
        codes += static_cast<char>(bits & 0xff);

    QByteArray gif("GIF89a");
    const auto put16 = [&gif](int value) {
        gif += static_cast<char>(value & 0xff);
        gif += static_cast<char>((value >> 8) & 0xff);
    };
    put16(side);
    put16(side);
    gif += QByteArray("\xf1\x00\x00", 3); // a table of four colours
    gif += QByteArray("\x40\x80\xc0\xff\xff\xff\x00\x00\x00\xff\x00\x00", 12);
    gif += ',';
    put16(0);
    put16(0);
    put16(side);
    put16(side);
    gif += '\0';
    gif += static_cast<char>(kMinimumSize);
    for (qsizetype at = 0; at < codes.size(); at += 255) {
        const QByteArray block = codes.mid(at, 255);
        gif += static_cast<char>(block.size());
        gif += block;
    }
    return gif + QByteArray("\x00;", 2);
}

inline void putLe(QByteArray &to, quint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        to += static_cast<char>((value >> (8 * i)) & 0xff);
}

struct TiffTag
{
    quint16 tag;
    quint16 type; // 3 SHORT, 4 LONG
    quint32 count;
    quint32 value; // or where the values are
};

// A little-endian TIFF's header and data with a directory of the tags after them.
inline QByteArray withTiffDirectory(QByteArray tiff, const std::vector<TiffTag> &tags)
{
    if (tiff.size() % 2 != 0)
        tiff += '\0';
    const auto directory = static_cast<quint32>(tiff.size());
    for (int i = 0; i < 4; ++i)
        tiff[4 + i] = static_cast<char>((directory >> (8 * i)) & 0xff);
    putLe(tiff, static_cast<quint32>(tags.size()), 2);
    for (const TiffTag &tag : tags) {
        putLe(tiff, tag.tag, 2);
        putLe(tiff, tag.type, 2);
        putLe(tiff, tag.count, 4);
        putLe(tiff, tag.value, tag.type == 3 && tag.count == 1 ? 2 : 4);
        if (tag.type == 3 && tag.count == 1)
            putLe(tiff, 0, 2);
    }
    putLe(tiff, 0, 4);
    return tiff;
}

// A grey picture of side x side as a TIFF of tiles of tileSide, each a progressive JPEG whose
// last scan comes again `repeats` times (the TIFF library takes up to a hundred scans a tile).
inline QByteArray tiffOfRepeatingJpegTiles(int side, int tileSide, int repeats)
{
    QImage tile(tileSide, tileSide, QImage::Format_Grayscale8);
    tile.fill(qRgb(128, 128, 128));
    const QByteArray jpeg = jpegRepeatingAScan(tile, repeats);
    const int across = (side + tileSide - 1) / tileSide;
    const auto tiles = static_cast<quint32>(across * across);
    QByteArray tiff("II*\0\0\0\0\0", 8); // every tile the same stream, stored once
    const auto streamAt = static_cast<quint32>(tiff.size());
    tiff += jpeg;
    if (tiff.size() % 2 != 0)
        tiff += '\0';
    // As SHORTs, 2 bytes a tile: the stream starts at 8 and is short.
    const auto offsetsAt = static_cast<quint32>(tiff.size());
    for (quint32 i = 0; i < tiles; ++i)
        putLe(tiff, streamAt, 2);
    const auto countsAt = static_cast<quint32>(tiff.size());
    for (quint32 i = 0; i < tiles; ++i)
        putLe(tiff, static_cast<quint32>(jpeg.size()), 2);
    const auto sideValue = static_cast<quint32>(side);
    const auto tileValue = static_cast<quint32>(tileSide);
    return withTiffDirectory(tiff, {{256, 4, 1, sideValue},
                                    {257, 4, 1, sideValue},
                                    {258, 3, 1, 8},
                                    {259, 3, 1, 7}, // JPEG
                                    {262, 3, 1, 1},
                                    {277, 3, 1, 1},
                                    {284, 3, 1, 1},
                                    {322, 4, 1, tileValue},
                                    {323, 4, 1, tileValue},
                                    {324, 3, tiles, offsetsAt},
                                    {325, 3, tiles, countsAt}});
}

// A zlib stream of at least count zero bytes, written as a literal 0 and copies of 258 bytes
// from one back (13 bits each) in a block of the fixed codes.
inline QByteArray deflatedZeros(qint64 count)
{
    QByteArray stream("\x78\x01", 2);
    quint32 bits = 0;
    int bitCount = 0;
    const auto put = [&](quint32 code, int length) { // a code, its first bit first
        for (int i = length - 1; i >= 0; --i) {
            bits |= ((code >> i) & 1u) << bitCount;
            if (++bitCount == 8) {
                stream += static_cast<char>(bits);
                bits = 0;
                bitCount = 0;
            }
        }
    };
    put(1, 1);    // the last block
    put(2, 2);    // of the fixed codes (type 1, its low bit first)
    put(0x30, 8); // the literal 0
    const qint64 copies = (std::max<qint64>(count, 1) - 1 + 257) / 258;
    for (qint64 i = 0; i < copies; ++i) {
        put(0xc5, 8); // a length of 258
        put(0, 5);    // from 1 back
    }
    put(0, 7); // the end of the block
    if (bitCount > 0)
        stream += static_cast<char>(bits);
    const qint64 total = 1 + 258 * copies;
    const quint32 adler = static_cast<quint32>(total % 65521) << 16 | 1u;
    for (int i = 3; i >= 0; --i)
        stream += static_cast<char>((adler >> (8 * i)) & 0xff);
    return stream;
}

// A black picture of side x side with `samples` (3 or more) 8-bit samples a pixel, one grey and
// the others extra, in one strip compressed with Deflate.
inline QByteArray tiffOfSamples(int side, int samples)
{
    const QByteArray strip = deflatedZeros(qint64(side) * side * samples);
    QByteArray tiff("II*\0\0\0\0\0", 8);
    tiff += strip;
    if (tiff.size() % 2 != 0)
        tiff += '\0';
    const auto bitsAt = static_cast<quint32>(tiff.size());
    for (int i = 0; i < samples; ++i)
        putLe(tiff, 8, 2);
    const auto extraAt = static_cast<quint32>(tiff.size());
    for (int i = 1; i < samples; ++i)
        putLe(tiff, 0, 2); // of no stated meaning
    const auto sideValue = static_cast<quint32>(side);
    const auto count = static_cast<quint32>(samples);
    return withTiffDirectory(tiff, {{256, 4, 1, sideValue},
                                    {257, 4, 1, sideValue},
                                    {258, 3, count, bitsAt},
                                    {259, 3, 1, 8}, // Deflate
                                    {262, 3, 1, 1},
                                    {273, 4, 1, 8},
                                    {277, 3, 1, count},
                                    {278, 4, 1, sideValue},
                                    {279, 4, 1, static_cast<quint32>(strip.size())},
                                    {284, 3, 1, 1},
                                    {338, 3, count - 1, extraAt}});
}

// An icon file of one image, the PNG file given.
inline QByteArray iconOfPng(const QByteArray &png, int width, int height)
{
    QByteArray icon("\0\0\1\0\1\0", 6); // an icon of one image
    icon += static_cast<char>(width & 0xff);
    icon += static_cast<char>(height & 0xff);
    icon += QByteArray("\0\0\1\0\x20\0", 6);                    // no palette, one plane, 32 bits
    for (const qsizetype value : {png.size(), qsizetype(22)}) { // its size, where it starts
        const quint32 le = qToLittleEndian(static_cast<quint32>(value));
        icon.append(reinterpret_cast<const char *>(&le), 4);
    }
    return icon + png;
}

// An 8-bit BMP of 1 x height pixels in RLE8: one run, then the end of the picture (the rows
// after the first are left to the reader's fill).
inline QByteArray narrowBmp(qint32 height)
{
    QByteArray bmp("BM", 2);
    const auto put = [&bmp](auto value) {
        const auto le = qToLittleEndian(value);
        bmp.append(reinterpret_cast<const char *>(&le), sizeof le);
    };
    const QByteArray pixels("\x01\x00\x00\x00\x00\x01", 6); // a run, the end of line, of all
    const quint32 start = 14 + 40 + 8;
    for (const quint32 value : {start + quint32(pixels.size()), 0u, start, 40u})
        put(value);
    put(qint32(1));
    put(height);
    put(quint16(1));
    put(quint16(8));
    for (const quint32 value : {1u, quint32(pixels.size()), 2835u, 2835u, 2u, 0u}) // BI_RLE8
        put(value);
    bmp += QByteArray("\x1e\x1e\xc8\x00\xff\xff\xff\x00", 8); // red, white
    return bmp + pixels;
}

struct HostileRaster
{
    const char *name;
    const char *suffix;
    QByteArray (*write)();
};

// The shapes at the size the benchmark measures them.
inline std::vector<HostileRaster> hostileRasters()
{
    return {
        {"GIF coding 2.9 G pixels of 256 x 256 in 1 MB", "gif",
         [] { return gifCodingPast(256, 700'000); }},
        {"TIFF of JPEG tiles of 95 passes, 16 Mpx", "tif",
         [] { return tiffOfRepeatingJpegTiles(4096, 1024, 90); }},
        {"TIFF of 256k JPEG tiles of 16 x 16", "tif",
         [] { return tiffOfRepeatingJpegTiles(8192, 16, 0); }},
        {"TIFF of 64 samples a pixel in one strip", "tif", [] { return tiffOfSamples(4096, 64); }},
        {"icon of a PNG claiming 2 GB", "ico",
         [] {
             QImage picture(20, 10, QImage::Format_RGB32);
             picture.fill(Qt::red);
             QByteArray png;
             QBuffer buffer(&png);
             buffer.open(QIODevice::WriteOnly);
             picture.save(&buffer, "png");
             png.insert(33, QByteArray("\x7E\x00\x00\x19tEXtComment\0big", 19));
             return iconOfPng(png, 20, 10);
         }},
        {"BMP of 1 x 64 Mi pixels in RLE8", "bmp", [] { return narrowBmp(64 << 20); }},
    };
}

} // namespace mirvane::testing::hostile
