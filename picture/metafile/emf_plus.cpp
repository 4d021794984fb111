// The EMF+ player: objects (brushes, pens, paths, regions, fonts, string formats) kept by their
// ids, the world and page transforms with their saved states and containers, the clip, and
// the drawing records, each charged to the budget before it draws.

#include "picture/metafile/emf_plus.h"

#include "picture/metafile/dib.h"
#include "picture/metafile/emf_plus_paint.h"
#include "picture/metafile/emf_plus_records.h"
#include "picture/metafile/font_faces.h"
#include "picture/metafile/players.h"
#include "picture/png_chunks.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImageReader>
#include <QLinearGradient>
#include <QRawFont>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <numbers>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

namespace mirvane::metafile {

namespace {

constexpr std::size_t kData = 12; // an EMF+ record's data, after type, flags, size and data size

// What looking a font up and making it costs, as for EMF text.
constexpr std::uint64_t kFontUnits = 20000;

// What a call to draw an image costs beyond its pixels and any call's set-up (plusPainter): Qt
// works out the transformed source and sets up its fetch, about a microsecond however small
// the image drawn.
constexpr std::uint64_t kImageCallUnits = 64;

// How deep the nodes of a region may nest; deeper ones are a damaged object.
constexpr int kMaxRegionDepth = 64;

// Flags of the drawing records.
constexpr std::uint16_t kSolidColour = 0x8000; // the brush field is a colour, not an object
constexpr std::uint16_t kCompressed = 0x4000;  // 16-bit integer points and rectangles
constexpr std::uint16_t kClosed = 0x2000;      // DrawLines: a closed figure
constexpr std::uint16_t kRelative = 0x0800;    // points relative to the one before
constexpr std::uint16_t kAppend = 0x2000;      // transform records: after the current one

QColor argb(std::uint32_t value)
{
    return QColor::fromRgba(value);
}

struct StringFormat
{
    std::uint32_t flags = 0;
    std::uint32_t alignment = 0;     // 0 near, 1 centre, 2 far
    std::uint32_t lineAlignment = 0; // the same, down the layout box
};

struct PlusFont
{
    float emSize = 12;
    std::uint32_t unit = 3;
    std::uint32_t style = 0;
    QString family;
};

// A brush: one Qt draws (solid, linear gradient, texture, hatch tile), or a path gradient,
// shaded when it is used.
struct PlusBrush
{
    enum class Space {
        World,   // the brush's transform maps it onto the world
        Drawing, // hatches: whole pixels of the drawing, from the rendering origin
    };
    QBrush brush;
    Space space = Space::World;
    std::shared_ptr<const PathGradient> pathGradient;
    // A texture drawn once, not repeated: its image's rectangle in the brush's space.
    std::optional<QRectF> clampTo;

    [[nodiscard]] bool none() const { return !pathGradient && brush.style() == Qt::NoBrush; }
};

// A pen's cap (LineCap): a shape in units of the pen's width, as custom caps are, where Qt has
// no cap of its own for it.
std::optional<QPainterPath> capShape(std::int32_t cap)
{
    QPainterPath shape;
    switch (cap) {
    case 3: // triangle
        shape.moveTo(-0.5, 0);
        shape.lineTo(0, 0.5);
        shape.lineTo(0.5, 0);
        break;
    case 0x11: // square anchor
        shape.addRect(QRectF(-1, -1, 2, 2));
        break;
    case 0x12: // round anchor
        shape.addEllipse(QPointF(0, 0), 1, 1);
        break;
    case 0x13: // diamond anchor
        shape.moveTo(0, -1);
        shape.lineTo(1, 0);
        shape.lineTo(0, 1);
        shape.lineTo(-1, 0);
        break;
    case 0x14: // arrow anchor: its tip at the end
        shape.moveTo(0, 0);
        shape.lineTo(1, -2);
        shape.lineTo(-1, -2);
        break;
    case 1: // square, for a pen whose two ends differ
        shape.addRect(QRectF(-0.5, 0, 1, 0.5));
        break;
    case 2: // round, likewise
        shape.addEllipse(QPointF(0, 0), 0.5, 0.5);
        break;
    default:
        return std::nullopt;
    }
    shape.closeSubpath();
    return shape;
}

struct PlusPen
{
    PlusBrush brush;
    float width = 1;
    std::uint32_t unit = 0;
    Qt::PenStyle style = Qt::SolidLine;
    QList<qreal> dashes;
    float dashOffset = 0;
    Qt::PenCapStyle cap = Qt::FlatCap;
    Qt::PenJoinStyle join = Qt::MiterJoin;
    float miterLimit = 10;
    // Custom caps (arrowheads), in units of the pen's width: x across the line, y along it
    // outwards from its end, so that a cap's points behind the end have negative y.
    struct Cap
    {
        QPainterPath shape;
        bool filled = true;
    };
    std::optional<Cap> startCap;
    std::optional<Cap> endCap;
};

// A region's tree of nodes, mapped to the drawing when it is used (the transform then counts).
struct RegionNode
{
    std::uint32_t type = 0x10000003; // infinite
    QRectF rect;
    QPainterPath path;
    int left = -1;
    int right = -1;
};

struct PlusRegion
{
    std::vector<RegionNode> nodes; // the root first
};

// An image object: a bitmap, or a metafile kept as it came and drawn at the size it is drawn.
struct EmbeddedMetafile
{
    QByteArray bytes;
    std::optional<EmfDocument> emf;
    std::optional<WmfDocument> wmf;
    QSizeF size; // the whole picture, in the units of DrawImage's source rectangle
};

struct PlusImage
{
    QImage bitmap;
    std::shared_ptr<const EmbeddedMetafile> metafile;

    [[nodiscard]] bool isNull() const { return bitmap.isNull() && !metafile; }
    [[nodiscard]] QSizeF size() const { return metafile ? metafile->size : QSizeF(bitmap.size()); }
};

using PlusObject = std::variant<std::monostate, PlusBrush, PlusPen, QPainterPath, PlusRegion,
                                PlusFont, StringFormat, PlusImage>;

// How deep metafile images may hold metafile images; deeper ones are left out. The players of
// the files inside run on the same thread, inside the outer one's drawing.
constexpr int kMaxMetafileDepth = 4;
thread_local int metafileDepth = 0;

// The largest side, and the most pixels, that a metafile image is drawn at before it is drawn
// onto the drawing (a larger one is drawn smaller and scaled up). Each image nested inside
// keeps two such images while it plays, so that the deepest nesting stays near 100 MB.
constexpr int kMaxEmbeddedSide = 4096;
constexpr std::int64_t kMaxEmbeddedPixels = 3 * 1024 * 1024;

// One level deeper into metafile images while it lives.
struct Deeper
{
    Deeper() { ++metafileDepth; }
    ~Deeper() { --metafileDepth; }
    Deeper(const Deeper &) = delete;
    Deeper &operator=(const Deeper &) = delete;
};

// An embedded metafile played onto the image as it stands, to the same budget.
void playOnto(QImage &image, const EmbeddedMetafile &metafile, Work &work)
{
    QPainter painter(&image);
    const QSizeF area(image.width(), image.height());
    if (metafile.emf)
        playFitted(painter, *metafile.emf, area, work);
    else if (metafile.wmf)
        playFitted(painter, *metafile.wmf, area, work);
}

// An embedded metafile drawn into an image of this size, transparent where it draws nothing;
// a null image when it is nested too deep or turns out damaged. Its records may combine
// with what lies beneath (a bitmap ANDed onto the page, say), so it is played onto white and
// onto black: what differs between the two is how much of the page shows through.
QImage renderEmbedded(const EmbeddedMetafile &metafile, QSize size, Work &work)
{
    if (metafileDepth >= kMaxMetafileDepth || size.isEmpty() || size.width() > kMaxEmbeddedSide ||
        size.height() > kMaxEmbeddedSide ||
        std::int64_t{size.width()} * size.height() > kMaxEmbeddedPixels)
        return {};
    work.charge(static_cast<std::uint64_t>(size.width()) *
                static_cast<std::uint64_t>(size.height()));
    QImage onWhite(size, QImage::Format_ARGB32_Premultiplied);
    QImage onBlack(size, QImage::Format_ARGB32_Premultiplied);
    if (onWhite.isNull() || onBlack.isNull())
        return {};
    for (QImage *image : {&onWhite, &onBlack}) {
        image->setDotsPerMeterX(3780);
        image->setDotsPerMeterY(3780);
    }
    const Deeper deeper;
    try {
        onWhite.fill(Qt::white);
        playOnto(onWhite, metafile, work);
        onBlack.fill(Qt::black);
        playOnto(onBlack, metafile, work);
    } catch (const TooComplex &) {
        throw; // the budget is the whole file's
    } catch (const MetafileError &) {
        return {};
    }
    // Over black a pixel is its colour times its cover, premultiplied; over white the page
    // adds what it does not cover.
    for (int y = 0; y < size.height(); ++y) {
        const auto *white = reinterpret_cast<const QRgb *>(onWhite.constScanLine(y));
        auto *black = reinterpret_cast<QRgb *>(onBlack.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const QRgb w = white[x];
            const QRgb b = black[x];
            const int shows = (std::max(qRed(w) - qRed(b), 0) + std::max(qGreen(w) - qGreen(b), 0) +
                               std::max(qBlue(w) - qBlue(b), 0)) /
                              3;
            const int cover = 255 - shows;
            black[x] = qRgba(std::min(qRed(b), cover), std::min(qGreen(b), cover),
                             std::min(qBlue(b), cover), cover);
        }
    }
    return onBlack;
}

// An embedded metafile played onto a copy of the pixels it will cover, which are then put back:
// its records combine with the page itself, as they would on the device (a bitmap ANDed on
// twice is the same as once). False when it is nested too deep, too large, or damaged.
bool playOntoPage(QImage &pixels, const EmbeddedMetafile &metafile, Work &work)
{
    const QSize size = pixels.size();
    if (metafileDepth >= kMaxMetafileDepth || size.isEmpty() || size.width() > kMaxEmbeddedSide ||
        size.height() > kMaxEmbeddedSide ||
        std::int64_t{size.width()} * size.height() > kMaxEmbeddedPixels)
        return false;
    work.charge(static_cast<std::uint64_t>(size.width()) *
                static_cast<std::uint64_t>(size.height()) / 2);
    const Deeper deeper;
    try {
        playOnto(pixels, metafile, work);
    } catch (const TooComplex &) {
        throw; // the budget is the whole file's
    } catch (const MetafileError &) {
        return false;
    }
    return true;
}

// Fields of an EMF+ record or object, read from a position that moves on.
class Reader
{
public:
    Reader(const Record &record, std::size_t at, std::size_t end)
        : record_(record)
        , at_(at)
        , end_(end)
    {
    }
    std::uint32_t u32()
    {
        need(4);
        const std::uint32_t v = record_.u32(at_);
        at_ += 4;
        return v;
    }
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    std::int16_t i16()
    {
        need(2);
        const std::int16_t v = record_.i16(at_);
        at_ += 2;
        return v;
    }
    std::uint8_t u8()
    {
        need(1);
        return record_.u8(at_++);
    }
    float f32()
    {
        need(4);
        const float v = record_.f32(at_);
        at_ += 4;
        return v;
    }
    void skip(std::uint64_t bytes)
    {
        need(bytes);
        at_ += static_cast<std::size_t>(bytes);
    }
    QRectF rectF()
    {
        // One declaration a field: the order of a call's arguments is not the order they run.
        const float x = f32(), y = f32(), w = f32(), h = f32();
        return QRectF(x, y, w, h);
    }
    QTransform matrix()
    {
        const float m11 = f32(), m12 = f32(), m21 = f32(), m22 = f32(), dx = f32(), dy = f32();
        return QTransform(m11, m12, m21, m22, dx, dy);
    }
    QString utf16(std::uint32_t characters)
    {
        need(std::uint64_t{characters} * 2);
        QString text;
        text.reserve(static_cast<qsizetype>(characters));
        for (std::uint32_t i = 0; i < characters; ++i)
            text.append(QChar(record_.u16(at_ + 2 * std::size_t{i})));
        at_ += std::size_t{characters} * 2;
        return text;
    }
    void need(std::uint64_t bytes) const
    {
        if (bytes > end_ - at_)
            throw MetafileError("An EMF+ record ends early");
    }
    // A reader of the next bytes alone, which this one passes over.
    Reader part(std::uint64_t bytes)
    {
        need(bytes);
        Reader inner(record_, at_, at_ + static_cast<std::size_t>(bytes));
        at_ += static_cast<std::size_t>(bytes);
        return inner;
    }
    // The next bytes, passed over.
    std::span<const std::uint8_t> bytes(std::uint64_t count)
    {
        need(count);
        const auto span = record_.slice(at_, count);
        at_ += static_cast<std::size_t>(count);
        return span;
    }
    [[nodiscard]] std::size_t at() const { return at_; }
    [[nodiscard]] std::size_t left() const { return end_ - at_; }

private:
    const Record &record_;
    std::size_t at_;
    std::size_t end_;
};

// The pixels of a device in a unit of GDI+ (world and display units as pixels).
double unitScale(std::uint32_t unit, double dpi)
{
    switch (unit) {
    case 3: // point
        return dpi / 72.0;
    case 4: // inch
        return dpi;
    case 5: // document, 1/300 inch
        return dpi / 300.0;
    case 6: // millimetre
        return dpi / 25.4;
    default:
        return 1.0;
    }
}

// A relative point's coordinate: 7 bits signed in one byte, or 15 bits in two.
double relativeCoordinate(Reader &in)
{
    const std::uint8_t first = in.u8();
    if ((first & 0x80) == 0)
        return (first & 0x40) != 0 ? first - 128 : first;
    const int value = ((first & 0x7F) << 8) | in.u8();
    return (value & 0x4000) != 0 ? value - 32768 : value;
}

QPolygonF readPoints(Reader &in, std::uint32_t count, std::uint16_t flags, Work &work)
{
    // The record must hold the points before they are charged: a count past its end is a
    // damaged record, not a costly one.
    const bool small = (flags & kCompressed) != 0;
    in.need(std::uint64_t{count} * ((flags & kRelative) != 0 ? 2 : small ? 4 : 8));
    work.chargePoints(count);
    QPolygonF points;
    if ((flags & kRelative) != 0) {
        points.reserve(static_cast<qsizetype>(count));
        QPointF at;
        for (std::uint32_t i = 0; i < count; ++i) {
            const double dx = relativeCoordinate(in);
            const double dy = relativeCoordinate(in);
            at += QPointF(dx, dy);
            points.append(at);
        }
        return points;
    }
    points.reserve(static_cast<qsizetype>(count));
    for (std::uint32_t i = 0; i < count; ++i) {
        if (small) {
            const double x = in.i16();
            points.append(QPointF(x, in.i16()));
        } else {
            const double x = in.f32();
            points.append(QPointF(x, in.f32()));
        }
    }
    return points;
}

QRectF readRect(Reader &in, bool small)
{
    if (!small)
        return in.rectF();
    const double x = in.i16(), y = in.i16(), w = in.i16(), h = in.i16();
    return QRectF(x, y, w, h);
}

QPainterPath readPath(Reader &in, Work &work)
{
    in.u32(); // version
    const std::uint32_t count = in.u32();
    const std::uint32_t flags = in.u32();
    const QPolygonF points =
        readPoints(in, count, static_cast<std::uint16_t>(flags & 0xC800), work);
    std::vector<std::uint8_t> types;
    types.reserve(std::min<std::size_t>(count, in.left()));
    if ((flags & 0x1000) != 0) { // run-length types
        while (types.size() < count) {
            const std::uint8_t run = in.u8();
            const std::uint8_t type = in.u8();
            const std::size_t times = std::min<std::size_t>(run & 0x3F, count - types.size());
            types.insert(types.end(), times, type);
        }
    } else {
        in.need(count);
        for (std::uint32_t i = 0; i < count; ++i)
            types.push_back(in.u8());
    }
    QPainterPath path;
    const auto n = static_cast<std::size_t>(points.size());
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t kind = types[i] & 0x07;
        const QPointF p = points[static_cast<qsizetype>(i)];
        if (kind == 0 || path.elementCount() == 0) {
            path.moveTo(p);
        } else if (kind == 3 && i + 2 < n) {
            path.cubicTo(p, points[static_cast<qsizetype>(i + 1)],
                         points[static_cast<qsizetype>(i + 2)]);
            i += 2;
        } else {
            path.lineTo(p);
        }
        if ((types[i] & 0x80) != 0)
            path.closeSubpath();
    }
    return path;
}

// A cardinal spline through the points as Bézier curves, as GDI+ draws it: each point's
// tangent is the chord between its neighbours, times the tension and GDI+'s 0.3.
QPainterPath cardinal(const QPolygonF &points, double tension, bool closed, Work &work,
                      qsizetype first = 0, qsizetype segments = -1)
{
    QPainterPath path;
    const qsizetype n = points.size();
    if (n < 2)
        return path;
    // Each point becomes a curve of three: the two control points are charged as the file's
    // points were, before the path is made.
    work.chargePoints(2 * static_cast<std::uint64_t>(n));
    const double t = std::clamp(tension, 0.0, 10.0) * 0.3;
    const auto at = [&](qsizetype i) {
        if (closed)
            return points[((i % n) + n) % n];
        return points[std::clamp<qsizetype>(i, 0, n - 1)];
    };
    const qsizetype last = closed ? n : n - 1;
    const qsizetype end = segments < 0 ? last : std::min(last, first + segments);
    if (first >= end)
        return path;
    path.moveTo(at(first));
    for (qsizetype i = first; i < end; ++i) {
        const QPointF c1 = at(i) + (at(i + 1) - at(i - 1)) * t;
        const QPointF c2 = at(i + 1) - (at(i + 2) - at(i)) * t;
        path.cubicTo(c1, c2, at(i + 1));
    }
    if (closed)
        path.closeSubpath();
    return path;
}

// Qt makes a table of 1024 colours from a gradient's stops, and shows no more than that table
// holds; but every fill with the brush goes over all its stops again, to find its table among
// those it keeps. A gradient of more stops is sampled down to this many, evenly along it.
constexpr qsizetype kMaxStops = 1024;

// The colour of ordered stops at t: the nearest stop's before the first and past the last.
QColor colourAt(const QGradientStops &stops, qsizetype next, double t)
{
    if (next == 0)
        return stops.front().second;
    if (next >= stops.size())
        return stops.back().second;
    const QGradientStop &a = stops[next - 1];
    const QGradientStop &b = stops[next];
    const double span = b.first - a.first;
    const double k = span > 0 ? (t - a.first) / span : 1.0;
    const auto mix = [k](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * k)); };
    return QColor(mix(a.second.red(), b.second.red()), mix(a.second.green(), b.second.green()),
                  mix(a.second.blue(), b.second.blue()), mix(a.second.alpha(), b.second.alpha()));
}

// Colours and their positions along a gradient, as Qt's stops (positions kept in order).
void setStops(QGradient &gradient, const std::vector<float> &positions,
              const std::vector<QColor> &colours, Work &work)
{
    QGradientStops stops;
    double last = 0;
    for (std::size_t i = 0; i < positions.size() && i < colours.size(); ++i) {
        last = std::clamp(static_cast<double>(positions[i]), last, 1.0);
        stops.append({last, colours[i]});
    }
    if (stops.size() > kMaxStops) {
        QGradientStops sampled;
        sampled.reserve(kMaxStops);
        qsizetype next = 0; // the first stop at or past t
        for (qsizetype k = 0; k < kMaxStops; ++k) {
            const double t = static_cast<double>(k) / static_cast<double>(kMaxStops - 1);
            while (next < stops.size() && stops[next].first < t)
                ++next;
            sampled.append({t, colourAt(stops, next, t)});
        }
        stops = std::move(sampled);
    }
    work.charge(static_cast<std::uint64_t>(stops.size()));
    if (stops.size() >= 2)
        gradient.setStops(stops);
}

// Blend factors: how far from the start colour to the end one at each position.
void setBlend(QGradient &gradient, QColor start, QColor end, const std::vector<float> &positions,
              const std::vector<float> &factors, Work &work)
{
    std::vector<QColor> colours;
    for (float f : factors) {
        const double t = std::clamp(static_cast<double>(f), 0.0, 1.0);
        const auto mix = [t](int a, int b) {
            return static_cast<int>(std::lround(a + (b - a) * t));
        };
        colours.push_back(QColor(mix(start.red(), end.red()), mix(start.green(), end.green()),
                                 mix(start.blue(), end.blue()), mix(start.alpha(), end.alpha())));
    }
    setStops(gradient, positions, colours, work);
}

// A count, then that many positions, then as many values (blend factors or colours).
template <typename Value, typename Read>
void readBlend(Reader &in, std::vector<float> &positions, std::vector<Value> &values, Work &work,
               Read read)
{
    const std::uint32_t count = in.u32();
    in.need(std::uint64_t{count} * 8);
    work.charge(count);
    for (std::uint32_t i = 0; i < count; ++i)
        positions.push_back(in.f32());
    for (std::uint32_t i = 0; i < count; ++i)
        values.push_back(read(in));
}

float readFactor(Reader &in)
{
    return in.f32();
}

QColor readColour(Reader &in)
{
    return argb(in.u32());
}

PlusImage readImage(Reader &in, Work &work);

// Optional blend data of a gradient: preset colours (flag 0x04) or blend factors (0x08 across,
// 0x10 down: the first given is taken).
void readBlendData(Reader &in, std::uint32_t flags, std::vector<float> &positions,
                   std::vector<QColor> &presets, std::vector<float> &factors, Work &work)
{
    if ((flags & 0x04) != 0) {
        readBlend(in, positions, presets, work, readColour);
    } else if ((flags & 0x18) != 0) {
        readBlend(in, positions, factors, work, readFactor);
        if ((flags & 0x18) == 0x18) { // both: the second is read past
            std::vector<float> more;
            std::vector<float> moreFactors;
            readBlend(in, more, moreFactors, work, readFactor);
        }
    }
}

// A texture brush's image as one tile of its wrap mode: mirrored copies beside it for the
// flipping modes. Bitmaps are drawn a pixel to a world unit, metafiles at their own size.
QImage textureTile(const PlusImage &image, std::int32_t wrap, Work &work)
{
    QImage tile = image.bitmap;
    if (image.metafile) {
        const QSizeF size = image.metafile->size;
        if (!(size.width() >= 1 && size.height() >= 1) || size.width() > kMaxEmbeddedSide ||
            size.height() > kMaxEmbeddedSide)
            return {};
        tile = renderEmbedded(*image.metafile,
                              QSize(static_cast<int>(std::ceil(size.width())),
                                    static_cast<int>(std::ceil(size.height()))),
                              work);
    }
    if (tile.isNull())
        return {};
    const bool flipX = wrap == 1 || wrap == 3;
    const bool flipY = wrap == 2 || wrap == 3;
    if (!flipX && !flipY)
        return tile;
    if (tile.width() > kMaxEmbeddedSide / 2 || tile.height() > kMaxEmbeddedSide / 2)
        return tile;
    const int w = tile.width();
    const int h = tile.height();
    QImage whole(flipX ? 2 * w : w, flipY ? 2 * h : h, QImage::Format_ARGB32_Premultiplied);
    if (whole.isNull())
        return tile;
    work.charge(static_cast<std::uint64_t>(whole.width()) *
                static_cast<std::uint64_t>(whole.height()) / 2);
    whole.fill(Qt::transparent);
    QPainter painter(&whole);
    painter.drawImage(0, 0, tile);
    if (flipX)
        painter.drawImage(w, 0, tile.mirrored(true, false));
    if (flipY)
        painter.drawImage(0, h, tile.mirrored(false, true));
    if (flipX && flipY)
        painter.drawImage(w, h, tile.mirrored(true, true));
    return whole;
}

PlusBrush readBrush(Reader &in, Work &work)
{
    in.u32(); // version
    const std::uint32_t type = in.u32();
    PlusBrush made;
    switch (type) {
    case 0: // solid
        made.brush = QBrush(argb(in.u32()));
        return made;
    case 1: { // hatch: its pattern in whole pixels of the drawing
        const std::uint32_t style = in.u32();
        const QColor fore = argb(in.u32());
        const QColor back = argb(in.u32());
        if (style >= kHatchStyles) {
            made.brush = QBrush(fore);
            return made;
        }
        made.brush = QBrush(hatchTile(style, fore, back));
        made.space = PlusBrush::Space::Drawing;
        return made;
    }
    case 2: { // texture
        const std::uint32_t flags = in.u32();
        const std::int32_t wrap = in.i32();
        QTransform transform;
        if ((flags & 0x02) != 0)
            transform = in.matrix();
        const PlusImage image = readImage(in, work);
        const QImage tile = textureTile(image, wrap, work);
        if (tile.isNull())
            return made;
        made.brush = QBrush(tile);
        made.brush.setTransform(transform);
        if (wrap == 4)
            made.clampTo = QRectF(QPointF(0, 0), image.size());
        return made;
    }
    case 4: { // linear gradient
        const std::uint32_t flags = in.u32();
        const std::int32_t wrap = in.i32();
        const QRectF rect = in.rectF();
        const QColor start = argb(in.u32());
        const QColor end = argb(in.u32());
        in.skip(8);
        QTransform transform;
        if ((flags & 0x02) != 0)
            transform = in.matrix();
        // The gradient runs across the rectangle, left to right, before the brush's transform.
        QLinearGradient gradient(rect.topLeft(), rect.topRight());
        gradient.setColorAt(0, start);
        gradient.setColorAt(1, end);
        std::vector<float> positions;
        std::vector<QColor> presets;
        std::vector<float> factors;
        readBlendData(in, flags, positions, presets, factors, work);
        if (!presets.empty())
            setStops(gradient, positions, presets, work);
        else if (!factors.empty())
            setBlend(gradient, start, end, positions, factors, work);
        gradient.setSpread(wrap == 0   ? QGradient::RepeatSpread
                           : wrap == 4 ? QGradient::PadSpread
                                       : QGradient::ReflectSpread);
        made.brush = QBrush(gradient);
        made.brush.setTransform(transform);
        return made;
    }
    case 3: { // path gradient: shaded from its centre out to its boundary when it is used
        auto gradient = std::make_shared<PathGradient>();
        const std::uint32_t flags = in.u32();
        in.i32(); // wrap: the gradient is drawn inside its boundary only
        gradient->centreColour = argb(in.u32());
        const double cx = in.f32();
        gradient->centre = QPointF(cx, in.f32());
        const std::uint32_t surrounding = in.u32();
        in.need(std::uint64_t{surrounding} * 4);
        work.charge(surrounding);
        for (std::uint32_t i = 0; i < surrounding; ++i)
            gradient->surround.push_back(argb(in.u32()));
        if ((flags & 0x01) != 0) {
            Reader pathIn = in.part(in.u32());
            gradient->boundary = readPath(pathIn, work);
        } else {
            const std::uint32_t count = in.u32();
            gradient->boundary.addPolygon(readPoints(in, count, 0, work));
        }
        if ((flags & 0x02) != 0)
            gradient->transform = in.matrix();
        readBlendData(in, flags, gradient->positions, gradient->presets, gradient->factors, work);
        if ((flags & 0x40) != 0) {
            in.u32(); // the count of scales, two
            const double fx = in.f32();
            gradient->focus = QPointF(fx, in.f32());
            if (!std::isfinite(gradient->focus.x()) || !std::isfinite(gradient->focus.y()))
                gradient->focus = QPointF();
        }
        // Positions run from the boundary to the centre, as the shading counts them.
        for (float &p : gradient->positions)
            p = std::clamp(std::isfinite(p) ? p : 0.0f, 0.0f, 1.0f);
        for (std::size_t i = 1; i < gradient->positions.size(); ++i)
            gradient->positions[i] = std::max(gradient->positions[i], gradient->positions[i - 1]);
        // Worked out once: pens and text use it at every stroke, and a file may give millions
        // of surround colours.
        gradient->mean = meanColour(*gradient);
        made.pathGradient = std::move(gradient);
        return made;
    }
    default:
        return made;
    }
}

// A custom line cap of its byte count: an adjustable arrow, or a path to fill or stroke.
std::optional<PlusPen::Cap> readCap(Reader &outer, Work &work)
{
    Reader in = outer.part(outer.u32());
    std::optional<PlusPen::Cap> cap;
    in.u32(); // version
    const std::uint32_t type = in.u32();
    if (type == 1) { // adjustable arrow: its width across, its height back along the line
        const double width = std::clamp(static_cast<double>(in.f32()), 0.0, 100.0);
        const double height = std::clamp(static_cast<double>(in.f32()), 0.0, 100.0);
        in.f32(); // middle inset
        const bool filled = in.u32() != 0;
        QPainterPath arrow;
        arrow.moveTo(-width / 2, -height);
        arrow.lineTo(0, 0);
        arrow.lineTo(width / 2, -height);
        if (filled)
            arrow.closeSubpath();
        cap = PlusPen::Cap{arrow, filled};
    } else if (type == 0) {
        const std::uint32_t flags = in.u32();
        in.skip(44); // base cap and inset, the stroke's caps, join and mitre, scale, hot spots
        if ((flags & 0x03) != 0) {
            Reader shapeIn = in.part(in.u32());
            QPainterPath shape = readPath(shapeIn, work);
            const QRectF reach = shape.controlPointRect();
            if (reach.width() <= 100 && reach.height() <= 100)
                cap = PlusPen::Cap{shape, (flags & 0x01) != 0};
        }
    }
    return cap;
}

PlusPen readPen(Reader &in, Work &work)
{
    in.u32(); // version
    in.u32(); // type
    const std::uint32_t flags = in.u32();
    PlusPen pen;
    pen.unit = in.u32();
    pen.width = in.f32();
    if ((flags & 0x0001) != 0) {
        // A transform of the pen's shape: its width scaled as the transform scales areas.
        const QTransform shape = in.matrix();
        const double scale = std::sqrt(std::abs(shape.determinant()));
        if (std::isfinite(scale) && scale > 1e-3 && scale < 1e3)
            pen.width = static_cast<float>(pen.width * scale);
    }
    std::int32_t startCap = 0;
    std::int32_t endCap = 0;
    if ((flags & 0x0002) != 0)
        startCap = in.i32();
    if ((flags & 0x0004) != 0)
        endCap = in.i32();
    // Qt has one cap for both ends: it draws them when they are the same flat, square or round
    // cap; others are shapes at each end, as custom caps are.
    if (startCap == endCap && startCap >= 0 && startCap <= 2) {
        pen.cap = startCap == 1 ? Qt::SquareCap : startCap == 2 ? Qt::RoundCap : Qt::FlatCap;
    } else {
        pen.cap = Qt::FlatCap;
        if (const auto shape = capShape(startCap))
            pen.startCap = PlusPen::Cap{*shape, true};
        if (const auto shape = capShape(endCap))
            pen.endCap = PlusPen::Cap{*shape, true};
    }
    if ((flags & 0x0008) != 0) {
        const std::uint32_t join = in.u32();
        pen.join = join == 1 ? Qt::BevelJoin : join == 2 ? Qt::RoundJoin : Qt::MiterJoin;
    }
    if ((flags & 0x0010) != 0)
        pen.miterLimit = in.f32();
    if ((flags & 0x0020) != 0) {
        switch (in.i32()) {
        case 1:
            pen.style = Qt::DashLine;
            break;
        case 2:
            pen.style = Qt::DotLine;
            break;
        case 3:
            pen.style = Qt::DashDotLine;
            break;
        case 4:
            pen.style = Qt::DashDotDotLine;
            break;
        case 5:
            pen.style = Qt::CustomDashLine;
            break;
        default:
            break;
        }
    }
    if ((flags & 0x0040) != 0)
        in.f32(); // the dashes' cap
    if ((flags & 0x0080) != 0)
        pen.dashOffset = in.f32();
    if ((flags & 0x0100) != 0) {
        const std::uint32_t count = in.u32();
        in.need(std::uint64_t{count} * 4);
        work.charge(count);
        for (std::uint32_t i = 0; i < count; ++i)
            pen.dashes.append(std::clamp(static_cast<double>(in.f32()), 0.01, 1000.0));
        if (pen.dashes.size() % 2 != 0 || pen.dashes.isEmpty())
            pen.dashes.append(pen.dashes.isEmpty() ? 1.0 : pen.dashes.back());
        pen.dashes = pen.dashes.mid(0, 64);
    }
    if (pen.style == Qt::CustomDashLine && pen.dashes.isEmpty())
        pen.style = Qt::SolidLine;
    if ((flags & 0x0200) != 0)
        in.i32(); // alignment
    if ((flags & 0x0400) != 0)
        in.skip(std::uint64_t{in.u32()} * 4); // compound lines, a count of floats
    if ((flags & 0x0800) != 0)
        pen.startCap = readCap(in, work);
    if ((flags & 0x1000) != 0)
        pen.endCap = readCap(in, work);
    pen.brush = readBrush(in, work);
    return pen;
}

int readRegionNode(Reader &in, PlusRegion &region, int depth, Work &work)
{
    if (depth > kMaxRegionDepth || region.nodes.size() > 100000)
        throw MetafileError("An EMF+ region nests too deep");
    work.charge(1);
    const auto index = static_cast<int>(region.nodes.size());
    region.nodes.emplace_back();
    const std::uint32_t type = in.u32();
    region.nodes[static_cast<std::size_t>(index)].type = type;
    if (type >= 1 && type <= 5) {
        const int left = readRegionNode(in, region, depth + 1, work);
        const int right = readRegionNode(in, region, depth + 1, work);
        region.nodes[static_cast<std::size_t>(index)].left = left;
        region.nodes[static_cast<std::size_t>(index)].right = right;
    } else if (type == 0x10000000) {
        region.nodes[static_cast<std::size_t>(index)].rect = in.rectF();
    } else if (type == 0x10000001) {
        const std::uint32_t size = in.u32();
        in.need(size);
        region.nodes[static_cast<std::size_t>(index)].path = readPath(in, work);
    } else if (type != 0x10000002 && type != 0x10000003) {
        throw MetafileError("An EMF+ region has a node of no known kind");
    }
    return index;
}

// The pixel formats of bitmap objects that are read: indexed ones carry their palette.
constexpr std::uint32_t kIndexed1 = 0x00030101;
constexpr std::uint32_t kIndexed4 = 0x00030402;
constexpr std::uint32_t kIndexed8 = 0x00030803;
constexpr std::uint32_t kGrey16 = 0x00101004;
constexpr std::uint32_t kRgb555 = 0x00021005;
constexpr std::uint32_t kRgb565 = 0x00021006;
constexpr std::uint32_t kArgb1555 = 0x00061007;
constexpr std::uint32_t kRgb24 = 0x00021808;
constexpr std::uint32_t kRgb32 = 0x00022009;
constexpr std::uint32_t kArgb32 = 0x0026200A;
constexpr std::uint32_t kPargb32 = 0x000E200B;

bool readablePixels(std::uint32_t format)
{
    switch (format) {
    case kIndexed1:
    case kIndexed4:
    case kIndexed8:
    case kGrey16:
    case kRgb555:
    case kRgb565:
    case kArgb1555:
    case kRgb24:
    case kRgb32:
    case kArgb32:
    case kPargb32:
        return true;
    default:
        return false;
    }
}

// Uncompressed pixels, rows from the top, after the palette of an indexed format.
QImage readPixels(Reader &in, std::int32_t width, std::int32_t height, std::int32_t stride,
                  std::uint32_t format)
{
    const int bits = static_cast<int>((format >> 8) & 0xFF);
    std::vector<QRgb> palette;
    if ((format & 0x00010000) != 0) {
        in.u32(); // palette flags
        const std::uint32_t count = in.u32();
        if (count > 256)
            return {};
        in.need(std::uint64_t{count} * 4);
        for (std::uint32_t i = 0; i < count; ++i)
            palette.push_back(in.u32());
    }
    if (stride < 0 || std::int64_t{stride} * 8 < std::int64_t{width} * bits)
        return {};
    const auto rows = in.bytes(std::uint64_t(stride) * static_cast<std::uint64_t>(height));
    QImage image(width, height,
                 format == kPargb32 ? QImage::Format_ARGB32_Premultiplied : QImage::Format_ARGB32);
    if (image.isNull())
        return {};
    const auto expand5 = [](int v) { return (v << 3) | (v >> 2); };
    for (int y = 0; y < height; ++y) {
        const std::uint8_t *row =
            rows.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
        auto *out = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const auto at = static_cast<std::size_t>(x);
            QRgb pixel = 0;
            switch (format) {
            case kIndexed1:
            case kIndexed4:
            case kIndexed8: {
                std::size_t index = row[at];
                if (bits == 1)
                    index = (row[at / 8] >> (7 - at % 8)) & 1;
                else if (bits == 4)
                    index = (row[at / 2] >> (at % 2 == 0 ? 4 : 0)) & 0x0F;
                // An index past the palette is black, as GDI+ leaves it.
                pixel = index < palette.size() ? palette[index] : qRgb(0, 0, 0);
                break;
            }
            case kGrey16: {
                const int v = (row[2 * at] | (row[2 * at + 1] << 8)) >> 8;
                pixel = qRgb(v, v, v);
                break;
            }
            case kRgb555:
            case kArgb1555: {
                const int v = row[2 * at] | (row[2 * at + 1] << 8);
                const int alpha = format == kArgb1555 && (v & 0x8000) == 0 ? 0 : 255;
                pixel = qRgba(expand5((v >> 10) & 0x1F), expand5((v >> 5) & 0x1F),
                              expand5(v & 0x1F), alpha);
                break;
            }
            case kRgb565: {
                const int v = row[2 * at] | (row[2 * at + 1] << 8);
                const int g = (v >> 5) & 0x3F;
                pixel = qRgb(expand5((v >> 11) & 0x1F), (g << 2) | (g >> 4), expand5(v & 0x1F));
                break;
            }
            case kRgb24: {
                const std::uint8_t *p = row + 3 * at;
                pixel = qRgb(p[2], p[1], p[0]);
                break;
            }
            default: {
                const std::uint8_t *p = row + 4 * at;
                pixel = qRgba(p[2], p[1], p[0], format == kRgb32 ? 255 : p[3]);
                break;
            }
            }
            out[x] = pixel;
        }
    }
    return image;
}

// The size of an embedded metafile in the units of the source rectangles that draw it: an
// EMF's frame in pixels of its reference device, a WMF's placeable box (or window) in its
// logical units.
QSizeF embeddedSize(const EmbeddedMetafile &metafile)
{
    if (metafile.emf) {
        const EmfHeader &h = metafile.emf->header;
        if (h.frame.width() > 0 && h.frame.height() > 0 && h.millimetres.cx > 0 &&
            h.millimetres.cy > 0)
            return QSizeF(
                static_cast<double>(h.frame.width()) / 100.0 * h.device.cx / h.millimetres.cx,
                static_cast<double>(h.frame.height()) / 100.0 * h.device.cy / h.millimetres.cy);
        return QSizeF(static_cast<double>(h.bounds.right) - h.bounds.left + 1,
                      static_cast<double>(h.bounds.bottom) - h.bounds.top + 1);
    }
    if (metafile.wmf) {
        const WmfDocument &w = *metafile.wmf;
        if (w.placeableBox && w.placeableBox->width() != 0 && w.placeableBox->height() != 0)
            return QSizeF(static_cast<double>(std::abs(w.placeableBox->width())),
                          static_cast<double>(std::abs(w.placeableBox->height())));
        if (w.windowExtent)
            return QSizeF(std::abs(static_cast<double>(w.windowExtent->first)),
                          std::abs(static_cast<double>(w.windowExtent->second)));
    }
    return {};
}

// A metafile image: a WMF (with or without its placeable header) or an EMF (with EMF+ records
// or without), checked as a file of its own.
PlusImage readMetafile(Reader &in, Work &work)
{
    const std::uint32_t type = in.u32();
    const std::uint32_t size = in.u32();
    // The size of a WMF with a placeable header counts the WMF alone: the header (22 bytes,
    // padded to 24) comes before it, and the object's bytes hold both.
    const auto bytes = in.bytes(type == 2 ? in.left() : std::min<std::uint64_t>(size, in.left()));
    // The image keeps a copy of its bytes as long as it lives, and so does each image nested in
    // it while it plays: charged as the memory it is, a unit for every few bytes.
    work.charge(bytes.size() / 8 + 1);
    auto metafile = std::make_shared<EmbeddedMetafile>();
    metafile->bytes = QByteArray(reinterpret_cast<const char *>(bytes.data()),
                                 static_cast<qsizetype>(bytes.size()));
    // The padding, two zero bytes before the WMF's own header (of 9 words), is left out.
    constexpr qsizetype kPlaceable = 22;
    const auto word = [&metafile](qsizetype at) {
        return static_cast<std::uint16_t>(
            static_cast<std::uint8_t>(metafile->bytes[at]) |
            (static_cast<std::uint8_t>(metafile->bytes[at + 1]) << 8));
    };
    if (type == 2 && metafile->bytes.size() >= kPlaceable + 8 && word(kPlaceable + 2) != 9 &&
        word(kPlaceable) == 0 && word(kPlaceable + 4) == 9)
        metafile->bytes.remove(kPlaceable, 2);
    const std::span<const std::uint8_t> file(
        reinterpret_cast<const std::uint8_t *>(metafile->bytes.constData()),
        static_cast<std::size_t>(metafile->bytes.size()));
    const auto kind = sniffKind(file.first(std::min(file.size(), kSniffBytes)));
    if (!kind || (type >= 3) != (*kind == Kind::Emf) || type < 1 || type > 5)
        return {};
    try {
        if (*kind == Kind::Emf)
            metafile->emf = parseEmf(file);
        else
            metafile->wmf = parseWmf(file);
    } catch (const TooComplex &) {
        throw;
    } catch (const MetafileError &) {
        return {};
    }
    metafile->size = embeddedSize(*metafile);
    if (!(metafile->size.width() > 0 && metafile->size.height() > 0))
        return {};
    PlusImage image;
    image.metafile = std::move(metafile);
    return image;
}

// An image object: a bitmap of the pixel formats above, or a compressed PNG, JPEG, GIF or BMP,
// or a metafile.
PlusImage readImage(Reader &in, Work &work)
{
    in.u32(); // version
    const std::uint32_t type = in.u32();
    if (type == 2)
        return readMetafile(in, work);
    if (type != 1)
        return {};
    const std::int32_t width = in.i32();
    const std::int32_t height = in.i32();
    const std::int32_t stride = in.i32();
    const std::uint32_t format = in.u32();
    const std::uint32_t kind = in.u32();
    constexpr std::int64_t kMaxPixels = 32 * 1024 * 1024;
    // bits: of a pixel as it is decoded (a PNG of 16 bits a channel keeps 64).
    const auto charge = [&work](QSize size, std::uint64_t bits = 32) {
        if (size.isEmpty() || std::int64_t{size.width()} * size.height() > kMaxPixels)
            return false;
        // Two pixels of 32 bits a unit, as for EMF bitmaps: the image stays in memory with its
        // object.
        work.charge(static_cast<std::uint64_t>(size.width()) *
                    static_cast<std::uint64_t>(size.height()) * std::max<std::uint64_t>(bits, 32) /
                    64);
        return true;
    };
    PlusImage image;
    if (kind == 1) {
        const auto data = in.bytes(in.left());
        const QByteArray bytes(reinterpret_cast<const char *>(data.data()),
                               static_cast<qsizetype>(data.size()));
        QBuffer buffer;
        buffer.setData(bytes);
        QImageReader reader(&buffer);
        const QByteArray compression = reader.format();
        if (compression != "png" && compression != "jpeg" && compression != "gif" &&
            compression != "bmp")
            return {};
        if (compression == "png" && !pngChunksFit(data))
            return {};
        // What a pixel keeps once decoded: Qt keeps a PNG's 16-bit channels (64 bits a pixel
        // of colour, 16 of grey), any other image at 32 bits. Read from the PNG's own header
        // (its bit depth and colour type follow the signature and IHDR's length, type, width
        // and height): Qt's reader, asked for the format, leaves a damaged file's unset.
        std::uint64_t bits = 32;
        if (compression == "png" && data.size() > 25 && data[24] == 16)
            bits = data[25] == 0 ? 16 : 64;
        if (!charge(reader.size(), bits))
            return {};
        if (compression == "jpeg")
            chargeJpegScans(data, work);
        image.bitmap = reader.read();
        return image;
    }
    if (kind != 0 || !readablePixels(format) || width <= 0 || height <= 0 ||
        !charge(QSize(width, height)))
        return {};
    image.bitmap = readPixels(in, width, height, stride, format);
    return image;
}

struct GraphicsState
{
    QTransform world;
    std::uint32_t pageUnit = 2;
    double pageScale = 1;
    std::optional<QRegion> clip;
    bool antialias = true;
    bool sourceCopy = false; // drawing replaces what lies beneath instead of blending over it
};

} // namespace

struct EmfPlusPlayer::State
{
    State(DeviceContext &p, const QTransform &d, Work &w)
        : player(p)
        , deviceToOutput(d)
        , work(w)
    {
    }

    DeviceContext &player;
    QTransform deviceToOutput;
    Work &work;
    bool decided = false;
    bool playing = false;
    bool handedBack = false; // after GetDC, until the next EMF+ record
    double dpiX = 96;
    double dpiY = 96;
    GraphicsState gs;
    std::map<std::uint32_t, GraphicsState> saved; // by the file's stack index
    std::unordered_map<std::uint8_t, PlusObject> objects;
    // An object too large for one record comes in parts (images): gathered here by id.
    std::unordered_map<std::uint8_t, QByteArray> parts;
    static constexpr qsizetype kMaxObjectBytes = 128 * 1024 * 1024;
    struct MadeFont
    {
        std::tuple<QString, double, std::uint32_t> key;
        SearchedScripts searched;
    };
    std::vector<MadeFont> madeFonts;
    QPointF renderingOrigin;           // device pixels, where hatches start
    std::optional<ImageEffect> effect; // for the next DrawImage
    struct Embedded
    {
        std::shared_ptr<const EmbeddedMetafile> source;
        QImage pixels;
    } lastEmbedded;

    [[nodiscard]] QTransform full() const
    {
        const double px = unitScale(gs.pageUnit, dpiX) * gs.pageScale;
        const double py = unitScale(gs.pageUnit, dpiY) * gs.pageScale;
        return gs.world * QTransform::fromScale(px, py) * deviceToOutput;
    }

    template <typename T> const T *object(std::uint32_t id) const
    {
        const auto found = objects.find(static_cast<std::uint8_t>(id & 0xFF));
        return found == objects.end() ? nullptr : std::get_if<T>(&found->second);
    }

    [[nodiscard]] PlusBrush brushFor(std::uint16_t flags, std::uint32_t field) const
    {
        PlusBrush made;
        if ((flags & kSolidColour) != 0) {
            made.brush = QBrush(argb(field));
            return made;
        }
        const PlusBrush *brush = object<PlusBrush>(field);
        return brush ? *brush : made;
    }

    // A brush's gradient or texture lies in world coordinates; the drawing's are the brush's
    // own times the full transform. Hatches lie on the drawing's pixels. A path gradient
    // stands for its mean colour where it is not shaded (text, pens).
    [[nodiscard]] QBrush mapped(const PlusBrush &plus) const
    {
        if (plus.pathGradient)
            return QBrush(plus.pathGradient->mean);
        QBrush brush = plus.brush;
        if (plus.space == PlusBrush::Space::Drawing) {
            const QPointF origin = deviceToOutput.map(renderingOrigin);
            brush.setTransform(QTransform::fromTranslate(origin.x(), origin.y()));
        } else if (brush.gradient() != nullptr || brush.style() == Qt::TexturePattern) {
            brush.setTransform(brush.transform() * full());
        }
        return brush;
    }

    // Under source-copy compositing a translucent fill replaces what lies beneath: the area
    // is first made the page again (white on the picture itself, transparent inside a
    // metafile image), then filled over.
    void replaceUnder(const QPainterPath &area, const std::optional<QRegion> &clip, bool opaque)
    {
        if (!gs.sourceCopy || opaque)
            return;
        if (metafileDepth == 0) {
            player.plusFill(area, QBrush(Qt::white), clip, gs.antialias);
            return;
        }
        player.plusChargeArea(area.controlPointRect());
        QPainter &painter = player.plusPainter(clip);
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.fillPath(area, Qt::black);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        player.plusDone();
    }

    // Qt looks a gradient's colour table up by its stops at every fill or stroke with it: a
    // few nanoseconds a stop.
    void chargeStops(const QBrush &brush)
    {
        if (const QGradient *gradient = brush.gradient())
            work.charge(static_cast<std::uint64_t>(gradient->stops().size()) / 4);
    }

    [[nodiscard]] static bool opaque(const QBrush &brush)
    {
        if (brush.style() == Qt::SolidPattern)
            return brush.color().alpha() == 255;
        if (brush.style() == Qt::TexturePattern)
            return !brush.textureImage().hasAlphaChannel();
        return false;
    }

    // A fill of an area already on the drawing, inside the clip and, when given, the pixels
    // only that a brush reaches.
    void fillMapped(const QPainterPath &area, const QBrush &brush, std::optional<QRegion> clip,
                    bool antialias)
    {
        chargeStops(brush);
        replaceUnder(area, clip, opaque(brush));
        player.plusFill(area, brush, clip, antialias);
    }

    void fill(const QPainterPath &world, const PlusBrush &brush)
    {
        fillArea(full().map(world), brush, gs.antialias);
    }

    void fillArea(const QPainterPath &area, const PlusBrush &brush, bool antialias)
    {
        if (brush.none())
            return;
        std::optional<QRegion> clip = gs.clip;
        if (brush.clampTo) {
            // A clamped texture shows over its image alone.
            QPainterPath image;
            image.addRect(*brush.clampTo);
            const QRegion reach = areaOf((brush.brush.transform() * full()).map(image));
            clip = (clip ? *clip : player.plusEverything()) & reach;
        }
        if (brush.pathGradient) {
            QRectF visible = area.controlPointRect() & player.outputRect();
            if (clip)
                visible &= QRectF(clip->boundingRect());
            const ShadedArea shaded = pathGradientBrush(*brush.pathGradient, full(), visible, work);
            if (shaded.brush.style() == Qt::NoBrush)
                return;
            clip = (clip ? *clip : player.plusEverything()) & QRegion(shaded.pixels);
            fillMapped(area, shaded.brush, clip, antialias);
            return;
        }
        fillMapped(area, mapped(brush), clip, antialias);
    }

    void stroke(const QPainterPath &world, std::uint32_t penId)
    {
        const PlusPen *pen = object<PlusPen>(penId);
        if (pen == nullptr || pen->brush.none())
            return;
        const QTransform t = full();
        // A pen's width is in world units, or in a unit of its own (as the page's).
        double width = pen->width;
        if (pen->unit != 0 && pen->unit != 1)
            width *= unitScale(pen->unit, dpiX) / (unitScale(gs.pageUnit, dpiX) * gs.pageScale);
        width *= std::sqrt(std::abs(t.determinant()));
        QBrush brush = mapped(pen->brush);
        // Lines thinner than a pixel are drawn a pixel wide and as much fainter; a pen of no
        // width is a pixel of the drawing at full strength, at any scale.
        if (pen->width > 0 && width < 1.0 && brush.gradient() == nullptr) {
            QColor c = brush.color();
            c.setAlphaF(static_cast<float>(c.alphaF() * std::max(width, 0.25)));
            brush.setColor(c);
        }
        QPen qpen(brush, std::max(width, 1.0), pen->style, pen->cap, pen->join);
        qpen.setMiterLimit(std::clamp(static_cast<double>(pen->miterLimit), 1.0, 100.0));
        if (pen->style == Qt::CustomDashLine)
            qpen.setDashPattern(pen->dashes);
        if (pen->style != Qt::SolidLine)
            qpen.setDashOffset(std::clamp(static_cast<double>(pen->dashOffset), -1e4, 1e4));
        const QPainterPath line = t.map(world);
        chargeStops(brush);
        if (gs.sourceCopy && !opaque(brush) && line.elementCount() <= 4096) {
            QPainterPathStroker outline(qpen);
            work.chargePoints(static_cast<std::uint64_t>(line.elementCount()) * 4);
            replaceUnder(outline.createStroke(line), gs.clip, false);
        }
        player.plusStroke(line, qpen, gs.clip, gs.antialias);
        if (pen->startCap || pen->endCap)
            drawCaps(line, *pen, qpen);
    }

    // The caps at both ends of each open figure of a stroked line on the drawing, turned along
    // its first and last segments and sized by the pen.
    void drawCaps(const QPainterPath &line, const PlusPen &pen, const QPen &qpen)
    {
        const double width = qpen.widthF();
        const QList<QPolygonF> figures = line.toSubpathPolygons();
        work.charge(static_cast<std::uint64_t>(figures.size()) * 64);
        for (const QPolygonF &figure : figures) {
            if (figure.size() < 2 || figure.isClosed())
                continue;
            const auto place = [&](const PlusPen::Cap &cap, QPointF tip, QPointF from) {
                const QLineF back(tip, from);
                if (back.length() <= 0)
                    return;
                const QPointF along = (tip - from) / back.length(); // outwards
                const QPointF across(-along.y(), along.x());
                const QTransform t(across.x() * width, across.y() * width, along.x() * width,
                                   along.y() * width, tip.x(), tip.y());
                const QPainterPath shape = t.map(cap.shape);
                if (cap.filled)
                    player.plusFill(shape, qpen.brush(), gs.clip, gs.antialias);
                else
                    player.plusStroke(shape, qpen, gs.clip, gs.antialias);
            };
            // The segment next to each end that is long enough to give a direction.
            qsizetype first = 1;
            while (first + 1 < figure.size() && figure[first] == figure.front())
                ++first;
            qsizetype last = figure.size() - 2;
            while (last > 0 && figure[last] == figure.back())
                --last;
            if (pen.startCap)
                place(*pen.startCap, figure.front(), figure[first]);
            if (pen.endCap)
                place(*pen.endCap, figure.back(), figure[last]);
        }
    }

    // An area of the drawing as whole pixels. Clips are mostly rectangles along the axes,
    // which need no mask of the drawing: the pixels whose centres they cover.
    [[nodiscard]] QRegion areaOf(const QPainterPath &mapped)
    {
        const QList<QPolygonF> figures =
            mapped.elementCount() <= 5 ? mapped.toSubpathPolygons() : QList<QPolygonF>();
        if (figures.size() == 1) {
            const QPolygonF &corners = figures.front();
            const QRectF box = corners.boundingRect();
            // Four corners (the first again at the end, or not), each side along an axis.
            const qsizetype n = corners.size() == 5 && corners.isClosed() ? 4 : corners.size();
            bool aligned = n == 4 && std::isfinite(box.width()) && std::isfinite(box.height());
            for (qsizetype i = 0; aligned && i < n; ++i) {
                const QPointF a = corners[i];
                const QPointF b = corners[(i + 1) % n];
                aligned = (a.x() == b.x()) != (a.y() == b.y());
            }
            if (aligned) {
                const QRectF seen = box.intersected(QRectF(player.plusEverything().boundingRect()));
                if (seen.isEmpty())
                    return {};
                const auto edge = [](double v) { return static_cast<int>(std::lround(v)); };
                return QRegion(QRect(QPoint(edge(seen.left()), edge(seen.top())),
                                     QPoint(edge(seen.right()) - 1, edge(seen.bottom()) - 1)));
            }
        }
        return player.plusRegion(mapped);
    }

    [[nodiscard]] QRegion regionOf(const PlusRegion &region, int index, int depth)
    {
        if (index < 0 || static_cast<std::size_t>(index) >= region.nodes.size() ||
            depth > kMaxRegionDepth)
            return {};
        // Each node is made again at every use of the region: a rectangle mapped to the
        // drawing and made a region, or two regions combined, costs about a microsecond
        // however few pixels it covers.
        constexpr std::uint64_t kNodeUnits = 24;
        work.charge(kNodeUnits);
        const RegionNode &node = region.nodes[static_cast<std::size_t>(index)];
        switch (node.type) {
        case 0x10000000: {
            QPainterPath p;
            p.addRect(node.rect.normalized());
            return areaOf(full().map(p));
        }
        case 0x10000001:
            return areaOf(full().map(node.path));
        case 0x10000002:
            return {};
        case 0x10000003:
            return player.plusEverything();
        default:
            break;
        }
        const QRegion a = regionOf(region, node.left, depth + 1);
        const QRegion b = regionOf(region, node.right, depth + 1);
        return chargedCombine(a, b, node.type);
    }

    // Combining regions costs their rectangles and the result's, which may hold many more: a
    // rectangle of one cut by every band of the other. (The result is charged once it is made,
    // as it cannot hold more than the drawing's pixels.)
    QRegion chargedCombine(const QRegion &a, const QRegion &b, std::uint32_t mode)
    {
        work.charge(static_cast<std::uint64_t>(a.rectCount()) +
                    static_cast<std::uint64_t>(b.rectCount()) + 1);
        QRegion made = combine(a, b, mode);
        work.charge(static_cast<std::uint64_t>(made.rectCount()));
        return made;
    }

    // A, then b combined with it in a combine mode (both region nodes and clips use them:
    // 0 replace, 1 intersect, 2 union, 3 xor, 4 exclude, 5 complement).
    static QRegion combine(const QRegion &a, const QRegion &b, std::uint32_t mode)
    {
        switch (mode) {
        case 0:
            return b;
        case 1:
            return a & b;
        case 2:
            return a | b;
        case 3:
            return a ^ b;
        case 4:
            return a - b;
        case 5:
            return b - a;
        default:
            return a;
        }
    }

    void clipWith(const QRegion &area, std::uint32_t mode)
    {
        const QRegion current = gs.clip ? *gs.clip : player.plusEverything();
        gs.clip = chargedCombine(current, area, mode);
    }

    void transform(const QTransform &t, std::uint16_t flags)
    {
        // Qt's transforms act on row vectors: "a * b" is a first, then b.
        gs.world = (flags & kAppend) != 0 ? gs.world * t : t * gs.world;
    }

    // A brush for text drawn with the painter at place, whose world is scaled up.
    [[nodiscard]] QBrush inkFor(const PlusBrush &plus, const QTransform &place,
                                const QTransform &up) const
    {
        if (plus.pathGradient)
            return QBrush(plus.pathGradient->mean);
        QBrush ink = plus.brush;
        if (plus.space == PlusBrush::Space::Drawing) {
            const QPointF origin = deviceToOutput.map(renderingOrigin);
            ink.setTransform(QTransform::fromTranslate(origin.x(), origin.y()) * place.inverted());
        } else if (ink.gradient() != nullptr || ink.style() == Qt::TexturePattern) {
            ink.setTransform(ink.transform() * up);
        }
        return ink;
    }

    void drawString(Reader &in, std::uint16_t flags);
    void drawDriverString(Reader &in, std::uint16_t flags);
    struct Typeset
    {
        QFont font;
        double pixels = 0;
        QTransform place;                    // the painter's transform for the text
        QTransform up;                       // world units to the painter's
        SearchedScripts *searched = nullptr; // the font's, until the next typeset
    };
    // The font at its size on the drawing, for text of this many characters, charged; nothing
    // when it is too small to see or far larger than the drawing.
    std::optional<Typeset> typeset(const QTransform &t, const PlusFont &font,
                                   std::uint64_t characters);
    void drawText(const QTransform &t, const PlusFont &font, const PlusBrush &brush,
                  const std::vector<std::pair<QPointF, QString>> &runs, const QRectF &layout,
                  int alignment, bool wrap, bool clipToLayout);
    void readObject(Reader &in, std::uint16_t flags);
    void playRecord(const Record &record, std::uint16_t type, std::uint16_t flags, std::size_t end);
};

EmfPlusPlayer::EmfPlusPlayer(DeviceContext &player, const QTransform &deviceToOutput, Work &work)
    : state_(std::make_unique<State>(player, deviceToOutput, work))
{
}

EmfPlusPlayer::~EmfPlusPlayer() = default;

bool EmfPlusPlayer::isPlusComment(const Record &record)
{
    return record.type() == number(EmfRecord::GdiComment) && record.size() >= 16 &&
           record.u32(12) == kEmfPlusSignature;
}

namespace {

// False for an image object, from data to end, that this player cannot decode: a bitmap of a
// pixel format or compression it does not read, or what is neither a bitmap nor a metafile.
bool imageDrawn(const Record &record, std::size_t data, std::size_t end)
{
    if (end < data + 12)
        return false;
    const std::uint32_t type = record.u32(data + 4);
    if (type == 2) {
        const std::uint32_t metafile = record.u32(data + 8);
        return metafile >= 1 && metafile <= 5;
    }
    if (type != 1 || end < data + 28)
        return false;
    const std::uint32_t format = record.u32(data + 20);
    if (record.u32(data + 24) == 0)
        return readablePixels(format);
    if (end < data + 32)
        return false;
    const std::uint32_t magic = record.u32(data + 28);
    return magic == 0x474E5089 || (magic & 0xFFFF) == 0xD8FF || magic == 0x38464947 ||
           (magic & 0xFFFF) == 0x4D42;
}

// False for the first (or only) record of an image object that this player cannot decode,
// and for a texture brush of such an image.
bool objectDrawn(const Record &record, std::size_t at, std::uint16_t flags)
{
    const auto kind = static_cast<EmfPlusObject>((flags >> 8) & 0x7F);
    const bool part = (flags & 0x8000) != 0;
    const std::size_t data = at + kData + (part ? 4 : 0);
    const std::size_t recordEnd = at + record.u32(at + 4);
    if (kind == EmfPlusObject::Brush && !part && recordEnd >= data + 16 &&
        record.u32(data + 4) == 2) {
        const bool transformed = (record.u32(data + 8) & 0x02) != 0;
        return imageDrawn(record, data + 16 + (transformed ? 24 : 0), recordEnd);
    }
    if (kind != EmfPlusObject::Image)
        return true;
    return imageDrawn(record, data, recordEnd);
}

template <typename Each> void forEachPlusRecord(const Record &comment, Each each)
{
    const std::size_t end = std::min<std::size_t>(comment.size(), 12 + std::size_t{comment.u32(8)});
    std::size_t at = 16;
    while (at + 12 <= end) {
        const std::uint16_t type = comment.u16(at);
        const std::uint16_t flags = comment.u16(at + 2);
        const std::uint32_t size = comment.u32(at + 4);
        if (size < 12 || size > end - at)
            return; // a damaged record ends the comment's records
        if (!each(type, flags, at, at + size))
            return;
        at += (size + 3) & ~std::size_t{3};
    }
}

} // namespace

void EmfPlusPlayer::decide(const EmfDocument &document)
{
    State &s = *state_;
    s.decided = true;
    bool header = false;
    bool dual = false;
    bool undrawn = false;
    bool draws = false;
    bool fallback = false; // EMF records that draw, or set up drawing
    std::unordered_set<std::uint8_t> inParts;
    for (const Record &record : document.records) {
        if (!isPlusComment(record)) {
            const auto type = static_cast<EmfRecord>(record.type());
            if (type != EmfRecord::Header && type != EmfRecord::Eof &&
                type != EmfRecord::GdiComment)
                fallback = true;
            continue;
        }
        s.work.charge(1);
        forEachPlusRecord(
            record, [&](std::uint16_t type, std::uint16_t flags, std::size_t at, std::size_t end) {
                s.work.charge(1);
                if (type == number(EmfPlusRecord::Header) && !header && end - at >= 28) {
                    header = true;
                    dual = (flags & kEmfPlusDual) != 0;
                    const auto dpi = [](std::uint32_t v) {
                        return v >= 10 && v <= 10000 ? static_cast<double>(v) : 96.0;
                    };
                    s.dpiX = dpi(record.u32(at + 20));
                    s.dpiY = dpi(record.u32(at + 24));
                }
                if (type == number(EmfPlusRecord::Object)) {
                    // An object in parts is looked at in its first part.
                    const auto id = static_cast<std::uint8_t>(flags & 0xFF);
                    const bool later = inParts.contains(id);
                    if ((flags & 0x8000) != 0)
                        inParts.insert(id);
                    else
                        inParts.erase(id);
                    if (!later && !objectDrawn(record, at, flags))
                        undrawn = true;
                }
                if ((type >= number(EmfPlusRecord::Clear) &&
                     type <= number(EmfPlusRecord::DrawString)) ||
                    type == number(EmfPlusRecord::DrawDriverString))
                    draws = true;
                return true;
            });
    }
    s.playing = header && !(dual && fallback && (undrawn || !draws));
}

bool EmfPlusPlayer::playing() const
{
    return state_->playing;
}

bool EmfPlusPlayer::skips(EmfRecord type) const
{
    if (!state_->playing || state_->handedBack)
        return false;
    return type != EmfRecord::Header && type != EmfRecord::Eof && type != EmfRecord::GdiComment;
}

void EmfPlusPlayer::play(const Record &comment)
{
    State &s = *state_;
    if (!s.playing)
        return;
    forEachPlusRecord(
        comment, [&](std::uint16_t type, std::uint16_t flags, std::size_t at, std::size_t end) {
            // Reading a record and setting the painter up for it costs a few hundred
            // nanoseconds before it draws anything; EMF+ records, unlike EMF ones, come in any
            // number (1.7M tiny fills took 1.3 s on the budget of a unit each).
            constexpr std::uint64_t kRecordUnits = 16;
            s.work.charge(kRecordUnits);
            s.handedBack = type == number(EmfPlusRecord::GetDc);
            const Record record(type, comment.slice(at, end - at));
            // A record whose fields run past its end is skipped; the budget still ends the file.
            try {
                s.playRecord(record, type, flags, end - at);
            } catch (const TooComplex &) {
                throw;
            } catch (const MetafileError &) {
            }
            return type != number(EmfPlusRecord::EndOfFile);
        });
}

void EmfPlusPlayer::State::readObject(Reader &in, std::uint16_t flags)
{
    const auto id = static_cast<std::uint8_t>(flags & 0xFF);
    const auto kind = static_cast<EmfPlusObject>((flags >> 8) & 0x7F);
    // An object in parts: each after the whole object's size. It is whole once its parts hold
    // that many bytes, or when a part comes without the flag.
    std::optional<QByteArray> joinedBytes;
    if ((flags & 0x8000) != 0) {
        const std::uint32_t total = in.u32();
        QByteArray &gathered = parts[id];
        const auto part = in.bytes(in.left());
        work.charge(part.size() / 64 + 1);
        if (gathered.size() + static_cast<qsizetype>(part.size()) > kMaxObjectBytes)
            throw MetafileError("An EMF+ object is too large");
        gathered.append(reinterpret_cast<const char *>(part.data()),
                        static_cast<qsizetype>(part.size()));
        if (static_cast<std::uint64_t>(gathered.size()) < total)
            return;
        joinedBytes = std::move(gathered);
        parts.erase(id);
    } else if (const auto found = parts.find(id); found != parts.end()) {
        joinedBytes = std::move(found->second);
        parts.erase(found);
        const auto part = in.bytes(in.left());
        work.charge(part.size() / 64 + 1);
        joinedBytes->append(reinterpret_cast<const char *>(part.data()),
                            static_cast<qsizetype>(part.size()));
    }
    if (joinedBytes) {
        QByteArray &whole = *joinedBytes;
        if (kind != EmfPlusObject::Image)
            return;
        // Read as a record of its own, whose data starts where a record's does.
        whole.prepend(QByteArray(static_cast<qsizetype>(kData), '\0'));
        const Record joined(0, std::span(reinterpret_cast<const std::uint8_t *>(whole.constData()),
                                         static_cast<std::size_t>(whole.size())));
        Reader image(joined, kData, static_cast<std::size_t>(whole.size()));
        objects[id] = readImage(image, work);
        return;
    }
    switch (kind) {
    case EmfPlusObject::Image:
        objects[id] = readImage(in, work);
        break;
    case EmfPlusObject::Brush:
        objects[id] = readBrush(in, work);
        break;
    case EmfPlusObject::Pen:
        objects[id] = readPen(in, work);
        break;
    case EmfPlusObject::Path:
        objects[id] = readPath(in, work);
        break;
    case EmfPlusObject::Region: {
        in.u32(); // version
        in.u32(); // node count
        PlusRegion region;
        readRegionNode(in, region, 0, work);
        objects[id] = std::move(region);
        break;
    }
    case EmfPlusObject::Font: {
        in.u32(); // version
        PlusFont font;
        font.emSize = in.f32();
        font.unit = in.u32();
        font.style = in.u32();
        in.u32(); // reserved
        const std::uint32_t length = in.u32();
        font.family = in.utf16(std::min<std::uint32_t>(length, 256));
        objects[id] = std::move(font);
        break;
    }
    case EmfPlusObject::StringFormat: {
        in.u32(); // version
        StringFormat format;
        format.flags = in.u32();
        in.u32(); // language
        format.alignment = in.u32();
        format.lineAlignment = in.u32();
        objects[id] = format;
        break;
    }
    default:
        objects[id] = std::monostate{};
        break;
    }
}

std::optional<EmfPlusPlayer::State::Typeset> EmfPlusPlayer::State::typeset(const QTransform &t,
                                                                           const PlusFont &plusFont,
                                                                           std::uint64_t characters)
{
    // The font's em in world units, then its size on the drawing.
    double em = plusFont.emSize;
    if (plusFont.unit != 0)
        em *= unitScale(plusFont.unit, dpiY) / (unitScale(gs.pageUnit, dpiY) * gs.pageScale);
    const double scale = std::sqrt(std::abs(t.determinant()));
    const double pixels = em * scale;
    // The glyphs are made under the transform, so its longest stretch sizes them too: a
    // transform that squeezes one way as much as it stretches the other has a small mean
    // scale and glyphs too large for the font engine to hold.
    const double stretch =
        std::sqrt(t.m11() * t.m11() + t.m12() * t.m12() + t.m21() * t.m21() + t.m22() * t.m22());
    const QRectF output = player.outputRect();
    const double largest = 4 * (output.width() + output.height());
    if (!(pixels >= 0.5) || pixels > largest || !(em * stretch <= largest))
        return std::nullopt;
    // A transform that stretches far more one way than the other makes glyphs slivers (a
    // thousand pixels long and one high) that FreeType's rasteriser gives up on, and Qt 6.4
    // then reads a glyph image that is not there. Text squeezed past 64 to 1 is left out,
    // unreadable as it would be: its longer and shorter stretch are the transform's singular
    // values, whose squares sum to the stretch's and whose product is the determinant.
    const double longer = std::sqrt(
        (stretch * stretch +
         std::sqrt(std::max(0.0, std::pow(stretch, 4) - 4 * t.determinant() * t.determinant()))) /
        2);
    if (!(longer <= 64 * std::abs(t.determinant()) / longer))
        return std::nullopt;
    work.charge(characters + 1);
    // Making a font costs far more than drawing a few characters in it; the fonts made are
    // remembered as the EMF text's are.
    const auto key = std::make_tuple(plusFont.family, pixels, plusFont.style);
    auto known = std::find_if(madeFonts.begin(), madeFonts.end(),
                              [&key](const MadeFont &f) { return f.key == key; });
    if (known == madeFonts.end()) {
        work.charge(kFontUnits);
        if (madeFonts.size() >= 64)
            madeFonts.erase(madeFonts.begin());
        madeFonts.push_back(MadeFont{key, {}});
        known = madeFonts.end() - 1;
    }
    work.charge(static_cast<std::uint64_t>(static_cast<double>(characters) * pixels * pixels / 8));

    Typeset made;
    QFont &font = made.font;
    font.setFamilies(
        familiesFor(plusFont.family.isEmpty() ? QStringLiteral("Arial") : plusFont.family));
    font.setStyleStrategy(QFont::PreferAntialias);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setBold((plusFont.style & 1) != 0);
    font.setItalic((plusFont.style & 2) != 0);
    font.setUnderline((plusFont.style & 4) != 0);
    font.setStrikeOut((plusFont.style & 8) != 0);
    made.pixels = pixels;
    // Drawn in world coordinates scaled up to the font's size on the drawing, so that the
    // glyphs are made at that size and turn and lean with the transform.
    made.place = QTransform::fromScale(1 / scale, 1 / scale) * t;
    made.up = QTransform::fromScale(scale, scale);
    made.searched = &known->searched;
    return made;
}

void EmfPlusPlayer::State::drawText(const QTransform &t, const PlusFont &plusFont,
                                    const PlusBrush &brush,
                                    const std::vector<std::pair<QPointF, QString>> &runs,
                                    const QRectF &layout, int alignment, bool wrap,
                                    bool clipToLayout)
{
    std::uint64_t characters = 0;
    for (const auto &run : runs)
        characters += static_cast<std::uint64_t>(run.second.size());
    auto made = typeset(t, plusFont, characters);
    if (!made)
        return;
    QFont &font = made->font;
    const QTransform &place = made->place;
    const QTransform &up = made->up;
    QPainter &painter = player.plusPainter(gs.clip);
    const double dpi = painter.device()->logicalDpiY();
    font.setPointSizeF(made->pixels * 72.0 / dpi);
    painter.setTransform(place);
    painter.setFont(font);
    const QRawFont face = QRawFont::fromFont(font);
    QBrush ink = inkFor(brush, place, up);
    painter.setPen(QPen(ink, 1));
    if (gs.antialias)
        painter.setRenderHint(QPainter::TextAntialiasing);
    if (!layout.isNull()) {
        const QRectF box = up.mapRect(layout);
        player.plusChargeArea(t.mapRect(layout));
        const QString &text = runs.front().second;
        const QString shown = recodeForFace(plusFont.family, font, text);
        work.charge(textUnits(face, shown, *made->searched, TextDrawing{.wrapped = wrap}));
        if (clipToLayout)
            painter.setClipRect(box, Qt::IntersectClip);
        painter.drawText(box, alignment | (wrap ? Qt::TextWordWrap : 0) | Qt::TextDontClip, shown);
    } else {
        const QFontMetricsF metrics(font, painter.device());
        for (const auto &[at, text] : runs) {
            const QPointF where = up.map(at);
            const QString shown = recodeForFace(plusFont.family, font, text);
            work.charge(textUnits(face, shown, *made->searched));
            player.plusChargeArea(place.mapRect(
                QRectF(where.x(), where.y() - metrics.ascent(),
                       metrics.maxWidth() * static_cast<double>(text.size()), metrics.height())));
            if (alignment == -1) { // a point at each glyph's baseline origin
                painter.drawText(where, shown);
            } else {
                painter.drawText(QRectF(where, QSizeF(0, 0)), alignment | Qt::TextDontClip, shown);
            }
        }
    }
    player.plusDone();
}

void EmfPlusPlayer::State::drawString(Reader &in, std::uint16_t flags)
{
    const PlusBrush brush = brushFor(flags, in.u32());
    const StringFormat *format = object<StringFormat>(in.u32());
    const std::uint32_t length = in.u32();
    const QRectF layout = in.rectF();
    const QString text = in.utf16(length);
    const PlusFont *font = object<PlusFont>(flags);
    if (font == nullptr || brush.none() || text.isEmpty())
        return;
    const StringFormat f = format ? *format : StringFormat{};
    const auto along = [](std::uint32_t a, int near, int centre, int far) {
        return a == 1 ? centre : a == 2 ? far : near;
    };
    const int alignment = along(f.alignment, Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight) |
                          along(f.lineAlignment, Qt::AlignTop, Qt::AlignVCenter, Qt::AlignBottom);
    const bool noWrap = (f.flags & 0x1000) != 0;
    const bool noClip = (f.flags & 0x4000) != 0;
    const bool sized = layout.width() > 0 && layout.height() > 0;
    if (sized) {
        drawText(full(), *font, brush, {{layout.topLeft(), text}}, layout, alignment, !noWrap,
                 !noClip);
    } else {
        drawText(full(), *font, brush, {{layout.topLeft(), text}}, QRectF(), alignment, false,
                 false);
    }
}

void EmfPlusPlayer::State::drawDriverString(Reader &in, std::uint16_t flags)
{
    const PlusBrush brush = brushFor(flags, in.u32());
    const std::uint32_t options = in.u32();
    const std::uint32_t matrixPresent = in.u32();
    const std::uint32_t count = in.u32();
    in.need(std::uint64_t{count} * 10);
    const PlusFont *font = object<PlusFont>(flags);
    if (font == nullptr || brush.none() || count == 0)
        return;
    std::vector<char16_t> codes;
    codes.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i)
        codes.push_back(static_cast<char16_t>(in.i16()));
    const QPolygonF positions = readPoints(in, count, 0, work);
    QTransform t = full();
    if (matrixPresent != 0)
        t = in.matrix() * t;
    const bool characters = (options & 1) != 0;
    const bool realisedAdvance = (options & 4) != 0;
    if (characters) {
        QString text;
        text.reserve(static_cast<qsizetype>(count));
        for (char16_t c : codes)
            text.append(QChar(c));
        std::vector<std::pair<QPointF, QString>> runs;
        if (realisedAdvance) { // the first position, the font's advances
            runs.emplace_back(positions.front(), text);
        } else {
            // Each character is a call to lay out and draw text, charged before the runs are
            // made.
            constexpr std::uint64_t kRunUnits = 200;
            work.charge(static_cast<std::uint64_t>(text.size()) * kRunUnits);
            runs.reserve(static_cast<std::size_t>(text.size()));
            for (qsizetype i = 0; i < text.size(); ++i)
                runs.emplace_back(positions[i], text.mid(i, 1));
        }
        drawText(t, *font, brush, runs, QRectF(), -1, false, false);
        return;
    }
    // Glyph indices name glyphs of the face the file's maker had: only that face itself draws
    // them; in a stand-in for it they would be other glyphs, so they are left out.
    auto made = typeset(t, *font, count);
    if (!made)
        return;
    made->font.setPixelSize(std::max(1, static_cast<int>(std::lround(made->pixels))));
    QRawFont raw = QRawFont::fromFont(made->font);
    if (!raw.isValid() || raw.familyName().compare(font->family, Qt::CaseInsensitive) != 0)
        return;
    raw.setPixelSize(made->pixels);
    QList<quint32> glyphs;
    glyphs.reserve(static_cast<qsizetype>(count));
    for (char16_t c : codes)
        glyphs.append(c);
    QList<QPointF> placed;
    placed.reserve(glyphs.size());
    if (realisedAdvance) {
        QPointF at = made->up.map(positions.front());
        const QList<QPointF> advances = raw.advancesForGlyphIndexes(glyphs);
        for (qsizetype i = 0; i < glyphs.size(); ++i) {
            placed.append(at);
            if (i < advances.size())
                at += advances[i];
        }
    } else {
        for (QPointF p : positions)
            placed.append(made->up.map(p));
    }
    const QRectF reach = QPolygonF(placed).boundingRect().adjusted(-made->pixels, -made->pixels,
                                                                   made->pixels, made->pixels);
    player.plusChargeArea(made->place.mapRect(reach));
    QGlyphRun run;
    run.setRawFont(raw);
    run.setGlyphIndexes(glyphs);
    run.setPositions(placed);
    run.setUnderline(made->font.underline());
    run.setStrikeOut(made->font.strikeOut());
    QPainter &painter = player.plusPainter(gs.clip);
    painter.setTransform(made->place);
    painter.setPen(QPen(inkFor(brush, made->place, made->up), 1));
    painter.drawGlyphRun(QPointF(0, 0), run);
    player.plusDone();
}

void EmfPlusPlayer::State::playRecord(const Record &record, std::uint16_t type, std::uint16_t flags,
                                      std::size_t end)
{
    Reader in(record, kData, end);
    using R = EmfPlusRecord;
    const bool small = (flags & kCompressed) != 0;
    switch (static_cast<R>(type)) {
    case R::Object:
        readObject(in, flags);
        break;
    case R::Clear: {
        QPainterPath all;
        all.addRect(player.outputRect());
        player.plusFill(all, QBrush(argb(in.u32())), gs.clip, false);
        break;
    }
    case R::FillRects: {
        const PlusBrush brush = brushFor(flags, in.u32());
        const std::uint32_t count = in.u32();
        in.need(std::uint64_t{count} * (small ? 8 : 16));
        work.charge(count);
        QPainterPath rects;
        for (std::uint32_t i = 0; i < count; ++i)
            rects.addRect(readRect(in, small).normalized());
        rects.setFillRule(Qt::WindingFill);
        fill(rects, brush);
        break;
    }
    case R::DrawRects: {
        const std::uint32_t count = in.u32();
        in.need(std::uint64_t{count} * (small ? 8 : 16));
        work.charge(count);
        QPainterPath rects;
        for (std::uint32_t i = 0; i < count; ++i)
            rects.addRect(readRect(in, small));
        stroke(rects, flags);
        break;
    }
    case R::FillPolygon: {
        const PlusBrush brush = brushFor(flags, in.u32());
        const std::uint32_t count = in.u32();
        QPainterPath path;
        path.addPolygon(readPoints(in, count, flags, work));
        path.closeSubpath();
        fill(path, brush);
        break;
    }
    case R::DrawLines:
    case R::DrawBeziers: {
        const std::uint32_t count = in.u32();
        const QPolygonF points = readPoints(in, count, flags, work);
        if (points.isEmpty())
            break;
        QPainterPath path;
        if (type == number(R::DrawLines)) {
            path.addPolygon(points);
            if ((flags & kClosed) != 0)
                path.closeSubpath();
        } else {
            path.moveTo(points.front());
            for (qsizetype i = 1; i + 2 < points.size(); i += 3)
                path.cubicTo(points[i], points[i + 1], points[i + 2]);
        }
        stroke(path, flags);
        break;
    }
    case R::DrawCurve: {
        const double tension = in.f32();
        const std::uint32_t offset = in.u32();
        const std::uint32_t segments = in.u32();
        const std::uint32_t count = in.u32();
        const QPolygonF points = readPoints(in, count, flags, work);
        stroke(cardinal(points, tension, false, work, offset, segments), flags);
        break;
    }
    case R::DrawClosedCurve: {
        const double tension = in.f32();
        const std::uint32_t count = in.u32();
        stroke(cardinal(readPoints(in, count, flags, work), tension, true, work), flags);
        break;
    }
    case R::FillClosedCurve: {
        const PlusBrush brush = brushFor(flags, in.u32());
        const double tension = in.f32();
        const std::uint32_t count = in.u32();
        QPainterPath path = cardinal(readPoints(in, count, flags, work), tension, true, work);
        path.setFillRule((flags & 0x2000) != 0 ? Qt::WindingFill : Qt::OddEvenFill);
        fill(path, brush);
        break;
    }
    case R::FillEllipse:
    case R::DrawEllipse: {
        const PlusBrush brush =
            type == number(R::FillEllipse) ? brushFor(flags, in.u32()) : PlusBrush();
        QPainterPath path;
        path.addEllipse(readRect(in, small));
        if (type == number(R::FillEllipse))
            fill(path, brush);
        else
            stroke(path, flags);
        break;
    }
    case R::FillPie:
    case R::DrawPie:
    case R::DrawArc: {
        const bool filled = type == number(R::FillPie);
        const PlusBrush brush = filled ? brushFor(flags, in.u32()) : PlusBrush();
        const double start = in.f32();
        const double sweep = std::clamp(static_cast<double>(in.f32()), -3600.0, 3600.0);
        const QRectF box = readRect(in, small);
        // Angles run clockwise from the x axis on the page; Qt's run anticlockwise.
        QPainterPath path;
        if (type == number(R::DrawArc)) {
            path.arcMoveTo(box, -start);
            path.arcTo(box, -start, -sweep);
        } else {
            path.moveTo(box.center());
            path.arcTo(box, -start, -sweep);
            path.closeSubpath();
        }
        if (filled)
            fill(path, brush);
        else
            stroke(path, flags);
        break;
    }
    case R::FillPath: {
        const PlusBrush brush = brushFor(flags, in.u32());
        if (const QPainterPath *path = object<QPainterPath>(flags))
            fill(*path, brush);
        break;
    }
    case R::DrawPath: {
        const std::uint32_t pen = in.u32();
        if (const QPainterPath *path = object<QPainterPath>(flags))
            stroke(*path, pen);
        break;
    }
    case R::FillRegion: {
        const PlusBrush brush = brushFor(flags, in.u32());
        if (const PlusRegion *region = object<PlusRegion>(flags)) {
            const QRegion area = regionOf(*region, 0, 0);
            work.charge(static_cast<std::uint64_t>(area.rectCount()) + 1);
            QPainterPath path;
            path.addRegion(area);
            // Already on the drawing: filled without the world transform.
            fillArea(path, brush, false);
        }
        break;
    }
    case R::DrawImage:
    case R::DrawImagePoints: {
        // An effect applies to the image drawn next, drawn or not.
        const std::optional<ImageEffect> imageEffect = std::exchange(effect, std::nullopt);
        in.u32(); // image attributes
        const std::int32_t unit = in.i32();
        const QRectF source = in.rectF();
        QPolygonF corners; // the source's top left, top right and bottom left on the page
        if (type == number(R::DrawImage)) {
            const QRectF dest = readRect(in, small);
            corners << dest.topLeft() << dest.topRight() << dest.bottomLeft();
        } else {
            const std::uint32_t count = in.u32();
            if (count != 3)
                break;
            corners = readPoints(in, count, flags, work);
        }
        const PlusImage *image = object<PlusImage>(flags);
        if (image == nullptr || image->isNull() || unit != 2 || !(source.width() > 0) ||
            !(source.height() > 0))
            break;
        const QPointF across = (corners[1] - corners[0]) / source.width();
        const QPointF down = (corners[2] - corners[0]) / source.height();
        const QTransform place =
            QTransform(across.x(), across.y(), down.x(), down.y(), corners[0].x(), corners[0].y()) *
            full();
        const QTransform toSource = QTransform::fromTranslate(-source.x(), -source.y()) * place;
        const QRectF reach = toSource.mapRect(source);
        if (!std::isfinite(reach.width()) || !std::isfinite(reach.height()) ||
            !reach.intersects(player.outputRect()))
            break;
        QImage pixels = image->bitmap;
        QRectF from = source;     // of the pixels
        QTransform at = toSource; // the pixels onto the drawing
        if (image->metafile) {
            // Drawn into pixels at the size it takes on the drawing (or less, for one far
            // larger than the drawing), then placed as a bitmap is.
            const QSizeF whole = image->metafile->size;
            const double wide =
                QLineF(toSource.map(QPointF(0, 0)), toSource.map(QPointF(whole.width(), 0)))
                    .length();
            const double tall =
                QLineF(toSource.map(QPointF(0, 0)), toSource.map(QPointF(0, whole.height())))
                    .length();
            if (!(wide >= 1 && tall >= 1) || !std::isfinite(wide * tall))
                break;
            const double shrink =
                std::min({1.0, kMaxEmbeddedSide / wide, kMaxEmbeddedSide / tall,
                          std::sqrt(static_cast<double>(kMaxEmbeddedPixels) / (wide * tall))});
            const QSize size(std::max(1, static_cast<int>(std::ceil(wide * shrink))),
                             std::max(1, static_cast<int>(std::ceil(tall * shrink))));
            const double sx = size.width() / whole.width();
            const double sy = size.height() / whole.height();
            from =
                QRectF(source.x() * sx, source.y() * sy, source.width() * sx, source.height() * sy);
            at = QTransform::fromScale(1 / sx, 1 / sy) * toSource;
            // Upright and at its own size, it is played onto the page beneath it.
            if (shrink == 1.0 && !imageEffect && !gs.sourceCopy &&
                at.type() <= QTransform::TxScale && std::abs(at.m11() - 1) < 0.01 &&
                std::abs(at.m22() - 1) < 0.01) {
                auto *page = dynamic_cast<QImage *>(player.plusPainter(gs.clip).device());
                player.plusDone();
                if (page != nullptr) {
                    const QPoint corner(static_cast<int>(std::lround(at.dx())),
                                        static_cast<int>(std::lround(at.dy())));
                    QImage beneath = page->copy(QRect(corner, size));
                    if (!playOntoPage(beneath, *image->metafile, work))
                        break;
                    player.plusChargeArea(reach);
                    QPainter &painter = player.plusPainter(gs.clip);
                    painter.setCompositionMode(QPainter::CompositionMode_Source);
                    painter.drawImage(from.translated(corner), beneath, from);
                    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
                    player.plusDone();
                    break;
                }
            }
            // A file often draws the same image again at the same size (a shadow, say): the
            // last one drawn is kept.
            if (lastEmbedded.source != image->metafile || lastEmbedded.pixels.size() != size) {
                lastEmbedded.source = image->metafile;
                lastEmbedded.pixels = renderEmbedded(*image->metafile, size, work);
            }
            pixels = lastEmbedded.pixels;
            if (pixels.isNull())
                break;
        }
        if (imageEffect)
            pixels = applyEffect(pixels, *imageEffect, work);
        if (gs.sourceCopy && pixels.hasAlphaChannel()) {
            QPainterPath under;
            under.addPolygon(toSource.map(QPolygonF(source)));
            replaceUnder(under, gs.clip, false);
        }
        player.plusChargeArea(reach);
        work.charge(kImageCallUnits);
        QPainter &painter = player.plusPainter(gs.clip);
        painter.setTransform(at);
        painter.drawImage(from, pixels, from);
        player.plusDone();
        break;
    }
    case R::DrawString:
        drawString(in, flags);
        break;
    case R::DrawDriverString:
        drawDriverString(in, flags);
        break;
    case R::SetAntiAliasMode:
        gs.antialias = (flags & 1) != 0;
        break;
    case R::SetCompositingMode:
        gs.sourceCopy = (flags & 0xFF) == 1;
        break;
    case R::SetRenderingOrigin: {
        const double x = in.i32();
        renderingOrigin = QPointF(x, in.i32());
        break;
    }
    case R::SerializableObject: {
        const auto guid = in.bytes(16);
        const std::uint32_t size = in.u32();
        const auto parameters = in.bytes(std::min<std::uint64_t>(size, in.left()));
        effect = readEffect(guid.data(), parameters.data(), parameters.size());
        break;
    }
    case R::SetTsGraphics: {
        // The state of the graphics at once: smoothing, compositing, the rendering origin and
        // the transform from the world to the device's pixels.
        const std::uint8_t smoothing = in.u8();
        in.u8(); // text rendering hint
        const std::uint8_t compositing = in.u8();
        in.u8(); // compositing quality
        const double x = in.i16();
        renderingOrigin = QPointF(x, in.i16());
        in.skip(4); // text contrast, filter type, pixel offset
        const QTransform toDevice = in.matrix();
        gs.antialias = smoothing == 2 || smoothing == 4 || smoothing == 5;
        gs.sourceCopy = compositing == 1;
        gs.world = toDevice;
        gs.pageUnit = 2; // pixels
        gs.pageScale = 1;
        break;
    }
    case R::SetTsClip: {
        // Rectangles in the device's pixels (left, top, right, bottom); the compressed form
        // is left alone.
        if ((flags & 0x8000) != 0)
            break;
        const std::uint32_t given = flags & 0x7FFF;
        in.need(std::uint64_t{given} * 8);
        // Terminal servers send a handful; a clip of thousands would cost more than it shows.
        const std::uint32_t count = std::min<std::uint32_t>(given, 1024);
        work.charge(std::uint64_t{count} * 64);
        QRegion area;
        for (std::uint32_t i = 0; i < count; ++i) {
            const double left = in.i16(), top = in.i16(), right = in.i16(), bottom = in.i16();
            QPainterPath box;
            box.addRect(QRectF(QPointF(left, top), QPointF(right, bottom)).normalized());
            area |= areaOf(deviceToOutput.map(box));
        }
        gs.clip = area;
        break;
    }
    case R::StrokeFillPath: {
        // The path of the flags filled with the brush, then stroked with the pen, that the
        // record gives as the fill and draw records give them.
        const PlusBrush brush = brushFor(flags, in.u32());
        const std::uint32_t pen = in.u32();
        if (const QPainterPath *path = object<QPainterPath>(flags)) {
            QPainterPath closed = *path;
            closed.closeSubpath();
            fill(closed, brush);
            stroke(closed, pen);
        }
        break;
    }
    case R::Save:
    case R::BeginContainerNoParams:
        if (saved.size() < 4096)
            saved[in.u32()] = gs;
        break;
    case R::BeginContainer: {
        const QRectF dest = in.rectF();
        const QRectF source = in.rectF();
        const std::uint32_t index = in.u32();
        if (saved.size() < 4096)
            saved[index] = gs;
        if (source.width() != 0 && source.height() != 0) {
            // The source rectangle maps onto the destination, in the units of the flags.
            const double unit =
                unitScale(flags & 0xFF, dpiX) / (unitScale(gs.pageUnit, dpiX) * gs.pageScale);
            const double sx = dest.width() * unit / source.width();
            const double sy = dest.height() * unit / source.height();
            const QTransform t(sx, 0, 0, sy, dest.x() * unit - source.x() * sx,
                               dest.y() * unit - source.y() * sy);
            gs.world = t * gs.world;
        }
        break;
    }
    case R::Restore:
    case R::EndContainer: {
        const auto found = saved.find(in.u32());
        if (found != saved.end()) {
            gs = found->second;
            saved.erase(found, saved.end());
        }
        break;
    }
    case R::SetWorldTransform:
        gs.world = in.matrix();
        break;
    case R::ResetWorldTransform:
        gs.world = QTransform();
        break;
    case R::MultiplyWorldTransform:
        transform(in.matrix(), flags);
        break;
    case R::TranslateWorldTransform: {
        const double dx = in.f32();
        transform(QTransform::fromTranslate(dx, in.f32()), flags);
        break;
    }
    case R::ScaleWorldTransform: {
        const double sx = in.f32();
        transform(QTransform::fromScale(sx, in.f32()), flags);
        break;
    }
    case R::RotateWorldTransform:
        transform(QTransform().rotate(in.f32()), flags);
        break;
    case R::SetPageTransform: {
        const double scale = in.f32();
        if (scale > 1e-6 && scale < 1e6) {
            gs.pageUnit = flags & 0xFF;
            gs.pageScale = scale;
        }
        break;
    }
    case R::ResetClip:
        gs.clip.reset();
        break;
    case R::SetClipRect: {
        QPainterPath p;
        p.addRect(in.rectF().normalized());
        clipWith(areaOf(full().map(p)), (flags >> 8) & 0x0F);
        break;
    }
    case R::SetClipPath:
        if (const QPainterPath *path = object<QPainterPath>(flags))
            clipWith(areaOf(full().map(*path)), (flags >> 8) & 0x0F);
        break;
    case R::SetClipRegion:
        if (const PlusRegion *region = object<PlusRegion>(flags))
            clipWith(regionOf(*region, 0, 0), (flags >> 8) & 0x0F);
        break;
    case R::OffsetClip: {
        const double dx = in.f32();
        const QPointF by = full().map(QPointF(dx, in.f32())) - full().map(QPointF(0, 0));
        if (gs.clip && std::abs(by.x()) < 1e6 && std::abs(by.y()) < 1e6)
            gs.clip->translate(static_cast<int>(std::lround(by.x())),
                               static_cast<int>(std::lround(by.y())));
        break;
    }
    default:
        break; // settings without a drawing here, and records of no known kind
    }
}

} // namespace mirvane::metafile
