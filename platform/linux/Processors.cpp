#include "platform/Processors.h"

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include "platform/linux/ControlGroups.h"

namespace imbrix {

int UsableProcessors() {
  int count = static_cast<int>(std::thread::hardware_concurrency());
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) count = CPU_COUNT(&allowed);
  // A quota of 1.5 processors keeps two busy three quarters of the time: round up.
  if (const auto quota = ControlGroupProcessors())
    count = std::min(count, static_cast<int>(std::ceil(*quota)));
  return std::max(count, 1);
}

}  // namespace imbrix
