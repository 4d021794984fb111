#include "export/atomic_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace mirvane {
namespace {

[[noreturn]] void fail(const char *what, const std::string &path, int error)
{
    throw std::runtime_error(std::string(what) + " \"" + path + "\". " +
                             cleanSystemMessage(std::generic_category().message(error)));
}

constexpr const char *kCannotCreate = "Cannot create file";
constexpr const char *kCannotWrite = "Cannot write file";

// Owns the temporary file until it has been renamed into place: on every other way out it is
// closed and removed.
class TemporaryFile
{
public:
    TemporaryFile(int fd, std::string path)
        : m_fd(fd)
        , m_path(std::move(path))
    {
    }
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;
    ~TemporaryFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_path.empty())
            ::unlink(m_path.c_str());
    }

    [[nodiscard]] int fd() const { return m_fd; }
    [[nodiscard]] const std::string &path() const { return m_path; }
    // On Linux the descriptor is gone even when close fails, so it is never closed twice.
    [[nodiscard]] int close() { return ::close(std::exchange(m_fd, -1)); }
    void keep() { m_path.clear(); }

private:
    int m_fd;
    std::string m_path;
};

// The mode open(O_CREAT) with 0666 would give. umask can only be read by setting it, so it is
// put back at once; the program has a single thread.
mode_t newFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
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
    // Replacing goes round the file's own permissions, so check them: a file that could not be
    // opened for writing is not replaced either.
    struct stat existing = {};
    const bool replacing = ::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
    if (replacing && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
        fail(kCannotCreate, path, errno);

    // The temporary lives beside the target, so that rename stays within one file system, and
    // is hidden: ".<name>.XXXXXX", the name cut so that the whole fits in NAME_MAX.
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::string temporaryPath =
        path.substr(0, nameStart) + '.' + path.substr(nameStart, NAME_MAX - 8) + ".XXXXXX";
    const int fd = ::mkostemp(temporaryPath.data(), O_CLOEXEC);
    if (fd < 0)
        fail(kCannotCreate, path, errno);
    TemporaryFile temporary(fd, std::move(temporaryPath));

    // mkstemp gives 0600; the new file gets the replaced file's mode or that of any new file.
    // Should that fail, the file stays 0600, which is no reason to refuse the save.
    ::fchmod(temporary.fd(), replacing ? existing.st_mode & 07777 : newFileMode());

    const unsigned char *next = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(temporary.fd(), next, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            fail(kCannotWrite, path, errno);
        }
        next += written;
        left -= static_cast<std::size_t>(written);
    }
    if (::fsync(temporary.fd()) != 0 || temporary.close() != 0)
        fail(kCannotWrite, path, errno);

    if (::rename(temporary.path().c_str(), path.c_str()) != 0)
        fail(kCannotCreate, path, errno);
    temporary.keep();
}

} // namespace mirvane
