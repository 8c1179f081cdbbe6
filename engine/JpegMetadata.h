#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace imbrix {

using ByteVector = std::vector<std::uint8_t>;

// One marker segment to write after the frame header: its code (0xE1 for APP1, ...) and data.
struct JpegMarker {
  int Code = 0;
  ByteVector Data;
};

// What a JPEG file carries besides its pixels, read from the segments before its first scan.
// Every offset is checked: a damaged, cut or hostile segment is left out, never read past.
struct JpegMetadata {
  ByteVector Exif;              // the APP1 "Exif" segment's data, "Exif\0\0" and TIFF block
  ByteVector Icc;               // the colour profile, its APP2 chunks joined in order
  bool IccDamaged = false;      // chunks missing, repeated or out of count
  std::vector<ByteVector> Xmp;  // APP1 XMP segments' data, as they stand
  std::vector<ByteVector> Comments;
};

JpegMetadata ReadJpegMetadata(const std::uint8_t* data, std::size_t size);

// The EXIF orientation (1 to 8), or 1 where there is none or it cannot be read.
int ExifOrientation(const ByteVector& exif);

// The EXIF segment for a result: its thumbnail (a picture of the original) dropped, and its
// orientation set to 1 when the pixels were turned upright. Empty when it cannot be read.
ByteVector ExifForResult(const ByteVector& exif, bool resetOrientation);

// The segments that carry metadata into a result, in the order they stood; the profile is
// split into APP2 chunks.
std::vector<JpegMarker> MetadataMarkers(const JpegMetadata& metadata, const ByteVector& exif,
                                        bool withProfile);

}  // namespace imbrix
