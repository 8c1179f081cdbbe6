// One file of a batch, from arbitrary bytes, with the engine's limits. The last three bytes
// choose the target width (1 to 97) and with what is left of that byte the filter (nearest,
// triangle or Lanczos-3, the smooth ones through a reduced decode), the height (1 to 53) and
// the quality (1 to 100). Oracle: every written result must decode again without a single
// warning, at the size asked for.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/codecs/Decoder.h"
#include "platform/Failure.h"
#include "platform/FileStream.h"
#include "tests/engine/batch/RunSteps.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace imbrix;
  if (size < 3) return 0;
  // Memory-backed where the system has it: the files are rewritten for every input.
  static const std::string folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  static const std::string source = folder + "/imbrix-fuzz-" + std::to_string(getpid()) + ".jpg";
  static const std::string target = folder + "/imbrix-fuzz-" + std::to_string(getpid()) + ".out";
  const int width = 1 + data[size - 3] % 97;
  const int height = 1 + data[size - 2] % 53;
  const int quality = 1 + data[size - 1] % 100;
  constexpr Filter kFilters[] = {Filter::Nearest, Filter::Triangle, Filter::Lanczos3};
  OutputOptions options;
  options.Scaling = kFilters[data[size - 3] / 97 % 3];
  options.LinearLight = data[size - 2] / 53 % 2 == 1;
  size -= 3;

  FILE* file = std::fopen(source.c_str(), "wb");
  if (file == nullptr) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  std::remove(target.c_str());
  constexpr std::size_t kMemory = std::size_t{3} << 20;  // about 1 MPix
  if (test::RunSteps(source, target, width, height, quality, nullptr, nullptr, kMemory, options) !=
      test::Outcome::Written)
    return 0;

  const auto check = OpenDecoder(ImageFormat::Jpeg, FileStream::OpenRead(target)->ReadAll(SIZE_MAX),
                                 MetadataParts::All, SIZE_MAX);
  Raster again(check->Width(), check->Height());
  check->DecodeInto(again, 1, {});
  if (check->Warnings() != 0 || check->Width() != width || check->Height() != height) std::abort();
  return 0;
}
