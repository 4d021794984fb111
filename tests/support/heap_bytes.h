#pragma once

// How much the test process holds on its heap, for tests of what repeated work leaves behind.

#include <cstddef>
#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer runtime's allocator interface (GCC installs no header for it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace mirvane::testing {

// The bytes that the program holds allocated on its heap right now.
[[nodiscard]] inline long heapBytes()
{
#if defined(__SANITIZE_ADDRESS__)
    return static_cast<long>(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long>(info.uordblks + info.hblkhd);
#endif
}

} // namespace mirvane::testing
