#pragma once

// Saving a whole file so that what the user had is kept: either the old content or the new
// one, never a half-written file, and the file keeps its links, owner, mode, ACL and other
// extended attributes. Where it can, the bytes go to a hidden temporary file beside the
// target, which is synced and renamed over it; where a rename would lose something, they are
// written into the file itself, and the old bytes are put back if that fails.
//
// Not QSaveFile, which does the same rename: export/ is platform-free and links no Qt, and the
// error report must quote the system's own text for errno in a fixed sentence, where QSaveFile
// gives Qt's (translated) text of its own.

#include <span>
#include <string>
#include <string_view>

namespace mirvane {

// Writes bytes to path, replacing any file of that name that this process may write to. A
// symbolic link at path is followed, so the file it names gets the bytes and the link stays.
// An existing regular file is replaced by rename when that keeps everything it had: it has no
// other hard link, and the temporary file can be made in its folder and given its owner,
// group, mode and extended attributes (the ACL among them). Otherwise the bytes are written
// in place, and should that fail midway the old bytes are written back before the error is
// reported. A new file gets the mode of any newly created file (0666 less the umask).
// Throws std::runtime_error with
//   Cannot create file "<path>". <reason>   when the file cannot be created, opened for
//                                           writing or put in place,
//   Cannot write file "<path>". <reason>    when writing the bytes fails (e.g. a full disk);
// the reason is the system's text for errno, cleaned by cleanSystemMessage. After a failure an
// existing file of that name has its old content and no temporary file is left behind.
void writeFileAtomically(const std::string &path, std::span<const unsigned char> bytes);

// The system's description of an error without its trailing spaces, line breaks and full
// stops, so that the error report can end the sentence itself.
[[nodiscard]] std::string cleanSystemMessage(std::string_view message);

} // namespace mirvane
