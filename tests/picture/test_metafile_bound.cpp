// The bound on what a metafile may cost: hostile shapes written small are drawn or refused as
// too complex, never taken for damaged; strokes drawn in pieces look as one stroke does.

#include "picture/metafile_player.h"
#include "picture/picture_surface.h"
#include "tests/picture/fixtures.h"
#include "tests/picture/metafile_checks.h"
#include "tests/support/hostile_metafiles.h"
#include "tests/support/metafile_writer.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

using mirvane::PictureSurface;
using mirvane::metafile::EmfRecord;
using mirvane::metafile::Metafile;
using mirvane::metafile::Outcome;
using mirvane::testing::EmfWriter;
using mirvane::testing::gradientStart;
using mirvane::testing::rendered;

namespace {

// Pixels darker than the level.
int darkPixels(const QImage &image, int level = 128)
{
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < level)
                ++dark;
    return dark;
}

// Pixels whose channels differ by more than a quarter of the range.
int differentPixels(const QImage &a, const QImage &b)
{
    int different = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > 64 || std::abs(qGreen(p) - qGreen(q)) > 64 ||
                std::abs(qBlue(p) - qBlue(q)) > 64)
                ++different;
        }
    return different;
}

// The points of three sides of a rectangle, each side cut into steps equal parts.
std::vector<QPoint> outline(const QRect &box, int steps)
{
    const QPoint corners[] = {box.topLeft(), box.topRight(), box.bottomRight(), box.bottomLeft()};
    std::vector<QPoint> points{corners[0]};
    for (int side = 0; side < 3; ++side)
        for (int i = 1; i <= steps; ++i)
            points.push_back(corners[side] + (corners[side + 1] - corners[side]) * i / steps);
    return points;
}

// Opens the bytes as a file through the picture area: the error it reports, or nothing when it
// shows the picture.
QByteArray openedThroughSurface(const QByteArray &bytes, PictureSurface &surface)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("hostile.emf"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return "cannot write the file";
    file.close();
    try {
        surface.open(path);
    } catch (const std::runtime_error &error) {
        return error.what();
    }
    return {};
}

} // namespace

class TestMetafileBound : public QObject
{
    Q_OBJECT

private slots:
    void drawsOrRefusesEveryHostileShape_data();
    void drawsOrRefusesEveryHostileShape();
    void refusesTheCostlyShapesAsTooComplex_data();
    void refusesTheCostlyShapesAsTooComplex();
    void opensFilesUpToTheLargestSize_data();
    void opensFilesUpToTheLargestSize();
    void drawsALongStrokeAsOne_data();
    void drawsALongStrokeAsOne();
    void cutsStrokesFarOutsideWithoutChangingThem();
};

void TestMetafileBound::drawsOrRefusesEveryHostileShape_data()
{
    QTest::addColumn<QByteArray>("bytes");
    for (const auto &shape : mirvane::testing::hostileShapes())
        QTest::newRow(shape.name) << shape.write(shape.smallCount);
}

void TestMetafileBound::drawsOrRefusesEveryHostileShape()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(bytes.size() < 20'000);
    const auto metafile = Metafile::fromBytes(bytes);
    QVERIFY(metafile);
    const QImage image = metafile->render(QSize(351, 351));
    QVERIFY(metafile->lastOutcome() != Outcome::Damaged);
    if (metafile->lastOutcome() == Outcome::Drawn) {
        QVERIFY(!image.isNull());
        QVERIFY(metafile->lastWork() <= mirvane::metafile::kMaxWorkUnits);
        // Every shape draws in black somewhere.
        QVERIFY(darkPixels(image.convertToFormat(QImage::Format_RGB32)) > 100);
    } else {
        QVERIFY(image.isNull());
    }

    // Through the picture area: opened, or refused with the one message and the surface kept.
    PictureSurface surface(gradientStart());
    const QImage before = surface.image();
    const QByteArray message = openedThroughSurface(bytes, surface);
    if (message.isEmpty()) {
        QVERIFY(surface.image() != before);
    } else {
        // Drawn in the picture area's own size, the shape is refused the same way.
        QCOMPARE(message, QByteArray(mirvane::kTooComplexMessage));
        QCOMPARE(surface.image(), before);
    }
}

void TestMetafileBound::refusesTheCostlyShapesAsTooComplex_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Small files whose drawing is still past the budget: what they ask for is counted as it
    // would cost, not by their points.
    QTest::newRow("flat polyline of 4000 points in a very wide pen")
        << mirvane::testing::hostile::flatWide(4000);
    QTest::newRow("zig-zag polyline of 10000 points in a wide pen")
        << mirvane::testing::hostile::polyline(10000, mirvane::metafile::PenGeometric, 75);
    QTest::newRow("zig-zag of 20 points in tiny dashes and a very wide pen")
        << mirvane::testing::hostile::tinyDashes(20);
    QTest::newRow("150 dots in a pen wider than the picture")
        << mirvane::testing::hostile::wideDots(150);
    QTest::newRow("text of 16 scripts the face lacks in 60 sizes")
        << mirvane::testing::hostile::missingScripts(60);
    QTest::newRow("EMF+ strings of 16 scripts the face lacks in 60 sizes")
        << mirvane::testing::hostile::plusMissingScripts(60);
    QTest::newRow("a progressive JPEG of 1024 x 1024 repeating a scan 1000 times")
        << mirvane::testing::hostile::repeatedScans(1000);
    QTest::newRow("a letter under 20000 combining marks")
        << mirvane::testing::hostile::stackedMarks(20000);
    QTest::newRow("an EMF+ region of 1024 boxes set as the clip 1500 times")
        << mirvane::testing::hostile::plusRegionClips(1024, 1500);
}

void TestMetafileBound::refusesTheCostlyShapesAsTooComplex()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(bytes.size() < 50'000);
    const auto metafile = Metafile::fromBytes(bytes);
    QVERIFY(metafile);
    QVERIFY(metafile->render(QSize(351, 351)).isNull());
    QCOMPARE(metafile->lastOutcome(), Outcome::TooComplex);

    // The error report says why, not that the file is damaged; nothing of it is shown.
    PictureSurface surface(gradientStart());
    const QImage before = surface.image();
    QCOMPARE(openedThroughSurface(bytes, surface), QByteArray(mirvane::kTooComplexMessage));
    QCOMPARE(surface.image(), before);
}

void TestMetafileBound::opensFilesUpToTheLargestSize_data()
{
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<bool>("opens");
    const auto largest = static_cast<qsizetype>(mirvane::metafile::kMaxFileBytes);
    QTest::newRow("a few bytes") << qsizetype{0} << true;
    QTest::newRow("the largest size") << largest << true;
    QTest::newRow("a byte more") << largest + 1 << false;
}

// A drawing followed by bytes past its end record, to a file of the given size: opened
// through the picture area up to the largest size a metafile may have, refused past it.
void TestMetafileBound::opensFilesUpToTheLargestSize()
{
    QFETCH(qsizetype, size);
    QFETCH(bool, opens);
    QByteArray bytes = EmfWriter().brush(1, qRgb(255, 0, 0)).rectangle(0, 0, 999, 999).bytes();
    if (size > bytes.size())
        bytes.resize(size, '\0');
    PictureSurface surface(gradientStart());
    const QImage before = surface.image();
    const QByteArray message = openedThroughSurface(bytes, surface);
    QCOMPARE(message.isEmpty(), opens);
    QCOMPARE(surface.image() != before, opens);
}

void TestMetafileBound::drawsALongStrokeAsOne_data()
{
    QTest::addColumn<quint32>("style");
    QTest::addColumn<quint32>("width");
    QTest::addColumn<int>("steps");
    using mirvane::metafile::PenGeometric;
    // Each side is cut into many points, so the stroke is drawn in pieces; the figure of four
    // points is drawn whole.
    QTest::newRow("wide solid pen, square corners") << quint32(PenGeometric | 0x2200) << 60u << 37;
    QTest::newRow("wide solid pen, round") << quint32(PenGeometric) << 60u << 50;
    QTest::newRow("wide dashed pen") << quint32(PenGeometric | 1 | 0x0200) << 30u << 41;
    QTest::newRow("dotted cosmetic pen") << quint32(2) << 1u << 43;
    QTest::newRow("cosmetic pen") << quint32(0) << 1u << 50;
}

void TestMetafileBound::drawsALongStrokeAsOne()
{
    QFETCH(quint32, style);
    QFETCH(quint32, width);
    QFETCH(int, steps);
    const QRect square(QPoint(150, 150), QPoint(850, 850));
    const auto draw = [&](const std::vector<QPoint> &points) {
        return rendered(EmfWriter()
                            .extPen(1, style, width, qRgb(0, 0, 0))
                            .points16(EmfRecord::Polyline16, points)
                            .bytes(),
                        QSize(200, 200));
    };
    const QImage whole = draw(outline(square, 1));
    const QImage pieces = draw(outline(square, steps));
    QVERIFY(darkPixels(whole, 240) > 200);
    QVERIFY2(differentPixels(whole, pieces) <= 12,
             qPrintable(QString::number(differentPixels(whole, pieces))));
}

void TestMetafileBound::cutsStrokesFarOutsideWithoutChangingThem()
{
    // A polyline whose points lie far outside the picture, and one of the same lines ending a
    // little outside it: the same pixels.
    const auto draw = [](const std::vector<QPoint> &points) {
        return rendered(EmfWriter()
                            .extPen(1, mirvane::metafile::PenGeometric, 40, qRgb(0, 0, 0))
                            .points32(EmfRecord::Polyline, points)
                            .bytes(),
                        QSize(200, 200));
    };
    std::vector<QPoint> far;
    std::vector<QPoint> near;
    for (int i = 0; i < 30; ++i) {
        const int x = 50 + i * 30;
        far.emplace_back(x, i % 2 == 0 ? -5'000'000 : 5'000'000);
        near.emplace_back(x, i % 2 == 0 ? -500 : 1500);
    }
    // The far lines are steeper; a horizontal band in the middle holds the same vertical
    // strokes within a pixel.
    const QImage a = draw(far).copy(0, 95, 200, 10);
    const QImage b = draw(near).copy(0, 95, 200, 10);
    QVERIFY(darkPixels(a) > 100);
    QVERIFY(differentPixels(a, b) <= 40);
}

QTEST_MAIN(TestMetafileBound)
#include "test_metafile_bound.moc"
