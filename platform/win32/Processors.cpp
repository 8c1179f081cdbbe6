/*
 * Counts the processors this process may use: the bits set in its affinity mask, else
 * hardware_concurrency, and at least one when both report zero.
 */
#include "platform/Processors.h"

#include <windows.h>

#include <algorithm>
#include <bitset>
#include <thread>

namespace imbrix {

int UsableProcessors() {
  int count = static_cast<int>(std::thread::hardware_concurrency());
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0)
    count = static_cast<int>(std::bitset<sizeof(DWORD_PTR) * 8>(process).count());
  return std::max(count, 1);
}

}  // namespace imbrix
