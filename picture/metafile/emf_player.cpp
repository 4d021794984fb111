// The EMF dispatcher: each record decoded and played into the device context.

#include "picture/metafile/dib.h"
#include "picture/metafile/emf_plus.h"
#include "picture/metafile/gdi_objects.h"
#include "picture/metafile/players.h"
#include "picture/metafile/records.h"

#include <QPainterPath>
#include <QPolygonF>
#include <QRegion>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <variant>
#include <vector>

namespace mirvane::metafile {

namespace {

QPolygonF points32(const Record &record, std::size_t countOffset, std::size_t pointsOffset,
                   Work &work)
{
    const std::uint32_t count = record.u32(countOffset);
    const auto bytes = record.slice(pointsOffset, count, 8);
    work.chargePoints(count);
    QPolygonF points;
    points.reserve(static_cast<qsizetype>(count));
    for (std::size_t i = 0; i < count; ++i)
        points.append(QPointF(readI32(bytes, 8 * i), readI32(bytes, 8 * i + 4)));
    return points;
}

QPolygonF points16(const Record &record, std::size_t countOffset, std::size_t pointsOffset,
                   Work &work)
{
    const std::uint32_t count = record.u32(countOffset);
    const auto bytes = record.slice(pointsOffset, count, 4);
    work.chargePoints(count);
    QPolygonF points;
    points.reserve(static_cast<qsizetype>(count));
    for (std::size_t i = 0; i < count; ++i)
        points.append(QPointF(readI16(bytes, 4 * i), readI16(bytes, 4 * i + 2)));
    return points;
}

std::vector<QPolygonF> polyPoints(const Record &record, bool small, Work &work)
{
    const std::uint32_t polygons = record.u32(24);
    const std::uint32_t total = record.u32(28);
    const auto counts = record.slice(32, polygons, 4);
    const std::size_t pointSize = small ? 4 : 8;
    const auto bytes = record.slice(32 + std::uint64_t{polygons} * 4, total, pointSize);
    work.charge(polygons);
    work.chargePoints(total);
    std::vector<QPolygonF> result;
    result.reserve(polygons);
    std::uint64_t at = 0;
    for (std::size_t p = 0; p < polygons; ++p) {
        const std::uint32_t count = readU32(counts, 4 * p);
        if (count > total - at)
            throw MetafileError("A metafile poly-polygon counts more points than it holds");
        QPolygonF points;
        points.reserve(static_cast<qsizetype>(count));
        for (std::uint32_t i = 0; i < count; ++i, ++at) {
            const std::size_t o = static_cast<std::size_t>(at) * pointSize;
            if (small)
                points.append(QPointF(readI16(bytes, o), readI16(bytes, o + 2)));
            else
                points.append(QPointF(readI32(bytes, o), readI32(bytes, o + 4)));
        }
        result.push_back(std::move(points));
    }
    return result;
}

// The rectangles of a region's data (RGNDATA, in device pixels) as whole pixels of the drawing.
QRegion regionOfData(const Record &record, std::size_t offset, std::uint32_t size,
                     const QTransform &deviceToOutput, Work &work)
{
    if (size < 32)
        return {};
    const auto data = record.slice(offset, size);
    const std::uint32_t count = readU32(data, 8);
    const auto rects = record.slice(offset + 32, count, 16);
    work.charge(4 * std::uint64_t{count});
    const QRectF drawing = deviceToOutput.mapRect(QRectF(-1e9, -1e9, 2e9, 2e9));
    std::vector<QRegion> parts;
    parts.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const QRectF device(QPointF(readI32(rects, 16 * i), readI32(rects, 16 * i + 4)),
                            QPointF(readI32(rects, 16 * i + 8), readI32(rects, 16 * i + 12)));
        const QRectF mapped = deviceToOutput.mapRect(device.normalized()).intersected(drawing);
        const QRect pixels(
            QPoint(static_cast<int>(std::clamp(std::lround(mapped.left()), -4096L, 4096L)),
                   static_cast<int>(std::clamp(std::lround(mapped.top()), -4096L, 4096L))),
            QPoint(static_cast<int>(std::clamp(std::lround(mapped.right()), -4096L, 4096L)) - 1,
                   static_cast<int>(std::clamp(std::lround(mapped.bottom()), -4096L, 4096L)) - 1));
        if (pixels.isValid())
            parts.emplace_back(pixels);
    }
    // United in pairs, so that n rectangles take n log n steps rather than n squared.
    while (parts.size() > 1) {
        std::vector<QRegion> joined;
        joined.reserve(parts.size() / 2 + 1);
        for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
            work.charge(
                static_cast<std::uint64_t>(parts[i].rectCount() + parts[i + 1].rectCount()));
            joined.push_back(parts[i] | parts[i + 1]);
        }
        if (parts.size() % 2 == 1)
            joined.push_back(parts.back());
        parts = std::move(joined);
    }
    return parts.empty() ? QRegion() : parts.front();
}

// The selected palette when a bitmap record's usage field says DIB_PAL_COLORS.
const PaletteEntries *paletteFor(const DeviceContext &player, const Record &record,
                                 std::size_t usageOffset)
{
    return record.u32(usageOffset) == kDibPalColors ? &player.paletteEntries() : nullptr;
}

// EXTCREATEPEN: a pen whose strokes are painted with a brush of LOGBRUSH's styles.
PenSpec extPen(const DeviceContext &player, const Record &record, Work &work)
{
    const std::uint32_t style = record.u32(28);
    PenSpec pen = makePen(style, record.u32(32), record.u32(40));
    if ((style & 0x10000) == 0) // a cosmetic pen is one pixel wide
        pen.width = 0;
    constexpr std::uint32_t kUserStyle = 7;
    if ((style & 0x0F) == kUserStyle) {
        // GDI takes at most 16 entries.
        const std::uint32_t count = std::min(record.u32(48), 16u);
        const auto entries = record.slice(52, count, 4);
        for (std::size_t i = 0; i < count; ++i)
            pen.dashes.push_back(readU32(entries, 4 * i));
    }
    switch (record.u32(36)) {
    case 1: // BS_NULL
        pen.null = true;
        break;
    case 2: // BS_HATCHED
        pen.brush = makeBrush(2, record.u32(40), record.u32(44));
        break;
    case 3:   // BS_PATTERN
    case 5:   // BS_DIBPATTERN
    case 6:   // BS_DIBPATTERNPT
    case 8:   // BS_DIBPATTERN8X8
    case 9: { // BS_MONOPATTERN
        // The pattern is the record's bitmap; for the DIB patterns the colour field says how
        // its colour table is read.
        const BitmapSource source =
            bitmapIn(record, record.u32(12), record.u32(16), record.u32(20), record.u32(24));
        if (source.info.empty())
            break;
        const bool indexed = record.u32(36) != 3 && record.u32(36) != 9 &&
                             (record.u32(40) & 0xFFFF) == kDibPalColors;
        BrushSpec brush;
        brush.kind = BrushSpec::Kind::Pattern;
        brush.pattern = decodeDib(source, work, indexed ? &player.paletteEntries() : nullptr);
        if (!brush.pattern.isNull())
            pen.brush = brush;
        break;
    }
    default:
        break;
    }
    return pen;
}

// CREATEPALETTE's palette.
PaletteObject createPalette(const Record &record, Work &work)
{
    const std::uint16_t count = record.u16(14);
    work.charge(count);
    return PaletteObject{std::make_shared<PaletteEntries>(readPaletteEntries(record, 16, count))};
}

QTransform readXform(const Record &record, std::size_t offset)
{
    return QTransform(record.f32(offset), record.f32(offset + 4), record.f32(offset + 8),
                      record.f32(offset + 12), record.f32(offset + 16), record.f32(offset + 20));
}

// count characters of 16 bits (wide) or of 8, each byte the code of the same number.
QString stringOf(std::span<const std::uint8_t> bytes, std::size_t count, bool wide)
{
    if (!wide)
        return QString::fromLatin1(reinterpret_cast<const char *>(bytes.data()),
                                   static_cast<qsizetype>(count));
    QString characters(static_cast<qsizetype>(count), Qt::Uninitialized);
    QChar *out = characters.data();
    for (std::size_t i = 0; i < count; ++i)
        out[i] = QChar(readU16(bytes, 2 * i));
    return characters;
}

void textRecord(DeviceContext &player, const Record &record, bool wide, Work &work)
{
    const QPointF reference(record.i32(36), record.i32(40));
    const std::uint32_t count = record.u32(44);
    const std::uint32_t stringOffset = record.u32(48);
    const std::uint32_t options = record.u32(52);
    const Box box = record.box32(56);
    const std::uint32_t advancesOffset = record.u32(72);
    QString characters;
    if (count != 0) {
        const auto bytes = record.slice(stringOffset, count, wide ? 2 : 1);
        work.charge(4 * std::uint64_t{count}); // before the characters and advances are copied
        characters = stringOf(bytes, count, wide);
    }
    std::vector<double> advances;
    constexpr std::uint32_t kPdy = 0x2000;
    if (advancesOffset != 0 && count != 0) {
        const std::uint64_t step = (options & kPdy) != 0 ? 2 : 1;
        const auto bytes = record.slice(advancesOffset, std::uint64_t{count} * step, 4);
        advances.reserve(count);
        for (std::size_t i = 0; i < count; ++i)
            advances.push_back(readI32(bytes, static_cast<std::size_t>(4 * step * i)));
    }
    std::optional<QRectF> rect;
    if (box.right != box.left && box.bottom != box.top)
        rect = DeviceContext::rectOf(box);
    player.text(reference, characters, advances, options, rect);
}

// SMALLTEXTOUT: EXTTEXTOUT's text without advances or a rectangle; its characters are a byte
// each when the font needs no more. The bounds it may carry only say where the text landed.
void smallTextRecord(DeviceContext &player, const Record &record, Work &work)
{
    const QPointF reference(record.i32(8), record.i32(12));
    const std::uint32_t count = record.u32(16);
    const std::uint32_t options = record.u32(20);
    constexpr std::uint32_t kNoRect = 0x100;
    constexpr std::uint32_t kSmallChars = 0x200;
    const bool narrow = (options & kSmallChars) != 0;
    const std::uint64_t start = (options & kNoRect) != 0 ? 36 : 52;
    QString characters;
    if (count != 0) {
        const auto bytes = record.slice(start, count, narrow ? 1 : 2);
        work.charge(2 * std::uint64_t{count}); // before the characters are copied
        characters = stringOf(bytes, count, !narrow);
    }
    // Opaque and clipped text need the rectangle this record has not got.
    constexpr std::uint32_t kOpaqueOrClipped = 0x02 | 0x04;
    player.text(reference, characters, {}, options & ~kOpaqueOrClipped, std::nullopt);
}

void blitRecord(DeviceContext &player, const Record &record, Work &work, bool stretch)
{
    const double x = record.i32(24);
    const double y = record.i32(28);
    const double cx = record.i32(32);
    const double cy = record.i32(36);
    const std::uint32_t rop = record.u32(40);
    const double sx = record.i32(44);
    const double sy = record.i32(48);
    const BitmapSource source =
        bitmapIn(record, record.u32(84), record.u32(88), record.u32(92), record.u32(96));
    double sw = cx;
    double sh = cy;
    if (stretch) {
        sw = record.i32(100);
        sh = record.i32(104);
    }
    const QSizeF scale = player.bitmapScale(cx, cy, QSizeF(sw, sh), rop);
    const QImage image = source.info.empty()
                             ? QImage()
                             : decodeDib(source, work, paletteFor(player, record, 80), scale);
    // The source's own transform (xformSrc) maps destination to source; it is nearly always
    // the identity and is not applied here.
    player.blit(x, y, cx, cy, image, sourceIn(image, source, QRectF(sx, sy, sw, sh)), rop);
}

void stretchDibRecord(DeviceContext &player, const Record &record, Work &work)
{
    const double x = record.i32(24);
    const double y = record.i32(28);
    const double sx = record.i32(32);
    const double sy = record.i32(36);
    const double sw = record.i32(40);
    const double sh = record.i32(44);
    const BitmapSource source =
        bitmapIn(record, record.u32(48), record.u32(52), record.u32(56), record.u32(60));
    const std::uint32_t rop = record.u32(68);
    const double cx = record.i32(72);
    const double cy = record.i32(76);
    const QSizeF scale = player.bitmapScale(cx, cy, QSizeF(sw, sh), rop);
    const QImage image = source.info.empty()
                             ? QImage()
                             : decodeDib(source, work, paletteFor(player, record, 64), scale);
    // The source rectangle of a bottom-up bitmap counts its rows from the bottom.
    double top = sy;
    if (!image.isNull() && readI32(source.info, 8) > 0)
        top = readI32(source.info, 8) - sy - sh;
    player.blit(x, y, cx, cy, image, sourceIn(image, source, QRectF(sx, top, sw, sh)), rop);
}

// SETDIBITSTODEVICE: a bitmap copied at its own size; a record may carry only a band of the
// bitmap's rows (one of several), drawn where those rows belong.
void setDibitsRecord(DeviceContext &player, const Record &record, Work &work)
{
    const BitmapSource source =
        bitmapIn(record, record.u32(48), record.u32(52), record.u32(56), record.u32(60));
    const auto band =
        dibBand(source, record.i32(32), record.i32(36), record.i32(40), record.i32(44),
                record.u32(68), record.u32(72), work, paletteFor(player, record, 64));
    if (!band)
        return;
    constexpr std::uint32_t kSrcCopy = 0x00CC0020;
    player.blit(record.i32(24) + band->offset.x(), record.i32(28) + band->offset.y(),
                band->source.width(), band->source.height(), band->image, band->source, kSrcCopy);
}

void gradientRecord(DeviceContext &player, const Record &record, Work &work)
{
    const std::uint32_t vertices = record.u32(24);
    const std::uint32_t items = record.u32(28);
    const std::uint32_t mode = record.u32(32);
    const auto vertexBytes = record.slice(36, vertices, 16);
    const std::uint64_t itemSize = mode == 2 ? 12 : 8;
    const auto itemBytes = record.slice(36 + std::uint64_t{vertices} * 16, items, itemSize);
    work.charge(std::uint64_t{vertices} + items);
    const auto vertex = [&](std::uint32_t index, QPointF &point, QColor &colour) {
        if (index >= vertices)
            return false;
        const std::size_t o = static_cast<std::size_t>(index) * 16;
        point = QPointF(readI32(vertexBytes, o), readI32(vertexBytes, o + 4));
        colour = QColor(readU16(vertexBytes, o + 8) >> 8, readU16(vertexBytes, o + 10) >> 8,
                        readU16(vertexBytes, o + 12) >> 8);
        return true;
    };
    for (std::size_t i = 0; i < items; ++i) {
        const std::size_t o = static_cast<std::size_t>(i * itemSize);
        QPointF a, b, c;
        QColor ca, cb, cc;
        if (mode == 2) {
            if (!vertex(readU32(itemBytes, o), a, ca) ||
                !vertex(readU32(itemBytes, o + 4), b, cb) ||
                !vertex(readU32(itemBytes, o + 8), c, cc))
                continue;
            const QColor mean((ca.red() + cb.red() + cc.red()) / 3,
                              (ca.green() + cb.green() + cc.green()) / 3,
                              (ca.blue() + cb.blue() + cc.blue()) / 3);
            player.fillTriangle(QPolygonF({a, b, c}), mean);
        } else {
            if (!vertex(readU32(itemBytes, o), a, ca) || !vertex(readU32(itemBytes, o + 4), b, cb))
                continue;
            player.fillGradientRectangle(a, b, ca, cb, mode == 1);
        }
    }
}

} // namespace

void playEmf(DeviceContext &player, const EmfDocument &document, const QTransform &deviceToOutput,
             Work &work)
{
    bool emfPlus = false;
    EmfPlusPlayer plus(player, deviceToOutput, work);
    plus.decide(document);
    std::unordered_map<std::uint32_t, GdiObject> objects; // by the file's own handles
    for (const Record &record : document.records) {
        work.charge(1);
        const auto type = static_cast<EmfRecord>(record.type());
        if (plus.skips(type))
            continue;
        // Creating, choosing and deleting objects changes no line already drawn.
        if (type != EmfRecord::MoveToEx && type != EmfRecord::LineTo &&
            type != EmfRecord::SelectObject && type != EmfRecord::CreatePen &&
            type != EmfRecord::CreateBrushIndirect && type != EmfRecord::DeleteObject &&
            type != EmfRecord::ExtCreatePen)
            player.flushLines();
        switch (type) {
        case EmfRecord::PolyBezier:
            player.polyBezier(points32(record, 24, 28, work));
            break;
        case EmfRecord::Polygon:
            player.polygon(points32(record, 24, 28, work), true);
            break;
        case EmfRecord::Polyline:
            player.polygon(points32(record, 24, 28, work), false);
            break;
        case EmfRecord::PolyBezierTo:
            player.polyBezierTo(points32(record, 24, 28, work));
            break;
        case EmfRecord::PolylineTo:
            player.polylineTo(points32(record, 24, 28, work));
            break;
        case EmfRecord::PolyPolyline:
            player.polyPolygon(polyPoints(record, false, work), false);
            break;
        case EmfRecord::PolyPolygon:
            player.polyPolygon(polyPoints(record, false, work), true);
            break;
        case EmfRecord::SetWindowExtEx:
            player.setWindowExtent(QSizeF(record.i32(8), record.i32(12)));
            break;
        case EmfRecord::SetWindowOrgEx:
            player.setWindowOrigin(QPointF(record.i32(8), record.i32(12)));
            break;
        case EmfRecord::SetViewportExtEx:
            player.setViewportExtent(QSizeF(record.i32(8), record.i32(12)));
            break;
        case EmfRecord::SetViewportOrgEx:
            player.setViewportOrigin(QPointF(record.i32(8), record.i32(12)));
            break;
        case EmfRecord::SetPixelV:
            player.pixel(QPointF(record.i32(8), record.i32(12)),
                         player.resolved(colourRef(record.u32(16))));
            break;
        case EmfRecord::SetMapMode:
            player.setMapMode(record.u32(8));
            break;
        case EmfRecord::SetBkMode:
            player.setOpaqueBackground(record.u32(8) == 2);
            break;
        case EmfRecord::SetPolyFillMode:
            player.setFillRule(record.u32(8) == 2 ? Qt::WindingFill : Qt::OddEvenFill);
            break;
        case EmfRecord::SetRop2:
            player.setMixMode(record.u32(8));
            break;
        case EmfRecord::SetStretchBltMode:
            player.setStretchMode(record.u32(8));
            break;
        case EmfRecord::SetBrushOrgEx:
            player.setBrushOrigin(QPoint(record.i32(8), record.i32(12)));
            break;
        case EmfRecord::SetMiterLimit: {
            // Written as an integer by most makers and as a float by some: below 2^23 the
            // bits are no float a limit could be.
            const std::uint32_t limit = record.u32(8);
            player.setMiterLimit(limit < (1u << 23) ? static_cast<double>(limit) : record.f32(8));
            break;
        }
        case EmfRecord::SetTextAlign:
            player.setTextAlign(record.u32(8));
            break;
        case EmfRecord::SetTextColor:
            player.setTextColor(colourRef(record.u32(8)));
            break;
        case EmfRecord::SetBkColor:
            player.setBackgroundColor(colourRef(record.u32(8)));
            break;
        case EmfRecord::OffsetClipRgn:
            player.offsetClip(QPointF(record.i32(8), record.i32(12)));
            break;
        case EmfRecord::MoveToEx:
            player.moveTo(QPointF(record.i32(8), record.i32(12)));
            break;
        case EmfRecord::ExcludeClipRect:
            player.excludeClipRect(record.box32(8));
            break;
        case EmfRecord::IntersectClipRect:
            player.intersectClipRect(record.box32(8));
            break;
        case EmfRecord::ScaleViewportExtEx:
        case EmfRecord::ScaleWindowExtEx: {
            player.scaleExtent(type == EmfRecord::ScaleViewportExtEx, record.i32(8), record.i32(12),
                               record.i32(16), record.i32(20));
            break;
        }
        case EmfRecord::SaveDc:
            player.save();
            break;
        case EmfRecord::RestoreDc:
            player.restore(record.i32(8));
            break;
        case EmfRecord::SetWorldTransform:
            player.setWorldTransform(readXform(record, 8));
            break;
        case EmfRecord::ModifyWorldTransform:
            player.modifyWorldTransform(readXform(record, 8), record.u32(32));
            break;
        case EmfRecord::SelectObject: {
            const std::uint32_t index = record.u32(8);
            if ((index & 0x80000000u) != 0) {
                if (const auto stock = stockObject(index & 0x7FFFFFFFu))
                    player.select(*stock);
            } else if (const auto found = objects.find(index); found != objects.end()) {
                player.select(found->second);
            }
            break;
        }
        case EmfRecord::CreatePen:
            objects[record.u32(8)] = makePen(record.u32(12), record.i32(16), record.u32(24));
            break;
        case EmfRecord::CreateBrushIndirect:
            objects[record.u32(8)] = makeBrush(record.u32(12), record.u32(16), record.u32(20));
            break;
        case EmfRecord::DeleteObject:
            objects.erase(record.u32(8));
            break;
        case EmfRecord::Ellipse:
            player.ellipse(record.box32(8));
            break;
        case EmfRecord::Rectangle:
            player.rectangle(record.box32(8));
            break;
        case EmfRecord::RoundRect:
            player.roundRect(record.box32(8), record.i32(24), record.i32(28));
            break;
        case EmfRecord::Arc:
        case EmfRecord::Chord:
        case EmfRecord::Pie:
        case EmfRecord::ArcTo:
            player.arc(record.box32(8), QPointF(record.i32(24), record.i32(28)),
                       QPointF(record.i32(32), record.i32(36)),
                       type == EmfRecord::Chord ? ArcKind::Chord
                       : type == EmfRecord::Pie ? ArcKind::Pie
                                                : ArcKind::Arc,
                       type == EmfRecord::ArcTo);
            break;
        case EmfRecord::CreatePalette:
            objects[record.u32(8)] = createPalette(record, work);
            break;
        case EmfRecord::SelectPalette: {
            const std::uint32_t index = record.u32(8);
            if ((index & 0x80000000u) != 0) {
                if (const auto stock = stockObject(index & 0x7FFFFFFFu))
                    if (const auto *palette = std::get_if<PaletteObject>(&*stock))
                        player.selectPalette(*palette);
            } else if (const auto found = objects.find(index); found != objects.end()) {
                if (const auto *palette = std::get_if<PaletteObject>(&found->second))
                    player.selectPalette(*palette);
            }
            break;
        }
        case EmfRecord::SetPaletteEntries:
        case EmfRecord::ResizePalette: {
            const auto found = objects.find(record.u32(8));
            const auto *palette =
                found != objects.end() ? std::get_if<PaletteObject>(&found->second) : nullptr;
            if (palette == nullptr || !palette->entries)
                break;
            if (type == EmfRecord::ResizePalette) {
                const std::uint32_t count = record.u32(12);
                work.charge(std::min(count, 1024u));
                resizePalette(*palette->entries, count);
            } else {
                const std::uint32_t count = record.u32(16);
                work.charge(count);
                setPaletteEntries(*palette->entries, record.u32(12),
                                  readPaletteEntries(record, 20, count));
            }
            break;
        }
        case EmfRecord::RealizePalette:
            break; // on a device of true colour, the palette's entries are drawn as they are
        case EmfRecord::SetLayout:
            player.setLayout(record.u32(8));
            break;
        case EmfRecord::LineTo:
            player.lineTo(QPointF(record.i32(8), record.i32(12)));
            break;
        case EmfRecord::SetArcDirection:
            player.setClockwiseArcs(record.u32(8) == 2);
            break;
        case EmfRecord::BeginPath:
            player.beginPath();
            break;
        case EmfRecord::EndPath:
            player.endPath();
            break;
        case EmfRecord::CloseFigure:
            player.closeFigure();
            break;
        case EmfRecord::FillPath:
            player.paintPath(true, false);
            break;
        case EmfRecord::StrokeAndFillPath:
            player.paintPath(true, true);
            break;
        case EmfRecord::StrokePath:
            player.paintPath(false, true);
            break;
        case EmfRecord::SelectClipPath:
            player.selectClipPath(record.u32(8));
            break;
        case EmfRecord::AbortPath:
            player.abortPath();
            break;
        case EmfRecord::ExtSelectClipRgn: {
            const std::uint32_t size = record.u32(8);
            const std::uint32_t mode = record.u32(12);
            if (size == 0) {
                if (mode == 5)
                    player.resetClip();
                break;
            }
            player.combineClip(regionOfData(record, 16, size, player.deviceTransform(), work),
                               mode);
            break;
        }
        case EmfRecord::BitBlt:
            blitRecord(player, record, work, false);
            break;
        case EmfRecord::StretchBlt:
            blitRecord(player, record, work, true);
            break;
        case EmfRecord::SetDiBitsToDevice:
            setDibitsRecord(player, record, work);
            break;
        case EmfRecord::StretchDiBits:
            stretchDibRecord(player, record, work);
            break;
        case EmfRecord::ExtCreateFontIndirectW:
            objects[record.u32(8)] = readLogFont(record, 12, LogFontLayout::Emf);
            break;
        case EmfRecord::ExtTextOutA:
        case EmfRecord::ExtTextOutW:
            textRecord(player, record, type == EmfRecord::ExtTextOutW, work);
            break;
        case EmfRecord::SmallTextOut:
            smallTextRecord(player, record, work);
            break;
        case EmfRecord::PolyBezier16:
            player.polyBezier(points16(record, 24, 28, work));
            break;
        case EmfRecord::Polygon16:
            player.polygon(points16(record, 24, 28, work), true);
            break;
        case EmfRecord::Polyline16:
            player.polygon(points16(record, 24, 28, work), false);
            break;
        case EmfRecord::PolyBezierTo16:
            player.polyBezierTo(points16(record, 24, 28, work));
            break;
        case EmfRecord::PolylineTo16:
            player.polylineTo(points16(record, 24, 28, work));
            break;
        case EmfRecord::PolyPolyline16:
            player.polyPolygon(polyPoints(record, true, work), false);
            break;
        case EmfRecord::PolyPolygon16:
            player.polyPolygon(polyPoints(record, true, work), true);
            break;
        case EmfRecord::CreateMonoBrush:
        case EmfRecord::CreateDibPatternBrushPt: {
            BrushSpec brush;
            brush.kind = BrushSpec::Kind::Pattern;
            const BitmapSource source =
                bitmapIn(record, record.u32(16), record.u32(20), record.u32(24), record.u32(28));
            if (!source.info.empty())
                brush.pattern = decodeDib(source, work, paletteFor(player, record, 12));
            objects[record.u32(8)] = brush;
            break;
        }
        case EmfRecord::ExtCreatePen:
            objects[record.u32(8)] = extPen(player, record, work);
            break;
        case EmfRecord::GradientFill:
            gradientRecord(player, record, work);
            break;
        case EmfRecord::GdiComment:
            if (EmfPlusPlayer::isPlusComment(record)) {
                emfPlus = true;
                plus.play(record);
            }
            break;
        default:
            break; // header, end and records without a drawing
        }
    }
    player.flushLines();
    // A file of EMF+ records that draw nothing would show as an empty picture.
    if (emfPlus && !player.drewAnything())
        throw MetafileError("The metafile holds only EMF+ records");
}

} // namespace mirvane::metafile
