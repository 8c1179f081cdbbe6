#include "platform/SystemMemory.h"

#include <unistd.h>

#include <algorithm>

#include "platform/linux/ControlGroups.h"

namespace imbrix {

std::uint64_t PhysicalMemory() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return 0;
  const std::uint64_t machine =
      static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
  // A task of a scheduler or a container may hold less than the machine: past its group's
  // limit it is killed, not slowed.
  const std::optional<std::uint64_t> group = ControlGroupMemory();
  return group && *group > 0 ? std::min(machine, *group) : machine;
}

}  // namespace imbrix
