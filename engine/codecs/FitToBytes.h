#pragma once

#include <cstdint>

#include "engine/codecs/Encoder.h"

namespace imbrix {

// What EncodeWithin came to.
struct Fitted {
  Buffer Data;  // the result
  int Quality = 0;
  bool Met = true;  // false: even minQuality gives more than maxBytes; its result is in Data
  int Encodes = 0;
};

// Encodes picture with metadata at the highest quality from quality down to minQuality whose
// result holds at most maxBytes. For an encoder whose quality is libjpeg's scale
// (FormatCodec::SizeSearch), along which a result's size grows about evenly. Sizes fall
// with the quality nearly but not strictly, so the search keeps a bracket of a quality that
// fits and one that does not, and steps in proportion to how far each is off (in whole
// numbers): a handful of encodes, and the same ones for the same picture on every machine.
Fitted EncodeWithin(Encoder& encoder, const Raster& picture, const ResultMetadata& metadata,
                    int quality, int minQuality, std::uint64_t maxBytes);

// At most this many rounds of shrinking when even the lowest quality is too large.
inline constexpr int kMaxShrinkSteps = 8;

struct ShrunkSize {
  std::int32_t Width = 0;
  std::int32_t Height = 0;
};

// The next smaller size to try for a picture whose smallest result took bytes: both sides
// scaled by the square root of how much too large it was, with a margin, proportions kept,
// at least one pixel less on a side that has more than one.
ShrunkSize ShrinkToward(std::int32_t width, std::int32_t height, std::uint64_t bytes,
                        std::uint64_t maxBytes);

}  // namespace imbrix
