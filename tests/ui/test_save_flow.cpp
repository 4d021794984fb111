// Saving a colour from the main window: the proposed name, the ".jpg" that is always appended,
// replacing without a question, and cancelling.

#include "app/application.h"
#include "tests/support/window_test_support.h"
#include "ui/Unit1.h"
#include "ui/dialogs/file_dialogs.h"

#include <QAbstractItemView>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <sys/stat.h>

using namespace mirvane;
using namespace mirvane::testing;

namespace {

// Answers the next save dialog: records the proposed name, then types `name` into the name
// field of `folder` and confirms, or cancels when `name` is empty.
void answerSaveDialog(QString *proposed, const QString &folder, const QString &name)
{
    // The handler runs only once a dialog opens, after this function has returned, so the folder
    // and name are captured by copy. `proposed` is copied as a pointer: the caller's string must
    // live until the dialog has been answered.
    whenModal<FileDialog>([=](FileDialog *dialog) {
        // The field has to be read before `setText` below replaces the proposal.
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        *proposed = edit->text();
        if (name.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->setDirectory(folder);
        edit->setText(name);
        dialog->accept();
    });
}

// Solid and tiny: callers need only valid picture content in a file, whatever its name.
QImage smallPicture()
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return image;
}

} // namespace

class TestSaveFlow : public QObject
{
    Q_OBJECT

private:
    // Rebuilt for each test and data row, so no carried colour or remembered file name passes from
    // one to the next.
    std::unique_ptr<TForm1> form;
    std::unique_ptr<QTemporaryDir> folder;
    // Valid only once `init()` has run; the reference dies when the next `init()` replaces the
    // folder.
    QTemporaryDir &dir() { return *folder; }

private slots:
    void init()
    {
        // Assigning the new folder destroys the previous `QTemporaryDir`, which deletes that
        // folder with its files.
        folder = std::make_unique<QTemporaryDir>();
        QVERIFY(folder->isValid());
        QVERIFY(showNewForm1(form));
    }
    // Qt Test runs this after a failed test too, so a window never outlives its test. The folder
    // stays until the next `init()`.
    void cleanup() { form.reset(); }

    void savesUnderTheTypedNameWithJpgAppended_data()
    {
        // True saves the big swatch through Button5, false the strip through Button3.
        QTest::addColumn<bool>("bigSwatch");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("proposal");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("strip, proposal accepted") << false << "16777215"
                                                  << "16777215"
                                                  << "16777215.jpg" << QColor(255, 255, 255);
        // The proposal is the colour as one decimal number with red in the low byte: 183 * 65536 +
        // 49 * 256 + 234 = 12005866.
        QTest::newRow("big swatch, proposal accepted") << true << "12005866"
                                                       << "12005866"
                                                       << "12005866.jpg" << QColor(234, 49, 183);
        QTest::newRow("sky") << true << "sky"
                             << "12005866"
                             << "sky.jpg" << QColor(234, 49, 183);
        // An extension already typed does not stop the appending, hence the doubled ".jpg".
        QTest::newRow("sky.jpg") << false << "sky.jpg"
                                 << "16777215"
                                 << "sky.jpg.jpg" << QColor(255, 255, 255);
    }
    void savesUnderTheTypedNameWithJpgAppended()
    {
        QFETCH(bool, bigSwatch);
        QFETCH(QString, typed);
        QFETCH(QString, proposal);
        QFETCH(QString, written);
        QFETCH(QColor, colour);
        QString proposed;
        answerSaveDialog(&proposed, dir().path(), typed);
        // The answer must be registered before this click, which returns only after the dialog has
        // closed; the proposal and the file can then be checked.
        click(bigSwatch ? form->Button5 : form->Button3);
        QCOMPARE(proposed, proposal);
        const QString path = dir().filePath(written);
        QImage image(path);
        QVERIFY2(!image.isNull(), qPrintable(path));
        QCOMPARE(image.size(), QSize(702, 540));
        // The centre of the 702 x 540 picture.
        const QColor got = image.pixelColor(351, 270);
        // JPEG is lossy, so each channel may be off by 3: a red of 234 passes from 231 to 237.
        QVERIFY(qAbs(got.red() - colour.red()) <= 3);
        QVERIFY(qAbs(got.green() - colour.green()) <= 3);
        QVERIFY(qAbs(got.blue() - colour.blue()) <= 3);
        // Only the extended name was written, and the dialog remembers it.
        QVERIFY(written == typed || !QFile::exists(dir().filePath(typed)));
        QCOMPARE(form->SaveDialog1()->selectedFile(), path);
    }

    void existingFileIsReplacedWithoutAQuestion()
    {
        // The name that typing "old.jpg" leads to. Its content is no picture, so loading it as one
        // later proves that it was replaced.
        const QString path = dir().filePath(QStringLiteral("old.jpg.jpg"));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("not a picture");
        }
        // This file bears exactly the typed name and must come through the save untouched.
        QFile old(dir().filePath(QStringLiteral("old.jpg")));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("keep me");
        old.close();
        QString proposed;
        answerSaveDialog(&proposed, dir().path(), QStringLiteral("old.jpg"));
        click(form->Button5);
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QVERIFY(!QImage(path).isNull());
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("keep me"));
    }

    void cancelWritesNothingAndKeepsTheCarry()
    {
        click(form->shelfSwatches[3]);
        QString proposed;
        answerSaveDialog(&proposed, dir().path(), QString());
        click(form->Button5);
        // Picking up a shelf colour does not alter the big swatch: the proposal is still its
        // starting colour.
        QCOMPARE(proposed, QStringLiteral("12005866"));
        QVERIFY(QDir(dir().path()).isEmpty());
        QVERIFY(form->workbench().IsCarrying());
        QVERIFY(form->Label9->isVisible());
        // Putting the colour down shows that the carry survived the cancel with its value: 2313969
        // is 241, 78, 35 in red, green, blue.
        click(form->Panel8);
        QCOMPARE(form->workbench().BigSwatchColor(), TColor{2313969});
    }

    void savingKeepsTheCarryToo()
    {
        click(form->shelfSwatches[14]); // black
        click(form->Panel8);
        // A second colour is now carried while the big swatch holds black, so the proposal "0"
        // below can only come from the swatch.
        click(form->shelfSwatches[0]);
        QString proposed;
        answerSaveDialog(&proposed, dir().path(), QStringLiteral("black"));
        click(form->Button5);
        QCOMPARE(proposed, QStringLiteral("0"));
        const QColor got = QImage(dir().filePath(QStringLiteral("black.jpg"))).pixelColor(0, 0);
        QVERIFY(got.red() <= 3 && got.green() <= 3 && got.blue() <= 3);
        QCOMPARE(*form->workbench().HeldColor(), TColor{8231168});
    }

    // Typing or browsing into a folder whose files block a reader (/proc), or hold devices or
    // a FIFO, leaves the dialog answering: the file model decides each file's kind from its
    // name. The dialog is then closed as a user would, with Escape.
    void noFolderFreezesTheDialog_data()
    {
        QTest::addColumn<QString>("place"); // "<fifo>": a folder of the test holding a FIFO
        QTest::addColumn<QString>("typed");
        QTest::newRow("/proc") << "/proc"
                               << "/proc/m";
        QTest::newRow("/sys") << "/sys/kernel"
                              << "/sys/kernel/";
        QTest::newRow("/dev") << "/dev"
                              << "/dev/t";
        // "pi" begins the name of the FIFO, pipe.jpg, which the test creates.
        QTest::newRow("a FIFO") << "<fifo>"
                                << "pi";
    }
    void noFolderFreezesTheDialog()
    {
        QFETCH(QString, place);
        QFETCH(QString, typed);
        // Qt Test builds the data rows before `init()` makes the row's folder, so the row holds a
        // marker that is resolved here.
        if (place == QLatin1String("<fifo>")) {
            place = dir().path();
            QVERIFY(smallPicture().save(dir().filePath("a.png")));
            // Opening a FIFO for reading blocks until a writer appears, and none ever does here:
            // code that looked into the file would hang.
            QCOMPARE(::mkfifo(QFile::encodeName(dir().filePath("pipe.jpg")).constData(), 0600), 0);
        }
        if (!QFileInfo(place).isDir())
            QSKIP("no such folder here");
        // Results are recorded in the handler and verified after the click: a failing QVERIFY
        // inside the lambda would leave it with the dialog still open.
        bool listed = false;
        bool byName = false;
        bool closed = false;
        whenModal<FileDialog>([&](FileDialog *d) {
            auto *edit = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            d->setDirectory(place);
            edit->setFocus();
            // Without this the keys would be added to the proposed name.
            edit->clear();
            QTest::keyClicks(edit, typed);
            // Long enough for the lookup to have asked for every file's details.
            listed = QTest::qWaitFor([&] { return !d->shownNames().isEmpty(); }, 5000);
            QTest::qWait(500);
            // The type shown for a file comes from its name, never from its content.
            const QString png = dir().filePath(QStringLiteral("picture.dat"));
            // The format is given because ".dat" does not imply one.
            smallPicture().save(png, "PNG");
            d->setDirectory(dir().path());
            auto *view = d->findChild<QAbstractItemView *>(QStringLiteral("listView"));
            const int row =
                static_cast<int>(d->shownNames().indexOf(QStringLiteral("picture.dat")));
            const QString type = row < 0 ? QStringLiteral("(not listed)")
                                         : view->model()->index(row, 2).data().toString();
            // The content is PNG but the name does not say so; the PNG description here would mean
            // that the file had been read.
            byName = row >= 0 &&
                     type != QMimeDatabase().mimeTypeForName(QStringLiteral("image/png")).comment();
            // Back to the difficult folder, so that closing is tried there.
            d->setDirectory(place);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            if (d->isVisible())
                QTest::keyClick(d, Qt::Key_Escape); // the first closed the completion list
            closed = !d->isVisible();
            if (!closed)
                d->reject();
        });
        click(form->Button3);
        QVERIFY(listed);
        QVERIFY(byName);
        QVERIFY(closed);
        QVERIFY(QApplication::activeModalWidget() == nullptr);
    }
};

int main(int argc, char **argv)
{
    // Constructed before the test object and so destroyed after it: widgets need a living
    // application.
    Application app(argc, argv);
    app.loadFonts();
    TestSaveFlow test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_save_flow.moc"
