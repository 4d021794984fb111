// EMF+ drawing: what GDI+ would show, seen in the colours of the drawn pixels, and the EMF
// records a dual file carries beside it drawn only where EMF+ hands drawing back to them.

#include "picture/metafile_player.h"
#include "tests/picture/metafile_checks.h"
#include "tests/support/metafile_writer.h"

#include <QFontDatabase>
#include <QTest>

using mirvane::metafile::EmfPlusObject;
using mirvane::metafile::EmfPlusRecord;
using mirvane::metafile::EmfRecord;
using mirvane::metafile::Metafile;
using mirvane::metafile::Outcome;
using mirvane::testing::EmfPlusWriter;
using mirvane::testing::EmfWriter;
using mirvane::testing::floatBits;
using mirvane::testing::near;
using mirvane::testing::rendered;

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

} // namespace

class TestEmfPlus : public QObject
{
    Q_OBJECT

private slots:
    void blendsTranslucentFills();
    void shadesLinearGradients();
    void drawsDashedTranslucentPens();
    void drawsArrowCaps();
    void drawsStringsInTheirFont();
    void drawsBitmapImages();
    void fillsClosedCurves();
    void clipsToAPath();
    void containersKeepTheirTransform();
    void pageUnitsScaleTheWorld();
    void dualFilesShowTheirEmfPlusDrawing();
    void getDcHandsDrawingBackToEmf();
    void skipsDamagedRecords();
    void boundsTheWorkOfManyFills();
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
    // A triangle clip: the fill of everything shows inside it only.
    const QImage image = rendered(EmfWriter()
                                      .plus(EmfPlusWriter()
                                                .header(false)
                                                .polygonPath(1, {{0, 0}, {1000, 0}, {0, 1000}})
                                                .record(EmfPlusRecord::SetClipPath, 1)
                                                .fillRect(QRectF(0, 0, 1000, 1000), kOpaqueGreen)
                                                .record(EmfPlusRecord::ResetClip, 0)
                                                .fillRect(QRectF(900, 900, 100, 100), kOpaqueRed))
                                      .bytes());
    QVERIFY_COLOUR(image, 20, 20, qRgb(0, 255, 0));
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

QTEST_MAIN(TestEmfPlus)
#include "test_emf_plus.moc"
