/*
 * Helpers shared by the tests: temporary folders, deterministic photo-like rasters, binary PNM
 * files, whole-file byte and text I/O, and JPEG encoding and decoding through the cjpeg and djpeg
 * tools whose commands are built in as `IMBRIX_CJPEG` and `IMBRIX_DJPEG`. `MakeJpeg` chains
 * `PhotoLike`, `WritePnm` and cjpeg, and `DjpegRgb` chains djpeg and `ReadPnm`. Each removes its
 * intermediate PNM file after use. File paths go through `Utf8Path`, so UTF-8 names reach the file
 * system unchanged.
 */
#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "tests/support/System.h"

namespace imbrix::test {

const char* const kCjpeg = IMBRIX_CJPEG;
const char* const kDjpeg = IMBRIX_DJPEG;

std::filesystem::path Utf8Path(const std::string& path) {
  // The bytes are taken as `char8_t`, so `std::filesystem` reads them as UTF-8 rather than in the
  // native narrow encoding.
  return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

TempDir::TempDir() {
  // Seeded once and shared by every `TempDir` in the process.
  static std::mt19937_64 random{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[32];
    // Eight hex digits from the low 32 bits. `create_directory` returns false when the name
    // exists, so a collision just tries again, up to 100 times.
    std::snprintf(name, sizeof name, "imbrix-test-%08llx",
                  static_cast<unsigned long long>(random() & 0xffffffffu));
    const auto path = std::filesystem::temp_directory_path() / name;
    if (std::filesystem::create_directory(path)) {
      path_ = path.string();
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Owner permissions are added first so that folders and files a test left read-only can be
  // removed. The `error_code` overloads keep the destructor from throwing.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

Pixels PhotoLike(int width, int height, unsigned seed, int channels) {
  Pixels pixels{width, height, channels, {}};
  pixels.Data.resize(static_cast<std::size_t>(width) * height * channels);
  // The seed is mixed by a multiplicative constant, and each `noise` call steps a linear
  // congruential generator; `(state >> 24) % 17 - 8` gives a value from -8 to 8.
  unsigned state = seed * 2654435761u + 12345u;
  auto noise = [&state] {
    state = state * 1664525u + 1013904223u;
    return static_cast<int>((state >> 24) % 17) - 8;
  };
  // The disc's centre moves with the seed: seed 1 puts it at 0.4 of the width, and its height is
  // always 0.6.
  const double cx = width * (0.3 + 0.1 * (seed % 5)), cy = height * 0.6;
  std::size_t i = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double fx = static_cast<double>(x) / width, fy = static_cast<double>(y) / height;
      // The distance is scaled by width + height, so the disc (d < 0.18) keeps its proportion at
      // any size.
      const double d = std::hypot(x - cx, y - cy) / (width + height);
      const bool inDisc = d < 0.18;
      const double texture = 20 * std::sin(x * 0.35 + seed) * std::cos(y * 0.27);
      // The fourth (CMYK's black) varies on its own.
      const double base[4] = {60 + 150 * fx + texture, 90 + 120 * (1 - fy) - texture,
                              140 + 80 * std::sin(6 * d + seed), 40 + 100 * fx * fy - texture};
      for (int c = 0; c < channels; ++c) {
        double v = channels == 1 ? (base[0] + base[1] + base[2]) / 3 : base[c];
        // Inside the disc values are flipped and dimmed, which gives sharp edges at its rim.
        if (inDisc) v = 255 - v * 0.7;
        v += noise();
        // Clamped before the cast, so values outside 0 to 255 saturate instead of wrapping.
        pixels.Data[i++] = static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
      }
    }
  }
  return pixels;
}

void WritePnm(const std::string& path, const Pixels& pixels) {
  std::ofstream out(Utf8Path(path), std::ios::binary);
  out << (pixels.Channels == 1 ? "P5" : "P6") << "\n"
      << pixels.Width << " " << pixels.Height << "\n255\n";
  out.write(reinterpret_cast<const char*>(pixels.Data.data()),
            static_cast<std::streamsize>(pixels.Data.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

Pixels ReadPnm(const std::string& path) {
  std::ifstream in(Utf8Path(path), std::ios::binary);
  std::string magic;
  Pixels pixels;
  int maxValue = 0;
  in >> magic >> pixels.Width >> pixels.Height >> maxValue;
  // Consumes the single whitespace byte after the maximum value, where the binary samples begin.
  in.get();
  // Only 8-bit greyscale (`P5`) or RGB (`P6`) files are accepted.
  if (!in || (magic != "P5" && magic != "P6") || maxValue != 255)
    throw std::runtime_error("not an 8-bit PNM: " + path);
  pixels.Channels = magic == "P5" ? 1 : 3;
  pixels.Data.resize(static_cast<std::size_t>(pixels.Width) * pixels.Height * pixels.Channels);
  in.read(reinterpret_cast<char*>(pixels.Data.data()),
          static_cast<std::streamsize>(pixels.Data.size()));
  if (!in) throw std::runtime_error("short PNM: " + path);
  return pixels;
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(Utf8Path(path), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  // Reads the whole file byte by byte through stream iterators.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(Utf8Path(path), std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadText(const std::string& path) {
  const auto bytes = ReadBytes(path);
  return {bytes.begin(), bytes.end()};
}

void WriteText(const std::string& path, const std::string& text) {
  WriteBytes(path, {text.begin(), text.end()});
}

std::string MakeJpeg(const std::string& path, int width, int height, const std::string& options,
                     unsigned seed, int channels) {
  // cjpeg writes to the path `PathForTools` gives; when that differs from `path`, the result is
  // renamed into place through `Utf8Path`.
  const std::string made = PathForTools(path);
  const std::string pnm = made + ".pnm";
  WritePnm(pnm, PhotoLike(width, height, seed, channels));
  // `options` is inserted unquoted, so several cjpeg options can be given in one string.
  Run(std::string(kCjpeg) + " " + options + " -outfile " + Quote(made) + " " + Quote(pnm));
  std::filesystem::remove(pnm);
  if (made != path) std::filesystem::rename(made, Utf8Path(path));
  return path;
}

Pixels DjpegRgb(const std::string& jpegPath) {
  // The decoded PPM is written beside the JPEG under an added suffix and removed once it has been
  // read.
  const std::string pnm = jpegPath + ".djpeg.ppm";
  Run(std::string(kDjpeg) + " -rgb -outfile " + Quote(pnm) + " " + Quote(jpegPath));
  Pixels pixels = ReadPnm(pnm);
  std::filesystem::remove(pnm);
  return pixels;
}

}  // namespace imbrix::test
