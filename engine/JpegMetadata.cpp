/*
 * Parses the marker segments before a JPEG's first scan into EXIF, XMP, ICC and comment data, and
 * builds the segments that carry them into a result. Tiff reads and writes the EXIF block's
 * numbers in its own byte order, checking the bounds of every offset; it is used to find the
 * orientation entry and the second IFD's thumbnail. ICC chunks are kept by sequence number and
 * joined only when the set is complete.
 */
#include "engine/JpegMetadata.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <string_view>

namespace imbrix {
namespace {

constexpr std::string_view kExifId("Exif\0\0", 6);
constexpr std::string_view kXmpId("http://ns.adobe.com/xap/1.0/\0", 29);
constexpr std::string_view kIccId("ICC_PROFILE\0", 12);
// 65535, the largest length field, less the two bytes that the length counts for itself.
constexpr std::size_t kMaxSegment = 65533;  // data bytes of one segment

bool StartsWith(const std::uint8_t* data, std::size_t size, std::string_view id) {
  return size >= id.size() && std::memcmp(data, id.data(), id.size()) == 0;
}

// The TIFF block inside an EXIF segment, read with its byte order; every read is checked.
class Tiff {
 public:
  explicit Tiff(ByteVector& exif) : exif_(exif) {}
  bool Valid() const {
    if (exif_.size() < kExifId.size() + 8) return false;
    const std::uint8_t* t = exif_.data() + kExifId.size();
    return (t[0] == 'I' && t[1] == 'I' && t[2] == 42 && t[3] == 0) ||
           (t[0] == 'M' && t[1] == 'M' && t[2] == 0 && t[3] == 42);
  }
  std::size_t Size() const { return exif_.size() - kExifId.size(); }
  std::optional<std::uint32_t> Read(std::size_t offset, int bytes) const {
    // The check is written as a subtraction so that a huge offset cannot wrap the sum past Size().
    if (offset > Size() || Size() - offset < static_cast<std::size_t>(bytes)) return std::nullopt;
    const std::uint8_t* p = exif_.data() + kExifId.size() + offset;
    const bool little = exif_[kExifId.size()] == 'I';
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
      value |= static_cast<std::uint32_t>(p[little ? i : bytes - 1 - i]) << (8 * i);
    return value;
  }
  bool Write(std::size_t offset, int bytes, std::uint32_t value) {
    if (offset > Size() || Size() - offset < static_cast<std::size_t>(bytes)) return false;
    std::uint8_t* p = exif_.data() + kExifId.size() + offset;
    const bool little = exif_[kExifId.size()] == 'I';
    for (int i = 0; i < bytes; ++i)
      p[little ? i : bytes - 1 - i] = static_cast<std::uint8_t>(value >> (8 * i));
    return true;
  }
  // The offset of the entry of a tag in the IFD at ifd, if there is one.
  std::optional<std::size_t> Entry(std::size_t ifd, std::uint16_t tag) const {
    const auto count = Read(ifd, 2);
    if (!count) return std::nullopt;
    for (std::uint32_t i = 0; i < *count; ++i) {
      // Each IFD entry is 12 bytes and follows the two-byte entry count: tag, type, count, and a
      // four-byte value or offset.
      const std::size_t entry = ifd + 2 + 12 * static_cast<std::size_t>(i);
      const auto found = Read(entry, 2);
      if (!found) return std::nullopt;
      if (*found == tag) return entry;
    }
    return std::nullopt;
  }
  // Where the IFD at ifd keeps the offset of the next one.
  std::optional<std::size_t> NextLink(std::size_t ifd) const {
    const auto count = Read(ifd, 2);
    if (!count) return std::nullopt;
    const std::size_t link = ifd + 2 + 12 * static_cast<std::size_t>(*count);
    if (!Read(link, 4)) return std::nullopt;
    return link;
  }
  std::optional<std::size_t> FirstIfd() const {
    const auto offset = Read(4, 4);
    if (!offset) return std::nullopt;
    return *offset;
  }

 private:
  ByteVector& exif_;
};

constexpr std::uint16_t kOrientation = 0x0112;
constexpr std::uint16_t kThumbnailOffset = 0x0201;
constexpr std::uint16_t kThumbnailLength = 0x0202;

}  // namespace

JpegMetadata ReadJpegMetadata(const std::uint8_t* data, std::size_t size) {
  JpegMetadata metadata;
  if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return metadata;
  std::map<int, ByteVector> chunks;
  int chunkCount = 0;
  std::size_t at = 2;
  while (at + 4 <= size) {
    if (data[at] != 0xFF) break;
    const int code = data[at + 1];
    if (code == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (code == 0xDA || code == 0xD9) break;  // the first scan or the end: no more metadata
    // TEM and the RST markers stand alone with no length field, so only the two marker bytes are
    // skipped.
    if (code == 0x01 || (code >= 0xD0 && code <= 0xD7)) {
      at += 2;
      continue;
    }
    // The big-endian length counts its own two bytes, so a length of 2 is an empty segment;
    // anything below 2, or a segment running past size, stops the scan.
    const std::size_t length = (std::size_t{data[at + 2]} << 8) | data[at + 3];
    if (length < 2 || at + 2 + length > size) break;
    const std::uint8_t* segment = data + at + 4;
    const std::size_t segmentSize = length - 2;
    if (code == 0xE1 && metadata.Exif.empty() && StartsWith(segment, segmentSize, kExifId)) {
      metadata.Exif.assign(segment, segment + segmentSize);
    } else if (code == 0xE1 && StartsWith(segment, segmentSize, kXmpId)) {
      metadata.Xmp.emplace_back(segment, segment + segmentSize);
    } else if (code == 0xE2 && StartsWith(segment, segmentSize, kIccId)) {
      if (segmentSize < kIccId.size() + 2) {
        metadata.IccDamaged = true;
      } else {
        // A one-byte sequence number and a one-byte total count precede each chunk's profile data.
        const int number = segment[kIccId.size()];
        const int count = segment[kIccId.size() + 1];
        // Damage is flagged when a number is outside 1 to count, when the count differs from an
        // earlier chunk's, or when the number repeats. The chunk is still stored, and a repeat
        // replaces the earlier data.
        if (number < 1 || number > count || (chunkCount != 0 && count != chunkCount) ||
            chunks.count(number) != 0)
          metadata.IccDamaged = true;
        chunkCount = count;
        chunks[number].assign(segment + kIccId.size() + 2, segment + segmentSize);
      }
    } else if (code == 0xFE) {
      metadata.Comments.emplace_back(segment, segment + segmentSize);
    }
    at += 2 + length;
  }
  // A set with fewer distinct chunks than its stated count is incomplete: for count 3 with only
  // chunks 1 and 3, Icc stays empty.
  if (!chunks.empty() && static_cast<int>(chunks.size()) != chunkCount) metadata.IccDamaged = true;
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
  const auto entry = tiff.Entry(*ifd, kOrientation);
  if (!entry) return 1;
  const auto type = tiff.Read(*entry + 2, 2);
  const auto value = tiff.Read(*entry + 8, 2);
  // The orientation sits in the first two bytes of the entry's four-byte value field, and reading
  // two bytes at entry + 8 gets it in either byte order.
  if (!type || *type != 3 || !value || *value < 1 || *value > 8) return 1;  // SHORT, 1 to 8
  return static_cast<int>(*value);
}

ByteVector ExifForResult(const ByteVector& exif, bool resetOrientation) {
  ByteVector copy = exif;
  Tiff tiff(copy);
  // An EXIF block too large for one segment could not be written back, so it is dropped.
  if (!tiff.Valid() || copy.size() > kMaxSegment) return {};
  const auto ifd = tiff.FirstIfd();
  if (!ifd) return {};
  if (resetOrientation)
    if (const auto entry = tiff.Entry(*ifd, kOrientation)) tiff.Write(*entry + 8, 2, 1);
  // The thumbnail is a small picture of the original as it was: wiped, and unlinked.
  const auto link = tiff.NextLink(*ifd);
  if (!link) return copy;
  if (const auto next = tiff.Read(*link, 4); next && *next != 0) {
    const auto offset = tiff.Entry(*next, kThumbnailOffset);
    const auto length = tiff.Entry(*next, kThumbnailLength);
    if (offset && length) {
      const auto start = tiff.Read(*offset + 8, 4);
      const auto bytes = tiff.Read(*length + 8, 4);
      // The range start to start + bytes must lie inside the block; it is checked by subtraction
      // so the sum cannot overflow.
      if (start && bytes && *start <= tiff.Size() && tiff.Size() - *start >= *bytes) {
        const auto first = copy.begin() + static_cast<std::ptrdiff_t>(kExifId.size() + *start);
        std::fill(first, first + static_cast<std::ptrdiff_t>(*bytes), 0);
        if (*start + *bytes == tiff.Size()) copy.resize(kExifId.size() + *start);
      }
    }
    // The link is set to 0 whether or not the thumbnail was found, so the result has no second
    // IFD.
    Tiff(copy).Write(*link, 4, 0);
  }
  return copy;
}

std::vector<JpegMarker> MetadataMarkers(const JpegMetadata& metadata, const ByteVector& exif,
                                        bool withProfile) {
  std::vector<JpegMarker> markers;
  if (!exif.empty() && exif.size() <= kMaxSegment) markers.push_back({0xE1, exif});
  if (withProfile && !metadata.Icc.empty()) {
    constexpr std::size_t kChunk = kMaxSegment - kIccId.size() - 2;
    // kChunk is 65533 - 12 - 2 = 65519 bytes, so a 100000-byte profile gives (100000 + 65518) /
    // 65519 = 2 chunks.
    const std::size_t count = (metadata.Icc.size() + kChunk - 1) / kChunk;
    // The count travels in one byte, so a profile that needs more than 255 chunks is left out.
    if (count <= 255)
      for (std::size_t i = 0; i < count; ++i) {
        ByteVector chunk(kIccId.begin(), kIccId.end());
        chunk.push_back(static_cast<std::uint8_t>(i + 1));
        chunk.push_back(static_cast<std::uint8_t>(count));
        const auto from = metadata.Icc.begin() + static_cast<std::ptrdiff_t>(i * kChunk);
        const auto to = metadata.Icc.begin() + static_cast<std::ptrdiff_t>(
                                                   std::min(metadata.Icc.size(), (i + 1) * kChunk));
        chunk.insert(chunk.end(), from, to);
        markers.push_back({0xE2, std::move(chunk)});
      }
  }
  for (const ByteVector& xmp : metadata.Xmp) markers.push_back({0xE1, xmp});
  for (const ByteVector& comment : metadata.Comments) markers.push_back({0xFE, comment});
  return markers;
}

}  // namespace imbrix
