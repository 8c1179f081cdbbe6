#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/batch/MemoryBudget.h"
#include "platform/Failure.h"

namespace imbrix {
namespace {

class MemoryBudgetTest : public ::testing::Test {
 protected:
  // Starts a thread that reserves bytes and holds them until released is set.
  std::thread Taker(std::size_t bytes, std::atomic<bool>& got, std::atomic<bool>& release) {
    return std::thread([this, bytes, &got, &release] {
      const MemoryReservation held = budget.Reserve(bytes);
      got = true;
      while (!release) std::this_thread::yield();
    });
  }
  // Waits, without a clock, until count reservations are waiting.
  void UntilWaiting(std::size_t count) {
    while (budget.Waiting() != count) std::this_thread::yield();
  }

  MemoryBudget budget{100};
};

TEST_F(MemoryBudgetTest, MoreThanTheWholeBudgetFailsAtOnce) {
  EXPECT_THROW(budget.Reserve(101), Failure);
  const MemoryReservation all = budget.Reserve(100);
  EXPECT_EQ(budget.Reserved(), 100u);
}

TEST_F(MemoryBudgetTest, WaitsForOthersAndIsServedInTurn) {
  std::atomic<bool> release{false};
  std::atomic<bool> bigGot{false}, smallGot{false}, smallRelease{false};
  {
    MemoryReservation first = budget.Reserve(60);
    std::thread big = Taker(60, bigGot, release);
    UntilWaiting(1);
    // 10 more would fit beside the first, but the large request came first and is not starved.
    std::thread small = Taker(10, smallGot, smallRelease);
    UntilWaiting(2);
    EXPECT_FALSE(bigGot);
    EXPECT_FALSE(smallGot);
    first = MemoryReservation();  // given back
    while (!bigGot || !smallGot) std::this_thread::yield();
    EXPECT_EQ(budget.Reserved(), 70u);
    release = smallRelease = true;
    big.join();
    small.join();
  }
  EXPECT_EQ(budget.Reserved(), 0u);
}

// Two files that each hold their compressed data and then need more: the first to ask gives
// way while it waits, so both finish instead of waiting for each other.
TEST_F(MemoryBudgetTest, FilesThatGrowDoNotWaitForEachOther) {
  MemoryReservation first = budget.Reserve(40);
  MemoryReservation second = budget.Reserve(40);
  std::thread grower([this, &first] {
    budget.Grow(first, 90);
    first = MemoryReservation();
  });
  UntilWaiting(1);
  EXPECT_EQ(budget.Reserved(), 40u) << "the waiting file's share went back";
  budget.Grow(second, 90);
  grower.join();
  EXPECT_EQ(second.Bytes(), 90u);
  EXPECT_EQ(budget.Reserved(), 90u);
  budget.Grow(second, 10);
  EXPECT_EQ(second.Bytes(), 90u) << "a reservation never shrinks by growing";
  EXPECT_THROW(budget.Grow(second, 101), Failure);
  EXPECT_EQ(second.Bytes(), 90u) << "a failed growth keeps what was held";
}

TEST_F(MemoryBudgetTest, BudgetsAreIndependent) {
  MemoryBudget other(10);
  const MemoryReservation here = budget.Reserve(100);
  const MemoryReservation there = other.Reserve(10);
  EXPECT_EQ(budget.Reserved(), 100u);
  EXPECT_EQ(other.Reserved(), 10u);
}

}  // namespace
}  // namespace imbrix
