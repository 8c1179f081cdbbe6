#include "platform/SystemMemory.h"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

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

namespace {
std::atomic<bool> keeps{false};
}  // namespace

void KeepFreedMemory() {
  // Blocks up to 1 GiB come from the heap rather than from mappings of their own, the heap's
  // free top is not trimmed after each free, and every thread takes from the one heap, so that
  // a block freed by one job serves the next file of another. A batch allocates a few dozen
  // blocks per photo: the heap's lock costs nothing here.
  keeps = mallopt(M_MMAP_THRESHOLD, 1 << 30) == 1 && mallopt(M_TRIM_THRESHOLD, -1) == 1 &&
          mallopt(M_ARENA_MAX, 1) == 1;
}

bool HeapKeepsFreedMemory() {
  return keeps;
}

void ReturnFreedMemory() {
  malloc_trim(0);
}

void ReturnFreedMemoryOver(std::size_t bytes) {
  if (!keeps) return;  // the heap gives back by itself
  const struct mallinfo2 heap = mallinfo2();
  if (heap.arena + heap.hblkhd <= bytes) return;
  // Several jobs free their blocks in another order than they took them, and the gaps between
  // them have grown the heap past the budget: the kept part goes back, and from now on blocks
  // of a picture's size come from mappings of their own, which go back as they are freed. A
  // budget the heap stays within (the machine's, or one job's) keeps everything.
  malloc_trim(0);
  mallopt(M_MMAP_THRESHOLD, 4 << 20);
}

}  // namespace imbrix
