#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/codecs/Limits.h"
#include "engine/codecs/MetadataGroups.h"
#include "platform/Buffer.h"

namespace imbrix {

// What a JPEG file carries besides its pixels, read from the segments before its first scan.
// Every offset is checked: a damaged, cut or hostile segment is left out, never read past.
struct ImageMetadata {
  ByteVector Exif;              // the first APP1 "Exif" segment whose TIFF block can be read
  bool ExifUnreadable = false;  // EXIF segments were there, none of them readable
  ByteVector Icc;               // the colour profile, its APP2 chunks joined in order
  bool IccDamaged = false;      // chunks missing, repeated or out of count
  std::vector<ByteVector> Xmp;  // APP1 XMP segments' data, as they stand
  std::vector<ByteVector> Comments;
  bool Capped = false;  // XMP and comment segments past kMaxKeptSegments or kMaxKeptBytes left out
  // Segments beyond JFIF, the colour profile and Adobe's colour marker: EXIF, XMP, IPTC,
  // comments, makers' own; what a result that keeps no metadata would not carry.
  bool HoldsMore = false;

  // The memory the metadata holds, its bookkeeping included.
  std::size_t Footprint() const;
};

// What a result carries besides its pixels, each part as a JPEG segment holds it (EXIF behind
// "Exif\0\0", XMP behind its namespace); each encoder writes what its format has room for.
struct ResultMetadata {
  int Dpi = 0;  // the print resolution, where the format holds one; 0: the format's default
  ByteVector Exif;
  ByteVector Icc;
  std::vector<ByteVector> Xmp;
  std::vector<ByteVector> Comments;
};

enum class MetadataParts {
  OrientationAndProfile,  // EXIF and profile only: what every result carries
  All,                    // XMP and comments too
};
ImageMetadata ReadJpegMetadata(const std::uint8_t* data, std::size_t size,
                               MetadataParts parts = MetadataParts::All);

// The EXIF orientation (1 to 8), or 1 where there is none or it cannot be read.
int ExifOrientation(const ByteVector& exif);

// A date and time as EXIF writes it: the camera's local time, without a zone.
struct ExifDate {
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
  friend bool operator==(const ExifDate&, const ExifDate&) = default;
};

// When the photo was taken (DateTimeOriginal), where EXIF holds a date that can be one.
std::optional<ExifDate> ExifDateTaken(const ByteVector& exif);

// The camera's model as EXIF names it, as it stands; empty where there is none.
std::string ExifCameraModel(const ByteVector& exif);

// True when EXIF says the pixels are Adobe RGB the way cameras without a profile do: the
// interoperability index "R03".
bool ExifSaysAdobeRgb(const ByteVector& exif);

// What became of the pixels that an EXIF block describes.
struct ExifChanges {
  bool TurnedUpright = false;  // orientation becomes 1
  bool NowSrgb = false;        // colour space sRGB, interoperability index "R98"
  std::int32_t Width = 0;      // the result's pixel dimensions
  std::int32_t Height = 0;
  int Dpi = 0;  // the print resolution, where EXIF says one already; 0: as it stands
};

// The EXIF segment for a result: its thumbnail (a picture of the original) dropped, and what
// changed written into it; every other byte as it stood. Empty when it cannot be read.
ByteVector ExifForResult(const ByteVector& exif, const ExifChanges& changes);

// The smallest EXIF segment that holds an orientation and what EXIF requires beside it
// (resolution, in dots per inch, and sample position): no camera data, no date, no position,
// no thumbnail.
ByteVector OrientationExif(int orientation, int dpi = 72);

// An XMP segment whose orientation says 1, for pixels turned upright; as it was otherwise.
ByteVector XmpTurnedUpright(const ByteVector& xmp);

// EXIF as a file of another format holds it (a TIFF block, perhaps behind an "Exif\0\0"
// header) the way ImageMetadata keeps it; empty where it is no TIFF block.
ByteVector ExifFromTiff(const std::uint8_t* data, std::size_t size);

// XMP as a JPEG segment holds it: behind its namespace; left out (and capped said) where it
// would not fit one segment.
void AddXmp(ImageMetadata& metadata, const std::uint8_t* packet, std::size_t size);

// The headers that JPEG segments put before EXIF, XMP and each chunk of a colour profile
// (which other formats leave out), and the most data one segment holds.
inline constexpr std::string_view kExifHeader("Exif\0\0", 6);
inline constexpr std::string_view kXmpNamespace("http://ns.adobe.com/xap/1.0/\0", 29);
inline constexpr std::string_view kIccHeader("ICC_PROFILE\0", 12);
inline constexpr std::size_t kMaxSegmentData = 65533;

// The EXIF segment with the entries of the groups not kept removed from their IFDs and their
// values wiped; what the segment needs to be valid EXIF (its IFD pointers, the orientation,
// resolution, sample position, version and colour space, the pixel dimensions) stays. Empty
// where nothing of it is kept or it cannot be read.
ByteVector ExifKeeping(const ByteVector& exif, MetadataGroups keep);

// An XMP segment without the properties of the GPS, camera, dates or copyright groups that
// are not kept, in either of XMP's forms (an attribute, or an element with what it holds).
ByteVector XmpKeeping(const ByteVector& xmp, MetadataGroups keep);

}  // namespace imbrix
