// The picture surface on a scaled screen: it holds the screen's pixels, fits in window units and
// decodes a photograph at the device pixels the fit covers.

#include "picture/picture_surface.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <cmath>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>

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

// Four solid quarters: resampled or decoded, the middle of each keeps its colour exactly.
QImage quarters(QSize size, const std::array<QColor, 4> &colours)
{
    QImage image(size, QImage::Format_RGB888);
    const int w = size.width() / 2, h = size.height() / 2;
    QPainter painter(&image);
    painter.fillRect(0, 0, w, h, colours[0]);
    painter.fillRect(w, 0, size.width() - w, h, colours[1]);
    painter.fillRect(0, h, w, size.height() - h, colours[2]);
    painter.fillRect(w, h, size.width() - w, size.height() - h, colours[3]);
    return image;
}

const std::array<QColor, 4> kOpened{QColor(200, 30, 30), QColor(30, 180, 30), QColor(30, 60, 200),
                                    QColor(230, 210, 20)};
const std::array<QColor, 4> kWrittenLater{QColor(20, 20, 20), QColor(240, 120, 0),
                                          QColor(120, 0, 160), QColor(0, 200, 200)};

// The colour of the surface at a point of the area (window units).
QColor colourAt(const PictureSurface &surface, QPointF units)
{
    const QPointF device = units * surface.devicePixelRatio();
    return surface.image().pixelColor(static_cast<int>(device.x()), static_cast<int>(device.y()));
}

// The middles of the four quarters of the whole area, where a 351 x 270 picture is drawn.
const QPointF kMiddles[] = {{88, 68}, {263, 68}, {88, 203}, {263, 203}};

// A file written now is stamped with the file system clock's tick: after this, later changes
// to it fall in another tick and show in its times.
void letTheClockTick()
{
    QTest::qSleep(50);
}

timespec modificationTime(const QString &path)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        qFatal("cannot stat %s", qPrintable(path));
    return status.st_mtim;
}

void setModificationTime(const QString &path, const timespec &time)
{
    const timespec times[2] = {time, time};
    if (::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) != 0)
        qFatal("cannot set the time of %s", qPrintable(path));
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

    // Moved to a screen of another scale, the surface shows the same picture as one made for
    // that screen: the start picture drawn from its source, an opened file decoded again there
    // (a 702 x 540 photograph then fills the area pixel for pixel at 200 %, not doubled).
    void drawsAnewAtAnotherRatio_data()
    {
        QTest::addColumn<bool>("opened");
        QTest::addColumn<qreal>("from");
        QTest::addColumn<qreal>("to");
        QTest::newRow("start, 100 % to 200 %") << false << qreal(1) << qreal(2);
        QTest::newRow("start, 200 % to 100 %") << false << qreal(2) << qreal(1);
        QTest::newRow("start, 100 % to 150 %") << false << qreal(1) << qreal(1.5);
        QTest::newRow("file, 100 % to 200 %") << true << qreal(1) << qreal(2);
        QTest::newRow("file, 200 % to 100 %") << true << qreal(2) << qreal(1);
        QTest::newRow("file, 125 % to 150 %") << true << qreal(1.25) << qreal(1.5);
        QTest::newRow("file, 200 % to below 1") << true << qreal(2) << qreal(0.5);
    }
    void drawsAnewAtAnotherRatio()
    {
        QFETCH(bool, opened);
        QFETCH(qreal, from);
        QFETCH(qreal, to);
        const QString path = dir_.filePath(QStringLiteral("anew.png"));
        if (opened) {
            QVERIFY(detailed(702, 540).save(path));
            letTheClockTick();
        }
        PictureSurface moved(sample(), from);
        PictureSurface madeThere(sample(), to);
        if (opened) {
            moved.open(path);
            madeThere.open(path);
        }
        moved.setDevicePixelRatio(to);
        QCOMPARE(moved.devicePixelRatio(), madeThere.devicePixelRatio());
        QCOMPARE(moved.image(), madeThere.image());
        // And back: the picture is not worn by the trip.
        moved.setDevicePixelRatio(from);
        const PictureSurface madeHere = [&] {
            PictureSurface surface(sample(), from);
            if (opened)
                surface.open(path);
            return surface;
        }();
        QCOMPARE(moved.image(), madeHere.image());
    }

    // What is drawn anew is what is shown: a failed open changes nothing, not even what the
    // surface would draw at another ratio.
    void drawsAnewWhatAFailedOpenLeft()
    {
        const QString good = dir_.filePath(QStringLiteral("good.png"));
        const QString bad = dir_.filePath(QStringLiteral("bad.png"));
        QVERIFY(quarters(QSize(702, 540), kOpened).save(good));
        QFile garbage(bad);
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.write("not a picture at all");
        garbage.close();
        letTheClockTick();

        PictureSurface start(sample(), 1);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, start.open(bad));
        start.setDevicePixelRatio(2);
        QCOMPARE(start.image(), PictureSurface(sample(), 2).image());

        PictureSurface file(sample(), 1);
        file.open(good);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, file.open(bad));
        file.setDevicePixelRatio(2);
        PictureSurface reference(sample(), 2);
        reference.open(good);
        QCOMPARE(file.image(), reference.image());
    }

    // A file that is no longer the one opened (written over, its time set back, replaced,
    // removed, spoilt) is not read again, as it would show another picture or fail: the
    // surface's own pixels are resampled to the new ratio, and nothing is thrown.
    void resamplesAFileChangedSinceItsOpen_data()
    {
        QTest::addColumn<std::function<void(const QString &)>>("change");
        // Uncompressed BMPs of one size: a picture written over keeps the file's size.
        const auto writeOther = [](const QString &path) {
            if (!quarters(QSize(351, 270), kWrittenLater).save(path, "BMP"))
                qFatal("cannot write %s", qPrintable(path));
        };
        QTest::newRow("written over") << std::function<void(const QString &)>(writeOther);
        QTest::newRow("written over, time set back")
            << std::function<void(const QString &)>([writeOther](const QString &path) {
                   const timespec time = modificationTime(path);
                   writeOther(path);
                   setModificationTime(path, time);
               });
        QTest::newRow("replaced by a file of the same size and time")
            << std::function<void(const QString &)>([writeOther](const QString &path) {
                   const QString other = path + QStringLiteral(".new");
                   writeOther(other);
                   setModificationTime(other, modificationTime(path));
                   if (::rename(QFile::encodeName(other).constData(),
                                QFile::encodeName(path).constData()) != 0)
                       qFatal("cannot rename over %s", qPrintable(path));
               });
        QTest::newRow("removed") << std::function<void(const QString &)>(
            [](const QString &path) { QFile::remove(path); });
        QTest::newRow("no longer a picture")
            << std::function<void(const QString &)>([](const QString &path) {
                   QFile file(path);
                   if (!file.open(QIODevice::ReadWrite))
                       qFatal("cannot open %s", qPrintable(path));
                   file.write(QByteArray(64, 'x'));
               });
        QTest::newRow("a folder now")
            << std::function<void(const QString &)>([](const QString &path) {
                   QFile::remove(path);
                   QDir().mkdir(path);
               });
    }
    void resamplesAFileChangedSinceItsOpen()
    {
        QFETCH(std::function<void(const QString &)>, change);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("picture.bmp"));
        QVERIFY(quarters(QSize(351, 270), kOpened).save(path, "BMP"));
        letTheClockTick();
        PictureSurface surface(sample(), 1);
        surface.open(path);
        change(path);

        for (const qreal ratio : {qreal(2), qreal(1.5), qreal(1)}) {
            surface.setDevicePixelRatio(ratio);
            QCOMPARE(surface.devicePixelRatio(), ratio);
            QCOMPARE(surface.image().size(), QSize(qCeil(351 * ratio), qCeil(270 * ratio)));
            for (std::size_t k = 0; k < 4; ++k)
                QCOMPARE(colourAt(surface, kMiddles[k]), kOpened[k]);
        }
    }
};

QTEST_MAIN(TestDeviceResolution)
#include "test_device_resolution.moc"
