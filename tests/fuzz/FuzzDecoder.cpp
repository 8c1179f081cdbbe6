// One decoder of the formats beyond JPEG, from arbitrary bytes: the header read under a bound
// of about 1 MPix, the picture decoded onto a background, and for the formats Imbrix writes the
// picture written and read back. Oracle: no fault, and a lossless round trip gives the same
// pixels. Built once per format (FUZZ_FORMAT).
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/codecs/Decoder.h"
#include "engine/codecs/Encoder.h"
#include "platform/Failure.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace imbrix;
  constexpr ImageFormat kFormat = ImageFormat::FUZZ_FORMAT;
  constexpr std::size_t kMemory = std::size_t{3} << 20;
  Buffer bytes(size);
  if (size > 0) std::memcpy(bytes.Data(), data, size);
  std::unique_ptr<Decoder> image;
  try {
    image = OpenDecoder(kFormat, std::move(bytes), MetadataParts::All, kMemory);
  } catch (const Failure&) {
    return 0;
  }
  // What the pipeline measures before it decodes: the raster and the decoder's own memory.
  const std::uint64_t pixels = static_cast<std::uint64_t>(image->Width()) * image->Height();
  if (pixels * 3 > kMemory || image->DecoderMemory() > 8 * kMemory) return 0;
  Raster raster(image->Width(), image->Height(), kMemory);  // a side of 0 was refused
  try {
    image->DecodeInto(raster, 1, {0x20, 0x40, 0x80});
  } catch (const Failure&) {
    return 0;
  }
  if (!FormatWritable(kFormat)) return 0;
  const std::unique_ptr<Encoder> encoder = MakeEncoder(kFormat, {.Lossless = true});
  // What the format cannot hold (a WebP canvas taller than a WebP result may be) is refused
  // before the run decodes, as here.
  if (!Refusal(*encoder, kFormat, raster.Width(), raster.Height(), raster.Channels(),
               raster.Alpha())
           .empty())
    return 0;
  const Buffer written = encoder->Encode(raster, {{}, image->Metadata().Icc, {}, {}}, 75);
  Buffer copy(written.Size());
  std::memcpy(copy.Data(), written.Data(), written.Size());
  const auto again = OpenDecoder(kFormat, std::move(copy), MetadataParts::All, kMemory);
  Raster back(again->Width(), again->Height(), kMemory);
  again->DecodeInto(back, 1, {});
  if (back.Width() != raster.Width() || back.Height() != raster.Height() ||
      std::memcmp(back.Row(0), raster.Row(0), raster.Stride() * raster.Height()) != 0)
    std::abort();
  return 0;
}
