#include "picture/picture_surface.h"

#include "picture/fit_picture.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <string_view>

namespace mirvane {

namespace {

// Large enough for a photograph of over 100 megapixels decoded in full (Qt decodes TIFF, BMP,
// GIF and ICO in full before scaling), small enough that a decompression bomb fails cleanly.
constexpr int AllocationLimitMiB = 512;

// The allocation limit only stops what is allocated. A PNG is decoded row by row straight to
// the fitted size, so a file of a few megabytes declaring a billion pixels would keep the
// program busy for minutes. The picture's own size is therefore held to the same bound, as if
// it were decoded in full at 32 bits per pixel: 128 Mi pixels.
constexpr qint64 MaxPicturePixels = qint64(AllocationLimitMiB) * 1024 * 1024 / 4;

// The formats the open dialog offers, as Qt's handlers name them. Qt reads more (WebP, SVG,
// XPM, PBM...), but a file of another kind renamed to one of our extensions is refused.
constexpr std::array<std::string_view, 9> OfferedFormats{"gif",  "png", "jpeg", "jpg", "bmp",
                                                         "tiff", "tif", "ico",  "cur"};

// What the program has always reported for a file it cannot show: the decoder's 0 x 0 size
// made the fit divide 0 by 0.
[[noreturn]] void failUndecodable()
{
    throw std::runtime_error("Invalid floating point operation");
}

bool isOffered(const QByteArray &format)
{
    const std::string_view name(format.constData(), static_cast<std::size_t>(format.size()));
    return std::find(OfferedFormats.begin(), OfferedFormats.end(), name) != OfferedFormats.end();
}

QSize transposed(QSize size, bool transpose)
{
    return transpose ? size.transposed() : size;
}

struct FittedPicture
{
    QImage image; // upright, 32 bits per pixel, usually already of the fitted size
    FitRect fit;
};

// Reads the picture's header, fits it into the box and decodes it at the fitted size when that
// is smaller, so a large JPEG is decoded at 1/2, 1/4 or 1/8 scale by libjpeg itself.
FittedPicture decodeFitted(const QString &path, int boxWidth, int boxHeight, qreal ratio)
{
    // Only a regular file: opening a FIFO would wait for a writer, a device may never end.
    if (!QFileInfo(path).isFile())
        failUndecodable();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        failUndecodable();

    // Given the device with content-based detection, the reader ignores the suffix: by file
    // name a ".dib" goes to Qt's headerless DIB handler and fails.
    QImageReader reader(&file);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    QImageReader::setAllocationLimit(AllocationLimitMiB);

    // format() first: some handlers (ICO) only recognise their file while the device is still
    // at its start, so asking for the size first would make the format read as empty.
    const QByteArray format = reader.format();
    if (!isOffered(format))
        failUndecodable();

    // An icon holds several sizes and Qt gives the first; the largest draws best. (The pages
    // of a TIFF and the frames of a GIF keep Qt's choice, the first.)
    const bool isIcon = format == "ico" || format == "cur";
    if (isIcon && reader.imageCount() > 1) {
        int best = 0;
        qint64 bestArea = -1;
        for (int i = 0; i < reader.imageCount(); ++i) {
            if (!reader.jumpToImage(i))
                break;
            const QSize size = reader.size();
            const qint64 area = qint64(size.width()) * size.height();
            if (area > bestArea) {
                bestArea = area;
                best = i;
            }
        }
        if (!reader.jumpToImage(best))
            failUndecodable();
    }

    // The header's size is the stored one; a 90-degree EXIF orientation swaps it. A size the
    // header does not give (or gives with a side of 0) reads as 0 x 0, which the fit refuses
    // like any undecodable file.
    const bool transpose =
        reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
    const QSize stored = reader.size();
    const QSize upright =
        stored.width() > 0 && stored.height() > 0 ? transposed(stored, transpose) : QSize(0, 0);

    FittedPicture result;
    result.fit = FitPicture(upright.width(), upright.height(), boxWidth, boxHeight);
    if (qint64(upright.width()) * upright.height() > MaxPicturePixels)
        failUndecodable();

    // A fit of width or height 0 draws nothing, yet the file is still decoded (at one pixel in
    // that direction) so that a damaged file fails here like any other.
    const auto device = [ratio](int units) {
        return std::max(static_cast<int>(std::ceil(units * ratio)), 1);
    };
    const QSize target(device(result.fit.width), device(result.fit.height));
    if (target.width() < upright.width() || target.height() < upright.height())
        reader.setScaledSize(transposed(target, transpose)); // applied before the rotation

    QImage image = reader.read();
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        failUndecodable();

    // Drawn from 32 bits only: QPainter reads past a colour table that is shorter than the
    // pixel indices of an 8-bit image, while the conversion pads such a table.
    result.image = image.convertToFormat(
        image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (result.image.isNull())
        failUndecodable();
    return result;
}

} // namespace

PictureSurface::PictureSurface(const QImage &initial, qreal devicePixelRatio)
{
    if (initial.width() != PictureBoxWidth || initial.height() != PictureBoxHeight)
        throw std::invalid_argument("The start picture of the picture area must be 351 x 270");
    const qreal ratio = std::max(devicePixelRatio, qreal(1));
    surface_ = QImage(static_cast<int>(std::ceil(PictureBoxWidth * ratio)),
                      static_cast<int>(std::ceil(PictureBoxHeight * ratio)), QImage::Format_RGB888);
    surface_.setDevicePixelRatio(ratio);
    surface_.fill(Qt::white);
    QPainter painter(&surface_);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(0, 0, PictureBoxWidth, PictureBoxHeight),
                      initial.convertToFormat(QImage::Format_RGB32));
}

void PictureSurface::open(const QString &path)
{
    // Everything that can fail happens in here, before the surface is touched.
    const FittedPicture picture =
        decodeFitted(path, PictureBoxWidth, PictureBoxHeight, surface_.devicePixelRatio());

    // In window units: the painter maps them to the surface's device pixels.
    QPainter painter(&surface_);
    painter.fillRect(QRect(0, 0, PictureBoxWidth + 1, PictureBoxHeight + 1), Qt::white);
    const FitRect &fit = picture.fit;
    if (fit.width > 0 && fit.height > 0) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(fit.x, fit.y, fit.width, fit.height), picture.image);
    }
}

TColor PictureSurface::pixelAt(int x, int y) const
{
    if (x < 0 || y < 0 || x >= surface_.width() || y >= surface_.height())
        throw std::out_of_range("Pixel outside the picture surface");
    const uchar *pixel = surface_.constScanLine(y) + 3 * x;
    return makeColor(pixel[0], pixel[1], pixel[2]);
}

} // namespace mirvane
