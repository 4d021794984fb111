#pragma once

// The pictures that the main window shows from its start, decoded when the program is built
// (tools/embed_pictures.cpp makes their arrays from the files in resources/). Reading a PNG file
// at run time goes through QImageReader, whose first use loads every image-format plugin Qt has
// (TIFF, WebP, SVG, MNG and more, with their libraries): some milliseconds and more than a
// mebibyte before the window's first frame, for pictures that never change.

#include <QImage>

namespace mirvane::embedded {

struct Picture
{
    int width;
    int height;
    qsizetype bytesPerLine;
    QImage::Format format;
    const uchar *bits;

    // The pixels, not copied: QImage copies them before any change, as they are read-only.
    [[nodiscard]] QImage image() const { return QImage(bits, width, height, bytesPerLine, format); }
};

// resources/sample_photo.png, Format_RGB888: the picture area's start content.
extern const Picture samplePhoto;
// resources/app_icon_32.png, Format_ARGB32_Premultiplied: the window's icon. That is the format
// QPixmap keeps, so the icon's pixmap shares these pixels, not a copy.
extern const Picture appIcon32;

} // namespace mirvane::embedded
