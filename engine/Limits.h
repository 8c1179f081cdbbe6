#pragma once

#include <cstddef>
#include <cstdint>

namespace imbrix {

// The largest raster, compressed file or codec working memory one image may take. Defaults to a
// quarter of the physical memory: a 100-megapixel photo passes, a 600-byte file whose header
// claims 65500 x 65500 pixels does not.
std::size_t MemoryBudget();
void SetMemoryBudget(std::size_t bytes);

// No real encoder writes this many scans; a file with more is made to stall the decoder.
inline constexpr int kMaxScans = 100;

// The largest side a JPEG frame can have.
inline constexpr std::int32_t kMaxImageSide = 65500;

}  // namespace imbrix
