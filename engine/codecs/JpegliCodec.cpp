#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "engine/codecs/Codecs.h"
#include "engine/codecs/JpegErrors.h"
#include "engine/codecs/JpegMarkers.h"
#include "lib/jpegli/encode.h"
#include "platform/Failure.h"

namespace imbrix {
namespace {

struct JpegliCompressor {
  jpeg_compress_struct cinfo;
  JpegErrorState errors;
};

// jpegli over libjpeg's structs, through its own prefixed calls (see JpegErrors.h for why only
// plain C data lives here).
bool CompressRows(JpegliCompressor* c, const unsigned char* pixels, std::size_t stride,
                  JDIMENSION width, JDIMENSION height, int channels, int quality, int dpi,
                  const MarkerRef* markers, std::size_t markerCount, unsigned char** output,
                  unsigned long* outputSize) {
  std::memset(c, 0, sizeof *c);
  c->cinfo.err = LeaveThroughJump(&c->errors, jpegli_std_error);
  if (setjmp(c->errors.jump)) {
    jpegli_destroy_compress(&c->cinfo);
    return false;
  }
  jpegli_create_compress(&c->cinfo);
  jpegli_mem_dest(&c->cinfo, output, outputSize);
  c->cinfo.image_width = width;
  c->cinfo.image_height = height;
  c->cinfo.input_components = channels;
  c->cinfo.in_color_space = channels == 4 ? JCS_CMYK : JCS_RGB;
  jpegli_set_defaults(&c->cinfo);
  // The libjpeg-compatible quality scale, and libjpeg's 4:2:0: on the benchmark corpus, full
  // colour resolution (jpegli's own tool's choice) gave a fifth more bytes for less than a
  // fifth of the gain in score up to SSIMULACRA2 90, and took half as long again.
  jpegli_set_quality(&c->cinfo, quality, TRUE);
  // The markers libjpeg writes, which jpegli leaves out: JFIF on YCbCr, and Adobe on CMYK, so
  // that readers take its inks as stored inverted, as the other encoder's results say too.
  c->cinfo.write_JFIF_header = channels == 4 ? FALSE : TRUE;
  c->cinfo.write_Adobe_marker = channels == 4 ? TRUE : FALSE;
  if (dpi > 0) {
    c->cinfo.density_unit = 1;
    c->cinfo.X_density = static_cast<UINT16>(dpi);
    c->cinfo.Y_density = static_cast<UINT16>(dpi);
  }
  jpegli_simple_progression(&c->cinfo);
  jpegli_start_compress(&c->cinfo, TRUE);
  for (std::size_t i = 0; i < markerCount; ++i) {
    const MarkerRef& marker = markers[i];
    jpegli_write_m_header(&c->cinfo, marker.code, marker.headSize + marker.size);
    for (unsigned int b = 0; b < marker.headSize; ++b)
      jpegli_write_m_byte(&c->cinfo, marker.head[b]);
    for (unsigned int b = 0; b < marker.size; ++b) jpegli_write_m_byte(&c->cinfo, marker.data[b]);
  }
  while (c->cinfo.next_scanline < c->cinfo.image_height) {
    JSAMPROW rows[16];
    JDIMENSION count = c->cinfo.image_height - c->cinfo.next_scanline;
    if (count > 16) count = 16;
    for (JDIMENSION i = 0; i < count; ++i)
      rows[i] = const_cast<unsigned char*>(pixels + (c->cinfo.next_scanline + i) * stride);
    jpegli_write_scanlines(&c->cinfo, rows, count);
  }
  jpegli_finish_compress(&c->cinfo);
  jpegli_destroy_compress(&c->cinfo);
  return true;
}

// jpegli's messages begin with the place in its source ("encode.cc:1059: "): the message is
// what follows.
std::string MessageOf(const char* text) {
  std::string message(text);
  const auto place = message.find(".cc:");
  if (place == std::string::npos) return message;
  const auto end = message.find(": ", place);
  return end == std::string::npos ? message : message.substr(end + 2);
}

// A progressive JPEG of jpegli's libjpeg-compatible defaults: its quality scale, 4:2:0, its
// adaptive quantisation, its progression and optimised Huffman tables; CMYK pictures as CMYK.
class JpegliEncoder final : public Encoder {
 public:
  Buffer Encode(const Raster& picture, const ResultMetadata& metadata, int quality) override {
    const JpegMarkers markers(metadata);
    JpegliCompressor compressor;
    unsigned char* output = nullptr;
    unsigned long outputSize = 0;
    const bool compressed = CompressRows(
        &compressor, picture.Row(0), picture.Stride(), static_cast<JDIMENSION>(picture.Width()),
        static_cast<JDIMENSION>(picture.Height()), picture.Channels(), quality, metadata.Dpi,
        markers.Data(), markers.Count(), &output, &outputSize);
    // The memory destination's buffer is malloc'd by jpegli and stays ours on every path.
    std::unique_ptr<unsigned char, decltype(&std::free)> owned(output, &std::free);
    if (!compressed) throw Failure(MessageOf(compressor.errors.message));
    Buffer data(outputSize);
    std::memcpy(data.Data(), output, outputSize);
    return data;
  }

  std::uint64_t MemoryNeed(std::int32_t width, std::int32_t height, int channels) const override {
    return ProgressiveJpegMemory(width, height, channels);
  }
};

}  // namespace

std::unique_ptr<Encoder> MakeJpegliEncoder() {
  return std::make_unique<JpegliEncoder>();
}

}  // namespace imbrix
