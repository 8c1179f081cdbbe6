#pragma once

#include <cstdint>

namespace imbrix {

// No real encoder writes this many scans; a file with more is made to stall the decoder.
inline constexpr int kMaxScans = 100;

// The largest side a JPEG frame can have.
inline constexpr std::int32_t kMaxImageSide = 65500;

}  // namespace imbrix
