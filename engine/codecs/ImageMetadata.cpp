/*
 * Pulls metadata out of JPEG marker segments and reads or rewrites EXIF TIFF blocks.
 * ReadJpegMetadata walks the segments before the first scan. It keeps the first readable EXIF
 * block, joins the colour profile's APP2 chunks in order, and keeps XMP and comments under shared
 * caps. Each EXIF helper builds a Tiff over its own copy of the bytes and finds values through
 * Entry, Read, SingleValue and SubIfd. ExifForResult edits values in place and then cuts the link
 * to the thumbnail IFD, so the block's layout stays as it was.
 */
#include "engine/codecs/ImageMetadata.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <optional>
#include <string_view>

#include "engine/codecs/TiffBlock.h"

namespace imbrix {
namespace {

using namespace tiff;

// A buffer shorter than id returns false before memcmp can read past its end.
bool StartsWith(const std::uint8_t* data, std::size_t size, std::string_view id) {
  return size >= id.size() && std::memcmp(data, id.data(), id.size()) == 0;
}

// The text of an ASCII entry, up to its first NUL; empty where it cannot be read.
std::string AsciiValue(const Tiff& tiff, std::size_t ifd, std::uint16_t tag) {
  constexpr std::uint32_t kLongest = 256;  // more is no model or date
  const auto entry = tiff.Entry(ifd, tag);
  if (!entry) return {};
  const auto type = tiff.Read(*entry + 2, 2);
  const auto count = tiff.Read(*entry + 4, 4);
  // A missing read, a type other than ASCII, or a count of zero or over 256 all give an empty
  // string.
  if (type != std::uint32_t{kAscii} || !count || *count == 0 || *count > kLongest) return {};
  std::size_t at = *entry + 8;  // four bytes or fewer lie in the entry itself
  // A full date, for example, has a count of 20 (19 characters and a NUL), so its bytes lie at the
  // offset stored in the entry.
  if (*count > 4) {
    const auto offset = tiff.Read(*entry + 8, 4);
    if (!offset) return {};
    at = *offset;
  }
  std::string text;
  // Every byte goes through Read, so a string that runs past the block gives empty, not a partial
  // text; "Model\0\0" gives "Model".
  for (std::uint32_t i = 0; i < *count; ++i) {
    const auto c = tiff.Read(at + i, 1);
    if (!c) return {};
    if (*c == 0) break;
    text += static_cast<char>(*c);
  }
  return text;
}

}  // namespace

// With Exif of 1000 bytes, no profile and one XMP segment of 500 bytes, this gives 1000 + 0 + 128
// + 500 + 64 = 1692.
std::size_t ImageMetadata::Footprint() const {
  constexpr std::size_t kBookkeeping = 64;  // a vector and its heap block
  std::size_t bytes = Exif.size() + Icc.size() + 2 * kBookkeeping;
  for (const auto* list : {&Xmp, &Comments})
    for (const ByteVector& segment : *list) bytes += segment.size() + kBookkeeping;
  return bytes;
}

ImageMetadata ReadJpegMetadata(const std::uint8_t* data, std::size_t size, MetadataParts parts) {
  ImageMetadata metadata;
  // Xmp and Comments share these counters, so the caps bound both lists together.
  std::size_t keptSegments = 0;
  std::size_t keptBytes = 0;
  // XMP and comments past the caps are left out, and that is said.
  const auto keep = [&](std::vector<ByteVector>& list, const std::uint8_t* segment,
                        std::size_t segmentSize) {
    // With OrientationAndProfile, XMP and comments are dropped without setting Capped.
    if (parts != MetadataParts::All) return;
    // Subtracting from the cap cannot overflow the way keptBytes + segmentSize could; keptBytes
    // never exceeds kMaxKeptBytes, because it only grows when the segment fits.
    if (keptSegments == kMaxKeptSegments || kMaxKeptBytes - keptBytes < segmentSize) {
      metadata.Capped = true;
      return;
    }
    ++keptSegments;
    keptBytes += segmentSize;
    list.emplace_back(segment, segment + segmentSize);
  };
  // Without the SOI marker (FF D8), the metadata comes back empty.
  if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return metadata;
  // Keyed by chunk number, so iterating the map joins the chunks in ascending order, whatever
  // their order in the file.
  std::map<int, ByteVector> chunks;
  int chunkCount = 0;
  std::size_t at = 2;
  // at + 4 <= size keeps the marker and both length bytes inside the buffer.
  while (at + 4 <= size) {
    // Anything but 0xFF where a marker belongs ends the walk, and what was gathered so far stays.
    if (data[at] != 0xFF) break;
    const int code = data[at + 1];
    if (code == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (code == 0xDA || code == 0xD9) break;  // the first scan or the end: no more metadata
    // TEM and RST0 to RST7 carry no length field, so only their two marker bytes are skipped.
    if (code == 0x01 || (code >= 0xD0 && code <= 0xD7)) {
      at += 2;
      continue;
    }
    // A big-endian length that counts its own two bytes: 00 10 gives 16, so 14 data bytes start at
    // at + 4.
    const std::size_t length = (std::size_t{data[at + 2]} << 8) | data[at + 3];
    // A length under 2 or a segment running past the end stops the walk.
    if (length < 2 || at + 2 + length > size) break;
    const std::uint8_t* segment = data + at + 4;
    const std::size_t segmentSize = length - 2;
    // APP0, APP14 and APP2 profile chunks do not count here; any other APP1 to APP15 or a COM
    // segment does.
    if ((code >= 0xE1 && code <= 0xEF && code != 0xEE && code != 0xE2) || code == 0xFE ||
        (code == 0xE2 && !StartsWith(segment, segmentSize, kIccHeader)))
      metadata.HoldsMore = true;
    if (code == 0xE1 && StartsWith(segment, segmentSize, kExifHeader)) {
      if (metadata.Exif.empty()) {  // the first that can be read: junk before it is passed over
        ByteVector exif(segment, segment + segmentSize);
        const Tiff tiff(exif);
        // A block counts as readable when its header is valid and the first IFD's two-byte entry
        // count can be read; otherwise a later EXIF segment may still be taken.
        if (tiff.Valid() && tiff.FirstIfd() && tiff.Read(*tiff.FirstIfd(), 2))
          metadata.Exif = std::move(exif);
        else
          metadata.ExifUnreadable = true;
      }
    } else if (code == 0xE1 && StartsWith(segment, segmentSize, kXmpNamespace)) {
      keep(metadata.Xmp, segment, segmentSize);
    } else if (code == 0xE2 && StartsWith(segment, segmentSize, kIccHeader)) {
      // Too short to hold the chunk number and count bytes after the header.
      if (segmentSize < kIccHeader.size() + 2) {
        metadata.IccDamaged = true;
      } else {
        const int number = segment[kIccHeader.size()];
        const int count = segment[kIccHeader.size() + 1];
        // Chunk numbers run from 1 to count, and every chunk must give the same count: numbers 1,
        // 2, 2 of 3, or a count of 4 after a count of 3, mark damage.
        if (number < 1 || number > count || (chunkCount != 0 && count != chunkCount) ||
            chunks.count(number) != 0)
          metadata.IccDamaged = true;
        chunkCount = count;
        // A damaged chunk is still stored, and a repeated number replaces the earlier data;
        // IccDamaged alone keeps them from being joined.
        chunks[number].assign(segment + kIccHeader.size() + 2, segment + segmentSize);
      }
    } else if (code == 0xFE) {
      keep(metadata.Comments, segment, segmentSize);
    }
    // Two marker bytes plus the length, which already covers the length field.
    at += 2 + length;
  }
  // Chunks 1 and 3 of 3 give 2 distinct chunks against a count of 3, so the profile is marked
  // damaged.
  if (!chunks.empty() && static_cast<int>(chunks.size()) != chunkCount) metadata.IccDamaged = true;
  // A readable block clears the flag that an earlier unreadable one set.
  if (!metadata.Exif.empty()) metadata.ExifUnreadable = false;
  if (!metadata.IccDamaged)
    for (const auto& [number, chunk] : chunks)
      metadata.Icc.insert(metadata.Icc.end(), chunk.begin(), chunk.end());
  return metadata;
}

int ExifOrientation(const ByteVector& exif) {
  ByteVector copy = exif;
  const Tiff tiff(copy);
  if (!tiff.Valid()) return 1;
  const auto ifd = tiff.FirstIfd();
  if (!ifd) return 1;
  int type = 0;
  // The orientation is read as two bytes at the position SingleValue returns; 6 comes back as 6,
  // while 0 or 9 gives 1.
  const auto at = SingleValue(tiff, *ifd, kOrientation, false, type);
  const auto value = at ? tiff.Read(*at, 2) : std::nullopt;
  if (!value || *value < 1 || *value > 8) return 1;
  return static_cast<int>(*value);
}

std::optional<ExifDate> ExifDateTaken(const ByteVector& exif) {
  ByteVector copy = exif;
  const Tiff tiff(copy);
  if (!tiff.Valid()) return std::nullopt;
  const auto ifd = tiff.FirstIfd();
  // DateTimeOriginal lives in the Exif sub-IFD, reached through IFD0's pointer.
  const auto exifIfd = ifd ? SubIfd(tiff, *ifd, kExifIfd) : std::nullopt;
  if (!exifIfd) return std::nullopt;
  // "YYYY:MM:DD HH:MM:SS"; cameras without a clock write zeros or spaces.
  const std::string text = AsciiValue(tiff, *exifIfd, kDateTimeOriginal);
  constexpr std::string_view kShape = "dddd:dd:dd dd:dd:dd";
  if (text.size() != kShape.size()) return std::nullopt;
  // Digits where the shape has 'd', exact characters elsewhere; a string of spaces fails here, and
  // all zeros passes but is rejected by the Year check.
  for (std::size_t i = 0; i < kShape.size(); ++i)
    if (kShape[i] == 'd' ? text[i] < '0' || text[i] > '9' : text[i] != kShape[i])
      return std::nullopt;
  const auto number = [&text](std::size_t at, std::size_t digits) {
    int value = 0;
    // Parses a fixed run of digits; "07" at position 5 gives month 7.
    for (std::size_t i = at; i < at + digits; ++i) value = value * 10 + (text[i] - '0');
    return value;
  };
  const ExifDate date{number(0, 4),  number(5, 2),  number(8, 2),
                      number(11, 2), number(14, 2), number(17, 2)};
  // Second may be 60 for a leap second; the day is not checked against the month, so 31 passes in
  // any month.
  if (date.Year == 0 || date.Month < 1 || date.Month > 12 || date.Day < 1 || date.Day > 31 ||
      date.Hour > 23 || date.Minute > 59 || date.Second > 60)
    return std::nullopt;
  return date;
}

std::string ExifCameraModel(const ByteVector& exif) {
  ByteVector copy = exif;
  const Tiff tiff(copy);
  if (!tiff.Valid()) return {};
  const auto ifd = tiff.FirstIfd();
  // The Model tag of IFD0, up to its first NUL and at most 256 bytes.
  return ifd ? AsciiValue(tiff, *ifd, kModel) : std::string();
}

bool ExifSaysAdobeRgb(const ByteVector& exif) {
  ByteVector copy = exif;
  const Tiff tiff(copy);
  if (!tiff.Valid()) return false;
  const auto ifd = tiff.FirstIfd();
  const auto exifIfd = ifd ? SubIfd(tiff, *ifd, kExifIfd) : std::nullopt;
  const auto interop = exifIfd ? SubIfd(tiff, *exifIfd, kInteropIfd) : std::nullopt;
  const auto entry = interop ? tiff.Entry(*interop, kInteropIndex) : std::nullopt;
  if (!entry) return false;
  const auto count = tiff.Read(*entry + 4, 4);
  // Type 2 is ASCII, and a count of 3 or 4 means "R03" with or without a NUL, which lies inline at
  // entry + 8.
  if (tiff.Read(*entry + 2, 2) != 2u || !count || *count < 3 || *count > 4) return false;
  return tiff.Read(*entry + 8, 1) == std::uint32_t{'R'} &&
         tiff.Read(*entry + 9, 1) == std::uint32_t{'0'} &&
         tiff.Read(*entry + 10, 1) == std::uint32_t{'3'};
}

ByteVector ExifForResult(const ByteVector& exif, const ExifChanges& changes) {
  ByteVector copy = exif;
  Tiff tiff(copy);
  // A block over one segment's data is returned empty.
  if (!tiff.Valid() || copy.size() > kMaxSegmentData) return {};
  const auto ifd = tiff.FirstIfd();
  if (!ifd || !tiff.Read(*ifd, 2)) return {};
  int type = 0;
  if (changes.TurnedUpright)
    if (const auto at = SingleValue(tiff, *ifd, kOrientation, false, type)) tiff.Write(*at, 2, 1);
  if (changes.Dpi > 0) {  // in the entries there are: a rational each, the unit an inch
    for (const std::uint16_t tag : {kXResolution, kYResolution}) {
      const auto entry = tiff.Entry(*ifd, tag);
      const auto offset = entry ? tiff.Read(*entry + 8, 4) : std::nullopt;
      // Only a RATIONAL with a count of 1 and a readable denominator is rewritten, as Dpi/1: 300
      // becomes 300/1, and the unit becomes 2, inches.
      if (entry && tiff.Read(*entry + 2, 2) == std::uint32_t{kRational} &&
          tiff.Read(*entry + 4, 4) == 1u && offset && tiff.Read(*offset + 4, 4)) {
        tiff.Write(*offset, 4, static_cast<std::uint32_t>(changes.Dpi));
        tiff.Write(*offset + 4, 4, 1);
      }
    }
    if (const auto at = SingleValue(tiff, *ifd, kResolutionUnit, false, type))
      tiff.Write(*at, 2, 2);
  }
  const auto exifIfd = SubIfd(tiff, *ifd, kExifIfd);
  if (exifIfd) {
    const std::pair<std::uint16_t, std::int32_t> dimensions[] = {
        {kPixelXDimension, changes.Width}, {kPixelYDimension, changes.Height}};
    // A LONG takes 4 bytes; any other type takes 2, and only when the value fits, so a width of
    // 70000 leaves a SHORT untouched.
    for (const auto& [tag, value] : dimensions)
      if (const auto at = SingleValue(tiff, *exifIfd, tag, true, type);
          at && value > 0 && (type == kLong || value <= 0xFFFF))
        tiff.Write(*at, type == kLong ? 4 : 2, static_cast<std::uint32_t>(value));
    if (changes.NowSrgb) {
      if (const auto at = SingleValue(tiff, *exifIfd, kColorSpace, false, type))
        tiff.Write(*at, 2, 1);
      // This reads copy as edited so far. The same lookups found the interop entry, so "R03"
      // becomes "R98" by rewriting its second and third characters.
      if (ExifSaysAdobeRgb(copy)) {
        const auto entry = tiff.Entry(*SubIfd(tiff, *exifIfd, kInteropIfd), kInteropIndex);
        tiff.Write(*entry + 9, 1, '9');
        tiff.Write(*entry + 10, 1, '8');
      }
    }
  }

  // The thumbnail is a small picture of the original as it was: unlinked, and wiped where its
  // bytes are its own. A hostile offset that points into the header, an IFD or a value
  // (offset 0, a range over the first IFD) wipes nothing that the photo's tags hold.
  const auto link = tiff.NextLink(*ifd);
  // Without a readable next-IFD link, the edited copy is returned with no thumbnail change.
  if (!link) return copy;
  if (const auto next = tiff.Read(*link, 4); next && *next != 0) {
    // The 8-byte TIFF header, then the bytes of IFD0 and of the Exif, GPS and interop IFDs. If any
    // range cannot be gathered, nothing is wiped, but the link is still cut.
    std::vector<std::pair<std::size_t, std::size_t>> used = {{0, 8}};
    bool known = AddUsedRanges(tiff, *ifd, used);
    for (const std::uint16_t pointer : {kExifIfd, kGpsIfd})
      if (const auto sub = SubIfd(tiff, *ifd, pointer))
        known = known && AddUsedRanges(tiff, *sub, used);
    if (exifIfd)
      if (const auto interop = SubIfd(tiff, *exifIfd, kInteropIfd))
        known = known && AddUsedRanges(tiff, *interop, used);
    const auto offset = tiff.Entry(*next, kThumbnailOffset);
    const auto length = tiff.Entry(*next, kThumbnailLength);
    if (known && offset && length) {
      const auto start = tiff.Read(*offset + 8, 4);
      const auto bytes = tiff.Read(*length + 8, 4);
      const auto overlaps = [&](std::size_t from, std::size_t to) {
        return std::any_of(used.begin(), used.end(), [&](const auto& range) {
          // Half-open ranges: [10, 20) and [20, 30) do not overlap.
          return from < range.second && range.first < to;
        });
      };
      // Checked by subtraction so start + bytes cannot overflow: with a size of 1000, start 900
      // and 100 bytes fit exactly and end the block.
      if (start && bytes && *bytes > 0 && *start <= tiff.Size() && tiff.Size() - *start >= *bytes &&
          !overlaps(*start, *start + *bytes)) {
        // TIFF offsets count from the TIFF header, which sits behind the six-byte Exif header in
        // copy.
        const auto first = copy.begin() + static_cast<std::ptrdiff_t>(kExifHeader.size() + *start);
        std::fill(first, first + static_cast<std::ptrdiff_t>(*bytes), 0);
        // A thumbnail at the very end is dropped rather than left as zeros.
        if (*start + *bytes == tiff.Size()) copy.resize(kExifHeader.size() + *start);
      }
    }
    // A new Tiff over the possibly shortened copy writes a zero next link; the link lies in IFD0,
    // which no wiped range covers.
    Tiff(copy).Write(*link, 4, 0);
  }
  return copy;
}

// 96 bytes in all: the 6-byte header, the 8-byte TIFF header, 2 bytes of count, 60 of entries and
// 4 of next link, so the rationals start at TIFF offset 74. The orientation is cut to one byte.
ByteVector OrientationExif(int orientation, int dpi) {
  // "Exif\0\0", a big-endian TIFF header and one IFD: the orientation and the four fields
  // every EXIF IFD0 must hold (72 pixels per inch, YCbCr samples centred), no next IFD.
  const auto o = static_cast<std::uint8_t>(orientation);
  // The bytes of dpi, big-endian: 300 gives 0, 0, 1, 44.
  const auto d = [dpi](int shift) { return static_cast<std::uint8_t>(dpi >> shift); };
  return {'E',   'x',   'i',  'f',  0, 0, 'M', 'M', 0, 42, 0, 0,  0, 8,  // header, IFD0 at 8
          0,     5,                                                      // five entries
          0x01,  0x12,  0,    3,    0, 0, 0,   1,   0, o,  0, 0,         // Orientation
          0x01,  0x1A,  0,    5,    0, 0, 0,   1,   0, 0,  0, 74,        // XResolution at 74
          0x01,  0x1B,  0,    5,    0, 0, 0,   1,   0, 0,  0, 82,        // YResolution at 82
          0x01,  0x28,  0,    3,    0, 0, 0,   1,   0, 2,  0, 0,         // ResolutionUnit: inch
          0x02,  0x13,  0,    3,    0, 0, 0,   1,   0, 1,  0, 0,         // YCbCrPositioning
          0,     0,     0,    0,                                         // no next IFD
          d(24), d(16), d(8), d(0), 0, 0, 0,   1,                        // dpi/1
          d(24), d(16), d(8), d(0), 0, 0, 0,   1};
}

ByteVector XmpTurnedUpright(const ByteVector& xmp) {
  ByteVector result = xmp;
  constexpr std::string_view kTag = "tiff:Orientation";
  const auto isSpace = [](std::uint8_t c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
  };
  // The search starts past the namespace header. The loop stops one byte short of a tag that ends
  // the buffer, which could hold no value anyway.
  for (std::size_t at = kXmpNamespace.size(); at + kTag.size() < result.size(); ++at) {
    if (std::memcmp(result.data() + at, kTag.data(), kTag.size()) != 0) continue;
    std::size_t i = at + kTag.size();
    while (i < result.size() && isSpace(result[i])) ++i;
    if (i < result.size() && result[i] == '=') {  // an attribute: tiff:Orientation="6"
      ++i;
      while (i < result.size() && isSpace(result[i])) ++i;
      if (i < result.size() && (result[i] == '"' || result[i] == '\'')) ++i;
    } else if (i < result.size() && result[i] == '>') {  // an element: <tiff:Orientation>6<
      ++i;
      while (i < result.size() && isSpace(result[i])) ++i;
    } else {
      continue;
    }
    // Only a single digit from 1 to 8 is replaced, so the length never changes: "6" becomes "1",
    // while "12" is left alone.
    if (i + 1 < result.size() && result[i] >= '1' && result[i] <= '8' &&
        !(result[i + 1] >= '0' && result[i + 1] <= '9'))
      result[i] = '1';
  }
  return result;
}

// A leading "Exif\0\0" is stripped and put back, so the result always carries exactly one.
ByteVector ExifFromTiff(const std::uint8_t* data, std::size_t size) {
  constexpr std::string_view kHeader = kExifHeader;
  if (size >= kHeader.size() && std::memcmp(data, kHeader.data(), kHeader.size()) == 0) {
    data += kHeader.size();
    size -= kHeader.size();
  }
  const bool tiff =
      size >= 8 && ((data[0] == 'I' && data[1] == 'I' && data[2] == 42 && data[3] == 0) ||
                    (data[0] == 'M' && data[1] == 'M' && data[2] == 0 && data[3] == 42));
  // A JPEG segment holds at most 65533 bytes after its length.
  if (!tiff || size > 65533 - kHeader.size()) return {};
  ByteVector exif(kHeader.begin(), kHeader.end());
  exif.insert(exif.end(), data, data + size);
  return exif;
}

void AddXmp(ImageMetadata& metadata, const std::uint8_t* packet, std::size_t size) {
  constexpr std::string_view kNamespace = kXmpNamespace;
  // HoldsMore is set even when the packet is left out, and this packet does not count against the
  // segment caps.
  metadata.HoldsMore = true;
  // 65533 minus the 29-byte namespace allows packets of up to 65504 bytes.
  if (size > 65533 - kNamespace.size()) {
    metadata.Capped = true;
    return;
  }
  ByteVector xmp(kNamespace.begin(), kNamespace.end());
  xmp.insert(xmp.end(), packet, packet + size);
  metadata.Xmp.push_back(std::move(xmp));
}

}  // namespace imbrix
