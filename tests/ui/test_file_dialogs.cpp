// The open and save dialogs on a file system that keeps them waiting: below net/ nothing ever
// answers, as on a vanished network mount, and slow/ answers after seconds. The window must
// answer all the while; a watchdog ends the test with a report if it ever stops.

#include "app/application.h"
#include "tests/support/hung_mount.h"
#include "ui/dialogs/file_dialogs.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>

using namespace mirvane;
using namespace mirvane::testing;

namespace {

const QString kNotAnswering = QStringLiteral("Папка не отвечает.");

QString statusOf(const FileDialog &d)
{
    const auto *status = d.findChild<QLabel *>(QStringLiteral("statusLabel"));
    return status != nullptr && status->isVisible() ? status->text() : QString();
}

QLineEdit *nameEdit(const FileDialog &d)
{
    return d.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
}

} // namespace

class TestFileDialogs : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<HungMount> mount_;
    std::unique_ptr<Watchdog> watchdog_;
    QTimer pet_;
    std::unique_ptr<FileDialog> dialog_;

    QString at(const char *path) const { return mount_->path() + QLatin1Char('/') + path; }

    // A dialog shown at the mount's root, which answers, with its names listed.
    bool showDialog(FileDialog *made)
    {
        dialog_.reset(made);
        dialog_->setDirectory(mount_->path());
        dialog_->show();
        if (!QTest::qWaitForWindowExposed(dialog_.get()))
            return false;
        return QTest::qWaitFor(
            [this] {
                return dialog_->shownNames() == QStringList({"net", "slow", "plain.png"});
            },
            10000);
    }

private slots:
    void initTestCase()
    {
        mount_ = std::make_unique<HungMount>();
        if (!mount_->isUp())
            QSKIP(qPrintable(mount_->whyNot()));
        watchdog_ = std::make_unique<Watchdog>(std::chrono::seconds(20), "the file dialog");
        connect(&pet_, &QTimer::timeout, this, [this] { watchdog_->pet(); });
        pet_.start(100);
    }

    void cleanup() { dialog_.reset(); }

    void cleanupTestCase()
    {
        dialog_.reset();
        pet_.stop();
        watchdog_.reset();
        // The lookups still held up return with an error once the mount is gone, and find
        // no dialog to answer.
        mount_.reset();
        QTest::qWait(300);
    }

    // Typing a path below net/ asks for completions and, on Enter, for what the name is;
    // neither comes, and the dialog says so, goes on answering, and closes with Escape.
    void typingIntoAFolderThatNeverAnswers()
    {
        QVERIFY(showDialog(makeSaveDialog(nullptr)));
        QLineEdit *edit = nameEdit(*dialog_);
        edit->setFocus();
        edit->clear();
        QTest::keyClicks(edit, at("net/pic"));
        QTest::keyClick(edit, Qt::Key_Return);
        QVERIFY(dialog_->isVisible());
        QCOMPARE(statusOf(*dialog_), kNotAnswering);

        // Edited, the name is no longer the one confirmed.
        QTest::keyClick(edit, Qt::Key_Backspace);
        QCOMPARE(statusOf(*dialog_), QString());
        QTest::keyClick(edit, Qt::Key_Escape);
        if (dialog_->isVisible())
            QTest::keyClick(edit, Qt::Key_Escape); // the first closed the completion list
        QVERIFY(!dialog_->isVisible());
    }

    // Browsing into net/ shows an empty list and says the folder does not answer; the back
    // and up buttons leave it.
    void browsingIntoAFolderThatNeverAnswers()
    {
        QVERIFY(showDialog(makeOpenDialog(nullptr)));
        auto *view = dialog_->findChild<QAbstractItemView *>(QStringLiteral("listView"));
        view->setFocus();
        view->setCurrentIndex(view->model()->index(0, 0)); // net
        QTest::keyClick(view, Qt::Key_Return);
        QCOMPARE(dialog_->directory(), at("net"));
        QCOMPARE(dialog_->shownNames(), QStringList());
        QCOMPARE(statusOf(*dialog_), kNotAnswering);

        dialog_->findChild<QToolButton *>(QStringLiteral("backButton"))->click();
        QCOMPARE(dialog_->directory(), mount_->path());
        QCOMPARE(dialog_->shownNames(), QStringList({"net", "slow", "plain.png"}));
        QCOMPARE(statusOf(*dialog_), QString());

        dialog_->setDirectory(at("net"));
        dialog_->findChild<QToolButton *>(QStringLiteral("toParentButton"))->click();
        QCOMPARE(dialog_->directory(), mount_->path());
        QCOMPARE(statusOf(*dialog_), QString());
    }

    // A slow folder is shown when its answer comes.
    void aSlowFolderFillsInWhenItAnswers()
    {
        QVERIFY(showDialog(makeOpenDialog(nullptr)));
        dialog_->setDirectory(at("slow"));
        QCOMPARE(statusOf(*dialog_), kNotAnswering);
        QTRY_COMPARE_WITH_TIMEOUT(dialog_->shownNames(), QStringList({"late.png"}), 10000);
        QCOMPARE(statusOf(*dialog_), QString());
    }

    // A name confirmed on a slow mount is taken when the file system answers what it is:
    // here a new file, so the dialog closes with that name.
    void aNameConfirmedOnASlowMountIsTakenWhenItAnswers()
    {
        dialog_.reset(makeSaveDialog(nullptr));
        const QString name = at("slow/new.jpg");
        int result = -1;
        bool waited = false;
        QTimer::singleShot(0, this, [&] {
            QLineEdit *edit = nameEdit(*dialog_);
            edit->setText(name);
            dialog_->accept();
            waited = dialog_->isVisible() && statusOf(*dialog_) == kNotAnswering;
        });
        result = dialog_->run();
        QVERIFY(waited);
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(dialog_->fileName(), name);
    }
};

int main(int argc, char **argv)
{
    Application app(argc, argv);
    TestFileDialogs test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_file_dialogs.moc"
