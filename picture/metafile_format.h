#pragma once

// The record structure of Windows metafiles (EMF and WMF), without any drawing. A file is split
// into records once, each checked against the file: its size, its place and the header's own
// fields. Every later read of a record's field goes through the checked accessors of Record,
// which throw MetafileError rather than read outside the record. Nothing here uses Qt.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

namespace mirvane::metafile {

// A file that is not a metafile, is damaged, or is past the fixed budget of records.
class MetafileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Files larger than this are not read (the largest real metafile seen is under 2 MiB).
inline constexpr std::size_t kMaxFileBytes = 64u * 1024u * 1024u;

// Records beyond this count make the file too costly to play; the largest real file seen has
// under 80 000.
inline constexpr std::size_t kMaxRecords = 400'000;

// Bytes at the start of a file that tell its kind.
inline constexpr std::size_t kSniffBytes = 48;

enum class Kind {
    Emf,
    Wmf,
};

// The kind of metafile whose first bytes these are, or nothing.
[[nodiscard]] std::optional<Kind> sniffKind(std::span<const std::uint8_t> start);

// A rectangle as metafiles store it: left, top, right, bottom.
struct Box
{
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    [[nodiscard]] std::int64_t width() const { return std::int64_t{right} - left; }
    [[nodiscard]] std::int64_t height() const { return std::int64_t{bottom} - top; }
};

// One record: its type (EMF record type, or WMF function number) and all its bytes, the
// record's own header included, so offsets are counted from the record's start as both formats
// count them.
class Record
{
public:
    Record(std::uint32_t type, std::span<const std::uint8_t> bytes)
        : type_(type)
        , bytes_(bytes)
    {
    }

    [[nodiscard]] std::uint32_t type() const { return type_; }
    [[nodiscard]] std::size_t size() const { return bytes_.size(); }

    // Little-endian fields at a byte offset; throw MetafileError past the record's end.
    [[nodiscard]] std::uint8_t u8(std::size_t offset) const;
    [[nodiscard]] std::uint16_t u16(std::size_t offset) const;
    [[nodiscard]] std::int16_t i16(std::size_t offset) const;
    [[nodiscard]] std::uint32_t u32(std::size_t offset) const;
    [[nodiscard]] std::int32_t i32(std::size_t offset) const;
    // A 32-bit float; throws for NaN and infinities, which no drawing can use.
    [[nodiscard]] float f32(std::size_t offset) const;
    [[nodiscard]] Box box32(std::size_t offset) const;

    // count items of itemSize bytes from offset, all inside the record (computed without
    // overflow for any count).
    [[nodiscard]] std::span<const std::uint8_t> slice(std::uint64_t offset, std::uint64_t count,
                                                      std::uint64_t itemSize = 1) const;

private:
    std::uint32_t type_;
    std::span<const std::uint8_t> bytes_;
};

// Little-endian reads inside a span already checked by Record::slice.
[[nodiscard]] std::uint16_t readU16(std::span<const std::uint8_t> bytes, std::size_t offset);
[[nodiscard]] std::uint32_t readU32(std::span<const std::uint8_t> bytes, std::size_t offset);
[[nodiscard]] std::int32_t readI32(std::span<const std::uint8_t> bytes, std::size_t offset);
[[nodiscard]] std::int16_t readI16(std::span<const std::uint8_t> bytes, std::size_t offset);

struct Size32
{
    std::int32_t cx = 0;
    std::int32_t cy = 0;
};

struct EmfHeader
{
    Box bounds;         // device pixels, inclusive
    Box frame;          // 0.01 mm, inclusive
    Size32 device;      // the reference device in pixels
    Size32 millimetres; // the reference device in millimetres
    std::uint32_t handles = 0;
};

struct EmfDocument
{
    EmfHeader header;
    std::vector<Record> records; // the header first, the end-of-file record last
};

// Splits an EMF file into its records: the first is a header with the EMF signature, every
// record's size is a multiple of 4 of at least 8 and lies inside the file, and the last is the
// end-of-file record. Throws MetafileError otherwise, or past kMaxRecords.
[[nodiscard]] EmfDocument parseEmf(std::span<const std::uint8_t> file);

struct WmfDocument
{
    std::optional<Box> placeableBox; // logical units, from the placeable header
    std::uint16_t unitsPerInch = 0;  // of the placeable header
    std::uint16_t objects = 0;       // size of the object table
    std::optional<std::pair<std::int16_t, std::int16_t>> windowOrigin; // first ones set
    std::optional<std::pair<std::int16_t, std::int16_t>> windowExtent;
    std::vector<Record> records; // without headers; each with its 6-byte record header
};

// Splits a WMF file (with or without the placeable header) into its records, each of at least
// 3 words and inside the file, ending with the end record. Throws MetafileError otherwise.
[[nodiscard]] WmfDocument parseWmf(std::span<const std::uint8_t> file);

// The EMF that a WMF may carry whole in the META_ESCAPE records of its "WMFC" comment
// (META_ESCAPE_ENHANCED_METAFILE): the better picture of the two, as the program that wrote both
// meant. Its bytes when every chunk is there, one after the other, each agreeing with the others
// on the count and sizes, and the checksum holds; nothing otherwise. (The bytes are not checked
// as an EMF here.)
[[nodiscard]] std::optional<std::vector<std::uint8_t>> embeddedEmf(const WmfDocument &document);

// The picture's size in pixels at 96 dots per inch, from which it is fitted into the picture
// area. EMF: the header's frame (0.01 mm), or its bounds in device pixels when the frame is
// empty. WMF: the placeable header's box at its units per inch, or the window extent taken as
// pixels. Each side is at least 1; throws MetafileError when the file gives no usable size.
struct PixelSize
{
    std::int32_t width = 0;
    std::int32_t height = 0;
};
[[nodiscard]] PixelSize emfPixelSize(const EmfHeader &header);
[[nodiscard]] PixelSize wmfPixelSize(const WmfDocument &document);

} // namespace mirvane::metafile
