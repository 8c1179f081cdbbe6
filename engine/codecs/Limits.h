#pragma once

namespace imbrix {

// No real encoder writes this many scans; a file with more is made to stall the decoder.
inline constexpr int kMaxScans = 100;

}  // namespace imbrix
