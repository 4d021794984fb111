#pragma once

// The bitmap of the picture area: 351 x 270 pixels, 24 bits, shown unscaled at the area's
// top-left corner, so a point of the area is the same pixel of the surface. Colours are picked
// from it. It keeps its one QImage for its whole life; each successful open clears it to white
// and draws the fitted picture on it, and a failed open leaves every pixel as it was.

#include "colour/tcolor.h"

#include <QImage>
#include <QString>

namespace mirvane {

class PictureSurface
{
public:
    // The start content, normally the sample photograph. It must be exactly 351 x 270;
    // anything else throws std::invalid_argument, so a missing resource cannot pass unseen.
    explicit PictureSurface(const QImage &initial);

    // Decodes the picture file at path (GIF, PNG, JPEG, BMP, TIFF, ICO or CUR, recognised by
    // content, upright by its EXIF orientation) and draws it fitted into the surface on white.
    // Throws std::runtime_error "Invalid floating point operation" for anything that cannot be
    // shown (missing, a folder, not a picture, damaged, another format, too large), before any
    // pixel changes.
    void open(const QString &path);

    // The surface itself, Format_RGB888, always 351 x 270.
    [[nodiscard]] const QImage &image() const { return surface_; }

    // The colour of pixel (x, y) as 0x00BBGGRR; throws std::out_of_range outside the surface.
    [[nodiscard]] TColor pixelAt(int x, int y) const;

private:
    QImage surface_;
};

} // namespace mirvane
