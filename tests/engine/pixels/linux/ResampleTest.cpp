// The smooth filters against ImageMagick, which the Linux build machine has.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "engine/pixels/Resample.h"
#include "tests/support/Fixtures.h"
#include "tests/support/System.h"

namespace imbrix {
namespace {

// The filters are the ones their names promise: ImageMagick's -resize with the same filter
// gives nearly the same pixels inside the picture (its sums are floating point, and it
// places the edges its own way), in sRGB levels and in linear light.
TEST(Resample, AsImageMagickResizesWithTheSameFilter) {
  test::TempDir dir;
  const test::Pixels photo = test::PhotoLike(240, 180, 3);
  test::WritePnm(dir / "in.ppm", photo);
  Raster source(240, 180);
  std::memcpy(source.Row(0), photo.Data.data(), photo.Data.size());
  const struct {
    Filter filter;
    const char* name;
  } filters[] = {{Filter::Box, "Box"},
                 {Filter::Triangle, "Triangle"},
                 {Filter::CatmullRom, "Catrom"},
                 {Filter::Mitchell, "Mitchell"},
                 {Filter::Lanczos3, "Lanczos"}};
  for (const bool linear : {false, true})
    for (const auto& f : filters) {
      for (const auto& size : {std::pair{80, 60}, std::pair{173, 130}, std::pair{500, 375}}) {
        const std::string geometry = std::to_string(size.first) + "x" + std::to_string(size.second);
        // ImageMagick's linear light: -colorspace RGB before, sRGB after.
        test::Run(std::string("convert ") + test::Quote(dir / "in.ppm") +
                  (linear ? " -colorspace RGB" : "") + " -filter " + f.name + " -resize " +
                  geometry + "!" + (linear ? " -colorspace sRGB " : " ") +
                  test::Quote(dir / "out.ppm"));
        const test::Pixels expected = test::ReadPnm(dir / "out.ppm");
        Raster target(size.first, size.second);
        Resample(source, target, f.filter, linear);
        double total = 0;
        int worst = 0, count = 0, far = 0;
        for (int y = 3; y < size.second - 3; ++y)
          for (int x = 9; x < (size.first - 3) * 3; ++x) {
            const int d = std::abs(target.Row(y)[x] -
                                   expected.Data[static_cast<std::size_t>(y * size.first * 3 + x)]);
            worst = std::max(worst, d);
            total += d;
            far += d > 4 ? 1 : 0;
            ++count;
          }
        const char* light = linear ? " linear " : " ";
        EXPECT_LE(total / count, 0.6) << f.name << light << geometry;
        // ImageMagick clamps the first pass's ringing below black; sRGB's steep dark end makes
        // that a few levels at the darkest pixels of an enlargement in linear light.
        EXPECT_LE(linear ? far * 1000 / count : worst - 4, 0)
            << f.name << light << geometry << " worst " << worst << ", " << far << " of " << count
            << " far off";
      }
    }
}

}  // namespace
}  // namespace imbrix
