#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/codecs/ImageFormat.h"
#include "engine/codecs/ImageMetadata.h"
#include "engine/pixels/Composite.h"
#include "engine/pixels/Raster.h"
#include "platform/Buffer.h"

namespace imbrix {

// One picture file's decoder, whatever its format: made from the compressed bytes in memory,
// it has read the header (size, metadata, what the decode will allocate) and holds no picture
// memory yet; DecodeInto then decodes the picture whole into an 8-bit raster. Each format's
// decoder is the library made for it; their errors become Failures with their message, their
// warnings (damaged or truncated data, decoded as far as it went) are counted.
class Decoder {
 public:
  virtual ~Decoder() = default;
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  ImageFormat Format() const { return format_; }
  // The picture's size as it is to be shown where the format's own layout turns it (HEIF),
  // as stored otherwise.
  std::int32_t Width() const { return width_; }
  std::int32_t Height() const { return height_; }
  // The decoded raster's channels: 4 for CMYK, which stays CMYK; 3 (RGB) for the rest, grey
  // and alpha included (alpha composited onto a background).
  int Channels() const { return channels_; }
  // CMYK stored inverted (0 for full ink), as files with an Adobe marker keep it.
  bool InvertedCmyk() const { return invertedCmyk_; }
  // EXIF (behind "Exif\0\0", as a JPEG segment holds it), the colour profile, XMP and comments
  // as the parts asked for, with what a result keeps no trace of.
  const ImageMetadata& Metadata() const { return metadata_; }
  // Hands the metadata over, for a caller that keeps it beyond the decoder; none is left.
  ImageMetadata TakeMetadata() { return std::move(metadata_); }
  // The file's own layout already shows the picture upright (HEIF): an EXIF orientation in it
  // is a note, not to be applied again.
  bool Oriented() const { return oriented_; }
  bool Animated() const { return animated_; }  // the first frame is what decodes
  bool HasAlpha() const { return alpha_; }
  // What the decoder allocates besides the raster, at most.
  std::uint64_t DecoderMemory() const { return decoderMemory_; }
  // The data is too short for the picture the header declares, however well it compressed:
  // a file cut short, or made to cost a large decode of nothing.
  bool TooLittleData() const { return tooLittleData_; }
  int Warnings() const { return warnings_; }
  const Buffer& Data() const { return data_; }

  // Whether the decoder can give the picture at 1/2, 1/4 or 1/8 of its size for less than a
  // whole decode (JPEG's DCT scaling); others decode whole only.
  virtual bool DecodesReduced() const { return false; }
  // Decodes into a raster of Reduced(Width(), reduction) x Reduced(Height(), reduction) with
  // Channels(): reduction 1, or 2, 4, 8 where DecodesReduced. Transparent pixels lie on
  // background; a picture with alpha decodes into an RGBA raster (Raster::Alpha) as it is.
  virtual void DecodeInto(Raster& raster, int reduction, Rgb background) = 0;

 protected:
  Decoder(ImageFormat format, Buffer data) : format_(format), data_(std::move(data)) {}
  // Fails unless raster has the size and channels a decode at reduction gives.
  void CheckRaster(const Raster& raster, int reduction = 1) const;

  ImageFormat format_;
  Buffer data_;
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  int channels_ = 3;
  bool invertedCmyk_ = false;
  ImageMetadata metadata_;
  bool oriented_ = false;
  bool animated_ = false;
  bool alpha_ = false;
  std::uint64_t decoderMemory_ = 0;
  bool tooLittleData_ = false;
  int warnings_ = 0;
};

// A side of a picture decoded at 1/reduction of its size, as libjpeg rounds it: up.
inline std::int32_t Reduced(std::int32_t length, int reduction) {
  return (length + reduction - 1) / reduction;
}

// The decoder of format for data, its header read; fails for data its decoder refuses, for a
// side of 0 or over kMaxImageSide, or where this build has no decoder for the format.
// parts: the metadata to keep. memoryLimit bounds the decoder's own allocations where its
// library takes a bound.
std::unique_ptr<Decoder> OpenDecoder(ImageFormat format, Buffer data, MetadataParts parts,
                                     std::size_t memoryLimit);

}  // namespace imbrix
