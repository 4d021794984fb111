#include "picture/picture_surface.h"

#include "filesystem/file_identity.h"
#include "filesystem/regular_file.h"
#include "picture/bmp_alpha.h"
#include "picture/fit_picture.h"
#include "picture/gif_frames.h"
#include "picture/icon_entry.h"
#include "picture/jpeg_header.h"
#include "picture/metafile_player.h"
#include "picture/png_chunks.h"
#include "picture/png_reader.h"
#include "picture/tiff_strips.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <string_view>
#include <unistd.h>

namespace mirvane {

namespace {

// The open is bounded to about 600 MB in all, the decoder's own buffers included, and to a
// few seconds. Decoders that work a band of rows at a time (PNG here, single-scan JPEG in
// libjpeg, both straight to the fitted size) take pictures of up to 128 Mi pixels, which
// costs them time but little memory. Qt decodes GIF, BMP, TIFF and ICO whole before it
// scales them, and scaling an 8-bit or 1-bit picture makes a 32-bit copy of it, so those are
// held to 64 Mi pixels (256 MiB at 32 bits). A progressive or multi-scan JPEG needs a
// coefficient buffer for the whole image, bounded by itself.
constexpr qint64 kMaxPicturePixels = qint64(128) * 1024 * 1024;
constexpr qint64 kMaxWholePicturePixels = qint64(64) * 1024 * 1024;
constexpr quint64 kMaxJpegCoefficientBytes = quint64(256) * 1024 * 1024;
// Such a file's scans may pass over the whole image this many times in all. An encoder's
// progression passes over it about five times; a file that repeats a scan thousands of times, a
// few bytes each, would hold the open for minutes (some 50 ns a block a pass).
constexpr quint64 kMaxJpegPasses = 16;
// The pixels the codes of a GIF's first image may stand for: twice those of the largest image
// the program takes whole. An encoder codes its image's pixels and no more; Qt's decoder works
// through the pixels of codes past the image's end too, some 5 ns each.
constexpr qint64 kMaxGifCodedPixels = 2 * kMaxWholePicturePixels;
// The strips or tiles of a TIFF's image: the TIFF library sets up its decoder for each, 3 to 5 us
// (a million strips of a few pixels, 8 MB, took 5.5 s). Writers make strips of 8 KB or more, and
// tiles of 256 x 256; 64 Mi pixels in one-row strips takes 8 Ki to 64 Ki of them.
constexpr quint64 kMaxTiffStrips = quint64(128) * 1024;
// The bytes a TIFF's samples take decoded, 5 a pixel of the largest picture (8-bit CMYK with
// alpha): a file may have hundreds of samples a pixel, which the decoder inflates, and holds a
// strip of, before it keeps the first few (1 MB of 64 samples a pixel, in one strip, took 1.3 s
// and 1.1 GB). A 16-bit picture of four samples is held to 37 Mi pixels anyway, by the
// allocation limit below.
constexpr quint64 kMaxTiffSampleBytes = 5 * quint64(kMaxWholePicturePixels);
// A picture decoded whole counts as at least this wide: Qt keeps each row of an image in whole
// 4-byte words, so a picture one pixel wide at 8 bits takes 4 bytes a pixel, as at 32, and
// as much again in its 32-bit copy (a 1 x 64 Mi TIFF of 65 KB took 800 MB).
constexpr int kNarrowestWholeRow = 4;
// A last guard on any single image Qt allocates, above the 256 MiB a 64 Mi pixel picture
// takes at 32 bits; a 16-bit TIFF of that size (8 bytes a pixel) fails here.
constexpr int kAllocationLimitMiB = 300;

// The formats the open dialog offers, as Qt's handlers name them. Qt reads more (WebP, SVG,
// XPM, PBM...), but a file of another kind renamed to one of our extensions is refused.
constexpr std::array<std::string_view, 9> kOfferedFormats{"gif",  "png", "jpeg", "jpg", "bmp",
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
    return std::find(kOfferedFormats.begin(), kOfferedFormats.end(), name) != kOfferedFormats.end();
}

QSize transposed(QSize size, bool transpose)
{
    return transpose ? size.transposed() : size;
}

// EXIF orientation 1 to 8 as Qt's transformations.
QImageIOHandler::Transformations fromExif(int orientation)
{
    switch (orientation) {
    case 2:
        return QImageIOHandler::TransformationMirror;
    case 3:
        return QImageIOHandler::TransformationRotate180;
    case 4:
        return QImageIOHandler::TransformationFlip;
    case 5:
        return QImageIOHandler::TransformationFlipAndRotate90;
    case 6:
        return QImageIOHandler::TransformationRotate90;
    case 7:
        return QImageIOHandler::TransformationMirrorAndRotate90;
    case 8:
        return QImageIOHandler::TransformationRotate270;
    default:
        return QImageIOHandler::TransformationNone;
    }
}

// As Qt applies them: mirror and flip first, then a quarter turn clockwise.
QImage transformed(QImage image, QImageIOHandler::Transformations transformation)
{
    const bool mirror = transformation.testFlag(QImageIOHandler::TransformationMirror);
    const bool flip = transformation.testFlag(QImageIOHandler::TransformationFlip);
    if (mirror || flip)
        image = std::move(image).mirrored(mirror, flip);
    if (transformation.testFlag(QImageIOHandler::TransformationRotate90))
        image = image.transformed(QTransform().rotate(90));
    return image;
}

// The markers ahead of a JPEG's first scan, read from the file without decoding it. They sit
// near the start, but segments of up to 64 KiB each may come before them: the file is mapped
// rather than read, so only the pages the markers lie on are touched. Where it cannot be
// mapped, its first 16 MiB are read instead.
JpegHeaderFacts jpegFacts(QFile &file)
{
    const qint64 size = file.size();
    if (size <= 0)
        return {};
    if (uchar *mapped = file.map(0, size)) {
        const JpegHeaderFacts facts = readJpegHeaderFacts(
            std::span<const unsigned char>(mapped, static_cast<std::size_t>(size)));
        file.unmap(mapped);
        return facts;
    }
    const QByteArray head = file.peek(std::min<qint64>(size, qint64(16) * 1024 * 1024));
    return readJpegHeaderFacts(
        std::span<const unsigned char>(reinterpret_cast<const unsigned char *>(head.constData()),
                                       static_cast<std::size_t>(head.size())));
}

// The bytes of an open file, mapped; empty where it cannot be mapped.
class MappedFile
{
public:
    explicit MappedFile(QFile &file)
        : file_(file)
        , size_(file.size())
        , bytes_(size_ > 0 ? file.map(0, size_) : nullptr)
    {
    }
    ~MappedFile()
    {
        if (bytes_ != nullptr)
            file_.unmap(bytes_);
    }
    MappedFile(const MappedFile &) = delete;
    MappedFile &operator=(const MappedFile &) = delete;

    [[nodiscard]] std::span<const unsigned char> bytes() const
    {
        return bytes_ != nullptr
                   ? std::span<const unsigned char>(bytes_, static_cast<std::size_t>(size_))
                   : std::span<const unsigned char>();
    }

private:
    QFile &file_;
    qint64 size_;
    uchar *bytes_;
};

// Whether the fourth bytes of a BMP's pixels are its alpha (see bmpAlphaLayout).
bool hasBmpAlpha(QFile &file)
{
    const MappedFile mapped(file);
    return bmpAlphaLayout(mapped.bytes()).has_value();
}

// The colours Qt decoded from such a BMP with the file's fourth bytes as their alpha,
// premultiplied, scaled down to `target` as Qt scales a picture it decodes whole.
QImage withBmpAlpha(QImage colours, QFile &file, QSize target)
{
    const MappedFile mapped(file);
    const std::span<const unsigned char> bytes = mapped.bytes();
    const std::optional<BmpAlphaLayout> layout = bmpAlphaLayout(bytes);
    if (!layout || colours.size() != QSize(layout->width, layout->height))
        return colours;
    colours.convertTo(QImage::Format_ARGB32);
    for (int y = 0; y < colours.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(colours.scanLine(y));
        for (int x = 0; x < colours.width(); ++x)
            row[x] = (row[x] & RGB_MASK) | QRgb(bmpAlphaAt(bytes, *layout, x, y)) << 24;
    }
    colours.convertTo(QImage::Format_ARGB32_Premultiplied);
    if (target.width() < colours.width() || target.height() < colours.height())
        colours = colours.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return colours;
}

struct FittedPicture
{
    QImage image; // upright, 32 bits per pixel, usually already of the fitted size
    FitRect fit;
};

// Device pixels for a length in window units at ratio, at least one: a fit of width or height
// 0 draws nothing, yet the file is still decoded (at one pixel in that direction) so that a
// damaged file fails like any other.
int devicePixels(int units, qreal ratio)
{
    return std::max(static_cast<int>(std::ceil(units * ratio)), 1);
}

QSize devicePixels(const FitRect &fit, qreal ratio)
{
    return {devicePixels(fit.width, ratio), devicePixels(fit.height, ratio)};
}

// A metafile's bytes, at most one past the largest the player takes (which it then refuses).
// They are read into a buffer of the file's own size: a read of the limit would allocate the
// whole limit, fresh from the system each time, for a file of any size.
QByteArray metafileBytes(QFile &file)
{
    const qint64 limit = qint64{metafile::kMaxFileBytes} + 1;
    QByteArray bytes = file.read(std::clamp(file.size() - file.pos(), qint64{0}, limit));
    if (bytes.size() < limit && !file.atEnd()) // grown since its size was asked
        bytes += file.read(limit - bytes.size());
    return bytes;
}

// EMF and WMF, drawn at the fitted size by our player, as sharp as the screen shows them.
FittedPicture decodeMetafile(QFile &file, int boxWidth, int boxHeight, qreal ratio)
{
    const auto picture = metafile::Metafile::fromBytes(metafileBytes(file));
    if (!picture)
        failUndecodable();
    FittedPicture result;
    result.fit =
        FitPicture(picture->pixelSize().width, picture->pixelSize().height, boxWidth, boxHeight);
    result.image = picture->render(devicePixels(result.fit, ratio));
    // A drawing past the work budget is no damaged file: the report says why it is not shown.
    if (result.image.isNull() && picture->lastOutcome() == metafile::Outcome::TooComplex)
        throw std::runtime_error(kTooComplexMessage);
    if (result.image.isNull())
        failUndecodable();
    return result;
}

// An icon holds several sizes and Qt gives the first; the largest draws best. (The pages of a
// TIFF and the frames of a GIF keep Qt's choice, the first.)
void chooseLargestImage(QImageReader &reader)
{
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

// How the picture is turned upright. Qt reads only the SHORT form of the EXIF orientation;
// cameras also write it as a LONG or SLONG, so for a JPEG the program reads the tag itself and
// turns the picture after the decode.
QImageIOHandler::Transformations uprightTransformation(QFile &file, QImageReader &reader,
                                                       bool isJpeg)
{
    if (!isJpeg)
        return reader.transformation();
    const JpegHeaderFacts facts = jpegFacts(file);
    if (facts.wholeImageBufferBytes > kMaxJpegCoefficientBytes ||
        facts.scanBlocks > kMaxJpegPasses * (facts.wholeImageBufferBytes / 128))
        failUndecodable();
    reader.setAutoTransform(false);
    return fromExif(facts.orientation);
}

// Whether a GIF's first image codes no more pixels than the bound, or a TIFF's first image has no
// more strips and sample bytes than the bounds and, compressed with JPEG, makes no more passes over
// them than a JPEG file may over its picture; any other file passes. All are counted from the
// file's bytes before it is decoded.
bool withinDecodingWork(QFile &file, const QByteArray &format)
{
    const bool isGif = format == "gif";
    if (!isGif && format != "tiff" && format != "tif")
        return true;
    const MappedFile mapped(file);
    if (isGif)
        return gifFirstImagePixels(mapped.bytes(), kMaxGifCodedPixels) <= kMaxGifCodedPixels;
    const TiffStrips strips = readTiffStrips(mapped.bytes(), kMaxTiffStrips);
    return strips.strips <= kMaxTiffStrips && strips.sampleBytes <= kMaxTiffSampleBytes &&
           strips.scanBlocks / kMaxJpegPasses <= strips.bufferedBlocks;
}

// False for a PNG file one of whose chunks before its pixel data claims more bytes than the
// file holds after it (see png_chunks.h): Qt's PNG reader, asked only for the size, would set
// aside all of it. The file is left where it was.
bool pngFileChunksFit(QFile &file)
{
    constexpr std::uint64_t kMostChunks = 4096; // a read each; past them, the reader takes over
    const qint64 start = file.pos();
    const bool fits = mirvane::pngChunksFit(
        static_cast<std::uint64_t>(file.size()),
        [&file](std::uint64_t at, std::array<std::uint8_t, 8> &head) {
            return file.seek(static_cast<qint64>(at)) &&
                   file.read(reinterpret_cast<char *>(head.data()), 8) == 8;
        },
        kMostChunks);
    file.seek(start);
    return fits;
}

// The same for the image of an icon the reader is at, where that image is a PNG: Qt's PNG
// reader reads it from the bytes the icon's directory gives it.
bool iconPngChunksFit(QFile &file, const QImageReader &reader)
{
    const MappedFile mapped(file);
    return pngChunksFit(iconImageBytes(
        mapped.bytes(), static_cast<std::size_t>(std::max(reader.currentImageNumber(), 0))));
}

// The raster formats Qt's readers (and ours for PNG) decode, at the fitted size where the
// decoder can scale.
FittedPicture decodeRaster(QFile &file, int boxWidth, int boxHeight, qreal ratio)
{
    // Given the device with content-based detection, the reader ignores the suffix: by file
    // name a ".dib" goes to Qt's headerless DIB handler and fails.
    QImageReader reader(&file);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    QImageReader::setAllocationLimit(kAllocationLimitMiB);

    // format() first: some handlers (ICO) only recognise their file while the device is still
    // at its start, so asking for the size first would make the format read as empty.
    const QByteArray format = reader.format();
    if (!isOffered(format))
        failUndecodable();
    const bool isIcon = format == "ico" || format == "cur";
    if (isIcon && reader.imageCount() > 1)
        chooseLargestImage(reader);
    if (isIcon && !iconPngChunksFit(file, reader))
        failUndecodable();

    if (!withinDecodingWork(file, format))
        failUndecodable();

    const bool isJpeg = format == "jpeg" || format == "jpg";
    const bool isPng = format == "png";
    if (isPng && !pngFileChunksFit(file))
        failUndecodable();
    const QImageIOHandler::Transformations transformation =
        uprightTransformation(file, reader, isJpeg);

    // The header's size is the stored one; a 90-degree EXIF orientation swaps it. A top-down
    // BMP gives its height negative, as the file stores it. A size the header does not give
    // (or gives with a side of 0) reads as 0 x 0, which the fit refuses like any undecodable
    // file.
    const bool transpose = transformation.testFlag(QImageIOHandler::TransformationRotate90);
    QSize stored = reader.size();
    if (format == "bmp")
        stored = QSize(std::abs(stored.width()), std::abs(stored.height()));
    const QSize upright =
        stored.width() > 0 && stored.height() > 0 ? transposed(stored, transpose) : QSize(0, 0);

    FittedPicture result;
    result.fit = FitPicture(upright.width(), upright.height(), boxWidth, boxHeight);
    const bool decodedByBands = isPng || isJpeg;
    const qint64 pixels =
        qint64(decodedByBands ? upright.width() : std::max(upright.width(), kNarrowestWholeRow)) *
        upright.height();
    if (pixels > (decodedByBands ? kMaxPicturePixels : kMaxWholePicturePixels))
        failUndecodable();

    const QSize target = devicePixels(result.fit, ratio);
    QImage image;
    if (isPng) {
        if (!file.seek(0))
            failUndecodable();
        image = transformed(readPng(file, transposed(target, transpose),
                                    {kMaxPicturePixels, kMaxWholePicturePixels}),
                            transformation);
    } else {
        // Qt decodes such a BMP's colours alone; its alpha comes after, then the scaling.
        const bool bmpAlpha = format == "bmp" && hasBmpAlpha(file);
        if (!bmpAlpha && (target.width() < upright.width() || target.height() < upright.height()))
            reader.setScaledSize(transposed(target, transpose)); // applied before the rotation

        // A BMP cut short leaves the rows it lacks as they were in the image it was decoded
        // into: Qt decodes into an image of the right size and format that it is given, so it
        // is given one filled with white (the first colour of the table, for a palette).
        if (format == "bmp") {
            image = QImage(stored, reader.imageFormat());
            if (image.isNull())
                failUndecodable();
            if (image.depth() > 8)
                image.fill(Qt::white);
            else
                image.fill(0u);
        }
        if (!reader.read(&image))
            failUndecodable();
        if (bmpAlpha)
            image = withBmpAlpha(std::move(image), file, transposed(target, transpose));
        if (isJpeg)
            image = transformed(std::move(image), transformation);
    }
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

// Opens the file at path, a regular file by the file system's own bytes of its name, reads
// its header, fits it into the box and decodes it at the fitted size when that is smaller, so
// a large JPEG is decoded at 1/2, 1/4 or 1/8 scale by libjpeg itself.
FittedPicture decodeFitted(const QByteArray &path, int boxWidth, int boxHeight, qreal ratio)
{
    // A name with a NUL in it would name a shorter one: "x.png\0.jpg" is not "x.png".
    if (path.isEmpty() || path.contains('\0'))
        failUndecodable();
    const int fd = openRegularFile(path.constData());
    if (fd < 0)
        failUndecodable();
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        failUndecodable();
    }
    // EMF and WMF are recognised by content too.
    if (metafile::looksLikeMetafile(file.peek(metafile::kSniffBytes)))
        return decodeMetafile(file, boxWidth, boxHeight, ratio);
    return decodeRaster(file, boxWidth, boxHeight, ratio);
}

qreal usableRatio(qreal devicePixelRatio)
{
    return std::max(devicePixelRatio, qreal(1));
}

// A white surface at ratio: null if it cannot be had.
QImage blankSurface(qreal ratio)
{
    QImage surface(static_cast<int>(std::ceil(kPictureBoxWidth * ratio)),
                   static_cast<int>(std::ceil(kPictureBoxHeight * ratio)), QImage::Format_RGB888);
    if (surface.isNull())
        return surface;
    surface.setDevicePixelRatio(ratio);
    surface.fill(Qt::white);
    return surface;
}

// The start picture as the surface at ratio.
QImage startSurface(const QImage &initial, qreal ratio)
{
    if (ratio == 1 && initial.format() == QImage::Format_RGB888) {
        // Already the surface itself: shared, not copied, until the first open draws on it.
        QImage surface = initial;
        surface.setDevicePixelRatio(1);
        return surface;
    }
    QImage surface = blankSurface(ratio);
    if (surface.isNull())
        return surface;
    QPainter painter(&surface);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(0, 0, kPictureBoxWidth, kPictureBoxHeight),
                      initial.convertToFormat(QImage::Format_RGB32));
    return surface;
}

// Clears the surface to white and draws the fitted picture on it.
void drawFitted(QImage &surface, const FittedPicture &picture)
{
    // In window units: the painter maps them to the surface's device pixels.
    QPainter painter(&surface);
    painter.fillRect(QRect(0, 0, kPictureBoxWidth + 1, kPictureBoxHeight + 1), Qt::white);
    const FitRect &fit = picture.fit;
    if (fit.width > 0 && fit.height > 0) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(fit.x, fit.y, fit.width, fit.height), picture.image);
    }
}

// The surface's pixels, smoothly resampled to ratio, covering the same window units.
QImage resampled(const QImage &surface, qreal ratio)
{
    QImage result = blankSurface(ratio);
    if (result.isNull())
        return result;
    QPainter painter(&result);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal units = surface.devicePixelRatio();
    painter.drawImage(QRectF(0, 0, surface.width() / units, surface.height() / units), surface);
    return result;
}

std::optional<FileIdentity> identityOf(const QByteArray &path)
{
    return fileIdentity(path.toStdString());
}

} // namespace

PictureSurface::PictureSurface(const QImage &initial, qreal devicePixelRatio)
    : start_(initial)
{
    if (initial.width() != kPictureBoxWidth || initial.height() != kPictureBoxHeight)
        throw std::invalid_argument("The start picture of the picture area must be 351 x 270");
    surface_ = startSurface(initial, usableRatio(devicePixelRatio));
}

void PictureSurface::open(const QString &path)
{
    open(QFile::encodeName(path));
}

void PictureSurface::open(const QByteArray &path)
{
    // Everything that can fail happens in here, before the surface is touched. The file is
    // decoded again later, at another ratio, only if it is known to be what was decoded now:
    // it did not change while it was decoded, and any change after will show.
    const timespec readStart = fileSystemClock();
    const std::optional<FileIdentity> before = identityOf(path);
    const FittedPicture picture =
        decodeFitted(path, kPictureBoxWidth, kPictureBoxHeight, surface_.devicePixelRatio());
    const std::optional<FileIdentity> after = identityOf(path);

    drawFitted(surface_, picture);
    start_ = QImage();
    path_ = QDir::isAbsolutePath(QFile::decodeName(path))
                ? path
                : QFile::encodeName(QDir::currentPath()) + '/' + path;
    const bool known = before && before == after && before->settledBefore(readStart);
    identity_ = known ? before : std::nullopt;
}

void PictureSurface::setDevicePixelRatio(qreal devicePixelRatio)
{
    const qreal ratio = usableRatio(devicePixelRatio);
    if (ratio == surface_.devicePixelRatio())
        return;
    QImage redrawn;
    if (!start_.isNull())
        redrawn = startSurface(start_, ratio);
    else if (identity_)
        redrawn = redecoded(ratio);
    if (redrawn.isNull())
        redrawn = resampled(surface_, ratio);
    if (!redrawn.isNull())
        surface_ = std::move(redrawn);
}

// The opened file decoded again at ratio, drawn on a new surface; null when it is not the file
// that was opened any more (it is then never read again) or it fails to decode now.
//
// The file is read again rather than kept from the open: its bytes may be hundreds of megabytes,
// held for the whole run for a move between screens that may never come. Read again, it is the
// same picture only if it is the same file with the same contents, which its identity tells
// without reading it: checked before the decode, and after it against a change meanwhile.
QImage PictureSurface::redecoded(qreal ratio)
{
    try {
        const auto unchanged = [this] {
            if (identityOf(path_) == identity_)
                return true;
            identity_.reset();
            return false;
        };
        if (!unchanged())
            return {};
        const FittedPicture picture =
            decodeFitted(path_, kPictureBoxWidth, kPictureBoxHeight, ratio);
        if (!unchanged())
            return {};
        QImage surface = blankSurface(ratio);
        if (!surface.isNull())
            drawFitted(surface, picture);
        return surface;
    } catch (...) {
        // Whatever stops the decode now (a time or memory bound), the picture stays; the
        // caller resamples it.
        return {};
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
