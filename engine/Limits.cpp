#include "engine/Limits.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace imbrix {
namespace {

// The memory to take a quarter of: the machine's, but no more than a 32-bit process's 2 GiB of
// address space; 4 GiB when it cannot be told.
constexpr std::uint64_t kAddressSpaceShare =
    sizeof(void*) == 4 ? std::uint64_t{2} << 30 : UINT64_MAX;

#ifdef _WIN32
std::size_t PhysicalMemory() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  constexpr std::uint64_t kUnknown = std::uint64_t{4} << 30;
  const std::uint64_t bytes = GlobalMemoryStatusEx(&status) ? status.ullTotalPhys : kUnknown;
  return static_cast<std::size_t>(std::min<std::uint64_t>({bytes, kAddressSpaceShare, SIZE_MAX}));
}
#else
std::size_t PhysicalMemory() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  constexpr std::uint64_t kUnknown = std::uint64_t{4} << 30;
  const std::uint64_t bytes =
      pages <= 0 || pageSize <= 0
          ? kUnknown
          : static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
  return static_cast<std::size_t>(std::min<std::uint64_t>({bytes, kAddressSpaceShare, SIZE_MAX}));
}
#endif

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
