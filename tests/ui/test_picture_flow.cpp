// Opening pictures in the main window (through the open dialog and by drops) and picking
// colours from the picture.

#include "app/application.h"
#include "picture/picture_surface.h"
#include "tests/support/colour_text.h"
#include "tests/support/pointer_events.h"
#include "tests/support/window_test_support.h"
#include "ui/Unit1.h"
#include "ui/dialogs/file_dialogs.h"

#include <QBuffer>
#include <QComboBox>
#include <QCompleter>
#include <QFile>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#include <cstdio>
#include <functional>
#include <memory>

using namespace mirvane;
using namespace mirvane::testing;

namespace {

// How long a wait for a folder's listing or a report may take: the journeys also run under
// valgrind, which on a busy machine can take longer than Qt's default of five seconds.
constexpr int kListingWait = static_cast<int>(kModalDeadline.count());

// Types a path into the open dialog and confirms it.
void openThroughDialog(const QString &path)
{
    whenModal<FileDialog>([path](FileDialog *d) {
        d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(path);
        d->accept();
    });
}

// Types a path into the open dialog's name field and presses Enter, as a user does: the
// dialog takes it only if its open button is enabled.
void typeIntoOpenDialog(const QString &path)
{
    whenModal<FileDialog>([path](FileDialog *d) {
        auto *edit = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        edit->setFocus();
        edit->setText(path);
        QTest::keyClick(edit, Qt::Key_Return);
        if (d->isVisible()) {
            QTest::qFail("the dialog does not take the typed name", __FILE__, __LINE__);
            d->reject();
        }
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

// A picture in which every pixel has a colour of its own: red is the column's low byte, green
// the row, blue 1 plus the column's high byte. At 351 x 262 it is drawn unscaled at y = 4, with
// white margins of 4 rows above and below: surface pixel (x, y) is picture pixel (x, y - 4).
constexpr QSize kFineSize{351, 262};
constexpr int kFineTop = 4;

QImage finePicture()
{
    QImage image(kFineSize, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x & 255, y, 1 + (x >> 8)));
    return image;
}

// Counts the events of one type that reach a widget.
class EventCounter : public QObject
{
public:
    EventCounter(QObject *target, QEvent::Type type, int *count)
        : target_(target)
        , type_(type)
        , count_(count)
    {
        target_->installEventFilter(this);
    }
    ~EventCounter() override { target_->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        *count_ += event->type() == type_ ? 1 : 0;
        return false;
    }

private:
    QObject *target_;
    QEvent::Type type_;
    int *count_;
};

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

    // Opens a picture of the fine kind through the dialog and checks that it is shown pixel for
    // pixel between its margins.
    void openFinePicture(const QImage &image)
    {
        const QString path = dir->filePath(QStringLiteral("fine.png"));
        QVERIFY(image.save(path));
        openThroughDialog(path);
        click(form->Button1);
        const QImage surface = form->pictureSurface().image();
        QCOMPARE(surface.copy(QRect(QPoint(0, kFineTop), kFineSize))
                     .convertToFormat(QImage::Format_RGB32),
                 image);
        QCOMPARE(surfacePixel(0, kFineTop - 1), 0xffffffu);
        QCOMPARE(surfacePixel(350, kFineTop + kFineSize.height()), 0xffffffu);
    }

private slots:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        QVERIFY(showNewForm1(form));
    }
    void cleanup() { form.reset(); }

    // First: the translation is process-wide, and here the open dialog is the first of Qt's
    // texts that the program needs. They come in the interface's language all the same.
    void openDialogSpeaksTheInterfacesLanguage()
    {
        QTranslator reference;
        QVERIFY(reference.load(QStringLiteral("qtbase_ru"),
                               QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
        const QString lookIn = reference.translate("QFileDialog", "Look in:");
        QVERIFY(!lookIn.isEmpty() && lookIn != QStringLiteral("Look in:"));
        auto *label = form->OpenDialog1()->findChild<QLabel *>(QStringLiteral("lookInLabel"));
        QVERIFY(label != nullptr);
        QCOMPARE(label->text(), lookIn);
    }

    void openDialogOffersTheFilterAsShown()
    {
        QStringList filters;
        QString selected;
        whenModal<FileDialog>([&](FileDialog *d) {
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
        QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("sub.png.d")));
        QStringList all, png;
        whenModal<FileDialog>([&](FileDialog *d) {
            d->setDirectory(dir->path());
            QTRY_VERIFY_WITH_TIMEOUT(!d->shownNames().isEmpty(), kListingWait);
            all = d->shownNames();
            auto *types = d->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
            types->setCurrentIndex(2);
            emit types->activated(2);
            png = d->shownNames();
            d->reject();
        });
        click(form->Button1);
        // Folders first and always; files by the chosen entry's patterns, case aside.
        QCOMPARE(all, QStringList({"sub.png.d", "a.png", "b.JPG", "e.tif", "f.gif"}));
        QCOMPARE(png, QStringList({"sub.png.d", "a.png"}));

        // The chosen entry still filters when the dialog opens again.
        QStringList again;
        whenModal<FileDialog>([&](FileDialog *d) {
            d->setDirectory(dir->path()); // a cancel went back to the folder shown before
            QTRY_VERIFY_WITH_TIMEOUT(!d->shownNames().isEmpty(), kListingWait);
            again = d->shownNames();
            d->reject();
        });
        click(form->Button1);
        QCOMPARE(again, png);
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

    void undecodableFileIsReportedAndSurfaceKept_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content"); // null: no such file
        QTest::newRow("text named .jpg") << "notes.jpg" << QByteArray("just some text\n");
        // The dialog does not require the file to exist: the open fails instead.
        QTest::newRow("missing file") << "missing.jpg" << QByteArray();
    }
    void undecodableFileIsReportedAndSurfaceKept()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        const QString path = dir->filePath(name);
        if (!content.isNull()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        const QImage before = form->pictureSurface().image();
        QString report;
        typeIntoOpenDialog(path);
        whenModal<QMessageBox>([&report](QMessageBox *box) {
            report = box->text();
            box->accept();
        });
        click(form->Button1);
        QTRY_COMPARE_WITH_TIMEOUT(report, QStringLiteral("Invalid floating point operation."),
                                  kListingWait);
        QCOMPARE(form->pictureSurface().image(), before);
    }

    // Typed in full and confirmed with Enter, a name opens whatever the filter shows, and
    // quotes in it are part of the name.
    void typedNameOpensWhateverTheFilter_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("format");
        QTest::newRow(".jpe") << "a.jpe" << QByteArray("JPEG");
        QTest::newRow(".jfif") << "a.jfif" << QByteArray("JPEG");
        QTest::newRow(".jpa") << "a.jpa" << QByteArray("JPEG");
        QTest::newRow(".dib") << "a.dib" << QByteArray("BMP");
        QTest::newRow(".rle") << "a.rle" << QByteArray("BMP");
        QTest::newRow("quotes") << "say \"cheese\".png" << QByteArray("PNG");
        QTest::newRow("quoted") << "\"b\" \"c\".png" << QByteArray("PNG");
    }
    void typedNameOpensWhateverTheFilter()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, format);
        const QString path = writeImage(*dir, name, {100, 100}, Qt::blue, format.constData());
        typeIntoOpenDialog(path);
        click(form->Button1);
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        const QRgb middle = surfacePixel(175, 135);
        QVERIFY2(qBlue(middle) > 240 && qRed(middle) < 15, qPrintable(QString::number(middle, 16)));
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
        whenModal<FileDialog>([&preselected](FileDialog *d) {
            preselected = d->selectedFile();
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
        QTRY_COMPARE_WITH_TIMEOUT(report, QStringLiteral("Invalid floating point operation."),
                                  kListingWait);
        QCOMPARE(form->pictureSurface().image(), before);
        QVERIFY(!form->workbench().OpenFromDrop);
    }

    // Any name a Linux file may have goes from the drop to the open unchanged, and the next
    // open dialog confirms the same file; names are the file system's bytes, in a file URL as
    // a file manager writes it.
    void droppedNameSurvivesTheTrip_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("quotes") << QByteArray("say \"cheese\".png");
        QTest::newRow("quoted") << QByteArray("\"b\" \"c\".jpg");
        QTest::newRow("spaces") << QByteArray(" two  spaces .png");
        QTest::newRow("leading dash") << QByteArray("-f.png");
        QTest::newRow("line break") << QByteArray("line\nbreak.png");
        QTest::newRow("percent sign") << QByteArray("50%25 %.png");
        QTest::newRow("not Latin") << QString::fromUtf8("Фото сада.png").toUtf8();
        QTest::newRow("not UTF-8") << QByteArray("Gr\xfc\xdf \xff.png"); // Latin-1 bytes
    }
    void droppedNameSurvivesTheTrip()
    {
        QFETCH(QByteArray, name);
        const QByteArray path = QFile::encodeName(dir->path()) + '/' + name;
        const auto write = [&path](QColor fill) {
            QImage image(100, 100, QImage::Format_RGB32);
            image.fill(fill);
            QByteArray png;
            QBuffer buffer(&png);
            QVERIFY(buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG"));
            std::FILE *file = std::fopen(path.constData(), "wb");
            QVERIFY(file != nullptr);
            QCOMPARE(std::fwrite(png.constData(), 1, std::size_t(png.size()), file),
                     std::size_t(png.size()));
            QCOMPARE(std::fclose(file), 0);
        };
        write(Qt::red);
        drop(form->Image1, QPoint(5, 5),
             {QUrl::fromEncoded("file://" + path.toPercentEncoding("/"))});
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QCOMPARE(QByteArray::fromStdString(form->workbench().DroppedFileName), path);
        QCOMPARE(surfacePixel(175, 135), 0xff0000u);

        // The same file, now blue, confirmed as the dialog preselects it.
        write(Qt::blue);
        whenModal<FileDialog>([](FileDialog *d) { d->accept(); });
        click(form->Button1);
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QCOMPARE(surfacePixel(175, 135), 0x0000ffu);
    }

    // After a drop, a full path put in the name field opens that file, not the dropped one
    // that the dialog preselected; also when the field does not have the focus (a path pasted
    // with the middle button before the dialog is active), where Qt keeps the preselected file
    // selected beside the named one and rewrites the field as a list of both.
    void namedFileWinsOverThePreselectedOne_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("focused");
        QTest::newRow("typed, other folder") << "q.png" << true;
        QTest::newRow("pasted, other folder") << "q.png" << false;
        QTest::newRow("typed, same folder") << "sub/q.png" << true;
        QTest::newRow("pasted, same folder") << "sub/q.png" << false;
    }
    void namedFileWinsOverThePreselectedOne()
    {
        QFETCH(QString, name);
        QFETCH(bool, focused);
        QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("sub")));
        const QString dropped = writeImage(*dir, QStringLiteral("sub/p.png"), {10, 10}, Qt::red);
        const QString named = writeImage(*dir, name, {10, 10}, Qt::blue);
        drop(form->Image1, QPoint(5, 5), {QUrl::fromLocalFile(dropped)});
        QCOMPARE(surfacePixel(175, 135), 0xff0000u);

        const auto report = std::make_shared<QString>();
        whenModal<FileDialog>([&](FileDialog *d) {
            auto *edit = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            if (focused) {
                edit->setFocus();
                if (!QTest::qWaitFor([edit] { return edit->hasFocus(); })) {
                    QTest::qFail("the name field never gets the focus", __FILE__, __LINE__);
                    d->reject();
                    return;
                }
            } else {
                edit->clearFocus();
            }
            edit->setText(named);
            d->accept();
            // A wrong name ends in the error report: answered, so that the test goes on.
            QTimer::singleShot(0, [report] {
                if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                    *report = box->text();
                    box->accept();
                }
            });
        });
        click(form->Button1);
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QCOMPARE(*report, QString());
        QCOMPARE(form->OpenDialog1()->fileName(), named);
        QCOMPARE(surfacePixel(175, 135), 0x0000ffu);
    }

    // The completion list offers the folders and the shown kinds of files of the folder typed
    // so far that start with the name being typed; names starting with a dot only once a dot
    // is typed.
    void completionsFollowTheTypedFolder_data()
    {
        QTest::addColumn<QString>("typed"); // after the test folder's path
        QTest::addColumn<QStringList>("offered");
        QTest::newRow("the folder") << "/" << QStringList({"sub", "a.png", "b9.png", "b10.png"});
        QTest::newRow("a name begun") << "/b" << QStringList({"b9.png", "b10.png"});
        QTest::newRow("a dot") << "/." << QStringList({".hidden.png"});
        QTest::newRow("into a folder") << "/sub/" << QStringList({"c.png"});
        QTest::newRow("nothing there") << "/z" << QStringList();
    }
    void completionsFollowTheTypedFolder()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, offered);
        QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("sub")));
        for (const char *name :
             {"a.png", "b9.png", "b10.png", ".hidden.png", "notes.txt", "sub/c.png"})
            writeImage(*dir, QString::fromLatin1(name), {4, 4}, Qt::red, "PNG");
        QStringList got;
        QString completion;
        whenModal<FileDialog>([&](FileDialog *d) {
            auto *edit = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            edit->setFocus();
            edit->clear();
            QTest::keyClicks(edit, dir->path() + typed);
            QCompleter *completer = edit->completer();
            QAbstractItemModel *model = completer->completionModel();
            for (int row = 0; row < model->rowCount(); ++row)
                got << model->index(row, 0).data().toString();
            if (model->rowCount() > 0)
                completion = model->index(0, 0).data(completer->completionRole()).toString();
            d->reject();
        });
        click(form->Button1);
        QCOMPARE(got, offered);
        // Taking a completion puts its whole path in the field.
        if (!offered.isEmpty())
            QCOMPARE(completion, dir->path() + typed.left(typed.lastIndexOf(QLatin1Char('/')) + 1) +
                                     offered.first());
    }

    // After a drop, a typed name and another folder are forgotten when the dialog is
    // cancelled: the next dialog shows the dropped file in its folder again.
    void cancelKeepsTheDialogsNameAndFolder()
    {
        QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("sub")));
        const QString path = writeImage(*dir, QStringLiteral("sub/p.png"), {10, 10}, Qt::red);
        drop(form->Image1, QPoint(5, 5), {QUrl::fromLocalFile(path)});

        QString shownName, shownFolder;
        const auto look = [&](FileDialog *d) {
            shownName = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text();
            shownFolder = d->directory();
        };
        for (int round = 0; round < 2; ++round) {
            whenModal<FileDialog>([&](FileDialog *d) {
                look(d);
                d->setDirectory(dir->path());
                d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))
                    ->setText(QStringLiteral("zzz"));
                d->reject();
            });
            click(form->Button1);
            QCOMPARE(shownName, QStringLiteral("p.png"));
            QCOMPARE(shownFolder, dir->filePath(QStringLiteral("sub")));
        }

        // Opened from the dialog, the chosen file is kept as well.
        const QString other = writeImage(*dir, QStringLiteral("q.png"), {10, 10}, Qt::blue);
        typeIntoOpenDialog(other);
        click(form->Button1);
        whenModal<FileDialog>([&](FileDialog *d) {
            d->setDirectory(dir->filePath(QStringLiteral("sub")));
            d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))
                ->setText(QStringLiteral("zzz"));
            d->reject();
        });
        click(form->Button1);
        QString preselected;
        whenModal<FileDialog>([&](FileDialog *d) {
            look(d);
            preselected = d->selectedFile();
            d->reject();
        });
        click(form->Button1);
        QCOMPARE(shownName, QStringLiteral("q.png"));
        QCOMPARE(shownFolder, dir->path());
        QCOMPARE(preselected, other);
    }

    void picking_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<TColor>("colour");
        QTest::addColumn<QString>("labels");
        QTest::addColumn<QList<int>>("sliders");
        QTest::newRow("white margin") << Qt::LeftButton << QPoint(120, 268) << clWhite
                                      << "255 255 255" << QList<int>{0, 0, 0};
        QTest::newRow("86/52/18") << Qt::LeftButton << QPoint(100, 100) << makeColor(86, 52, 18)
                                  << "86 52 18" << QList<int>{169, 203, 237};
        QTest::newRow("black, right button") << Qt::RightButton << QPoint(200, 100) << clBlack
                                             << "0 0 0" << QList<int>{255, 255, 255};
        QTest::newRow("86/52/18, middle button")
            << Qt::MiddleButton << QPoint(101, 10) << makeColor(86, 52, 18) << "86 52 18"
            << QList<int>{169, 203, 237};
    }
    void picking()
    {
        QFETCH(Qt::MouseButton, button);
        QFETCH(QPoint, at);
        QFETCH(TColor, colour);
        QFETCH(QString, labels);
        QFETCH(QList<int>, sliders);
        // The row's colour on the one pixel under the pointer, among pixels each of their own.
        QImage image = finePicture();
        if (at.y() >= kFineTop && at.y() < kFineTop + kFineSize.height())
            image.setPixelColor(at.x(), at.y() - kFineTop, toQColor(colour));
        openFinePicture(image);
        QCOMPARE(form->pictureSurface().pixelAt(at.x(), at.y()), colour);

        click(form->shelfSwatches[0]); // a carried colour stays carried
        clickThroughWindow(form->Image1, at, button);
        QCOMPARE(rgb(form->workbench().StripColor()), rgb(colour));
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

    // A press anywhere on the picture, its corners and edges included, reads the very pixel
    // under the pointer: every pixel has a colour of its own, so one pixel off reads another.
    // Where the picture or its holder has a native window of its own, that window takes the
    // press, with its own point.
    void pressReadsThePixelUnderThePointer_data()
    {
        QTest::addColumn<QString>("native"); // the widget whose native window takes the press
        QTest::newRow("main window") << QString();
        QTest::newRow("picture's own window") << "Image1";
        QTest::newRow("holder's own window") << "Panel1";
    }
    void pressReadsThePixelUnderThePointer()
    {
        QFETCH(QString, native);
        const QImage image = finePicture();
        openFinePicture(image);
        QWidget *host = native.isEmpty() ? form.get() : form->findChild<QWidget *>(native);
        QVERIFY(host != nullptr);
        host->winId();
        QVERIFY(host->windowHandle() != nullptr);
        const int bottom = kFineTop + kFineSize.height() - 1;
        for (const QPoint at :
             {QPoint(0, 0), QPoint(0, kFineTop), QPoint(1, kFineTop + 1), QPoint(350, kFineTop),
              QPoint(0, bottom), QPoint(350, bottom), QPoint(349, bottom - 1), QPoint(175, 135),
              QPoint(256, 200), QPoint(255, 200), QPoint(350, 269)}) {
            const bool inMargin = at.y() < kFineTop || at.y() > bottom;
            const TColor want =
                inMargin ? clWhite : fromQColor(image.pixelColor(at.x(), at.y() - kFineTop));
            clicksIn(host->windowHandle(), {QPointF(form->Image1->mapTo(host, at))});
            QVERIFY2(form->workbench().StripColor() == want,
                     qPrintable(QStringLiteral("press at (%1, %2) picked %3, not %4")
                                    .arg(at.x())
                                    .arg(at.y())
                                    .arg(rgb(form->workbench().StripColor()), rgb(want))));
        }
    }

    // The second press of a double click picks too, at its own pixel.
    void eachPressOfADoubleClickPicks()
    {
        openFinePicture(finePicture());
        int doubleClicks = 0;
        EventCounter counter(form->Image1, QEvent::MouseButtonDblClick, &doubleClicks);
        doubleClickThroughWindow(form->Image1, QPointF(30, 50), QPointF(32, 50));
        QCOMPARE(doubleClicks, 1);
        QCOMPARE(rgb(form->workbench().StripColor()), rgb(form->pictureSurface().pixelAt(32, 50)));
        QCOMPARE(form->Image2->color(), form->workbench().StripColor());
    }
};

int main(int argc, char **argv)
{
    Application app(argc, argv);
    app.loadFonts();
    TestPictureFlow test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_picture_flow.moc"
