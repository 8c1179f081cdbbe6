#pragma once

#include <cstddef>

namespace imbrix {

// No real encoder writes this many scans; a file with more is made to stall the decoder.
inline constexpr int kMaxScans = 100;

// What is kept of XMP and comments, however many segments a file holds: more is no photo's
// metadata but a way to make a small file cost much memory and time.
inline constexpr std::size_t kMaxKeptSegments = 1000;
inline constexpr std::size_t kMaxKeptBytes = std::size_t{16} << 20;

}  // namespace imbrix
