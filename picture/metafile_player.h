#pragma once

// Plays a Windows metafile (EMF or WMF) on a QPainter, anti-aliased, into a rectangle. The
// records are split and checked by metafile_format first; the player keeps the device
// context's state (mapping, transforms, objects, clip, path) and draws what the records ask.
// Records it does not know are skipped, as GDI itself skips them. A file whose record refers
// outside itself, or that goes past the fixed budget of drawing work, is refused.

#include "picture/metafile_format.h"

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <cstdint>
#include <memory>
#include <optional>

namespace mirvane::metafile {

// The work one file may ask for: units for each record, point and character, one for each two
// pixels of the drawing that a fill, a stroke, a text or a bitmap may cover (counted from its
// bounding box on the drawing), units for each row of the drawing that an edge of a fill or of
// a stroke's outline crosses (the spans the rasteriser makes), and one for each 8 square pixels
// of a glyph's size. Measured on the real samples, the costliest uses under a quarter of it; a
// made-up file at the budget costs a few hundred milliseconds and well under 300 MB.
inline constexpr std::uint64_t kMaxWorkUnits = 30'000'000;

// How the last render ended: drawn, refused for a record found damaged, or refused past the
// budget of kMaxWorkUnits.
enum class Outcome {
    Drawn,
    Damaged,
    TooComplex,
};

// True when these first bytes of a file (kSniffBytes of them, or fewer) start a metafile.
[[nodiscard]] bool looksLikeMetafile(const QByteArray &start);

class Metafile
{
public:
    // Splits and checks the file's bytes; nothing when they are not a metafile or are damaged.
    [[nodiscard]] static std::optional<Metafile> fromBytes(QByteArray bytes);

    Metafile(Metafile &&) noexcept;
    Metafile &operator=(Metafile &&) noexcept;
    ~Metafile();

    [[nodiscard]] Kind kind() const;
    // The picture's size in pixels at 96 dpi (see emfPixelSize and wmfPixelSize).
    [[nodiscard]] PixelSize pixelSize() const;

    // The picture drawn on white into an image of the given size (the picture's frame fills
    // it). A null image when a record turns out damaged or the drawing goes past kMaxWorkUnits.
    // A WMF that carries a whole EMF (see embeddedEmf) is drawn from that EMF, or from its own
    // records when the EMF turns out damaged.
    [[nodiscard]] QImage render(QSize size) const;

    // The work that the last render counted, and how it ended, for the tests and the benchmark.
    [[nodiscard]] std::uint64_t lastWork() const;
    [[nodiscard]] Outcome lastOutcome() const;

private:
    struct Data;
    explicit Metafile(std::unique_ptr<Data> data);
    std::unique_ptr<Data> data_;
};

} // namespace mirvane::metafile
