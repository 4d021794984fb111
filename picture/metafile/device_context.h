#pragma once

// The device context that the EMF and WMF dispatchers play into: the mapping from logical units
// to the drawing, the selected objects, the clip, the path bracket and the current position,
// kept private, and the drawing verbs that the records name. Every verb charges the budget
// what it will cost before it draws.

#include "picture/metafile/budget.h"
#include "picture/metafile/font_faces.h"
#include "picture/metafile/gdi_objects.h"
#include "picture/metafile_format.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRawFont>
#include <QRegion>
#include <QTransform>

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace mirvane::metafile {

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
    ColourRef textColor = QColor(Qt::black);
    ColourRef backgroundColor = QColor(Qt::white);
    std::shared_ptr<PaletteEntries> palette; // the selected logical palette; none: the default
    bool opaqueBackground = true;
    Qt::FillRule fillRule = Qt::OddEvenFill;
    std::uint32_t textAlign = 0;
    std::uint32_t rop2 = 13; // R2_COPYPEN
    bool clockwise = false;
    double miterLimit = 10;      // the miter's length over the line's width, as GDI counts it
    QPoint brushOrigin;          // device pixels, where hatches and patterns start
    bool smoothBitmaps = true;   // stretched bitmaps are averaged, unless asked to drop pixels
    QPointF current;             // logical
    std::optional<QRegion> clip; // whole pixels of the drawing
    std::uint32_t layout = 0;    // SETLAYOUT's flags
};

// SETLAYOUT's flags: the device mirrored left to right, and bitmaps kept as they are in it.
enum Layout : std::uint32_t {
    LayoutRtl = 0x01,
    LayoutBitmapOrientationPreserved = 0x08,
};

// A font at its size on the drawing.
struct SizedFont
{
    QFont font;
    QFontMetricsF metrics;
    QRawFont raw; // the same face at the same size, for runs of glyphs
    // The metrics that every text asks for, read once.
    double ascent;
    double descent;
    double height;
    double maxWidth;
    SearchedScripts searched; // for the characters its face lacks
};

enum class ArcKind {
    Arc,
    Chord,
    Pie,
};

class DeviceContext
{
public:
    DeviceContext(QPainter &painter, const QTransform &deviceToOutput, QSizeF outputSize,
                  double devicePixelsPerMm, double screenPixel, Work &work)
        : painter_(painter)
        , deviceToOutput_(deviceToOutput)
        , unmirrored_(deviceToOutput)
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

    void setMapMode(std::uint32_t mode)
    {
        dc.mapMode = mode;
        mappingChanged();
    }

    void setWindowOrigin(QPointF origin)
    {
        dc.windowOrigin = origin;
        mappingChanged();
    }

    void setWindowExtent(QSizeF extent)
    {
        dc.windowExtent = extent;
        mappingChanged();
    }

    void setViewportOrigin(QPointF origin)
    {
        dc.viewportOrigin = origin;
        mappingChanged();
    }

    void setViewportExtent(QSizeF extent)
    {
        dc.viewportExtent = extent;
        mappingChanged();
    }

    // The viewport's or the window's extent times xNum / xDen and yNum / yDen.
    void scaleExtent(bool viewport, double xNum, double xDen, double yNum, double yDen);

    // The logical space of a WMF at the start: its box, mapped onto itself.
    void startAtBox(const QRectF &box);

    // A transform that would overflow the drawing is ignored.
    void setWorldTransform(const QTransform &t);

    // MODIFYWORLDTRANSFORM: 1 the identity, 2 t before the current, 3 after it, 4 t itself.
    void modifyWorldTransform(const QTransform &t, std::uint32_t mode);

    void setOpaqueBackground(bool opaque) { dc.opaqueBackground = opaque; }

    void setFillRule(Qt::FillRule rule) { dc.fillRule = rule; }

    void setMixMode(std::uint32_t rop2)
    {
        dc.rop2 = rop2;
        penChanged_ = true;
    }

    void setTextAlign(std::uint32_t align) { dc.textAlign = align; }

    void setTextColor(ColourRef colour) { dc.textColor = colour; }

    void setBackgroundColor(ColourRef colour) { dc.backgroundColor = colour; }

    // The colour a reference stands for now: a palette entry is looked up in the selected
    // palette (an index past its end takes the first entry).
    [[nodiscard]] QColor resolved(const ColourRef &colour) const;

    // The selected logical palette's entries, which DIB_PAL_COLORS bitmaps index.
    [[nodiscard]] const PaletteEntries &paletteEntries() const
    {
        return dc.palette ? *dc.palette : defaultPalette();
    }

    // The selected palette itself, for the records that change it in place; none for the
    // default palette, which cannot be changed.
    [[nodiscard]] const std::shared_ptr<PaletteEntries> &selectedPalette() const
    {
        return dc.palette;
    }

    // SETLAYOUT: with LayoutRtl the drawing is mirrored about the device's middle.
    void setLayout(std::uint32_t layout);

    // Device pixels to the drawing, as the layout has them now (the region records are in
    // device pixels).
    [[nodiscard]] const QTransform &deviceTransform() const { return deviceToOutput_; }

    void setClockwiseArcs(bool clockwise) { dc.clockwise = clockwise; }

    // SETMITERLIMIT; a limit under one is what no miter can be, and is not taken.
    void setMiterLimit(double limit)
    {
        if (limit >= 1 && std::isfinite(limit))
            dc.miterLimit = limit;
    }

    void setBrushOrigin(QPoint origin) { dc.brushOrigin = origin; }

    // SETSTRETCHBLTMODE: HALFTONE (4) averages; the others keep one source pixel of many.
    void setStretchMode(std::uint32_t mode) { dc.smoothBitmaps = mode == 4; }

    // True once anything has been drawn.
    [[nodiscard]] bool drewAnything() const { return drew; }

    // Combines a region of the drawing with the clip in a ClipMode (RGN_AND ... RGN_COPY).
    void combineClip(const QRegion &unbounded, std::uint32_t mode);

    void offsetClip(QPointF logical);

    // The clip rectangle's inside kept (INTERSECTCLIPRECT) or cut out (EXCLUDECLIPRECT).
    void intersectClipRect(const Box &box);

    void excludeClipRect(const Box &box);

    // The path closed by the last ENDPATH combined with the clip, and gone.
    void selectClipPath(std::uint32_t mode);

    void abortPath();

    void resetClip();

    void moveTo(QPointF logical);

    void lineTo(QPointF logical);

    // Lines drawn one record at a time are stroked together, in the pen they were drawn with:
    // once a record that could change how they look comes, or the pen changes.
    void flushLines();

    void beginPath();

    void closeFigure();

    void endPath() { inPath = false; }

    void paintPath(bool fill, bool stroke);

    static QRectF rectOf(const Box &box);

    void rectangle(const Box &box);

    void roundRect(const Box &box, double cornerWidth, double cornerHeight);

    void ellipse(const Box &box);

    void polygon(const QPolygonF &points, bool closed);

    void polyPolygon(const std::vector<QPolygonF> &polygons, bool closed);

    void polyBezier(const QPolygonF &points) { appendOrPaint(bezier(points, false), false, true); }

    void polyBezierTo(const QPolygonF &points);

    void polylineTo(const QPolygonF &points);

    // Arc, chord and pie: the ellipse in the box, from the ray through start to the ray through
    // end, in the current arc direction.
    void arc(const Box &box, QPointF start, QPointF end, ArcKind kind, bool moveCurrent = false);

    void pixel(QPointF logical, QColor colour);

    // A triangle of one colour, without an outline (GRADIENTFILL's triangles, at their mean).
    void fillTriangle(const QPolygonF &logical, QColor colour);

    // The rectangle from a to b, shaded from ca to cb across (or down, when vertical).
    void fillGradientRectangle(QPointF a, QPointF b, QColor ca, QColor cb, bool vertical);

    // Draws the source rectangle of an image into the logical rectangle (x, y, cx, cy), whose
    // width or height may be negative (the picture mirrored).
    void blit(double x, double y, double cx, double cy, const QImage &image, QRectF source,
              std::uint32_t rop);

    // The scale (each way) that a bitmap may be decoded at before it is drawn into the logical
    // rectangle of cx by cy from `source` pixels of it: one, or below one where the bitmap
    // has four or more pixels for each of the drawing's, so that two are left for each.
    // One unless a stretch that averages copies it.
    [[nodiscard]] QSizeF bitmapScale(double cx, double cy, QSizeF source, std::uint32_t rop) const;

    // Text at a logical reference point in the current font, text colour and alignment. advances
    // are the logical distances from each character to the next (empty for the font's own).
    void text(QPointF reference, const QString &characters, const std::vector<double> &advances,
              std::uint32_t options, std::optional<QRectF> rect);

    void save();

    // Negative: that many levels back; positive: the level of that number (1 is the first).
    void restore(std::int32_t which);

    // A pen, brush or font; palettes are chosen by their own record alone.
    void select(const GdiObject &object);

    void selectPalette(const PaletteObject &palette) { dc.palette = palette.entries; }

    // For the EMF+ player, which keeps its own transform, pens, brushes and clip: areas and
    // strokes already on the drawing, charged and drawn as the EMF verbs' are, inside the EMF
    // clip and the EMF+ clip (whole pixels of the drawing; none for no clip).
    void plusFill(const QPainterPath &mapped, const QBrush &brush,
                  const std::optional<QRegion> &clip, bool antialias);
    void plusStroke(const QPainterPath &mapped, const QPen &pen, const std::optional<QRegion> &clip,
                    bool antialias);
    // The painter with both clips set, for text the caller has charged; done() after drawing.
    QPainter &plusPainter(const std::optional<QRegion> &clip);
    void plusDone();
    // A closed area of the drawing as whole pixels, and the drawing's pixels.
    [[nodiscard]] QRegion plusRegion(const QPainterPath &mapped) { return regionOf(mapped); }
    [[nodiscard]] QRegion plusEverything() const { return everything(); }
    [[nodiscard]] QRectF outputRect() const { return output_; }
    void plusChargeArea(const QRectF &reach) { chargeArea(reach); }

private:
    [[nodiscard]] QTransform pageToDevice() const;

    // Logical units to the drawing. Asked for at every point, so it is remade only when the
    // mapping or the world transform has changed since the last time.
    [[nodiscard]] const QTransform &full() const;

    // Every change of the map mode, window, viewport or world transform comes through here.
    void mappingChanged() { fullKnown_ = false; }

    // Scale of a logical length on the drawing (the geometric mean of the two axes).
    [[nodiscard]] static double lengthScale(const QTransform &t);

    void appendOrPaint(const QPainterPath &logical, bool fill, bool stroke);

    void paint(QPainterPath mapped, bool fill, bool stroke);

    // The rows of the drawing that the edges of a path cross, each edge widened by a pen of
    // this width (its outline's two sides and its join): the spans the rasteriser makes.
    [[nodiscard]] std::uint64_t edgeRows(const QPainterPath &edges, double width) const;

    // The same for one edge (width 0) or one segment of a stroke.
    [[nodiscard]] double segmentRows(QPointF from, QPointF to, double width) const;

    // A filled path (reach: its control points' box) as it is handed to Qt, its area and its
    // spans charged.
    [[nodiscard]] QPainterPath chargedFill(const QPainterPath &mapped, const QRectF &reach);

    // What filling a path costs beyond its area: its spans, and the passes that Qt's rasteriser
    // makes over the whole outline when edges pile up on the same rows.
    [[nodiscard]] std::uint64_t fillCost(const QPainterPath &area) const;

    // What stroking a run of segments costs: its spans, and the area it covers, filled once.
    [[nodiscard]] std::uint64_t strokeCost(double rows, const QRectF &reach, double width) const;
    [[nodiscard]] std::uint64_t dashCost(double length, double width, const QPen &qpen) const;
    [[nodiscard]] static double dashUnit(double width);

    // Strokes a path in pieces of a bounded number of segments, each charged before it is
    // drawn: Qt strokes a whole path as one outline, whose cost and memory grow with its
    // segments times the rows they cross, and a file can make that minutes and gigabytes.
    // Segments are cut to where their stroke can show. Pieces carry on the dash pattern, and
    // overlap by a pen's width so that the join between them is drawn.
    void strokeInPieces(const QPainterPath &mapped, const QRectF &reach, QPen qpen);

    // The width a pen deviceWidth device pixels wide is drawn at.
    [[nodiscard]] double outputPenWidth(double deviceWidth) const;

    [[nodiscard]] QPen pen() const;
    // The pen's own dashes in widths of a pen penWidth pixels wide, a logical unit being unit
    // device pixels; empty for none.
    [[nodiscard]] QList<qreal> userDashes(double penWidth, double unit) const;

    // The colour a pen or brush of this colour leaves under the current mix mode on a white
    // page; the modes that combine with what lies beneath are blended in setComposition.
    [[nodiscard]] QColor colourFor(QColor colour) const;

    [[nodiscard]] QBrush brush() const { return brushOf(dc.brush); }

    // A brush (the selected one, or a pen's) as Qt paints it, repeating from the brush origin.
    [[nodiscard]] QBrush brushOf(const BrushSpec &spec) const;

    // The device mirrored or not, after the layout changed or a restore brought another back.
    void layoutChanged();

    void setComposition();

    void chargeArea(const QRectF &reach);

    void clipChanged() { clipDirty_ = true; }

    // Called right before anything is drawn.
    void applyClip();
    void clipPainter(const QRegion &region);

    // The clip is a region of whole pixels of the drawing, as GDI's clip is one of device
    // pixels; regions combine in time linear in their rectangles, and never reach far outside
    // the drawing.
    [[nodiscard]] QRegion everything() const { return QRegion(bounds_); }

    // A closed area of the drawing as whole pixels: those whose centres it covers. Filled on a
    // mask of the drawing's pixels rather than made a region of its polygon, which holds a
    // rectangle for every span of every row: millions for a path of many crossing edges.
    [[nodiscard]] QRegion regionOf(const QPainterPath &area);

    [[nodiscard]] QRegion regionOfRect(const QRectF &logical);

    static bool isAxisAligned(const QPolygonF &corners);

    [[nodiscard]] QPainterPath mappedRect(const QRectF &logical) const;

    void keepLinesPen();

    // A figure continued from the current position (PolylineTo, PolyBezierTo, ArcTo).
    void continueFigure(const QPainterPath &logical);

    static QPainterPath bezier(const QPolygonF &points, bool fromCurrent);

    void fillRectangle(const QRectF &logical, const QBrush &with);

    // Characters each at its own advance: as one run of the face's glyphs when it has them all
    // (no shaping is needed then), one character at a time when glyphs is empty, so that
    // missing ones come from another font.
    void drawSpaced(const SizedFont &sized, const QList<quint32> &glyphs, const QString &characters,
                    const std::vector<double> &advances, double xScale, double x, double y);

    // The current font at its size on the drawing; nothing when it is too small to see or far
    // larger than the drawing. Fonts are looked up once per face, size and style.
    [[nodiscard]] SizedFont *fontFor(double yScale, double xScale);

    [[nodiscard]] std::optional<QFont> makeFont(double yScale, double xScale) const;

    DcState dc;
    bool inPath = false;
    QPainterPath path; // on the drawing
    bool drew = false; // anything drawn at all
    QPainter &painter_;
    QTransform deviceToOutput_;
    QTransform unmirrored_; // deviceToOutput_ without the layout's mirror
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
    // False while linesPen_ and linesRop2_ are known to be the current pen and mix mode, so
    // that a line need not compare (and copy) the pen at every point.
    bool penChanged_ = true;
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

} // namespace mirvane::metafile
