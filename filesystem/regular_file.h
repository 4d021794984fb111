#pragma once

// Opening a file that is to be read whole, so that no name can hold the program up: a FIFO would
// wait for a writer, a device may never end.

namespace mirvane {

// Opens the regular file at path (the file system's own bytes of its name; a symbolic link is
// followed) for reading. Returns its descriptor, close-on-exec, or -1 when path names no regular
// file or it cannot be opened. Anything but a regular file fails before it is opened, the open
// itself cannot wait, and the type is checked again on what was opened, in case the name was
// given to another file in between.
[[nodiscard]] int openRegularFile(const char *path);

} // namespace mirvane
