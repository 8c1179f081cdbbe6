#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/System.h"  // Run, Quote and the other differences of the systems

namespace imbrix::test {

// A UTF-8 (on Linux: byte) path as the standard library's file streams take it.
std::filesystem::path Utf8Path(const std::string& path);

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

struct Pixels {
  int Width = 0;
  int Height = 0;
  int Channels = 3;
  std::vector<std::uint8_t> Data;
};

// Deterministic photo-like content: smooth gradients, edges, fine texture and sensor noise;
// 1 (grey), 3 (RGB) or 4 (CMYK) channels.
Pixels PhotoLike(int width, int height, unsigned seed, int channels = 3);

void WritePnm(const std::string& path, const Pixels& pixels);
Pixels ReadPnm(const std::string& path);
std::vector<std::uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

std::string ReadText(const std::string& path);
void WriteText(const std::string& path, const std::string& text);

// Encodes photo-like content with Debian's cjpeg; options are cjpeg's (e.g. "-progressive").
std::string MakeJpeg(const std::string& path, int width, int height,
                     const std::string& options = "", unsigned seed = 1, int channels = 3);

// The raster djpeg decodes from a file, as RGB even for a grey source.
Pixels DjpegRgb(const std::string& jpegPath);

extern const char* const kCjpeg;
extern const char* const kDjpeg;

}  // namespace imbrix::test
