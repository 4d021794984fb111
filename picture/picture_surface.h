#pragma once

// The bitmap of the picture area: 351 x 270 window units, 24 bits, shown unscaled at the area's
// top-left corner, so a point of the area is the same pixel of the surface. On a scaled screen
// it holds the screen's own pixels (702 x 540 at 200 %), so that a photograph is as sharp as the
// screen and a pick reads the very pixel under the pointer. Colours are picked from it. It keeps
// its one QImage object for its whole life (a view may hold on to it); each successful open
// clears it to white and draws the fitted picture on it, and a failed open leaves every pixel as
// it was. On a screen of another scale it is drawn anew at that screen's ratio.

#include "colour/tcolor.h"
#include "filesystem/file_identity.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

namespace mirvane {

// What the error report says of a metafile whose drawing goes past the bound on time and memory.
inline constexpr const char *kTooComplexMessage = "The picture is too complex to draw";

class PictureSurface
{
public:
    // The start content, normally the sample photograph. It must be exactly 351 x 270;
    // anything else throws std::invalid_argument, so a missing resource cannot pass unseen.
    // devicePixelRatio: device pixels per window unit of the screen it is shown on (1 and up).
    explicit PictureSurface(const QImage &initial, qreal devicePixelRatio = 1.0);

    // Decodes the picture file at path (GIF, PNG, JPEG, BMP, TIFF, ICO, CUR, EMF or WMF,
    // recognised by content, upright by its EXIF orientation) and draws it fitted into the
    // surface on white; the fit is in window units, the decoding (a metafile's drawing) at the
    // device pixels the fit covers.
    // Throws std::runtime_error "Invalid floating point operation" for anything that cannot be
    // shown (missing, a folder, not a picture, damaged, another format, too large), and
    // kTooComplexMessage for a metafile whose drawing would cost more than any picture may,
    // before any pixel changes. A file cut short gives the same on every open, never memory the
    // decoder did not write: a PNG fails; a BMP shows the rows that are there and white (or the
    // first colour of its table) for the rest; the other kinds give what their decoders make of it
    // (the rest of a JPEG grey, of a GIF its background; a TIFF or an icon as a rule fails).
    void open(const QString &path);
    // The same for a file named by the file system's own bytes (QFile::encodeName of a path),
    // which also reaches a file whose name is not valid UTF-8.
    void open(const QByteArray &localPath);

    // Draws the picture it shows anew at another device pixel ratio (below 1 counts as 1), as
    // sharp as a surface made for that screen: the start picture from the picture it was made
    // from; an opened file decoded again at the new ratio, as long as it is the very file that
    // was opened (same file, size and times). A file changed, replaced or removed since is not
    // read again, so that the picture never turns into another one: the surface's own pixels
    // are then resampled, smoothly, to the new ratio. Never throws and never reports; the
    // surface changes only once its new pixels are complete, and stays as it is if even a
    // resampled one cannot be made.
    void setDevicePixelRatio(qreal devicePixelRatio);

    // The surface itself, Format_RGB888, 351 x 270 window units: ceil(351 x ratio) by
    // ceil(270 x ratio) pixels with the device pixel ratio set.
    [[nodiscard]] const QImage &image() const { return surface_; }
    [[nodiscard]] qreal devicePixelRatio() const { return surface_.devicePixelRatio(); }

    // The colour of pixel (x, y) of the image (device pixels) as 0x00BBGGRR; throws
    // std::out_of_range outside the surface.
    [[nodiscard]] TColor pixelAt(int x, int y) const;

private:
    [[nodiscard]] QImage redecoded(qreal ratio);

    QImage surface_;
    // What it shows, to draw it anew: the start picture until the first successful open; then
    // the file that open decoded, with its identity while that is known to be unchanged.
    QImage start_;
    QByteArray path_; // the opened file, as the file system's bytes
    std::optional<FileIdentity> identity_;
};

} // namespace mirvane
