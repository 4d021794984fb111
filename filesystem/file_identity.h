#pragma once

// Whether a file is still the one that was read earlier: the same file of the same file system,
// not written to, truncated, renamed over or given another time since. A file read again only
// when its identity is unchanged gives the same bytes as before.

#include <optional>
#include <string>
#include <sys/types.h>
#include <time.h>

namespace mirvane {

struct FileIdentity
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    // The last change of the contents, and of the file's status (which moves too when the
    // contents' time is set back after a write).
    timespec modified{};
    timespec changed{};

    [[nodiscard]] bool operator==(const FileIdentity &other) const;

    // Whether every later change of the file shows in its identity: its last change was stamped
    // before `since`, a reading of fileSystemClock() taken before the file was read. The
    // file system stamps a change with its clock's tick, so a change in the same tick as the
    // last one can leave every time as it was.
    [[nodiscard]] bool settledBefore(const timespec &since) const;
};

// The clock that the file system stamps changes with, at its granularity.
[[nodiscard]] timespec fileSystemClock();

// The identity of the regular file at path (a symbolic link is followed); nothing when there is
// no such file or it is not a regular file.
[[nodiscard]] std::optional<FileIdentity> fileIdentity(const std::string &path);

} // namespace mirvane
