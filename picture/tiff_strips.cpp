#include "picture/tiff_strips.h"

#include "picture/endian_bytes.h"
#include "picture/jpeg_header.h"

#include <algorithm>
#include <limits>
#include <map>
#include <utility>
#include <vector>

namespace mirvane {

namespace {

constexpr std::uint32_t kImageWidth = 256;
constexpr std::uint32_t kImageLength = 257;
constexpr std::uint32_t kBitsPerSample = 258;
constexpr std::uint32_t kCompression = 259;
constexpr std::uint32_t kSamplesPerPixel = 277;
constexpr std::uint32_t kStripOffsets = 273;
constexpr std::uint32_t kStripByteCounts = 279;
constexpr std::uint32_t kTileOffsets = 324;
constexpr std::uint32_t kTileByteCounts = 325;
constexpr std::uint64_t kJpegCompression = 7;

unsigned typeSize(std::uint64_t type)
{
    switch (type) {
    case 1: // BYTE
        return 1;
    case 3: // SHORT
        return 2;
    case 4:  // LONG
    case 13: // IFD
        return 4;
    case 16: // LONG8
    case 18: // IFD8
        return 8;
    default:
        return 0;
    }
}

struct Entry
{
    std::uint64_t type = 0;
    std::uint64_t count = 0;
    std::uint64_t valueAt = 0; // where the values are: in the entry or where it points
};

constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();

std::uint64_t saturatedProduct(std::uint64_t a, std::uint64_t b)
{
    return b != 0 && a > kMost / b ? kMost : a * b;
}

// The bytes of the image's samples: its pixels times the bits of all their samples, which the
// directory gives one a sample (or one for all).
template <typename Value>
std::uint64_t sampleBytes(const std::map<std::uint32_t, Entry> &tags, const Value &value)
{
    const auto first = [&](std::uint32_t tag, std::uint64_t otherwise) {
        const auto found = tags.find(tag);
        return found != tags.end() && found->second.count > 0 ? value(found->second, 0) : otherwise;
    };
    const std::uint64_t samples = first(kSamplesPerPixel, 1);
    std::uint64_t bits = first(kBitsPerSample, 1);
    const auto each = tags.find(kBitsPerSample);
    if (each != tags.end() && each->second.count >= samples && samples > 1) {
        bits = 0;
        for (std::uint64_t i = 0; i < samples; ++i)
            bits += value(each->second, i);
    } else {
        bits = saturatedProduct(bits, samples);
    }
    const std::uint64_t pixels = saturatedProduct(first(kImageWidth, 0), first(kImageLength, 0));
    return saturatedProduct(pixels, bits) / 8;
}

} // namespace

TiffStrips readTiffStrips(std::span<const unsigned char> file, std::uint64_t mostStrips)
{
    if (file.size() < 8)
        return {};
    bool bigEndian = false;
    if (file[0] == 'M' && file[1] == 'M')
        bigEndian = true;
    else if (file[0] != 'I' || file[1] != 'I')
        return {};
    const EndianBytes data(file, bigEndian);
    const std::uint64_t version = data.get(2, 2);
    const bool big = version == 43;
    if (version != 42 && !(big && data.has(4, 12) && data.get(4, 2) == 8))
        return {};
    const unsigned offsetSize = big ? 8 : 4;
    const unsigned countSize = big ? 8 : 2;
    const unsigned entrySize = big ? 20 : 12;
    const std::uint64_t directory = data.get(big ? 8 : 4, offsetSize);
    if (!data.has(directory, countSize))
        return {};
    const std::uint64_t entries = data.get(directory, countSize);

    std::map<std::uint32_t, Entry> tags;
    for (std::uint64_t i = 0; i < entries; ++i) {
        const std::uint64_t at = directory + countSize + i * entrySize;
        if (!data.has(at, entrySize))
            break;
        const auto tag = static_cast<std::uint32_t>(data.get(at, 2));
        if (tag != kImageWidth && tag != kImageLength && tag != kBitsPerSample &&
            tag != kCompression && tag != kSamplesPerPixel && tag != kStripOffsets &&
            tag != kStripByteCounts && tag != kTileOffsets && tag != kTileByteCounts)
            continue;
        Entry entry;
        entry.type = data.get(at + 2, 2);
        entry.count = data.get(at + 4, offsetSize);
        const unsigned size = typeSize(entry.type);
        if (size == 0 || entry.count > std::numeric_limits<std::uint64_t>::max() / size)
            continue;
        const std::uint64_t valueAt = at + 4 + offsetSize;
        entry.valueAt = entry.count * size <= offsetSize ? valueAt : data.get(valueAt, offsetSize);
        if (!data.has(entry.valueAt, entry.count * size))
            continue;
        tags.emplace(tag, entry);
    }
    const auto value = [&data](const Entry &entry, std::uint64_t i) {
        const unsigned size = typeSize(entry.type);
        return data.get(entry.valueAt + i * size, size);
    };

    const bool tiled = tags.contains(kTileOffsets);
    const auto offsets = tags.find(tiled ? kTileOffsets : kStripOffsets);
    const auto counts = tags.find(tiled ? kTileByteCounts : kStripByteCounts);
    if (offsets == tags.end() || counts == tags.end())
        return {};
    TiffStrips strips;
    strips.strips = std::min(offsets->second.count, counts->second.count);
    strips.sampleBytes = sampleBytes(tags, value);
    const auto compression = tags.find(kCompression);
    if (compression == tags.end() || compression->second.count < 1 ||
        value(compression->second, 0) != kJpegCompression || strips.strips > mostStrips)
        return strips;

    // Each stream once however many entries name it: a file may point every strip at the same
    // bytes.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> streams;
    streams.reserve(static_cast<std::size_t>(strips.strips));
    for (std::uint64_t i = 0; i < strips.strips; ++i) {
        const std::uint64_t at = value(offsets->second, i);
        if (at < file.size())
            streams.emplace_back(at, std::min(value(counts->second, i), file.size() - at));
    }
    std::sort(streams.begin(), streams.end());

    const auto add = [](std::uint64_t &sum, std::uint64_t blocks, std::uint64_t times) {
        const std::uint64_t product = saturatedProduct(blocks, times);
        sum = product > kMost - sum ? kMost : sum + product;
    };
    for (auto first = streams.begin(); first != streams.end();) {
        const auto last = std::find_if(first, streams.end(),
                                       [first](const auto &stream) { return stream != *first; });
        const auto times = static_cast<std::uint64_t>(last - first);
        const JpegHeaderFacts facts = readJpegHeaderFacts(file.subspan(
            static_cast<std::size_t>(first->first), static_cast<std::size_t>(first->second)));
        add(strips.bufferedBlocks, facts.wholeImageBufferBytes / 128, times);
        add(strips.scanBlocks, facts.scanBlocks, times);
        first = last;
    }
    return strips;
}

} // namespace mirvane
