// The WMF dispatcher: each record decoded and played into the device context.

#include "picture/metafile/dib.h"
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
#include <optional>
#include <vector>

namespace mirvane::metafile {

namespace {

class WmfObjects
{
public:
    explicit WmfObjects(std::uint16_t size)
        : slots_(std::max<std::size_t>(size, 1))
    {
        // In ascending order, which is already a heap with the lowest on top.
        free_.resize(slots_.size());
        for (std::size_t i = 0; i < free_.size(); ++i)
            free_[i] = static_cast<std::uint16_t>(i);
    }

    // A new object takes the lowest free slot; with none free it is dropped, as GDI fails to
    // create it. The free slots are a heap, so a table of 65535 slots costs no scan per object.
    void add(GdiObject object)
    {
        if (free_.empty())
            return;
        std::pop_heap(free_.begin(), free_.end(), std::greater<>());
        slots_[free_.back()] = std::move(object);
        free_.pop_back();
    }
    const GdiObject *find(std::uint16_t index) const
    {
        if (index >= slots_.size() || !slots_[index])
            return nullptr;
        return &*slots_[index];
    }
    void remove(std::uint16_t index)
    {
        if (index >= slots_.size() || !slots_[index])
            return;
        slots_[index].reset();
        free_.push_back(index);
        std::push_heap(free_.begin(), free_.end(), std::greater<>());
    }

private:
    std::vector<std::optional<GdiObject>> slots_;
    std::vector<std::uint16_t> free_;
};

Box wmfBox(const Record &record, std::size_t offset) // bottom, right, top, left
{
    return Box{record.i16(offset + 6), record.i16(offset + 4), record.i16(offset + 2),
               record.i16(offset)};
}

QPolygonF wmfPoints(const Record &record, std::size_t countOffset, Work &work)
{
    const std::uint16_t count = record.u16(countOffset);
    const auto bytes = record.slice(countOffset + 2, count, 4);
    work.chargePoints(count);
    QPolygonF points;
    points.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        points.append(QPointF(readI16(bytes, 4 * i), readI16(bytes, 4 * i + 2)));
    return points;
}

QString ansiText(std::span<const std::uint8_t> bytes)
{
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    for (std::uint8_t byte : bytes)
        text.append(QChar(static_cast<char16_t>(byte)));
    return text;
}

} // namespace

void playWmf(DeviceContext &player, const WmfDocument &document, Work &work)
{
    WmfObjects objects(document.objects);
    for (const Record &record : document.records) {
        work.charge(1);
        const auto function = static_cast<WmfRecord>(record.type());
        if (function != WmfRecord::MoveTo && function != WmfRecord::LineTo &&
            function != WmfRecord::SelectObject && function != WmfRecord::CreatePenIndirect &&
            function != WmfRecord::CreateBrushIndirect && function != WmfRecord::DeleteObject)
            player.flushLines();
        switch (function) {
        case WmfRecord::SetWindowOrg: // (y, x)
            player.setWindowOrigin(QPointF(record.i16(8), record.i16(6)));
            break;
        case WmfRecord::SetWindowExt:
            player.setWindowExtent(QSizeF(record.i16(8), record.i16(6)));
            break;
        case WmfRecord::SetViewportOrg:
            player.setViewportOrigin(QPointF(record.i16(8), record.i16(6)));
            break;
        case WmfRecord::SetViewportExt:
            player.setViewportExtent(QSizeF(record.i16(8), record.i16(6)));
            break;
        case WmfRecord::SetMapMode:
            player.setMapMode(record.u16(6));
            break;
        case WmfRecord::SetBkMode:
            player.setOpaqueBackground(record.u16(6) == 2);
            break;
        case WmfRecord::SetPolyFillMode:
            player.setFillRule(record.u16(6) == 2 ? Qt::WindingFill : Qt::OddEvenFill);
            break;
        case WmfRecord::SetRop2:
            player.setMixMode(record.u16(6));
            break;
        case WmfRecord::SetTextAlign:
            player.setTextAlign(record.u16(6));
            break;
        case WmfRecord::SetTextColor:
            player.setTextColor(colourRef(record.u32(6)));
            break;
        case WmfRecord::SetBkColor:
            player.setBackgroundColor(colourRef(record.u32(6)));
            break;
        case WmfRecord::CreatePenIndirect:
            objects.add(makePen(record.u16(6), record.i16(8), record.u32(12)));
            break;
        case WmfRecord::CreateBrushIndirect:
            objects.add(makeBrush(record.u16(6), record.u32(8), record.u16(12)));
            break;
        case WmfRecord::CreateFontIndirect:
            objects.add(readLogFont(record, 6, LogFontLayout::Wmf));
            break;
        case WmfRecord::CreatePalette: { // start (the version), count, entries
            const std::uint16_t count = record.u16(8);
            work.charge(count);
            objects.add(PaletteObject{
                std::make_shared<PaletteEntries>(readPaletteEntries(record, 10, count))});
            break;
        }
        case WmfRecord::SelectPalette:
            if (const GdiObject *object = objects.find(record.u16(6)))
                if (const auto *palette = std::get_if<PaletteObject>(object))
                    player.selectPalette(*palette);
            break;
        case WmfRecord::RealizePalette:
            break; // on a device of true colour, the palette's entries are drawn as they are
        case WmfRecord::SetPalEntries: // of the selected palette: start, count, entries
        case WmfRecord::ResizePalette: {
            const auto &entries = player.selectedPalette();
            if (!entries)
                break; // the default palette stays as it is
            if (function == WmfRecord::ResizePalette) {
                const std::uint16_t count = record.u16(6);
                work.charge(std::min<std::uint16_t>(count, 1024));
                resizePalette(*entries, count);
            } else {
                const std::uint16_t count = record.u16(8);
                work.charge(count);
                setPaletteEntries(*entries, record.u16(6), readPaletteEntries(record, 10, count));
            }
            break;
        }
        case WmfRecord::SetLayout:
            player.setLayout(record.u16(6));
            break;
        case WmfRecord::CreatePatternBrush:
        case WmfRecord::CreateRegion:
            objects.add(OtherObject{});
            break;
        case WmfRecord::DibCreatePatternBrush: {
            BrushSpec brush;
            brush.kind = BrushSpec::Kind::Pattern;
            // A BS_PATTERN brush's colours are its own, whatever the usage field says.
            const bool indexed = record.u16(6) != 3 && record.u16(8) == kDibPalColors;
            if (record.size() > 10)
                if (const auto dib = splitPackedDib(record.slice(10, record.size() - 10), indexed))
                    brush.pattern =
                        decodeDib(*dib, work, indexed ? &player.paletteEntries() : nullptr);
            objects.add(brush);
            break;
        }
        case WmfRecord::SelectObject:
            if (const GdiObject *object = objects.find(record.u16(6)))
                player.select(*object);
            break;
        case WmfRecord::DeleteObject:
            objects.remove(record.u16(6));
            break;
        case WmfRecord::Polygon:
            player.polygon(wmfPoints(record, 6, work), true);
            break;
        case WmfRecord::Polyline:
            player.polygon(wmfPoints(record, 6, work), false);
            break;
        case WmfRecord::PolyPolygon: {
            const std::uint16_t polygons = record.u16(6);
            const auto counts = record.slice(8, polygons, 2);
            std::uint64_t offset = 8 + std::uint64_t{polygons} * 2;
            std::vector<QPolygonF> all;
            for (std::size_t p = 0; p < polygons; ++p) {
                const std::uint16_t count = readU16(counts, 2 * p);
                const auto bytes = record.slice(offset, count, 4);
                work.chargePoints(count);
                QPolygonF points;
                for (std::size_t i = 0; i < count; ++i)
                    points.append(QPointF(readI16(bytes, 4 * i), readI16(bytes, 4 * i + 2)));
                all.push_back(points);
                offset += std::uint64_t{count} * 4;
            }
            player.polyPolygon(all, true);
            break;
        }
        case WmfRecord::Rectangle:
            player.rectangle(wmfBox(record, 6));
            break;
        case WmfRecord::Ellipse:
            player.ellipse(wmfBox(record, 6));
            break;
        case WmfRecord::RoundRect: // (height, width, box)
            player.roundRect(wmfBox(record, 10), record.i16(8), record.i16(6));
            break;
        case WmfRecord::Arc:
        case WmfRecord::Pie:
        case WmfRecord::Chord:
            player.arc(wmfBox(record, 14), QPointF(record.i16(12), record.i16(10)),
                       QPointF(record.i16(8), record.i16(6)),
                       function == WmfRecord::Pie     ? ArcKind::Pie
                       : function == WmfRecord::Chord ? ArcKind::Chord
                                                      : ArcKind::Arc);
            break;
        case WmfRecord::MoveTo:
            player.moveTo(QPointF(record.i16(8), record.i16(6)));
            break;
        case WmfRecord::LineTo:
            player.lineTo(QPointF(record.i16(8), record.i16(6)));
            break;
        case WmfRecord::SaveDc:
            player.save();
            break;
        case WmfRecord::RestoreDc:
            player.restore(record.i16(6));
            break;
        case WmfRecord::IntersectClipRect:
        case WmfRecord::ExcludeClipRect: {
            const Box box = wmfBox(record, 6);
            if (function == WmfRecord::IntersectClipRect)
                player.intersectClipRect(box);
            else
                player.excludeClipRect(box);
            break;
        }
        case WmfRecord::TextOut: { // count, string (padded), y, x
            const std::uint16_t count = record.u16(6);
            const std::uint64_t padded = (std::uint64_t{count} + 1) & ~std::uint64_t{1};
            const QString characters = ansiText(record.slice(8, count));
            const QPointF at(record.i16(static_cast<std::size_t>(8 + padded + 2)),
                             record.i16(static_cast<std::size_t>(8 + padded)));
            player.text(at, characters, {}, 0, std::nullopt);
            break;
        }
        case WmfRecord::ExtTextOut: { // y, x, count, options, [rect], string, [dx]
            const QPointF at(record.i16(8), record.i16(6));
            const std::uint16_t count = record.u16(10);
            const std::uint16_t options = record.u16(12);
            std::size_t offset = 14;
            std::optional<QRectF> rect;
            if ((options & 0x06) != 0) {
                const Box box{record.i16(14), record.i16(16), record.i16(18), record.i16(20)};
                rect = DeviceContext::rectOf(box);
                offset = 22;
            }
            const QString characters = ansiText(record.slice(offset, count));
            const std::uint64_t afterText =
                offset + ((std::uint64_t{count} + 1) & ~std::uint64_t{1});
            std::vector<double> advances;
            if (afterText + std::uint64_t{count} * 2 <= record.size()) {
                const auto bytes = record.slice(afterText, count, 2);
                for (std::size_t i = 0; i < count; ++i)
                    advances.push_back(readI16(bytes, 2 * i));
            }
            player.text(at, characters, advances, options, rect);
            break;
        }
        case WmfRecord::DibStretchBlt: // rop, srcH, srcW, srcY, srcX, destH, destW, destY, destX,
                                       // DIB
        case WmfRecord::StretchDib: {  // rop, usage, srcH, srcW, srcY, srcX, destH, destW, destY,
                                       // destX, DIB
            const std::size_t base = function == WmfRecord::StretchDib ? 12 : 10;
            const std::uint32_t rop = record.u32(6);
            const double sh = record.i16(base);
            const double sw = record.i16(base + 2);
            const double sy = record.i16(base + 4);
            const double sx = record.i16(base + 6);
            const double dh = record.i16(base + 8);
            const double dw = record.i16(base + 10);
            const double dy = record.i16(base + 12);
            const double dx = record.i16(base + 14);
            const std::size_t dibAt = base + 16;
            // DIBSTRETCHBLT's colour table is always of colours.
            const bool indexed =
                function == WmfRecord::StretchDib && record.u16(10) == kDibPalColors;
            const QSizeF scale = player.bitmapScale(dw, dh, QSizeF(sw, sh), rop);
            QImage image;
            std::optional<BitmapSource> dib;
            if (record.size() > dibAt)
                dib = splitPackedDib(record.slice(dibAt, record.size() - dibAt), indexed);
            if (dib)
                image = decodeDib(*dib, work, indexed ? &player.paletteEntries() : nullptr, scale);
            double top = sy;
            if (!image.isNull() && record.i32(dibAt + 8) > 0)
                top = record.i32(dibAt + 8) - sy - sh;
            const QRectF source(sx, top, sw, sh);
            player.blit(dx, dy, dw, dh, image, dib ? sourceIn(image, *dib, source) : source, rop);
            break;
        }
        case WmfRecord::SetDibToDev: { // usage, scans, start, y, x (source), height, width, y, x
            const bool indexed = record.u16(6) == kDibPalColors;
            constexpr std::size_t kDibAt = 24;
            if (record.size() <= kDibAt)
                break;
            const auto dib = splitPackedDib(record.slice(kDibAt, record.size() - kDibAt), indexed);
            if (!dib)
                break;
            const auto band = dibBand(*dib, record.i16(14), record.i16(12), record.i16(18),
                                      record.i16(16), record.u16(10), record.u16(8), work,
                                      indexed ? &player.paletteEntries() : nullptr);
            if (!band)
                break;
            constexpr std::uint32_t kSrcCopy = 0x00CC0020;
            player.blit(record.i16(22) + band->offset.x(), record.i16(20) + band->offset.y(),
                        band->source.width(), band->source.height(), band->image, band->source,
                        kSrcCopy);
            break;
        }
        default:
            break;
        }
    }
    player.flushLines();
}

} // namespace mirvane::metafile
