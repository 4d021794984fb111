// EMF records drawn as GDI draws them: pens painted with a hatch or a pattern, bitmaps copied
// band by band, the mirrored layout, logical palettes, and rotated text at its reference point.

#include "picture/metafile_player.h"
#include "tests/picture/metafile_checks.h"
#include "tests/support/metafile_writer.h"

#include <QPainter>
#include <QPainterPath>
#include <QTest>

#include <set>
#include <vector>

using Emr = mirvane::metafile::EmfRecord;
using mirvane::testing::colorRef;
using mirvane::testing::darkPixels;
using mirvane::testing::Dib;
using mirvane::testing::EmfWriter;
using mirvane::testing::extTextOutW;
using mirvane::testing::logFont;
using mirvane::testing::near;
using mirvane::testing::put16;
using mirvane::testing::put32;
using mirvane::testing::rendered;

Q_DECLARE_METATYPE(std::vector<QRgb>)
Q_DECLARE_METATYPE(std::vector<QPoint>)
Q_DECLARE_METATYPE(std::vector<int>)

namespace {

constexpr QRgb kWhite = qRgb(255, 255, 255);
constexpr QRgb kRed = qRgb(255, 0, 0);
constexpr QRgb kBlue = qRgb(0, 0, 255);
constexpr QRgb kGreen = qRgb(0, 255, 0);
constexpr QRgb kYellow = qRgb(255, 255, 0);

// How many pixels of the area are near the colour.
int pixelsNear(const QImage &image, const QRect &area, QRgb colour)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (near(image.pixel(x, y), colour, 24))
                ++count;
    return count;
}

// A checker of red and blue, 2 x 2 pixels of 24 bits.
Dib checker()
{
    return mirvane::testing::dib24(2, 2, {kRed, kBlue, kBlue, kRed});
}

// Rows of a 24-bit DIB's bits, all of one colour.
QByteArray rowsOf(int width, int rows, QRgb colour)
{
    return mirvane::testing::dib24(width, rows,
                                   std::vector<QRgb>(std::size_t(width * rows), colour))
        .bits;
}

// The header of a 24-bit DIB of this size (negative height: stored top-down).
QByteArray header24(int width, int height)
{
    QByteArray info = mirvane::testing::dib24(1, 1, {kWhite}).info;
    const QByteArray sizes = [&] {
        QByteArray b;
        put32(b, static_cast<quint32>(width));
        put32(b, static_cast<quint32>(height));
        return b;
    }();
    info.replace(4, 8, sizes);
    return info;
}

} // namespace

class TestEmfRecords : public QObject
{
    Q_OBJECT

private slots:
    void paintsPensWithTheirBrush_data();
    void paintsPensWithTheirBrush();
    void placesEachBandOfABitmap_data();
    void placesEachBandOfABitmap();
    void mirrorsTheMirroredLayout_data();
    void mirrorsTheMirroredLayout();
    void looksColoursUpInTheSelectedPalette_data();
    void looksColoursUpInTheSelectedPalette();
    void placesRotatedTextByItsReference_data();
    void placesRotatedTextByItsReference();
    void fillsPolygonsAsTheirShape_data();
    void fillsPolygonsAsTheirShape();
    void drawsThinMarksAsGdiDoes_data();
    void drawsThinMarksAsGdiDoes();
};

void TestEmfRecords::paintsPensWithTheirBrush_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<std::vector<QRgb>>("present"); // inside the stroke
    QTest::addColumn<QRgb>("absent");

    // A 30-pixel line along row 50, with flat ends, from column 10 to 90.
    constexpr quint32 kWide = mirvane::metafile::PenGeometric | 0x200;
    const auto line = [](EmfWriter emf) {
        return emf.record(Emr::MoveToEx, {100, 500}).record(Emr::LineTo, {900, 500}).bytes();
    };
    constexpr quint32 kHatched = 2;
    constexpr quint32 kVertical = 1;
    QTest::newRow("hatch on a transparent background")
        << line(EmfWriter()
                    .record(Emr::SetBkMode, {1})
                    .brushedPen(1, kWide, 300, kHatched, colorRef(kRed), kVertical))
        << std::vector<QRgb>{kRed, kWhite} << kBlue;
    QTest::newRow("hatch on an opaque background")
        << line(EmfWriter()
                    .record(Emr::SetBkMode, {2})
                    .record(Emr::SetBkColor, {colorRef(kBlue)})
                    .brushedPen(1, kWide, 300, kHatched, colorRef(kRed), kVertical))
        << std::vector<QRgb>{kRed, kBlue} << kWhite;
    // The hatches of no pattern are solid: the pen's colour, the text's and the background's.
    QTest::newRow("solid hatch") << line(EmfWriter().brushedPen(1, kWide, 300, kHatched,
                                                                colorRef(kRed), 6))
                                 << std::vector<QRgb>{kRed} << kWhite;
    QTest::newRow("solid hatch of the text colour")
        << line(EmfWriter()
                    .record(Emr::SetTextColor, {colorRef(kBlue)})
                    .brushedPen(1, kWide, 300, kHatched, colorRef(kRed), 8))
        << std::vector<QRgb>{kBlue} << kWhite;
    QTest::newRow("solid hatch of the background colour")
        << line(EmfWriter()
                    .brushedPen(1, kWide, 300, kHatched, colorRef(kRed), 11)
                    .record(Emr::SetBkColor, {colorRef(kGreen)}))
        << std::vector<QRgb>{kGreen} << kWhite;
    const Dib pattern = checker();
    for (const auto &[name, style] :
         {std::pair{"pattern", 3u}, std::pair{"DIB pattern", 5u}, std::pair{"DIB pattern PT", 6u}})
        QTest::newRow(name) << line(EmfWriter().brushedPen(1, kWide, 300, style, 0, 0, &pattern))
                            << std::vector<QRgb>{kRed, kBlue} << qRgb(0, 0, 0);
}

void TestEmfRecords::paintsPensWithTheirBrush()
{
    QFETCH(QByteArray, bytes);
    QFETCH(std::vector<QRgb>, present);
    QFETCH(QRgb, absent);
    const QImage image = rendered(bytes);
    QVERIFY(!image.isNull());
    const QRect stroke(15, 40, 70, 20);
    for (QRgb colour : present)
        QVERIFY2(pixelsNear(image, stroke, colour) > 100, qPrintable(QColor(colour).name()));
    QCOMPARE(pixelsNear(image, stroke, absent), 0);
    // Nothing beyond the stroke's width.
    QCOMPARE(pixelsNear(image, QRect(0, 0, 100, 30), kWhite), 3000);
}

void TestEmfRecords::placesEachBandOfABitmap_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QRgb>("expected");

    // A 400 x 400 bitmap at (100, 100): 40 x 40 pixels of the drawing from (10, 10). Its rows
    // are counted from the bottom: rows 100 to 199 are the drawing's rows 30 to 39.
    const QByteArray whole = header24(400, 400);
    const QRect all(0, 0, 400, 400);
    const QByteArray oneBand =
        EmfWriter()
            .raw(Emr::SetDiBitsToDevice,
                 mirvane::testing::setDiBitsBand(100, 100, whole, rowsOf(400, 100, kBlue), all, 100,
                                                 100))
            .bytes();
    QTest::newRow("a band, inside") << oneBand << QPoint(30, 35) << kBlue;
    QTest::newRow("a band, above it") << oneBand << QPoint(30, 25) << kWhite;
    QTest::newRow("a band, below it") << oneBand << QPoint(30, 45) << kWhite;
    // Two bands of four make the bitmap's lower half.
    const QByteArray twoBands =
        EmfWriter()
            .raw(Emr::SetDiBitsToDevice, mirvane::testing::setDiBitsBand(
                                             100, 100, whole, rowsOf(400, 100, kRed), all, 0, 100))
            .raw(Emr::SetDiBitsToDevice,
                 mirvane::testing::setDiBitsBand(100, 100, whole, rowsOf(400, 100, kBlue), all, 100,
                                                 100))
            .bytes();
    QTest::newRow("the first band, at the bottom") << twoBands << QPoint(30, 45) << kRed;
    QTest::newRow("the second band, above it") << twoBands << QPoint(30, 35) << kBlue;
    QTest::newRow("the bands left the top alone") << twoBands << QPoint(30, 15) << kWhite;
    // A source rectangle of the bitmap's rows 150 to 349: of the band only rows 150 to 199,
    // which are the source's lowest, drawn at the bottom of its 20 pixels from (10, 10).
    const QByteArray cut =
        EmfWriter()
            .raw(Emr::SetDiBitsToDevice,
                 mirvane::testing::setDiBitsBand(100, 100, whole, rowsOf(400, 100, kBlue),
                                                 QRect(0, 150, 400, 200), 100, 100))
            .bytes();
    QTest::newRow("a band cut by the source, inside") << cut << QPoint(30, 27) << kBlue;
    QTest::newRow("a band cut by the source, above") << cut << QPoint(30, 22) << kWhite;
    QTest::newRow("a band cut by the source, below") << cut << QPoint(30, 32) << kWhite;
    // A top-down bitmap counts its rows from the top: rows 100 to 199 are the drawing's 20 to 29.
    const QByteArray topDown =
        EmfWriter()
            .raw(Emr::SetDiBitsToDevice,
                 mirvane::testing::setDiBitsBand(100, 100, header24(400, -400),
                                                 rowsOf(400, 100, kBlue), all, 100, 100))
            .bytes();
    QTest::newRow("a top-down band, inside") << topDown << QPoint(30, 25) << kBlue;
    QTest::newRow("a top-down band, below") << topDown << QPoint(30, 35) << kWhite;
    // A band past the bitmap's last row draws nothing.
    const QByteArray past = EmfWriter()
                                .raw(Emr::SetDiBitsToDevice,
                                     mirvane::testing::setDiBitsBand(
                                         100, 100, whole, rowsOf(400, 100, kBlue), all, 400, 100))
                                .bytes();
    QTest::newRow("a band past the bitmap") << past << QPoint(30, 35) << kWhite;
}

void TestEmfRecords::placesEachBandOfABitmap()
{
    mirvane::testing::verifyTablePixel();
}

void TestEmfRecords::mirrorsTheMirroredLayout_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QRgb>("expected");

    constexpr quint32 kRtl = 1;
    constexpr quint32 kKeepBitmaps = 8;
    const QByteArray shape = EmfWriter()
                                 .record(Emr::SetLayout, {kRtl})
                                 .brush(1, kRed)
                                 .noPen()
                                 .rectangle(0, 0, 300, 1000)
                                 .bytes();
    QTest::newRow("a shape on the left lands on the right") << shape << QPoint(85, 50) << kRed;
    QTest::newRow("and leaves the left") << shape << QPoint(15, 50) << kWhite;
    const QByteArray restored = EmfWriter()
                                    .record(Emr::SaveDc, {})
                                    .record(Emr::SetLayout, {kRtl})
                                    .record(Emr::RestoreDc, {-1})
                                    .brush(1, kRed)
                                    .noPen()
                                    .rectangle(0, 0, 300, 1000)
                                    .bytes();
    QTest::newRow("a restore brings the layout back") << restored << QPoint(15, 50) << kRed;
    // Red on the left of the bitmap, blue on its right, drawn over the drawing's left half.
    const QByteArray bitmap = mirvane::testing::stretchDiBits(
        0, 0, 500, 1000, mirvane::testing::dib24(2, 1, {kRed, kBlue}));
    const QByteArray mirrored =
        EmfWriter().record(Emr::SetLayout, {kRtl}).raw(Emr::StretchDiBits, bitmap).bytes();
    QTest::newRow("a bitmap mirrored, its left") << mirrored << QPoint(90, 50) << kRed;
    QTest::newRow("a bitmap mirrored, its right") << mirrored << QPoint(60, 50) << kBlue;
    const QByteArray kept = EmfWriter()
                                .record(Emr::SetLayout, {kRtl | kKeepBitmaps})
                                .raw(Emr::StretchDiBits, bitmap)
                                .bytes();
    QTest::newRow("a bitmap kept, its left") << kept << QPoint(60, 50) << kRed;
    QTest::newRow("a bitmap kept, its right") << kept << QPoint(90, 50) << kBlue;
    QTest::newRow("a bitmap kept, on the mirrored side") << kept << QPoint(40, 50) << kWhite;
    // Left-aligned text at (10, 10) runs left of its mirrored reference (90, 10), upright: its
    // opaque box (about 65 pixels wide, 30 tall) hangs below the reference line.
    const QByteArray text =
        EmfWriter()
            .record(Emr::SetLayout, {kRtl})
            .record(Emr::SetBkMode, {2})
            .record(Emr::SetBkColor, {colorRef(kBlue)})
            .raw(Emr::ExtCreateFontIndirectW, logFont(1, -250, QStringLiteral("DejaVu Sans")))
            .record(Emr::SelectObject, {1})
            .raw(Emr::ExtTextOutW, extTextOutW(100, 100, QStringLiteral("MMM")))
            .bytes();
    QTest::newRow("text runs left of its reference") << text << QPoint(80, 20) << kBlue;
    QTest::newRow("text stays upright") << text << QPoint(80, 5) << kWhite;
    QTest::newRow("text leaves the left") << text << QPoint(10, 20) << kWhite;
}

void TestEmfRecords::mirrorsTheMirroredLayout()
{
    mirvane::testing::verifyTablePixel();
}

void TestEmfRecords::looksColoursUpInTheSelectedPalette_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QRgb>("expected");

    const std::vector<QRgb> colours{kRed, kGreen, kBlue};
    constexpr quint32 kEntry2 = 0x01000002; // PALETTEINDEX(2)
    const auto filled = [](EmfWriter emf) {
        return emf.noPen().rectangle(0, 0, 1000, 1000).bytes();
    };
    QTest::newRow("a brush of a palette entry")
        << filled(EmfWriter()
                      .palette(1, colours)
                      .record(Emr::CreateBrushIndirect, {2, 0, kEntry2, 0})
                      .record(Emr::SelectObject, {2}))
        << QPoint(50, 50) << kBlue;
    // The entry is looked up when drawing, in the palette selected then.
    QByteArray yellow;
    put32(yellow, colorRef(kYellow));
    QTest::newRow("an entry changed after the brush was made")
        << filled(EmfWriter()
                      .palette(1, colours)
                      .record(Emr::CreateBrushIndirect, {2, 0, kEntry2, 0})
                      .record(Emr::SelectObject, {2})
                      .raw(Emr::SetPaletteEntries,
                           [&] {
                               QByteArray p;
                               for (quint32 v : {1u, 2u, 1u})
                                   put32(p, v);
                               return p + yellow;
                           }()))
        << QPoint(50, 50) << kYellow;
    QTest::newRow("an entry cut off by resizing takes the first")
        << filled(EmfWriter()
                      .palette(1, colours)
                      .record(Emr::ResizePalette, {1, 2})
                      .record(Emr::CreateBrushIndirect, {2, 0, kEntry2, 0})
                      .record(Emr::SelectObject, {2}))
        << QPoint(50, 50) << kRed;
    QTest::newRow("the default palette without one selected")
        << filled(EmfWriter()
                      .record(Emr::CreateBrushIndirect, {2, 0, 0x0100000D, 0})
                      .record(Emr::SelectObject, {2}))
        << QPoint(50, 50) << kRed;
    QTest::newRow("the stock palette selected again")
        << filled(EmfWriter()
                      .palette(1, colours)
                      .record(Emr::SelectPalette, {0x8000000F})
                      .record(Emr::CreateBrushIndirect, {2, 0, 0x01000010, 0})
                      .record(Emr::SelectObject, {2}))
        << QPoint(50, 50) << kBlue;
    QTest::newRow("text in a palette entry") << [&] {
        return EmfWriter()
            .palette(1, colours)
            .record(Emr::SetBkMode, {2})
            .record(Emr::SetBkColor, {0x01000001})
            .raw(Emr::ExtCreateFontIndirectW, logFont(3, -400, QStringLiteral("DejaVu Sans")))
            .record(Emr::SelectObject, {3})
            .raw(Emr::ExtTextOutW, extTextOutW(100, 100, QStringLiteral("  ")))
            .bytes();
    }() << QPoint(12, 20) << kGreen;
    // DIB_PAL_COLORS: the colour table holds indices into the palette; pixel 0 is entry 2 and
    // pixel 1 entry 1.
    QByteArray indices;
    put16(indices, 2);
    put16(indices, 1);
    const Dib indexed = mirvane::testing::dib8(2, 1, indices, 2, {0, 1});
    QByteArray bitmap = mirvane::testing::stretchDiBits(0, 0, 1000, 1000, indexed);
    bitmap.replace(56, 4, QByteArray("\x01\x00\x00\x00", 4)); // iUsageSrc
    const QByteArray paletted =
        EmfWriter().palette(1, colours).raw(Emr::StretchDiBits, bitmap).bytes();
    QTest::newRow("a bitmap of palette indices, left") << paletted << QPoint(20, 50) << kBlue;
    QTest::newRow("a bitmap of palette indices, right") << paletted << QPoint(80, 50) << kGreen;
}

void TestEmfRecords::looksColoursUpInTheSelectedPalette()
{
    mirvane::testing::verifyTablePixel();
}

void TestEmfRecords::placesRotatedTextByItsReference_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QRect>("inked");
    QTest::addColumn<QRect>("blank");

    // "MMM" of 15-pixel glyphs (about 40 pixels long) in black on a transparent background.
    const auto text = [](qint32 escapement, quint32 align, bool upward, QPoint reference,
                         int texts = 1) {
        EmfWriter emf;
        if (upward) // a page whose y axis goes up, as charts' often does
            emf.record(Emr::SetMapMode, {8})
                .record(Emr::SetWindowExtEx, {1000, -1000})
                .record(Emr::SetWindowOrgEx, {0, 1000})
                .record(Emr::SetViewportExtEx, {1000, 1000});
        emf.raw(Emr::ExtCreateFontIndirectW,
                logFont(1, -150, QStringLiteral("DejaVu Sans"), escapement))
            .record(Emr::SelectObject, {1})
            .record(Emr::SetBkMode, {1})
            .record(Emr::SetTextAlign, {align})
            .record(Emr::MoveToEx, {reference.x(), reference.y()});
        for (int i = 0; i < texts; ++i)
            emf.raw(Emr::ExtTextOutW,
                    extTextOutW(reference.x(), reference.y(), QStringLiteral("MMM")));
        return emf.bytes();
    };
    constexpr quint32 kBaseline = 24;
    constexpr quint32 kBottom = 8;
    constexpr quint32 kRight = 2;
    constexpr quint32 kCentre = 6;
    constexpr quint32 kUpdate = 1;
    // Reading upwards from (50, 90): the glyphs stand left of the baseline.
    QTest::newRow("up the page") << text(900, kBaseline, false, {500, 900}) << QRect(37, 50, 12, 38)
                                 << QRect(52, 0, 48, 100);
    // On a page whose y goes up, 270 degrees reads upwards too.
    QTest::newRow("up a page whose y goes up") << text(2700, kBaseline, true, {500, 100})
                                               << QRect(37, 50, 12, 38) << QRect(52, 0, 48, 100);
    QTest::newRow("down a page whose y goes up")
        << text(900, kBaseline, true, {500, 900}) << QRect(51, 12, 12, 38) << QRect(0, 0, 49, 100);
    // The text's top at the reference line: the glyphs stand right of it.
    QTest::newRow("up the page, hanging from its top")
        << text(900, 0, false, {500, 900}) << QRect(51, 50, 12, 38) << QRect(0, 0, 49, 100);
    QTest::newRow("up the page, standing on its bottom")
        << text(900, kBottom, false, {500, 900}) << QRect(34, 50, 12, 38) << QRect(51, 0, 49, 100);
    // Right-aligned, the text ends at the reference: it runs up from below it.
    QTest::newRow("up the page, right-aligned") << text(900, kBaseline | kRight, false, {500, 100})
                                                << QRect(37, 12, 12, 38) << QRect(0, 60, 100, 40);
    QTest::newRow("up the page, centred") << text(900, kBaseline | kCentre, false, {500, 500})
                                          << QRect(37, 35, 12, 30) << QRect(0, 75, 100, 25);
    // With TA_UPDATECP the second text carries on where the first ended.
    QTest::newRow("up the page, from the current position")
        << text(900, kBaseline | kUpdate, false, {500, 950}, 2) << QRect(37, 15, 12, 25)
        << QRect(52, 0, 48, 100);
    // Right-aligned from the current position, the position moves back to the text's start,
    // so the second ends where the first began.
    QTest::newRow("right-aligned from the current position")
        << text(0, kBaseline | kRight | kUpdate, false, {950, 500}, 2) << QRect(15, 38, 25, 12)
        << QRect(0, 55, 100, 45);
}

void TestEmfRecords::placesRotatedTextByItsReference()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QRect, inked);
    QFETCH(QRect, blank);
    const QImage image = rendered(bytes);
    QVERIFY(!image.isNull());
    QVERIFY2(darkPixels(image, inked) > 40, qPrintable(QString::number(darkPixels(image, inked))));
    QCOMPARE(darkPixels(image, blank), 0);
}

// Filled polygons come out as Qt fills their shape, whether or not they are boxes (which are
// filled as rectangles): edges between pixels keep their share of each pixel, and shapes whose
// points all lie on a box's sides are still their own shape.
void TestEmfRecords::fillsPolygonsAsTheirShape_data()
{
    QTest::addColumn<std::vector<QPoint>>("points");
    QTest::newRow("box with edges inside pixels")
        << std::vector<QPoint>{{123, 157}, {777, 157}, {777, 613}, {123, 613}};
    QTest::newRow("box with points along its sides, drawn backwards") << std::vector<QPoint>{
        {123, 613}, {123, 400}, {123, 157}, {500, 157}, {777, 157}, {777, 613}, {123, 613}};
    QTest::newRow("thin line of a box, less than a pixel tall")
        << std::vector<QPoint>{{50, 503}, {950, 503}, {950, 507}, {50, 507}};
    QTest::newRow("corners of a box crossed over")
        << std::vector<QPoint>{{123, 157}, {777, 613}, {777, 157}, {123, 613}};
    QTest::newRow("box gone round twice")
        << std::vector<QPoint>{{123, 157}, {777, 157}, {777, 613}, {123, 613},
                               {123, 157}, {777, 157}, {777, 613}, {123, 613}};
    QTest::newRow("box with a side gone back along") << std::vector<QPoint>{
        {123, 157}, {777, 157}, {450, 157}, {777, 157}, {777, 613}, {123, 613}};
    QTest::newRow("slanted") << std::vector<QPoint>{{123, 157}, {777, 190}, {777, 613}, {123, 613}};
}

void TestEmfRecords::fillsPolygonsAsTheirShape()
{
    QFETCH(std::vector<QPoint>, points);
    const QImage image =
        rendered(EmfWriter().noPen().brush(1, kBlue).points32(Emr::Polygon, points).bytes());
    QVERIFY(!image.isNull());
    QImage expected(100, 100, QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::white);
    {
        QPainter painter(&expected);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(0.1, 0.1);
        QPainterPath shape;
        shape.addPolygon(QPolygonF(QPolygon(QList<QPoint>(points.begin(), points.end()))));
        shape.closeSubpath();
        shape.setFillRule(Qt::OddEvenFill);
        painter.fillPath(shape, QColor(kBlue));
    }
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            QVERIFY2(near(image.pixel(x, y), expected.pixel(x, y), 3),
                     qPrintable(QStringLiteral("%1,%2: %3, not %4")
                                    .arg(x)
                                    .arg(y)
                                    .arg(QString::number(image.pixel(x, y), 16))
                                    .arg(QString::number(expected.pixel(x, y), 16))));
}

void TestEmfRecords::drawsThinMarksAsGdiDoes_data()
{
    // Row 50 of the drawing (device y 505) holds a mark along it; the columns given must be
    // at least as dark as the ink level (green channel), the others of the row white.
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("ink");
    QTest::addColumn<std::vector<int>>("dark");
    QTest::addColumn<std::vector<int>>("clear");
    const auto dashes = [] {
        // Dashes 20 device pixels long, 20 apart: two pixels of the drawing on, two off.
        EmfWriter emf;
        emf.pen(1, 0, 0, qRgb(0, 0, 0));
        for (int x = 200; x < 800; x += 40) {
            emf.record(Emr::MoveToEx, {x, 505});
            emf.record(Emr::LineTo, {x + 20, 505});
        }
        return emf.bytes();
    };
    std::vector<int> on;
    std::vector<int> off;
    for (int x = 20; x < 80; x += 4) {
        on.insert(on.end(), {x, x + 1});
        off.insert(off.end(), {x + 2, x + 3});
    }
    // A pen of no width is a pixel of the drawing, however small the drawing.
    EmfWriter line;
    line.pen(1, 0, 0, qRgb(0, 0, 0));
    line.record(Emr::MoveToEx, {0, 505});
    line.record(Emr::LineTo, {1000, 505});
    QTest::newRow("line of a pen of no width")
        << line.bytes() << 96 << std::vector<int>{5, 50, 95} << std::vector<int>{};
    // A line no wider than a device pixel has no caps: dashes drawn as short lines keep their
    // gaps (a chart's dotted grid).
    QTest::newRow("dashes of a pen of no width") << dashes() << 96 << on << off;
    // A pixel set is a pixel of the drawing, not a tenth of one.
    QTest::newRow("pixel set")
        << EmfWriter().record(Emr::SetPixelV, {505, 505, colorRef(qRgb(0, 0, 0))}).bytes() << 96
        << std::vector<int>{50} << std::vector<int>{48, 52};
}

void TestEmfRecords::drawsThinMarksAsGdiDoes()
{
    QFETCH(QByteArray, file);
    QFETCH(int, ink);
    QFETCH(std::vector<int>, dark);
    QFETCH(std::vector<int>, clear);
    const QImage image = rendered(file);
    QVERIFY(!image.isNull());
    for (int x : dark)
        QVERIFY2(qGreen(image.pixel(x, 50)) <= ink,
                 qPrintable(QStringLiteral("%1: %2").arg(x).arg(qGreen(image.pixel(x, 50)))));
    for (int x : clear)
        QVERIFY2(qGreen(image.pixel(x, 50)) >= 232,
                 qPrintable(QStringLiteral("%1: %2").arg(x).arg(qGreen(image.pixel(x, 50)))));
    // Nothing strays off the line's row.
    for (int x = 0; x < 100; ++x)
        QVERIFY(near(image.pixel(x, 47), kWhite) && near(image.pixel(x, 53), kWhite));
}

QTEST_MAIN(TestEmfRecords)
#include "test_emf_records.moc"
