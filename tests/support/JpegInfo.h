#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace imbrix::test {

// What the markers of a JPEG file say, read without libjpeg.
struct JpegInfo {
  bool Progressive = false;
  int Components = 0;
  int Width = 0;
  int Height = 0;
  int Scans = 0;
  std::vector<int> AppMarkers;  // n of every APPn segment, in file order
  bool HasComment = false;
};

JpegInfo ReadJpegInfo(const std::vector<std::uint8_t>& bytes);

}  // namespace imbrix::test
