#pragma once

// The objects a metafile creates and selects into the device context: pens, brushes, fonts and
// the stock objects, with the readers of their records' fields that EMF and WMF share.

#include "picture/metafile_format.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace mirvane::metafile {

// A COLORREF (0x00BBGGRR) as a colour.
[[nodiscard]] QColor colorRef(std::uint32_t value);

struct PenSpec
{
    bool null = false;
    double width = 0; // logical units; 0 is one device pixel
    QColor color = Qt::black;
    Qt::PenStyle style = Qt::SolidLine;
    Qt::PenCapStyle cap = Qt::RoundCap;
    Qt::PenJoinStyle join = Qt::RoundJoin;
    // PS_USERSTYLE's dashes and gaps, in logical units (device pixels for a cosmetic pen).
    std::vector<double> dashes;

    friend bool operator==(const PenSpec &, const PenSpec &) = default;
};

struct BrushSpec
{
    enum class Kind {
        Solid,
        Null,
        Hatch,
        Pattern,
    };
    Kind kind = Kind::Solid;
    QColor color = Qt::white;
    Qt::BrushStyle hatch = Qt::SolidPattern;
    QImage pattern;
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

struct OtherObject // palettes, regions and the like: they only hold a slot
{
};

using GdiObject = std::variant<PenSpec, BrushSpec, FontSpec, OtherObject>;

// A pen of GDI's style bits (line style, end cap, join), width in logical units and COLORREF.
[[nodiscard]] PenSpec makePen(std::uint32_t style, double width, std::uint32_t color);

// A brush of LOGBRUSH's style, COLORREF and hatch.
[[nodiscard]] BrushSpec makeBrush(std::uint32_t style, std::uint32_t color, std::uint32_t hatch);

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
