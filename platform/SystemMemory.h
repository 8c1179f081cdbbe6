#pragma once

#include <cstdint>

namespace imbrix {

// The machine's physical memory in bytes; 0 when it cannot be told.
std::uint64_t PhysicalMemory();

}  // namespace imbrix
