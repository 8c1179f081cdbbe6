/*
 * Recycles large byte blocks between Buffers. A Buffer takes its block from one process-wide Pool
 * and gives it back when released. The pool keeps up to six blocks under a mutex for later
 * requests of a similar size. Below 256 KiB, or where HeapKeepsFreedMemory holds, blocks go
 * straight to operator new and delete.
 */
#include "platform/Buffer.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "platform/SystemMemory.h"

namespace imbrix {
namespace {

// Blocks below this size come from malloc's own free lists and are cheap already.
constexpr std::size_t kPooledMinimum = 256 * 1024;
constexpr std::size_t kPoolSlots = 6;

struct Block {
  std::uint8_t* data;
  std::size_t capacity;
};

class Pool {
 public:
  ~Pool() { Trim(); }

  Block Take(std::size_t size) {
    if (size >= kPooledMinimum && !HeapKeepsFreedMemory()) {
      std::lock_guard lock(mutex_);
      // Best fit that wastes at most half of the block.
      auto best = blocks_.end();
      // A 1 MiB block serves a request of 600 KiB but not one of 400 KiB. The smallest fitting
      // capacity wins, and the Buffer keeps all of it.
      for (auto it = blocks_.begin(); it != blocks_.end(); ++it)
        if (it->capacity >= size && it->capacity / 2 <= size &&
            (best == blocks_.end() || it->capacity < best->capacity))
          best = it;
      if (best != blocks_.end()) {
        const Block block = *best;
        blocks_.erase(best);
        return block;
      }
    }
    auto* data = static_cast<std::uint8_t*>(::operator new(size));
    return {data, size};
  }

  void Give(Block block) {
    if (block.capacity >= kPooledMinimum && !HeapKeepsFreedMemory()) {
      std::lock_guard lock(mutex_);
      blocks_.push_back(block);
      if (blocks_.size() <= kPoolSlots) return;
      // A seventh block evicts the oldest; the delete below runs after the lock is released.
      block = blocks_.front();  // the oldest goes back to the system
      blocks_.erase(blocks_.begin());
    }
    ::operator delete(block.data);
  }

  void Trim() {
    std::vector<Block> blocks;
    {
      std::lock_guard lock(mutex_);
      // Swapping under the lock and freeing outside it keeps the mutex held only briefly.
      blocks.swap(blocks_);
    }
    for (const Block& block : blocks) ::operator delete(block.data);
  }

 private:
  std::mutex mutex_;
  std::vector<Block> blocks_;
};

Pool& ThePool() {
  // Its destructor trims the pool when the program exits.
  static Pool pool;
  return pool;
}

}  // namespace

Buffer::Buffer(std::size_t size) {
  if (size == 0) return;
  const Block block = ThePool().Take(size);
  data_ = block.data;
  capacity_ = block.capacity;
  size_ = size;
}

Buffer::~Buffer() {
  Release();
}

Buffer::Buffer(Buffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

Buffer& Buffer::operator=(Buffer&& other) noexcept {
  if (this != &other) {
    Release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

void Buffer::Resize(std::size_t size) {
  if (size > capacity_) {
    // Capacity 1000 resized to 1200 gets 1500. A failed allocation throws before this buffer
    // changes, and the move gives the old block back to the pool.
    Buffer bigger(std::max(size, capacity_ + capacity_ / 2));
    if (size_ > 0) std::memcpy(bigger.data_, data_, size_);
    *this = std::move(bigger);
  }
  size_ = size;
}

void Buffer::Release() {
  if (data_ != nullptr) ThePool().Give({data_, capacity_});
  data_ = nullptr;
  size_ = capacity_ = 0;
}

void TrimBufferPool() {
  ThePool().Trim();
  ReturnFreedMemory();
}

}  // namespace imbrix
