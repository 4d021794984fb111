#include "picture/metafile_format.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace mirvane::metafile {

namespace {

constexpr std::uint32_t kEmrHeader = 1;
constexpr std::uint32_t kEmrEof = 14;
constexpr std::uint32_t kEmfSignature = 0x464D4520; // " EMF"
constexpr std::size_t kEmfHeaderMinimum = 88;

constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr std::size_t kPlaceableBytes = 22;
constexpr std::size_t kWmfHeaderBytes = 18;
constexpr std::uint16_t kWmfSetWindowOrg = 0x020B;
constexpr std::uint16_t kWmfSetWindowExt = 0x020C;

[[noreturn]] void fail(const char *what)
{
    throw MetafileError(what);
}

std::int32_t clampedPixels(double value)
{
    if (!(value >= 1.0))
        return 1;
    if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::nearbyint(value));
}

} // namespace

std::uint16_t readU16(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

std::uint32_t readU32(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    return std::uint32_t{bytes[offset]} | (std::uint32_t{bytes[offset + 1]} << 8) |
           (std::uint32_t{bytes[offset + 2]} << 16) | (std::uint32_t{bytes[offset + 3]} << 24);
}

std::int32_t readI32(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    return std::bit_cast<std::int32_t>(readU32(bytes, offset));
}

std::int16_t readI16(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    return std::bit_cast<std::int16_t>(readU16(bytes, offset));
}

std::optional<Kind> sniffKind(std::span<const std::uint8_t> start)
{
    if (start.size() >= 44 && readU32(start, 0) == kEmrHeader &&
        readU32(start, 40) == kEmfSignature)
        return Kind::Emf;
    if (start.size() >= 4 && readU32(start, 0) == kPlaceableKey)
        return Kind::Wmf;
    // A WMF without the placeable header: type 1 (memory) or 2 (disk), header of 9 words,
    // version 0x0100 or 0x0300.
    if (start.size() >= kWmfHeaderBytes) {
        const auto type = readU16(start, 0);
        const auto words = readU16(start, 2);
        const auto version = readU16(start, 4);
        if ((type == 1 || type == 2) && words == 9 && (version == 0x0100 || version == 0x0300))
            return Kind::Wmf;
    }
    return std::nullopt;
}

std::span<const std::uint8_t> Record::slice(std::uint64_t offset, std::uint64_t count,
                                            std::uint64_t itemSize) const
{
    const std::uint64_t size = bytes_.size();
    if (offset > size || (itemSize != 0 && count > (size - offset) / itemSize))
        fail("A metafile record refers past its own end");
    return bytes_.subspan(static_cast<std::size_t>(offset),
                          static_cast<std::size_t>(count * itemSize));
}

std::uint8_t Record::u8(std::size_t offset) const
{
    return slice(offset, 1)[0];
}

std::uint16_t Record::u16(std::size_t offset) const
{
    return readU16(slice(offset, 2), 0);
}

std::int16_t Record::i16(std::size_t offset) const
{
    return readI16(slice(offset, 2), 0);
}

std::uint32_t Record::u32(std::size_t offset) const
{
    return readU32(slice(offset, 4), 0);
}

std::int32_t Record::i32(std::size_t offset) const
{
    return readI32(slice(offset, 4), 0);
}

float Record::f32(std::size_t offset) const
{
    const float value = std::bit_cast<float>(u32(offset));
    if (!std::isfinite(value))
        fail("A metafile record holds a number that is not finite");
    return value;
}

Box Record::box32(std::size_t offset) const
{
    return Box{i32(offset), i32(offset + 4), i32(offset + 8), i32(offset + 12)};
}

EmfDocument parseEmf(std::span<const std::uint8_t> file)
{
    if (file.size() > kMaxFileBytes)
        fail("The metafile is too large");
    EmfDocument document;
    std::size_t offset = 0;
    bool ended = false;
    while (!ended) {
        if (file.size() - offset < 8)
            fail("The metafile ends inside a record");
        const std::uint32_t type = readU32(file, offset);
        const std::uint32_t size = readU32(file, offset + 4);
        if (size < 8 || size % 4 != 0 || size > file.size() - offset)
            fail("A metafile record has an impossible size");
        if (document.records.size() >= kMaxRecords)
            fail("The metafile has too many records");
        const bool first = document.records.empty();
        if (first != (type == kEmrHeader))
            fail("The metafile's header is missing or repeated");
        document.records.emplace_back(type, file.subspan(offset, size));
        offset += size;
        ended = type == kEmrEof;
    }

    const Record &header = document.records.front();
    if (header.size() < kEmfHeaderMinimum || header.u32(40) != kEmfSignature)
        fail("The metafile's header is damaged");
    EmfHeader &h = document.header;
    h.bounds = header.box32(8);
    h.frame = header.box32(24);
    h.handles = header.u16(56);
    const std::uint32_t descriptionChars = header.u32(60);
    const std::uint32_t descriptionOffset = header.u32(64);
    if (descriptionChars != 0)
        (void)header.slice(descriptionOffset, descriptionChars, 2);
    h.device = Size32{header.i32(72), header.i32(76)};
    h.millimetres = Size32{header.i32(80), header.i32(84)};
    if (h.device.cx <= 0 || h.device.cy <= 0 || h.millimetres.cx <= 0 || h.millimetres.cy <= 0)
        fail("The metafile's reference device has no size");
    (void)emfPixelSize(h);
    return document;
}

WmfDocument parseWmf(std::span<const std::uint8_t> file)
{
    if (file.size() > kMaxFileBytes)
        fail("The metafile is too large");
    WmfDocument document;
    std::size_t offset = 0;
    if (file.size() >= 4 && readU32(file, 0) == kPlaceableKey) {
        if (file.size() < kPlaceableBytes)
            fail("The metafile's placeable header is cut short");
        document.placeableBox =
            Box{readI16(file, 6), readI16(file, 8), readI16(file, 10), readI16(file, 12)};
        document.unitsPerInch = readU16(file, 14);
        offset = kPlaceableBytes;
    }
    if (file.size() - offset < kWmfHeaderBytes)
        fail("The metafile's header is cut short");
    const auto headerWords = readU16(file, offset + 2);
    if (headerWords != 9)
        fail("The metafile's header is damaged");
    document.objects = readU16(file, offset + 10);
    offset += kWmfHeaderBytes;

    bool ended = false;
    while (!ended) {
        if (file.size() - offset < 6)
            fail("The metafile ends inside a record");
        const std::uint64_t words = readU32(file, offset);
        const std::uint16_t function = readU16(file, offset + 4);
        if (words < 3 || words > (file.size() - offset) / 2)
            fail("A metafile record has an impossible size");
        if (document.records.size() >= kMaxRecords)
            fail("The metafile has too many records");
        const Record record(function, file.subspan(offset, static_cast<std::size_t>(words * 2)));
        if (function == kWmfSetWindowOrg && !document.windowOrigin && record.size() >= 10)
            document.windowOrigin.emplace(record.i16(8), record.i16(6));
        if (function == kWmfSetWindowExt && !document.windowExtent && record.size() >= 10)
            document.windowExtent.emplace(record.i16(8), record.i16(6));
        document.records.push_back(record);
        offset += static_cast<std::size_t>(words * 2);
        ended = function == 0;
    }
    (void)wmfPixelSize(document);
    return document;
}

std::optional<std::vector<std::uint8_t>> embeddedEmf(const WmfDocument &document)
{
    constexpr std::uint16_t kEscape = 0x0626;
    constexpr std::uint16_t kEnhancedMetafile = 0x000F;
    constexpr std::uint32_t kWmfComment = 0x43464D57; // "WMFC"
    constexpr std::size_t kChunkHeader = 44;          // from the record's start to the data
    const auto isChunk = [&](const Record &record) {
        return record.type() == kEscape && record.size() >= kChunkHeader &&
               record.u16(6) == kEnhancedMetafile && record.u32(10) == kWmfComment;
    };
    const auto first = std::find_if(document.records.begin(), document.records.end(), isChunk);
    if (first == document.records.end())
        return std::nullopt;
    const std::uint32_t count = first->u32(28);
    const std::uint32_t total = first->u32(40);
    const std::uint16_t checksum = first->u16(22);
    if (count == 0 || total == 0 || total % 2 != 0 || total > kMaxFileBytes)
        return std::nullopt;
    std::vector<std::uint8_t> emf;
    std::uint64_t remaining = total;
    auto at = first;
    for (std::uint32_t i = 0; i < count; ++i, ++at) {
        if (at == document.records.end() || !isChunk(*at))
            return std::nullopt;
        const Record &chunk = *at;
        const std::uint32_t size = chunk.u32(32);
        // The comment's own fields, and this chunk's place in the whole.
        if (chunk.u32(14) != 1 || chunk.u32(28) != count || chunk.u32(40) != total ||
            chunk.u16(8) != std::uint64_t{size} + 34 || size > remaining ||
            chunk.u32(36) != remaining - size)
            return std::nullopt;
        const auto data = chunk.slice(kChunkHeader, size);
        emf.insert(emf.end(), data.begin(), data.end());
        remaining -= size;
    }
    if (remaining != 0)
        return std::nullopt;
    // The checksum makes the XOR of the EMF's words come out as all ones; some writers make it
    // come out as zero plus one (the two's complement), which is taken as well.
    std::uint16_t folded = 0;
    for (std::size_t i = 0; i < emf.size(); i += 2)
        folded ^= readU16(emf, i);
    const auto ones = static_cast<std::uint16_t>(~folded);
    const auto twos = static_cast<std::uint16_t>(ones + 1);
    if (checksum != ones && checksum != twos)
        return std::nullopt;
    return emf;
}

PixelSize emfPixelSize(const EmfHeader &header)
{
    // The frame is in 0.01 mm: 2540 of them make an inch of 96 pixels.
    const std::int64_t frameWidth = header.frame.width();
    const std::int64_t frameHeight = header.frame.height();
    if (frameWidth > 0 && frameHeight > 0)
        return {clampedPixels(static_cast<double>(frameWidth) * 96.0 / 2540.0),
                clampedPixels(static_cast<double>(frameHeight) * 96.0 / 2540.0)};
    // No frame: the bounds, which are inclusive device pixels, at the device's resolution.
    const std::int64_t boundsWidth = header.bounds.width() + 1;
    const std::int64_t boundsHeight = header.bounds.height() + 1;
    if (boundsWidth > 1 && boundsHeight > 1 && header.device.cx > 0 && header.millimetres.cx > 0 &&
        header.device.cy > 0 && header.millimetres.cy > 0) {
        const double perPixelX = static_cast<double>(header.millimetres.cx) / header.device.cx;
        const double perPixelY = static_cast<double>(header.millimetres.cy) / header.device.cy;
        return {clampedPixels(static_cast<double>(boundsWidth) * perPixelX * 96.0 / 25.4),
                clampedPixels(static_cast<double>(boundsHeight) * perPixelY * 96.0 / 25.4)};
    }
    fail("The metafile gives no picture size");
}

PixelSize wmfPixelSize(const WmfDocument &document)
{
    if (document.placeableBox) {
        const Box &box = *document.placeableBox;
        const double inch = document.unitsPerInch != 0 ? document.unitsPerInch : 1440.0;
        const std::int64_t width = box.width() < 0 ? -box.width() : box.width();
        const std::int64_t height = box.height() < 0 ? -box.height() : box.height();
        if (width > 0 && height > 0)
            return {clampedPixels(static_cast<double>(width) * 96.0 / inch),
                    clampedPixels(static_cast<double>(height) * 96.0 / inch)};
    }
    if (document.windowExtent) {
        const int width = std::abs(int{document.windowExtent->first});
        const int height = std::abs(int{document.windowExtent->second});
        if (width > 0 && height > 0)
            return {width, height};
    }
    fail("The metafile gives no picture size");
}

} // namespace mirvane::metafile
