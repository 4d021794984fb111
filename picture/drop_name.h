#pragma once

// Which dropped files are opened: the test looks at the name alone, never at the file.

#include <array>
#include <string>
#include <string_view>

namespace mirvane {

// The accepted extensions, lower case with their dot, in two lists by length. Each list is
// searched in its order.
struct DropExtensionLists
{
    std::array<std::string_view, 12> fourCharacters;
    std::array<std::string_view, 3> fiveCharacters;
};

inline constexpr DropExtensionLists DropExtensions{
    {".jpg", ".bmp", ".tif", ".png", ".gif", ".rle", ".jpe", ".jpa", ".dib", ".ico", ".emf",
     ".wmf"},
    {".jpeg", ".tiff", ".jfif"},
};

// The extension of a path (UTF-8) as the drop test sees it: lower-cased (A to Z only), from the
// last dot to the end, dot included; empty when the last of '.', '\\', ':' and '/' is not a dot
// or there is none. Bytes of other characters pass unchanged and never match an entry.
[[nodiscard]] std::string dropNameExtension(std::string_view name);

// True when a dropped file of this name (the whole path, UTF-8) is to be opened.
[[nodiscard]] bool isAcceptedDropName(std::string_view name);

} // namespace mirvane
