// The version block finder and the version text reader on arbitrary bytes.
#include <cstdint>
#include <cstring>
#include <vector>

#include "about/VersionText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace imbrix;
  VersionBlock block{};
  std::memcpy(block.data(), data, std::min(size, block.size()));
  std::string number, suffix;
  ReadBlockVersion(block, 3, number, suffix);
  if (suffix.size() > 35 || (!suffix.empty() && number.size() > 20)) __builtin_trap();
  const std::vector<std::uint8_t> file(data, data + size);
  if (FindVersionBlock(file, block)) ReadBlockVersion(block, 3, number, suffix);
  return 0;
}
