#pragma once

// The characters that the Windows symbol faces (Wingdings, Wingdings 2, Wingdings 3, Webdings)
// draw at their codes, as Unicode characters.

namespace mirvane::metafile {

enum class DingbatFace { Wingdings, Wingdings2, Wingdings3, Webdings };

// The Unicode character that the face draws at code (0x20..0xFF), or 0 where Unicode has no
// character for its glyph or code is outside that range.
[[nodiscard]] char32_t dingbatCharacter(DingbatFace face, char16_t code);

} // namespace mirvane::metafile
