/*
 * Tests the name, opens it, then tests the descriptor, which stays bound to one file.
 */
#include "filesystem/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirvane {

int openRegularFile(const char *path)
{
    struct stat facts
    {
    };
    if (::stat(path, &facts) != 0 || !S_ISREG(facts.st_mode))
        return -1;
    // O_NOCTTY keeps an opened terminal from becoming the process's controlling one.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return -1;
    if (::fstat(fd, &facts) != 0 || !S_ISREG(facts.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace mirvane
