#include "engine/Limits.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace imbrix {
namespace {

std::size_t PhysicalMemory() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  // Unknown: assume 4 GiB, or all a 32-bit address space holds.
  constexpr std::uint64_t kUnknown = std::uint64_t{4} << 30;
  if (pages <= 0 || pageSize <= 0)
    return static_cast<std::size_t>(std::min<std::uint64_t>(kUnknown, SIZE_MAX));
  const std::uint64_t bytes =
      static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
  return static_cast<std::size_t>(std::min<std::uint64_t>(bytes, SIZE_MAX));
}

std::atomic<std::size_t>& Budget() {
  static std::atomic<std::size_t> budget{PhysicalMemory() / 4};
  return budget;
}

}  // namespace

std::size_t MemoryBudget() {
  return Budget().load();
}
void SetMemoryBudget(std::size_t bytes) {
  Budget().store(bytes);
}

}  // namespace imbrix
