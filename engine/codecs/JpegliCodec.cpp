#include <memory>

#include "engine/codecs/Codecs.h"
#include "engine/codecs/JpegCompress.h"
#include "lib/jpegli/encode.h"

namespace imbrix {
namespace {

// jpegli's calls for CompressProgressiveJpeg.
const JpegCompressCalls kJpegli = {
    jpegli_std_error,    jpegli_CreateCompress,     jpegli_mem_dest,        jpegli_set_defaults,
    jpegli_set_quality,  jpegli_simple_progression, jpegli_start_compress,  jpegli_write_m_header,
    jpegli_write_m_byte, jpegli_write_scanlines,    jpegli_finish_compress, jpegli_destroy_compress,
};

}  // namespace

// A progressive JPEG of jpegli's libjpeg-compatible defaults: its quality scale, 4:2:0, its
// adaptive quantisation, its progression and optimised Huffman tables; CMYK pictures as CMYK.
// On the benchmark corpus, full colour resolution (the choice of jpegli's own tool) gave a
// fifth more bytes for less than a fifth of the gain in score up to SSIMULACRA2 90, and took
// half as long again.
std::unique_ptr<Encoder> MakeJpegliEncoder() {
  return MakeProgressiveJpegEncoder(kJpegli);
}

}  // namespace imbrix
