#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include "tests/support/Fixtures.h"

namespace imbrix::test {

// Encodes pixels with libjpeg itself, for files that cjpeg cannot write (CMYK, hundreds of
// scans), and the oracles of what the engine writes. configure runs after jpeg_set_defaults,
// before compression starts.
std::vector<std::uint8_t> EncodeWithLibjpeg(
    const Pixels& pixels, J_COLOR_SPACE colorSpace,
    const std::function<void(jpeg_compress_struct&)>& configure = {});

// Decodes with libjpeg's defaults into colorSpace (JCS_CMYK for CMYK and YCCK files, which
// djpeg cannot write as CMYK).
Pixels DecodeWithLibjpeg(const std::vector<std::uint8_t>& bytes, J_COLOR_SPACE colorSpace);

}  // namespace imbrix::test
