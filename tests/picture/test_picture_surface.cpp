#include "picture/picture_surface.h"
#include "tests/picture/fixtures.h"
#include "tests/support/colour_text.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>
#include <sys/stat.h>

using mirvane::makeColor;
using mirvane::PictureSurface;
using mirvane::TColor;
using namespace mirvane::testing;

namespace {

constexpr int SurfaceWidth = 351;
constexpr int SurfaceHeight = 270;
constexpr TColor White = mirvane::clWhite;

const QColor Red(200, 30, 30);
const QColor Green(30, 180, 30);
const QColor Blue(30, 60, 200);

// Something other than white everywhere, so that any clear or draw shows.
QImage patternedStart()
{
    QImage image(SurfaceWidth, SurfaceHeight, QImage::Format_RGB32);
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
    for (int y = 0; y < SurfaceHeight; ++y) {
        for (int x = 0; x < SurfaceWidth; ++x) {
            const TColor pixel = surface.pixelAt(x, y);
            bool wrong = !drawn.contains(x, y) && pixel != White;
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

#define VERIFY_DRAWN(...)                                                                          \
    do {                                                                                           \
        const QString wrong = drawnWrongly(__VA_ARGS__);                                           \
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));                                              \
    } while (false)

} // namespace

class TestPictureSurface : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void startsWithTheInitialPicture();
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
    void opensAPhotographLargerThanQtsDefaultLimit();
    void opensASmallBombLikePicture();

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
    QCOMPARE(sample.size(), QSize(SurfaceWidth, SurfaceHeight));
    QVERIFY(!sample.hasAlphaChannel());

    const PictureSurface surface(sample);
    QCOMPARE(surface.image().format(), QImage::Format_RGB888);
    QCOMPARE(surface.image(), sample.convertToFormat(QImage::Format_RGB888));
    const QRgb rgb = sample.pixel(200, 100);
    QCOMPARE(surface.pixelAt(200, 100), makeColor(qRed(rgb), qGreen(rgb), qBlue(rgb)));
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
    QCOMPARE(surface.image().size(), QSize(SurfaceWidth, SurfaceHeight));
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
    QCOMPARE(surface.pixelAt(175, 75), White);
    QCOMPARE(surface.pixelAt(175, 193), White);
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
    QTest::addColumn<QRect>("drawn");
    QTest::addColumn<QPoint>("redQuadrant"); // column and row, 0 or 1, of the upright picture

    const QRect landscape(0, 18, 351, 234);
    const QRect portrait(85, 0, 180, 270);
    QTest::newRow("1: as stored") << 1 << landscape << QPoint(0, 0);
    QTest::newRow("2: mirrored") << 2 << landscape << QPoint(1, 0);
    QTest::newRow("3: turned half round") << 3 << landscape << QPoint(1, 1);
    QTest::newRow("4: flipped") << 4 << landscape << QPoint(0, 1);
    QTest::newRow("5: transposed") << 5 << portrait << QPoint(0, 0);
    QTest::newRow("6: turned clockwise") << 6 << portrait << QPoint(1, 0);
    QTest::newRow("7: transversed") << 7 << portrait << QPoint(1, 1);
    QTest::newRow("8: turned anticlockwise") << 8 << portrait << QPoint(0, 1);
}

// The file stores a 300 x 200 picture whose top-left quadrant is red and the rest blue.
void TestPictureSurface::drawsAPhotographUpright()
{
    QFETCH(int, orientation);
    QFETCH(QRect, drawn);
    QFETCH(QPoint, redQuadrant);

    QImage stored = solid(300, 200, Blue);
    QPainter(&stored).fillRect(0, 0, 150, 100, Red);
    PictureSurface surface(patternedStart());
    surface.open(fixture(QStringLiteral("exif.jpg"), exifJpeg(stored, orientation)));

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
        QCOMPARE(surface.pixelAt(drawn.x() - 1, centre.y()), White);
        QVERIFY(surface.pixelAt(drawn.x(), centre.y()) != White);
        QVERIFY(surface.pixelAt(drawn.right(), centre.y()) != White);
        QCOMPARE(surface.pixelAt(drawn.right() + 1, centre.y()), White);
    } else {
        QCOMPARE(surface.pixelAt(centre.x(), drawn.y() - 1), White);
        QVERIFY(surface.pixelAt(centre.x(), drawn.y()) != White);
        QVERIFY(surface.pixelAt(centre.x(), drawn.bottom()) != White);
        QCOMPARE(surface.pixelAt(centre.x(), drawn.bottom() + 1), White);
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

void TestPictureSurface::failureLeavesTheSurfaceUnchanged_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("kind"); // "file", "folder", "fifo" or "missing"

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
    QTest::newRow("folder named x.jpg") << "x.jpg" << QByteArray() << "folder";
    QTest::newRow("FIFO named pipe.jpg") << "pipe.jpg" << QByteArray() << "fifo";
    QTest::newRow("missing file") << "missing.jpg" << QByteArray() << "missing";
}

void TestPictureSurface::failureLeavesTheSurfaceUnchanged()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, kind);

    const QString path = dir_.filePath(name);
    if (kind == QLatin1String("file"))
        fixture(name, bytes);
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
