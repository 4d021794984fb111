#include "picture/bmp_alpha.h"
#include "tests/picture/fixtures.h"

#include <QByteArray>
#include <QTest>

#include <optional>
#include <span>

using mirvane::bmpAlphaAt;
using mirvane::bmpAlphaLayout;
using mirvane::testing::bmp32;

namespace {

std::span<const unsigned char> bytesOf(const QByteArray &bytes)
{
    return {reinterpret_cast<const unsigned char *>(bytes.constData()),
            static_cast<std::size_t>(bytes.size())};
}

void put32(QByteArray &bytes, int at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xff);
}

// 4 x 3: one pixel, (2, 1), with a fourth byte of 90; every other one 0.
QByteArray onePixelWithAlpha()
{
    return bmp32(4, 3, false,
                 [](int x, int y) { return qRgba(10, 20, 30, x == 2 && y == 1 ? 90 : 0); });
}

} // namespace

class TestBmpAlpha : public QObject
{
    Q_OBJECT

private slots:
    void readsTheFourthBytesOfABiRgbBmp();
    void ignoresEveryOtherKind_data();
    void ignoresEveryOtherKind();
};

// The alpha is read row by row from the top, whichever way the file stores its rows; a pixel
// past the end of a file cut short is opaque.
void TestBmpAlpha::readsTheFourthBytesOfABiRgbBmp()
{
    for (const bool topDown : {false, true}) {
        const QByteArray bmp =
            bmp32(4, 3, topDown, [](int x, int y) { return qRgba(0, 0, 0, 10 * y + x + 1); });
        const auto layout = bmpAlphaLayout(bytesOf(bmp));
        QVERIFY(layout.has_value());
        QCOMPARE(layout->width, 4);
        QCOMPARE(layout->height, 3);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 4; ++x)
                QCOMPARE(int(bmpAlphaAt(bytesOf(bmp), *layout, x, y)), 10 * y + x + 1);
        }
    }
    // Bottom-up: the last stored row, the top one, is cut off.
    const QByteArray cut = onePixelWithAlpha().chopped(4 * 4);
    const auto layout = bmpAlphaLayout(bytesOf(cut));
    QVERIFY(layout.has_value());
    QCOMPARE(int(bmpAlphaAt(bytesOf(cut), *layout, 2, 1)), 90);
    QCOMPARE(int(bmpAlphaAt(bytesOf(cut), *layout, 0, 1)), 0);
    QCOMPARE(int(bmpAlphaAt(bytesOf(cut), *layout, 1, 0)), 255);
}

void TestBmpAlpha::ignoresEveryOtherKind_data()
{
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("every fourth byte 0")
        << bmp32(4, 3, false, [](int, int) { return qRgba(200, 100, 50, 0); });
    QByteArray bitFields = onePixelWithAlpha();
    put32(bitFields, 30, 3); // BI_BITFIELDS: the masks say what each byte is
    QTest::newRow("bit fields") << bitFields;
    QByteArray v5 = onePixelWithAlpha();
    put32(v5, 14, 124); // a BITMAPV5HEADER has an alpha mask of its own
    QTest::newRow("another header") << v5;
    QByteArray bits24 = onePixelWithAlpha();
    bits24[28] = char(24);
    QTest::newRow("24 bits a pixel") << bits24;
    QByteArray noWidth = onePixelWithAlpha();
    put32(noWidth, 18, 0);
    QTest::newRow("no width") << noWidth;
    QByteArray noHeight = onePixelWithAlpha();
    put32(noHeight, 22, 0);
    QTest::newRow("no height") << noHeight;
    QTest::newRow("cut before the pixel with alpha") << onePixelWithAlpha().left(14 + 40 + 4 * 5);
    QTest::newRow("header cut short") << onePixelWithAlpha().left(40);
    QByteArray notBmp = onePixelWithAlpha();
    notBmp[0] = 'X';
    QTest::newRow("not a BMP") << notBmp;
}

void TestBmpAlpha::ignoresEveryOtherKind()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(!bmpAlphaLayout(bytesOf(bytes)).has_value());
}

QTEST_GUILESS_MAIN(TestBmpAlpha)
#include "test_bmp_alpha.moc"
