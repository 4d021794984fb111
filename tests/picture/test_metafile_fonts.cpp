// The faces that office metafiles name are drawn with their metric-compatible stand-ins, and
// the symbol faces' codes with the stand-in's glyphs.

#include "picture/metafile/font_faces.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QRawFont>
#include <QTest>

using mirvane::metafile::familiesFor;
using mirvane::metafile::recodeForFace;

namespace {

QFont fontFor(const QString &face)
{
    QFont font;
    font.setFamilies(familiesFor(face));
    font.setPixelSize(40);
    return font;
}

} // namespace

class TestMetafileFonts : public QObject
{
    Q_OBJECT

private slots:
    void namedFacesResolveToTheirStandIns_data();
    void namedFacesResolveToTheirStandIns();
    void unknownFacesAreLookedUpAsNamed();
    void wingdingsBulletsAreDrawnAsTheirCharacters();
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
                               << "OpenSymbol";
}

void TestMetafileFonts::namedFacesResolveToTheirStandIns()
{
    QFETCH(QString, face);
    QFETCH(QString, standIn);
    if (QFontDatabase::hasFamily(face))
        QSKIP("The named face itself is installed");
    if (!QFontDatabase::hasFamily(standIn))
        QSKIP("The stand-in face is not installed");
    // Qt adds the foundry to a family that more than one foundry makes ("Name [URW ]").
    const QString family = QFontInfo(fontFor(face)).family();
    QCOMPARE(family.left(family.indexOf(QLatin1String(" ["))), standIn);
}

void TestMetafileFonts::unknownFacesAreLookedUpAsNamed()
{
    QCOMPARE(familiesFor(QStringLiteral("Segoe UI")), QStringList{QStringLiteral("Segoe UI")});
    // Text in an ordinary face is never recoded, whatever its characters.
    const QString text = QStringLiteral("l\uF06C\u00FC");
    QCOMPARE(recodeForFace(QStringLiteral("Arial"), fontFor(QStringLiteral("Arial")), text), text);
}

void TestMetafileFonts::wingdingsBulletsAreDrawnAsTheirCharacters()
{
    if (QFontDatabase::hasFamily(QStringLiteral("Wingdings")) ||
        !QFontDatabase::hasFamily(QStringLiteral("OpenSymbol")))
        QSKIP("Wingdings is installed, or its stand-in is not");
    const QFont font = fontFor(QStringLiteral("Wingdings"));
    // A round bullet, a square one and a check mark, in the face's codes and moved to U+F0xx.
    const QString recoded =
        recodeForFace(QStringLiteral("Wingdings"), font, QStringLiteral("l\uF0A7\u00FC"));
    QCOMPARE(recoded, QStringLiteral("\u25CF\u25AA\u2714"));
    const QList<quint32> glyphs = QRawFont::fromFont(font).glyphIndexesForString(recoded);
    QCOMPARE(glyphs.size(), 3);
    QVERIFY(!glyphs.contains(0u));
    // Symbol's stand-in keeps Symbol's codes: only the moved codes come back.
    const QFont symbol = fontFor(QStringLiteral("Symbol"));
    if (!QFontInfo(symbol).family().startsWith(QLatin1String("Symbol")))
        QCOMPARE(recodeForFace(QStringLiteral("Symbol"), symbol, QStringLiteral("a\uF062")),
                 QStringLiteral("ab"));
}

QTEST_MAIN(TestMetafileFonts)
#include "test_metafile_fonts.moc"
