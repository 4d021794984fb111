// The main window moved between screens of their own scales (100 %, 200 %, 150 % and below
// 100 %, from the offscreen platform's screen file): the picture is drawn anew as sharp as the
// screen it is on, a press picks the device pixel under the pointer there, and a file changed
// since it was opened keeps its picture without any error report.

#include "app/application.h"
#include "picture/picture_surface.h"
#include "tests/support/colour_text.h"
#include "tests/support/pointer_events.h"
#include "tests/support/window_test_support.h"
#include "ui/Unit1.h"
#include "ui/embedded_pictures.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

using namespace mirvane;
using namespace mirvane::testing;

namespace {

QScreen *screenNamed(const QString &name)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    const auto found = std::find_if(screens.begin(), screens.end(),
                                    [&name](QScreen *screen) { return screen->name() == name; });
    return found != screens.end() ? *found : nullptr;
}

const QString kLaptop = QStringLiteral("1 laptop");         // 100 %
const QString kMonitor = QStringLiteral("2 monitor");       // 200 %
const QString kFractional = QStringLiteral("3 fractional"); // 150 %
const QString kBelowOne = QStringLiteral("4 below one");    // 75 %

// Every pixel its own colour: two neighbours never share one.
QColor detailColour(int x, int y)
{
    return QColor(x & 255, y & 255, 1 + (x >> 8) + 4 * (y >> 8));
}

QImage detailPicture(QSize size)
{
    QImage image(size, QImage::Format_RGB888);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixelColor(x, y, detailColour(x, y));
    return image;
}

// Four solid quarters, saved as an uncompressed BMP: one written over keeps the file's size.
QImage quarters(const std::array<QColor, 4> &colours)
{
    QImage image(351, 270, QImage::Format_RGB888);
    QPainter painter(&image);
    painter.fillRect(0, 0, 175, 135, colours[0]);
    painter.fillRect(175, 0, 176, 135, colours[1]);
    painter.fillRect(0, 135, 175, 135, colours[2]);
    painter.fillRect(175, 135, 176, 135, colours[3]);
    return image;
}

const std::array<QColor, 4> kOpened{QColor(200, 30, 30), QColor(30, 180, 30), QColor(30, 60, 200),
                                    QColor(230, 210, 20)};
const std::array<QColor, 4> kWrittenLater{QColor(20, 20, 20), QColor(240, 120, 0),
                                          QColor(120, 0, 160), QColor(0, 200, 200)};
const QPoint kMiddles[] = {{88, 68}, {263, 68}, {88, 203}, {263, 203}};

// A file written now is stamped with the file system clock's tick; after this, later changes
// fall in another tick and show in its times.
void letTheClockTick()
{
    QTest::qSleep(50);
}

// The picture area as the window paints it, in device pixels.
QImage shownPicture(const TForm1 &form)
{
    QImage shot = form.Image1->grab().toImage().convertToFormat(QImage::Format_RGB888);
    shot.setDevicePixelRatio(1);
    return shot;
}

QImage surfacePixels(const TForm1 &form, QSize size)
{
    QImage pixels = form.pictureSurface().image().copy(QRect(QPoint(0, 0), size));
    pixels.setDevicePixelRatio(1);
    return pixels;
}

} // namespace

class TestScreenChange : public QObject
{
    Q_OBJECT

    std::unique_ptr<TForm1> form;
    QTemporaryDir dir_;
    // Any modal window that comes up (an error report), closed at once and told.
    QTimer reportWatch_;
    QStringList reports_;

    // Moves the window onto the screen and waits for the picture to be drawn for it.
    [[nodiscard]] bool moveTo(const QString &name)
    {
        QScreen *screen = screenNamed(name);
        if (screen == nullptr) {
            QTest::qFail(qPrintable(QStringLiteral("no screen \"%1\"").arg(name)), __FILE__,
                         __LINE__);
            return false;
        }
        form->move(screen->geometry().topLeft() + QPoint(40, 40));
        const qreal wanted = std::max(screen->devicePixelRatio(), qreal(1));
        const bool settled = QTest::qWaitFor([&] {
            return form->screen() == screen &&
                   form->devicePixelRatioF() == screen->devicePixelRatio() &&
                   form->pictureSurface().devicePixelRatio() == wanted;
        });
        if (!settled) {
            QTest::qFail(qPrintable(QStringLiteral("on \"%1\" the picture stays at %2")
                                        .arg(form->screen()->name())
                                        .arg(form->pictureSurface().devicePixelRatio())),
                         __FILE__, __LINE__);
            return false;
        }
        // The update the new drawing asked for.
        QApplication::processEvents();
        return true;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        QVERIFY2(QGuiApplication::screens().size() == 4,
                 "run with QT_QPA_PLATFORM=offscreen:configfile=screens_of_other_scales.json");
        connect(&reportWatch_, &QTimer::timeout, this, [this] {
            QWidget *up = QApplication::activeModalWidget();
            if (up == nullptr)
                return;
            auto *box = qobject_cast<QMessageBox *>(up);
            reports_ << (box != nullptr ? box->text()
                                        : QString::fromLatin1(up->metaObject()->className()));
            up->close();
        });
        reportWatch_.start(10);
    }
    void init()
    {
        reports_.clear();
        form = std::make_unique<TForm1>();
        form->move(screenNamed(kLaptop)->geometry().topLeft() + QPoint(40, 40));
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QCOMPARE(form->screen()->name(), kLaptop);
        QCOMPARE(form->pictureSurface().devicePixelRatio(), qreal(1));
    }
    void cleanup()
    {
        form.reset();
        QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(QStringLiteral("; "))));
    }

    // From screen to screen the start picture is what a window opened there shows, and the
    // window paints the surface's pixels one to one.
    void startPictureFollowsTheScreen()
    {
        for (const QString &name : {kMonitor, kFractional, kLaptop, kMonitor, kBelowOne}) {
            QVERIFY(moveTo(name));
            const qreal ratio = form->pictureSurface().devicePixelRatio();
            const PictureSurface madeThere(embedded::samplePhoto.image(), ratio);
            QCOMPARE(form->pictureSurface().image(), madeThere.image());
            QCOMPARE(form->pictureSurface().image().size(),
                     QSize(qCeil(351 * ratio), qCeil(270 * ratio)));
            if (ratio == std::floor(ratio) && form->devicePixelRatioF() == ratio) {
                const QSize pixels(qRound(351 * ratio), qRound(270 * ratio));
                QCOMPARE(shownPicture(*form), surfacePixels(*form, pixels));
            }
        }
    }

    // A photograph of 702 x 540 pixels opened on the 100 % screen fills the area pixel for
    // pixel once the window is on the 200 % screen: decoded again, not the 351 x 270 one
    // doubled. A press there picks the very pixel under the pointer, as on 150 % after.
    void openedPictureIsDecodedAgainForTheScreen()
    {
        const QImage photo = detailPicture(QSize(702, 540));
        const QString path = dir_.filePath(QStringLiteral("detail.png"));
        QVERIFY(photo.save(path));
        letTheClockTick();
        form->WMDropFiles(QFile::encodeName(path));
        QCOMPARE(form->pictureSurface().image().size(), QSize(351, 270));

        QVERIFY(moveTo(kMonitor));
        QCOMPARE(surfacePixels(*form, QSize(702, 540)), photo);
        QCOMPARE(shownPicture(*form), photo);
        const QPoint origin(20, 182); // the picture's corner (10, 91) at 200 %
        for (const QPoint d : {QPoint(0, 0), QPoint(1, 0), QPoint(0, 1), QPoint(1, 1),
                               QPoint(333, 271), QPoint(334, 271), QPoint(700, 538)}) {
            clickDevicePixel(form.get(), origin + d);
            QCOMPARE(toQColor(form->workbench().StripColor()), detailColour(d.x(), d.y()));
        }

        QVERIFY(moveTo(kFractional));
        const PictureSurface &surface = form->pictureSurface();
        const QPoint at150(15, 137); // (10, 91) at 150 %, rounded as Qt places the widget
        for (const QPoint d :
             {QPoint(0, 0), QPoint(1, 0), QPoint(250, 301), QPoint(251, 301), QPoint(524, 403)}) {
            clickDevicePixel(form.get(), at150 + d);
            QCOMPARE(rgb(form->workbench().StripColor()), rgb(surface.pixelAt(d.x(), d.y())));
        }
        // Decoded at 150 %: the area's neighbouring pixels still differ, as the photograph's.
        QVERIFY(surface.pixelAt(250, 301) != surface.pixelAt(251, 301));
    }

    // A file written over or removed after its open is not read again on the move: the
    // picture shown stays the one opened, resampled, and no error is reported.
    void fileChangedSinceItsOpenKeepsItsPicture_data()
    {
        QTest::addColumn<bool>("removed");
        QTest::newRow("written over") << false;
        QTest::newRow("removed") << true;
    }
    void fileChangedSinceItsOpenKeepsItsPicture()
    {
        QFETCH(bool, removed);
        const QString path = dir_.filePath(QStringLiteral("quarters.bmp"));
        QVERIFY(quarters(kOpened).save(path, "BMP"));
        letTheClockTick();
        form->WMDropFiles(QFile::encodeName(path));
        if (removed)
            QVERIFY(QFile::remove(path));
        else
            QVERIFY(quarters(kWrittenLater).save(path, "BMP"));

        for (const QString &name : {kMonitor, kFractional, kLaptop}) {
            QVERIFY(moveTo(name));
            const qreal ratio = form->devicePixelRatioF();
            for (std::size_t k = 0; k < 4; ++k) {
                const QPoint device = (QPointF(kMiddles[k]) * ratio).toPoint();
                QCOMPARE(form->pictureSurface().image().pixelColor(device), kOpened[k]);
                clickDevicePixel(form.get(),
                                 (QPointF(kMiddles[k] + QPoint(10, 91)) * ratio).toPoint());
                QCOMPARE(toQColor(form->workbench().StripColor()), kOpened[k]);
            }
        }
        QVERIFY(QApplication::activeModalWidget() == nullptr);
    }

    // The picture is drawn anew once a move, not at every paint after it, even where the
    // surface cannot reach the screen's ratio (below 1).
    void drawsAnewOncePerMove()
    {
        QSignalSpy asked(form->Image1, &PictureView::screenRatioDiffers);
        for (const QString &name : {kMonitor, kBelowOne}) {
            asked.clear();
            QVERIFY(moveTo(name));
            const qint64 drawn = form->pictureSurface().image().cacheKey();
            for (int i = 0; i < 5; ++i) {
                form->Image1->repaint();
                QApplication::processEvents();
            }
            QCOMPARE(asked.size(), 1);
            QCOMPARE(form->pictureSurface().image().cacheKey(), drawn);
        }
    }
};

int main(int argc, char **argv)
{
    Application app(argc, argv);
    app.loadFonts();
    TestScreenChange test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_screen_change.moc"
