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

// One TIFF entry: its tag, type, count and value bytes (little-endian; inline when 4 or fewer).
struct TiffEntry {
  std::uint16_t Tag = 0;
  std::uint16_t Type = 0;
  std::uint32_t Count = 0;
  std::vector<std::uint8_t> Value;
};

inline TiffEntry ShortEntry(std::uint16_t tag, std::uint16_t value) {
  return {tag, 3, 1, {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)}};
}
inline TiffEntry LongEntry(std::uint16_t tag, std::uint32_t value) {
  return {tag,
          4,
          1,
          {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
           static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)}};
}
inline TiffEntry AsciiEntry(std::uint16_t tag, const std::string& text) {
  std::vector<std::uint8_t> value(text.begin(), text.end());
  value.push_back(0);
  return {tag, 2, static_cast<std::uint32_t>(value.size()), value};
}

// What a little-endian EXIF segment holds: IFD0, an EXIF IFD with an interoperability IFD
// where those are given, and a thumbnail in IFD1 (its start may be set to a hostile offset).
struct ExifLayout {
  std::vector<TiffEntry> Ifd0 = {};
  std::vector<TiffEntry> ExifIfd = {};
  std::vector<TiffEntry> Interop = {};
  std::vector<std::uint8_t> Thumbnail = {};
  long long ThumbnailStart = -1;  // -1: where the thumbnail's bytes are
};

inline std::vector<std::uint8_t> ExifBlock(ExifLayout layout) {
  std::vector<std::uint8_t> tiff = {'I', 'I', 42, 0, 0, 0, 0, 0};
  const auto put = [&tiff](std::size_t at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) tiff[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  // Appends an IFD with its values behind it; returns its offset and where its next link is.
  const auto ifd = [&](std::vector<TiffEntry> entries) {
    std::sort(entries.begin(), entries.end(),
              [](const TiffEntry& a, const TiffEntry& b) { return a.Tag < b.Tag; });
    const std::size_t at = tiff.size();
    tiff.resize(at + 2 + 12 * entries.size() + 4, 0);
    put(at, static_cast<std::uint32_t>(entries.size()), 2);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const TiffEntry& e = entries[i];
      const std::size_t entry = at + 2 + 12 * i;
      put(entry, e.Tag, 2), put(entry + 2, e.Type, 2), put(entry + 4, e.Count, 4);
      if (e.Value.size() <= 4) {
        std::copy(e.Value.begin(), e.Value.end(), tiff.begin() + static_cast<long>(entry + 8));
      } else {
        put(entry + 8, static_cast<std::uint32_t>(tiff.size()), 4);
        tiff.insert(tiff.end(), e.Value.begin(), e.Value.end());
        if (tiff.size() % 2 != 0) tiff.push_back(0);
      }
    }
    return std::pair<std::size_t, std::size_t>(at, at + 2 + 12 * entries.size());
  };
  if (!layout.Interop.empty())
    layout.ExifIfd.push_back(
        LongEntry(0xA005, static_cast<std::uint32_t>(ifd(layout.Interop).first)));
  if (!layout.ExifIfd.empty())
    layout.Ifd0.push_back(LongEntry(0x8769, static_cast<std::uint32_t>(ifd(layout.ExifIfd).first)));
  const auto first = ifd(layout.Ifd0);
  put(4, static_cast<std::uint32_t>(first.first), 4);
  if (!layout.Thumbnail.empty()) {
    const std::size_t ifd1 = tiff.size();
    const std::size_t data = ifd1 + 2 + 2 * 12 + 4;
    const auto start = layout.ThumbnailStart >= 0
                           ? static_cast<std::uint32_t>(layout.ThumbnailStart)
                           : static_cast<std::uint32_t>(data);
    ifd({LongEntry(0x0201, start),
         LongEntry(0x0202, static_cast<std::uint32_t>(layout.Thumbnail.size()))});
    tiff.insert(tiff.end(), layout.Thumbnail.begin(), layout.Thumbnail.end());
    put(first.second, static_cast<std::uint32_t>(ifd1), 4);
  }
  std::vector<std::uint8_t> exif = {'E', 'x', 'i', 'f', 0, 0};
  exif.insert(exif.end(), tiff.begin(), tiff.end());
  return exif;
}

}  // namespace imbrix::test
