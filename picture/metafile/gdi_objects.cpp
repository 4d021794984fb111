#include "picture/metafile/gdi_objects.h"

#include <algorithm>
#include <cmath>

namespace mirvane::metafile {

QColor colorRef(std::uint32_t value)
{
    return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                  static_cast<int>((value >> 16) & 0xFF));
}

ColourRef colourRef(std::uint32_t value)
{
    ColourRef made(colorRef(value));
    if ((value >> 24) == 0x01)
        made.paletteIndex = static_cast<std::int32_t>(value & 0xFFFF);
    return made;
}

const PaletteEntries &defaultPalette()
{
    static const PaletteEntries entries = {
        qRgb(0, 0, 0),       qRgb(128, 0, 0),     qRgb(0, 128, 0),     qRgb(128, 128, 0),
        qRgb(0, 0, 128),     qRgb(128, 0, 128),   qRgb(0, 128, 128),   qRgb(192, 192, 192),
        qRgb(192, 220, 192), qRgb(166, 202, 240), qRgb(255, 251, 240), qRgb(160, 160, 164),
        qRgb(128, 128, 128), qRgb(255, 0, 0),     qRgb(0, 255, 0),     qRgb(255, 255, 0),
        qRgb(0, 0, 255),     qRgb(255, 0, 255),   qRgb(0, 255, 255),   qRgb(255, 255, 255),
    };
    return entries;
}

PaletteEntries readPaletteEntries(const Record &record, std::size_t offset, std::uint32_t count)
{
    const auto bytes = record.slice(offset, count, 4);
    PaletteEntries entries;
    entries.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        entries.push_back(qRgb(bytes[4 * i], bytes[4 * i + 1], bytes[4 * i + 2]));
    return entries;
}

void setPaletteEntries(PaletteEntries &entries, std::uint32_t start, const PaletteEntries &given)
{
    for (std::size_t i = 0; i < given.size() && start + i < entries.size(); ++i)
        entries[start + i] = given[i];
}

void resizePalette(PaletteEntries &entries, std::uint32_t count)
{
    entries.resize(std::min<std::uint32_t>(count, 1024), qRgb(0, 0, 0));
}

namespace {

// GDI's pen styles and hatch styles.
Qt::PenStyle penStyle(std::uint32_t style)
{
    switch (style & 0x0F) {
    case 1:
        return Qt::DashLine;
    case 2:
    case 8:
        return Qt::DotLine;
    case 3:
        return Qt::DashDotLine;
    case 4:
        return Qt::DashDotDotLine;
    case 5:
        return Qt::NoPen;
    default:
        return Qt::SolidLine;
    }
}

} // namespace

PenSpec makePen(std::uint32_t style, double width, std::uint32_t color)
{
    PenSpec pen;
    pen.style = penStyle(style);
    pen.null = pen.style == Qt::NoPen;
    pen.width = std::abs(width);
    pen.color = colourRef(color);
    switch (style & 0x0F00) {
    case 0x0100:
        pen.cap = Qt::SquareCap;
        break;
    case 0x0200:
        pen.cap = Qt::FlatCap;
        break;
    default:
        pen.cap = Qt::RoundCap;
    }
    switch (style & 0xF000) {
    case 0x1000:
        pen.join = Qt::BevelJoin;
        break;
    case 0x2000:
        pen.join = Qt::MiterJoin;
        break;
    default:
        pen.join = Qt::RoundJoin;
    }
    return pen;
}

namespace {

Qt::BrushStyle hatchStyle(std::uint32_t hatch)
{
    switch (hatch) {
    case 0:
        return Qt::HorPattern;
    case 1:
        return Qt::VerPattern;
    case 2:
        return Qt::FDiagPattern;
    case 3:
        return Qt::BDiagPattern;
    case 4:
        return Qt::CrossPattern;
    default:
        return Qt::DiagCrossPattern;
    }
}

} // namespace

BrushSpec makeBrush(std::uint32_t style, std::uint32_t color, std::uint32_t hatch)
{
    BrushSpec brush;
    brush.color = colourRef(color);
    switch (style) {
    case 1: // BS_NULL
        brush.kind = BrushSpec::Kind::Null;
        break;
    case 2: // BS_HATCHED
        // HS_SOLIDCLR and HS_DITHEREDCLR are the brush's colour, the next two the text's and
        // the last two the background's; the others are patterns of lines.
        if (hatch >= 6 && hatch <= 11) {
            brush.kind = BrushSpec::Kind::Solid;
            if (hatch >= 10)
                brush.color.follows = ColourRef::Follows::BackgroundColour;
            else if (hatch >= 8)
                brush.color.follows = ColourRef::Follows::TextColour;
            break;
        }
        brush.kind = BrushSpec::Kind::Hatch;
        brush.hatch = hatchStyle(hatch);
        break;
    default: // BS_SOLID, and patterns this record cannot carry
        brush.kind = BrushSpec::Kind::Solid;
    }
    return brush;
}

std::optional<GdiObject> stockObject(std::uint32_t index)
{
    const auto grey = [](int level) {
        BrushSpec brush;
        brush.color = QColor(level, level, level);
        return brush;
    };
    switch (index) {
    case 0:
    case 18:
        return grey(255);
    case 1:
        return grey(192);
    case 2:
        return grey(128);
    case 3:
        return grey(64);
    case 4:
        return grey(0);
    case 5: {
        BrushSpec brush;
        brush.kind = BrushSpec::Kind::Null;
        return brush;
    }
    case 6: {
        PenSpec pen;
        pen.color = QColor(Qt::white);
        return pen;
    }
    case 7:
    case 19:
        return PenSpec{};
    case 8: {
        PenSpec pen;
        pen.null = true;
        pen.style = Qt::NoPen;
        return pen;
    }
    case 10:
    case 11:
    case 16: {
        FontSpec font;
        font.face = QStringLiteral("Courier New");
        return font;
    }
    case 12:
    case 13:
    case 14:
    case 17:
        return FontSpec{};
    case 15: // DEFAULT_PALETTE, which no record may change
        return PaletteObject{};
    default:
        return std::nullopt;
    }
}

FontSpec readLogFont(const Record &record, std::size_t offset, LogFontLayout layout)
{
    FontSpec font;
    if (layout == LogFontLayout::Emf) {
        font.height = record.i32(offset);
        font.width = record.i32(offset + 4);
        font.escapement = record.i32(offset + 8);
        font.weight = record.i32(offset + 16);
    } else {
        font.height = record.i16(offset);
        font.width = record.i16(offset + 2);
        font.escapement = record.i16(offset + 4);
        font.weight = record.i16(offset + 8);
    }
    // Italic, underline and strike-out follow the five numbers, the face after eight bytes.
    const std::size_t flags = offset + (layout == LogFontLayout::Emf ? 20 : 10);
    font.italic = record.u8(flags) != 0;
    font.underline = record.u8(flags + 1) != 0;
    font.strikeOut = record.u8(flags + 2) != 0;
    const std::size_t faceAt = flags + 8;
    if (layout == LogFontLayout::Emf) {
        const auto face = record.slice(faceAt, 32, 2);
        QChar name[32];
        std::size_t length = 0;
        for (; length < 32; ++length) {
            name[length] = QChar(readU16(face, 2 * length));
            if (name[length].isNull())
                break;
        }
        font.face = QString(name, static_cast<qsizetype>(length));
    } else {
        const std::size_t faceBytes =
            std::min<std::size_t>(32, record.size() > faceAt ? record.size() - faceAt : 0);
        for (std::uint8_t byte : record.slice(faceAt, faceBytes)) {
            if (byte == 0)
                break;
            font.face.append(QChar(static_cast<char16_t>(byte)));
        }
    }
    return font;
}

} // namespace mirvane::metafile
