#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/codecs/EncoderSettings.h"
#include "engine/codecs/ImageFormat.h"
#include "engine/codecs/ImageMetadata.h"
#include "engine/pixels/Raster.h"
#include "platform/Buffer.h"

namespace imbrix {

// The pictures an encoder takes beside 8-bit RGB, which every one takes.
struct EncoderInput {
  bool Alpha = false;                    // RGBA, its transparency kept
  bool Cmyk = false;                     // CMYK, kept as CMYK
  std::int32_t MaxSide = kMaxImageSide;  // the longest side its format holds
};

// Whether this build has library (jpegli is built where scripts/jpegli.sh made it).
bool JpegLibraryBuilt(JpegLibrary library);

// One format's encoder, whatever the format: a picture and its metadata in, the bytes of a
// complete file out. Its library's errors become Failures with its message.
class Encoder {
 public:
  virtual ~Encoder() = default;
  // The file of picture (RGB, or CMYK where the format holds it) at quality (1 to 100, as the
  // format's library reads it), carrying metadata.
  virtual Buffer Encode(const Raster& picture, const ResultMetadata& metadata, int quality) = 0;
  // What a result made at quality says its quality was: quality, or 0 where the quality does
  // not enter the result (lossless).
  virtual int QualityOf(int quality) const { return quality; }
  // The most the encoder holds besides the picture while it makes the result of a picture of
  // width x height x channels, the result included.
  virtual std::uint64_t MemoryNeed(std::int32_t width, std::int32_t height, int channels) const = 0;
  // What it takes beside RGB.
  virtual EncoderInput Accepts() const = 0;
};

// Why encoder, of format, cannot write a picture of width x height in channels (alpha: the
// fourth is transparency, else CMYK); empty where it can. Asked before a photo is decoded, so
// that a dry run says what the run will do, and by each encoder before it encodes.
std::string Refusal(const Encoder& encoder, ImageFormat format, std::int32_t width,
                    std::int32_t height, int channels, bool alpha);

// The encoder of format; fails where this build writes no files of the format.
std::unique_ptr<Encoder> MakeEncoder(ImageFormat format, EncoderSettings settings = {});

}  // namespace imbrix
