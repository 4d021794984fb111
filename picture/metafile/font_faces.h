#pragma once

// The faces that metafiles name, mapped to the metric-compatible ones the package depends on,
// and the character codes of the symbol faces recoded for the faces that stand in for them.

#include <QChar>
#include <QFont>
#include <QRawFont>
#include <QString>
#include <QStringList>

#include <bitset>
#include <cstdint>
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

// The scripts whose characters a font has looked for in other faces.
using SearchedScripts = std::bitset<QChar::ScriptCount>;

// How text is drawn, as far as its cost goes.
struct TextDrawing
{
    bool alone = false;   // each character by a call of its own, at its own advance
    bool wrapped = false; // into lines that break at spaces
};

// What drawing characters in a font costs past their glyphs, in work units, where that is
// far more than the glyphs themselves:
// - A character that the font's own face lacks is looked for in the other installed faces, one
//   search a script and font size, and every face tried is loaded at that size: milliseconds a
//   search, about ten for a script that no installed face has (Indic ones on a machine without
//   their faces), and a file may ask for a new size at every text. Each script not searched
//   before in this font (searched keeps them) is charged as a search, and each such character
//   as one drawn with its own lookup (some 10 us when drawn alone, 1 us in a run).
// - A combining mark past the thirtieth on one base: shaping a stack of thousands takes some
//   15 us a mark, and no text stacks more than a few (stream-safe text holds 30).
// - A line break, and in wrapped text every space: each may start a line of its own.
// - Drawn a character at a time, each character, as a layout of its own; drawn as a whole, each
//   change of script and each control (a tab), which start a new run to shape.
[[nodiscard]] std::uint64_t textUnits(const QRawFont &face, const QString &characters,
                                      SearchedScripts &searched, TextDrawing drawing = {});

} // namespace mirvane::metafile
