#include "picture/metafile/device_context.h"

#include "picture/metafile/dib.h"
#include "picture/metafile/records.h"

#include <QLinearGradient>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace mirvane::metafile {

namespace {

// A stroke is drawn in pieces of at most this many segments, and of at most this many rows
// crossed by their outlines (see strokeInPieces): Qt's cost of one outline grows faster than its
// size when its edges pile up on the same rows, and each piece costs a hand-over to Qt's thread
// pool, so pieces are small where segments are long and large where they are short.
constexpr int kPieceSegments = 256;
constexpr std::uint64_t kPieceRows = 4096;

// What a span of the rasteriser costs: its pixels are blended in batches that Qt hands to a
// pool of threads, and the hand-over, not the pixels, is what a drawing of many thin spans pays
// for.
constexpr std::uint64_t kSpanUnits = 5;

// Qt's rasteriser gathers the cells an outline crosses in a pool of fixed size; a fill whose
// edges pile up on the same rows overflows it and is rasterised again band by band, each band a
// pass over every edge. A fill of many tall edges thus costs about the square of its spans over
// the drawing's rows: this many such units make one unit of work. (A stroke is drawn in pieces
// instead, see strokeInPieces; a fill cannot be cut without changing what its winding covers.)
constexpr std::uint64_t kPiledSpans = 8;

// What a tall line drawn by Qt's one-pixel stroker may cost beyond its spans (see strokeInPieces).
constexpr std::uint64_t kTallLineUnits = 16000;

// Units of work for a count worked out in doubles, past the whole budget when the count is (or
// is not a number): a figure far outside the drawing can make its rows more than an integer
// holds.
std::uint64_t unitsOf(double count)
{
    if (!(count < static_cast<double>(kMaxWorkUnits)))
        return kMaxWorkUnits + 1;
    return count > 0 ? static_cast<std::uint64_t>(count) : 0;
}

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

// The figures of a path as polygons, as toSubpathPolygons() makes them, but its curves
// flattened one at a time and their points charged as they are made: a curve far larger than
// the drawing flattens into hundreds of points, and a path of many such curves into more memory
// than its points were charged for.
QList<QPolygonF> flattened(const QPainterPath &path, Work &work)
{
    QList<QPolygonF> figures;
    QPolygonF figure;
    const int count = path.elementCount();
    for (int i = 0; i < count; ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo()) {
            if (figure.size() > 1)
                figures.append(std::move(figure));
            figure = QPolygonF();
            figure.append(e);
        } else if (e.isLineTo() || i + 2 >= count) {
            figure.append(e);
        } else {
            QPainterPath curve(figure.isEmpty() ? QPointF() : figure.back());
            curve.cubicTo(e, path.elementAt(i + 1), path.elementAt(i + 2));
            i += 2;
            const QList<QPolygonF> flat = curve.toSubpathPolygons();
            if (!flat.isEmpty()) {
                work.chargePoints(static_cast<std::uint64_t>(flat.front().size()));
                figure.append(flat.front().mid(1));
            }
        }
    }
    if (figure.size() > 1)
        figures.append(std::move(figure));
    return figures;
}

// A closed area cut to a box, for filling; the curves flattened.
QPainterPath cutToBox(const QPainterPath &area, const QRectF &box, Work &work)
{
    QPainterPath cut;
    cut.setFillRule(area.fillRule());
    const QList<QPolygonF> polygons = flattened(area, work);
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

// The rectangle that a path fills when it is one figure of straight edges along the sides of
// its bounding box, once around (a box, perhaps with points along its sides); nothing for any
// other shape.
std::optional<QRectF> filledRectangle(const QPainterPath &path)
{
    const int count = path.elementCount();
    if (count < 4 || count > 32)
        return std::nullopt;
    const QRectF box = path.controlPointRect();
    if (!(box.width() > 0) || !(box.height() > 0))
        return std::nullopt;
    double twiceArea = 0;
    for (int i = 0; i < count; ++i) {
        const QPainterPath::Element &at = path.elementAt(i);
        if (i == 0 ? !at.isMoveTo() : !at.isLineTo())
            return std::nullopt;
        const QPainterPath::Element &next = path.elementAt((i + 1) % count);
        const bool alongTopOrBottom = at.y == next.y && (at.y == box.top() || at.y == box.bottom());
        const bool alongASide = at.x == next.x && (at.x == box.left() || at.x == box.right());
        if (!alongTopOrBottom && !alongASide)
            return std::nullopt;
        twiceArea += at.x * next.y - next.x * at.y;
    }
    // Edges only along the box's sides: the area is the box's times the times it goes around.
    const double area = box.width() * box.height();
    if (std::abs(std::abs(twiceArea) / 2 - area) > area * 1e-9)
        return std::nullopt;
    return box;
}

} // namespace

void DeviceContext::scaleExtent(bool viewport, double xNum, double xDen, double yNum, double yDen)
{
    if (xDen == 0 || yDen == 0)
        return;
    QSizeF &extent = viewport ? dc.viewportExtent : dc.windowExtent;
    extent = QSizeF(extent.width() * xNum / xDen, extent.height() * yNum / yDen);
    mappingChanged();
}

void DeviceContext::startAtBox(const QRectF &box)
{
    setMapMode(MmAnisotropic);
    setWindowOrigin(box.topLeft());
    setViewportOrigin(box.topLeft());
    setWindowExtent(box.size());
    setViewportExtent(box.size());
}

void DeviceContext::setWorldTransform(const QTransform &t)
{
    if (usable(t)) {
        dc.world = t;
        mappingChanged();
    }
}

void DeviceContext::modifyWorldTransform(const QTransform &t, std::uint32_t mode)
{
    switch (mode) {
    case 1:
        dc.world = QTransform();
        mappingChanged();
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

QTransform DeviceContext::pageToDevice() const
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

const QTransform &DeviceContext::full() const
{
    if (!fullKnown_) {
        full_ = dc.world * pageToDevice() * deviceToOutput_;
        fullKnown_ = true;
    }
    return full_;
}

double DeviceContext::lengthScale(const QTransform &t)
{
    return std::sqrt(std::abs(t.determinant()));
}

void DeviceContext::appendOrPaint(const QPainterPath &logical, bool fill, bool stroke)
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

void DeviceContext::paint(QPainterPath mapped, bool fill, bool stroke)
{
    if (dc.rop2 == static_cast<std::uint32_t>(Rop2::Nop))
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
    QPainterPath area;
    if (filled)
        area = chargedFill(mapped, reach);
    applyClip();
    setComposition();
    if (filled) {
        if (dc.brush.kind == BrushSpec::Kind::Hatch && dc.opaqueBackground)
            painter_.fillPath(area, resolved(dc.backgroundColor));
        // A box of one colour (a chart's bars and grid lines) is filled as a rectangle, which
        // the rasteriser covers at a fraction of a path's cost, with the same edges.
        const QBrush with = brush();
        const std::optional<QRectF> box =
            with.style() == Qt::SolidPattern && painter_.testRenderHint(QPainter::Antialiasing)
                ? filledRectangle(area)
                : std::nullopt;
        if (box)
            painter_.fillRect(*box, with);
        else
            painter_.fillPath(area, with);
    }
    if (stroked) {
        const QPen qpen = pen();
        // A hatched pen's gaps show the background colour, as a hatched fill's do.
        if (dc.pen.brush && dc.pen.brush->kind == BrushSpec::Kind::Hatch && dc.opaqueBackground) {
            QPen under = qpen;
            under.setBrush(colourFor(resolved(dc.backgroundColor)));
            strokeInPieces(mapped, reach, under);
        }
        strokeInPieces(mapped, reach, qpen);
    }
    painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

QPainter &DeviceContext::plusPainter(const std::optional<QRegion> &clip)
{
    // A call to draw costs Qt a microsecond or two however little it draws: the painter's
    // clip and transform set and reset, the path or image set up for the rasteriser.
    constexpr std::uint64_t kCallUnits = 100;
    work_.charge(kCallUnits);
    applyClip();
    if (clip) {
        const QRegion both = dc.clip ? *dc.clip & *clip : *clip;
        work_.charge(static_cast<std::uint64_t>(both.rectCount()) + 1);
        clipPainter(both);
        clipDirty_ = true;
    }
    return painter_;
}

void DeviceContext::plusDone()
{
    painter_.resetTransform();
    painter_.setRenderHint(QPainter::Antialiasing);
}

void DeviceContext::plusFill(const QPainterPath &mapped, const QBrush &brush,
                             const std::optional<QRegion> &clip, bool antialias)
{
    const QRectF reach = mapped.controlPointRect();
    if (!std::isfinite(reach.left()) || !std::isfinite(reach.right()) ||
        !std::isfinite(reach.top()) || !std::isfinite(reach.bottom()) ||
        brush.style() == Qt::NoBrush)
        return;
    work_.charge(static_cast<std::uint64_t>(mapped.elementCount()) + 1);
    const QPainterPath area = chargedFill(mapped, reach);
    QPainter &painter = plusPainter(clip);
    painter.setRenderHint(QPainter::Antialiasing, antialias);
    painter.fillPath(area, brush);
    plusDone();
}

void DeviceContext::plusStroke(const QPainterPath &mapped, const QPen &pen,
                               const std::optional<QRegion> &clip, bool antialias)
{
    const QRectF reach = mapped.controlPointRect();
    if (!std::isfinite(reach.left()) || !std::isfinite(reach.right()) ||
        !std::isfinite(reach.top()) || !std::isfinite(reach.bottom()) || pen.style() == Qt::NoPen)
        return;
    work_.charge(static_cast<std::uint64_t>(mapped.elementCount()) + 1);
    QPen used = pen;
    used.setWidthF(std::clamp(pen.widthF(), 1.0, limits_.width()));
    QPainter &painter = plusPainter(clip);
    painter.setRenderHint(QPainter::Antialiasing, antialias);
    strokeInPieces(mapped, reach, used);
    plusDone();
}

std::uint64_t DeviceContext::edgeRows(const QPainterPath &edges, double width) const
{
    double crossed = 0;
    for (int i = 1; i < edges.elementCount(); ++i) {
        const QPainterPath::Element e = edges.elementAt(i);
        if (!e.isMoveTo())
            crossed += segmentRows(edges.elementAt(i - 1), e, width);
    }
    return unitsOf(crossed);
}

double DeviceContext::segmentRows(QPointF from, QPointF to, double width) const
{
    const double rows = output_.height();
    const double dy = std::abs(to.y() - from.y());
    // A stroke's outline is walked row by row wherever it lies, inside the drawing or not: a
    // pen wider than the picture costs every row of its width (the segment itself is cut to the
    // drawing and a pen's width around it before it is stroked).
    return width > 0 ? 2.0 * (dy + width) + 2.0 * width + 2.0 : std::min(dy, rows) + 1.0;
}

QPainterPath DeviceContext::chargedFill(const QPainterPath &mapped, const QRectF &reach)
{
    chargeArea(reach);
    // Cut back to the drawing and a pixel around it: nothing visible changes (each figure keeps
    // its winding inside the box), and Qt's rasteriser, which walks every row of an edge however
    // far outside it lies, walks only the drawing's rows.
    const QRectF box = output_.adjusted(-2, -2, 2, 2);
    QPainterPath area = box.contains(reach) ? mapped : cutToBox(mapped, box, work_);
    work_.charge(fillCost(area));
    return area;
}

std::uint64_t DeviceContext::fillCost(const QPainterPath &area) const
{
    const std::uint64_t spans = edgeRows(area, 0);
    const auto rows = static_cast<std::uint64_t>(std::max(output_.height(), 1.0));
    // spans / rows edges on each row, each pass over all of them. The points were charged
    // before, so the spans stay below 2^32 and the product far below overflow.
    return kSpanUnits * spans + spans / rows * spans / kPiledSpans;
}

std::uint64_t DeviceContext::strokeCost(double rows, const QRectF &reach, double width) const
{
    std::uint64_t cost = 64 + kSpanUnits * unitsOf(rows);
    const QRectF seen = reach.adjusted(-width, -width, width, width).intersected(output_);
    if (seen.isValid())
        cost += static_cast<std::uint64_t>(seen.width() * seen.height() / 2.0);
    return cost;
}

double DeviceContext::dashUnit(double width)
{
    // Qt counts dashes in pen widths, and those of a line under a pixel wide in pixels.
    return std::max(width, 1.0);
}

std::uint64_t DeviceContext::dashCost(double length, double width, const QPen &qpen) const
{
    // Qt's dasher makes each dash a figure of its own, with its own caps and its own rows to
    // cross, however short the dash and however much it overlaps the next one.
    const QList<qreal> dashes = qpen.dashPattern();
    double pattern = 0;
    for (double dash : dashes)
        pattern += dash * dashUnit(width);
    if (qpen.style() == Qt::SolidLine || !(pattern > 0) || !std::isfinite(length))
        return 0;
    const double count =
        length / pattern * static_cast<double>(std::max<qsizetype>(dashes.size() / 2, 1)) + 1;
    const double rows = std::min(width, output_.height());
    const double each =
        static_cast<double>(kSpanUnits) * (4 * rows + 2) +
        rows * (pattern / static_cast<double>(std::max<qsizetype>(dashes.size(), 1)) + width) / 2;
    const double cost = count * each;
    return unitsOf(cost);
}

void DeviceContext::strokeInPieces(const QPainterPath &mapped, const QRectF &reach, QPen qpen)
{
    // A pen thinner than a pixel draws a pixel wide (see pen()).
    const double width = std::max(qpen.widthF(), 1.0);
    const double margin = 2 * width + 4;
    const QRectF visible = output_.adjusted(-margin, -margin, margin, margin);
    // Qt's one-pixel line stroker can hand the spans of a line taller than a couple of hundred
    // rows to its thread pool on their own, which costs far more than the line's pixels (an
    // outline would be cheaper for such lines alone, but costs charts of many short lines more).
    const auto chargeTall = [this, width](int tall) {
        if (width <= 1.0)
            work_.charge(kTallLineUnits * static_cast<std::uint64_t>(tall));
    };
    const auto isTall = [](QPointF a, QPointF b) { return std::abs(b.y() - a.y()) >= 200; };
    if (mapped.elementCount() <= kPieceSegments && visible.contains(reach)) {
        // One walk over the figure gives both the rows its outline crosses and its tall lines.
        double crossed = 0;
        int tall = 0;
        for (int i = 1; i < mapped.elementCount(); ++i) {
            const QPainterPath::Element from = mapped.elementAt(i - 1);
            const QPainterPath::Element to = mapped.elementAt(i);
            if (!to.isMoveTo())
                crossed += segmentRows(from, to, width);
            tall += isTall(from, to) ? 1 : 0;
        }
        if (crossed <= static_cast<double>(kPieceRows)) {
            work_.charge(strokeCost(crossed, reach, width));
            work_.charge(dashCost(mapped.length(), width, qpen));
            chargeTall(tall);
            painter_.strokePath(mapped, qpen);
            return;
        }
    }
    const bool dashed = qpen.style() != Qt::SolidLine;
    double pattern = 0;
    if (dashed)
        for (double dash : qpen.dashPattern())
            pattern += dash * dashUnit(width);
    QPainterPath piece;
    int segments = 0;
    int tall = 0;          // segments of many rows
    double rows = 0;       // crossed by the piece's outline
    double pieceRows = 0;  // the same, with the step back that draws a join
    double pieceStart = 0; // the length along the figure where the piece starts
    double pieceLength = 0;
    const auto flush = [&] {
        if (segments > 0) {
            work_.charge(strokeCost(pieceRows, piece.controlPointRect(), width));
            work_.charge(dashCost(pieceLength, width, qpen));
            if (pattern > 0)
                qpen.setDashOffset(std::fmod(pieceStart, pattern) / dashUnit(width));
            chargeTall(tall);
            painter_.strokePath(piece, qpen);
        }
        piece = QPainterPath();
        segments = 0;
        tall = 0;
        rows = 0;
        pieceRows = 0;
        pieceLength = 0;
    };
    double along = 0;    // length along the current figure
    bool joined = false; // the piece ends where the figure is
    QPointF lastFrom;    // where the piece's last segment starts
    // The piece's rows are counted as its path holds them: a line to where it already is adds
    // no element.
    const auto addLine = [&](QPointF to) {
        const QPointF at = piece.currentPosition();
        if (to != at)
            pieceRows += segmentRows(at, to, width);
        piece.lineTo(to);
    };
    const auto segment = [&](QPointF from, QPointF to) {
        // Lengths along the figure only place the dashes of a dashed pen.
        const double length = dashed ? QLineF(from, to).length() : 0.0;
        QPointF a = from;
        QPointF b = to;
        if (!clipSegment(a, b, visible)) {
            along += length;
            joined = false;
            return;
        }
        const bool full = segments >= kPieceSegments || rows >= static_cast<double>(kPieceRows);
        if (!(joined && a == from)) {
            if (dashed || full)
                flush(); // a dashed piece is one run, so that its offset holds
            pieceStart = dashed ? along + QLineF(from, a).length() : 0.0;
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
                addLine(a);
        }
        const double crossed = segmentRows(a, b, width);
        pieceLength += QLineF(a, b).length();
        addLine(b);
        ++segments;
        rows += crossed;
        tall += isTall(a, b) ? 1 : 0;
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

double DeviceContext::outputPenWidth(double deviceWidth) const
{
    // The thinnest line is a pixel of the picture at its own size, as a screen shows it; a pen
    // of no width is a pixel of whatever it draws on, as GDI draws it.
    const double minimum = dc.pen.width == 0 ? 1.0 : std::min(1.0, screenPixel_);
    return std::clamp(deviceWidth * devicePixel_, minimum, limits_.width());
}

QPen DeviceContext::pen() const
{
    // QPainter draws every line under a pixel wide as one pixel wide; a thinner line is
    // drawn a pixel wide and as much fainter, which covers the same share of each pixel. It
    // is given its own width and an opaque colour, and Qt's line drawer makes it fainter as
    // it draws: a translucent colour would have Qt hand the spans of every long line to its
    // thread pool and wait for them, which costs more than the line. That drawer counts
    // dashes in pixels, as the widths of a line a pixel wide. (A width of 0 would be Qt's
    // cosmetic pen, drawn at full strength.)
    const double unit = lengthScale(dc.world * pageToDevice()); // a logical unit on the device
    const double deviceWidth = dc.pen.width * unit;
    const double width = outputPenWidth(deviceWidth);
    // A line at most a pixel wide on the device is drawn from its start to its end, with no cap
    // past either: dashes drawn as short lines keep their gaps.
    const bool pixelLine = deviceWidth <= 1.0;
    QPen made(colourFor(resolved(dc.pen.color)), std::max(width, 1e-6), dc.pen.style,
              pixelLine ? Qt::FlatCap : dc.pen.cap, dc.pen.join);
    if (dc.pen.brush)
        made.setBrush(brushOf(*dc.pen.brush));
    if (const QList<qreal> dashes = userDashes(dashUnit(width), unit); !dashes.isEmpty())
        made.setDashPattern(dashes);
    // GDI's limit is the miter's whole length, wall to wall, over the line's width; Qt's is
    // how far past the line's outer wall the tip may reach, in widths.
    made.setMiterLimit(std::sqrt(dc.miterLimit * dc.miterLimit - 1) / 2);
    return made;
}

QList<qreal> DeviceContext::userDashes(double penWidth, double unit) const
{
    // Qt counts dashes in pen widths and wants dash-gap pairs: an odd list runs twice, as
    // GDI repeats it with dashes and gaps swapped. Every entry is at least half a pixel, so a
    // line of them costs no more than a dotted one.
    const double scale = (dc.pen.width > 0 ? unit : 1.0) * devicePixel_;
    QList<qreal> pattern;
    double total = 0;
    for (int pass = 0; pass < (dc.pen.dashes.size() % 2 == 0 ? 1 : 2); ++pass)
        for (double entry : dc.pen.dashes) {
            const double pixels = std::max(entry * scale, 0.5);
            pattern.append(pixels / penWidth);
            total += pixels;
        }
    if (!std::isfinite(total))
        return {}; // drawn solid
    return pattern;
}

QColor DeviceContext::colourFor(QColor colour) const
{
    const QColor inverse(255 - colour.red(), 255 - colour.green(), 255 - colour.blue());
    switch (static_cast<Rop2>(dc.rop2)) {
    case Rop2::Black:
    case Rop2::NotMergePen:
    case Rop2::MaskPenNot:
        return Qt::black;
    case Rop2::Not: // white, which the difference turns into the inverse beneath
        return Qt::white;
    case Rop2::MaskNotPen:
    case Rop2::NotCopyPen:
    case Rop2::NotMaskPen:
        return inverse;
    case Rop2::MergeNotPen:
    case Rop2::White:
        return Qt::white;
    default:
        return colour;
    }
}

QBrush DeviceContext::brushOf(const BrushSpec &spec) const
{
    // Hatches and patterns repeat from the brush origin, a point of the device.
    const QPointF origin = deviceToOutput_.map(QPointF(dc.brushOrigin));
    const auto placed = [origin](QBrush made) {
        made.setTransform(QTransform::fromTranslate(origin.x(), origin.y()));
        return made;
    };
    switch (spec.kind) {
    case BrushSpec::Kind::Hatch:
        return placed(QBrush(colourFor(resolved(spec.color)), spec.hatch));
    case BrushSpec::Kind::Pattern:
        if (!spec.pattern.isNull())
            return placed(QBrush(spec.pattern));
        return QBrush(colourFor(Qt::black));
    default:
        return QBrush(colourFor(resolved(spec.color)));
    }
}

QColor DeviceContext::resolved(const ColourRef &colour) const
{
    // The text and background colours themselves never follow another.
    if (colour.follows == ColourRef::Follows::TextColour)
        return resolved(dc.textColor);
    if (colour.follows == ColourRef::Follows::BackgroundColour)
        return resolved(dc.backgroundColor);
    if (colour.paletteIndex < 0)
        return colour.rgb;
    const PaletteEntries &entries = paletteEntries();
    const auto index = static_cast<std::size_t>(colour.paletteIndex);
    if (index < entries.size())
        return QColor(entries[index]);
    return entries.empty() ? QColor(Qt::black) : QColor(entries.front());
}

void DeviceContext::setLayout(std::uint32_t layout)
{
    dc.layout = layout;
    layoutChanged();
}

void DeviceContext::layoutChanged()
{
    // Mirrored about the drawing's middle, which is the device's middle on the drawing.
    deviceToOutput_ = (dc.layout & LayoutRtl) != 0
                          ? unmirrored_ * QTransform(-1, 0, 0, 1, output_.width(), 0)
                          : unmirrored_;
    fullKnown_ = false;
}

void DeviceContext::setComposition()
{
    switch (static_cast<Rop2>(dc.rop2)) {
    case Rop2::Not:    // the inverse of what lies beneath
    case Rop2::XorPen: // on white, the pen's inverse
        painter_.setCompositionMode(QPainter::CompositionMode_Difference);
        break;
    case Rop2::MaskPen:
        painter_.setCompositionMode(QPainter::CompositionMode_Multiply);
        break;
    case Rop2::MergePen:
        painter_.setCompositionMode(QPainter::CompositionMode_Screen);
        break;
    default:
        painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
}

void DeviceContext::chargeArea(const QRectF &reach)
{
    const QRectF seen = reach.intersected(output_);
    if (seen.isValid())
        work_.charge(static_cast<std::uint64_t>(seen.width() * seen.height() / 2.0) + 1);
}

void DeviceContext::applyClip()
{
    drew = true;
    if (!painter_.transform().isIdentity())
        painter_.resetTransform();
    if (clipDirty_) {
        // Setting a clip costs its rectangles, each time a restore brings it back.
        if (dc.clip) {
            work_.charge(static_cast<std::uint64_t>(dc.clip->rectCount()) + 1);
            clipPainter(*dc.clip);
        } else {
            painter_.setClipping(false);
        }
        clipDirty_ = false;
    }
}

void DeviceContext::clipPainter(const QRegion &region)
{
    // Qt's raster engine, once setClipping(false) has lifted a clip, takes a region of more
    // than one rectangle set after it without clipping to it; switched on first, it clips.
    painter_.setClipping(true);
    painter_.setClipRegion(region);
}

void DeviceContext::combineClip(const QRegion &unbounded, std::uint32_t mode)
{
    const QRegion region = unbounded & everything();
    const QRegion current = dc.clip ? *dc.clip : everything();
    work_.charge(4 * (static_cast<std::uint64_t>(region.rectCount()) +
                      static_cast<std::uint64_t>(current.rectCount())) +
                 1);
    switch (static_cast<ClipMode>(mode)) {
    case ClipMode::And:
        dc.clip = current & region;
        break;
    case ClipMode::Or:
        if (dc.clip)
            dc.clip = current | region;
        break;
    case ClipMode::Xor:
        dc.clip = current ^ region;
        break;
    case ClipMode::Diff:
        dc.clip = current - region;
        break;
    case ClipMode::Copy:
        dc.clip = region;
        break;
    default:
        return;
    }
    clipChanged();
}

QRegion DeviceContext::regionOf(const QPainterPath &area)
{
    work_.charge(static_cast<std::uint64_t>(area.elementCount()) + 1);
    const QRectF reach = area.controlPointRect();
    if (!std::isfinite(reach.left()) || !std::isfinite(reach.right()) ||
        !std::isfinite(reach.top()) || !std::isfinite(reach.bottom()))
        return {};
    // Cut back to the mask and a pixel around it, as a fill is (see paint).
    const QRectF box = QRectF(bounds_).adjusted(-2, -2, 2, 2);
    const QPainterPath inside = box.contains(reach) ? area : cutToBox(area, box, work_);
    work_.charge(fillCost(inside));
    // The mask covers only what the area can reach: a clip of a small shape costs its size,
    // not the drawing's.
    const QRect covered =
        inside.controlPointRect().toAlignedRect().adjusted(-1, -1, 1, 1).intersected(bounds_);
    if (covered.isEmpty())
        return {};
    work_.charge(static_cast<std::uint64_t>(covered.width()) *
                     static_cast<std::uint64_t>(covered.height()) / 4 +
                 1);
    QImage mask(covered.size(), QImage::Format_Alpha8);
    if (mask.isNull())
        return {};
    mask.fill(0);
    {
        QPainter painter(&mask);
        painter.translate(-covered.topLeft());
        painter.fillPath(inside, Qt::black);
    }
    return regionOfMask(mask, covered.topLeft());
}

QRegion DeviceContext::regionOfRect(const QRectF &logical)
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

bool DeviceContext::isAxisAligned(const QPolygonF &corners)
{
    for (qsizetype i = 0; i + 1 < corners.size(); ++i)
        if (corners[i].x() != corners[i + 1].x() && corners[i].y() != corners[i + 1].y())
            return false;
    return true;
}

QPainterPath DeviceContext::mappedRect(const QRectF &logical) const
{
    QPainterPath rect;
    rect.addPolygon(full().map(QPolygonF(logical)));
    rect.closeSubpath();
    return rect;
}

void DeviceContext::offsetClip(QPointF logical)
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

void DeviceContext::intersectClipRect(const Box &box)
{
    combineClip(regionOfRect(rectOf(box)), static_cast<std::uint32_t>(ClipMode::And));
}

void DeviceContext::excludeClipRect(const Box &box)
{
    combineClip(regionOfRect(rectOf(box)), static_cast<std::uint32_t>(ClipMode::Diff));
}

void DeviceContext::selectClipPath(std::uint32_t mode)
{
    inPath = false;
    combineClip(regionOf(path), mode);
    path = QPainterPath();
}

void DeviceContext::abortPath()
{
    inPath = false;
    path = QPainterPath();
}

void DeviceContext::resetClip()
{
    dc.clip.reset();
    clipChanged();
}

void DeviceContext::moveTo(QPointF logical)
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

void DeviceContext::lineTo(QPointF logical)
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

void DeviceContext::flushLines()
{
    if (lines_.elementCount() > 1) {
        const PenSpec pen = dc.pen;
        const std::uint32_t rop2 = dc.rop2;
        dc.pen = linesPen_;
        setMixMode(linesRop2_);
        paint(lines_, false, true);
        dc.pen = pen;
        setMixMode(rop2); // and marks the pen changed, which it may be
    }
    lines_ = QPainterPath();
}

void DeviceContext::keepLinesPen()
{
    if (!penChanged_)
        return;
    if (lines_.elementCount() > 0 && (dc.pen != linesPen_ || dc.rop2 != linesRop2_))
        flushLines();
    linesPen_ = dc.pen;
    linesRop2_ = dc.rop2;
    penChanged_ = false;
}

void DeviceContext::continueFigure(const QPainterPath &logical)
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

void DeviceContext::beginPath()
{
    inPath = true;
    path = QPainterPath();
    figureOpen_ = false;
}

void DeviceContext::closeFigure()
{
    if (inPath) {
        path.closeSubpath();
        figureOpen_ = false;
    }
}

void DeviceContext::paintPath(bool fill, bool stroke)
{
    inPath = false;
    paint(path, fill, stroke);
    path = QPainterPath();
}

QRectF DeviceContext::rectOf(const Box &box)
{
    return QRectF(QPointF(box.left, box.top), QPointF(box.right, box.bottom)).normalized();
}

void DeviceContext::rectangle(const Box &box)
{
    QPainterPath shape;
    shape.addRect(rectOf(box));
    appendOrPaint(shape, true, true);
}

void DeviceContext::roundRect(const Box &box, double cornerWidth, double cornerHeight)
{
    QPainterPath shape;
    shape.addRoundedRect(rectOf(box), std::abs(cornerWidth) / 2, std::abs(cornerHeight) / 2);
    appendOrPaint(shape, true, true);
}

void DeviceContext::ellipse(const Box &box)
{
    QPainterPath shape;
    shape.addEllipse(rectOf(box));
    appendOrPaint(shape, true, true);
}

void DeviceContext::polygon(const QPolygonF &points, bool closed)
{
    if (points.size() < 2)
        return;
    QPainterPath shape;
    shape.addPolygon(points);
    if (closed)
        shape.closeSubpath();
    appendOrPaint(shape, closed, true);
}

void DeviceContext::polyPolygon(const std::vector<QPolygonF> &polygons, bool closed)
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

QPainterPath DeviceContext::bezier(const QPolygonF &points, bool fromCurrent)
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

void DeviceContext::polyBezierTo(const QPolygonF &points)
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

void DeviceContext::polylineTo(const QPolygonF &points)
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

void DeviceContext::arc(const Box &box, QPointF start, QPointF end, ArcKind kind, bool moveCurrent)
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

void DeviceContext::pixel(QPointF logical, QColor colour)
{
    if (inPath)
        return;
    const QTransform t = full();
    QRectF rect = t.mapRect(QRectF(logical, QSizeF(1, 1)));
    // A pixel set is at least a pixel of whatever the picture is drawn on, as GDI sets one
    // pixel of the device it plays on, however small it draws the picture.
    const double side = 1.0;
    if (rect.width() < side || rect.height() < side) {
        const QPointF centre = rect.center();
        rect = QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side);
    }
    chargeArea(rect);
    applyClip();
    painter_.fillRect(rect, colour);
}

void DeviceContext::fillRectangle(const QRectF &logical, const QBrush &with)
{
    // Cut back to the drawing as any fill is: a rectangle far past it, turned by the world
    // transform, has edges through millions of rows outside it.
    const QPainterPath shape = mappedRect(logical);
    const QRectF reach = shape.controlPointRect();
    if (!std::isfinite(reach.width()) || !std::isfinite(reach.height()))
        return;
    const QPainterPath area = chargedFill(shape, reach);
    applyClip();
    painter_.fillPath(area, with);
}

void DeviceContext::fillTriangle(const QPolygonF &logical, QColor colour)
{
    QPainterPath triangle;
    triangle.addPolygon(logical);
    triangle.closeSubpath();
    const BrushSpec brush = dc.brush;
    const PenSpec pen = dc.pen;
    dc.brush = BrushSpec{BrushSpec::Kind::Solid, colour, Qt::SolidPattern, {}};
    dc.pen.null = true;
    penChanged_ = true;
    appendOrPaint(triangle, true, false);
    dc.brush = brush;
    dc.pen = pen;
}

void DeviceContext::fillGradientRectangle(QPointF a, QPointF b, QColor ca, QColor cb, bool vertical)
{
    const QTransform &t = full();
    QLinearGradient gradient(t.map(a), vertical ? t.map(QPointF(a.x(), b.y()))
                                                : t.map(QPointF(b.x(), a.y())));
    gradient.setColorAt(0, ca);
    gradient.setColorAt(1, cb);
    fillRectangle(QRectF(a, b).normalized(), QBrush(gradient));
}

void DeviceContext::blit(double x, double y, double cx, double cy, const QImage &image,
                         QRectF source, std::uint32_t rop)
{
    if (inPath)
        return;
    if (source.width() <= 0 || source.height() <= 0 || cx == 0 || cy == 0)
        return;
    const auto op = static_cast<Rop3>(rop >> 16);
    if (op == Rop3::DstCopy) // the destination kept
        return;
    if (op == Rop3::Blackness || op == Rop3::Whiteness) {
        fillRectangle(QRectF(x, y, cx, cy).normalized(),
                      op == Rop3::Blackness ? Qt::black : Qt::white);
        return;
    }
    // An operation whose result does not change with the source's bits draws no bitmap.
    const std::uint32_t index = rop >> 16;
    const bool usesSource = ((index >> 2) & 0x33) != (index & 0x33);
    if (!usesSource || image.isNull()) {
        if (op == Rop3::PatCopy || op == Rop3::PatInvert || op == Rop3::PatPaint)
            fillRectangle(QRectF(x, y, cx, cy).normalized(), brush());
        return;
    }
    const double sx = cx / source.width();
    const double sy = cy / source.height();
    QTransform place = QTransform(sx, 0, 0, sy, x - source.x() * sx, y - source.y() * sy) * full();
    // A mirrored device mirrors bitmaps too, unless the layout keeps them as they are: then the
    // bitmap is turned back within its own place.
    constexpr std::uint32_t kPreserved = LayoutRtl | LayoutBitmapOrientationPreserved;
    if ((dc.layout & kPreserved) == kPreserved)
        place = QTransform(-1, 0, 0, 1, 2 * source.x() + source.width(), 0) * place;
    const QRectF reach = place.mapRect(source);
    if (!std::isfinite(reach.width()) || !std::isfinite(reach.height()))
        return;
    chargeArea(reach);
    applyClip();
    switch (op) {
    case Rop3::SrcAnd:
        painter_.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
        break;
    case Rop3::SrcPaint:
        painter_.setCompositionMode(QPainter::RasterOp_SourceOrDestination);
        break;
    case Rop3::SrcInvert:
        painter_.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        break;
    case Rop3::NotSrcCopy:
        painter_.setCompositionMode(QPainter::RasterOp_NotSource);
        break;
    default:
        painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    painter_.setTransform(place);
    painter_.setRenderHint(QPainter::SmoothPixmapTransform, dc.smoothBitmaps);
    painter_.drawImage(source.topLeft(), image, source);
    painter_.setRenderHint(QPainter::SmoothPixmapTransform);
    painter_.resetTransform();
    painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

QSizeF DeviceContext::bitmapScale(double cx, double cy, QSizeF source, std::uint32_t rop) const
{
    // Only the halftone stretch averages; the other modes drop pixels, and a raster operation
    // other than a copy would mix averaged colours (a mask's black and white) with the
    // destination.
    if (!dc.smoothBitmaps || static_cast<Rop3>(rop >> 16) != Rop3::SrcCopy)
        return {1, 1};
    const QTransform &t = full();
    const auto scaleFor = [&](QPointF side, double pixels) {
        const double scale = 2 * QLineF(t.map(QPointF()), t.map(side)).length() / std::abs(pixels);
        return std::isfinite(scale) && scale > 0 && scale <= 0.5 ? scale : 1.0;
    };
    return {scaleFor(QPointF(cx, 0), source.width()), scaleFor(QPointF(0, cy), source.height())};
}

void DeviceContext::save()
{
    if (saved_.size() < 10000)
        saved_.push_back(dc);
}

void DeviceContext::restore(std::int32_t which)
{
    const auto depth = static_cast<std::int64_t>(saved_.size());
    const std::int64_t level = which < 0 ? depth + which : std::int64_t{which} - 1;
    if (which == 0 || level < 0 || level >= depth)
        return;
    const std::uint32_t layout = dc.layout;
    dc = saved_[static_cast<std::size_t>(level)];
    saved_.resize(static_cast<std::size_t>(level));
    clipChanged();
    if (dc.layout != layout)
        layoutChanged();
    mappingChanged();
    penChanged_ = true;
}

void DeviceContext::select(const GdiObject &object)
{
    if (const auto *p = std::get_if<PenSpec>(&object)) {
        dc.pen = *p;
        penChanged_ = true;
    } else if (const auto *b = std::get_if<BrushSpec>(&object))
        dc.brush = *b;
    else if (const auto *f = std::get_if<FontSpec>(&object))
        dc.font = *f;
}

} // namespace mirvane::metafile
