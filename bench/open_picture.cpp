// How fast and how lean opening a large photograph is. A 6000 x 4000 JPEG is decoded by
//   (a) libjpeg itself at 1/8 scale, the least any open has to do (the baseline),
//   (b) PictureSurface::open, which should stay close to (a),
//   (c) a full-size decode followed by a smooth scale, for reference;
// and the same photograph as a PNG, which has no reduced-size decode, by
//   (d) libpng itself, every row decoded in full (the baseline of PNG),
//   (e) PictureSurface::open, which averages the rows down as they come.
// Each group is timed in turn, round after round, and the medians are printed as ratios to
// its baseline. The peak memory each adds to an idle process is measured in a child process.

#include "bench/measure.h"
#include "picture/picture_surface.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <QRadialGradient>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <jpeglib.h>
#include <png.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using mirvane::bench::median;
using mirvane::bench::millisecondsOf;

constexpr int kPhotoWidth = 6000;
constexpr int kPhotoHeight = 4000;
constexpr int kRounds = 15;
constexpr int kPngRounds = 7;

// Smooth light, a few soft shapes and sensor-like noise: a JPEG of it is about as hard to
// decode as a photograph of the same size.
void writePhotograph(const QString &path)
{
    QImage photo(kPhotoWidth, kPhotoHeight, QImage::Format_RGB32);
    QPainter painter(&photo);
    QLinearGradient sky(0, 0, kPhotoWidth * 0.3, kPhotoHeight);
    sky.setColorAt(0, QColor(60, 110, 190));
    sky.setColorAt(1, QColor(200, 220, 240));
    painter.fillRect(photo.rect(), sky);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    std::uint32_t state = 12345;
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (int i = 0; i < 400; ++i) {
        const QPointF centre(next() % kPhotoWidth, next() % kPhotoHeight);
        const double radius = 40 + next() % 400;
        QRadialGradient blob(centre, radius);
        blob.setColorAt(0, QColor(next() % 256, next() % 256, next() % 256, 200));
        blob.setColorAt(1, QColor(255, 255, 255, 0));
        painter.setBrush(blob);
        painter.drawEllipse(centre, radius, radius);
    }
    painter.end();
    for (int y = 0; y < kPhotoHeight; ++y) {
        auto *line = reinterpret_cast<QRgb *>(photo.scanLine(y));
        for (int x = 0; x < kPhotoWidth; ++x) {
            const int n = int(next() % 21) - 10;
            const QRgb p = line[x];
            line[x] = qRgb(std::clamp(qRed(p) + n, 0, 255), std::clamp(qGreen(p) + n, 0, 255),
                           std::clamp(qBlue(p) + n, 0, 255));
        }
    }
    QImageWriter writer(path, "jpeg");
    writer.setQuality(90);
    if (!writer.write(photo))
        throw std::runtime_error("cannot write the photograph: " +
                                 writer.errorString().toStdString());
}

// (a): what libjpeg needs at the smallest scale, reading the same file.
void decodeWithLibjpeg(const std::string &path)
{
    FILE *file = std::fopen(path.c_str(), "rb");
    if (!file)
        throw std::runtime_error("cannot open " + path);
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    info.scale_num = 1;
    info.scale_denom = 8;
    jpeg_start_decompress(&info);
    std::vector<JSAMPLE> row(std::size_t(info.output_width) * std::size_t(info.output_components));
    JSAMPROW rows[] = {row.data()};
    while (info.output_scanline < info.output_height)
        jpeg_read_scanlines(&info, rows, 1);
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(file);
}

// (d): what libpng needs to decode every row of the PNG, into one row buffer. Nothing here
// needs destroying when libpng jumps back with an error.
bool decodeRowsWithLibpng(FILE *file)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_bytep row = nullptr;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    png_read_update_info(png, info);
    row = static_cast<png_bytep>(png_malloc(png, png_get_rowbytes(png, info)));
    for (png_uint_32 y = 0; y < png_get_image_height(png, info); ++y)
        png_read_row(png, row, nullptr);
    png_free(png, row);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

void decodeWithLibpng(const std::string &path)
{
    FILE *file = std::fopen(path.c_str(), "rb");
    if (!file)
        throw std::runtime_error("cannot open " + path);
    const bool decoded = decodeRowsWithLibpng(file);
    std::fclose(file);
    if (!decoded)
        throw std::runtime_error("libpng cannot decode the photograph");
}

// (c): the whole picture decoded, then scaled down to the fitted size.
void decodeInFullAndScale(const QString &path)
{
    QImageReader reader(path);
    const QImage full = reader.read();
    if (full.isNull())
        throw std::runtime_error("cannot decode the photograph");
    const QImage fitted = full.scaled(351, 234, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (fitted.isNull())
        throw std::runtime_error("cannot scale the photograph");
}

long statusKiB(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0)
            return std::stol(line.substr(prefix.size()));
    }
    return -1;
}

// In a child started with "--peak <a..e> <file>": the peak resident memory that one run adds
// to the idle process, in MiB. Idle means Qt loaded, the surface made and the JPEG plugin
// loaded by a small picture's open; the high-water mark is then reset to the current size.
int measurePeak(char which, const QString &path, const QString &smallPath)
{
    mirvane::PictureSurface surface{QImage(351, 270, QImage::Format_RGB32)};
    surface.open(smallPath);
    const std::string localPath = path.toStdString();
    const std::function<void()> runs[] = {
        [&] { decodeWithLibjpeg(localPath); }, [&] { surface.open(path); },
        [&] { decodeInFullAndScale(path); }, [&] { decodeWithLibpng(localPath); },
        [&] { surface.open(path); }};
    {
        std::ofstream("/proc/self/clear_refs") << "5";
    }
    const long before = statusKiB("VmRSS");
    runs[which - 'a']();
    const long peak = statusKiB("VmHWM");
    std::printf("%.2f\n", double(peak - before) / 1024.0);
    return 0;
}

// Started afresh, not forked: Qt's scaling runs on a thread pool, whose threads a fork loses.
double peakMiBOf(char which, const QString &path, const QString &smallPath)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--peak"), QString(QChar(which)), path, smallPath});
    if (!child.waitForFinished(120000) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0)
        throw std::runtime_error("the measuring child failed");
    bool ok = false;
    const double mib = child.readAllStandardOutput().trimmed().toDouble(&ok);
    if (!ok)
        throw std::runtime_error("the measuring child gave no figure");
    return mib;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() == 5 && arguments[1] == QLatin1String("--peak"))
        return measurePeak(arguments[2].at(0).toLatin1(), arguments[3], arguments[4]);

    QTemporaryDir dir;
    if (!dir.isValid())
        throw std::runtime_error("no temporary folder");
    const QString path = dir.filePath("photo.jpg");
    writePhotograph(path);
    const QString smallPath = dir.filePath("small.jpg");
    if (!QImage(64, 48, QImage::Format_RGB32).save(smallPath, "JPEG"))
        throw std::runtime_error("cannot write the small picture");
    const std::string localPath = path.toStdString();
    std::printf("photograph: %d x %d, %.1f MiB on disk\n", kPhotoWidth, kPhotoHeight,
                double(QFileInfo(path).size()) / 1048576.0);
    std::fflush(stdout);

    mirvane::PictureSurface surface{QImage(351, 270, QImage::Format_RGB32)};
    const auto libjpeg = [&] { decodeWithLibjpeg(localPath); };
    const auto open = [&] { surface.open(path); };
    const auto full = [&] { decodeInFullAndScale(path); };

    // Once each before timing: plugins loaded, file in the page cache.
    libjpeg();
    open();
    full();

    std::vector<double> a, b, c;
    for (int round = 0; round < kRounds; ++round) {
        a.push_back(millisecondsOf(libjpeg));
        b.push_back(millisecondsOf(open));
        c.push_back(millisecondsOf(full));
    }
    const double ma = median(a), mb = median(b), mc = median(c);
    std::printf("median of %d interleaved rounds:\n", kRounds);
    std::printf("  (a) libjpeg at 1/8 scale        %8.1f ms  1.00\n", ma);
    std::printf("  (b) PictureSurface::open        %8.1f ms  %.2f x (a), goal <= 1.2\n", mb,
                mb / ma);
    std::printf("  (c) full decode + smooth scale  %8.1f ms  %.2f x (a)\n", mc, mc / ma);

    std::printf("peak memory above the idle process:\n");
    std::printf("  (a) libjpeg at 1/8 scale        %8.1f MiB\n", peakMiBOf('a', path, smallPath));
    std::printf("  (b) PictureSurface::open        %8.1f MiB, goal < 25\n",
                peakMiBOf('b', path, smallPath));
    std::printf("  (c) full decode + smooth scale  %8.1f MiB\n", peakMiBOf('c', path, smallPath));
    std::fflush(stdout);

    // The same photograph as a PNG.
    const QString pngPath = dir.filePath("photo.png");
    {
        QImageWriter writer(pngPath, "png");
        if (!writer.write(QImage(path)))
            throw std::runtime_error("cannot write the PNG photograph");
    }
    const std::string localPngPath = pngPath.toStdString();
    std::printf("the same as a PNG: %.1f MiB on disk\n",
                double(QFileInfo(pngPath).size()) / 1048576.0);
    const auto libpng = [&] { decodeWithLibpng(localPngPath); };
    const auto openPng = [&] { surface.open(pngPath); };
    libpng();
    openPng();
    std::vector<double> d, e;
    for (int round = 0; round < kPngRounds; ++round) {
        d.push_back(millisecondsOf(libpng));
        e.push_back(millisecondsOf(openPng));
    }
    const double md = median(d), me = median(e);
    std::printf("median of %d interleaved rounds:\n", kPngRounds);
    std::printf("  (d) libpng, every row in full   %8.1f ms  1.00\n", md);
    std::printf("  (e) PictureSurface::open        %8.1f ms  %.2f x (d)\n", me, me / md);
    std::printf("peak memory above the idle process:\n");
    std::printf("  (d) libpng, every row in full   %8.1f MiB\n",
                peakMiBOf('d', pngPath, smallPath));
    std::printf("  (e) PictureSurface::open        %8.1f MiB\n",
                peakMiBOf('e', pngPath, smallPath));
    return 0;
}
