#pragma once

// The faces that metafiles name, mapped to the metric-compatible ones the package depends on,
// and the character codes of the symbol faces recoded for the faces that stand in for them.

#include <QFont>
#include <QString>
#include <QStringList>

#include <vector>

namespace mirvane::metafile {

// The families to look for, in order, for a face a metafile names: the face itself, then its
// stand-ins when it has them. Qt takes the first family that is installed.
[[nodiscard]] QStringList familiesFor(const QString &face);

// Characters in a symbol face (Symbol, Wingdings, Wingdings 2 and 3, Webdings) use the face's
// own codes, often moved to U+F020..U+F0FF; drawn with a stand-in that keeps its glyphs at
// their Unicode characters, they are recoded to those characters, where the stand-in has them.
// font is the font made for the face. A character outside the Basic Multilingual Plane takes
// two UTF-16 units: when advances is given (one a character of characters, as a file's
// EXTTEXTOUT has them), it comes back with one a unit of the result, the character's advance on
// its first unit and nothing on its second.
[[nodiscard]] QString recodeForFace(const QString &face, const QFont &font,
                                    const QString &characters,
                                    std::vector<double> *advances = nullptr);

} // namespace mirvane::metafile
