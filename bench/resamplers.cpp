// Imbrix's Lanczos-3 beside FFmpeg's libswscale, the well-kept resampling library Debian has:
// one photo decoded as imbrix-batch decodes it for a smooth filter (at 1/2, 1/4 or 1/8 where
// the result leaves room), then resampled to WxH by each, the best of five runs timed. Writes
// both results as PPM for the SSIM, and prints "seconds-imbrix seconds-swscale".
//   imbrix-resamplers FILE WxH OUT_PREFIX    (writes OUT_PREFIX.imbrix.ppm, .swscale.ppm)
extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/codecs/Decoder.h"
#include "engine/pixels/Resample.h"

using imbrix::Raster;
using Clock = std::chrono::steady_clock;

namespace {

void WritePpm(const std::string& path, const Raster& raster) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << raster.Width() << " " << raster.Height() << "\n255\n";
  for (int y = 0; y < raster.Height(); ++y)
    out.write(reinterpret_cast<const char*>(raster.Row(y)),
              static_cast<std::streamsize>(raster.Stride()));
}

template <typename Step>
double Best(Step step) {
  double best = 1e9;
  for (int run = 0; run < 5; ++run) {
    const auto start = Clock::now();
    step();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  int width = 0, height = 0;
  if (argc != 4 || std::sscanf(argv[2], "%dx%d", &width, &height) != 2) {
    std::fprintf(stderr, "usage: imbrix-resamplers FILE WxH OUT_PREFIX\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<char> file{std::istreambuf_iterator<char>(in), {}};
  imbrix::Buffer data(file.size());
  std::memcpy(data.Data(), file.data(), file.size());
  const auto jpeg = imbrix::OpenDecoder(imbrix::ImageFormat::Jpeg, std::move(data),
                                        imbrix::MetadataParts::All, SIZE_MAX);
  if (jpeg->Channels() != 3) return 0;
  const int reduction = imbrix::ShrinkOnLoad(jpeg->Width(), jpeg->Height(), width, height);
  Raster decoded(imbrix::Reduced(jpeg->Width(), reduction),
                 imbrix::Reduced(jpeg->Height(), reduction));
  jpeg->DecodeInto(decoded, reduction, {});

  Raster ours(width, height), theirs(width, height);
  const double oursSeconds =
      Best([&] { imbrix::Resample(decoded, ours, imbrix::Filter::Lanczos3); });
  // Lanczos of three lobes, exact rounding, the same bytes on every CPU.
  SwsContext* context = sws_getContext(
      decoded.Width(), decoded.Height(), AV_PIX_FMT_RGB24, width, height, AV_PIX_FMT_RGB24,
      SWS_LANCZOS | SWS_ACCURATE_RND | SWS_BITEXACT, nullptr, nullptr, nullptr);
  const double theirsSeconds = Best([&] {
    const std::uint8_t* from[] = {decoded.Row(0)};
    const int fromStride[] = {static_cast<int>(decoded.Stride())};
    std::uint8_t* to[] = {theirs.Row(0)};
    const int toStride[] = {static_cast<int>(theirs.Stride())};
    sws_scale(context, from, fromStride, 0, decoded.Height(), to, toStride);
  });
  sws_freeContext(context);
  WritePpm(std::string(argv[3]) + ".imbrix.ppm", ours);
  WritePpm(std::string(argv[3]) + ".swscale.ppm", theirs);
  std::printf("%.6f %.6f\n", oursSeconds, theirsSeconds);
  return 0;
}
