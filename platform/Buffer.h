#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace imbrix {

// Bytes of a small, growing kind: metadata blocks, profiles, segments.
using ByteVector = std::vector<std::uint8_t>;

// A block of bytes with a size and a capacity. Large blocks come from a small pool where the
// heap hands freed blocks back to the system (not HeapKeepsFreedMemory): touching freshly
// allocated memory costs about as much as decoding into it, and a batch needs blocks of the
// same few sizes for every file.
class Buffer {
 public:
  Buffer() = default;
  explicit Buffer(std::size_t size);  // contents undefined; throws std::bad_alloc
  ~Buffer();
  Buffer(Buffer&& other) noexcept;
  Buffer& operator=(Buffer&& other) noexcept;
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;

  std::uint8_t* Data() { return data_; }
  const std::uint8_t* Data() const { return data_; }
  std::size_t Size() const { return size_; }
  std::size_t Capacity() const { return capacity_; }
  bool Empty() const { return size_ == 0; }

  // Changes the size; contents up to the smaller size are kept. Grows the capacity geometrically.
  void Resize(std::size_t size);

 private:
  void Release();
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// Hands the pooled blocks back to the system; call when a batch ends.
void TrimBufferPool();

}  // namespace imbrix
