/*
 * Scans a JPEG's markers from start-of-image to end-of-image without decoding the picture. It
 * collects APPn numbers, whether there is a comment, how many scans there are, and the frame
 * header's size, component count and progressive flag; if there are several frame headers, the
 * last one wins.
 */
#include "tests/support/JpegInfo.h"

#include <stdexcept>

namespace imbrix::test {

JpegInfo ReadJpegInfo(const std::vector<std::uint8_t>& bytes) {
  JpegInfo info;
  if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) throw std::runtime_error("no SOI");
  std::size_t i = 2;
  // Four bytes are needed for the marker and its length field.
  while (i + 4 <= bytes.size()) {
    if (bytes[i] != 0xFF) {  // entropy-coded data: find the next marker
      ++i;
      continue;
    }
    const int marker = bytes[i + 1];
    // Fill bytes, stuffed zeros and restart markers carry no length, so the scan moves on by one
    // byte.
    if (marker == 0xFF || marker == 0x00 || (marker >= 0xD0 && marker <= 0xD7)) {
      ++i;
      continue;
    }
    if (marker == 0xD9) break;
    const std::size_t length = (bytes[i + 2] << 8) | bytes[i + 3];
    const std::uint8_t* segment = bytes.data() + i + 4;
    if (marker >= 0xE0 && marker <= 0xEF) info.AppMarkers.push_back(marker - 0xE0);
    if (marker == 0xFE) info.HasComment = true;
    if (marker == 0xDA) ++info.Scans;
    // SOF0 to SOF15, leaving out DHT (C4), JPG (C8) and DAC (CC).
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      info.Progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
      info.Height = (segment[1] << 8) | segment[2];
      info.Width = (segment[3] << 8) | segment[4];
      info.Components = segment[5];
    }
    // The length counts itself but not the marker. After SOS this lands in entropy-coded data,
    // which the byte-by-byte search above passes over.
    i += 2 + length;
  }
  return info;
}

}  // namespace imbrix::test
