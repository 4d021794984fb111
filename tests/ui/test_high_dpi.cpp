// The main window on a scaled screen (run with QT_SCALE_FACTOR at 1, 1.25, 1.5 and 2): the
// picture at the screen's resolution, a press picking the device pixel under the pointer, and
// frames and swatches meeting on whole device pixels.

#include "export/swatch_jpeg.h"
#include "picture/picture_surface.h"
#include "tests/support/colour_text.h"
#include "tests/support/pointer_events.h"
#include "tests/support/window_test_support.h"
#include "ui/Unit1.h"
#include "ui/desktop/device_pixels.h"
#include "ui/dialogs/file_dialogs.h"

#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

using namespace mirvane;
using namespace mirvane::testing;

namespace {

QColor detailColour(int x, int y)
{
    return QColor((x * 37) % 256, (y * 59) % 256, (x + y) * 11 % 256);
}

} // namespace

class TestHighDpi : public QObject
{
    Q_OBJECT

    std::unique_ptr<TForm1> form;
    QTemporaryDir dir_;
    qreal ratio_ = 1;

private slots:
    void initTestCase()
    {
        ratio_ = qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")).toDouble();
        QVERIFY(dir_.isValid());
    }
    void init()
    {
        form = std::make_unique<TForm1>();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }
    void cleanup() { form.reset(); }

    void surfaceHasTheScreensResolution()
    {
        QCOMPARE(form->devicePixelRatioF(), ratio_);
        QCOMPARE(form->pictureSurface().devicePixelRatio(), ratio_);
        QCOMPARE(form->pictureSurface().image().width(), qCeil(351 * ratio_));
        // The layout stays in window units.
        QCOMPARE(form->size(), QSize(851, 481));
        QCOMPARE(form->Image1->size(), QSize(351, 270));
    }

    // A press picks the surface's device pixel under the pointer, which is the screen pixel
    // the picture shows there.
    void pickReadsTheDevicePixelUnderThePointer()
    {
        const QSize pixels(qCeil(351 * ratio_), qCeil(270 * ratio_));
        QImage photo(pixels, QImage::Format_RGB888);
        for (int y = 0; y < pixels.height(); ++y)
            for (int x = 0; x < pixels.width(); ++x)
                photo.setPixelColor(x, y, detailColour(x, y));
        const QString path = dir_.filePath(QStringLiteral("detail.png"));
        QVERIFY(photo.save(path));
        form->WMDropFiles(QFile::encodeName(path));

        const QPoint origin(qRound(10 * ratio_), qRound(91 * ratio_));
        const PictureSurface &surface = form->pictureSurface();
        // The last device pixels the picture shows, on which Qt's own search for the widget
        // under the pointer, in whole window units, finds what lies beyond the picture.
        const QSize shown = DeviceGrid(form->Image1).toDevice(form->Image1->rect()).size();
        const QPoint last(shown.width() - 1, shown.height() - 1);
        for (const QPoint d : {QPoint(0, 0), QPoint(1, 0), QPoint(7, 3), QPoint(100, 201),
                               QPoint(301, 77), QPoint(pixels.width() - 3, pixels.height() - 3),
                               last, QPoint(last.x(), 0), QPoint(0, last.y())}) {
            // Fine enough to tell: the pixels beside it have other colours.
            const TColor here = surface.pixelAt(d.x(), d.y());
            for (const QPoint n : {QPoint(-1, 0), QPoint(1, 0), QPoint(0, -1), QPoint(0, 1)}) {
                const QPoint beside = d + n;
                if (QRect(QPoint(0, 0), pixels).contains(beside))
                    QVERIFY(surface.pixelAt(beside.x(), beside.y()) != here);
            }
            clickDevicePixel(form.get(), origin + d);
            QCOMPARE(rgb(form->workbench().StripColor()), rgb(here));
            // Where the fit is one to one (100 % and 200 %), that is the photograph's pixel.
            if (ratio_ == std::floor(ratio_))
                QCOMPARE(toQColor(form->workbench().StripColor()), detailColour(d.x(), d.y()));
        }
    }

    // A surface made for a screen of another scale (the window was moved to another screen)
    // keeps its size in window units, and a press still finds the surface pixel it shows.
    void surfaceOfAnotherScaleKeepsItsSize()
    {
        const qreal other = ratio_ == 1 ? 2 : 1;
        QImage image(qCeil(351 * other), qCeil(270 * other), QImage::Format_RGB888);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixelColor(x, y, detailColour(x / 8, y / 8));
        image.setDevicePixelRatio(other);
        QWidget window;
        window.setFixedSize(400, 300);
        PictureView view(&image, &window);
        view.setGeometry(10, 20, 351, 270);
        QPoint picked;
        connect(&view, &PictureView::pressed,
                [&picked](Qt::MouseButton, int x, int y) { picked = QPoint(x, y); });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QImage shot = window.grab().toImage();
        for (const QPoint units : {QPoint(4, 4), QPoint(200, 100), QPoint(340, 260)}) {
            const QPoint onScreen = (QPointF(units + QPoint(10, 20)) * ratio_).toPoint();
            const QPoint inImage = (QPointF(units) * other).toPoint();
            QCOMPARE(shot.pixelColor(onScreen), image.pixelColor(inImage));
            clickDevicePixel(&window, onScreen);
            QCOMPARE(picked, inImage);
        }
    }

    // The saved swatch is the same 702 x 540 file at every scale: the bytes the encoder writes
    // for the colour on its own.
    void savesTheSameFileAtEveryScale()
    {
        const QString folder = dir_.path();
        whenModal<FileDialog>([folder](FileDialog *dialog) {
            dialog->setDirectory(folder);
            dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))
                ->setText(QStringLiteral("saved"));
            dialog->accept();
        });
        form->Button5->click();
        const QString reference = dir_.filePath(QStringLiteral("reference.jpg"));
        saveSwatchJpeg(form->workbench().BigSwatchColor(),
                       QFile::encodeName(reference).toStdString());
        QFile saved(dir_.filePath(QStringLiteral("saved.jpg")));
        QFile expected(reference);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QVERIFY(expected.open(QIODevice::ReadOnly));
        const QByteArray bytes = saved.readAll();
        QCOMPARE(bytes, expected.readAll());
        QCOMPARE(QImage::fromData(bytes).size(), QSize(702, 540));
    }

    // What the window paints: every shelf swatch meets its frame's outline with no gap, and
    // the outline is black on whole pixels all round.
    void framesMeetTheirSwatches()
    {
        const QImage shot = form->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shot.size(), QSize(qRound(851 * ratio_), qRound(481 * ratio_)));
        const auto device = [this](int units) { return qRound(units * ratio_); };
        for (int k = 1; k <= 21; ++k) {
            const int left = 75 + 35 * k + 1, top = 9, right = left + 26, bottom = top + 36;
            const QColor fill =
                toQColor(form->shelfSwatches[static_cast<std::size_t>(k - 1)]->color());
            const int midY = device(top + 18), midX = device(left + 13);
            QCOMPARE(shot.pixelColor(device(left), midY), fill);
            QCOMPARE(shot.pixelColor(device(left) - 1, midY), QColor(Qt::black));
            QCOMPARE(shot.pixelColor(device(right) - 1, midY), fill);
            QCOMPARE(shot.pixelColor(device(right), midY), QColor(Qt::black));
            QCOMPARE(shot.pixelColor(midX, device(top) - 1), QColor(Qt::black));
            QCOMPARE(shot.pixelColor(midX, device(bottom)), QColor(Qt::black));
            // Outside the one-unit outline: the white window.
            QCOMPARE(shot.pixelColor(device(left - 1) - 1, midY), QColor(Qt::white));
            QCOMPARE(shot.pixelColor(device(right + 1), midY), QColor(Qt::white));
        }
    }
};

QTEST_MAIN(TestHighDpi)
#include "test_high_dpi.moc"
