// Edges on whole device pixels at every scale, shared by a frame and what it frames, and the
// device pixel under a pointer.

#include "ui/desktop/device_pixels.h"

#include <QTest>

using mirvane::DeviceGrid;

class TestDevicePixels : public QObject
{
    Q_OBJECT

private slots:
    void mapsWindowUnitsToDevicePixels_data()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<QPoint>("offset");
        QTest::addColumn<QRect>("local");
        QTest::addColumn<QRect>("device");
        QTest::newRow("100 %") << qreal(1) << QPoint(110, 8) << QRect(1, 1, 26, 36)
                               << QRect(1, 1, 26, 36);
        QTest::newRow("200 %") << qreal(2) << QPoint(110, 8) << QRect(1, 1, 26, 36)
                               << QRect(2, 2, 52, 72);
        // Shelf cell 1 at 125 %: the cell starts at 137.5, which Qt puts on pixel 138.
        QTest::newRow("125 %, shelf 1")
            << qreal(1.25) << QPoint(110, 8) << QRect(1, 1, 26, 36) << QRect(1, 1, 32, 45);
        QTest::newRow("150 %, picture frame")
            << qreal(1.5) << QPoint(9, 90) << QRect(0, 0, 353, 272) << QRect(0, 0, 529, 408);
    }
    void mapsWindowUnitsToDevicePixels()
    {
        QFETCH(qreal, ratio);
        QFETCH(QPoint, offset);
        QFETCH(QRect, local);
        QFETCH(QRect, device);
        QCOMPARE(DeviceGrid(ratio, offset).toDevice(local), device);
    }

    // Every shelf cell, the picture and the swatches with their frames: the inside of a frame
    // is exactly the swatch one unit in (no gap, no overlap) and each line is at least one pixel
    // wide, and at most two, at 125 %, 150 % and 175 %.
    void framesAndSwatchesShareTheirEdges_data()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("125 %") << qreal(1.25);
        QTest::newRow("150 %") << qreal(1.5);
        QTest::newRow("175 %") << qreal(1.75);
        QTest::newRow("200 %") << qreal(2);
    }
    void framesAndSwatchesShareTheirEdges()
    {
        QFETCH(qreal, ratio);
        QList<QRect> frames = {{8, 8, 89, 33},
                               {9, 90, 353, 272},
                               {9, 383, 353, 42},
                               {389, 424, 152, 32},
                               {597, 424, 211, 32}};
        for (int k = 1; k <= 21; ++k)
            frames << QRect(75 + 35 * k, 8, 28, 38);
        for (const QRect &frame : frames) {
            const DeviceGrid frameGrid(ratio, frame.topLeft());
            const DeviceGrid swatchGrid(ratio, frame.topLeft() + QPoint(1, 1));
            const QRect outer = frameGrid.toDevice(QRect(QPoint(), frame.size()));
            const QRect inner = frameGrid.toDevice(QRect(QPoint(1, 1), frame.size() - QSize(2, 2)));
            QRect swatch = swatchGrid.toDevice(QRect(QPoint(), frame.size() - QSize(2, 2)));
            // From the swatch's device origin to the frame's.
            swatch.translate(inner.topLeft());
            QCOMPARE(swatch, inner);
            for (int line : {inner.left() - outer.left(), outer.right() - inner.right(),
                             inner.top() - outer.top(), outer.bottom() - inner.bottom()}) {
                QVERIFY2(line >= 1 && line <= qCeil(ratio), qPrintable(QString::number(line)));
            }
        }
    }

    // A pointer on device pixel d of the window is at d / ratio window units from the window's
    // corner; the device pixel of the widget under it is d minus the widget's device origin,
    // also where the division does not come out even.
    void findsTheDevicePixelUnderThePointer_data()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("125 %") << qreal(1.25);
        QTest::newRow("150 %") << qreal(1.5);
        QTest::newRow("200 %") << qreal(2);
        QTest::newRow("300 %") << qreal(3);
    }
    void findsTheDevicePixelUnderThePointer()
    {
        QFETCH(qreal, ratio);
        const QPoint offset(10, 91);
        const DeviceGrid grid(ratio, offset);
        const int originX = qRound(offset.x() * ratio);
        const int originY = qRound(offset.y() * ratio);
        for (int d = 0; d < 30; ++d) {
            const QPointF inWindow((originX + d) / ratio, (originY + 2 * d) / ratio);
            QCOMPARE(grid.devicePixelAt(inWindow), QPoint(d, 2 * d));
        }
    }
};

QTEST_MAIN(TestDevicePixels)
#include "test_device_pixels.moc"
