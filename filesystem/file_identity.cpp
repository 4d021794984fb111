#include "filesystem/file_identity.h"

#include <sys/stat.h>

namespace mirvane {

namespace {

bool sameTime(const timespec &a, const timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

} // namespace

bool FileIdentity::operator==(const FileIdentity &other) const
{
    return device == other.device && inode == other.inode && size == other.size &&
           sameTime(modified, other.modified) && sameTime(changed, other.changed);
}

bool FileIdentity::settledBefore(const timespec &since) const
{
    return changed.tv_sec < since.tv_sec ||
           (changed.tv_sec == since.tv_sec && changed.tv_nsec < since.tv_nsec);
}

timespec fileSystemClock()
{
    timespec now{};
    // Linux stamps files with the coarse clock: the precise one can read a later time within
    // the tick than a change made after it is stamped with.
#ifdef CLOCK_REALTIME_COARSE
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
#else
    ::clock_gettime(CLOCK_REALTIME, &now);
#endif
    return now;
}

std::optional<FileIdentity> fileIdentity(const std::string &path)
{
    struct stat status = {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    FileIdentity identity;
    identity.device = status.st_dev;
    identity.inode = status.st_ino;
    identity.size = status.st_size;
    identity.modified = status.st_mtim;
    identity.changed = status.st_ctim;
    return identity;
}

} // namespace mirvane
