// WMF pictures: records drawn at their place, the picture's box and mapping, the object table.

#include "picture/metafile_player.h"
#include "tests/picture/metafile_checks.h"
#include "tests/support/metafile_writer.h"

#include <QTest>

#include <vector>

using mirvane::metafile::Metafile;
using mirvane::metafile::WmfRecord;
using mirvane::testing::WmfPlaceable;
using mirvane::testing::WmfWriter;

using mirvane::testing::near;
using mirvane::testing::put16;
using mirvane::testing::put32;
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

// CREATEPALETTE of these colours into the lowest free slot, selected from slot and realized.
WmfWriter &palette(WmfWriter &wmf, quint16 slot, const std::vector<QRgb> &colours)
{
    QByteArray payload;
    put16(payload, 0x0300);
    put16(payload, static_cast<quint16>(colours.size()));
    for (QRgb c : colours)
        put32(payload, mirvane::testing::colorRef(c));
    wmf.raw(WmfRecord::CreatePalette, payload);
    wmf.record(WmfRecord::SelectPalette, {slot});
    return wmf.record(WmfRecord::RealizePalette, {});
}

// How the chunks of an embedded EMF are spoilt, if at all.
enum class Chunks {
    Whole,
    TwosComplementChecksum,
    WrongChecksum,
    OneMissing,
    WrongRemainder,
    RecordBetween,
    NotAnEmf,
    RecordDamaged, // whole, but one of its records reaches past its end once it is drawn
};

// The META_ESCAPE records that carry an EMF in chunks of up to `chunk` bytes.
void embed(WmfWriter &wmf, QByteArray emf, int chunk, Chunks spoilt)
{
    if (spoilt == Chunks::NotAnEmf)
        emf[40] = 'X'; // the signature
    quint16 folded = 0;
    for (qsizetype i = 0; i + 1 < emf.size(); i += 2)
        folded ^= static_cast<quint16>(static_cast<quint8>(emf[i]) |
                                       (static_cast<quint8>(emf[i + 1]) << 8));
    quint16 checksum = static_cast<quint16>(~folded);
    if (spoilt == Chunks::TwosComplementChecksum)
        checksum = static_cast<quint16>(checksum + 1);
    if (spoilt == Chunks::WrongChecksum)
        checksum = static_cast<quint16>(checksum + 2);
    const auto total = static_cast<quint32>(emf.size());
    const auto count = static_cast<quint32>((emf.size() + chunk - 1) / chunk);
    quint32 remaining = total;
    for (quint32 i = 0; i < count; ++i) {
        const QByteArray data = emf.mid(qsizetype(i) * chunk, chunk);
        remaining -= static_cast<quint32>(data.size());
        if (spoilt == Chunks::OneMissing && i == 1)
            continue;
        if (spoilt == Chunks::RecordBetween && i == 1)
            wmf.record(WmfRecord::SetBkMode, {1});
        QByteArray payload;
        put16(payload, 0x000F);
        put16(payload, static_cast<quint16>(34 + data.size()));
        for (quint32 v : {0x43464D57u, 1u, 0x10000u})
            put32(payload, v);
        put16(payload, i == 0 ? checksum : 0);
        for (quint32 v :
             {0u, count, static_cast<quint32>(data.size()),
              spoilt == Chunks::WrongRemainder && i == 1 ? remaining + 2 : remaining, total})
            put32(payload, v);
        wmf.raw(WmfRecord::Escape, payload + data);
    }
}

} // namespace

class TestWmf : public QObject
{
    Q_OBJECT

private slots:
    void drawsRecordsAtTheirPlace_data();
    void drawsRecordsAtTheirPlace();
    void givesANewObjectTheLowestFreeSlot();
    void drawsTheEmfItCarries_data();
    void drawsTheEmfItCarries();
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
    {
        const std::vector<QRgb> colours{qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};
        // PALETTEINDEX(2), as the record's two words of colour.
        const auto entryBrush = [](WmfWriter &wmf) {
            wmf.record(WmfRecord::CreateBrushIndirect, {0, 2, 0x0100, 0});
            return wmf.record(WmfRecord::SelectObject, {2}).rectangle(0, 0, 1000, 1000).bytes();
        };
        WmfWriter plain(WmfPlaceable{}, 4);
        palette(plain.pen(0, 5, 0, kWhite), 1, colours);
        QTest::newRow("brush of a palette entry")
            << entryBrush(plain) << QPoint(50, 50) << qRgb(0, 0, 255);
        // SETPALENTRIES changes the selected palette: entry 2 becomes yellow.
        WmfWriter changed(WmfPlaceable{}, 4);
        palette(changed.pen(0, 5, 0, kWhite), 1, colours);
        QByteArray entries;
        put16(entries, 2);
        put16(entries, 1);
        put32(entries, mirvane::testing::colorRef(qRgb(255, 255, 0)));
        changed.raw(WmfRecord::SetPalEntries, entries);
        QTest::newRow("palette entry changed")
            << entryBrush(changed) << QPoint(50, 50) << qRgb(255, 255, 0);
        WmfWriter resized(WmfPlaceable{}, 4);
        palette(resized.pen(0, 5, 0, kWhite), 1, colours);
        resized.record(WmfRecord::ResizePalette, {2});
        QTest::newRow("palette entry cut off takes the first")
            << entryBrush(resized) << QPoint(50, 50) << qRgb(255, 0, 0);
        // A pattern brush whose colour table holds palette indices (DIB_PAL_COLORS): its one
        // colour is entry 1.
        QByteArray brush;
        put16(brush, 5); // BS_DIBPATTERNPT
        put16(brush, 1); // DIB_PAL_COLORS
        QByteArray table;
        put16(table, 1);
        const mirvane::testing::Dib indexed =
            mirvane::testing::dib8(8, 8, table, 1, std::vector<quint8>(64, 0));
        WmfWriter patterned(WmfPlaceable{}, 4);
        palette(patterned.pen(0, 5, 0, kWhite), 1, colours);
        patterned.raw(WmfRecord::DibCreatePatternBrush, brush + indexed.info + indexed.bits)
            .record(WmfRecord::SelectObject, {2})
            .rectangle(0, 0, 1000, 1000);
        QTest::newRow("pattern of palette indices")
            << patterned.bytes() << QPoint(50, 50) << qRgb(0, 255, 0);
    }
    {
        // A band of a 400 x 400 bitmap at (100, 100): its rows 100 to 199 from the bottom are
        // the drawing's rows 30 to 39.
        const auto whole = mirvane::testing::dib24(400, 100, std::vector<QRgb>(40000, kBlue));
        QByteArray info = whole.info;
        info.replace(8, 4, QByteArray("\x90\x01\x00\x00", 4)); // a height of 400
        QByteArray band;
        // Usage, scans, start, the source's y and x, height and width, the destination's y, x.
        for (qint32 word : {0, 100, 100, 0, 0, 400, 400, 100, 100})
            put16(band, static_cast<quint16>(word));
        const QByteArray banded =
            WmfWriter().raw(WmfRecord::SetDibToDev, band + info + whole.bits).bytes();
        QTest::newRow("bitmap band inside") << banded << QPoint(30, 35) << kBlue;
        QTest::newRow("bitmap band above") << banded << QPoint(30, 25) << kWhite;
        QTest::newRow("bitmap band below") << banded << QPoint(30, 45) << kWhite;
    }
    {
        const QByteArray mirrored =
            filling(kRed).record(WmfRecord::SetLayout, {1, 0}).rectangle(0, 0, 300, 1000).bytes();
        QTest::newRow("mirrored layout, shape lands right") << mirrored << QPoint(85, 50) << kRed;
        QTest::newRow("mirrored layout, left is empty") << mirrored << QPoint(15, 50) << kWhite;
    }
}

void TestWmf::drawsRecordsAtTheirPlace()
{
    mirvane::testing::verifyTablePixel();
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

void TestWmf::drawsTheEmfItCarries_data()
{
    QTest::addColumn<int>("chunk");
    QTest::addColumn<Chunks>("spoilt");
    QTest::addColumn<bool>("fromEmf");

    QTest::newRow("one chunk") << 8192 << Chunks::Whole << true;
    QTest::newRow("three chunks") << 64 << Chunks::Whole << true;
    QTest::newRow("checksum of some writers") << 64 << Chunks::TwosComplementChecksum << true;
    QTest::newRow("wrong checksum") << 64 << Chunks::WrongChecksum << false;
    QTest::newRow("a chunk missing") << 64 << Chunks::OneMissing << false;
    QTest::newRow("a chunk's remainder wrong") << 64 << Chunks::WrongRemainder << false;
    QTest::newRow("a record between chunks") << 64 << Chunks::RecordBetween << false;
    QTest::newRow("chunks of no EMF") << 64 << Chunks::NotAnEmf << false;
    // What the EMF drew before its damage showed is gone again.
    QTest::newRow("an EMF damaged inside") << 64 << Chunks::RecordDamaged << false;
}

// A WMF that draws red over its left half, and carries an EMF that draws blue over its right:
// the EMF is drawn in its stead when it is there whole, the WMF's own records otherwise.
void TestWmf::drawsTheEmfItCarries()
{
    QFETCH(int, chunk);
    QFETCH(Chunks, spoilt);
    QFETCH(bool, fromEmf);
    mirvane::testing::EmfWriter carried;
    carried.brush(1, kBlue).noPen().rectangle(500, 0, 1000, 1000);
    if (spoilt == Chunks::RecordDamaged) {
        QByteArray polygon = mirvane::testing::pointsPayload16({{0, 0}, {10, 10}});
        polygon[16] = 100; // points counted, far more than it holds
        carried.raw(mirvane::metafile::EmfRecord::Polygon16, polygon);
    }
    const QByteArray emf = carried.bytes();
    WmfWriter wmf(WmfPlaceable{}, 4);
    embed(wmf, emf, chunk, spoilt);
    wmf.brush(0, kRed).pen(1, 5, 0, kRed).rectangle(0, 0, 500, 1000);
    const QImage image = rendered(wmf.bytes());
    QVERIFY(!image.isNull());
    const QRgb left = fromEmf ? kWhite : kRed;
    const QRgb right = fromEmf ? kBlue : kWhite;
    for (const auto &[at, expected] :
         {std::pair{QPoint(25, 50), left}, std::pair{QPoint(75, 50), right}}) {
        const QString mismatch = mirvane::testing::pixelMismatch(image, at, expected);
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    }
}

QTEST_MAIN(TestWmf)
#include "test_wmf.moc"
