// Device-independent bitmaps inside metafiles: every depth and compression the player reads,
// stored bottom-up or top-down, each a 2 x 2 picture stretched over the whole drawing.

#include "picture/metafile_player.h"
#include "picture/png_chunks.h"
#include "tests/picture/metafile_checks.h"
#include "tests/support/metafile_writer.h"

#include <QBuffer>
#include <QTest>

#include <algorithm>
#include <array>
#include <bit>
#include <functional>

using mirvane::metafile::EmfRecord;
using mirvane::testing::Dib;
using mirvane::testing::EmfWriter;
using mirvane::testing::near;
using mirvane::testing::put16;
using mirvane::testing::put32;

namespace {

constexpr QRgb kRed = qRgb(255, 0, 0);
constexpr QRgb kGreen = qRgb(0, 255, 0);
constexpr QRgb kBlue = qRgb(0, 0, 255);
constexpr QRgb kWhite = qRgb(255, 255, 255);
constexpr QRgb kBlack = qRgb(0, 0, 0);

// The picture's pixels: top left, top right, bottom left, bottom right.
using Quadrants = std::array<QRgb, 4>;
constexpr Quadrants kPicture{kRed, kGreen, kBlue, kWhite};

constexpr quint32 kBiRgb = 0;
constexpr quint32 kBiRle8 = 1;
constexpr quint32 kBiRle4 = 2;
constexpr quint32 kBiBitfields = 3;
constexpr quint32 kBiJpeg = 4;
constexpr quint32 kBiPng = 5;

QByteArray header(int depth, quint32 compression, bool topDown, quint32 coloursUsed,
                  quint32 imageSize, quint32 size = 40)
{
    QByteArray info;
    put32(info, size);
    put32(info, 2);
    put32(info, static_cast<quint32>(topDown ? -2 : 2));
    put16(info, 1);
    put16(info, static_cast<quint16>(depth));
    for (quint32 v : {compression, imageSize, 0u, 0u, coloursUsed, 0u})
        put32(info, v);
    while (static_cast<quint32>(info.size()) < size)
        info.append('\0');
    return info;
}

void quad(QByteArray &bytes, QRgb colour)
{
    for (int channel : {qBlue(colour), qGreen(colour), qRed(colour), 0})
        bytes.append(static_cast<char>(channel));
}

// The rows as stored: the picture's bottom row first, unless top-down.
std::array<std::array<int, 2>, 2> storedRows(bool topDown, const std::array<int, 4> &indices)
{
    const std::array<int, 2> top{indices[0], indices[1]};
    const std::array<int, 2> bottom{indices[2], indices[3]};
    return topDown ? std::array{top, bottom} : std::array{bottom, top};
}

// A palette DIB of depth 1, 4 or 8 whose pixels are these indices into the palette.
Dib paletted(int depth, bool topDown, const std::vector<QRgb> &palette,
             const std::array<int, 4> &indices)
{
    Dib dib{header(depth, kBiRgb, topDown, static_cast<quint32>(palette.size()), 0), {}, 2, 2};
    for (QRgb colour : palette)
        quad(dib.info, colour);
    for (const auto &row : storedRows(topDown, indices)) {
        quint32 word = 0; // the row's bits from the top, padded to 32
        for (int x = 0; x < 2; ++x)
            word |= static_cast<quint32>(row[static_cast<std::size_t>(x)])
                    << (32 - depth * (x + 1));
        for (int shift : {24, 16, 8, 0})
            dib.bits.append(static_cast<char>((word >> shift) & 0xFF));
    }
    return dib;
}

// A DIB of 16 or 32 bits a pixel; with masks, BI_BITFIELDS with them after the header.
Dib direct(int depth, bool topDown, const std::array<quint32, 3> *masks)
{
    Dib dib{header(depth, masks != nullptr ? kBiBitfields : kBiRgb, topDown, 0, 0), {}, 2, 2};
    const std::array<quint32, 3> standard =
        depth == 16 ? std::array<quint32, 3>{0x7C00, 0x03E0, 0x001F}
                    : std::array<quint32, 3>{0xFF0000, 0x00FF00, 0x0000FF};
    const std::array<quint32, 3> &used = masks != nullptr ? *masks : standard;
    if (masks != nullptr)
        for (quint32 mask : used)
            put32(dib.info, mask);
    const auto field = [](int value, quint32 mask) {
        const int shift = std::countr_zero(mask);
        const quint32 top = mask >> shift;
        return (static_cast<quint32>(value) * top / 255) << shift;
    };
    // Two pixels of 16 bits fill a row's four bytes; no padding is needed.
    for (const auto &row : storedRows(topDown, {0, 1, 2, 3})) {
        for (int index : row) {
            const QRgb c = kPicture[static_cast<std::size_t>(index)];
            const quint32 pixel =
                field(qRed(c), used[0]) | field(qGreen(c), used[1]) | field(qBlue(c), used[2]);
            if (depth == 16)
                put16(dib.bits, static_cast<quint16>(pixel));
            else
                put32(dib.bits, pixel);
        }
    }
    return dib;
}

// RLE8 or RLE4: each row a run of one pixel and a run of the next, then the end of the line.
Dib runLength(int depth)
{
    QByteArray bits;
    for (const auto &row : storedRows(false, {0, 1, 2, 3})) {
        if (depth == 8) {
            for (int index : row) {
                bits.append('\1');
                bits.append(static_cast<char>(index));
            }
        } else {
            bits.append('\2');
            bits.append(static_cast<char>((row[0] << 4) | row[1]));
        }
        bits.append('\0');
        bits.append('\0');
    }
    bits.append('\0');
    bits.append('\1');
    Dib dib{
        header(depth, depth == 8 ? kBiRle8 : kBiRle4, false, 4, static_cast<quint32>(bits.size())),
        bits, 2, 2};
    for (QRgb colour : kPicture)
        quad(dib.info, colour);
    return dib;
}

// The picture as a JPEG or PNG file inside a DIB of its size. The JPEG is 16 x 16, so each of
// its colour blocks holds one colour.
Dib embedded(const char *format, quint32 compression)
{
    const bool png = compression == kBiPng;
    QImage picture(png ? 2 : 16, png ? 2 : 16, QImage::Format_RGB32);
    const int half = picture.width() / 2;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, kPicture[static_cast<std::size_t>((y / half) * 2 + x / half)]);
    QByteArray file;
    QBuffer buffer(&file);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, format, 100);
    Dib dib{header(0, compression, false, 0, static_cast<quint32>(file.size())), file,
            picture.width(), picture.height()};
    dib.info.replace(4, 8, QByteArray(8, '\0'));
    for (int i : {0, 1})
        dib.info[4 + 4 * i] = static_cast<char>(picture.width());
    return dib;
}

// A bitmap of width x height of one kind, its pixels pixelAt(x, y) from the top left: "24-bit",
// "32-bit", "8-bit" (a palette of the colours used), "RLE8" or "JPEG".
Dib large(const QByteArray &kind, bool topDown, int width, int height,
          const std::function<QRgb(int, int)> &pixelAt)
{
    const auto headerOf = [&](int depth, quint32 compression, quint32 colours, quint32 size) {
        QByteArray info;
        put32(info, 40);
        put32(info, static_cast<quint32>(width));
        put32(info, static_cast<quint32>(topDown ? -height : height));
        put16(info, 1);
        put16(info, static_cast<quint16>(depth));
        for (quint32 v : {compression, size, 0u, 0u, colours, 0u})
            put32(info, v);
        return info;
    };
    const auto storedY = [&](int stored) { return topDown ? stored : height - 1 - stored; };
    Dib dib{{}, {}, width, height};
    if (kind == "JPEG") {
        QImage picture(width, height, QImage::Format_RGB32);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                picture.setPixel(x, y, pixelAt(x, y));
        QBuffer buffer(&dib.bits);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "JPEG", 100);
        dib.info = headerOf(0, kBiJpeg, 0, static_cast<quint32>(dib.bits.size()));
        return dib;
    }
    if (kind == "8-bit" || kind == "RLE8") {
        std::vector<QRgb> palette;
        std::vector<std::vector<char>> indices(static_cast<std::size_t>(height));
        for (int stored = 0; stored < height; ++stored)
            for (int x = 0; x < width; ++x) {
                const QRgb colour = pixelAt(x, storedY(stored));
                auto at = std::find(palette.begin(), palette.end(), colour);
                if (at == palette.end())
                    at = palette.insert(palette.end(), colour);
                indices[static_cast<std::size_t>(stored)].push_back(
                    static_cast<char>(at - palette.begin()));
            }
        for (const auto &row : indices) {
            if (kind == "8-bit") {
                dib.bits.append(row.data(), static_cast<qsizetype>(row.size()));
                while (dib.bits.size() % 4 != 0)
                    dib.bits.append('\0');
                continue;
            }
            for (std::size_t x = 0; x < row.size();) { // runs of one index, up to 255 long
                std::size_t end = x;
                while (end < row.size() && end - x < 255 && row[end] == row[x])
                    ++end;
                dib.bits.append(static_cast<char>(end - x));
                dib.bits.append(row[x]);
                x = end;
            }
            dib.bits.append(QByteArray("\0\0", 2));
        }
        if (kind == "RLE8")
            dib.bits.append(QByteArray("\0\1", 2));
        dib.info =
            headerOf(8, kind == "RLE8" ? kBiRle8 : kBiRgb, static_cast<quint32>(palette.size()),
                     kind == "RLE8" ? static_cast<quint32>(dib.bits.size()) : 0);
        for (QRgb colour : palette)
            quad(dib.info, colour);
        return dib;
    }
    const bool wide = kind == "32-bit";
    dib.info = headerOf(wide ? 32 : 24, kBiRgb, 0, 0);
    for (int stored = 0; stored < height; ++stored) {
        QByteArray line;
        for (int x = 0; x < width; ++x) {
            const QRgb c = pixelAt(x, storedY(stored));
            for (int channel : {qBlue(c), qGreen(c), qRed(c)})
                line.append(static_cast<char>(channel));
            if (wide)
                line.append('\0');
        }
        while (line.size() % 4 != 0)
            line.append('\0');
        dib.bits += line;
    }
    return dib;
}

// Four quadrants as kPicture's, but the top left one a checkerboard of single black and white
// pixels: drawn far smaller than its size, it should come out as their mean.
QRgb checkeredPicture(int x, int y, int width, int height)
{
    const bool left = x < width / 2;
    const bool top = y < height / 2;
    if (left && top)
        return (x + y) % 2 == 0 ? kBlack : kWhite;
    return kPicture[static_cast<std::size_t>((top ? 0 : 2) + (left ? 0 : 1))];
}

// The DIB stretched over the whole drawing, drawn at 100 x 100.
QImage rendered(const Dib &dib)
{
    return mirvane::testing::rendered(
        EmfWriter()
            .raw(EmfRecord::StretchDiBits, mirvane::testing::stretchDiBits(0, 0, 1000, 1000, dib))
            .bytes());
}

} // namespace

Q_DECLARE_METATYPE(Dib)
Q_DECLARE_METATYPE(Quadrants)

class TestDib : public QObject
{
    Q_OBJECT

private slots:
    void refusesPngChunksLongerThanTheFile_data();
    void refusesPngChunksLongerThanTheFile();
    void drawsEveryKind_data();
    void drawsEveryKind();
    void drawsLargeBitmapsSmall_data();
    void drawsLargeBitmapsSmall();
    void drawsPartOfALargeBitmap();
};

void TestDib::drawsEveryKind_data()
{
    QTest::addColumn<Dib>("dib");
    QTest::addColumn<Quadrants>("expected");

    const std::vector<QRgb> four{kRed, kGreen, kBlue, kWhite};
    for (bool topDown : {false, true}) {
        const QByteArray order = topDown ? " top-down" : " bottom-up";
        QTest::newRow("8-bit" + order) << paletted(8, topDown, four, {0, 1, 2, 3}) << kPicture;
        QTest::newRow("4-bit" + order) << paletted(4, topDown, four, {0, 1, 2, 3}) << kPicture;
        QTest::newRow("1-bit" + order) << paletted(1, topDown, {kRed, kBlue}, {0, 1, 1, 0})
                                       << Quadrants{kRed, kBlue, kBlue, kRed};
        QTest::newRow("16-bit 5-5-5" + order) << direct(16, topDown, nullptr) << kPicture;
        QTest::newRow("32-bit" + order) << direct(32, topDown, nullptr) << kPicture;
    }
    QTest::newRow("24-bit bottom-up")
        << mirvane::testing::dib24(2, 2, {kBlue, kWhite, kRed, kGreen}) << kPicture;
    static const std::array<quint32, 3> rgb565{0xF800, 0x07E0, 0x001F};
    static const std::array<quint32, 3> swapped{0x000000FF, 0x0000FF00, 0x00FF0000};
    QTest::newRow("16-bit bit fields 5-6-5") << direct(16, false, &rgb565) << kPicture;
    QTest::newRow("32-bit bit fields, red in the low byte")
        << direct(32, false, &swapped) << kPicture;
    QTest::newRow("RLE8") << runLength(8) << kPicture;
    QTest::newRow("RLE4") << runLength(4) << kPicture;
    // A palette of two whose pixels also use index 3: those are black, as GDI shows them.
    QTest::newRow("8-bit palette shorter than its indices")
        << paletted(8, false, {kRed, kGreen}, {0, 1, 3, 1})
        << Quadrants{kRed, kGreen, kBlack, kGreen};
    // The old core header is not read: nothing is drawn.
    Dib core = paletted(8, false, four, {0, 1, 2, 3});
    core.info.replace(0, 4, QByteArray("\x0C\0\0\0", 4));
    QTest::newRow("core header") << core << Quadrants{kWhite, kWhite, kWhite, kWhite};

    QTest::newRow("JPEG inside") << embedded("JPEG", kBiJpeg) << kPicture;
    QTest::newRow("PNG inside") << embedded("PNG", kBiPng) << kPicture;
    // A PNG whose own header claims 40000 x 40000 pixels is left out before it is decoded.
    Dib huge = embedded("PNG", kBiPng);
    huge.bits.replace(16, 8, QByteArray("\0\0\x9C\x40\0\0\x9C\x40", 8));
    QTest::newRow("PNG claiming too many pixels")
        << huge << Quadrants{kWhite, kWhite, kWhite, kWhite};
    Dib cut = embedded("JPEG", kBiJpeg);
    cut.bits.truncate(20);
    QTest::newRow("JPEG cut short") << cut << Quadrants{kWhite, kWhite, kWhite, kWhite};
}

void TestDib::drawsEveryKind()
{
    QFETCH(Dib, dib);
    QFETCH(Quadrants, expected);
    const QImage image = rendered(dib);
    QVERIFY(!image.isNull());
    const QPoint centres[] = {{25, 25}, {75, 25}, {25, 75}, {75, 75}};
    for (std::size_t i = 0; i < 4; ++i) {
        const QRgb actual = image.pixel(centres[i]);
        QVERIFY2(near(actual, expected[i]), qPrintable(QStringLiteral("quadrant %1: %2,%3,%4")
                                                           .arg(i)
                                                           .arg(qRed(actual))
                                                           .arg(qGreen(actual))
                                                           .arg(qBlue(actual))));
    }
}

// Bitmaps of many times the drawing's pixels, which are decoded smaller: still the right way up,
// their quadrants where they belong, and a fine pattern averaged rather than picked from.
void TestDib::drawsLargeBitmapsSmall_data()
{
    QTest::addColumn<Dib>("dib");
    const auto picture = [](int width, int height) {
        return [width, height](int x, int y) { return checkeredPicture(x, y, width, height); };
    };
    for (bool topDown : {false, true}) {
        const QByteArray order = topDown ? " top-down" : " bottom-up";
        for (const char *kind : {"24-bit", "32-bit", "8-bit"})
            QTest::newRow(kind + order) << large(kind, topDown, 600, 400, picture(600, 400));
    }
    // Odd sizes: the last columns and rows average fewer pixels.
    QTest::newRow("24-bit, odd size") << large("24-bit", false, 601, 403, picture(601, 403));
    QTest::newRow("RLE8") << large("RLE8", false, 600, 400, picture(600, 400));
    QTest::newRow("JPEG inside") << large("JPEG", false, 800, 800, picture(800, 800));
}

void TestDib::drawsLargeBitmapsSmall()
{
    QFETCH(Dib, dib);
    const QImage image = rendered(dib);
    QVERIFY(!image.isNull());
    const Quadrants expected{qRgb(128, 128, 128), kGreen, kBlue, kWhite};
    // Every pixel of each quadrant, but for a band along the edges between them.
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 100; ++x) {
            if (std::abs(x - 50) < 3 || std::abs(y - 50) < 3)
                continue;
            const QRgb want =
                expected[static_cast<std::size_t>((y < 50 ? 0 : 2) + (x < 50 ? 0 : 1))];
            const QRgb actual = image.pixel(x, y);
            QVERIFY2(near(actual, want, 20), qPrintable(QStringLiteral("%1,%2: %3,%4,%5")
                                                            .arg(x)
                                                            .arg(y)
                                                            .arg(qRed(actual))
                                                            .arg(qGreen(actual))
                                                            .arg(qBlue(actual))));
        }
    }
}

// A source rectangle of a large bitmap, counted from the bottom of a bottom-up one: its top
// right quadrant over the whole drawing.
void TestDib::drawsPartOfALargeBitmap()
{
    for (bool topDown : {false, true}) {
        const Dib dib = large("24-bit", topDown, 600, 400,
                              [](int x, int y) { return checkeredPicture(x, y, 600, 400); });
        QByteArray payload = mirvane::testing::stretchDiBits(0, 0, 1000, 1000, dib);
        // xSrc, ySrc, cxSrc, cySrc
        const std::array<quint32, 4> source{300, topDown ? 0u : 200u, 300, 200};
        for (std::size_t i = 0; i < source.size(); ++i) {
            QByteArray field;
            put32(field, source[i]);
            payload.replace(static_cast<qsizetype>(24 + 4 * i), 4, field);
        }
        const QImage image =
            mirvane::testing::rendered(EmfWriter().raw(EmfRecord::StretchDiBits, payload).bytes());
        QVERIFY(!image.isNull());
        for (QPoint at :
             {QPoint(2, 2), QPoint(97, 2), QPoint(50, 50), QPoint(2, 97), QPoint(97, 97)})
            QVERIFY2(near(image.pixel(at), kGreen, 20),
                     qPrintable(QStringLiteral("%1 at %2,%3")
                                    .arg(QString::number(image.pixel(at), 16))
                                    .arg(at.x())
                                    .arg(at.y())));
    }
}

void TestDib::refusesPngChunksLongerThanTheFile_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("fits");
    const auto chunk = [](const char *type, quint32 length, int bytes) {
        QByteArray c;
        for (int shift = 24; shift >= 0; shift -= 8)
            c.append(static_cast<char>((length >> shift) & 0xFF));
        c.append(type, 4);
        c.append(QByteArray(bytes + 4, '\0')); // the data and the check sum
        return c;
    };
    const QByteArray signature("\x89PNG\r\n\x1A\n", 8);
    const QByteArray header = signature + chunk("IHDR", 13, 13);
    QTest::newRow("chunks that fit") << header + chunk("tEXt", 5, 5) + chunk("IDAT", 3, 3) << true;
    QTest::newRow("text that claims 2 GB") << header + chunk("tEXt", 0x7E000019u, 5) << false;
    QTest::newRow("a chunk one byte past the end") << header + chunk("pHYs", 10, 9) << false;
    // The pixel data streams; what follows it is not set aside before the pixels.
    QTest::newRow("pixel data that claims more") << header + chunk("IDAT", 0x7E000000u, 5) << true;
    QTest::newRow("not a PNG file") << QByteArray("\xFF\xD8\xFF\xE0 a JPEG") << true;
}

void TestDib::refusesPngChunksLongerThanTheFile()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, fits);
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t *>(file.data()),
                                              static_cast<std::size_t>(file.size()));
    QCOMPARE(mirvane::pngChunksFit(bytes), fits);
}

QTEST_MAIN(TestDib)
#include "test_dib.moc"
