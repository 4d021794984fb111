// The EMF+ player: objects (brushes, pens, paths, regions, fonts, string formats) kept by their
// ids, the world and page transforms with their saved states and containers, the clip, and
// the drawing records, each charged to the budget before it draws.

#include "picture/metafile/emf_plus.h"

#include "picture/metafile/emf_plus_records.h"
#include "picture/metafile/font_faces.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QImageReader>
#include <QLinearGradient>
#include <QRadialGradient>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

namespace mirvane::metafile {

namespace {

constexpr std::size_t kData = 12; // an EMF+ record's data, after type, flags, size and data size

// What looking a font up and making it costs, as for EMF text.
constexpr std::uint64_t kFontUnits = 20000;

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

struct PlusPen
{
    QBrush brush;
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

using PlusObject = std::variant<std::monostate, QBrush, PlusPen, QPainterPath, PlusRegion, PlusFont,
                                StringFormat, QImage>;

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
QPainterPath cardinal(const QPolygonF &points, double tension, bool closed, qsizetype first = 0,
                      qsizetype segments = -1)
{
    QPainterPath path;
    const qsizetype n = points.size();
    if (n < 2)
        return path;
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

// Colours and their positions along a gradient, as Qt's stops (positions kept in order).
void setStops(QGradient &gradient, const std::vector<float> &positions,
              const std::vector<QColor> &colours)
{
    QGradientStops stops;
    double last = 0;
    for (std::size_t i = 0; i < positions.size() && i < colours.size(); ++i) {
        last = std::clamp(static_cast<double>(positions[i]), last, 1.0);
        stops.append({last, colours[i]});
    }
    if (stops.size() >= 2)
        gradient.setStops(stops);
}

// Blend factors: how far from the start colour to the end one at each position.
void setBlend(QGradient &gradient, QColor start, QColor end, const std::vector<float> &positions,
              const std::vector<float> &factors)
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
    setStops(gradient, positions, colours);
}

void readBlend(Reader &in, std::vector<float> &positions, std::vector<float> &values, Work &work)
{
    const std::uint32_t count = in.u32();
    in.need(std::uint64_t{count} * 8);
    work.charge(count);
    for (std::uint32_t i = 0; i < count; ++i)
        positions.push_back(in.f32());
    for (std::uint32_t i = 0; i < count; ++i)
        values.push_back(in.f32());
}

QBrush readBrush(Reader &in, Work &work)
{
    in.u32(); // version
    const std::uint32_t type = in.u32();
    switch (type) {
    case 0: // solid
        return QBrush(argb(in.u32()));
    case 1: { // hatch: drawn in its foreground colour over its background, as a blend
        in.u32();
        const QColor fore = argb(in.u32());
        const QColor back = argb(in.u32());
        return QBrush(back.alpha() == 0
                          ? fore
                          : QColor((fore.red() + back.red()) / 2, (fore.green() + back.green()) / 2,
                                   (fore.blue() + back.blue()) / 2,
                                   std::max(fore.alpha(), back.alpha())));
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
        if ((flags & 0x04) != 0) {
            const std::uint32_t count = in.u32();
            in.need(std::uint64_t{count} * 8);
            work.charge(count);
            std::vector<QColor> colours;
            for (std::uint32_t i = 0; i < count; ++i)
                positions.push_back(in.f32());
            for (std::uint32_t i = 0; i < count; ++i)
                colours.push_back(argb(in.u32()));
            setStops(gradient, positions, colours);
        } else if ((flags & 0x08) != 0) {
            std::vector<float> factors;
            readBlend(in, positions, factors, work);
            setBlend(gradient, start, end, positions, factors);
        }
        gradient.setSpread(wrap == 0   ? QGradient::RepeatSpread
                           : wrap == 4 ? QGradient::PadSpread
                                       : QGradient::ReflectSpread);
        QBrush brush(gradient);
        brush.setTransform(transform);
        return brush;
    }
    case 3: { // path gradient: drawn as a radial one from the centre to the boundary's reach
        const std::uint32_t flags = in.u32();
        in.i32(); // wrap
        const QColor centreColour = argb(in.u32());
        const double cx = in.f32();
        const QPointF centre(cx, in.f32());
        const std::uint32_t surrounding = in.u32();
        in.need(std::uint64_t{surrounding} * 4);
        work.charge(surrounding);
        QColor outer = centreColour;
        for (std::uint32_t i = 0; i < surrounding; ++i) {
            const QColor c = argb(in.u32());
            if (i == 0)
                outer = c;
        }
        QRectF boundary;
        if ((flags & 0x01) != 0) {
            const std::uint32_t size = in.u32();
            in.need(size);
            boundary = readPath(in, work).controlPointRect();
        } else {
            const std::uint32_t count = in.u32();
            boundary = readPoints(in, count, 0, work).boundingRect();
        }
        QTransform transform;
        if ((flags & 0x02) != 0)
            transform = in.matrix();
        double radius = 0;
        for (QPointF corner : {boundary.topLeft(), boundary.topRight(), boundary.bottomLeft(),
                               boundary.bottomRight()})
            radius = std::max(radius, QLineF(centre, corner).length());
        QRadialGradient gradient(centre, std::max(radius, 1e-3));
        gradient.setColorAt(0, centreColour);
        gradient.setColorAt(1, outer);
        if ((flags & 0x04) != 0) {
            const std::uint32_t count = in.u32();
            in.need(std::uint64_t{count} * 8);
            work.charge(count);
            std::vector<float> positions;
            std::vector<QColor> colours;
            for (std::uint32_t i = 0; i < count; ++i)
                positions.push_back(in.f32());
            for (std::uint32_t i = 0; i < count; ++i)
                colours.push_back(argb(in.u32()));
            // Preset colours run from the boundary (0) to the centre (1).
            std::reverse(colours.begin(), colours.end());
            for (float &p : positions)
                p = 1.0f - p;
            std::reverse(positions.begin(), positions.end());
            setStops(gradient, positions, colours);
        } else if ((flags & 0x08) != 0) {
            std::vector<float> positions;
            std::vector<float> factors;
            readBlend(in, positions, factors, work);
            for (float &p : positions)
                p = 1.0f - p;
            std::reverse(positions.begin(), positions.end());
            std::reverse(factors.begin(), factors.end());
            setBlend(gradient, outer, centreColour, positions, factors);
        }
        QBrush brush(gradient);
        brush.setTransform(transform);
        return brush;
    }
    default: // textures: left undrawn (a dual file with one is played from its fallback)
        return QBrush(Qt::NoBrush);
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
    if ((flags & 0x0001) != 0)
        in.skip(24); // a transform of the pen's shape
    const auto cap = [](std::int32_t c) {
        return c == 1 ? Qt::SquareCap : c == 2 ? Qt::RoundCap : Qt::FlatCap;
    };
    if ((flags & 0x0002) != 0)
        pen.cap = cap(in.i32());
    if ((flags & 0x0004) != 0)
        in.i32(); // the end cap: Qt has one cap for both ends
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

// A bitmap image object: pixels of 32 or 24 bits, or a compressed PNG, JPEG, GIF or BMP.
// Metafile images (and other pixel formats) are left out.
QImage readImage(Reader &in, Work &work)
{
    in.u32(); // version
    if (in.u32() != 1)
        return {};
    const std::int32_t width = in.i32();
    const std::int32_t height = in.i32();
    const std::int32_t stride = in.i32();
    const std::uint32_t format = in.u32();
    const std::uint32_t kind = in.u32();
    constexpr std::int64_t kMaxPixels = 32 * 1024 * 1024;
    const auto charge = [&work](QSize size) {
        if (size.isEmpty() || std::int64_t{size.width()} * size.height() > kMaxPixels)
            return false;
        // Two pixels a unit, as for EMF bitmaps: the image stays in memory with its object.
        work.charge(static_cast<std::uint64_t>(size.width()) *
                    static_cast<std::uint64_t>(size.height()) / 2);
        return true;
    };
    if (kind == 1) {
        const QByteArray bytes(reinterpret_cast<const char *>(in.bytes(in.left()).data()),
                               static_cast<qsizetype>(in.left()));
        QBuffer buffer;
        buffer.setData(bytes);
        QImageReader reader(&buffer);
        const QByteArray type = reader.format();
        if (type != "png" && type != "jpeg" && type != "gif" && type != "bmp")
            return {};
        if (!charge(reader.size()))
            return {};
        return reader.read();
    }
    const bool argb = format == 0x0026200A || format == 0x000E200B;
    const int bytesPerPixel = argb || format == 0x00022009 ? 4 : format == 0x00021808 ? 3 : 0;
    if (kind != 0 || bytesPerPixel == 0 || width <= 0 || height <= 0 ||
        std::int64_t{stride} < std::int64_t{width} * bytesPerPixel || !charge(QSize(width, height)))
        return {};
    const auto rows =
        in.bytes(static_cast<std::uint64_t>(stride) * static_cast<std::uint64_t>(height));
    QImage image(width, height,
                 format == 0x000E200B ? QImage::Format_ARGB32_Premultiplied
                 : argb               ? QImage::Format_ARGB32
                                      : QImage::Format_RGB32);
    if (image.isNull())
        return {};
    for (int y = 0; y < height; ++y) {
        const std::uint8_t *row =
            rows.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
        auto *out = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const std::uint8_t *p = row + static_cast<std::size_t>(x * bytesPerPixel);
            const int alpha = bytesPerPixel == 4 && (argb) ? p[3] : 255;
            out[x] = qRgba(p[2], p[1], p[0], alpha);
        }
    }
    return image;
}

struct GraphicsState
{
    QTransform world;
    std::uint32_t pageUnit = 2;
    double pageScale = 1;
    std::optional<QRegion> clip;
    bool antialias = true;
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
    std::vector<std::tuple<QString, double, std::uint32_t>> madeFonts;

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

    [[nodiscard]] QBrush brushFor(std::uint16_t flags, std::uint32_t field) const
    {
        if ((flags & kSolidColour) != 0)
            return QBrush(argb(field));
        const QBrush *brush = object<QBrush>(field);
        return brush ? *brush : QBrush(Qt::NoBrush);
    }

    // A brush's gradient lies in world coordinates; the drawing's are the brush's own times
    // the full transform.
    [[nodiscard]] QBrush mapped(QBrush brush) const
    {
        if (brush.gradient() != nullptr)
            brush.setTransform(brush.transform() * full());
        return brush;
    }

    void fill(const QPainterPath &world, const QBrush &brush)
    {
        if (brush.style() == Qt::NoBrush)
            return;
        player.plusFill(full().map(world), mapped(brush), gs.clip, gs.antialias);
    }

    void stroke(const QPainterPath &world, std::uint32_t penId)
    {
        const PlusPen *pen = object<PlusPen>(penId);
        if (pen == nullptr || pen->brush.style() == Qt::NoBrush)
            return;
        const QTransform t = full();
        // A pen's width is in world units, or in a unit of its own (as the page's).
        double width = pen->width;
        if (pen->unit != 0 && pen->unit != 1)
            width *= unitScale(pen->unit, dpiX) / (unitScale(gs.pageUnit, dpiX) * gs.pageScale);
        width *= std::sqrt(std::abs(t.determinant()));
        QBrush brush = mapped(pen->brush);
        // Lines thinner than a pixel are drawn a pixel wide and as much fainter.
        if (width < 1.0 && brush.gradient() == nullptr) {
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
        const QList<QPolygonF> figures = mapped.toSubpathPolygons();
        if (figures.size() == 1 && mapped.elementCount() <= 5) {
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
        work.charge(static_cast<std::uint64_t>(a.rectCount() + b.rectCount()) + 1);
        return combine(a, b, node.type);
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
        work.charge(static_cast<std::uint64_t>(current.rectCount() + area.rectCount()) + 1);
        gs.clip = combine(current, area, mode);
    }

    void transform(const QTransform &t, std::uint16_t flags)
    {
        // Qt's transforms act on row vectors: "a * b" is a first, then b.
        gs.world = (flags & kAppend) != 0 ? gs.world * t : t * gs.world;
    }

    void drawString(Reader &in, std::uint16_t flags);
    void drawDriverString(Reader &in, std::uint16_t flags);
    void drawText(const QTransform &t, const PlusFont &font, const QBrush &brush,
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

// The records this player draws, or that change nothing drawn.
bool drawsRecord(std::uint16_t type, std::uint16_t flags)
{
    using R = EmfPlusRecord;
    switch (static_cast<R>(type)) {
    case R::SerializableObject:
    case R::SetTsGraphics:
    case R::SetTsClip:
        return false;
    case R::SetCompositingMode:
        return (flags & 0xFF) == 0; // source-over; source-copy is not drawn so
    default:
        return true;
    }
}

// False for the first (or only) record of an image object that this player cannot decode (a
// metafile, or a bitmap of a pixel format or compression it does not read), and for a texture
// brush, which it does not draw.
bool objectDrawn(const Record &record, std::size_t at, std::uint16_t flags)
{
    const auto kind = static_cast<EmfPlusObject>((flags >> 8) & 0x7F);
    if (kind == EmfPlusObject::Brush && (flags & 0x8000) == 0)
        return record.u32(at + 4) < kData + 8 || record.u32(at + kData + 4) != 2; // textures
    if (kind != EmfPlusObject::Image)
        return true;
    const bool part = (flags & 0x8000) != 0;
    const std::size_t data = at + kData + (part ? 4 : 0);
    const std::size_t recordEnd = at + record.u32(at + 4);
    if (recordEnd < data + 28)
        return false;
    if (record.u32(data + 4) != 1)
        return false;
    const std::uint32_t format = record.u32(data + 20);
    if (record.u32(data + 24) == 0)
        return format == 0x0026200A || format == 0x000E200B || format == 0x00022009 ||
               format == 0x00021808;
    if (recordEnd < data + 32)
        return false;
    const std::uint32_t magic = record.u32(data + 28);
    return magic == 0x474E5089 || (magic & 0xFFFF) == 0xD8FF || magic == 0x38464947 ||
           (magic & 0xFFFF) == 0x4D42;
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
                if (!drawsRecord(type, flags))
                    undrawn = true;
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
            s.work.charge(1);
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
    if ((flags & 0x8000) != 0) {
        // A part, after the whole object's size; the last part comes without the flag.
        in.u32();
        QByteArray &gathered = parts[id];
        const auto part = in.bytes(in.left());
        work.charge(part.size() / 64 + 1);
        if (gathered.size() + static_cast<qsizetype>(part.size()) > kMaxObjectBytes)
            throw MetafileError("An EMF+ object is too large");
        gathered.append(reinterpret_cast<const char *>(part.data()),
                        static_cast<qsizetype>(part.size()));
        return;
    }
    if (const auto found = parts.find(id); found != parts.end()) {
        QByteArray whole = std::move(found->second);
        parts.erase(found);
        const auto part = in.bytes(in.left());
        work.charge(part.size() / 64 + 1);
        whole.append(reinterpret_cast<const char *>(part.data()),
                     static_cast<qsizetype>(part.size()));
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

void EmfPlusPlayer::State::drawText(const QTransform &t, const PlusFont &plusFont,
                                    const QBrush &brush,
                                    const std::vector<std::pair<QPointF, QString>> &runs,
                                    const QRectF &layout, int alignment, bool wrap,
                                    bool clipToLayout)
{
    // The font's em in world units, then its size on the drawing.
    double em = plusFont.emSize;
    if (plusFont.unit != 0)
        em *= unitScale(plusFont.unit, dpiY) / (unitScale(gs.pageUnit, dpiY) * gs.pageScale);
    const double scale = std::sqrt(std::abs(t.determinant()));
    const double pixels = em * scale;
    const QRectF output = player.outputRect();
    if (!(pixels >= 0.5) || pixels > 4 * (output.width() + output.height()))
        return;
    std::uint64_t characters = 0;
    for (const auto &run : runs)
        characters += static_cast<std::uint64_t>(run.second.size());
    work.charge(characters + 1);
    // Making a font costs far more than drawing a few characters in it; the fonts made are
    // remembered as the EMF text's are.
    const auto key = std::make_tuple(plusFont.family, pixels, plusFont.style);
    if (std::find(madeFonts.begin(), madeFonts.end(), key) == madeFonts.end()) {
        work.charge(kFontUnits);
        if (madeFonts.size() >= 64)
            madeFonts.erase(madeFonts.begin());
        madeFonts.push_back(key);
    }
    work.charge(static_cast<std::uint64_t>(static_cast<double>(characters) * pixels * pixels / 8));

    QFont font;
    font.setFamilies(
        familiesFor(plusFont.family.isEmpty() ? QStringLiteral("Arial") : plusFont.family));
    font.setStyleStrategy(QFont::PreferAntialias);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setBold((plusFont.style & 1) != 0);
    font.setItalic((plusFont.style & 2) != 0);
    font.setUnderline((plusFont.style & 4) != 0);
    font.setStrikeOut((plusFont.style & 8) != 0);
    QPainter &painter = player.plusPainter(gs.clip);
    const double dpi = painter.device()->logicalDpiY();
    font.setPointSizeF(pixels * 72.0 / dpi);
    // Drawn in world coordinates scaled up to the font's size on the drawing, so that the
    // glyphs are made at that size and turn and lean with the transform.
    const QTransform place = QTransform::fromScale(1 / scale, 1 / scale) * t;
    const QTransform up = QTransform::fromScale(scale, scale);
    painter.setTransform(place);
    painter.setFont(font);
    QBrush ink = brush;
    if (ink.gradient() != nullptr)
        ink.setTransform(ink.transform() * up);
    painter.setPen(QPen(ink, 1));
    if (gs.antialias)
        painter.setRenderHint(QPainter::TextAntialiasing);
    if (!layout.isNull()) {
        const QRectF box = up.mapRect(layout);
        player.plusChargeArea(t.mapRect(layout));
        const QString &text = runs.front().second;
        const QString shown = recodeForFace(plusFont.family, font, text);
        if (clipToLayout)
            painter.setClipRect(box, Qt::IntersectClip);
        painter.drawText(box, alignment | (wrap ? Qt::TextWordWrap : 0) | Qt::TextDontClip, shown);
    } else {
        for (const auto &[at, text] : runs) {
            const QPointF where = up.map(at);
            const QString shown = recodeForFace(plusFont.family, font, text);
            const QFontMetricsF metrics(font, painter.device());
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
    const QBrush brush = brushFor(flags, in.u32());
    const StringFormat *format = object<StringFormat>(in.u32());
    const std::uint32_t length = in.u32();
    const QRectF layout = in.rectF();
    const QString text = in.utf16(length);
    const PlusFont *font = object<PlusFont>(flags);
    if (font == nullptr || brush.style() == Qt::NoBrush || text.isEmpty())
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
    const QBrush brush = brushFor(flags, in.u32());
    const std::uint32_t options = in.u32();
    const std::uint32_t matrixPresent = in.u32();
    const std::uint32_t count = in.u32();
    in.need(std::uint64_t{count} * 10);
    const PlusFont *font = object<PlusFont>(flags);
    // Glyph indices of the file's own face mean nothing in another one: only characters are
    // drawn.
    if (font == nullptr || (options & 1) == 0 || count == 0)
        return;
    QString text;
    text.reserve(static_cast<qsizetype>(count));
    for (std::uint32_t i = 0; i < count; ++i)
        text.append(QChar(static_cast<char16_t>(in.i16())));
    const QPolygonF positions = readPoints(in, count, 0, work);
    QTransform t = full();
    if (matrixPresent != 0)
        t = in.matrix() * t;
    std::vector<std::pair<QPointF, QString>> runs;
    if ((options & 4) != 0) { // realised advance: the first position, the font's advances
        runs.emplace_back(positions.front(), text);
    } else {
        for (qsizetype i = 0; i < text.size(); ++i)
            runs.emplace_back(positions[i], text.mid(i, 1));
    }
    drawText(t, *font, brush, runs, QRectF(), -1, false, false);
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
        const QBrush brush = brushFor(flags, in.u32());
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
        const QBrush brush = brushFor(flags, in.u32());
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
        stroke(cardinal(points, tension, false, offset, segments), flags);
        break;
    }
    case R::DrawClosedCurve: {
        const double tension = in.f32();
        const std::uint32_t count = in.u32();
        stroke(cardinal(readPoints(in, count, flags, work), tension, true), flags);
        break;
    }
    case R::FillClosedCurve: {
        const QBrush brush = brushFor(flags, in.u32());
        const double tension = in.f32();
        const std::uint32_t count = in.u32();
        QPainterPath path = cardinal(readPoints(in, count, flags, work), tension, true);
        path.setFillRule((flags & 0x2000) != 0 ? Qt::WindingFill : Qt::OddEvenFill);
        fill(path, brush);
        break;
    }
    case R::FillEllipse:
    case R::DrawEllipse: {
        const QBrush brush = type == number(R::FillEllipse) ? brushFor(flags, in.u32()) : QBrush();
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
        const QBrush brush = filled ? brushFor(flags, in.u32()) : QBrush();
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
        const QBrush brush = brushFor(flags, in.u32());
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
        const QBrush brush = brushFor(flags, in.u32());
        if (const PlusRegion *region = object<PlusRegion>(flags)) {
            const QRegion area = regionOf(*region, 0, 0);
            work.charge(static_cast<std::uint64_t>(area.rectCount()) + 1);
            QPainterPath path;
            path.addRegion(area);
            // Already on the drawing: filled without the world transform.
            if (brush.style() != Qt::NoBrush)
                player.plusFill(path, mapped(brush), gs.clip, false);
        }
        break;
    }
    case R::DrawImage:
    case R::DrawImagePoints: {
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
        const QImage *image = object<QImage>(flags);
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
        player.plusChargeArea(reach);
        QPainter &painter = player.plusPainter(gs.clip);
        painter.setTransform(toSource);
        painter.drawImage(source, *image, source);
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
    case R::StrokeFillPath:
    default:
        break; // settings without a drawing here, and records of no known kind
    }
}

} // namespace mirvane::metafile
