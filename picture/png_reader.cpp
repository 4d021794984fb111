#include "picture/png_reader.h"

#include <QIODevice>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <png.h>
#include <vector>

namespace mirvane {

namespace {

void readFromDevice(png_structp png, png_bytep data, size_t length)
{
    auto *device = static_cast<QIODevice *>(png_get_io_ptr(png));
    const qint64 wanted = static_cast<qint64>(length);
    if (device->read(reinterpret_cast<char *>(data), wanted) != wanted)
        png_error(png, "cut short");
}

// libpng's own handlers print to stderr; an error leaves through the jump buffer.
void onError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

// Averages blocks of factor.width() x factor.height() RGBA source pixels into one pixel, a
// band of rows at a time (the blocks of the last column and row may be smaller). Colours are
// weighted by their alpha (premultiplied first), so a transparent pixel adds no colour.
class Shrinker
{
public:
    Shrinker(QSize source, QSize factor, bool alpha)
        : source_(source)
        , factor_(factor)
        , image_((source.width() + factor.width() - 1) / factor.width(),
                 (source.height() + factor.height() - 1) / factor.height(),
                 alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32)
        , sums_(std::size_t(std::max(image_.width(), 0)) * 4)
    {
    }

    [[nodiscard]] bool isValid() const { return !image_.isNull(); }

    // Takes source row y; rows must come in order.
    void add(int y, const unsigned char *rgba)
    {
        const bool opaque = image_.format() == QImage::Format_RGB32;
        const int columns = factor_.width();
        std::uint64_t *sum = sums_.data();
        for (int x = 0; x < source_.width(); sum += 4) {
            const int end = std::min(x + columns, source_.width());
            // libpng takes rows of at most a million pixels, so a block row sums within 32 bits.
            std::uint32_t r = 0, g = 0, b = 0, a = 0;
            for (; x < end; ++x, rgba += 4) {
                const std::uint32_t alpha = rgba[3];
                if (opaque) {
                    r += rgba[0];
                    g += rgba[1];
                    b += rgba[2];
                } else {
                    r += (rgba[0] * alpha + 127) / 255;
                    g += (rgba[1] * alpha + 127) / 255;
                    b += (rgba[2] * alpha + 127) / 255;
                }
                a += alpha;
            }
            sum[0] += r;
            sum[1] += g;
            sum[2] += b;
            sum[3] += a;
        }
        ++rowsInSum_;
        if (y + 1 == source_.height() || (y + 1) % factor_.height() == 0)
            emitRow(y / factor_.height());
    }

    [[nodiscard]] QImage take() { return std::move(image_); }

private:
    void emitRow(int row)
    {
        auto *line = reinterpret_cast<QRgb *>(image_.scanLine(row));
        for (int x = 0; x < image_.width(); ++x) {
            std::uint64_t *sum = &sums_[std::size_t(x) * 4];
            const int columns = std::min(factor_.width(), source_.width() - x * factor_.width());
            const std::uint64_t count = std::uint64_t(columns) * rowsInSum_;
            const auto mean = [&](int channel) {
                return static_cast<int>((sum[channel] + count / 2) / count);
            };
            line[x] = qRgba(mean(0), mean(1), mean(2), mean(3));
            std::fill(sum, sum + 4, 0);
        }
        rowsInSum_ = 0;
    }

    QSize source_;
    QSize factor_;
    QImage image_;
    std::vector<std::uint64_t> sums_;
    std::uint64_t rowsInSum_ = 0;
};

struct Header
{
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    bool interlaced = false;
    bool alpha = false;
};

// Everything that libpng may leave by its jump lives outside these two functions, which hold
// nothing that needs destroying.
bool readHeader(png_structp png, png_infop info, Header *header)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    const int colourType = png_get_color_type(png, info);
    header->width = png_get_image_width(png, info);
    header->height = png_get_image_height(png, info);
    header->interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    header->alpha =
        (colourType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;

    png_set_expand(png); // palette to RGB, grey of 1 to 4 bits to 8, a transparent colour to alpha
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    if (!header->alpha)
        png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    return png_get_rowbytes(png, info) == size_t(header->width) * 4;
}

bool readRows(png_structp png, png_bytepp rows, png_uint_32 count, bool whole, Shrinker *shrinker)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    if (whole) {
        png_read_image(png, rows);
        return true;
    }
    for (png_uint_32 y = 0; y < count; ++y) {
        png_read_row(png, rows[0], nullptr);
        shrinker->add(static_cast<int>(y), rows[0]);
    }
    return true;
}

class ReadStruct
{
public:
    explicit ReadStruct(QIODevice &device)
        : png_(png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning))
        , info_(png_ ? png_create_info_struct(png_) : nullptr)
    {
        if (png_)
            png_set_read_fn(png_, &device, readFromDevice);
    }
    ReadStruct(const ReadStruct &) = delete;
    ReadStruct &operator=(const ReadStruct &) = delete;
    ~ReadStruct() { png_destroy_read_struct(&png_, info_ ? &info_ : nullptr, nullptr); }

    [[nodiscard]] bool isValid() const { return png_ && info_; }
    [[nodiscard]] png_structp png() const { return png_; }
    [[nodiscard]] png_infop info() const { return info_; }

private:
    png_structp png_;
    png_infop info_;
};

} // namespace

QImage readPng(QIODevice &device, QSize fittedSize, const PngLimits &limits)
{
    ReadStruct read(device);
    if (!read.isValid())
        return {};
    Header header;
    if (!readHeader(read.png(), read.info(), &header))
        return {};
    const qint64 pixels = qint64(header.width) * qint64(header.height);
    if (header.width == 0 || header.height == 0 || header.width > INT32_MAX ||
        header.height > INT32_MAX || pixels > limits.maxPixels ||
        (header.interlaced && pixels > limits.maxInterlacedPixels))
        return {};

    const QSize source(static_cast<int>(header.width), static_cast<int>(header.height));
    // Whole blocks are averaged while the rows come in, down to less than twice the fitted
    // size; the smooth scale of what is left then works on a small picture.
    const QSize target = fittedSize.expandedTo(QSize(1, 1));
    const QSize factor(std::max(source.width() / target.width(), 1),
                       std::max(source.height() / target.height(), 1));
    Shrinker shrinker(source, factor, header.alpha);
    if (!shrinker.isValid())
        return {};

    // An interlaced picture arrives in seven passes over the whole image; any other one a row
    // at a time into a single row buffer.
    const std::size_t rowBytes = std::size_t(header.width) * 4;
    const std::size_t bufferRows = header.interlaced ? header.height : 1;
    std::vector<unsigned char> buffer(rowBytes * bufferRows);
    std::vector<png_bytep> rows(bufferRows);
    for (std::size_t y = 0; y < bufferRows; ++y)
        rows[y] = buffer.data() + y * rowBytes;
    if (!readRows(read.png(), rows.data(), header.height, header.interlaced, &shrinker))
        return {};
    if (header.interlaced) {
        for (std::size_t y = 0; y < bufferRows; ++y)
            shrinker.add(static_cast<int>(y), rows[y]);
    }
    QImage shrunk = shrinker.take();
    if (shrunk.width() > target.width() || shrunk.height() > target.height())
        return shrunk.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return shrunk;
}

} // namespace mirvane
