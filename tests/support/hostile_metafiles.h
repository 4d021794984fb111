#pragma once

// Small hand-made metafiles that ask the player for far more work than their size suggests:
// long strokes across the picture, wide pens, clip paths of many edges, object tables filled
// and emptied. Each shape is written at any count of points or records; the tests write them
// small, the benchmark at full size (up to tens of megabytes), and the player must draw them
// or refuse them as too complex within its bound either way.

#include "tests/support/hostile_rasters.h"
#include "tests/support/metafile_writer.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <functional>
#include <vector>

namespace mirvane::testing {

namespace hostile {

using metafile::EmfRecord;
using metafile::PenGeometric;
using metafile::WmfRecord;

// count points that go up and down across the whole device, left to right.
inline std::vector<QPoint> zigZag(int count)
{
    std::vector<QPoint> points;
    points.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        points.emplace_back(static_cast<int>(static_cast<qint64>(i) * 1000 / count),
                            i % 2 == 0 ? 0 : 1000);
    return points;
}

inline QByteArray polyline(int count, quint32 style, quint32 width)
{
    EmfWriter emf;
    emf.extPen(1, style, width, qRgb(0, 0, 0));
    emf.points16(EmfRecord::Polyline16, zigZag(count));
    return emf.bytes();
}

// A polyline that goes back and forth along one horizontal line, in a pen far wider than the
// picture: every segment's stroke covers all of it.
inline QByteArray flatWide(int count)
{
    std::vector<QPoint> points;
    points.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        points.emplace_back(i % 2 == 0 ? 100 : 900, 500 + i % 3);
    EmfWriter emf;
    emf.extPen(1, PenGeometric, 20000, qRgb(0, 0, 0));
    emf.points16(EmfRecord::Polyline16, points);
    return emf.bytes();
}

// A clip path of a zig-zag polygon, then a fill through it.
inline QByteArray clipPath(int count)
{
    EmfWriter emf;
    emf.record(EmfRecord::BeginPath, {});
    emf.points32(EmfRecord::Polygon, zigZag(count));
    emf.record(EmfRecord::EndPath, {});
    emf.record(EmfRecord::SelectClipPath, {static_cast<qint64>(metafile::ClipMode::Copy)});
    emf.brush(1, qRgb(0, 0, 0)).noPen().rectangle(0, 0, 1000, 1000);
    return emf.bytes();
}

// A zig-zag in a pen far wider than the picture, dashed in the shortest dashes and gaps: each
// dash is a stroke of its own across the whole picture.
inline QByteArray tinyDashes(int count)
{
    EmfWriter emf;
    emf.extPen(1, PenGeometric | 7, 20000, qRgb(0, 0, 0), {1, 1});
    emf.points16(EmfRecord::Polyline16, zigZag(count));
    return emf.bytes();
}

// Small figures, each stroked in a pen far wider than the picture with square ends and mitred
// corners: every one is an outline thousands of rows tall around a dot.
inline QByteArray wideDots(int count)
{
    EmfWriter emf;
    emf.extPen(1, PenGeometric | 0x2000 | 0x0100, 20000, qRgb(0, 0, 0));
    for (int i = 0; i < count; ++i) {
        const int x = 100 + i * 37 % 800;
        const int y = 100 + i * 53 % 800;
        emf.points16(EmfRecord::Polyline16, {{x, y}, {x + 5, y + 2}, {x, y + 4}, {x + 6, y + 6}});
    }
    return emf.bytes();
}

// Lines drawn one record at a time, which the player strokes together.
inline QByteArray lineRecords(int count)
{
    EmfWriter emf;
    emf.extPen(1, PenGeometric, 75, qRgb(0, 0, 0));
    emf.record(EmfRecord::MoveToEx, {0, 0});
    for (const QPoint &p : zigZag(count))
        emf.record(EmfRecord::LineTo, {p.x(), p.y()});
    return emf.bytes();
}

// Text in a font of a new size each time, so that no font is found again.
inline QByteArray fontSizes(int count)
{
    EmfWriter emf;
    for (int i = 0; i < count; ++i) {
        emf.raw(EmfRecord::ExtCreateFontIndirectW,
                logFont(1, -(100 + i % 100), QStringLiteral("DejaVu Sans")));
        emf.record(EmfRecord::SelectObject, {1});
        emf.raw(EmfRecord::ExtTextOutW, extTextOutW(100, 100 + i % 800, QStringLiteral("a")));
    }
    return emf.bytes();
}

// Text in characters of sixteen scripts that the font's face lacks (Han, Devanagari, Tamil,
// Khmer, Ethiopic, ...), in a font of a new size each time: Qt looks for a face for each script
// at each size, trying every installed face when none has it.
inline QString lackedScripts()
{
    return QString::fromUtf16(u"\u4e00\u0905\u0e01\u1100\u3041\u30a2\u0b85\u0c05\u0d05\u0a05"
                              u"\u0985\u1780\u1000\u0f40\u1200\u13a0");
}

inline QByteArray missingScripts(int count)
{
    EmfWriter emf;
    for (int i = 0; i < count; ++i) {
        emf.raw(EmfRecord::ExtCreateFontIndirectW,
                logFont(1, -(40 + i % 400), QStringLiteral("DejaVu Sans")));
        emf.record(EmfRecord::SelectObject, {1});
        emf.raw(EmfRecord::ExtTextOutW, extTextOutW(100, 100 + i % 800, lackedScripts(), 30));
    }
    return emf.bytes();
}

// The same as EMF+ strings, a font object of a new size for each.
inline QByteArray plusMissingScripts(int count)
{
    EmfPlusWriter plus;
    plus.header(false);
    for (int i = 0; i < count; ++i)
        plus.font(0, static_cast<float>(40 + i % 400), QStringLiteral("DejaVu Sans"))
            .drawString(0, 0xFF000000u, QRectF(100, 100 + i % 800, 0, 0), lackedScripts());
    return EmfWriter().plus(plus).bytes();
}

// One text record in DejaVu Sans 100 units high, with no advances: Qt lays it out whole.
inline QByteArray oneText(const QString &text)
{
    EmfWriter emf;
    emf.raw(EmfRecord::ExtCreateFontIndirectW, logFont(1, -100, QStringLiteral("DejaVu Sans")));
    emf.record(EmfRecord::SelectObject, {1});
    emf.raw(EmfRecord::ExtTextOutW, extTextOutW(100, 500, text));
    return emf.bytes();
}

// One letter under count combining marks, stacked by the shaper one above the other.
inline QByteArray stackedMarks(int count)
{
    return oneText(QStringLiteral("Mixing a") + QString(count, QChar(0x0301)));
}

// A text of count line separators, each before a letter.
inline QByteArray lineBreaks(int count)
{
    return oneText(QString::fromUtf16(u"\u2028a").repeated(count));
}

// A text of count characters that change script at every one (Latin, Greek): each character
// is a run of its own to shape.
inline QByteArray alternatingScripts(int count)
{
    return oneText(QString::fromUtf16(u"a\u03b1").repeated(count / 2));
}

// count EMF+ fills of small rectangles, each a colour of its own: EMF+ records, unlike EMF ones,
// come in any number, and each call to draw costs Qt its set-up however little it draws.
inline QByteArray plusSmallFills(int count)
{
    EmfPlusWriter plus;
    plus.header(false);
    for (int i = 0; i < count; ++i)
        plus.fillRect(QRectF(i % 900, i * 7 % 900, 10, 10),
                      0xFF000000u | (static_cast<quint32>(i) & 0x1F1F1Fu));
    return EmfWriter().plus(plus).bytes();
}

// An EMF+ string of count characters, each at a point of its own.
inline QByteArray plusGlyphRuns(int count)
{
    QByteArray data;
    for (quint32 v : {0xFF000000u, 1u, 0u, static_cast<quint32>(count)}) // brush, characters
        put32(data, v);
    for (int i = 0; i < count; ++i)
        put16(data, i % 2 == 0 ? u'a' : u'b');
    for (int i = 0; i < count; ++i) {
        put32(data, floatBits(static_cast<float>(i * 3 % 900)));
        put32(data, floatBits(static_cast<float>(100 + i * 7 % 800)));
    }
    EmfPlusWriter plus;
    plus.header(false).font(0, 40, QStringLiteral("DejaVu Sans"));
    plus.raw(metafile::EmfPlusRecord::DrawDriverString, 0x8000, data);
    return EmfWriter().plus(plus).bytes();
}

// An EMF+ linear gradient of count blend factors, far more than the table of colours Qt makes
// from them holds, then count / 5 small fills with it: each fill goes over its stops again.
inline QByteArray plusBlendFactors(int count)
{
    std::vector<std::pair<float, float>> blend;
    blend.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        blend.emplace_back(static_cast<float>(i) / static_cast<float>(count),
                           static_cast<float>(i % 2));
    EmfPlusWriter plus;
    plus.header(false).linearBrush(1, QRectF(0, 0, 1000, 0), 0xFF000000u, 0xFF404040u, blend);
    for (int i = 0; i < count / 5; ++i)
        plus.fillRectWith(QRectF(i % 900, i * 7 % 900, 10, 10), 1);
    return EmfWriter().plus(plus).bytes();
}

// count small fills with a linear gradient of 1024 blend factors.
inline QByteArray plusGradientFills(int count)
{
    std::vector<std::pair<float, float>> blend;
    for (int i = 0; i < 1024; ++i)
        blend.emplace_back(static_cast<float>(i) / 1024, static_cast<float>(i % 2));
    EmfPlusWriter plus;
    plus.header(false).linearBrush(1, QRectF(0, 0, 1000, 0), 0xFF000000u, 0xFF404040u, blend);
    for (int i = 0; i < count; ++i)
        plus.fillRectWith(QRectF(i % 900, i * 7 % 900, 10, 10), 1);
    return EmfWriter().plus(plus).bytes();
}

// An EMF+ path gradient over the whole picture of count preset colours, all at its boundary
// but the last: every pixel shaded looks its colour up among them.
inline QByteArray plusPathGradientPresets(int count)
{
    QByteArray data;
    for (quint32 v : {0xDBC01002u, 3u, 0x04u, 0u, 0xFFFF0000u, floatBits(500), floatBits(500), 1u,
                      0xFF0000FFu, 4u})
        put32(data, v);
    for (float v : {0.0f, 0.0f, 1000.0f, 0.0f, 1000.0f, 1000.0f, 0.0f, 1000.0f})
        put32(data, floatBits(v));
    put32(data, static_cast<quint32>(count));
    for (int i = 0; i < count; ++i)
        put32(data, floatBits(i + 1 == count ? 1.0f : 0.0f));
    for (int i = 0; i < count; ++i)
        put32(data, 0xFF000000u | (static_cast<quint32>(i) * 2654435761u >> 8));
    EmfPlusWriter plus;
    plus.header(false).object(metafile::EmfPlusObject::Brush, 1, data);
    plus.fillRectWith(QRectF(0, 0, 1000, 1000), 1);
    return EmfWriter().plus(plus).bytes();
}

// An EMF+ region of boxes small boxes XORed together, two at a time, set as the clip (XORed
// with the one before) uses times, then a fill through it: the region is made again, node by
// node, at each use.
inline QByteArray plusRegionClips(int boxes, int uses)
{
    QByteArray region;
    put32(region, 0xDBC01002u);
    put32(region, static_cast<quint32>(2 * boxes - 1));
    const std::function<void(int, int)> node = [&](int first, int end) {
        if (end - first == 1) {
            put32(region, 0x10000000u); // a rectangle
            for (int v : {first * 37 % 1000, first * 53 % 1000, 7, 5})
                put32(region, floatBits(static_cast<float>(v)));
            return;
        }
        put32(region, 3u); // xor
        node(first, (first + end) / 2);
        node((first + end) / 2, end);
    };
    node(0, boxes);
    EmfPlusWriter plus;
    plus.header(false).object(metafile::EmfPlusObject::Region, 1, region);
    for (int i = 0; i < uses; ++i)
        plus.record(metafile::EmfPlusRecord::SetClipRegion, 0x0301);
    plus.fillRect(QRectF(0, 0, 1000, 1000), 0xFF000000u);
    return EmfWriter().plus(plus).bytes();
}

// An EMF+ image of one pixel drawn count times, each a few pixels on the drawing.
inline QByteArray plusImageDraws(int count)
{
    QByteArray data;
    for (quint32 v : {0xDBC01002u, 1u, 1u, 1u, 4u, 0x0026200Au, 0u, 0xFF000000u})
        put32(data, v); // a bitmap of 1 x 1 pixels, 32-bit ARGB, and its pixel
    EmfPlusWriter plus;
    plus.header(false).object(metafile::EmfPlusObject::Image, 1, data);
    for (int i = 0; i < count; ++i)
        plus.drawImage(1, QRectF(0, 0, 1, 1), QRectF(i % 900, i * 7 % 900, 10, 10));
    return EmfWriter().plus(plus).bytes();
}

// An EMF+ path of count curves, each from a point of the picture to another by way of control
// points a hundred pictures away, filled or made the clip: each flattens into hundreds of
// points where the fill is cut to the drawing.
inline QByteArray plusFarCurves(int count, bool clip)
{
    std::vector<QPointF> points{{500, 500}};
    std::vector<quint8> types{0};
    for (int i = 0; i < count; ++i) {
        const double side = i % 2 == 0 ? 1 : -1;
        points.insert(points.end(),
                      {QPointF(500 + side * 1e5, -1e5), QPointF(500 - side * 1e5, 1e5),
                       QPointF(100 + i * 37 % 800, 100 + i * 53 % 800)});
        types.insert(types.end(), {3, 3, 3}); // Bézier points
    }
    types.back() |= 0x80; // the figure closed
    EmfPlusWriter plus;
    plus.header(false).object(metafile::EmfPlusObject::Path, 1,
                              EmfPlusWriter::pathData(points, types));
    if (clip) {
        plus.record(metafile::EmfPlusRecord::SetClipPath, 0x0001);
        plus.fillRect(QRectF(0, 0, 1000, 1000), 0xFF000000u);
    } else {
        plus.record(metafile::EmfPlusRecord::FillPath, 0x8001, {0xFF000000u});
    }
    return EmfWriter().plus(plus).bytes();
}

// An EMF+ clip path of count points in figures of three, each a triangle of a few pixels.
inline QByteArray plusTinyFigureClip(int count)
{
    std::vector<QPointF> points;
    std::vector<quint8> types;
    for (int i = 0; i < count / 3; ++i) {
        const QPointF at(i * 37 % 1000, i * 53 % 1000);
        points.insert(points.end(), {at, at + QPointF(10, 0), at + QPointF(0, 10)});
        types.insert(types.end(), {0x00, 0x01, 0x81});
    }
    EmfPlusWriter plus;
    plus.header(false).object(metafile::EmfPlusObject::Path, 1,
                              EmfPlusWriter::pathData(points, types));
    plus.record(metafile::EmfPlusRecord::SetClipPath, 0x0001);
    plus.fillRect(QRectF(0, 0, 1000, 1000), 0xFF000000u);
    return EmfWriter().plus(plus).bytes();
}

// An EMF+ closed cardinal spline through count points up and down the picture, in the highest
// tension, filled: each point is a curve that swings far past the picture.
inline QByteArray plusTenseCurve(int count)
{
    QByteArray data;
    put32(data, 0xFF000000u);
    put32(data, floatBits(10));
    put32(data, static_cast<quint32>(count));
    for (int i = 0; i < count; ++i) {
        put32(data, floatBits(static_cast<float>(static_cast<double>(i) * 1000 / count)));
        put32(data, floatBits(i % 2 == 0 ? 0.0f : 1000.0f));
    }
    EmfPlusWriter plus;
    plus.header(false).raw(metafile::EmfPlusRecord::FillClosedCurve, 0x8000, data);
    return EmfWriter().plus(plus).bytes();
}

// An EMF+ image object of a PNG of side x side pixels of one colour, without alpha (or with it,
// in 16 bits a channel): a few bytes a row.
inline QByteArray plusPngImage(int side, QImage::Format format = QImage::Format_RGB32)
{
    QImage picture(side, side, format);
    picture.fill(QColor(10, 20, 30, format == QImage::Format_RGB32 ? 255 : 200));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    QByteArray data;
    for (quint32 v : {0xDBC01002u, 1u, static_cast<quint32>(side), static_cast<quint32>(side), 0u,
                      0x00022009u, 1u}) // a compressed bitmap
        put32(data, v);
    return data + png;
}

// Two EMF+ images, of side and nine tenths of side pixels square, then an image effect on the
// first as it is drawn: the effect works on a copy of all its pixels.
inline QByteArray plusEffectOnLargeImages(int side)
{
    QByteArray brighter; // the brightness and contrast effect's GUID, then its parameters
    for (quint32 v : {0xD3A1DBE1u, 0u, 0u, 0u, 8u, 10u, 10u})
        put32(brighter, v);
    EmfPlusWriter plus;
    plus.header(false)
        .object(metafile::EmfPlusObject::Image, 1, plusPngImage(side))
        .object(metafile::EmfPlusObject::Image, 2, plusPngImage(side * 9 / 10))
        .raw(metafile::EmfPlusRecord::SerializableObject, 0, brighter)
        .drawImage(1, QRectF(0, 0, side, side), QRectF(0, 0, 1000, 1000));
    return EmfWriter().plus(plus).bytes();
}

// A black box and a comment of count bytes, inside an EMF+ metafile image, inside another, four
// deep: each image keeps its own copy of the bytes inside it while it plays.
inline QByteArray plusNestedImages(int count)
{
    QByteArray comment;
    put32(comment, static_cast<quint32>(count));
    comment += QByteArray(count, '\0');
    EmfWriter inner;
    inner.brush(1, qRgb(0, 0, 0)).rectangle(0, 0, 999, 999).raw(EmfRecord::GdiComment, comment);
    QByteArray level = inner.bytes();
    for (int depth = 0; depth < 4; ++depth) {
        EmfPlusWriter plus;
        plus.header(false)
            .object(metafile::EmfPlusObject::Image, 1, EmfPlusWriter::metafileData(3, level))
            .drawImage(1, QRectF(0, 0, 1000, 1000), QRectF(0, 0, 1000, 1000));
        level = EmfWriter().plus(plus).bytes();
    }
    return level;
}

// An EMF+ pen whose brush is a path gradient of count surround colours, drawing 200 short
// lines: a pen of a path gradient shows the mean of its colours.
inline QByteArray plusPathGradientPen(int count)
{
    std::vector<quint32> surround;
    surround.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        surround.push_back(0xFF000000u | static_cast<quint32>(i % 64));
    EmfPlusWriter plus;
    plus.header(false).penOfBrush(1, 3,
                                  EmfPlusWriter::pathGradientData({500, 500}, 0xFF000000u,
                                                                  {{0, 0}, {1000, 0}, {0, 1000}},
                                                                  surround));
    for (int i = 0; i < 200; ++i) {
        const QPointF at(i * 37 % 900, i * 53 % 900);
        plus.drawLines(1, {at, at + QPointF(50, 30)});
    }
    return EmfWriter().plus(plus).bytes();
}

// Three EMF+ images of PNGs of side x side pixels in 16 bits a channel, which stay in memory
// in as many bits as they were decoded in, and one of them drawn.
inline QByteArray plusDeepPngs(int side)
{
    EmfPlusWriter plus;
    plus.header(false);
    for (quint8 id = 1; id <= 3; ++id)
        plus.object(metafile::EmfPlusObject::Image, id, plusPngImage(side, QImage::Format_RGBA64));
    plus.drawImage(1, QRectF(0, 0, side, side), QRectF(0, 0, 1000, 1000));
    return EmfWriter().plus(plus).bytes();
}

// A progressive JPEG of side x side pixels of one colour whose last scan comes again count
// times.
inline QByteArray jpegRepeatingAScan(int side, int count)
{
    QImage picture(side, side, QImage::Format_RGB32);
    picture.fill(qRgb(90, 120, 150));
    return jpegRepeatingAScan(picture, count);
}

// That JPEG, of 1024 x 1024 pixels, inside a bitmap record.
inline QByteArray repeatedScans(int count)
{
    Dib dib{{}, jpegRepeatingAScan(1024, count), 1024, 1024};
    for (quint32 v : {40u, 1024u, 1024u})
        put32(dib.info, v);
    put16(dib.info, 1);
    put16(dib.info, 0);
    for (quint32 v : {4u, static_cast<quint32>(dib.bits.size()), 0u, 0u, 0u, 0u}) // BI_JPEG
        put32(dib.info, v);
    EmfWriter emf;
    emf.raw(EmfRecord::StretchDiBits, stretchDiBits(0, 0, 1000, 1000, dib));
    return emf.bytes();
}

// A WMF whose object table has the most slots a file can ask for, filled by count pens that are
// never deleted, and a rectangle after them.
inline QByteArray wmfObjects(int count)
{
    WmfWriter wmf(WmfWriter::Placeable{}, 65535);
    for (int i = 0; i < count; ++i)
        wmf.record(WmfRecord::CreatePenIndirect, {0, 1, 0, 0, 0});
    wmf.brush(0, qRgb(0, 0, 0)).rectangle(100, 100, 900, 900);
    return wmf.bytes();
}

// Triangles whose far corner lies thirty picture heights away, each filled: Qt's rasteriser
// walks every row of an edge, however far outside the drawing it runs.
inline QByteArray farCorners(int count)
{
    EmfWriter emf;
    emf.brush(1, qRgb(0, 0, 0)).noPen();
    for (int i = 0; i < count; ++i)
        emf.points16(EmfRecord::Polygon16,
                     {{100 + i % 800, 500}, {900, 30000 - i % 7}, {500, -30000 + i % 5}});
    return emf.bytes();
}

// One poly-polygon of count triangles, each as tall as the picture: their edges pile up on
// every row of one path.
inline QByteArray piledTriangles(int count)
{
    QByteArray payload;
    for (int i = 0; i < 4; ++i) // bounds, not used for drawing
        put32(payload, 0);
    put32(payload, static_cast<quint32>(count));
    put32(payload, static_cast<quint32>(3 * count));
    for (int i = 0; i < count; ++i)
        put32(payload, 3);
    for (int i = 0; i < count; ++i) {
        const int x = i * 997 % 1000;
        for (const QPoint p : {QPoint(x, 0), QPoint(1000 - x, 1000), QPoint(x / 2, 1000)}) {
            put16(payload, static_cast<quint16>(static_cast<qint16>(p.x())));
            put16(payload, static_cast<quint16>(static_cast<qint16>(p.y())));
        }
    }
    EmfWriter emf;
    emf.brush(1, qRgb(0, 0, 0)).noPen();
    emf.raw(EmfRecord::PolyPolygon16, payload);
    return emf.bytes();
}

// Bitmap records that blacken a rectangle far larger than the picture, turned by the world
// transform: the edges of each fill run through millions of rows outside the drawing (a fuzzed
// file took half a second for one).
inline QByteArray blackenedFarRectangles(int count)
{
    EmfWriter emf;
    emf.record(EmfRecord::SetWorldTransform, {floatBits(0.55f), floatBits(-0.32f), floatBits(0.32f),
                                              floatBits(0.55f), 0, floatBits(500)});
    const Dib dot = dib24(1, 1, {qRgb(255, 255, 255)});
    for (int i = 0; i < count; ++i) {
        QByteArray record = stretchDiBits(500, 500 + i, 16'384'230, 17'039'580, dot);
        constexpr qsizetype kRop = 60; // BLACKNESS: the source is not read
        QByteArray blackness;
        put32(blackness, 0x00000042);
        record.replace(kRop, 4, blackness);
        emf.raw(EmfRecord::StretchDiBits, record);
    }
    return emf.bytes();
}

} // namespace hostile

struct HostileShape
{
    const char *name;
    int fullCount;  // the size the benchmark writes
    int smallCount; // the size the tests write: a few kilobytes
    QByteArray (*write)(int count);
};

// The shapes, each at the counts it is measured with.
inline std::vector<HostileShape> hostileShapes()
{
    const auto geometric = [](int count) {
        return hostile::polyline(count, metafile::PenGeometric, 75);
    };
    const auto cosmetic = [](int count) { return hostile::polyline(count, 0, 1); };
    const auto regionClips = [](int count) { return hostile::plusRegionClips(count, 300); };
    const auto farCurves = [](int count) { return hostile::plusFarCurves(count, false); };
    const auto farCurveClip = [](int count) { return hostile::plusFarCurves(count, true); };
    return {
        {"zig-zag polyline, wide pen, 1k points", 1'000, 200, geometric},
        {"zig-zag polyline, wide pen, 10k points", 10'000, 400, geometric},
        {"zig-zag polyline, wide pen, 100k points", 100'000, 800, geometric},
        {"zig-zag polyline, wide pen, 64 MB", 16'000'000, 1'000, geometric},
        {"zig-zag polyline, cosmetic pen, 10k points", 10'000, 400, cosmetic},
        {"zig-zag polyline, cosmetic pen, 64 MB", 16'000'000, 1'000, cosmetic},
        {"flat polyline, very wide pen, 10k points", 10'000, 200, hostile::flatWide},
        {"flat polyline, very wide pen, 100k points", 100'000, 400, hostile::flatWide},
        {"flat polyline, very wide pen, 1M points", 1'000'000, 800, hostile::flatWide},
        {"clip path of a 100k-point zig-zag", 100'000, 400, hostile::clipPath},
        {"zig-zag in tiny dashes, very wide pen, 1k points", 1'000, 20, hostile::tinyDashes},
        {"dots in a pen wider than the picture, 100k", 100'000, 150, hostile::wideDots},
        {"line records as one stroke, 4k lines", 4'000, 200, hostile::lineRecords},
        {"text in a new font size each time, 100k", 100'000, 20, hostile::fontSizes},
        {"text in scripts its face lacks, 2k sizes", 2'000, 30, hostile::missingScripts},
        {"EMF+ text in scripts its face lacks, 2k sizes", 2'000, 60, hostile::plusMissingScripts},
        {"a progressive JPEG repeating a scan, 100k", 100'000, 400, hostile::repeatedScans},
        {"EMF+ gradient of 100k blend factors, 20k fills", 100'000, 1'000,
         hostile::plusBlendFactors},
        {"EMF+ fills of a 1024-stop gradient, 1.7M", 1'700'000, 300, hostile::plusGradientFills},
        {"EMF+ path gradient of 100k preset colours", 100'000, 1'000,
         hostile::plusPathGradientPresets},
        {"EMF+ region of 4k boxes set as the clip 300 times", 4'096, 256, regionClips},
        {"EMF+ 1.2M tiny draws of an image", 1'200'000, 300, hostile::plusImageDraws},
        {"EMF+ fill of a path of 300k far curves", 300'000, 300, farCurves},
        {"EMF+ clip path of a path of 300k far curves", 300'000, 300, farCurveClip},
        {"EMF+ clip path of 600k tiny figures", 1'800'000, 1'500, hostile::plusTinyFigureClip},
        {"EMF+ closed curve of 1.5M points, filled", 1'500'000, 1'000, hostile::plusTenseCurve},
        {"EMF+ image effect on a 5600 x 5600 image", 5'600, 100, hostile::plusEffectOnLargeImages},
        {"EMF+ three 16-bit PNGs of 3990 x 3990", 3'990, 60, hostile::plusDeepPngs},
        {"EMF+ metafile images nested 4 deep, 60 MB", 60'000'000, 1'000, hostile::plusNestedImages},
        {"EMF+ pen of a path gradient of 1M colours", 1'000'000, 2'000,
         hostile::plusPathGradientPen},
        {"a letter under 200k combining marks", 200'000, 5'000, hostile::stackedMarks},
        {"text of 400k line breaks", 400'000, 2'000, hostile::lineBreaks},
        {"text changing script at every character, 400k", 400'000, 4'000,
         hostile::alternatingScripts},
        {"EMF+ glyphs each at its own point, 1M", 1'000'000, 1'000, hostile::plusGlyphRuns},
        {"EMF+ fills of small rectangles, 1.7M", 1'700'000, 500, hostile::plusSmallFills},
        {"filled triangles with far corners, 10k", 10'000, 60, hostile::farCorners},
        {"one poly-polygon of 5k piled triangles", 5'000, 200, hostile::piledTriangles},
        {"turned black boxes far past the picture, 40", 40, 4, hostile::blackenedFarRectangles},
        {"WMF, 65535 slots, 100k pens", 100'000, 300, hostile::wmfObjects},
        {"WMF, 65535 slots, 399k pens", 399'000, 300, hostile::wmfObjects},
    };
}

} // namespace mirvane::testing
