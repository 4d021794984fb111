// The picture surface on a scaled screen: it holds the screen's pixels, fits in window units and
// decodes a photograph at the device pixels the fit covers.

#include "picture/picture_surface.h"

#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using mirvane::PictureSurface;

namespace {

// Every pixel its own colour, so that any resampling shows.
QImage detailed(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y, QColor((x * 37) % 256, (y * 59) % 256, (x + y) * 11 % 256));
    return image;
}

QImage sample()
{
    return detailed(351, 270);
}

} // namespace

class TestDeviceResolution : public QObject
{
    Q_OBJECT

    QTemporaryDir dir_;

private slots:
    void holdsTheScreensPixels_data()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<QSize>("pixels");
        QTest::newRow("100 %") << qreal(1) << QSize(351, 270);
        QTest::newRow("125 %") << qreal(1.25) << QSize(439, 338);
        QTest::newRow("150 %") << qreal(1.5) << QSize(527, 405);
        QTest::newRow("200 %") << qreal(2) << QSize(702, 540);
        QTest::newRow("below 1 counts as 1") << qreal(0.5) << QSize(351, 270);
    }
    void holdsTheScreensPixels()
    {
        QFETCH(qreal, ratio);
        QFETCH(QSize, pixels);
        const PictureSurface surface(sample(), ratio);
        QCOMPARE(surface.image().size(), pixels);
        QCOMPARE(surface.image().deviceIndependentSize().toSize(), QSize(351, 270));
        QCOMPARE(surface.image().format(), QImage::Format_RGB888);
    }

    // At 200 % a 702 x 540 photograph fills the area pixel for pixel: decoded at the device
    // resolution, not at 351 x 270 and then doubled.
    void drawsAPhotographAtDeviceResolution()
    {
        const QImage photo = detailed(702, 540);
        const QString path = dir_.filePath(QStringLiteral("photo.png"));
        QVERIFY(photo.save(path));
        PictureSurface surface(sample(), 2);
        surface.open(path);
        QImage shown = surface.image().convertToFormat(QImage::Format_RGB32);
        shown.setDevicePixelRatio(1);
        QCOMPARE(shown, photo.convertToFormat(QImage::Format_RGB32));
    }

    // The fit is in window units whatever the scale: a square picture leaves white margins of
    // 40 and 41 units, which are 80 and 82 device pixels at 200 %.
    void fitsInWindowUnits_data()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("100 %") << qreal(1);
        QTest::newRow("150 %") << qreal(1.5);
        QTest::newRow("200 %") << qreal(2);
    }
    void fitsInWindowUnits()
    {
        QFETCH(qreal, ratio);
        QImage square(400, 400, QImage::Format_RGB888);
        square.fill(QColor(10, 120, 200));
        const QString path = dir_.filePath(QStringLiteral("square.png"));
        QVERIFY(square.save(path));
        PictureSurface surface(sample(), ratio);
        surface.open(path);
        const int row = surface.image().height() / 2;
        const auto at = [&](qreal units) {
            return surface.pixelAt(static_cast<int>(std::floor(units * ratio)), row);
        };
        const mirvane::TColor white = mirvane::makeColor(255, 255, 255);
        const mirvane::TColor blue = mirvane::makeColor(10, 120, 200);
        QCOMPARE(at(39.5), white);
        QCOMPARE(at(40.5), blue);
        QCOMPARE(at(309.5), blue);
        QCOMPARE(at(310.5), white);
    }
};

QTEST_MAIN(TestDeviceResolution)
#include "test_device_resolution.moc"
