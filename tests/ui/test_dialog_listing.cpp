// What the open and save dialogs list and choose, on folders made here: the order of folders,
// files, links and hidden names, names whose bytes are not UTF-8, sorting by a column, and a
// folder of 100,000 names entered and typed into while a watchdog requires the window to
// answer within a second.

#include "app/application.h"
#include "filesystem/places.h"
#include "tests/support/hung_mount.h"
#include "ui/dialogs/file_dialogs.h"
#include "ui/dialogs/folder_model.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>

#include <fcntl.h>
#include <memory>
#include <unistd.h>

using namespace mirvane;
using namespace mirvane::testing;

namespace {

void makeFile(const QByteArray &path, int size = 0)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    QVERIFY(fd >= 0);
    const QByteArray content(size, 'x');
    QCOMPARE(::write(fd, content.constData(), static_cast<std::size_t>(size)),
             static_cast<ssize_t>(size));
    ::close(fd);
}

QLineEdit *nameEdit(const FileDialog &d)
{
    return d.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
}

QTreeView *listView(const FileDialog &d)
{
    return d.findChild<QTreeView *>(QStringLiteral("listView"));
}

const QString kBadName = QFile::decodeName("caf\xe9.png");

} // namespace

class TestDialogListing : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir scratch_;
    QByteArray folder_; // the folder of every kind of name
    std::unique_ptr<FileDialog> dialog_;

    // A dialog shown in `folder`, with its names listed.
    bool showDialog(FileDialog *made, const QByteArray &folder)
    {
        dialog_.reset(made);
        dialog_->setDirectory(QFile::decodeName(folder));
        dialog_->show();
        if (!QTest::qWaitForWindowExposed(dialog_.get()))
            return false;
        dialog_->activateWindow();
        return QTest::qWaitFor([this] { return !dialog_->shownNames().isEmpty(); }, 10000);
    }

    // Double-clicks a row of the list, as a user chooses it.
    void doubleClickRow(const QString &name)
    {
        QTreeView *view = listView(*dialog_);
        const int row = static_cast<int>(dialog_->shownNames().indexOf(name));
        QVERIFY2(row >= 0, qPrintable(name));
        const QRect rect = view->visualRect(view->model()->index(row, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(scratch_.isValid());
        folder_ = QFile::encodeName(scratch_.filePath(QStringLiteral("kinds")));
        QVERIFY(QDir().mkpath(QFile::decodeName(folder_)));
        QVERIFY(QDir().mkpath(QFile::decodeName(folder_ + "/sub")));
        makeFile(folder_ + "/b10.png", 3);
        makeFile(folder_ + "/b9.png", 1);
        makeFile(folder_ + "/A.png", 20);
        makeFile(folder_ + "/caf\xe9.png", 2);
        makeFile(folder_ + "/.hidden.png");
        makeFile(folder_ + "/notes.txt");
        makeFile(folder_ + "/sub/inner.png");
        QCOMPARE(::symlink("sub", (folder_ + "/link to sub").constData()), 0);
        QCOMPARE(::symlink("gone.png", (folder_ + "/dangling.png").constData()), 0);
    }

    void cleanup() { dialog_.reset(); }

    void cleanupTestCase()
    {
        // QDir cannot remove a name that is not UTF-8.
        ::unlink((folder_ + "/caf\xe9.png").constData());
    }

    // What is listed, in what order, and what a chosen row opens.
    void listsAndChooses_data()
    {
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QByteArray>("opens"); // a file confirmed, or a folder entered
        QTest::addColumn<bool>("isFolder");

        // Folders (a link to one too) first; then files by name as people sort them, numbers
        // by value and case aside; no hidden names, nothing the filter leaves out.
        const QStringList listed = {"link to sub", "sub",    "A.png",       "b9.png",
                                    "b10.png",     kBadName, "dangling.png"};
        QTest::newRow("a name that is not UTF-8")
            << listed << kBadName << QByteArray("/caf\xe9.png") << false;
        QTest::newRow("a link that leads nowhere")
            << listed << QStringLiteral("dangling.png") << QByteArray("/dangling.png") << false;
        QTest::newRow("a link to a folder")
            << listed << QStringLiteral("link to sub") << QByteArray("/link to sub") << true;
        QTest::newRow("a folder") << listed << QStringLiteral("sub") << QByteArray("/sub") << true;
    }
    void listsAndChooses()
    {
        QFETCH(QStringList, listed);
        QFETCH(QString, chosen);
        QFETCH(QByteArray, opens);
        QFETCH(bool, isFolder);
        QVERIFY(showDialog(makeOpenDialog(nullptr), folder_));
        QCOMPARE(dialog_->shownNames(), listed);
        doubleClickRow(chosen);
        if (isFolder) {
            QVERIFY(dialog_->isVisible());
            QCOMPARE(QFile::encodeName(dialog_->directory()), folder_ + opens);
            QTRY_COMPARE(dialog_->shownNames(), QStringList({"inner.png"}));
        } else {
            QTRY_VERIFY(!dialog_->isVisible());
            QCOMPARE(dialog_->result(), int(QDialog::Accepted));
            QCOMPARE(dialog_->localFileName(), folder_ + opens);
        }
    }

    // Thousands of names come in order, numbers by value.
    void thousandsOfNamesInOrder()
    {
        const QByteArray many = QFile::encodeName(scratch_.filePath(QStringLiteral("many")));
        QVERIFY(QDir().mkpath(QFile::decodeName(many)));
        for (int i = 0; i < 5000; ++i)
            makeFile(many + "/n" + QByteArray::number(i) + (i % 4 == 3 ? ".txt" : ".png"));
        QVERIFY(showDialog(makeOpenDialog(nullptr), many));
        QTRY_COMPARE(dialog_->shownNames().size(), 3750);
        const QStringList names = dialog_->shownNames();
        QCOMPARE(names.mid(0, 4), QStringList({"n0.png", "n1.png", "n2.png", "n4.png"}));
        QCOMPARE(names.at(7), QStringLiteral("n9.png"));
        QCOMPARE(names.at(8), QStringLiteral("n10.png"));
        QCOMPARE(names.last(), QStringLiteral("n4998.png"));
    }

    // A click on a header sorts by its column, a second one the other way; folders stay first.
    void headersSort()
    {
        QVERIFY(showDialog(makeOpenDialog(nullptr), folder_));
        QHeaderView *header = listView(*dialog_)->header();
        const auto clickHeader = [&](int section) {
            QTest::mouseClick(
                header->viewport(), Qt::LeftButton, {},
                QPoint(header->sectionViewportPosition(section) + 5, header->height() / 2));
        };
        clickHeader(FolderModel::SizeColumn);
        // The link that leads nowhere is as long as its target's name.
        QTRY_COMPARE(dialog_->shownNames(), QStringList({"link to sub", "sub", "b9.png", kBadName,
                                                         "b10.png", "dangling.png", "A.png"}));
        clickHeader(FolderModel::SizeColumn);
        QTRY_COMPARE(dialog_->shownNames(),
                     QStringList({"sub", "link to sub", "A.png", "dangling.png", "b10.png",
                                  kBadName, "b9.png"}));
        clickHeader(FolderModel::NameColumn);
        QTRY_COMPARE(dialog_->shownNames().first(), QStringLiteral("link to sub"));
    }

    // Hidden names are shown through the list's context menu, and hidden again.
    void hiddenFilesThroughTheContextMenu()
    {
        QVERIFY(showDialog(makeOpenDialog(nullptr), folder_));
        QTreeView *view = listView(*dialog_);
        QString text;
        const auto toggle = [&] {
            QTimer::singleShot(0, this, [&text] {
                auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
                if (menu == nullptr)
                    return;
                auto *action = menu->findChild<QAction *>(QStringLiteral("qt_show_hidden_action"));
                menu->close();
                if (action == nullptr)
                    return;
                text = action->text().remove(QLatin1Char('&'));
                action->trigger();
            });
            emit view->customContextMenuRequested(view->viewport()->rect().center());
        };
        toggle();
        QCOMPARE(text, QStringLiteral("Показать скрытые файлы"));
        QTRY_VERIFY(dialog_->shownNames().contains(QStringLiteral(".hidden.png")));
        QCOMPARE(dialog_->shownNames().indexOf(QStringLiteral(".hidden.png")), 2);
        toggle();
        QTRY_VERIFY(!dialog_->shownNames().contains(QStringLiteral(".hidden.png")));
    }

    // Back, forward and up walk the folders shown.
    void backForwardAndUp()
    {
        QVERIFY(showDialog(makeOpenDialog(nullptr), folder_));
        auto *back = dialog_->findChild<QToolButton *>(QStringLiteral("backButton"));
        auto *forward = dialog_->findChild<QToolButton *>(QStringLiteral("forwardButton"));
        auto *up = dialog_->findChild<QToolButton *>(QStringLiteral("toParentButton"));
        QVERIFY(!forward->isEnabled());
        dialog_->setDirectory(QFile::decodeName(folder_ + "/sub"));
        back->click();
        QCOMPARE(QFile::encodeName(dialog_->directory()), folder_);
        QVERIFY(forward->isEnabled());
        forward->click();
        QCOMPARE(QFile::encodeName(dialog_->directory()), folder_ + "/sub");
        QVERIFY(!forward->isEnabled());
        up->click();
        QCOMPARE(QFile::encodeName(dialog_->directory()), folder_);
        QVERIFY(!forward->isEnabled()); // going somewhere new forgets the way forward
    }

    // Setting a name leaves no row current from before: a click on the row then puts its name
    // into the field, and Enter confirms what the field says.
    void settingANameClearsTheCurrentRow()
    {
        const QByteArray save = QFile::encodeName(scratch_.filePath(QStringLiteral("save")));
        QVERIFY(QDir().mkpath(QFile::decodeName(save)));
        makeFile(save + "/12005866.jpg");
        QVERIFY(showDialog(makeSaveDialog(nullptr), save));
        QTreeView *view = listView(*dialog_);
        view->setCurrentIndex(view->model()->index(0, 0)); // as a confirm of it leaves it
        dialog_->setFileName(QStringLiteral("12005866"));
        QVERIFY(!view->currentIndex().isValid());
        QCOMPARE(nameEdit(*dialog_)->text(), QStringLiteral("12005866"));
        view->setFocus();
        const QRect rect = view->visualRect(view->model()->index(0, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
        QCOMPARE(nameEdit(*dialog_)->text(), QStringLiteral("12005866.jpg"));

        // Set again: the row is left, and the field's name is the one confirmed.
        dialog_->setFileName(QStringLiteral("12005866"));
        QVERIFY(!view->currentIndex().isValid());
        nameEdit(*dialog_)->setFocus();
        QTest::keyClick(nameEdit(*dialog_), Qt::Key_Return);
        QTRY_VERIFY(!dialog_->isVisible());
        QCOMPARE(dialog_->localFileName(), save + "/12005866");
    }

    // With a folder chosen in the list, the open button enters it whatever the field says.
    void openEntersTheChosenFolder()
    {
        QVERIFY(showDialog(makeOpenDialog(nullptr), folder_));
        nameEdit(*dialog_)->setText(QStringLiteral("A.png"));
        QTreeView *view = listView(*dialog_);
        view->setFocus();
        const int row = static_cast<int>(dialog_->shownNames().indexOf(QStringLiteral("sub")));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(view->model()->index(row, 0)).center());
        dialog_->findChild<QPushButton *>(QStringLiteral("acceptButton"))->click();
        QVERIFY(dialog_->isVisible());
        QCOMPARE(QFile::encodeName(dialog_->directory()), folder_ + "/sub");
    }

    // A file:// address typed into the field is taken as its path, bytes and all.
    void typedFileAddressIsItsPath()
    {
        QVERIFY(showDialog(makeOpenDialog(nullptr), folder_ + "/sub"));
        QLineEdit *edit = nameEdit(*dialog_);
        edit->setFocus();
        edit->clear();
        QTest::keyClicks(edit, QStringLiteral("file://") + QFile::decodeName(folder_) +
                                   QStringLiteral("/caf%E9.png"));
        QTest::keyClick(edit, Qt::Key_Escape); // the completion list, if any
        dialog_->accept();
        QTRY_VERIFY(!dialog_->isVisible());
        QCOMPARE(dialog_->localFileName(), folder_ + "/caf\xe9.png");
    }

    // A file dropped on the name field: the dialog goes to its folder and chooses it.
    void fileDroppedOnTheNameField()
    {
        QVERIFY(showDialog(makeOpenDialog(nullptr), folder_ + "/sub"));
        QLineEdit *edit = nameEdit(*dialog_);
        QMimeData data;
        data.setUrls({QUrl(QStringLiteral("file://") + QFile::decodeName(folder_) +
                           QStringLiteral("/caf%E9.png"))});
        QDragEnterEvent enter(edit->rect().center(), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(edit, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(edit->rect().center(), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(edit, &drop);
        QVERIFY(drop.isAccepted());
        QCOMPARE(QFile::encodeName(dialog_->directory()), folder_);
        QCOMPARE(edit->text(), kBadName);
        QTreeView *view = listView(*dialog_);
        QTRY_COMPARE(view->currentIndex().data().toString(), kBadName);
        dialog_->accept();
        QTRY_VERIFY(!dialog_->isVisible());
        QCOMPARE(dialog_->localFileName(), folder_ + "/caf\xe9.png");
    }

    // A new name in a folder that is not there is confirmed, but the next run stays where it
    // was instead of going into that folder.
    void aMissingFolderIsNotEntered()
    {
        dialog_.reset(makeOpenDialog(nullptr));
        dialog_->setDirectory(QFile::decodeName(folder_));
        const QByteArray missing = folder_ + "/no such folder/new.png";
        QTimer::singleShot(0, this, [&] {
            nameEdit(*dialog_)->setText(QFile::decodeName(missing));
            dialog_->accept();
        });
        QCOMPARE(dialog_->run(), int(QDialog::Accepted));
        QCOMPARE(dialog_->localFileName(), missing);
        QCOMPARE(QFile::encodeName(dialog_->directory()), folder_);
        QCOMPARE(dialog_->selectedFile(), QFile::decodeName(missing));
    }

    // The places come from the session's files: user folders that exist, local bookmarks,
    // mounted volumes without the kernel's own file systems, home first and the root last.
    void placesFromTheirSources()
    {
        const QByteArray home = QFile::encodeName(scratch_.filePath(QStringLiteral("home")));
        for (const char *folder : {"", "/Pictures", "/Рабочий стол", "/Work", "/.config"})
            QVERIFY(QDir().mkpath(QFile::decodeName(home + folder)));
        const auto write = [](const QByteArray &path, const QByteArray &text) {
            QFile out(QFile::decodeName(path));
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(text);
        };
        PlaceSources sources{home, home + "/.config/user-dirs.dirs", home + "/.config/bookmarks",
                             home + "/.config/mounts"};
        write(sources.userDirs, "# written by xdg-user-dirs-update\n"
                                "XDG_DESKTOP_DIR=\"$HOME/Рабочий стол\"\n"
                                "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n" // not there
                                "XDG_TEMPLATES_DIR=\"$HOME/\"\n"         // unset
                                "XDG_PICTURES_DIR=\"$HOME/Pictures\"\n");
        write(sources.bookmarks, "file://" + QUrl::toPercentEncoding(QFile::decodeName(home), "/") +
                                     "/Work Работа\nsftp://host/folder Far\nfile:///no/such\n");
        write(sources.mounts, "/dev/sda1 / ext4 rw 0 0\n"
                              "proc /proc proc rw 0 0\n"
                              "tmpfs /run tmpfs rw 0 0\n"
                              "/dev/sdb1 /media/me/USB\\040STICK vfat rw 0 0\n"
                              "server:/export /mnt/share nfs4 rw 0 0\n"
                              "/dev/sda2 /boot/efi vfat rw 0 0\n"
                              "overlay /var/lib/docker/x overlay rw 0 0\n");
        const std::vector<Place> places = findPlaces(sources);
        const std::vector<Place> expected = {
            {Place::Home, {}, home},
            {Place::UserFolder, QStringLiteral("Рабочий стол"), home + "/Рабочий стол"},
            {Place::UserFolder, QStringLiteral("Pictures"), home + "/Pictures"},
            {Place::Bookmark, QStringLiteral("Работа"), home + "/Work"},
            {Place::Volume, QStringLiteral("USB STICK"), "/media/me/USB STICK"},
            {Place::Network, QStringLiteral("share"), "/mnt/share"},
            {Place::Root, {}, "/"},
        };
        QCOMPARE(places.size(), expected.size());
        for (std::size_t i = 0; i < places.size(); ++i) {
            QCOMPARE(places[i].kind, expected[i].kind);
            QCOMPARE(places[i].name, expected[i].name);
            QCOMPARE(places[i].path, expected[i].path);
        }
    }

    // A click on a place shows its folder.
    void aPlaceIsEntered()
    {
        QVERIFY(showDialog(makeOpenDialog(nullptr), folder_));
        auto *places = dialog_->findChild<QListWidget *>(QStringLiteral("sidebar"));
        QTRY_VERIFY(places->count() >= 2);
        QListWidgetItem *root = places->item(places->count() - 1);
        QCOMPARE(root->text(), QStringLiteral("Компьютер"));
        QCOMPARE(places->item(0)->text(), QStringLiteral("Домашняя папка"));
        QTest::mouseClick(places->viewport(), Qt::LeftButton, {},
                          places->visualItemRect(root).center());
        QCOMPARE(dialog_->directory(), QStringLiteral("/"));
        QCOMPARE(places->currentItem(), root);
    }

    // The save dialog makes a folder by the name asked for, and goes into it.
    void saveDialogMakesAFolder()
    {
        QVERIFY(showDialog(makeSaveDialog(nullptr), folder_));
        QTimer::singleShot(0, this, [] {
            auto *ask = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
            if (ask == nullptr)
                return;
            ask->setTextValue(QStringLiteral("Новая папка для снимков"));
            ask->accept();
        });
        dialog_->findChild<QToolButton *>(QStringLiteral("newFolderButton"))->click();
        const QByteArray made = folder_ + "/Новая папка для снимков";
        QTRY_COMPARE(QFile::encodeName(dialog_->directory()), made);
        QVERIFY(QFileInfo(QFile::decodeName(made)).isDir());
        QCOMPARE(dialog_->shownNames(), QStringList());
        // One that is there already is not made twice, and the dialog says so.
        dialog_->setDirectory(QFile::decodeName(folder_));
        QTimer::singleShot(0, this, [] {
            auto *ask = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
            if (ask != nullptr) {
                ask->setTextValue(QStringLiteral("sub"));
                ask->accept();
            }
        });
        dialog_->findChild<QToolButton *>(QStringLiteral("newFolderButton"))->click();
        const auto *status = dialog_->findChild<QLabel *>(QStringLiteral("statusLabel"));
        QTRY_COMPARE(status->text(), QStringLiteral("Папку не удалось создать."));
        QCOMPARE(QFile::encodeName(dialog_->directory()), folder_);
        QVERIFY(QDir(QFile::decodeName(made)).removeRecursively());
    }

    // Sizes in Russian, with the plural forms.
    void sizesInRussian_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << QStringLiteral("0 байт");
        QTest::newRow("1") << qint64(1) << QStringLiteral("1 байт");
        QTest::newRow("2") << qint64(2) << QStringLiteral("2 байта");
        QTest::newRow("5") << qint64(5) << QStringLiteral("5 байт");
        QTest::newRow("11") << qint64(11) << QStringLiteral("11 байт");
        QTest::newRow("14") << qint64(14) << QStringLiteral("14 байт");
        QTest::newRow("21") << qint64(21) << QStringLiteral("21 байт");
        QTest::newRow("279") << qint64(279) << QStringLiteral("279 байт");
        QTest::newRow("1023") << qint64(1023) << QStringLiteral("1023 байта");
        QTest::newRow("1.5 KB") << qint64(1536) << QStringLiteral("1,5 КБ");
    }
    void sizesInRussian()
    {
        QFETCH(qint64, size);
        QFETCH(QString, text);
        QCOMPARE(sizeText(size), text);
    }

    // The Type column speaks Russian under any locale, the C locale too.
    void typesInRussianUnderTheCLocale()
    {
        const QLocale before;
        QLocale::setDefault(QLocale::c());
        const QString png = fileTypeName(QStringLiteral("x.png"));
        const QString jpeg = fileTypeName(QStringLiteral("x.JPG"));
        QLocale::setDefault(before);
        if (!QFile::exists(QStringLiteral("/usr/share/mime/image/png.xml")))
            QSKIP("no shared MIME database here");
        QCOMPARE(png, QStringLiteral("Изображение PNG"));
        QCOMPARE(jpeg, QStringLiteral("Изображение JPEG"));
    }

    // 100,000 names entered, and letters typed, while the window answers within a second all
    // along: neither waits on the square of the folder's size.
    void aHundredThousandNamesKeepTheWindowAnswering()
    {
        const QByteArray big = QFile::encodeName(scratch_.filePath(QStringLiteral("big")));
        QVERIFY(QDir().mkpath(QFile::decodeName(big)));
        for (int i = 0; i < 100000; ++i)
            makeFile(big + "/file" + QByteArray::number(i) + (i % 4 == 3 ? ".dat" : ".png"));
        QVERIFY(showDialog(makeOpenDialog(nullptr), folder_));

        Watchdog watchdog(std::chrono::seconds(1), "the dialog in a folder of 100,000 names");
        QTimer pet;
        // A folder that is being read is never said not to answer.
        const auto *status = dialog_->findChild<QLabel *>(QStringLiteral("statusLabel"));
        bool saidNotAnswering = false;
        connect(&pet, &QTimer::timeout, this, [&] {
            watchdog.pet();
            saidNotAnswering |=
                status->isVisible() && status->text() == QStringLiteral("Папка не отвечает.");
        });
        pet.start(20);
        dialog_->setDirectory(QFile::decodeName(big));
        QTreeView *view = listView(*dialog_);
        QTRY_COMPARE_WITH_TIMEOUT(view->model()->rowCount(), 75000, 60000);
        QLineEdit *edit = nameEdit(*dialog_);
        edit->setFocus();
        edit->clear();
        QTest::keyClick(edit, Qt::Key_F);
        QTRY_VERIFY_WITH_TIMEOUT(edit->completer()->popup()->isVisible(), 60000);
        QTest::keyClick(edit, Qt::Key_I);
        QTest::keyClick(edit, Qt::Key_L);
        QTest::keyClick(edit, Qt::Key_E);
        QTest::keyClick(edit, Qt::Key_9);
        QTest::keyClick(edit, Qt::Key_9);
        QTest::keyClick(edit, Qt::Key_9);
        QTest::keyClick(edit, Qt::Key_9);
        QTest::qWait(300);
        // The pattern leaves file9999.dat and every fourth name out.
        QAbstractItemModel *offered = edit->completer()->completionModel();
        QCOMPARE(offered->rowCount(), 7);
        QCOMPARE(offered->index(0, 0).data().toString(), QStringLiteral("file99990.png"));
        QCOMPARE(offered->index(1, 0).data().toString(), QStringLiteral("file99992.png"));
        pet.stop();
        watchdog.disarm();
        QVERIFY(!saidNotAnswering);
    }
};

int main(int argc, char **argv)
{
    Application app(argc, argv);
    TestDialogListing test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_dialog_listing.moc"
