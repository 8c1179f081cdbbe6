#include "engine/Limits.h"

#include <unistd.h>

#include <atomic>

namespace imbrix {
namespace {

std::size_t PhysicalMemory() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return std::size_t{4} << 30;
  return static_cast<std::size_t>(pages) * static_cast<std::size_t>(pageSize);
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
