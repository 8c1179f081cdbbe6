#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/codecs/ImageFormat.h"
#include "engine/codecs/ImageMetadata.h"
#include "engine/pixels/Raster.h"
#include "platform/Buffer.h"

namespace imbrix {

// The colour that shows through transparent pixels of a result that has no alpha.
struct Rgb {
  std::uint8_t R = 255, G = 255, B = 255;
  bool operator==(const Rgb&) const = default;
};

// A picture in a format other than JPEG, its compressed bytes in memory: the header read when
// it is made (size, metadata, what the decode will allocate), then decoded whole into an
// 8-bit RGB raster, alpha composited onto a background. Each format's decoder is the library
// made for it; their errors become Failures with their message.
class ForeignImage {
 public:
  virtual ~ForeignImage() = default;

  ImageFormat Format() const { return format_; }
  // The picture's size as it is to be shown: HEIF's own rotation and mirroring applied.
  std::int32_t Width() const { return width_; }
  std::int32_t Height() const { return height_; }
  // EXIF (with its "Exif\0\0" header, as a JPEG segment holds it), the colour profile (ICC,
  // or one made from HEIF's colour description), XMP; with what a result keeps no trace of.
  const ImageMetadata& Metadata() const { return metadata_; }
  // The file's own layout already shows the picture upright (HEIF): an EXIF orientation in it
  // is a note, not to be applied again.
  bool Oriented() const { return format_ == ImageFormat::Heic || format_ == ImageFormat::Avif; }
  bool Animated() const { return animated_; }  // the first frame is what decodes
  bool HasAlpha() const { return alpha_; }
  // What the decoder allocates besides the raster, at most.
  std::uint64_t DecoderMemory() const { return decoderMemory_; }
  int Warnings() const { return warnings_; }
  const Buffer& Data() const { return data_; }
  // The data is too short for the picture the header declares, however well it compressed:
  // a file cut short, or made to cost a large decode of nothing.
  bool TooLittleData() const { return tooLittleData_; }

  // Decodes into a 3-channel raster of Width x Height.
  virtual void DecodeInto(Raster& raster, Rgb background) = 0;

 protected:
  ForeignImage(ImageFormat format, Buffer data) : format_(format), data_(std::move(data)) {}
  void CheckRaster(const Raster& raster) const;

  ImageFormat format_;
  Buffer data_;
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  ImageMetadata metadata_;
  bool animated_ = false;
  bool alpha_ = false;
  std::uint64_t decoderMemory_ = 0;
  int warnings_ = 0;
  bool tooLittleData_ = false;
};

// Whether this build reads the format (every format but JPEG has its own library).
bool FormatReadable(ImageFormat format);

// Reads the header of data in format (not JPEG); fails for data its decoder refuses, for a
// side over kMaxImageSide, or where the format is not readable in this build. parts: as for
// JPEG metadata. memoryLimit bounds the decoder's own allocations where it takes a bound.
std::unique_ptr<ForeignImage> LoadForeignImage(ImageFormat format, Buffer data, MetadataParts parts,
                                               std::size_t memoryLimit);

// What a result in another format than JPEG carries besides its pixels: each part as a JPEG
// segment holds it (EXIF behind "Exif\0\0", XMP behind its namespace), or empty.
struct ResultMetadata {
  ByteVector Icc;
  ByteVector Exif;
  ByteVector Xmp;
};

// Whether this build writes results in the format: JPEG, and WebP and PNG with their libraries.
bool FormatWritable(ImageFormat format);

// An RGB picture as a WebP (lossy at quality, or lossless) or PNG file.
Buffer EncodeForeign(ImageFormat format, const Raster& picture, int quality, bool lossless,
                     const ResultMetadata& metadata);

// One row of RGBA pixels (straight alpha) onto background, into RGB.
void CompositeRow(const std::uint8_t* rgba, std::uint8_t* rgb, std::int32_t width, Rgb background);

// EXIF as a file of another format holds it (a TIFF block, perhaps behind an "Exif\0\0"
// header) the way ImageMetadata keeps it; empty where it is no TIFF block.
ByteVector ExifFromTiff(const std::uint8_t* data, std::size_t size);

}  // namespace imbrix
