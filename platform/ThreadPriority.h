#pragma once

namespace imbrix {

// Lowers the calling thread to the system's idle level: it runs only when nothing else wants
// the processor.
void LowerThreadToIdle();

}  // namespace imbrix
