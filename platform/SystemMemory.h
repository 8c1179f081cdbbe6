#pragma once

#include <cstddef>
#include <cstdint>

namespace imbrix {

// The machine's physical memory in bytes, or less where this process's control group allows
// less (Linux); 0 when it cannot be told.
std::uint64_t PhysicalMemory();

// Memory freed by one photo stays with the process for the next, which needs blocks of the
// same sizes: libjpeg's large blocks, above all, would otherwise go back to the system with
// each photo and be faulted in again, page by page, for the next (Linux; elsewhere nothing).
// For a process that runs batches, called before its first; ReturnFreedMemory gives the
// memory back when a batch ends.
void KeepFreedMemory();
void ReturnFreedMemory();
// Before a photo's pictures are made: where what the heap holds, in use or kept, has grown past
// bytes (the run's budget less what the photo is about to take; blocks of several jobs leave
// gaps between them), the kept part goes back to the system, so that the process stays within
// its budget whatever the number of jobs.
void ReturnFreedMemoryOver(std::size_t bytes);
// Whether KeepFreedMemory made the heap keep what is freed. Then the heap reuses a freed block
// for blocks of any size, and a pool of blocks of our own would only hold memory beside it.
bool HeapKeepsFreedMemory();

}  // namespace imbrix
