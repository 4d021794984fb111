#include "export/swatch_jpeg.h"

#include "filesystem/atomic_file.h"

#include <csetjmp>
#include <cstddef>
#include <cstdio> // jpeglib.h uses FILE and size_t without including their headers
#include <jerror.h>
#include <jpeglib.h>
#include <stdexcept>

namespace mirvane {
namespace {

// libjpeg reports an error by calling error_exit, which must not return (the default one ends
// the process). libjpeg is C built without -fexceptions, so a C++ exception must not be thrown
// through its frames: error_exit keeps the message and jumps back to compressSwatch, and the
// exception is thrown once libjpeg is no longer on the stack.
struct ErrorManager
{
    jpeg_error_mgr pub; // first, so that cinfo->err points at the whole ErrorManager
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void jumpBackOnError(j_common_ptr cinfo)
{
    auto *err = reinterpret_cast<ErrorManager *>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// A destination that collects the stream in a std::vector, doubling it whenever libjpeg has
// filled it. The vector is given its first size before libjpeg runs, so only the doubling
// allocates while libjpeg is on the stack.
struct VectorDestination
{
    jpeg_destination_mgr pub; // first, so that cinfo->dest points at the whole VectorDestination
    std::vector<unsigned char> *stream;
};

VectorDestination &destinationOf(j_compress_ptr cinfo)
{
    return *reinterpret_cast<VectorDestination *>(cinfo->dest);
}

void initDestination(j_compress_ptr cinfo)
{
    VectorDestination &dest = destinationOf(cinfo);
    dest.pub.next_output_byte = dest.stream->data();
    dest.pub.free_in_buffer = dest.stream->size();
}

bool doubleSize(std::vector<unsigned char> &stream) noexcept
{
    try {
        stream.resize(stream.size() * 2);
        return true;
    } catch (...) {
        return false;
    }
}

// libjpeg calls this when the whole buffer is full, whatever free_in_buffer says.
boolean emptyOutputBuffer(j_compress_ptr cinfo)
{
    VectorDestination &dest = destinationOf(cinfo);
    const std::size_t used = dest.stream->size();
    if (!doubleSize(*dest.stream))
        ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0); // does not return
    dest.pub.next_output_byte = dest.stream->data() + used;
    dest.pub.free_in_buffer = dest.stream->size() - used;
    return TRUE;
}

void termDestination(j_compress_ptr cinfo)
{
    VectorDestination &dest = destinationOf(cinfo);
    dest.stream->resize(dest.stream->size() - dest.pub.free_in_buffer);
}

// Runs the libjpeg sequence on a picture whose every row is row. Returns false, with the
// message in err, when libjpeg reported an error. No object with a destructor lives in this
// function, so the longjmp back to setjmp skips no C++ clean-up; the caller destroys cinfo
// whichever way this ends.
bool compressSwatch(jpeg_compress_struct &cinfo, ErrorManager &err, VectorDestination &dest,
                    JSAMPROW row)
{
    if (setjmp(err.jump) != 0)
        return false;

    jpeg_create_compress(&cinfo);
    cinfo.dest = &dest.pub;
    cinfo.image_width = kSwatchWidth;
    cinfo.image_height = kSwatchHeight;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    cinfo.dct_method = JDCT_FLOAT;

    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height)
        jpeg_write_scanlines(&cinfo, &row, 1);
    jpeg_finish_compress(&cinfo);
    return true;
}

class CompressGuard
{
public:
    explicit CompressGuard(jpeg_compress_struct &cinfo)
        : cinfo_(cinfo)
    {
    }
    CompressGuard(const CompressGuard &) = delete;
    CompressGuard &operator=(const CompressGuard &) = delete;
    // Safe also before jpeg_create_compress has run, since cinfo starts zeroed.
    ~CompressGuard() { jpeg_destroy_compress(&cinfo_); }

private:
    jpeg_compress_struct &cinfo_;
};

// Below the size of every swatch stream (about 6.6 kB), so that each encoding, and so each test,
// goes through the growth path too.
constexpr std::size_t kFirstStreamSize = 4096;

} // namespace

std::vector<unsigned char> encodeSwatchJpeg(TColor c)
{
    std::vector<JSAMPLE> row(std::size_t{kSwatchWidth} * 3);
    for (std::size_t x = 0; x < row.size(); x += 3) {
        row[x] = static_cast<JSAMPLE>(redOf(c));
        row[x + 1] = static_cast<JSAMPLE>(greenOf(c));
        row[x + 2] = static_cast<JSAMPLE>(blueOf(c));
    }

    std::vector<unsigned char> stream(kFirstStreamSize);
    VectorDestination dest{};
    dest.pub.init_destination = initDestination;
    dest.pub.empty_output_buffer = emptyOutputBuffer;
    dest.pub.term_destination = termDestination;
    dest.stream = &stream;

    ErrorManager err{};
    jpeg_compress_struct cinfo{};
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = jumpBackOnError;

    const CompressGuard guard(cinfo);
    if (!compressSwatch(cinfo, err, dest, row.data()))
        throw std::runtime_error(err.message);
    return stream;
}

void saveSwatchJpeg(TColor c, const std::string &path)
{
    writeFileAtomically(path, encodeSwatchJpeg(c));
}

} // namespace mirvane
