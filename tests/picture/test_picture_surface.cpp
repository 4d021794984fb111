#include "picture/picture_surface.h"
#include "tests/picture/fixtures.h"
#include "tests/support/colour_text.h"
#include "tests/support/hostile_metafiles.h"
#include "tests/support/hostile_rasters.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <functional>
#include <stdexcept>
#include <sys/stat.h>
#include <vector>

using mirvane::makeColor;
using mirvane::PictureSurface;
using mirvane::TColor;
using namespace mirvane::testing;

namespace {

constexpr int kSurfaceWidth = 351;
constexpr int kSurfaceHeight = 270;
constexpr TColor kWhite = mirvane::clWhite;

const QColor Red(200, 30, 30);
const QColor Green(30, 180, 30);
const QColor Blue(30, 60, 200);

// Something other than white everywhere, so that any clear or draw shows.
QImage patternedStart()
{
    QImage image(kSurfaceWidth, kSurfaceHeight, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 255 / 350, y * 255 / 269, (x * 7 + y * 13) % 200));
    }
    return image;
}

QImage solid(int width, int height, const QColor &colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Left half red, right half blue.
QImage halves(int width, int height)
{
    QImage image = solid(width, height, Blue);
    QPainter(&image).fillRect(0, 0, width / 2, height, Red);
    return image;
}

bool isNear(TColor colour, const QColor &expected, int tolerance)
{
    return std::abs(mirvane::redOf(colour) - expected.red()) <= tolerance &&
           std::abs(mirvane::greenOf(colour) - expected.green()) <= tolerance &&
           std::abs(mirvane::blueOf(colour) - expected.blue()) <= tolerance;
}

struct Region
{
    QRect rect;
    QColor colour;
};

// Every pixel outside the drawn rectangle is white, and every pixel of each region is near its
// colour (seams between regions are left unchecked). Gives what is wrong, or an empty string.
QString drawnWrongly(const PictureSurface &surface, const QRect &drawn,
                     std::initializer_list<Region> regions, int tolerance)
{
    for (int y = 0; y < kSurfaceHeight; ++y) {
        for (int x = 0; x < kSurfaceWidth; ++x) {
            const TColor pixel = surface.pixelAt(x, y);
            bool wrong = !drawn.contains(x, y) && pixel != kWhite;
            for (const Region &region : regions) {
                if (region.rect.contains(x, y) && !isNear(pixel, region.colour, tolerance))
                    wrong = true;
            }
            if (wrong) {
                return QStringLiteral("pixel %1,%2 is %3").arg(x).arg(y).arg(rgb(pixel));
            }
        }
    }
    return {};
}

QString drawnWrongly(const PictureSurface &surface, const QRect &drawn, const QColor &colour,
                     int tolerance)
{
    return drawnWrongly(surface, drawn, {{drawn, colour}}, tolerance);
}

struct Probe
{
    QPoint at;
    QColor colour;
    int tolerance = 0;
};
using Probes = QList<Probe>;

// Gives the first probe that the surface does not show, or an empty string.
QString probedWrongly(const PictureSurface &surface, const Probes &probes)
{
    for (const Probe &probe : probes) {
        const TColor pixel = surface.pixelAt(probe.at.x(), probe.at.y());
        if (!isNear(pixel, probe.colour, probe.tolerance)) {
            return QStringLiteral("pixel %1,%2 is %3, not %4")
                .arg(probe.at.x())
                .arg(probe.at.y())
                .arg(rgb(pixel))
                .arg(probe.colour.name());
        }
    }
    return {};
}

// Fills freed heap memory with a pattern, so that a decoder that shows memory it never
// wrote shows something else on the next open.
void scribbleOnTheHeap(unsigned char pattern)
{
    std::vector<std::vector<unsigned char>> blocks;
    for (std::size_t size = 64; size <= 256 * 1024; size += size / 4 + 16)
        blocks.emplace_back(size, pattern);
}

// What one open gives: the error's text, or the surface it drew.
struct Outcome
{
    QString error;
    QImage surface;
    friend bool operator==(const Outcome &, const Outcome &) = default;
};

Outcome openOnce(const QString &path)
{
    PictureSurface surface(patternedStart());
    try {
        surface.open(path);
    } catch (const std::runtime_error &error) {
        return {QString::fromUtf8(error.what()), surface.image()};
    }
    return {QString(), surface.image()};
}

// An 8-bit BMP compressed with RLE8: rows of runs of the four table colours.
#define VERIFY_DRAWN(...)                                                                          \
    do {                                                                                           \
        const QString wrong = drawnWrongly(__VA_ARGS__);                                           \
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));                                              \
    } while (false)

} // namespace

Q_DECLARE_METATYPE(Probes)

class TestPictureSurface : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void startsWithTheInitialPicture();
    void opensOverAReadOnlyStartPicture();
    void refusesAStartPictureOfAnotherSize();

    void fitsThePictureOnWhite_data();
    void fitsThePictureOnWhite();
    void cutsRowsThatFallOffTheSurface();

    void decodesEveryOfferedKind_data();
    void decodesEveryOfferedKind();
    void drawsAPaletteShorterThanItsIndices();
    void drawsTheLargestIconSize_data();
    void drawsTheLargestIconSize();
    void drawsAPhotographUpright_data();
    void drawsAPhotographUpright();
    void showsTransparencyAsWhite();
    void takesTheFourthByteOfA32BitBmpAsAlpha_data();
    void takesTheFourthByteOfA32BitBmpAsAlpha();
    void decodesEveryKindOfPng_data();
    void decodesEveryKindOfPng();
    void showsEveryHardPictureRight_data();
    void showsEveryHardPictureRight();
    void showsTheRowsOfACutShortBmpOnWhite();
    void opensACutShortFileTheSameEveryTime_data();
    void opensACutShortFileTheSameEveryTime();
    void opensAPhotographLargerThanQtsDefaultLimit();
    void opensASmallBombLikePicture();
    void refusesAJpegThatRepeatsItsScans();
    void refusesFilesFarCostlierThanTheirPicture_data();
    void refusesFilesFarCostlierThanTheirPicture();

    void failureLeavesTheSurfaceUnchanged_data();
    void failureLeavesTheSurfaceUnchanged();

    void picksTheColourOfAPixel();
    void refusesPixelsOutsideTheSurface_data();
    void refusesPixelsOutsideTheSurface();

private:
    QString fixture(const QString &name, const QByteArray &bytes)
    {
        return writeFixture(dir_, name, bytes);
    }

    QTemporaryDir dir_;
};

void TestPictureSurface::initTestCase()
{
    QVERIFY(dir_.isValid());
}

void TestPictureSurface::startsWithTheInitialPicture()
{
    const QImage sample(QStringLiteral(MIRVANE_SOURCE_DIR "/resources/sample_photo.png"));
    QCOMPARE(sample.size(), QSize(kSurfaceWidth, kSurfaceHeight));
    QVERIFY(!sample.hasAlphaChannel());

    const PictureSurface surface(sample);
    QCOMPARE(surface.image().format(), QImage::Format_RGB888);
    QCOMPARE(surface.image(), sample.convertToFormat(QImage::Format_RGB888));
    const QRgb rgb = sample.pixel(200, 100);
    QCOMPARE(surface.pixelAt(200, 100), makeColor(qRed(rgb), qGreen(rgb), qBlue(rgb)));
}

// The program starts from pixels built into it, which must never be written: an open draws on
// a copy of them.
void TestPictureSurface::opensOverAReadOnlyStartPicture()
{
    const QImage pattern = patternedStart().convertToFormat(QImage::Format_RGB888);
    const QByteArray pixels(reinterpret_cast<const char *>(pattern.constBits()),
                            pattern.sizeInBytes());
    const QImage readOnly(reinterpret_cast<const uchar *>(pixels.constData()), pattern.width(),
                          pattern.height(), pattern.bytesPerLine(), QImage::Format_RGB888);

    PictureSurface surface(readOnly);
    QCOMPARE(surface.image(), pattern);
    surface.open(fixture(QStringLiteral("over.png"),
                         encoded(solid(kSurfaceWidth, kSurfaceHeight, Green), "png")));
    VERIFY_DRAWN(surface, QRect(0, 0, kSurfaceWidth, kSurfaceHeight), Green, 1);
    QCOMPARE(
        QByteArray(reinterpret_cast<const char *>(readOnly.constBits()), readOnly.sizeInBytes()),
        pixels);
}

void TestPictureSurface::refusesAStartPictureOfAnotherSize()
{
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, PictureSurface{QImage()});
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, PictureSurface{solid(350, 270, Red)});
}

void TestPictureSurface::fitsThePictureOnWhite_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QRect>("drawn");

    QTest::newRow("square: margins of 40 and 41") << QSize(100, 100) << QRect(40, 0, 270, 270);
    QTest::newRow("3:4: margins of 74 and 75") << QSize(600, 800) << QRect(74, 0, 202, 270);
    QTest::newRow("4:3: margins of 3 and 4 rows") << QSize(800, 600) << QRect(0, 3, 351, 263);
    QTest::newRow("16:9, enlarged") << QSize(160, 90) << QRect(0, 36, 351, 197);
    QTest::newRow("tiny, enlarged") << QSize(3, 2) << QRect(0, 18, 351, 234);
    QTest::newRow("exactly the surface") << QSize(351, 270) << QRect(0, 0, 351, 270);
    QTest::newRow("taller than the box's shape") << QSize(500, 400) << QRect(0, -5, 351, 281);
    QTest::newRow("999x1: height 0, all white") << QSize(999, 1) << QRect();
    QTest::newRow("1x999: width 0, all white") << QSize(1, 999) << QRect();
}

void TestPictureSurface::fitsThePictureOnWhite()
{
    QFETCH(QSize, picture);
    QFETCH(QRect, drawn);

    const QString path = fixture(QStringLiteral("fit.png"),
                                 encoded(solid(picture.width(), picture.height(), Green), "png"));
    PictureSurface surface(patternedStart());
    surface.open(path);
    QCOMPARE(surface.image().size(), QSize(kSurfaceWidth, kSurfaceHeight));
    QCOMPARE(surface.image().format(), QImage::Format_RGB888);
    VERIFY_DRAWN(surface, drawn, Green, 1);
}

// 351 x 271 is drawn 1:1 at y = 0, so its last row is the one that falls off. A 600 x 500
// picture is drawn 292 rows high at y = -11: 11 rows fall off at the top and 11 at the bottom,
// here the outer red bands of 19 source rows each (11 drawn rows), while the blue bands inside
// them stay on the surface.
void TestPictureSurface::cutsRowsThatFallOffTheSurface()
{
    {
        QImage picture = solid(351, 271, Green);
        QPainter(&picture).fillRect(0, 270, 351, 1, Red);
        PictureSurface surface(patternedStart());
        surface.open(fixture(QStringLiteral("271.png"), encoded(picture, "png")));
        VERIFY_DRAWN(surface, QRect(0, 0, 351, 270), Green, 0);
    }

    QImage picture = solid(600, 500, Green);
    {
        QPainter painter(&picture);
        painter.fillRect(0, 0, 600, 19, Red);
        painter.fillRect(0, 19, 600, 19, Blue);
        painter.fillRect(0, 462, 600, 19, Blue);
        painter.fillRect(0, 481, 600, 19, Red);
    }
    PictureSurface surface(patternedStart());
    surface.open(fixture(QStringLiteral("600x500.png"), encoded(picture, "png")));

    struct Row
    {
        int y;
        QColor colour;
        int tolerance;
    };
    // Row 0 is drawn row 11, a tenth of which lies on the red band; row 11 is drawn row 22,
    // a fifth on the blue band. The bottom mirrors the top.
    const Row rows[] = {{0, Blue, 30},   {5, Blue, 0},     {10, Blue, 0},  {11, Green, 60},
                        {100, Green, 0}, {258, Green, 60}, {259, Blue, 0}, {269, Blue, 30}};
    for (const Row &row : rows) {
        for (int x : {0, 175, 350}) {
            const TColor pixel = surface.pixelAt(x, row.y);
            QVERIFY2(
                isNear(pixel, row.colour, row.tolerance),
                qPrintable(
                    QStringLiteral("row %1 column %2 is %3").arg(row.y).arg(x).arg(rgb(pixel))));
        }
    }
}

void TestPictureSurface::decodesEveryOfferedKind_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("tolerance");

    const QImage picture = halves(200, 100);
    const QByteArray png = encoded(picture, "png");
    const QByteArray jpeg = encoded(picture, "jpeg", 95);
    const QByteArray bmp = encoded(picture, "bmp");

    // More than 16 colours, or Qt writes 4 bits per pixel.
    QVector<QRgb> palette(32, qRgb(0, 0, 0));
    palette[0] = Red.rgb();
    palette[1] = Blue.rgb();
    const QImage indexed = picture.convertToFormat(QImage::Format_Indexed8, palette);
    const QByteArray bmp8 = encoded(indexed, "bmp");
    QCOMPARE(int(bmp8.at(28)), 8); // bits per pixel

    QTest::newRow("PNG") << "a.png" << png << 0;
    QTest::newRow("JPEG") << "a.jpg" << jpeg << 12;
    QTest::newRow("JPEG as .jpeg") << "a.jpeg" << jpeg << 12;
    QTest::newRow("JPEG as .jfif") << "a.jfif" << jpeg << 12;
    QTest::newRow("JPEG as .jpe") << "a.jpe" << jpeg << 12;
    QTest::newRow("JPEG as .jpa") << "a.jpa" << jpeg << 12;
    QTest::newRow("upper-case .JPG") << "PHOTO.JPG" << jpeg << 12;
    QTest::newRow("BMP, 32 bits") << "a.bmp" << bmp << 0;
    QTest::newRow("BMP, 8-bit palette") << "p.bmp" << bmp8 << 0;
    QTest::newRow("BMP as .dib") << "a.dib" << bmp << 0;
    QTest::newRow("BMP as .rle") << "a.rle" << bmp << 0;
    QTest::newRow("GIF") << "a.gif" << gifBytes(picture) << 0;
    QTest::newRow("TIFF as .tif") << "a.tif" << encoded(picture, "tiff") << 0;
    QTest::newRow("TIFF as .tiff") << "a.tiff" << encoded(picture, "tiff") << 0;
    QTest::newRow("ICO") << "a.ico" << encoded(picture, "ico") << 0;
    QTest::newRow("PNG named .jpg: the content decides") << "png.jpg" << png << 0;
    QTest::newRow("no extension at all") << "picture" << png << 0;
}

// A 200 x 100 picture, left half red and right half blue, drawn at (0, 47, 351, 176).
void TestPictureSurface::decodesEveryOfferedKind()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(int, tolerance);

    PictureSurface surface(patternedStart());
    surface.open(fixture(name, bytes));
    // The seam between the halves is blended (by JPEG's colour subsampling too), the rest is
    // checked.
    VERIFY_DRAWN(surface, QRect(0, 47, 351, 176),
                 {{QRect(0, 47, 160, 176), Red}, {QRect(191, 47, 160, 176), Blue}}, tolerance);
}

// QPainter looks up such pixels past the end of the table; drawn from 32 bits they are black.
void TestPictureSurface::drawsAPaletteShorterThanItsIndices()
{
    PictureSurface surface(patternedStart());
    surface.open(fixture(QStringLiteral("short.bmp"), shortPaletteBmp(Red, Green)));
    // 30 x 10 is drawn at (0, 76, 351, 117); each source column is 11.7 pixels wide.
    for (int y : {76, 135, 192}) {
        QVERIFY(isNear(surface.pixelAt(58, y), Red, 0));
        QVERIFY(isNear(surface.pixelAt(175, y), Green, 0));
        QCOMPARE(surface.pixelAt(292, y), mirvane::clBlack);
    }
    QCOMPARE(surface.pixelAt(175, 75), kWhite);
    QCOMPARE(surface.pixelAt(175, 193), kWhite);
}

void TestPictureSurface::drawsTheLargestIconSize_data()
{
    QTest::addColumn<QByteArray>("icon");

    const QImage small = solid(16, 16, Red);
    const QImage large = solid(48, 48, Blue);
    QTest::newRow("small size first") << icoWithTwoSizes(small, large);
    QTest::newRow("large size first") << icoWithTwoSizes(large, small);
}

void TestPictureSurface::drawsTheLargestIconSize()
{
    QFETCH(QByteArray, icon);

    PictureSurface surface(patternedStart());
    surface.open(fixture(QStringLiteral("two.ico"), icon));
    VERIFY_DRAWN(surface, QRect(40, 0, 270, 270), Blue, 0);
}

void TestPictureSurface::drawsAPhotographUpright_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<int>("type"); // of the tag: 3 SHORT, 4 LONG, 9 SLONG
    QTest::addColumn<bool>("bigEndian");
    QTest::addColumn<QRect>("drawn");
    QTest::addColumn<QPoint>("redQuadrant"); // column and row, 0 or 1, of the upright picture

    const QRect landscape(0, 18, 351, 234);
    const QRect portrait(85, 0, 180, 270);
    struct Orientation
    {
        int value;
        const char *name;
        QRect drawn;
        QPoint redQuadrant;
    };
    const Orientation orientations[] = {
        {1, "as stored", landscape, {0, 0}},         {2, "mirrored", landscape, {1, 0}},
        {3, "turned half round", landscape, {1, 1}}, {4, "flipped", landscape, {0, 1}},
        {5, "transposed", portrait, {0, 0}},         {6, "turned clockwise", portrait, {1, 0}},
        {7, "transversed", portrait, {1, 1}},        {8, "turned anticlockwise", portrait, {0, 1}},
    };
    // Cameras write the tag as SHORT, LONG or SLONG, in either byte order.
    const struct
    {
        int type;
        bool bigEndian;
        const char *name;
    } forms[] = {
        {3, true, "SHORT"}, {9, false, "SLONG, II"}, {9, true, "SLONG, MM"}, {4, true, "LONG"}};
    for (const auto &form : forms) {
        for (const Orientation &o : orientations) {
            QTest::addRow("%d: %s, %s", o.value, o.name, form.name)
                << o.value << form.type << form.bigEndian << o.drawn << o.redQuadrant;
        }
    }
    QTest::newRow("0 as SLONG: as stored") << 0 << 9 << true << landscape << QPoint(0, 0);
    QTest::newRow("9 as SLONG: as stored") << 9 << 9 << true << landscape << QPoint(0, 0);
    QTest::newRow("6 as ASCII: as stored") << 6 << 2 << true << landscape << QPoint(0, 0);
}

// The file stores a 300 x 200 picture whose top-left quadrant is red and the rest blue.
// The file stores a 300 x 200 picture whose top-left quadrant is red and the rest blue.
void TestPictureSurface::drawsAPhotographUpright()
{
    QFETCH(int, orientation);
    QFETCH(int, type);
    QFETCH(bool, bigEndian);
    QFETCH(QRect, drawn);
    QFETCH(QPoint, redQuadrant);

    QImage stored = solid(300, 200, Blue);
    QPainter(&stored).fillRect(0, 0, 150, 100, Red);
    PictureSurface surface(patternedStart());
    surface.open(
        fixture(QStringLiteral("exif.jpg"), exifJpeg(stored, orientation, type, bigEndian)));

    for (int column : {0, 1}) {
        for (int row : {0, 1}) {
            const int x = drawn.x() + drawn.width() * (1 + 2 * column) / 4;
            const int y = drawn.y() + drawn.height() * (1 + 2 * row) / 4;
            const QColor expected = QPoint(column, row) == redQuadrant ? Red : Blue;
            QVERIFY2(isNear(surface.pixelAt(x, y), expected, 12),
                     qPrintable(QStringLiteral("quadrant %1,%2 is %3")
                                    .arg(column)
                                    .arg(row)
                                    .arg(rgb(surface.pixelAt(x, y)))));
        }
    }
    // Just outside the drawn rectangle is white, just inside is not.
    const QPoint centre = drawn.center();
    if (drawn.x() > 0) {
        QCOMPARE(surface.pixelAt(drawn.x() - 1, centre.y()), kWhite);
        QVERIFY(surface.pixelAt(drawn.x(), centre.y()) != kWhite);
        QVERIFY(surface.pixelAt(drawn.right(), centre.y()) != kWhite);
        QCOMPARE(surface.pixelAt(drawn.right() + 1, centre.y()), kWhite);
    } else {
        QCOMPARE(surface.pixelAt(centre.x(), drawn.y() - 1), kWhite);
        QVERIFY(surface.pixelAt(centre.x(), drawn.y()) != kWhite);
        QVERIFY(surface.pixelAt(centre.x(), drawn.bottom()) != kWhite);
        QCOMPARE(surface.pixelAt(centre.x(), drawn.bottom() + 1), kWhite);
    }
}

void TestPictureSurface::showsTransparencyAsWhite()
{
    QImage picture(100, 100, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    QPainter(&picture).fillRect(50, 0, 50, 100, Red);
    PictureSurface surface(patternedStart());
    surface.open(fixture(QStringLiteral("alpha.png"), encoded(picture, "png")));
    // Drawn at (40, 0, 270, 270): the left half stays white, the right half is red.
    VERIFY_DRAWN(surface, QRect(40, 0, 270, 270),
                 {{QRect(40, 0, 134, 270), Qt::white}, {QRect(176, 0, 134, 270), Red}}, 0);
}

void TestPictureSurface::takesTheFourthByteOfA32BitBmpAsAlpha_data()
{
    QTest::addColumn<QByteArray>("bmp");
    QTest::addColumn<QRect>("drawn");
    QTest::addColumn<Probes>("probes");

    // The left half red, the right half blue; the fourth byte of every pixel 0.
    const auto noAlpha = [](int x, int) { return (x < 8 ? Red : Blue).rgb() & RGB_MASK; };
    // A cut-out: the left quarter opaque red, the next transparent (but bright green, as cut-outs
    // are often written), the right half half-covered black.
    const auto cutOut = [](int x, int) {
        return x < 4 ? Red.rgb() : x < 8 ? qRgba(0, 255, 0, 0) : qRgba(0, 0, 0, 128);
    };
    // 16 x 12, drawn at (0, 3, 351, 263).
    const QRect small(0, 3, 351, 263);
    QTest::newRow("all fourth bytes 0: opaque")
        << bmp32(16, 12, false, noAlpha) << small
        << Probes{{{60, 135}, Red}, {{290, 135}, Blue}, {{175, 1}, Qt::white}};
    const Probes cutOutOnWhite{{{40, 135}, Red},
                               {{130, 135}, Qt::white},
                               {{260, 135}, QColor(127, 127, 127), 1},
                               {{130, 10}, Qt::white},
                               {{40, 260}, Red}};
    QTest::newRow("cut-out, bottom-up") << bmp32(16, 12, false, cutOut) << small << cutOutOnWhite;
    QTest::newRow("cut-out, top-down") << bmp32(16, 12, true, cutOut) << small << cutOutOnWhite;
    // Alpha that differs from row to row shows which way up the rows were taken: the top half
    // opaque red, the bottom half transparent.
    const auto topHalf = [](int, int y) { return y < 6 ? Red.rgb() : qRgba(0, 255, 0, 0); };
    const Probes topHalfOnWhite{{{175, 60}, Red}, {{175, 200}, Qt::white}};
    QTest::newRow("rows, bottom-up") << bmp32(16, 12, false, topHalf) << small << topHalfOnWhite;
    QTest::newRow("rows, top-down") << bmp32(16, 12, true, topHalf) << small << topHalfOnWhite;
    // 702 x 540, scaled down into the whole box once its alpha is in place.
    QTest::newRow("cut-out scaled down")
        << bmp32(702, 540, false,
                 [](int x, int) { return x < 351 ? Red.rgb() : qRgba(0, 255, 0, 0); })
        << QRect(0, 0, 351, 270)
        << Probes{{{80, 135}, Red}, {{270, 135}, Qt::white}, {{174, 5}, Red, 60}};
}

// A 32-bit BMP that stores its alpha in the fourth byte of each pixel is shown as browsers
// show it: the alpha on white where any pixel's fourth byte is not 0, opaque where all are 0.
void TestPictureSurface::takesTheFourthByteOfA32BitBmpAsAlpha()
{
    QFETCH(QByteArray, bmp);
    QFETCH(QRect, drawn);
    QFETCH(Probes, probes);

    PictureSurface surface(patternedStart());
    surface.open(fixture(QStringLiteral("cut-out.bmp"), bmp));
    QString wrong = probedWrongly(surface, probes);
    if (wrong.isEmpty())
        wrong = drawnWrongly(surface, drawn, std::initializer_list<Region>{}, 0);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

void TestPictureSurface::decodesEveryKindOfPng_data()
{
    QTest::addColumn<QByteArray>("png");
    QTest::addColumn<Probes>("probes");

    // 64 x 64, drawn at (40, 0, 270, 270): left half red, right half blue, a 16 x 16 square
    // in the middle of a third colour; the probes look at both halves, the far right quarter
    // and the square.
    const auto halvesWithSquare = [](int x, int y) {
        return x >= 24 && x < 40 && y >= 24 && y < 40 ? 2 : x < 32 ? 0 : 1;
    };
    const QList<QPair<int, int>> rgb16{{0xffff, 0}, {0, 0}, {0, 0xffff}};
    const auto rgb16Sample = [&](int x, int y, int channel) -> quint32 {
        const int part = halvesWithSquare(x, y);
        if (part == 2)
            return channel == 1 ? 0xffffu : 0u;
        return channel == 0   ? (part == 0 ? 0xffffu : 0u)
               : channel == 2 ? (part == 1 ? 0xffffu : 0u)
                              : 0u;
    };
    const QByteArray trnsGreen16("\x00\x00\xff\xff\x00\x00", 6);
    const Probes halvesProbes{{{80, 135}, Qt::red}, {{270, 135}, Qt::blue}, {{300, 20}, Qt::blue}};

    QTest::newRow("16-bit RGB") << pngOf(64, 64, {16, 2, false}, 3, rgb16Sample)
                                << (halvesProbes + Probes{{{175, 135}, Qt::green}});
    QTest::newRow("16-bit RGB with a transparent colour")
        << pngOf(64, 64, {16, 2, false}, 3, rgb16Sample, {{"tRNS", trnsGreen16}})
        << (halvesProbes + Probes{{{175, 135}, Qt::white}});
    QTest::newRow("16-bit RGB with a transparent colour, interlaced")
        << pngOf(64, 64, {16, 2, true}, 3, rgb16Sample, {{"tRNS", trnsGreen16}})
        << (halvesProbes + Probes{{{175, 135}, Qt::white}});
    QTest::newRow("16-bit grey with a transparent grey")
        << pngOf(64, 64, {16, 0, false}, 1,
                 [&](int x, int y, int) -> quint32 {
                     const int part = halvesWithSquare(x, y);
                     return part == 2 ? 0x1234u : part == 0 ? 0u : 0x8080u;
                 },
                 {{"tRNS", QByteArray("\x12\x34", 2)}})
        << Probes{{{80, 135}, Qt::black},
                  {{270, 135}, QColor(128, 128, 128)},
                  {{175, 135}, Qt::white}};

    // 37 x 29 with squares of 4 x 4 pixels, drawn at (0, -2, 351, 275): a source pixel is
    // about 9.5 surface pixels wide, so source pixel (2, 2) is at surface (19, 17).
    const auto checker = [](int x, int y, int) -> quint32 { return quint32((x / 4 + y / 4) % 2); };
    const Probes checkerProbes{{{19, 17}, Qt::black},   {{61, 17}, Qt::white},
                               {{19, 55}, Qt::white},   {{61, 55}, Qt::black},
                               {{289, 249}, Qt::white}, {{327, 249}, Qt::black}};
    QTest::newRow("1-bit grey, interlaced")
        << pngOf(37, 29, {1, 0, true}, 1, checker) << checkerProbes;
    QTest::newRow("1-bit grey") << pngOf(37, 29, {1, 0, false}, 1, checker) << checkerProbes;
    QTest::newRow("1-bit palette, interlaced")
        << pngOf(37, 29, {1, 3, true}, 1, checker,
                 {{"PLTE", QByteArray("\x00\x00\x00\xff\xff\xff", 6)}})
        << checkerProbes;
    QTest::newRow("2-bit palette with a transparent entry, interlaced")
        << pngOf(37, 29, {2, 3, true}, 1, [&](int x, int y, int) { return checker(x, y, 0) * 2; },
                 {{"PLTE", QByteArray("\x00\x00\x00\x00\x00\xff\x00\xff\x00", 9)},
                  {"tRNS", QByteArray("\xff\xff\x00", 3)}})
        << checkerProbes;

    // Interlaced and larger than the surface, so it is decoded whole and then averaged down.
    QTest::newRow("8-bit RGB, interlaced, averaged down")
        << pngOf(800, 600, {8, 2, true}, 3,
                 [](int x, int, int channel) -> quint32 {
                     return channel == (x < 400 ? 0 : 2) ? 255u : 0u;
                 })
        << Probes{{{80, 135}, Qt::red},
                  {{270, 135}, Qt::blue},
                  {{175, 1}, Qt::white},
                  {{175, 268}, Qt::white}};
}

void TestPictureSurface::decodesEveryKindOfPng()
{
    QFETCH(QByteArray, png);
    QFETCH(Probes, probes);

    PictureSurface surface(patternedStart());
    surface.open(fixture(QStringLiteral("kind.png"), png));
    const QString wrong = probedWrongly(surface, probes);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

void TestPictureSurface::showsEveryHardPictureRight_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Probes>("probes"); // none: the open fails

    const QColor white(Qt::white);
    // 64 x 64, drawn at (40, 0, 270, 270).
    const Probes halves{{{20, 135}, white},
                        {{80, 135}, Qt::red},
                        {{270, 135}, Qt::blue},
                        {{300, 20}, Qt::blue},
                        {{330, 135}, white}};
    QTest::newRow("16-bit RGB, transparent colour")
        << "png16_rgb_trns.png" << (halves + Probes{{{175, 135}, white}});
    QTest::newRow("16-bit RGB") << "png16_rgb_no_trns.png"
                                << (halves + Probes{{{175, 135}, Qt::green}});
    // PngSuite's cube, 32 x 32: red P on the top face, green N on the left, blue G on the
    // right, grey between them, the transparent surround white.
    QTest::newRow("PngSuite tbbn2c16") << "tbbn2c16.png"
                                       << Probes{{{45, 5}, white, 0},
                                                 {{305, 265}, white, 0},
                                                 {{175, 135}, QColor(157, 157, 157), 12},
                                                 {{175, 40}, QColor(131, 1, 1), 30},
                                                 {{130, 200}, QColor(0, 177, 0), 30},
                                                 {{240, 180}, QColor(0, 0, 156), 30}};
    // 80 x 120 stored, 120 x 80 upright, drawn at (0, 18, 351, 234): red, green / blue, black.
    QTest::newRow("EXIF orientation 6 as SLONG")
        << "jpeg_orient6_slong.jpg"
        << Probes{{{175, 10}, white, 0},    {{88, 76}, Qt::red, 8},     {{263, 76}, Qt::green, 8},
                  {{88, 193}, Qt::blue, 8}, {{310, 230}, Qt::black, 8}, {{175, 260}, white, 0}};
    // 640 x 428 stored, portrait upright: drawn at (85, 0, 181, 270) with white beside it.
    QTest::newRow("camera JPEG, orientation as SLONG")
        << "bug725582-testrotate.jpg"
        << Probes{{{84, 30}, white, 0},   {{84, 240}, white, 0}, {{266, 30}, white, 0},
                  {{266, 240}, white, 0}, {{20, 135}, white, 0}, {{330, 135}, white, 0}};
    // 320 x 240, drawn at (0, 3, 351, 263): the red lettering at the top, a red shoe at the
    // bottom, white where a picture upside down would have them.
    QTest::newRow("top-down 24-bit BMP") << "bmp_24bit_topdown.bmp"
                                         << Probes{{{175, 1}, white, 0},
                                                   {{104, 36}, QColor(255, 35, 35), 20},
                                                   {{212, 246}, QColor(233, 31, 36), 20},
                                                   {{104, 234}, white, 0},
                                                   {{212, 24}, white, 0},
                                                   {{175, 268}, white, 0}};
    // 16 x 12, drawn at (0, 3, 351, 263), its fourth bytes alpha: an orange rose with a pink
    // petal at the top, cut out on white (shown opaque, the surround is black).
    QTest::newRow("top-down 32-bit BMP with alpha")
        << "yellow_rose-small.bmp"
        << Probes{{{175, 1}, white, 0},
                  {{10, 14}, white, 0},
                  {{140, 55}, QColor(242, 119, 131), 20},
                  {{175, 135}, QColor(159, 85, 8), 20},
                  {{340, 14}, white, 0},
                  {{340, 255}, white, 0}};
    // 64 x 64 stored bottom-up and cut after half its rows: the lower half is there (a
    // gradient from dark red at the bottom left), the upper half is white.
    QTest::newRow("24-bit BMP cut after half its pixels")
        << "bmp24_trunc_half.bmp"
        << Probes{{{175, 5}, white, 0},
                  {{175, 60}, white, 0},
                  {{100, 120}, white, 0},
                  {{45, 265}, QColor(128, 2, 3), 6},
                  {{305, 140}, QColor(128, 120, 249), 6}};
    QTest::newRow("progressive CMYK JPEG of 11585 x 11585")
        << "jpeg_prog_11585_cmyk_hdr.jpg" << Probes();
}

// Pictures that a plain decode through Qt shows wrongly, or with memory it never wrote.
void TestPictureSurface::showsEveryHardPictureRight()
{
    QFETCH(QString, name);
    QFETCH(Probes, probes);

    const QString path = QStringLiteral(MIRVANE_SHARED_TESTDATA "/raster/") + name;
    if (!QFileInfo::exists(path))
        QSKIP("the shared test pictures are not on this machine");

    const Outcome first = openOnce(path);
    if (probes.isEmpty()) {
        QCOMPARE(first.error, QStringLiteral("Invalid floating point operation"));
        QCOMPARE(first.surface, patternedStart().convertToFormat(QImage::Format_RGB888));
        return;
    }
    QCOMPARE(first.error, QString());
    PictureSurface surface(patternedStart());
    surface.open(path);
    const QString wrong = probedWrongly(surface, probes);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    QCOMPARE(surface.image(), first.surface);
}

// Bottom-up, so the rows that are there are the lower ones.
void TestPictureSurface::showsTheRowsOfACutShortBmpOnWhite()
{
    QImage picture = solid(64, 64, Green);
    const QByteArray bmp = encoded(picture.convertToFormat(QImage::Format_RGB888), "bmp");
    const qsizetype pixelData = bmp.size() - qFromLittleEndian<quint32>(bmp.constData() + 10);
    PictureSurface surface(patternedStart());
    surface.open(fixture(QStringLiteral("cut.bmp"), bmp.left(bmp.size() - pixelData / 2)));
    // Drawn at (40, 0, 270, 270): rows 0 to 31 of 64 are missing, 32 to 63 green.
    VERIFY_DRAWN(surface, QRect(40, 0, 270, 270),
                 {{QRect(40, 0, 270, 130), Qt::white}, {QRect(40, 140, 270, 130), Green}}, 0);
}

void TestPictureSurface::opensACutShortFileTheSameEveryTime_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");

    QImage noisy(90, 60, QImage::Format_RGB32);
    for (int y = 0; y < noisy.height(); ++y) {
        for (int x = 0; x < noisy.width(); ++x)
            noisy.setPixel(x, y, qRgb((x * 37 + y * 11) & 255, (x * y) & 255, (x ^ y) & 255));
    }
    QVector<QRgb> palette(64);
    for (int i = 0; i < palette.size(); ++i)
        palette[i] = qRgb(i * 4, 255 - i * 4, (i * 37) & 255);

    QByteArray progressive;
    {
        QBuffer buffer(&progressive);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setProgressiveScanWrite(true);
        QVERIFY(writer.write(noisy));
    }
    const QList<std::pair<const char *, QByteArray>> files{
        {"cut.png", encoded(noisy, "png")},
        {"interlaced.png", pngOf(90, 60, {8, 2, true}, 3,
                                 [&](int x, int y, int channel) -> quint32 {
                                     const QRgb rgb = noisy.pixel(x, y);
                                     return quint32(channel == 0   ? qRed(rgb)
                                                    : channel == 1 ? qGreen(rgb)
                                                                   : qBlue(rgb));
                                 })},
        {"cut.jpg", encoded(noisy, "jpeg", 90)},
        {"progressive.jpg", progressive},
        {"cut24.bmp", encoded(noisy.convertToFormat(QImage::Format_RGB888), "bmp")},
        {"cut32.bmp", encoded(noisy, "bmp")},
        {"cut8.bmp", encoded(noisy.convertToFormat(QImage::Format_Indexed8, palette), "bmp")},
        {"cut.rle", rle8Bmp(90, 60, {Red, Green, Blue, QColor(Qt::yellow)})},
        {"cut.gif", gifBytes(noisy)},
        {"cut.tif", encoded(noisy, "tiff")},
        {"cut.ico", encoded(noisy, "ico")},
    };
    for (const auto &[name, bytes] : files) {
        for (int eighths : {2, 4, 6, 7}) {
            const QByteArray rowName =
                QByteArray(name) + " cut at " + QByteArray::number(eighths) + "/8";
            QTest::newRow(rowName.constData()) << name << bytes.left(bytes.size() * eighths / 8);
        }
        const QByteArray rowName = QByteArray(name) + " less its last byte";
        QTest::newRow(rowName.constData()) << name << bytes.left(bytes.size() - 1);
    }
}

// A damaged file gives the same on every open: the error report, or the part that is there
// with the rest of one defined colour, never memory the decoder did not write.
void TestPictureSurface::opensACutShortFileTheSameEveryTime()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);

    const QString path = fixture(name, bytes);
    scribbleOnTheHeap(0x00);
    const Outcome first = openOnce(path);
    scribbleOnTheHeap(0xa5);
    const Outcome second = openOnce(path);
    QCOMPARE(second.error, first.error);
    QVERIFY(second == first);
}

// Decoded in full (the TIFF reader cannot decode at a reduced size), 6000 x 6000 takes 137 MiB,
// more than Qt's default allocation limit of 128 MiB.
void TestPictureSurface::opensAPhotographLargerThanQtsDefaultLimit()
{
    QByteArray tiff;
    QBuffer buffer(&tiff);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "tiff");
    writer.setCompression(1); // LZW keeps the file of one colour small
    QVERIFY(writer.write(solid(6000, 6000, Green)));

    PictureSurface surface(patternedStart());
    surface.open(fixture(QStringLiteral("large.tif"), tiff));
    VERIFY_DRAWN(surface, QRect(40, 0, 270, 270), Green, 0);
}

// The bomb of the failure table, at a size that is allowed: the fixture itself is valid.
void TestPictureSurface::opensASmallBombLikePicture()
{
    PictureSurface surface(patternedStart());
    surface.open(fixture(QStringLiteral("small-bomb.png"), blackPngBomb(3000, 2000)));
    VERIFY_DRAWN(surface, QRect(0, 18, 351, 234), Qt::black, 0);
}

// A progressive JPEG may repeat a scan thousands of times, a few bytes each, and libjpeg
// passes over the whole picture for each: the file is refused at once, as one too large to
// decode is. A few repeats still open.
void TestPictureSurface::refusesAJpegThatRepeatsItsScans()
{
    using mirvane::testing::hostile::jpegRepeatingAScan;
    QCOMPARE(openOnce(fixture(QStringLiteral("few.jpg"), jpegRepeatingAScan(1024, 3))).error,
             QString());
    const Outcome many =
        openOnce(fixture(QStringLiteral("many.jpg"), jpegRepeatingAScan(1024, 2000)));
    QCOMPARE(many.error, QStringLiteral("Invalid floating point operation"));
    QCOMPARE(many.surface, patternedStart().convertToFormat(QImage::Format_RGB888));
}

// Files of a few kilobytes whose decoders would work through far more than their pictures or
// take far more memory: a GIF's codes standing for 160 million pixels of a 256 x 256 image
// (0.8 s), a TIFF of tiles of a few pixels, of tiles each a JPEG that makes 90 passes over it or
// of 21 samples a pixel, an icon's PNG claiming
// gigabytes, a BMP one pixel wide whose rows take 4 bytes each. The same shapes at a little
// extra cost, or none, open.
void TestPictureSurface::refusesFilesFarCostlierThanTheirPicture_data()
{
    using namespace mirvane::testing::hostile;
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QRgb>("centre"); // of the surface, for a file that opens; 0 when not seen

    const QRgb blue = qRgb(0x40, 0x80, 0xc0);
    const QRgb grey = qRgb(128, 128, 128);
    QTest::newRow("GIF coding a little past its end")
        << "little.gif" << gifCodingPast(256, 100) << true << blue;
    QTest::newRow("GIF coding 160 Mpx")
        << "far.gif" << gifCodingPast(256, 40000) << false << QRgb(0);
    QTest::newRow("TIFF of JPEG tiles of 5 passes")
        << "few.tif" << tiffOfRepeatingJpegTiles(512, 256, 1) << true << grey;
    // 147k tiles of 16 x 16, each set up on its own (0.9 s).
    QTest::newRow("TIFF of 147k JPEG tiles")
        << "tiles.tif" << tiffOfRepeatingJpegTiles(6144, 16, 0) << false << QRgb(0);
    QTest::newRow("TIFF of 4 samples a pixel")
        << "four.tif" << tiffOfSamples(1024, 4) << true << qRgb(0, 0, 0);
    // 336 MiB of samples in one strip, which the TIFF library inflates and holds whole.
    QTest::newRow("TIFF of 21 samples a pixel")
        << "twentyone.tif" << tiffOfSamples(4096, 21) << false << QRgb(0);
    QTest::newRow("TIFF of JPEG tiles of 90 passes")
        << "many.tif" << tiffOfRepeatingJpegTiles(512, 256, 90) << false << QRgb(0);
    // Qt's PNG reader would set aside and clear the 2 GB a chunk claims (2.9 s).
    const QByteArray png = encoded(solid(20, 10, Red), "png");
    QByteArray claims = png;
    claims.insert(33, QByteArray("\x7E\x00\x00\x19tEXtComment\0big", 19));
    QTest::newRow("icon of a PNG") << "png.ico" << iconOfPng(png, 20, 10) << true << Red.rgb();
    QTest::newRow("icon of a PNG with a text chunk of 2 GB")
        << "claims.ico" << iconOfPng(claims, 20, 10) << false << QRgb(0);
    QTest::newRow("BMP of 1 x 4 Mi") << "tall.bmp" << narrowBmp(4 << 20) << true << QRgb(0);
    QTest::newRow("BMP of 1 x 20 Mi") << "taller.bmp" << narrowBmp(20 << 20) << false << QRgb(0);
}

void TestPictureSurface::refusesFilesFarCostlierThanTheirPicture()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, opens);
    QFETCH(QRgb, centre);
    const Outcome outcome = openOnce(fixture(name, bytes));
    if (!opens) {
        QCOMPARE(outcome.error, QStringLiteral("Invalid floating point operation"));
        QCOMPARE(outcome.surface, patternedStart().convertToFormat(QImage::Format_RGB888));
        return;
    }
    QCOMPARE(outcome.error, QString());
    if (centre == 0)
        return;
    const QRgb seen = outcome.surface.pixel(kSurfaceWidth / 2, kSurfaceHeight / 2);
    QVERIFY2(std::abs(qRed(seen) - qRed(centre)) <= 2 &&
                 std::abs(qGreen(seen) - qGreen(centre)) <= 2 &&
                 std::abs(qBlue(seen) - qBlue(centre)) <= 2,
             qPrintable(QString::number(seen, 16)));
}

void TestPictureSurface::failureLeavesTheSurfaceUnchanged_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    // "file", "folder", "fifo", "missing", or "cut by a NUL": a good picture opened by its name
    // with a NUL and more after it, which names no file
    QTest::addColumn<QString>("kind");

    // A picture with noise compresses badly, so that cutting it in half cuts its pixel data.
    QImage noisy(300, 200, QImage::Format_RGB32);
    for (int y = 0; y < noisy.height(); ++y) {
        for (int x = 0; x < noisy.width(); ++x)
            noisy.setPixel(x, y, qRgb((x * 37 + y * 11) & 255, (x * y) & 255, (x ^ y) & 255));
    }
    const QByteArray png = encoded(noisy, "png");
    const QByteArray jpeg = encoded(noisy, "jpeg", 90);

    QTest::newRow("text named .jpg") << "note.jpg" << QByteArray("not a picture\n") << "file";
    QTest::newRow("empty file") << "empty.png" << QByteArray() << "file";
    QTest::newRow("truncated PNG") << "cut.png" << png.left(png.size() / 2) << "file";
    QTest::newRow("JPEG cut inside its header") << "cut.jpg" << jpeg.left(100) << "file";
    QTest::newRow("WebP named .png") << "webp.png" << encoded(noisy, "webp") << "file";
    QTest::newRow("XPM named .png") << "xpm.png" << encoded(solid(20, 10, Red), "xpm") << "file";
    QTest::newRow("PBM named .bmp") << "pbm.bmp" << encoded(solid(20, 10, Red), "pbm") << "file";
    QTest::newRow("header of 100000 x 100000")
        << "huge.png" << pngHeaderOnly(100000, 100000) << "file";
    // 144 megapixels, over 512 MiB at 32 bits, in 2.7 MB: the rows would be decoded one by
    // one to the fitted size, so no allocation limit stops them.
    QTest::newRow("PNG bomb of 12000 x 12000")
        << "bomb.png" << blackPngBomb(12000, 12000) << "file";
    QTest::newRow("header of 0 x 0") << "zero.png" << pngHeaderOnly(0, 0) << "file";
    // A text chunk that claims 2 GB in a file of a few hundred bytes: Qt's reader would set
    // all of it aside just to read the size.
    QByteArray claims = encoded(solid(20, 10, Red), "png");
    claims.insert(33, QByteArray("\x7E\x00\x00\x19tEXtComment\0big", 19));
    QTest::newRow("PNG with a text chunk of 2 GB") << "claims.png" << claims << "file";
    QTest::newRow("folder named x.jpg") << "x.jpg" << QByteArray() << "folder";
    QTest::newRow("FIFO named pipe.jpg") << "pipe.jpg" << QByteArray() << "fifo";
    QTest::newRow("missing file") << "missing.jpg" << QByteArray() << "missing";
    QTest::newRow("name cut by a NUL") << "good.png" << png << "cut by a NUL";
}

void TestPictureSurface::failureLeavesTheSurfaceUnchanged()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, kind);

    QString path = dir_.filePath(name);
    if (kind == QLatin1String("file"))
        fixture(name, bytes);
    else if (kind == QLatin1String("cut by a NUL"))
        path = fixture(name, bytes) + QChar(0) + QStringLiteral(".jpg");
    else if (kind == QLatin1String("folder"))
        QVERIFY(QDir(dir_.path()).mkdir(name));
    else if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);

    PictureSurface surface(patternedStart());
    // After a successful open, so that a failure is seen to keep that picture.
    surface.open(fixture(QStringLiteral("before.png"), encoded(halves(200, 100), "png")));
    const QImage before = surface.image().copy();

    QString message;
    try {
        surface.open(path);
    } catch (const std::runtime_error &error) {
        message = QString::fromUtf8(error.what());
    }
    QCOMPARE(message, QStringLiteral("Invalid floating point operation"));
    QCOMPARE(surface.image(), before);
}

void TestPictureSurface::picksTheColourOfAPixel()
{
    QImage picture = solid(351, 270, Green);
    picture.setPixel(5, 7, qRgb(86, 52, 18));
    picture.setPixel(350, 269, qRgb(0, 0, 0));
    PictureSurface surface(patternedStart());
    surface.open(fixture(QStringLiteral("pick.png"), encoded(picture, "png")));

    QCOMPARE(surface.pixelAt(5, 7), makeColor(86, 52, 18));
    QCOMPARE(surface.pixelAt(5, 7), TColor(0x123456));
    QCOMPARE(surface.pixelAt(350, 269), mirvane::clBlack);
    QCOMPARE(surface.pixelAt(6, 7), makeColor(30, 180, 30));
    // Reading changes nothing.
    QCOMPARE(surface.pixelAt(5, 7), makeColor(86, 52, 18));
}

void TestPictureSurface::refusesPixelsOutsideTheSurface_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::newRow("left") << QPoint(-1, 0);
    QTest::newRow("right") << QPoint(351, 0);
    QTest::newRow("top") << QPoint(0, -1);
    QTest::newRow("bottom") << QPoint(0, 270);
}

void TestPictureSurface::refusesPixelsOutsideTheSurface()
{
    QFETCH(QPoint, point);
    const PictureSurface surface(patternedStart());
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, (void)surface.pixelAt(point.x(), point.y()));
}

QTEST_GUILESS_MAIN(TestPictureSurface)
#include "test_picture_surface.moc"
