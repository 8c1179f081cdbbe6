// Load, decode, scale and encode of arbitrary bytes, with the engine's limits. The last three
// bytes choose the target width (1 to 97), height (1 to 53) and quality (1 to 100). Oracle:
// every result must decode again without a single warning.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/ImagePipeline.h"
#include "engine/Limits.h"
#include "engine/Stretch.h"
#include "platform/Failure.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace imbrix;
  if (size < 3) return 0;
  static const bool limited = (SetMemoryBudget(std::size_t{3} << 20), true);  // ~1 MPix
  (void)limited;
  const int width = 1 + data[size - 3] % 97;
  const int height = 1 + data[size - 2] % 53;
  const int quality = 1 + data[size - 1] % 100;
  size -= 3;

  Buffer bytes(size);
  if (size > 0) std::memcpy(bytes.Data(), data, size);
  JpegImage source;
  try {
    source.LoadFromMemory(std::move(bytes));
    Raster decoded(source.Width(), source.Height());
    source.DecodeInto(decoded);
    Raster target(width, height);
    StretchNearest(decoded, target);
    JpegImage result;
    result.Assign(&target);
    result.SetQuality(quality);
    result.SetProgressive(true);
    result.Compress();

    Buffer written(result.Data().Size());
    std::memcpy(written.Data(), result.Data().Data(), written.Size());
    JpegImage check;
    check.LoadFromMemory(std::move(written));
    Raster again(check.Width(), check.Height());
    check.DecodeInto(again);
    if (check.Warnings() != 0 || check.Width() != width || check.Height() != height) std::abort();
  } catch (const Failure&) {
  }
  return 0;
}
