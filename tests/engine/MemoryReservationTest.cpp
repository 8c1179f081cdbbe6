#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/Limits.h"
#include "engine/MemoryReservation.h"
#include "platform/Failure.h"

namespace imbrix {
namespace {

class MemoryReservationTest : public ::testing::Test {
 protected:
  void SetUp() override { SetMemoryBudget(100); }
  void TearDown() override { SetMemoryBudget(saved_); }

  // Starts a thread that reserves bytes and holds them until released is set.
  std::thread Taker(std::size_t bytes, std::atomic<bool>& got, std::atomic<bool>& release) {
    return std::thread([bytes, &got, &release] {
      const MemoryReservation held = MemoryReservation::Reserve(bytes);
      got = true;
      while (!release) std::this_thread::yield();
    });
  }
  // Waits, without a clock, until count reservations are waiting.
  static void UntilWaiting(std::size_t count) {
    while (WaitingReservations() != count) std::this_thread::yield();
  }

 private:
  std::size_t saved_ = MemoryBudget();
};

TEST_F(MemoryReservationTest, MoreThanTheWholeBudgetFailsAtOnce) {
  EXPECT_THROW(MemoryReservation::Reserve(101), Failure);
  const MemoryReservation all = MemoryReservation::Reserve(100);
  EXPECT_EQ(ReservedMemory(), 100u);
}

TEST_F(MemoryReservationTest, WaitsForOthersAndIsServedInTurn) {
  std::atomic<bool> release{false};
  std::atomic<bool> bigGot{false}, smallGot{false}, smallRelease{false};
  {
    MemoryReservation first = MemoryReservation::Reserve(60);
    std::thread big = Taker(60, bigGot, release);
    UntilWaiting(1);
    // 10 more would fit beside the first, but the large request came first and is not starved.
    std::thread small = Taker(10, smallGot, smallRelease);
    UntilWaiting(2);
    EXPECT_FALSE(bigGot);
    EXPECT_FALSE(smallGot);
    first = MemoryReservation();  // given back
    while (!bigGot || !smallGot) std::this_thread::yield();
    EXPECT_EQ(ReservedMemory(), 70u);
    release = smallRelease = true;
    big.join();
    small.join();
  }
  EXPECT_EQ(ReservedMemory(), 0u);
}

}  // namespace
}  // namespace imbrix
