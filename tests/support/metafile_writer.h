#pragma once

// Writes small EMF and WMF files record by record, for the tests and the benchmark. Record
// numbers come by name from picture/metafile_records.h; the writer checks nothing, so a test can
// write a damaged record as easily as a good one.

#include "picture/metafile/emf_plus_records.h"
#include "picture/metafile/records.h"

#include <QByteArray>
#include <QColor>
#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QString>

#include <cstring>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

namespace mirvane::testing {

inline void put32(QByteArray &bytes, quint32 value)
{
    const char le[4] = {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF),
                        static_cast<char>((value >> 16) & 0xFF),
                        static_cast<char>((value >> 24) & 0xFF)};
    bytes.append(le, 4);
}

inline void put16(QByteArray &bytes, quint16 value)
{
    const char le[2] = {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
    bytes.append(le, 2);
}

// A colour as GDI's COLORREF (0x00BBGGRR).
[[nodiscard]] inline quint32 colorRef(QRgb rgb)
{
    return static_cast<quint32>(qRed(rgb)) | (static_cast<quint32>(qGreen(rgb)) << 8) |
           (static_cast<quint32>(qBlue(rgb)) << 16);
}

[[nodiscard]] inline quint32 floatBits(float value)
{
    quint32 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The payload of POLYGON16, POLYLINE16 and the other records of a bounds box, a count and
// 16-bit points.
[[nodiscard]] inline QByteArray pointsPayload16(const std::vector<QPoint> &points)
{
    QByteArray payload;
    payload.reserve(20 + 4 * static_cast<qsizetype>(points.size()));
    for (int i = 0; i < 4; ++i) // bounds, not used for drawing
        put32(payload, 0);
    put32(payload, static_cast<quint32>(points.size()));
    for (const QPoint &p : points) {
        put16(payload, static_cast<quint16>(static_cast<qint16>(p.x())));
        put16(payload, static_cast<quint16>(static_cast<qint16>(p.y())));
    }
    return payload;
}

// EXTSELECTCLIPRGN's payload: a region of rectangles in device pixels, combined in the mode.
[[nodiscard]] inline QByteArray clipRegion(quint32 mode, const std::vector<QRect> &rects)
{
    const auto count = static_cast<quint32>(rects.size());
    QByteArray payload;
    put32(payload, 32 + count * 16);
    put32(payload, mode);
    for (quint32 v : {32u, 1u, count, count * 16, 0u, 0u, 1000u, 1000u})
        put32(payload, v);
    for (const QRect &r : rects)
        for (int v : {r.left(), r.top(), r.right() + 1, r.bottom() + 1})
            put32(payload, static_cast<quint32>(v));
    return payload;
}

// EXTCREATEFONTINDIRECTW's payload: a font of this height (negative: the glyphs', positive:
// the cell's), face and escapement (tenths of a degree) into the object table's index.
[[nodiscard]] inline QByteArray logFont(qint32 index, qint32 height, const QString &face,
                                        qint32 escapement = 0)
{
    QByteArray payload;
    put32(payload, static_cast<quint32>(index));
    put32(payload, static_cast<quint32>(height));
    put32(payload, 0); // width
    put32(payload, static_cast<quint32>(escapement));
    put32(payload, static_cast<quint32>(escapement)); // orientation
    put32(payload, 400);
    put32(payload, 0); // italic, underline, strike-out, charset
    put32(payload, 0); // precisions, quality, pitch
    for (int i = 0; i < 32; ++i)
        put16(payload, i < face.size() ? face[i].unicode() : 0);
    return payload;
}

// EXTTEXTOUTW's payload at (x, y); with an advance, every character is that far from the one
// before.
[[nodiscard]] inline QByteArray extTextOutW(qint32 x, qint32 y, const QString &text,
                                            std::optional<qint32> advance = std::nullopt,
                                            quint32 options = 0)
{
    QByteArray payload;
    for (int i = 0; i < 4; ++i) // bounds
        put32(payload, 0);
    put32(payload, 1);               // graphics mode
    put32(payload, floatBits(1.0f)); // scales
    put32(payload, floatBits(1.0f));
    put32(payload, static_cast<quint32>(x)); // reference point
    put32(payload, static_cast<quint32>(y));
    put32(payload, static_cast<quint32>(text.size()));
    put32(payload, 76); // string offset, from the record's start
    put32(payload, options);
    for (int i = 0; i < 4; ++i) // rectangle
        put32(payload, 0);
    const qsizetype stringBytes = (text.size() * 2 + 3) / 4 * 4;
    put32(payload, advance ? static_cast<quint32>(76 + stringBytes) : 0u); // advances
    for (QChar c : text)
        put16(payload, c.unicode());
    while (payload.size() % 4 != 0)
        payload.append('\0');
    if (advance)
        for (qsizetype i = 0; i < text.size(); ++i)
            put32(payload, static_cast<quint32>(*advance));
    return payload;
}

// SMALLTEXTOUT's payload at (x, y): with 0x100 in options it has no bounds, with 0x200 its
// characters are a byte each.
[[nodiscard]] inline QByteArray smallTextOut(qint32 x, qint32 y, const QString &text,
                                             quint32 options)
{
    QByteArray payload;
    put32(payload, static_cast<quint32>(x));
    put32(payload, static_cast<quint32>(y));
    put32(payload, static_cast<quint32>(text.size()));
    put32(payload, options);
    put32(payload, 1);               // graphics mode
    put32(payload, floatBits(1.0f)); // scales
    put32(payload, floatBits(1.0f));
    if ((options & 0x100) == 0)
        for (int i = 0; i < 4; ++i) // bounds
            put32(payload, 0);
    for (QChar c : text) {
        if ((options & 0x200) != 0)
            payload.append(static_cast<char>(c.unicode()));
        else
            put16(payload, c.unicode());
    }
    while (payload.size() % 4 != 0)
        payload.append('\0');
    return payload;
}

// A DIB: its header with colour table or masks, and its bits.
struct Dib
{
    QByteArray info;
    QByteArray bits;
    qint32 width = 0;
    qint32 height = 0;
};

// A 24-bit DIB stored bottom-up: rowsBottomUp holds the picture's bottom row first.
[[nodiscard]] inline Dib dib24(int width, int height, const std::vector<QRgb> &rowsBottomUp)
{
    Dib dib{{}, {}, width, height};
    put32(dib.info, 40);
    put32(dib.info, static_cast<quint32>(width));
    put32(dib.info, static_cast<quint32>(height));
    put16(dib.info, 1);
    put16(dib.info, 24);
    for (int i = 0; i < 6; ++i)
        put32(dib.info, 0);
    for (int row = 0; row < height; ++row) {
        QByteArray line;
        for (int col = 0; col < width; ++col) {
            const QRgb c = rowsBottomUp[static_cast<std::size_t>(row * width + col)];
            line.append(static_cast<char>(qBlue(c)));
            line.append(static_cast<char>(qGreen(c)));
            line.append(static_cast<char>(qRed(c)));
        }
        while (line.size() % 4 != 0)
            line.append('\0');
        dib.bits += line;
    }
    return dib;
}

// STRETCHDIBITS's payload: the whole DIB drawn into (x, y, cx, cy) with SRCCOPY.
// The start both DIB-copying records share: bounds, the destination's corner, the source's
// corner and size (the whole DIB).
[[nodiscard]] inline QByteArray dibRecordStart(qint32 x, qint32 y, const Dib &dib)
{
    QByteArray payload;
    for (int i = 0; i < 4; ++i)
        put32(payload, 0);
    for (qint32 v : {x, y, 0, 0, dib.width, dib.height})
        put32(payload, static_cast<quint32>(v));
    return payload;
}

[[nodiscard]] inline QByteArray stretchDiBits(qint32 x, qint32 y, qint32 cx, qint32 cy,
                                              const Dib &dib)
{
    QByteArray payload = dibRecordStart(x, y, dib);
    const auto infoSize = static_cast<quint32>(dib.info.size());
    put32(payload, 80);                                    // offBmiSrc
    put32(payload, infoSize);                              // cbBmiSrc
    put32(payload, 80 + infoSize);                         // offBitsSrc
    put32(payload, static_cast<quint32>(dib.bits.size())); // cbBitsSrc
    put32(payload, 0);                                     // DIB_RGB_COLORS
    put32(payload, 0x00CC0020);                            // SRCCOPY
    put32(payload, static_cast<quint32>(cx));
    put32(payload, static_cast<quint32>(cy));
    return payload + dib.info + dib.bits;
}

// SETDIBITSTODEVICE's payload: the whole DIB at (x, y), its rows from the first on.
[[nodiscard]] inline QByteArray setDiBitsToDevice(qint32 x, qint32 y, const Dib &dib)
{
    QByteArray payload = dibRecordStart(x, y, dib);
    const auto infoSize = static_cast<quint32>(dib.info.size());
    for (quint32 v : {76u, infoSize, 76 + infoSize, static_cast<quint32>(dib.bits.size()), 0u, 0u,
                      static_cast<quint32>(dib.height)})
        put32(payload, v);
    return payload + dib.info + dib.bits;
}

// The same for a band: the header of the whole DIB, the bits of `scans` rows from `startScan`
// on, and the source rectangle in the whole DIB (x, y from its lower left).
[[nodiscard]] inline QByteArray setDiBitsBand(qint32 x, qint32 y, const QByteArray &wholeInfo,
                                              const QByteArray &bandBits, const QRect &source,
                                              quint32 startScan, quint32 scans, quint32 usage = 0)
{
    QByteArray payload;
    for (int i = 0; i < 4; ++i)
        put32(payload, 0);
    for (qint32 v : {x, y, source.x(), source.y(), source.width(), source.height()})
        put32(payload, static_cast<quint32>(v));
    const auto infoSize = static_cast<quint32>(wholeInfo.size());
    for (quint32 v : {76u, infoSize, 76 + infoSize, static_cast<quint32>(bandBits.size()), usage,
                      startScan, scans})
        put32(payload, v);
    return payload + wholeInfo + bandBits;
}

// An 8-bit DIB stored bottom-up whose colour table holds the given entries as they are written:
// quads of colours for DIB_RGB_COLORS, or 16-bit palette indices for DIB_PAL_COLORS.
[[nodiscard]] inline Dib dib8(int width, int height, const QByteArray &table, int entries,
                              const std::vector<quint8> &pixelsBottomUp)
{
    Dib dib{{}, {}, width, height};
    put32(dib.info, 40);
    put32(dib.info, static_cast<quint32>(width));
    put32(dib.info, static_cast<quint32>(height));
    put16(dib.info, 1);
    put16(dib.info, 8);
    for (quint32 v : {0u, 0u, 0u, 0u, static_cast<quint32>(entries), 0u})
        put32(dib.info, v);
    dib.info += table;
    for (int row = 0; row < height; ++row) {
        QByteArray line;
        for (int col = 0; col < width; ++col)
            line.append(
                static_cast<char>(pixelsBottomUp[static_cast<std::size_t>(row * width + col)]));
        while (line.size() % 4 != 0)
            line.append('\0');
        dib.bits += line;
    }
    return dib;
}

// EMF+ records, written into one EMR_COMMENT by EmfWriter::plus(). Coordinates are in world
// units, which are device pixels until a transform says otherwise. Colours are ARGB.
class EmfPlusWriter
{
public:
    using Type = metafile::EmfPlusRecord;

    // A record of flags and 32-bit fields (floats as their bits).
    EmfPlusWriter &record(Type type, quint16 flags, std::initializer_list<quint32> fields = {})
    {
        QByteArray data;
        for (quint32 f : fields)
            put32(data, f);
        return raw(type, flags, data);
    }

    EmfPlusWriter &raw(Type type, quint16 flags, QByteArray data)
    {
        while (data.size() % 4 != 0)
            data.append('\0');
        put16(records_, metafile::number(type));
        put16(records_, flags);
        put32(records_, static_cast<quint32>(12 + data.size()));
        put32(records_, static_cast<quint32>(data.size()));
        records_ += data;
        return *this;
    }

    EmfPlusWriter &header(bool dual)
    {
        return record(Type::Header, dual ? metafile::kEmfPlusDual : 0, {0xDBC01002u, 0u, 96u, 96u});
    }

    // An object of a kind (metafile::EmfPlusObject) in slot id.
    EmfPlusWriter &object(metafile::EmfPlusObject kind, quint8 id, const QByteArray &data)
    {
        return raw(Type::Object, static_cast<quint16>((static_cast<int>(kind) << 8) | id), data);
    }

    [[nodiscard]] static QByteArray solidBrushData(quint32 argb)
    {
        QByteArray data;
        for (quint32 v : {0xDBC01002u, 0u, argb})
            put32(data, v);
        return data;
    }

    EmfPlusWriter &solidBrush(quint8 id, quint32 argb)
    {
        return object(metafile::EmfPlusObject::Brush, id, solidBrushData(argb));
    }

    // A gradient's blend: its count, the positions, then the factors.
    [[nodiscard]] static QByteArray blendData(const std::vector<std::pair<float, float>> &blend)
    {
        QByteArray data;
        put32(data, static_cast<quint32>(blend.size()));
        for (const auto &b : blend)
            put32(data, floatBits(b.first));
        for (const auto &b : blend)
            put32(data, floatBits(b.second));
        return data;
    }

    // A gradient across the rectangle from left to right, with optional blend factors (how far
    // from the start colour to the end one) at positions along it.
    EmfPlusWriter &linearBrush(quint8 id, const QRectF &across, quint32 start, quint32 end,
                               const std::vector<std::pair<float, float>> &blend = {})
    {
        QByteArray data;
        for (quint32 v : {0xDBC01002u, 4u, blend.empty() ? 0u : 0x08u, 0u})
            put32(data, v);
        for (double v : {across.x(), across.y(), across.width(), across.height()})
            put32(data, floatBits(static_cast<float>(v)));
        for (quint32 v : {start, end, 0u, 0u})
            put32(data, v);
        if (!blend.empty())
            data += blendData(blend);
        return object(metafile::EmfPlusObject::Brush, id, data);
    }

    // A pen of a width in world units and a solid colour; dash 0 solid, 1 dashed, 2 dotted.
    EmfPlusWriter &pen(quint8 id, float width, quint32 argb, qint32 dash = 0)
    {
        QByteArray data;
        for (quint32 v : {0xDBC01002u, 0u, dash != 0 ? 0x20u : 0u, 0u, floatBits(width)})
            put32(data, v);
        if (dash != 0)
            put32(data, static_cast<quint32>(dash));
        data += solidBrushData(argb);
        return object(metafile::EmfPlusObject::Pen, id, data);
    }

    // A solid pen of a width in world units whose brush is given as its data.
    EmfPlusWriter &penOfBrush(quint8 id, float width, const QByteArray &brush)
    {
        QByteArray data;
        for (quint32 v : {0xDBC01002u, 0u, 0u, 0u, floatBits(width)})
            put32(data, v);
        return object(metafile::EmfPlusObject::Pen, id, data + brush);
    }

    // A path object's data: float points, and a point type for each (0 start, 1 line, 3 Bézier,
    // 0x80 closing the figure).
    [[nodiscard]] static QByteArray pathData(const std::vector<QPointF> &points,
                                             const std::vector<quint8> &types)
    {
        QByteArray data;
        for (quint32 v : {0xDBC01002u, static_cast<quint32>(points.size()), 0u})
            put32(data, v);
        for (const QPointF &p : points) {
            put32(data, floatBits(static_cast<float>(p.x())));
            put32(data, floatBits(static_cast<float>(p.y())));
        }
        for (quint8 t : types)
            data.append(static_cast<char>(t));
        return data;
    }

    // A path of one closed polygon, with float points.
    EmfPlusWriter &polygonPath(quint8 id, const std::vector<QPointF> &points)
    {
        std::vector<quint8> types;
        for (std::size_t i = 0; i < points.size(); ++i)
            types.push_back(i == 0 ? 0x00 : i + 1 == points.size() ? 0x81 : 0x01);
        return object(metafile::EmfPlusObject::Path, id, pathData(points, types));
    }

    // A font of an em size in world units.
    EmfPlusWriter &font(quint8 id, float emSize, const QString &family)
    {
        QByteArray data;
        for (quint32 v :
             {0xDBC01002u, floatBits(emSize), 0u, 0u, 0u, static_cast<quint32>(family.size())})
            put32(data, v);
        for (QChar c : family)
            put16(data, c.unicode());
        return object(metafile::EmfPlusObject::Font, id, data);
    }

    // FILLRECTS of one rectangle in a solid colour.
    EmfPlusWriter &fillRect(const QRectF &r, quint32 argb)
    {
        return record(
            Type::FillRects, 0x8000,
            {argb, 1u, floatBits(static_cast<float>(r.x())), floatBits(static_cast<float>(r.y())),
             floatBits(static_cast<float>(r.width())), floatBits(static_cast<float>(r.height()))});
    }

    // The same with the brush object in slot id.
    EmfPlusWriter &fillRectWith(const QRectF &r, quint8 id)
    {
        return record(
            Type::FillRects, 0,
            {id, 1u, floatBits(static_cast<float>(r.x())), floatBits(static_cast<float>(r.y())),
             floatBits(static_cast<float>(r.width())), floatBits(static_cast<float>(r.height()))});
    }

    // DRAWLINES through float points with the pen in slot id.
    EmfPlusWriter &drawLines(quint8 penId, const std::vector<QPointF> &points)
    {
        QByteArray data;
        put32(data, static_cast<quint32>(points.size()));
        for (const QPointF &p : points) {
            put32(data, floatBits(static_cast<float>(p.x())));
            put32(data, floatBits(static_cast<float>(p.y())));
        }
        return raw(Type::DrawLines, penId, data);
    }

    // DRAWSTRING in a solid colour, the font in slot fontId, no string format, from the
    // layout rectangle's top left (an empty rectangle: no wrapping).
    EmfPlusWriter &drawString(quint8 fontId, quint32 argb, const QRectF &layout,
                              const QString &text)
    {
        QByteArray data;
        for (quint32 v : {argb, 0xFFu, static_cast<quint32>(text.size())})
            put32(data, v);
        for (double v : {layout.x(), layout.y(), layout.width(), layout.height()})
            put32(data, floatBits(static_cast<float>(v)));
        for (QChar c : text)
            put16(data, c.unicode());
        return raw(Type::DrawString, static_cast<quint16>(0x8000 | fontId), data);
    }

    // A hatch brush of a hatch style, its foreground over its background.
    EmfPlusWriter &hatchBrush(quint8 id, quint32 style, quint32 fore, quint32 back)
    {
        QByteArray data;
        for (quint32 v : {0xDBC01002u, 1u, style, fore, back})
            put32(data, v);
        return object(metafile::EmfPlusObject::Brush, id, data);
    }

    // An image object of uncompressed pixels in a pixel format, rows from the top, with the
    // palette that the indexed formats carry.
    [[nodiscard]] static QByteArray bitmapData(qint32 width, qint32 height, qint32 stride,
                                               quint32 format, const QByteArray &pixels,
                                               const std::vector<quint32> &palette = {})
    {
        QByteArray data;
        for (quint32 v : {0xDBC01002u, 1u, static_cast<quint32>(width),
                          static_cast<quint32>(height), static_cast<quint32>(stride), format, 0u})
            put32(data, v);
        if ((format & 0x00010000) != 0) {
            put32(data, 0);
            put32(data, static_cast<quint32>(palette.size()));
            for (quint32 c : palette)
                put32(data, c);
        }
        return data + pixels;
    }

    // An image object of a metafile (1 WMF, 2 WMF with its placeable header, 3 EMF, 4 and 5
    // EMF with EMF+ records) of these bytes.
    [[nodiscard]] static QByteArray metafileData(quint32 type, const QByteArray &bytes)
    {
        QByteArray data;
        for (quint32 v : {0xDBC01002u, 2u, type, static_cast<quint32>(bytes.size())})
            put32(data, v);
        return data + bytes;
    }

    // A texture brush of an image object's data, its wrap mode (0 tile, 1 to 3 flipped, 4
    // clamped) and the transform of the image onto the world.
    EmfPlusWriter &textureBrush(quint8 id, qint32 wrap, std::initializer_list<float> matrix,
                                const QByteArray &image)
    {
        QByteArray data;
        for (quint32 v :
             {0xDBC01002u, 2u, matrix.size() == 6 ? 0x02u : 0u, static_cast<quint32>(wrap)})
            put32(data, v);
        for (float v : matrix)
            put32(data, floatBits(v));
        return object(metafile::EmfPlusObject::Brush, id, data + image);
    }

    // A path gradient bounded by points: its centre's colour, the surround colours, then its
    // optional blend (positions from the boundary to the centre, and factors) and focus scales.
    EmfPlusWriter &pathGradient(quint8 id, QPointF centre, quint32 centreColour,
                                const std::vector<QPointF> &boundary,
                                const std::vector<quint32> &surround,
                                const std::vector<std::pair<float, float>> &blend = {},
                                std::optional<QPointF> focus = std::nullopt)
    {
        return object(metafile::EmfPlusObject::Brush, id,
                      pathGradientData(centre, centreColour, boundary, surround, blend, focus));
    }

    // The brush data of such a gradient, as a pen carries it.
    [[nodiscard]] static QByteArray
    pathGradientData(QPointF centre, quint32 centreColour, const std::vector<QPointF> &boundary,
                     const std::vector<quint32> &surround,
                     const std::vector<std::pair<float, float>> &blend = {},
                     std::optional<QPointF> focus = std::nullopt)
    {
        QByteArray data;
        const quint32 flags = (blend.empty() ? 0u : 0x08u) | (focus ? 0x40u : 0u);
        for (quint32 v :
             {0xDBC01002u, 3u, flags, 0u, centreColour, floatBits(static_cast<float>(centre.x())),
              floatBits(static_cast<float>(centre.y())), static_cast<quint32>(surround.size())})
            put32(data, v);
        for (quint32 c : surround)
            put32(data, c);
        put32(data, static_cast<quint32>(boundary.size()));
        for (const QPointF &p : boundary) {
            put32(data, floatBits(static_cast<float>(p.x())));
            put32(data, floatBits(static_cast<float>(p.y())));
        }
        if (!blend.empty())
            data += blendData(blend);
        if (focus) {
            put32(data, 2);
            put32(data, floatBits(static_cast<float>(focus->x())));
            put32(data, floatBits(static_cast<float>(focus->y())));
        }
        return data;
    }

    // DRAWIMAGE of the image object in slot id, a source rectangle of its pixels onto a
    // destination rectangle of the world.
    EmfPlusWriter &drawImage(quint8 id, const QRectF &source, const QRectF &dest)
    {
        QByteArray data;
        put32(data, 0); // no image attributes
        put32(data, 2); // source in pixels
        for (const QRectF &r : {source, dest})
            for (double v : {r.x(), r.y(), r.width(), r.height()})
                put32(data, floatBits(static_cast<float>(v)));
        return raw(Type::DrawImage, id, data);
    }

    EmfPlusWriter &translate(float dx, float dy)
    {
        return record(Type::TranslateWorldTransform, 0, {floatBits(dx), floatBits(dy)});
    }

    // The payload of the EMR_COMMENT: its data size, "EMF+" and the records.
    [[nodiscard]] QByteArray comment() const
    {
        QByteArray payload;
        put32(payload, static_cast<quint32>(4 + records_.size()));
        put32(payload, metafile::kEmfPlusSignature);
        return payload + records_;
    }

private:
    QByteArray records_;
};

// An EMF of a reference device of 1000 x 1000 pixels on 250 x 250 mm whose frame is the whole
// device (unless frame() says otherwise): one logical unit of MM_TEXT is a device pixel, and 10
// of them make one pixel of a 100 x 100 drawing.
class EmfWriter
{
public:
    using Type = metafile::EmfRecord;

    // A record of 32-bit parameters.
    EmfWriter &record(Type type, std::initializer_list<qint64> parameters)
    {
        QByteArray payload;
        for (qint64 p : parameters)
            put32(payload, static_cast<quint32>(p));
        return raw(type, payload);
    }

    // A record with its payload (after type and size), padded to 4 bytes.
    EmfWriter &raw(Type type, QByteArray payload)
    {
        while (payload.size() % 4 != 0)
            payload.append('\0');
        put32(records_, metafile::number(type));
        put32(records_, static_cast<quint32>(8 + payload.size()));
        records_ += payload;
        ++count_;
        return *this;
    }

    // An EMR_COMMENT of EMF+ records.
    EmfWriter &plus(const EmfPlusWriter &records)
    {
        return raw(Type::GdiComment, records.comment());
    }

    EmfWriter &brush(quint32 index, QRgb colour)
    {
        record(Type::CreateBrushIndirect, {index, 0, colorRef(colour), 0});
        return record(Type::SelectObject, {index});
    }

    // CREATEPEN (style, width in logical units, colour), selected.
    EmfWriter &pen(quint32 index, quint32 style, qint32 width, QRgb colour)
    {
        record(Type::CreatePen, {index, style, width, 0, colorRef(colour)});
        return record(Type::SelectObject, {index});
    }

    // EXTCREATEPEN with a solid brush; style carries PenGeometric for a pen of its own width,
    // and 7 in its low bits for the dashes and gaps given.
    EmfWriter &extPen(quint32 index, quint32 style, quint32 width, QRgb colour,
                      const std::vector<quint32> &dashes = {})
    {
        QByteArray payload;
        for (quint32 v : {index, 0u, 0u, 0u, 0u, style, width, 0u, colorRef(colour), 0u,
                          static_cast<quint32>(dashes.size())})
            put32(payload, v);
        for (quint32 dash : dashes)
            put32(payload, dash);
        raw(Type::ExtCreatePen, payload);
        return record(Type::SelectObject, {index});
    }

    // EXTCREATEPEN whose strokes are painted with a brush of LOGBRUSH's style: a hatch of the
    // colour, or the pattern's DIB (its colour table read as usage says).
    EmfWriter &brushedPen(quint32 index, quint32 style, quint32 width, quint32 brushStyle,
                          quint32 colour, quint32 hatch, const Dib *pattern = nullptr)
    {
        QByteArray payload;
        const quint32 infoSize = pattern ? static_cast<quint32>(pattern->info.size()) : 0u;
        const quint32 bitsSize = pattern ? static_cast<quint32>(pattern->bits.size()) : 0u;
        const quint32 infoAt = pattern ? 52u : 0u;
        for (quint32 v : {index, infoAt, infoSize, pattern ? infoAt + infoSize : 0u, bitsSize,
                          style, width, brushStyle, colour, hatch, 0u})
            put32(payload, v);
        if (pattern)
            payload += pattern->info + pattern->bits;
        raw(Type::ExtCreatePen, payload);
        return record(Type::SelectObject, {index});
    }

    // CREATEPALETTE of these colours into the index, then selected and realized.
    EmfWriter &palette(quint32 index, const std::vector<QRgb> &colours)
    {
        QByteArray payload;
        put32(payload, index);
        put16(payload, 0x0300);
        put16(payload, static_cast<quint16>(colours.size()));
        for (QRgb c : colours)
            put32(payload, colorRef(c));
        raw(Type::CreatePalette, payload);
        record(Type::SelectPalette, {index});
        return record(Type::RealizePalette, {});
    }

    EmfWriter &noPen() { return record(Type::SelectObject, {metafile::StockNullPen}); }

    EmfWriter &rectangle(int left, int top, int right, int bottom)
    {
        return record(Type::Rectangle, {left, top, right, bottom});
    }

    // POLYGON16, POLYLINE16 and the other records of a bounds box, a count and 16-bit points.
    EmfWriter &points16(Type type, const std::vector<QPoint> &points)
    {
        return raw(type, pointsPayload16(points));
    }

    // The same with 32-bit points (POLYGON, POLYLINE...).
    EmfWriter &points32(Type type, const std::vector<QPoint> &points)
    {
        QByteArray payload;
        payload.reserve(20 + 8 * static_cast<qsizetype>(points.size()));
        for (int i = 0; i < 4; ++i)
            put32(payload, 0);
        put32(payload, static_cast<quint32>(points.size()));
        for (const QPoint &p : points) {
            put32(payload, static_cast<quint32>(p.x()));
            put32(payload, static_cast<quint32>(p.y()));
        }
        return raw(type, payload);
    }

    EmfWriter &frame(qint32 right, qint32 bottom)
    {
        frameRight_ = right;
        frameBottom_ = bottom;
        return *this;
    }

    [[nodiscard]] qsizetype size() const { return 88 + records_.size() + 20; }

    [[nodiscard]] QByteArray bytes(bool withEnd = true) const
    {
        QByteArray file;
        file.reserve(size());
        put32(file, metafile::number(Type::Header));
        put32(file, 88);
        for (qint32 v : {0, 0, 999, 999}) // bounds
            put32(file, static_cast<quint32>(v));
        for (qint32 v : {0, 0, frameRight_, frameBottom_}) // frame, 0.01 mm
            put32(file, static_cast<quint32>(v));
        put32(file, 0x464D4520);
        put32(file, 0x10000);
        put32(file, static_cast<quint32>(88 + records_.size() + (withEnd ? 20 : 0)));
        put32(file, static_cast<quint32>(count_ + 2));
        put16(file, 16); // handles
        put16(file, 0);
        for (quint32 v : {0u, 0u, 0u, 1000u, 1000u, 250u, 250u}) // description, palette, device
            put32(file, v);
        file += records_;
        if (withEnd)
            for (quint32 v : {metafile::number(Type::Eof), 20u, 0u, 16u, 20u})
                put32(file, v);
        return file;
    }

private:
    QByteArray records_;
    int count_ = 0;
    qint32 frameRight_ = 25000;
    qint32 frameBottom_ = 25000;
};

// The placeable header's box (logical units) and its units per inch.
struct WmfPlaceable
{
    qint16 left = 0;
    qint16 top = 0;
    qint16 right = 1000;
    qint16 bottom = 1000;
    quint16 unitsPerInch = 1000;
};

// A WMF, with a placeable header when it is given a box, and an object table of the given size.
class WmfWriter
{
public:
    using Function = metafile::WmfRecord;

    using Placeable = WmfPlaceable;

    explicit WmfWriter(std::optional<Placeable> placeable = Placeable{}, quint16 objects = 16)
        : placeable_(placeable)
        , objects_(objects)
    {
    }

    // A record of 16-bit parameters, in the order the file stores them.
    WmfWriter &record(Function function, std::initializer_list<qint32> words)
    {
        QByteArray payload;
        for (qint32 w : words)
            put16(payload, static_cast<quint16>(w));
        return raw(function, payload);
    }

    // A record with its payload after the function number, padded to a word.
    WmfWriter &raw(Function function, QByteArray payload)
    {
        if (payload.size() % 2 != 0)
            payload.append('\0');
        put32(records_, static_cast<quint32>(3 + payload.size() / 2));
        put16(records_, metafile::number(function));
        records_ += payload;
        return *this;
    }

    // CREATEBRUSHINDIRECT (solid) into the lowest free slot, then selected from slot.
    WmfWriter &brush(quint16 slot, QRgb colour)
    {
        const quint32 ref = colorRef(colour);
        record(Function::CreateBrushIndirect,
               {0, static_cast<qint32>(ref & 0xFFFF), static_cast<qint32>(ref >> 16), 0});
        return record(Function::SelectObject, {slot});
    }

    // CREATEPENINDIRECT (style, width, colour) into the lowest free slot, then selected from slot.
    WmfWriter &pen(quint16 slot, quint16 style, qint16 width, QRgb colour)
    {
        const quint32 ref = colorRef(colour);
        record(Function::CreatePenIndirect, {style, width, 0, static_cast<qint32>(ref & 0xFFFF),
                                             static_cast<qint32>(ref >> 16)});
        return record(Function::SelectObject, {slot});
    }

    // RECTANGLE, whose parameters the file stores bottom first.
    WmfWriter &rectangle(int left, int top, int right, int bottom)
    {
        return record(Function::Rectangle, {bottom, right, top, left});
    }

    [[nodiscard]] QByteArray bytes() const
    {
        QByteArray file;
        if (placeable_) {
            put32(file, 0x9AC6CDD7);
            put16(file, 0);
            for (qint32 v :
                 {placeable_->left, placeable_->top, placeable_->right, placeable_->bottom})
                put16(file, static_cast<quint16>(v));
            put16(file, placeable_->unitsPerInch);
            put32(file, 0);
            put16(file, 0); // checksum, not checked
        }
        for (quint16 v : {quint16{1}, quint16{9}, quint16{0x0300}})
            put16(file, v);
        put32(file, static_cast<quint32>((18 + records_.size() + 6) / 2));
        put16(file, objects_);
        put32(file, 0); // largest record, not used
        put16(file, 0);
        file += records_;
        put32(file, 3);
        put16(file, metafile::number(Function::Eof));
        return file;
    }

private:
    std::optional<Placeable> placeable_;
    quint16 objects_;
    QByteArray records_;
};

} // namespace mirvane::testing
