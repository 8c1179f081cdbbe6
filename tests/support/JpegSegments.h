#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace imbrix::test {

// A JPEG with segments put right after its start-of-image marker: {code, data} each.
inline std::vector<std::uint8_t> WithSegments(
    const std::vector<std::uint8_t>& jpeg,
    const std::vector<std::pair<int, std::vector<std::uint8_t>>>& segments) {
  if (jpeg.size() < 2) return jpeg;  // no start-of-image marker to put them after
  std::vector<std::uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
  for (const auto& [code, data] : segments) {
    const std::size_t length = data.size() + 2;
    out.insert(out.end(),
               {0xFF, static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(length >> 8),
                static_cast<std::uint8_t>(length & 0xFF)});
    out.insert(out.end(), data.begin(), data.end());
  }
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

// An EXIF segment's data with an orientation in its first IFD and, when thumbnail is not
// empty, a second IFD that points at those bytes, stored at the end; either byte order.
inline std::vector<std::uint8_t> ExifSegment(int orientation, bool bigEndian = false,
                                             const std::vector<std::uint8_t>& thumbnail = {}) {
  std::vector<std::uint8_t> tiff = bigEndian ? std::vector<std::uint8_t>{'M', 'M', 0, 42}
                                             : std::vector<std::uint8_t>{'I', 'I', 42, 0};
  const auto put = [&tiff, bigEndian](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
      tiff.push_back(static_cast<std::uint8_t>(value >> (8 * (bigEndian ? bytes - 1 - i : i))));
  };
  put(8, 4);  // IFD0 right after the header
  put(1, 2);  // one entry: orientation, SHORT, one value
  put(0x0112, 2);
  put(3, 2);
  put(1, 4);
  put(static_cast<std::uint32_t>(orientation), 2);
  put(0, 2);
  const std::uint32_t ifd1 = 8 + 2 + 12 + 4;
  put(thumbnail.empty() ? 0 : ifd1, 4);
  if (!thumbnail.empty()) {
    const std::uint32_t data = ifd1 + 2 + 2 * 12 + 4;
    put(2, 2);
    put(0x0201, 2), put(4, 2), put(1, 4), put(data, 4);
    put(0x0202, 2), put(4, 2), put(1, 4), put(static_cast<std::uint32_t>(thumbnail.size()), 4);
    put(0, 4);
    tiff.insert(tiff.end(), thumbnail.begin(), thumbnail.end());
  }
  std::vector<std::uint8_t> exif(6 + tiff.size(), 0);
  for (std::size_t i = 0; i < 4; ++i) exif[i] = static_cast<std::uint8_t>("Exif"[i]);
  std::copy(tiff.begin(), tiff.end(), exif.begin() + 6);
  return exif;
}

}  // namespace imbrix::test
