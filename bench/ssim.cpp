// The structural similarity of two pictures of one size (binary PPM or PGM), as Wang, Bovik,
// Sheikh and Simoncelli define it: on luma (BT.601), an 11 x 11 Gaussian window of sigma 1.5,
// K1 0.01, K2 0.03, averaged over the picture. Prints the mean SSIM of each pair, a line each.
// For the filter benchmarks, where Debian 12's ImageMagick has no SSIM metric.
//   imbrix-ssim A.ppm B.ppm [A2.ppm B2.ppm]...
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Luma {
  int width = 0, height = 0;
  std::vector<double> values;
};

bool ReadPpm(const char* path, Luma& luma) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxValue = 0;
  if (!(in >> magic >> luma.width >> luma.height >> maxValue) || (magic != "P6" && magic != "P5") ||
      maxValue != 255)
    return false;
  in.get();
  const int channels = magic == "P6" ? 3 : 1;
  std::vector<unsigned char> pixels(static_cast<std::size_t>(luma.width) * luma.height * channels);
  if (!in.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(pixels.size())))
    return false;
  luma.values.resize(pixels.size() / channels);
  for (std::size_t i = 0; i < luma.values.size(); ++i)
    luma.values[i] = channels == 1 ? pixels[i]
                                   : 0.299 * pixels[3 * i] + 0.587 * pixels[3 * i + 1] +
                                         0.114 * pixels[3 * i + 2];
  return true;
}

// The Gaussian-weighted mean around every pixel, the window cut at the edges and renormalised.
std::vector<double> Blurred(const std::vector<double>& in, int width, int height) {
  constexpr int radius = 5;
  double kernel[2 * radius + 1];
  for (int k = -radius; k <= radius; ++k) kernel[k + radius] = std::exp(-k * k / (2 * 1.5 * 1.5));
  std::vector<double> across(in.size()), out(in.size());
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      double sum = 0, weight = 0;
      for (int k = -radius; k <= radius; ++k)
        if (x + k >= 0 && x + k < width) {
          sum += kernel[k + radius] * in[static_cast<std::size_t>(y) * width + x + k];
          weight += kernel[k + radius];
        }
      across[static_cast<std::size_t>(y) * width + x] = sum / weight;
    }
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      double sum = 0, weight = 0;
      for (int k = -radius; k <= radius; ++k)
        if (y + k >= 0 && y + k < height) {
          sum += kernel[k + radius] * across[static_cast<std::size_t>(y + k) * width + x];
          weight += kernel[k + radius];
        }
      out[static_cast<std::size_t>(y) * width + x] = sum / weight;
    }
  return out;
}

double Ssim(const Luma& a, const Luma& b) {
  const std::size_t n = a.values.size();
  std::vector<double> aa(n), bb(n), ab(n);
  for (std::size_t i = 0; i < n; ++i) {
    aa[i] = a.values[i] * a.values[i];
    bb[i] = b.values[i] * b.values[i];
    ab[i] = a.values[i] * b.values[i];
  }
  const auto ma = Blurred(a.values, a.width, a.height), mb = Blurred(b.values, a.width, a.height);
  const auto saa = Blurred(aa, a.width, a.height), sbb = Blurred(bb, a.width, a.height),
             sab = Blurred(ab, a.width, a.height);
  const double c1 = (0.01 * 255) * (0.01 * 255), c2 = (0.03 * 255) * (0.03 * 255);
  double total = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double varA = saa[i] - ma[i] * ma[i], varB = sbb[i] - mb[i] * mb[i];
    const double cov = sab[i] - ma[i] * mb[i];
    total += ((2 * ma[i] * mb[i] + c1) * (2 * cov + c2)) /
             ((ma[i] * ma[i] + mb[i] * mb[i] + c1) * (varA + varB + c2));
  }
  return total / static_cast<double>(n);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc % 2 == 0) {
    std::fprintf(stderr, "usage: imbrix-ssim A.ppm B.ppm [A2.ppm B2.ppm]...\n");
    return 2;
  }
  for (int i = 1; i + 1 < argc; i += 2) {
    Luma a, b;
    if (!ReadPpm(argv[i], a) || !ReadPpm(argv[i + 1], b) || a.width != b.width ||
        a.height != b.height) {
      std::fprintf(stderr,
                   "imbrix-ssim: %s and %s are not binary PPM or PGM of 8 bits and one size\n",
                   argv[i], argv[i + 1]);
      return 2;
    }
    std::printf("%.6f\n", Ssim(a, b));
  }
  return 0;
}
