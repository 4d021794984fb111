/*
 * Checks how FitPicture scales a picture to a box and centres it there. Qt Test runs a slot's
 * _data partner first, then calls the slot once for each row, and the slot fetches the columns by
 * name. The table rows compare exact rectangles or exact error texts, while the final sweep tries
 * combinations of extreme values and checks only which errors appear and when. Both error tests go
 * through thrownMessage, which turns a throw into a string they can compare.
 */
#include "picture/fit_picture.h"

#include <QTest>

#include <limits>
#include <stdexcept>
#include <string>

using mirvane::FitPicture;
using mirvane::FitRect;

namespace {

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// The message of what FitPicture threw, or an empty string when it returned.
std::string thrownMessage(std::int32_t pw, std::int32_t ph, std::int32_t bw, std::int32_t bh)
{
    try {
        (void)FitPicture(pw, ph, bw, bh);
    } catch (const std::runtime_error &error) {
        // The text is copied into the returned string before the handler ends. Exceptions of other
        // types are not caught here.
        return error.what();
    }
    return {};
}

} // namespace

class TestFitPicture : public QObject
{
    Q_OBJECT

private slots:
    void fitsIntoBox_data();
    void fitsIntoBox();
    void zeroSidesThrow_data();
    void zeroSidesThrow();
    void anyInt32InputIsSafe();
};

// Rows stream their values in column order: picture size, box size, then the expected rectangle. A
// picture wider than tall fills the box width and takes its height from the ratio; the others,
// squares included, fill the height. For 800x600 the height is 351 * 600 / 800 = 263.25, rounded
// to 263, and y is (270 - 263) / 2 = 3.
void TestFitPicture::fitsIntoBox_data()
{
    QTest::addColumn<int>("pw");
    QTest::addColumn<int>("ph");
    QTest::addColumn<int>("bw");
    QTest::addColumn<int>("bh");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");

    // The picture area's box.
    QTest::newRow("square 100x100") << 100 << 100 << 351 << 270 << 40 << 0 << 270 << 270;
    QTest::newRow("4:3 800x600") << 800 << 600 << 351 << 270 << 0 << 3 << 351 << 263;
    QTest::newRow("16:9 160x90") << 160 << 90 << 351 << 270 << 0 << 36 << 351 << 197;
    QTest::newRow("3:2 300x200") << 300 << 200 << 351 << 270 << 0 << 18 << 351 << 234;
    QTest::newRow("box shape 702x540") << 702 << 540 << 351 << 270 << 0 << 0 << 351 << 270;
    QTest::newRow("(270-271)/2 truncates to 0") << 351 << 271 << 351 << 270 << 0 << 0 << 351 << 271;
    // 351 * 400 / 500 = 280.8 rounds to 281, taller than the box. Halving -11 must drop the
    // fraction toward zero; an arithmetic right shift would give -6.
    QTest::newRow("-11/2 truncates to -5") << 500 << 400 << 351 << 270 << 0 << -5 << 351 << 281;
    QTest::newRow("reaches past top and bottom")
        << 600 << 500 << 351 << 270 << 0 << -11 << 351 << 292;
    // Halves go to the even neighbour, so 202.5 becomes 202 here, 67.5 becomes 68 in the 1:4 row
    // and 292.5 becomes 292 in the row above.
    QTest::newRow("3:4, 202.5 ties down to 202")
        << 600 << 800 << 351 << 270 << 74 << 0 << 202 << 270;
    QTest::newRow("5:6 500x600") << 500 << 600 << 351 << 270 << 63 << 0 << 225 << 270;
    QTest::newRow("2:3 200x300") << 200 << 300 << 351 << 270 << 85 << 0 << 180 << 270;
    QTest::newRow("1:4, 67.5 ties up to 68") << 1 << 4 << 351 << 270 << 141 << 0 << 68 << 270;
    QTest::newRow("999x1 rounds to height 0") << 999 << 1 << 351 << 270 << 0 << 135 << 351 << 0;
    QTest::newRow("1x999 rounds to width 0") << 1 << 999 << 351 << 270 << 175 << 0 << 0 << 270;

    // The branch follows the picture's shape, never the box's.
    QTest::newRow("landscape in a tall box") << 200 << 100 << 100 << 400 << 0 << 175 << 100 << 50;
    QTest::newRow("portrait in a wide box") << 100 << 200 << 400 << 100 << 175 << 0 << 50 << 100;
    QTest::newRow("empty box") << 300 << 200 << 0 << 0 << 0 << 0 << 0 << 0;

    // Sizes no decoder gives, still with a defined result.
    QTest::newRow("negative height") << 1 << -1 << 351 << 270 << 0 << 310 << 351 << -351;
    // The unclamped height is 351 * -2147483648, far outside int32. The offset is then (270 +
    // 2147483648) / 2 = 1073741959, whose difference also needs more than 32 bits before it is
    // halved.
    QTest::newRow("height clamps to int32 min")
        << 1 << kMin << 351 << 270 << 0 << 1073741959 << 351 << kMin;
    QTest::newRow("width clamps to int32 max")
        << kMin << -1 << kMax << 351 << 0 << 0 << kMax << 351;
    // kMax - kMin is 4294967295, and half of it, cut to 2147483647, just fits the result.
    QTest::newRow("offset of the widest difference")
        << kMin << 1 << kMax << 351 << kMax << 0 << kMin << 351;
    QTest::newRow("offset of a negative odd difference")
        << kMax << 1 << kMax << kMin << 0 << kMin / 2 << kMax << 1;
}

void TestFitPicture::fitsIntoBox()
{
    QFETCH(int, pw);
    QFETCH(int, ph);
    QFETCH(int, bw);
    QFETCH(int, bh);
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, w);
    QFETCH(int, h);

    const FitRect fit = FitPicture(pw, ph, bw, bh);
    QCOMPARE(fit.x, x);
    QCOMPARE(fit.y, y);
    QCOMPARE(fit.width, w);
    QCOMPARE(fit.height, h);
}

void TestFitPicture::zeroSidesThrow_data()
{
    QTest::addColumn<int>("pw");
    QTest::addColumn<int>("ph");
    QTest::addColumn<int>("bw");
    QTest::addColumn<int>("bh");
    QTest::addColumn<QString>("message");

    const QString invalid = QStringLiteral("Invalid floating point operation");
    const QString byZero = QStringLiteral("Floating point division by zero");
    QTest::newRow("0x0, what an undecodable file reads as") << 0 << 0 << 351 << 270 << invalid;
    QTest::newRow("0x0 into an empty box") << 0 << 0 << 0 << 0 << invalid;
    QTest::newRow("width 0") << 0 << 100 << 351 << 270 << byZero;
    QTest::newRow("height 0") << 100 << 0 << 351 << 270 << byZero;
    // 0 / -5 is -0, and the box side divided by it is the failing division.
    QTest::newRow("width 0, height negative") << 0 << -5 << 351 << 270 << byZero;
    // With a box width of 0 the second division becomes 0 / -0, which counts as invalid and not as
    // a division by zero.
    QTest::newRow("width 0, height negative, box 0") << 0 << -5 << 0 << 270 << invalid;
}

void TestFitPicture::zeroSidesThrow()
{
    QFETCH(int, pw);
    QFETCH(int, ph);
    QFETCH(int, bw);
    QFETCH(int, bh);
    QFETCH(QString, message);

    // A call that returns normally yields an empty string, which matches neither expected text, so
    // a missing throw fails the row.
    QCOMPARE(QString::fromStdString(thrownMessage(pw, ph, bw, bh)), message);
}

// Under UBSan any overflowing conversion or subtraction stops this test.
void TestFitPicture::anyInt32InputIsSafe()
{
    // Ten values in four nested loops make 10,000 calls, covering both ends of the range, the
    // signs around zero and the usual box sides.
    const std::int32_t values[] = {kMin, kMin + 1, -351, -1, 0, 1, 270, 351, kMax - 1, kMax};
    for (std::int32_t pw : values) {
        for (std::int32_t ph : values) {
            for (std::int32_t bw : values) {
                for (std::int32_t bh : values) {
                    const std::string message = thrownMessage(pw, ph, bw, bh);
                    if (!message.empty()) {
                        QVERIFY2(message == "Invalid floating point operation" ||
                                     message == "Floating point division by zero",
                                 message.c_str());
                        // This holds in one direction only: an error requires a zero picture side,
                        // so no box value may cause one by itself. That zero sides do throw is
                        // checked by zeroSidesThrow.
                        QVERIFY(pw == 0 || ph == 0);
                    }
                }
            }
        }
    }
}

QTEST_APPLESS_MAIN(TestFitPicture)
#include "test_fit_picture.moc"
