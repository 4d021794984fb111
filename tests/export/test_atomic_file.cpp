/*
 * Checks that writeFileAtomically either puts the full new content under the given name or throws
 * with a worded reason, leaves no temporary behind and keeps an earlier file when it fails. Each
 * test that writes works in its own temporary folder and then compares the content, the mode or
 * the list of names found there. Failures are real ones from the kernel: a file size limit, a
 * small tmpfs, a read-only bind mount or a process without rights. What would change this process
 * for good is done in a forked child, which sends the message back through a pipe. Mounts depend
 * on initTestCase, which runs first and records whether they are possible; cases that cannot be
 * set up are skipped. The trimming of system messages is tested on its own, without files.
 */
#include "export/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <functional>
#include <grp.h>
#include <optional>
#include <pwd.h>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using mirvane::writeFileAtomically;

namespace {

std::vector<unsigned char> bytesOf(const QByteArray &text)
{
    // The iterator pair copies the whole length, so NUL bytes inside the text survive.
    return {text.begin(), text.end()};
}

// The bytes follow a fixed pattern, so lost or shifted data shows in a comparison. As 7 is odd,
// the pattern takes 256 steps to repeat: index 36 gives 252, index 37 gives 259, which wraps to 3.
std::vector<unsigned char> manyBytes(std::size_t size)
{
    std::vector<unsigned char> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char>(i * 7);
    return bytes;
}

// The marker text keeps a file that cannot be opened apart from an empty one, which would
// otherwise compare equal to empty content.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Every name in the folder, hidden ones included, so that a left-over temporary shows.
QStringList entriesOf(const QString &folder)
{
    // Sorted by name, so that the list can be compared with a fixed one. System adds entries such
    // as broken links and sockets.
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The mask drops the file type bits and keeps the permissions with the set-id and sticky bits. A
// failed stat gives 0, which no test here expects as a mode.
mode_t modeOf(const QString &path)
{
    struct stat status = {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// The exception's message, or "no error".
std::string messageOfWrite(const QString &path, const std::vector<unsigned char> &bytes)
{
    try {
        writeFileAtomically(path.toStdString(), bytes);
    } catch (const std::exception &e) {
        return e.what();
    }
    return "no error";
}

// Runs the write in a child process that prepare() has first given a file size limit or another
// identity, so that this process keeps its own. Returns the child's messageOfWrite, or why it
// could not run.
std::string messageOfWriteInChild(const std::function<bool()> &prepare, const QString &path,
                                  const std::vector<unsigned char> &bytes)
{
    // The pipe has to exist before the fork, so that both processes hold its ends.
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return "pipe failed";
    const pid_t child = ::fork();
    if (child < 0)
        return "fork failed";
    if (child == 0) {
        ::close(pipeEnds[0]);
        // Only the child runs prepare(), so limits and identities that it sets end with the child.
        const std::string message = prepare() ? messageOfWrite(path, bytes) : "prepare failed";
        // The child leaves through _exit, which skips the exit handlers and the stdio buffers it
        // inherited; the parent still runs its own. An incomplete message becomes exit status 1.
        const auto written = ::write(pipeEnds[1], message.data(), message.size());
        ::_exit(written == static_cast<ssize_t>(message.size()) ? 0 : 1);
    }
    ::close(pipeEnds[1]);
    std::string message;
    char buffer[512];
    ssize_t got;
    // Reads until end of file, which comes once no write end is open; that is why the parent
    // closes its own end first. A read interrupted by a signal is repeated. Reading before waitpid
    // also keeps a child with a long message from blocking on a full pipe.
    while ((got = ::read(pipeEnds[0], buffer, sizeof buffer)) != 0) {
        if (got > 0)
            message.append(buffer, static_cast<std::size_t>(got));
        else if (errno != EINTR)
            break;
    }
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child killed by a signal has no exit status, so that is asked first. What arrived before
    // the failure is added to the result.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "child failed: " + message;
    return message;
}

// A prepare step for messageOfWriteInChild that makes the child the user nobody; empty when this
// process cannot change its user.
std::function<bool()> becomeNobody()
{
    const passwd *nobody = ::getpwnam("nobody");
    // A user nobody with uid 0 would still be root and get past the permissions, so it counts as
    // missing.
    if (::geteuid() != 0 || nobody == nullptr || nobody->pw_uid == 0)
        return {};
    // Copied out, because getpwnam returns a pointer to storage that later calls may overwrite.
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    // The order matters: once setuid has given up root, the process may no longer change its
    // groups. The supplementary groups go first, as they could otherwise still grant access.
    return [uid, gid] {
        return ::setgroups(0, nullptr) == 0 && ::setgid(gid) == 0 && ::setuid(uid) == 0;
    };
}

// A mount on a folder of the test, undone when it goes out of scope (a mounted folder cannot be
// removed). Mounting needs privileges that a developer's machine may not give: then the factory
// returns nothing and the case is skipped.
class ScopedMount
{
public:
    static std::optional<ScopedMount> tmpfs(const QString &folder, const char *options)
    {
        // The options are passed on to tmpfs, for example size=64k. An object is made only after
        // the mount has succeeded, so there is nothing to undo on failure.
        if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options) != 0)
            return std::nullopt;
        return ScopedMount(folder);
    }
    // The folder stays as it is, but can no longer be written.
    static std::optional<ScopedMount> readOnlyBind(const QString &folder)
    {
        const QByteArray name = QFile::encodeName(folder);
        // Binds the folder onto itself, which turns it into a mount point that can have flags of
        // its own.
        if (::mount(name.constData(), name.constData(), nullptr, MS_BIND, nullptr) != 0)
            return std::nullopt;
        // Takes ownership before the second step, so that the bind is undone if the remount fails.
        ScopedMount bound(folder);
        // A bind mount ignores the read-only flag when it is made, so it takes this second call.
        if (::mount(nullptr, name.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                    nullptr) != 0)
            return std::nullopt;
        return bound;
    }
    // The moved-from object is left with an empty folder and so does not unmount; the factories
    // rely on this when they hand the object over in an optional.
    ScopedMount(ScopedMount &&other) noexcept
        : m_folder(std::exchange(other.m_folder, {}))
    {
    }
    ScopedMount &operator=(ScopedMount &&) = delete;
    ~ScopedMount()
    {
        // MNT_DETACH takes the mount out of the tree at once, even if something in it is still in
        // use.
        if (!m_folder.isEmpty())
            ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
    }

private:
    explicit ScopedMount(QString folder)
        : m_folder(std::move(folder))
    {
    }
    // Empty means that this object owns no mount.
    QString m_folder;
};

// Sets the umask for one test and puts the previous one back.
class ScopedUmask
{
public:
    // umask can only be read by setting it: the call installs the new mask and returns the one to
    // restore.
    explicit ScopedUmask(mode_t mask)
        : m_previous(::umask(mask))
    {
    }
    // A copy would restore the mask a second time, perhaps after someone else had changed it.
    ScopedUmask(const ScopedUmask &) = delete;
    ScopedUmask &operator=(const ScopedUmask &) = delete;
    ~ScopedUmask() { ::umask(m_previous); }

private:
    mode_t m_previous;
};

} // namespace

class TestAtomicFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanSystemMessage_data();
    void cleanSystemMessage();
    void writesNewFile_data();
    void writesNewFile();
    void newFileGetsModeOfUmask_data();
    void newFileGetsModeOfUmask();
    void replacesExistingFileKeepingItsMode();
    void cannotCreate_data();
    void cannotCreate();
    void writeFailureKeepsPreviousFile_data();
    void writeFailureKeepsPreviousFile();
    void readOnlyFolder_data();
    void readOnlyFolder();
    void fileWithoutWriteAccessIsKept();

private:
    // Set once by initTestCase; while it is false the cases that need a mount are skipped, not
    // failed.
    bool m_canMount = false;
};

// The new namespace may still share mount events with the old one, so everything below the root is
// made private as well. If unshare fails, the second call is not made and the original namespace
// stays untouched.
void TestAtomicFile::initTestCase()
{
    // The mounts that the tests make stay in this process's own mount namespace, so that none
    // of them outlives it, however it ends.
    m_canMount = ::unshare(CLONE_NEWNS) == 0 &&
                 ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

void TestAtomicFile::cleanSystemMessage_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("cleaned");
    QTest::newRow("already clean") << "No such file or directory"
                                   << "No such file or directory";
    QTest::newRow("full stop") << "Access is denied."
                               << "Access is denied";
    QTest::newRow("full stop and line break") << "Access is denied.\r\n"
                                              << "Access is denied";
    // Stops, spaces and line breaks are removed in whatever order they come: here six characters
    // go, back to the last letter.
    QTest::newRow("mixed tail") << "Disk full . \n. "
                                << "Disk full";
    QTest::newRow("inner stops stay") << "File a.b is busy"
                                      << "File a.b is busy";
    QTest::newRow("leading space stays") << " x"
                                         << " x";
    QTest::newRow("only stops and spaces") << ". .\n"
                                           << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestAtomicFile::cleanSystemMessage()
{
    QFETCH(QString, message);
    QFETCH(QString, cleaned);
    QCOMPARE(QString::fromStdString(mirvane::cleanSystemMessage(message.toStdString())), cleaned);
}

void TestAtomicFile::writesNewFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("empty") << QByteArray();
    // The length is given because the text holds a NUL: 3 + 1 + 4 + 1 = 9 bytes. Without it the
    // content would end after "sky".
    QTest::newRow("short") << QByteArray("sky\0blue\n", 9);
    // 3145745 bytes, an odd number, so writing in blocks of an even size has to end with a partial
    // block.
    const std::vector<unsigned char> large = manyBytes(3 * 1024 * 1024 + 17);
    QTest::newRow("3 MiB") << QByteArray(reinterpret_cast<const char *>(large.data()),
                                         static_cast<qsizetype>(large.size()));
}

void TestAtomicFile::writesNewFile()
{
    QFETCH(QByteArray, content);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath("sky.jpg");

    writeFileAtomically(path.toStdString(), bytesOf(content));

    QCOMPARE(contentOf(path), content);
    QCOMPARE(entriesOf(folder.path()), QStringList{"sky.jpg"});
}

// The expected mode is 0666 without the bits of the mask: 0666 with mask 022 gives 0644, with 077
// it gives 0600.
void TestAtomicFile::newFileGetsModeOfUmask_data()
{
    QTest::addColumn<uint>("mask");
    QTest::addColumn<uint>("mode");
    QTest::newRow("022") << 0022u << 0644u;
    QTest::newRow("002") << 0002u << 0664u;
    QTest::newRow("077") << 0077u << 0600u;
    QTest::newRow("0") << 0u << 0666u;
}

void TestAtomicFile::newFileGetsModeOfUmask()
{
    QFETCH(uint, mask);
    QFETCH(uint, mode);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath("sky.jpg");
    {
        // The mask belongs to the whole process, so it is changed for the write alone and restored
        // at the end of the block.
        const ScopedUmask umask(mask);
        writeFileAtomically(path.toStdString(), bytesOf("new"));
    }
    QCOMPARE(uint(modeOf(path)), mode);
}

void TestAtomicFile::replacesExistingFileKeepingItsMode()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath("sky.jpg");
    // Longer than the new content, so that a tail of it would show if the file were overwritten in
    // place without being cut.
    writeFileAtomically(path.toStdString(), bytesOf("an older and longer content"));
    // Under the common umask 022 a new file would get 0644, so 0640 can only remain if the write
    // carries the mode over.
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0640) == 0);

    writeFileAtomically(path.toStdString(), bytesOf("new"));

    QCOMPARE(contentOf(path), QByteArray("new"));
    QCOMPARE(uint(modeOf(path)), 0640u);
    QCOMPARE(entriesOf(folder.path()), QStringList{"sky.jpg"});
}

void TestAtomicFile::cannotCreate_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    // A missing folder fails when the temporary is made; a folder in the way fails the rename.
    QTest::newRow("missing folder") << "missing/sky.jpg"
                                    << "No such file or directory";
    QTest::newRow("folder of that name") << "taken.jpg"
                                         << "Is a directory";
}

void TestAtomicFile::cannotCreate()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // Made for both rows, so that the same list of names is expected at the end.
    QVERIFY(QDir(folder.path()).mkdir("taken.jpg"));
    const QString path = folder.filePath(name);

    const std::string message = messageOfWrite(path, bytesOf("new"));

    // The message has to name the path that the caller gave, also when the step that failed
    // concerned a temporary.
    QCOMPARE(QString::fromStdString(message),
             QStringLiteral("Cannot create file \"%1\". %2").arg(path, reason));
    QCOMPARE(entriesOf(folder.path()), QStringList{"taken.jpg"});
}

void TestAtomicFile::writeFailureKeepsPreviousFile_data()
{
    QTest::addColumn<bool>("fullTmpfs");
    QTest::addColumn<QString>("reason");
    QTest::newRow("file size limit") << false << "File too large";
    QTest::newRow("full disk") << true << "No space left on device";
}

void TestAtomicFile::writeFailureKeepsPreviousFile()
{
    QFETCH(bool, fullTmpfs);
    QFETCH(QString, reason);
    QTemporaryDir top;
    QVERIFY(top.isValid());
    const QString folder = top.filePath("disk");
    QVERIFY(QDir(top.path()).mkdir("disk"));
    // Declared after top and so destroyed before it: the tmpfs is gone when the temporary folder
    // is removed.
    const std::optional<ScopedMount> mount =
        fullTmpfs && m_canMount ? ScopedMount::tmpfs(folder, "size=64k") : std::nullopt;
    if (fullTmpfs && !mount)
        QSKIP("cannot mount a small tmpfs here");
    const QString path = folder + "/sky.jpg";
    const QByteArray previous = "the previous picture";
    // Written after the mount, which would otherwise hide it, and in this process, where no size
    // limit applies.
    writeFileAtomically(path.toStdString(), bytesOf(previous));
    // 1 MiB is more than both the 64 KiB tmpfs and the 4096 byte limit can take.
    const std::vector<unsigned char> tooMuch = manyBytes(1024 * 1024);

    std::string message;
    if (fullTmpfs) {
        message = messageOfWrite(path, tooMuch);
    } else {
        // A write past the limit fails with EFBIG instead of raising SIGXFSZ, which is ignored.
        message = messageOfWriteInChild(
            [] {
                // Both the soft and the hard limit are lowered, and without privileges a hard
                // limit cannot be raised again, hence the child. The limit covers files, not
                // pipes, so the message still gets through.
                const rlimit limit{4096, 4096};
                return std::signal(SIGXFSZ, SIG_IGN) != SIG_ERR &&
                       ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
            },
            path, tooMuch);
    }

    // "Cannot write" stands for a failure while the data goes out, as opposed to the "Cannot
    // create" of the other tests.
    QCOMPARE(QString::fromStdString(message),
             QStringLiteral("Cannot write file \"%1\". %2").arg(path, reason));
    QCOMPARE(contentOf(path), previous);
    QCOMPARE(entriesOf(folder), QStringList{"sky.jpg"});
}

void TestAtomicFile::readOnlyFolder_data()
{
    QTest::addColumn<bool>("mount");
    QTest::addColumn<QString>("reason");
    // As root, permissions do not stop a write: a read-only mount or another user has to.
    QTest::newRow("read-only mount") << true << "Read-only file system";
    QTest::newRow("other user") << false << "Permission denied";
}

void TestAtomicFile::readOnlyFolder()
{
    QFETCH(bool, mount);
    QFETCH(QString, reason);
    QTemporaryDir top;
    QVERIFY(top.isValid());
    const QString folder = top.filePath("pictures");
    QVERIFY(QDir(top.path()).mkdir("pictures"));
    const QString path = folder + "/sky.jpg";
    const QByteArray previous = "the previous picture";
    // Has to come before the folder is closed to writing, or there would be no previous file to
    // keep.
    writeFileAtomically(path.toStdString(), bytesOf(previous));

    std::string message;
    if (mount) {
        // Lives until the end of this block, so the write below meets the read-only mount and the
        // checks after it see the plain folder again.
        const std::optional<ScopedMount> readOnly =
            m_canMount ? ScopedMount::readOnlyBind(folder) : std::nullopt;
        if (!readOnly)
            QSKIP("cannot make a read-only bind mount here");
        message = messageOfWrite(path, bytesOf("new"));
    } else {
        // The test's folders belong to root and are closed to others.
        const std::function<bool()> asNobody = becomeNobody();
        if (!asNobody)
            QSKIP("needs root and a user nobody to drop privileges to");
        message = messageOfWriteInChild(asNobody, path, bytesOf("new"));
    }

    QCOMPARE(QString::fromStdString(message),
             QStringLiteral("Cannot create file \"%1\". %2").arg(path, reason));
    QCOMPARE(contentOf(path), previous);
    QCOMPARE(entriesOf(folder), QStringList{"sky.jpg"});
}

void TestAtomicFile::fileWithoutWriteAccessIsKept()
{
    // Anyone may add files to the folder, but no one may write to the file. Root is above
    // permissions, so as root the write is made by nobody.
    QTemporaryDir top;
    QVERIFY(top.isValid());
    const QString folder = top.filePath("shared");
    QVERIFY(QDir(top.path()).mkdir("shared"));
    // QTemporaryDir makes a folder for its owner only; nobody needs search permission on it to
    // reach the folder inside.
    QVERIFY(::chmod(QFile::encodeName(top.path()).constData(), 0755) == 0);
    // chmod is not subject to the umask, unlike mkdir, so the folder really is open to everyone.
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0777) == 0);
    const QString path = folder + "/sky.jpg";
    const QByteArray previous = "the previous picture";
    writeFileAtomically(path.toStdString(), bytesOf(previous));
    // A rename asks for write permission on the folder, not on the file it replaces, so it would
    // succeed here. The refusal expected below therefore has to come from looking at the file's
    // own access.
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0444) == 0);

    // Without root there is no identity to change: the owner is bound by mode 0444 too.
    std::function<bool()> prepare = [] { return true; };
    if (::geteuid() == 0) {
        prepare = becomeNobody();
        if (!prepare)
            QSKIP("needs a user nobody to drop privileges to");
    }
    const std::string message = messageOfWriteInChild(prepare, path, bytesOf("new"));

    QCOMPARE(QString::fromStdString(message),
             QStringLiteral("Cannot create file \"%1\". Permission denied").arg(path));
    QCOMPARE(contentOf(path), previous);
    QCOMPARE(entriesOf(folder), QStringList{"sky.jpg"});
}

QTEST_APPLESS_MAIN(TestAtomicFile)
#include "test_atomic_file.moc"
