// Text and fonts of the device context: EXTTEXTOUT's characters at their advances, in the
// selected font at its size on the drawing.

#include "picture/metafile/device_context.h"
#include "picture/metafile/font_faces.h"

#include <QGlyphRun>
#include <QRawFont>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <utility>

namespace mirvane::metafile {

namespace {

// What looking a font up and making it costs.
constexpr std::uint64_t kFontUnits = 20000;

// Glyph indices into the font, at the given advances or at the font's own.
QGlyphRun glyphRun(const SizedFont &sized, const QList<quint32> &glyphs,
                   const std::vector<double> &advances, double xScale, double x, double y)
{
    const QList<QPointF> own =
        advances.empty() ? sized.raw.advancesForGlyphIndexes(glyphs) : QList<QPointF>();
    QList<QPointF> positions;
    positions.reserve(glyphs.size());
    double at = x;
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
        positions.append(QPointF(at, y));
        const auto k = static_cast<std::size_t>(i);
        if (k < advances.size())
            at += advances[k] * xScale;
        else if (i < own.size())
            at += own[i].x();
    }
    QGlyphRun run;
    run.setRawFont(sized.raw);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    run.setUnderline(sized.font.underline());
    run.setStrikeOut(sized.font.strikeOut());
    return run;
}

// The face's glyphs for characters, one a character: a run drawn at the text's advances. Empty
// when the face lacks one of them or a character takes two units; the text is then drawn a
// character at a time, each found where Qt finds it.
QList<quint32> glyphsInFace(const QRawFont &raw, const QString &characters)
{
    if (!raw.isValid())
        return {};
    QList<quint32> glyphs = raw.glyphIndexesForString(characters);
    if (glyphs.size() != characters.size() ||
        std::find(glyphs.begin(), glyphs.end(), 0u) != glyphs.end())
        return {};
    return glyphs;
}

// GDI's character cell: the ascent and descent of the face's OS/2 table (usWinAscent and
// usWinDescent), in ems. Qt takes the typographic ones instead for a face that asks for them,
// as Caladea (standing in for Cambria) does: a cell 15 % shorter, with text set at its top
// that much too high.
std::optional<std::pair<double, double>> gdiCell(const QRawFont &raw)
{
    const QByteArray os2 = raw.fontTable("OS/2");
    const QByteArray head = raw.fontTable("head");
    if (os2.size() < 78 || head.size() < 20)
        return std::nullopt;
    const auto u16 = [](const QByteArray &table, qsizetype at) {
        return static_cast<double>(
            (static_cast<unsigned>(static_cast<unsigned char>(table[at])) << 8) |
            static_cast<unsigned char>(table[at + 1]));
    };
    const double em = u16(head, 18);
    const double ascent = u16(os2, 74);
    const double descent = u16(os2, 76);
    if (em < 16 || ascent + descent <= 0)
        return std::nullopt;
    return std::pair{ascent / em, descent / em};
}

} // namespace

void DeviceContext::text(QPointF reference, const QString &given,
                         const std::vector<double> &advances, std::uint32_t options,
                         std::optional<QRectF> rect)
{
    if (inPath)
        return;
    work_.charge(static_cast<std::uint64_t>(given.size()) + 1);
    const QTransform t = full();
    constexpr std::uint32_t kOpaque = 0x02;
    constexpr std::uint32_t kClipped = 0x04;
    constexpr std::uint32_t kGlyphIndex = 0x10;
    if ((options & kOpaque) != 0 && rect)
        fillRectangle(*rect, resolved(dc.backgroundColor));
    if (given.isEmpty())
        return;
    const bool indices = (options & kGlyphIndex) != 0;

    const bool updateCurrent = (dc.textAlign & 1) != 0;
    const QPointF origin = t.map(updateCurrent ? dc.current : reference);
    const double yScale = QLineF(t.map(QPointF(0, 0)), t.map(QPointF(0, 1))).length();
    const double xScale = QLineF(t.map(QPointF(0, 0)), t.map(QPointF(1, 0))).length();
    // The baseline runs at the escapement from the logical x axis, counted towards the logical
    // y axis's top as on a page whose y goes down: a page whose y goes up (as charts' often do)
    // turns it the other way, and a mirrored device runs it back. Glyphs stand upright on it,
    // never mirrored, and the advances are logical lengths along it.
    const bool mirrored = (dc.layout & LayoutRtl) != 0;
    const double escapement =
        static_cast<double>(dc.font.escapement) / 10.0 * std::numbers::pi / 180.0;
    QPointF along = t.map(QPointF(std::cos(escapement), -std::sin(escapement))) - t.map(QPointF());
    if (mirrored)
        along.setX(-along.x());
    const double alongScale = std::hypot(along.x(), along.y());
    const double angle = std::atan2(along.y(), along.x()) * 180.0 / std::numbers::pi;
    if (!std::isfinite(angle) || !(alongScale > 0))
        return;
    SizedFont *sized = fontFor(yScale, xScale);
    if (sized == nullptr)
        return;
    // Glyph indices name glyphs of the font the file's maker had: only that font itself draws
    // them; in a stand-in for it they would be other glyphs, so they are left out.
    if (indices && (!sized->raw.isValid() ||
                    sized->raw.familyName().compare(dc.font.face, Qt::CaseInsensitive) != 0))
        return;
    const QFont &font = sized->font;
    // A symbol face's code may become two UTF-16 units; its advance goes with the first.
    std::vector<double> placed = advances;
    const QString characters = indices ? given : recodeForFace(dc.font.face, font, given, &placed);
    QList<quint32> glyphs;
    if (indices) {
        glyphs.reserve(given.size());
        for (QChar c : given)
            glyphs.append(c.unicode());
    } else if (!advances.empty()) {
        glyphs = glyphsInFace(sized->raw, characters);
    }
    // Text that Qt lays out, as a whole or a character at a time, may cost it far more than
    // its glyphs; a run of the face's own glyphs costs only them.
    if (!indices && glyphs.empty())
        work_.charge(textUnits(sized->raw, characters, sized->searched,
                               TextDrawing{.alone = !advances.empty()}));
    const QFontMetricsF &metrics = sized->metrics;
    // Large glyphs are drawn as paths, each costing its own area.
    const double em = sized->height;
    work_.charge(
        static_cast<std::uint64_t>(static_cast<double>(characters.size()) * em * em / 8.0));
    double width = 0;
    if (!advances.empty()) {
        for (double advance : advances)
            width += advance * alongScale;
    } else if (indices) {
        for (QPointF advance : sized->raw.advancesForGlyphIndexes(glyphs))
            width += advance.x();
    } else {
        width = metrics.horizontalAdvance(characters);
    }
    // On a mirrored device left and right alignment trade places, as the text's run does.
    constexpr std::uint32_t kRight = 2;
    constexpr std::uint32_t kCentre = 6;
    std::uint32_t horizontal = dc.textAlign & kCentre;
    if (mirrored && horizontal != kCentre)
        horizontal ^= kRight;
    double x = 0;
    if (horizontal == kCentre)
        x = -width / 2;
    else if (horizontal == kRight)
        x = -width;
    double y = sized->ascent;
    if ((dc.textAlign & 24) == 24)
        y = 0;
    else if ((dc.textAlign & 8) != 0)
        y = -sized->descent;

    const QTransform place = QTransform().translate(origin.x(), origin.y()).rotate(angle);
    const QRectF box(x, y - sized->ascent, std::abs(width), sized->height);
    // The glyphs reach past their advances by up to a glyph's width: with advances that sum
    // to nothing (characters struck over each other) the box is empty, the ink is not.
    const QRectF ink(std::min(x, x + width), y - sized->ascent, std::abs(width) + sized->maxWidth,
                     sized->height);
    const QRectF reach = place.mapRect(ink);
    if (!std::isfinite(reach.width()) ||
        !output_.adjusted(-reach.width(), -reach.height(), reach.width(), reach.height())
             .intersects(reach))
        return;
    chargeArea(reach);

    applyClip();
    // The painter's clip as applied is brought back by the restore, the text's own with it.
    painter_.save();
    if ((options & kClipped) != 0 && rect)
        painter_.setClipPath(mappedRect(*rect), Qt::IntersectClip);
    painter_.setTransform(place);
    if (dc.opaqueBackground)
        painter_.fillRect(box, resolved(dc.backgroundColor));
    painter_.setFont(font);
    painter_.setPen(resolved(dc.textColor));
    if (indices) {
        painter_.drawGlyphRun(QPointF(0, 0), glyphRun(*sized, glyphs, advances, alongScale, x, y));
    } else if (advances.empty()) {
        painter_.drawText(QPointF(x, y), characters);
    } else {
        drawSpaced(*sized, glyphs, characters, placed, alongScale, x, y);
    }
    painter_.restore();
    if (updateCurrent) {
        // The current position moves past the text from a left alignment, back to its start
        // from a right one, and stays where it is under centred text.
        const double to = horizontal == kCentre ? 0.0 : horizontal == kRight ? x : x + width;
        dc.current = t.inverted().map(place.map(QPointF(to, 0)));
    }
}

void DeviceContext::drawSpaced(const SizedFont &sized, const QList<quint32> &glyphs,
                               const QString &characters, const std::vector<double> &advances,
                               double xScale, double x, double y)
{
    if (!glyphs.isEmpty()) {
        painter_.drawGlyphRun(QPointF(0, 0), glyphRun(sized, glyphs, advances, xScale, x, y));
        return;
    }
    double along = x;
    for (qsizetype i = 0; i < characters.size(); ++i) {
        qsizetype length = 1;
        if (characters[i].isHighSurrogate() && i + 1 < characters.size() &&
            characters[i + 1].isLowSurrogate())
            length = 2;
        painter_.drawText(QPointF(along, y), characters.mid(i, length));
        for (qsizetype k = i; k < i + length && static_cast<std::size_t>(k) < advances.size(); ++k)
            along += advances[static_cast<std::size_t>(k)] * xScale;
        i += length - 1;
    }
}

SizedFont *DeviceContext::fontFor(double yScale, double xScale)
{
    // Most texts use the font of the text before; the search starts from the newest.
    for (auto entry = fonts_.rbegin(); entry != fonts_.rend(); ++entry) {
        if (entry->spec == dc.font && entry->yScale == yScale && entry->xScale == xScale)
            return entry->sized ? &*entry->sized : nullptr;
    }
    // Making a font (its metrics, its raw font for glyph runs) costs far more than drawing a
    // few characters in it; a file may ask for a new one at every text.
    work_.charge(kFontUnits);
    if (fonts_.size() >= 64)
        fonts_.erase(fonts_.begin());
    CachedFont made{dc.font, yScale, xScale, std::nullopt};
    if (auto font = makeFont(yScale, xScale)) {
        // Resolved for the drawing's resolution, so the glyph run has the text's size.
        const QFont resolved(*font, painter_.device());
        const QFontMetricsF metrics(*font, painter_.device());
        QRawFont raw = QRawFont::fromFont(resolved);
        double ascent = metrics.ascent();
        double descent = metrics.descent();
        if (const auto cell = gdiCell(raw)) {
            ascent = cell->first * raw.pixelSize();
            descent = cell->second * raw.pixelSize();
        }
        made.sized.emplace(SizedFont{*font,
                                     metrics,
                                     std::move(raw),
                                     ascent,
                                     descent,
                                     ascent + descent,
                                     metrics.maxWidth(),
                                     {}});
    }
    fonts_.push_back(std::move(made));
    return fonts_.back().sized ? &*fonts_.back().sized : nullptr;
}

std::optional<QFont> DeviceContext::makeFont(double yScale, double xScale) const
{
    QFont font;
    font.setFamilies(familiesFor(dc.font.face.isEmpty() ? QStringLiteral("Arial") : dc.font.face));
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
        if (const auto cell = gdiCell(QRawFont::fromFont(font))) {
            pixels /= cell->first + cell->second;
        } else {
            const QFontMetricsF hundred(font, painter_.device());
            if (hundred.height() > 0)
                pixels = pixels * 100.0 / hundred.height();
        }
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

} // namespace mirvane::metafile
