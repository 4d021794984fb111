// The faces that office metafiles name are drawn with their metric-compatible stand-ins, and
// the symbol faces' codes with the stand-in's glyphs.

#include "picture/metafile/font_faces.h"
#include "tests/picture/metafile_checks.h"
#include "tests/support/metafile_writer.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QRawFont>
#include <QTest>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

using mirvane::metafile::familiesFor;
using mirvane::metafile::recodeForFace;
using mirvane::metafile::SearchedScripts;
using mirvane::metafile::TextDrawing;
using mirvane::metafile::textUnits;

namespace {

using Emr = mirvane::metafile::EmfRecord;
using mirvane::testing::EmfWriter;
using mirvane::testing::extTextOutW;
using mirvane::testing::logFont;
using mirvane::testing::rendered;

const QString Symbola = QStringLiteral("Symbola");

QFont fontFor(const QString &face)
{
    QFont font;
    font.setFamilies(familiesFor(face));
    font.setPixelSize(40);
    return font;
}

// The family Qt draws the font with, without the foundry it adds to a family that more than
// one foundry makes ("Name [URW ]").
QString drawnWith(const QFont &font)
{
    const QString family = QFontInfo(font).family();
    return family.left(family.indexOf(QLatin1String(" [")));
}

// Why the symbol face's codes cannot be checked against Symbola's characters here, if they
// cannot.
QString symbolaMissingFor(const QString &face)
{
    if (QFontDatabase::hasFamily(face))
        return QStringLiteral("The symbol face itself is installed");
    if (drawnWith(fontFor(face)) != Symbola)
        return QStringLiteral("Symbola is not installed");
    return {};
}

// Black text in the face, height pixels high on a 100 x 100 drawing, at (x, y) in tenths of a
// pixel; with an advance, each character that far from the one before.
QImage blackText(const QString &face, int height, QPoint at, const QString &text,
                 std::optional<qint32> advance = std::nullopt)
{
    return rendered(EmfWriter()
                        .raw(Emr::ExtCreateFontIndirectW, logFont(1, -10 * height, face))
                        .record(Emr::SelectObject, {1})
                        .record(Emr::SetBkMode, {1})
                        .record(Emr::SetTextColor, {0})
                        .raw(Emr::ExtTextOutW, extTextOutW(at.x(), at.y(), text, advance))
                        .bytes());
}

bool inked(const QImage &image, int x, int y)
{
    return qGray(image.pixel(x, y)) < 128;
}

// The smallest rectangle of the area holding every dark pixel in it (null when there is none).
QRect inkBox(const QImage &image, const QRect &area)
{
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (inked(image, x, y))
                box |= QRect(x, y, 1, 1);
    return box;
}

// True when each side of the box has, within its outer eighth, a line inked along at least
// 80 % of that side: a box's outline does, a letter does not.
bool outlinedBox(const QImage &image, const QRect &box)
{
    const auto rowInk = [&](int y) {
        int n = 0;
        for (int x = box.left(); x <= box.right(); ++x)
            n += inked(image, x, y) ? 1 : 0;
        return n;
    };
    const auto columnInk = [&](int x) {
        int n = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            n += inked(image, x, y) ? 1 : 0;
        return n;
    };
    const int band = std::max(1, box.height() / 8);
    const auto side = [&](auto ink, int from, int step, int length) {
        for (int i = 0; i < band; ++i)
            if (ink(from + i * step) * 10 >= length * 8)
                return true;
        return false;
    };
    return side(rowInk, box.top(), 1, box.width()) && side(rowInk, box.bottom(), -1, box.width()) &&
           side(columnInk, box.left(), 1, box.height()) &&
           side(columnInk, box.right(), -1, box.height());
}

} // namespace

class TestMetafileFonts : public QObject
{
    Q_OBJECT

private slots:
    void namedFacesResolveToTheirStandIns_data();
    void namedFacesResolveToTheirStandIns();
    void unknownFacesAreLookedUpAsNamed();
    void symbolFaceCodesBecomeTheirCharacters_data();
    void symbolFaceCodesBecomeTheirCharacters();
    void everySymbolFaceCharacterHasAGlyph();
    void wingdingsBulletsAreDrawnAsTheirCharacters();
    void eachAdvanceStaysWithItsCharacter();
    void drawsAWingdings2CheckBoxAsABox_data();
    void drawsAWingdings2CheckBoxAsABox();
    void placesAFollowingGlyphAtItsAdvance();
    void setsTextInGdisCharacterCell_data();
    void setsTextInGdisCharacterCell();
    void chargesTextThatCostsFarMoreThanItsGlyphs_data();
    void chargesTextThatCostsFarMoreThanItsGlyphs();
};

void TestMetafileFonts::namedFacesResolveToTheirStandIns_data()
{
    QTest::addColumn<QString>("face");
    QTest::addColumn<QString>("standIn");
    QTest::newRow("Arial") << "Arial"
                           << "Liberation Sans";
    QTest::newRow("arial, as some files spell it") << "arial"
                                                   << "Liberation Sans";
    QTest::newRow("Times New Roman") << "Times New Roman"
                                     << "Liberation Serif";
    QTest::newRow("Courier New") << "Courier New"
                                 << "Liberation Mono";
    QTest::newRow("Calibri") << "Calibri"
                             << "Carlito";
    QTest::newRow("Cambria") << "Cambria"
                             << "Caladea";
    QTest::newRow("Symbol") << "Symbol"
                            << "Standard Symbols PS";
    QTest::newRow("Wingdings") << "Wingdings"
                               << "Symbola";
    QTest::newRow("Wingdings 2") << "Wingdings 2"
                                 << "Symbola";
    QTest::newRow("wingdings 3, as some files spell it") << "wingdings 3"
                                                         << "Symbola";
    QTest::newRow("Webdings") << "Webdings"
                              << "Symbola";
}

void TestMetafileFonts::namedFacesResolveToTheirStandIns()
{
    QFETCH(QString, face);
    QFETCH(QString, standIn);
    if (QFontDatabase::hasFamily(face))
        QSKIP("The named face itself is installed");
    if (!QFontDatabase::hasFamily(standIn))
        QSKIP("The stand-in face is not installed");
    QCOMPARE(drawnWith(fontFor(face)), standIn);
}

void TestMetafileFonts::unknownFacesAreLookedUpAsNamed()
{
    QCOMPARE(familiesFor(QStringLiteral("Segoe UI")), QStringList{QStringLiteral("Segoe UI")});
    // Text in an ordinary face is never recoded, whatever its characters.
    const QString text = QStringLiteral("l\uF06C\u00FC");
    QCOMPARE(recodeForFace(QStringLiteral("Arial"), fontFor(QStringLiteral("Arial")), text), text);
}

void TestMetafileFonts::symbolFaceCodesBecomeTheirCharacters_data()
{
    QTest::addColumn<QString>("face");
    QTest::addColumn<QString>("codes");
    QTest::addColumn<QString>("characters");
    // Characters past U+FFFF are a surrogate pair each.
    const auto wide = [](char32_t c) { return QString::fromUcs4(&c, 1); };
    QTest::newRow("Wingdings pencil, bullet, check mark, box with check")
        << "Wingdings" << QStringLiteral("!\u009F\u00FC\u00FE")
        << wide(0x1F589) + QStringLiteral("\u2022\u2713") + wide(0x1F5F9);
    QTest::newRow("Wingdings, at the private-use codes, spelt WingDings")
        << "WingDings" << QStringLiteral("\uF021\uF046\uF0E8")
        << wide(0x1F589) + QStringLiteral("\u261E") + wide(0x1F87A);
    QTest::newRow("Wingdings 2 check boxes and a check mark")
        << "Wingdings 2" << QStringLiteral("RT\uF0A3P")
        << QStringLiteral("\u2611\u2612\u25A1") + wide(0x1F5F8);
    QTest::newRow("Wingdings 3 arrows and triangles")
        << "Wingdings 3" << QStringLiteral("!\uF022p\u0080")
        << QStringLiteral("\u2B60\u2B62\u25B2") + wide(0x1F783);
    QTest::newRow("Webdings spider, heavy check mark, cat")
        << "Webdings" << QStringLiteral("!a\uF0F6")
        << wide(0x1F577) + QStringLiteral("\u2714") + wide(0x1F408);
    // Codes whose glyph has no character stay as they are (moved down from U+F0xx); so do a
    // space and characters past the face's codes.
    QTest::newRow("unmapped: the Windows logo, Wingdings' 0x7F, a space")
        << "Wingdings" << QStringLiteral("\u00FF\uF0FF\u007F \u0100")
        << QStringLiteral("\u00FF\u00FF\u007F \u0100");
    QTest::newRow("unmapped: Wingdings 2 past its last glyph")
        << "Wingdings 2" << QStringLiteral("\uF0FA\u00FE") << QStringLiteral("\u00FA\u00FE");
    QTest::newRow("unmapped: Wingdings 3 past its last glyph")
        << "Wingdings 3" << QStringLiteral("\u00F1\uF0FF") << QStringLiteral("\u00F1\u00FF");
}

void TestMetafileFonts::symbolFaceCodesBecomeTheirCharacters()
{
    QFETCH(QString, face);
    QFETCH(QString, codes);
    QFETCH(QString, characters);
    if (const QString why = symbolaMissingFor(face); !why.isEmpty())
        QSKIP(qPrintable(why));
    QCOMPARE(recodeForFace(face, fontFor(face), codes), characters);
}

// Symbola is chosen for having every character the four faces' codes stand for: each code with
// a character is recoded to one that Symbola draws.
void TestMetafileFonts::everySymbolFaceCharacterHasAGlyph()
{
    // The codes from 0x21 to 0xFF that Unicode has a character for, face by face.
    const std::array<std::pair<const char *, int>, 4> faces{{
        {"Wingdings", 221},
        {"Wingdings 2", 216},
        {"Wingdings 3", 207},
        {"Webdings", 222},
    }};
    for (const auto &[face, characters] : faces) {
        const QString name = QString::fromLatin1(face);
        if (const QString why = symbolaMissingFor(name); !why.isEmpty())
            QSKIP(qPrintable(why));
        const QFont font = fontFor(name);
        const QRawFont raw = QRawFont::fromFont(font);
        int recoded = 0;
        for (char16_t code = 0x21; code <= 0xFF; ++code) {
            const QString c = recodeForFace(name, font, QString(QChar(code)));
            if (c == QString(QChar(code)))
                continue;
            ++recoded;
            const QList<quint32> glyphs = raw.glyphIndexesForString(c);
            QVERIFY2(glyphs.size() == 1 && glyphs.front() != 0,
                     qPrintable(QStringLiteral("%1 0x%2").arg(name).arg(code, 0, 16)));
        }
        QVERIFY2(recoded == characters,
                 qPrintable(QStringLiteral("%1: %2 codes recoded").arg(name).arg(recoded)));
    }
}

void TestMetafileFonts::wingdingsBulletsAreDrawnAsTheirCharacters()
{
    if (QFontDatabase::hasFamily(QStringLiteral("Wingdings")) ||
        !QFontDatabase::hasFamily(QStringLiteral("OpenSymbol")))
        QSKIP("Wingdings is installed, or OpenSymbol is not");
    // As on a machine without Symbola: OpenSymbol draws the characters it has, and for the
    // bullets it lacks the nearest it has.
    QFont font;
    font.setFamilies({QStringLiteral("Wingdings"), QStringLiteral("OpenSymbol")});
    font.setPixelSize(40);
    // A round bullet (U+26AB, missing), a square one and a check mark, in the face's codes
    // and moved to U+F0xx.
    const QString recoded =
        recodeForFace(QStringLiteral("Wingdings"), font, QStringLiteral("l\uF0A7\u00FC"));
    QCOMPARE(recoded, QStringLiteral("\u25CF\u25AA\u2713"));
    const QList<quint32> glyphs = QRawFont::fromFont(font).glyphIndexesForString(recoded);
    QCOMPARE(glyphs.size(), 3);
    QVERIFY(!glyphs.contains(0u));
    // Symbol's stand-in keeps Symbol's codes: only the moved codes come back.
    const QFont symbol = fontFor(QStringLiteral("Symbol"));
    if (!QFontInfo(symbol).family().startsWith(QLatin1String("Symbol")))
        QCOMPARE(recodeForFace(QStringLiteral("Symbol"), symbol, QStringLiteral("a\uF062")),
                 QStringLiteral("ab"));
}

// A file gives one advance a code; a code that becomes a surrogate pair keeps it on its first
// unit, and the second unit advances nothing.
void TestMetafileFonts::eachAdvanceStaysWithItsCharacter()
{
    const QString face = QStringLiteral("Wingdings");
    if (const QString why = symbolaMissingFor(face); !why.isEmpty())
        QSKIP(qPrintable(why));
    const QFont font = fontFor(face);
    std::vector<double> advances{10, 20, 30, 40};
    // The pencil (U+1F589), a bullet (U+2022), the pencil again, an unmapped code.
    const QString recoded = recodeForFace(face, font, QStringLiteral("!\uF09F!\u00FF"), &advances);
    QCOMPARE(recoded.size(), 6);
    QCOMPARE(advances, (std::vector<double>{10, 0, 20, 30, 0, 40}));
    // More advances than characters: the extra ones stay; fewer: the characters past them
    // have none.
    std::vector<double> more{10, 20, 30};
    QCOMPARE(recodeForFace(face, font, QStringLiteral("!\u009F"), &more).size(), 3);
    QCOMPARE(more, (std::vector<double>{10, 0, 20, 30}));
    std::vector<double> fewer{10};
    QCOMPARE(recodeForFace(face, font, QStringLiteral("\u009F!"), &fewer).size(), 3);
    QCOMPARE(fewer, std::vector<double>{10});
    // Text of another face keeps its advances untouched.
    std::vector<double> plain{10, 20};
    QCOMPARE(recodeForFace(QStringLiteral("Arial"), fontFor(QStringLiteral("Arial")),
                           QStringLiteral("!!"), &plain),
             QStringLiteral("!!"));
    QCOMPARE(plain, (std::vector<double>{10, 20}));
}

void TestMetafileFonts::drawsAWingdings2CheckBoxAsABox_data()
{
    QTest::addColumn<QString>("code");
    QTest::newRow("box with check, R") << QStringLiteral("R");
    QTest::newRow("box with check, at U+F052") << QStringLiteral("\uF052");
    QTest::newRow("empty box, at U+F0A3") << QStringLiteral("\uF0A3");
}

void TestMetafileFonts::drawsAWingdings2CheckBoxAsABox()
{
    QFETCH(QString, code);
    const QString face = QStringLiteral("Wingdings 2");
    if (!QFontDatabase::hasFamily(face) && !QFontDatabase::hasFamily(Symbola))
        QSKIP("Neither Wingdings 2 nor Symbola is installed");
    const QImage image = blackText(face, 70, QPoint(150, 150), code);
    QVERIFY(!image.isNull());
    const QRect box = inkBox(image, image.rect());
    QVERIFY2(box.width() >= 25 && box.height() >= 25,
             qPrintable(QStringLiteral("ink only in %1 x %2").arg(box.width()).arg(box.height())));
    // A check box is about as wide as it is high.
    QVERIFY(box.width() * 4 >= box.height() * 3 && box.height() * 4 >= box.width() * 3);
    QVERIFY(outlinedBox(image, box));
    // The letter the code is in a text face is no box.
    const QImage letter =
        blackText(QStringLiteral("DejaVu Sans"), 70, QPoint(150, 150), QStringLiteral("R"));
    QVERIFY(!outlinedBox(letter, inkBox(letter, letter.rect())));
}

// The pencil is one code of the file and two UTF-16 units drawn: the square after it still sits
// at the file's advance, not one advance further.
void TestMetafileFonts::placesAFollowingGlyphAtItsAdvance()
{
    const QString face = QStringLiteral("Wingdings");
    if (const QString why = symbolaMissingFor(face); !why.isEmpty())
        QSKIP(qPrintable(why));
    // The pencil from x 10, the black square (U+25FC) 40 pixels on.
    const QImage image = blackText(face, 20, QPoint(100, 100), QStringLiteral("!n"), 400);
    QVERIFY(!image.isNull());
    const QRect pencil = inkBox(image, QRect(0, 0, 45, 100));
    const QRect square = inkBox(image, QRect(45, 0, 55, 100));
    QVERIFY(!pencil.isNull());
    QVERIFY(!square.isNull());
    QVERIFY2(
        square.left() >= 48 && square.right() <= 72,
        qPrintable(
            QStringLiteral("the square spans x %1 to %2").arg(square.left()).arg(square.right())));
    QVERIFY(outlinedBox(image, square)); // a solid square, not the letter n
}

void TestMetafileFonts::setsTextInGdisCharacterCell_data()
{
    // The stand-in faces' cells as GDI reads them (usWinAscent and usWinDescent, in ems).
    QTest::addColumn<QString>("face");
    QTest::addColumn<QString>("standIn");
    QTest::addColumn<double>("ascent");
    QTest::addColumn<double>("descent");
    QTest::newRow("Cambria, whose face asks for its typographic cell") << "Cambria"
                                                                       << "Caladea" << 1.05 << 0.25;
    QTest::newRow("Calibri") << "Calibri"
                             << "Carlito" << 1950.0 / 2048 << 550.0 / 2048;
    QTest::newRow("Arial") << "Arial"
                           << "Liberation Sans" << 1854.0 / 2048 << 434.0 / 2048;
}

void TestMetafileFonts::setsTextInGdisCharacterCell()
{
    QFETCH(QString, face);
    QFETCH(QString, standIn);
    QFETCH(double, ascent);
    QFETCH(double, descent);
    if (QFontDatabase::hasFamily(face) || drawnWith(fontFor(face)) != standIn)
        QSKIP("The stand-in face is not what draws the named face here");
    // Text set at its top: the baseline lies the cell's ascent below it.
    const QImage em = blackText(face, 40, QPoint(100, 0), QStringLiteral("H"));
    const QRect letter = inkBox(em, em.rect());
    QVERIFY(!letter.isNull());
    QVERIFY2(std::abs(letter.bottom() + 1 - ascent * 40) <= 1.0,
             qPrintable(
                 QStringLiteral("baseline %1, not %2").arg(letter.bottom() + 1).arg(ascent * 40)));
    // A positive height is the whole cell's: the em is that share of the height.
    const QImage cell =
        rendered(EmfWriter()
                     .raw(Emr::ExtCreateFontIndirectW, logFont(1, 400, face))
                     .record(Emr::SelectObject, {1})
                     .record(Emr::SetBkMode, {1})
                     .record(Emr::SetTextColor, {0})
                     .raw(Emr::ExtTextOutW, extTextOutW(100, 0, QStringLiteral("H")))
                     .bytes());
    const QRect smaller = inkBox(cell, cell.rect());
    QVERIFY(!smaller.isNull());
    const double share = static_cast<double>(smaller.height()) / letter.height();
    QVERIFY2(std::abs(share - 1 / (ascent + descent)) <= 0.04,
             qPrintable(QStringLiteral("the letter %1 as tall, not %2")
                            .arg(share)
                            .arg(1 / (ascent + descent))));
}

void TestMetafileFonts::chargesTextThatCostsFarMoreThanItsGlyphs_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("alone");
    QTest::addColumn<bool>("wrapped");
    QTest::addColumn<qulonglong>("units");
    const auto repeated = [](const QString &part, int times) { return part.repeated(times); };
    const QString devanagari = QString::fromUtf16(u"\u0915\u093f"); // DejaVu Sans has none
    const QString han = QString::fromUtf16(u"\u4e00");
    const QString astral = QString::fromUtf16(u"\U00020000");
    const QString acute = QString::fromUtf16(u"\u0301");
    const QString lineSeparator = QString::fromUtf16(u"\u2028");
    QTest::newRow("Latin the face has, laid out as a whole")
        << QStringLiteral("Mixing paints") << false << false << 0ull;
    QTest::newRow("a change of script starts a run to shape")
        << QStringLiteral("ab \u03b1\u03b2 \u0436\u0437, cd") << false << false
        << qulonglong(3 * 300);
    QTest::newRow("drawn a character at a time")
        << QStringLiteral("Mixing \u03b1") << true << false << qulonglong(8 * 200);
    QTest::newRow("Devanagari: one search, each character drawn alone")
        << repeated(devanagari, 10) << true << false << qulonglong(500'000 + 20 * 1'200);
    QTest::newRow("Devanagari in a run")
        << repeated(devanagari, 10) << false << false << qulonglong(500'000 + 20 * 100);
    QTest::newRow("two scripts: a search each")
        << devanagari + han << true << false << qulonglong(2 * 500'000 + 3 * 1'200);
    QTest::newRow("a character past U+FFFF is one character")
        << astral + astral << true << false << qulonglong(500'000 + 2 * 1'200);
    QTest::newRow("30 marks on a letter")
        << QStringLiteral("a") + repeated(acute, 30) << false << false << 0ull;
    QTest::newRow("40 marks on a letter, twice")
        << repeated(QStringLiteral("a") + repeated(acute, 40), 2) << false << false
        << qulonglong(2 * 10 * 2'000);
    QTest::newRow("line breaks, and controls that end runs but are no characters to look for")
        << QStringLiteral("a\nb\r\tc\u200d") + lineSeparator << false << false
        << qulonglong(3 * 400 + 3 * 300);
    QTest::newRow("spaces, wrapped")
        << QStringLiteral("a b c") << false << true << qulonglong(2 * 400);
    QTest::newRow("spaces, on one line") << QStringLiteral("a b c") << false << false << 0ull;
}

// Each kind of text charged at what Qt takes to draw it, so that a file of it is refused
// before it holds the open for seconds; what the face has, in short runs, costs nothing more.
void TestMetafileFonts::chargesTextThatCostsFarMoreThanItsGlyphs()
{
    QFETCH(QString, text);
    QFETCH(bool, alone);
    QFETCH(bool, wrapped);
    QFETCH(qulonglong, units);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(20);
    const QRawFont face = QRawFont::fromFont(font);
    if (face.familyName() != QStringLiteral("DejaVu Sans"))
        QSKIP("DejaVu Sans is not installed");
    SearchedScripts searched;
    const TextDrawing drawing{.alone = alone, .wrapped = wrapped};
    QCOMPARE(qulonglong(textUnits(face, text, searched, drawing)), units);
    // The searches are made once a font: drawn again, its characters cost only themselves.
    const qulonglong searches = (units / 500'000) * 500'000;
    QCOMPARE(qulonglong(textUnits(face, text, searched, drawing)), units - searches);
}

QTEST_MAIN(TestMetafileFonts)
#include "test_metafile_fonts.moc"
