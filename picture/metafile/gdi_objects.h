#pragma once

// The objects a metafile creates and selects into the device context: pens, brushes, fonts and
// the stock objects, with the readers of their records' fields that EMF and WMF share.

#include "picture/metafile_format.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace mirvane::metafile {

// A COLORREF (0x00BBGGRR) as a colour.
[[nodiscard]] QColor colorRef(std::uint32_t value);

// A colour as the records name it: a colour of its own, or (PALETTEINDEX) an entry of the
// logical palette, which is looked up in the palette selected when it is drawn.
struct ColourRef
{
    ColourRef() = default;
    ColourRef(QColor colour) // implicit: wherever a colour will do, it stands for itself
        : rgb(colour)
    {
    }
    QColor rgb = Qt::black;
    std::int32_t paletteIndex = -1; // none
    // The context's text or background colour, whatever it is when drawn (the solid hatch
    // styles of EMF brushes).
    enum class Follows : std::uint8_t {
        Nothing,
        TextColour,
        BackgroundColour,
    };
    Follows follows = Follows::Nothing;

    friend bool operator==(const ColourRef &, const ColourRef &) = default;
};

// A COLORREF with its top byte read: 0x01 names a palette entry; 0x02 (PALETTERGB) is a colour of
// its own on a device of true colour.
[[nodiscard]] ColourRef colourRef(std::uint32_t value);

// The entries of a logical palette. Palettes are shared by handle: the context holds the one it
// selected, and SETPALETTEENTRIES changes it there too.
using PaletteEntries = std::vector<QRgb>;

struct PaletteObject
{
    std::shared_ptr<PaletteEntries> entries; // none for the stock palette
};

// The stock palette of twenty colours a context starts with.
[[nodiscard]] const PaletteEntries &defaultPalette();

struct BrushSpec
{
    enum class Kind {
        Solid,
        Null,
        Hatch,
        Pattern,
    };
    Kind kind = Kind::Solid;
    ColourRef color = QColor(Qt::white);
    Qt::BrushStyle hatch = Qt::SolidPattern;
    QImage pattern;

    friend bool operator==(const BrushSpec &, const BrushSpec &) = default;
};

struct PenSpec
{
    bool null = false;
    double width = 0; // logical units; 0 is one device pixel
    ColourRef color = QColor(Qt::black);
    // A pen of EXTCREATEPEN's hatched or pattern brush strokes its lines with that brush.
    std::optional<BrushSpec> brush;
    Qt::PenStyle style = Qt::SolidLine;
    Qt::PenCapStyle cap = Qt::RoundCap;
    Qt::PenJoinStyle join = Qt::RoundJoin;
    // PS_USERSTYLE's dashes and gaps, in logical units (device pixels for a cosmetic pen).
    std::vector<double> dashes;

    friend bool operator==(const PenSpec &, const PenSpec &) = default;
};

struct FontSpec
{
    std::int32_t height = 0;
    std::int32_t width = 0;
    std::int32_t escapement = 0;
    std::int32_t weight = 400;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    QString face;

    friend bool operator==(const FontSpec &, const FontSpec &) = default;
};

struct OtherObject // regions and the like: they only hold a slot
{
};

using GdiObject = std::variant<PenSpec, BrushSpec, FontSpec, PaletteObject, OtherObject>;

// A pen of GDI's style bits (line style, end cap, join), width in logical units and COLORREF.
[[nodiscard]] PenSpec makePen(std::uint32_t style, double width, std::uint32_t color);

// A brush of LOGBRUSH's style, COLORREF and hatch (HS_SOLIDCLR and the other hatches of no
// pattern are solid brushes).
[[nodiscard]] BrushSpec makeBrush(std::uint32_t style, std::uint32_t color, std::uint32_t hatch);

// A LOGPALETTE's entries (PALETTEENTRY: red, green, blue, flags), count of them from offset.
[[nodiscard]] PaletteEntries readPaletteEntries(const Record &record, std::size_t offset,
                                                std::uint32_t count);

// SETPALETTEENTRIES: the given entries from start on, as far as the palette reaches.
void setPaletteEntries(PaletteEntries &entries, std::uint32_t start, const PaletteEntries &given);

// RESIZEPALETTE: entries added are black; GDI's palettes hold at most 1024.
void resizePalette(PaletteEntries &entries, std::uint32_t count);

// The stock object of this index (without the top bit), or nothing for an unknown one.
[[nodiscard]] std::optional<GdiObject> stockObject(std::uint32_t index);

// The two layouts of LOGFONT: EMF's, of 32-bit fields and a UTF-16 face, and WMF's, of 16-bit
// fields and an ANSI face that the record may cut short.
enum class LogFontLayout {
    Emf,
    Wmf,
};

// The LOGFONT at a record's offset.
[[nodiscard]] FontSpec readLogFont(const Record &record, std::size_t offset, LogFontLayout layout);

} // namespace mirvane::metafile
