#include "engine/codecs/JpegCompress.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "engine/codecs/JpegMarkers.h"
#include "platform/Failure.h"

namespace imbrix {
namespace {

struct Compressor {
  jpeg_compress_struct cinfo;
  JpegErrorState errors;
};

// What one compression is made of, as plain data: the function that jumps holds no object
// with a destructor.
struct Compression {
  const unsigned char* Pixels;
  std::size_t Stride;
  JDIMENSION Width, Height;
  int Channels;  // 3 RGB, 4 CMYK
  int Quality;
  int Dpi;  // 0: libjpeg's default density
  const MarkerRef* Markers;
  std::size_t MarkerCount;
};

bool CompressRows(const JpegCompressCalls* calls, Compressor* c, const Compression* job,
                  unsigned char** output, unsigned long* outputSize) {
  const int channels = job->Channels;
  std::memset(c, 0, sizeof *c);
  c->cinfo.err = LeaveThroughJump(&c->errors, calls->StdError);
  if (setjmp(c->errors.jump)) {
    calls->Destroy(&c->cinfo);
    return false;
  }
  calls->Create(&c->cinfo, JPEG_LIB_VERSION, sizeof c->cinfo);
  calls->MemoryDestination(&c->cinfo, output, outputSize);
  c->cinfo.image_width = job->Width;
  c->cinfo.image_height = job->Height;
  c->cinfo.input_components = channels;
  c->cinfo.in_color_space = channels == 4 ? JCS_CMYK : JCS_RGB;
  calls->SetDefaults(&c->cinfo);
  calls->SetQuality(&c->cinfo, job->Quality, TRUE);
  // libjpeg's defaults mark them so; jpegli's leave both out. The Adobe marker tells readers
  // that the inks are stored inverted, as the CMYK sources that carry one keep them.
  c->cinfo.write_JFIF_header = channels == 4 ? FALSE : TRUE;
  c->cinfo.write_Adobe_marker = channels == 4 ? TRUE : FALSE;
  if (job->Dpi > 0) {  // JFIF's density, in dots per inch (CMYK files have no JFIF marker)
    c->cinfo.density_unit = 1;
    c->cinfo.X_density = static_cast<UINT16>(job->Dpi);
    c->cinfo.Y_density = static_cast<UINT16>(job->Dpi);
  }
  calls->SimpleProgression(&c->cinfo);
  calls->Start(&c->cinfo, TRUE);
  // Byte by byte, as jpeg_write_marker writes them.
  for (std::size_t i = 0; i < job->MarkerCount; ++i) {
    const MarkerRef& marker = job->Markers[i];
    calls->WriteMarkerHeader(&c->cinfo, marker.code, marker.headSize + marker.size);
    for (unsigned int b = 0; b < marker.headSize; ++b)
      calls->WriteMarkerByte(&c->cinfo, marker.head[b]);
    for (unsigned int b = 0; b < marker.size; ++b)
      calls->WriteMarkerByte(&c->cinfo, marker.data[b]);
  }
  while (c->cinfo.next_scanline < c->cinfo.image_height) {
    JSAMPROW rows[16];
    JDIMENSION count = c->cinfo.image_height - c->cinfo.next_scanline;
    if (count > 16) count = 16;
    for (JDIMENSION i = 0; i < count; ++i)
      rows[i] =
          const_cast<unsigned char*>(job->Pixels + (c->cinfo.next_scanline + i) * job->Stride);
    calls->WriteScanlines(&c->cinfo, rows, count);
  }
  calls->Finish(&c->cinfo);
  calls->Destroy(&c->cinfo);
  return true;
}

// jpegli's messages begin with the place in its source ("encode.cc:1059: "): the message is
// what follows. libjpeg's never name a source file.
std::string MessageOf(const char* text) {
  std::string message(text);
  const auto place = message.find(".cc:");
  if (place == std::string::npos) return message;
  const auto end = message.find(": ", place);
  return end == std::string::npos ? message : message.substr(end + 2);
}

}  // namespace

Buffer CompressProgressiveJpeg(const JpegCompressCalls& calls, const Raster& picture,
                               const ResultMetadata& metadata, int quality) {
  const JpegMarkers markers(metadata);
  Compressor compressor;
  unsigned char* output = nullptr;
  unsigned long outputSize = 0;
  const Compression job{picture.Row(0),
                        picture.Stride(),
                        static_cast<JDIMENSION>(picture.Width()),
                        static_cast<JDIMENSION>(picture.Height()),
                        picture.Channels(),
                        quality,
                        metadata.Dpi,
                        markers.Data(),
                        markers.Count()};
  const bool compressed = CompressRows(&calls, &compressor, &job, &output, &outputSize);
  // The memory destination's buffer is malloc'd by the library and stays ours on every path.
  std::unique_ptr<unsigned char, decltype(&std::free)> owned(output, &std::free);
  if (!compressed) throw Failure(MessageOf(compressor.errors.message));
  Buffer data(outputSize);
  std::memcpy(data.Data(), output, outputSize);
  return data;
}

namespace {

class ProgressiveJpegEncoder final : public Encoder {
 public:
  explicit ProgressiveJpegEncoder(const JpegCompressCalls& calls) : calls_(calls) {}

  Buffer Encode(const Raster& picture, const ResultMetadata& metadata, int quality) override {
    if (const std::string refusal = Refusal(*this, ImageFormat::Jpeg, picture.Width(),
                                            picture.Height(), picture.Channels(), picture.Alpha());
        !refusal.empty())
      throw Failure(refusal);
    return CompressProgressiveJpeg(calls_, picture, metadata, quality);
  }
  EncoderInput Accepts() const override { return {.Alpha = false, .Cmyk = true}; }

  std::uint64_t MemoryNeed(std::int32_t width, std::int32_t height, int channels) const override {
    // A progressive encoder keeps every coefficient (RGB 4:2:0: 6 blocks of 128 bytes per
    // 16 x 16 pixels; CMYK unsubsampled: 16); the compressed result stays below the picture's
    // size.
    const std::uint64_t macroblocks = static_cast<std::uint64_t>((width + 15) / 16) *
                                      static_cast<std::uint64_t>((height + 15) / 16);
    const std::uint64_t picture = static_cast<std::uint64_t>(channels) *
                                  static_cast<std::uint64_t>(width) *
                                  static_cast<std::uint64_t>(height);
    return macroblocks * (channels == 4 ? 16 : 6) * 128 + picture;
  }

 private:
  const JpegCompressCalls& calls_;
};

}  // namespace

std::unique_ptr<Encoder> MakeProgressiveJpegEncoder(const JpegCompressCalls& calls) {
  return std::make_unique<ProgressiveJpegEncoder>(calls);
}

}  // namespace imbrix
