#pragma once

// The faces that metafiles name, mapped to the metric-compatible ones the package depends on,
// and the character codes of the symbol faces recoded for the faces that stand in for them.

#include <QFont>
#include <QString>
#include <QStringList>

namespace mirvane::metafile {

// The families to look for, in order, for a face a metafile names: the face itself, then its
// stand-in when it has one. Qt takes the first family that is installed.
[[nodiscard]] QStringList familiesFor(const QString &face);

// Characters in a symbol face (Symbol, Wingdings) use the face's own codes, often moved to
// U+F020..U+F0FF; drawn with a stand-in that keeps its glyphs at their Unicode characters, they
// are recoded to those characters. font is the font made for the face.
[[nodiscard]] QString recodeForFace(const QString &face, const QFont &font,
                                    const QString &characters);

} // namespace mirvane::metafile
