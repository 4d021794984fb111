// The hanging file system that tests of the file dialogs stand on: if net/ stopped hanging, those
// tests would pass without showing anything.

#include "tests/support/hung_mount.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <optional>
#include <sys/stat.h>
#include <thread>

using mirvane::testing::HungMount;
using mirvane::testing::Watchdog;
using namespace std::chrono_literals;

namespace {

// What stat() and readdir() gave, once they gave it.
struct Outcome
{
    std::atomic<bool> done{false};
    int error = 0;
};

QStringList namesIn(const QString &folder)
{
    QStringList names;
    DIR *listing = ::opendir(QFile::encodeName(folder).constData());
    if (listing == nullptr)
        return {QStringLiteral("<opendir: %1>").arg(QString::fromLocal8Bit(std::strerror(errno)))};
    while (const dirent *entry = ::readdir(listing)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name != QLatin1String(".") && name != QLatin1String(".."))
            names << name;
    }
    ::closedir(listing);
    names.sort();
    return names;
}

// Run as a child: a look-up below net/ on the main thread, and a watchdog that ends the process.
int wedge(const char *mountPoint)
{
    Watchdog dog(1s, "a look-up below net/");
    struct stat st
    {
    };
    const QByteArray path = QByteArray(mountPoint) + "/net/x";
    ::stat(path.constData(), &st);
    return 0;
}

} // namespace

class TestHungMount : public QObject
{
    Q_OBJECT

private slots:
    void answersBesideTheHangs();
    void hangsBelowNetUntilUnmounted();
    void slowAnswersAfterThreeSeconds();
    void wedgedProcessStillEnds();
};

void TestHungMount::answersBesideTheHangs()
{
    Watchdog dog(30s, "answersBesideTheHangs");
    HungMount mount;
    if (!mount.isUp())
        QSKIP(qPrintable(mount.whyNot()));

    QCOMPARE(namesIn(mount.path()), (QStringList{QStringLiteral("net"), QStringLiteral("plain.png"),
                                                 QStringLiteral("slow")}));
    struct stat st
    {
    };
    QCOMPARE(::stat(QFile::encodeName(mount.hungFolder()).constData(), &st), 0);
    QVERIFY(S_ISDIR(st.st_mode));
    QCOMPARE(::stat(QFile::encodeName(mount.plainFile()).constData(), &st), 0);
    QVERIFY(S_ISREG(st.st_mode));
    QCOMPARE(st.st_size, off_t{0});
    QCOMPARE(
        ::stat(QFile::encodeName(mount.path() + QStringLiteral("/missing.png")).constData(), &st),
        -1);
    QCOMPARE(errno, ENOENT);
}

void TestHungMount::hangsBelowNetUntilUnmounted()
{
    Watchdog dog(60s, "hangsBelowNetUntilUnmounted");
    Outcome looked;
    Outcome listed;
    // Declared before the mount, so that on any way out the mount goes first and lets them end.
    std::jthread lookUp;
    std::jthread list;
    std::optional<HungMount> mount(std::in_place);
    if (!mount->isUp())
        QSKIP(qPrintable(mount->whyNot()));

    const QByteArray below = QFile::encodeName(mount->hungFolder() + QStringLiteral("/x.png"));
    lookUp = std::jthread([&looked, below] {
        struct stat st
        {
        };
        looked.error = ::stat(below.constData(), &st) == 0 ? 0 : errno;
        looked.done = true;
    });
    const QByteArray net = QFile::encodeName(mount->hungFolder());
    list = std::jthread([&listed, net] {
        DIR *listing = ::opendir(net.constData());
        if (listing == nullptr) {
            listed.error = errno;
        } else {
            errno = 0;
            listed.error = ::readdir(listing) == nullptr ? errno : 0;
            ::closedir(listing);
        }
        listed.done = true;
    });
    std::this_thread::sleep_for(1500ms);
    QVERIFY(!looked.done);
    QVERIFY(!listed.done);

    // The rest of the file system still answers meanwhile.
    struct stat st
    {
    };
    QCOMPARE(::stat(QFile::encodeName(mount->plainFile()).constData(), &st), 0);

    const QString point = mount->path();
    QElapsedTimer clock;
    clock.start();
    mount.reset();
    QTRY_VERIFY_WITH_TIMEOUT(looked.done && listed.done, 10000);
    // ENOTCONN from the file system as it ends, ECONNABORTED from the kernel for a request that it
    // had not yet read (the listing waits in the kernel behind the look-up).
    for (const int error : {looked.error, listed.error})
        QVERIFY2(error == ENOTCONN || error == ECONNABORTED, std::strerror(error));
    QVERIFY2(clock.elapsed() < 10000, "unmounting waited for the hung requests");
    QVERIFY(!QFileInfo::exists(point));
}

void TestHungMount::slowAnswersAfterThreeSeconds()
{
    Watchdog dog(60s, "slowAnswersAfterThreeSeconds");
    HungMount mount;
    if (!mount.isUp())
        QSKIP(qPrintable(mount.whyNot()));

    // Only the lower bound: the machine may be slow, never the file system quick.
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(namesIn(mount.slowFolder()), QStringList{QStringLiteral("late.png")});
    QVERIFY2(clock.elapsed() >= 2900, qPrintable(QString::number(clock.elapsed())));

    clock.restart();
    struct stat st
    {
    };
    QCOMPARE(::stat(QFile::encodeName(mount.slowFolder() + QStringLiteral("/late.png")).constData(),
                    &st),
             0);
    QVERIFY2(clock.elapsed() >= 2900, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(S_ISREG(st.st_mode));
    QCOMPARE(st.st_size, off_t{0});
}

// A process frozen in a look-up below net/ is ended by its watchdog, and does end: the kernel
// keeps a thread that waits for the file system until it answers, so the file system must let go
// of a caller that is dying.
void TestHungMount::wedgedProcessStillEnds()
{
    Watchdog dog(60s, "wedgedProcessStillEnds");
    // Before the mount: should the child not end, the mount goes first and lets it.
    QProcess child;
    HungMount mount;
    if (!mount.isUp())
        QSKIP(qPrintable(mount.whyNot()));

    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--wedge"), mount.path()});
    QVERIFY(child.waitForStarted());
    QVERIFY2(child.waitForFinished(20000), "the wedged process did not end");
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), EXIT_FAILURE);
    const QByteArray said = child.readAllStandardError();
    QVERIFY2(said.contains("watchdog: a look-up below net/ made no progress for 1000 ms"),
             said.constData());
}

int main(int argc, char **argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--wedge") == 0)
        return wedge(argv[2]);
    QCoreApplication app(argc, argv);
    TestHungMount test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_hung_mount.moc"
