/*
 * Keeps one process-wide ledger of reserved bytes under a mutex. Reserve takes a ticket and waits
 * until that ticket is served and the bytes fit within MemoryBudget; Release gives the bytes back
 * and wakes the waiters. A move hands the byte count over and leaves the source at zero, so each
 * reservation is returned once.
 */
#include "engine/MemoryReservation.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "engine/Limits.h"
#include "platform/Failure.h"

namespace imbrix {
namespace {

struct Ledger {
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t reserved = 0;
  std::uint64_t nextTicket = 0;
  std::uint64_t serving = 0;
};

Ledger& TheLedger() {
  static Ledger ledger;
  return ledger;
}

std::string Megabytes(std::size_t bytes) {
  // Rounds up to whole mebibytes: 1 byte shows as 1 MB, and 1048577 bytes as 2 MB.
  return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MB";
}

}  // namespace

MemoryReservation MemoryReservation::Reserve(std::size_t bytes) {
  const std::size_t budget = MemoryBudget();
  // A request larger than the whole budget could never be served and would block every later
  // ticket, so it fails before taking one.
  if (bytes > budget)
    throw Failure("The image needs " + Megabytes(bytes) + " of memory, more than the " +
                  Megabytes(budget) + " this computer can give.");
  Ledger& ledger = TheLedger();
  std::unique_lock lock(ledger.mutex);
  const std::uint64_t ticket = ledger.nextTicket++;
  ledger.changed.wait(
      lock, [&] { return ledger.serving == ticket && ledger.reserved + bytes <= MemoryBudget(); });
  ledger.reserved += bytes;
  // Serving advances only after this request is granted, and notify_all lets the waiter holding
  // the next ticket check again.
  ++ledger.serving;
  lock.unlock();
  ledger.changed.notify_all();
  return MemoryReservation(bytes);
}

void MemoryReservation::Release() noexcept {
  if (bytes_ == 0) return;
  Ledger& ledger = TheLedger();
  {
    std::lock_guard lock(ledger.mutex);
    ledger.reserved -= bytes_;
  }
  bytes_ = 0;
  ledger.changed.notify_all();
}

MemoryReservation::~MemoryReservation() {
  Release();
}

MemoryReservation::MemoryReservation(MemoryReservation&& other) noexcept : bytes_(other.bytes_) {
  other.bytes_ = 0;
}

MemoryReservation& MemoryReservation::operator=(MemoryReservation&& other) noexcept {
  if (this != &other) {
    Release();
    bytes_ = other.bytes_;
    other.bytes_ = 0;
  }
  return *this;
}

std::size_t ReservedMemory() {
  Ledger& ledger = TheLedger();
  std::lock_guard lock(ledger.mutex);
  return ledger.reserved;
}

}  // namespace imbrix

namespace imbrix {

std::size_t WaitingReservations() {
  Ledger& ledger = TheLedger();
  std::lock_guard lock(ledger.mutex);
  return static_cast<std::size_t>(ledger.nextTicket - ledger.serving);
}

}  // namespace imbrix
