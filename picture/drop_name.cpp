#include "picture/drop_name.h"

#include <algorithm>

namespace mirvane {

std::string dropNameExtension(std::string_view name)
{
    // '/' separates folders here as '\\' does on the system the rule was made for. No entry
    // contains either, so counting '/' changes no outcome; it only keeps the extension honest.
    const auto last = name.find_last_of(".\\:/");
    if (last == std::string_view::npos || name[last] != '.')
        return {};
    std::string extension(name.substr(last));
    for (char &c : extension) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return extension;
}

bool isAcceptedDropName(std::string_view name)
{
    const std::string extension = dropNameExtension(name);
    const auto matches = [&extension](const auto &list) {
        return std::find(list.begin(), list.end(), extension) != list.end();
    };
    if (extension.size() == 4)
        return matches(DropExtensions.fourCharacters);
    if (extension.size() == 5)
        return matches(DropExtensions.fiveCharacters);
    return false;
}

} // namespace mirvane
