#include "picture/metafile_player.h"

#include "picture/metafile/budget.h"
#include "picture/metafile/dib.h"
#include "picture/metafile/gdi_objects.h"
#include "picture/metafile/records.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRawFont>
#include <QRegion>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_map>
#include <variant>
#include <vector>

namespace mirvane::metafile {

namespace {

// ---------------------------------------------------------------------------------------------
// The device context and the player

enum MapMode : std::uint32_t {
    MmText = 1,
    MmLoMetric = 2,
    MmHiMetric = 3,
    MmLoEnglish = 4,
    MmHiEnglish = 5,
    MmTwips = 6,
    MmIsotropic = 7,
    MmAnisotropic = 8,
};

struct DcState
{
    std::uint32_t mapMode = MmText;
    QPointF windowOrigin;
    QPointF viewportOrigin;
    QSizeF windowExtent{1, 1};
    QSizeF viewportExtent{1, 1};
    QTransform world;
    PenSpec pen;
    BrushSpec brush;
    FontSpec font;
    QColor textColor = Qt::black;
    QColor backgroundColor = Qt::white;
    bool opaqueBackground = true;
    Qt::FillRule fillRule = Qt::OddEvenFill;
    std::uint32_t textAlign = 0;
    std::uint32_t rop2 = 13; // R2_COPYPEN
    bool clockwise = false;
    QPointF current;             // logical
    std::optional<QRegion> clip; // whole pixels of the drawing
};

// A font at its size on the drawing.
struct SizedFont
{
    QFont font;
    QFontMetricsF metrics;
    QRawFont raw; // the same face at the same size, for runs of glyphs
};

// A stroke is drawn in pieces of at most this many segments, and of at most this many rows
// crossed by their outlines (see strokeInPieces): Qt's cost of one outline grows faster than its
// size when its edges pile up on the same rows, and each piece costs a hand-over to Qt's thread
// pool, so pieces are small where segments are long and large where they are short.
constexpr int PieceSegments = 256;
constexpr std::uint64_t PieceRows = 4096;

// What a span of the rasteriser costs: its pixels are blended in batches that Qt hands to a
// pool of threads, and the hand-over, not the pixels, is what a drawing of many thin spans pays
// for.
constexpr std::uint64_t SpanUnits = 5;

// Liang and Barsky: cuts the segment from a to b to the part inside the box; false when none of
// it is.
bool clipSegment(QPointF &a, QPointF &b, const QRectF &box)
{
    double t0 = 0;
    double t1 = 1;
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    const auto edge = [&](double p, double q) { // keeps the t with p * t <= q
        if (p == 0)
            return q >= 0;
        const double r = q / p;
        if (p < 0) {
            if (r > t1)
                return false;
            t0 = std::max(t0, r);
        } else {
            if (r < t0)
                return false;
            t1 = std::min(t1, r);
        }
        return true;
    };
    if (!edge(-dx, a.x() - box.left()) || !edge(dx, box.right() - a.x()) ||
        !edge(-dy, a.y() - box.top()) || !edge(dy, box.bottom() - a.y()))
        return false;
    const QPointF from = a;
    if (t1 < 1)
        b = QPointF(from.x() + t1 * dx, from.y() + t1 * dy);
    if (t0 > 0)
        a = QPointF(from.x() + t0 * dx, from.y() + t0 * dy);
    return true;
}

// Sutherland and Hodgman: the part of a closed polygon inside a box, in time linear in its
// points. Whatever the fill rule, every point inside the box keeps its winding number, since
// the parts cut away are replaced by runs along the box's sides.
QPolygonF clippedToBox(const QPolygonF &polygon, const QRectF &box)
{
    QPolygonF current = polygon;
    for (int side = 0; side < 4 && !current.isEmpty(); ++side) {
        const auto inside = [&](QPointF p) {
            switch (side) {
            case 0:
                return p.x() >= box.left();
            case 1:
                return p.x() <= box.right();
            case 2:
                return p.y() >= box.top();
            default:
                return p.y() <= box.bottom();
            }
        };
        const auto crossing = [&](QPointF p, QPointF q) {
            if (side < 2) {
                const double x = side == 0 ? box.left() : box.right();
                return QPointF(x, p.y() + (x - p.x()) / (q.x() - p.x()) * (q.y() - p.y()));
            }
            const double y = side == 2 ? box.top() : box.bottom();
            return QPointF(p.x() + (y - p.y()) / (q.y() - p.y()) * (q.x() - p.x()), y);
        };
        QPolygonF next;
        next.reserve(current.size() + 4);
        QPointF previous = current.back();
        bool previousInside = inside(previous);
        for (const QPointF &point : std::as_const(current)) {
            const bool pointInside = inside(point);
            if (pointInside != previousInside)
                next.append(crossing(previous, point));
            if (pointInside)
                next.append(point);
            previous = point;
            previousInside = pointInside;
        }
        current = std::move(next);
    }
    return current;
}

// A closed area cut to a box, for filling; the curves flattened.
QPainterPath cutToBox(const QPainterPath &area, const QRectF &box)
{
    QPainterPath cut;
    cut.setFillRule(area.fillRule());
    const QList<QPolygonF> polygons = area.toSubpathPolygons();
    for (const QPolygonF &polygon : polygons) {
        const QPolygonF inside = clippedToBox(polygon, box);
        if (inside.size() >= 3) {
            cut.addPolygon(inside);
            cut.closeSubpath();
        }
    }
    return cut;
}

// The pixels of a mask that are set, as a region whose rows of equal runs are joined into bands.
QRegion regionOfMask(const QImage &mask, QPoint origin)
{
    std::vector<QRect> rects;
    std::vector<std::pair<int, int>> runs; // of the row before
    std::vector<std::pair<int, int>> row;
    std::size_t bandStart = 0;
    for (int y = 0; y < mask.height(); ++y) {
        row.clear();
        const uchar *line = mask.constScanLine(y);
        for (int x = 0; x < mask.width();) {
            if (line[x] == 0) {
                ++x;
                continue;
            }
            const int from = x;
            while (x < mask.width() && line[x] != 0)
                ++x;
            row.emplace_back(from, x - from);
        }
        if (y > 0 && row == runs && !row.empty()) {
            for (std::size_t i = bandStart; i < rects.size(); ++i)
                rects[i].setBottom(rects[i].bottom() + 1);
            continue;
        }
        bandStart = rects.size();
        for (const auto &[from, length] : row)
            rects.emplace_back(origin.x() + from, origin.y() + y, length, 1);
        runs = row;
    }
    QRegion region;
    if (!rects.empty())
        region.setRects(rects.data(), static_cast<int>(rects.size()));
    return region;
}

// True for a transform that no drawing overflows with.
bool usable(const QTransform &t)
{
    const double values[] = {t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()};
    for (double v : values)
        if (!std::isfinite(v) || std::abs(v) > 1e12)
            return false;
    return std::isfinite(t.determinant());
}

enum class ArcKind {
    Arc,
    Chord,
    Pie,
};

class Player
{
public:
    Player(QPainter &painter, const QTransform &deviceToOutput, QSizeF outputSize,
           double devicePixelsPerMm, double screenPixel, Work &work)
        : painter_(painter)
        , deviceToOutput_(deviceToOutput)
        , output_(QPointF(0, 0), outputSize)
        , devicePixelsPerMm_(devicePixelsPerMm)
        , screenPixel_(screenPixel)
        , work_(work)
    {
        devicePixel_ = std::sqrt(std::abs(deviceToOutput.determinant()));
        const double margin = 4 * (outputSize.width() + outputSize.height());
        limits_ = output_.adjusted(-margin, -margin, margin, margin);
        bounds_ = QRect(-1, -1, static_cast<int>(outputSize.width()) + 2,
                        static_cast<int>(outputSize.height()) + 2);
        painter_.setRenderHint(QPainter::Antialiasing);
        painter_.setRenderHint(QPainter::TextAntialiasing);
        painter_.setRenderHint(QPainter::SmoothPixmapTransform);
    }

    // -- the mapping and the attributes the records set -------------------------------------

    void setMapMode(std::uint32_t mode) { dc.mapMode = mode; }
    void setWindowOrigin(QPointF origin) { dc.windowOrigin = origin; }
    void setWindowExtent(QSizeF extent) { dc.windowExtent = extent; }
    void setViewportOrigin(QPointF origin) { dc.viewportOrigin = origin; }
    void setViewportExtent(QSizeF extent) { dc.viewportExtent = extent; }

    // The viewport's or the window's extent times xNum / xDen and yNum / yDen.
    void scaleExtent(bool viewport, double xNum, double xDen, double yNum, double yDen)
    {
        if (xDen == 0 || yDen == 0)
            return;
        QSizeF &extent = viewport ? dc.viewportExtent : dc.windowExtent;
        extent = QSizeF(extent.width() * xNum / xDen, extent.height() * yNum / yDen);
    }

    // The logical space of a WMF at the start: its box, mapped onto itself.
    void startAtBox(const QRectF &box)
    {
        setMapMode(MmAnisotropic);
        setWindowOrigin(box.topLeft());
        setViewportOrigin(box.topLeft());
        setWindowExtent(box.size());
        setViewportExtent(box.size());
    }

    // A transform that would overflow the drawing is ignored.
    void setWorldTransform(const QTransform &t)
    {
        if (usable(t))
            dc.world = t;
    }

    // MODIFYWORLDTRANSFORM: 1 the identity, 2 t before the current, 3 after it, 4 t itself.
    void modifyWorldTransform(const QTransform &t, std::uint32_t mode)
    {
        switch (mode) {
        case 1:
            dc.world = QTransform();
            break;
        case 2:
            setWorldTransform(t * dc.world);
            break;
        case 3:
            setWorldTransform(dc.world * t);
            break;
        case 4:
            setWorldTransform(t);
            break;
        default:
            break;
        }
    }

    void setOpaqueBackground(bool opaque) { dc.opaqueBackground = opaque; }
    void setFillRule(Qt::FillRule rule) { dc.fillRule = rule; }
    void setMixMode(std::uint32_t rop2) { dc.rop2 = rop2; }
    void setTextAlign(std::uint32_t align) { dc.textAlign = align; }
    void setTextColor(QColor colour) { dc.textColor = colour; }
    void setBackgroundColor(QColor colour) { dc.backgroundColor = colour; }
    void setClockwiseArcs(bool clockwise) { dc.clockwise = clockwise; }

    // True once anything has been drawn.
    [[nodiscard]] bool drewAnything() const { return drew; }

    // -- transforms --------------------------------------------------------------------------

    [[nodiscard]] QTransform pageToDevice() const
    {
        double sx = 1;
        double sy = 1;
        const auto metric = [&](double millimetresPerUnit) {
            sx = millimetresPerUnit * devicePixelsPerMm_;
            sy = -sx;
        };
        switch (dc.mapMode) {
        case MmLoMetric:
            metric(0.1);
            break;
        case MmHiMetric:
            metric(0.01);
            break;
        case MmLoEnglish:
            metric(0.254);
            break;
        case MmHiEnglish:
            metric(0.0254);
            break;
        case MmTwips:
            metric(25.4 / 1440.0);
            break;
        case MmIsotropic:
        case MmAnisotropic: {
            const QSizeF w = dc.windowExtent;
            const QSizeF v = dc.viewportExtent;
            sx = w.width() != 0 ? v.width() / w.width() : 1;
            sy = w.height() != 0 ? v.height() / w.height() : 1;
            if (dc.mapMode == MmIsotropic) {
                const double scale = std::min(std::abs(sx), std::abs(sy));
                sx = std::copysign(scale, sx);
                sy = std::copysign(scale, sy);
            }
            break;
        }
        default:
            break;
        }
        if (dc.mapMode == MmText || dc.mapMode > MmAnisotropic || dc.mapMode < MmText)
            return QTransform::fromTranslate(-dc.windowOrigin.x(), -dc.windowOrigin.y()) *
                   QTransform::fromTranslate(dc.viewportOrigin.x(), dc.viewportOrigin.y());
        return QTransform::fromTranslate(-dc.windowOrigin.x(), -dc.windowOrigin.y()) *
               QTransform::fromScale(sx, sy) *
               QTransform::fromTranslate(dc.viewportOrigin.x(), dc.viewportOrigin.y());
    }

    // Logical units to the drawing. Asked for at every point, so it is remade only when the
    // mapping or the world transform has changed since the last time.
    [[nodiscard]] const QTransform &full() const
    {
        const MappingInputs now{dc.mapMode,      dc.windowOrigin,   dc.viewportOrigin,
                                dc.windowExtent, dc.viewportExtent, dc.world};
        if (!fullKnown_ || !(now == fullFrom_)) {
            full_ = dc.world * pageToDevice() * deviceToOutput_;
            fullFrom_ = now;
            fullKnown_ = true;
        }
        return full_;
    }

    // Scale of a logical length on the drawing (the geometric mean of the two axes).
    [[nodiscard]] static double lengthScale(const QTransform &t)
    {
        return std::sqrt(std::abs(t.determinant()));
    }

    // -- paths and painting --------------------------------------------------------------------

    void appendOrPaint(const QPainterPath &logical, bool fill, bool stroke)
    {
        work_.charge(static_cast<std::uint64_t>(logical.elementCount()) + 1);
        const QPainterPath mapped = full().map(logical);
        if (inPath) {
            path.addPath(mapped);
            if (path.elementCount() > 0)
                figureOpen_ = false;
            return;
        }
        paint(mapped, fill, stroke);
    }

    void paint(QPainterPath mapped, bool fill, bool stroke)
    {
        if (dc.rop2 == 11) // R2_NOP
            return;
        const QRectF reach = mapped.controlPointRect();
        if (!reach.isValid() && reach.width() == 0 && reach.height() == 0 && !stroke)
            return;
        if (!std::isfinite(reach.left()) || !std::isfinite(reach.right()) ||
            !std::isfinite(reach.top()) || !std::isfinite(reach.bottom()))
            return;
        mapped.setFillRule(dc.fillRule);
        const bool filled = fill && dc.brush.kind != BrushSpec::Kind::Null;
        const bool stroked = stroke && !dc.pen.null;
        if (!filled && !stroked)
            return;
        if (filled) {
            chargeArea(reach);
            work_.charge(SpanUnits * edgeRows(mapped, 0));
        }
        applyClip();
        setComposition();
        if (filled) {
            // Far outside coordinates are cut back to a margin around the drawing, where the
            // rasteriser's fixed-point arithmetic is safe; nothing visible changes.
            const QPainterPath area = limits_.contains(reach) ? mapped : cutToBox(mapped, limits_);
            if (dc.brush.kind == BrushSpec::Kind::Hatch && dc.opaqueBackground)
                painter_.fillPath(area, dc.backgroundColor);
            painter_.fillPath(area, brush());
        }
        if (stroked)
            strokeInPieces(mapped, reach);
        painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }

    // The rows of the drawing that the edges of a path cross, each edge widened by a pen of
    // this width (its outline's two sides and its join): the spans the rasteriser makes.
    [[nodiscard]] std::uint64_t edgeRows(const QPainterPath &edges, double width) const
    {
        double crossed = 0;
        for (int i = 1; i < edges.elementCount(); ++i) {
            const QPainterPath::Element e = edges.elementAt(i);
            if (!e.isMoveTo())
                crossed += segmentRows(edges.elementAt(i - 1), e, width);
        }
        return static_cast<std::uint64_t>(crossed);
    }

    // The same for one edge (width 0) or one segment of a stroke.
    [[nodiscard]] double segmentRows(QPointF from, QPointF to, double width) const
    {
        const double rows = output_.height();
        const double dy = std::abs(to.y() - from.y());
        return width > 0 ? 2.0 * std::min(dy + width, rows) + 2.0 * std::min(width, rows) + 2.0
                         : std::min(dy, rows) + 1.0;
    }

    // What stroking a run of segments costs: its spans, and the area it covers, filled once.
    [[nodiscard]] std::uint64_t strokeCost(const QPainterPath &piece, double width) const
    {
        std::uint64_t cost = 64 + SpanUnits * edgeRows(piece, width);
        const QRectF seen =
            piece.controlPointRect().adjusted(-width, -width, width, width).intersected(output_);
        if (seen.isValid())
            cost += static_cast<std::uint64_t>(seen.width() * seen.height() / 2.0);
        return cost;
    }

    // Strokes a path in pieces of a bounded number of segments, each charged before it is
    // drawn: Qt strokes a whole path as one outline, whose cost and memory grow with its
    // segments times the rows they cross, and a file can make that minutes and gigabytes.
    // Segments are cut to where their stroke can show. Pieces carry on the dash pattern, and
    // overlap by a pen's width so that the join between them is drawn.
    void strokeInPieces(const QPainterPath &mapped, const QRectF &reach)
    {
        QPen qpen = pen();
        const double width = qpen.widthF();
        const double margin = 2 * width + 4;
        const QRectF visible = output_.adjusted(-margin, -margin, margin, margin);
        if (mapped.elementCount() <= PieceSegments && visible.contains(reach) &&
            edgeRows(mapped, width) <= PieceRows) {
            work_.charge(strokeCost(mapped, width));
            painter_.strokePath(mapped, qpen);
            return;
        }
        const bool dashed = qpen.style() != Qt::SolidLine;
        double pattern = 0;
        if (dashed)
            for (double dash : qpen.dashPattern())
                pattern += dash * width;
        QPainterPath piece;
        int segments = 0;
        double rows = 0;          // crossed by the piece's outline
        bool longSegment = false; // a segment of the piece is long
        double pieceStart = 0;    // the length along the figure where the piece starts
        const auto flush = [&] {
            if (segments > 0) {
                work_.charge(strokeCost(piece, width));
                if (pattern > 0)
                    qpen.setDashOffset(std::fmod(pieceStart, pattern) / width);
                // Long thin lines are drawn as an outline rather than by Qt's one-pixel line
                // stroker, which hands every long line's spans to the thread pool on its own.
                QPen used = qpen;
                if (longSegment && width <= 1.0)
                    used.setWidthF(1.0001);
                painter_.strokePath(piece, used);
            }
            piece = QPainterPath();
            segments = 0;
            rows = 0;
            longSegment = false;
        };
        double along = 0;    // length along the current figure
        bool joined = false; // the piece ends where the figure is
        QPointF lastFrom;    // where the piece's last segment starts
        const auto segment = [&](QPointF from, QPointF to) {
            const double length = QLineF(from, to).length();
            QPointF a = from;
            QPointF b = to;
            if (!clipSegment(a, b, visible)) {
                along += length;
                joined = false;
                return;
            }
            const bool full = segments >= PieceSegments || rows >= static_cast<double>(PieceRows);
            if (!(joined && a == from)) {
                if (dashed || full)
                    flush(); // a dashed piece is one run, so that its offset holds
                pieceStart = along + QLineF(from, a).length();
                piece.moveTo(a);
            } else if (full) {
                flush();
                // The next piece starts a pen's width back along the last segment, so that
                // it draws the join here.
                const QLineF back(a, lastFrom);
                const double step = width > 1.5 ? std::min(width, back.length()) : 0.0;
                pieceStart = along - step;
                piece.moveTo(step > 0 ? back.pointAt(step / back.length()) : a);
                if (step > 0)
                    piece.lineTo(a);
            }
            piece.lineTo(b);
            ++segments;
            rows += segmentRows(a, b, width);
            longSegment = longSegment || std::abs(b.x() - a.x()) + std::abs(b.y() - a.y()) > 48;
            lastFrom = a;
            along += length;
            joined = b == to;
        };
        QPointF last; // the figure's current point
        const int count = mapped.elementCount();
        for (int i = 0; i < count; ++i) {
            const QPainterPath::Element e = mapped.elementAt(i);
            if (e.isMoveTo()) {
                along = 0;
                joined = false;
                last = e;
            } else if (e.isLineTo()) {
                segment(last, e);
                last = e;
            } else if (i + 2 < count) {
                // A curve, flattened here; its points are charged as the file's own are.
                QPainterPath curve(last);
                curve.cubicTo(e, mapped.elementAt(i + 1), mapped.elementAt(i + 2));
                i += 2;
                const QList<QPolygonF> flat = curve.toSubpathPolygons();
                if (!flat.isEmpty()) {
                    work_.chargePoints(static_cast<std::uint64_t>(flat.front().size()));
                    for (qsizetype k = 1; k < flat.front().size(); ++k) {
                        segment(last, flat.front()[k]);
                        last = flat.front()[k];
                    }
                }
                last = mapped.elementAt(i);
            }
        }
        flush();
    }

    [[nodiscard]] double outputPenWidth() const
    {
        // The thinnest line is a pixel of the picture at its own size, as a screen shows it.
        const double minimum = std::min(1.0, screenPixel_);
        const double width = dc.pen.width * lengthScale(dc.world * pageToDevice()) * devicePixel_;
        return std::clamp(width, minimum, limits_.width());
    }

    [[nodiscard]] QPen pen() const
    {
        // QPainter draws every line under a pixel wide as one pixel wide; a thinner line is
        // drawn a pixel wide and as much fainter, which covers the same share of each pixel.
        const double width = outputPenWidth();
        QColor colour = colourFor(dc.pen.color);
        if (width < 1.0)
            colour.setAlphaF(static_cast<float>(width));
        return QPen(colour, std::max(width, 1.0), dc.pen.style, dc.pen.cap, dc.pen.join);
    }

    // The colour a pen or brush of this colour leaves under the current mix mode on a white
    // page; the modes that combine with what lies beneath are blended in setComposition.
    [[nodiscard]] QColor colourFor(QColor colour) const
    {
        const QColor inverse(255 - colour.red(), 255 - colour.green(), 255 - colour.blue());
        switch (dc.rop2) {
        case 1: // R2_BLACK
        case 2: // R2_NOTMERGEPEN
        case 5: // R2_MASKPENNOT
            return Qt::black;
        case 6: // R2_NOT: white, which the difference turns into the inverse beneath
            return Qt::white;
        case 3: // R2_MASKNOTPEN
        case 4: // R2_NOTCOPYPEN
        case 8: // R2_NOTMASKPEN
            return inverse;
        case 12: // R2_MERGENOTPEN
        case 16: // R2_WHITE
            return Qt::white;
        default:
            return colour;
        }
    }

    [[nodiscard]] QBrush brush() const
    {
        switch (dc.brush.kind) {
        case BrushSpec::Kind::Hatch:
            return QBrush(colourFor(dc.brush.color), dc.brush.hatch);
        case BrushSpec::Kind::Pattern:
            if (!dc.brush.pattern.isNull())
                return QBrush(dc.brush.pattern);
            return QBrush(colourFor(Qt::black));
        default:
            return QBrush(colourFor(dc.brush.color));
        }
    }

    void setComposition()
    {
        switch (dc.rop2) {
        case 6: // R2_NOT: the inverse of what lies beneath
        case 7: // R2_XORPEN: on white, the pen's inverse
            painter_.setCompositionMode(QPainter::CompositionMode_Difference);
            break;
        case 9: // R2_MASKPEN
            painter_.setCompositionMode(QPainter::CompositionMode_Multiply);
            break;
        case 15: // R2_MERGEPEN
            painter_.setCompositionMode(QPainter::CompositionMode_Screen);
            break;
        default:
            painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
    }

    void chargeArea(const QRectF &reach)
    {
        const QRectF seen = reach.intersected(output_);
        if (seen.isValid())
            work_.charge(static_cast<std::uint64_t>(seen.width() * seen.height() / 2.0) + 1);
    }

    // -- clip ----------------------------------------------------------------------------------

    void clipChanged() { clipDirty_ = true; }

    // Called right before anything is drawn.
    void applyClip()
    {
        drew = true;
        if (!painter_.transform().isIdentity())
            painter_.resetTransform();
        if (clipDirty_) {
            // Setting a clip costs its rectangles, each time a restore brings it back.
            if (dc.clip) {
                work_.charge(static_cast<std::uint64_t>(dc.clip->rectCount()) + 1);
                painter_.setClipRegion(*dc.clip);
            } else {
                painter_.setClipping(false);
            }
            clipDirty_ = false;
        }
    }

    // The clip is a region of whole pixels of the drawing, as GDI's clip is one of device
    // pixels; regions combine in time linear in their rectangles, and never reach far outside
    // the drawing.
    [[nodiscard]] QRegion everything() const { return QRegion(bounds_); }

    // Combines a region of the drawing with the clip: 1 and, 2 or, 3 xor, 4 difference, 5 copy.
    void combineClip(const QRegion &unbounded, std::uint32_t mode)
    {
        const QRegion region = unbounded & everything();
        const QRegion current = dc.clip ? *dc.clip : everything();
        work_.charge(4 * (static_cast<std::uint64_t>(region.rectCount()) +
                          static_cast<std::uint64_t>(current.rectCount())) +
                     1);
        switch (mode) {
        case 1:
            dc.clip = current & region;
            break;
        case 2:
            if (dc.clip)
                dc.clip = current | region;
            break;
        case 3:
            dc.clip = current ^ region;
            break;
        case 4:
            dc.clip = current - region;
            break;
        case 5:
            dc.clip = region;
            break;
        default:
            return;
        }
        clipChanged();
    }

    // A closed area of the drawing as whole pixels: those whose centres it covers. Filled on a
    // mask of the drawing's pixels rather than made a region of its polygon, which holds a
    // rectangle for every span of every row: millions for a path of many crossing edges.
    [[nodiscard]] QRegion regionOf(const QPainterPath &area)
    {
        work_.charge(static_cast<std::uint64_t>(area.elementCount()) + 1);
        const QRectF reach = area.controlPointRect();
        if (!std::isfinite(reach.left()) || !std::isfinite(reach.right()) ||
            !std::isfinite(reach.top()) || !std::isfinite(reach.bottom()))
            return {};
        work_.charge(SpanUnits * edgeRows(area, 0));
        work_.charge(static_cast<std::uint64_t>(bounds_.width()) *
                     static_cast<std::uint64_t>(bounds_.height()) / 4);
        QImage mask(bounds_.size(), QImage::Format_Alpha8);
        if (mask.isNull())
            return {};
        mask.fill(0);
        {
            QPainter painter(&mask);
            painter.translate(-bounds_.topLeft());
            painter.fillPath(limits_.contains(reach) ? area : cutToBox(area, limits_), Qt::black);
        }
        return regionOfMask(mask, bounds_.topLeft());
    }

    [[nodiscard]] QRegion regionOfRect(const QRectF &logical)
    {
        const QPolygonF corners = full().map(QPolygonF(logical));
        QRectF box = corners.boundingRect();
        if (!std::isfinite(box.width()) || !std::isfinite(box.height()))
            return {};
        if (corners.size() == 5 && isAxisAligned(corners)) {
            box = box.intersected(QRectF(bounds_));
            return QRegion(QRect(QPoint(static_cast<int>(std::lround(box.left())),
                                        static_cast<int>(std::lround(box.top()))),
                                 QPoint(static_cast<int>(std::lround(box.right())) - 1,
                                        static_cast<int>(std::lround(box.bottom())) - 1)));
        }
        return regionOf(mappedRect(logical));
    }

    static bool isAxisAligned(const QPolygonF &corners)
    {
        for (qsizetype i = 0; i + 1 < corners.size(); ++i)
            if (corners[i].x() != corners[i + 1].x() && corners[i].y() != corners[i + 1].y())
                return false;
        return true;
    }

    [[nodiscard]] QPainterPath mappedRect(const QRectF &logical) const
    {
        QPainterPath rect;
        rect.addPolygon(full().map(QPolygonF(logical)));
        rect.closeSubpath();
        return rect;
    }

    void offsetClip(QPointF logical)
    {
        if (!dc.clip)
            return;
        const QTransform t = full();
        const QPointF shift = t.map(logical) - t.map(QPointF(0, 0));
        if (!std::isfinite(shift.x()) || !std::isfinite(shift.y()) ||
            std::abs(shift.x()) > limits_.width() || std::abs(shift.y()) > limits_.height()) {
            dc.clip = QRegion();
        } else {
            dc.clip->translate(static_cast<int>(std::lround(shift.x())),
                               static_cast<int>(std::lround(shift.y())));
            *dc.clip &= everything();
        }
        clipChanged();
    }

    // The clip rectangle's inside kept (INTERSECTCLIPRECT) or cut out (EXCLUDECLIPRECT).
    void intersectClipRect(const Box &box)
    {
        combineClip(regionOfRect(rectOf(box)), static_cast<std::uint32_t>(ClipMode::And));
    }
    void excludeClipRect(const Box &box)
    {
        combineClip(regionOfRect(rectOf(box)), static_cast<std::uint32_t>(ClipMode::Diff));
    }

    // The path closed by the last ENDPATH combined with the clip, and gone.
    void selectClipPath(std::uint32_t mode)
    {
        inPath = false;
        combineClip(regionOf(path), mode);
        path = QPainterPath();
    }

    void abortPath()
    {
        inPath = false;
        path = QPainterPath();
    }

    void resetClip()
    {
        dc.clip.reset();
        clipChanged();
    }

    // -- lines, the current position and the path bracket ----------------------------------------

    void moveTo(QPointF logical)
    {
        dc.current = logical;
        if (inPath) {
            path.moveTo(full().map(logical));
            figureOpen_ = true;
        } else {
            keepLinesPen();
            lines_.moveTo(full().map(logical));
        }
    }

    void lineTo(QPointF logical)
    {
        work_.charge(1);
        const QPointF mapped = full().map(logical);
        if (inPath) {
            if (!figureOpen_)
                path.moveTo(full().map(dc.current));
            path.lineTo(mapped);
            figureOpen_ = true;
        } else {
            keepLinesPen();
            if (lines_.elementCount() == 0)
                lines_.moveTo(full().map(dc.current));
            lines_.lineTo(mapped);
        }
        dc.current = logical;
    }

    // Lines drawn one record at a time are stroked together, in the pen they were drawn with:
    // once a record that could change how they look comes, or the pen changes.
    void flushLines()
    {
        if (lines_.elementCount() > 1) {
            const PenSpec pen = dc.pen;
            const std::uint32_t rop2 = dc.rop2;
            dc.pen = linesPen_;
            setMixMode(linesRop2_);
            paint(lines_, false, true);
            dc.pen = pen;
            setMixMode(rop2);
        }
        lines_ = QPainterPath();
    }

    void keepLinesPen()
    {
        if (lines_.elementCount() > 0 && (dc.pen != linesPen_ || dc.rop2 != linesRop2_))
            flushLines();
        linesPen_ = dc.pen;
        linesRop2_ = dc.rop2;
    }

    // A figure continued from the current position (PolylineTo, PolyBezierTo, ArcTo).
    void continueFigure(const QPainterPath &logical)
    {
        const QTransform t = full();
        work_.charge(static_cast<std::uint64_t>(logical.elementCount()) + 1);
        if (inPath) {
            if (!figureOpen_)
                path.moveTo(t.map(dc.current));
            path.connectPath(t.map(logical));
            figureOpen_ = true;
            return;
        }
        QPainterPath figure;
        figure.moveTo(t.map(dc.current));
        figure.connectPath(t.map(logical));
        paint(figure, false, true);
    }

    void beginPath()
    {
        inPath = true;
        path = QPainterPath();
        figureOpen_ = false;
    }

    void closeFigure()
    {
        if (inPath) {
            path.closeSubpath();
            figureOpen_ = false;
        }
    }

    void endPath() { inPath = false; }

    void paintPath(bool fill, bool stroke)
    {
        inPath = false;
        paint(path, fill, stroke);
        path = QPainterPath();
    }

    // -- shapes -------------------------------------------------------------------------------

    static QRectF rectOf(const Box &box)
    {
        return QRectF(QPointF(box.left, box.top), QPointF(box.right, box.bottom)).normalized();
    }

    void rectangle(const Box &box)
    {
        QPainterPath shape;
        shape.addRect(rectOf(box));
        appendOrPaint(shape, true, true);
    }

    void roundRect(const Box &box, double cornerWidth, double cornerHeight)
    {
        QPainterPath shape;
        shape.addRoundedRect(rectOf(box), std::abs(cornerWidth) / 2, std::abs(cornerHeight) / 2);
        appendOrPaint(shape, true, true);
    }

    void ellipse(const Box &box)
    {
        QPainterPath shape;
        shape.addEllipse(rectOf(box));
        appendOrPaint(shape, true, true);
    }

    void polygon(const QPolygonF &points, bool closed)
    {
        if (points.size() < 2)
            return;
        QPainterPath shape;
        shape.addPolygon(points);
        if (closed)
            shape.closeSubpath();
        appendOrPaint(shape, closed, true);
    }

    void polyPolygon(const std::vector<QPolygonF> &polygons, bool closed)
    {
        QPainterPath shape;
        for (const QPolygonF &points : polygons) {
            if (points.size() < 2)
                continue;
            shape.addPolygon(points);
            if (closed)
                shape.closeSubpath();
        }
        appendOrPaint(shape, closed, true);
    }

    static QPainterPath bezier(const QPolygonF &points, bool fromCurrent)
    {
        QPainterPath shape;
        qsizetype i = 0;
        if (!fromCurrent) {
            if (points.isEmpty())
                return shape;
            shape.moveTo(points[0]);
            i = 1;
        }
        for (; i + 2 < points.size(); i += 3)
            shape.cubicTo(points[i], points[i + 1], points[i + 2]);
        return shape;
    }

    void polyBezier(const QPolygonF &points) { appendOrPaint(bezier(points, false), false, true); }

    void polyBezierTo(const QPolygonF &points)
    {
        if (points.size() < 3)
            return;
        QPainterPath curve;
        curve.moveTo(dc.current);
        for (qsizetype i = 0; i + 2 < points.size(); i += 3)
            curve.cubicTo(points[i], points[i + 1], points[i + 2]);
        continueFigure(curve);
        dc.current = curve.currentPosition();
    }

    void polylineTo(const QPolygonF &points)
    {
        if (points.isEmpty())
            return;
        QPainterPath lines;
        lines.moveTo(dc.current);
        for (const QPointF &point : points)
            lines.lineTo(point);
        continueFigure(lines);
        dc.current = points.back();
    }

    // Arc, chord and pie: the ellipse in the box, from the ray through start to the ray through
    // end, in the current arc direction.
    void arc(const Box &box, QPointF start, QPointF end, ArcKind kind, bool moveCurrent = false)
    {
        const QRectF rect = rectOf(box);
        if (rect.width() <= 0 || rect.height() <= 0)
            return;
        const QPointF centre = rect.center();
        const auto angleOf = [&](QPointF point) {
            return std::atan2(-(point.y() - centre.y()) / rect.height(),
                              (point.x() - centre.x()) / rect.width()) *
                   180.0 / std::numbers::pi;
        };
        const double from = angleOf(start);
        const double to = angleOf(end);
        double sweep = std::fmod(to - from + 720.0, 360.0);
        if (sweep <= 1e-9)
            sweep = 360.0;
        if (dc.clockwise)
            sweep -= 360.0;
        if (sweep == 0.0)
            sweep = -360.0;
        QPainterPath shape;
        if (kind == ArcKind::Pie) {
            shape.moveTo(centre);
            shape.arcTo(rect, from, sweep);
            shape.closeSubpath();
        } else {
            shape.arcMoveTo(rect, from);
            shape.arcTo(rect, from, sweep);
            if (kind == ArcKind::Chord)
                shape.closeSubpath();
        }
        if (moveCurrent) {
            QPainterPath tail;
            tail.moveTo(dc.current);
            tail.connectPath(shape);
            continueFigure(tail);
            dc.current = shape.currentPosition();
            return;
        }
        appendOrPaint(shape, kind != ArcKind::Arc, true);
    }

    void pixel(QPointF logical, QColor colour)
    {
        if (inPath)
            return;
        const QTransform t = full();
        QRectF rect = t.mapRect(QRectF(logical, QSizeF(1, 1)));
        // A pixel set on the reference device is at least a pixel of the picture at its own
        // size (96 dpi), as the thinnest line is.
        const double side = std::min(1.0, screenPixel_);
        if (rect.width() < side || rect.height() < side) {
            const QPointF centre = rect.center();
            rect = QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side);
        }
        chargeArea(rect);
        applyClip();
        painter_.fillRect(rect, colour);
    }

    void fillRectangle(const QRectF &logical, const QBrush &with)
    {
        QPainterPath shape = mappedRect(logical);
        chargeArea(shape.controlPointRect());
        applyClip();
        painter_.fillPath(shape, with);
    }

    // A triangle of one colour, without an outline (GRADIENTFILL's triangles, at their mean).
    void fillTriangle(const QPolygonF &logical, QColor colour)
    {
        QPainterPath triangle;
        triangle.addPolygon(logical);
        triangle.closeSubpath();
        const BrushSpec brush = dc.brush;
        const PenSpec pen = dc.pen;
        dc.brush = BrushSpec{BrushSpec::Kind::Solid, colour, Qt::SolidPattern, {}};
        dc.pen.null = true;
        appendOrPaint(triangle, true, false);
        dc.brush = brush;
        dc.pen = pen;
    }

    // The rectangle from a to b, shaded from ca to cb across (or down, when vertical).
    void fillGradientRectangle(QPointF a, QPointF b, QColor ca, QColor cb, bool vertical)
    {
        const QTransform &t = full();
        QLinearGradient gradient(t.map(a), vertical ? t.map(QPointF(a.x(), b.y()))
                                                    : t.map(QPointF(b.x(), a.y())));
        gradient.setColorAt(0, ca);
        gradient.setColorAt(1, cb);
        fillRectangle(QRectF(a, b).normalized(), QBrush(gradient));
    }

    // -- bitmaps -------------------------------------------------------------------------------

    // Draws the source rectangle of an image into the logical rectangle (x, y, cx, cy), whose
    // width or height may be negative (the picture mirrored).
    void blit(double x, double y, double cx, double cy, const QImage &image, QRectF source,
              std::uint32_t rop)
    {
        if (inPath)
            return;
        if (source.width() <= 0 || source.height() <= 0 || cx == 0 || cy == 0)
            return;
        const std::uint32_t op = rop >> 16;
        if (op == 0xAA) // the destination kept
            return;
        if (op == 0x00 || op == 0xFF) {
            fillRectangle(QRectF(x, y, cx, cy).normalized(), op == 0 ? Qt::black : Qt::white);
            return;
        }
        const bool usesSource = ((op >> 2) & 0x33) != (op & 0x33);
        if (!usesSource || image.isNull()) {
            if (op == 0xF0 || op == 0x5A || op == 0xFB) // PATCOPY, PATINVERT, PATPAINT
                fillRectangle(QRectF(x, y, cx, cy).normalized(), brush());
            return;
        }
        const double sx = cx / source.width();
        const double sy = cy / source.height();
        const QTransform place =
            QTransform(sx, 0, 0, sy, x - source.x() * sx, y - source.y() * sy) * full();
        const QRectF reach = place.mapRect(source);
        if (!std::isfinite(reach.width()) || !std::isfinite(reach.height()))
            return;
        chargeArea(reach);
        applyClip();
        switch (op) {
        case 0x88: // SRCAND
            painter_.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
            break;
        case 0xEE: // SRCPAINT
            painter_.setCompositionMode(QPainter::RasterOp_SourceOrDestination);
            break;
        case 0x66: // SRCINVERT
            painter_.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            break;
        case 0x33: // NOTSRCCOPY
            painter_.setCompositionMode(QPainter::RasterOp_NotSource);
            break;
        default:
            painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
        painter_.setTransform(place);
        painter_.drawImage(source.topLeft(), image, source);
        painter_.resetTransform();
        painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }

    // -- text ----------------------------------------------------------------------------------

    // Text at a logical reference point in the current font, text colour and alignment. advances
    // are the logical distances from each character to the next (empty for the font's own).
    void text(QPointF reference, const QString &characters, const std::vector<double> &advances,
              std::uint32_t options, std::optional<QRectF> rect)
    {
        if (inPath)
            return;
        work_.charge(static_cast<std::uint64_t>(characters.size()) + 1);
        const QTransform t = full();
        constexpr std::uint32_t Opaque = 0x02;
        constexpr std::uint32_t Clipped = 0x04;
        constexpr std::uint32_t GlyphIndex = 0x10;
        if ((options & Opaque) != 0 && rect)
            fillRectangle(*rect, dc.backgroundColor);
        if (characters.isEmpty() || (options & GlyphIndex) != 0)
            return;

        const bool updateCurrent = (dc.textAlign & 1) != 0;
        const QPointF origin = t.map(updateCurrent ? dc.current : reference);
        const double yScale = QLineF(t.map(QPointF(0, 0)), t.map(QPointF(0, 1))).length();
        const double xScale = QLineF(t.map(QPointF(0, 0)), t.map(QPointF(1, 0))).length();
        const SizedFont *sized = fontFor(yScale, xScale);
        if (sized == nullptr)
            return;
        const QFont &font = sized->font;
        const QFontMetricsF &metrics = sized->metrics;
        // Large glyphs are drawn as paths, each costing its own area.
        const double em = metrics.height();
        work_.charge(
            static_cast<std::uint64_t>(static_cast<double>(characters.size()) * em * em / 8.0));
        double width = 0;
        if (!advances.empty()) {
            for (double advance : advances)
                width += advance * xScale;
        } else {
            width = metrics.horizontalAdvance(characters);
        }
        double x = 0;
        if ((dc.textAlign & 6) == 6)
            x = -width / 2;
        else if ((dc.textAlign & 2) != 0)
            x = -width;
        double y = metrics.ascent();
        if ((dc.textAlign & 24) == 24)
            y = 0;
        else if ((dc.textAlign & 8) != 0)
            y = -metrics.descent();

        double angle = -static_cast<double>(dc.font.escapement) / 10.0;
        if (!dc.world.isIdentity()) {
            const QPointF axis = t.map(QPointF(1, 0)) - t.map(QPointF(0, 0));
            angle += std::atan2(axis.y(), axis.x()) * 180.0 / std::numbers::pi;
        }
        const QTransform place = QTransform().translate(origin.x(), origin.y()).rotate(angle);
        const QRectF box(x, y - metrics.ascent(), std::abs(width), metrics.height());
        // The glyphs reach past their advances by up to a glyph's width: with advances that sum
        // to nothing (characters struck over each other) the box is empty, the ink is not.
        const QRectF ink(std::min(x, x + width), y - metrics.ascent(),
                         std::abs(width) + metrics.maxWidth(), metrics.height());
        const QRectF reach = place.mapRect(ink);
        if (!std::isfinite(reach.width()) ||
            !output_.adjusted(-reach.width(), -reach.height(), reach.width(), reach.height())
                 .intersects(reach))
            return;
        chargeArea(reach);

        applyClip();
        painter_.save();
        if ((options & Clipped) != 0 && rect)
            painter_.setClipPath(mappedRect(*rect), Qt::IntersectClip);
        painter_.setTransform(place);
        if (dc.opaqueBackground)
            painter_.fillRect(box, dc.backgroundColor);
        painter_.setFont(font);
        painter_.setPen(dc.textColor);
        if (advances.empty()) {
            painter_.drawText(QPointF(x, y), characters);
        } else {
            drawSpaced(*sized, characters, advances, xScale, x, y);
        }
        painter_.restore();
        clipDirty_ = true; // restore() brought back the painter's clip, which may be stale
        if (updateCurrent) {
            const QPointF end = place.map(QPointF(x + width, 0));
            const auto inverse = t.inverted();
            dc.current = inverse.map(end);
        }
    }

    // Characters each at its own advance: as one run of glyphs when the font has them all (no
    // shaping is needed then), one character at a time otherwise, so that missing ones come
    // from another font.
    void drawSpaced(const SizedFont &sized, const QString &characters,
                    const std::vector<double> &advances, double xScale, double x, double y)
    {
        if (sized.raw.isValid()) {
            const QList<quint32> glyphs = sized.raw.glyphIndexesForString(characters);
            if (glyphs.size() == characters.size() &&
                std::find(glyphs.begin(), glyphs.end(), 0u) == glyphs.end()) {
                QList<QPointF> positions;
                positions.reserve(glyphs.size());
                double at = x;
                for (qsizetype i = 0; i < glyphs.size(); ++i) {
                    positions.append(QPointF(at, y));
                    if (static_cast<std::size_t>(i) < advances.size())
                        at += advances[static_cast<std::size_t>(i)] * xScale;
                }
                QGlyphRun run;
                run.setRawFont(sized.raw);
                run.setGlyphIndexes(glyphs);
                run.setPositions(positions);
                run.setUnderline(sized.font.underline());
                run.setStrikeOut(sized.font.strikeOut());
                painter_.drawGlyphRun(QPointF(0, 0), run);
                return;
            }
        }
        double along = x;
        for (qsizetype i = 0; i < characters.size(); ++i) {
            qsizetype length = 1;
            if (characters[i].isHighSurrogate() && i + 1 < characters.size() &&
                characters[i + 1].isLowSurrogate())
                length = 2;
            painter_.drawText(QPointF(along, y), characters.mid(i, length));
            for (qsizetype k = i; k < i + length && static_cast<std::size_t>(k) < advances.size();
                 ++k)
                along += advances[static_cast<std::size_t>(k)] * xScale;
            i += length - 1;
        }
    }

    // The current font at its size on the drawing; nothing when it is too small to see or far
    // larger than the drawing. Fonts are looked up once per face, size and style.
    [[nodiscard]] const SizedFont *fontFor(double yScale, double xScale)
    {
        // Most texts use the font of the text before; the search starts from the newest.
        for (auto entry = fonts_.rbegin(); entry != fonts_.rend(); ++entry) {
            if (entry->spec == dc.font && entry->yScale == yScale && entry->xScale == xScale)
                return entry->sized ? &*entry->sized : nullptr;
        }
        if (fonts_.size() >= 64)
            fonts_.erase(fonts_.begin());
        CachedFont made{dc.font, yScale, xScale, std::nullopt};
        if (auto font = makeFont(yScale, xScale)) {
            // Resolved for the drawing's resolution, so the glyph run has the text's size.
            const QFont resolved(*font, painter_.device());
            made.sized.emplace(SizedFont{*font, QFontMetricsF(*font, painter_.device()),
                                         QRawFont::fromFont(resolved)});
        }
        fonts_.push_back(std::move(made));
        return fonts_.back().sized ? &*fonts_.back().sized : nullptr;
    }

    [[nodiscard]] std::optional<QFont> makeFont(double yScale, double xScale) const
    {
        QFont font(dc.font.face.isEmpty() ? QStringLiteral("Arial") : dc.font.face);
        font.setStyleStrategy(QFont::PreferAntialias);
        font.setWeight(static_cast<QFont::Weight>(
            std::clamp(dc.font.weight == 0 ? 400 : dc.font.weight, 1, 1000)));
        font.setItalic(dc.font.italic);
        font.setUnderline(dc.font.underline);
        font.setStrikeOut(dc.font.strikeOut);
        font.setHintingPreference(QFont::PreferNoHinting);
        const double dpi = painter_.device()->logicalDpiY();
        const auto points = [dpi](double pixels) { return pixels * 72.0 / dpi; };
        const double logical =
            dc.font.height == 0 ? 12.0 : std::abs(static_cast<double>(dc.font.height));
        double pixels = logical * yScale;
        if (dc.font.height > 0) {
            // A positive height is the character cell's, internal leading included.
            font.setPointSizeF(points(100));
            const QFontMetricsF hundred(font, painter_.device());
            if (hundred.height() > 0)
                pixels = pixels * 100.0 / hundred.height();
        }
        const double largest = 4 * (output_.width() + output_.height());
        if (!(pixels >= 0.5) || pixels > largest)
            return std::nullopt;
        font.setPointSizeF(points(pixels));
        if (dc.font.width > 0) {
            // Glyphs as wide as the drawing is tall are left out, as glyphs that tall are. A
            // stretched glyph is rasterised whole by FreeType, which gives up on very wide ones
            // (and Qt 6.4 then reads a glyph image that is not there), so the stretch stays
            // within ten times the font's own width.
            const double wide = dc.font.width * xScale;
            if (!(wide <= largest))
                return std::nullopt;
            const QFontMetricsF metrics(font, painter_.device());
            const double average = metrics.averageCharWidth();
            if (average > 0) {
                const double stretch = 100.0 * wide / average;
                font.setStretch(static_cast<int>(std::clamp(stretch, 1.0, 1000.0)));
            }
        }
        return font;
    }

    // -- save and restore ----------------------------------------------------------------------

    void save()
    {
        if (saved_.size() < 10000)
            saved_.push_back(dc);
    }

    // Negative: that many levels back; positive: the level of that number (1 is the first).
    void restore(std::int32_t which)
    {
        const auto depth = static_cast<std::int64_t>(saved_.size());
        const std::int64_t level = which < 0 ? depth + which : std::int64_t{which} - 1;
        if (which == 0 || level < 0 || level >= depth)
            return;
        dc = saved_[static_cast<std::size_t>(level)];
        saved_.resize(static_cast<std::size_t>(level));
        clipChanged();
    }

    // -- objects -------------------------------------------------------------------------------

    void select(const GdiObject &object)
    {
        if (const auto *p = std::get_if<PenSpec>(&object))
            dc.pen = *p;
        else if (const auto *b = std::get_if<BrushSpec>(&object))
            dc.brush = *b;
        else if (const auto *f = std::get_if<FontSpec>(&object))
            dc.font = *f;
    }

private:
    DcState dc;
    bool inPath = false;
    QPainterPath path; // on the drawing
    bool drew = false; // anything drawn at all
    QPainter &painter_;
    QTransform deviceToOutput_;
    struct MappingInputs
    {
        std::uint32_t mapMode;
        QPointF windowOrigin;
        QPointF viewportOrigin;
        QSizeF windowExtent;
        QSizeF viewportExtent;
        QTransform world;

        bool operator==(const MappingInputs &other) const
        {
            return mapMode == other.mapMode && windowOrigin == other.windowOrigin &&
                   viewportOrigin == other.viewportOrigin && windowExtent == other.windowExtent &&
                   viewportExtent == other.viewportExtent && world == other.world;
        }
    };
    mutable MappingInputs fullFrom_{};
    mutable QTransform full_;
    mutable bool fullKnown_ = false;
    QRectF output_;
    QRectF limits_;
    QRect bounds_; // the drawing and a pixel around it: where a clip may reach
    double devicePixelsPerMm_;
    double devicePixel_ = 1;
    double screenPixel_ = 1; // a pixel of the picture at its own size (96 dpi), on the drawing
    Work &work_;
    bool clipDirty_ = true;
    bool figureOpen_ = false;
    QPainterPath lines_;
    PenSpec linesPen_;
    std::uint32_t linesRop2_ = 13;
    std::vector<DcState> saved_;
    struct CachedFont
    {
        FontSpec spec;
        double yScale;
        double xScale;
        std::optional<SizedFont> sized;
    };
    std::vector<CachedFont> fonts_;
};

// ---------------------------------------------------------------------------------------------
// EMF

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

QTransform readXform(const Record &record, std::size_t offset)
{
    return QTransform(record.f32(offset), record.f32(offset + 4), record.f32(offset + 8),
                      record.f32(offset + 12), record.f32(offset + 16), record.f32(offset + 20));
}

void textRecord(Player &player, const Record &record, bool wide, Work &work)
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
        characters.reserve(static_cast<qsizetype>(count));
        for (std::size_t i = 0; i < count; ++i)
            characters.append(wide ? QChar(readU16(bytes, 2 * i))
                                   : QChar(static_cast<char16_t>(bytes[i])));
    }
    std::vector<double> advances;
    constexpr std::uint32_t Pdy = 0x2000;
    if (advancesOffset != 0 && count != 0) {
        const std::uint64_t step = (options & Pdy) != 0 ? 2 : 1;
        const auto bytes = record.slice(advancesOffset, std::uint64_t{count} * step, 4);
        advances.reserve(count);
        for (std::size_t i = 0; i < count; ++i)
            advances.push_back(readI32(bytes, static_cast<std::size_t>(4 * step * i)));
    }
    std::optional<QRectF> rect;
    if (box.right != box.left && box.bottom != box.top)
        rect = Player::rectOf(box);
    player.text(reference, characters, advances, options, rect);
}

void blitRecord(Player &player, const Record &record, Work &work, bool stretch)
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
    const QImage image = source.info.empty() ? QImage() : decodeDib(source, work);
    double sw = cx;
    double sh = cy;
    if (stretch) {
        sw = record.i32(100);
        sh = record.i32(104);
    }
    // The source's own transform (xformSrc) maps destination to source; it is nearly always
    // the identity and is not applied here.
    player.blit(x, y, cx, cy, image, QRectF(sx, sy, sw, sh), rop);
}

void stretchDibRecord(Player &player, const Record &record, Work &work)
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
    const QImage image = source.info.empty() ? QImage() : decodeDib(source, work);
    // The source rectangle of a bottom-up bitmap counts its rows from the bottom.
    double top = sy;
    if (!image.isNull() && readI32(source.info, 8) > 0)
        top = image.height() - sy - sh;
    player.blit(x, y, cx, cy, image, QRectF(sx, top, sw, sh), rop);
}

void gradientRecord(Player &player, const Record &record, Work &work)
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

void playEmf(Player &player, const EmfDocument &document, const QTransform &deviceToOutput,
             Work &work)
{
    constexpr std::uint32_t EmfPlusSignature = 0x2B464D45; // "EMF+"
    bool emfPlus = false;
    std::unordered_map<std::uint32_t, GdiObject> objects; // by the file's own handles
    for (const Record &record : document.records) {
        work.charge(1);
        const std::uint32_t type = record.type();
        // Creating, choosing and deleting objects changes no line already drawn.
        if (type != 27 && type != 54 && type != 37 && type != 38 && type != 39 && type != 40 &&
            type != 95)
            player.flushLines();
        switch (type) {
        case 2: // POLYBEZIER
            player.polyBezier(points32(record, 24, 28, work));
            break;
        case 3: // POLYGON
            player.polygon(points32(record, 24, 28, work), true);
            break;
        case 4: // POLYLINE
            player.polygon(points32(record, 24, 28, work), false);
            break;
        case 5: // POLYBEZIERTO
            player.polyBezierTo(points32(record, 24, 28, work));
            break;
        case 6: // POLYLINETO
            player.polylineTo(points32(record, 24, 28, work));
            break;
        case 7: // POLYPOLYLINE
            player.polyPolygon(polyPoints(record, false, work), false);
            break;
        case 8: // POLYPOLYGON
            player.polyPolygon(polyPoints(record, false, work), true);
            break;
        case 9: // SETWINDOWEXTEX
            player.setWindowExtent(QSizeF(record.i32(8), record.i32(12)));
            break;
        case 10: // SETWINDOWORGEX
            player.setWindowOrigin(QPointF(record.i32(8), record.i32(12)));
            break;
        case 11: // SETVIEWPORTEXTEX
            player.setViewportExtent(QSizeF(record.i32(8), record.i32(12)));
            break;
        case 12: // SETVIEWPORTORGEX
            player.setViewportOrigin(QPointF(record.i32(8), record.i32(12)));
            break;
        case 15: // SETPIXELV
            player.pixel(QPointF(record.i32(8), record.i32(12)), colorRef(record.u32(16)));
            break;
        case 17: // SETMAPMODE
            player.setMapMode(record.u32(8));
            break;
        case 18: // SETBKMODE
            player.setOpaqueBackground(record.u32(8) == 2);
            break;
        case 19: // SETPOLYFILLMODE
            player.setFillRule(record.u32(8) == 2 ? Qt::WindingFill : Qt::OddEvenFill);
            break;
        case 20: // SETROP2
            player.setMixMode(record.u32(8));
            break;
        case 22: // SETTEXTALIGN
            player.setTextAlign(record.u32(8));
            break;
        case 24: // SETTEXTCOLOR
            player.setTextColor(colorRef(record.u32(8)));
            break;
        case 25: // SETBKCOLOR
            player.setBackgroundColor(colorRef(record.u32(8)));
            break;
        case 26: // OFFSETCLIPRGN
            player.offsetClip(QPointF(record.i32(8), record.i32(12)));
            break;
        case 27: // MOVETOEX
            player.moveTo(QPointF(record.i32(8), record.i32(12)));
            break;
        case 29: // EXCLUDECLIPRECT
            player.excludeClipRect(record.box32(8));
            break;
        case 30: // INTERSECTCLIPRECT
            player.intersectClipRect(record.box32(8));
            break;
        case 31:   // SCALEVIEWPORTEXTEX
        case 32: { // SCALEWINDOWEXTEX
            player.scaleExtent(type == 31, record.i32(8), record.i32(12), record.i32(16),
                               record.i32(20));
            break;
        }
        case 33: // SAVEDC
            player.save();
            break;
        case 34: // RESTOREDC
            player.restore(record.i32(8));
            break;
        case 35: // SETWORLDTRANSFORM
            player.setWorldTransform(readXform(record, 8));
            break;
        case 36: // MODIFYWORLDTRANSFORM
            player.modifyWorldTransform(readXform(record, 8), record.u32(32));
            break;
        case 37: { // SELECTOBJECT
            const std::uint32_t index = record.u32(8);
            if ((index & 0x80000000u) != 0) {
                if (const auto stock = stockObject(index & 0x7FFFFFFFu))
                    player.select(*stock);
            } else if (const auto found = objects.find(index); found != objects.end()) {
                player.select(found->second);
            }
            break;
        }
        case 38: // CREATEPEN
            objects[record.u32(8)] = makePen(record.u32(12), record.i32(16), record.u32(24));
            break;
        case 39: // CREATEBRUSHINDIRECT
            objects[record.u32(8)] = makeBrush(record.u32(12), record.u32(16), record.u32(20));
            break;
        case 40: // DELETEOBJECT
            objects.erase(record.u32(8));
            break;
        case 42: // ELLIPSE
            player.ellipse(record.box32(8));
            break;
        case 43: // RECTANGLE
            player.rectangle(record.box32(8));
            break;
        case 44: // ROUNDRECT
            player.roundRect(record.box32(8), record.i32(24), record.i32(28));
            break;
        case 45: // ARC
        case 46: // CHORD
        case 47: // PIE
        case 55: // ARCTO
            player.arc(record.box32(8), QPointF(record.i32(24), record.i32(28)),
                       QPointF(record.i32(32), record.i32(36)),
                       type == 46   ? ArcKind::Chord
                       : type == 47 ? ArcKind::Pie
                                    : ArcKind::Arc,
                       type == 55);
            break;
        case 49: // CREATEPALETTE
            objects[record.u32(8)] = OtherObject{};
            break;
        case 54: // LINETO
            player.lineTo(QPointF(record.i32(8), record.i32(12)));
            break;
        case 57: // SETARCDIRECTION
            player.setClockwiseArcs(record.u32(8) == 2);
            break;
        case 59: // BEGINPATH
            player.beginPath();
            break;
        case 60: // ENDPATH
            player.endPath();
            break;
        case 61: // CLOSEFIGURE
            player.closeFigure();
            break;
        case 62: // FILLPATH
            player.paintPath(true, false);
            break;
        case 63: // STROKEANDFILLPATH
            player.paintPath(true, true);
            break;
        case 64: // STROKEPATH
            player.paintPath(false, true);
            break;
        case 67: // SELECTCLIPPATH
            player.selectClipPath(record.u32(8));
            break;
        case 68: // ABORTPATH
            player.abortPath();
            break;
        case 75: { // EXTSELECTCLIPRGN
            const std::uint32_t size = record.u32(8);
            const std::uint32_t mode = record.u32(12);
            if (size == 0) {
                if (mode == 5)
                    player.resetClip();
                break;
            }
            player.combineClip(regionOfData(record, 16, size, deviceToOutput, work), mode);
            break;
        }
        case 76: // BITBLT
            blitRecord(player, record, work, false);
            break;
        case 77: // STRETCHBLT
            blitRecord(player, record, work, true);
            break;
        case 81: // STRETCHDIBITS
            stretchDibRecord(player, record, work);
            break;
        case 82: // EXTCREATEFONTINDIRECTW
            objects[record.u32(8)] = readLogFont(record, 12, LogFontLayout::Emf);
            break;
        case 83: // EXTTEXTOUTA
        case 84: // EXTTEXTOUTW
            textRecord(player, record, type == 84, work);
            break;
        case 85: // POLYBEZIER16
            player.polyBezier(points16(record, 24, 28, work));
            break;
        case 86: // POLYGON16
            player.polygon(points16(record, 24, 28, work), true);
            break;
        case 87: // POLYLINE16
            player.polygon(points16(record, 24, 28, work), false);
            break;
        case 88: // POLYBEZIERTO16
            player.polyBezierTo(points16(record, 24, 28, work));
            break;
        case 89: // POLYLINETO16
            player.polylineTo(points16(record, 24, 28, work));
            break;
        case 90: // POLYPOLYLINE16
            player.polyPolygon(polyPoints(record, true, work), false);
            break;
        case 91: // POLYPOLYGON16
            player.polyPolygon(polyPoints(record, true, work), true);
            break;
        case 93:   // CREATEMONOBRUSH
        case 94: { // CREATEDIBPATTERNBRUSHPT
            BrushSpec brush;
            brush.kind = BrushSpec::Kind::Pattern;
            const BitmapSource source =
                bitmapIn(record, record.u32(16), record.u32(20), record.u32(24), record.u32(28));
            if (!source.info.empty())
                brush.pattern = decodeDib(source, work);
            objects[record.u32(8)] = brush;
            break;
        }
        case 95: { // EXTCREATEPEN
            const std::uint32_t style = record.u32(28);
            PenSpec pen = makePen(style, record.u32(32), record.u32(40));
            if ((style & 0x10000) == 0) // a cosmetic pen is one pixel wide
                pen.width = 0;
            if (record.u32(36) == 1) // BS_NULL
                pen.null = true;
            objects[record.u32(8)] = pen;
            break;
        }
        case 118: // GRADIENTFILL
            gradientRecord(player, record, work);
            break;
        case 70: // GDICOMMENT
            if (record.size() >= 16 && record.u32(12) == EmfPlusSignature)
                emfPlus = true;
            break;
        default:
            break; // header, end and records without a drawing
        }
    }
    player.flushLines();
    // EMF+ records are not played; a file of them alone would show as an empty picture.
    if (emfPlus && !player.drewAnything())
        throw MetafileError("The metafile holds only EMF+ records");
}

// ---------------------------------------------------------------------------------------------
// WMF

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

void playWmf(Player &player, const WmfDocument &document, Work &work)
{
    WmfObjects objects(document.objects);
    for (const Record &record : document.records) {
        work.charge(1);
        const std::uint32_t function = record.type();
        if (function != 0x0214 && function != 0x0213 && function != 0x012D && function != 0x02FA &&
            function != 0x02FC && function != 0x01F0)
            player.flushLines();
        switch (function) {
        case 0x020B: // SETWINDOWORG (y, x)
            player.setWindowOrigin(QPointF(record.i16(8), record.i16(6)));
            break;
        case 0x020C: // SETWINDOWEXT
            player.setWindowExtent(QSizeF(record.i16(8), record.i16(6)));
            break;
        case 0x020D: // SETVIEWPORTORG
            player.setViewportOrigin(QPointF(record.i16(8), record.i16(6)));
            break;
        case 0x020E: // SETVIEWPORTEXT
            player.setViewportExtent(QSizeF(record.i16(8), record.i16(6)));
            break;
        case 0x0103: // SETMAPMODE
            player.setMapMode(record.u16(6));
            break;
        case 0x0102: // SETBKMODE
            player.setOpaqueBackground(record.u16(6) == 2);
            break;
        case 0x0106: // SETPOLYFILLMODE
            player.setFillRule(record.u16(6) == 2 ? Qt::WindingFill : Qt::OddEvenFill);
            break;
        case 0x0104: // SETROP2
            player.setMixMode(record.u16(6));
            break;
        case 0x012E: // SETTEXTALIGN
            player.setTextAlign(record.u16(6));
            break;
        case 0x0209: // SETTEXTCOLOR
            player.setTextColor(colorRef(record.u32(6)));
            break;
        case 0x0201: // SETBKCOLOR
            player.setBackgroundColor(colorRef(record.u32(6)));
            break;
        case 0x02FA: // CREATEPENINDIRECT
            objects.add(makePen(record.u16(6), record.i16(8), record.u32(12)));
            break;
        case 0x02FC: // CREATEBRUSHINDIRECT
            objects.add(makeBrush(record.u16(6), record.u32(8), record.u16(12)));
            break;
        case 0x02FB: // CREATEFONTINDIRECT
            objects.add(readLogFont(record, 6, LogFontLayout::Wmf));
            break;
        case 0x00F7: // CREATEPALETTE
        case 0x01F9: // CREATEPATTERNBRUSH
        case 0x06FF: // CREATEREGION
            objects.add(OtherObject{});
            break;
        case 0x0142: { // DIBCREATEPATTERNBRUSH
            BrushSpec brush;
            brush.kind = BrushSpec::Kind::Pattern;
            if (record.size() > 10)
                if (const auto dib = splitPackedDib(record.slice(10, record.size() - 10)))
                    brush.pattern = decodeDib(*dib, work);
            objects.add(brush);
            break;
        }
        case 0x012D: // SELECTOBJECT
            if (const GdiObject *object = objects.find(record.u16(6)))
                player.select(*object);
            break;
        case 0x01F0: // DELETEOBJECT
            objects.remove(record.u16(6));
            break;
        case 0x0324: // POLYGON
            player.polygon(wmfPoints(record, 6, work), true);
            break;
        case 0x0325: // POLYLINE
            player.polygon(wmfPoints(record, 6, work), false);
            break;
        case 0x0538: { // POLYPOLYGON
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
        case 0x041B: // RECTANGLE
            player.rectangle(wmfBox(record, 6));
            break;
        case 0x0418: // ELLIPSE
            player.ellipse(wmfBox(record, 6));
            break;
        case 0x061C: // ROUNDRECT (height, width, box)
            player.roundRect(wmfBox(record, 10), record.i16(8), record.i16(6));
            break;
        case 0x0817: // ARC
        case 0x081A: // PIE
        case 0x0830: // CHORD
            player.arc(wmfBox(record, 14), QPointF(record.i16(12), record.i16(10)),
                       QPointF(record.i16(8), record.i16(6)),
                       function == 0x081A   ? ArcKind::Pie
                       : function == 0x0830 ? ArcKind::Chord
                                            : ArcKind::Arc);
            break;
        case 0x0214: // MOVETO
            player.moveTo(QPointF(record.i16(8), record.i16(6)));
            break;
        case 0x0213: // LINETO
            player.lineTo(QPointF(record.i16(8), record.i16(6)));
            break;
        case 0x001E: // SAVEDC
            player.save();
            break;
        case 0x0127: // RESTOREDC
            player.restore(record.i16(6));
            break;
        case 0x0416:   // INTERSECTCLIPRECT
        case 0x0415: { // EXCLUDECLIPRECT
            const Box box = wmfBox(record, 6);
            if (function == 0x0416)
                player.intersectClipRect(box);
            else
                player.excludeClipRect(box);
            break;
        }
        case 0x0521: { // TEXTOUT: count, string (padded), y, x
            const std::uint16_t count = record.u16(6);
            const std::uint64_t padded = (std::uint64_t{count} + 1) & ~std::uint64_t{1};
            const QString characters = ansiText(record.slice(8, count));
            const QPointF at(record.i16(static_cast<std::size_t>(8 + padded + 2)),
                             record.i16(static_cast<std::size_t>(8 + padded)));
            player.text(at, characters, {}, 0, std::nullopt);
            break;
        }
        case 0x0A32: { // EXTTEXTOUT: y, x, count, options, [rect], string, [dx]
            const QPointF at(record.i16(8), record.i16(6));
            const std::uint16_t count = record.u16(10);
            const std::uint16_t options = record.u16(12);
            std::size_t offset = 14;
            std::optional<QRectF> rect;
            if ((options & 0x06) != 0) {
                const Box box{record.i16(14), record.i16(16), record.i16(18), record.i16(20)};
                rect = Player::rectOf(box);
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
        case 0x0B41: // DIBSTRETCHBLT: rop, srcH, srcW, srcY, srcX, destH, destW, destY, destX, DIB
        case 0x0F43: { // STRETCHDIB: rop, usage, srcH, srcW, srcY, srcX, destH, destW, destY,
                       // destX, DIB
            const std::size_t base = function == 0x0F43 ? 12 : 10;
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
            QImage image;
            if (record.size() > dibAt)
                if (const auto dib = splitPackedDib(record.slice(dibAt, record.size() - dibAt)))
                    image = decodeDib(*dib, work);
            double top = sy;
            if (!image.isNull() && record.i32(dibAt + 8) > 0)
                top = image.height() - sy - sh;
            player.blit(dx, dy, dw, dh, image, QRectF(sx, top, sw, sh), rop);
            break;
        }
        default:
            break;
        }
    }
    player.flushLines();
}

} // namespace

// ---------------------------------------------------------------------------------------------

bool looksLikeMetafile(const QByteArray &start)
{
    return sniffKind(std::span<const std::uint8_t>(
                         reinterpret_cast<const std::uint8_t *>(start.constData()),
                         static_cast<std::size_t>(start.size())))
        .has_value();
}

struct Metafile::Data
{
    QByteArray bytes;
    Kind kind = Kind::Emf;
    std::optional<EmfDocument> emf;
    std::optional<WmfDocument> wmf;
    PixelSize size;
    mutable std::uint64_t lastWork = 0;
    mutable Outcome lastOutcome = Outcome::Drawn;
};

Metafile::Metafile(std::unique_ptr<Data> data)
    : data_(std::move(data))
{
}
Metafile::Metafile(Metafile &&) noexcept = default;
Metafile &Metafile::operator=(Metafile &&) noexcept = default;
Metafile::~Metafile() = default;

std::optional<Metafile> Metafile::fromBytes(QByteArray bytes)
{
    auto data = std::make_unique<Data>();
    data->bytes = std::move(bytes);
    const std::span<const std::uint8_t> file(
        reinterpret_cast<const std::uint8_t *>(data->bytes.constData()),
        static_cast<std::size_t>(data->bytes.size()));
    const auto kind = sniffKind(file.first(std::min(file.size(), SniffBytes)));
    if (!kind)
        return std::nullopt;
    try {
        data->kind = *kind;
        if (*kind == Kind::Emf) {
            data->emf = parseEmf(file);
            data->size = emfPixelSize(data->emf->header);
        } else {
            data->wmf = parseWmf(file);
            data->size = wmfPixelSize(*data->wmf);
        }
    } catch (const MetafileError &) {
        return std::nullopt;
    }
    return Metafile(std::move(data));
}

Kind Metafile::kind() const
{
    return data_->kind;
}

PixelSize Metafile::pixelSize() const
{
    return data_->size;
}

std::uint64_t Metafile::lastWork() const
{
    return data_->lastWork;
}

Outcome Metafile::lastOutcome() const
{
    return data_->lastOutcome;
}

QImage Metafile::render(QSize size) const
{
    if (size.width() <= 0 || size.height() <= 0)
        return {};
    // Premultiplied ARGB, though every pixel stays opaque: QPainter applies the blend modes
    // that GDI's mix modes become only on an image with alpha.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    // 96 dpi, so that point sizes and pixels agree as the drawing expects.
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    image.fill(Qt::white);

    Work work;
    try {
        QPainter painter(&image);
        const double width = size.width();
        const double height = size.height();
        if (data_->emf) {
            const EmfHeader &h = data_->emf->header;
            const double perMmX = static_cast<double>(h.device.cx) / h.millimetres.cx;
            const double perMmY = static_cast<double>(h.device.cy) / h.millimetres.cy;
            // The frame (0.01 mm) on the reference device, or the bounds when it is empty.
            QRectF frame(QPointF(h.frame.left * perMmX / 100.0, h.frame.top * perMmY / 100.0),
                         QPointF(h.frame.right * perMmX / 100.0, h.frame.bottom * perMmY / 100.0));
            if (!(h.frame.width() > 0 && h.frame.height() > 0))
                frame = QRectF(QPointF(h.bounds.left, h.bounds.top),
                               QPointF(static_cast<double>(h.bounds.right) + 1,
                                       static_cast<double>(h.bounds.bottom) + 1));
            const QTransform deviceToOutput =
                QTransform::fromTranslate(-frame.left(), -frame.top()) *
                QTransform::fromScale(width / frame.width(), height / frame.height());
            Player player(painter, deviceToOutput, QSizeF(width, height), (perMmX + perMmY) / 2,
                          width / data_->size.width, work);
            playEmf(player, *data_->emf, deviceToOutput, work);
        } else {
            const WmfDocument &document = *data_->wmf;
            QRectF box;
            double unitsPerMm = 96.0 / 25.4;
            // A placeable box of no size gives way to the window extent, as the picture's size
            // does (wmfPixelSize).
            const bool boxed = document.placeableBox && document.placeableBox->width() != 0 &&
                               document.placeableBox->height() != 0;
            if (boxed) {
                const Box &b = *document.placeableBox;
                box = QRectF(QPointF(b.left, b.top), QPointF(b.right, b.bottom));
                if (document.unitsPerInch != 0)
                    unitsPerMm = document.unitsPerInch / 25.4;
            } else {
                const auto origin =
                    document.windowOrigin.value_or(std::pair<std::int16_t, std::int16_t>{0, 0});
                const auto extent = *document.windowExtent;
                box = QRectF(origin.first, origin.second, extent.first, extent.second);
            }
            const QTransform deviceToOutput =
                QTransform::fromTranslate(-box.left(), -box.top()) *
                QTransform::fromScale(width / box.width(), height / box.height());
            Player player(painter, deviceToOutput, QSizeF(width, height), unitsPerMm,
                          width / data_->size.width, work);
            // The logical space starts as the box itself; the file's window records remap it.
            player.startAtBox(box);
            playWmf(player, document, work);
        }
    } catch (const TooComplex &) {
        data_->lastWork = work.used();
        data_->lastOutcome = Outcome::TooComplex;
        return {};
    } catch (const MetafileError &) {
        data_->lastWork = work.used();
        data_->lastOutcome = Outcome::Damaged;
        return {};
    }
    data_->lastWork = work.used();
    data_->lastOutcome = Outcome::Drawn;
    return image;
}

} // namespace mirvane::metafile
