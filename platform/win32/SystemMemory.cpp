#include "platform/SystemMemory.h"

#include <windows.h>

namespace imbrix {

std::uint64_t PhysicalMemory() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  return GlobalMemoryStatusEx(&status) ? status.ullTotalPhys : 0;
}

// The C runtime's heap hands large blocks back to the system as they are freed, and has no
// setting that keeps them.
void KeepFreedMemory() {}

void ReturnFreedMemoryOver(std::size_t) {}
void ReturnFreedMemory() {}
bool HeapKeepsFreedMemory() {
  return false;
}

}  // namespace imbrix
