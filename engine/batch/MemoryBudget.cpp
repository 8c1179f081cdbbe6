/*
 * Keeps one shared count of reserved bytes and a ticket queue under one mutex. Reserve is Grow on
 * an empty reservation. A reservation gives its bytes back through Give when it is released, moved
 * over or destroyed. Every change wakes all waiters, so the head of the queue can test whether it
 * now fits.
 */
#include "engine/batch/MemoryBudget.h"

#include <algorithm>
#include <string>

#include "platform/Failure.h"
#include "platform/SystemMemory.h"

namespace imbrix {
namespace {

std::string Megabytes(std::size_t bytes) {
  // Rounds up to whole mebibytes: 1 byte says 1 MB, 1048577 bytes say 2 MB.
  return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MB";
}

}  // namespace

MemoryReservation MemoryBudget::Reserve(std::size_t bytes) {
  MemoryReservation reservation;
  Grow(reservation, bytes);
  return reservation;
}

void MemoryBudget::Grow(MemoryReservation& reservation, std::size_t bytes) {
  // Never shrinks: asking for no more than is held returns at once.
  if (bytes <= reservation.bytes_) return;
  // Checked before the queue, so a request that can never fit fails at once and the reservation
  // keeps what it held.
  if (bytes > bytes_)
    throw Failure("The image needs " + Megabytes(bytes) + " of memory, more than the " +
                  Megabytes(bytes_) + " the run may use.");
  std::unique_lock lock(mutex_);
  reserved_ -= reservation.bytes_;
  reservation.budget_ = nullptr;
  reservation.bytes_ = 0;
  changed_.notify_all();
  // The ticket fixes the file's place: it waits until every earlier ticket is served and its bytes
  // fit beside what the others hold.
  const std::uint64_t ticket = nextTicket_++;
  changed_.wait(lock, [&] { return serving_ == ticket && reserved_ + bytes <= bytes_; });
  reserved_ += bytes;
  ++serving_;
  reservation.budget_ = this;
  reservation.bytes_ = bytes;
  lock.unlock();
  changed_.notify_all();
}

void MemoryBudget::Give(std::size_t bytes) noexcept {
  {
    std::lock_guard lock(mutex_);
    reserved_ -= bytes;
  }
  changed_.notify_all();
}

std::size_t MemoryBudget::Reserved() const {
  std::lock_guard lock(mutex_);
  return reserved_;
}

std::size_t MemoryBudget::Waiting() const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(nextTicket_ - serving_);
}

void MemoryReservation::Release() noexcept {
  if (budget_ != nullptr && bytes_ != 0) budget_->Give(bytes_);
  budget_ = nullptr;
  bytes_ = 0;
}

MemoryReservation::MemoryReservation(MemoryReservation&& other) noexcept
    : budget_(other.budget_), bytes_(other.bytes_) {
  other.budget_ = nullptr;
  other.bytes_ = 0;
}

MemoryReservation& MemoryReservation::operator=(MemoryReservation&& other) noexcept {
  if (this != &other) {
    Release();
    budget_ = other.budget_;
    bytes_ = other.bytes_;
    other.budget_ = nullptr;
    other.bytes_ = 0;
  }
  return *this;
}

std::size_t MachineMemoryBudget() {
  constexpr std::uint64_t kAddressSpaceShare =
      sizeof(void*) == 4 ? std::uint64_t{2} << 30 : UINT64_MAX;
  constexpr std::uint64_t kUnknown = std::uint64_t{4} << 30;
  const std::uint64_t physical = PhysicalMemory();
  const std::uint64_t memory =
      std::min<std::uint64_t>({physical == 0 ? kUnknown : physical, kAddressSpaceShare, SIZE_MAX});
  // 16 GiB on a 64-bit machine gives 4 GiB, and an unreadable amount gives 1 GiB; a 32-bit process
  // gets at most 512 MiB.
  return static_cast<std::size_t>(memory / 4);
}

}  // namespace imbrix
