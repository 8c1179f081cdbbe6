#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace imbrix {

class MemoryReservation;

// The memory a batch may spend on images at once: the largest raster, compressed file or
// codec working memory one image may take, and the sum that all jobs hold. A file reserves
// everything it will need once, before its first large allocation, and holds it until its
// objects are released; a file that does not fit beside the others waits until they have
// released theirs, in the order of asking, so a large file is not starved by small ones.
class MemoryBudget {
 public:
  explicit MemoryBudget(std::size_t bytes) : bytes_(bytes) {}
  MemoryBudget(const MemoryBudget&) = delete;
  MemoryBudget& operator=(const MemoryBudget&) = delete;

  std::size_t Bytes() const { return bytes_; }
  // Waits until bytes fit; fails at once when bytes alone exceed the budget.
  MemoryReservation Reserve(std::size_t bytes);
  // Makes reservation, which is of this budget or empty, hold bytes in all, as Reserve does.
  // What it held goes back while it waits its turn, so that two files that both grow cannot
  // wait for each other; the file keeps what it holds in memory meanwhile, and files that ask
  // later wait behind it.
  void Grow(MemoryReservation& reservation, std::size_t bytes);
  // What reservations hold now, and how many files wait for theirs.
  std::size_t Reserved() const;
  std::size_t Waiting() const;

 private:
  friend class MemoryReservation;
  void Give(std::size_t bytes) noexcept;

  const std::size_t bytes_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t reserved_ = 0;
  std::uint64_t nextTicket_ = 0;
  std::uint64_t serving_ = 0;
};

// A share of a MemoryBudget, given back when it goes away.
class MemoryReservation {
 public:
  MemoryReservation() = default;
  ~MemoryReservation() { Release(); }
  MemoryReservation(MemoryReservation&& other) noexcept;
  MemoryReservation& operator=(MemoryReservation&& other) noexcept;
  MemoryReservation(const MemoryReservation&) = delete;
  MemoryReservation& operator=(const MemoryReservation&) = delete;

  std::size_t Bytes() const { return bytes_; }

 private:
  friend class MemoryBudget;
  void Release() noexcept;
  MemoryBudget* budget_ = nullptr;
  std::size_t bytes_ = 0;
};

// The budget for this machine: a quarter of its physical memory (of a 32-bit process's 2 GiB
// address space at most; 4 GiB when it cannot be told). A 100-megapixel photo passes, a
// 600-byte file whose header claims 65500 x 65500 pixels does not.
std::size_t MachineMemoryBudget();

}  // namespace imbrix
