// glibc's allocator under a count: a program's own malloc and free stand before the C
// library's for every library it loads, and glibc exports its own under __libc_ names. Not for
// a build with sanitizers, which put their own allocator in the same place.
#include "tests/support/linux/CountingHeap.h"

#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstddef>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void __libc_free(void* block);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

namespace {

std::atomic<std::int64_t> now{0};
std::atomic<std::int64_t> peak{0};

void* Counted(void* block) {
  if (block == nullptr) return nullptr;
  const std::int64_t bytes = now.fetch_add(static_cast<std::int64_t>(malloc_usable_size(block))) +
                             static_cast<std::int64_t>(malloc_usable_size(block));
  std::int64_t most = peak.load(std::memory_order_relaxed);
  while (bytes > most && !peak.compare_exchange_weak(most, bytes)) {
  }
  return block;
}

void Uncounted(void* block) {
  if (block != nullptr) now.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(block)));
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) {
  return Counted(__libc_malloc(size));
}

void* calloc(std::size_t count, std::size_t size) {
  return Counted(__libc_calloc(count, size));
}

void* realloc(void* block, std::size_t size) {
  if (block != nullptr && size == 0) {  // glibc frees it
    Uncounted(block);
    __libc_free(block);
    return nullptr;
  }
  const std::size_t before = block != nullptr ? malloc_usable_size(block) : 0;
  void* moved = __libc_realloc(block, size);
  if (moved == nullptr) return nullptr;  // the block stays as it was
  now.fetch_sub(static_cast<std::int64_t>(before));
  return Counted(moved);
}

void free(void* block) {
  Uncounted(block);
  __libc_free(block);
}

void* memalign(std::size_t alignment, std::size_t size) {
  return Counted(__libc_memalign(alignment, size));
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
  return Counted(__libc_memalign(alignment, size));
}

int posix_memalign(void** block, std::size_t alignment, std::size_t size) {
  void* made = Counted(__libc_memalign(alignment, size));
  if (made == nullptr) return ENOMEM;
  *block = made;
  return 0;
}

}  // extern "C"

namespace imbrix::test {

std::int64_t HeapBytesNow() {
  return now.load();
}

std::int64_t HeapPeakSinceLast() {
  return peak.exchange(now.load());
}

}  // namespace imbrix::test
