// The one table of the faces that office metafiles name and what draws them here.

#include "picture/metafile/font_faces.h"

#include "picture/metafile/font_faces_dingbats.h"

#include <QFontInfo>
#include <QRawFont>

#include <array>
#include <optional>
#include <utility>

namespace mirvane::metafile {

namespace {

struct StandIn
{
    const char *face;
    const char *family;
    const char *second = nullptr; // for what the first lacks, or when it is missing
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
    // fonts-symbola: every symbol of the four Windows symbol faces at its Unicode character
    // (recoded below); fonts-opensymbol, the office suite's symbols, has a few of them.
    StandIn{"Wingdings", "Symbola", "OpenSymbol"},
    StandIn{"Wingdings 2", "Symbola", "OpenSymbol"},
    StandIn{"Wingdings 3", "Symbola", "OpenSymbol"},
    StandIn{"Webdings", "Symbola", "OpenSymbol"},
};

const QString OpenSymbol = QStringLiteral("OpenSymbol");

constexpr std::array<std::pair<const char *, DingbatFace>, 4> kDingbatFaces{{
    {"Wingdings", DingbatFace::Wingdings},
    {"Wingdings 2", DingbatFace::Wingdings2},
    {"Wingdings 3", DingbatFace::Wingdings3},
    {"Webdings", DingbatFace::Webdings},
}};

// Where OpenSymbol lacks a Wingdings character, the codes that office files use for bullets,
// check marks and arrows are drawn as the nearest characters it has.
constexpr std::array<std::pair<char16_t, char16_t>, 26> kOpenSymbolWingdings{{
    {0x22, 0x2702}, {0x28, 0x260E}, {0x3F, 0x270D}, {0x46, 0x261E}, {0x4A, 0x263A}, {0x51, 0x2708},
    {0x6C, 0x25CF}, {0x6E, 0x25A0}, {0x71, 0x2751}, {0x75, 0x2666}, {0x76, 0x2756}, {0x77, 0x2666},
    {0x9F, 0x2022}, {0xA1, 0x25CB}, {0xA7, 0x25AA}, {0xD8, 0x27A2}, {0xD9, 0x25B6}, {0xE0, 0x2192},
    {0xE8, 0x2794}, {0xEF, 0x21E8}, {0xF0, 0x21E8}, {0xFB, 0x2718}, {0xFC, 0x2714}, {0xFD, 0x2612},
    {0xFE, 0x2713}, {0x9E, 0x2022},
}};

std::optional<DingbatFace> dingbatFace(const QString &face)
{
    for (const auto &[name, which] : kDingbatFaces) {
        if (face.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return which;
    }
    return std::nullopt;
}

// The character a symbol face's code (already moved down from U+F0xx) is drawn as in the
// stand-in `raw`, or the code itself when the stand-in has none for it.
char32_t characterFor(DingbatFace face, char16_t code, const QRawFont &raw, bool openSymbol)
{
    const char32_t unicode = dingbatCharacter(face, code);
    if (unicode != 0 && raw.supportsCharacter(unicode))
        return unicode;
    if (face == DingbatFace::Wingdings && openSymbol) {
        for (const auto &[from, to] : kOpenSymbolWingdings) {
            if (from == code)
                return to;
        }
    }
    return code;
}

} // namespace

QStringList familiesFor(const QString &face)
{
    for (const StandIn &s : kStandIns) {
        if (face.compare(QLatin1String(s.face), Qt::CaseInsensitive) != 0)
            continue;
        QStringList families{face, QString::fromLatin1(s.family)};
        if (s.second != nullptr)
            families.append(QString::fromLatin1(s.second));
        return families;
    }
    return {face};
}

QString recodeForFace(const QString &face, const QFont &font, const QString &characters,
                      std::vector<double> *advances)
{
    const bool symbol = face.compare(QLatin1String("Symbol"), Qt::CaseInsensitive) == 0;
    const std::optional<DingbatFace> dingbats = dingbatFace(face);
    if (!symbol && !dingbats)
        return characters;
    // Qt names a face found at more than one foundry with the foundry after it.
    QString drawnWith = QFontInfo(font).family();
    drawnWith = drawnWith.left(drawnWith.indexOf(QLatin1String(" [")));
    if (drawnWith.compare(face, Qt::CaseInsensitive) == 0)
        return characters; // the face itself is installed
    const auto moved = [](char16_t code) {
        return code >= 0xF020 && code <= 0xF0FF ? static_cast<char16_t>(code - 0xF000) : code;
    };
    QString recoded;
    recoded.reserve(characters.size());
    if (!dingbats) {
        for (QChar c : characters)
            recoded.append(QChar(moved(c.unicode())));
        return recoded;
    }
    const QRawFont raw = QRawFont::fromFont(font);
    const bool openSymbol = drawnWith == OpenSymbol;
    std::vector<double> spread;
    const bool spreading = advances != nullptr && !advances->empty();
    if (spreading)
        spread.reserve(advances->size() + 4);
    for (qsizetype i = 0; i < characters.size(); ++i) {
        const char32_t c = characterFor(*dingbats, moved(characters[i].unicode()), raw, openSymbol);
        const bool pair = QChar::requiresSurrogates(c);
        if (pair) {
            recoded.append(QChar(QChar::highSurrogate(c)));
            recoded.append(QChar(QChar::lowSurrogate(c)));
        } else {
            recoded.append(QChar(static_cast<char16_t>(c)));
        }
        const auto k = static_cast<std::size_t>(i);
        if (spreading && k < advances->size()) {
            spread.push_back((*advances)[k]);
            if (pair)
                spread.push_back(0);
        }
    }
    if (spreading) {
        // Advances past the characters (a file may give more) stay as they are.
        for (std::size_t k = static_cast<std::size_t>(characters.size()); k < advances->size(); ++k)
            spread.push_back((*advances)[k]);
        *advances = std::move(spread);
    }
    return recoded;
}

std::uint64_t textUnits(const QRawFont &face, const QString &characters, SearchedScripts &searched,
                        TextDrawing drawing)
{
    constexpr std::uint64_t kSearchUnits = 500'000;
    const std::uint64_t fallbackUnits = drawing.alone ? 1'000 : 100;
    constexpr std::uint64_t kStackedMarkUnits = 2'000;
    constexpr int kMostMarks = 30;
    constexpr std::uint64_t kLineUnits = 400;
    constexpr std::uint64_t kAloneUnits = 200;
    constexpr std::uint64_t kRunUnits = 300;
    std::uint64_t units = 0;
    // A change of script starts a new run to shape, when Qt lays the text out as a whole.
    QChar::Script lastScript = QChar::Script_Common;
    const auto inScript = [&](QChar::Script script) {
        if (script == QChar::Script_Common || script == QChar::Script_Inherited)
            return;
        if (!drawing.alone && lastScript != QChar::Script_Common && script != lastScript)
            units += kRunUnits;
        lastScript = script;
    };
    // The face's glyphs looked up at once, a glyph a unit where the text has no surrogate
    // pairs; a character at a time otherwise.
    const QList<quint32> glyphs =
        face.isValid() ? face.glyphIndexesForString(characters) : QList<quint32>();
    const bool unitByUnit = glyphs.size() == characters.size();
    int marks = 0;
    for (qsizetype i = 0; i < characters.size(); ++i) {
        const bool inFace = unitByUnit && glyphs[i] != 0;
        char32_t code = characters[i].unicode();
        if (characters[i].isHighSurrogate() && i + 1 < characters.size() &&
            characters[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(characters[i], characters[i + 1]);
            ++i;
        }
        if (drawing.alone)
            units += kAloneUnits;
        if (code >= 0x20 && code < 0x7f) { // printable ASCII: no mark, break or control
            marks = 0;
            if (drawing.wrapped && code == u' ')
                units += kLineUnits;
            const bool letter = (code | 0x20) >= u'a' && (code | 0x20) <= u'z';
            inScript(letter ? QChar::Script_Latin : QChar::Script_Common);
        } else {
            const QChar::Category category = QChar::category(code);
            const bool mark = category == QChar::Mark_NonSpacing ||
                              category == QChar::Mark_SpacingCombining ||
                              category == QChar::Mark_Enclosing;
            marks = mark ? marks + 1 : 0;
            if (marks > kMostMarks)
                units += kStackedMarkUnits;
            const bool separator =
                category == QChar::Separator_Line || category == QChar::Separator_Paragraph;
            if (code == u'\n' || code == u'\r' || separator ||
                (drawing.wrapped && QChar::isSpace(code)))
                units += kLineUnits;
            inScript(QChar::script(code));
            if (category == QChar::Other_Control && !drawing.alone)
                units += kRunUnits; // a tab, say, ends a run too
            // Controls, format characters and separators are laid out, not drawn from a face.
            if (category == QChar::Other_Control || category == QChar::Other_Format || separator)
                continue;
        }
        if (inFace || (!unitByUnit && face.isValid() && face.supportsCharacter(code)))
            continue;
        units += fallbackUnits;
        const auto script = static_cast<std::size_t>(QChar::script(code));
        if (script < searched.size() && !searched.test(script)) {
            searched.set(script);
            units += kSearchUnits;
        }
    }
    return units;
}

} // namespace mirvane::metafile
