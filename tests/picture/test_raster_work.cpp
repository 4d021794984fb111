/*
 * Checks the work estimates made for GIF, TIFF and icon files before decoding: pixels coded,
 * blocks scanned, bytes located. Each case builds a file in memory, passes it as a byte view to
 * the function under test and compares the result with a count worked out by hand. Altered or
 * shortened copies of the same file then cover the zero, partial and bounded results.
 */
#include "picture/gif_frames.h"
#include "picture/icon_entry.h"
#include "picture/tiff_strips.h"
#include "tests/support/hostile_rasters.h"

#include <QByteArray>
#include <QTest>

#include <cstdint>
#include <span>

using namespace mirvane;
using namespace mirvane::testing::hostile;

namespace {

// The span only views the array's memory, so the array must outlive it; a temporary lasts just to
// the end of the full expression.
std::span<const unsigned char> bytesOf(const QByteArray &bytes)
{
    return {reinterpret_cast<const unsigned char *>(bytes.constData()),
            static_cast<std::size_t>(bytes.size())};
}

// The pixels of gifCodingPast's codes: the first code one, then strings of 2 to 4,091 pixels
// as the table fills, then the longest again for each repeat.
std::uint64_t codedPixels(std::uint64_t repeats)
{
    return 4091ull * 4092 / 2 + 4091 * repeats;
}

} // namespace

class TestRasterWork : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this slot first and calls the one of the same name once per row.
    void countsTheCodesOfAGifsFirstImage_data();
    void countsTheCodesOfAGifsFirstImage();
    void stopsCountingPastTheBound();
    void countsTheStripsOfATiffAndTheirScans();
    void findsTheBytesOfAnIconsImage();
};

void TestRasterWork::countsTheCodesOfAGifsFirstImage_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<quint64>("pixels");

    const QByteArray gif = gifCodingPast(64, 10);
    QTest::newRow("codes of one table") << gifCodingPast(64, 0) << quint64(codedPixels(0));
    QTest::newRow("the longest string repeated") << gif << quint64(codedPixels(10));
    // Byte 25 is where blocks begin: 6 of signature, 7 of screen descriptor and 12 of a
    // four-colour table.
    QTest::newRow("after an extension")
        << gif.left(25) + QByteArray("\x21\xf9\x04\x00\x00\x00\x00\x00", 8) + gif.mid(25)
        << quint64(codedPixels(10));
    // Three bytes of codes: a clear, then strings of 1 to 6 pixels.
    QTest::newRow("cut short") << gif.left(40) << quint64(1 + 2 + 3 + 4 + 5 + 6);
    QTest::newRow("not a GIF") << QByteArray("GIF88a") + gif.mid(6) << quint64(0);
    QTest::newRow("no image") << gif.left(25) + ';' << quint64(0);
}

void TestRasterWork::countsTheCodesOfAGifsFirstImage()
{
    QFETCH(QByteArray, file);
    QFETCH(quint64, pixels);
    QCOMPARE(quint64(gifFirstImagePixels(bytesOf(file))), pixels);
}

void TestRasterWork::stopsCountingPastTheBound()
{
    const QByteArray gif = gifCodingPast(64, 100000);
    const std::uint64_t counted = gifFirstImagePixels(bytesOf(gif), 20'000'000);
    QVERIFY(counted > 20'000'000);
    // The total may pass the bound by at most one code's string, whose longest is 4,091 pixels.
    QVERIFY(counted <= 20'000'000 + 4091);
}

void TestRasterWork::countsTheStripsOfATiffAndTheirScans()
{
    const QByteArray few = tiffOfRepeatingJpegTiles(512, 256, 0);
    const TiffStrips base = readTiffStrips(bytesOf(few));
    QCOMPARE(quint64(base.strips), quint64(4));
    QCOMPARE(quint64(base.bufferedBlocks), quint64(4 * 32 * 32)); // four tiles of 32 x 32 blocks
    QVERIFY(base.scanBlocks >= 2 * base.bufferedBlocks);

    const TiffStrips many = readTiffStrips(bytesOf(tiffOfRepeatingJpegTiles(512, 256, 90)));
    QCOMPARE(many.bufferedBlocks, base.bufferedBlocks);
    // Each added scan goes over every buffered block again: 90 * 4,096 = 368,640 more.
    QCOMPARE(quint64(many.scanBlocks), quint64(base.scanBlocks + 90 * base.bufferedBlocks));

    // Deflate (8) in place of JPEG (7): the strips are not JPEG streams.
    QByteArray deflate = few;
    // Finds the directory entry by its little-endian tag 259, type 3 and count 1; the value sits 8
    // bytes into the entry. Writing it detaches the copy, so few stays JPEG for the later checks.
    const qsizetype compression = deflate.indexOf(QByteArray("\x03\x01\x03\x00\x01\x00", 6));
    QVERIFY(compression > 0);
    deflate[compression + 8] = 8;
    const TiffStrips deflated = readTiffStrips(bytesOf(deflate));
    QCOMPARE(quint64(deflated.strips), quint64(4));
    QCOMPARE(quint64(deflated.scanBlocks), quint64(0));
    // The bytes of the samples: 1024 x 1024 pixels of 4 samples, one strip.
    const TiffStrips samples = readTiffStrips(bytesOf(tiffOfSamples(1024, 4)));
    QCOMPARE(quint64(samples.strips), quint64(1));
    QCOMPARE(quint64(samples.sampleBytes), quint64(1024 * 1024 * 4));
    QCOMPARE(quint64(base.sampleBytes), quint64(512 * 512));
    // More strips than asked for: counted, their streams not read.
    const TiffStrips unread = readTiffStrips(bytesOf(few), 3);
    QCOMPARE(quint64(unread.strips), quint64(4));
    QCOMPARE(quint64(unread.scanBlocks), quint64(0));
    QCOMPARE(quint64(readTiffStrips(bytesOf(few.left(200))).scanBlocks), quint64(0));
}

void TestRasterWork::findsTheBytesOfAnIconsImage()
{
    const QByteArray png("\x89PNG\r\n\x1a\n-the rest of it-", 24);
    const QByteArray icon = iconOfPng(png, 20, 10);
    const auto image = iconImageBytes(bytesOf(icon), 0);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(image.data()), qsizetype(image.size())),
             png);
    QVERIFY(iconImageBytes(bytesOf(icon), 1).empty()); // the directory has one entry
    // The header takes 6 bytes and its one entry 16, so 30 bytes leave 8 of the image, 22 leave
    // none and 12 cut the entry itself.
    QCOMPARE(iconImageBytes(bytesOf(icon.left(30)), 0).size(), std::size_t(8));
    QVERIFY(iconImageBytes(bytesOf(icon.left(22)), 0).empty());
    QVERIFY(iconImageBytes(bytesOf(icon.left(12)), 0).empty());
}

QTEST_GUILESS_MAIN(TestRasterWork)
#include "test_raster_work.moc"
