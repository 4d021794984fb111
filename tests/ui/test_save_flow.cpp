// Saving a colour from the main window: the proposed name, the ".jpg" that is always appended,
// replacing without a question, and cancelling.

#include "app/application.h"
#include "ui/Unit1.h"
#include "window_test_support.h"

#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace mirvane;
using namespace mirvane::testing;

namespace {

// Answers the next save dialog: records the proposed name, then types `name` into the name
// field of `folder` and confirms, or cancels when `name` is empty.
void answerSaveDialog(QString *proposed, const QString &folder, const QString &name)
{
    whenModal<QFileDialog>([=](QFileDialog *dialog) {
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        *proposed = edit->text();
        if (name.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->setDirectory(folder);
        edit->setText(name);
        static_cast<QDialog *>(dialog)->accept();
    });
}

} // namespace

class TestSaveFlow : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TForm1> form;
    std::unique_ptr<QTemporaryDir> folder;
    QTemporaryDir &dir() { return *folder; }

private slots:
    void init()
    {
        folder = std::make_unique<QTemporaryDir>();
        QVERIFY(folder->isValid());
        QVERIFY(showNewForm1(form));
    }
    void cleanup() { form.reset(); }

    void savesUnderTheTypedNameWithJpgAppended_data()
    {
        QTest::addColumn<bool>("bigSwatch");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("proposal");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("strip, proposal accepted") << false << "16777215"
                                                  << "16777215"
                                                  << "16777215.jpg" << QColor(255, 255, 255);
        QTest::newRow("big swatch, proposal accepted") << true << "12005866"
                                                       << "12005866"
                                                       << "12005866.jpg" << QColor(234, 49, 183);
        QTest::newRow("sky") << true << "sky"
                             << "12005866"
                             << "sky.jpg" << QColor(234, 49, 183);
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
        click(bigSwatch ? form->Button5 : form->Button3);
        QCOMPARE(proposed, proposal);
        const QString path = dir().filePath(written);
        QImage image(path);
        QVERIFY2(!image.isNull(), qPrintable(path));
        QCOMPARE(image.size(), QSize(702, 540));
        const QColor got = image.pixelColor(351, 270);
        QVERIFY(qAbs(got.red() - colour.red()) <= 3);
        QVERIFY(qAbs(got.green() - colour.green()) <= 3);
        QVERIFY(qAbs(got.blue() - colour.blue()) <= 3);
        // Only the extended name was written, and the dialog remembers it.
        QVERIFY(written == typed || !QFile::exists(dir().filePath(typed)));
        QCOMPARE(form->SaveDialog1()->selectedFiles().value(0), path);
    }

    void existingFileIsReplacedWithoutAQuestion()
    {
        const QString path = dir().filePath(QStringLiteral("old.jpg.jpg"));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("not a picture");
        }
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
        QCOMPARE(proposed, QStringLiteral("12005866"));
        QVERIFY(QDir(dir().path()).isEmpty());
        QVERIFY(form->workbench().IsCarrying());
        QVERIFY(form->Label9->isVisible());
        click(form->Panel8);
        QCOMPARE(form->workbench().BigSwatchColor(), TColor{2313969});
    }

    void savingKeepsTheCarryToo()
    {
        click(form->shelfSwatches[14]); // black
        click(form->Panel8);
        click(form->shelfSwatches[0]);
        QString proposed;
        answerSaveDialog(&proposed, dir().path(), QStringLiteral("black"));
        click(form->Button5);
        QCOMPARE(proposed, QStringLiteral("0"));
        const QColor got = QImage(dir().filePath(QStringLiteral("black.jpg"))).pixelColor(0, 0);
        QVERIFY(got.red() <= 3 && got.green() <= 3 && got.blue() <= 3);
        QCOMPARE(*form->workbench().HeldColor(), TColor{8231168});
    }
};

int main(int argc, char **argv)
{
    Application app(argc, argv);
    TestSaveFlow test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_save_flow.moc"
