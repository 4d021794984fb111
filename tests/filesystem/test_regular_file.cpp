// Which names open for reading a whole file: only regular files, and none of them waits.

#include "filesystem/regular_file.h"

#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class TestRegularFile : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    QByteArray at(const char *name) const { return QFile::encodeName(dir.filePath(name)); }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        QFile file(dir.filePath("picture.png"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write("bytes"), qint64(5));
        file.close();
        QCOMPARE(::mkdir(at("folder").constData(), 0755), 0);
        QCOMPARE(::mkfifo(at("fifo").constData(), 0644), 0);
        QCOMPARE(::symlink(at("picture.png").constData(), at("link").constData()), 0);
        QCOMPARE(::symlink(at("gone").constData(), at("dangling").constData()), 0);
        QCOMPARE(::symlink(at("fifo").constData(), at("link to fifo").constData()), 0);
    }

    void opensOnlyRegularFiles_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<bool>("opens");
        QTest::newRow("regular file") << at("picture.png") << true;
        QTest::newRow("link to a regular file") << at("link") << true;
        QTest::newRow("missing") << at("gone") << false;
        QTest::newRow("dangling link") << at("dangling") << false;
        QTest::newRow("folder") << at("folder") << false;
        QTest::newRow("FIFO, which would wait for a writer") << at("fifo") << false;
        QTest::newRow("link to a FIFO") << at("link to fifo") << false;
        QTest::newRow("device") << QByteArray("/dev/zero") << false;
        QTest::newRow("path through a file") << at("picture.png/x") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void opensOnlyRegularFiles()
    {
        QFETCH(QByteArray, path);
        QFETCH(bool, opens);
        const int fd = mirvane::openRegularFile(path.constData());
        QCOMPARE(fd >= 0, opens);
        if (fd < 0)
            return;
        // Read-only, and not handed on to programs the process starts.
        QCOMPARE(::fcntl(fd, F_GETFL) & O_ACCMODE, O_RDONLY);
        QVERIFY(::fcntl(fd, F_GETFD) & FD_CLOEXEC);
        char bytes[8] = {};
        QCOMPARE(::read(fd, bytes, sizeof bytes), ssize_t(5));
        QCOMPARE(QByteArray(bytes), QByteArray("bytes"));
        ::close(fd);
    }
};

QTEST_GUILESS_MAIN(TestRegularFile)
#include "test_regular_file.moc"
