#pragma once

#include <cstdint>

namespace imbrix::test {

// The heap of this process as a test binary that links CountingHeap.cpp sees it: every block
// of malloc, calloc, realloc and the aligned ones, at the size the allocator gave it, C++'s
// new included (it allocates through malloc).
std::int64_t HeapBytesNow();
// The most HeapBytesNow() was since the last call, which starts the count again from now.
std::int64_t HeapPeakSinceLast();

}  // namespace imbrix::test
