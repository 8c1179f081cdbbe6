#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include "engine/codecs/ImageMetadata.h"

// The TIFF block of an EXIF segment, as the metadata code reads and edits it in place.
namespace imbrix::tiff {

// The TIFF block inside an EXIF segment, read with its byte order; every read is checked.
class Tiff {
 public:
  explicit Tiff(ByteVector& exif) : exif_(exif) {}
  bool Valid() const {
    if (exif_.size() < kExifHeader.size() + 8) return false;
    const std::uint8_t* t = exif_.data() + kExifHeader.size();
    return (t[0] == 'I' && t[1] == 'I' && t[2] == 42 && t[3] == 0) ||
           (t[0] == 'M' && t[1] == 'M' && t[2] == 0 && t[3] == 42);
  }
  std::size_t Size() const { return exif_.size() - kExifHeader.size(); }
  std::optional<std::uint32_t> Read(std::size_t offset, int bytes) const {
    if (offset > Size() || Size() - offset < static_cast<std::size_t>(bytes)) return std::nullopt;
    const std::uint8_t* p = exif_.data() + kExifHeader.size() + offset;
    const bool little = exif_[kExifHeader.size()] == 'I';
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
      value |= static_cast<std::uint32_t>(p[little ? i : bytes - 1 - i]) << (8 * i);
    return value;
  }
  bool Write(std::size_t offset, int bytes, std::uint32_t value) {
    if (offset > Size() || Size() - offset < static_cast<std::size_t>(bytes)) return false;
    std::uint8_t* p = exif_.data() + kExifHeader.size() + offset;
    const bool little = exif_[kExifHeader.size()] == 'I';
    for (int i = 0; i < bytes; ++i)
      p[little ? i : bytes - 1 - i] = static_cast<std::uint8_t>(value >> (8 * i));
    return true;
  }
  // The offset of the entry of a tag in the IFD at ifd, if there is one.
  std::optional<std::size_t> Entry(std::size_t ifd, std::uint16_t tag) const {
    const auto count = Read(ifd, 2);
    if (!count) return std::nullopt;
    for (std::uint32_t i = 0; i < *count; ++i) {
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

inline constexpr std::uint16_t kOrientation = 0x0112;
inline constexpr std::uint16_t kThumbnailOffset = 0x0201;
inline constexpr std::uint16_t kThumbnailLength = 0x0202;
inline constexpr std::uint16_t kExifIfd = 0x8769;
inline constexpr std::uint16_t kGpsIfd = 0x8825;
inline constexpr std::uint16_t kInteropIfd = 0xA005;
inline constexpr std::uint16_t kColorSpace = 0xA001;
inline constexpr std::uint16_t kPixelXDimension = 0xA002;
inline constexpr std::uint16_t kPixelYDimension = 0xA003;
inline constexpr std::uint16_t kInteropIndex = 0x0001;
inline constexpr std::uint16_t kModel = 0x0110;
inline constexpr std::uint16_t kXResolution = 0x011A;
inline constexpr std::uint16_t kYResolution = 0x011B;
inline constexpr std::uint16_t kResolutionUnit = 0x0128;
inline constexpr int kRational = 5;
inline constexpr std::uint16_t kDateTimeOriginal = 0x9003;
inline constexpr int kAscii = 2;
inline constexpr int kShort = 3;
inline constexpr int kLong = 4;

// The bytes of one value of each TIFF type (1 BYTE to 13 IFD); 0 for unknown types.
inline std::size_t TypeSize(std::uint32_t type) {
  constexpr std::size_t kSizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
  return type < std::size(kSizes) ? kSizes[type] : 0;
}

// An entry of one value of type SHORT (or, where allowed, LONG): where that value is.
inline std::optional<std::size_t> SingleValue(const Tiff& tiff, std::size_t ifd, std::uint16_t tag,
                                              bool longToo, int& type) {
  const auto entry = tiff.Entry(ifd, tag);
  if (!entry) return std::nullopt;
  const auto entryType = tiff.Read(*entry + 2, 2);
  const auto count = tiff.Read(*entry + 4, 4);
  if (!entryType || !count || *count != 1) return std::nullopt;
  if (*entryType != kShort && !(longToo && *entryType == kLong)) return std::nullopt;
  type = static_cast<int>(*entryType);
  return *entry + 8;
}

// The IFD a pointer tag of the IFD at ifd leads to.
inline std::optional<std::size_t> SubIfd(const Tiff& tiff, std::size_t ifd, std::uint16_t tag) {
  const auto entry = tiff.Entry(ifd, tag);
  if (!entry) return std::nullopt;
  const auto offset = tiff.Read(*entry + 8, 4);
  if (!offset || !tiff.Read(*offset, 2)) return std::nullopt;
  return *offset;
}

// The byte ranges the IFD at ifd and its values take, added to used; false when the IFD
// cannot be read whole.
inline bool AddUsedRanges(const Tiff& tiff, std::size_t ifd,
                          std::vector<std::pair<std::size_t, std::size_t>>& used) {
  const auto link = tiff.NextLink(ifd);
  if (!link) return false;
  used.emplace_back(ifd, *link + 4);
  for (std::size_t entry = ifd + 2; entry < *link; entry += 12) {
    const auto type = tiff.Read(entry + 2, 2);
    const auto count = tiff.Read(entry + 4, 4);
    const auto offset = tiff.Read(entry + 8, 4);
    if (!type || !count || !offset) return false;
    const std::uint64_t bytes = std::uint64_t{TypeSize(*type)} * *count;
    if (bytes > 4) used.emplace_back(*offset, *offset + bytes);
  }
  return true;
}

}  // namespace imbrix::tiff
