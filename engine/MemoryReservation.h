#pragma once

#include <cstddef>

namespace imbrix {

// A share of the process's memory budget (MemoryBudget), held by one file from before its first
// large allocation until its objects are released. All jobs of a process draw on the one
// budget: a file that does not fit beside the others waits until they have released theirs,
// in the order of asking, so a large file is not starved by small ones. A file asks once for
// everything it will need, so no two files each hold part of the budget while waiting for more.
class MemoryReservation {
 public:
  MemoryReservation() = default;
  // Waits until bytes fit; fails at once when bytes alone exceed the budget.
  static MemoryReservation Reserve(std::size_t bytes);
  ~MemoryReservation();
  MemoryReservation(MemoryReservation&& other) noexcept;
  MemoryReservation& operator=(MemoryReservation&& other) noexcept;
  MemoryReservation(const MemoryReservation&) = delete;
  MemoryReservation& operator=(const MemoryReservation&) = delete;

  std::size_t Bytes() const { return bytes_; }

 private:
  explicit MemoryReservation(std::size_t bytes) : bytes_(bytes) {}
  void Release() noexcept;
  std::size_t bytes_ = 0;
};

// What the process holds in reservations now, and how many files wait for theirs.
std::size_t ReservedMemory();
std::size_t WaitingReservations();

}  // namespace imbrix
