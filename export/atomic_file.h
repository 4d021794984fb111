#pragma once

// Writing a whole file so that readers see either the old content or the new one, never a
// half-written file: the bytes go to a hidden temporary file beside the target, which is synced
// and then renamed over it.
//
// Not QSaveFile, which does the same: export/ is platform-free and links no Qt, and the error
// report must quote the system's own text for errno in a fixed sentence, where QSaveFile gives
// Qt's (translated) text of its own.

#include <span>
#include <string>
#include <string_view>

namespace mirvane {

// Writes bytes to path, replacing any file of that name that this process may write to. The new
// file has the mode of the file it replaces, or that of any newly created file (0666 less the
// umask).
// Throws std::runtime_error with
//   Cannot create file "<path>". <reason>   when the file cannot be created or put in place,
//   Cannot write file "<path>". <reason>    when writing the bytes fails (e.g. a full disk);
// the reason is the system's text for errno, cleaned by cleanSystemMessage. After a failure an
// existing file of that name is unchanged and no temporary file is left behind.
void writeFileAtomically(const std::string &path, std::span<const unsigned char> bytes);

// The system's description of an error without its trailing spaces, line breaks and full
// stops, so that the error report can end the sentence itself.
[[nodiscard]] std::string cleanSystemMessage(std::string_view message);

} // namespace mirvane
