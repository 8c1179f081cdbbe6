#pragma once

#include <cstdint>

namespace imbrix {

// The machine's physical memory in bytes, or less where this process's control group allows
// less (Linux); 0 when it cannot be told.
std::uint64_t PhysicalMemory();

}  // namespace imbrix
