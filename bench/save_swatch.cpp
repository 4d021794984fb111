// Compares saveSwatchJpeg (encode into a vector, then the atomic write with fsync) with the bare
// libjpeg sequence with the same parameters into memory. encodeSwatchJpeg alone is timed too, to
// tell the encoder's own overhead from the cost of the write. The runs are interleaved so that
// all see the same machine noise; the medians and their ratios are printed. The file goes to
// TMPDIR (or /tmp), so the write's cost is that file system's.

#include "bench/measure.h"
#include "export/swatch_jpeg.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <jpeglib.h>
#include <string>
#include <vector>

namespace {

constexpr mirvane::TColor kColour = 12005866;

// The baseline: what any libjpeg program would write, with libjpeg's own error handling.
std::vector<unsigned char> bareLibjpeg(mirvane::TColor c)
{
    std::vector<JSAMPLE> row(std::size_t{mirvane::kSwatchWidth} * 3);
    for (std::size_t x = 0; x < row.size(); x += 3) {
        row[x] = static_cast<JSAMPLE>(mirvane::redOf(c));
        row[x + 1] = static_cast<JSAMPLE>(mirvane::greenOf(c));
        row[x + 2] = static_cast<JSAMPLE>(mirvane::blueOf(c));
    }
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = mirvane::kSwatchWidth;
    cinfo.image_height = mirvane::kSwatchHeight;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    cinfo.dct_method = JDCT_FLOAT;
    jpeg_start_compress(&cinfo, TRUE);
    JSAMPROW rowPointer = row.data();
    while (cinfo.next_scanline < cinfo.image_height)
        jpeg_write_scanlines(&cinfo, &rowPointer, 1);
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<unsigned char> stream(buffer, buffer + size);
    std::free(buffer);
    return stream;
}

// In microseconds, as the figures are printed.
double microseconds(const std::function<void()> &run)
{
    return 1000 * mirvane::bench::millisecondsOf(run);
}

} // namespace

int main(int argc, char **argv)
{
    const int iterations = argc > 1 ? std::atoi(argv[1]) : 300;
    if (iterations <= 0) {
        std::fprintf(stderr, "usage: %s [iterations > 0]\n", argv[0]);
        return 2;
    }

    std::string folderTemplate =
        (std::filesystem::temp_directory_path() / "bench_save_swatch.XXXXXX").string();
    if (::mkdtemp(folderTemplate.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::filesystem::path folder = folderTemplate;
    const std::string file = (folder / "12005866.jpg").string();

    if (bareLibjpeg(kColour) != mirvane::encodeSwatchJpeg(kColour)) {
        std::fprintf(stderr, "the two encodings differ\n");
        return 1;
    }

    std::size_t sink = 0;          // keeps the baseline's result alive
    for (int i = 0; i < 10; ++i) { // warm-up
        sink += bareLibjpeg(kColour).size();
        mirvane::saveSwatchJpeg(kColour, file);
    }

    std::vector<double> bare, save, encode;
    for (int i = 0; i < iterations; ++i) {
        bare.push_back(microseconds([&] { sink += bareLibjpeg(kColour).size(); }));
        save.push_back(microseconds([&] { mirvane::saveSwatchJpeg(kColour, file); }));
        encode.push_back(microseconds([&] { sink += mirvane::encodeSwatchJpeg(kColour).size(); }));
    }
    std::filesystem::remove_all(folder);

    const double a = mirvane::bench::median(bare);
    const double b = mirvane::bench::median(save);
    const double c = mirvane::bench::median(encode);
    std::printf("iterations            %d (interleaved, file in %s)\n", iterations,
                folder.parent_path().c_str());
    std::printf("(a) bare libjpeg      %9.1f us median\n", a);
    std::printf("(b) saveSwatchJpeg    %9.1f us median\n", b);
    std::printf("(c) encodeSwatchJpeg  %9.1f us median\n", c);
    std::printf("ratio b/a             %9.3f (target <= 1.2)\n", b / a);
    std::printf("ratio c/a             %9.3f (the encoder alone)\n", c / a);
    return sink == 0 ? 1 : 0;
}
