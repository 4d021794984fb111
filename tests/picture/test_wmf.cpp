// WMF pictures: records drawn at their place, the picture's box and mapping, the object table.

#include "picture/metafile_player.h"
#include "tests/picture/metafile_checks.h"
#include "tests/support/metafile_writer.h"

#include <QTest>

using mirvane::metafile::Metafile;
using mirvane::metafile::WmfRecord;
using mirvane::testing::WmfPlaceable;
using mirvane::testing::WmfWriter;

using mirvane::testing::near;
using mirvane::testing::rendered;

namespace {

constexpr QRgb kWhite = qRgb(255, 255, 255);
constexpr QRgb kRed = qRgb(220, 20, 20);
constexpr QRgb kBlue = qRgb(20, 20, 220);

// A writer whose first slot holds a brush of the colour and whose second a null pen, both
// selected.
WmfWriter filling(QRgb colour, std::optional<WmfPlaceable> placeable = WmfPlaceable{})
{
    WmfWriter wmf(placeable, 4);
    wmf.brush(0, colour).pen(1, 5, 0, colour);
    return wmf;
}

// A packed 8 x 8 DIB of 16-bit pixels with BI_BITFIELDS masks (5-6-5) after its 40-byte
// header, every pixel of the colour.
QByteArray bitFieldDib(QRgb colour)
{
    using mirvane::testing::put16;
    using mirvane::testing::put32;
    QByteArray dib;
    for (quint32 v : {40u, 8u, 8u})
        put32(dib, v);
    put16(dib, 1);                             // planes
    put16(dib, 16);                            // bits a pixel
    for (quint32 v : {3u, 0u, 0u, 0u, 0u, 0u}) // BI_BITFIELDS, sizes, resolutions, colours
        put32(dib, v);
    for (quint32 mask : {0xF800u, 0x07E0u, 0x001Fu})
        put32(dib, mask);
    const auto pixel = static_cast<quint16>(((qRed(colour) >> 3) << 11) |
                                            ((qGreen(colour) >> 2) << 5) | (qBlue(colour) >> 3));
    for (int i = 0; i < 64; ++i)
        put16(dib, pixel);
    return dib;
}

} // namespace

class TestWmf : public QObject
{
    Q_OBJECT

private slots:
    void drawsRecordsAtTheirPlace_data();
    void drawsRecordsAtTheirPlace();
    void givesANewObjectTheLowestFreeSlot();
};

void TestWmf::drawsRecordsAtTheirPlace_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QRgb>("expected");

    {
        // The placeable box is 0..1000 in both directions, drawn into 100 x 100.
        const QByteArray half = filling(kRed).rectangle(0, 0, 500, 1000).bytes();
        QTest::newRow("rectangle inside") << half << QPoint(25, 50) << kRed;
        QTest::newRow("rectangle outside") << half << QPoint(75, 50) << kWhite;
    }
    {
        const QByteArray triangle =
            filling(kBlue).record(WmfRecord::Polygon, {3, 0, 1000, 1000, 1000, 500, 0}).bytes();
        QTest::newRow("polygon inside") << triangle << QPoint(50, 80) << kBlue;
        QTest::newRow("polygon outside") << triangle << QPoint(10, 20) << kWhite;
    }
    {
        // No placeable header: the window is the picture, here 100 units from (-100, 0).
        const QByteArray windowed = filling(kRed, std::nullopt)
                                        .record(WmfRecord::SetWindowOrg, {0, -100})
                                        .record(WmfRecord::SetWindowExt, {100, 100})
                                        .rectangle(-50, 0, 0, 100)
                                        .bytes();
        QTest::newRow("window's right half") << windowed << QPoint(75, 50) << kRed;
        QTest::newRow("window's left half") << windowed << QPoint(25, 50) << kWhite;
        // A placeable box of no size: sized from the window extent, and drawn through it too.
        const QByteArray noBox = filling(kRed, WmfPlaceable{0, 0, 0, 0, 1440})
                                     .record(WmfRecord::SetWindowOrg, {0, -100})
                                     .record(WmfRecord::SetWindowExt, {100, 100})
                                     .rectangle(-50, 0, 0, 100)
                                     .bytes();
        QTest::newRow("empty placeable box, window's right half")
            << noBox << QPoint(75, 50) << kRed;
        QTest::newRow("empty placeable box, window's left half")
            << noBox << QPoint(25, 50) << kWhite;
    }
    {
        const QByteArray clipped = filling(kBlue)
                                       .record(WmfRecord::IntersectClipRect, {1000, 1000, 0, 500})
                                       .rectangle(0, 0, 1000, 1000)
                                       .bytes();
        QTest::newRow("clip keeps its inside") << clipped << QPoint(75, 50) << kBlue;
        QTest::newRow("clip cuts the rest") << clipped << QPoint(25, 50) << kWhite;
    }
    {
        // Both records carry a packed DIB, whose bits begin after the masks.
        QByteArray brush;
        mirvane::testing::put16(brush, 5); // BS_DIBPATTERNPT
        mirvane::testing::put16(brush, 0); // DIB_RGB_COLORS
        const QByteArray patterned =
            WmfWriter(WmfPlaceable{}, 4)
                .raw(WmfRecord::DibCreatePatternBrush, brush + bitFieldDib(qRgb(0, 0, 255)))
                .record(WmfRecord::SelectObject, {0})
                .pen(1, 5, 0, kWhite)
                .rectangle(0, 0, 500, 1000)
                .bytes();
        QTest::newRow("bit-field pattern brush") << patterned << QPoint(25, 50) << qRgb(0, 0, 255);
        QByteArray stretch;
        // SRCCOPY, then the source's height, width, y, x and the destination's.
        for (qint32 word : {0x0020, 0x00CC, 8, 8, 0, 0, 1000, 500, 0, 0})
            mirvane::testing::put16(stretch, static_cast<quint16>(word));
        const QByteArray stretched =
            WmfWriter()
                .raw(WmfRecord::DibStretchBlt, stretch + bitFieldDib(qRgb(255, 0, 0)))
                .bytes();
        QTest::newRow("bit-field bitmap") << stretched << QPoint(25, 50) << qRgb(255, 0, 0);
        QTest::newRow("bit-field bitmap's right") << stretched << QPoint(75, 50) << kWhite;
    }
}

void TestWmf::drawsRecordsAtTheirPlace()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QPoint, at);
    QFETCH(QRgb, expected);
    const QImage image = rendered(bytes);
    QVERIFY(!image.isNull());
    const QString mismatch = mirvane::testing::pixelMismatch(image, at, expected);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
}

void TestWmf::givesANewObjectTheLowestFreeSlot()
{
    // A table of three: red in 0, blue in 1, 0 deleted; green then takes 0, not 2.
    WmfWriter wmf(WmfPlaceable{}, 3);
    const auto brush = [&wmf](QRgb colour) {
        const quint32 ref = mirvane::testing::colorRef(colour);
        wmf.record(WmfRecord::CreateBrushIndirect,
                   {0, static_cast<qint32>(ref & 0xFFFF), static_cast<qint32>(ref >> 16), 0});
    };
    brush(qRgb(255, 0, 0));
    brush(qRgb(0, 0, 255));
    wmf.record(WmfRecord::DeleteObject, {0});
    brush(qRgb(0, 255, 0));
    brush(qRgb(255, 255, 0));                                  // into slot 2
    brush(qRgb(0, 0, 0));                                      // no slot left: dropped
    wmf.record(WmfRecord::CreatePenIndirect, {5, 0, 0, 0, 0}); // dropped too
    wmf.record(WmfRecord::SelectObject, {0}).rectangle(0, 0, 500, 1000);
    wmf.record(WmfRecord::SelectObject, {2}).rectangle(500, 0, 1000, 1000);
    const QImage image = rendered(wmf.bytes());
    QVERIFY(!image.isNull());
    QCOMPARE(image.pixel(25, 50), qRgb(0, 255, 0));
    QCOMPARE(image.pixel(75, 50), qRgb(255, 255, 0));
}

QTEST_MAIN(TestWmf)
#include "test_wmf.moc"
