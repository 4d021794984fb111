// The window's small painted controls, on their own.

#include "ui/widgets.h"

#include <QImage>
#include <QSignalSpy>
#include <QTest>

using namespace mirvane;

// Drives the gauge, frame, swatch and button directly, each built afresh inside its test, so no
// state passes from one test to the next. Painting is checked by grabbing a widget into an image
// and reading single pixels, which needs no shown window; the fixed coordinates count on a device
// pixel ratio of 1. Input is checked by sending mouse or key events to the widget and counting its
// clicked signals. Qt Test runs a slot once for each row of the slot with the same name plus
// "_data".
class TestWidgets : public QObject
{
    Q_OBJECT

private slots:
    // The bar is trunc((H - 1) * P / 100) rows high, P the whole percentage done, at most the
    // whole inside (H - 2).
    void gaugePaintsItsBarHeight_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("maxValue");
        QTest::addColumn<int>("progress");
        QTest::addColumn<int>("bar");
        QTest::newRow("paint at 50") << 255 << 100 << 50 << 127;
        // 254 * 100 / 100 gives 254, one row more than fits between the borders, so the cap of 253
        // applies.
        QTest::newRow("paint full") << 255 << 100 << 100 << 253;
        QTest::newRow("paint at 1") << 255 << 100 << 1 << 2;
        QTest::newRow("paint empty") << 255 << 100 << 0 << 0;
        // The percentage is cut to a whole number first: 127 of 255 is 49.8, taken as 49, and 306
        // * 49 / 100 gives 149. Scaling by the exact fraction would give 152.
        QTest::newRow("component at 127: 49 percent") << 307 << 255 << 127 << 149;
        QTest::newRow("component at 2: 0 percent") << 307 << 255 << 2 << 0;
        QTest::newRow("component full") << 307 << 255 << 255 << 305;
        QTest::newRow("clamped above the range") << 255 << 100 << 150 << 253;
        QTest::newRow("clamped below the range") << 255 << 100 << -5 << 0;
        // A maximum of 0 has no percentage; the bar must stay empty rather than divide by zero.
        QTest::newRow("empty range") << 255 << 0 << 10 << 0;
    }
    void gaugePaintsItsBarHeight()
    {
        QFETCH(int, height);
        QFETCH(int, maxValue);
        QFETCH(int, progress);
        QFETCH(int, bar);
        BarGauge gauge;
        gauge.resize(30, height);
        gauge.setMaxValue(maxValue);
        gauge.setProgress(progress);
        gauge.setForeColor(QColor(255, 0, 0));
        QCOMPARE(gauge.barHeight(), bar);

        const QImage image = gauge.grab().toImage();
        // Counting red rows down the middle column ties what is painted to what barHeight()
        // reports.
        int red = 0;
        for (int y = 0; y < image.height(); ++y)
            red += image.pixelColor(15, y) == QColor(255, 0, 0) ? 1 : 0;
        QCOMPARE(red, bar);
        // Black border, white inside above the bar, the bar resting on the bottom border.
        QCOMPARE(image.pixelColor(0, height / 2), QColor(Qt::black));
        QCOMPARE(image.pixelColor(15, 0), QColor(Qt::black));
        QCOMPARE(image.pixelColor(15, height - 1), QColor(Qt::black));
        // The top inside row is red only when the bar fills the inside, as with 253 rows in a
        // height of 255.
        QCOMPARE(image.pixelColor(15, 1),
                 bar == height - 2 ? QColor(255, 0, 0) : QColor(Qt::white));
        if (bar > 0)
            QCOMPARE(image.pixelColor(15, height - 2), QColor(255, 0, 0));
    }

    void frameIsABlackOutlineOnWhite()
    {
        FrameShape frame;
        frame.resize(28, 38);
        const QImage image = frame.grab().toImage();
        QCOMPARE(image.pixelColor(0, 0), QColor(Qt::black));
        QCOMPARE(image.pixelColor(27, 37), QColor(Qt::black));
        // White just inside the corner shows that the outline is one pixel thick.
        QCOMPARE(image.pixelColor(1, 1), QColor(Qt::white));
        QCOMPARE(image.pixelColor(14, 19), QColor(Qt::white));
    }

    void swatchClickNeedsPressAndReleaseOverIt()
    {
        SwatchPanel swatch;
        swatch.resize(26, 36);
        QSignalSpy clicks(&swatch, &SwatchPanel::clicked);
        QTest::mouseClick(&swatch, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(clicks.count(), 1);
        QTest::mouseClick(&swatch, Qt::RightButton, {}, QPoint(5, 5));
        QTest::mousePress(&swatch, Qt::LeftButton, {}, QPoint(5, 5));
        // x = 40 lies outside the 26 pixel width, so this press ends off the swatch and, like the
        // right click before it, must leave the count at 1.
        QTest::mouseRelease(&swatch, Qt::LeftButton, {}, QPoint(40, 5));
        QCOMPARE(clicks.count(), 1);

        swatch.setColor(makeColor(1, 2, 3));
        QCOMPARE(swatch.grab().toImage().pixelColor(13, 18), QColor(1, 2, 3));
    }

    // A focused button is pressed by Space and by a plain Enter (either key); an Enter with
    // Shift, Ctrl or Alt held presses nothing.
    void buttonKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<bool>("presses");
        QTest::newRow("Enter") << int(Qt::Key_Return) << Qt::KeyboardModifiers() << true;
        // Qt marks keypad keys with KeypadModifier, so a button that accepted Enter only with no
        // modifiers at all would miss this one.
        QTest::newRow("keypad Enter")
            << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier) << true;
        QTest::newRow("Space") << int(Qt::Key_Space) << Qt::KeyboardModifiers() << true;
        QTest::newRow("Ctrl+Enter")
            << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ControlModifier) << false;
        QTest::newRow("Ctrl+keypad Enter")
            << int(Qt::Key_Enter) << (Qt::ControlModifier | Qt::KeypadModifier) << false;
        QTest::newRow("Shift+Enter")
            << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ShiftModifier) << false;
        QTest::newRow("Alt+Enter")
            << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::AltModifier) << false;
    }
    void buttonKeys()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, presses);
        QWidget window;
        auto *button = new FormButton(QStringLiteral("ОТКРЫТЬ"), &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        button->setFocus();
        QSignalSpy clicks(button, &QPushButton::clicked);
        QTest::keyClick(button, static_cast<Qt::Key>(key), modifiers);
        // The exact count also catches a key that clicks twice.
        QCOMPARE(clicks.count(), presses ? 1 : 0);
    }
};

QTEST_MAIN(TestWidgets)
#include "test_widgets.moc"
