#pragma once

// A file system that hangs like a network share whose server went away, mounted for the length of
// a test, and a watchdog that ends a test process that froze on it.
//
// HungMount runs tests/support/hung_mount.c (see there for what it holds) on a folder of its own:
//   <path>/net/        listing it, or looking up anything below it, never answers
//   <path>/slow/       lists after 3 s, holding late.png (a look-up below it takes 3 s too)
//   <path>/plain.png   an empty file that answers at once
// The mount point itself always answers. Destroying the HungMount unmounts it: every request that
// hangs then fails (ENOTCONN, or ECONNABORTED for one that the file system had not yet taken) and
// the threads waiting in them go on. A thread or process that
// is killed while it waits is let go at once, as on a network share mounted "hard".
//
// A test links mirvane_hung_mount (tests/support/CMakeLists.txt). Where the mount cannot be made
// (libfuse3 missing at build time, no /dev/fuse, mounting not allowed) isUp() is false and
// whyNot() says why, for QSKIP. Make it on the thread that outlives it (the test's main thread):
// the file system is ended when that thread ends.

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace mirvane::testing {

class HungMount
{
public:
    HungMount();
    ~HungMount();
    HungMount(const HungMount &) = delete;
    HungMount &operator=(const HungMount &) = delete;

    bool isUp() const { return up_; }
    // The mount point; empty when no folder could be made for it.
    QString path() const { return mountPoint_; }
    QString whyNot() const { return whyNot_; }

    QString hungFolder() const { return mountPoint_ + QStringLiteral("/net"); }
    QString slowFolder() const { return mountPoint_ + QStringLiteral("/slow"); }
    QString plainFile() const { return mountPoint_ + QStringLiteral("/plain.png"); }

private:
    // Asks only about the mount point and its parent folder, which never hang.
    bool mounted() const;
    void unmount();
    void stopDaemon();

    QString mountPoint_;
    QString whyNot_;
    QProcess daemon_;
    bool up_ = false;
};

inline HungMount::HungMount()
{
#ifndef MIRVANE_HUNG_MOUNT
    whyNot_ = QStringLiteral("libfuse3 not built in");
#else
    if (!QFileInfo::exists(QStringLiteral("/dev/fuse"))) {
        whyNot_ = QStringLiteral("no /dev/fuse");
        return;
    }
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/mirvane-hung-XXXXXX"));
    if (!folder.isValid()) {
        whyNot_ = QStringLiteral("no folder to mount on: ") + folder.errorString();
        return;
    }
    // Removed by the destructor, and only once it is no longer mounted: QTemporaryDir would walk
    // into it.
    folder.setAutoRemove(false);
    mountPoint_ = folder.path();

    QStringList arguments{QStringLiteral("-f")};
    // fusermount3 unmounts the folder if the file system ends without doing so itself (the test
    // process was killed).
    if (!QStandardPaths::findExecutable(QStringLiteral("fusermount3")).isEmpty())
        arguments << QStringLiteral("-o") << QStringLiteral("auto_unmount");
    arguments << mountPoint_;
    daemon_.setStandardOutputFile(QProcess::nullDevice());
    // Ends with the thread that made it, should the destructor never run.
    daemon_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    daemon_.start(QStringLiteral(MIRVANE_HUNG_MOUNT), arguments);
    if (!daemon_.waitForStarted(5000)) {
        whyNot_ = QStringLiteral("cannot start hung_mount: ") + daemon_.errorString();
        ::rmdir(QFile::encodeName(mountPoint_).constData());
        return;
    }
    QElapsedTimer waited;
    waited.start();
    while (!mounted()) {
        if (daemon_.waitForFinished(20)) {
            whyNot_ = QStringLiteral("mount failed: ") +
                      QString::fromLocal8Bit(daemon_.readAllStandardError()).trimmed();
            ::rmdir(QFile::encodeName(mountPoint_).constData());
            return;
        }
        if (waited.hasExpired(5000)) {
            whyNot_ = QStringLiteral("mount not up after 5 s");
            unmount();
            stopDaemon();
            ::rmdir(QFile::encodeName(mountPoint_).constData());
            return;
        }
    }
    up_ = true;
#endif
}

inline HungMount::~HungMount()
{
    if (!up_)
        return;
    unmount();
    stopDaemon();
    // Fails, and leaves the folder, if it is still mounted: it never looks inside.
    ::rmdir(QFile::encodeName(mountPoint_).constData());
}

inline bool HungMount::mounted() const
{
    struct stat point
    {
    };
    struct stat parent
    {
    };
    return ::lstat(QFile::encodeName(mountPoint_).constData(), &point) == 0 &&
           ::lstat(QFile::encodeName(QFileInfo(mountPoint_).absolutePath()).constData(), &parent) ==
               0 &&
           point.st_dev != parent.st_dev;
}

// Detaches the mount from the folder at once, whatever still waits in it; the requests that wait
// end when the file system does.
inline void HungMount::unmount()
{
    const QByteArray point = QFile::encodeName(mountPoint_);
    if (::umount2(point.constData(), MNT_DETACH) == 0 || errno != EPERM)
        return;
    QProcess fusermount;
    fusermount.setProcessChannelMode(QProcess::MergedChannels);
    fusermount.start(QStringLiteral("fusermount3"),
                     {QStringLiteral("-u"), QStringLiteral("-z"), mountPoint_});
    if (!fusermount.waitForFinished(5000)) {
        fusermount.kill();
        fusermount.waitForFinished(1000);
    }
}

// SIGTERM ends the file system's waits (they answer ENOTCONN) and lets it end cleanly; SIGKILL,
// if it does not, ends the connection in the kernel, which fails whatever still waits.
inline void HungMount::stopDaemon()
{
    if (daemon_.state() == QProcess::NotRunning)
        return;
    daemon_.terminate();
    if (!daemon_.waitForFinished(3000)) {
        daemon_.kill();
        daemon_.waitForFinished(3000);
    }
}

// Ends the test process with a message when it has not been pet for `limit`: a test whose code
// under test froze fails at once, instead of hanging until CTest's time-out. To catch a frozen
// event loop, pet it from a QTimer on the thread that must not freeze. disarm() (or the
// destructor) stops it for good. pet() and disarm() may be called from any thread.
class Watchdog
{
public:
    explicit Watchdog(std::chrono::milliseconds limit, std::string what = "the test")
        : limit_(limit)
        , what_(std::move(what))
        , deadline_(std::chrono::steady_clock::now() + limit)
        , thread_([this] { watch(); })
    {
    }
    ~Watchdog() { disarm(); }
    Watchdog(const Watchdog &) = delete;
    Watchdog &operator=(const Watchdog &) = delete;

    void pet()
    {
        const std::lock_guard lock(mutex_);
        deadline_ = std::chrono::steady_clock::now() + limit_;
    }

    void disarm()
    {
        {
            const std::lock_guard lock(mutex_);
            armed_ = false;
        }
        wake_.notify_all();
        if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
            thread_.join();
    }

    // Writes `message` and a line end to stderr and ends the process with a failure, without
    // running destructors or exit handlers (they may wait for what is wedged). The threads that
    // wait in a hung request of a HungMount are let go, so the process does end.
    [[noreturn]] static void giveUp(const char *message)
    {
        writeAll(message, std::strlen(message));
        writeAll("\n", 1);
        ::_exit(EXIT_FAILURE);
    }

private:
    static void writeAll(const char *text, std::size_t length)
    {
        while (length > 0) {
            const ssize_t written = ::write(STDERR_FILENO, text, length);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return;
            text += written;
            length -= static_cast<std::size_t>(written);
        }
    }

    void watch()
    {
        std::unique_lock lock(mutex_);
        while (armed_) {
            if (std::chrono::steady_clock::now() >= deadline_) {
                const std::string message = "watchdog: " + what_ + " made no progress for " +
                                            std::to_string(limit_.count()) +
                                            " ms; the test is wedged, giving up";
                giveUp(message.c_str());
            }
            wake_.wait_until(lock, deadline_);
        }
    }

    const std::chrono::milliseconds limit_;
    const std::string what_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::chrono::steady_clock::time_point deadline_;
    bool armed_ = true;
    std::thread thread_;
};

} // namespace mirvane::testing
