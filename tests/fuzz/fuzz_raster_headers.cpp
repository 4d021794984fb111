// The fuzzer's entry point over the readers that look at a picture file's bytes before any
// decoder does (JPEG markers and scans, a GIF's first image, a TIFF's strips, an icon's
// directory, PNG chunks): they decide from hostile files whether a decode may start. Built with
// clang's libFuzzer it is the fuzzer itself; otherwise run_corpus.cpp runs it over the
// committed corpus.

#include "picture/gif_frames.h"
#include "picture/icon_entry.h"
#include "picture/jpeg_header.h"
#include "picture/png_chunks.h"
#include "picture/tiff_strips.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

namespace {

[[noreturn]] void broken(const char *what)
{
    std::fprintf(stderr, "fuzz_raster_headers: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace mirvane;
    const std::span<const unsigned char> bytes(data, size);
    const JpegHeaderFacts jpeg = readJpegHeaderFacts(bytes);
    if (jpeg.scanBlocks != 0 && jpeg.wholeImageBufferBytes == 0)
        broken("scans were counted in a file decoded a band at a time");
    constexpr std::uint64_t kStop = std::uint64_t{1} << 28;
    (void)gifFirstImagePixels(bytes, kStop);
    (void)readTiffStrips(bytes, std::uint64_t{1} << 17);
    (void)pngChunksFit(bytes);
    for (std::size_t index : {std::size_t{0}, std::size_t{1}}) {
        const std::span<const unsigned char> image = iconImageBytes(bytes, index);
        if (!image.empty() && (image.data() < data || image.data() + image.size() > data + size))
            broken("an icon's image lies outside the file");
        (void)pngChunksFit(image);
    }
    return 0;
}
