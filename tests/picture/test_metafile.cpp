#include "picture/metafile_format.h"
#include "picture/metafile_player.h"
#include "picture/picture_surface.h"
#include "tests/picture/fixtures.h"
#include "tests/picture/metafile_checks.h"
#include "tests/support/metafile_writer.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QRawFont>
#include <QTemporaryDir>
#include <QTest>

#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

using mirvane::PictureSurface;
using mirvane::metafile::Metafile;
using mirvane::testing::gradientStart;

using mirvane::testing::darkPixels;
using mirvane::testing::near;
using mirvane::testing::rendered;

namespace {

using Emr = mirvane::metafile::EmfRecord;
using mirvane::testing::clipRegion;
using mirvane::testing::colorRef;
using mirvane::testing::EmfWriter;
using mirvane::testing::extTextOutW;
using mirvane::testing::floatBits;
using mirvane::testing::logFont;
using mirvane::testing::put32;
using mirvane::testing::smallTextOut;

constexpr QRgb kWhite = 0xFFFFFFFF;

QByteArray polygon16(std::initializer_list<QPoint> points)
{
    return mirvane::testing::pointsPayload16(points);
}

// StretchDIBits of a 24-bit DIB stored bottom-up, drawn into (x, y, cx, cy).
QByteArray stretchDib(qint32 x, qint32 y, qint32 cx, qint32 cy, int width, int height,
                      const std::vector<QRgb> &rowsBottomUp)
{
    return mirvane::testing::stretchDiBits(x, y, cx, cy,
                                           mirvane::testing::dib24(width, height, rowsBottomUp));
}

// True for an EMF that holds nothing but EMF+ records in its comments, which are not played.
bool onlyEmfPlus(const QByteArray &bytes)
{
    const std::span<const std::uint8_t> span(
        reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size()));
    try {
        const auto document = mirvane::metafile::parseEmf(span);
        bool plus = false;
        for (const auto &record : document.records) {
            if (record.type() == 70 && record.size() >= 16 && record.u32(12) == 0x2B464D45)
                plus = true;
            else if (record.type() != 1 && record.type() != 14 && record.type() != 70)
                return false;
        }
        return plus;
    } catch (const mirvane::metafile::MetafileError &) {
        return false;
    }
}

// How a file went through the picture area's open path.
enum class Opening {
    Opened,
    Refused, // with the program's one message, the surface as it was
    Wrong,   // refused with another message, or the surface changed: said in a warning
};

Opening openThroughSurface(const QByteArray &bytes, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size()) {
        qWarning("cannot write the fixture %s", qPrintable(path));
        return Opening::Wrong;
    }
    file.close();
    PictureSurface surface(gradientStart());
    const QImage before = surface.image();
    try {
        surface.open(path);
        return Opening::Opened;
    } catch (const std::runtime_error &error) {
        if (QByteArray(error.what()) != "Invalid floating point operation") {
            qWarning("unexpected message: %s", error.what());
            return Opening::Wrong;
        }
        if (surface.image() != before) {
            qWarning("a refused metafile changed the surface");
            return Opening::Wrong;
        }
        return Opening::Refused;
    }
}

// Counts of openings, for the tests that open many files.
struct Openings
{
    int opened = 0;
    int refused = 0;
    int wrong = 0;

    void add(Opening opening)
    {
        opened += opening == Opening::Opened ? 1 : 0;
        refused += opening == Opening::Refused ? 1 : 0;
        wrong += opening == Opening::Wrong ? 1 : 0;
    }
    [[nodiscard]] int total() const { return opened + refused + wrong; }
};

// One record of text in black 25-unit DejaVu Sans on a transparent background.
QByteArray blackText(Emr type, const QByteArray &payload, quint32 align = 0,
                     const QString &face = QStringLiteral("DejaVu Sans"))
{
    return EmfWriter()
        .raw(Emr::ExtCreateFontIndirectW, logFont(1, -250, face))
        .record(Emr::SelectObject, {1})
        .record(Emr::SetBkMode, {1})
        .record(Emr::SetTextColor, {0})
        .record(Emr::SetTextAlign, {align})
        .raw(type, payload)
        .bytes();
}

// A fixture with records of many kinds, for the damage tests.
QByteArray richFixture()
{
    EmfWriter emf;
    emf.brush(1, qRgb(200, 0, 0)).noPen().rectangle(100, 100, 900, 900);
    emf.record(Emr::CreatePen, {2, 0, 30, 0, colorRef(qRgb(0, 0, 200))})
        .record(Emr::SelectObject, {2});
    emf.raw(Emr::Polygon16, polygon16({{0, 0}, {1000, 0}, {500, 800}}));
    emf.record(Emr::SaveDc, {}).record(Emr::IntersectClipRect, {0, 0, 500, 1000});
    emf.record(Emr::Ellipse, {200, 200, 800, 800}).record(Emr::RestoreDc, {-1});
    emf.raw(Emr::ExtCreateFontIndirectW, logFont(3, -200, QStringLiteral("DejaVu Sans")))
        .record(Emr::SelectObject, {3});
    emf.raw(Emr::ExtTextOutW, extTextOutW(100, 100, QStringLiteral("Mirvane")));
    emf.raw(Emr::StretchDiBits,
            stretchDib(0, 0, 500, 500, 2, 2,
                       {qRgb(0, 0, 255), kWhite, qRgb(255, 0, 0), qRgb(0, 255, 0)}));
    emf.record(Emr::BeginPath, {})
        .record(Emr::MoveToEx, {10, 10})
        .record(Emr::LineTo, {990, 10})
        .record(Emr::LineTo, {500, 990})
        .record(Emr::EndPath, {})
        .record(Emr::FillPath, {0, 0, 0, 0});
    return emf.bytes();
}

} // namespace

class TestMetafile : public QObject
{
    Q_OBJECT

private slots:
    void drawsRecordsAtTheirPlace_data();
    void drawsRecordsAtTheirPlace();
    void drawsTextWithItsAlignment_data();
    void drawsTextWithItsAlignment();
    void drawsTextOfEveryRecord_data();
    void drawsTextOfEveryRecord();
    void cutsMitersAtTheLimit_data();
    void cutsMitersAtTheLimit();
    void drawsThinLinesFainter_data();
    void drawsThinLinesFainter();
    void startsHatchesAtTheBrushOrigin();
    void leavesOutGlyphIndicesOfAMissingFace();
    void givesTheFrameSizeAt96Dpi_data();
    void givesTheFrameSizeAt96Dpi();
    void opensAMetafileFittedOnTheSurface_data();
    void opensAMetafileFittedOnTheSurface();
    void drawsAPlaceableWmf();
    void refusesDamagedFiles_data();
    void refusesDamagedFiles();
    void refusesAFilePastTheDrawingBudget();
    void refusesAFileOfEmfPlusAlone();
    void survivesMutatedFiles();
    void survivesMutatedSampleFiles();
    void opensEverySampleFile();
};

void TestMetafile::drawsRecordsAtTheirPlace_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QRgb>("expected");

    const QRgb red = qRgb(220, 20, 20);
    const QRgb blue = qRgb(20, 20, 220);

    {
        const QByteArray filled =
            EmfWriter().brush(1, red).noPen().rectangle(200, 200, 800, 800).bytes();
        QTest::newRow("rectangle inside") << filled << QPoint(50, 50) << red;
        QTest::newRow("rectangle outside") << filled << QPoint(10, 10) << kWhite;
        QTest::newRow("rectangle's last column") << filled << QPoint(79, 50) << red;
        QTest::newRow("rectangle's right edge past") << filled << QPoint(81, 50) << kWhite;
    }
    {
        const QByteArray triangle =
            EmfWriter()
                .brush(1, blue)
                .noPen()
                .raw(Emr::Polygon16, polygon16({{0, 1000}, {1000, 1000}, {500, 0}}))
                .bytes();
        QTest::newRow("polygon inside") << triangle << QPoint(50, 80) << blue;
        QTest::newRow("polygon outside") << triangle << QPoint(10, 20) << kWhite;
    }
    {
        // A five-pointed star: its middle is inside with the winding rule only.
        const auto star = polygon16({{500, 0}, {800, 1000}, {0, 350}, {1000, 350}, {200, 1000}});
        QTest::newRow("alternate fill leaves the star's middle")
            << EmfWriter().brush(1, red).noPen().raw(Emr::Polygon16, star).bytes() << QPoint(50, 55)
            << kWhite;
        QTest::newRow("winding fill fills the star's middle")
            << EmfWriter()
                   .record(Emr::SetPolyFillMode, {2})
                   .brush(1, red)
                   .noPen()
                   .raw(Emr::Polygon16, star)
                   .bytes()
            << QPoint(50, 55) << red;
    }
    {
        const auto dib = stretchDib(0, 0, 1000, 1000, 2, 2,
                                    {qRgb(0, 0, 255), kWhite, qRgb(255, 0, 0), qRgb(0, 255, 0)});
        const QByteArray bitmap = EmfWriter().raw(Emr::StretchDiBits, dib).bytes();
        // Stored bottom-up: the first row is the picture's bottom one.
        QTest::newRow("bitmap top left") << bitmap << QPoint(20, 20) << qRgb(255, 0, 0);
        QTest::newRow("bitmap top right") << bitmap << QPoint(80, 20) << qRgb(0, 255, 0);
        QTest::newRow("bitmap bottom left") << bitmap << QPoint(20, 80) << qRgb(0, 0, 255);
        QTest::newRow("bitmap bottom right") << bitmap << QPoint(80, 80) << kWhite;
        // PS_USERSTYLE: 30-pixel dashes and gaps of a flat-ended 10-pixel line along row 50. An
        // odd list runs twice, so one entry is a dash and a gap alike.
        constexpr quint32 kUserDashes = mirvane::metafile::PenGeometric | 0x200 | 7;
        for (const auto &[name, dashes] :
             {std::pair{QByteArray("pen dashes of its own"), std::vector<quint32>{300, 300}},
              std::pair{QByteArray("pen dashes of one entry"), std::vector<quint32>{300}}}) {
            const QByteArray dashed = EmfWriter()
                                          .extPen(1, kUserDashes, 100, blue, dashes)
                                          .record(Emr::MoveToEx, {0, 500})
                                          .record(Emr::LineTo, {1000, 500})
                                          .bytes();
            QTest::newRow(name + ", dash") << dashed << QPoint(15, 50) << blue;
            QTest::newRow(name + ", gap") << dashed << QPoint(45, 50) << kWhite;
            QTest::newRow(name + ", next dash") << dashed << QPoint(75, 50) << blue;
        }
        // A 40 x 40 bitmap at its own size from (500, 500): 4 pixels of the drawing.
        const QByteArray copied =
            EmfWriter()
                .raw(Emr::SetDiBitsToDevice,
                     mirvane::testing::setDiBitsToDevice(
                         500, 500, mirvane::testing::dib24(40, 40, std::vector<QRgb>(1600, blue))))
                .bytes();
        QTest::newRow("bitmap at its own size") << copied << QPoint(52, 52) << blue;
        QTest::newRow("bitmap at its own size, no further") << copied << QPoint(55, 52) << kWhite;
        // COLORONCOLOR keeps one source pixel of many: no blend at the edge between two.
        const QByteArray kept =
            EmfWriter().record(Emr::SetStretchBltMode, {3}).raw(Emr::StretchDiBits, dib).bytes();
        QTest::newRow("bitmap pixels kept, left of the edge")
            << kept << QPoint(46, 20) << qRgb(255, 0, 0);
        QTest::newRow("bitmap pixels kept, right of the edge")
            << kept << QPoint(54, 20) << qRgb(0, 255, 0);
    }
    {
        const QByteArray clipped = EmfWriter()
                                       .record(Emr::IntersectClipRect, {0, 0, 500, 1000})
                                       .record(Emr::ExcludeClipRect, {100, 100, 300, 300})
                                       .brush(1, red)
                                       .noPen()
                                       .rectangle(0, 0, 1000, 1000)
                                       .bytes();
        QTest::newRow("clip keeps its inside") << clipped << QPoint(40, 60) << red;
        QTest::newRow("clip cuts the rest") << clipped << QPoint(70, 60) << kWhite;
        QTest::newRow("excluded hole") << clipped << QPoint(20, 20) << kWhite;
        // A region of two squares, in device pixels.
        const QByteArray region =
            EmfWriter()
                .raw(Emr::ExtSelectClipRgn,
                     clipRegion(5, {QRect(0, 0, 300, 300), QRect(700, 700, 300, 300)}))
                .brush(1, red)
                .noPen()
                .rectangle(0, 0, 1000, 1000)
                .bytes();
        QTest::newRow("region's first square") << region << QPoint(15, 15) << red;
        QTest::newRow("region's second square") << region << QPoint(85, 85) << red;
        QTest::newRow("outside the region") << region << QPoint(50, 50) << kWhite;
    }
    {
        // SaveDC and RestoreDC bring back the clip and the brush.
        const QByteArray restored = EmfWriter()
                                        .brush(1, red)
                                        .record(Emr::SaveDc, {})
                                        .record(Emr::IntersectClipRect, {0, 0, 100, 100})
                                        .brush(2, blue)
                                        .record(Emr::RestoreDc, {-1})
                                        .noPen()
                                        .rectangle(0, 0, 1000, 1000)
                                        .bytes();
        QTest::newRow("restored brush and clip") << restored << QPoint(70, 70) << red;
        // A clip set again after it was lifted and something drawn without it holds as the
        // first time (Qt's painter once let a shape's fill past it).
        const QByteArray again = EmfWriter()
                                     .brush(1, red)
                                     .noPen()
                                     .record(Emr::IntersectClipRect, {0, 0, 500, 1000})
                                     .rectangle(0, 0, 100, 100)
                                     .record(Emr::ExtSelectClipRgn, {0, 5}) // no clip
                                     .rectangle(900, 900, 1000, 1000)
                                     .record(Emr::IntersectClipRect, {0, 0, 500, 1000})
                                     .record(Emr::ExcludeClipRect, {100, 100, 300, 300})
                                     .record(Emr::Ellipse, {0, 0, 1000, 1000})
                                     .bytes();
        QTest::newRow("clip set again, inside") << again << QPoint(40, 50) << red;
        QTest::newRow("clip set again, outside") << again << QPoint(70, 50) << kWhite;
        QTest::newRow("clip set again, its hole") << again << QPoint(20, 20) << kWhite;
        QTest::newRow("drawn while lifted") << again << QPoint(95, 95) << red;
    }
    {
        const QByteArray halved =
            EmfWriter()
                .record(Emr::SetWorldTransform, {floatBits(0.5f), 0, 0, floatBits(0.5f), 0, 0})
                .brush(1, red)
                .noPen()
                .rectangle(0, 0, 1000, 1000)
                .bytes();
        QTest::newRow("world scale inside") << halved << QPoint(40, 40) << red;
        QTest::newRow("world scale outside") << halved << QPoint(60, 60) << kWhite;
        const QByteArray moved =
            EmfWriter()
                .record(Emr::ModifyWorldTransform,
                        {floatBits(1), 0, 0, floatBits(1), floatBits(500), floatBits(0), 3})
                .brush(1, blue)
                .noPen()
                .rectangle(0, 0, 500, 1000)
                .bytes();
        QTest::newRow("world translation moves right") << moved << QPoint(70, 50) << blue;
        QTest::newRow("world translation leaves left") << moved << QPoint(30, 50) << kWhite;
    }
    {
        const QByteArray anisotropic = EmfWriter()
                                           .record(Emr::SetMapMode, {8})
                                           .record(Emr::SetWindowExtEx, {10, 10})
                                           .record(Emr::SetViewportExtEx, {1000, 1000})
                                           .record(Emr::SetWindowOrgEx, {0, 0})
                                           .brush(1, red)
                                           .noPen()
                                           .rectangle(5, 0, 10, 10)
                                           .bytes();
        QTest::newRow("anisotropic right half") << anisotropic << QPoint(75, 50) << red;
        QTest::newRow("anisotropic left half") << anisotropic << QPoint(25, 50) << kWhite;
        // MM_LOMETRIC: 0.1 mm units with y going up; 4 device pixels a millimetre.
        const QByteArray metric = EmfWriter()
                                      .record(Emr::SetMapMode, {2})
                                      .brush(1, blue)
                                      .noPen()
                                      .rectangle(0, 0, 1250, -1250)
                                      .bytes();
        QTest::newRow("lometric top left") << metric << QPoint(25, 25) << blue;
        QTest::newRow("lometric bottom") << metric << QPoint(25, 75) << kWhite;
    }
    {
        // A filled path of three lines.
        const QByteArray path = EmfWriter()
                                    .brush(1, blue)
                                    .record(Emr::BeginPath, {})
                                    .record(Emr::MoveToEx, {0, 0})
                                    .record(Emr::LineTo, {1000, 0})
                                    .record(Emr::LineTo, {1000, 1000})
                                    .record(Emr::EndPath, {})
                                    .record(Emr::FillPath, {0, 0, 0, 0})
                                    .bytes();
        QTest::newRow("filled path inside") << path << QPoint(80, 20) << blue;
        QTest::newRow("filled path outside") << path << QPoint(20, 80) << kWhite;
    }
}

void TestMetafile::drawsRecordsAtTheirPlace()
{
    mirvane::testing::verifyTablePixel();
}

void TestMetafile::drawsTextWithItsAlignment_data()
{
    QTest::addColumn<quint32>("align");
    QTest::addColumn<QPoint>("reference");
    QTest::addColumn<std::optional<qint32>>("advance");
    QTest::addColumn<QRect>("inked");
    QTest::addColumn<QRect>("blank");

    // TA_TOP | TA_LEFT: the text hangs below and right of its point.
    const std::optional<qint32> own;
    QTest::newRow("top left") << 0u << QPoint(100, 100) << own << QRect(10, 10, 50, 25)
                              << QRect(0, 50, 100, 50);
    // TA_BOTTOM | TA_RIGHT: it stands above and left of it.
    QTest::newRow("bottom right") << (8u | 2u) << QPoint(900, 900) << own << QRect(40, 60, 50, 30)
                                  << QRect(0, 0, 100, 50);
    // TA_BASELINE | TA_CENTER.
    QTest::newRow("baseline centre")
        << (24u | 6u) << QPoint(500, 500) << own << QRect(30, 25, 40, 25) << QRect(0, 60, 100, 40);
    // Advances of 30 pixels put the second M at 40 and the third at 70: a gap opens after the
    // first, and the third reaches past where the font's own spacing would end (about 75).
    QTest::newRow("own advances") << 0u << QPoint(100, 100) << std::optional<qint32>(300)
                                  << QRect(80, 10, 9, 25) << QRect(33, 0, 6, 100);
    // Advances of nothing strike the characters over each other: one M's place is inked.
    QTest::newRow("advances summing to nothing")
        << 0u << QPoint(100, 100) << std::optional<qint32>(0) << QRect(10, 10, 15, 25)
        << QRect(40, 0, 60, 100);
}

void TestMetafile::drawsTextWithItsAlignment()
{
    QFETCH(quint32, align);
    QFETCH(QPoint, reference);
    QFETCH(std::optional<qint32>, advance);
    QFETCH(QRect, inked);
    QFETCH(QRect, blank);
    const QImage image = rendered(blackText(
        Emr::ExtTextOutW, extTextOutW(reference.x(), reference.y(), QStringLiteral("MMM"), advance),
        align));
    QVERIFY(!image.isNull());
    QVERIFY(darkPixels(image, inked) > 50);
    QCOMPARE(darkPixels(image, blank), 0);
}

void TestMetafile::drawsTextOfEveryRecord_data()
{
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<QByteArray>("payload");

    QTest::newRow("small text, wide characters, bounds")
        << QByteArray("small") << smallTextOut(100, 100, QStringLiteral("MMM"), 0);
    QTest::newRow("small text, byte characters, no bounds")
        << QByteArray("small") << smallTextOut(100, 100, QStringLiteral("MMM"), 0x100 | 0x200);
    QTest::newRow("small text, byte characters, bounds")
        << QByteArray("small") << smallTextOut(100, 100, QStringLiteral("MMM"), 0x200);
    // Glyph indices of the font, not characters: the three M's as the font numbers them.
    const QFont font(QStringLiteral("DejaVu Sans"));
    const QList<quint32> glyphs =
        QRawFont::fromFont(font).glyphIndexesForString(QStringLiteral("MMM"));
    QString indices;
    for (quint32 glyph : glyphs)
        indices.append(QChar(static_cast<char16_t>(glyph)));
    QTest::newRow("glyph indices")
        << QByteArray("ext") << extTextOutW(100, 100, indices, std::nullopt, 0x10);
    QTest::newRow("glyph indices at advances")
        << QByteArray("ext") << extTextOutW(100, 100, indices, 150, 0x10);
}

// Every record of text draws the three M's below and right of (100, 100), and nothing lower.
void TestMetafile::drawsTextOfEveryRecord()
{
    QFETCH(QByteArray, kind);
    QFETCH(QByteArray, payload);
    const QImage image =
        rendered(blackText(kind == "small" ? Emr::SmallTextOut : Emr::ExtTextOutW, payload));
    QVERIFY(!image.isNull());
    QVERIFY(darkPixels(image, QRect(10, 10, 40, 25)) > 50);
    QCOMPARE(darkPixels(image, QRect(0, 50, 100, 50)), 0);
    QCOMPARE(darkPixels(image, QRect(0, 0, 100, 9)), 0);
}

// Glyph indices of a face that is not here would be other glyphs in its stand-in: none drawn.
void TestMetafile::leavesOutGlyphIndicesOfAMissingFace()
{
    const QByteArray indices = extTextOutW(100, 100, QStringLiteral("\x30\x31\x32"), 150, 0x10);
    const QImage image =
        rendered(blackText(Emr::ExtTextOutW, indices, 0, QStringLiteral("No Such Face Here")));
    QVERIFY(!image.isNull());
    QCOMPARE(darkPixels(image, image.rect()), 0);
}

void TestMetafile::cutsMitersAtTheLimit_data()
{
    QTest::addColumn<std::optional<quint32>>("limit");
    QTest::addColumn<bool>("sharp");
    // The apex's miter is five times the line's width: GDI's limit of ten keeps it whole.
    QTest::newRow("default limit") << std::optional<quint32>() << true;
    QTest::newRow("limit of ten") << std::optional<quint32>(10) << true;
    QTest::newRow("limit of four") << std::optional<quint32>(4) << false;
    QTest::newRow("limit of four as a float") << std::optional<quint32>(floatBits(4)) << false;
}

void TestMetafile::cutsMitersAtTheLimit()
{
    QFETCH(std::optional<quint32>, limit);
    QFETCH(bool, sharp);
    EmfWriter emf;
    if (limit)
        emf.record(Emr::SetMiterLimit, {*limit});
    // A 12-pixel pen with mitered joins over an apex at (50, 40); a whole miter reaches up to
    // row 10.
    emf.record(Emr::CreatePen, {1, 0x2000, 120, 0, 0}).record(Emr::SelectObject, {1});
    emf.raw(Emr::Polyline16, polygon16({{400, 890}, {500, 400}, {600, 890}}));
    const QImage image = rendered(emf.bytes());
    QVERIFY(!image.isNull());
    int top = image.height();
    for (int y = image.height() - 1; y >= 0; --y)
        if (qGray(image.pixel(49, y)) < 128 || qGray(image.pixel(50, y)) < 128)
            top = y;
    if (sharp)
        QVERIFY2(top <= 13, qPrintable(QString::number(top)));
    else
        QVERIFY2(top >= 16 && top < 40, qPrintable(QString::number(top)));
}

void TestMetafile::drawsThinLinesFainter_data()
{
    QTest::addColumn<quint32>("style");
    QTest::addColumn<qint32>("width"); // logical units, a tenth of a pixel each at 100 x 100
    QTest::addColumn<int>("grey");     // the line's pixels on white, at their darkest
    QTest::addColumn<bool>("gaps");
    QTest::newRow("solid, half a pixel") << 0u << 5 << 128 << false;
    QTest::newRow("solid, a fifth of a pixel") << 0u << 2 << 204 << false;
    QTest::newRow("solid, a pixel") << 0u << 10 << 0 << false;
    QTest::newRow("solid, three pixels") << 0u << 30 << 0 << false;
    QTest::newRow("dashed, half a pixel") << 1u << 5 << 128 << true;
}

// A black line thinner than a pixel is drawn a pixel wide and as much fainter; a wider one is
// black across its width. The line runs down the middle of column 50.
void TestMetafile::drawsThinLinesFainter()
{
    QFETCH(quint32, style);
    QFETCH(qint32, width);
    QFETCH(int, grey);
    QFETCH(bool, gaps);
    EmfWriter emf;
    emf.pen(1, style, width, qRgb(0, 0, 0));
    emf.raw(Emr::Polyline16, polygon16({{505, 100}, {505, 900}}));
    const QImage image = rendered(emf.bytes());
    QVERIFY(!image.isNull());
    int darkest = 255;
    int lightest = 0;
    for (int y = 20; y <= 80; ++y) {
        darkest = std::min(darkest, qGray(image.pixel(50, y)));
        lightest = std::max(lightest, qGray(image.pixel(50, y)));
        QVERIFY(near(image.pixel(47, y), kWhite));
        QVERIFY(near(image.pixel(53, y), kWhite));
        if (width < 10) {
            QVERIFY(near(image.pixel(49, y), kWhite));
            QVERIFY(near(image.pixel(51, y), kWhite));
        }
    }
    QVERIFY2(std::abs(darkest - grey) <= 8, qPrintable(QString::number(darkest)));
    if (gaps)
        QCOMPARE(lightest, 255);
    else
        QVERIFY2(std::abs(lightest - grey) <= 8, qPrintable(QString::number(lightest)));
}

// Vertical hatch lines repeat every 8 pixels from the brush origin, a point of the device.
void TestMetafile::startsHatchesAtTheBrushOrigin()
{
    const auto lines = [](std::optional<QPoint> origin) {
        EmfWriter emf;
        if (origin)
            emf.record(Emr::SetBrushOrgEx, {origin->x(), origin->y()});
        emf.record(Emr::CreateBrushIndirect, {1, 2, 0, 1}).record(Emr::SelectObject, {1});
        emf.noPen().rectangle(0, 0, 1000, 1000);
        const QImage image = rendered(emf.bytes());
        QList<int> columns;
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, 50)) < 128)
                columns.append(x);
        return columns;
    };
    const QList<int> plain = lines(std::nullopt);
    QVERIFY(plain.size() >= 10);
    // 40 device pixels are 4 of the drawing's: the lines move by half their period.
    const QList<int> moved = lines(QPoint(40, 0));
    QVERIFY(moved.size() >= 10);
    QCOMPARE((moved.first() - plain.first() + 8) % 8, 4);
}

void TestMetafile::givesTheFrameSizeAt96Dpi_data()
{
    QTest::addColumn<qint32>("right");
    QTest::addColumn<qint32>("bottom");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    // 2540 hundredths of a millimetre are an inch, 96 pixels.
    QTest::newRow("one by two inches") << 2540 << 5080 << 96 << 192;
    QTest::newRow("A4 landscape") << 29700 << 21000 << 1123 << 794;
    QTest::newRow("tiny frame is one pixel") << 10 << 10 << 1 << 1;
}

void TestMetafile::givesTheFrameSizeAt96Dpi()
{
    QFETCH(qint32, right);
    QFETCH(qint32, bottom);
    QFETCH(int, width);
    QFETCH(int, height);
    const auto metafile = Metafile::fromBytes(EmfWriter().frame(right, bottom).bytes());
    QVERIFY(metafile);
    QCOMPARE(metafile->pixelSize().width, width);
    QCOMPARE(metafile->pixelSize().height, height);
}

void TestMetafile::opensAMetafileFittedOnTheSurface_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QPoint>("red");
    QTest::addColumn<QPoint>("white");
    QTest::addColumn<QPoint>("margin");
    // The red half ends at x = 174.5 in window units.
    QTest::newRow("one device pixel a unit")
        << 1.0 << QPoint(100, 135) << QPoint(300, 135) << QPoint(100, 20);
    // Drawn at the device's pixels: the edge at 349 stays sharp within two of them.
    QTest::newRow("two device pixels a unit")
        << 2.0 << QPoint(347, 270) << QPoint(351, 270) << QPoint(200, 40);
}

void TestMetafile::opensAMetafileFittedOnTheSurface()
{
    QFETCH(qreal, ratio);
    QFETCH(QPoint, red);
    QFETCH(QPoint, white);
    QFETCH(QPoint, margin);
    // A frame of 2 x 1 inches fits as 351 x 176 at y = 47; its left half is red.
    const QByteArray bytes = EmfWriter()
                                 .frame(5080, 2540)
                                 .brush(1, qRgb(255, 0, 0))
                                 .noPen()
                                 .rectangle(0, 0, 101, 102)
                                 .bytes();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("chart.emf"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    PictureSurface surface(gradientStart(), ratio);
    surface.open(path);
    QCOMPARE(surface.pixelAt(red.x(), red.y()), mirvane::makeColor(255, 0, 0));
    QCOMPARE(surface.pixelAt(white.x(), white.y()), mirvane::clWhite);
    QCOMPARE(surface.pixelAt(margin.x(), margin.y()), mirvane::clWhite); // above the picture
}

void TestMetafile::drawsAPlaceableWmf()
{
    // Placeable header: box 0..1000 at 1000 units per inch; a red brush and a null pen.
    mirvane::testing::WmfWriter writer(mirvane::testing::WmfPlaceable{}, 2);
    writer.brush(0, qRgb(255, 0, 0)).pen(1, 5, 0, qRgb(0, 0, 0)).rectangle(0, 0, 500, 1000);
    const QByteArray wmf = writer.bytes();
    const auto metafile = Metafile::fromBytes(wmf);
    QVERIFY(metafile);
    QCOMPARE(metafile->kind(), mirvane::metafile::Kind::Wmf);
    QCOMPARE(metafile->pixelSize().width, 96);
    QCOMPARE(metafile->pixelSize().height, 96);
    const QImage image = metafile->render(QSize(100, 100)).convertToFormat(QImage::Format_RGB32);
    QVERIFY(near(image.pixel(25, 50), qRgb(255, 0, 0)));
    QVERIFY(near(image.pixel(75, 50), kWhite));
}

void TestMetafile::refusesDamagedFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray good = richFixture();
    QTest::newRow("cut inside a record") << good.left(good.size() - 30);
    QTest::newRow("no end record") << EmfWriter().rectangle(0, 0, 10, 10).bytes(false);
    QByteArray oddSize = good;
    oddSize[88 + 4] = char(oddSize[88 + 4] + 2); // the first record's size, no longer 4-aligned
    QTest::newRow("record size not a multiple of 4") << oddSize;
    QByteArray pastEnd = good;
    pastEnd[88 + 6] = char(0x40); // the first record's size, now megabytes
    QTest::newRow("record past the file's end") << pastEnd;
    QTest::newRow("polygon counting a billion points")
        << EmfWriter().record(Emr::Polygon16, {0, 0, 0, 0, 0x40000000, 0}).bytes();
    QByteArray text = extTextOutW(0, 0, QStringLiteral("abc"));
    text.replace(40, 4, QByteArray("\xF0\xFF\xFF\x7F", 4)); // the string's offset
    QTest::newRow("text string far outside its record")
        << EmfWriter().raw(Emr::ExtTextOutW, text).bytes();
    QByteArray count = extTextOutW(0, 0, QStringLiteral("abc"));
    count.replace(36, 4, QByteArray("\x00\x00\x00\x40", 4)); // the character count
    QTest::newRow("text counting a billion characters")
        << EmfWriter().raw(Emr::ExtTextOutW, count).bytes();
    QByteArray dib = stretchDib(0, 0, 100, 100, 2, 2, {kWhite, kWhite, kWhite, kWhite});
    dib.replace(48, 4, QByteArray("\xFF\xFF\xFF\x7F", 4)); // offBitsSrc
    QTest::newRow("bitmap bits far outside") << EmfWriter().raw(Emr::StretchDiBits, dib).bytes();
    QByteArray wide = stretchDib(0, 0, 100, 100, 2, 2, {kWhite, kWhite, kWhite, kWhite});
    wide.replace(72 + 4, 4, QByteArray("\x00\x00\x01\x00", 4)); // biWidth 65536 x 2 rows
    QTest::newRow("bitmap wider than its bits")
        << EmfWriter().raw(Emr::StretchDiBits, wide).bytes();
    QByteArray noDevice = good;
    noDevice.replace(72, 4, QByteArray(4, '\0'));
    QTest::newRow("reference device without size") << noDevice;
    QTest::newRow("header only") << good.left(88);
    QTest::newRow("not a metafile at all") << QByteArray("plain text, renamed to .emf");
}

void TestMetafile::refusesDamagedFiles()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    QCOMPARE(openThroughSurface(bytes, dir.filePath(QStringLiteral("damaged.emf"))),
             Opening::Refused);
}

void TestMetafile::refusesAFilePastTheDrawingBudget()
{
    // Each of these rectangles covers the whole drawing; enough of them are past the budget,
    // while the same file with a few of them opens.
    const auto many = [](int count) {
        EmfWriter emf;
        emf.brush(1, qRgb(10, 10, 10));
        for (int i = 0; i < count; ++i)
            emf.rectangle(0, 0, 1000, 1000);
        return emf.bytes();
    };
    const auto few = Metafile::fromBytes(many(10));
    QVERIFY(few);
    QVERIFY(!few->render(QSize(351, 351)).isNull());
    QVERIFY(few->lastWork() < mirvane::metafile::kMaxWorkUnits / 10);
    const auto lots = Metafile::fromBytes(many(40000));
    QVERIFY(lots);
    QVERIFY(lots->render(QSize(351, 351)).isNull());
    QVERIFY(lots->lastWork() > mirvane::metafile::kMaxWorkUnits);

    // Region clips joined and cut again and again grow into many rectangles; their cost is
    // counted by those rectangles.
    EmfWriter regions;
    for (int i = 0; i < 20000; ++i) {
        std::vector<QRect> squares;
        for (int r = 0; r < 64; ++r)
            squares.emplace_back((i * 37 + r * 151) % 990, (i * 53 + r * 97) % 990, 7, 7);
        regions.raw(Emr::ExtSelectClipRgn, clipRegion(i % 2 == 0 ? 2 : 3, squares));
    }
    const auto clipped = Metafile::fromBytes(regions.bytes());
    QVERIFY(clipped);
    QVERIFY(clipped->render(QSize(351, 351)).isNull());
}

void TestMetafile::refusesAFileOfEmfPlusAlone()
{
    // A comment holding an EMF+ record (here an EMF+ header), and nothing else to draw.
    QByteArray comment;
    put32(comment, 32);         // size of the comment's data
    put32(comment, 0x2B464D45); // "EMF+"
    for (quint32 v : {0x4001u, 28u, 16u, 0xDBC01002u, 0u, 96u, 96u})
        put32(comment, v);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plus.emf"));
    QCOMPARE(openThroughSurface(EmfWriter().raw(Emr::GdiComment, comment).bytes(), path),
             Opening::Refused);
    // The same header marked dual, with EMF records that draw, does not stop it.
    QByteArray dual;
    put32(dual, 32);
    put32(dual, 0x2B464D45);
    for (quint32 v : {0x00014001u, 28u, 16u, 0xDBC01002u, 0u, 96u, 96u})
        put32(dual, v);
    QCOMPARE(openThroughSurface(EmfWriter()
                                    .raw(Emr::GdiComment, dual)
                                    .brush(1, qRgb(1, 2, 3))
                                    .rectangle(0, 0, 500, 500)
                                    .bytes(),
                                path),
             Opening::Opened);
    // An EMF with nothing to draw at all is an empty picture, shown as white.
    QCOMPARE(openThroughSurface(EmfWriter().bytes(), path), Opening::Opened);
}

void TestMetafile::survivesMutatedFiles()
{
    // Cut, flipped and overwritten copies of a fixture with records of many kinds: each opens
    // or is refused cleanly; the sanitizers watch the rest.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("mutated.emf"));
    const QByteArray good = richFixture();
    QCOMPARE(openThroughSurface(good, path), Opening::Opened);
    Openings openings;
    Openings cut;
    for (qsizetype length = 0; length < good.size(); length += 7)
        cut.add(openThroughSurface(good.left(length), path));
    // A file cut anywhere before its end record is damaged.
    QCOMPARE(cut.refused, cut.total());
    QRandomGenerator random(20261222);
    for (int i = 0; i < 300; ++i) {
        QByteArray bytes = good;
        const int flips = 1 + int(random.bounded(4));
        for (int f = 0; f < flips; ++f) {
            const auto at = qsizetype(random.bounded(quint32(bytes.size())));
            bytes[at] = char(bytes[at] ^ char(1 << random.bounded(8)));
        }
        openings.add(openThroughSurface(bytes, path));
    }
    const quint32 huge[] = {0x7FFFFFFF, 0xFFFFFFFF, 0x80000000, 0x40000000};
    for (qsizetype at = 88; at + 4 <= good.size(); at += 4) {
        QByteArray bytes = good;
        const quint32 value = huge[(at / 4) % 4];
        QByteArray word;
        put32(word, value);
        bytes.replace(at, 4, word);
        openings.add(openThroughSurface(bytes, path));
    }
    qInfo("%d of %d mutated fixtures refused", openings.refused, openings.total());
    QCOMPARE(openings.wrong, 0);
    // Both ways are taken: many changes leave a drawable file, many make it damaged.
    QVERIFY(openings.refused > openings.total() / 10);
    QVERIFY(openings.opened > openings.total() / 10);
}

void TestMetafile::survivesMutatedSampleFiles()
{
    // The smallest real file that holds each of these records (bitmaps, text, region clips,
    // pattern brushes, paths), flipped and with record fields made huge.
    const QDir samples(QStringLiteral(MIRVANE_SHARED_TESTDATA "/metafiles/emf"));
    if (!samples.exists())
        QSKIP("the shared metafile samples are not here");
    const std::uint32_t wanted[] = {76, 81, 84, 83, 75, 94, 59, 36, 44};
    std::map<std::uint32_t, QByteArray> smallest;
    for (const QFileInfo &info : samples.entryInfoList({QStringLiteral("*.emf")}, QDir::Files)) {
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        const std::span<const std::uint8_t> span(
            reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size()));
        try {
            const auto document = mirvane::metafile::parseEmf(span);
            for (const auto &record : document.records) {
                for (std::uint32_t type : wanted) {
                    auto &best = smallest[type];
                    if (record.type() == type && (best.isEmpty() || bytes.size() < best.size()))
                        best = bytes;
                }
            }
        } catch (const mirvane::metafile::MetafileError &) {
        }
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("mutated.emf"));
    QRandomGenerator random(4242);
    Openings openings;
    int played = 0;
    for (const auto &[type, good] : smallest) {
        if (good.isEmpty())
            continue;
        ++played;
        QCOMPARE(openThroughSurface(good, path), Opening::Opened);
        // Half a file has lost its end record: damaged.
        QCOMPARE(openThroughSurface(good.left(good.size() / 2), path), Opening::Refused);
        for (int i = 0; i < 40; ++i) {
            QByteArray bytes = good;
            const auto at = qsizetype(random.bounded(quint32(bytes.size() / 4))) * 4;
            if (i % 2 == 0) {
                bytes[at] = char(bytes[at] ^ char(1 << random.bounded(8)));
            } else {
                QByteArray word;
                put32(word, i % 4 == 1 ? 0x7FFFFFFFu : 0xFFFFFFF0u);
                bytes.replace(at, 4, word);
            }
            openings.add(openThroughSurface(bytes, path));
        }
    }
    qInfo("%d of %d mutated sample files refused", openings.refused, openings.total());
    QVERIFY(played >= 5);
    QCOMPARE(openings.wrong, 0);
    QVERIFY(openings.refused > 0);
    QVERIFY(openings.opened > 0);
}

void TestMetafile::opensEverySampleFile()
{
    const QDir root(QStringLiteral(MIRVANE_SHARED_TESTDATA "/metafiles"));
    if (!root.exists())
        QSKIP("the shared metafile samples are not here");
    QTemporaryDir dir;
    int opened = 0;
    int refusedDamaged = 0;
    int refusedEmfPlus = 0;
    QStringList failures;
    std::uint64_t mostWork = 0;
    QString mostWorkFile;
    QDirIterator files(root.path(), {QStringLiteral("*.emf"), QStringLiteral("*.wmf")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const bool damaged = path.contains(QStringLiteral("/emf-corrupted/"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // Through the program's open path: opens, or is refused with the one message.
        PictureSurface surface(gradientStart());
        const QImage before = surface.image();
        bool ok = true;
        try {
            surface.open(path);
        } catch (const std::runtime_error &error) {
            QCOMPARE(QByteArray(error.what()), QByteArray("Invalid floating point operation"));
            QCOMPARE(surface.image(), before);
            ok = false;
        }
        if (ok) {
            ++opened;
            const auto metafile = Metafile::fromBytes(bytes);
            QVERIFY(metafile);
            (void)metafile->render(QSize(351, 270));
            if (metafile->lastWork() > mostWork) {
                mostWork = metafile->lastWork();
                mostWorkFile = QFileInfo(path).fileName();
            }
        } else if (damaged) {
            ++refusedDamaged;
        } else if (onlyEmfPlus(bytes)) {
            ++refusedEmfPlus;
        } else {
            failures.append(QFileInfo(path).fileName());
        }
    }
    qInfo("%d sample metafiles opened, %d damaged ones reported, %d of EMF+ alone reported; "
          "most work %llu (%s)",
          opened, refusedDamaged, refusedEmfPlus, static_cast<unsigned long long>(mostWork),
          qPrintable(mostWorkFile));
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char(' '))));
    QVERIFY(opened > 200);
    // Real files stay far below the budget, which is there for garbled ones.
    QVERIFY(mostWork < mirvane::metafile::kMaxWorkUnits / 4);
    QVERIFY(refusedDamaged > 0);
}

QTEST_MAIN(TestMetafile)
#include "test_metafile.moc"
