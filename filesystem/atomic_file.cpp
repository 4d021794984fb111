#include "filesystem/atomic_file.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace mirvane {
namespace {

constexpr const char *kCannotCreate = "Cannot create file";
constexpr const char *kCannotWrite = "Cannot write file";

[[noreturn]] void fail(const char *what, const std::string &path, int error)
{
    throw std::runtime_error(std::string(what) + " \"" + path + "\". " +
                             cleanSystemMessage(std::generic_category().message(error)));
}

// Owns a descriptor; on Linux it is gone even when close fails, so it is never closed twice.
class Descriptor
{
public:
    explicit Descriptor(int fd)
        : fd_(fd)
    {
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    Descriptor &operator=(Descriptor &&other) noexcept
    {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    [[nodiscard]] int fd() const { return fd_; }
    [[nodiscard]] int close() { return ::close(std::exchange(fd_, -1)); }

private:
    int fd_;
};

// Owns the temporary file until it has been renamed into place: on every other way out it is
// closed and removed.
class TemporaryFile
{
public:
    TemporaryFile(int fd, std::string path)
        : file_(fd)
        , path_(std::move(path))
    {
    }
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;
    ~TemporaryFile()
    {
        if (!path_.empty())
            ::unlink(path_.c_str());
    }

    [[nodiscard]] int fd() const { return file_.fd(); }
    [[nodiscard]] const std::string &path() const { return path_; }
    [[nodiscard]] int close() { return file_.close(); }
    void keep() { path_.clear(); }

private:
    Descriptor file_;
    std::string path_;
};

// The mode open(O_CREAT) with 0666 would give. The kernel tells the umask in the process's
// status; umask() alone can only read it by setting it, which would let a file that another
// thread creates meanwhile get the mode 0666, so that is the last resort.
mode_t newFileMode()
{
    if (std::FILE *status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned int mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status) != nullptr)
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(status);
        if (found)
            return 0666 & ~static_cast<mode_t>(mask);
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

std::string folderOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The file a chain of symbolic links ends at (the path itself when it is none). A link may
// name a file that does not exist yet: the save creates it. Fails with ELOOP on a cycle.
std::string followLinks(const std::string &path, int &error)
{
    std::string current = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat status = {};
        if (::lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
            return current;
        std::vector<char> target(static_cast<std::size_t>(PATH_MAX) + 1);
        const ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
        if (length < 0 || static_cast<std::size_t>(length) >= target.size()) {
            error = length < 0 ? errno : ENAMETOOLONG;
            return {};
        }
        std::string next(target.data(), static_cast<std::size_t>(length));
        current = next.starts_with('/') ? next : folderOf(current) + next;
    }
    error = ELOOP;
    return {};
}

bool writeAll(int fd, const unsigned char *next, std::size_t left, off_t offset)
{
    while (left > 0) {
        const ssize_t written = ::pwrite(fd, next, left, offset);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (written == 0) {
            errno = EIO;
            return false;
        }
        next += written;
        offset += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

bool readAll(int fd, std::vector<unsigned char> &bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got =
            ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (got == 0) {
            bytes.resize(done); // shorter than it was a moment ago
            return true;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

// Gives the temporary file every extended attribute of the original (the ACL is one). False
// when any cannot be read or set, so that the rename would lose it.
bool copyExtendedAttributes(int from, int to)
{
    ssize_t size = ::flistxattr(from, nullptr, 0);
    if (size < 0)
        return errno == ENOTSUP;
    std::vector<char> names(static_cast<std::size_t>(size));
    size = ::flistxattr(from, names.data(), names.size());
    if (size < 0)
        return false;
    for (std::size_t at = 0; at < static_cast<std::size_t>(size);) {
        const char *name = names.data() + at;
        at += std::char_traits<char>::length(name) + 1;
        const ssize_t length = ::fgetxattr(from, name, nullptr, 0);
        if (length < 0)
            return false;
        std::vector<char> value(static_cast<std::size_t>(length));
        const ssize_t got = ::fgetxattr(from, name, value.data(), value.size());
        if (got < 0 || ::fsetxattr(to, name, value.data(), static_cast<std::size_t>(got), 0) != 0)
            return false;
    }
    return true;
}

// Writes the bytes into a temporary file beside target and renames it over target. With the
// original (its status and an open descriptor) the temporary must carry all the original had:
// where it cannot, or cannot be made in the folder at all, the rename is declined and the
// original is left untouched, to be written in place.
enum class RenameResult { Done, Declined };

RenameResult replaceByRename(const std::string &path, const std::string &target,
                             std::span<const unsigned char> bytes, const struct stat *original,
                             int originalFd)
{
    // The temporary lives beside the target, so that rename stays within one file system, and
    // is hidden: ".<name>.XXXXXX", the name cut so that the whole fits in NAME_MAX.
    const std::string folder = folderOf(target);
    std::string temporaryPath =
        folder + '.' + target.substr(folder.size(), NAME_MAX - 8) + ".XXXXXX";
    const int fd = ::mkostemp(temporaryPath.data(), O_CLOEXEC);
    if (fd < 0) {
        if (original && (errno == EACCES || errno == EPERM))
            return RenameResult::Declined; // a writable file in a folder that is not
        fail(kCannotCreate, path, errno);
    }
    TemporaryFile temporary(fd, std::move(temporaryPath));

    if (original) {
        // The owner first: a change of owner clears the set-user and set-group bits.
        if (::fchown(temporary.fd(), original->st_uid, original->st_gid) != 0 ||
            ::fchmod(temporary.fd(), original->st_mode & 07777) != 0 ||
            !copyExtendedAttributes(originalFd, temporary.fd()))
            return RenameResult::Declined;
    } else {
        // mkstemp gives 0600. Should this fail, the file stays 0600, which is no reason to
        // refuse the save.
        ::fchmod(temporary.fd(), newFileMode());
    }

    if (!writeAll(temporary.fd(), bytes.data(), bytes.size(), 0))
        fail(kCannotWrite, path, errno);
    if (::fsync(temporary.fd()) != 0 || temporary.close() != 0)
        fail(kCannotWrite, path, errno);

    if (::rename(temporary.path().c_str(), target.c_str()) != 0)
        fail(kCannotCreate, path, errno);
    temporary.keep();
    return RenameResult::Done;
}

// Writes the bytes over the file's own content. On any failure the old bytes go back, so the
// file ends as it began, and the first failure is reported.
void writeInPlace(const std::string &path, int fd, std::span<const unsigned char> bytes,
                  std::vector<unsigned char> &old)
{
    if (writeAll(fd, bytes.data(), bytes.size(), 0) &&
        ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 && ::fsync(fd) == 0)
        return;
    const int error = errno; // before the restore sets errno again
    // Best effort: the write's own error is the one reported.
    if (writeAll(fd, old.data(), old.size(), 0)) {
        [[maybe_unused]] const int truncated = ::ftruncate(fd, static_cast<off_t>(old.size()));
    }
    ::fsync(fd);
    fail(kCannotWrite, path, error);
}

} // namespace

std::string cleanSystemMessage(std::string_view message)
{
    const std::size_t last = message.find_last_not_of(" \r\n.");
    return std::string(last == std::string_view::npos ? std::string_view()
                                                      : message.substr(0, last + 1));
}

void writeFileAtomically(const std::string &path, std::span<const unsigned char> bytes)
{
    // Saving over a link means saving into the file it names.
    int linkError = 0;
    const std::string target = followLinks(path, linkError);
    if (target.empty())
        fail(kCannotCreate, path, linkError);

    struct stat existing = {};
    if (::stat(target.c_str(), &existing) != 0 || !S_ISREG(existing.st_mode)) {
        // A new file (or something in the way that the rename reports).
        replaceByRename(path, target, bytes, nullptr, -1);
        return;
    }

    // Replacing goes round the file's own permissions, so check them: a file that could not be
    // opened for writing is not replaced either. It is opened for reading and writing at once:
    // its old bytes are the copy to put back should a write in place fail.
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        fail(kCannotCreate, path, errno);
    // A file that may be written but not read is replaced by rename only: there is no copy
    // of its old bytes to put back after a failed write in place.
    Descriptor original(::open(target.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
    const bool readable = original.fd() >= 0;
    if (!readable)
        original = Descriptor(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
    if (original.fd() < 0)
        fail(kCannotCreate, path, errno);
    if (::fstat(original.fd(), &existing) != 0)
        fail(kCannotCreate, path, errno);

    if (existing.st_nlink == 1 &&
        replaceByRename(path, target, bytes, &existing, original.fd()) == RenameResult::Done)
        return;

    if (!readable)
        fail(kCannotCreate, path, EACCES);
    std::vector<unsigned char> old(static_cast<std::size_t>(existing.st_size));
    if (!readAll(original.fd(), old))
        fail(kCannotCreate, path, errno);
    writeInPlace(path, original.fd(), bytes, old);
    if (original.close() != 0)
        fail(kCannotWrite, path, errno);
}

} // namespace mirvane
