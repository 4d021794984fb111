// EMF+ drawing: what GDI+ would show, seen in the colours of the drawn pixels, and the EMF
// records a dual file carries beside it drawn only where EMF+ hands drawing back to them.

#include "picture/metafile_player.h"
#include "tests/picture/metafile_checks.h"
#include "tests/support/metafile_writer.h"

#include <QFontDatabase>
#include <QRawFont>
#include <QTest>

#include <functional>

using mirvane::metafile::EmfPlusObject;
using mirvane::metafile::EmfPlusRecord;
using mirvane::metafile::EmfRecord;
using mirvane::metafile::Metafile;
using mirvane::metafile::Outcome;
using mirvane::testing::EmfPlusWriter;
using mirvane::testing::EmfWriter;
using mirvane::testing::floatBits;
using mirvane::testing::near;
using mirvane::testing::put16;
using mirvane::testing::put32;
using mirvane::testing::rendered;
using mirvane::testing::WmfWriter;

namespace {

// The EMF is 1000 device pixels square; drawn at 100 x 100 (rendered's size), one pixel is 10
// of them. GDI+'s anti-aliasing and gradients are matched within this many steps a channel.
constexpr int kTolerance = 12;

QString describe(QRgb c)
{
    return QStringLiteral("(%1, %2, %3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c));
}

#define QVERIFY_COLOUR(image, x, y, expected)                                                      \
    QVERIFY2(near((image).pixel(x, y), expected, kTolerance),                                      \
             qPrintable(QStringLiteral("at %1, %2: %3, not %4")                                    \
                            .arg(x)                                                                \
                            .arg(y)                                                                \
                            .arg(describe((image).pixel(x, y)), describe(expected))))

int pixelsLike(const QImage &image, const QRect &area, QRgb colour, int tolerance = 40)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (near(image.pixel(x, y), colour, tolerance))
                ++count;
    return count;
}

constexpr quint32 kOpaqueRed = 0xFFFF0000;
constexpr quint32 kOpaqueBlue = 0xFF0000FF;
constexpr quint32 kOpaqueGreen = 0xFF00FF00;

// A file of EMF+ records alone.
QByteArray plusFile(const EmfPlusWriter &records)
{
    return EmfWriter().plus(records).bytes();
}

QByteArray words16(std::initializer_list<quint16> values)
{
    QByteArray bytes;
    for (quint16 v : values)
        put16(bytes, v);
    return bytes;
}

// A 2 x 2 bitmap of 32-bit ARGB pixels, in rows from the top.
QByteArray bitmap2x2(QRgb topLeft, QRgb topRight, QRgb bottomLeft, QRgb bottomRight)
{
    QByteArray pixels;
    for (QRgb c : {topLeft, topRight, bottomLeft, bottomRight})
        put32(pixels, c);
    return EmfPlusWriter::bitmapData(2, 2, 8, 0x0026200A, pixels);
}

} // namespace

class TestEmfPlus : public QObject
{
    Q_OBJECT

private slots:
    void blendsTranslucentFills();
    void shadesLinearGradients();
    void drawsDashedTranslucentPens();
    void drawsAPenOfNoWidthAPixelWide();
    void drawsArrowCaps();
    void drawsStringsInTheirFont();
    void leavesOutStringsSqueezedToSlivers_data();
    void leavesOutStringsSqueezedToSlivers();
    void drawsBitmapImages();
    void fillsClosedCurves();
    void clipsToAPath();
    void containersKeepTheirTransform();
    void pageUnitsScaleTheWorld();
    void dualFilesShowTheirEmfPlusDrawing();
    void getDcHandsDrawingBackToEmf();
    void skipsDamagedRecords();
    void boundsTheWorkOfManyFills();
    void drawsHatchPatterns();
    void drawsTextureBrushes();
    void shadesPathGradients();
    void drawsIndexedAndSixteenBitBitmaps();
    void drawsMetafileImages();
    void nestsMetafileImagesWithinLimits();
    void appliesImageEffectsToTheNextImage();
    void sourceCopyReplacesWhatLiesBeneath();
    void takesTerminalServerState();
    void strokesAndFillsAPath();
    void drawsGlyphIndicesInTheirOwnFace();
    void drawsEachEndOfAPenInItsOwnCap();
};

void TestEmfPlus::blendsTranslucentFills()
{
    // A 50 % red over opaque blue, and a 4 % black shadow over white: translucent fills blend,
    // as an EMF fallback's opaque ones cannot.
    const QImage image = rendered(EmfWriter()
                                      .plus(EmfPlusWriter()
                                                .header(false)
                                                .fillRect(QRectF(0, 0, 500, 1000), kOpaqueBlue)
                                                .fillRect(QRectF(250, 0, 750, 500), 0x80FF0000)
                                                .fillRect(QRectF(0, 600, 1000, 400), 0x0A000000))
                                      .bytes());
    QVERIFY(!image.isNull());
    QVERIFY_COLOUR(image, 10, 70, qRgb(0, 0, 245)); // blue, under the shadow
    QVERIFY_COLOUR(image, 10, 20, qRgb(0, 0, 255));
    QVERIFY_COLOUR(image, 35, 20, qRgb(128, 0, 127));
    QVERIFY_COLOUR(image, 80, 20, qRgb(255, 127, 127));
    QVERIFY_COLOUR(image, 80, 80, qRgb(245, 245, 245));
}

void TestEmfPlus::shadesLinearGradients()
{
    const QImage image =
        rendered(EmfWriter()
                     .plus(EmfPlusWriter()
                               .header(false)
                               .linearBrush(1, QRectF(0, 0, 1000, 1000), kOpaqueRed, kOpaqueBlue)
                               .fillRectWith(QRectF(0, 0, 1000, 1000), 1))
                     .bytes());
    QVERIFY_COLOUR(image, 1, 50, qRgb(253, 0, 2));
    QVERIFY_COLOUR(image, 50, 50, qRgb(127, 0, 128));
    QVERIFY_COLOUR(image, 98, 50, qRgb(2, 0, 253));
    // Across, not down: a column is one colour.
    QCOMPARE(image.pixel(30, 5), image.pixel(30, 95));

    // Blend factors, far more of them than Qt's colour table holds: the start colour to 30 %
    // of the way, then the end colour; and a curve, the square of the way across.
    const auto blended = [](const std::function<float(float)> &factor) {
        std::vector<std::pair<float, float>> blend;
        constexpr int kFactors = 5000;
        for (int i = 0; i < kFactors; ++i) {
            const float at = static_cast<float>(i) / (kFactors - 1);
            blend.emplace_back(at, factor(at));
        }
        return rendered(
            EmfWriter()
                .plus(EmfPlusWriter()
                          .header(false)
                          .linearBrush(1, QRectF(0, 0, 1000, 1000), kOpaqueRed, kOpaqueBlue, blend)
                          .fillRectWith(QRectF(0, 0, 1000, 1000), 1))
                .bytes());
    };
    const QImage step = blended([](float at) { return at < 0.3f ? 0.0f : 1.0f; });
    QVERIFY_COLOUR(step, 28, 50, qRgb(255, 0, 0));
    QVERIFY_COLOUR(step, 32, 50, qRgb(0, 0, 255));
    const QImage curve = blended([](float at) { return at * at; });
    QVERIFY_COLOUR(curve, 50, 50, qRgb(190, 0, 65));
    QVERIFY_COLOUR(curve, 80, 50, qRgb(92, 0, 163));
}

void TestEmfPlus::drawsDashedTranslucentPens()
{
    // A 40-pixel-wide half-black dashed line across the middle: grey dashes, white gaps,
    // nothing black.
    const QImage image = rendered(EmfWriter()
                                      .plus(EmfPlusWriter()
                                                .header(false)
                                                .pen(1, 40, 0x80000000, 1)
                                                .drawLines(1, {{0, 500}, {1000, 500}}))
                                      .bytes());
    const QRect row(0, 50, 100, 1);
    const int grey = pixelsLike(image, row, qRgb(127, 127, 127), 20);
    const int white = pixelsLike(image, row, qRgb(255, 255, 255), 20);
    QVERIFY2(grey > 30 && white > 15,
             qPrintable(QStringLiteral("%1 grey, %2 white").arg(grey).arg(white)));
    QCOMPARE(pixelsLike(image, image.rect(), qRgb(0, 0, 0), 60), 0);
    // Four pixels wide on the drawing, centred on the line.
    QVERIFY_COLOUR(image, 2, 46, qRgb(255, 255, 255));
    QVERIFY_COLOUR(image, 2, 54, qRgb(255, 255, 255));
}

void TestEmfPlus::drawsAPenOfNoWidthAPixelWide()
{
    // A pen of no width draws a pixel of the drawing at full strength, whatever the scale;
    // a pen a tenth of a pixel wide on the drawing is as much fainter.
    const auto line = [](float width) {
        return rendered(EmfWriter()
                            .plus(EmfPlusWriter()
                                      .header(false)
                                      .pen(1, width, 0xFF000000)
                                      .drawLines(1, {{0, 505}, {1000, 505}}))
                            .bytes());
    };
    const QImage none = line(0);
    QVERIFY(qGray(none.pixel(50, 50)) < 64);
    const QImage thin = line(1);
    QVERIFY(qGray(thin.pixel(50, 50)) > 160 && qGray(thin.pixel(50, 50)) < 250);
}

void TestEmfPlus::drawsArrowCaps()
{
    // A 20-pixel pen with an adjustable arrow at its end, four widths wide and long, filled.
    QByteArray pen;
    using mirvane::testing::put32;
    for (quint32 v : {0xDBC01002u, 0u, 0x1000u, 0u, floatBits(20)})
        put32(pen, v);
    put32(pen, 60); // the cap: version, type and 13 fields
    for (quint32 v : {0xDBC01002u, 1u, floatBits(4), floatBits(4), floatBits(0), 1u, 0u, 0u, 0u,
                      floatBits(10), floatBits(1), 0u, 0u, 0u, 0u})
        put32(pen, v);
    pen += EmfPlusWriter::solidBrushData(0xFF000000);
    const QImage image = rendered(EmfWriter()
                                      .plus(EmfPlusWriter()
                                                .header(false)
                                                .object(EmfPlusObject::Pen, 1, pen)
                                                .drawLines(1, {{100, 500}, {700, 500}}))
                                      .bytes());
    QVERIFY_COLOUR(image, 40, 50, qRgb(0, 0, 0)); // the line
    QVERIFY_COLOUR(image, 40, 46, qRgb(255, 255, 255));
    QVERIFY_COLOUR(image, 64, 48, qRgb(0, 0, 0));       // the arrow, wider than the line
    QVERIFY_COLOUR(image, 74, 50, qRgb(255, 255, 255)); // nothing past the tip
}

void TestEmfPlus::leavesOutStringsSqueezedToSlivers_data()
{
    // A string under a world transform that stretches it one way and squeezes it the other,
    // drawn at 400 x 400: glyphs as wide as 1,300 pixels and a pixel tall were more than
    // FreeType's rasteriser takes, and Qt then read a glyph image that was not there.
    QTest::addColumn<float>("across");
    QTest::addColumn<float>("down");
    QTest::addColumn<bool>("drawn");
    QTest::newRow("stretched 4 to 1, drawn") << 2.0f << 0.5f << true;
    QTest::newRow("squeezed a thousand to 1, left out") << 65.0f << 0.065f << false;
}

void TestEmfPlus::leavesOutStringsSqueezedToSlivers()
{
    QFETCH(float, across);
    QFETCH(float, down);
    QFETCH(bool, drawn);
    const QImage image = rendered(
        EmfWriter()
            .plus(EmfPlusWriter()
                      .header(false)
                      .record(EmfPlusRecord::SetWorldTransform, 0,
                              {floatBits(across), 0, 0, floatBits(down), 0, floatBits(400)})
                      .font(1, 50, QStringLiteral("Arial"))
                      .drawString(1, 0xFF000000, QRectF(0, 0, 0, 0), "ABCDEFGH")
                      .record(EmfPlusRecord::ResetWorldTransform, 0)
                      .fillRect(QRectF(900, 900, 100, 100), kOpaqueRed))
            .bytes(),
        QSize(400, 400));
    // The rest of the picture is drawn either way.
    QVERIFY(!image.isNull());
    QVERIFY_COLOUR(image, 390, 390, qRgb(255, 0, 0));
    QCOMPARE(pixelsLike(image, image.rect(), qRgb(0, 0, 0), 160) > 0, drawn);
}

void TestEmfPlus::drawsStringsInTheirFont()
{
    if (!QFontDatabase::hasFamily(QStringLiteral("Liberation Sans")) &&
        !QFontDatabase::hasFamily(QStringLiteral("Arial")))
        QSKIP("Neither Arial nor its stand-in is installed");
    // A black "HH" of a 300-pixel em from the top left of the right half: ink there only.
    const QImage image =
        rendered(EmfWriter()
                     .plus(EmfPlusWriter()
                               .header(false)
                               .font(1, 300, QStringLiteral("Arial"))
                               .drawString(1, 0xFF000000, QRectF(500, 100, 0, 0), "HH"))
                     .bytes());
    const int inside = pixelsLike(image, QRect(50, 10, 50, 40), qRgb(0, 0, 0), 100);
    QVERIFY2(inside > 100, qPrintable(QString::number(inside)));
    QCOMPARE(pixelsLike(image, QRect(0, 0, 48, 100), qRgb(0, 0, 0), 100), 0);
    QCOMPARE(pixelsLike(image, QRect(0, 50, 100, 50), qRgb(0, 0, 0), 100), 0);
    // A translucent blue string over it is drawn as translucent.
    const QImage blue =
        rendered(EmfWriter()
                     .plus(EmfPlusWriter()
                               .header(false)
                               .font(1, 300, QStringLiteral("Arial"))
                               .drawString(1, 0x800000FF, QRectF(500, 100, 0, 0), "HH"))
                     .bytes());
    QVERIFY(pixelsLike(blue, QRect(50, 10, 50, 40), qRgb(127, 127, 255), 20) > 50);
    // The same characters as a driver string, from a baseline at each glyph's own position:
    // the second H far to the right of the first.
    QByteArray driver;
    using mirvane::testing::put16;
    using mirvane::testing::put32;
    for (quint32 v : {0xFF000000u, 1u, 0u, 2u}) // colour, characters not glyphs, no matrix
        put32(driver, v);
    put16(driver, 'H');
    put16(driver, 'H');
    for (float v : {100.0f, 400.0f, 700.0f, 400.0f})
        put32(driver, floatBits(v));
    const QImage spaced =
        rendered(EmfWriter()
                     .plus(EmfPlusWriter()
                               .header(false)
                               .font(1, 300, QStringLiteral("Arial"))
                               .raw(EmfPlusRecord::DrawDriverString, 0x8001, driver))
                     .bytes());
    QVERIFY(pixelsLike(spaced, QRect(10, 19, 20, 21), qRgb(0, 0, 0), 100) > 50);
    QVERIFY(pixelsLike(spaced, QRect(70, 19, 20, 21), qRgb(0, 0, 0), 100) > 50);
    QCOMPARE(pixelsLike(spaced, QRect(35, 0, 30, 100), qRgb(0, 0, 0), 100), 0);
    QCOMPARE(pixelsLike(spaced, QRect(0, 42, 100, 58), qRgb(0, 0, 0), 100), 0);
}

void TestEmfPlus::drawsBitmapImages()
{
    // A 2 x 1 bitmap, red then half-transparent blue, in two parts of an object, drawn over
    // the top half on a green fill.
    using mirvane::testing::put32;
    QByteArray bitmap;
    for (quint32 v : {0xDBC01002u, 1u, 2u, 1u, 8u, 0x0026200Au, 0u, 0xFFFF0000u, 0x800000FFu})
        put32(bitmap, v);
    QByteArray first;
    put32(first, static_cast<quint32>(bitmap.size()));
    first += bitmap.left(20);
    QByteArray dest;
    for (quint32 v : {0u, 2u})
        put32(dest, v);
    for (float v : {0.0f, 0.0f, 2.0f, 1.0f, 0.0f, 0.0f, 1000.0f, 500.0f})
        put32(dest, floatBits(v));
    const QImage image =
        rendered(EmfWriter()
                     .plus(EmfPlusWriter()
                               .header(false)
                               .fillRect(QRectF(0, 0, 1000, 1000), kOpaqueGreen)
                               .raw(EmfPlusRecord::Object, 0x8000 | 0x0500 | 4, first)
                               .raw(EmfPlusRecord::Object, 0x0500 | 4, bitmap.mid(20))
                               .raw(EmfPlusRecord::DrawImage, 4, dest))
                     .bytes());
    QVERIFY_COLOUR(image, 10, 25, qRgb(255, 0, 0));
    QVERIFY_COLOUR(image, 90, 25, qRgb(0, 128, 127));
    QVERIFY_COLOUR(image, 50, 75, qRgb(0, 255, 0));
    // Every part may carry the flag, the last as well: the object is whole once its parts
    // hold its size, and an object after it in the same slot is one of its own (a blue pixel
    // here, which the first image's parts do not take in).
    QByteArray last;
    put32(last, static_cast<quint32>(bitmap.size()));
    last += bitmap.mid(20);
    QByteArray blue;
    for (quint32 v : {0xDBC01002u, 1u, 1u, 1u, 4u, 0x0026200Au, 0u, 0xFF0000FFu})
        put32(blue, v);
    QByteArray lower;
    for (quint32 v : {0u, 2u})
        put32(lower, v);
    for (float v : {0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 500.0f, 1000.0f, 500.0f})
        put32(lower, floatBits(v));
    const QImage flagged =
        rendered(EmfWriter()
                     .plus(EmfPlusWriter()
                               .header(false)
                               .fillRect(QRectF(0, 0, 1000, 1000), kOpaqueGreen)
                               .raw(EmfPlusRecord::Object, 0x8000 | 0x0500 | 4, first)
                               .raw(EmfPlusRecord::Object, 0x8000 | 0x0500 | 4, last)
                               .raw(EmfPlusRecord::DrawImage, 4, dest)
                               .object(EmfPlusObject::Image, 4, blue)
                               .raw(EmfPlusRecord::DrawImage, 4, lower))
                     .bytes());
    QVERIFY_COLOUR(flagged, 10, 25, qRgb(255, 0, 0));
    QVERIFY_COLOUR(flagged, 90, 25, qRgb(0, 128, 127));
    QVERIFY_COLOUR(flagged, 50, 75, qRgb(0, 0, 255));
}

void TestEmfPlus::fillsClosedCurves()
{
    // A closed cardinal spline through the middles of the sides bulges out past the diamond
    // of its points, but not to the corners.
    QByteArray curve;
    using mirvane::testing::put32;
    for (quint32 v : {kOpaqueBlue, floatBits(0.5f), 4u})
        put32(curve, v);
    for (float v : {500.0f, 100.0f, 900.0f, 500.0f, 500.0f, 900.0f, 100.0f, 500.0f})
        put32(curve, floatBits(v));
    const QImage image = rendered(
        EmfWriter()
            .plus(EmfPlusWriter().header(false).raw(EmfPlusRecord::FillClosedCurve, 0x8000, curve))
            .bytes());
    QVERIFY_COLOUR(image, 50, 50, qRgb(0, 0, 255));
    QVERIFY_COLOUR(image, 26, 26, qRgb(0, 0, 255)); // outside the diamond, inside the curve
    QVERIFY_COLOUR(image, 12, 12, qRgb(255, 255, 255));
}

void TestEmfPlus::clipsToAPath()
{
    // A triangle clip: the fill of everything shows inside it only. Set again after the
    // reset and an unclipped fill, it holds as the first time.
    const QImage image = rendered(EmfWriter()
                                      .plus(EmfPlusWriter()
                                                .header(false)
                                                .polygonPath(1, {{0, 0}, {1000, 0}, {0, 1000}})
                                                .record(EmfPlusRecord::SetClipPath, 1)
                                                .fillRect(QRectF(0, 0, 1000, 1000), kOpaqueGreen)
                                                .record(EmfPlusRecord::ResetClip, 0)
                                                .fillRect(QRectF(900, 900, 100, 100), kOpaqueRed)
                                                .record(EmfPlusRecord::SetClipPath, 1)
                                                .fillRect(QRectF(0, 0, 800, 800), kOpaqueBlue))
                                      .bytes());
    QVERIFY_COLOUR(image, 20, 20, qRgb(0, 0, 255));
    QVERIFY_COLOUR(image, 70, 70, qRgb(255, 255, 255));
    QVERIFY_COLOUR(image, 95, 95, qRgb(255, 0, 0)); // after the reset, nothing is clipped
    // A clip rectangle with a smaller one cut out of it (combine mode 4, exclude).
    const QImage frame = rendered(
        EmfWriter()
            .plus(EmfPlusWriter()
                      .header(false)
                      .record(EmfPlusRecord::SetClipRect, 0,
                              {floatBits(200), floatBits(200), floatBits(600), floatBits(600)})
                      .record(EmfPlusRecord::SetClipRect, 0x0400,
                              {floatBits(400), floatBits(400), floatBits(200), floatBits(200)})
                      .fillRect(QRectF(0, 0, 1000, 1000), kOpaqueGreen))
            .bytes());
    QVERIFY_COLOUR(frame, 10, 10, qRgb(255, 255, 255));
    QVERIFY_COLOUR(frame, 21, 21, qRgb(0, 255, 0));
    QVERIFY_COLOUR(frame, 79, 79, qRgb(0, 255, 0));
    QVERIFY_COLOUR(frame, 81, 50, qRgb(255, 255, 255));
    QVERIFY_COLOUR(frame, 50, 50, qRgb(255, 255, 255));
}

void TestEmfPlus::containersKeepTheirTransform()
{
    // Inside a container moved right by half and scaled down by two, a full-size fill covers
    // the top right quarter; after it ends, the next fill is back at the top left.
    const QImage image =
        rendered(EmfWriter()
                     .plus(EmfPlusWriter()
                               .header(false)
                               .record(EmfPlusRecord::BeginContainerNoParams, 0, {7})
                               .translate(500, 0)
                               .record(EmfPlusRecord::ScaleWorldTransform, 0,
                                       {floatBits(0.5f), floatBits(0.5f)})
                               .fillRect(QRectF(0, 0, 1000, 1000), kOpaqueBlue)
                               .record(EmfPlusRecord::EndContainer, 0, {7})
                               .fillRect(QRectF(0, 0, 200, 200), kOpaqueRed))
                     .bytes());
    QVERIFY_COLOUR(image, 75, 25, qRgb(0, 0, 255));
    QVERIFY_COLOUR(image, 75, 75, qRgb(255, 255, 255));
    QVERIFY_COLOUR(image, 40, 25, qRgb(255, 255, 255));
    QVERIFY_COLOUR(image, 10, 10, qRgb(255, 0, 0));
    // A container that maps a source rectangle onto a destination one.
    QByteArray container;
    for (float v : {500.0f, 500.0f, 500.0f, 500.0f, 0.0f, 0.0f, 1000.0f, 1000.0f})
        mirvane::testing::put32(container, floatBits(v));
    mirvane::testing::put32(container, 3);
    const QImage mapped = rendered(EmfWriter()
                                       .plus(EmfPlusWriter()
                                                 .header(false)
                                                 .raw(EmfPlusRecord::BeginContainer, 2, container)
                                                 .fillRect(QRectF(0, 0, 1000, 1000), kOpaqueBlue)
                                                 .record(EmfPlusRecord::EndContainer, 0, {3}))
                                       .bytes());
    QVERIFY_COLOUR(mapped, 75, 75, qRgb(0, 0, 255));
    QVERIFY_COLOUR(mapped, 25, 25, qRgb(255, 255, 255));
}

void TestEmfPlus::pageUnitsScaleTheWorld()
{
    // Page units of an inch (96 device pixels at the header's 96 dpi) at a scale of 2.5: a
    // square of 2 by 2 units is 480 device pixels, almost half of the 1000.
    const QImage image =
        rendered(EmfWriter()
                     .plus(EmfPlusWriter()
                               .header(false)
                               .record(EmfPlusRecord::SetPageTransform, 4, {floatBits(2.5f)})
                               .fillRect(QRectF(0, 0, 2, 2), kOpaqueBlue)
                               .record(EmfPlusRecord::SetPageTransform, 6, {floatBits(1)})
                               .fillRect(QRectF(200, 200, 50, 50), kOpaqueRed))
                     .bytes());
    QVERIFY_COLOUR(image, 46, 46, qRgb(0, 0, 255));
    QVERIFY_COLOUR(image, 50, 20, qRgb(255, 255, 255));
    // Millimetres: 200 mm is 756 device pixels, 250 mm 945.
    QVERIFY_COLOUR(image, 85, 85, qRgb(255, 0, 0));
    QVERIFY_COLOUR(image, 73, 85, qRgb(255, 255, 255));
    QVERIFY_COLOUR(image, 97, 85, qRgb(255, 255, 255));
}

void TestEmfPlus::dualFilesShowTheirEmfPlusDrawing()
{
    // The EMF+ drawing is red; the EMF fallback draws a black square over it.
    const auto dual = [](const EmfPlusWriter &plus) {
        return EmfWriter()
            .plus(plus)
            .brush(1, qRgb(0, 0, 0))
            .rectangle(0, 0, 1000, 1000)
            .plus(EmfPlusWriter().record(EmfPlusRecord::EndOfFile, 0))
            .bytes();
    };
    const QImage image =
        rendered(dual(EmfPlusWriter().header(true).fillRect(QRectF(0, 0, 1000, 500), kOpaqueRed)));
    QVERIFY_COLOUR(image, 50, 25, qRgb(255, 0, 0));
    QVERIFY_COLOUR(image, 50, 75, qRgb(255, 255, 255));
    // A dual file whose EMF+ records hold a metafile image, which is not drawn, shows its
    // fallback.
    QByteArray metafileImage;
    for (quint32 v : {0xDBC01002u, 2u, 0u, 0u})
        mirvane::testing::put32(metafileImage, v);
    const QImage fallback = rendered(dual(EmfPlusWriter()
                                              .header(true)
                                              .fillRect(QRectF(0, 0, 1000, 500), kOpaqueRed)
                                              .object(EmfPlusObject::Image, 1, metafileImage)));
    QVERIFY_COLOUR(fallback, 50, 25, qRgb(0, 0, 0));
    // So does one with a bitmap of 48-bit pixels, which are not read.
    QByteArray deep;
    for (quint32 v : {0xDBC01002u, 1u, 1u, 1u, 8u, 0x0010300Cu, 0u, 0u, 0u})
        mirvane::testing::put32(deep, v);
    const QImage unread = rendered(dual(EmfPlusWriter()
                                            .header(true)
                                            .fillRect(QRectF(0, 0, 1000, 500), kOpaqueRed)
                                            .object(EmfPlusObject::Image, 1, deep)));
    QVERIFY_COLOUR(unread, 50, 25, qRgb(0, 0, 0));
    // And so does one with a texture brush of such a bitmap.
    QByteArray texture;
    for (quint32 v : {0xDBC01002u, 2u, 0u, 0u})
        put32(texture, v);
    const QImage textured = rendered(dual(EmfPlusWriter()
                                              .header(true)
                                              .fillRect(QRectF(0, 0, 1000, 500), kOpaqueRed)
                                              .object(EmfPlusObject::Brush, 1, texture + deep)));
    QVERIFY_COLOUR(textured, 50, 25, qRgb(0, 0, 0));
    // And so does one whose EMF+ records draw nothing.
    const QImage empty = rendered(dual(EmfPlusWriter().header(true)));
    QVERIFY_COLOUR(empty, 50, 75, qRgb(0, 0, 0));
}

void TestEmfPlus::getDcHandsDrawingBackToEmf()
{
    // Red from EMF+, then GetDC: the EMF green square is drawn; after the next EMF+ record,
    // the EMF black square is not.
    const QImage image = rendered(EmfWriter()
                                      .plus(EmfPlusWriter()
                                                .header(true)
                                                .fillRect(QRectF(0, 0, 500, 1000), kOpaqueRed)
                                                .record(EmfPlusRecord::GetDc, 0))
                                      .brush(1, qRgb(0, 255, 0))
                                      .noPen()
                                      .rectangle(500, 0, 1001, 1001)
                                      .plus(EmfPlusWriter().record(EmfPlusRecord::Comment, 0))
                                      .brush(2, qRgb(0, 0, 0))
                                      .rectangle(0, 0, 1000, 1000)
                                      .bytes());
    QVERIFY_COLOUR(image, 25, 50, qRgb(255, 0, 0));
    QVERIFY_COLOUR(image, 75, 50, qRgb(0, 255, 0));
}

void TestEmfPlus::skipsDamagedRecords()
{
    // Records whose fields run past their end, an object of no known kind, a bitmap whose
    // row length overflows, a draw with an object that is not there, and one record longer
    // than its comment: the records around them still draw.
    QByteArray shortFill;
    mirvane::testing::put32(shortFill, kOpaqueBlue);
    mirvane::testing::put32(shortFill, 1000000); // rectangles the record does not hold
    QByteArray tail = EmfPlusWriter().fillRect(QRectF(0, 0, 1000, 1000), kOpaqueBlue).comment();
    tail[8 + 4] = '\x7F'; // the record's size, now past the comment's end
    QByteArray wide;
    for (quint32 v : {0xDBC01002u, 1u, 1953759242u, 1u, 16u, 0x0026200Au, 0u})
        mirvane::testing::put32(wide, v);
    const QImage image =
        rendered(EmfWriter()
                     .plus(EmfPlusWriter()
                               .header(false)
                               .raw(EmfPlusRecord::FillRects, 0x8000, shortFill)
                               .object(static_cast<EmfPlusObject>(42), 3, QByteArray(8, '\1'))
                               .object(EmfPlusObject::Path, 4, QByteArray(12, '\xFF'))
                               .object(EmfPlusObject::Image, 5, wide)
                               .record(EmfPlusRecord::FillPath, 0x8004, {kOpaqueBlue})
                               .record(EmfPlusRecord::DrawLines, 9, {2, 0, 0, 0, 0})
                               .record(static_cast<EmfPlusRecord>(0x4999), 0, {1, 2, 3})
                               .fillRect(QRectF(0, 0, 500, 500), kOpaqueRed))
                     .raw(EmfRecord::GdiComment, tail)
                     .bytes());
    QVERIFY(!image.isNull());
    QVERIFY_COLOUR(image, 25, 25, qRgb(255, 0, 0));
    QVERIFY_COLOUR(image, 75, 75, qRgb(255, 255, 255));
}

void TestEmfPlus::boundsTheWorkOfManyFills()
{
    // Thousands of fills of the whole picture, a few bytes each: refused as too complex
    // rather than drawn for as long as they take.
    EmfPlusWriter many;
    many.header(false);
    for (int i = 0; i < 5000; ++i)
        many.fillRect(QRectF(0, 0, 1000, 1000), 0x10FF0000);
    const auto metafile = Metafile::fromBytes(EmfWriter().plus(many).bytes());
    QVERIFY(metafile);
    QVERIFY(metafile->render(QSize(400, 400)).isNull());
    QCOMPARE(metafile->lastOutcome(), Outcome::TooComplex);
}

void TestEmfPlus::drawsHatchPatterns()
{
    // Each style in its pattern of whole pixels of the drawing, 8 across and down from the top
    // left: blue lines on yellow, never a blend of the two.
    constexpr QRgb kFore = qRgb(0, 0, 255);
    constexpr QRgb kBack = qRgb(255, 255, 0);
    struct Case
    {
        quint32 style;
        std::vector<QPoint> fore;
        std::vector<QPoint> back;
    };
    const std::vector<Case> cases{
        {0, {{3, 0}, {5, 8}}, {{3, 1}, {3, 7}}},          // horizontal
        {1, {{0, 3}, {8, 5}}, {{1, 3}, {7, 3}}},          // vertical
        {2, {{0, 0}, {3, 3}, {9, 1}}, {{1, 0}, {0, 3}}},  // forward diagonal
        {3, {{7, 0}, {0, 7}, {6, 1}}, {{0, 0}, {3, 3}}},  // backward diagonal
        {4, {{5, 0}, {0, 5}}, {{1, 1}, {5, 5}}},          // large grid
        {50, {{0, 0}, {3, 3}, {4, 4}}, {{4, 0}, {0, 4}}}, // large checker board
    };
    for (const Case &c : cases) {
        const QImage image = rendered(plusFile(EmfPlusWriter()
                                                   .header(false)
                                                   .hatchBrush(1, c.style, 0xFF0000FF, 0xFFFFFF00)
                                                   .fillRectWith(QRectF(0, 0, 1000, 1000), 1)));
        for (QPoint at : c.fore)
            QVERIFY2(
                near(image.pixel(at + QPoint(16, 16)), kFore),
                qPrintable(
                    QStringLiteral("style %1 at %2, %3").arg(c.style).arg(at.x()).arg(at.y())));
        for (QPoint at : c.back)
            QVERIFY2(
                near(image.pixel(at + QPoint(16, 16)), kBack),
                qPrintable(
                    QStringLiteral("style %1 at %2, %3").arg(c.style).arg(at.x()).arg(at.y())));
    }
    // The percentages cover that share of each tile.
    for (const auto &[style, share] :
         std::vector<std::pair<quint32, int>>{{6, 5}, {12, 50}, {17, 90}}) {
        const QImage image = rendered(plusFile(EmfPlusWriter()
                                                   .header(false)
                                                   .hatchBrush(1, style, 0xFF0000FF, 0xFFFFFF00)
                                                   .fillRectWith(QRectF(0, 0, 1000, 1000), 1)));
        const int fore = pixelsLike(image, QRect(16, 16, 8, 8), kFore, 8);
        QVERIFY2(std::abs(fore - share * 64 / 100) <= 2,
                 qPrintable(QStringLiteral("style %1: %2 of 64").arg(style).arg(fore)));
        QCOMPARE(pixelsLike(image, QRect(16, 16, 8, 8), kBack, 8), 64 - fore);
    }
}

void TestEmfPlus::drawsTextureBrushes()
{
    // A 2 x 2 image (red, green over blue, white) scaled up a hundredfold: each pixel of it is
    // 100 units of the world. Tiled as it is, mirrored each other time, or drawn once.
    constexpr QRgb kRed = qRgb(255, 0, 0), kGreen = qRgb(0, 255, 0), kBlue = qRgb(0, 0, 255),
                   kWhite = qRgb(255, 255, 255);
    const QByteArray image = bitmap2x2(0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF);
    struct Case
    {
        qint32 wrap;
        std::vector<std::pair<QPoint, QRgb>> pixels;
    };
    const std::vector<Case> cases{
        {0,
         {{{5, 5}, kRed}, {{15, 5}, kGreen}, {{5, 15}, kBlue}, {{25, 5}, kRed}, {{25, 25}, kRed}}},
        {1, {{{5, 5}, kRed}, {{25, 5}, kGreen}, {{35, 5}, kRed}, {{5, 25}, kRed}}},
        {2, {{{5, 5}, kRed}, {{25, 5}, kRed}, {{5, 25}, kBlue}, {{5, 35}, kRed}}},
        {3, {{{25, 25}, kWhite}, {{35, 35}, kRed}}},
        {4, {{{5, 5}, kRed}, {{15, 15}, kWhite}, {{25, 5}, kGreen}, {{5, 25}, kGreen}}},
    };
    for (const Case &c : cases) {
        // Clamped, the page shows past the image: a green page tells it from the image's white.
        // Drawn at 400 x 400, so that a pixel of the image is 40 of the drawing, and its
        // smoothing reaches no pixel centre checked (at 4 times the points in the table).
        const QImage drawn =
            rendered(plusFile(EmfPlusWriter()
                                  .header(false)
                                  .fillRect(QRectF(0, 0, 1000, 1000),
                                            c.wrap == 4 ? kOpaqueGreen : 0xFFFFFFFF)
                                  .textureBrush(1, c.wrap, {100, 0, 0, 100, 0, 0}, image)
                                  .fillRectWith(QRectF(0, 0, 1000, 1000), 1)),
                     QSize(400, 400));
        for (const auto &[at, colour] : c.pixels) {
            QVERIFY2(near(drawn.pixel(at * 4), colour, kTolerance),
                     qPrintable(QStringLiteral("wrap %1 at %2, %3: %4")
                                    .arg(c.wrap)
                                    .arg(at.x())
                                    .arg(at.y())
                                    .arg(describe(drawn.pixel(at * 4)))));
        }
    }
}

void TestEmfPlus::shadesPathGradients()
{
    // A square from a black centre out to white corners: grey half way, the shading running
    // along each side of the boundary, not round as a radial gradient's would.
    const std::vector<QPointF> square{{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}};
    const auto draw = [](const EmfPlusWriter &brush) {
        return rendered(plusFile(EmfPlusWriter(brush).fillRectWith(QRectF(0, 0, 1000, 1000), 1)));
    };
    const QImage plain = draw(EmfPlusWriter().header(false).pathGradient(1, {500, 500}, 0xFF000000,
                                                                         square, {0xFFFFFFFF}));
    QVERIFY_COLOUR(plain, 50, 50, qRgb(3, 3, 3));
    QVERIFY_COLOUR(plain, 50, 25, qRgb(125, 125, 125));
    QVERIFY_COLOUR(plain, 25, 25, qRgb(125, 125, 125)); // as far out as the side's middle
    QVERIFY_COLOUR(plain, 50, 1, qRgb(250, 250, 250));
    // A colour for each corner, blended along the sides between them.
    const QImage corners = draw(EmfPlusWriter().header(false).pathGradient(
        1, {500, 500}, 0xFF000000, square, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00}));
    QVERIFY_COLOUR(corners, 1, 1, qRgb(250, 0, 0));
    QVERIFY_COLOUR(corners, 98, 1, qRgb(0, 250, 0));
    QVERIFY_COLOUR(corners, 98, 98, qRgb(0, 0, 250));
    QVERIFY_COLOUR(corners, 1, 98, qRgb(250, 250, 0));
    QVERIFY_COLOUR(corners, 50, 1, qRgb(125, 125, 0)); // red and green, half and half
    // Focus scales keep the centre colour half way out; blend factors hold the surround
    // colour until half way in.
    const QImage focused = draw(EmfPlusWriter().header(false).pathGradient(
        1, {500, 500}, 0xFF000000, square, {0xFFFFFFFF}, {}, QPointF(0.5, 0.5)));
    QVERIFY_COLOUR(focused, 50, 35, qRgb(0, 0, 0));
    QVERIFY_COLOUR(focused, 50, 10, qRgb(153, 153, 153));
    const QImage blended = draw(EmfPlusWriter().header(false).pathGradient(
        1, {500, 500}, 0xFF000000, square, {0xFFFFFFFF}, {{0, 0}, {0.5f, 0}, {1, 1}}));
    QVERIFY_COLOUR(blended, 50, 22, qRgb(255, 255, 255));
    QVERIFY_COLOUR(blended, 50, 38, qRgb(127, 127, 127));
    QVERIFY_COLOUR(blended, 50, 50, qRgb(5, 5, 5));
    // A pen of the gradient draws in its colours' mean: black and white make grey.
    const QImage pen =
        rendered(plusFile(EmfPlusWriter()
                              .header(false)
                              .penOfBrush(2, 100,
                                          EmfPlusWriter::pathGradientData({500, 500}, 0xFF000000,
                                                                          square, {0xFFFFFFFF}))
                              .drawLines(2, {{0, 500}, {1000, 500}})));
    QVERIFY_COLOUR(pen, 50, 50, qRgb(127, 127, 127));
    QVERIFY_COLOUR(pen, 50, 20, qRgb(255, 255, 255));
    // The same blend given as thousands of factors along it.
    std::vector<std::pair<float, float>> factors;
    for (int i = 0; i < 4000; ++i) {
        const float at = static_cast<float>(i) / 3999;
        factors.emplace_back(at, std::max(0.0f, 2 * at - 1));
    }
    const QImage many = draw(EmfPlusWriter().header(false).pathGradient(
        1, {500, 500}, 0xFF000000, square, {0xFFFFFFFF}, factors));
    QVERIFY_COLOUR(many, 50, 22, qRgb(255, 255, 255));
    QVERIFY_COLOUR(many, 50, 38, qRgb(127, 127, 127));
    QVERIFY_COLOUR(many, 50, 50, qRgb(5, 5, 5));
    // A boundary path of curves (a circle a unit across, made the whole picture by the world
    // transform): shaded inside the circle, not over the corners of its box.
    QByteArray circle;
    for (quint32 v : {0xDBC01002u, 3u, 1u, 0u, 0xFF000000u, floatBits(0.5f), floatBits(0.5f), 1u,
                      0xFF000000u}) // a path, black throughout
        put32(circle, v);
    const double k = 0.5 * 0.5523;
    const std::vector<QPointF> arcs{{1, 0.5},     {1, 0.5 + k}, {0.5 + k, 1}, {0.5, 1},
                                    {0.5 - k, 1}, {0, 0.5 + k}, {0, 0.5},     {0, 0.5 - k},
                                    {0.5 - k, 0}, {0.5, 0},     {0.5 + k, 0}, {1, 0.5 - k},
                                    {1, 0.5}};
    QByteArray path;
    for (quint32 v : {0xDBC01002u, static_cast<quint32>(arcs.size()), 0u})
        put32(path, v);
    for (QPointF p : arcs) {
        put32(path, floatBits(static_cast<float>(p.x())));
        put32(path, floatBits(static_cast<float>(p.y())));
    }
    for (std::size_t i = 0; i < arcs.size(); ++i)
        path.append(static_cast<char>(i == 0 ? 0x00 : i + 1 == arcs.size() ? 0x83 : 0x03));
    while (path.size() % 4 != 0)
        path.append('\0');
    put32(circle, static_cast<quint32>(path.size()));
    circle += path;
    const QImage round = rendered(plusFile(
        EmfPlusWriter()
            .header(false)
            .object(EmfPlusObject::Brush, 1, circle)
            .record(EmfPlusRecord::ScaleWorldTransform, 0, {floatBits(1000), floatBits(1000)})
            .fillRectWith(QRectF(0, 0, 1, 1), 1)));
    QVERIFY_COLOUR(round, 50, 50, qRgb(0, 0, 0));
    QVERIFY_COLOUR(round, 50, 1, qRgb(0, 0, 0));
    QVERIFY_COLOUR(round, 15, 16, qRgb(0, 0, 0));
    QVERIFY_COLOUR(round, 13, 13, qRgb(255, 255, 255)); // outside the circle
    QVERIFY_COLOUR(round, 87, 87, qRgb(255, 255, 255));
    // Nothing is drawn outside the boundary.
    const QImage triangle = draw(EmfPlusWriter().header(false).pathGradient(
        1, {300, 300}, 0xFF000000, {{0, 0}, {1000, 0}, {0, 1000}}, {0xFFFFFFFF}));
    QVERIFY_COLOUR(triangle, 30, 30, qRgb(0, 0, 0));
    QVERIFY_COLOUR(triangle, 80, 80, qRgb(255, 255, 255));
    QVERIFY_COLOUR(triangle, 60, 20, qRgb(134, 134, 134)); // 0.525 of the way to the long side
}

void TestEmfPlus::drawsIndexedAndSixteenBitBitmaps()
{
    // Two pixels, drawn over the left and the right half of a green page: indexed ones through
    // their palette, 16-bit ones in their bit fields (a transparent one shows the page).
    constexpr QRgb kRed = qRgb(255, 0, 0), kBlue = qRgb(0, 0, 255), kGreen = qRgb(0, 255, 0);
    struct Case
    {
        const char *name;
        quint32 format;
        QByteArray pixels;
        std::vector<quint32> palette;
        QRgb left;
        QRgb right;
    };
    const std::vector<Case> cases{
        {"1 bit", 0x00030101, QByteArray("\x40\0\0\0", 4), {0xFFFF0000, 0xFF0000FF}, kRed, kBlue},
        {"4 bits",
         0x00030402,
         QByteArray("\x21\0\0\0", 4),
         {0xFF000000, 0xFFFF0000, 0xFF0000FF},
         kBlue,
         kRed},
        {"8 bits", 0x00030803, QByteArray("\x01\0\0\0", 4), {0xFFFF0000, 0xFF0000FF}, kBlue, kRed},
        {"8 bits past the palette",
         0x00030803,
         QByteArray("\x07\0\0\0", 4),
         {0xFFFF0000},
         qRgb(0, 0, 0),
         kRed},
        {"RGB 555", 0x00021005, words16({0x7C00, 0x001F}), {}, kRed, kBlue},
        {"RGB 565", 0x00021006, words16({0xF800, 0x001F}), {}, kRed, kBlue},
        {"ARGB 1555", 0x00061007, words16({0xFC00, 0x001F}), {}, kRed, kGreen},
        {"grey",
         0x00101004,
         words16({0xFFFF, 0x8000}),
         {},
         qRgb(255, 255, 255),
         qRgb(128, 128, 128)},
    };
    for (const Case &c : cases) {
        const QImage image = rendered(
            plusFile(EmfPlusWriter()
                         .header(false)
                         .fillRect(QRectF(0, 0, 1000, 1000), kOpaqueGreen)
                         .object(EmfPlusObject::Image, 2,
                                 EmfPlusWriter::bitmapData(2, 1, 4, c.format, c.pixels, c.palette))
                         .drawImage(2, QRectF(0, 0, 2, 1), QRectF(0, 0, 1000, 1000))));
        QVERIFY2(near(image.pixel(20, 50), c.left, kTolerance) &&
                     near(image.pixel(80, 50), c.right, kTolerance),
                 qPrintable(QStringLiteral("%1: %2 and %3")
                                .arg(QLatin1String(c.name), describe(image.pixel(20, 50)),
                                     describe(image.pixel(80, 50)))));
    }
}

void TestEmfPlus::drawsMetafileImages()
{
    // An EMF whose left half is red, drawn into the top right quarter: red in the left half of
    // it, the page through the rest.
    const QByteArray emf =
        EmfWriter().brush(1, qRgb(255, 0, 0)).noPen().rectangle(0, 0, 501, 1001).bytes();
    const QImage image =
        rendered(plusFile(EmfPlusWriter()
                              .header(false)
                              .object(EmfPlusObject::Image, 1, EmfPlusWriter::metafileData(3, emf))
                              .drawImage(1, QRectF(0, 0, 1000, 1000), QRectF(500, 0, 500, 500))));
    QVERIFY_COLOUR(image, 60, 25, qRgb(255, 0, 0));
    QVERIFY_COLOUR(image, 90, 25, qRgb(255, 255, 255));
    QVERIFY_COLOUR(image, 25, 25, qRgb(255, 255, 255));
    QVERIFY_COLOUR(image, 60, 75, qRgb(255, 255, 255));
    // A source rectangle of its right half: the page only.
    const QImage half =
        rendered(plusFile(EmfPlusWriter()
                              .header(false)
                              .object(EmfPlusObject::Image, 1, EmfPlusWriter::metafileData(3, emf))
                              .drawImage(1, QRectF(500, 0, 500, 1000), QRectF(0, 0, 1000, 1000))));
    QCOMPARE(pixelsLike(half, half.rect(), qRgb(255, 0, 0), 60), 0);
    // A WMF with its placeable header, padded as GDI+ writes it, and whose size counts the
    // WMF alone: its blue square on the bottom left quarter.
    QByteArray wmf = WmfWriter().brush(0, qRgb(0, 0, 255)).rectangle(0, 0, 1000, 1000).bytes();
    const auto wmfSize = static_cast<quint32>(wmf.size() - 22);
    wmf.insert(22, QByteArray(2, '\0'));
    QByteArray wmfData = EmfPlusWriter::metafileData(2, wmf);
    wmfData[12] = static_cast<char>(wmfSize & 0xFF);
    wmfData[13] = static_cast<char>((wmfSize >> 8) & 0xFF);
    const QImage placed =
        rendered(plusFile(EmfPlusWriter()
                              .header(false)
                              .object(EmfPlusObject::Image, 1, wmfData)
                              .drawImage(1, QRectF(0, 0, 1000, 1000), QRectF(0, 500, 500, 500))));
    QVERIFY_COLOUR(placed, 25, 75, qRgb(0, 0, 255));
    QVERIFY_COLOUR(placed, 75, 25, qRgb(255, 255, 255));
    // An EMF that inverts what lies beneath it, drawn twice over a page of red and blue: its
    // records meet the page itself, which comes back as it was.
    const QByteArray invert = EmfWriter()
                                  .record(EmfRecord::SetRop2, {6}) // R2_NOT
                                  .brush(1, qRgb(0, 0, 0))
                                  .noPen()
                                  .rectangle(0, 0, 1001, 1001)
                                  .bytes();
    EmfPlusWriter twice;
    twice.header(false)
        .fillRect(QRectF(0, 0, 500, 1000), kOpaqueRed)
        .fillRect(QRectF(500, 0, 500, 1000), kOpaqueBlue)
        .object(EmfPlusObject::Image, 1, EmfPlusWriter::metafileData(3, invert))
        .drawImage(1, QRectF(0, 0, 1000, 1000), QRectF(0, 0, 1000, 500));
    const QImage once = rendered(plusFile(twice));
    QVERIFY_COLOUR(once, 25, 25, qRgb(0, 255, 255));
    QVERIFY_COLOUR(once, 75, 25, qRgb(255, 255, 0));
    QVERIFY_COLOUR(once, 25, 75, qRgb(255, 0, 0));
    twice.drawImage(1, QRectF(0, 0, 1000, 1000), QRectF(0, 0, 1000, 500));
    const QImage back = rendered(plusFile(twice));
    QVERIFY_COLOUR(back, 25, 25, qRgb(255, 0, 0));
    QVERIFY_COLOUR(back, 75, 25, qRgb(0, 0, 255));
}

void TestEmfPlus::nestsMetafileImagesWithinLimits()
{
    // Files each drawing the one before as an image, then a green strip along their bottom;
    // the first fills itself red. Four deep are drawn; five deep the innermost is left out,
    // and the rest still draws.
    const auto nested = [](int depth) {
        QByteArray file =
            plusFile(EmfPlusWriter().header(false).fillRect(QRectF(0, 0, 1000, 1000), 0xFFFF0000));
        for (int i = 0; i < depth; ++i)
            file =
                plusFile(EmfPlusWriter()
                             .header(false)
                             .object(EmfPlusObject::Image, 1, EmfPlusWriter::metafileData(4, file))
                             .drawImage(1, QRectF(0, 0, 1000, 1000), QRectF(0, 0, 1000, 1000))
                             .fillRect(QRectF(0, 900, 1000, 100), kOpaqueGreen));
        return file;
    };
    QVERIFY_COLOUR(rendered(nested(4)), 50, 50, qRgb(255, 0, 0));
    const QImage deep = rendered(nested(5));
    QVERIFY(!deep.isNull());
    QVERIFY_COLOUR(deep, 50, 50, qRgb(255, 255, 255));
    QVERIFY_COLOUR(deep, 50, 95, qRgb(0, 255, 0));
    // The work of the images counts against the file's own budget: a file that takes a
    // quarter of it alone, drawn as an image at three sizes, is too complex. Drawn again at
    // one size it is drawn once, and fits.
    EmfPlusWriter many;
    many.header(false);
    for (int i = 0; i < 1500; ++i)
        many.fillRect(QRectF(0, 0, 1000, 1000), 0x10FF0000);
    const QByteArray inner = plusFile(many);
    const auto alone = Metafile::fromBytes(inner);
    QVERIFY(!alone->render(QSize(100, 100)).isNull());
    QVERIFY(alone->lastWork() > mirvane::metafile::kMaxWorkUnits / 5);
    const auto drawnThrice = [&inner](const std::vector<double> &sizes) {
        EmfPlusWriter outer;
        outer.header(false).object(EmfPlusObject::Image, 1, EmfPlusWriter::metafileData(3, inner));
        for (double size : sizes)
            outer.drawImage(1, QRectF(0, 0, 1000, 1000), QRectF(0, 0, size, size));
        return Metafile::fromBytes(plusFile(outer));
    };
    const auto sameSize = drawnThrice({1000, 1000, 1000});
    QVERIFY(!sameSize->render(QSize(100, 100)).isNull());
    const auto metafile = drawnThrice({1000, 900, 800});
    QVERIFY(metafile->render(QSize(100, 100)).isNull());
    QCOMPARE(metafile->lastOutcome(), Outcome::TooComplex);
}

void TestEmfPlus::appliesImageEffectsToTheNextImage()
{
    // A red image with an effect before it, drawn on the left half, then again on the right:
    // the effect changes the first only. Effects not applied (blur) leave it as it is.
    const auto effect = [](quint32 first, quint16 second, quint16 third, const QByteArray &tail,
                           const QByteArray &parameters) {
        QByteArray data;
        put32(data, first);
        put16(data, second);
        put16(data, third);
        data += tail;
        put32(data, static_cast<quint32>(parameters.size()));
        return data + parameters;
    };
    QByteArray swap; // a colour matrix that swaps red and blue
    for (float v : {0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f,
                    0.f, 0.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 0.f, 0.f, 1.f})
        put32(swap, floatBits(v));
    QByteArray invert; // lookup tables: blue, green and red inverted, alpha kept
    for (int table = 0; table < 4; ++table)
        for (int i = 0; i < 256; ++i)
            invert.append(static_cast<char>(table < 3 ? 255 - i : i));
    QByteArray brighter;
    put32(brighter, 100); // brightness
    put32(brighter, 0);   // contrast
    QByteArray blur;
    put32(blur, floatBits(5));
    put32(blur, 0);
    struct Case
    {
        const char *name;
        QByteArray effect;
        QRgb first;
    };
    const std::vector<Case> cases{
        {"colour matrix",
         effect(0x718F2615, 0x7933, 0x40E3, QByteArray("\xA5\x11\x5F\x68\xFE\x14\xDD\x74", 8),
                swap),
         qRgb(0, 0, 200)},
        {"lookup table",
         effect(0xA7CE72A9, 0x0F7F, 0x40D7, QByteArray("\xB3\xCC\xD0\xC0\x2D\x5C\x32\x12", 8),
                invert),
         qRgb(55, 255, 255)},
        {"brightness",
         effect(0xD3A1DBE1, 0x8EC4, 0x4C17, QByteArray("\x9F\x4C\xEA\x97\xAD\x1C\x34\x3D", 8),
                brighter),
         qRgb(255, 100, 100)},
        {"blur",
         effect(0x633C80A4, 0x1843, 0x482B, QByteArray("\x9E\xF2\xBE\x28\x34\xC5\xFD\xD4", 8),
                blur),
         qRgb(200, 0, 0)},
    };
    QByteArray red;
    put32(red, 0xFFC80000);
    for (const Case &c : cases) {
        const QImage image =
            rendered(plusFile(EmfPlusWriter()
                                  .header(false)
                                  .object(EmfPlusObject::Image, 1,
                                          EmfPlusWriter::bitmapData(1, 1, 4, 0x0026200A, red))
                                  .raw(EmfPlusRecord::SerializableObject, 0, c.effect)
                                  .drawImage(1, QRectF(0, 0, 1, 1), QRectF(0, 0, 500, 1000))
                                  .drawImage(1, QRectF(0, 0, 1, 1), QRectF(500, 0, 500, 1000))));
        QVERIFY2(near(image.pixel(25, 50), c.first, kTolerance) &&
                     near(image.pixel(75, 50), qRgb(200, 0, 0), kTolerance),
                 qPrintable(QStringLiteral("%1: %2, then %3")
                                .arg(QLatin1String(c.name), describe(image.pixel(25, 50)),
                                     describe(image.pixel(75, 50)))));
    }
}

void TestEmfPlus::sourceCopyReplacesWhatLiesBeneath()
{
    // Half-transparent red over blue: copied, it replaces the blue (red on the page); blended
    // again after the mode is back, it mixes with it.
    const QImage image = rendered(plusFile(EmfPlusWriter()
                                               .header(false)
                                               .fillRect(QRectF(0, 0, 1000, 1000), kOpaqueBlue)
                                               .record(EmfPlusRecord::SetCompositingMode, 1)
                                               .fillRect(QRectF(0, 0, 500, 1000), 0x80FF0000)
                                               .record(EmfPlusRecord::SetCompositingMode, 0)
                                               .fillRect(QRectF(500, 0, 500, 1000), 0x80FF0000)));
    QVERIFY_COLOUR(image, 25, 50, qRgb(255, 127, 127));
    QVERIFY_COLOUR(image, 75, 50, qRgb(128, 0, 127));
}

void TestEmfPlus::takesTerminalServerState()
{
    // The state at once: a world to device transform of half the size, then a clip of device
    // rectangles; a fill of everything covers the left half of the top left quarter.
    QByteArray state;
    for (quint8 b : {quint8{2}, quint8{0}, quint8{0}, quint8{0}})
        state.append(static_cast<char>(b));
    state += words16({0, 0, 0}) + QByteArray(2, '\0');
    for (float v : {0.5f, 0.f, 0.f, 0.5f, 0.f, 0.f})
        put32(state, floatBits(v));
    const QImage image =
        rendered(plusFile(EmfPlusWriter()
                              .header(false)
                              .raw(EmfPlusRecord::SetTsGraphics, 0, state)
                              .raw(EmfPlusRecord::SetTsClip, 1, words16({0, 0, 250, 1000}))
                              .fillRect(QRectF(0, 0, 1000, 1000), kOpaqueRed)));
    QVERIFY_COLOUR(image, 10, 25, qRgb(255, 0, 0));
    QVERIFY_COLOUR(image, 40, 25, qRgb(255, 255, 255)); // clipped
    QVERIFY_COLOUR(image, 10, 75, qRgb(255, 255, 255)); // past the half-size fill
}

void TestEmfPlus::strokesAndFillsAPath()
{
    // A square path filled green and outlined by a 40-pixel black pen, in one record.
    QByteArray data;
    put32(data, kOpaqueGreen);
    put32(data, 2); // the pen
    const QImage image =
        rendered(plusFile(EmfPlusWriter()
                              .header(false)
                              .polygonPath(1, {{200, 200}, {800, 200}, {800, 800}, {200, 800}})
                              .pen(2, 40, 0xFF000000)
                              .raw(EmfPlusRecord::StrokeFillPath, 0x8001, data)));
    QVERIFY_COLOUR(image, 50, 50, qRgb(0, 255, 0));
    QVERIFY_COLOUR(image, 20, 50, qRgb(0, 0, 0));
    QVERIFY_COLOUR(image, 10, 50, qRgb(255, 255, 255));
}

void TestEmfPlus::drawsGlyphIndicesInTheirOwnFace()
{
    const QString face = QStringLiteral("DejaVu Sans");
    if (!QFontDatabase::hasFamily(face))
        QSKIP("DejaVu Sans is not installed");
    QFont font(face);
    font.setPixelSize(60);
    const QList<quint32> glyphs = QRawFont::fromFont(font).glyphIndexesForString("H");
    QCOMPARE(glyphs.size(), 1);
    // The glyph of "H" by its index, from a baseline at 100, 700, in the face it belongs to:
    // drawn; in a face that is not installed, whose stand-in has other glyphs there, left out.
    QByteArray driver;
    for (quint32 v : {0xFF000000u, 0u, 0u, 1u}) // colour, glyphs not characters, no matrix
        put32(driver, v);
    put16(driver, static_cast<quint16>(glyphs.front()));
    put32(driver, floatBits(100));
    put32(driver, floatBits(700));
    const auto draw = [&driver](const QString &family) {
        return rendered(plusFile(EmfPlusWriter()
                                     .header(false)
                                     .font(1, 600, family)
                                     .raw(EmfPlusRecord::DrawDriverString, 0x8001, driver)));
    };
    const QImage drawn = draw(face);
    QVERIFY(pixelsLike(drawn, QRect(10, 25, 45, 45), qRgb(0, 0, 0), 100) > 200);
    QCOMPARE(pixelsLike(drawn, QRect(0, 72, 100, 28), qRgb(0, 0, 0), 100), 0);
    const QImage missing = draw(QStringLiteral("Mirvane Face That Is Not There"));
    QCOMPARE(pixelsLike(missing, missing.rect(), qRgb(0, 0, 0), 100), 0);
}

void TestEmfPlus::drawsEachEndOfAPenInItsOwnCap()
{
    // A 40-pixel line with a round anchor at its start and a flat end: a disc wider than the
    // line at the start, nothing past the end.
    QByteArray pen;
    for (quint32 v : {0xDBC01002u, 0u, 0x0006u, 0u, floatBits(40), 0x12u, 0u})
        put32(pen, v);
    pen += EmfPlusWriter::solidBrushData(0xFF000000);
    const QImage image = rendered(plusFile(EmfPlusWriter()
                                               .header(false)
                                               .object(EmfPlusObject::Pen, 1, pen)
                                               .drawLines(1, {{300, 500}, {700, 500}})));
    QVERIFY_COLOUR(image, 50, 50, qRgb(0, 0, 0));
    QVERIFY_COLOUR(image, 27, 50, qRgb(0, 0, 0));       // the disc before the start
    QVERIFY_COLOUR(image, 30, 47, qRgb(0, 0, 0));       // wider than the line
    QVERIFY_COLOUR(image, 70, 47, qRgb(255, 255, 255)); // the end is flat
    QVERIFY_COLOUR(image, 71, 50, qRgb(255, 255, 255));
}

QTEST_MAIN(TestEmfPlus)
#include "test_emf_plus.moc"
