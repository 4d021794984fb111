// The one table of the faces that office metafiles name and what draws them here.

#include "picture/metafile/font_faces.h"

#include <QFontInfo>

#include <array>
#include <utility>

namespace mirvane::metafile {

namespace {

struct StandIn
{
    const char *face;
    const char *family;
};

// Each stand-in has the metrics of the face it replaces, so text keeps its line breaks and
// advances, and is named here rather than left to fontconfig's fallback, which picks whatever
// a given machine happens to have (often a face of other widths).
constexpr std::array kStandIns{
    // fonts-liberation2: metric-compatible with the three core faces.
    StandIn{"Arial", "Liberation Sans"},
    StandIn{"Helvetica", "Liberation Sans"},
    StandIn{"Times New Roman", "Liberation Serif"},
    StandIn{"Times", "Liberation Serif"},
    StandIn{"Courier New", "Liberation Mono"},
    StandIn{"Courier", "Liberation Mono"},
    // fonts-crosextra-carlito and fonts-crosextra-caladea: the office suite's default faces.
    StandIn{"Calibri", "Carlito"},
    StandIn{"Cambria", "Caladea"},
    // fonts-urw-base35: Symbol's glyphs at Symbol's own codes and widths.
    StandIn{"Symbol", "Standard Symbols PS"},
    // fonts-opensymbol: the office suite's symbols, at Unicode characters (recoded below).
    StandIn{"Wingdings", "OpenSymbol"},
};

const QString OpenSymbol = QStringLiteral("OpenSymbol");

// The Wingdings codes that office files use for bullets, check marks and arrows, as the
// Unicode characters that OpenSymbol draws.
constexpr std::array<std::pair<char16_t, char16_t>, 26> kWingdingsCodes{{
    {0x22, 0x2702}, {0x28, 0x260E}, {0x3F, 0x270D}, {0x46, 0x261E}, {0x4A, 0x263A}, {0x51, 0x2708},
    {0x6C, 0x25CF}, {0x6E, 0x25A0}, {0x71, 0x2751}, {0x75, 0x2666}, {0x76, 0x2756}, {0x77, 0x2666},
    {0x9F, 0x2022}, {0xA1, 0x25CB}, {0xA7, 0x25AA}, {0xD8, 0x27A2}, {0xD9, 0x25B6}, {0xE0, 0x2192},
    {0xE8, 0x2794}, {0xEF, 0x21E8}, {0xF0, 0x21E8}, {0xFB, 0x2718}, {0xFC, 0x2714}, {0xFD, 0x2612},
    {0xFE, 0x2713}, {0x9E, 0x2022},
}};

} // namespace

QStringList familiesFor(const QString &face)
{
    for (const StandIn &s : kStandIns) {
        if (face.compare(QLatin1String(s.face), Qt::CaseInsensitive) == 0)
            return {face, QString::fromLatin1(s.family)};
    }
    return {face};
}

QString recodeForFace(const QString &face, const QFont &font, const QString &characters)
{
    const bool symbol = face.compare(QLatin1String("Symbol"), Qt::CaseInsensitive) == 0;
    const bool wingdings = face.compare(QLatin1String("Wingdings"), Qt::CaseInsensitive) == 0;
    if (!symbol && !wingdings)
        return characters;
    // Qt names a face found at more than one foundry with the foundry after it.
    QString drawnWith = QFontInfo(font).family();
    drawnWith = drawnWith.left(drawnWith.indexOf(QLatin1String(" [")));
    if (drawnWith.compare(face, Qt::CaseInsensitive) == 0)
        return characters; // the face itself is installed
    QString recoded = characters;
    for (QChar &c : recoded) {
        char16_t code = c.unicode();
        if (code >= 0xF020 && code <= 0xF0FF)
            code = static_cast<char16_t>(code - 0xF000);
        if (wingdings && drawnWith == OpenSymbol) {
            for (const auto &[from, to] : kWingdingsCodes) {
                if (from == code) {
                    code = to;
                    break;
                }
            }
        }
        c = QChar(code);
    }
    return recoded;
}

} // namespace mirvane::metafile
