// Paints the program's icons and writes them into the folder given as the first argument
// (normally resources/):
//   app_icon_32.png                    a painter's palette with four blobs of paint and a brush
//   help_icon_32.png, help_icon_16.png a yellow question mark with a dark outline
// and, when a second folder is given (normally dist/icons/), the palette once more as the
// desktop's hicolor theme wants it: <size>x<size>/apps/<id>.png for every menu size and
// scalable/apps/<id>.svg, painted by the same code as the PNG files.
// Everything is drawn from paths, never from a font, so the files come out the same on every
// machine.

#include <QColor>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QRadialGradient>
#include <QString>
#include <QSvgGenerator>
#include <QTransform>

#include <cstdio>

namespace {

// The palette is drawn in a 32 x 32 design grid and scaled to the size asked for.
constexpr qreal kGrid = 32.0;

// Paths are built at the final pixel size: boolean operations flatten curves, and flattening a
// small design-grid path before scaling it up would show its corners.
QPainterPath paletteShape(qreal scale)
{
    // A kidney: a wide tilted oval with a bite out of its lower left edge and a thumb hole
    // beside the bite.
    QPainterPath oval;
    oval.addEllipse(QPointF(0, 0), 14.6, 10.6);
    const QTransform toPixels = QTransform::fromScale(scale, scale);
    oval = (QTransform().translate(16.4, 16.6).rotate(-18) * toPixels).map(oval);

    QPainterPath bite;
    bite.addEllipse(QPointF(6.2, 25.6), 5.0, 4.2);
    QPainterPath hole;
    hole.addEllipse(QPointF(11.8, 20.4), 2.1, 2.0);
    return oval.subtracted(toPixels.map(bite)).subtracted(toPixels.map(hole));
}

void paintBlob(QPainter &p, QPointF centre, qreal radius, const QColor &colour, qreal line)
{
    QRadialGradient fill(centre + QPointF(-radius * 0.35, -radius * 0.4), radius * 1.3);
    fill.setColorAt(0.0, colour.lighter(150));
    fill.setColorAt(0.45, colour);
    fill.setColorAt(1.0, colour.darker(130));
    p.setBrush(fill);
    p.setPen(QPen(colour.darker(220), 0.8 * line));
    p.drawEllipse(centre, radius, radius);
}

void paintBrush(QPainter &p, qreal line)
{
    // The brush lies across the palette from the lower right, its tip dipped in magenta.
    const QPointF end(30.6, 30.4);
    const QPointF ferruleStart(20.0, 19.6);
    const QPointF ferruleEnd(17.4, 17.0);
    const QPointF tip(12.6, 12.2);

    QPen handle(QColor(0x3a, 0x1a, 0x08), 3.6, Qt::SolidLine, Qt::RoundCap);
    p.setPen(handle);
    p.drawLine(end, ferruleStart);
    handle.setColor(QColor(0xb8, 0x2a, 0x1c));
    handle.setWidthF(2.2);
    p.setPen(handle);
    p.drawLine(end - QPointF(0.7, 0.7), ferruleStart);

    QPen ferrule(QColor(0x40, 0x40, 0x48), 3.8, Qt::SolidLine, Qt::FlatCap);
    p.setPen(ferrule);
    p.drawLine(ferruleStart, ferruleEnd);
    ferrule.setColor(QColor(0xd8, 0xd8, 0xe0));
    ferrule.setWidthF(2.4);
    p.setPen(ferrule);
    p.drawLine(ferruleStart, ferruleEnd);

    // Bristles: a tapered tuft from the ferrule to the tip.
    const QPointF dir = (tip - ferruleEnd) / QLineF(ferruleEnd, tip).length();
    const QPointF side(-dir.y(), dir.x());
    QPainterPath tuft;
    tuft.moveTo(ferruleEnd + side * 1.7);
    tuft.quadTo(ferruleEnd + dir * 2.6 + side * 1.9, tip);
    tuft.quadTo(ferruleEnd + dir * 2.6 - side * 1.9, ferruleEnd - side * 1.7);
    tuft.closeSubpath();
    QLinearGradient bristles(ferruleEnd, tip);
    bristles.setColorAt(0.0, QColor(0x5a, 0x3a, 0x20));
    bristles.setColorAt(0.45, QColor(0x5a, 0x3a, 0x20));
    bristles.setColorAt(0.6, QColor(0xe0, 0x1c, 0xc0));
    bristles.setColorAt(1.0, QColor(0xe0, 0x1c, 0xc0));
    p.setBrush(bristles);
    p.setPen(
        QPen(QColor(0x2a, 0x14, 0x08), 0.8 * line, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(tuft);
}

void paintAppIcon(QPainter &p, int size)
{
    p.setRenderHint(QPainter::Antialiasing);
    const qreal scale = size / kGrid;
    // Outlines a pixel wide at 32 x 32 would look heavy when scaled up.
    const qreal line = size <= 32 ? 1.0 : 0.6;

    QLinearGradient wood(QPointF(6, 6) * scale, QPointF(26, 28) * scale);
    wood.setColorAt(0.0, QColor(0xf6, 0xdc, 0xa6));
    wood.setColorAt(1.0, QColor(0xd2, 0x9c, 0x5c));
    p.setBrush(wood);
    p.setPen(
        QPen(QColor(0x6a, 0x40, 0x18), line * scale, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(paletteShape(scale));

    p.scale(scale, scale);
    paintBlob(p, QPointF(7.4, 13.6), 2.9, QColor(0xe0, 0x1c, 0xc0), line); // magenta
    paintBlob(p, QPointF(12.6, 8.2), 2.9, QColor(0x1c, 0xb0, 0x1c), line); // green
    paintBlob(p, QPointF(19.4, 6.6), 2.9, QColor(0xe8, 0x18, 0x18), line); // red
    paintBlob(p, QPointF(25.6, 9.0), 2.9, QColor(0x18, 0x38, 0xe8), line); // blue
    paintBrush(p, line);
}

QImage appIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    paintAppIcon(p, size);
    return image;
}

QImage helpIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal unit = size / 16.0;
    const QTransform toPixels = QTransform::fromScale(unit, unit);

    // The question mark in a 16 x 16 grid: a hook stroked thick, then a dot. The stem and the
    // dot sit on whole pixels so they stay sharp; 16 x 16 gets a heavier stroke so the yellow
    // still shows inside the outline.
    const bool small = size <= 16;
    const qreal stroke = small ? 3.0 : 2.5;
    const qreal stem = small ? 7.5 : 7.75;
    QPainterPath hook;
    hook.moveTo(3.9, 5.4);
    hook.cubicTo(3.9, 2.2, 12.1, 1.6, 12.1, 5.2);
    hook.cubicTo(12.1, 7.4, 8.0, 7.6, 8.0, 10.2);
    hook.lineTo(8.0, 10.6);
    hook.translate(stem - 8.0, 0);
    QPainterPathStroker stroker;
    stroker.setWidth(stroke * unit);
    stroker.setCapStyle(Qt::FlatCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    QPainterPath mark = stroker.createStroke(toPixels.map(hook));
    QPainterPath dot;
    dot.addRoundedRect(QRectF(stem - stroke / 2, 12.0, stroke, stroke), 0.6, 0.6);
    mark = mark.united(toPixels.map(dot)).simplified();

    // The outline is the shape stroked wider and drawn first, so it lies outside the yellow.
    const qreal outline = small ? 1.0 : 0.75;
    p.setPen(QPen(QColor(0x30, 0x20, 0x00), 2 * outline * unit, Qt::SolidLine, Qt::RoundCap,
                  Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(mark);
    QLinearGradient yellow(QPointF(0, 1) * unit, QPointF(0, 15) * unit);
    yellow.setColorAt(0.0, QColor(0xff, 0xf4, 0x60));
    yellow.setColorAt(1.0, QColor(0xf0, 0xc0, 0x00));
    p.setPen(Qt::NoPen);
    p.setBrush(yellow);
    p.drawPath(mark);
    return image;
}

bool save(const QImage &image, const QDir &dir, const char *name)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    if (!image.convertToFormat(QImage::Format_ARGB32).save(path, "PNG")) {
        std::fprintf(stderr, "make_icons: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// The desktop's name of the icon: the program's application id.
constexpr const char *kAppId = "org.mirvane.Mirvane";

// The sizes that menus, docks and software centres ask the hicolor theme for.
constexpr int kThemeSizes[] = {16, 24, 32, 48, 64, 128, 256};

// The scalable icon is the 256-pixel drawing recorded as vector paths and gradients.
constexpr int kSvgSize = 256;

bool makeDir(const QDir &dir, const QString &sub)
{
    if (dir.mkpath(sub))
        return true;
    std::fprintf(stderr, "make_icons: cannot make %s\n", qPrintable(dir.filePath(sub)));
    return false;
}

bool saveThemeIcons(const QDir &themeDir)
{
    bool ok = true;
    const QString id = QString::fromLatin1(kAppId);
    for (const int size : kThemeSizes) {
        const QString sub = QStringLiteral("%1x%1/apps").arg(size);
        ok = makeDir(themeDir, sub) &&
             save(appIcon(size), QDir(themeDir.filePath(sub)),
                  qPrintable(id + QStringLiteral(".png"))) &&
             ok;
    }
    if (!makeDir(themeDir, QStringLiteral("scalable/apps")))
        return false;
    const QString svgPath =
        themeDir.filePath(QStringLiteral("scalable/apps/") + id + QStringLiteral(".svg"));
    QSvgGenerator svg;
    svg.setFileName(svgPath);
    svg.setSize(QSize(kSvgSize, kSvgSize));
    svg.setViewBox(QRect(0, 0, kSvgSize, kSvgSize));
    svg.setTitle(QStringLiteral("Mirvane"));
    svg.setDescription(QStringLiteral("A painter's palette with four blobs of paint and a brush"));
    {
        QPainter p;
        if (!p.begin(&svg)) {
            std::fprintf(stderr, "make_icons: cannot write %s\n", qPrintable(svgPath));
            return false;
        }
        paintAppIcon(p, kSvgSize);
    }
    std::printf("%s\n", qPrintable(svgPath));
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: make_icons <resource folder> [<hicolor theme folder>]\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!dir.exists()) {
        std::fprintf(stderr, "make_icons: no folder %s\n", argv[1]);
        return 1;
    }
    bool ok = save(appIcon(32), dir, "app_icon_32.png");
    ok = save(helpIcon(32), dir, "help_icon_32.png") && ok;
    ok = save(helpIcon(16), dir, "help_icon_16.png") && ok;
    if (argc == 3)
        ok = saveThemeIcons(QDir(QString::fromLocal8Bit(argv[2]))) && ok;
    return ok ? 0 : 1;
}
