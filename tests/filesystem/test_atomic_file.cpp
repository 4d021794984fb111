#include "filesystem/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <grp.h>
#include <memory>
#include <optional>
#include <pwd.h>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

// Faults injected into the system calls that the save makes. The test program's own
// definitions of these functions take the place of the C library's for every caller in the
// process; they pass each call on unless a fault is armed for it. Only one call is armed at a
// time, and only around one save.
namespace fault {

struct Plan
{
    const char *function = nullptr; // "pwrite", "fsync", "close", "rename", "ftruncate"
    int call = 1;                   // which call of it fails, counting from 1
    int error = EIO;
    bool halfFirst = false; // pwrite: the call before the failing one writes half its bytes
};

Plan plan;
int calls = 0;

enum class Verdict { Pass, Half, Fail };

Verdict verdict(const char *function)
{
    if (plan.function == nullptr || std::strcmp(function, plan.function) != 0)
        return Verdict::Pass;
    ++calls;
    if (calls == plan.call)
        return Verdict::Fail;
    return plan.halfFirst && calls + 1 == plan.call ? Verdict::Half : Verdict::Pass;
}

template <typename Function> Function next(const char *name)
{
    void *symbol = ::dlsym(RTLD_NEXT, name);
    Function function = nullptr;
    static_assert(sizeof function == sizeof symbol);
    std::memcpy(&function, &symbol, sizeof function);
    return function;
}

// Arms one fault for its lifetime.
class Armed
{
public:
    explicit Armed(Plan armed)
    {
        plan = armed;
        calls = 0;
    }
    Armed(const Armed &) = delete;
    Armed &operator=(const Armed &) = delete;
    ~Armed() { plan = {}; }
};

} // namespace fault

extern "C" {

ssize_t pwrite(int fd, const void *buffer, size_t count, off_t offset)
{
    static const auto real = fault::next<ssize_t (*)(int, const void *, size_t, off_t)>("pwrite");
    switch (fault::verdict("pwrite")) {
    case fault::Verdict::Fail:
        errno = fault::plan.error;
        return -1;
    case fault::Verdict::Half:
        return real(fd, buffer, count / 2 + 1, offset);
    case fault::Verdict::Pass:
        break;
    }
    return real(fd, buffer, count, offset);
}

int fsync(int fd)
{
    static const auto real = fault::next<int (*)(int)>("fsync");
    if (fault::verdict("fsync") == fault::Verdict::Fail) {
        errno = fault::plan.error;
        return -1;
    }
    return real(fd);
}

// As on Linux, the descriptor is released even when close reports an error.
int close(int fd)
{
    static const auto real = fault::next<int (*)(int)>("close");
    if (fault::verdict("close") == fault::Verdict::Fail) {
        real(fd);
        errno = fault::plan.error;
        return -1;
    }
    return real(fd);
}

int rename(const char *from, const char *to) noexcept
{
    static const auto real = fault::next<int (*)(const char *, const char *)>("rename");
    if (fault::verdict("rename") == fault::Verdict::Fail) {
        errno = fault::plan.error;
        return -1;
    }
    return real(from, to);
}

int ftruncate(int fd, off_t length) noexcept
{
    static const auto real = fault::next<int (*)(int, off_t)>("ftruncate");
    if (fault::verdict("ftruncate") == fault::Verdict::Fail) {
        errno = fault::plan.error;
        return -1;
    }
    return real(fd, length);
}

} // extern "C"

using mirvane::writeFileAtomically;

namespace {

std::vector<unsigned char> bytesOf(const QByteArray &text)
{
    return {text.begin(), text.end()};
}

std::vector<unsigned char> manyBytes(std::size_t size)
{
    std::vector<unsigned char> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char>(i * 7);
    return bytes;
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Every name in the folder, hidden ones included, so that a left-over temporary shows.
QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

mode_t modeOf(const QString &path)
{
    struct stat status = {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

struct stat statusOf(const QString &path)
{
    struct stat status = {};
    ::lstat(QFile::encodeName(path).constData(), &status);
    return status;
}

// The value of an extended attribute, or "<none>".
QByteArray attributeOf(const QString &path, const char *name)
{
    char value[256];
    const ssize_t size = ::getxattr(QFile::encodeName(path).constData(), name, value, sizeof value);
    return size < 0 ? QByteArray("<none>") : QByteArray(value, size);
}

bool setAttribute(const QString &path, const char *name, const QByteArray &value)
{
    return ::setxattr(QFile::encodeName(path).constData(), name, value.constData(),
                      std::size_t(value.size()), 0) == 0;
}

// An access ACL in the kernel's form: the owner may read and write, the user nobody may
// read, the group and others nothing.
QByteArray aclGivingNobodyRead(uid_t nobody)
{
    QByteArray acl;
    const auto put = [&acl](quint32 value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            acl.append(char((value >> (8 * i)) & 0xff));
    };
    put(2, 4); // version
    const struct
    {
        quint32 tag, permissions, id;
    } entries[] = {{0x01, 6, 0xffffffffu},
                   {0x02, 4, nobody},
                   {0x04, 0, 0xffffffffu},
                   {0x10, 4, 0xffffffffu},
                   {0x20, 0, 0xffffffffu}};
    for (const auto &entry : entries) {
        put(entry.tag, 2);
        put(entry.permissions, 2);
        put(entry.id, 4);
    }
    return acl;
}

void writeRaw(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), content.size());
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
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return "pipe failed";
    const pid_t child = ::fork();
    if (child < 0)
        return "fork failed";
    if (child == 0) {
        ::close(pipeEnds[0]);
        const std::string message = prepare() ? messageOfWrite(path, bytes) : "prepare failed";
        const auto written = ::write(pipeEnds[1], message.data(), message.size());
        ::_exit(written == static_cast<ssize_t>(message.size()) ? 0 : 1);
    }
    ::close(pipeEnds[1]);
    std::string message;
    char buffer[512];
    ssize_t got;
    while ((got = ::read(pipeEnds[0], buffer, sizeof buffer)) != 0) {
        if (got > 0)
            message.append(buffer, static_cast<std::size_t>(got));
        else if (errno != EINTR)
            break;
    }
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "child failed: " + message;
    return message;
}

// A prepare step for messageOfWriteInChild that makes the child the user nobody; empty when this
// process cannot change its user.
std::function<bool()> becomeNobody()
{
    const passwd *nobody = ::getpwnam("nobody");
    if (::geteuid() != 0 || nobody == nullptr || nobody->pw_uid == 0)
        return {};
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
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
        if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options) != 0)
            return std::nullopt;
        return ScopedMount(folder);
    }
    // The folder stays as it is, but can no longer be written.
    static std::optional<ScopedMount> readOnlyBind(const QString &folder)
    {
        const QByteArray name = QFile::encodeName(folder);
        if (::mount(name.constData(), name.constData(), nullptr, MS_BIND, nullptr) != 0)
            return std::nullopt;
        ScopedMount bound(folder);
        if (::mount(nullptr, name.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                    nullptr) != 0)
            return std::nullopt;
        return bound;
    }
    ScopedMount(ScopedMount &&other) noexcept
        : folder_(std::exchange(other.folder_, {}))
    {
    }
    ScopedMount &operator=(ScopedMount &&) = delete;
    ~ScopedMount()
    {
        if (!folder_.isEmpty())
            ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
    }

private:
    explicit ScopedMount(QString folder)
        : folder_(std::move(folder))
    {
    }
    QString folder_;
};

// Sets the umask for one test and puts the previous one back.
class ScopedUmask
{
public:
    explicit ScopedUmask(mode_t mask)
        : previous_(::umask(mask))
    {
    }
    ScopedUmask(const ScopedUmask &) = delete;
    ScopedUmask &operator=(const ScopedUmask &) = delete;
    ~ScopedUmask() { ::umask(previous_); }

private:
    mode_t previous_;
};

} // namespace

class TestAtomicFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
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
    void followsSymbolicLinks_data();
    void followsSymbolicLinks();
    void refusesALinkCycle();
    void writesThroughHardLinks();
    void keepsOwnerAndExtendedAttributes();
    void writesInPlaceInAFolderClosedToTheUser();
    void injectedFaultKeepsPreviousFile_data();
    void injectedFaultKeepsPreviousFile();

private:
    // Each test's own empty folder, and the name of the file the tests save in it.
    [[nodiscard]] QString inFolder(const QString &name) const { return folder_->filePath(name); }
    [[nodiscard]] QString folderPath() const { return folder_->path(); }

    bool canMount_ = false;
    std::unique_ptr<QTemporaryDir> folder_;
    QString sky_;
};

void TestAtomicFile::initTestCase()
{
    // The mounts that the tests make stay in this process's own mount namespace, so that none
    // of them outlives it, however it ends.
    canMount_ = ::unshare(CLONE_NEWNS) == 0 &&
                ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

void TestAtomicFile::init()
{
    folder_ = std::make_unique<QTemporaryDir>();
    QVERIFY(folder_->isValid());
    sky_ = inFolder("sky.jpg");
}

void TestAtomicFile::cleanup()
{
    folder_.reset();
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
    QTest::newRow("short") << QByteArray("sky\0blue\n", 9);
    const std::vector<unsigned char> large = manyBytes(3 * 1024 * 1024 + 17);
    QTest::newRow("3 MiB") << QByteArray(reinterpret_cast<const char *>(large.data()),
                                         static_cast<qsizetype>(large.size()));
}

void TestAtomicFile::writesNewFile()
{
    QFETCH(QByteArray, content);

    writeFileAtomically(sky_.toStdString(), bytesOf(content));

    QCOMPARE(contentOf(sky_), content);
    QCOMPARE(entriesOf(folderPath()), QStringList{"sky.jpg"});
}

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
    {
        const ScopedUmask umask(mask);
        writeFileAtomically(sky_.toStdString(), bytesOf("new"));
    }
    QCOMPARE(uint(modeOf(sky_)), mode);
}

void TestAtomicFile::replacesExistingFileKeepingItsMode()
{
    writeFileAtomically(sky_.toStdString(), bytesOf("an older and longer content"));
    QVERIFY(::chmod(QFile::encodeName(sky_).constData(), 0640) == 0);

    writeFileAtomically(sky_.toStdString(), bytesOf("new"));

    QCOMPARE(contentOf(sky_), QByteArray("new"));
    QCOMPARE(uint(modeOf(sky_)), 0640u);
    QCOMPARE(entriesOf(folderPath()), QStringList{"sky.jpg"});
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
    QVERIFY(QDir(folderPath()).mkdir("taken.jpg"));
    const QString path = inFolder(name);

    const std::string message = messageOfWrite(path, bytesOf("new"));

    QCOMPARE(QString::fromStdString(message),
             QStringLiteral("Cannot create file \"%1\". %2").arg(path, reason));
    QCOMPARE(entriesOf(folderPath()), QStringList{"taken.jpg"});
}

void TestAtomicFile::writeFailureKeepsPreviousFile_data()
{
    QTest::addColumn<bool>("fullTmpfs");
    QTest::addColumn<bool>("linked"); // a second hard link: written in place, then put back
    QTest::addColumn<QString>("reason");
    QTest::newRow("file size limit") << false << false << "File too large";
    QTest::newRow("full disk") << true << false << "No space left on device";
    QTest::newRow("file size limit, in place") << false << true << "File too large";
    QTest::newRow("full disk, in place") << true << true << "No space left on device";
}

void TestAtomicFile::writeFailureKeepsPreviousFile()
{
    QFETCH(bool, fullTmpfs);
    QFETCH(bool, linked);
    QFETCH(QString, reason);
    const QString folder = inFolder("disk");
    QVERIFY(QDir(folderPath()).mkdir("disk"));
    const std::optional<ScopedMount> mount =
        fullTmpfs && canMount_ ? ScopedMount::tmpfs(folder, "size=64k") : std::nullopt;
    if (fullTmpfs && !mount)
        QSKIP("cannot mount a small tmpfs here");
    const QString path = folder + "/sky.jpg";
    const QByteArray previous = "the previous picture";
    writeFileAtomically(path.toStdString(), bytesOf(previous));
    QStringList names{"sky.jpg"};
    if (linked) {
        QVERIFY(::link(QFile::encodeName(path).constData(),
                       QFile::encodeName(folder + "/also.jpg").constData()) == 0);
        names.prepend("also.jpg");
    }
    const std::vector<unsigned char> tooMuch = manyBytes(1024 * 1024);

    std::string message;
    if (fullTmpfs) {
        message = messageOfWrite(path, tooMuch);
    } else {
        // A write past the limit fails with EFBIG instead of raising SIGXFSZ, which is ignored.
        message = messageOfWriteInChild(
            [] {
                const rlimit limit{4096, 4096};
                return std::signal(SIGXFSZ, SIG_IGN) != SIG_ERR &&
                       ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
            },
            path, tooMuch);
    }

    QCOMPARE(QString::fromStdString(message),
             QStringLiteral("Cannot write file \"%1\". %2").arg(path, reason));
    QCOMPARE(contentOf(path), previous);
    QCOMPARE(entriesOf(folder), names);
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
    const QString folder = inFolder("pictures");
    QVERIFY(QDir(folderPath()).mkdir("pictures"));
    const QString path = folder + "/sky.jpg";
    const QByteArray previous = "the previous picture";
    writeFileAtomically(path.toStdString(), bytesOf(previous));

    std::string message;
    if (mount) {
        const std::optional<ScopedMount> readOnly =
            canMount_ ? ScopedMount::readOnlyBind(folder) : std::nullopt;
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
    const QString folder = inFolder("shared");
    QVERIFY(QDir(folderPath()).mkdir("shared"));
    QVERIFY(::chmod(QFile::encodeName(folderPath()).constData(), 0755) == 0);
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0777) == 0);
    const QString path = folder + "/sky.jpg";
    const QByteArray previous = "the previous picture";
    writeFileAtomically(path.toStdString(), bytesOf(previous));
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0444) == 0);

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

void TestAtomicFile::followsSymbolicLinks_data()
{
    QTest::addColumn<QString>("link");   // what the link at sky.jpg says
    QTest::addColumn<QString>("target"); // the file that gets the bytes, in the test's folder
    QTest::addColumn<bool>("targetExists");
    QTest::newRow("relative") << "real.jpg"
                              << "real.jpg" << true;
    QTest::newRow("into a subfolder") << "sub/real.jpg"
                                      << "sub/real.jpg" << true;
    QTest::newRow("absolute") << "<folder>/sub/real.jpg"
                              << "sub/real.jpg" << true;
    QTest::newRow("to another link") << "hop.jpg"
                                     << "sub/real.jpg" << true;
    QTest::newRow("to a file yet to be made") << "sub/new.jpg"
                                              << "sub/new.jpg" << false;
}

// Saving over a link means the file it names: that file gets the new content, the link stays.
void TestAtomicFile::followsSymbolicLinks()
{
    QFETCH(QString, link);
    QFETCH(QString, target);
    QFETCH(bool, targetExists);
    QVERIFY(QDir(folderPath()).mkdir("sub"));
    link.replace("<folder>", folderPath());
    if (targetExists) {
        writeRaw(inFolder(target), "the previous picture");
        QVERIFY(::chmod(QFile::encodeName(inFolder(target)).constData(), 0640) == 0);
    }
    QVERIFY(QFile::link("sub/real.jpg", inFolder("hop.jpg")));
    QVERIFY(::symlink(QFile::encodeName(link).constData(), QFile::encodeName(sky_).constData()) ==
            0);

    writeFileAtomically(sky_.toStdString(), bytesOf("new"));

    QCOMPARE(contentOf(inFolder(target)), QByteArray("new"));
    QVERIFY(S_ISLNK(statusOf(sky_).st_mode));
    QCOMPARE(QFile::symLinkTarget(sky_), QDir(folderPath()).absoluteFilePath(link));
    if (targetExists)
        QCOMPARE(uint(modeOf(inFolder(target))), 0640u);
    QStringList top{"hop.jpg", "sky.jpg", "sub"};
    QStringList sub;
    (target.startsWith("sub/") ? sub : top) << QFileInfo(target).fileName();
    top.sort();
    QCOMPARE(entriesOf(folderPath()), top);
    QCOMPARE(entriesOf(inFolder("sub")), sub);
}

void TestAtomicFile::refusesALinkCycle()
{
    QVERIFY(QFile::link("other.jpg", sky_));
    QVERIFY(QFile::link("sky.jpg", inFolder("other.jpg")));

    QCOMPARE(
        QString::fromStdString(messageOfWrite(sky_, bytesOf("new"))),
        QStringLiteral("Cannot create file \"%1\". Too many levels of symbolic links").arg(sky_));
    QCOMPARE(entriesOf(folderPath()), (QStringList{"other.jpg", "sky.jpg"}));
}

// Both names of the file see the new content: it is written in place, not replaced.
void TestAtomicFile::writesThroughHardLinks()
{
    writeRaw(sky_, "an older and longer content");
    QVERIFY(::link(QFile::encodeName(sky_).constData(),
                   QFile::encodeName(inFolder("also.jpg")).constData()) == 0);
    const ino_t inode = statusOf(sky_).st_ino;

    writeFileAtomically(sky_.toStdString(), bytesOf("new"));

    QCOMPARE(contentOf(sky_), QByteArray("new"));
    QCOMPARE(contentOf(inFolder("also.jpg")), QByteArray("new"));
    QCOMPARE(statusOf(sky_).st_ino, inode);
    QCOMPARE(entriesOf(folderPath()), (QStringList{"also.jpg", "sky.jpg"}));
}

// Replaced by rename, the new file has the old one's owner, group, mode, ACL and attributes.
void TestAtomicFile::keepsOwnerAndExtendedAttributes()
{
    writeRaw(sky_, "the previous picture");
    const passwd *nobody = ::getpwnam("nobody");
    if (::geteuid() != 0 || nobody == nullptr)
        QSKIP("needs root to give the file to another user");
    QVERIFY(::chown(QFile::encodeName(sky_).constData(), nobody->pw_uid, nobody->pw_gid) == 0);
    QVERIFY(::chmod(QFile::encodeName(sky_).constData(), 0604) == 0);
    if (!setAttribute(sky_, "user.mirvane.note", "kept"))
        QSKIP("this file system keeps no user attributes");
    const QByteArray acl = aclGivingNobodyRead(nobody->pw_uid);
    const bool hasAcl = setAttribute(sky_, "system.posix_acl_access", acl);
    const QByteArray aclBefore = attributeOf(sky_, "system.posix_acl_access");
    const mode_t modeBefore = modeOf(sky_);

    writeFileAtomically(sky_.toStdString(), bytesOf("new"));

    QCOMPARE(contentOf(sky_), QByteArray("new"));
    const struct stat after = statusOf(sky_);
    QCOMPARE(after.st_uid, nobody->pw_uid);
    QCOMPARE(after.st_gid, nobody->pw_gid);
    QCOMPARE(uint(modeOf(sky_)), uint(modeBefore));
    QCOMPARE(attributeOf(sky_, "user.mirvane.note"), QByteArray("kept"));
    if (hasAcl)
        QCOMPARE(attributeOf(sky_, "system.posix_acl_access"), aclBefore);
    QCOMPARE(entriesOf(folderPath()), QStringList{"sky.jpg"});
}

// The user may write the file but not add files to its folder: an ordinary save would work,
// and so does this one, in place.
void TestAtomicFile::writesInPlaceInAFolderClosedToTheUser()
{
    const std::function<bool()> asNobody = becomeNobody();
    const passwd *nobody = ::getpwnam("nobody");
    if (!asNobody || nobody == nullptr)
        QSKIP("needs root and a user nobody to drop privileges to");
    QVERIFY(::chmod(QFile::encodeName(folderPath()).constData(), 0755) == 0);
    const QString path = inFolder("sky.jpg");
    writeRaw(path, "an older and longer content");
    QVERIFY(::chown(QFile::encodeName(path).constData(), nobody->pw_uid, nobody->pw_gid) == 0);
    const ino_t inode = statusOf(path).st_ino;

    QCOMPARE(messageOfWriteInChild(asNobody, path, bytesOf("new")), std::string("no error"));

    QCOMPARE(contentOf(path), QByteArray("new"));
    QCOMPARE(statusOf(path).st_ino, inode);
    QCOMPARE(entriesOf(folderPath()), QStringList{"sky.jpg"});
}

void TestAtomicFile::injectedFaultKeepsPreviousFile_data()
{
    QTest::addColumn<QString>("kind"); // "new", "replaced" or "linked" (a second hard link)
    QTest::addColumn<QString>("function");
    QTest::addColumn<int>("call");
    QTest::addColumn<bool>("halfFirst");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("message");

    const QString write = QStringLiteral("Cannot write file");
    const QString create = QStringLiteral("Cannot create file");
    for (const QString kind : {"new", "replaced"}) {
        const auto row = [&kind](const char *what) -> QTestData & {
            return QTest::addRow("%s: %s", qPrintable(kind), what);
        };
        row("write") << kind << "pwrite" << 1 << false << int(ENOSPC) << write;
        row("write after half") << kind << "pwrite" << 2 << true << int(ENOSPC) << write;
        row("fsync") << kind << "fsync" << 1 << false << int(EIO) << write;
        row("close") << kind << "close" << 1 << false << int(EIO) << write;
        row("rename") << kind << "rename" << 1 << false << int(EXDEV) << create;
    }
    // Written in place: whatever fails, the old bytes are put back.
    QTest::newRow("in place: write") << "linked"
                                     << "pwrite" << 1 << false << int(ENOSPC) << write;
    QTest::newRow("in place: write after half") << "linked"
                                                << "pwrite" << 2 << true << int(ENOSPC) << write;
    QTest::newRow("in place: truncate") << "linked"
                                        << "ftruncate" << 1 << false << int(EIO) << write;
    QTest::newRow("in place: fsync") << "linked"
                                     << "fsync" << 1 << false << int(EIO) << write;
}

void TestAtomicFile::injectedFaultKeepsPreviousFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, function);
    QFETCH(int, call);
    QFETCH(bool, halfFirst);
    QFETCH(int, error);
    QFETCH(QString, message);
    // Longer than the new bytes, so that a half-written or untruncated file would show.
    const QByteArray previous = "the previous picture, longer than the new one";
    QStringList names;
    if (kind != QLatin1String("new")) {
        writeRaw(sky_, previous);
        names << "sky.jpg";
    }
    if (kind == QLatin1String("linked")) {
        QVERIFY(::link(QFile::encodeName(sky_).constData(),
                       QFile::encodeName(inFolder("also.jpg")).constData()) == 0);
        names.prepend("also.jpg");
    }
    const QByteArray function8 = function.toLatin1();

    std::string got;
    {
        const fault::Armed armed({function8.constData(), call, error, halfFirst});
        got = messageOfWrite(sky_, bytesOf("new bytes"));
    }

    QCOMPARE(QString::fromStdString(got),
             QStringLiteral("%1 \"%2\". %3")
                 .arg(message, sky_,
                      QString::fromStdString(mirvane::cleanSystemMessage(std::strerror(error)))));
    QCOMPARE(entriesOf(folderPath()), names);
    if (kind != QLatin1String("new"))
        QCOMPARE(contentOf(sky_), previous);
}

QTEST_APPLESS_MAIN(TestAtomicFile)
#include "test_atomic_file.moc"
