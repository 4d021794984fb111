// Opening pictures in the main window (through the open dialog and by drops) and picking
// colours from the picture.

#include "app/application.h"
#include "picture/picture_surface.h"
#include "ui/Unit1.h"
#include "window_test_support.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace mirvane;
using namespace mirvane::testing;

namespace {

// Types a path into the open dialog and confirms it.
void openThroughDialog(const QString &path)
{
    whenModal<QFileDialog>([path](QFileDialog *d) {
        d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(path);
        static_cast<QDialog *>(d)->accept();
    });
}

QString writeImage(const QTemporaryDir &dir, const QString &name, QSize size, QColor fill,
                   const char *format = nullptr)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(fill);
    const QString path = dir.filePath(name);
    if (!image.save(path, format))
        qFatal("cannot write fixture %s", qPrintable(path));
    return path;
}

void drop(QWidget *target, QPoint at, const QList<QUrl> &urls)
{
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent event(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
    QVERIFY(event.isAccepted());
    // The open runs from the event loop, once the drop itself is finished.
    QApplication::processEvents();
}

} // namespace

class TestPictureFlow : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TForm1> form;
    std::unique_ptr<QTemporaryDir> dir;

    QRgb surfacePixel(int x, int y) const
    {
        return form->pictureSurface().image().pixel(x, y) & 0xffffff;
    }

private slots:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        QVERIFY(showNewForm1(form));
    }
    void cleanup() { form.reset(); }

    void openDialogOffersTheFilterAsShown()
    {
        QStringList filters;
        QString selected;
        whenModal<QFileDialog>([&](QFileDialog *d) {
            filters = d->nameFilters();
            selected = d->selectedNameFilter();
            d->reject();
        });
        const QImage before = form->pictureSurface().image();
        click(form->Button1);
        QCOMPARE(filters.size(), 11);
        QCOMPARE(
            filters.first(),
            QStringLiteral("All (*.gif;*.png;*.jpg;*.jpeg;*.bmp;*.tif;*.tiff;*.ico;*.emf;*.wmf)"));
        QCOMPARE(filters.at(3), QStringLiteral("JPEG Image File (*.jpg)"));
        QCOMPARE(filters.last(), QStringLiteral("Metafiles (*.wmf)"));
        QCOMPARE(selected, filters.first());
        // Cancelled: nothing changed.
        QCOMPARE(form->pictureSurface().image(), before);
    }

    void filterEntriesReallyFilter()
    {
        for (const char *name : {"a.png", "b.JPG", "c.txt", "d.webp", "e.tif", "f.gif"})
            writeImage(*dir, QString::fromLatin1(name), {4, 4}, Qt::red, "PNG");
        int allCount = -1, pngCount = -1;
        whenModal<QFileDialog>([&](QFileDialog *d) {
            d->setDirectory(dir->path());
            auto *model = d->findChild<QFileSystemModel *>();
            const auto rows = [&] { return model->rowCount(model->index(dir->path())); };
            QTRY_VERIFY(rows() > 0);
            QTest::qWait(50);
            allCount = rows();
            auto *types = d->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
            types->setCurrentIndex(2);
            emit types->activated(2);
            QTRY_VERIFY(rows() != allCount);
            pngCount = rows();
            d->reject();
        });
        click(form->Button1);
        QCOMPARE(allCount, 4); // png, JPG, tif, gif
        QCOMPARE(pngCount, 1);

        // The chosen entry still filters when the dialog opens again.
        int again = -1;
        whenModal<QFileDialog>([&](QFileDialog *d) {
            auto *model = d->findChild<QFileSystemModel *>();
            QTRY_VERIFY(model->rowCount(model->index(dir->path())) > 0);
            QTest::qWait(50);
            again = model->rowCount(model->index(dir->path()));
            d->reject();
        });
        click(form->Button1);
        QCOMPARE(again, 1);
    }

    void squarePictureFitsWithWhiteMargins()
    {
        const QString path = writeImage(*dir, QStringLiteral("square.png"), {100, 100}, Qt::red);
        openThroughDialog(path);
        click(form->Button1);
        QCOMPARE(surfacePixel(39, 135), 0xffffffu);
        QCOMPARE(surfacePixel(40, 135), 0xff0000u);
        QCOMPARE(surfacePixel(309, 135), 0xff0000u);
        QCOMPARE(surfacePixel(310, 135), 0xffffffu);
    }

    void undecodableFileIsReportedAndSurfaceKept()
    {
        const QString path = dir->filePath(QStringLiteral("notes.jpg"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("just some text, not a picture\n");
        f.close();
        const QImage before = form->pictureSurface().image();
        QString report;
        openThroughDialog(path);
        whenModal<QMessageBox>([&report](QMessageBox *box) {
            report = box->text();
            box->accept();
        });
        click(form->Button1);
        QTRY_COMPARE(report, QStringLiteral("Invalid floating point operation."));
        QCOMPARE(form->pictureSurface().image(), before);
    }

    void droppedPictureOpensWithoutTheDialog()
    {
        const QString path =
            writeImage(*dir, QStringLiteral("PHOTO.JPG"), {600, 800}, Qt::blue, "JPEG");
        drop(form->shelfSwatches[3], QPoint(5, 5), {QUrl::fromLocalFile(path)});
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        const QRgb middle = surfacePixel(175, 135);
        QVERIFY(qBlue(middle) > 240 && qRed(middle) < 15);
        QCOMPARE(surfacePixel(73, 135), 0xffffffu);
        QVERIFY(!form->workbench().OpenFromDrop);
        QCOMPARE(QString::fromStdString(form->workbench().DroppedFileName), path);

        // The next open shows the dialog with the dropped file preselected.
        QString preselected;
        whenModal<QFileDialog>([&preselected](QFileDialog *d) {
            preselected = d->selectedFiles().value(0);
            d->reject();
        });
        click(form->Button1);
        QCOMPARE(preselected, path);
    }

    void rejectedDropsOpenNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow(".webp") << "x.webp";
        QTest::newRow(".gz") << "x.gz";
        QTest::newRow("no extension") << "picture";
        QTest::newRow("dot only in the folder") << "pics.jpg/picture";
    }
    void rejectedDropsOpenNothing()
    {
        QFETCH(QString, name);
        QDir(dir->path()).mkpath(QFileInfo(dir->filePath(name)).path());
        const QString path = writeImage(*dir, name, {10, 10}, Qt::green, "PNG");
        const QImage before = form->pictureSurface().image();
        drop(form.get(), QPoint(400, 300), {QUrl::fromLocalFile(path)});
        QCOMPARE(form->pictureSurface().image(), before);
        QCOMPARE(QString::fromStdString(form->workbench().DroppedFileName), path);
    }

    void onlyTheFirstDroppedFileCounts()
    {
        const QString text = dir->filePath(QStringLiteral("readme.txt"));
        QFile(text).open(QIODevice::WriteOnly);
        const QString pic = writeImage(*dir, QStringLiteral("p.jpg"), {10, 10}, Qt::green, "JPEG");
        const QImage before = form->pictureSurface().image();
        drop(form->ScrollBar4, QPoint(5, 5), {QUrl::fromLocalFile(text), QUrl::fromLocalFile(pic)});
        QCOMPARE(form->pictureSurface().image(), before);
    }

    void droppedFolderNamedLikeAPictureIsReported()
    {
        const QString folder = dir->filePath(QStringLiteral("x.jpg"));
        QVERIFY(QDir().mkdir(folder));
        QString report;
        whenModal<QMessageBox>([&report](QMessageBox *box) {
            report = box->text();
            box->accept();
        });
        const QImage before = form->pictureSurface().image();
        drop(form->Image1, QPoint(5, 5), {QUrl::fromLocalFile(folder)});
        QTRY_COMPARE(report, QStringLiteral("Invalid floating point operation."));
        QCOMPARE(form->pictureSurface().image(), before);
        QVERIFY(!form->workbench().OpenFromDrop);
    }

    void picking_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<TColor>("colour");
        QTest::addColumn<QString>("labels");
        QTest::addColumn<QList<int>>("sliders");
        QTest::newRow("white margin")
            << Qt::LeftButton << QPoint(10, 100) << clWhite << "255 255 255" << QList<int>{0, 0, 0};
        QTest::newRow("86/52/18") << Qt::LeftButton << QPoint(100, 100) << makeColor(86, 52, 18)
                                  << "86 52 18" << QList<int>{169, 203, 237};
        QTest::newRow("black, right button") << Qt::RightButton << QPoint(200, 100) << clBlack
                                             << "0 0 0" << QList<int>{255, 255, 255};
        QTest::newRow("86/52/18, middle button")
            << Qt::MiddleButton << QPoint(100, 10) << makeColor(86, 52, 18) << "86 52 18"
            << QList<int>{169, 203, 237};
    }
    void picking()
    {
        QFETCH(Qt::MouseButton, button);
        QFETCH(QPoint, at);
        QFETCH(TColor, colour);
        QFETCH(QString, labels);
        QFETCH(QList<int>, sliders);
        // A square picture: left half 86/52/18, right half black, white margins at the sides.
        QImage image(100, 100, QImage::Format_RGB32);
        image.fill(QColor(86, 52, 18));
        for (int y = 0; y < 100; ++y)
            for (int x = 50; x < 100; ++x)
                image.setPixel(x, y, qRgb(0, 0, 0));
        const QString path = dir->filePath(QStringLiteral("halves.png"));
        QVERIFY(image.save(path));
        openThroughDialog(path);
        click(form->Button1);

        click(form->shelfSwatches[0]); // a carried colour stays carried
        QTest::mousePress(form->Image1, button, {}, at);
        QCOMPARE(form->workbench().StripColor(), colour);
        QCOMPARE(form->Image2->color(), colour);
        QCOMPARE(form->Panel15->color(), colour);
        QCOMPARE(form->Label1->text() + ' ' + form->Label2->text() + ' ' + form->Label3->text(),
                 labels);
        QCOMPARE((QList<int>{form->ScrollBar1->value(), form->ScrollBar2->value(),
                             form->ScrollBar3->value()}),
                 sliders);
        QCOMPARE(form->Gauge1->progress(), redOf(colour));
        QVERIFY(form->Label9->isVisible());
        QCOMPARE(*form->workbench().HeldColor(), TColor{8231168});
    }

    void eachPressOfADoubleClickPicks()
    {
        QTest::mousePress(form->Image1, Qt::LeftButton, {}, QPoint(3, 3));
        QTest::mouseRelease(form->Image1, Qt::LeftButton, {}, QPoint(3, 3));
        form->Image2->setColor(clBlack); // make a second pick visible
        QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(3, 3),
                        form->Image1->mapToGlobal(QPointF(3, 3)), Qt::LeftButton, Qt::LeftButton,
                        Qt::NoModifier);
        QApplication::sendEvent(form->Image1, &dbl);
        QCOMPARE(form->Image2->color(), form->workbench().StripColor());
    }
};

int main(int argc, char **argv)
{
    Application app(argc, argv);
    TestPictureFlow test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_picture_flow.moc"
