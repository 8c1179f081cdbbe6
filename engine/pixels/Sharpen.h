#pragma once

#include <cstdint>

#include "engine/pixels/Raster.h"

namespace imbrix {

// How strongly a result reduced by reduction (source side / result side) is sharpened, in
// 256ths: none for a result of its source's size or larger, growing with the reduction's
// octaves to ImageMagick's "-unsharp 0x0.75+0.75+0.008" amount (0.75) at a quarter and below.
int SharpenAmount(double reduction);

// A mild unsharp mask in place: each sample moved away from its Gaussian blur (sigma 0.75,
// five taps) by amount / 256 of the difference, where that difference is more than two
// levels (noise stays as it is). Whole numbers throughout, so every machine gives the same
// bytes; every channel alike (CMYK inks as stored).
void Sharpen(Raster& raster, int amount);

// The memory Sharpen holds beside the raster.
std::uint64_t SharpenMemory(std::int32_t width, std::int32_t height, int channels);

}  // namespace imbrix
